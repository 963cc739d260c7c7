// The screwdriver package: its table, the tool, its recipe and old names.
#include <memory>
#include <optional>

#include "engine/crafting.hpp"
#include "engine/game.hpp"
#include "engine/packages.hpp"
#include "engine/registry.hpp"
#include "mods/screwdriver/screwdriver.hpp"

namespace screwdriver {

namespace {

// Both tool callbacks capture the bare pointer t, not the shared_ptr, so the Screwdriver given to
// set_table must stay alive as long as the registered tool can be used.
void load(engine::Game& game) {
    auto table = std::make_shared<Screwdriver>(game);
    game.set_table(kPackage, table);
    Screwdriver* t = table.get();

    engine::ItemDef tool;
    tool.name = kScrewdriver;
    tool.description = "Screwdriver (left-click rotates face, right-click rotates axis)";
    tool.inventory_image = "screwdriver.png";
    // Left-click and right-click run the same handler and differ only in the mode passed. A result
    // of nullopt tells the caller that nothing was rotated.
    tool.on_use = [t](engine::ItemStack stack, engine::Actor* user, const engine::PointedThing& pointed) {
        return t->handler(std::move(stack), user, pointed, ROTATE_FACE, kUses);
    };
    tool.on_place = [t](engine::ItemStack stack, engine::Actor* user, const engine::PointedThing& pointed) {
        return t->handler(std::move(stack), user, pointed, ROTATE_AXIS, kUses);
    };
    game.registry().register_tool(std::move(tool));

    engine::CraftRecipe r;
    r.output = kScrewdriver;
    // Each inner list is one row of the grid, so the ingot lies directly above the stick.
    r.recipe = {{"default:steel_ingot"}, {"group:stick"}};
    game.crafting().register_craft(std::move(r));

    for (const char* old : {"screwdriver:screwdriver1", "screwdriver:screwdriver2", "screwdriver:screwdriver3",
                            "screwdriver:screwdriver4"})
        game.registry().register_alias(old, kScrewdriver);
}

// creative is optional because the handler looks its table up on each use and accepts a null
// result, in which case the tool wears.
const engine::PackageRegistration registration{
    {.name = kPackage, .optional_depends = {"creative"}, .dir = "mods/screwdriver", .load = load}};

}  // namespace

}  // namespace screwdriver
