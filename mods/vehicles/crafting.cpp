// Vehicle parts and the package's 41 recipes, one row each.
#include <map>
#include <string>
#include <vector>

#include "engine/crafting.hpp"
#include "engine/log.hpp"
#include "engine/registry.hpp"
#include "mods/vehicles/internal.hpp"

namespace vehicles {

namespace {

// Registers the vehicle parts as craft items, then turns a table of short-worded grids into
// crafting recipes. Each grid cell goes through item_of, which expands its word to an item name or
// a group, and the finished rows are handed to the crafting system. Parts are also ingredients, so
// a name in the parts table has to agree with the word list and with the recipe that outputs it.
struct Part {
    const char* name;
    const char* description;
    const char* image;
};

// Each part needs three matching entries: this row, a word in item_of and a recipe whose output is
// the same name. Renaming "vehicles:wheel" here alone would leave the grids asking for an item
// that is not registered. The parts build on each other: the jet engine needs a propeller, and the
// gun needs armor.
const Part kParts[] = {
    {"vehicles:wheel", "Wheel", "vehicles_wheel.png"},
    {"vehicles:engine", "Engine", "vehicles_engine.png"},
    {"vehicles:body", "Car Body", "vehicles_car_body.png"},
    {"vehicles:armor", "Armor plating", "vehicles_armor.png"},
    {"vehicles:gun", "Vehicle Gun", "vehicles_gun.png"},
    {"vehicles:propeller", "Propeller", "vehicles_propeller.png"},
    {"vehicles:jet_engine", "Jet Engine", "vehicles_jet_engine.png"},
};

// Ingredient words of the grids below; "." is an empty cell, "dye_<c>" a dye.
std::string item_of(const std::string& w) {
    // Static, so the map is built on the first call and reused for every later cell. Words
    // starting with "any" stand for a group, so "anystick" accepts any member of group:stick while
    // "stick" asks for default:stick itself.
    static const std::map<std::string, std::string> words = {
        {"steel", "default:steel_ingot"},   {"copper", "default:copper_ingot"},
        {"goldlump", "default:gold_lump"},  {"ironlump", "default:iron_lump"},
        {"copperlump", "default:copper_lump"}, {"coal", "default:coal_lump"},
        {"mese", "default:mese_crystal"},   {"glass", "default:glass"},
        {"torch", "default:torch"},         {"stick", "default:stick"},
        {"desertsand", "default:desert_sand"}, {"wheel", "vehicles:wheel"},
        {"engine", "vehicles:engine"},      {"body", "vehicles:body"},
        {"armor", "vehicles:armor"},        {"gun", "vehicles:gun"},
        {"propeller", "vehicles:propeller"}, {"jetengine", "vehicles:jet_engine"},
        {"anystick", "group:stick"},        {"anygrass", "group:grass"},
        {"anywood", "group:wood"},          {"hoe", "farming:hoe_steel"},
    };
    if (w == ".") return "";
    // rfind with position 0 can match only at the start, which makes it a prefix test. The 4
    // characters of "dye_" are cut off, so "dye_magenta" becomes "dye:magenta"; a new colour needs
    // no entry in the map.
    if (w.rfind("dye_", 0) == 0) return "dye:" + w.substr(4);
    auto it = words.find(w);
    // A word not in the list is returned unchanged, so a grid may also hold a full item name. A
    // misspelt word comes through the same way, with no message from here.
    return it == words.end() ? w : it->second;
}

// The output may carry a count after the name, as in "vehicles:bullet_item 5". The grid is a list
// of rows from top to bottom and need not be 3x3: the bullets use one row of two cells, the turret
// two rows of three. The pointers refer to string literals, so copying a Recipe is harmless.
struct Recipe {
    const char* output;
    std::vector<std::vector<const char*>> grid;
};

// The common car grid with the dye colour `c`.
Recipe car(const char* output, const char* dye) {
    // Only the top middle cell varies, so the dye alone tells these cars apart. A new car made
    // this way needs a colour no other car() row uses, or two outputs would share one grid.
    return {output, {{".", dye, "."}, {".", "body", "."}, {"wheel", "engine", "wheel"}}};
}

// Several rows differ in a single cell, and that cell decides the result: "desertsand" in the top
// left corner turns the tank's grid into the tank2 one, and the two lightcycles differ only in
// their dye. Compare a new grid with the existing ones before adding it.
std::vector<Recipe> recipes() {
    return {
        {"vehicles:propeller", {{"steel", ".", "."}, {".", "anystick", "."}, {".", ".", "steel"}}},
        {"vehicles:jet_engine", {{".", "steel", "."}, {"steel", "propeller", "steel"}, {".", "steel", "."}}},
        {"vehicles:armor", {{".", "goldlump", "."}, {".", "ironlump", "."}, {".", "copperlump", "."}}},
        {"vehicles:gun", {{".", "armor", "."}, {"armor", "coal", "armor"}, {".", "steel", "."}}},
        {"vehicles:wheel", {{".", "coal", "."}, {"coal", "steel", "coal"}, {".", "coal", "."}}},
        {"vehicles:engine", {{"copper", ".", "copper"}, {"steel", "mese", "steel"}, {".", "steel", "."}}},
        {"vehicles:body", {{".", "glass", "."}, {"glass", "steel", "glass"}, {".", ".", "."}}},
        {"vehicles:bullet_item 5", {{"coal", "ironlump"}}},
        {"vehicles:missile_2_item", {{".", "steel", "."}, {".", "torch", "."}, {"stick", "coal", "stick"}}},
        {"vehicles:backpack", {{"anygrass", "anygrass", "anygrass"}, {"anystick", ".", "anystick"}, {".", "anywood", "."}}},
        car("vehicles:masda_spawner", "dye_magenta"),
        car("vehicles:masda2_spawner", "dye_orange"),
        car("vehicles:nizzan2_spawner", "dye_green"),
        car("vehicles:nizzan_spawner", "dye_brown"),
        car("vehicles:astonmaaton_spawner", "dye_white"),
        car("vehicles:pooshe_spawner", "dye_red"),
        car("vehicles:pooshe2_spawner", "dye_yellow"),
        car("vehicles:lambogoni_spawner", "dye_grey"),
        car("vehicles:musting_spawner", "dye_violet"),
        car("vehicles:musting2_spawner", "dye_blue"),
        {"vehicles:ute_spawner", {{".", "dye_brown", "."}, {"steel", "body", "."}, {"wheel", "engine", "wheel"}}},
        {"vehicles:ute2_spawner", {{".", "dye_white", "."}, {"steel", "body", "."}, {"wheel", "engine", "wheel"}}},
        {"vehicles:lambogoni2_spawner", {{".", "dye_yellow", "."}, {".", "body", "dye_grey"}, {"wheel", "engine", "wheel"}}},
        {"vehicles:fewawi_spawner", {{".", "dye_red", "."}, {".", "body", "glass"}, {"wheel", "engine", "wheel"}}},
        {"vehicles:fewawi2_spawner", {{".", "dye_blue", "."}, {".", "body", "glass"}, {"wheel", "engine", "wheel"}}},
        {"vehicles:policecar_spawner", {{".", "dye_blue", "dye_red"}, {".", "body", "."}, {"wheel", "engine", "wheel"}}},
        {"vehicles:tractor_spawner", {{".", ".", "."}, {"engine", "body", "."}, {"wheel", "wheel", "hoe"}}},
        {"vehicles:tank_spawner", {{".", "gun", "."}, {"armor", "engine", "armor"}, {"wheel", "wheel", "wheel"}}},
        {"vehicles:tank2_spawner", {{"desertsand", "gun", "."}, {"armor", "engine", "armor"}, {"wheel", "wheel", "wheel"}}},
        {"vehicles:turret_spawner", {{".", "gun", "."}, {"armor", "engine", "armor"}}},
        {"vehicles:jet_spawner", {{".", "gun", "."}, {"jetengine", "steel", "jetengine"}, {".", "steel", "."}}},
        {"vehicles:plane_spawner", {{".", "propeller", "."}, {"steel", "engine", "steel"}, {".", "steel", "."}}},
        {"vehicles:helicopter_spawner", {{".", "propeller", "."}, {"propeller", "engine", "glass"}, {".", "steel", "."}}},
        {"vehicles:apache_spawner", {{".", "propeller", "."}, {"propeller", "engine", "glass"}, {".", "armor", "steel"}}},
        {"vehicles:lightcycle_spawner", {{"steel", "engine", "dye_cyan"}, {"wheel", "steel", "wheel"}}},
        {"vehicles:lightcycle2_spawner", {{"steel", "engine", "dye_orange"}, {"wheel", "steel", "wheel"}}},
        {"vehicles:boat_spawner", {{".", ".", "."}, {"steel", "engine", "steel"}, {"steel", "steel", "steel"}}},
        {"vehicles:firetruck_spawner", {{".", "dye_red", "."}, {"body", "engine", "body"}, {"wheel", "steel", "wheel"}}},
        {"vehicles:geep_spawner", {{".", ".", "."}, {".", "engine", "."}, {"wheel", "armor", "wheel"}}},
        {"vehicles:ambulance_spawner", {{".", ".", "."}, {"body", "body", "dye_white"}, {"wheel", "engine", "wheel"}}},
        {"vehicles:assaultsuit_spawner", {{"gun", "glass", "armor"}, {".", "engine", "."}, {"armor", ".", "armor"}}},
    };
}

}  // namespace

// Parts are registered before the recipes that use them as ingredients or outputs.
void register_parts_and_recipes(engine::Game& game, Vehicles& t) {
    for (const Part& p : kParts) {
        engine::ItemDef d;
        d.name = p.name;
        d.description = t.S(p.description);
        d.inventory_image = p.image;
        game.registry().register_craftitem(std::move(d));
    }
    // The temporary vector returned by recipes() lives until the loop ends, so the reference r
    // stays valid throughout.
    for (const Recipe& r : recipes()) {
        engine::CraftRecipe c;
        c.output = r.output;
        // Keeps the shape of the grid, empty cells included. The bullet row {"coal", "ironlump"}
        // becomes one row holding "default:coal_lump" and "default:iron_lump".
        for (const auto& row : r.grid) {
            std::vector<std::string> cells;
            for (const char* w : row) cells.push_back(item_of(w));
            c.recipe.push_back(std::move(cells));
        }
        // A refused recipe is logged and the loop goes on, so one bad row does not cost the
        // others. The message takes the name from r because c has been moved from by then.
        if (!game.crafting().register_craft(std::move(c)))
            game.log().warning(kPackage, std::string("recipe for ") + r.output + " refused");
    }
}

}  // namespace vehicles
