/*
 * Checks how liquids spread, renew, drain and queue by placing nodes in a loaded patch of a Game's
 * map, running liquid ticks and reading back names, levels and param2. A liquid has to be
 * registered before its nodes are placed, and the flow seen at any moment depends on how many
 * ticks have run, so the tick counts are part of the expectations. Most tests run ticks directly;
 * the last two go through the game's step, where the interval and the cap come from settings.
 * gtest builds a new fixture, and with it a new Game, for each test, so liquids and queued nodes
 * never carry over.
 */
#include "engine/liquids.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/registry.hpp"
#include "engine/settings.hpp"

namespace engine {
namespace {

// Passing {} keeps these defaults: reach 8, renewable, and a move on each tick.
struct LiquidRules {
    int range = 8;
    bool renewable = true;
    int viscosity = 1;
};

// A loaded patch with a stone floor at y = 0.
class LiquidsTest : public ::testing::Test {
protected:
    // The blocks are loaded before the bulk write because such a write skips blocks that are not
    // loaded. With stone at y = 0, a source at y = 1 cannot fall and has to spread sideways, which
    // is the situation most tests want.
    void SetUp() override {
        node("t:stone", [](NodeDef&) {});
        ASSERT_TRUE(game.map().emerge_area({-32, -32, -32}, {31, 31, 31}));
        VoxelManip vm(game.map());
        vm.read_from_map({-20, 0, -20}, {20, 0, 20});
        content_t stone = *game.registry().find_id("t:stone");
        for (int z = -20; z <= 20; ++z)
            for (int x = -20; x <= 20; ++x) vm.set_node_at({x, 0, z}, {stone, 0, 0});
        vm.write_to_map();
    }
    // The edit runs before registration, so the registry sees the finished definition.
    void node(const std::string& name, const std::function<void(NodeDef&)>& edit) {
        NodeDef d;
        d.name = name;
        edit(d);
        game.registry().register_node(d);
    }
    // A source and flowing pair "t:<name>_source" / "t:<name>_flowing".
    void liquid(const std::string& name, LiquidRules rules) {
        // Both definitions name both partners, and the source is registered while its flowing
        // partner does not exist yet, so the link has to be made by name.
        for (bool source : {true, false}) {
            node("t:" + name + (source ? "_source" : "_flowing"), [&](NodeDef& d) {
                d.drawtype = source ? "liquid" : "flowingliquid";
                d.paramtype = "light";
                // Flowing nodes keep their level and the falling bit in param2; a source has no
                // use for it.
                d.paramtype2 = source ? "none" : "flowingliquid";
                d.walkable = false;
                d.buildable_to = true;
                d.liquidtype = source ? "source" : "flowing";
                d.liquid_alternative_source = "t:" + name + "_source";
                d.liquid_alternative_flowing = "t:" + name + "_flowing";
                d.liquid_range = rules.range;
                d.liquid_renewable = rules.renewable;
                d.liquid_viscosity = rules.viscosity;
            });
        }
    }
    // A failed ASSERT here ends the helper and not the test, which goes on with the failure
    // recorded. Writing through set_node also queues the node and its neighbours for the liquid
    // update.
    void set(IVec3 p, const std::string& name) { ASSERT_TRUE(game.map().set_node(to_vec(p), {name})); }
    // Gives 8 for a source, 7 down to 0 for flowing liquid, and nullopt where there is no liquid.
    std::optional<int> level(IVec3 p) { return game.liquids().liquid_level(to_vec(p)); }
    MapNode raw(IVec3 p) { return game.map().get_raw(p); }
    const std::string& name(IVec3 p) { return game.registry().name_of(raw(p).content); }
    // Runs the simulation without game time passing, so the update interval plays no part.
    void ticks(int n) {
        for (int i = 0; i < n; ++i) game.liquids().run_tick();
    }

    Game game{GameOptions{{}, engine::default_game_dir(), 3}};
};

TEST_F(LiquidsTest, FlowReachesAsFarAsTheRangeAndNoFurther) {
    struct Case {
        int range;
        // The level at distance d is 8 - d while d is within the range: range 2 gives 7, 6 and
        // then nothing, and range 8 still has a node of level 0 at distance 8. The closing nullopt
        // is what catches a flow that goes too far.
        std::vector<std::optional<int>> levels;  // at 1, 2, ... nodes from the source along x
    } cases[] = {
        {0, {std::nullopt}},
        {1, {7, std::nullopt}},
        {2, {7, 6, std::nullopt}},
        {8, {7, 6, 5, 4, 3, 2, 1, 0, std::nullopt}},
    };
    for (const auto& c : cases) {
        std::string n = "r" + std::to_string(c.range);
        liquid(n, {c.range, false, 1});
        // Ranges 0, 1, 2 and 8 give z = -16, -12, -8 and 16. The closest pair with any reach, at
        // -12 and -8, covers 1 + 2 nodes of the 4 between them.
        IVec3 src{0, 1, c.range * 4 - 16};  // rows far enough apart not to meet
        set(src, "t:" + n + "_source");
        // At viscosity 1 the flow gains one node a tick, so the longest row needs 8; the other 4
        // would show an overrun.
        ticks(12);
        for (size_t d = 0; d < c.levels.size(); ++d)
            EXPECT_EQ(level(src + IVec3{int(d) + 1, 0, 0}), c.levels[d]) << "range " << c.range << " at " << d + 1;
        // The source itself stays a source, one above the highest flowing level.
        EXPECT_EQ(level(src + IVec3{0, 0, 0}), 8);
    }
}

TEST_F(LiquidsTest, LiquidPoursDownFirstAndSpreadsWhereItLands) {
    liquid("water", {});
    IVec3 src{0, 10, 0};
    // Stone on the four sides leaves down as the way out of the source.
    for (IVec3 d : {IVec3{1, 0, 0}, IVec3{-1, 0, 0}, IVec3{0, 0, 1}, IVec3{0, 0, -1}}) set(src + d, "t:stone");
    set(src, "t:water_source");
    // The column takes 9 ticks from y = 9 to y = 1 and the spread on the floor 7 more, 16 in all.
    ticks(20);
    for (int y = 9; y >= 1; --y) {
        EXPECT_EQ(name({0, y, 0}), "t:water_flowing") << y;
        // A falling node keeps the full level however far it has dropped, with the falling bit
        // marking it.
        EXPECT_EQ(raw({0, y, 0}).param2, Liquids::kMaxLevel | Liquids::kFallingBit) << y;
    }
    EXPECT_EQ(name({1, 5, 0}), "air");  // a falling column does not spread sideways
    // The foot of the column counts as level 7 and not 8, so the spread is one lower than beside a
    // source: 6 at distance 1, 0 at distance 7, and nothing at 8.
    for (int d = 1; d <= 7; ++d) {
        EXPECT_EQ(level({d, 1, 0}), 7 - d) << d;
        // Once the liquid runs along the floor the falling bit has to be gone.
        EXPECT_EQ(raw({d, 1, 0}).param2 & Liquids::kFallingBit, 0) << d;
    }
    EXPECT_EQ(level({8, 1, 0}), std::nullopt);
}

TEST_F(LiquidsTest, TwoSourcesRenewTheNodeBetweenThemOnlyForARenewableLiquid) {
    struct Case {
        bool renewable;
        const char* middle;
    } cases[] = {{true, "t:renew_source"}, {false, "t:keep_flowing"}};
    // The rows lie at z = -6 and z = 6. The first liquid goes on flowing during the second case,
    // but its range of 8 cannot cover the 12 nodes to the other row.
    int z = -6;
    for (const auto& c : cases) {
        std::string n = c.renewable ? "renew" : "keep";
        // Each case has its own liquid name, since the renewable flag belongs to the registered
        // node.
        liquid(n, {8, c.renewable, 1});
        set({0, 1, z}, "t:" + n + "_source");
        set({2, 1, z}, "t:" + n + "_source");
        ticks(4);
        // The node at x = 1 touches a source on both sides. It turns into a source itself when the
        // liquid is renewable, and stays flowing otherwise.
        EXPECT_EQ(name({1, 1, z}), c.middle);
        z += 12;
    }
}

TEST_F(LiquidsTest, FlowDrainsAwayWhenItsSourceGoes) {
    liquid("water", {3, true, 1});
    set({0, 1, 0}, "t:water_source");
    ticks(6);
    // Shows that the flow had reached its full range (8 - 3 = 5) before the source goes; without
    // this the check for air below could pass on a liquid that never spread.
    ASSERT_EQ(level({3, 1, 0}), 5);
    set({0, 1, 0}, "air");
    ticks(12);
    // The square reaches one node past the range of 3 on each side, so leftovers at the rim would
    // be found too.
    for (int x = -4; x <= 4; ++x)
        for (int z = -4; z <= 4; ++z) EXPECT_EQ(name({x, 1, z}), "air") << x << "," << z;
    // A drained liquid must leave no work behind, or the nodes would keep queueing one another for
    // good.
    EXPECT_EQ(game.liquids().queue_size(), 0u);
}

TEST_F(LiquidsTest, AThickLiquidMovesOnlyEveryViscosityTicks) {
    liquid("lava", {8, false, 3});
    set({0, 1, 0}, "t:lava_source");
    // With viscosity 3, ticks 1 and 2 change nothing and tick 3 fills the first node.
    ticks(2);
    EXPECT_EQ(level({1, 1, 0}), std::nullopt);
    ticks(1);
    EXPECT_EQ(level({1, 1, 0}), 7);
    // The wait starts again for the next node: ticks 4 and 5 pass and tick 6 fills it.
    ticks(2);
    EXPECT_EQ(level({2, 1, 0}), std::nullopt);
    ticks(1);
    EXPECT_EQ(level({2, 1, 0}), 6);
}

TEST_F(LiquidsTest, FlowTakesBuildableAndFloodableNodesUnlessOnFloodHoldsIt) {
    liquid("water", {});
    std::vector<IVec3> flooded;
    node("t:grass", [&](NodeDef& d) {
        d.walkable = false;
        d.floodable = true;
        // The callback gets the node about to be lost and the one replacing it; returning false
        // lets the liquid in.
        d.on_flood = [&](Vec3 p, const Node& oldn, const Node& newn) {
            flooded.push_back(to_node(p));
            EXPECT_EQ(oldn.name, "t:grass");
            EXPECT_EQ(newn.name, "t:water_flowing");
            return false;
        };
    });
    node("t:dam", [](NodeDef& d) {
        d.floodable = true;
        // Returning true keeps the node, even though it is floodable.
        d.on_flood = [](Vec3, const Node&, const Node&) { return true; };
    });
    // Being buildable_to is enough to be flooded, without the floodable flag.
    node("t:snow", [](NodeDef& d) { d.buildable_to = true; });
    set({1, 1, 0}, "t:grass");
    set({-1, 1, 0}, "t:dam");
    set({0, 1, 1}, "t:snow");
    set({0, 1, -1}, "t:stone");
    set({0, 1, 0}, "t:water_source");
    // Three is the limit here: the way round the dam, over the snow at (0, 1, 1), is 4 nodes long,
    // so one more tick could put water at (-2, 1, 0) and break the check that the dam held.
    ticks(3);
    EXPECT_EQ(name({1, 1, 0}), "t:water_flowing");
    // Comparing the whole list also proves that the callback ran once and not again on later
    // ticks.
    EXPECT_EQ(flooded, (std::vector<IVec3>{IVec3{1, 1, 0}}));
    EXPECT_EQ(name({-1, 1, 0}), "t:dam");
    EXPECT_EQ(name({-2, 1, 0}), "air");
    EXPECT_EQ(name({0, 1, 1}), "t:water_flowing");
    EXPECT_EQ(name({0, 1, -1}), "t:stone");
}

TEST_F(LiquidsTest, ASourceWithoutAFlowingPartnerStaysPut) {
    node("t:web", [](NodeDef& d) {
        d.walkable = false;
        d.liquidtype = "source";
        d.liquid_range = 0;
        d.liquid_viscosity = 11;
        d.liquid_renewable = false;
    });
    set({0, 1, 0}, "t:web");
    // Longer than two waits at viscosity 11, so the still air is not just a liquid that has yet to
    // move.
    ticks(30);
    EXPECT_EQ(name({1, 1, 0}), "air");
    EXPECT_EQ(name({0, 2, 0}), "air");
}

TEST_F(LiquidsTest, BulkWritesAreQueued) {
    liquid("water", {});
    // No set_node is used here, so the liquid has to learn of the source from the bulk write
    // itself.
    VoxelManip vm(game.map());
    vm.read_from_map({0, 1, 0}, {0, 1, 0});
    vm.set_node_at({0, 1, 0}, {*game.registry().find_id("t:water_source"), 0, 0});
    vm.write_to_map();
    ticks(1);
    EXPECT_EQ(level({1, 1, 0}), 7);

    // Flow from the tick above may still be queued, so the size is compared with this value and
    // not with 0.
    size_t queued = game.liquids().queue_size();
    // Along x this box is 2^32 nodes long, which a 32-bit size cannot hold. The next box has
    // ordinary corners but about 2 * 10^14 nodes. Both must be refused with a log line and leave
    // the queue as it was.
    game.liquids().queue_area({INT32_MIN, 0, 0}, {INT32_MAX, 0, 0});
    game.liquids().queue_area({-30000, -30000, -30000}, {30000, 30000, 30000});
    EXPECT_EQ(game.liquids().queue_size(), queued);
    EXPECT_TRUE(game.log().contains("liquid update of a box"));
}

TEST_F(LiquidsTest, AnAreaFindsLiquidAtBlockFacesRowsAndItsRim) {
    liquid("water", {});
    const content_t source = *game.registry().find_id("t:water_source");
    const content_t flowing = *game.registry().find_id("t:water_flowing");
    // Written raw: only the area queue can find them.
    auto put = [&](IVec3 p, content_t c, uint8_t p2 = 0) { ASSERT_TRUE(game.map().set_raw(p, {c, 0, p2})); };
    struct Case {
        IVec3 pos;
        bool found;
    } sources[] = {
        {{15, 5, 5}, true},     // +x in the next block
        {{16, 9, 9}, true},     // -x in the one before
        {{5, 16, 5}, true},     // below in the block under it
        {{5, 5, 15}, true},     // +z across
        {{9, 9, 16}, true},     // -z across
        {{-1, 5, -1}, true},    // in a block the area covers in part
        {{20, 20, 20}, true},   // well inside a block
        {{25, 6, 6}, true},     // just outside the area: its rim
        {{27, 6, 12}, false},   // beyond the rim
    };
    for (const auto& c : sources) put(c.pos, source);
    // x = 0 to 15 at y = 12, z = 3 fills one row of a block from face to face.
    for (int x = 0; x < 16; ++x) put({x, 12, 3}, source);  // a whole row of one liquid
    put({10, 22, 10}, flowing, 3);                            // flowing with nothing feeding it
    // Confirms that raw writes queue nothing, so whatever flows later was found by queue_area.
    ASSERT_EQ(game.liquids().queue_size(), 0u);
    // The rim is one node wide: the source at x = 25 feeds x = 24 inside the area, while the one
    // at x = 27 touches nothing in it.
    game.liquids().queue_area({-4, 2, -4}, {24, 24, 24});
    ticks(1);
    // Up is left out because liquid does not rise.
    const IVec3 around[] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}};
    for (const auto& c : sources)
        for (IVec3 d : around) EXPECT_EQ(level(c.pos + d), c.found ? std::optional<int>(7) : std::nullopt) << to_string(to_vec(c.pos + d));
    // The ends, x = -1 and x = 16, lie in the neighbouring blocks and must be filled from the row;
    // the 16 nodes between are the sources.
    for (int x = -1; x <= 16; ++x) {
        EXPECT_EQ(level({x, 12, 3}), x < 0 || x > 15 ? 7 : 8) << x;
        if (x < 0 || x > 15) continue;
        for (IVec3 d : {IVec3{0, 0, 1}, IVec3{0, 0, -1}, IVec3{0, -1, 0}}) EXPECT_EQ(level(IVec3{x, 12, 3} + d), 7) << x;
    }
    EXPECT_EQ(level({10, 22, 10}), std::nullopt);  // queued, and nothing feeds it
}

TEST_F(LiquidsTest, AStillLakeQueuesOnlyWhereItCanFlow) {
    // A whole block of water (rows of it pass the scan as one) with one hole inside: what can
    // take water is the hole and the air beside the block's sides and bottom, nothing else.
    liquid("water", {});
    const content_t source = *game.registry().find_id("t:water_source");
    // Raw writes keep the queue empty, so the count below comes from queue_area alone.
    for (int z = 16; z <= 31; ++z)
        for (int y = 16; y <= 31; ++y)
            for (int x = 16; x <= 31; ++x) ASSERT_TRUE(game.map().set_raw({x, y, z}, {source, 0, 0}));
    ASSERT_TRUE(game.map().set_raw({20, 20, 20}, {CONTENT_AIR, 0, 0}));
    ASSERT_EQ(game.liquids().queue_size(), 0u);
    game.liquids().queue_area({16, 16, 16}, {31, 31, 31});
    // Five open faces of 16 * 16 nodes and the hole make 1281. The top face does not count, as
    // liquid does not rise.
    EXPECT_EQ(game.liquids().queue_size(), 5u * 256u + 1u);
    ticks(1);
    EXPECT_EQ(level({20, 20, 20}), 8);  // renewed between its sources
    // One sample beside each open face: -x, +x, -z, +z and the bottom.
    for (IVec3 p : {IVec3{15, 20, 24}, IVec3{32, 17, 30}, IVec3{24, 20, 15}, IVec3{18, 30, 32}, IVec3{25, 15, 25}})
        EXPECT_EQ(level(p), 7) << to_string(to_vec(p));
    EXPECT_EQ(level({24, 32, 24}), std::nullopt);
}

TEST_F(LiquidsTest, TheTickFollowsTheSettingAndHonoursTheCap) {
    liquid("water", {});
    set({0, 1, 0}, "t:water_source");
    // The interval in force at the start is one second, so the first half brings no tick and the
    // second half brings one.
    game.step(0.5);
    EXPECT_EQ(game.liquids().tick_count(), 0u);
    game.step(0.5);
    EXPECT_EQ(game.liquids().tick_count(), 1u);

    game.settings().set("liquid_update", "0.25");
    // One second in steps of 0.25 adds 4 ticks to the 1 before.
    game.run(1.0, 0.25);
    EXPECT_EQ(game.liquids().tick_count(), 5u);

    // A value that is no number is logged and the one-second interval returns: two half steps add
    // one tick, where 0.25 would have added more.
    game.settings().set("liquid_update", "soon");
    game.step(0.5);
    game.step(0.5);
    EXPECT_TRUE(game.log().contains("liquid_update"));
    EXPECT_EQ(game.liquids().tick_count(), 6u);
}

TEST_F(LiquidsTest, ATickHandlesAtMostTheLoopMaximum) {
    liquid("water", {});
    // With a limit of 1, the tick takes one node off the 7 queued and leaves 6 for later ticks.
    game.settings().set("liquid_loop_max", "1");
    set({0, 1, 0}, "t:water_source");
    ASSERT_EQ(game.liquids().queue_size(), 7u);  // the node and its six neighbours
    // Two half steps make up the one-second interval, so exactly one tick runs.
    game.step(0.5);
    game.step(0.5);
    EXPECT_EQ(game.liquids().queue_size(), 6u);
}

}  // namespace
}  // namespace engine
