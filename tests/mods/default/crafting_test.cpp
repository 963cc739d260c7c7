// The recipe set through the engine's matching: shapes, groups, compressing and back, cooking,
// fuel precedence and tool repair.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/crafting.hpp"
#include "mods/default/fixture.hpp"

namespace default_::test {
namespace {

// Feeds item texts to the engine's craft matcher through the fixture's craft, cook and burn_time
// helpers and compares the item, wear or time that comes back; the last test counts the entries
// and checks the item names in them. The recipes are those loaded by the fixture's SetUp. gtest
// builds a new fixture, and so a new game, for every test, which keeps a node registered in one
// test out of the others. The larger tests walk tables of cases, where a failing row prints its
// own label and the remaining rows still run.
class RecipesTest : public DefaultTest {};

const std::string _;  // an empty cell

TEST_F(RecipesTest, GridsGiveTheirOutput) {
    struct Case {
        const char* what;
        // Cells run row by row from the top left, so the place of each empty cell is part of the
        // shape. In the torch case the coal is cell 5 and the stick cell 8, which is the right
        // column of the lower two rows.
        std::vector<std::string> grid;  // 3 x 3
        const char* output;             // "" nothing
    };
    // Three different planks and two different cobbles let the mixed grids show that a recipe
    // takes the whole group: one that named a single kind of planks would fail the chest case.
    const std::string W = "default:wood", J = "default:junglewood", P = "default:pine_wood";
    const std::string S = "default:stick", C = "default:cobble", D = "default:desert_cobble";
    const std::string I = "default:steel_ingot", Cu = "default:copper_ingot", Sn = "default:tin_ingot";
    // The shifted rows check that a shape smaller than the grid matches wherever it lies. The two
    // chest-and-ingot rows put the same items in unrelated cells (2 and 6, then 0 and 1), so that
    // recipe must ignore position. The last two rows expect no output: one has paper where the
    // upper stick belongs, the other lacks one ingot of the axe head.
    const Case cases[] = {
        {"a trunk", {_, _, _, _, "default:tree", _, _, _, _}, "default:wood 4"},
        {"an aspen trunk", {"default:aspen_tree", _, _, _, _, _, _, _, _}, "default:aspen_wood 4"},
        {"a bush stem", {_, _, _, _, _, _, _, _, "default:bush_stem"}, "default:wood"},
        {"sticks from any planks", {_, P, _, _, _, _, _, _, _}, "default:stick 4"},
        {"a torch shifted right and down", {_, _, _, _, _, "default:coal_lump", _, _, S}, "default:torch 4"},
        {"a pickaxe of mixed stone", {C, D, C, _, S, _, _, S, _}, "default:pick_stone"},
        {"an axe, first shape", {I, I, _, I, S, _, _, S, _}, "default:axe_steel"},
        {"an axe, second shape", {I, I, _, S, I, _, S, _, _}, "default:axe_steel"},
        {"an axe, second shape shifted", {_, I, I, _, S, I, _, S, _}, "default:axe_steel"},
        {"a sword", {_, "default:diamond", _, _, "default:diamond", _, _, S, _}, "default:sword_diamond"},
        {"a shovel of planks", {J, _, _, S, _, _, S, _, _}, "default:shovel_wood"},
        {"a chest of mixed planks", {W, J, P, W, _, W, P, J, W}, "default:chest"},
        {"a locked chest", {W, W, W, W, I, W, W, W, W}, "default:chest_locked"},
        {"a locked chest from a chest", {_, _, I, _, _, _, "default:chest", _, _}, "default:chest_locked"},
        {"a locked chest from a chest, swapped", {"default:chest", I, _, _, _, _, _, _, _}, "default:chest_locked"},
        {"bronze", {Cu, Cu, Cu, Cu, Sn, Cu, Cu, Cu, Cu}, "default:bronze_ingot 9"},
        {"a skeleton key", {_, _, _, _, "default:gold_ingot", _, _, _, _}, "default:skeleton_key"},
        {"wooden ladders", {S, _, S, S, S, S, S, _, S}, "default:ladder_wood 5"},
        {"steel ladders", {I, _, I, I, I, I, I, _, I}, "default:ladder_steel 15"},
        {"steel signs", {I, I, I, I, I, I, _, S, _}, "default:sign_wall_steel 3"},
        {"paper", {_, _, _, "default:papyrus", "default:papyrus", "default:papyrus", _, _, _}, "default:paper"},
        {"a book", {"default:paper", _, _, "default:paper", _, _, "default:paper", _, _}, "default:book"},
        {"mese post lights", {_, "default:glass", _, "default:mese_crystal", "default:mese_crystal",
                              "default:mese_crystal", _, W, _},
         "default:mese_post_light 3"},
        {"a furnace", {C, C, C, C, _, C, C, C, D}, "default:furnace"},
        {"a pickaxe with a wrong handle", {I, I, I, _, "default:paper", _, _, S, _}, ""},
        {"an axe missing a head node", {I, _, _, I, S, _, _, S, _}, ""},
    };
    // An output of one item is written without its count, so "default:wood" means exactly one and
    // "default:wood 4" means four.
    for (const Case& c : cases) EXPECT_EQ(craft(c.grid).item.to_string(), c.output) << c.what;
}

// 9 or 4 of a material make the compressed item and it gives them back; cut stone has no way back.
TEST_F(RecipesTest, CompressingAndBackLosesNothing) {
    struct Case {
        const char* item;
        const char* from;
        int n;  // 9: the full grid, 4: the square
    };
    // Mese crystal stands on both sides of the table: nine fragments make a crystal and nine
    // crystals make a mese, so one mese is worth 81 fragments. The number of crystals in the grid
    // decides the direction, as a lone crystal breaks into fragments.
    const Case cases[] = {
        {"default:coalblock", "default:coal_lump", 9},     {"default:steelblock", "default:steel_ingot", 9},
        {"default:copperblock", "default:copper_ingot", 9}, {"default:tinblock", "default:tin_ingot", 9},
        {"default:bronzeblock", "default:bronze_ingot", 9}, {"default:goldblock", "default:gold_ingot", 9},
        {"default:diamondblock", "default:diamond", 9},     {"default:mese", "default:mese_crystal", 9},
        {"default:mese_crystal", "default:mese_crystal_fragment", 9},
        {"default:obsidian", "default:obsidian_shard", 9},  {"default:snowblock", "default:snow", 9},
        {"default:sandstone", "default:sand", 4},           {"default:desert_sandstone", "default:desert_sand", 4},
        {"default:silver_sandstone", "default:silver_sand", 4}, {"default:clay", "default:clay_lump", 4},
        {"default:brick", "default:clay_brick", 4},
    };
    for (const Case& c : cases) {
        // All nine cells start empty, and only those the pattern needs are filled. For n = 4 the
        // column i % 3 and the row i / 3 must both be below 2, which picks cells 0, 1, 3 and 4,
        // the top left square.
        std::vector<std::string> grid(9);
        for (int i = 0; i < 9; ++i)
            if (c.n == 9 || (i % 3 < 2 && i / 3 < 2)) grid[i] = c.from;
        EXPECT_EQ(craft(grid).item.to_string(), c.item) << c.from;
        // The way back must return exactly n of the material, because any other count would let
        // players gain or lose items by converting to and fro.
        EXPECT_EQ(craft({c.item, _, _, _, _, _, _, _, _}).item.to_string(), std::string(c.from) + " " + std::to_string(c.n))
            << c.item;
    }

    const std::string sst = "default:stone";
    // Cut stone comes out in the number of stones put in, 4 from the square and 9 from the full
    // grid.
    EXPECT_EQ(craft({sst, sst, _, sst, sst, _, _, _, _}).item.to_string(), "default:stonebrick 4");
    EXPECT_EQ(craft(std::vector<std::string>(9, sst)).item.to_string(), "default:stone_block 9");
    const std::string obs = "default:obsidian";
    // The square sits at the bottom right here, in cells 4, 5, 7 and 8, so this also covers a
    // shifted 2 x 2 shape.
    EXPECT_EQ(craft({_, _, _, _, obs, obs, _, obs, obs}).item.to_string(), "default:obsidianbrick 4");
    for (const char* cut : {"default:stonebrick", "default:stone_block", "default:sandstonebrick",
                            "default:desert_sandstone_block", "default:obsidianbrick"})
        EXPECT_TRUE(craft({cut, _, _, _, _, _, _, _, _}).item.empty()) << cut;
}

TEST_F(RecipesTest, Cooking) {
    struct Case {
        const char* input;
        const char* output;
        double seconds;
    };
    // Taken from a default-constructed recipe, so the rows that use it follow the engine if its
    // default cooking time changes. Only the two keys are expected to have a time of their own.
    const double kDefault = engine::CraftRecipe{}.cooktime;
    // The stone row stands for an input with no cooking recipe, which gives an empty item and a
    // time of 0.
    const Case cases[] = {
        {"default:sand", "default:glass", kDefault},
        {"default:silver_sand", "default:glass", kDefault},  // through the sand group
        {"default:obsidian_shard", "default:obsidian_glass", kDefault},
        {"default:cobble", "default:stone", kDefault},
        {"default:mossycobble", "default:stone", kDefault},
        {"default:desert_cobble", "default:desert_stone", kDefault},
        {"default:iron_lump", "default:steel_ingot", kDefault},
        {"default:tin_lump", "default:tin_ingot", kDefault},
        {"default:clay_lump", "default:clay_brick", kDefault},
        {"default:skeleton_key", "default:gold_ingot", 5},
        {"default:key", "default:gold_ingot", 5},
        {"default:stone", "", 0},
    };
    for (const Case& c : cases) {
        const engine::CraftOutput out = cook(c.input);
        EXPECT_EQ(out.item.to_string(), c.output) << c.input;
        EXPECT_EQ(out.time, c.seconds) << c.input;
    }
}

// An item's own entry wins over its group's; a trunk of another package only in the tree group
// burns for the group's time.
TEST_F(RecipesTest, FuelBurnTimes) {
    engine::NodeDef foreign;
    foreign.name = "test:trunk";
    foreign.groups = {{"tree", 1}, {"choppy", 2}};
    // The node joins after the package has loaded, so its burn time has to come from looking at
    // its groups when the fuel is matched.
    game.registry().register_node(foreign);
    struct Case {
        const char* item;
        double seconds;
    };
    // Aspen at 22 and jungle at 38 show the own entry winning over the tree group's 30. Stone is
    // no fuel and reports 0.
    const Case cases[] = {
        {"default:aspen_tree", 22},   {"default:tree", 30},        {"default:jungletree", 38},
        {"test:trunk", 30},           {"default:aspen_wood", 5},   {"default:junglewood", 9},
        {"default:aspen_sapling", 8}, {"default:junglesapling", 12}, {"default:fence_aspen_wood", 5},
        {"default:pine_needles", 1},  {"default:bush_leaves", 1},  {"default:cactus", 15},
        {"default:coal_lump", 40},    {"default:coalblock", 370},  {"default:lava_source", 60},
        {"default:book_written", 3},  {"default:stick", 1},        {"default:pick_wood", 6},
        {"default:chest_locked", 30}, {"default:torch", 4},        {"default:stone", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(burn_time(c.item), c.seconds) << c.item;
}

TEST_F(RecipesTest, ToolRepairAddsTwoPercent) {
    const engine::ItemStack worn("default:pick_steel", 1, 40000);
    // The tools pass through their text form because craft takes strings, and that text carries
    // the wear; the bare name would stand for an unworn tool. They lie in cells 0 and 4, since
    // repair needs no fixed shape.
    const engine::CraftOutput out = craft({worn.to_string(), _, _, _, worn.to_string(), _, _, _, _});
    ASSERT_EQ(out.item.name, "default:pick_steel");
    // Remaining 25536 + 25536 of 65536, plus 0.02 of a new tool (1311).
    EXPECT_EQ(out.item.wear, 65536 - 2 * 25536 - 1311);
    // Two worn tools of different kinds must not combine.
    EXPECT_TRUE(craft({worn.to_string(), engine::ItemStack("default:pick_stone", 1, 100).to_string(), _, _, _, _, _, _, _})
                    .item.empty());
}

// The set holds 163 entries of its own, and once the package is loaded every item a recipe names
// is registered (a misspelt name would never craft).
TEST_F(RecipesTest, EveryRecipeNamesRegisteredItems) {
    // A second game that loads no packages keeps entries of other packages out of the count.
    // Adding or removing a recipe means changing the 163 below.
    engine::Game bare;
    Default table(bare);
    register_crafting(bare, table);
    EXPECT_EQ(bare.crafting().recipe_count(), 163u);
    // This one needs the loaded game, since the bare one never had the package's items registered.
    EXPECT_EQ(game.crafting().warn_unknown_items(), 0);
}

}  // namespace
}  // namespace default_::test
