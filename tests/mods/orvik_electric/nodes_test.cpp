// The three short-lived nodes: their timers, and the clump's shocks and spread.
#include <optional>
#include <string>
#include <vector>

#include "engine/liquids.hpp"
#include "tests/mods/orvik_electric/electric_fixture.hpp"

namespace orvik_electric::test {
namespace {

// A seed whose first draw from 1 to 3 is r.
uint64_t seed_for(int r) {
    // Returns the smallest such seed. The search has no upper limit, so r must be 1, 2 or 3; with
    // another value it would never end.
    for (uint64_t s = 1;; ++s)
        if (engine::PseudoRandom(s).next(1, 3) == r) return s;
}

using ElectricNodesTest = ElectricTest;

TEST_F(ElectricNodesTest, TheFlashAndTheBoltNodeTurnToAirWhenTheirTimerEnds) {
    struct Case {
        const char* node;
        double timeout;
    };
    for (const Case& c : {Case{kChock, 0.1}, Case{kLightning, 0.3}}) {
        const Vec3 at{2, 4, 2};
        set(at, c.node);
        // Placing the node is enough to start its timer; the test never starts one itself.
        engine::NodeTimer timer = game.map().get_timer(at);
        EXPECT_TRUE(timer.is_started()) << c.node;
        EXPECT_DOUBLE_EQ(timer.get_timeout(), c.timeout) << c.node;
        // Looks 0.05 s before the timeout and again 0.02 s after it, so a timer that is too short
        // fails as well as one that is too long.
        game.run(c.timeout - 0.05, 0.01);
        EXPECT_EQ(node(at), c.node);
        game.run(0.07, 0.01);
        EXPECT_EQ(node(at), "air") << c.node;
    }
}

TEST_F(ElectricNodesTest, TheClumpGoesTwoTimesInThreeAndElseStaysAndSpreadsIntoAir) {
    struct Case {
        int r;
        bool stays;
    };
    for (const Case& c : {Case{1, true}, Case{2, false}, Case{3, false}}) {
        const Vec3 at{0, 3, 0};
        set(at, kClump);
        EXPECT_DOUBLE_EQ(game.map().get_timer(at).get_timeout(), 1);
        // The clump's choice must be the first draw after this, so the reseed comes right before
        // the run. The run of 1.05 s covers one end of the 1 s timer and not a second.
        reseed(seed_for(c.r));
        game.run(1.05);
        EXPECT_EQ(node(at), c.stays ? kClump : "air") << c.r;
        // The nearest air, ties by x first.
        EXPECT_EQ(node(at + Vec3(-1, 0, 0)), c.stays ? kClump : "air") << c.r;
        EXPECT_EQ(game.map().get_timer(at).is_started(), c.stays) << c.r;
        for (Vec3 p : {at, at + Vec3(-1, 0, 0)}) set(p, "air");
    }
}

TEST_F(ElectricNodesTest, TheClumpShocksTheFirstThreeObjectsNearItButNeverTeamNuke) {
    const Vec3 at{0, 3, 0};
    std::vector<ObjectRef> near = {dummy({1, 3, 0}, kImmuneTeam), dummy({-1, 3, 0}), dummy({0, 3, 1}),
                                   dummy({0, 3, -1})};
    set(at, kClump);
    // A draw of 2 makes the clump go. If it stayed, it would spread to (-1, 3, 0), where the
    // second dummy stands, and that node could be mistaken for the mark of a shock.
    reseed(seed_for(2));
    game.run(1.05);
    game.step(0.09);  // the first zaps
    for (size_t i = 0; i < near.size(); ++i) {
        const Vec3 p = *near[i].get_pos();
        // The immune dummy still takes one of the three places, so only the second and third are
        // shocked and the fourth is left out.
        const bool shocked = i == 1 || i == 2;
        EXPECT_EQ(near[i].get_hp().value_or(0) < 100, shocked) << i;
        EXPECT_EQ(node(p) == kClump, shocked) << i;
        EXPECT_EQ(node(p + Vec3(0, 1, 0)) == kClump, shocked) << i << ": and one above";
    }
}

TEST_F(ElectricNodesTest, TheClumpIsALiquidThatNeverFlows) {
    const Vec3 at{0, 3, 0};
    set(at, kClump);
    // Only liquid ticks run here, not game time, so the clump's own 1 s timer can neither remove
    // nor spread it.
    for (int i = 0; i < 24; ++i) game.liquids().run_tick();
    for (Vec3 d : {Vec3(1, 0, 0), Vec3(-1, 0, 0), Vec3(0, -1, 0), Vec3(0, 0, 1), Vec3(0, 0, -1)})
        EXPECT_EQ(node(at + d), "air") << engine::to_string(d);
    EXPECT_EQ(node(at), kClump);
}

}  // namespace
}  // namespace orvik_electric::test
