// The path follower: walking to the end, blocked points and doors, overdue points and falls,
// tower blocks, and doors closed again after 1.5 s.
#include <string>
#include <vector>

#include "engine/scheduler.hpp"
#include "tests/mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

// Drives walks by hand: a test writes a path into the bot, moves the bot itself and calls path()
// once per step, without running the game in between. Results are read from the returned PathStep,
// the bot's walk fields and the nodes in the map. Two tests replace a hook of the framework, one
// to count obstacle checks and one to limit building material. Doors are nodes registered on top
// of the loaded packages, and their delayed closing is triggered by running the scheduler up to a
// chosen time.
class FollowerTest : public OrvikTest {
protected:
    void SetUp() override {
        // The base set-up comes first: it loads the packages and fills in o, which is null until
        // then.
        OrvikTest::SetUp();
        // A two-state door: both halves walkable, a click swaps open and closed.
        for (const char* name : {"t:door", "t:door_open"}) {
            engine::NodeDef d;
            d.name = name;
            d.drawtype = "nodebox";
            d.groups["orvik_door"] = 1;
            d.on_rightclick = [this](Vec3 pos, const engine::Node& n, engine::Actor*, engine::ItemStack,
                                     const engine::PointedThing*) -> std::optional<engine::ItemStack> {
                // Counts openings and closings alike, so a door opened and closed again adds two.
                ++clicks;
                // Copying the node first keeps everything but its name through the swap.
                engine::Node swapped = n;
                swapped.name = n.name == "t:door" ? "t:door_open" : "t:door";
                game.map().swap_node(pos, swapped);
                return std::nullopt;
            };
            game.registry().register_node(d);
        }
    }
    Bot& walker(Vec3 cell = {0, kGround + 1.0, 0}) {
        Bot& b = bot(add());
        put(b, cell);
        return b;
    }
    // An object's position lies basey above the centre of its feet cell; goal_walk in the fixture
    // subtracts the same amount to get the cell back.
    static void put(Bot& b, Vec3 cell) { b.object.set_pos(cell + Vec3(0, b.basey, 0)); }
    int clicks = 0;
};

TEST_F(FollowerTest, WalksThreePointsAndEnds) {
    Bot& b = walker();
    // Differs from the 0.1 used on a path, so the reset of time at the end of the walk can be
    // seen.
    b.otime = 1;
    b.path = {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
    b.path_owner = "t";
    for (int i = 0; i < 3; ++i) {
        put(b, b.path[size_t(i)]);
        EXPECT_EQ(o->path(b), PathStep::Going);
        EXPECT_EQ(b.time, 0.1) << "thinks ten times a second on a path";
        // pathn counts from 1 and names the point to reach next. After the third point it is 4,
        // one past the end, and the following call finishes the walk.
        EXPECT_EQ(b.pathn, i + 2);
        if (i < 2) {
            // Faces the next point, not the cell it stands in.
            EXPECT_NEAR(engine::yaw_to_dir(b.object.get_yaw().value_or(0)).x, 1, 1e-6) << i;
        }
    }
    b.object.set_velocity({2, 0, 0});
    // The finishing call still returns Going; the end shows in done, not in the returned step.
    EXPECT_EQ(o->path(b), PathStep::Going);
    EXPECT_EQ(b.done, "path");
    EXPECT_EQ(b.object.get_velocity()->x, 0) << "stands at the end";
    EXPECT_EQ(b.arrived, "t") << "the arrival stays visible to the one that asked";
    EXPECT_TRUE(b.path.empty());
    EXPECT_EQ(b.pathn, 1);
    EXPECT_EQ(b.time, b.otime);

    // Leaving no walk does not stop a bot that is pushed (a punch's knock-back).
    b.object.set_velocity({3, 0, 0});
    o->exitpath(b);
    EXPECT_EQ(b.object.get_velocity()->x, 3);
}

TEST_F(FollowerTest, BlockedPointEndsTheWalkUnlessADoorIsBelow) {
    Bot& b = walker();
    b.path = {{0, 1, 0}, {1, 1, 0}};
    game.map().set_node({1, 1, 0}, engine::Node{"default:stone"});
    // The bot still stands on the first point: the block ahead ends the walk before it moves.
    EXPECT_EQ(o->path(b), PathStep::Blocked);
    EXPECT_EQ(b.mood, 9);
    EXPECT_TRUE(b.path.empty());
    EXPECT_EQ(b.done, "");

    // The next point is the top of a closed door: the bot opens it and walks into its cell.
    game.map().set_node({1, 1, 0}, engine::Node{"t:door"});
    game.map().set_node({1, 2, 0}, engine::Node{"t:door"});
    // The point is the upper half at y = 2. The walk must continue through the lower half, so the
    // follower rewrites the point to y = 1.
    b.path = {{0, 1, 0}, {1, 2, 0}};
    b.pathn = 1;
    EXPECT_EQ(o->path(b), PathStep::Door);
    EXPECT_EQ(b.path[1], Vec3(1, 1, 0));
    EXPECT_EQ(game.map().get_node({1, 1, 0}).name, "t:door_open");
    // Unchanged since the blocked walk, so opening a door costs no mood.
    EXPECT_EQ(b.mood, 9);
}

TEST_F(FollowerTest, OverdueAndFallenWalksGiveUp) {
    Bot& b = walker();
    int checks = 0;
    o->jumping = [&checks](Bot&) { ++checks; return true; };
    b.path = {{0, 1, 0}, {5, 1, 0}};
    EXPECT_EQ(o->path(b), PathStep::Going);  // first point reached
    int steps = 0;
    // The bot is not moved, so the point 5 nodes away stays out of reach. The limit of 100 makes a
    // walk that does not give up fail the test instead of hanging it.
    while (!b.path.empty() && steps < 100) {
        o->path(b);
        ++steps;
        if (steps <= 30) {
            EXPECT_EQ(checks, 0) << steps;
        }
    }
    // Steps 1 to 30 run without a check and steps 31 to 61 with one, which gives the 31 checks
    // below.
    EXPECT_EQ(steps, 61);
    EXPECT_EQ(checks, 31) << "the obstacle check runs on every step after the 30th";
    EXPECT_EQ(b.done, "");

    b.path = {{0, 1, 0}, {1, 6, 0}};
    // Aims at the second point directly: the feet are at y = 1 and the point is at y = 6.
    b.pathn = 2;
    put(b, {1, 1, 0});
    o->path(b);
    EXPECT_TRUE(b.path.empty()) << "4 below the next point";
}

TEST_F(FollowerTest, TowerPlacesBlocksWhileMaterialLasts) {
    Bot& b = walker();
    std::vector<Vec3> placed;
    // Enough for a single block, so the second call finds none.
    int left = 1;
    o->place = [&](Bot&, Vec3 pos, const std::string& item) {
        if (left == 0) return false;
        --left;
        placed.push_back(pos);
        return game.map().set_node(pos, engine::Node{item});
    };
    b.path = {{0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {0, 4, 0}, {1, 4, 0}};
    b.path_tower = "default:stone";
    EXPECT_EQ(o->path(b), PathStep::Going);
    EXPECT_EQ(placed, (std::vector<Vec3>{{0, 1, 0}})) << "in its own cell";
    EXPECT_EQ(b.pathn, 2);

    // Stands the bot on top of the block just placed, as if it had been lifted there.
    put(b, {0, 2, 0});
    EXPECT_EQ(o->path(b), PathStep::Going);
    EXPECT_FALSE(b.path_tower) << "no material left: a plain path from here";
    // The failed placement does not skip a point: the walk still aims at the second one.
    EXPECT_EQ(b.pathn, 2);
    EXPECT_EQ(placed.size(), 1u);
}

TEST_F(FollowerTest, DoorClosesAfterOneAndAHalfSeconds) {
    game.map().set_node({1, 1, 0}, engine::Node{"t:door"});
    Bot& b = walker();
    ASSERT_TRUE(o->open_door(b, Vec3(1, 1, 0)));
    EXPECT_EQ(game.map().get_node({1, 1, 0}).name, "t:door_open");
    EXPECT_EQ(b.openddoor, Vec3(1, 1, 0));
    EXPECT_FALSE(o->open_door(b, Vec3(1.2, 0.9, 0))) << "its own open door is not reopened";
    EXPECT_FALSE(o->open_door(b, Vec3(3, 1, 0))) << "not a door";

    // Due times count from the game time, which this test does not advance, so 1.4 and 1.6 lie on
    // either side of the closing time.
    game.scheduler().run_due(game.game_time() + 1.4);
    EXPECT_EQ(game.map().get_node({1, 1, 0}).name, "t:door_open");
    game.scheduler().run_due(game.game_time() + 1.6);
    EXPECT_EQ(game.map().get_node({1, 1, 0}).name, "t:door");
    EXPECT_FALSE(b.openddoor);
    EXPECT_EQ(clicks, 2);

    // A door dug away meanwhile is left alone.
    ASSERT_TRUE(o->open_door(b, Vec3(1, 1, 0)));
    game.map().remove_node({1, 1, 0});
    game.scheduler().run_due(game.game_time() + 2);
    EXPECT_EQ(game.map().get_node({1, 1, 0}).name, "air");
    // The third click is the second opening; the closing job that came due added none.
    EXPECT_EQ(clicks, 3);
}

}  // namespace
}  // namespace orvik::test
