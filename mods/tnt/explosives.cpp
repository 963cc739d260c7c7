// The explosives: TNT kinds, the gunpowder fuse and their ignition.
#include <cctype>
#include <cmath>

#include "engine/actor.hpp"
#include "engine/effects.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/protection.hpp"
#include "engine/scheduler.hpp"
#include "mods/tnt/tnt.hpp"
#include "platform/packages/default_base/default_base.hpp"
#include "platform/packages/fire/fire.hpp"
#include "platform/packages/signals/signals.hpp"

namespace tnt {

using engine::Vec3;

namespace {

// Builds the node definitions for TNT kinds and gunpowder and wires up the ways they are set off.
// Lighting is a node swap: the unlit node is replaced by its "_burning" form, whose on_construct
// starts a timer. When that timer fires, a TNT node calls boom, while gunpowder calls burn on its
// neighbours, so a fuse hands the flame on until it meets a block. A signal or another blast sets
// off a TNT block without the lit stage. The callbacks hold plain pointers to the Game and the
// Tnt, so both must outlive the registered nodes.
void play_at(engine::Game& game, const std::string& sound, Vec3 pos, double gain = 1.0) {
    engine::SoundParams params;
    params.pos = pos;
    params.gain = gain;
    game.effects().sound_play(engine::SoundSpec{sound}, params);
}

// A torch in hand lights the node, unless the puncher may not change that position.
bool torch_punch(engine::Game& game, Vec3 pos, engine::Actor* puncher) {
    // The torch test comes before the protection test, so punching with anything else in a
    // protected area records no violation.
    if (!puncher || puncher->get_wielded_item().name != "default:torch") return false;
    const std::string name = puncher->get_player_name();
    if (game.protection().is_protected(pos, name)) {
        game.protection().record_protection_violation(pos, name);
        return false;
    }
    return true;
}

// Accepts a non-empty run of letters, digits and underscores. A colon fails, which is how
// register_tnt catches a second one: "a:b:c" splits at the first colon and leaves "b:c".
bool valid_bare_name(const std::string& s) {
    if (s.empty()) return false;
    // isalnum is undefined for negative values other than EOF, and a plain char outside ASCII can
    // be negative, hence the cast.
    for (char ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_') return false;
    return true;
}

}  // namespace

// A node's own on_ignite callback takes precedence; without one, a node in the group "tnt" is
// swapped for its lit form. Other nodes, unknown names included, are left alone, so callers may
// pass positions without checking what is there.
void Tnt::burn(Vec3 pos, std::optional<std::string> nodename) {
    const std::string name = nodename ? *nodename : game.map().get_node(pos).name;
    const engine::NodeDef* def = game.registry().node(name);
    if (!def) return;
    // This applies to any node that has the callback, not just explosives. There is no player
    // behind the ignition, so the actor is null.
    if (const fire::IgniteFn* on_ignite = def->extra_callback<fire::IgniteFn>(fire::kOnIgnite)) {
        (*on_ignite)(pos, nullptr);
        return;
    }
    if (def->group("tnt") <= 0) return;
    // The lit form is found by name alone: "tnt:tnt" gives "tnt:tnt_burning". A node put in the
    // group "tnt" elsewhere needs a node named that way, or it is not lit.
    const std::string lit = name + "_burning";
    if (!game.registry().node(lit)) {
        game.log().warning(kPackage, "cannot light " + name + ": no node " + lit);
        return;
    }
    play_at(game, "tnt_ignite", pos);
    game.map().set_node(pos, engine::Node{lit});
    // Has to follow set_node: the lit form's on_construct starts the timer at 4, and this start
    // asks for 1 instead.
    game.map().get_timer(pos).start(1);
}

// Works in two stages: normalise and check the name and radius, then build the nodes. A refused
// kind leaves nothing behind, as kinds is written only after the checks. Registering the same full
// name again overwrites its entry in kinds.
void Tnt::register_tnt(BoomDef def) {
    engine::Log& log = game.log();
    std::string name = def.name;
    if (!name.empty() && name.front() == ':') name.erase(0, 1);
    std::string full;
    // A bare "mega" becomes full "tnt:mega". For "other:mega", full stays as it is and name is cut
    // to "mega", which the default texture names are built from.
    const size_t colon = name.find(':');
    if (colon == std::string::npos) {
        full = std::string(kPackage) + ":" + name;
    } else {
        full = name;
        name = name.substr(colon + 1);
    }
    if (!valid_bare_name(name) || (colon != std::string::npos && !valid_bare_name(full.substr(0, colon)))) {
        log.warning(kPackage, "TNT kind refused: bad name \"" + def.name + "\"");
        return;
    }
    if (def.radius < 1) {
        log.warning(kPackage, "TNT kind " + full + " refused: radius " + std::to_string(def.radius) + " is below 1");
        return;
    }
    def.name = name;
    const std::string top = def.tiles.top.value_or(name + "_top.png");
    const std::string bottom = def.tiles.bottom.value_or(name + "_bottom.png");
    const std::string side = def.tiles.side.value_or(name + "_side.png");
    const std::string burning = def.tiles.burning.value_or(name + "_top_burning_animated.png");
    // Radius 3 gives a damage radius of 6. It must be set before def is stored and copied into the
    // callbacks, because boom refuses a definition without one.
    if (!def.damage_radius) def.damage_radius = 2.0 * def.radius;
    // Stored even when TNT is disabled. The callbacks below capture their own copies of def, so
    // changing this entry later does not alter what placed blocks do.
    kinds[full] = def;

    engine::Game* g = &game;
    Tnt* self = this;
    const std::string lit = full + "_burning";
    if (enable_tnt) {
        engine::NodeDef block;
        block.name = ":" + full;
        block.description = def.description;
        block.tiles = {top, bottom, side};
        block.is_ground_content = false;
        block.groups = {{"dig_immediate", 2}, {"tnt", 1}, {"flammable", 5}, {signals::kGroup, 2}};
        block.sounds = default_base::node_sound_wood_defaults();
        block.on_punch = [g, lit](Vec3 pos, const engine::Node& node, engine::Actor* puncher,
                                  const engine::PointedThing&) {
            if (!torch_punch(*g, pos, puncher)) return;
            g->map().set_node(pos, engine::Node{lit});
            g->log().action(kPackage, puncher->get_player_name() + " ignites " + node.name + " at " +
                                          engine::to_string(pos));
        };
        // The explosion leaves a node with on_blast in place, so the block still stands when the
        // delayed check reads it. The delay also keeps boom from starting inside the blast that is
        // calling this.
        block.on_blast = [g, self, def, full](Vec3 pos, double) {
            g->scheduler().after(0.1, [g, self, def, full, pos] {
                // Swallowed by another blast meanwhile, it already went off in that one: it would
                // otherwise explode twice.
                if (g->map().get_node(pos).name != full) return;
                self->boom(pos, def);
            });
            return std::vector<engine::ItemStack>{};
        };
        auto light = [g, lit](Vec3 pos) { g->map().set_node(pos, engine::Node{lit}); };
        block.extra_callbacks[fire::kOnBurn] = fire::BurnFn(light);
        block.extra_callbacks[fire::kOnIgnite] = fire::IgniteFn([light](Vec3 pos, engine::Actor*) { light(pos); });
        signals::declare(block, signals::Effector{.action_on = [self, def](Vec3 pos) { self->boom(pos, def); }});
        game.registry().register_node(std::move(block));
    }

    // Registered whether or not TNT is enabled. The lit form has neither the group "tnt" nor an
    // on_ignite callback, so burn ignores it and cannot restart its timer.
    engine::NodeDef burning_def;
    burning_def.name = ":" + lit;
    burning_def.tiles = {burning, bottom, side};
    burning_def.paramtype = "light";
    burning_def.light_source = 5;
    // An empty Drop means no item; leaving drop unset would stand for the node itself.
    burning_def.drop = engine::Drop{};
    burning_def.sounds = default_base::node_sound_wood_defaults();
    burning_def.groups = {{"falling_node", 1}};
    // The map checks a falling node set into it for falling once this has run.
    burning_def.on_construct = [g](Vec3 pos) {
        play_at(*g, "tnt_ignite", pos);
        g->map().get_timer(pos).start(4);
    };
    burning_def.on_timer = [self, def](Vec3 pos, double) {
        self->boom(pos, def);
        return false;
    };
    // A lit block hit by a blast stays where it is and goes off by its own timer.
    burning_def.on_blast = [](Vec3, double) { return std::vector<engine::ItemStack>{}; };
    game.registry().register_node(std::move(burning_def));
}

void register_gunpowder(engine::Game& game, Tnt& t) {
    engine::Game* g = &game;
    Tnt* self = &t;
    engine::NodeBox strip;
    strip.type = "fixed";
    // A flat strip one sixteenth of a node high, from -0.5 to -0.4375.
    strip.fixed = {engine::Box{-0.5, -0.5, -0.5, 0.5, -0.5 + 1.0 / 16, 0.5}};
    auto light = [g](Vec3 pos) { g->map().set_node(pos, engine::Node{kGunpowderBurning}); };

    engine::NodeDef powder;
    powder.name = kGunpowder;
    powder.description = "Gun Powder";
    powder.drawtype = "raillike";
    powder.paramtype = "light";
    powder.sunlight_propagates = true;
    powder.is_ground_content = false;
    powder.walkable = false;
    powder.tiles = {"tnt_gunpowder_straight.png", "tnt_gunpowder_curved.png", "tnt_gunpowder_t_junction.png",
                    "tnt_gunpowder_crossing.png"};
    powder.inventory_image = "tnt_gunpowder_inventory.png";
    powder.wield_image = "tnt_gunpowder_inventory.png";
    powder.selection_box = strip;
    powder.groups = {{"dig_immediate", 2}, {"attached_node", 1}, {"flammable", 5}, {"connect_to_raillike", 1}};
    powder.fields["connect_to_raillike"] = engine::Value("gunpowder");
    powder.sounds = default_base::node_sound_leaves_defaults();
    powder.on_punch = [g, light](Vec3 pos, const engine::Node&, engine::Actor* puncher, const engine::PointedThing&) {
        if (!torch_punch(*g, pos, puncher)) return;
        light(pos);
        g->log().action(kPackage, puncher->get_player_name() + " ignites tnt:gunpowder at " + engine::to_string(pos));
    };
    // Lights at once, without the delay a TNT block uses, since this only swaps a node and starts
    // no explosion.
    powder.on_blast = [g, light](Vec3 pos, double) {
        // Dropped as an item when its support went in the same blast: lighting the empty place
        // would make a fuse out of nothing.
        if (g->map().get_node(pos).name == kGunpowder) light(pos);
        return std::vector<engine::ItemStack>{};
    };
    powder.extra_callbacks[fire::kOnBurn] = fire::BurnFn(light);
    powder.extra_callbacks[fire::kOnIgnite] = fire::IgniteFn([light](Vec3 pos, engine::Actor*) { light(pos); });
    // Passed as a copy, not moved, because the lit form is derived from powder next.
    game.registry().register_node(powder);

    // Starts as a full copy, so whatever must not carry over has to be replaced or cleared here: a
    // property added to powder later also reaches the burning form.
    engine::NodeDef lit = powder;
    lit.name = kGunpowderBurning;
    lit.description = "";
    lit.inventory_image = lit.wield_image = "";
    lit.tiles = {"tnt_gunpowder_burning_straight_animated.png", "tnt_gunpowder_burning_curved_animated.png",
                 "tnt_gunpowder_burning_t_junction_animated.png", "tnt_gunpowder_burning_crossing_animated.png"};
    lit.light_source = 5;
    lit.drop = engine::Drop{};
    lit.groups = {{"dig_immediate", 2}, {"attached_node", 1}, {"connect_to_raillike", 1}};
    lit.on_punch = nullptr;
    // Without the copied on_ignite, burn does nothing to powder already alight. Otherwise burning
    // neighbours would keep setting each other anew and restarting their timers.
    lit.extra_callbacks.clear();
    lit.on_construct = [g](Vec3 pos) {
        play_at(*g, "tnt_gunpowder_burning", pos, 2);
        g->map().get_timer(pos).start(1);
    };
    // Covers the 3x3x3 cube minus the centre column: 27 - 3 = 24 positions. The fuse therefore
    // climbs and descends steps and crosses diagonals, but does not light what is directly above
    // or below. Each link waits for a timer of 1.
    lit.on_timer = [g, self](Vec3 pos, double) {
        for (int dx = -1; dx <= 1; ++dx)
            for (int dz = -1; dz <= 1; ++dz)
                for (int dy = -1; dy <= 1; ++dy)
                    if (dx != 0 || dz != 0) self->burn(pos + Vec3(dx, dy, dz));
        g->map().remove_node(pos);
        return false;
    };
    lit.on_blast = [](Vec3, double) { return std::vector<engine::ItemStack>{}; };
    game.registry().register_node(std::move(lit));
}

}  // namespace tnt
