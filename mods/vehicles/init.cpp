// The vehicle package's entry: translation, the driving interface, then everything in order.
#include <memory>

#include "engine/log.hpp"
#include "engine/packages.hpp"
#include "engine/settings.hpp"
#include "mods/creative/creative.hpp"
#include "mods/vehicles/internal.hpp"

namespace vehicles {

namespace {

// Creates the package's shared table, then registers all its content in one pass. The order
// matters: the translator is filled and the table published before the register calls, because
// register_projectiles reads the table back through table() and uses its S.
void load(engine::Game& game) {
    auto t = std::make_shared<Vehicles>(game);
    t->S = vehicles_api::load_translator(game, kPackage);
    game.set_table(kPackage, t);
    vehicles_api::load_driving_interface(game, *t);
    engine::Game* g = &game;
    // Creative is looked up at each call, and without that optional package the answer is false
    // for everyone.
    t->keeps_items = [g](const std::string& player) {
        auto* c = g->table<creative::Creative>("creative");
        return c && c->is_enabled_for(player);
    };

    // A missing setting is written back as "true", so the stored settings show the value in use.
    std::optional<std::string> setting = game.settings().get("vehicles_nodes");
    if (!setting) {
        setting = "true";
        game.settings().set("vehicles_nodes", *setting);
    }
    t->nodes_setting = *setting;

    register_projectiles(game, *t);
    register_vehicles(game, *t);
    register_parachute(game, *t);
    register_wings(game, *t);
    register_remote(game, *t);
    register_parts_and_recipes(game, *t);
    // Any text at all counts as on, "false" included.
    register_nodes(game, *t);
}

const engine::PackageRegistration registration{{
    .name = kPackage,
    .depends = {"default"},
    .optional_depends = {"stairs", "tnt", "fire", "farming", "dye", "creative"},
    .dir = "mods/vehicles",
    .load = load,
}};

}  // namespace

}  // namespace vehicles
