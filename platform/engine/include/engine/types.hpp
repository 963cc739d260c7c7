#pragma once
// Small types shared by the engine's headers, and forward declarations of its main classes.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "engine/vec.hpp"

namespace engine {

// The game's root (mods/, builtin/, worlds/, textures/): the tree this program was built from.
std::filesystem::path default_game_dir();

class Game;
class Registry;
class Map;
class Actor;      // anything that places, digs, punches, clicks or uses: players and stand-ins
class ObjectRef;  // handle to a player or entity, safe after removal
struct PointedThing;
class NodeMeta;

// A node as scripts see it. Unknown names are kept as they are.
struct Node {
    std::string name = "air";
    uint8_t param1 = 0;
    uint8_t param2 = 0;
    bool operator==(const Node& o) const = default;
};

// Named whole-number ratings; an absent group rates 0.
using Groups = std::map<std::string, int>;
inline int group_rating(const Groups& g, const std::string& name) {
    auto it = g.find(name);
    return it == g.end() ? 0 : it->second;
}

// The fields of a form submission: button names, field texts, drop-down texts, "quit".
using FormFields = std::map<std::string, std::string>;

}  // namespace engine
