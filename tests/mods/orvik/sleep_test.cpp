// Sleeping in beds by night, lying wounded when the health runs out, dead bodies and bones.
#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "engine/effects.hpp"
#include "tests/mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

// Takes bots through the two ways they come to lie down: struck down by damage, and asleep at
// night. Damage goes through punchdmg, which leaves a `dying` record, a `dead` body or no object
// at all; dying then counts the record down until the bot gets up or becomes a body that ends in
// bones. The sleep call looks for a bed, and a later call settles the bot there once the path has
// been walked. The helpers share `obj`: fresh sets it and hurt strikes it, so a test that needs
// several bots removes each one before making the next.
class SleepTest : public OrvikTest {
protected:
    void SetUp() override {
        OrvikTest::SetUp();
        // Bones are only counted here, so a test sees how often they were asked for without any
        // being put into the world.
        o->spawnbones = [this](Bot&) { ++bones; };
        engine::NodeDef bed;
        bed.name = "t:bed";
        bed.paramtype2 = "facedir";
        game.registry().register_node(bed);
        engine::NodeDef embers;
        embers.name = "t:embers";
        embers.walkable = false;
        embers.groups = {{"igniter", 2}};
        game.registry().register_node(embers);
        o->beds = {"t:bed"};
    }
    Bot& fresh(const std::string& entity = "orvik:bot") {
        obj = add(entity);
        Bot& b = bot(obj);
        b.object.set_velocity({0, 0, 0});
        return b;
    }
    // Kills the bot by a punch of its own, as harm without an attacker does.
    void hurt(double damage) {
        // punchdmg may remove the bot while it is still working on it; the scope keeps the entity
        // alive until the call has returned.
        engine::Objects::CallbackScope scope(game.objects());
        o->punchdmg(obj, damage);
    }
    // Calls `sleep` until the bot acts: an awake bot goes on only now and then.
    bool sleep_until(Bot& b, const std::function<bool()>& done, int calls = 300) {
        for (int i = 0; i < calls; ++i) {
            o->sleep(b, 0);
            // The condition is looked at after every single call, so the caller finds the state
            // just as that call left it. One call more would already lower a fresh sleeptimer from
            // 10 to 9.
            if (done()) return true;
        }
        // Tests of something that must not happen rely on this result: the bot had all its calls
        // and did not act in any of them.
        return false;
    }
    // A bed at (3, 1, 0), its spot above.
    const Vec3 kBed{3, kGround + 1, 0};
    const Vec3 kSpot = kBed + Vec3(0, 1, 0);
    ObjectRef obj;
    int bones = 0;
};

TEST_F(SleepTest, FallingWoundedStartsTheRecordFromTheHealthLeft) {
    kind({.name = "big", .hp = 200});
    kind({.name = "whole", .drop_dead_body = 0});
    kind({.name = "odd", .hp = 15});
    struct Case {
        const char* what;
        std::string entity;
        double damage;  // from full health
        bool exists, wounded, dead;
        // For a bot that falls wounded, step is the maximum plus the health left, less the first
        // tick, and try_ is half the maximum plus the health left. With 24 damage to 20 health, -4
        // is left: step is 20 - 4 - 1 = 15 and try_ is 10 - 4 = 6 before its drift. At -20 the sum
        // is 0, nothing remains to count down, and the bot is dead at once. The wounded bot's hp
        // is set to half the maximum, the dead body's to the whole.
        double step, try_, hp;  // the record after the first dying step
    } cases[] = {
        {"killed at exactly 0", "orvik:bot", 20, true, true, false, 19, 10, 10},
        {"killed at -4", "orvik:bot", 24, true, true, false, 15, 6, 10},
        {"killed at minus its maximum", "orvik:bot", 40, true, false, true, 0, 0, 20},
        {"odd maximum keeps half health exact", "t:odd", 15, true, true, false, 14, 7.5, 7.5},
        {"more than 100 health dies at once", "t:big", 200, false, false, false, 0, 0, 0},
        {"a kind without dead bodies dies at once", "t:whole", 20, false, false, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Bot& b = fresh(c.entity);
        b.inv = {{"default:dirt", 3}};
        hurt(c.damage);
        ASSERT_EQ(obj.valid(), c.exists) << c.what;
        // Once the object is gone its entity is gone too, so `b` must not be read any more.
        if (!c.exists) continue;
        EXPECT_TRUE(b.inv.empty()) << c.what;
        EXPECT_EQ(b.talking, 0) << c.what;
        EXPECT_EQ(b.anim, "lay") << c.what;
        ASSERT_EQ(bool(b.dying), c.wounded) << c.what;
        EXPECT_EQ(bool(b.dead), c.dead) << c.what;
        EXPECT_DOUBLE_EQ(b.hp, c.hp) << c.what;
        // The object holds whole health only, while the bot keeps the fraction: 7.5 in `b.hp`
        // shows as 8 on the object.
        EXPECT_EQ(obj.get_hp(), int(std::floor(c.hp + 0.5))) << c.what;
        if (c.wounded) {
            EXPECT_DOUBLE_EQ(b.dying->step, c.step) << c.what;
            EXPECT_NEAR(b.dying->try_, c.try_, 1) << c.what << ": drifts by one at most";
        }
        obj.remove();
    }
}

TEST_F(SleepTest, CountdownEndsInGettingUpOrInADeadBody) {
    kind({.name = "mute", .talking = 0});
    struct Case {
        const char* what;
        std::string entity;
        // The values stay clear of the drift of one: 11 may sink to 10 and must still get up, 8
        // may rise to 9 and must still die. The row with hp 7 has the same try_ as the first, so
        // the health lost alone decides it.
        double try_, hp;  // at the last tick of the countdown
        bool up;
    } cases[] = {
        {"score high enough whatever the drift", "orvik:bot", 11, 10, true},
        {"score too low whatever the drift", "orvik:bot", 8, 10, false},
        {"damage taken meanwhile lowers the score", "orvik:bot", 11, 7, false},
        {"a bot that never talked stays silent", "t:mute", 11, 10, true},
    };
    for (const Case& c : cases) {
        Bot& b = fresh(c.entity);
        // Read before the blow, because falling sets `talking` to 0.
        const int talked = b.talking;
        hurt(20);
        ASSERT_TRUE(b.dying) << c.what;
        // A step of 1 makes the next call the last of the countdown, so the verdict falls in that
        // call.
        b.dying = Dying{1, c.try_};
        b.hp = c.hp;
        EXPECT_TRUE(o->dying(b, 0)) << c.what;
        EXPECT_FALSE(b.dying) << c.what;
        if (c.up) {
            EXPECT_FALSE(b.dead) << c.what;
            EXPECT_GE(b.hp, 1) << c.what;
            // The health after getting up varies between runs, so only its range is fixed.
            EXPECT_LE(b.hp, 5) << c.what;
            EXPECT_EQ(obj.get_hp(), int(b.hp)) << c.what;
            EXPECT_EQ(b.talking, talked) << c.what;
            EXPECT_EQ(b.type, "npc") << c.what;
        } else {
            ASSERT_TRUE(b.dead) << c.what;
            EXPECT_EQ(*b.dead, 19) << c.what;
            // A body loses its kind's type, name colour and speech, which a revival has to bring
            // back.
            EXPECT_EQ(b.type, "") << c.what;
            EXPECT_EQ(b.namecolor, "") << c.what;
            EXPECT_EQ(b.talking, 0) << c.what;
            EXPECT_EQ(obj.get_hp(), 20) << c.what;
        }
        obj.remove();
    }
}

TEST_F(SleepTest, WoundedBotPunchedToZeroBecomesADeadBody) {
    Bot& b = fresh();
    hurt(20);
    ASSERT_TRUE(b.dying);
    // The fall left the bot with 10 health, so 9 leaves 1 and the next point ends it. Reaching 0
    // while wounded does not start a second countdown.
    hurt(9);
    EXPECT_TRUE(b.dying) << "still above 0";
    EXPECT_DOUBLE_EQ(b.hp, 1);
    hurt(1);
    EXPECT_FALSE(b.dying);
    ASSERT_TRUE(b.dead);
    EXPECT_TRUE(obj.valid());
    // A dead body counts as having 0 health here, even though its object is given full health when
    // the countdown ends in death.
    EXPECT_EQ(Orvik::gethp(obj), 0);
}

// The tick's first row: 20 ticks of lying dead, then bones and removal; smoke on an igniter.
TEST_F(SleepTest, DeadBodyLeavesBonesTwentyTicksLater) {
    for (const bool igniter : {false, true}) {
        lay_ground();
        if (igniter) game.map().set_node({0, kGround + 1, 0}, engine::Node{"t:embers"});
        // Journal and bone count start empty in each pass, so the second pass does not count what
        // the first one left.
        game.effects().clear_journal();
        bones = 0;
        fresh();
        hurt(40);
        ASSERT_TRUE(bot(obj).dead);
        int ticks = 0;
        // The limit of 30 turns a body that never goes away into a wrong count instead of an
        // endless loop.
        for (; ticks < 30 && obj.valid(); ++ticks)
            for (int i = 0; i < 3; ++i) game.step(0.35);  // one tick: a little more than 1 s
        EXPECT_EQ(ticks, 20) << igniter;
        EXPECT_EQ(bones, 1) << igniter;
        ASSERT_EQ(game.effects().journal_count("spawner", "default_item_smoke.png"), igniter ? 1u : 0u);
        if (!igniter) continue;
        for (const engine::Effect& e : game.effects().journal()) {
            if (e.kind != "spawner") continue;
            EXPECT_EQ(e.pos, Vec3(0, kGround + 1, 0));
            const engine::ParticleSpawnerDef* def = game.effects().spawner(e.id);
            ASSERT_NE(def, nullptr) << "lasts 0.2 s";
            EXPECT_EQ(def->amount, 10);
            EXPECT_EQ(def->minpos, Vec3(-1, kGround + 1, -1));
            EXPECT_EQ(def->maxpos, Vec3(1, kGround + 1, 1));
            EXPECT_TRUE(def->collisiondetection);
        }
    }
}

TEST_F(SleepTest, TalkingComesBackAfterARestoreAndASecondFall) {
    // Saved while lying wounded: the restored bot lies silent and talks again once up.
    Bot& b = fresh();
    hurt(20);
    const std::string saved = b.get_staticdata();
    obj.remove();
    obj = add("orvik:bot", {0, kGround + 1.5, 0}, saved);
    Bot& back = bot(obj);
    ASSERT_TRUE(back.dying);
    // A step well above 1 keeps the countdown running through the next call, so the silence is
    // seen while the bot still lies there.
    back.dying->step = 5;
    o->dying(back, 0);
    EXPECT_EQ(back.talking, 0);
    // 30 lies so far above what is needed that the drift cannot keep the bot down.
    back.dying = Dying{1, 30};
    o->dying(back, 0);
    // The bot was saved with `talking` at 0, so the 1 can only come from the value kept aside at
    // the fall.
    EXPECT_EQ(back.talking, 1);

    // Struck down again while lying: the first fall's record and kept `talking` stay.
    hurt(back.hp);
    ASSERT_TRUE(back.dying);
    const Dying first = *back.dying;
    // The 1 reports a fall. With a record already there it changes nothing and does not even count
    // a tick; noting `talking` anew would note the 0 of the lying bot and leave it silent for
    // good.
    EXPECT_TRUE(o->dying(back, 1));
    EXPECT_DOUBLE_EQ(back.dying->step, first.step);
    back.dying = Dying{1, 30};
    o->dying(back, 0);
    EXPECT_EQ(back.talking, 1);
}

TEST_F(SleepTest, RevivedDeadBodyIsItsKindsBotAgain) {
    Bot& b = fresh();
    const std::string colour = b.namecolor;
    hurt(40);
    ASSERT_TRUE(b.dead);
    // What the reviving gift does.
    b.dead.reset();
    // Step 0 ends the countdown in the next call, and twice the maximum, 40 for this bot, is
    // enough whatever the drift.
    b.dying = Dying{0, 2.0 * b.hp_max};
    EXPECT_TRUE(o->dying(b, 0));
    EXPECT_FALSE(b.dying);
    EXPECT_EQ(b.type, "npc");
    EXPECT_EQ(b.namecolor, colour);
    EXPECT_EQ(b.talking, 1);
}

TEST_F(SleepTest, SleepTimeByTheBotsLight) {
    // A day bot is awake from 0.2 up to but not including 0.8; a night bot sleeps from just after
    // 0.2 up to and including 0.8. At exactly 0.2 both are awake, at exactly 0.8 both sleep. A bot
    // indifferent to light does not sleep at either time tried.
    struct Case {
        int light;
        double t;
        bool sleeps;
    } cases[] = {
        {1, 0.1, true},    {1, 0.2, false},  {1, 0.5, false},  {1, 0.8, true},
        {1, 0.99, true},   {-1, 0.2, false}, {-1, 0.21, true}, {-1, 0.8, true},
        {-1, 0.81, false}, {0, 0.9, false},  {0, 0.5, false},
    };
    Bot& b = fresh();
    for (const Case& c : cases) {
        game.set_time_of_day(c.t);
        b.light = c.light;
        b.sleeping = 1;
        // Without a timer the sleeper looks at the time in the very next call, rather than after
        // ticks left over from the row before.
        b.sleeptimer.reset();
        EXPECT_EQ(o->sleep(b, 0), c.sleeps) << c.light << " at " << c.t;
        EXPECT_EQ(b.sleeping, c.sleeps ? 1 : 0) << c.light << " at " << c.t;
        EXPECT_EQ(b.sleeptimer, c.sleeps ? std::optional<int>(10) : std::nullopt) << c.light << " at " << c.t;
    }
}

TEST_F(SleepTest, ForcedSleepLastsSixtyTicksThenASleeperChecksEveryEleventh) {
    game.set_time_of_day(0.9);
    Bot& b = fresh();
    EXPECT_TRUE(o->sleep(b, 2));
    EXPECT_EQ(b.sleeping, 1);
    EXPECT_EQ(b.anim, "lay");
    EXPECT_EQ(obj.get_velocity(), Vec3(0, -3, 0));
    // The forced sleep set the timer to 60, and each call takes one off.
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(o->sleep(b, 0)) << i;
    EXPECT_EQ(b.sleeptimer, 0);
    EXPECT_TRUE(o->sleep(b, 0)) << "night: sleeps on";
    EXPECT_EQ(b.sleeptimer, 10);
    game.set_time_of_day(0.5);
    // The time of day is looked at only when the timer has run out, so noon goes unnoticed for
    // these ten calls.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(o->sleep(b, 0)) << i;
    EXPECT_EQ(b.sleeping, 1);
    EXPECT_FALSE(o->sleep(b, 0)) << "the eleventh tick wakes it";
    EXPECT_EQ(b.sleeping, 0);
    EXPECT_EQ(b.anim, "stand");
}

TEST_F(SleepTest, OnlyVillagersSleep) {
    kind({.name = "monster", .type = "monster"});
    game.map().set_node(kBed, engine::Node{"t:bed"});
    game.set_time_of_day(0.9);
    Bot& b = fresh("t:monster");
    // With 0 as lowest light the dark no longer rules the bed out, which leaves the bot's type as
    // the reason for the refusal.
    b.lowestlight = 0;
    EXPECT_FALSE(o->sleep(b, 2));
    EXPECT_EQ(b.sleeping, 0);
    EXPECT_FALSE(sleep_until(b, [&b] { return bool(b.bedpath); }));
}

TEST_F(SleepTest, ABedIsFoundInLikedLightUnlessItsSpotIsTaken) {
    game.map().set_node(kBed, engine::Node{"t:bed"});
    game.set_time_of_day(0.9);
    {
        Bot& b = fresh();
        EXPECT_FALSE(sleep_until(b, [&b] { return bool(b.bedpath); })) << "too dark for a day bot";
        // The same bot, bed and hour as before: only the light limit changes, and the bed is
        // accepted.
        b.lowestlight = 0;
        ASSERT_TRUE(sleep_until(b, [&b] { return bool(b.bedpath); }));
        EXPECT_EQ(*b.bedpath, kSpot);
        ASSERT_FALSE(b.path.empty());
        EXPECT_EQ(b.path.back(), kSpot);
        obj.remove();
    }
    // A sleeper on the bed, then a player on it.
    ObjectRef sleeper = add("orvik:bot", kSpot);
    bot(sleeper).sleeping = 1;
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            // The sleeper has to go first, or it would still be what blocks the bed in the
            // player's round.
            sleeper.remove();
            player().set_pos(kSpot);
        }
        Bot& b = fresh();
        b.lowestlight = 0;
        EXPECT_FALSE(sleep_until(b, [&b] { return bool(b.bedpath); })) << round;
        obj.remove();
    }
}

TEST_F(SleepTest, ArrivingLiesDownOnTheBedOrGivesUpATakenOne) {
    game.map().set_node(kBed, engine::Node{"t:bed", 0, 1});
    game.set_time_of_day(0.9);
    for (const bool taken : {false, true}) {
        Bot& b = fresh();
        b.lowestlight = 0;
        ASSERT_TRUE(sleep_until(b, [&b] { return bool(b.bedpath); }));
        // Walked to the end, as the environment step does for idle bots.
        for (int i = 0; i < 100 && !b.path.empty(); ++i) {
            // `pathn` counts from 1, and it may already lie past the last point while the path is
            // not yet cleared; path then has to run once more to end it.
            if (size_t(b.pathn) <= b.path.size())
                obj.set_pos(b.path[size_t(b.pathn) - 1] + Vec3(0, b.basey, 0));
            o->path(b);
        }
        // The bed was free when it was chosen, so only a second look on arrival can notice the
        // player.
        if (taken) player().set_pos(kSpot);
        // `bedpath` is cleared in both outcomes, so it only tells that the arrival was dealt with;
        // `sleeping` tells how.
        ASSERT_TRUE(sleep_until(
            b, [&b] { return !b.bedpath; }, 100));
        EXPECT_EQ(b.sleeping, taken ? 0 : 1) << taken;
        if (!taken) {
            EXPECT_EQ(b.sleeptimer, 10);
            EXPECT_EQ(b.anim, "lay");
            EXPECT_EQ(obj.get_pos(), Vec3(kSpot.x + 0.5, kSpot.y, kSpot.z)) << "lies along a bed facing +x";
        }
        obj.remove();
    }
}

TEST_F(SleepTest, SettlingFollowsTheBedsFacing) {
    struct Case {
        int param2;
        // The bot is moved half a node from the spot and, in the first three rows, turned to face
        // away from that shift: param2 1 moves it towards +x while yaw pi/2 looks along -x. The
        // value 7 gives the same result as 2.
        Vec3 offset;
        double yaw;
    } cases[] = {
        {0, {0, 0, 0.5}, std::numbers::pi},
        {1, {0.5, 0, 0}, std::numbers::pi / 2},
        {2, {0, 0, -0.5}, 0},
        {3, {-0.5, 0, 0}, std::numbers::pi + 1.5},
        {7, {0, 0, -0.5}, 0},
    };
    Bot& b = fresh();
    for (const Case& c : cases) {
        game.map().set_node(kBed, engine::Node{"t:bed", 0, uint8_t(c.param2)});
        // Starting off the centre shows that the final place is worked out from the bed's spot and
        // not added to where the bot stood.
        obj.set_pos(kSpot + Vec3(0.2, 0, -0.1));
        // Settling reports false although it moves and turns the bot, so the result says nothing
        // about whether it worked.
        EXPECT_FALSE(o->sleep(b, 1)) << c.param2;
        EXPECT_EQ(obj.get_pos(), kSpot + c.offset) << c.param2;
        EXPECT_NEAR(obj.get_yaw().value_or(-1), c.yaw, 1e-9) << c.param2;
    }
}

}  // namespace
}  // namespace orvik::test
