// The storm's whirlwind: what it catches, how it grows and ends; the carriers' spiral, throw and
// release.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "engine/map.hpp"
#include "mods/orvik_storm/storm_fixture.hpp"

namespace orvik_storm::test {
namespace {

// Tests the whirlwind mostly by calling the storm's step and the carriers' act directly, so that
// one tick can be checked at a time. A caught object is attached to a Carrier, which keeps the
// storm in ob and the load in target. Each act brings the orbit closer until the carrier is thrown
// (pus), then marked for release (kill) once it has landed or is far off, and the following act
// lets the load go. Storm and carriers share the bot's StormFields, where punc makes the orbits
// collapse.
constexpr double kPi = std::numbers::pi;

class StormWhirlwindTest : public StormTest {
protected:
    void SetUp() override {
        StormTest::SetUp();
        // An ASSERT in the base SetUp leaves just that function, so without this check a bot would
        // be added to a world that failed to load.
        if (HasFatalFailure()) return;
        storm = &still(kStormKind);
    }
    // A fight target out of the whirlwind's reach.
    void fight_far() {
        engine::Player& p = player();
        p.set_pos({20, kGround + 0.5, 20});
        storm->fight = p.object();
    }
    void wall(int z) {
        for (int x = -2; x <= 2; ++x)
            for (int y = kGround + 1; y <= kGround + 8; ++y) game.map().set_node(Vec3(x, y, z), {"default:stone"});
    }
    const StormFields& fields() { return storm->part<StormFields>(kPackage); }

    Bot* storm = nullptr;
};

TEST_F(StormWhirlwindTest, CatchesOnlyLooseVisibleOutsiders) {
    ObjectRef loose = item(kAt + Vec3(2, 0, 0));
    // An age other than 0, so that the reset at the catch can be seen.
    loose.set_field("age", 30);
    ObjectRef other = add("orvik:bot", kAt + Vec3(-2, 0, 0));
    ObjectRef kin = add(kStormKind, kAt + Vec3(0, 0, -2));
    ObjectRef ridden = item(kAt + Vec3(1, 0, -2));
    // Already attached to something, so the whirlwind must leave it with its present parent.
    ASSERT_TRUE(ridden.set_attach(kin));
    // Stands between the storm at z = 0 and the item at z = 4, which is near enough to catch but
    // out of sight.
    wall(3);
    ObjectRef hidden = item(kAt + Vec3(0, 0, 4));
    ObjectRef far = item(kAt + Vec3(0, 0, -7));
    fight_far();

    storm->step(*storm, 0.2);

    for (ObjectRef caught : {loose, other}) {
        Carrier* c = carrier_of(caught);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->ob, storm->object);
        EXPECT_EQ(c->target, caught);
    }
    // Its lifetime starts afresh.
    EXPECT_DOUBLE_EQ(*loose.field("age").number(), 0);
    for (ObjectRef spared : {kin, hidden, far}) EXPECT_FALSE(spared.get_attach());
    EXPECT_EQ(ridden.get_attach()->parent, kin);
    EXPECT_EQ(all(kCarrier).size(), 2u);
    // Carriers are of the storm's team, so the next tick does not catch them.
    storm->step(*storm, 0.2);
    EXPECT_EQ(all(kCarrier).size(), 2u);
    EXPECT_FALSE(st->tmp);
}

TEST_F(StormWhirlwindTest, StormInProtectedAreaCatchesNothing) {
    // Protection answers for an empty name here, which is the name the storm asks with.
    protect_everything();
    ObjectRef loose = item(kAt + Vec3(2, 0, 0));
    fight_far();
    storm->step(*storm, 0.2);
    EXPECT_FALSE(loose.get_attach());
    EXPECT_TRUE(all(kCarrier).empty());
    // It still grows.
    EXPECT_DOUBLE_EQ(*fields().power, 5.1);
}

TEST_F(StormWhirlwindTest, GrowsWhileFightingAndEndsTheFightOver16) {
    fight_far();
    double arm = storm->arm, power = 0;
    int ticks = 0;
    while (storm->fight.valid() && ticks < 200) {
        // The field is empty until the first fighting tick, which starts from 5. Read before the
        // step, because the arm grows by the power as it was before that tick's own increase: by
        // 5, then 5.1, then 5.2.
        power = fields().power.value_or(5);
        storm->step(*storm, 0.2);
        arm += power;
        ++ticks;
        EXPECT_DOUBLE_EQ(storm->arm, arm);
    }
    // Power gains 0.1 a tick and must exceed 16. After 110 ticks it is 5 + 11 = 16 give or take
    // rounding, so the fight ends at that tick or the next.
    EXPECT_GE(ticks, 110);
    EXPECT_LE(ticks, 111);
    EXPECT_GT(*fields().power, 16);
    std::optional<engine::ObjectProperties> p = storm->object.get_properties();
    // The look is set from the power before the last increase, which the loop variable still
    // holds: about 16, so a size near 3.2 and a rotation near 64.
    EXPECT_NEAR(p->visual_size.x, power / 5, 1e-9);
    EXPECT_NEAR(p->visual_size.y, power / 5, 1e-9);
    EXPECT_NEAR(p->automatic_rotate, power * 4, 1e-9);

    // Calm again at the next tick without a target.
    storm->step(*storm, 0.2);
    EXPECT_FALSE(fields().power);
    EXPECT_DOUBLE_EQ(storm->arm, 2);
    p = storm->object.get_properties();
    EXPECT_DOUBLE_EQ(p->visual_size.x, 1);
    EXPECT_DOUBLE_EQ(p->visual_size.y, 1);
    EXPECT_DOUBLE_EQ(p->automatic_rotate, 0);
    // Calm stays calm.
    storm->step(*storm, 0.2);
    EXPECT_DOUBLE_EQ(storm->arm, 2);
}

TEST_F(StormWhirlwindTest, TheTickRunsTheWhirlwind) {
    fight_far();
    ObjectRef loose = item(kAt + Vec3(3, 0, 0));
    // A bot thinks once a second.
    run(1.1);
    // 5.1 means that exactly one tick ran in the 1.1 s; a second would have made it 5.2.
    EXPECT_DOUBLE_EQ(fields().power.value_or(0), 5.1);
    EXPECT_NE(carrier_of(loose), nullptr);
}

TEST_F(StormWhirlwindTest, PunchRollMarksThePunchForHalfASecond) {
    storm->on_punching(*storm, player().object());
    EXPECT_EQ(fields().punc, 1);
    run(0.45);
    EXPECT_EQ(fields().punc, 1);
    run(0.1);
    EXPECT_EQ(fields().punc, 0);
}

// --- carriers

class StormCarrierTest : public StormWhirlwindTest {
protected:
    // Catches a new dropped item at `at`; its carrier.
    Carrier& carry(Vec3 at, ObjectRef* caught = nullptr) {
        ObjectRef obj = item(at);
        // EXPECT and not ASSERT, since GoogleTest's ASSERT macros need a function returning void.
        // The reference returned is good only as long as the carrier entity exists.
        EXPECT_TRUE(st->catch_object(*storm, obj));
        if (caught) *caught = obj;
        Carrier* c = carrier_of(obj);
        EXPECT_NE(c, nullptr);
        return *c;
    }
};

TEST_F(StormCarrierTest, ActivationTakesItsOrbit) {
    const Vec3 at = kAt + Vec3(0, 1, 3);
    Carrier& c = carry(at);
    const double d = std::sqrt(10.0);
    EXPECT_DOUBLE_EQ(c.d, d);
    EXPECT_DOUBLE_EQ(c.s, 0.1);
    // pi times the distance to the orbit's point at angle 0.
    const Vec3 zero{kAt.x + d, at.y + (kAt.y - at.y) * 0.05, kAt.z};
    EXPECT_NEAR(c.a, kPi * engine::distance(at, zero), 1e-12);
    EXPECT_FALSE(c.pus);
    EXPECT_FALSE(c.kill);
    EXPECT_FALSE(c.object.get_properties()->physical);
    EXPECT_EQ(o->team(c.object), "storm");
}

TEST_F(StormCarrierTest, OrbitStepAroundObstacles) {
    // From a = 2, d = 3 at height 3.5 over a storm at height 1.5: the angle is a * pi * s, the
    // height change a tenth of the way down.
    const double angle = 2 * kPi * 0.1;
    // About (2.43, 3.3, 1.76), in cell (2, 3, 2). The point uses d as it was before the step, 3,
    // and d then shrinks to 2.9. A stone in that cell lifts the carrier by one; a second one on
    // top blocks the lift too.
    const Vec3 next{3 * std::cos(angle), 3.3, 3 * std::sin(angle)};
    struct Case {
        const char* name;
        std::vector<Vec3> stone;  // offsets from the cell of the orbit's next point
        Vec3 pos;                 // where the carrier goes
        double d;
    };
    const Case cases[] = {
        {"open air", {}, next, 2.9},
        {"climbs a step", {{0, 0, 0}}, next + Vec3(0, 1, 0), 2.9},
        // Closer in by a further 0.5, along the angle a * s of the grown a (3) without pi.
        {"walled in", {{0, 0, 0}, {0, 1, 0}}, {2.4 * std::cos(0.3), 3.3, 2.4 * std::sin(0.3)}, 2.4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        lay_ground();
        ObjectRef target;
        Carrier& c = carry(kAt + Vec3(1, 2, 0), &target);
        // Replaces the orbit taken at the catch, so the step starts from the round numbers worked
        // out above.
        c.object.set_pos({1, 3.5, 0});
        c.d = 3;
        c.a = 2;
        for (Vec3 off : k.stone) game.map().set_node(engine::round(next) + off, {"default:stone"});
        c.act();
        EXPECT_DOUBLE_EQ(c.a, 3);
        EXPECT_NEAR(c.d, k.d, 1e-12);
        const Vec3 p = *c.object.get_pos();
        EXPECT_NEAR(p.x, k.pos.x, 1e-9);
        EXPECT_NEAR(p.y, k.pos.y, 1e-9);
        EXPECT_NEAR(p.z, k.pos.z, 1e-9);
        // The load goes along.
        EXPECT_NEAR(engine::distance(*target.get_pos(), p), 0, 1e-9);
        c.object.remove();
    }
}

TEST_F(StormCarrierTest, ThrownOnceTheOrbitClosesIn) {
    Carrier& c = carry(kAt + Vec3(2, 1, 0));
    c.object.set_velocity({1, 0, 2});
    const Vec3 before = *c.object.get_pos();
    // The limit lies between the two values: at 2.05 the carrier still orbits, at 1.95 it is
    // thrown. The throw replaces the upward speed with 100 and keeps the sideways 1 and 2.
    c.d = 2.05;
    c.act();  // orbits: 2.05 -> 1.95
    EXPECT_FALSE(c.pus);
    c.act();
    EXPECT_TRUE(c.pus);
    EXPECT_EQ(*c.object.get_velocity(), Vec3(1, 100, 2));
    EXPECT_EQ(*c.object.get_acceleration(), Vec3(0, -10, 0));
    EXPECT_TRUE(c.object.get_properties()->physical);
    EXPECT_NE(*c.object.get_pos(), before);
}

TEST_F(StormCarrierTest, PunchRollCollapsesEveryOrbit) {
    Carrier& a = carry(kAt + Vec3(4, 1, 0));
    Carrier& b = carry(kAt + Vec3(0, 1, -4.5));
    storm->on_punching(*storm, player().object());
    for (Carrier* c : {&a, &b}) {
        // No game step has run since the punch, so its half-second mark is still on. The act cuts
        // d from over 4 to 1, below the throwing limit, and throws at once.
        c->act();
        EXPECT_TRUE(c->pus);
        EXPECT_DOUBLE_EQ(c->d, 1);
    }
}

TEST_F(StormCarrierTest, ThrownCarrierLetsGoWhenLandedOrFar) {
    struct Case {
        const char* name;
        Vec3 pos, velocity;
        bool kill;
    };
    const Case cases[] = {
        {"landed", kAt + Vec3(1, 3, 0), {0, 0, 0}, true},
        {"far above", kAt + Vec3(0, 101, 0), {0, 20, 0}, true},
        {"still rising", kAt + Vec3(1, 30, 0), {0, 20, 0}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        engine::Player& p = player("ann");
        p.object().set_hp(20);
        p.set_pos(kAt + Vec3(1, 2, 0));
        ASSERT_TRUE(st->catch_object(*storm, p.object()));
        Carrier& c = *carrier_of(p.object());
        c.pus = true;
        c.object.set_pos(k.pos);
        c.object.set_velocity(k.velocity);
        c.act();
        EXPECT_EQ(c.kill, k.kill);
        // The 10 damage comes with the mark for release, one act before the load is let go, so the
        // carrier is still there.
        EXPECT_EQ(*p.object().get_hp(), k.kill ? 10 : 20);
        EXPECT_TRUE(c.object.valid());
        const ObjectRef carrier = c.object;
        c.kill = true;
        c.act();  // the release
        EXPECT_FALSE(carrier.valid());
        EXPECT_FALSE(p.object().get_attach());
    }
}

TEST_F(StormCarrierTest, StormGoneReleasesTheLoadWhichExpires) {
    ObjectRef loose;
    Carrier& c = carry(kAt + Vec3(3, 1, 0), &loose);
    // A copy of the handle, because the act below destroys the Carrier and c must not be touched
    // after it.
    const ObjectRef carrier = c.object;
    storm->object.remove();
    storm = nullptr;
    c.act();
    EXPECT_FALSE(carrier.valid());
    ASSERT_TRUE(loose.valid());
    EXPECT_FALSE(loose.get_attach());
    // The release sets the item's age to its full lifetime, 900 by default, so the next step
    // removes it.
    EXPECT_DOUBLE_EQ(*loose.field("age").number(), st->time);
    EXPECT_EQ(*loose.get_acceleration(), Vec3(0, -10, 0));
    game.step(0.05);
    EXPECT_FALSE(loose.valid());
}

TEST_F(StormCarrierTest, SpiralsInThrowsAndLetsGoOnItsOwn) {
    ObjectRef loose;
    Carrier& c = carry(kAt + Vec3(3, 1, 0), &loose);
    const ObjectRef carrier = c.object;
    double highest = -1e9, nearest = 1e9;
    bool thrown = false;
    // At most 30 s of game time, so a carrier that stays in orbit fails the test and does not hang
    // it.
    for (int i = 0; i < 600 && carrier.valid(); ++i) {
        game.step(0.05);
        // The carrier can go during the step, and c goes with it, so this has to come before c and
        // the position are read.
        if (!carrier.valid()) break;
        const Vec3 p = *carrier.get_pos();
        highest = std::max(highest, p.y);
        if (!thrown) nearest = std::min(nearest, engine::distance(p, kAt));
        thrown = thrown || c.pus;
    }
    EXPECT_TRUE(thrown);
    EXPECT_FALSE(carrier.valid());
    EXPECT_LT(nearest, 2.5);
    EXPECT_GT(highest, kAt.y + 20);
    // Its landing punch takes a dropped item away.
    EXPECT_FALSE(loose.valid());
}

// With item expiry switched off a released item stays.
class StormCarrierNoExpiryTest : public StormCarrierTest {
protected:
    void SetUp() override {
        // Set before the base SetUp, which passes it on ahead of the load.
        ttl = "0";
        StormCarrierTest::SetUp();
    }
};

TEST_F(StormCarrierNoExpiryTest, ReleasedItemStays) {
    ObjectRef loose;
    Carrier& c = carry(kAt + Vec3(3, 1, 0), &loose);
    c.kill = true;
    c.act();
    // With expiry on, a single 0.05 s step removes a released item, so a full second is ample to
    // show that this one stays.
    run(1);
    EXPECT_TRUE(loose.valid());
}

}  // namespace
}  // namespace orvik_storm::test
