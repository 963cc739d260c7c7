// The event nodes: the alien group spawner, the asteroid strike and the UFO.
#include <gtest/gtest.h>

#include <string>

#include "engine/node_actions.hpp"
#include "mods/orvik_nitroglycerine/nitroglycerine.hpp"
#include "tests/mods/orvik_aliens/aliens_fixture.hpp"

namespace orvik_aliens::test {
namespace {

class AlienEventTest : public AliensTest {
protected:
    // Runs the node actions at once, so a test decides when an event node acts and need not wait
    // for an interval.
    void act() { game.node_actions().run_abms_now(); }
    int fires_on_column(int from, int to) {
        int n = 0;
        // Both ends count, and each comparison adds 0 or 1. Only the column at x 0, z 0 is
        // searched.
        for (int y = from; y <= to; ++y) n += node({0, double(y), 0}) == orvik_nitroglycerine::kFire2;
        return n;
    }
};

TEST_F(AlienEventTest, AGroupSpawnerReleasesSevenAliensInOrder) {
    const Vec3 at{3, kGround + 1, 3};
    set(at, kAlienSpawner);
    act();
    EXPECT_EQ(node(at), "air");
    std::vector<std::string> names;
    for (Bot* b : bots()) names.push_back(b->object.get_entity_name());
    const char* const order[] = {"alien1", "alien2", "alien3", "alien4", "alien5", "alien6", "alien7"};
    // Must be an ASSERT: the loop below indexes seven names.
    ASSERT_EQ(names.size(), 7u);
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(names[i], entity(order[i]));
}

TEST_F(AlienEventTest, AnAsteroidThatDoesNotStrikeJustGoes) {
    const Vec3 at{0, 25, 0};
    set(at, kAsteroid);
    // The first draw decides whether the asteroid strikes: 1 passes, as in the tests below, and 2
    // does not.
    script({2});
    // Taken before the action, so an equal count afterwards shows that no step of a strike was
    // scheduled.
    const size_t pending = game.scheduler().pending();
    act();
    EXPECT_EQ(node(at), "air");
    EXPECT_TRUE(t->atra.empty());
    EXPECT_EQ(game.scheduler().pending(), pending);
}

TEST_F(AlienEventTest, AStrikeBurnsItsTrailAndLeavesASpawnerInItsCrater) {
    // Chance, dx 0, dz 0, id 7; then trail offsets and blast draws at their lowest.
    script({1, 0, 0, 7});
    set({0, 25, 0}, kAsteroid);
    act();
    // The strike is listed under its drawn id 7, with no steps done yet.
    EXPECT_EQ(t->atra.at(7), 0);
    // A strike falls one node every 0.05 s, so 0.6 s is 12 steps: from y 25 down to about 13, just
    // below the cells counted next.
    run(0.6);
    EXPECT_GT(fires_on_column(14, 24), 5);
    // 1.4 s in total is 28 steps, more than the 25 that separate the start from the ground.
    run(0.8);
    EXPECT_TRUE(t->atra.empty());
    EXPECT_EQ(node({0, kGround, 0}), kAlienSpawner);
    EXPECT_EQ(journal("sound", kNukeSound), 1u);
    // The spawner releases the group at the next run of the action.
    act();
    EXPECT_EQ(bots().size(), 7u);
}

TEST_F(AlienEventTest, AProtectedCellOnThePathCancelsTheWholeStrike) {
    // The cell lies halfway down the path. The list is empty right after the action, so the path
    // is checked before the first step and not on the way.
    protect({0, 10, 0});
    script({1, 0, 0, 7});
    set({0, 25, 0}, kAsteroid);
    act();
    EXPECT_TRUE(t->atra.empty());
    // 40 steps, longer than the whole fall would take, so the missing fire and crater are not just
    // late.
    run(2);
    EXPECT_EQ(fires_on_column(1, 24), 0);
    EXPECT_EQ(node({0, kGround, 0}), "default:dirt");
    EXPECT_EQ(journal("sound", kNukeSound), 0u);
}

TEST_F(AlienEventTest, ABlockPlacedIntoTheTrailStopsTheFireButNotTheImpact) {
    script({1, 0, 0, 7});
    set({0, 25, 0}, kAsteroid);
    act();
    set({0, 12, 0}, "default:wood");
    // The wood was set after the action, when the path had already been accepted. 30 steps are
    // enough to reach the ground.
    run(1.5);
    EXPECT_EQ(node({0, 12, 0}), "default:wood");
    // No fire below the block at y 12, yet the spawner at the ground shows that the fall went on.
    EXPECT_EQ(fires_on_column(1, 11), 0);
    EXPECT_EQ(node({0, kGround, 0}), kAlienSpawner);
}

TEST_F(AlienEventTest, AStrikeThatMeetsNothingExplodesAtItsLastStep) {
    // Open space below the test world, as air.
    ASSERT_TRUE(game.map().emerge_area({-16, -200, -16}, {15, -33, 15}));
    // The last step is at y -184, inside the area generated above, which reaches down to -200.
    const Vec3 start{0, -34, 0};
    ASSERT_EQ(node(start - Vec3(0, 150, 0)), "air");
    // No chance draw here: strike is called directly, so the list starts with dx and dz, then the
    // id.
    script({0, 0, 7});
    t->strike(start);
    run(150 * 0.05 + 0.2);  // 150 steps, 0.05 s apart
    EXPECT_TRUE(t->atra.empty());
    EXPECT_EQ(node(start - Vec3(0, 150, 0)), kAlienSpawner);
}

class AlienEventNoBlastTest : public AlienEventTest {
protected:
    bool with_blast() const override { return false; }
};

TEST_F(AlienEventNoBlastTest, WithoutTheBlastLibraryAnAsteroidIsAUfoSpawner) {
    bool guarded = false;
    // Registered once and reading guarded by reference, so each case switches the rule without
    // adding another.
    game.protection().register_protection([&guarded](Vec3 p, const std::string&) -> std::optional<bool> {
        if (guarded && engine::round(p) == Vec3(3, 32, 3)) return true;
        return std::nullopt;
    });
    struct Case {
        const char* what;
        double y;  // of the event node
        bool protect;
        bool placed;
    };
    // With a passing roll the outcome hangs on height: at y 31 steel appears one node above, at y
    // 20 it does not. The protected cell (3, 32, 3) is one above and three to the side of the
    // node, and does not stop the placing.
    for (const Case& c : {Case{"protected all the same", 31, true, true}, Case{"ground near", 20, false, false},
                          Case{"open sky", 31, false, true}}) {
        SCOPED_TRACE(c.what);
        const Vec3 at{0, c.y, 0};
        guarded = c.protect;
        set(at, kAsteroid);
        script({1});
        act();
        // The event node itself is gone either way: left as air or built over with steel.
        EXPECT_EQ(node(at) == "air" || node(at) == kSteel, true);
        EXPECT_EQ(node(at + Vec3(0, 1, 0)) == kSteel, c.placed);
    }
}

TEST_F(AlienEventNoBlastTest, AUfoSpawnerThatFailsItsRollJustGoes) {
    const Vec3 at{0, 31, 0};
    set(at, kUfoSpawner);
    // As with the asteroid, a first draw of 2 fails the roll.
    script({2});
    act();
    EXPECT_EQ(node(at), "air");
    EXPECT_NE(node(at + Vec3(0, 1, 0)), kSteel);
}

}  // namespace
}  // namespace orvik_aliens::test
