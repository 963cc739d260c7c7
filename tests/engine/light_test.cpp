/*
 * Tests light from two sides: small stone rooms with values worked out by hand, and random
 * building compared with a full recomputation. Writes through set_node are followed by light on
 * their own, while raw writes leave it stale until update_area runs, so those tests call it before
 * reading. Comparisons take a copy of the stored light first, as the next update overwrites it.
 * The second half generates terrain and checks it against a slow, simple computation that takes
 * just nodes and definitions from the game.
 */
#include "engine/light.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/game.hpp"
#include "engine/map.hpp"
#include "engine/mapgen.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "engine/storage.hpp"

namespace engine {
namespace {

constexpr double kNoon = 0.5, kMidnight = 0.0;

// The node kinds combine three traits: storing light (paramtype "light"), letting the sun straight
// through (sunlight_propagates) and shining themselves (light_source). Stone has none of them and
// so blocks light.
class LightTest : public ::testing::Test {
protected:
    void SetUp() override {
        node("t:stone", [](NodeDef&) {});
        node("t:glass", [](NodeDef& d) {
            d.paramtype = "light";
            d.sunlight_propagates = true;
        });
        // Stores light but stops the sun, so daylight gets in as ordinary spread light that loses
        // 1 per node.
        node("t:frosted", [](NodeDef& d) { d.paramtype = "light"; });
        node("t:plant", [](NodeDef& d) {
            d.paramtype = "light";
            d.sunlight_propagates = true;
            d.walkable = false;
        });
        node("t:torch", [](NodeDef& d) {
            d.paramtype = "light";
            d.sunlight_propagates = true;
            d.walkable = false;
            d.light_source = Lighting::kMaxLight;
        });
        // Shines without storing light, so its neighbours must get their light from a node whose
        // own stored value is empty.
        node("t:mese", [](NodeDef& d) { d.light_source = 10; });
        // Plain air blocks: lit when first met.
        ASSERT_TRUE(game.map().emerge_area(to_vec(lo), to_vec(hi)));
    }
    void node(const std::string& name, const std::function<void(NodeDef&)>& edit) {
        NodeDef d;
        d.name = name;
        edit(d);
        game.registry().register_node(d);
    }
    // A failed ASSERT returns from this helper alone; the failure is recorded but the calling test
    // goes on.
    void set(int x, int y, int z, const std::string& name) { ASSERT_TRUE(game.map().set_node({double(x), double(y), double(z)}, {name})); }
    std::optional<int> light(int x, int y, int z, double t) {
        return game.lighting().get_node_light({double(x), double(y), double(z)}, t);
    }
    // A hollow stone box with walls at min and max.
    void room(IVec3 a, IVec3 b) {
        for (int z = a.z; z <= b.z; ++z)
            for (int y = a.y; y <= b.y; ++y)
                for (int x = a.x; x <= b.x; ++x)
                    if (x == a.x || x == b.x || y == a.y || y == b.y || z == a.z || z == b.z) set(x, y, z, "t:stone");
    }
    // Every stored day and night value of the loaded box.
    std::vector<uint8_t> snapshot() { return snapshot(lo, hi); }
    // param1 holds the day value in its low 4 bits and the night value in the high 4, so comparing
    // bytes compares both. The order is fixed, x running fastest, so two snapshots of one box
    // match index by index.
    std::vector<uint8_t> snapshot(IVec3 a, IVec3 b) {
        std::vector<uint8_t> out;
        for (int z = a.z; z <= b.z; ++z)
            for (int y = a.y; y <= b.y; ++y)
                for (int x = a.x; x <= b.x; ++x) out.push_back(game.map().get_raw({x, y, z}).param1);
        return out;
    }
    // The nodes of every loaded block: nothing outside it can bring light in.
    std::pair<IVec3, IVec3> loaded_box() {
        // Needs at least one loaded block to start from. Block -1 covers nodes -16 to -1, hence
        // times 16 for the low edge and 15 more for the high one. The box may also enclose blocks
        // that are not loaded.
        IVec3 a = game.map().loaded_blocks().front(), b = a;
        for (IVec3 p : game.map().loaded_blocks()) {
            a = {std::min(a.x, p.x), std::min(a.y, p.y), std::min(a.z, p.z)};
            b = {std::max(b.x, p.x), std::max(b.y, p.y), std::max(b.z, p.z)};
        }
        return {{a.x * 16, a.y * 16, a.z * 16}, {b.x * 16 + 15, b.y * 16 + 15, b.z * 16 + 15}};
    }

    Game game{GameOptions{{}, engine::default_game_dir(), 7}};
    // Three blocks along each axis, 48 nodes a side.
    IVec3 lo{-16, -16, -16}, hi{31, 31, 31};
};

TEST_F(LightTest, OpenSkyFollowsTheTimeOfDay) {
    struct Case {
        double t;
        int level;
    } cases[] = {{0.5, 15}, {0.25, 15}, {0.75, 15}, {0.2, 3}, {0.8, 3}, {0.1, 0}, {0.0, 0}, {0.95, 0}, {1.5, 15}};
    // Time is a fraction of a day and wraps, so 1.5 is noon again. Morning and evening mirror each
    // other: 0.2 and 0.8 both give 3.
    for (const auto& c : cases) EXPECT_EQ(light(0, 0, 0, c.t), c.level) << "time " << c.t;
    // Without a time: the game's own.
    game.set_time_of_day(0.5);
    EXPECT_EQ(game.lighting().get_node_light({0, 0, 0}), 15);
    game.set_time_of_day(0.0);
    EXPECT_EQ(game.lighting().get_node_light({0, 0, 0}), 0);
}

TEST_F(LightTest, NothingWhereNotLoadedOrTimeIsNotANumber) {
    // Unloaded nodes give no value at all, which callers can tell from darkness, a plain 0.
    EXPECT_EQ(light(100, 0, 0, kNoon), std::nullopt);
    EXPECT_EQ(light(0, 0, 0, std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    // An infinite coordinate has no integer node, so it must be caught before any conversion.
    EXPECT_EQ(game.lighting().get_node_light({std::numeric_limits<double>::infinity(), 0, 0}, kNoon), std::nullopt);
}

TEST_F(LightTest, UnderARoofItIsDarkUntilTheSunComesThroughAHole) {
    room({0, 0, 0}, {6, 6, 6});
    EXPECT_EQ(light(3, 3, 3, kNoon), 0);
    set(3, 6, 3, "air");
    for (int y = 1; y <= 5; ++y) EXPECT_EQ(light(3, y, 3, kNoon), 15) << y;  // straight down without loss
    // Sideways each step costs 1. The corner (1, 1, 1) is two steps in x and two in z from the
    // sunlit column, so it gets 15 - 4 = 11.
    EXPECT_EQ(light(2, 3, 3, kNoon), 14);
    EXPECT_EQ(light(1, 1, 1, kNoon), 11);
    // Sunlight belongs to the day value alone; the night value in the column stays 0.
    EXPECT_EQ(light(3, 3, 3, kMidnight), 0);
    set(3, 6, 3, "t:stone");
    // Closing the hole must take back the whole column and all that had spread from it sideways.
    EXPECT_EQ(light(3, 1, 3, kNoon), 0);
    EXPECT_EQ(light(1, 1, 1, kNoon), 0);
}

TEST_F(LightTest, WhatARoofHoleHoldsDecidesHowTheSunPasses) {
    struct Case {
        const char* filling;
        int in_hole, below;
    } cases[] = {{"t:glass", 15, 15}, {"t:plant", 15, 15}, {"t:frosted", 14, 13}, {"t:stone", 0, 0}};
    room({0, 0, 0}, {6, 6, 6});
    // The fillings replace one another in the same hole, so each case must also clear the light
    // the one before let in. Frosted glass gets 14 from the sunlit node above and passes on 13,
    // because the sun itself stops there.
    for (const auto& c : cases) {
        set(3, 6, 3, c.filling);
        EXPECT_EQ(light(3, 6, 3, kNoon), c.in_hole) << c.filling;
        EXPECT_EQ(light(3, 5, 3, kNoon), c.below) << c.filling;
    }
}

TEST_F(LightTest, ATorchLightsItsNeighbourhoodDayAndNightAndGoesOutWhenRemoved) {
    room({0, 0, 0}, {12, 12, 12});
    set(6, 6, 6, "t:torch");
    // Light falls by 1 per step along the axes, with no diagonals: (8, 7, 6) is 3 steps away, 14 -
    // 3 = 11, and (11, 11, 6) is 10 steps away, which leaves 4. The corner, 15 steps off, gets
    // nothing.
    struct Case {
        IVec3 p;
        int level;
    } cases[] = {{{6, 6, 6}, 14}, {{7, 6, 6}, 13}, {{9, 6, 6}, 11}, {{8, 7, 6}, 11}, {{1, 1, 1}, 0}, {{11, 11, 6}, 4}};
    for (const auto& c : cases)
        for (double t : {kNoon, kMidnight}) EXPECT_EQ(light(c.p.x, c.p.y, c.p.z, t), c.level) << c.p.x << "," << c.p.y << "," << c.p.z;
    set(6, 6, 6, "air");
    // Removing the source must clear everything it had lit, even where neighbours still held light
    // that came from it.
    for (const auto& c : cases) EXPECT_EQ(light(c.p.x, c.p.y, c.p.z, kMidnight), 0);
}

TEST_F(LightTest, TorchUnderTheOpenSkyAtNight) {
    set(0, 0, 0, "t:torch");
    EXPECT_EQ(light(0, 0, 0, kMidnight), 14);
    EXPECT_EQ(light(0, 3, 0, kMidnight), 11);
    // The stronger light wins and nothing is added up: the torch gives 11 here, the sun 15.
    EXPECT_EQ(light(0, 3, 0, kNoon), 15);
}

TEST_F(LightTest, ASolidLightSourceShinesButStoresNothing) {
    room({0, 0, 0}, {6, 6, 6});
    set(3, 3, 3, "t:mese");
    // The node stores no light, so the answer comes from its light_source; the neighbour holds 10
    // - 1 = 9.
    EXPECT_EQ(light(3, 3, 3, kMidnight), 10);
    EXPECT_EQ(light(4, 3, 3, kMidnight), 9);
    EXPECT_EQ(light(0, 3, 3, kNoon), 0);  // a plain solid node: its own light_source
    set(3, 3, 3, "air");
    // The removed node held no stored value to trace back from, yet its light must still go out.
    EXPECT_EQ(light(4, 3, 3, kMidnight), 0);
}

TEST_F(LightTest, RewritingANodeThatTreatsLightAlikeKeepsTheLight) {
    ASSERT_EQ(light(0, 0, 0, kNoon), 15);
    // Air and t:plant both store light and let the sun through, so nothing around them changes.
    // The node's own 15 must survive even though the written node brings none.
    ASSERT_TRUE(game.map().swap_node({0, 0, 0}, {"t:plant", 0, 3}));
    EXPECT_EQ(light(0, 0, 0, kNoon), 15);
    ASSERT_TRUE(game.map().set_node({0, 0, 0}, {"t:plant", 0, 0}));
    EXPECT_EQ(light(0, 0, 0, kNoon), 15);
}

TEST_F(LightTest, BulkWritesAreLit) {
    VoxelManip vm(game.map());
    vm.read_from_map({-8, 10, -8}, {8, 10, 8});
    content_t stone = *game.registry().find_id("t:stone");
    // The roof reaches from -8 to 8, so the nearest columns under open sky stand at 9 on each
    // side, nine steps from the middle.
    for (int z = -8; z <= 8; ++z)
        for (int x = -8; x <= 8; ++x) vm.set_node_at({x, 10, z}, {stone, 0, 0});
    // The edits sit in the manip's own buffer until this call, so light has to catch up with all
    // 289 nodes at once.
    vm.write_to_map();
    EXPECT_EQ(light(0, 9, 0, kNoon), 15 - 9);  // nine nodes in from the sunlit edge
    EXPECT_EQ(light(0, 11, 0, kNoon), 15);
    EXPECT_EQ(light(-9, 9, 0, kNoon), 15);
}

TEST_F(LightTest, ChangesOneByOneEndWhereARecomputationFromScratchDoes) {
    // Random building and digging in a walled-in part of the world, against the light that
    // update_area computes for the whole loaded box.
    const char* names[] = {"t:stone", "t:stone", "air", "air", "t:torch", "t:glass", "t:frosted", "t:mese"};
    Random& rnd = game.random();
    // The draws below stay off the floor and side walls but go up to y = 21, so the roof at 20
    // gets holes and the sun comes in.
    room({-4, -4, -4}, {20, 20, 20});
    for (int i = 0; i < 600; ++i) {
        int x = rnd.next(-3, 19), y = rnd.next(-3, 21), z = rnd.next(-3, 19);
        set(x, y, z, names[rnd.next(0, 7)]);
    }
    // Copied before update_area runs, since that writes its results over the same stored bytes.
    auto incremental = snapshot();
    game.lighting().update_area(lo, hi);
    auto scratch = snapshot();
    ASSERT_EQ(incremental.size(), scratch.size());
    // Counting differences keeps a failure down to one number instead of printing two vectors of
    // more than 110000 bytes.
    size_t differing = 0;
    for (size_t i = 0; i < scratch.size(); ++i) differing += incremental[i] != scratch[i];
    EXPECT_EQ(differing, 0u);
}

TEST_F(LightTest, UpdatingAWalledInBoxEndsWhereUpdatingEverythingDoes) {
    // Raw writes (no listener) inside a stone room, and holes in its roof for the sun, then an
    // update of the room's box alone, against a recomputation of everything loaded.
    const content_t ids[] = {*game.registry().find_id("t:stone"), CONTENT_AIR, CONTENT_AIR,
                             *game.registry().find_id("t:torch"), *game.registry().find_id("t:glass"),
                             *game.registry().find_id("t:frosted"), *game.registry().find_id("t:mese")};
    const IVec3 a{-3, -12, -2}, b{24, 8, 25};
    room(a, b);
    Random& rnd = game.random();
    // Later rounds start with light left from the previous layout, so the update must also remove
    // old light, not just add new.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 500; ++i) {
            // Braces evaluate their parts from left to right, so x, y and z are drawn in a fixed
            // order; as function arguments the order would be open.
            IVec3 p{rnd.next(a.x + 1, b.x - 1), rnd.next(a.y + 1, b.y - 1), rnd.next(a.z + 1, b.z - 1)};
            // Raw writes do not relight, so stored values no longer fit the nodes until
            // update_area runs.
            ASSERT_TRUE(game.map().set_raw(p, {ids[rnd.next(0, 6)], 0, 0}));
        }
        // The roof is written separately, so the walls and floor stay closed and light gets in or
        // out through the top alone.
        for (int i = 0; i < 20; ++i) {
            IVec3 p{rnd.next(a.x + 1, b.x - 1), b.y, rnd.next(a.z + 1, b.z - 1)};
            ASSERT_TRUE(game.map().set_raw(p, {ids[rnd.next(0, 6)], 0, 0}));
        }
        // The smaller update comes first and is copied before the full one, which would otherwise
        // repair whatever the smaller one missed.
        game.lighting().update_area(a, b);
        auto part = snapshot();
        game.lighting().update_area(lo, hi);
        auto all = snapshot();
        size_t differing = 0;
        for (size_t i = 0; i < all.size(); ++i) differing += part[i] != all[i];
        EXPECT_EQ(differing, 0u) << "round " << round;
    }
}

TEST_F(LightTest, UpdatingABoxThatLightCrossesEndsWhereUpdatingEverythingDoes) {
    // Boxes across the walls of a room lit by torches: light taken away inside must be taken back
    // outside as far as it went, and light from outside must come back in.
    const content_t ids[] = {*game.registry().find_id("t:stone"), CONTENT_AIR, CONTENT_AIR,
                             *game.registry().find_id("t:torch"), *game.registry().find_id("t:glass"),
                             *game.registry().find_id("t:mese")};
    room({-2, -2, -2}, {18, 18, 18});
    // The first three torches stand inside the room and the last two outside it, so light meets
    // the walls from both sides.
    for (IVec3 t : {IVec3{2, 3, 7}, IVec3{16, 3, 7}, IVec3{8, 16, 8}, IVec3{5, 0, 25}, IVec3{21, 3, 7}})
        set(t.x, t.y, t.z, "t:torch");
    // The first box holds the whole room, the second lies inside it, the third cuts through the
    // floor and the wall at z = 18, and the fourth sits across the wall at x = 18 around an outer
    // torch.
    const std::pair<IVec3, IVec3> boxes[] = {
        {{-4, -4, -4}, {20, 20, 20}}, {{0, 5, 0}, {15, 15, 15}}, {{3, -10, 2}, {9, 2, 30}}, {{17, 0, 5}, {23, 6, 9}}};
    Random& rnd = game.random();
    for (const auto& [a, b] : boxes) {
        for (int i = 0; i < 400; ++i) {
            IVec3 p{rnd.next(a.x, b.x), rnd.next(a.y, b.y), rnd.next(a.z, b.z)};
            ASSERT_TRUE(game.map().set_raw(p, {ids[rnd.next(0, 5)], 0, 0}));
        }
        game.lighting().update_area(a, b);
        // The comparison covers all loaded blocks, because writes near the edge of the usual box,
        // such as z = 30, can send light past 31.
        const auto [all_lo, all_hi] = loaded_box();
        auto part = snapshot(all_lo, all_hi);
        game.lighting().update_area(all_lo, all_hi);
        auto all = snapshot(all_lo, all_hi);
        size_t differing = 0;
        for (size_t i = 0; i < all.size(); ++i) differing += part[i] != all[i];
        EXPECT_EQ(differing, 0u) << "box " << a.x << "," << a.y << "," << a.z;
    }
}

TEST_F(LightTest, BlocksMadeLaterAreLitFromWhatIsAboveThem) {
    // Without a generator the map makes plain air blocks, lit as they are made.
    game.map().set_generator(nullptr);
    // A stone floor under the whole lit area, with one hole at the origin, so blocks made below
    // can get the sun at a single place.
    for (int z = lo.z; z <= hi.z; ++z)
        for (int x = lo.x; x <= hi.x; ++x) set(x, -16, z, "t:stone");
    set(0, -16, 0, "air");
    // More may be loaded than was asked for, so the lowest loaded node is looked for and not
    // assumed; the walk ends at the first CONTENT_IGNORE.
    int bottom = -16;
    while (game.map().get_raw({0, bottom - 1, 0}).content != CONTENT_IGNORE) --bottom;
    // Below what is loaded, and far away: both met in one look.
    ASSERT_TRUE(game.map().emerge_area({-16, double(bottom - 32), -16}, {31, double(bottom - 1), 31}));
    ASSERT_TRUE(game.map().emerge_area({300, 0, 300}, {315, 15, 315}));
    // Stored already, before anything asks for it.
    EXPECT_EQ(game.map().get_raw({305, 5, 305}).param1, Lighting::kSunLight);
    // Comparing the whole byte with kSunLight also shows that the night half is 0.
    EXPECT_EQ(game.map().get_raw({0, bottom - 30, 0}).param1, Lighting::kSunLight);
    // Under the floor, 20 steps sideways from the sunlit column, which is beyond the reach of its
    // 15. Two steps away 13 is left.
    EXPECT_EQ(light(10, bottom - 10, 10, kNoon), 0);
    EXPECT_EQ(light(0, bottom - 30, 0, kNoon), 15);  // under the hole
    EXPECT_EQ(light(2, bottom - 30, 0, kNoon), 13);
    EXPECT_EQ(light(305, 5, 305, kNoon), 15);
}

TEST_F(LightTest, UpdateOfAHugeOrOutlandishBoxIsRefused) {
    // The first box is huge in volume. The second is a single row, so a limit on volume alone
    // might let it pass, but it runs out to x = 40000.
    game.lighting().update_area({-30000, -30000, -30000}, {30000, 30000, 30000});
    game.lighting().update_area({0, 0, 0}, {40000, 0, 0});
    EXPECT_EQ(light(0, 0, 0, kNoon), 15);
}

// ---- generated terrain against light computed the plain way ---------------------------------------

// What a node does with light, for the plain computation below.
struct Kind {
    // The defaults also stand for an unloaded node: nothing stored and no source, so light does
    // not spread into it.
    bool store = false, sun = false;
    int source = 0;
};

// Light from scratch over a box, with nothing but the rules: sunlight from the box's top (nothing
// above is loaded) straight down through nodes that store light and let the sun through, then
// every value spread breadth-first, losing 1 per node, into nodes that store light. Unloaded
// nodes hold nothing, and sunlight goes on under them as under the open sky. Each cell gives its
// day value in the low 4 bits and its night value in the high 4, as light stores them.
std::vector<uint8_t> light_the_plain_way(Game& g, IVec3 lo, IVec3 hi) {
    // Both corners belong to the box, hence the + 1.
    const int nx = hi.x - lo.x + 1, ny = hi.y - lo.y + 1, nz = hi.z - lo.z + 1;
    // Same order as the loops of the caller, x fastest, so results can be compared by a running
    // index. The casts come first so that the products are formed in size_t and not in int.
    auto index = [&](int x, int y, int z) { return size_t(z - lo.z) * nx * ny + size_t(y - lo.y) * nx + (x - lo.x); };
    std::vector<Kind> kinds(size_t(nx) * ny * nz);
    // Kept apart from kinds because a gap and a dark solid node look alike there, yet the sun must
    // start afresh below the one and not the other.
    std::vector<bool> loaded(kinds.size());
    for (int z = lo.z; z <= hi.z; ++z)
        for (int y = lo.y; y <= hi.y; ++y)
            for (int x = lo.x; x <= hi.x; ++x) {
                MapNode n = g.map().get_raw({x, y, z});
                if (n.content == CONTENT_IGNORE) continue;
                const NodeDef& d = g.registry().node_by_id(n.content);
                // The clamp keeps the source usable as an index into the 16 levels and small
                // enough for 4 bits.
                kinds[index(x, y, z)] = {d.paramtype == "light", d.sunlight_propagates,
                                         std::clamp(d.light_source, 0, Lighting::kMaxLight)};
                loaded[index(x, y, z)] = true;
            }
    std::vector<int> day(kinds.size()), night(kinds.size());
    for (int z = lo.z; z <= hi.z; ++z)
        for (int x = lo.x; x <= hi.x; ++x) {
            // The sun starts at the top of each column. The first node that blocks it turns this
            // off for all below, until a gap turns it on again.
            bool sky = true;
            for (int y = hi.y; y >= lo.y; --y) {
                const size_t i = index(x, y, z);
                if (!loaded[i]) {
                    sky = true;
                    continue;
                }
                sky = sky && kinds[i].store && kinds[i].sun;
                // A solid source gets its value here although it stores none: the spreading below
                // needs it as a starting point, and the output drops it.
                day[i] = sky ? Lighting::kSunLight : kinds[i].source;
                night[i] = kinds[i].source;
            }
        }
    // Day and night spread separately by the same rules; they differ just in the starting values.
    for (std::vector<int>* values : {&day, &night}) {
        std::vector<std::vector<IVec3>> at_level(16);
        for (int z = lo.z; z <= hi.z; ++z)
            for (int y = lo.y; y <= hi.y; ++y)
                for (int x = lo.x; x <= hi.x; ++x) at_level[size_t((*values)[index(x, y, z)])].push_back({x, y, z});
        // Going from the strongest level down means a value is final once its level is worked
        // through. Level 1 would pass on 0, so the loop ends at 2.
        for (int level = Lighting::kSunLight; level >= 2; --level)
            for (size_t k = 0; k < at_level[size_t(level)].size(); ++k) {
                const IVec3 p = at_level[size_t(level)][k];
                // A node can be queued twice: a storing node with source 3 beside one at level 8
                // is listed at 3 and again at 7. The older entry no longer fits its value and is
                // skipped.
                if ((*values)[index(p.x, p.y, p.z)] != level) continue;
                for (IVec3 d : {IVec3{1, 0, 0}, IVec3{-1, 0, 0}, IVec3{0, 1, 0}, IVec3{0, -1, 0}, IVec3{0, 0, 1}, IVec3{0, 0, -1}}) {
                    const IVec3 q = p + d;
                    // Light stops at the edge of the box, so the result is right when the box
                    // covers everything loaded, as the caller sees to.
                    if (q.x < lo.x || q.x > hi.x || q.y < lo.y || q.y > hi.y || q.z < lo.z || q.z > hi.z) continue;
                    const size_t j = index(q.x, q.y, q.z);
                    // A neighbour of level 8 is raised to 7 unless it already holds 7 or more, so
                    // values just grow and the spreading ends.
                    if (!kinds[j].store || (*values)[j] >= level - 1) continue;
                    (*values)[j] = level - 1;
                    at_level[size_t(level - 1)].push_back(q);
                }
            }
    }
    std::vector<uint8_t> out(kinds.size());
    // Day 15 with night 14 gives 15 + 14 * 16 = 239. Nodes that store no light give 0, sources
    // among them.
    for (size_t i = 0; i < out.size(); ++i) out[i] = kinds[i].store ? uint8_t(day[i] | (night[i] << 4)) : 0;
    return out;
}

// The terrain generator finds its materials by alias, so every mapgen name in the table must be
// registered before the first area is asked for. Ores and decorations are added at the same stage,
// as they are placed while a chunk is made.
class GeneratedLightTest : public ::testing::Test {
protected:
    void SetUp() override {
        struct Content {
            const char* name;
            const char* alias;
            // Water, ice and lava store light but stop the sun, while leaves, snow and river water
            // let it through, so the terrain exercises both ways for daylight to go down.
            bool store, sun;
        } content[] = {
            {"t:stone", "mapgen_stone", false, false},        {"t:dirt", "mapgen_dirt", false, false},
            {"t:grass", "mapgen_dirt_with_grass", false, false}, {"t:sand", "mapgen_sand", false, false},
            {"t:gravel", "mapgen_gravel", false, false},      {"t:desert_sand", "mapgen_desert_sand", false, false},
            {"t:desert_stone", "mapgen_desert_stone", false, false}, {"t:sandstone", "mapgen_sandstone", false, false},
            {"t:snow_dirt", "mapgen_dirt_with_snow", false, false}, {"t:snowblock", "mapgen_snowblock", false, false},
            {"t:ice", "mapgen_ice", true, false},             {"t:snow", "mapgen_snow", true, true},
            {"t:water", "mapgen_water_source", true, false},  {"t:river_water", "mapgen_river_water_source", true, true},
            {"t:trunk", "mapgen_tree", false, false},         {"t:leaves", "mapgen_leaves", true, true},
            {"t:lava", "mapgen_lava_source", true, false},
        };
        game.storage().config().mg_name = "terrain";
        for (const auto& c : content) {
            NodeDef d;
            d.name = c.name;
            if (c.store) d.paramtype = "light";
            d.sunlight_propagates = c.sun;
            // The name is wrapped in a string because == on two char pointers would compare
            // addresses.
            if (std::string(c.name) == "t:lava") d.light_source = Lighting::kMaxLight;
            game.registry().register_node(d);
            game.registry().register_alias(c.alias, c.name);
        }
        NodeDef torch;
        torch.name = "t:torch";
        torch.paramtype = "light";
        torch.sunlight_propagates = true;
        torch.walkable = false;
        torch.light_source = Lighting::kMaxLight;
        game.registry().register_node(torch);
        NodeDef glow;
        // A light inside solid stone that stores none itself: it shows where caves or digging
        // leave open nodes next to it. Together with the torches below it supplies night light for
        // the count in expect_plain_light.
        glow.name = "t:glow_ore";
        glow.light_source = 9;
        game.registry().register_node(glow);
        OreDef ore;
        ore.ore = "t:glow_ore";
        ore.wherein = {"t:stone"};
        ore.clust_scarcity = 6 * 6 * 6;
        game.mapgen().register_ore(ore);
        DecorationDef deco;
        deco.place_on = {"t:grass", "t:sand"};
        deco.decoration = {"t:torch"};
        deco.fill_ratio = 0.01;
        game.mapgen().register_decoration(deco);
    }
    // The loaded blocks' box, its stored light and the plain computation's, cell by cell.
    void expect_plain_light(const std::string& when) {
        IVec3 a = game.map().loaded_blocks().front(), b = a;
        for (IVec3 p : game.map().loaded_blocks()) {
            a = {std::min(a.x, p.x), std::min(a.y, p.y), std::min(a.z, p.z)};
            b = {std::max(b.x, p.x), std::max(b.y, p.y), std::max(b.z, p.z)};
        }
        const IVec3 lo{a.x * 16, a.y * 16, a.z * 16}, hi{b.x * 16 + 15, b.y * 16 + 15, b.z * 16 + 15};
        const std::vector<uint8_t> want = light_the_plain_way(game, lo, hi);
        // The index moves on in the loop header, so cells skipped by continue keep it in step with
        // want.
        size_t i = 0, differing = 0, shaded = 0, by_night = 0;
        std::string first;
        for (int z = lo.z; z <= hi.z; ++z)
            for (int y = lo.y; y <= hi.y; ++y)
                for (int x = lo.x; x <= hi.x; ++x, ++i) {
                    const auto d = game.lighting().get_day_light({double(x), double(y), double(z)});
                    const auto n = game.lighting().get_night_light({double(x), double(y), double(z)});
                    // The getters give no value for unloaded nodes. The box can enclose such gaps,
                    // for instance when three chunks form a corner.
                    if (!d) continue;
                    const MapNode m = game.map().get_raw({x, y, z});
                    // The getters may answer with a solid node's own light_source, as for t:mese
                    // above, while the plain result has 0 there, so such nodes are left out.
                    if (game.registry().node_by_id(m.content).paramtype != "light") continue;
                    // Packed the same way as the plain result, so a single comparison covers day
                    // and night.
                    const int got = *d | (*n << 4);
                    shaded += (got & 15) < Lighting::kSunLight;
                    by_night += (got >> 4) > 0;
                    if (got == want[i]) continue;
                    // Just the first mismatch is written out, with both pairs of values; the rest
                    // are counted.
                    if (differing++ == 0)
                        first = std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + ": day " +
                                std::to_string(got & 15) + " night " + std::to_string(got >> 4) + ", wanted " +
                                std::to_string(want[i] & 15) + " and " + std::to_string(want[i] >> 4);
                }
        EXPECT_EQ(differing, 0u) << when << ", first at " << first;
        // The terrain gives the comparison something to bite on: shade, and light by night.
        EXPECT_GT(shaded, 1000u) << when;
        EXPECT_GT(by_night, 1000u) << when;
    }

    Game game{GameOptions{{}, engine::default_game_dir(), 12}};
};

TEST_F(GeneratedLightTest, ChunksAndTheChangesAfterMatchLightComputedThePlainWay) {
    // The surface chunk alone, then its neighbours beside and above (their light and shade cross
    // into it), then single changes: digging down, roofing over and torches.
    ASSERT_TRUE(game.map().emerge_area({0, 0, 0}, {0, 0, 0}));
    expect_plain_light("one chunk");
    // Asking for a single node brings in the chunk around it, so one point beside and one above
    // are enough to add the two neighbours.
    ASSERT_TRUE(game.map().emerge_area({48, 0, 0}, {48, 0, 0}));
    ASSERT_TRUE(game.map().emerge_area({0, 48, 0}, {0, 48, 0}));
    expect_plain_light("three chunks");
    Random& rnd = game.random();
    const char* names[] = {"air", "air", "t:stone", "t:torch", "t:leaves", "t:water"};
    for (int i = 0; i < 300; ++i) {
        const IVec3 p{rnd.next(-30, 100), rnd.next(-30, 60), rnd.next(-30, 45)};
        // The ranges reach past the loaded chunks. Skipping those points limits the changes to
        // terrain that already has light to keep right.
        if (game.map().get_raw(p).content == CONTENT_IGNORE) continue;
        ASSERT_TRUE(game.map().set_node(to_vec(p), {names[rnd.next(0, 5)]}));
    }
    expect_plain_light("after single changes");
    // Raw writes and then one update of a box that starts and ends inside blocks and is wider
    // than 64 nodes.
    const IVec3 a{-29, -20, -27}, b{93, 41, 39};
    const content_t ids[] = {CONTENT_AIR, *game.registry().find_id("t:stone"), *game.registry().find_id("t:torch"),
                             *game.registry().find_id("t:leaves")};
    for (int i = 0; i < 3000; ++i) {
        // Points may repeat, and stone may bury a torch written earlier; the last write counts,
        // and the update must go by the nodes as they stand.
        const IVec3 p{rnd.next(a.x, b.x), rnd.next(a.y, b.y), rnd.next(a.z, b.z)};
        if (game.map().get_raw(p).content == CONTENT_IGNORE) continue;
        ASSERT_TRUE(game.map().set_raw(p, {ids[rnd.next(0, 3)], 0, 0}));
    }
    // The box is 123 by 62 by 67 nodes. The check after it covers all loaded blocks, so light
    // wrongly left or missing outside the box shows up as well.
    game.lighting().update_area(a, b);
    expect_plain_light("after an update of an odd box");
}

}  // namespace
}  // namespace engine
