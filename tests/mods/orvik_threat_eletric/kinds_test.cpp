// The terminators' armour, death, reload, steps and punches.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/players.hpp"
#include "tests/mods/orvik_threat_eletric/eletric_fixture.hpp"

namespace orvik_threat_eletric::test {
namespace {

using EletricArmourTest = EletricTest;

// Each kind is punched for 4, once by a player and once by a dummy of team "nuke", the
// terminators' own. The hit points are compared before any step runs, so the hit is undone within
// the punch itself, while the shock that strikes back is given 3 seconds to show.
TEST_F(EletricArmourTest, WeakHitsAreUndoneAndStruckBackUnlessByTheTeam) {
    struct Case {
        const char* kind;
        const char* puncher_team;  // "": a player
        bool shocked;
    };
    for (const Case& c : {Case{kTerminator, "", true}, Case{kTerminator3, "", true}, Case{kTerminator2, "", true},
                          Case{kTerminator, "nuke", false},
                          Case{kTerminator3, "nuke", false}, Case{kTerminator2, "nuke", false}}) {
        SCOPED_TRACE(std::string(c.kind) + " punched by " + (*c.puncher_team ? c.puncher_team : "a player"));
        Bot& b = terminator(c.kind);
        ObjectRef puncher = *c.puncher_team ? dummy(kAt + Vec3(2, 0, 0), c.puncher_team) : player().object();
        // The effects journal keeps growing over the cases, so each one compares with its own
        // starting count.
        const size_t before = zaps();
        punch(b.object, puncher, 4);
        EXPECT_EQ(b.object.get_hp(), 200);
        EXPECT_DOUBLE_EQ(b.hp, 200);
        run(3);
        EXPECT_EQ(zaps() > before, c.shocked);
        if (c.shocked) {
            // A puncher whose hit points can't be read counts as unhurt at 20, which fails the
            // check instead of passing it.
            EXPECT_LT(puncher.get_hp().value_or(20), 20);
        }
        b.object.remove();
        if (!puncher.is_player()) puncher.remove();
        // Back to full health, or the next player case would find the player below 20 without any
        // shock.
        player().set_hp(20);
        run(0.1);
    }
}

TEST_F(EletricArmourTest, AStrongHitLowersTheArmourRecord) {
    Bot& b = terminator(kTerminator);
    // A team mate punches, so no shock is struck back and only the armour's own sparks are in
    // play. These are journalled under the plain texture name, which zaps() does not count.
    ObjectRef mate = dummy(kAt + Vec3(2, 0, 0), "nuke");
    punch(b.object, mate, 10);
    EXPECT_EQ(b.object.get_hp(), 190);
    // hp2 is the record that a weak hit is undone to. It has to follow each strong hit down: if it
    // stayed at 200, the weak hit below would heal the bot by 10.
    EXPECT_DOUBLE_EQ(fields(b).hp2, 190);
    EXPECT_EQ(journal("spawner", orvik_electric::kSparkTexture), 1u);
    // The next weak hit is undone back to the hit points after the strong one.
    punch(b.object, mate, 4);
    EXPECT_EQ(b.object.get_hp(), 190);
    EXPECT_DOUBLE_EQ(fields(b).hp2, 190);
    EXPECT_EQ(journal("spawner", orvik_electric::kSparkTexture), 1u);
    // 5 is already strong.
    punch(b.object, mate, 5);
    EXPECT_EQ(b.object.get_hp(), 185);
    EXPECT_DOUBLE_EQ(fields(b).hp2, 185);
    EXPECT_EQ(journal("spawner", orvik_electric::kSparkTexture), 2u);
}

TEST_F(EletricArmourTest, ABotWeaklyHittingTheLightningTerminatorFallsAndIsHurt) {
    struct Case {
        int hp;
        int drop_dead_body;
        bool falls;
        int hp_after;  // before the shock
    };
    // A bot that falls lies at half its health, then takes 15.
    for (const Case& c : {Case{100, 1, true, 35}, Case{150, 1, false, 135}, Case{60, 0, false, 45}}) {
        SCOPED_TRACE(c.hp);
        // Health and flag are both in the name, so each case registers a kind of its own, such as
        // "t:tough100_1".
        const std::string name = "tough" + std::to_string(c.hp) + "_" + std::to_string(c.drop_dead_body);
        kind(orvik::BotDef{.name = name, .hp = c.hp, .drop_dead_body = c.drop_dead_body});
        ObjectRef attacker = add("t:" + name, kAt + Vec3(2, 0, 0));
        Bot& a = bot(attacker);
        a.controlled = 1;
        Bot& b = terminator(kTerminator2);
        const size_t before = zaps();
        punch(b.object, attacker, 3);
        EXPECT_EQ(b.object.get_hp(), 200);
        EXPECT_EQ(a.dying.has_value(), c.falls);
        // Read before any step, as the shock that follows would lower the hit points further.
        EXPECT_EQ(attacker.get_hp(), c.hp_after);
        run(3);
        EXPECT_GT(zaps(), before);
        b.object.remove();
        attacker.remove();
        run(0.1);
    }
}

using EletricDeathTest = EletricTest;

TEST_F(EletricDeathTest, DeathBlastsOnceByKindAndLeavesTheLoot) {
    struct Case {
        const char* kind;
        const char* weapon;
        bool reaches_ten;  // radius 10 reaches a target 10 away, radius 2 does not
    };
    // A target 10 away from a blast of radius 10 loses 8 * 10 / 10 = 8 and is left with 992.
    // Radius 2 reaches only 2 * 2 = 4, so the same target keeps its 1000.
    for (const Case& c : {Case{kTerminator3, kStungun, false}, Case{kTerminator, kCore, true},
                          Case{kTerminator2, kCore2, true}}) {
        SCOPED_TRACE(c.kind);
        Bot& b = terminator(c.kind);
        // The kill removes the entity, after which b must not be touched, so the handle is copied
        // out first.
        ObjectRef self = b.object;
        ObjectRef far = dummy(kAt + Vec3(10, 0, 0));
        const size_t debris = journal("spawner", "default_steel_block.png");
        const size_t booms = journal("sound", kBlastSound);
        // The killer stands beyond the blast.
        player().set_pos(kAt + Vec3(-25, -1, 0));
        // 300 is more than the 200 hit points, so one punch kills. At 25 away the player is
        // outside even the larger blast, which ends at 2 * 10 = 20.
        punch(self, player().object(), 300);
        EXPECT_FALSE(self.valid());
        EXPECT_EQ(journal("spawner", "default_steel_block.png"), debris + 1);
        EXPECT_EQ(journal("sound", kBlastSound), booms + 1);
        EXPECT_EQ(far.get_hp(), c.reaches_ten ? 992 : 1000);
        // The loot lies where it fell, under no clump of its own.
        run(5);
        int steel = 0, weapons = 0;
        // Counts are summed over stacks, so it makes no difference whether the four ingots lie
        // together or apart. items() returns a list of its own, which lets the loop remove objects
        // while it walks.
        for (ObjectRef item : items()) {
            const engine::ItemStack stack(item.field("itemstring").as_string());
            if (stack.name == "default:steel_ingot") steel += stack.count;
            if (stack.name == c.weapon) weapons += stack.count;
            item.remove();
        }
        EXPECT_EQ(steel, 4);
        EXPECT_EQ(weapons, 1);
        far.remove();
        player().set_hp(20);
        run(0.5);
    }
}

TEST_F(EletricDeathTest, ReloadTakesTheArmourRecordAgain) {
    for (const char* kind : {kTerminator3, kTerminator2}) {
        SCOPED_TRACE(kind);
        Bot& b = terminator(kind);
        punch(b.object, dummy(kAt + Vec3(3, 0, 0), "nuke"), 30);
        ASSERT_EQ(b.object.get_hp(), 170);
        // The saved state is taken while the bot still exists; the new entity below is built from
        // this string alone.
        const std::string data = b.get_staticdata();
        b.object.remove();
        run(0.1);
        ObjectRef again = add(entity(kind), kAt, data);
        ASSERT_TRUE(again.valid());
        Bot& r = bot(again);
        EXPECT_EQ(r.old, 1);
        EXPECT_EQ(again.get_hp(), 170);
        // The record starts from the restored 170 and not from hp_max. With 200 in it, the weak
        // hit below would give back 30 hit points too many.
        EXPECT_DOUBLE_EQ(fields(r).hp2, 170);
        EXPECT_FALSE(fields(r).exx);
        // Compared as strings, since comparing two character pointers would compare addresses.
        // Speed differs by kind and must survive the reload as well.
        EXPECT_DOUBLE_EQ(r.move.speed, std::string(kind) == kTerminator3 ? 4 : 1);
        // The record holds: a weak hit is undone to it.
        r.controlled = 1;
        punch(again, dummy(kAt + Vec3(3, 0, 0), "nuke"), 2);
        EXPECT_EQ(again.get_hp(), 170);
        again.remove();
        run(0.1);
    }
}

using EletricStepTest = EletricTest;

TEST_F(EletricStepTest, TheStungunTerminatorJumpsNextToWhatItSees) {
    Bot& b = terminator(kTerminator3, {-6, kGround + 1.5, 0});
    ObjectRef target = dummy({4, kGround + 1.5, 0});
    b.fight = target;
    const Vec3 from = *b.object.get_pos();
    // Called directly, so that the jump is the work of this one step and no game time passes
    // before the checks.
    t->step(b);
    EXPECT_DOUBLE_EQ(b.temper, 3);
    const Vec3 now = *b.object.get_pos();
    EXPECT_NE(now, from);
    // A standing place 2 or 3 from the target, a flash where it stood.
    EXPECT_LE(engine::distance(now - Vec3(0, 2, 0), engine::round(*target.get_pos())), 3.0);
    EXPECT_EQ(node(from), orvik_electric::kChock);

    // A target behind a wall is not seen: nothing happens.
    for (int y = 1; y <= 6; ++y)
        for (int z = -3; z <= 3; ++z) set({10, double(y), double(z)}, "default:stone");
    ObjectRef hidden = dummy({14, kGround + 1.5, 0});
    b.object.set_pos({6, kGround + 1.5, 0});
    b.fight = hidden;
    // The jump above left temper at 3. Cleared here, it shows that the step without a visible
    // target does not set it again. That target is 8 away, nearer than the 10 of the first jump,
    // so distance is not what holds the bot back.
    b.temper = 0;
    t->step(b);
    EXPECT_EQ(*b.object.get_pos(), Vec3(6, kGround + 1.5, 0));
    EXPECT_DOUBLE_EQ(b.temper, 0);
}

TEST_F(EletricStepTest, CoreTerminatorsFireAtATargetInView) {
    t->random = [](int a, int) { return a; };  // every 1 in 3 succeeds
    struct Case {
        const char* kind;
        bool in_front;
        bool fires;
    };
    // The third case has the same lucky roll as the first but the target at its back, so only the
    // facing can keep it silent.
    for (const Case& c : {Case{kTerminator, true, true}, Case{kTerminator2, true, true},
                          Case{kTerminator, false, false}}) {
        SCOPED_TRACE(std::string(c.kind) + (c.in_front ? " in front" : " behind"));
        Bot& b = terminator(c.kind, kAt);
        ObjectRef target = dummy(kAt + Vec3(0, 0, c.in_front ? 6 : -6));
        b.object.set_yaw(0);  // faces +z
        b.fight = target;
        const size_t before = journal("sound", orvik_electric::kLightningSound);
        t->step(b);
        // The beam or bolt crackles at both of its ends.
        EXPECT_EQ(journal("sound", orvik_electric::kLightningSound) > before, c.fires);
        b.object.remove();
        target.remove();
        run(1.5);
    }
}

// The three kinds differ in what a punch adds: lightning in the target's node, a shock that zaps
// over time, or neither of the two.
TEST_F(EletricStepTest, PunchesStrikeByKind) {
    t->random = [](int a, int) { return a; };
    const Vec3 at = kAt + Vec3(3, 0, 0);
    {
        Bot& b = terminator(kTerminator);
        ObjectRef target = dummy(at);
        t->punching(b, target);
        EXPECT_EQ(node(at), orvik_electric::kLightning);
        b.object.remove();
        target.remove();
    }
    // All three targets use the same node, so the lightning left here must be gone before the next
    // block checks that there is none.
    run(1);
    {
        Bot& b = terminator(kTerminator2);
        ObjectRef target = dummy(at);
        const size_t before = zaps();
        t->punching(b, target);
        EXPECT_NE(node(at), orvik_electric::kLightning);
        // The zaps are spread over time; the count is taken once they have all come.
        run(6);
        // Level 10: eleven zaps.
        EXPECT_EQ(zaps() - before, 11u);
        b.object.remove();
        target.remove();
    }
    {
        Bot& b = terminator(kTerminator3);
        ObjectRef target = dummy(at);
        const size_t before = zaps();
        t->punching(b, target);
        run(6);
        EXPECT_EQ(zaps(), before);
        EXPECT_NE(node(at), orvik_electric::kLightning);
    }
}

TEST_F(EletricStepTest, TheLightningPunchComesOverProtectedNodesToo) {
    t->random = [](int a, int) { return a; };
    protect_everything();
    Bot& b = terminator(kTerminator);
    const Vec3 at = kAt + Vec3(3, 0, 0);
    t->punching(b, dummy(at));
    // The node is changed although the protection callback answers true for every position and
    // name.
    EXPECT_EQ(node(at), orvik_electric::kLightning);
}

}  // namespace
}  // namespace orvik_threat_eletric::test
