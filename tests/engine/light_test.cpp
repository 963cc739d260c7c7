#include "engine/light.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "engine/game.hpp"
#include "engine/map.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"

namespace engine {
namespace {

constexpr double kNoon = 0.5, kMidnight = 0.0;

class LightTest : public ::testing::Test {
protected:
    void SetUp() override {
        node("t:stone", [](NodeDef&) {});
        node("t:glass", [](NodeDef& d) {
            d.paramtype = "light";
            d.sunlight_propagates = true;
        });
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
    std::vector<uint8_t> snapshot(IVec3 a, IVec3 b) {
        std::vector<uint8_t> out;
        for (int z = a.z; z <= b.z; ++z)
            for (int y = a.y; y <= b.y; ++y)
                for (int x = a.x; x <= b.x; ++x) out.push_back(game.map().get_raw({x, y, z}).param1);
        return out;
    }
    // The nodes of every loaded block: nothing outside it can bring light in.
    std::pair<IVec3, IVec3> loaded_box() {
        IVec3 a = game.map().loaded_blocks().front(), b = a;
        for (IVec3 p : game.map().loaded_blocks()) {
            a = {std::min(a.x, p.x), std::min(a.y, p.y), std::min(a.z, p.z)};
            b = {std::max(b.x, p.x), std::max(b.y, p.y), std::max(b.z, p.z)};
        }
        return {{a.x * 16, a.y * 16, a.z * 16}, {b.x * 16 + 15, b.y * 16 + 15, b.z * 16 + 15}};
    }

    Game game{GameOptions{{}, VOXEL_SOURCE_DIR, 7}};
    IVec3 lo{-16, -16, -16}, hi{31, 31, 31};
};

TEST_F(LightTest, OpenSkyFollowsTheTimeOfDay) {
    struct Case {
        double t;
        int level;
    } cases[] = {{0.5, 15}, {0.25, 15}, {0.75, 15}, {0.2, 3}, {0.8, 3}, {0.1, 0}, {0.0, 0}, {0.95, 0}, {1.5, 15}};
    for (const auto& c : cases) EXPECT_EQ(light(0, 0, 0, c.t), c.level) << "time " << c.t;
    // Without a time: the game's own.
    game.set_time_of_day(0.5);
    EXPECT_EQ(game.lighting().get_node_light({0, 0, 0}), 15);
    game.set_time_of_day(0.0);
    EXPECT_EQ(game.lighting().get_node_light({0, 0, 0}), 0);
}

TEST_F(LightTest, NothingWhereNotLoadedOrTimeIsNotANumber) {
    EXPECT_EQ(light(100, 0, 0, kNoon), std::nullopt);
    EXPECT_EQ(light(0, 0, 0, std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    EXPECT_EQ(game.lighting().get_node_light({std::numeric_limits<double>::infinity(), 0, 0}, kNoon), std::nullopt);
}

TEST_F(LightTest, UnderARoofItIsDarkUntilTheSunComesThroughAHole) {
    room({0, 0, 0}, {6, 6, 6});
    EXPECT_EQ(light(3, 3, 3, kNoon), 0);
    set(3, 6, 3, "air");
    for (int y = 1; y <= 5; ++y) EXPECT_EQ(light(3, y, 3, kNoon), 15) << y;  // straight down without loss
    EXPECT_EQ(light(2, 3, 3, kNoon), 14);
    EXPECT_EQ(light(1, 1, 1, kNoon), 11);
    EXPECT_EQ(light(3, 3, 3, kMidnight), 0);
    set(3, 6, 3, "t:stone");
    EXPECT_EQ(light(3, 1, 3, kNoon), 0);
    EXPECT_EQ(light(1, 1, 1, kNoon), 0);
}

TEST_F(LightTest, WhatARoofHoleHoldsDecidesHowTheSunPasses) {
    struct Case {
        const char* filling;
        int in_hole, below;
    } cases[] = {{"t:glass", 15, 15}, {"t:plant", 15, 15}, {"t:frosted", 14, 13}, {"t:stone", 0, 0}};
    room({0, 0, 0}, {6, 6, 6});
    for (const auto& c : cases) {
        set(3, 6, 3, c.filling);
        EXPECT_EQ(light(3, 6, 3, kNoon), c.in_hole) << c.filling;
        EXPECT_EQ(light(3, 5, 3, kNoon), c.below) << c.filling;
    }
}

TEST_F(LightTest, ATorchLightsItsNeighbourhoodDayAndNightAndGoesOutWhenRemoved) {
    room({0, 0, 0}, {12, 12, 12});
    set(6, 6, 6, "t:torch");
    struct Case {
        IVec3 p;
        int level;
    } cases[] = {{{6, 6, 6}, 14}, {{7, 6, 6}, 13}, {{9, 6, 6}, 11}, {{8, 7, 6}, 11}, {{1, 1, 1}, 0}, {{11, 11, 6}, 4}};
    for (const auto& c : cases)
        for (double t : {kNoon, kMidnight}) EXPECT_EQ(light(c.p.x, c.p.y, c.p.z, t), c.level) << c.p.x << "," << c.p.y << "," << c.p.z;
    set(6, 6, 6, "air");
    for (const auto& c : cases) EXPECT_EQ(light(c.p.x, c.p.y, c.p.z, kMidnight), 0);
}

TEST_F(LightTest, TorchUnderTheOpenSkyAtNight) {
    set(0, 0, 0, "t:torch");
    EXPECT_EQ(light(0, 0, 0, kMidnight), 14);
    EXPECT_EQ(light(0, 3, 0, kMidnight), 11);
    EXPECT_EQ(light(0, 3, 0, kNoon), 15);
}

TEST_F(LightTest, ASolidLightSourceShinesButStoresNothing) {
    room({0, 0, 0}, {6, 6, 6});
    set(3, 3, 3, "t:mese");
    EXPECT_EQ(light(3, 3, 3, kMidnight), 10);
    EXPECT_EQ(light(4, 3, 3, kMidnight), 9);
    EXPECT_EQ(light(0, 3, 3, kNoon), 0);  // a plain solid node: its own light_source
    set(3, 3, 3, "air");
    EXPECT_EQ(light(4, 3, 3, kMidnight), 0);
}

TEST_F(LightTest, RewritingANodeThatTreatsLightAlikeKeepsTheLight) {
    ASSERT_EQ(light(0, 0, 0, kNoon), 15);
    ASSERT_TRUE(game.map().swap_node({0, 0, 0}, {"t:plant", 0, 3}));
    EXPECT_EQ(light(0, 0, 0, kNoon), 15);
    ASSERT_TRUE(game.map().set_node({0, 0, 0}, {"t:plant", 0, 0}));
    EXPECT_EQ(light(0, 0, 0, kNoon), 15);
}

TEST_F(LightTest, BulkWritesAreLit) {
    VoxelManip vm(game.map());
    vm.read_from_map({-8, 10, -8}, {8, 10, 8});
    content_t stone = *game.registry().find_id("t:stone");
    for (int z = -8; z <= 8; ++z)
        for (int x = -8; x <= 8; ++x) vm.set_node_at({x, 10, z}, {stone, 0, 0});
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
    room({-4, -4, -4}, {20, 20, 20});
    for (int i = 0; i < 600; ++i) {
        int x = rnd.next(-3, 19), y = rnd.next(-3, 21), z = rnd.next(-3, 19);
        set(x, y, z, names[rnd.next(0, 7)]);
    }
    auto incremental = snapshot();
    game.lighting().update_area(lo, hi);
    auto scratch = snapshot();
    ASSERT_EQ(incremental.size(), scratch.size());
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
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 500; ++i) {
            IVec3 p{rnd.next(a.x + 1, b.x - 1), rnd.next(a.y + 1, b.y - 1), rnd.next(a.z + 1, b.z - 1)};
            ASSERT_TRUE(game.map().set_raw(p, {ids[rnd.next(0, 6)], 0, 0}));
        }
        for (int i = 0; i < 20; ++i) {
            IVec3 p{rnd.next(a.x + 1, b.x - 1), b.y, rnd.next(a.z + 1, b.z - 1)};
            ASSERT_TRUE(game.map().set_raw(p, {ids[rnd.next(0, 6)], 0, 0}));
        }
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
    for (IVec3 t : {IVec3{2, 3, 7}, IVec3{16, 3, 7}, IVec3{8, 16, 8}, IVec3{5, 0, 25}, IVec3{21, 3, 7}})
        set(t.x, t.y, t.z, "t:torch");
    const std::pair<IVec3, IVec3> boxes[] = {
        {{-4, -4, -4}, {20, 20, 20}}, {{0, 5, 0}, {15, 15, 15}}, {{3, -10, 2}, {9, 2, 30}}, {{17, 0, 5}, {23, 6, 9}}};
    Random& rnd = game.random();
    for (const auto& [a, b] : boxes) {
        for (int i = 0; i < 400; ++i) {
            IVec3 p{rnd.next(a.x, b.x), rnd.next(a.y, b.y), rnd.next(a.z, b.z)};
            ASSERT_TRUE(game.map().set_raw(p, {ids[rnd.next(0, 5)], 0, 0}));
        }
        game.lighting().update_area(a, b);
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
    for (int z = lo.z; z <= hi.z; ++z)
        for (int x = lo.x; x <= hi.x; ++x) set(x, -16, z, "t:stone");
    set(0, -16, 0, "air");
    int bottom = -16;
    while (game.map().get_raw({0, bottom - 1, 0}).content != CONTENT_IGNORE) --bottom;
    // Below what is loaded, and far away: both met in one look.
    ASSERT_TRUE(game.map().emerge_area({-16, double(bottom - 32), -16}, {31, double(bottom - 1), 31}));
    ASSERT_TRUE(game.map().emerge_area({300, 0, 300}, {315, 15, 315}));
    // Stored already, before anything asks for it.
    EXPECT_EQ(game.map().get_raw({305, 5, 305}).param1, Lighting::kSunLight);
    EXPECT_EQ(game.map().get_raw({0, bottom - 30, 0}).param1, Lighting::kSunLight);
    EXPECT_EQ(light(10, bottom - 10, 10, kNoon), 0);
    EXPECT_EQ(light(0, bottom - 30, 0, kNoon), 15);  // under the hole
    EXPECT_EQ(light(2, bottom - 30, 0, kNoon), 13);
    EXPECT_EQ(light(305, 5, 305, kNoon), 15);
}

TEST_F(LightTest, UpdateOfAHugeOrOutlandishBoxIsRefused) {
    game.lighting().update_area({-30000, -30000, -30000}, {30000, 30000, 30000});
    game.lighting().update_area({0, 0, 0}, {40000, 0, 0});
    EXPECT_EQ(light(0, 0, 0, kNoon), 15);
}

}  // namespace
}  // namespace engine
