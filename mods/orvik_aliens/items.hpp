#pragma once
// The items file: the food, the weapons, the projectiles, the laser and steel nodes, the event
// nodes with their ores and the periodic action.
#include "engine/game.hpp"

namespace orvik_aliens {

class OrvikAliens;

void register_items(engine::Game& game, OrvikAliens& t);
// The two projectile kinds (weapons.cpp).
void register_projectiles(engine::Game& game, OrvikAliens& t);

}  // namespace orvik_aliens
