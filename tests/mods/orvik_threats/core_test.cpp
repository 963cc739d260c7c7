// Poison, acid, thrown debris and the save hook of the threat pack.
#include <gtest/gtest.h>

#include <string>

#include "engine/players.hpp"
#include "engine/scheduler.hpp"
#include "mods/orvik_threats/orvik_threats.hpp"
#include "tests/mods/orvik_threats/threat_fixture.hpp"

namespace orvik_threats::test {
namespace {

class ThreatCoreTest : public ThreatTest {};

TEST_F(ThreatCoreTest, PoisonSparesTeamNukeAndLeavesNoMark) {
    kind({.name = "nukebot", .team = "nuke"});
    ObjectRef b = add("t:nukebot", ground(0, 0));
    const int before = hp(b);
    t->tox(b);
    EXPECT_EQ(hp(b), before);
    EXPECT_FALSE(t->poisoned(b));
    t->tox(ObjectRef());  // a missing object does nothing
}

TEST_F(ThreatCoreTest, PoisonSpreadsToVisibleNeighboursOnlyAndNotBackAgain) {
    engine::Player& p = player("ann");
    p.set_pos({0, kGround + 0.5, 0});
    ObjectRef seen = thing(3, 0);
    wall(-2, -2, 2);
    ObjectRef hidden = thing(-3, 0);
    ObjectRef neighbour_player = player("bob").object();
    player("bob").set_pos({1, kGround + 0.5, 0});

    t->tox(p.object());
    EXPECT_EQ(t->tox_obs.count("ann"), 1u);
    EXPECT_TRUE(t->poisoned(seen));
    EXPECT_EQ(hp(seen), 19);
    EXPECT_FALSE(t->poisoned(hidden));
    EXPECT_EQ(hp(hidden), 20);
    // Bob was poisoned once by Ann's spread and did not poison Ann a second time.
    EXPECT_EQ(t->tox_obs.count("bob"), 1u);
    EXPECT_EQ(p.get_hp(), 19);
    EXPECT_EQ(neighbour_player.get_hp(), 19);
}

TEST_F(ThreatCoreTest, PoisonOnEntitiesWithoutFieldsEndsItsSpread) {
    ObjectRef a = thing(0, 0, "t:rock");
    ObjectRef b = thing(1, 0, "t:rock");
    t->tox(a);
    EXPECT_EQ(hp(a), 19);
    EXPECT_EQ(hp(b), 19);
    EXPECT_TRUE(t->poisoned(a));
    EXPECT_TRUE(t->poisoned(b));
}

TEST_F(ThreatCoreTest, PoisonChainRecoversOrEndsAtDeathAndClearsTheMark) {
    ObjectRef a = thing(0, 0);
    t->tox(a);
    ASSERT_TRUE(t->poisoned(a));
    game.run(2.5);  // a second cycle after 2 s
    EXPECT_EQ(hp(a), 18);
    script = {1};  // the next cycle's recovery draw succeeds
    game.run(2.5);
    EXPECT_EQ(hp(a), 17);
    EXPECT_FALSE(t->poisoned(a));
    game.run(5);
    EXPECT_EQ(hp(a), 17);

    engine::Player& p = player("ann");
    p.set_pos({10, kGround + 0.5, 10});
    t->tox(p.object());
    EXPECT_EQ(t->tox_obs.count("ann"), 1u);
    o->team_player["ann"] = "nuke";
    game.run(2.5);
    EXPECT_EQ(t->tox_obs.count("ann"), 0u) << "joining team nuke ends the chain and clears the entry";
    EXPECT_EQ(p.get_hp(), 19);
}

TEST_F(ThreatCoreTest, AcidRunsUntilDeathWithoutTeamExemption) {
    ObjectRef a = thing(0, 0);
    a.set_field("team", "nuke");
    a.set_hp(3);
    t->acid(a);
    EXPECT_EQ(hp(a), 2);
    game.run(4.5);  // the next dose comes after 4 s
    EXPECT_EQ(hp(a), 1);
    game.run(4.5);
    EXPECT_FALSE(a.valid());
    t->acid(ObjectRef());
}

TEST_F(ThreatCoreTest, PoisonMarksDoNotOutliveTheirObject) {
    // A creature brought to 0 by something else between two cycles loses its mark.
    ObjectRef a = thing(0, 0);
    t->tox(a);
    ASSERT_TRUE(t->poisoned(a));
    a.set_hp(0);
    game.run(2.5);
    EXPECT_FALSE(t->poisoned(a));
    // A player who leaves while poisoned does not stay marked for the next visit.
    player("ann").set_pos({10, kGround + 0.5, 10});
    t->tox(player("ann").object());
    game.players().leave("ann");
    game.run(2.5);
    EXPECT_EQ(t->tox_obs.count("ann"), 0u);
}

// One thrown stick near a target, one debris step.
struct DebrisCase {
    const char* what;
    bool by_bot_thrower;  // the stick's thrower is the bot standing in its path
    double vy;            // the stick's vertical speed
    bool gone;            // the stick vanished before the step
    bool walked;          // the record was walked before (the stick has been through physics)
    bool hits;
    size_t kept;          // records left
};

TEST_F(ThreatCoreTest, ThrownDebrisHitsTheFirstCreatureItReaches) {
    const DebrisCase cases[] = {
        {"through its bot thrower", true, 1, false, true, false, 1},
        {"into a bot that did not throw it", false, 1, false, true, true, 0},
        {"thrown level, before its first physics step", false, 0, false, false, true, 0},
        {"lying still", false, 0, false, true, false, 0},
        {"vanished", false, 1, true, true, false, 0},
    };
    for (const DebrisCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (ObjectRef obj : game.objects().entities()) obj.remove();
        ObjectRef b = add("orvik:bot", ground(5, 5));
        Bot& target = bot(b);
        const int before = hp(b);
        ObjectRef stick = builtin::spawn_item(game, {5, kGround + 1.5, 5}, engine::ItemStack("default:stick"));
        ASSERT_TRUE(stick.valid());
        stick.set_velocity({2, c.vy, 0});
        t->throw_debris(stick, c.by_bot_thrower ? target.botname : "somebody");
        t->debris.back().fresh = !c.walked;
        if (c.gone) stick.remove();
        t->debris_step();
        EXPECT_EQ(hp(b), c.hits ? before - 1 : before);
        EXPECT_EQ(t->debris.size(), c.kept);
        if (c.hits) {
            EXPECT_TRUE(stick.valid()) << "the stick stays as a dropped item";
            EXPECT_EQ(stick.get_velocity()->y, 0);
        }
        t->debris.clear();
    }
}

TEST_F(ThreatCoreTest, ThrownDebrisHitsThePlayerWhoThrewIt) {
    engine::Player& p = player("ann");
    p.set_pos({0, kGround + 0.5, 0});
    ObjectRef stick = builtin::spawn_item(game, {0, kGround + 1.5, 0}, engine::ItemStack("default:stick"));
    stick.set_velocity({0, 3, 0});
    t->throw_debris(stick, "ann");
    t->debris_step();
    EXPECT_EQ(p.get_hp(), 19);
    EXPECT_TRUE(t->debris.empty());
}

TEST_F(ThreatCoreTest, SaveHookWritesTheFirstGroupAndLoadRestoresEach) {
    kind({.name = "plain"});
    Bot& b = bot(add("t:plain", ground(0, 0)));
    EXPECT_EQ(t->save_hook(b), nullptr) << "a bot with none of the fields";

    Fields& f = b.part<Fields>(kPackage);
    f.natural_monster = 1;
    f.t1 = "a.png", f.t2 = "b.png", f.t3 = "c.png", f.consists = "default:cobble";
    f.clone = 1;
    engine::TablePtr saved = t->save_hook(b);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->size(), 1u);
    EXPECT_EQ(saved->get("clone").as_number(), 1);

    f.clone.reset();
    saved = t->save_hook(b);
    EXPECT_EQ(saved->get("consists").as_string(), "default:cobble");
    EXPECT_EQ(saved->get("t3").as_string(), "c.png");

    f.natural_monster.reset();
    f.killed = 1;
    f.body = std::vector<int>{2, 4};
    b.hp_max = 16;
    saved = t->save_hook(b);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->get("hp_max").as_number(), 16);

    // Through the framework's own record and encoding, as an unload and a load would.
    f.natural_monster = 1;
    const std::string data = b.get_staticdata();
    ObjectRef again = add("t:plain", ground(3, 3), data);
    Bot& c = bot(again);
    const Fields* g = c.find_part<Fields>(kPackage);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->natural_monster, 1);
    EXPECT_EQ(g->consists, "default:cobble");
    EXPECT_EQ(g->t1, "a.png");
    EXPECT_FALSE(g->killed) << "the hook wrote only the mimic group";

    f.natural_monster.reset();
    ObjectRef third = add("t:plain", ground(-3, -3), b.get_staticdata());
    const Fields* h = bot(third).find_part<Fields>(kPackage);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->killed, 1);
    EXPECT_EQ(*h->body, (std::vector<int>{2, 4}));
    EXPECT_EQ(bot(third).hp_max, 16);

}

}  // namespace
}  // namespace orvik_threats::test
