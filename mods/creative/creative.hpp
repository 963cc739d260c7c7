#pragma once
// The creative package: whether a player plays in creative mode. Other packages reach it through
// game.table<creative::Creative>("creative") and treat its absence as "not creative".
#include <string>

#include "engine/game.hpp"

namespace creative {

class Creative : public engine::PackageTable {
public:
    explicit Creative(engine::Game& game) : game(game) {}

    // True when the setting "creative_mode" is on for the whole world, or the player holds the
    // "creative" privilege.
    bool is_enabled_for(const std::string& name) const;

    engine::Game& game;
};

}  // namespace creative
