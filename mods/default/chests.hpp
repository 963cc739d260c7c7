#pragma once
// Chests with lids (plain and locked) and the bookshelf.
#include <optional>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/registry.hpp"
#include "engine/vec.hpp"

namespace default_ {

struct ChestDef {
    std::string description;
    std::vector<std::string> tiles;  // top, bottom, side, side, front, inside
    engine::NodeSounds sounds;
    engine::Groups groups;
    std::string sound_open;   // played when a player opens the chest
    std::string sound_close;  // played when the lid shuts
    bool protected_ = false;  // a locked chest: owned by its placer, opened by its keys
};

// Registers "default:<name>" (closed), "default:<name>_open" and the load-time action that
// converts chests stored in the older format. The definition given is not changed.
void register_chest(engine::Game& game, const std::string& name, const ChestDef& def);

// A player's open chest, kept in memory from an opening to that player's next close.
struct OpenChest {
    engine::Vec3 pos;
    std::string sound;  // closing sound
    std::string swap;   // the chest's name without "default:", the closed node to return to
};
// Nothing when the player has no open chest.
std::optional<OpenChest> open_chest(engine::Game& game, const std::string& player);

}  // namespace default_
