// Fleeing: calming down, turning on the pursuer, running with its back turned, hiding out of the
// pursuer's sight and turning aside at a wall.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/map.hpp"
#include "mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

class FleeTest : public OrvikTest {
protected:
    int escapes = 0;

    void SetUp() override {
        OrvikTest::SetUp();
        o->sayrnd = [](Bot&, const std::string&, const std::string&, bool) { return true; };
        o->searchhelp = [](Bot&) { return true; };
    }
    // A frightened, hurt bot at the origin facing +z, chased by a player 6 behind it (at full
    // health it would turn on the pursuer at once).
    Bot& chased(ObjectRef& pursuer) {
        engine::Player& p = player("ann");
        p.set_pos({0, kGround + 0.5, -6});
        pursuer = p.object();
        Bot& b = bot(add());
        b.object.set_hp(12);
        b.object.set_yaw(0);
        b.fly = pursuer;
        b.temper = -0.3;
        b.on_escaping = [this](Bot&, ObjectRef) { return ++escapes, false; };
        return b;
    }
    void wall(int x, int z, int y0, int y1) {
        for (int y = y0; y <= y1; ++y) game.map().set_node({double(x), double(y), double(z)}, engine::Node{"default:stone"});
    }
};

TEST_F(FleeTest, CalmsDownAndTurnsWhenCorneredOrAtFullHealth) {
    struct Case {
        const char* what;
        double temper;
        int hp;
        bool used;             // the step took the tick by turning
        bool fights;           // its fight target is the pursuer
        double temper_after;
        bool still_flees;
    } cases[] = {
        {"hurt", -0.3, 12, false, false, -0.29, true},
        {"cornered", -1.25, 12, true, true, 5, false},
        {"at full health, never hurt too", -0.3, 20, true, true, 5, false},
        {"calm again", -0.005, 12, false, false, 0, false},
        {"calm again at full health: turns on nobody", -0.005, 20, true, false, 5, false},
    };
    for (const Case& c : cases) {
        ObjectRef pursuer;
        Bot& b = chased(pursuer);
        wall(0, -3, 1, 6);  // out of sight: it only calms and does not run
        b.temper = c.temper;
        b.object.set_hp(c.hp);
        const bool used = o->fly(b);
        EXPECT_EQ(used, c.used) << c.what;
        EXPECT_EQ(b.fight == pursuer, c.fights) << c.what;
        if (c.used && !c.fights) {
            EXPECT_FALSE(b.fight.valid()) << c.what;
        }
        EXPECT_NEAR(b.temper, c.temper_after, 1e-9) << c.what;
        EXPECT_EQ(b.fly == pursuer, c.still_flees) << c.what;
        if (c.used) {
            EXPECT_EQ(b.time, b.otime) << c.what;
        }
        EXPECT_EQ(escapes, 0) << c.what;
        b.object.remove();
        for (int y = 1; y <= 6; ++y) game.map().set_node({0, double(y), -3}, engine::Node{"air"});
    }
}

// A hurt bot runs until it has calmed, and never turns.
TEST_F(FleeTest, HurtBotFleesUntilCalmWithoutTurning) {
    ObjectRef pursuer;
    Bot& b = chased(pursuer);
    int ticks = 0;
    while (b.fly.valid() && ticks < 100) {
        o->fly(b);
        ++ticks;
        EXPECT_FALSE(b.fight.valid()) << ticks;
    }
    EXPECT_NEAR(ticks, 30, 1);
    EXPECT_EQ(b.temper, 0);
    EXPECT_GT(escapes, 0);
}

// Each punch from the pursuer frightens it further, until it is cornered and turns.
TEST_F(FleeTest, RepeatedPunchesWhileFleeingMakeItTurn) {
    ObjectRef pursuer;
    Bot& b = chased(pursuer);
    o->known(b, pursuer, "fly");
    for (int i = 0; i < 3; ++i) b.object.punch(pursuer, 1, engine::ToolCapabilities{});
    EXPECT_NEAR(b.temper, -1.2, 1e-9);
    o->fly(b);
    EXPECT_EQ(b.fly, pursuer);
    b.object.punch(pursuer, 1, engine::ToolCapabilities{});
    EXPECT_TRUE(o->fly(b));
    EXPECT_EQ(b.fight, pursuer);
    EXPECT_FALSE(b.fly.valid());
    EXPECT_EQ(b.temper, 5);
}

TEST_F(FleeTest, TurnsItsBackFirstThenRunsAway) {
    ObjectRef pursuer;
    Bot& b = chased(pursuer);
    b.object.set_yaw(3.14);  // facing the pursuer
    EXPECT_TRUE(o->fly(b));
    EXPECT_NEAR(*b.object.get_yaw(), 6.28, 1e-9);
    EXPECT_EQ(escapes, 0);
    EXPECT_EQ(b.object.get_velocity()->z, 0);

    EXPECT_TRUE(o->fly(b));
    EXPECT_EQ(escapes, 1);
    const Vec3 v = *b.object.get_velocity();
    EXPECT_NEAR(std::hypot(v.x, v.z), 4, 1e-9);  // walking speed (1 + 1) x 2
    EXPECT_GT(v.z, 3.9);                          // away from the pursuer
    EXPECT_FALSE(b.fight.valid());
}

TEST_F(FleeTest, HidesOnlyWhereThePursuerCannotSee) {
    for (bool cover : {false, true}) {
        ObjectRef pursuer;
        Bot& b = chased(pursuer);
        // The spot to the right and ahead is (-1, 1, 2); the column hides it from the pursuer.
        if (cover) wall(-1, 1, 1, 3);
        EXPECT_TRUE(o->fly(b));
        if (cover) {
            ASSERT_FALSE(b.path.empty());
            EXPECT_EQ(b.path.back(), (Vec3{-1, 1, 2}));
            EXPECT_EQ(b.path_owner, "fly");
        } else {
            EXPECT_TRUE(b.path.empty());
        }
        b.object.remove();
    }
}

TEST_F(FleeTest, AFinishedHidingWalkRunsOnAtOnce) {
    ObjectRef pursuer;
    Bot& b = chased(pursuer);
    b.done = "path";
    EXPECT_TRUE(o->fly(b));
    EXPECT_EQ(b.done, "");
    EXPECT_NEAR(b.temper, -0.3, 1e-9);  // no calming on that tick
    EXPECT_EQ(escapes, 1);
}

TEST_F(FleeTest, AtAWallWithNoWayUpTurnsAsideWithinTwoAndAHalf) {
    ObjectRef pursuer;
    Bot& b = chased(pursuer);
    wall(0, 1, 1, 18);
    EXPECT_TRUE(o->fly(b));
    EXPECT_TRUE(b.path.empty());
    const double yaw = *b.object.get_yaw();
    EXPECT_EQ(yaw, std::floor(yaw));
    // Drawn between whole bounds around the flight direction 6.28.
    EXPECT_GE(yaw, 3);
    EXPECT_LE(yaw, 8);
    EXPECT_EQ(b.move.x, -std::sin(yaw) * 2);
}

}  // namespace
}  // namespace orvik::test
