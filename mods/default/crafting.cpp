// The recipe set: shaped grids, the shapeless locked chest, tool repair, cooking and fuel.
//
// Grids are written as in the recipe tables: rows top to bottom separated by " / ", cells by
// blanks, "." an empty cell; W, St and T stand for "group:wood", "group:stone" and "group:stick",
// other letters for what the row's legend gives, and a cell holding ":" is an item name.
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/crafting.hpp"
#include "engine/game.hpp"
#include "engine/log.hpp"
#include "mods/default/default.hpp"

namespace default_ {

namespace {

using Legend = std::map<std::string, std::string>;

// Turns a grid text into rows of item names. For example, "default:coal_lump / T" becomes two rows
// of one cell each, "default:coal_lump" and "group:stick". An empty cell is kept as an empty
// string so that the cells after it stay in their columns.
std::vector<std::vector<std::string>> parse_grid(const std::string& grid, const Legend& legend) {
    Legend letters = legend;
    // emplace does not overwrite, so a recipe's own legend may give W, St or T another meaning for
    // its grid.
    letters.emplace("W", "group:wood");
    letters.emplace("St", "group:stone");
    letters.emplace("T", "group:stick");
    std::vector<std::vector<std::string>> rows;
    std::string rest = grid;
    while (true) {
        const size_t bar = rest.find(" / ");
        // Without a further separator bar is npos, and the whole remainder is taken as the last
        // row.
        std::istringstream cells(rest.substr(0, bar));
        std::vector<std::string> row;
        for (std::string cell; cells >> cell;) {
            if (cell == ".")
                row.emplace_back();
            else if (cell.find(':') != std::string::npos)
                row.push_back(cell);
            else
                row.push_back(letters.at(cell));
        }
        rows.push_back(row);
        if (bar == std::string::npos) break;
        // Skips the three characters of the separator, blank, slash and blank.
        rest = rest.substr(bar + 3);
    }
    return rows;
}

// One row of a shaped table. Rows without a legend use only the built-in letters, full item names
// and empty cells.
struct Shaped {
    const char* output;  // item text, with its count
    const char* grid;
    Legend legend = {};
};

// Wood, sticks, signs and torches.
const Shaped kWoodRecipes[] = {
    {"default:wood 4", "default:tree"},
    {"default:junglewood 4", "default:jungletree"},
    {"default:pine_wood 4", "default:pine_tree"},
    {"default:acacia_wood 4", "default:acacia_tree"},
    {"default:aspen_wood 4", "default:aspen_tree"},
    {"default:wood", "default:bush_stem"},
    {"default:acacia_wood", "default:acacia_bush_stem"},
    {"default:stick 4", "W"},
    {"default:sign_wall_steel 3", "I I I / I I I / . T .", {{"I", "default:steel_ingot"}}},
    {"default:sign_wall_wood 3", "W W W / W W W / . T ."},
    {"default:torch 4", "default:coal_lump / T"},
};

// Tools: the shapes of each kind, with M the material.
struct ToolShape {
    // Middle part of the item name: "pick" with the material "steel" becomes "default:pick_steel".
    const char* kind;
    const char* grid;
};
// Combined with every material in register_crafting: 5 shapes and 6 materials give 30 recipes. The
// axe appears twice, so both mirror images of its grid lead to the same item.
const ToolShape kToolShapes[] = {
    {"pick", "M M M / . T . / . T ."},
    {"shovel", "M / T / T"},
    {"axe", "M M / M T / . T"},  // first shape
    {"axe", "M M / T M / T ."},  // second shape, mirrored
    {"sword", "M / M / T"},
};
// First the ending of the tool's name, then the ingredient that stands for M. Wood and stone are
// groups, so any member will do; the others are single items.
const std::pair<const char*, const char*> kToolMaterials[] = {
    {"wood", "group:wood"},          {"stone", "group:stone"},     {"steel", "default:steel_ingot"},
    {"bronze", "default:bronze_ingot"}, {"mese", "default:mese_crystal"}, {"diamond", "default:diamond"},
};

// Containers, furnace, key, alloy, paper, books, ladders and lights (the shapeless locked chest
// follows the first locked chest, registered apart).
const Shaped kFurnishingRecipes[] = {
    {"default:skeleton_key", "default:gold_ingot"},
    {"default:chest", "W W W / W . W / W W W"},
    {"default:chest_locked", "W W W / W I W / W W W", {{"I", "default:steel_ingot"}}},
    {"default:furnace", "St St St / St . St / St St St"},
    {"default:bronze_ingot 9", "Cu Cu Cu / Cu Sn Cu / Cu Cu Cu",
     {{"Cu", "default:copper_ingot"}, {"Sn", "default:tin_ingot"}}},
    {"default:paper", "P P P", {{"P", "default:papyrus"}}},
    {"default:book", "default:paper / default:paper / default:paper"},
    {"default:bookshelf", "W W W / B B B / W W W", {{"B", "default:book"}}},
    {"default:ladder_wood 5", "T . T / T T T / T . T"},
    {"default:ladder_steel 15", "I . I / I I I / I . I", {{"I", "default:steel_ingot"}}},
    {"default:meselamp", "default:glass / default:mese_crystal"},
    {"default:mese_post_light 3", ". G . / M M M / . W .", {{"G", "default:glass"}, {"M", "default:mese_crystal"}}},
};

// Compressed forms and their way back. Full: the 3x3 grid of one ingredient; square: 2x2.
struct Compressed {
    // What comes out of the grid, one at a time, and what gives the ingredient back when it is
    // laid in the grid alone.
    const char* item;
    // Must be a bare item name without a count, because the recipe for the way back appends " 9"
    // or " 4" to it.
    const char* from;
    // Sets the amount in both directions, 9 for the full grid and 4 for the square, so packing and
    // unpacking neither gains nor loses anything.
    bool full;
};
const Compressed kCompressed[] = {
    {"default:coalblock", "default:coal_lump", true},
    {"default:steelblock", "default:steel_ingot", true},
    {"default:copperblock", "default:copper_ingot", true},
    {"default:tinblock", "default:tin_ingot", true},
    {"default:bronzeblock", "default:bronze_ingot", true},
    {"default:goldblock", "default:gold_ingot", true},
    {"default:diamondblock", "default:diamond", true},
    {"default:mese", "default:mese_crystal", true},
    {"default:mese_crystal", "default:mese_crystal_fragment", true},
    {"default:obsidian", "default:obsidian_shard", true},
    {"default:snowblock", "default:snow", true},
    {"default:sandstone", "default:sand", false},
    {"default:desert_sandstone", "default:desert_sand", false},
    {"default:silver_sandstone", "default:silver_sand", false},
    {"default:clay", "default:clay_lump", false},
    {"default:brick", "default:clay_brick", false},
};

// Cut stone, with no way back: the square of the material gives 4 bricks, the full grid 9 blocks.
struct CutStone {
    // Fills each cell of both grids. The amounts match the results, 4 for 4 and 9 for 9, so
    // cutting costs no material.
    const char* material;
    const char* brick;
    const char* block;
};
const CutStone kCutStone[] = {
    {"default:sandstone", "default:sandstonebrick", "default:sandstone_block"},
    {"default:desert_sandstone", "default:desert_sandstone_brick", "default:desert_sandstone_block"},
    {"default:silver_sandstone", "default:silver_sandstone_brick", "default:silver_sandstone_block"},
    {"default:obsidian", "default:obsidianbrick", "default:obsidian_block"},
    {"default:stone", "default:stonebrick", "default:stone_block"},
    {"default:desert_stone", "default:desert_stonebrick", "default:desert_stone_block"},
};

// Taken from a default-made recipe, so rows without a time follow the engine's own default. It has
// to stand above kCooking, whose rows read it while they are initialised.
const double kDefaultCookTime = engine::CraftRecipe{}.cooktime;

// One input item or group gives one output. The time is left out in most rows; melting the two
// kinds of key sets it to 5.
struct Cooking {
    const char* output;
    const char* input;
    double cooktime = kDefaultCookTime;
};
const Cooking kCooking[] = {
    {"default:glass", "group:sand"},
    {"default:obsidian_glass", "default:obsidian_shard"},
    {"default:stone", "default:cobble"},
    {"default:stone", "default:mossycobble"},
    {"default:desert_stone", "default:desert_cobble"},
    {"default:steel_ingot", "default:iron_lump"},
    {"default:copper_ingot", "default:copper_lump"},
    {"default:tin_ingot", "default:tin_lump"},
    {"default:gold_ingot", "default:gold_lump"},
    {"default:clay_brick", "default:clay_lump"},
    {"default:gold_ingot", "default:skeleton_key", 5},
    {"default:gold_ingot", "default:key", 5},
};

// A burn time for an item or a whole group. The table has both for some materials: "group:wood"
// has 7, while pine planks have a row of their own with 6.
struct Fuel {
    const char* input;
    double burntime;
};
// Times are set by hand and not computed from the recipes: a coal block burns 370, a little more
// than its nine lumps at 40 each, which make 360.
const Fuel kFuel[] = {
    // Trunks
    {"group:tree", 30}, {"default:aspen_tree", 22}, {"default:pine_tree", 26}, {"default:tree", 30},
    {"default:acacia_tree", 34}, {"default:jungletree", 38},
    // Planks
    {"group:wood", 7}, {"default:aspen_wood", 5}, {"default:pine_wood", 6}, {"default:wood", 7},
    {"default:acacia_wood", 8}, {"default:junglewood", 9},
    // Saplings
    {"group:sapling", 10}, {"default:bush_sapling", 6}, {"default:acacia_bush_sapling", 7},
    {"default:aspen_sapling", 8}, {"default:pine_sapling", 9}, {"default:sapling", 10},
    {"default:acacia_sapling", 11}, {"default:junglesapling", 12},
    // Fences
    {"default:fence_aspen_wood", 5}, {"default:fence_pine_wood", 6}, {"default:fence_wood", 7},
    {"default:fence_acacia_wood", 8}, {"default:fence_junglewood", 9},
    // Bush stems
    {"default:bush_stem", 7}, {"default:acacia_bush_stem", 8},
    // Plants
    {"default:junglegrass", 2}, {"group:leaves", 1}, {"default:cactus", 15}, {"default:papyrus", 1},
    {"default:apple", 3}, {"default:grass_1", 2}, {"default:dry_grass_1", 2}, {"default:dry_shrub", 2},
    // Wooden nodes
    {"default:bookshelf", 30}, {"default:ladder_wood", 2}, {"default:torch", 4}, {"default:sign_wall_wood", 10},
    {"default:chest", 30}, {"default:chest_locked", 30},
    // Coal and lava
    {"default:coal_lump", 40}, {"default:coalblock", 370}, {"default:lava_source", 60},
    // Paper and books
    {"default:paper", 1}, {"default:book", 3}, {"default:book_written", 3},
    // Sticks
    {"group:stick", 1},
    // Wooden tools
    {"default:pick_wood", 6}, {"default:shovel_wood", 4}, {"default:axe_wood", 6}, {"default:sword_wood", 5},
};

// Turns table rows into engine recipes. Each method starts from a fresh recipe, sets the type and
// only the fields that type needs, and passes it to add, the single place where a recipe reaches
// the engine and a refusal is counted.
class Registrar {
public:
    // Keeps a reference, so the registrar must not outlive the game. It is meant as a local helper
    // for one round of registration.
    explicit Registrar(engine::Game& game) : game_(game) {}

    void shaped(const std::string& output, const std::string& grid, const Legend& legend = {}) {
        engine::CraftRecipe r;
        r.type = "shaped";
        r.output = output;
        r.recipe = parse_grid(grid, legend);
        add(std::move(r));
    }
    void shaped(const Shaped& row) { shaped(row.output, row.grid, row.legend); }
    // Fills the flat items list instead of the recipe grid, since the positions of the ingredients
    // do not matter.
    void shapeless(const std::string& output, std::vector<std::string> items) {
        engine::CraftRecipe r;
        r.type = "shapeless";
        r.output = output;
        r.items = std::move(items);
        add(std::move(r));
    }
    // Has neither output nor ingredients, because the rule is not tied to particular items. A
    // negative value takes wear away from the result.
    void toolrepair(double additional_wear) {
        engine::CraftRecipe r;
        r.type = "toolrepair";
        r.additional_wear = additional_wear;
        add(std::move(r));
    }
    // The single input goes into items, as with fuel; no grid is parsed, so the letters W, St and
    // T have no meaning in these rows.
    void cooking(const Cooking& row) {
        engine::CraftRecipe r;
        r.type = "cooking";
        r.output = row.output;
        r.items = {row.input};
        r.cooktime = row.cooktime;
        add(std::move(r));
    }
    void fuel(const Fuel& row) {
        engine::CraftRecipe r;
        r.type = "fuel";
        r.items = {row.input};
        r.burntime = row.burntime;
        add(std::move(r));
    }
    int refused() const { return refused_; }

private:
    // A refused recipe does not stop the ones after it. It only raises the count, which
    // register_crafting reports at the end.
    void add(engine::CraftRecipe r) {
        if (!game_.crafting().register_craft(std::move(r))) ++refused_;
    }
    engine::Game& game_;
    int refused_ = 0;
};

}  // namespace

// Walks the tables in a fixed order and registers every row through one Registrar, so that the
// refusals of all kinds add up in a single count.
void register_crafting(engine::Game& game, Default&) {
    Registrar reg(game);

    for (const Shaped& row : kWoodRecipes) reg.shaped(row);

    // Builds the names from both tables: the shape "sword" and the pair "stone", "group:stone"
    // give "default:sword_stone" from two stones above a stick.
    for (const ToolShape& shape : kToolShapes)
        for (const auto& [material, ingredient] : kToolMaterials)
            reg.shaped(std::string("default:") + shape.kind + "_" + material, shape.grid, {{"M", ingredient}});

    for (const Shaped& row : kFurnishingRecipes) {
        reg.shaped(row);
        // Compared as strings, since the row holds a char pointer and == on pointers would compare
        // addresses. The second recipe turns a finished chest and one steel ingot into a locked
        // one, in any arrangement.
        if (std::string(row.output) == "default:chest_locked")
            reg.shapeless("default:chest_locked", {"default:chest", "default:steel_ingot"});
    }

    // Two recipes for each row. For the coal block these are nine lumps to one block, and one
    // block to "default:coal_lump 9"; for sandstone, four sand to one block, and one block to
    // "default:sand 4".
    for (const Compressed& row : kCompressed) {
        const std::string m = row.from;
        reg.shaped(row.item, row.full ? "M M M / M M M / M M M" : "M M / M M", {{"M", m}});
        reg.shaped(m + (row.full ? " 9" : " 4"), row.item);
    }

    // The count is appended to the output here, so the table holds bare names: four stone in a
    // square give "default:stonebrick 4", nine in the full grid "default:stone_block 9".
    for (const CutStone& row : kCutStone) {
        reg.shaped(std::string(row.brick) + " 4", "M M / M M", {{"M", row.material}});
        reg.shaped(std::string(row.block) + " 9", "M M M / M M M / M M M", {{"M", row.material}});
    }

    // Two worn tools of one kind combine, and gain a little durability besides.
    reg.toolrepair(-0.02);

    for (const Cooking& row : kCooking) reg.cooking(row);
    for (const Fuel& row : kFuel) reg.fuel(row);

    // One line with the total instead of one per recipe. It has to come after the last table, or
    // later refusals would be missing from the number.
    if (reg.refused() > 0)
        game.log().error("default", std::to_string(reg.refused()) + " recipes of the base package were refused");
}

}  // namespace default_
