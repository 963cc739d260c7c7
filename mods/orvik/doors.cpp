// The framework's doors: one node with a panel two nodes high, open a quarter turn past its closed
// facing. A door set without a placer turns itself to fit the wall gap it stands in; a signal locks it.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/crafting.hpp"
#include "engine/effects.hpp"
#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/registry.hpp"
#include "mods/orvik/files.hpp"
#include "mods/orvik/orvik.hpp"
#include "platform/packages/doors/doors.hpp"
#include "platform/packages/signals/signals.hpp"

namespace orvik {

using engine::Vec3;

namespace {

// Seconds between a door's construction and its first fitting turn.
constexpr double kFitInterval = 1;
// Seconds between a click on a door with an unknown facing and the fitting turn that answers it.
constexpr double kAutoOpenDelay = 0.2;

void play(Orvik& o, const char* sound, Vec3 pos) {
    engine::SoundParams params;
    params.pos = pos;
    params.gain = 0.3;
    params.max_hear_distance = 10;
    o.game.effects().sound_play({sound}, params);
}

// Closed in facing "p", open in "p" + 1. Any other facing asks the fitting timer to fit the door
// and open it. from_timer: the fitting has had its turn, so an unknown facing is taken as the
// closed one rather than asking the timer again (which would loop for ever without walls).
void toggle(Orvik& o, Vec3 pos, bool from_timer) {
    engine::Map& map = o.game.map();
    engine::NodeMeta* meta = map.get_meta(pos);
    // The lock refuses opening and closing alike, for a click and for the timer, so a locked door
    // stays as it stands.
    if (!meta || meta->get_int("locked") == 1) return;
    engine::Node node = map.get_node(pos);
    const int f = node.param2;
    int c = meta->get_int("p");
    if (from_timer) {
        meta->set_int("autoopen", 0);
        // Both known facings leave "p" alone. With "p" at 1 and the node at 3, 3 becomes the
        // closed facing and the branch below opens the door to 0.
        if (f != c && f != (c + 1) % 4) {
            c = f;
            meta->set_int("p", c);
        }
    }
    if (f == c) {
        // Facings wrap at four, so a door closed at 3 opens to 0. "p" keeps the closed facing,
        // which is how the next toggle finds its way back.
        node.param2 = uint8_t((c + 1) % 4);
        map.swap_node(pos, node);
        play(o, doors::kDoorOpenSound, pos);
    } else if (f == (c + 1) % 4) {
        node.param2 = uint8_t(c);
        map.swap_node(pos, node);
        play(o, doors::kDoorCloseSound, pos);
    } else {
        // Nothing turns on this click. The flag makes fit call toggle again once it has no further
        // turn to take.
        meta->set_int("autoopen", 1);
        map.get_timer(pos).start(kAutoOpenDelay);
    }
}

bool walkable(Orvik& o, Vec3 p) { return o.def(p, "walkable").truthy(); }

// One fitting turn; true to run again.
bool fit(Orvik& o, Vec3 pos) {
    engine::Map& map = o.game.map();
    engine::NodeMeta* meta = map.get_meta(pos);
    if (!meta) return false;
    // The count is read before it is lowered, so the 1 set on construction allows two turns: the
    // first reads 1 and asks for another, the second reads 0 and stops. Once that is used up, a
    // request from toggle gets a single turn.
    int left = meta->get_int("n");
    meta->set_int("n", left - 1);
    std::optional<int> facing;
    // A wall along x gives facing 0 or 2, a wall along z gives 1 or 3, and the random draw picks
    // between the two opposite facings. One walkable neighbour is enough, and x is tried first.
    if (walkable(o, pos + Vec3(1, 0, 0)) || walkable(o, pos - Vec3(1, 0, 0)))
        facing = o.random(0, 1) * 2;
    else if (walkable(o, pos + Vec3(0, 0, 1)) || walkable(o, pos - Vec3(0, 0, 1)))
        facing = 1 + o.random(0, 1) * 2;
    if (facing) {
        engine::Node node = map.get_node(pos);
        node.param2 = uint8_t(*facing);
        map.swap_node(pos, node);
        // The new facing is recorded as the closed one. With the old "p", toggle would take the
        // fitted door for an open or an unknown one.
        meta->set_int("p", *facing);
        left = 0;
    }
    if (left >= 1) return true;
    // Reached only when the fitting is over. If no wall was found, toggle takes the present facing
    // as the closed one and opens from there.
    if (meta->get_int("autoopen") == 1) toggle(o, pos, true);
    return false;
}

// Only writes the flag that toggle reads. The door does not move, so one locked while open stays
// open; a position without metadata is skipped.
void set_lock(engine::Game& game, Vec3 pos, bool locked) {
    if (engine::NodeMeta* meta = game.map().get_meta(pos)) meta->set_int("locked", locked ? 1 : 0);
}

}  // namespace

// Builds the node, its callbacks and its recipe from one definition. The callbacks keep plain
// pointers to this object and its game, so both must outlive the registered node.
void Orvik::make_door(const DoorDef& d) {
    if (d.name.empty() || d.name.find_first_of(" \t\n:") != std::string::npos) {
        game.log().warning("orvik", "make_door: refused a door named \"" + d.name + "\"");
        return;
    }
    const std::string name = "orvik:door_" + d.name;
    engine::NodeDef n;
    n.name = name;
    n.description = d.description;
    n.tiles = {d.texture};
    n.groups = {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"orvik_door", 1}};
    n.drawtype = "nodebox";
    n.paramtype = "light";
    n.paramtype2 = "facedir";
    n.node_box.type = "fixed";
    // The boxes run from -0.5 to 1.5 in height, two nodes, although the door fills one map
    // position. They lie along one edge of the node, and the facing turns them.
    n.node_box.fixed = {
        {-0.5, -0.5, 0.375, 0.5, -0.4, 0.5},   // bottom rail
        {-0.5, 1.4, 0.375, 0.5, 1.5, 0.5},     // top rail
        {0.375, -0.4, 0.375, 0.5, 1.4, 0.5},   // right stile
        {-0.5, -0.5, 0.375, -0.4, 1.4, 0.5},   // left stile
        {-0.5, -0.5, 0.4, 0.5, 1.4, 0.475},    // panel
    };
    // Pointing and collision share one box with the outer bounds of the five above.
    engine::NodeBox panel;
    panel.type = "fixed";
    panel.fixed = {{-0.5, -0.5, 0.375, 0.5, 1.5, 0.5}};
    n.selection_box = panel;
    n.collision_box = panel;

    Orvik* o = this;
    engine::Game* g = &game;
    n.on_construct = [g](Vec3 pos) {
        engine::NodeMeta* meta = g->map().get_meta(pos);
        if (!meta) return;
        meta->set_int("p", g->map().get_node(pos).param2);
        meta->set_int("n", 1);
        g->map().get_timer(pos).start(kFitInterval);
    };
    n.on_timer = [o](Vec3 pos, double) { return fit(*o, pos); };
    // A player's door keeps the facing it was placed with.
    n.after_place_node = [g](Vec3 pos, engine::Actor*, engine::ItemStack&, const engine::PointedThing&) {
        // Construction has already started the fitting timer; left running, it could turn the door
        // away from the player's choice.
        g->map().get_timer(pos).stop();
        return false;
    };
    n.on_rightclick = [o](Vec3 pos, const engine::Node&, engine::Actor*, engine::ItemStack,
                          const engine::PointedThing*) -> std::optional<engine::ItemStack> {
        toggle(*o, pos, false);
        return std::nullopt;
    };
    signals::declare(n, signals::Receptor{});
    signals::declare(n, signals::Effector{.action_on = [g](Vec3 pos) { set_lock(*g, pos, true); },
                                          .action_off = [g](Vec3 pos) { set_lock(*g, pos, false); }});
    // The definition is moved away here, so the signal declarations must come first and the lines
    // below use the separate name.
    game.registry().register_node(std::move(n));

    engine::CraftRecipe recipe;
    recipe.output = name;
    recipe.recipe = d.craft;
    game.crafting().register_craft(recipe);

    // Making the same door again adds no second list entry, while the material map keeps the last
    // door made from a material.
    if (std::find(doors.begin(), doors.end(), name) == doors.end()) doors.push_back(name);
    doors_material[d.material] = name;
}

void load_doors(engine::Game&, Orvik& o) {
    struct Row {
        const char *name, *description, *texture, *material;
    };
    static const Row rows[] = {
        {"wood", "Wooden door", "default_wood.png", "default:wood"},
        {"acacia", "Wooden acacia door", "default_acacia_wood.png", "default:acacia_wood"},
        {"jungle", "Wooden jungle door", "default_junglewood.png", "default:junglewood"},
        {"aspen", "Wooden aspen door", "default_aspen_wood.png", "default:aspen_wood"},
        {"pine", "Wooden pine door", "default_pine_wood.png", "default:pine_wood"},
        {"glass", "Glass door", "default_glass.png", "default:glass"},
        {"ice", "Ice door", "default_ice.png", "default:ice"},
        {"steel", "Steel door", "default_steel_block.png", "default:steelblock"},
    };
    for (const Row& r : rows) {
        const std::string m = r.material;
        o.make_door({.name = r.name,
                     .description = r.description,
                     .texture = r.texture,
                     .material = m,
                     .craft = {{m, "", ""}, {m, "", ""}, {m, "", ""}}});
    }
}

}  // namespace orvik
