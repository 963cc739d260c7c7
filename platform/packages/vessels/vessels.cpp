// The vessels package (a stand-in): the bottles and glasses, their shelf and glass fragments.
#include <string>

#include "engine/crafting.hpp"
#include "engine/game.hpp"
#include "engine/packages.hpp"
#include "engine/registry.hpp"
#include "platform/packages/default_base/default_base.hpp"

namespace vessels {

namespace {

// Holds what differs between the vessels; load fills in the rest alike for each row, apart from
// the sounds.
struct VesselRow {
    const char* name;
    const char* description;
    const char* image;
};

const VesselRow kVessels[] = {
    {"vessels:glass_bottle", "Empty Glass Bottle", "vessels_glass_bottle.png"},
    {"vessels:drinking_glass", "Empty Drinking Glass", "vessels_drinking_glass.png"},
    {"vessels:steel_bottle", "Empty Heavy Steel Bottle", "vessels_steel_bottle.png"},
};

// Registers the nodes and the craftitem first, then the recipes that name them. Each definition is
// moved into the registry, so it must be complete by then and not be used afterwards.
void load(engine::Game& game) {
    engine::Registry& reg = game.registry();
    for (const VesselRow& v : kVessels) {
        engine::NodeDef d;
        d.name = v.name;
        d.description = v.description;
        d.drawtype = "plantlike";
        d.tiles = {v.image};
        d.inventory_image = v.image;
        d.wield_image = v.image;
        d.paramtype = "light";
        d.is_ground_content = false;
        d.walkable = false;
        engine::NodeBox sel;
        sel.type = "fixed";
        // Narrower and lower than a full node: half a node wide and 0.8 high, standing on the
        // floor of its cell.
        sel.fixed = {engine::Box{-0.25, -0.5, -0.25, 0.25, 0.3, 0.25}};
        d.selection_box = sel;
        // The "vessel" group is what the shelf recipe below asks for, so a new row in the table
        // can be used for shelves without further changes.
        d.groups = {{"vessel", 1}, {"dig_immediate", 3}, {"attached_node", 1}};
        // The name becomes a std::string because comparing two C strings with == would compare
        // their addresses, not their text.
        d.sounds = std::string(v.name) == "vessels:steel_bottle" ? default_base::node_sound_defaults()
                                                                  : default_base::node_sound_glass_defaults();
        reg.register_node(std::move(d));
    }

    engine::NodeDef shelf;
    shelf.name = "vessels:shelf";
    shelf.description = "Vessels Shelf";
    // Tiles go in the order top, bottom, right, left, back, front, so the shelf picture shows on
    // the last two and plain wood on the others.
    shelf.tiles = {"default_wood.png", "default_wood.png", "default_wood.png",
                   "default_wood.png", "vessels_shelf.png", "vessels_shelf.png"};
    shelf.paramtype2 = "facedir";
    shelf.is_ground_content = false;
    shelf.groups = {{"choppy", 3}, {"oddly_breakable_by_hand", 2}, {"flammable", 3}};
    shelf.sounds = default_base::node_sound_wood_defaults();
    reg.register_node(std::move(shelf));

    engine::ItemDef fragments;
    fragments.name = "vessels:glass_fragments";
    fragments.description = "Glass Fragments";
    fragments.inventory_image = "vessels_glass_fragments.png";
    reg.register_craftitem(std::move(fragments));

    engine::Crafting& c = game.crafting();
    const std::string g = "default:glass", s = "default:steel_ingot";
    auto shaped = [&c](std::string out, std::vector<std::vector<std::string>> rows) {
        engine::CraftRecipe r;
        r.output = std::move(out);
        r.recipe = std::move(rows);
        c.register_craft(std::move(r));
    };
    // Five glass give 10 bottles and seven give 14 drinking glasses, so either vessel costs half a
    // glass. Steel bottles cost a whole ingot each.
    shaped("vessels:glass_bottle 10", {{g, "", g}, {g, "", g}, {"", g, ""}});
    shaped("vessels:drinking_glass 14", {{g, "", g}, {g, "", g}, {g, g, g}});
    shaped("vessels:steel_bottle 5", {{s, "", s}, {s, "", s}, {"", s, ""}});
    shaped("vessels:shelf", {{"group:wood", "group:wood", "group:wood"},
                             {"group:vessel", "group:vessel", "group:vessel"},
                             {"group:wood", "group:wood", "group:wood"}});
    engine::CraftRecipe frag;
    frag.type = "shapeless";
    frag.output = "vessels:glass_fragments";
    // Both vessels are needed together. At half a glass each they hold one glass, which is just
    // what melting the fragments gives back.
    frag.items = {"vessels:glass_bottle", "vessels:drinking_glass"};
    c.register_craft(std::move(frag));
    engine::CraftRecipe melt;
    melt.type = "cooking";
    melt.output = g;
    melt.items = {"vessels:glass_fragments"};
    c.register_craft(std::move(melt));
    engine::CraftRecipe fuel;
    fuel.type = "fuel";
    fuel.items = {"vessels:shelf"};
    fuel.burntime = 30;
    c.register_craft(std::move(fuel));
}

// Only hands over the function: nothing is registered in the game until load is called with one.
const engine::PackageRegistration registration{
    {.name = "vessels", .optional_depends = {"default"}, .dir = "platform/packages/vessels", .load = load}};

}  // namespace

}  // namespace vessels
