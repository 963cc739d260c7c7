#pragma once
// What the package's files share; not for other packages.
#include "engine/game.hpp"
#include "mods/vehicles/vehicles.hpp"

namespace vehicles {

inline Vehicles* table(engine::Game& game) { return game.table<Vehicles>(kPackage); }

void register_projectiles(engine::Game& game, Vehicles& t);
void register_vehicles(engine::Game& game, Vehicles& t);
void register_parachute(engine::Game& game, Vehicles& t);
void register_wings(engine::Game& game, Vehicles& t);
void register_remote(engine::Game& game, Vehicles& t);
void register_parts_and_recipes(engine::Game& game, Vehicles& t);
void register_nodes(engine::Game& game, Vehicles& t);

// The capabilities the remote, the parachute and the wings share.
engine::ToolCapabilities hand_tool_caps();

}  // namespace vehicles
