// The boats package: its table, the boat entity and item, the recipe and the fuel.
#include <memory>
#include <optional>

#include "engine/crafting.hpp"
#include "engine/game.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "engine/registry.hpp"
#include "mods/boats/boats.hpp"

namespace boats {

namespace {

// Connects the boat to one game at load time. The table is published first because the item's
// place callback forwards to it through a plain pointer. Entity and item share one name but live
// in separate registries, and the kind's factory binds each new Boat to this game. The
// registration object below hands this function to the engine.
void load(engine::Game& game) {
    auto table = std::make_shared<Boats>(game);
    game.set_table(kPackage, table);
    Boats* t = table.get();

    engine::EntityKind kind;
    engine::ObjectProperties& p = kind.initial_properties;
    p.physical = true;
    // A lower top lets a boat under water fall through the world.
    p.collisionbox = {-0.5, -0.35, -0.5, 0.5, 0.3, 0.5};
    p.visual = "mesh";
    p.mesh = "boats_boat.obj";
    p.textures = {"default_wood.png"};
    engine::Game* g = &game;
    kind.make = [g] { return std::make_unique<Boat>(*g); };
    game.objects().register_entity(kBoat, std::move(kind));

    engine::ItemDef item;
    item.name = kBoat;
    item.description = "Boat";
    item.inventory_image = "boats_inventory.png";
    item.wield_image = "boats_wield.png";
    item.wield_scale = {2, 2, 1};
    // Lets pointing stop at a liquid's surface; otherwise the pointer would pass through water and
    // placement would never receive it as a target.
    item.liquids_pointable = true;
    item.groups = {{"flammable", 2}};
    item.on_place = [t](engine::ItemStack stack, engine::Actor* placer, const engine::PointedThing& pointed) {
        return std::optional<engine::ItemStack>(t->place(std::move(stack), placer, pointed));
    };
    game.registry().register_craftitem(std::move(item));

    engine::CraftRecipe r;
    r.output = kBoat;
    // Five items of the wood group in a U shape: two in the middle row, three at the bottom.
    r.recipe = {{"", "", ""}, {"group:wood", "", "group:wood"}, {"group:wood", "group:wood", "group:wood"}};
    game.crafting().register_craft(std::move(r));
    engine::CraftRecipe fuel;
    fuel.type = "fuel";
    fuel.items = {kBoat};
    fuel.burntime = 20;
    game.crafting().register_craft(std::move(fuel));
}

const engine::PackageRegistration registration{
    {.name = kPackage, .optional_depends = {"creative"}, .dir = "mods/boats", .load = load}};

}  // namespace

}  // namespace boats
