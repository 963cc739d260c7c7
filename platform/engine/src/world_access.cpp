/*
 * Looks things up by player name or node position through the game's player registry and map, and
 * passes absence on as null, nullopt or an empty map.
 */
#include "world_access.hpp"

#include "engine/actor.hpp"
#include "engine/game.hpp"
#include "engine/map.hpp"
#include "engine/players.hpp"

namespace engine::world {

Actor* find_player(Game& game, const std::string& name) { return game.players().get(name); }

Inventory* player_inventory(Game& game, const std::string& name) {
    Player* p = game.players().get(name);
    // The player is tested first, so an unknown name gives null.
    return p ? p->get_inventory() : nullptr;
}

std::vector<std::string> missing_privs(Game& game, const std::string& name, const std::vector<std::string>& privs) {
    return game.players().check_player_privs(name, privs).missing;
}

std::optional<std::string> node_name(Game& game, Vec3 pos) {
    auto n = game.map().get_node_or_nil(pos);
    if (!n) return std::nullopt;
    return n->name;
}

Inventory* node_inventory(Game& game, Vec3 pos) {
    NodeMeta* meta = game.map().get_meta(pos);
    return meta ? &meta->inventory() : nullptr;
}

std::map<std::string, std::string> node_meta_fields(Game& game, Vec3 pos) {
    const NodeMeta* meta = game.map().find_meta(pos);
    // Returned by value, so a caller may edit the map without changing the node's metadata.
    return meta ? meta->fields() : std::map<std::string, std::string>{};
}

}  // namespace engine::world
