#pragma once
// The bones package (a stand-in): the node "bones:bones" that holds what a dead one left. Whoever
// sets the node fills its inventory list "main" and its metadata; the node keeps them and cannot
// be dug while the list holds anything, so nothing put in it is lost by digging.
#include "engine/game.hpp"

namespace bones {

inline constexpr const char* kBonesNode = "bones:bones";
inline constexpr int kBonesSlots = 32;

// Registers the node; the package's load does it.
void register_bones(engine::Game& game);

}  // namespace bones
