#pragma once
// The base package's furnace, "default:furnace" (and "default:furnace_active" while it burns):
// cooks the item in "src" by the cooking recipes, burning what is in "fuel" by the fuel recipes,
// into "dst". It works on its node timer, so time passed while unloaded is caught up in one go.
#include <string>

#include "engine/game.hpp"
#include "engine/vec.hpp"

namespace furnace {

// Node inventory lists and their sizes.
inline constexpr int kSrcSlots = 1;
inline constexpr int kFuelSlots = 1;
inline constexpr int kDstSlots = 4;

void register_furnace(engine::Game& game);

// Runs the furnace at pos for `elapsed` seconds (what its node timer does); true while it still
// burns or cooks.
bool furnace_step(engine::Game& game, engine::Vec3 pos, double elapsed);

}  // namespace furnace
