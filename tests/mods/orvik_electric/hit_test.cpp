// Shocks: who is spared, how many zaps a target's health allows, when they come, what a zap does,
// and what is left of a zap whose target has gone.
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/log.hpp"
#include "engine/players.hpp"
#include "tests/mods/orvik_electric/electric_fixture.hpp"

namespace orvik_electric::test {
namespace {

// Each test calls hit on a bot, player or dummy and judges it by four traces: the optional result,
// the number of jobs added to the scheduler, the spark spawners in the effects journal, and the
// target's health. Where the outcome depends on chance, the game's random source is restarted from
// a known seed and a twin generator replays the draws in the order hit makes them, so that order
// is part of what is tested. Zaps are all scheduled during the call, and removing the target
// afterwards leaves them pending. The last test repeats that with the blast library loaded.
constexpr const char* kBlastSound = "orvik_nitroglycerine_explode";

using ElectricHitTest = ElectricTest;

// The state is recorded before the call and compared after 3 s of game time. That is long enough
// for a stray zap to show: at level 4 the last one would come at 4 * 0.3 + 5 * 0.1 = 1.7 s at the
// latest.
TEST_F(ElectricHitTest, TeamNukeAndGoneObjectsAreSparedEverything) {
    struct Case {
        const char* what;
        std::function<ObjectRef()> make;
    };
    const std::vector<Case> cases = {
        {"bot",
         [&] {
             ObjectRef obj = add();
             bot(obj).team = kImmuneTeam;
             return obj;
         }},
        {"player",
         [&] {
             ObjectRef obj = player().object();
             o->team(obj, engine::Value(kImmuneTeam));
             return obj;
         }},
        {"entity",
         [&] {
             return dummy({3, 2, 3}, kImmuneTeam);
         }},
        {"gone entity",
         [&] {
             ObjectRef obj = dummy({-3, 2, 3});
             obj.remove();
             return obj;
         }},
        {"no object", [] { return ObjectRef(); }},
    };
    for (const Case& c : cases) {
        ObjectRef obj = c.make();
        // Kept as an optional, so the comparison after the run also covers objects that report no
        // health at all.
        const std::optional<int> hp = obj.get_hp();
        const size_t pending = game.scheduler().pending(), heard = sounds(kSound);
        EXPECT_EQ(e->hit(obj, 4, 2), std::nullopt) << c.what;
        EXPECT_EQ(game.scheduler().pending(), pending) << c.what << ": no zap scheduled";
        EXPECT_EQ(sounds(kSound), heard) << c.what << ": not even the sound";
        game.run(3);
        EXPECT_EQ(obj.get_hp(), hp) << c.what;
        EXPECT_EQ(zaps(), 0u) << c.what;
    }
}

TEST_F(ElectricHitTest, ZapsAreScheduledUntilTheirDamageSpendsTheReserve) {
    struct Case {
        const char* what;
        std::function<ObjectRef()> make;
        double reserve;  // health, plus twice the maximum for a bot
        int level, maxdmg;
    };
    const std::vector<Case> cases = {
        {"player of 3 health",
         [&] {
             engine::Player& p = player();
             p.set_hp(3);
             return p.object();
         },
         3, 4, 2},
        {"healthy player", [&] { return player("bea").object(); }, 20, 4, 2},
        {"bot at 1 health",
         [&] {
             ObjectRef obj = add();
             bot(obj).hp = 1;
             return obj;
         },
         41, 50, 1},
        {"dead bot's body",
         [&] {
             ObjectRef obj = add("orvik:bot", {4, 1.5, 4});
             bot(obj).dead = 5;
             return obj;
         },
         40, 50, 1},
        {"entity, level 0",
         [&] {
             return dummy({-3, 2, 3});
         },
         100, 0, 2},
    };
    for (const Case& c : cases) {
        ObjectRef obj = c.make();
        ASSERT_TRUE(obj.valid()) << c.what;
        // Reseeded only after the target is made, so nothing drawn while making it can shift the
        // sequence that hit sees.
        engine::PseudoRandom draws = reseed(77);
        // What the shock must do with the same draws.
        double reserve = c.reserve;
        int expected = 0;
        std::optional<bool> result;
        for (int i = 0; i <= c.level; ++i) {
            // Damage comes before delay in the draw order, and a maxdmg of 1 costs no draw. With 1
            // damage each, the bot's reserve of 41 lasts 41 zaps and the dead body's 40, both
            // short of the 51 that level 50 would allow.
            reserve -= c.maxdmg > 1 ? draws.next(1, c.maxdmg) : 1;
            ++expected;
            if (reserve <= 0) {
                // False means the reserve ran out with zaps still to come. A reserve spent exactly
                // by the last zap leaves the result empty, as does finishing the level with health
                // to spare.
                if (i < c.level) result = false;
                break;
            }
            // Stands for the next zap's delay. The value doesn't matter here, but skipping the
            // draw would put every later damage draw out of step.
            draws.next(1, 5);
        }
        const size_t pending = game.scheduler().pending();
        EXPECT_EQ(e->hit(obj, c.level, c.maxdmg), result) << c.what;
        EXPECT_EQ(game.scheduler().pending() - pending, size_t(expected)) << c.what;
        game.scheduler().clear();
    }

    // However high the level, zaps stop once their damage uses up the reserve.
    ObjectRef tough = dummy({3, 2, -3});
    tough.set_hp(5000);
    const size_t pending = game.scheduler().pending();
    // At 1 damage each, 5000 health is spent by the 5000th zap. Without that stop the call would
    // try to schedule over a billion jobs.
    EXPECT_EQ(e->hit(tough, 1 << 30, 1), false);
    EXPECT_EQ(game.scheduler().pending() - pending, 5000u);
}

TEST_F(ElectricHitTest, LaterZapsComeAtSpacedTimesWithTheirOwnDelay) {
    ObjectRef target = dummy({0, 2, 0});
    engine::PseudoRandom draws = reseed(5);
    std::vector<double> due = {0};
    // Zap i waits i * 0.3 s plus 0.1 to 0.5 s, so a draw of 3 puts zap 2 at 0.9 s. Neighbours can
    // swap: 0.8 s for zap 1 with a 5, 0.7 s for zap 2 with a 1. The comparison by index therefore
    // needs a seed whose due times rise.
    for (int i = 1; i <= 3; ++i) due.push_back(i * 0.3 + draws.next(1, 5) * 0.1);
    const double t0 = game.game_time();
    e->hit(target, 3, 1);
    // The last zap is due by 1.4 s at the latest. The steps of 0.01 s keep each zap within the
    // tolerance below, which is a little over one step.
    game.run(2.5, 0.01);
    std::vector<double> at;
    for (const engine::Effect& fx : game.effects().journal())
        if (fx.kind == "spawner" && fx.name == std::string(kSparkTexture) + "^[colorize:#ffffffff")
            at.push_back(fx.time - t0);
    ASSERT_EQ(at.size(), due.size());
    for (size_t i = 0; i < due.size(); ++i) EXPECT_NEAR(at[i], due[i], 0.0125) << "zap " << i;
}

TEST_F(ElectricHitTest, AZapHurtsFlashesAndJoltsAnEntity) {
    ObjectRef target = dummy({0, 2, 0});
    target.set_velocity({0, 0.7, 0});
    engine::PseudoRandom draws = reseed(9);
    const int first = draws.next(1, 3);
    int total = first;
    for (int i = 1; i <= 2; ++i) {
        // A delay is drawn between two damages, and has to be taken here to reach the next damage.
        draws.next(1, 5);
        total += draws.next(1, 3);
    }
    e->hit(target, 2, 3);
    game.step(0.01);
    EXPECT_EQ(node({0, 2, 0}), kChock) << "the first zap comes at once";
    EXPECT_EQ(target.get_hp(), 100 - first);
    const Vec3 v = *target.get_velocity();
    EXPECT_DOUBLE_EQ(v.y, 0.7) << "the vertical speed is kept";
    for (double h : {v.x, v.z}) EXPECT_TRUE(h == 0 || std::abs(std::abs(h) - 0.1) < 1e-12) << h;
    // This stops at about 0.21 s on purpose: the second zap can come as early as 0.4 s and would
    // set a new flash in the same node.
    game.run(0.2, 0.01);
    EXPECT_EQ(node({0, 2, 0}), "air") << "the flash lasts 0.1 s";
    game.run(2);
    EXPECT_EQ(zaps(), 3u);
    EXPECT_EQ(target.get_hp(), 100 - total) << "every zap's damage through the framework's punch";
}

TEST_F(ElectricHitTest, TheFlashGoesOneHigherWhenTheTargetsNodeIsTaken) {
    struct Case {
        Vec3 at;
        std::optional<Vec3> flash;
    };
    const std::vector<Case> cases = {
        {{5, 2, 5}, Vec3(5, 2, 5)},
        {{6, 0, 6}, Vec3(6, 1, 6)},  // in the top dirt node
        {{7, -1, 7}, std::nullopt},  // dirt above too
    };
    for (const Case& c : cases) {
        ObjectRef target = dummy(c.at);
        e->hit(target, 0, 1);
        game.step(0.01);
        // Both candidate nodes are checked in each case, so a flash in the wrong one, or in both,
        // fails as well.
        for (Vec3 p : {c.at, c.at + Vec3(0, 1, 0)}) {
            const bool flashed = node(p) == kChock;
            EXPECT_EQ(flashed, c.flash && *c.flash == p) << engine::to_string(p);
        }
        EXPECT_EQ(target.get_hp(), 99);
        game.run(0.2);
    }
}

TEST_F(ElectricHitTest, AZapOnAGoneTargetDoesNothingWithoutTheBlastLibrary) {
    ObjectRef target = dummy({0, 1, 0});
    // The target is removed only after the call, so the zaps are already waiting. The last
    // possible one is due by 20 * 0.3 + 0.5 = 6.5 s, inside the 8 s run.
    e->hit(target, 20, 10);
    target.remove();
    game.run(8);
    EXPECT_EQ(zaps(), 0u);
    EXPECT_EQ(sounds(kBlastSound), 0u);
    EXPECT_EQ(node({0, 1, 0}), "air");
}

class ElectricBlastHitTest : public ElectricTest {
protected:
    // SetUp asks this before it loads the package, so the empty blast package is not added for
    // these tests.
    bool with_blast() const override { return true; }
};

TEST_F(ElectricBlastHitTest, AGoneTargetsZapsHaveNowhereToBlast) {
    // Strong zaps (above 4) on a target without health blast where it is, 1 time in 5; one that is
    // gone has no position, so however many zaps come due, nothing goes off.
    const Vec3 at{2, 1, 2};
    ObjectRef target = dummy(at);
    // Enough health for the whole level: 61 zaps of at most 10 take 610, so the reserve never cuts
    // the series short. The last is due by 18.5 s, before the 25 s run ends.
    target.set_hp(1000);
    e->hit(target, 60, 10);
    target.remove();
    game.run(25);
    EXPECT_EQ(zaps(), 0u) << "no zap reaches it";
    EXPECT_EQ(sounds(kBlastSound), 0u);
    EXPECT_EQ(node({2, 0, 2}), "default:dirt");
}

}  // namespace
}  // namespace orvik_electric::test
