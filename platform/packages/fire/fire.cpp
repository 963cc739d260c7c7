/*
 * Runs the flame node and the burn and ignite calls that other packages can use. A flame's timer
 * looks for a flammable neighbour, burns one through Fire::burn and rearms itself, or removes the
 * flame when it finds none. Both calls let a node's own callback decide first and fall back to a
 * default effect.
 */
#include "platform/packages/fire/fire.hpp"

#include <memory>

#include "engine/map.hpp"
#include "engine/packages.hpp"
#include "engine/protection.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"

namespace fire {

namespace {

// The order matters: the first flammable side found is the one burned, so x neighbours go before
// those above and below, and z comes last.
const engine::Vec3 kSides[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

// Draws a new delay for each burn: 0.5 gives 3 + 0.5 * 4 = 5 seconds.
void start(engine::Game& game, engine::Vec3 pos) {
    game.map().get_timer(pos).start(kBurnMin + game.random().next_real() * (kBurnMax - kBurnMin));
}

void load(engine::Game& game) {
    auto table = std::make_shared<Fire>(game);
    game.set_table("fire", table);
    // The callbacks keep this plain pointer, which relies on the game's table keeping the shared
    // object alive.
    Fire* f = table.get();
    engine::Game* g = &game;

    engine::NodeDef flame;
    flame.name = "fire:basic_flame";
    flame.description = "Fire";
    flame.drawtype = "firelike";
    flame.tiles = {"fire_basic_flame_animated.png"};
    flame.inventory_image = "fire_basic_flame.png";
    flame.paramtype = "light";
    flame.light_source = 13;
    flame.walkable = false;
    flame.buildable_to = true;
    flame.sunlight_propagates = true;
    flame.floodable = true;
    flame.damage_per_second = 4;
    flame.groups = {{"igniter", 2}, {"dig_immediate", 3}, {"fire", 1}, {"not_in_creative_inventory", 1}};
    engine::Drop none;
    none.text = "";
    flame.drop = none;
    flame.on_construct = [g](engine::Vec3 pos) { start(*g, pos); };
    // Each burn takes one flammable neighbour; with none left the flame dies.
    flame.on_timer = [g, f](engine::Vec3 pos, double) {
        for (const engine::Vec3& d : kSides) {
            const engine::Vec3 p = pos + d;
            if (g->registry().item_group(g->map().get_node(p).name, "flammable") > 0) {
                f->burn(p);
                // The timer is restarted by hand to get a fresh random delay, hence the false:
                // true would ask to repeat the old one.
                start(*g, pos);
                return false;
            }
        }
        g->map().remove_node(pos);
        return false;
    };
    game.registry().register_node(std::move(flame));
}

const engine::PackageRegistration registration{
    {.name = "fire", .dir = "platform/packages/fire", .load = load}};

}  // namespace

bool Fire::burn(engine::Vec3 pos) {
    const engine::Node node = game.map().get_node(pos);
    const engine::NodeDef* def = game.registry().node(node.name);
    if (!def || def->group("flammable") <= 0) return false;
    // With a callback the node is left entirely to it and may still be there afterwards; true
    // means only that burning was handled.
    if (const BurnFn* on_burn = def->extra_callback<BurnFn>(kOnBurn)) {
        (*on_burn)(pos);
        return true;
    }
    game.map().remove_node(pos);
    return true;
}

bool Fire::ignite(engine::Vec3 pos, engine::Actor* igniter) {
    const engine::Node node = game.map().get_node(pos);
    const engine::NodeDef* def = game.registry().node(node.name);
    if (!def) return false;
    if (const IgniteFn* on_ignite = def->extra_callback<IgniteFn>(kOnIgnite)) {
        (*on_ignite)(pos, igniter);
        return true;
    }
    // Without a callback the flame needs air above the node, and protection is checked for that
    // cell, since it is the one that changes.
    const engine::Vec3 above = pos + engine::Vec3(0, 1, 0);
    if (game.map().get_node(above).name != "air") return false;
    const std::string name = igniter ? igniter->get_player_name() : "";
    if (game.protection().is_protected(above, name)) {
        game.protection().record_protection_violation(above, name);
        return false;
    }
    return game.map().set_node(above, engine::Node{"fire:basic_flame"});
}

}  // namespace fire
