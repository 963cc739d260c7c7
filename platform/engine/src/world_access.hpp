#pragma once
// What forms, chat and inventory actions need to know of players, actors and the map, in one
// place.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/types.hpp"

namespace engine {

class Inventory;

namespace world {

// A connected player by name; null when not connected.
Actor* find_player(Game& game, const std::string& name);
Inventory* player_inventory(Game& game, const std::string& name);
// The privileges of `privs` the player lacks (all of them for an unknown player).
std::vector<std::string> missing_privs(Game& game, const std::string& name, const std::vector<std::string>& privs);

// The node's name; nothing where the map is not loaded.
std::optional<std::string> node_name(Game& game, Vec3 pos);
Inventory* node_inventory(Game& game, Vec3 pos);
// The node's metadata texts (empty when it has none or is not loaded).
std::map<std::string, std::string> node_meta_fields(Game& game, Vec3 pos);

}  // namespace world
}  // namespace engine
