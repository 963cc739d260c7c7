// The wool package (a stand-in): a "wool:<colour>" block for every dye colour, dyed from any wool
// with that dye; white wool from four cotton.
#include "engine/crafting.hpp"
#include "engine/log.hpp"
#include "engine/packages.hpp"
#include "engine/registry.hpp"
#include "platform/packages/default_base/default_base.hpp"
#include "platform/packages/dye/dye.hpp"

namespace wool {

namespace {

// Registers one block and one dyeing recipe for each colour in the dye package's table, then a
// cotton recipe for the white block. The registration object at the end hands load to the engine
// and names dye as a dependency, because load reads that package's table. Without the table it
// logs an error and registers nothing, not even the cotton recipe.
void load(engine::Game& game) {
    const dye::Dye* dyes = game.table<dye::Dye>("dye");
    if (!dyes) {
        game.log().error("wool", "the dye package is missing; no wool");
        return;
    }
    for (const dye::Dye::Colour& c : dyes->dyes) {
        // Cuts the last four characters, so "Red Dye" becomes "Red" and then "Red Wool". This
        // relies on each dye description ending in " Dye".
        std::string description = c.description.substr(0, c.description.size() - 4) + " Wool";  // "... Dye"
        engine::NodeDef d;
        d.name = "wool:" + c.name;
        d.description = description;
        d.tiles = {"wool_" + c.name + ".png"};
        d.is_ground_content = false;
        d.groups = {{"snappy", 2},   {"choppy", 2}, {"oddly_breakable_by_hand", 3},
                    {"flammable", 3}, {"wool", 1},   {"color_" + c.name, 1}};
        d.sounds = default_base::node_sound_defaults();
        game.registry().register_node(std::move(d));

        engine::CraftRecipe r;
        r.type = "shapeless";
        r.output = "wool:" + c.name;
        // Any block registered here carries the wool group, so wool that is already coloured can
        // be dyed again.
        r.items = {"group:dye,color_" + c.name, "group:wool"};
        game.crafting().register_craft(std::move(r));
    }
    engine::CraftRecipe white;
    white.output = "wool:white";
    white.recipe = {{"farming:cotton", "farming:cotton"}, {"farming:cotton", "farming:cotton"}};
    game.crafting().register_craft(std::move(white));
}

const engine::PackageRegistration registration{
    {.name = "wool", .depends = {"dye"}, .dir = "platform/packages/wool", .load = load}};

}  // namespace

}  // namespace wool
