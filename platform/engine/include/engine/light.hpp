#pragma once
// Light: sunlight from the open sky and light from light sources, stored per node as a day and a
// night value and kept up to date as the map changes.
//
// Levels run 0 to 15. kSunLight (15) is sunlight under open sky; it passes straight down without
// loss through nodes with sunlight_propagates. Every other spread loses 1 per node, so a light
// source (at most kMaxLight, 14) lights its own node with its level and a neighbour one less.
//
// Storage: nodes whose paramtype is "light" (air among them) keep their light in param1: the day
// value in the low 4 bits, the night value (light sources only, no sun) in the high 4 bits.
// Other nodes let no light through and store none; their level is their own light_source.
//
// The sky: sunlight enters a column at the top of its loaded part. A node whose node above is
// not loaded counts as under open sky, so a freshly loaded area is sunlit from above until the
// blocks above it load; when they do, update_area over them carries any shade down again.
//
// When light is updated: bulk writes, generated chunks and blocks the map makes as air (the
// map's area listener) recompute their box; single node changes (the map's node listener)
// update what they affect. Blocks loaded from storage hold their saved light. As a fallback, a
// loaded block that holds no light at all when first met (one lit by no update, e.g. made before
// this listener existed) is lit then, together with every other such block, from the top down.
//
// Time of day (0..1, noon 0.5): the sun's share is full from 0.25 to 0.75, fades linearly over
// kTwilight on either side and is 0 through the night. The level at time t is
//   max(night, floor(day * daylight(t) + 0.5)).
#include <memory>
#include <optional>
#include <utility>

#include "engine/types.hpp"

namespace engine {

struct MapNode;

class Lighting {
public:
    static constexpr int kMaxLight = 14;  // the brightest a light source can be
    static constexpr int kSunLight = 15;  // sunlight under open sky
    static constexpr double kTwilight = 0.0625;  // 1.5 hours of fading at dawn and dusk

    // Hooks itself to the map's change listeners (single changes and bulk writes).
    explicit Lighting(Game& game);
    ~Lighting();
    Lighting(const Lighting&) = delete;
    Lighting& operator=(const Lighting&) = delete;

    // The light at a node for a time of day (default: the game's present time of day); nothing
    // when the node is not loaded or the time is not a number.
    std::optional<int> get_node_light(Vec3 pos, std::optional<double> timeofday = {}) const;
    // The stored day and night values (nodes that store no light give their light_source twice).
    std::optional<int> get_day_light(Vec3 pos) const;
    std::optional<int> get_night_light(Vec3 pos) const;

    // The sun's share of the day value at a time of day: 1 around noon, 0 at night.
    static double daylight(double timeofday);
    // The level a day and a night value give at a time of day.
    static int blend(int day, int night, double timeofday);

    // Recomputes the light of every node in the box from scratch, and of whatever outside the box
    // it lit or shaded. VoxelManip writes (generated chunks among them) reach it through the map's
    // area listener, so their callers need not call it again. Boxes beyond the map or larger than
    // Map::kMaxAreaBlocks blocks are refused with a log line.
    void update_area(IVec3 minp, IVec3 maxp);
    // Brings the light up to date after the node at pos changed from oldn to newn. Called by the
    // map's change listener; callable directly after a raw write.
    void node_changed(IVec3 pos, const MapNode& oldn, const MapNode& newn);

    // How many nodes the last update set (for benchmarks and tests of locality).
    size_t last_update_size() const { return last_update_size_; }

private:
    struct State;
    class Pass;
    size_t drain();
    void ensure_lit(IVec3 pos);
    std::optional<std::pair<int, int>> day_and_night(Vec3 pos) const;
    Game& game_;
    std::unique_ptr<State> st_;
    size_t last_update_size_ = 0;
};

}  // namespace engine
