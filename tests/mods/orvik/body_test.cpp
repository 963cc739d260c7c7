// The bots' body: walking, standing, turning, animations, jumping and the obstacle check.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "engine/scheduler.hpp"
#include "mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

using engine::Node;

// Drives one bot through the movement calls and reads the outcome back from its object (yaw,
// velocity, animation) and from its own state (move, anim, lookat, turnlook, path). The two are
// linked: walking turns the yaw into a direction kept in move, which jumps and the later push
// reuse, and standing clears it. Tests therefore set yaw, walk or stand, and then set the velocity
// by hand before calling the check under test. Delayed effects run through wait().
constexpr double kPi = std::numbers::pi;

class BodyTest : public OrvikTest {
protected:
    ObjectRef obj;
    // Belongs to obj and is not owned here; once obj is removed, a test must look only at obj.
    Bot* b = nullptr;
    void SetUp() override {
        OrvikTest::SetUp();
        obj = add("orvik:bot", {0, kGround + 1.5, 0});
        b = &bot(obj);
        // Gives each test a known start, because walking keeps the vertical speed and a jump
        // requires it to be zero.
        obj.set_velocity({0, 0, 0});
    }
    Vec3 v() const { return obj.get_velocity().value_or(Vec3{}); }
    // Runs the deferred calls due within `seconds`, without moving anything.
    void wait(double seconds) {
        // run_due takes an absolute game time, so the delay is added to the current time.
        const double until = game.game_time() + seconds;
        game.scheduler().run_due(until);
    }
};

TEST_F(BodyTest, WalkingGoesAlongTheYawAtTheKindsSpeed) {
    struct Case {
        // The expected move is (-sin yaw, cos yaw) times sp, and the velocity is move times (speed
        // + 1). At yaw π/2 with sp 2 and speed 1, move.x is -2 and velocity.x is -4; at yaw π with
        // speed 4, move.z is -1 and velocity.z is -5.
        double yaw, sp, speed;
        Vec3 velocity, move;
    } cases[] = {
        {0, 1, 1, {0, 0, 2}, {0, 0, 1}},
        {kPi / 2, 2, 1, {-4, 0, 0}, {-2, 0, 0}},
        {kPi, 1, 4, {0, 0, -5}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        obj.set_yaw(c.yaw);
        // A nonzero fall speed shows whether walking overwrites the vertical part.
        obj.set_velocity({0, -3, 0});
        b->move.speed = c.speed;
        ASSERT_TRUE(o->walk(*b, c.sp));
        EXPECT_NEAR(v().x, c.velocity.x, 1e-9) << c.yaw;
        EXPECT_EQ(v().y, -3) << "vertical speed kept";
        EXPECT_NEAR(v().z, c.velocity.z, 1e-9) << c.yaw;
        EXPECT_NEAR(b->move.x, c.move.x, 1e-9);
        EXPECT_NEAR(b->move.z, c.move.z, 1e-9);
        EXPECT_EQ(b->anim, "walk");
    }
    // Standing stops the horizontal motion only.
    ASSERT_TRUE(o->stand(*b));
    // The remembered direction is cleared along with the velocity, so a later jump has nothing
    // horizontal to reuse.
    EXPECT_EQ(b->move.x, 0);
    EXPECT_EQ(b->move.z, 0);
    EXPECT_EQ(v(), (Vec3{0, -3, 0}));
    EXPECT_EQ(b->anim, "stand");
}

TEST_F(BodyTest, AFloatingBotClimbsOrSinksTowardsWhereItLooked) {
    b->move.speed = 1;
    b->floating = 1;
    obj.set_yaw(0);
    struct Case {
        // The bot is at kGround + 1.5. A target 3.5 above gives 2 and one 4.5 below gives -2, but
        // one only 0.1 above leaves the vertical speed as it was.
        double look_y, vy;
    } cases[] = {{kGround + 5, 2}, {kGround - 3, -2}, {kGround + 1.6, 0.5}};
    for (const Case& c : cases) {
        obj.set_velocity({0, 0.5, 0});
        // Set anew in each pass, since walking consumes it.
        b->lookat = Vec3{0, c.look_y, 4};
        o->walk(*b);
        EXPECT_EQ(v().y, c.vy) << c.look_y;
        EXPECT_FALSE(b->lookat) << "used once";
    }
}

TEST_F(BodyTest, LookingAtAPointFacesIt) {
    const Vec3 at{0, kGround + 1.5, 0};
    // Covers both signs of each axis and two slanted offsets, so a wrong quadrant shows. The
    // offsets are horizontal, which lets the normalized vector be compared directly with the
    // facing.
    for (Vec3 d : {Vec3{0, 0, 3}, Vec3{0, 0, -3}, Vec3{3, 0, 0}, Vec3{-3, 0, 0}, Vec3{2, 0, 5}, Vec3{-4, 0, -1}}) {
        EXPECT_FALSE(o->lookat(*b, at + d));
        // Directions are compared instead of yaws because yaws a full turn apart face the same
        // way.
        const Vec3 facing = engine::yaw_to_dir(*obj.get_yaw());
        const Vec3 want = engine::normalize(d);
        EXPECT_NEAR(facing.x, want.x, 1e-9) << engine::to_string(d);
        EXPECT_NEAR(facing.z, want.z, 1e-9) << engine::to_string(d);
        EXPECT_EQ(b->lookat, at + d);
    }
    // Looking at its own spot leaves the atan term out.
    o->lookat(*b, at);
    // Both horizontal differences are zero here, so their quotient would be 0/0; the constant π/2
    // remains.
    EXPECT_NEAR(*obj.get_yaw(), kPi / 2, 1e-12);
    // A number is taken as the yaw itself, not as a point to face.
    o->lookat(*b, 2.5);
    EXPECT_EQ(*obj.get_yaw(), 2.5);
}

TEST_F(BodyTest, SmoothTurnsStepTowardsTheTargetTheShortWayRound) {
    struct Case {
        double from, to;
        int steps;
        // A step is 0.314 and a wrapped target is moved by 6.28. From 6.0 to 0.5 the target
        // becomes 6.78: two steps reach 6.628 and the third lands on it. The yaw is not brought
        // back into one turn, so it may end above 2π or below 0. A difference of 5.5 wraps, while
        // 4.9 is still turned upwards: nine steps reach 2.826 and the tenth sets 4.9.
        double end, first_step;
    } cases[] = {
        {6.0, 0.5, 3, 6.78, 6.314},  // across 2π, upwards
        {1, 3, 7, 3, 1.314},
        {0.5, 6.0, 3, -0.28, 0.186},  // across 0, downwards
        {3, 1, 7, 1, 2.686},
        {0, 4.9, 10, 4.9, 0.314},  // at most 10 steps, then it snaps
    };
    for (const Case& c : cases) {
        obj.set_yaw(c.from);
        ASSERT_TRUE(o->lookat(*b, c.to, true));
        EXPECT_FALSE(o->lookat(*b, 2.0, true)) << "a second turn while one is in progress is ignored";
        EXPECT_TRUE(o->turnlook(*b, 0.03)) << "not yet a step";
        EXPECT_EQ(*obj.get_yaw(), c.from);
        int steps = 0;
        bool turning = true;
        // The limit keeps a turn that never finishes from hanging the test.
        while (turning && steps < 20) {
            turning = o->turnlook(*b, 0.05);
            ++steps;
            if (steps == 1 && turning) {
                EXPECT_NEAR(*obj.get_yaw(), c.first_step, 1e-9) << c.from << " -> " << c.to;
            }
        }
        EXPECT_EQ(steps, c.steps) << c.from << " -> " << c.to;
        EXPECT_NEAR(*obj.get_yaw(), c.end, 1e-12) << c.from << " -> " << c.to;
        // The pending turn must be gone, or the next case's request would be ignored.
        EXPECT_FALSE(b->turnlook);
    }
    // A turn asked to walk walks when it ends; the tick holds back its behaviours meanwhile.
    obj.set_yaw(0);
    o->stand(*b);
    ASSERT_TRUE(o->lookat(*b, 0.6, true, true));
    EXPECT_TRUE(o->turnlook(*b, 0.05));
    // After the first step, at yaw 0.314, the bot still stands; walking waits for the last step.
    EXPECT_EQ(b->move.z, 0);
    EXPECT_FALSE(o->turnlook(*b, 0.05));
    EXPECT_NEAR(*obj.get_yaw(), 0.6, 1e-12);
    // The direction comes from the final yaw 0.6, not from the intermediate one.
    EXPECT_NEAR(b->move.x, -std::sin(0.6), 1e-12);
    EXPECT_EQ(b->anim, "walk");
}

TEST_F(BodyTest, AnimationsAndJumps) {
    o->anim(*b, "sit");
    EXPECT_EQ(b->anim, "sit");
    EXPECT_EQ(obj.get_animation(), (engine::Animation{81, 160, 30, 0, true}));
    // An unknown name still returns true; false is what the sprite visual below gets.
    EXPECT_TRUE(o->anim(*b, "dance"));
    EXPECT_EQ(b->anim, "sit") << "an unknown name keeps the animation";
    EXPECT_EQ(obj.get_animation()->frame_start, 81);
    b->visual = "sprite";
    EXPECT_FALSE(o->anim(*b, "walk"));
    EXPECT_EQ(b->anim, "sit");

    // Set by hand so that the jump's horizontal part can be told apart from the object's velocity,
    // which line up with neither value.
    b->move = Move{.x = 0.5, .z = -1};
    for (double vy : {1.0, -0.5}) {
        obj.set_velocity({0, vy, 0});
        EXPECT_FALSE(o->jump(*b));
        EXPECT_EQ(v(), (Vec3{0, vy, 0})) << "no jump while rising or falling";
    }
    obj.set_velocity({3, 0, 3});
    EXPECT_TRUE(o->jump(*b));
    // The old (3, 0, 3) is replaced, not added to, and move is used without the speed factor that
    // walking applies.
    EXPECT_EQ(v(), (Vec3{0.5, 5.2, -1})) << "the bare direction of the last walk";
}

// The bot stands at (0, 1.5, 0) on the ground, its feet in the node (0, 1, 0), walking towards +z.
TEST_F(BodyTest, ObstacleCheckJumpsStepsAndStopsAtWalls) {
    struct Case {
        const char* what;
        // The node ahead of the feet is (0, 1, 1). One stone there needs a jump of 5.2 and two
        // need 7. In the last case heights 1 and 3 are open, but the bot still stops.
        std::vector<Vec3> stone;
        bool has_path;
        double vy;       // vertical speed after the check
        bool stands;     // stopped at a wall
        bool pushed;     // pushed forward 0.5 s later
    } cases[] = {
        {"flat ground", {}, false, 0, false, false},
        {"one-node step", {{0, 1, 1}}, false, 5.2, false, true},
        {"two-node step", {{0, 1, 1}, {0, 2, 1}}, false, 7, false, true},
        {"a wall too high to jump", {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}}, false, 0, true, false},
        {"the same wall on a path", {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}}, true, 0, false, false},
        {"a one-node gap at head height is a wall", {{0, 2, 1}, {0, 4, 1}}, false, 0, true, false},
    };
    for (const Case& c : cases) {
        // Every case needs fresh terrain; the gap case would otherwise keep the wall's stones at
        // heights 1 and 3.
        lay_ground();
        for (Vec3 p : c.stone) ASSERT_TRUE(game.map().set_node(p, Node{"default:stone"}));
        obj.set_pos({0, kGround + 1.5, 0});
        obj.set_yaw(0);
        o->walk(*b);
        obj.set_velocity({0, 0, 2});
        b->path.clear();
        // The wall case differs only in this entry: with a path to follow, the bot neither jumps
        // nor stops.
        if (c.has_path) b->path.push_back({0, 1, 5});
        EXPECT_TRUE(o->jumping(*b)) << c.what;
        EXPECT_EQ(v().y, c.vy) << c.what;
        // walk() left move.z at 1, so zero here means that the check made the bot stand.
        EXPECT_EQ(b->move.z == 0, c.stands) << c.what;
        // Replaces the velocity before the push is due. A push must turn z from 0.3 into 2 and
        // keep y at 1; without one, all three values stay. Waiting also uses up the push before
        // the next case.
        obj.set_velocity({0, 1, 0.3});
        wait(0.5);
        if (c.pushed)
            EXPECT_EQ(v(), (Vec3{0, 1, 2})) << c.what << ": twice the direction, vertical kept";
        else
            EXPECT_EQ(v(), (Vec3{0, 1, 0.3})) << c.what;
    }
}

TEST_F(BodyTest, DiagonalWalkersStillClimbSteps) {
    // Along yaw π/4 the direction is (-a, a): its parts cancel, yet the bot walks.
    ASSERT_TRUE(game.map().set_node({-1, 1, 1}, Node{"default:stone"}));
    // The direction is about (-0.707, 0.707). A test on the sum of its parts would take the bot
    // for standing and miss the stone at (-1, 1, 1).
    obj.set_yaw(kPi / 4);
    o->walk(*b);
    obj.set_velocity({0, 0, 0});
    o->jumping(*b);
    EXPECT_EQ(v().y, 5.2);
}

TEST_F(BodyTest, InsideABlockTheBotJumpsAndTriesToEscape) {
    int escapes = 0;
    // Counts the attempt and reports false; the buried case expects the jump as well.
    o->stuckinblock = [&escapes](Bot&) { return ++escapes, false; };
    struct Case {
        const char* what;
        bool roof;  // walkable 2 above the feet
        int light;
        double vy;
        int escapes;
    } cases[] = {
        {"open above", false, 1, 5.2, 0},
        {"buried", true, 1, 5.2, 1},
        {"a dark-loving bot only jumps", true, -1, 5.2, 0},
    };
    for (const Case& c : cases) {
        lay_ground();
        escapes = 0;
        ASSERT_TRUE(game.map().set_node({0, 1, 0}, Node{"default:stone"}));
        if (c.roof) {
            ASSERT_TRUE(game.map().set_node({0, 3, 0}, Node{"default:stone"}));
        }
        b->light = c.light;
        // Standing leaves no walking direction, so the jump is due to the stone at the feet and
        // not to an obstacle ahead.
        o->stand(*b);
        obj.set_velocity({0, 0, 0});
        o->jumping(*b);
        EXPECT_EQ(v().y, c.vy) << c.what;
        EXPECT_EQ(escapes, c.escapes) << c.what;
    }
    // Not while already moving up or down.
    obj.set_velocity({0, -1, 0});
    o->jumping(*b);
    EXPECT_EQ(v().y, -1);
    EXPECT_EQ(escapes, 0);
}

TEST_F(BodyTest, DoorsInsideOrAheadAreOpened) {
    engine::NodeDef door;
    door.name = "t:door";
    door.drawtype = "nodebox";
    // The group is what sets this node apart as a door, since its name is made up for the test.
    door.groups = {{"orvik_door", 1}};
    game.registry().register_node(door);
    std::vector<Vec3> opened;
    o->open_door = [&opened](Bot&, std::optional<Vec3> at) {
        // A call without a position is recorded as a point far from both doors, so the final
        // comparison would fail.
        opened.push_back(at.value_or(Vec3{99, 99, 99}));
        return true;
    };
    for (Vec3 at : {Vec3{0, 1, 0}, Vec3{0, 1, 1}}) {
        lay_ground();
        ASSERT_TRUE(game.map().set_node(at, Node{"t:door"}));
        obj.set_yaw(0);
        o->walk(*b);
        obj.set_velocity({0, 0, 0});
        o->jumping(*b);
        EXPECT_EQ(v().y, 0) << "no jump at a door";
    }
    // Checks order and count too: one call per door, first for the foot node and then for the node
    // ahead.
    EXPECT_EQ(opened, (std::vector<Vec3>{{0, 1, 0}, {0, 1, 1}}));
}

TEST_F(BodyTest, PushAfterAJumpSparesARemovedBot) {
    ASSERT_TRUE(game.map().set_node({0, 1, 1}, Node{"default:stone"}));
    obj.set_yaw(0);
    o->walk(*b);
    obj.set_velocity({0, 0, 0});
    o->jumping(*b);
    // The jump has scheduled its push by now, so the deferred call comes due after its object is
    // gone.
    obj.remove();
    wait(0.5);  // must not touch the gone bot
    EXPECT_FALSE(obj.valid());
}

}  // namespace
}  // namespace orvik::test
