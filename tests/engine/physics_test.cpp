/*
 * Drops and pushes boxed objects through a small world of nodes and checks where they stop, what
 * speed is left and which collisions are reported. Most tests get a ball from one helper that sets
 * its box, step height and gravity, then run the game in short steps and read position, velocity
 * and the last move result. Nodes are centred on whole coordinates, so a full node at y spans y -
 * 0.5 to y + 0.5, and the expected resting heights follow from those faces and the box.
 */
#include <gtest/gtest.h>

#include "engine/objects.hpp"
#include "objects_fixture.hpp"

namespace engine::test {
namespace {

class Physics : public ObjectsTest {
protected:
    // The properties are changed in a local copy, so they must be set back before the new box and
    // step height count.
    ObjectRef ball(Vec3 pos, Box box = {-0.3, -0.5, -0.3, 0.3, 0.5, 0.3}, double stepheight = 0) {
        ObjectRef r = add(pos, "", "t:ball");
        auto props = *r.get_properties();
        props.collisionbox = box;
        props.stepheight = stepheight;
        r.set_properties(props);
        r.set_acceleration({0, -10, 0});
        return r;
    }
    void run(double seconds, double dt = 0.09) { game.run(seconds, dt); }
};

TEST_F(Physics, LandingStopsAtTheTopWithVerticalSpeedExactlyZero) {
    set({3, 1, 0}, "t:slab");
    set({6, 1, 0}, "t:slab", 20);  // upside down: the upper half
    // rest_y is the top face less miny. The floor's top is at 0.5, so a box starting at -0.35
    // rests at 0.85; the slab's top is at 1.0 and the upside-down one's at 1.5, which gives 1.5
    // and 2.0 for a centred box.
    struct Case {
        const char* what;
        double x;
        double miny;
        double rest_y;
    } cases[] = {
        {"stone, box centred", 0, -0.5, 1.0},
        {"stone, fractional box", -3, -0.35, 0.85},
        {"stone, feet at the position", -6, 0.0, 0.5},
        {"slab", 3, -0.5, 1.5},
        {"upside-down slab", 6, -0.5, 2.0},
    };
    std::vector<ObjectRef> balls;
    for (const auto& c : cases)
        balls.push_back(ball({c.x, 4, 0}, {-0.3, c.miny, -0.3, 0.3, c.miny + 1, 0.3}));
    run(3);
    for (size_t i = 0; i < balls.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_DOUBLE_EQ(balls[i].get_pos()->y, c.rest_y) << c.what;
        EXPECT_EQ(balls[i].get_velocity()->y, 0.0) << c.what;
        const MoveResult& mr = probe(balls[i])->last_move;
        EXPECT_TRUE(mr.touching_ground) << c.what;
        ASSERT_FALSE(mr.collisions.empty()) << c.what;
        EXPECT_EQ(mr.collisions[0].axis, 1) << c.what;
        EXPECT_EQ(mr.collisions[0].new_velocity.y, 0.0) << c.what;
    }
    // It stays put on later steps.
    Vec3 before = *balls[0].get_pos();
    run(1);
    EXPECT_EQ(*balls[0].get_pos(), before);
}

TEST_F(Physics, WallsStopTheBlockedAxisOnly) {
    for (int z = -3; z <= 3; ++z) {
        set({3, 1, double(z)}, "t:stone");
        set({3, 2, double(z)}, "t:stone");
    }
    std::vector<Collision> hits;
    // Hits are gathered on every step because the wall is met about 1.1 s into the run (2.2 / 2),
    // well before the result is read.
    configure = [&](Probe& p) {
        p.step = [&](Probe&, double, const MoveResult& mr) {
            for (const Collision& c : mr.collisions)
                if (c.axis == 0) hits.push_back(c);
        };
    };
    ObjectRef r = ball({0, 1, 0});
    r.set_velocity({2, 0, 0.5});
    run(2);
    EXPECT_DOUBLE_EQ(r.get_pos()->x, 2.2);  // the wall's face at 2.5, box half-width 0.3
    EXPECT_EQ(r.get_velocity()->x, 0.0);
    EXPECT_EQ(r.get_velocity()->z, 0.5);  // sliding along it
    // The hit zeroes the x speed, so later steps no longer press against the wall and report
    // nothing more on this axis.
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].node_pos.x, 3);
    EXPECT_EQ(hits[0].old_velocity.x, 2.0);
    EXPECT_EQ(hits[0].new_velocity.x, 0.0);
}

TEST_F(Physics, StepHeightWalksUpLowLedgesOnly) {
    struct Case {
        const char* what;
        const char* ledge;
        double stepheight;
        bool climbs;
    } cases[] = {
        {"slab, step 0.6", "t:slab", 0.6, true},
        {"full node, step 0.6", "t:stone", 0.6, false},
        {"slab, no step", "t:slab", 0, false},
        {"full node, step 1.1", "t:stone", 1.1, true},
    };
    double z = -8;
    for (const auto& c : cases) {
        for (int x = 3; x <= 6; ++x) set({double(x), 1, z}, c.ledge);
        ObjectRef r = ball({0, 1, z}, {-0.3, -0.5, -0.3, 0.3, 0.5, 0.3}, c.stepheight);
        r.set_velocity({2, 0, 0});
        game.run(0.5);  // lands first
        r.set_velocity({2, 0, 0});
        // A blocked step zeroes the x speed, so it is pushed back to 2 each time while y keeps
        // what gravity and landing made of it. A ball that cannot climb stays at x = 2.2, short of
        // the 3 tested below.
        for (int i = 0; i < 20; ++i) {
            Vec3 v = *r.get_velocity();
            r.set_velocity({2, v.y, 0});
            game.step(0.09);
        }
        EXPECT_EQ(r.get_pos()->x > 3, c.climbs) << c.what;
        if (c.climbs) {
            double top = std::string(c.ledge) == "t:slab" ? 1.0 : 1.5;
            game.run(1);
            EXPECT_DOUBLE_EQ(r.get_pos()->y, top + 0.5) << c.what;
        }
        z += 4;
    }
}

TEST_F(Physics, AJumpClearsAOneNodeStep) {
    set({2, 1, 0}, "t:stone");
    set({3, 1, 0}, "t:stone");
    // Under gravity 10 a jump at 5.2 rises 1.352: the face must be met before the fall begins.
    ObjectRef r = ball({0.6, 1, 0});
    run(0.5);
    ASSERT_TRUE(probe(r)->last_move.touching_ground);
    // The ball's side meets the face after (1.2 - 0.6) / 1.5 = 0.4 s, when it has risen 5.2 * 0.4
    // - 5 * 0.16 = 1.28, enough for the one node it must clear.
    r.set_velocity({1.5, 5.2, 0});
    run(1.5);
    EXPECT_GT(r.get_pos()->x, 1.5);
    EXPECT_DOUBLE_EQ(r.get_pos()->y, 2.0);
    EXPECT_EQ(r.get_velocity()->y, 0.0);
}

TEST_F(Physics, MotionIsTheExactParabolaWhateverTheStepLength) {
    for (double dt : {0.05, 0.09, 0.25, 0.5}) {
        ObjectRef r = ball({30, 5, 0});
        r.set_velocity({0, 5.2, 0});
        double t = 0;
        int n = int(std::lround(1.0 / dt));
        for (int i = 0; i < n; ++i) {
            // Only the move itself is run here. Adding the new speed times dt would end 5 * t * dt
            // too low, 2.5 nodes after one second at dt = 0.5, so the tolerance admits only the
            // exact formula.
            game.objects().move(*r.record(), dt);
            t += dt;
        }
        EXPECT_NEAR(r.get_pos()->y, 5 + 5.2 * t - 5 * t * t, 1e-9) << dt;
        EXPECT_NEAR(r.get_velocity()->y, 5.2 - 10 * t, 1e-9) << dt;
        r.remove();
    }
}

TEST_F(Physics, NonPhysicalEntitiesPassThroughAndUnloadedNodesAreSolid) {
    ObjectRef ghost = add({0, 3, 0});
    ghost.set_velocity({0, -5, 0});
    ObjectRef faller = ball({30, 0, 0});  // no floor here: air down to the unloaded edge at y = -16.5
    run(2);
    EXPECT_NEAR(ghost.get_pos()->y, -7, 1e-9);
    EXPECT_DOUBLE_EQ(faller.get_pos()->y, -16.0);
    EXPECT_EQ(faller.get_velocity()->y, 0.0);
    // A fast faller is not carried through a thin floor.
    ObjectRef fast = ball({5, 20, 5});
    // At this speed one step of 0.09 covers 13.5 nodes, so checking only the end position would
    // miss the floor.
    fast.set_velocity({0, -150, 0});
    run(0.5);
    EXPECT_DOUBLE_EQ(fast.get_pos()->y, 1.0);
}

}  // namespace
}  // namespace engine::test
