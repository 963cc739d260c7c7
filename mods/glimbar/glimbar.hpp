#pragma once
// The wielded-item display `glimbar`: shows the item each player holds on the player's model by
// putting its image into the armour framework's wielded-item texture slot (armor/armor.hpp) and
// asking the framework to redraw the player. Players are polled every "glimbar_update_time"
// seconds; an image changes only when the wielded item's name does. Without the framework it
// only keeps its cache.
#include <map>
#include <string>

#include "engine/game.hpp"
#include "engine/players.hpp"

namespace glimbar {

inline constexpr const char* kPackage = "glimbar";
inline constexpr const char* kTransformGroup = "glimbar_transform";
// In the package's directory: rows "item_name number"; "#" starts a comment.
inline constexpr const char* kTransformFile = "transform.txt";

class Glimbar : public engine::PackageTable {
public:
    explicit Glimbar(engine::Game& game) : game(game) {}
    engine::Game& game;

    // Player name -> item name last shown ("" right after joining).
    std::map<std::string, std::string> wielded_item;
    // Item name -> image transform number.
    std::map<std::string, int> transform;

    // Settings, read at load.
    double update_time = 2;   // "glimbar_update_time"
    bool node_tiles = false;  // "glimbar_node_tiles"
    double timer = 0;

    std::string get_item_texture(const std::string& item) const;
    // Shows the wielded item when its name changed since the last time. An emptied hand shows
    // nothing again (the transparent image).
    void update_wielded_item(engine::Player* player);
    void on_step(double dtime);

    // Reads transform rows from `text`; bad rows are skipped with a log line.
    void read_transform(const std::string& text);
};

}  // namespace glimbar
