/*
 * Turns each entry of the Dye table into an item, with a flower recipe where one can be filled,
 * and adds a coal recipe for black. The table is set on the game first, then read in the same
 * pass. Flower recipes depend on what the registry holds at that moment, so packages that add
 * flowers must load earlier.
 */
#include "platform/packages/dye/dye.hpp"

#include <memory>

#include "engine/crafting.hpp"
#include "engine/packages.hpp"
#include "engine/registry.hpp"

namespace dye {

namespace {

// Whether some registered item is in both groups.
bool any_item_in(const engine::Registry& reg, const std::string& a, const std::string& b) {
    // Both groups must be on the same item; a flower and a separate red item do not make a red
    // flower.
    for (const engine::ItemDef* def : reg.items())
        if (def->group(a) > 0 && def->group(b) > 0) return true;
    return false;
}

void load(engine::Game& game) {
    auto table = std::make_shared<Dye>();
    game.set_table("dye", table);
    for (const Dye::Colour& c : table->dyes) {
        engine::ItemDef d;
        d.name = "dye:" + c.name;
        d.description = c.description;
        d.inventory_image = "dye_" + c.name + ".png";
        d.groups = {{"dye", 1}, {"color_" + c.name, 1}};
        game.registry().register_craftitem(std::move(d));

        // Only colours some flower has: a recipe nothing can fill is a dead entry in the guide.
        if (!any_item_in(game.registry(), "flower", "color_" + c.name)) continue;
        engine::CraftRecipe r;
        r.type = "shapeless";
        r.output = "dye:" + c.name + " 4";
        // The comma asks for one item in both groups, the same condition just tested.
        r.items = {"group:flower,color_" + c.name};
        game.crafting().register_craft(std::move(r));
    }
    // Made outside the loop and without a test, so black has this recipe even where no black
    // flower exists.
    engine::CraftRecipe coal;
    coal.type = "shapeless";
    coal.output = "dye:black 4";
    coal.items = {"default:coal_lump"};
    game.crafting().register_craft(std::move(coal));
}

const engine::PackageRegistration registration{{.name = "dye",
                                                .optional_depends = {"default", "flowers"},
                                                .dir = "platform/packages/dye",
                                                .load = load}};

}  // namespace

}  // namespace dye
