// Fighting: cooling, punch odds by temper, close combat against falling targets, killing, calling
// for help, running away when hurt, dodges and pits, chasing out of view; and the bots' punch.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/map.hpp"
#include "mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

// The bot stands at (0, 1.5, 0) facing +z; its target stands 2 in front of it.
class FightTest : public OrvikTest {
protected:
    ObjectRef obj;
    // Points at the bot behind obj, so it is usable only while that object exists.
    Bot* b = nullptr;
    std::vector<std::string> said;
    // Counts of hook calls: help, flight, close-combat ticks and landed punches. Nothing resets
    // them between cases, so a test with several cases clears those it reads.
    int helps = 0, flees = 0, fightings = 0, punchings = 0;
    std::vector<Vec3> dug;

    void SetUp() override {
        OrvikTest::SetUp();
        // The hooks that would speak, call others, flee or dig are replaced by recorders, which
        // leaves the fight's own decisions as the only thing under test. The digging one reports
        // success but leaves the node in place.
        o->sayrnd = [this](Bot&, const std::string& key, const std::string&, bool) {
            said.push_back(key);
            return true;
        };
        o->searchhelp = [this](Bot&) { return ++helps, true; };
        o->fly = [this](Bot&) { return ++flees, true; };
        o->dig = [this](Bot&, Vec3 p) {
            dug.push_back(p);
            return DigResult::Dug;
        };
        obj = add();
        b = &bot(obj);
        // Both return false, which lets the fight carry on with its own step: punches still do
        // damage although on_punching ran first.
        b->on_fighting = [this](Bot&, ObjectRef) { return ++fightings, false; };
        b->on_punching = [this](Bot&, ObjectRef) { return ++punchings, false; };
        place_bot();
    }
    // A tick may turn the bot or set it moving, so loops call this before each one. Temper, path
    // and hit points are left as they are.
    void place_bot() {
        obj.set_pos({0, kGround + 1.5, 0});
        obj.set_velocity({0, 0, 0});
        obj.set_yaw(0);
    }
    // Moves the one default player and returns its object. A reference from an earlier call
    // therefore follows the move, and damage done in one case is still there in the next.
    ObjectRef target(Vec3 at = {0, kGround + 0.5, 2}) {
        engine::Player& p = player();
        p.set_pos(at);
        return p.object();
    }
    // Starts a fight against `enemy` with the temper before this tick's cooling.
    void against(ObjectRef enemy, double temper) {
        b->fight = enemy;
        b->temper = temper;
        // Sight and path are cleared so that no chase from an earlier tick steers this one.
        // fight_hp and backup are not touched; a test that depends on them sets them itself.
        b->seen = false;
        b->path.clear();
    }
};

TEST_F(FightTest, PunchLandsOneInFloorOfSixMinusTemper) {
    b->smartfight = 0;
    b->dmg = 0;  // the target is not hurt: every tick is a fresh close-combat tick
    const ObjectRef enemy = target();
    struct Case {
        double temper;  // before cooling
        // Cooling by 0.02 comes before the draw: 2 becomes 1.98, 6 - 1.98 is 4.02, and the floor
        // gives one in 4. Likewise 3.5 becomes 3.48, then 2.52, so one in 2; and 5 gives 1.02, so
        // every tick lands.
        int one_in;
    } cases[] = {{2, 4}, {5, 1}, {4.5, 1}, {3.5, 2}, {1.5, 4}, {1.02, 5}};
    // At one in 2 the rate over 2000 ticks has a standard deviation of about 0.011, so the
    // tolerance of 0.04 is more than three of them. It is still less than the 0.05 between one in
    // 4 and one in 5.
    constexpr int kTicks = 2000;
    for (const Case& c : cases) {
        punchings = 0;
        for (int i = 0; i < kTicks; ++i) {
            place_bot();
            // Temper is set again on each pass; otherwise 2000 coolings would change the odds
            // being measured.
            against(enemy, c.temper);
            ASSERT_TRUE(o->fight(*b));
        }
        EXPECT_DOUBLE_EQ(b->time, 0.2) << "close combat thinks every 0.2 s";
        const double rate = double(punchings) / kTicks;
        // With one outcome in the draw there is no chance involved, so the count must match
        // exactly.
        if (c.one_in == 1)
            EXPECT_EQ(punchings, kTicks) << c.temper;
        else
            EXPECT_NEAR(rate, 1.0 / c.one_in, 0.04) << c.temper;
    }
    against(enemy, 2);
    o->fight(*b);
    EXPECT_DOUBLE_EQ(b->temper, 1.98);
}

TEST_F(FightTest, TargetFallingFastIsFoughtBeyondReach) {
    b->smartfight = 0;
    ObjectRef other = add("orvik:bot", {0, kGround + 1.5, 8});
    // The target is 8 away, where a bot normally has to approach. The limit itself counts as
    // falling fast: -2 is fought on the spot, -1.9 is not.
    struct Case {
        double vy;
        bool close;
    } cases[] = {{-3, true}, {-2, true}, {-1.9, false}, {0, false}};
    for (const Case& c : cases) {
        fightings = 0;
        place_bot();
        other.set_velocity({0, c.vy, 0});
        against(other, 5);
        EXPECT_TRUE(o->fight(*b)) << c.vy;
        EXPECT_EQ(fightings, c.close ? 1 : 0) << c.vy;
        EXPECT_DOUBLE_EQ(b->time, c.close ? 0.2 : 1) << c.vy;
        const Vec3 v = obj.get_velocity().value_or(Vec3{});
        // Only horizontal speed is compared, so vertical motion cannot blur standing still against
        // approaching.
        EXPECT_NEAR(std::hypot(v.x, v.z), c.close ? 0 : 4, 1e-9) << "approaches at speed 2: " << c.vy;
    }
}

TEST_F(FightTest, KillingEndsTheFightAndForgetsTheTarget) {
    // More than a target's full health, so that the first punch kills. With temper 5 that punch is
    // certain, and one tick is enough.
    b->dmg = 100;
    kind({.name = "victim", .drop_dead_body = 0});
    struct Case {
        const char* what;
        bool player;
    } cases[] = {{"a player, who stays dead", true}, {"a bot", false}};
    for (const Case& c : cases) {
        said.clear();
        helps = 0;
        place_bot();
        const ObjectRef enemy = c.player ? target() : add("t:victim", {0, kGround + 1.5, 2});
        const std::string name = Orvik::object_name(enemy);
        b->known[name] = "fight";
        against(enemy, 5);
        // Given values beforehand so that the reset of fight_hp is visible, and with backup at 0 a
        // call for help would still be possible if the kill did not prevent it.
        b->fight_hp = 10;
        b->backup = 0;
        EXPECT_TRUE(o->fight(*b)) << c.what;
        EXPECT_FALSE(b->known.contains(name)) << c.what;
        EXPECT_FALSE(b->fight.valid()) << c.what;
        EXPECT_FALSE(b->fight_hp) << c.what;
        EXPECT_DOUBLE_EQ(b->time, b->otime) << c.what;
        EXPECT_EQ(said, std::vector<std::string>{"got you"}) << c.what;
        EXPECT_EQ(helps, 0) << "a kill calls nobody: " << c.what;
    }
}

TEST_F(FightTest, FirstPunchThatDoesNotKillCallsForHelpOnce) {
    const ObjectRef enemy = target();
    against(enemy, 5);
    for (int i = 0; i < 4; ++i) {
        place_bot();
        // Put back to 5 so that cooling never makes a punch uncertain: all four must land, each
        // taking 1 from the player's 20, which leaves 16.
        b->temper = 5;
        EXPECT_TRUE(o->fight(*b));
    }
    EXPECT_EQ(punchings, 4);
    EXPECT_EQ(helps, 1);
    EXPECT_EQ(b->backup, 1);
    EXPECT_EQ(player().get_hp(), 16);
    EXPECT_TRUE(b->fight == enemy);
}

TEST_F(FightTest, RunsAwayBelowHalfTheHealthOfItsFirstFightingTick) {
    struct Case {
        const char* what;
        int escape, leader;
        bool runs;
    } cases[] = {{"a bot that escapes", 1, 0, true}, {"a leader", 1, 1, true}, {"a bot that never escapes", 0, 0, false}};
    const ObjectRef enemy = target();
    ObjectRef fighting_during_call;
    // Replaces the fixture's counter to record whom the bot is fighting at the moment it calls. A
    // leader still has its enemy set then, while another bot has already dropped it.
    o->searchhelp = [&](Bot& self) {
        fighting_during_call = self.fight;
        return ++helps, true;
    };
    for (const Case& c : cases) {
        b->escape = c.escape;
        b->leader = c.leader;
        // Half the health is noted only on the first tick of a fight, so the note of the case
        // before must go. The forgotten acquaintance and flight target would otherwise also pass
        // the later checks.
        b->fight_hp.reset();
        b->known.clear();
        b->fly = {};
        // Health is held both by the object and by the bot, and the test sets the two together.
        // Starting from 20 the limit becomes 10, and the later 9 is below it.
        obj.set_hp(20);
        b->hp = 20;
        place_bot();
        against(enemy, 5);
        o->fight(*b);
        ASSERT_EQ(b->fight_hp, 10) << c.what;
        // Hurt to 9 after the first tick: the enemy it calls help against is still named.
        obj.set_hp(9);
        b->hp = 9;
        // The first tick's punch may already have called for help, so counting starts again here
        // and the one call expected below belongs to the flight.
        helps = flees = 0;
        place_bot();
        b->temper = 5;
        EXPECT_TRUE(o->fight(*b)) << c.what;
        if (!c.runs) {
            EXPECT_TRUE(b->fight == enemy) << c.what;
            EXPECT_EQ(flees, 0) << c.what;
            continue;
        }
        EXPECT_TRUE(b->fly == enemy) << c.what;
        EXPECT_FALSE(b->fight.valid()) << c.what;
        EXPECT_DOUBLE_EQ(b->temper, -0.3) << c.what;
        EXPECT_EQ(b->known["ann"], "fly") << c.what;
        EXPECT_FALSE(b->fight_hp) << c.what;
        EXPECT_EQ(flees, 1) << c.what;
        EXPECT_EQ(helps, 1) << c.what;
        EXPECT_EQ(fighting_during_call.valid(), c.leader == 1) << "a leader's team is sent at its enemy: " << c.what;
    }
}

TEST_F(FightTest, TemperCoolsEvenWhenTheBotDoesNotFight) {
    const ObjectRef enemy = target();
    struct Case {
        const char* what;
        int fighting;
        bool with_target;
        double temper, after;
        bool fight_kept;
    } cases[] = {
        {"not fighting: cools, never attacks", 0, true, 2, 1.98, true},
        {"not fighting: cooled off, the fight ends", 0, true, 0.01, 0, false},
        {"fighting: cooled off, the fight ends", 1, true, 0.02, 0, false},
        {"no target to be angry at", 1, false, 2, 0, false},
    };
    for (const Case& c : cases) {
        fightings = 0;
        b->fighting = c.fighting;
        place_bot();
        against(c.with_target ? enemy : ObjectRef(), c.temper);
        // Both are set away from their resting values, so that an ended fight shows itself by
        // resetting them and a kept one by leaving them alone.
        b->backup = 1;
        b->time = 0.2;
        const bool used = o->fight(*b);
        EXPECT_NEAR(b->temper, c.after, 1e-12) << c.what;
        EXPECT_EQ(b->fight.valid(), c.fight_kept) << c.what;
        EXPECT_EQ(fightings, 0) << c.what;
        EXPECT_TRUE(c.fighting == 1 || !used) << "a bot that does not fight uses no tick: " << c.what;
        EXPECT_EQ(b->backup, c.fight_kept ? 1 : 0) << c.what;
        EXPECT_DOUBLE_EQ(b->time, c.fight_kept ? 0.2 : b->otime) << c.what;
    }
}

TEST_F(FightTest, MissesDodgeAndDigPitsOnlyOverAHollow) {
    b->dmg = 0;
    // Ahead of a bot turned to yaw 2, so that the dodge's turn is drawn from 1, 2 and 3.
    const ObjectRef enemy = target({-2, kGround + 0.5, -1});
    // The two nodes under the target's feet. The upper is dug only when the lower is air, since
    // otherwise removing it would leave a hole just one deep.
    const Vec3 upper{-2, kGround - 1, -1}, lower{-2, kGround - 2, -1};
    for (bool hollow : {false, true}) {
        ASSERT_TRUE(game.map().set_node(lower, engine::Node{hollow ? "air" : "default:dirt"}));
        dug.clear();
        int dodges = 0, misses = 0;
        for (int i = 0; i < 300; ++i) {
            place_bot();
            obj.set_yaw(2);
            punchings = 0;
            against(enemy, 2);
            o->fight(*b);
            // Temper 2 lands about one punch in 4, so roughly 225 of the 300 ticks are misses. The
            // others are skipped, as the dodge belongs to a miss.
            if (punchings) continue;
            ++misses;
            const Vec3 v = obj.get_velocity().value_or(Vec3{});
            const double yaw = *obj.get_yaw();
            EXPECT_TRUE(yaw == 1 || yaw == 2 || yaw == 3) << yaw;
            if (std::hypot(v.x, v.z) > 0) ++dodges;
        }
        EXPECT_EQ(dodges, misses) << "every miss of an angry bot dodges";
        EXPECT_EQ(dug.empty(), !hollow);
        for (const Vec3& p : dug) EXPECT_EQ(p, upper);
    }
}

TEST_F(FightTest, ChasesOutOfViewByPathAndGivesUpBeyondSight) {
    // Behind the bot: out of view, so a path is planned to it.
    const ObjectRef enemy = target({0, kGround + 0.5, -6});
    against(enemy, 5);
    EXPECT_TRUE(o->fight(*b));
    EXPECT_FALSE(b->path.empty());
    EXPECT_EQ(b->path_owner, "fight");
    EXPECT_FALSE(b->seen);
    // Walked while it lasts; in sight and near, it is given up two points on.
    b->temper = 5;
    // Read before the tick, because the waiting point is counted from where the bot was on its
    // path then.
    const int pathn = b->pathn;
    EXPECT_TRUE(o->fight(*b));
    EXPECT_EQ(b->pathwait, pathn + 2);
    // Reached: the path is left and the bot fights where it stands, the target now in front.
    place_bot();
    target({0, kGround + 0.5, 3});
    // Stands for having walked to the waiting point without running the movement. The next tick
    // must then drop the path and return to the 0.2 s rhythm of close combat.
    b->pathn = *b->pathwait;
    b->temper = 5;
    EXPECT_TRUE(o->fight(*b));
    EXPECT_FALSE(b->pathwait);
    EXPECT_TRUE(b->path.empty());
    EXPECT_DOUBLE_EQ(b->time, 0.2);

    b->path.clear();
    place_bot();
    // At 20 the target is beyond sight. The tick still counts as used, but it clears the fight,
    // the temper and the backup mark.
    target({0, kGround + 0.5, 20});
    against(enemy, 5);
    b->backup = 1;
    EXPECT_TRUE(o->fight(*b));
    EXPECT_FALSE(b->fight.valid());
    EXPECT_EQ(b->temper, 0);
    EXPECT_EQ(b->backup, 0);
}

TEST_F(FightTest, ToolIsUsedWhileChasingAndInReachAsTheKindSays) {
    int uses = 0;
    o->use = [&uses](Bot&) { return ++uses, true; };
    // With a chance of 1 the tool's use is not left to luck, so the expected counts are exact.
    b->tool_chance = 1;
    struct Case {
        const char* what;
        double z;  // where the target stands
        int tool_see, tool_near;
        int uses, hurt;
    } cases[] = {
        {"chasing, tool_see", 8, 1, 0, 1, 0},
        {"chasing, no tool_see", 8, 0, 1, 0, 0},
        {"in reach, tool_near: the tool instead of the fist", 2, 0, 1, 1, 0},
        {"in reach, no tool_near", 2, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        uses = 0;
        place_bot();
        b->tool_see = c.tool_see;
        b->tool_near = c.tool_near;
        const ObjectRef enemy = target({0, kGround + 0.5, c.z});
        // Read for each case, because the player is shared and keeps earlier damage.
        const int before = player().get_hp();
        against(enemy, 5);
        EXPECT_TRUE(o->fight(*b)) << c.what;
        EXPECT_EQ(uses, c.uses) << c.what;
        EXPECT_EQ(before - player().get_hp(), c.hurt) << c.what;
    }
}

TEST_F(FightTest, PunchHurtsObjectsAndRemovesDroppedItems) {
    const ObjectRef item = game.objects().add_item({0, kGround + 1, 1}, engine::ItemStack("default:dirt"));
    ASSERT_TRUE(item.valid());
    // An item is removed, yet the result is false, just as for an empty reference; a false result
    // does not mean that nothing happened.
    EXPECT_FALSE(o->punch(*b, item, 1));
    EXPECT_FALSE(item.valid());

    EXPECT_FALSE(o->punch(*b, ObjectRef(), 1));

    ObjectRef other = add("orvik:bot", {0, kGround + 1.5, 2});
    EXPECT_TRUE(o->punch(*b, other, 3));
    EXPECT_EQ(other.get_hp(), 17);
    EXPECT_TRUE(bot(other).fight == obj) << "the punched bot fights back";
    EXPECT_TRUE(o->punch(*b, other, std::nan(""))) << "a damage that is not a number hits with 0";
    EXPECT_EQ(other.get_hp(), 17);

    // A bot whose own health is gone still punches, and says so.
    obj.set_hp(0);
    // The blow lands, 17 to 16, and the result is still false: here it reflects the puncher's own
    // health, not the hit.
    EXPECT_FALSE(o->punch(*b, other, 1));
    EXPECT_EQ(other.get_hp(), 16);
}

}  // namespace
}  // namespace orvik::test
