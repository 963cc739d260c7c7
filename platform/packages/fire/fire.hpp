#pragma once
// The fire package (a stand-in): the flame "fire:basic_flame", which burns the flammable nodes
// next to it and goes out when none is left, and the burn and ignite protocol of other packages'
// nodes.
//
// A node definition takes part through its extra callbacks:
//   "on_burn"   (BurnFn):   the flame reached it; the node decides what burning does to it;
//   "on_ignite" (IgniteFn): an igniting tool or action lit it.
// A flammable node without "on_burn" simply burns away.
#include <functional>

#include "engine/actor.hpp"
#include "engine/game.hpp"
#include "engine/vec.hpp"

namespace fire {

using BurnFn = std::function<void(engine::Vec3 pos)>;
using IgniteFn = std::function<void(engine::Vec3 pos, engine::Actor* igniter)>;
inline constexpr const char* kOnBurn = "on_burn";
inline constexpr const char* kOnIgnite = "on_ignite";

// Seconds between a flame's burns.
inline constexpr double kBurnMin = 3, kBurnMax = 7;

class Fire : public engine::PackageTable {
public:
    explicit Fire(engine::Game& game) : game(game) {}

    // Burns the node at pos: its "on_burn" when it has one, else it becomes air. False when the
    // node is not flammable.
    bool burn(engine::Vec3 pos);
    // Lights the node at pos: its "on_ignite" when it has one, else a flame in the free cell
    // above it. False when nothing could be lit.
    bool ignite(engine::Vec3 pos, engine::Actor* igniter = nullptr);

    engine::Game& game;
};

}  // namespace fire
