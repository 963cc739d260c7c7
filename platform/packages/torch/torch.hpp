#pragma once
// The base package's torch, "default:torch": a light source mounted on a floor, wall or ceiling.
#include "engine/game.hpp"

namespace torch {

// One below the brightest light a node may give.
inline constexpr int kTorchLight = 13;

void register_torch(engine::Game& game);

}  // namespace torch
