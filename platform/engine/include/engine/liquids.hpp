#pragma once
// Liquid flow: sources spread flowing liquid, flowing liquid fades with distance and drains when
// what fed it goes.
//
// A liquid is a pair of nodes: the source (liquidtype "source") and the flowing node (liquidtype
// "flowing"), each naming the other in liquid_alternative_source / liquid_alternative_flowing.
// A flowing node's param2 holds its level in the low 3 bits (0..7) and kFallingBit when the liquid
// pours down from above ("flowingliquid" paramtype2).
//
// The rules, for one node of the queue:
// - Liquid goes down first: a node under a source or flowing node of the liquid becomes flowing
//   at level 7 with kFallingBit.
// - Sideways, a source gives its neighbours level 7, and a flowing node gives level - 1 to its
//   neighbours, but only when it rests on something it cannot pour into. The lowest level a
//   liquid reaches is 8 - liquid_range, so range 0 never flows and range 8 reaches level 0.
// - Renewal: a node with two or more horizontal source neighbours of a renewable liquid and a
//   walkable node or a source of that liquid below becomes a source.
// - A flowing node that nothing feeds any more loses level until it is gone (draining).
// - Liquid flows only into nodes that are buildable_to or floodable. A floodable node's on_flood
//   runs first; a true result keeps the node. A node already holding another liquid is left.
// - Viscosity v: a node of that liquid is handled only every v-th liquid tick.
//
// The queue is fed by every node change (the node and its six neighbours) and by bulk writes
// (queue_area). step() runs a liquid tick every "liquid_update" seconds (1 by default), handling
// at most "liquid_loop_max" nodes (100000); the rest waits for the next tick. Nodes queued during
// a tick are handled in the next one, so liquid moves one node per tick.
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/types.hpp"

namespace engine {

class Liquids {
public:
    static constexpr uint8_t kLevelMask = 0x07;
    static constexpr uint8_t kFallingBit = 0x08;
    static constexpr int kMaxLevel = 7;

    // Hooks itself to the map's change listeners.
    explicit Liquids(Game& game);
    ~Liquids();
    Liquids(const Liquids&) = delete;
    Liquids& operator=(const Liquids&) = delete;

    // Called by Game::step: counts time and runs a liquid tick when one is due.
    void step(double dtime);
    // One liquid tick now, whatever the time (tests, the console).
    void run_tick();

    // Queues one node (and nothing else) for the next tick.
    void queue(IVec3 pos);
    // Queues the liquid nodes of the box that may change: every flowing node and every node a
    // source could flow into, including those just outside the box. Bulk writes call it.
    void queue_area(IVec3 minp, IVec3 maxp);
    size_t queue_size() const;
    uint64_t tick_count() const { return ticks_; }

    // The level a node holds as liquid: 8 for a source, 0..7 for flowing, nothing otherwise.
    std::optional<int> liquid_level(Vec3 pos) const;

private:
    struct State;
    void handle(IVec3 pos);

    Game& game_;
    std::unique_ptr<State> st_;
    double timer_ = 0;
    uint64_t ticks_ = 0;
};

}  // namespace engine
