// The bot spawner node: placing, who may configure it, its form and its timer.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/chat.hpp"
#include "engine/form_parser.hpp"
#include "engine/forms.hpp"
#include "mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

// Follows one spawner, placed by ann, from its first metadata to the bots it makes. A right-click
// schedules the form, a submission writes checked values into the node's metadata, and the timer
// or a signal reads them back to spawn. The tests enter this chain at different points: through
// open and submit as a player would, or by writing the metadata and calling the spawner directly.
// The form appears only after a short delay, so game time has to run between a click or a reshown
// form and the next submission.
class SpawnerTest : public OrvikTest {
protected:
    const Vec3 pos{0, kGround + 1, 0};

    void SetUp() override {
        OrvikTest::SetUp();
        // The target is the ground node, so the spawner lands on top of it, at `pos`.
        place(player("ann"), "orvik:spawner", {0, kGround, 0});
        ASSERT_EQ(game.map().get_node(pos).name, kSpawnerNode);
    }
    engine::NodeMeta& meta() { return *game.map().get_meta(pos); }
    // Right-clicks the spawner with an empty hand.
    void click(const std::string& name) {
        engine::Player& p = player(name);
        p.inventory().set_stack("main", p.get_wield_index(), engine::ItemStack());
        game.interact().place_item(p, engine::PointedThing::node(pos, pos + Vec3{0, 1, 0}));
    }
    std::optional<engine::OpenForm> open(const std::string& name) {
        click(name);
        // Long enough for the delayed form to appear; asking right after the click would find
        // none.
        game.run(0.2);
        return game.forms().open_form(name);
    }
    // Submits the open form as its client would: the pressed button and the typed texts.
    bool submit(const std::string& name, const std::string& pressed, const std::map<std::string, std::string>& texts) {
        auto form = game.forms().open_form(name);
        // Without an open form there are no elements to build a submission from, so a test that
        // forgot to open or await one gets false.
        if (!form) return false;
        return game.forms().submit(name, kSpawnerForm, engine::form_submission(form->elements, pressed, texts));
    }
    const engine::FormElement* element(const engine::OpenForm& form, const std::string& name) {
        return engine::find_element(form.elements, name);
    }
};

TEST_F(SpawnerTest, PlacedSpawnerIsIdleUntilItsOwnerConfiguresIt) {
    engine::NodeMeta& m = meta();
    EXPECT_EQ(m.get_string("owner"), "ann");
    EXPECT_EQ(m.get_string("team"), "Dav");
    EXPECT_EQ(m.get_string("color"), "ffffff");
    EXPECT_EQ(m.get_string("infotext"), "Spawner by ann");
    EXPECT_EQ(m.get_int("n"), 1);
    EXPECT_EQ(m.get_string("bot"), "1");
    EXPECT_EQ(m.get_int("mese"), 1);
    EXPECT_EQ(m.get_int("reach"), 0);
    EXPECT_EQ(m.get_int("t"), 120);
    EXPECT_FALSE(game.map().get_timer(pos).is_started());
    // Longer than the stored interval of 120, so a timer that had been running unnoticed would
    // have spawned by now.
    game.run(150);
    EXPECT_TRUE(bots().empty());
}

TEST_F(SpawnerTest, OnlyTheOwnerOrABypasserGetsTheFormOrDigsIt) {
    click("ann");
    EXPECT_FALSE(game.forms().open_form("ann"));  // shown a moment later
    game.run(0.2);
    auto form = game.forms().open_form("ann");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->formname, kSpawnerForm);
    EXPECT_FALSE(open("bob"));
    game.players().grant("carl", "protection_bypass");
    EXPECT_TRUE(open("carl"));
    // Both get the same pick, so that ownership and not the tool decides who can dig. Bob has to
    // try first, because ann's dig takes the spawner away.
    for (const char* name : {"bob", "ann"})
        player(name).inventory().set_stack("main", player(name).get_wield_index(), engine::ItemStack("default:pick_steel"));
    EXPECT_FALSE(game.interact().dig(pos, &player("bob")));
    EXPECT_EQ(game.map().get_node(pos).name, kSpawnerNode);
    EXPECT_TRUE(game.interact().dig(pos, &player("ann")));
}

// What a player may do is checked again at every submission.
TEST_F(SpawnerTest, SubmissionOfAStrangerOrForAGoneSpawnerIsRefused) {
    struct Case {
        const char* what;
        const char* player;
        // Runs between showing the form and sending it, when the right to use it or the spawner
        // itself disappears.
        std::function<void()> meanwhile;
    } cases[] = {
        {"bypass revoked", "carl", [this] { game.players().revoke("carl", "protection_bypass"); }},
        {"spawner replaced", "ann", [this] { ASSERT_TRUE(game.map().set_node(pos, engine::Node{"default:dirt"})); }},
    };
    game.players().grant("carl", "protection_bypass");
    // The order matters: the second case replaces the spawner with dirt, and no form could be
    // opened after it.
    for (const Case& c : cases) {
        ASSERT_TRUE(open(c.player)) << c.what;
        c.meanwhile();
        submit(c.player, "set", {{"n", "9"}, {"time", "5"}});
        engine::NodeMeta* m = game.map().get_meta(pos);
        EXPECT_NE(m->get_int("n"), 9) << c.what;
        EXPECT_FALSE(game.map().get_timer(pos).is_started()) << c.what;
        // The note of who is using a spawner is dropped on a refusal too, so it cannot serve a
        // later submission.
        EXPECT_FALSE(o->spawneruser.count(c.player)) << c.what;
    }
}

TEST_F(SpawnerTest, ClosingStoresCheckedValuesAndStartsTheTimer) {
    struct Case {
        std::map<std::string, std::string> texts;
        // Numbers are cut to whole ones and kept in range: "3.7" gives 3, a time of 1 becomes 2
        // and 1000 becomes 999. Text that is no number gives the lowest value, 1 for n and 2 for
        // the time.
        int n, t;
        // Only letters and digits survive in these rows: "my team?old=0" is stored as
        // "myteamold0", so signs such as ? and = cannot reach whatever reads the value later.
        const char* team;
        const char* color;
    } cases[] = {
        {{{"n", "5"}, {"time", "60"}, {"team", "red"}, {"color", "c50032"}}, 5, 60, "red", "c50032"},
        {{{"n", "abc"}, {"time", "1"}, {"team", ""}, {"color", "ffffff"}}, 1, 2, "", "ffffff"},
        {{{"n", "3.7"}, {"time", "1000"}, {"team", "my team?old=0"}, {"color", "fff?hp=999"}}, 3, 999, "myteamold0",
         "fffhp999"},
        {{{"n", "2"}, {"time", "x"}, {"team", "a,b*c"}, {"color", "green"}}, 2, 2, "abc", "green"},
    };
    for (const Case& c : cases) {
        meta().set_string("color", "ffffff");
        ASSERT_TRUE(open("ann"));
        // Cleared after opening, so that the check for silence covers the submission alone.
        game.chat().clear_journal();
        EXPECT_TRUE(submit("ann", "set", c.texts));
        const std::string what = c.texts.at("n") + "/" + c.texts.at("time");
        EXPECT_EQ(meta().get_int("n"), c.n) << what;
        EXPECT_EQ(meta().get_int("t"), c.t) << what;
        EXPECT_EQ(meta().get_string("team"), c.team) << what;
        EXPECT_EQ(meta().get_string("color"), c.color) << what;
        EXPECT_TRUE(game.chat().recent("ann", 5).empty()) << what;
        EXPECT_TRUE(game.map().get_timer(pos).is_started()) << what;
        // The timer still runs from the row before, so this also shows that a submission restarts
        // it with the new interval.
        EXPECT_EQ(game.map().get_timer(pos).get_timeout(), c.t) << what;
        EXPECT_FALSE(o->spawneruser.count("ann"));
    }
}

// A drop-down change stores the kind and shows the form again, its texts escaped.
TEST_F(SpawnerTest, ChoosingAKindShowsTheFormAgain) {
    // Set before opening, since the form's elements are chosen when it is built.
    o->has_signals = false;  // the form as it is without the signal package
    // These characters separate elements and fields in a form description; unescaped they would
    // cut the text short or break the form.
    meta().set_string("team", "x]y;z");
    auto form = open("ann");
    ASSERT_TRUE(form);
    EXPECT_EQ(element(*form, "team")->default_text, "x]y;z");
    EXPECT_EQ(element(*form, "bot")->items.front(), "random_npc");
    // The \"1\" stored at placing is not the name of a kind, so no entry is marked: 0 means none.
    EXPECT_EQ(element(*form, "bot")->selected, 0);
    EXPECT_TRUE(element(*form, "show"));
    EXPECT_FALSE(element(*form, "mese"));

    // No button is pressed, only the list has changed. That stores the kind but is not yet the
    // final submission, so the timer stays off.
    EXPECT_TRUE(submit("ann", "", {{"bot", "bot"}}));
    EXPECT_EQ(meta().get_string("bot"), "bot");
    EXPECT_EQ(meta().get_string("infotext"), "Spawner by ann (bot)");
    EXPECT_FALSE(game.map().get_timer(pos).is_started());
    game.run(0.2);
    form = game.forms().open_form("ann");
    ASSERT_TRUE(form);
    const engine::FormElement* kinds = element(*form, "bot");
    // Entries count from 1. Stopping here on 0 keeps the index below from wrapping round to a huge
    // value.
    ASSERT_GE(kinds->selected, 1);
    EXPECT_EQ(kinds->items[size_t(kinds->selected - 1)], "bot");
    ASSERT_TRUE(element(*form, "imgbut"));
    EXPECT_EQ(element(*form, "imgbut")->item, "orvik:bot_spawner");
}

TEST_F(SpawnerTest, SignalModesAreOfferedWithTheSignalPackage) {
    o->has_signals = true;
    auto form = open("ann");
    ASSERT_TRUE(form);
    ASSERT_TRUE(element(*form, "mese"));
    EXPECT_EQ(element(*form, "mese")->items.size(), 5u);
    EXPECT_TRUE(submit("ann", "", {{"mese", "spawn_on_send"}}));
    // The mode is stored as a number, not as the text chosen in the list.
    EXPECT_EQ(meta().get_int("mese"), 3);
    game.run(0.2);
    EXPECT_TRUE(submit("ann", "set", {}));
    EXPECT_FALSE(game.map().get_timer(pos).is_started());  // it spawns on signals instead
    meta().set_string("bot", "bot");
    meta().set_int("n", 3);
    // One signal makes one bot, even though the limit of 3 would leave room for more.
    o->spawner_signal_on(pos);
    EXPECT_EQ(bots().size(), 1u);
}

// With the signal package in the game, each spawn in mode 2 switches the nodes beside the
// spawner on, and 1.5 s later off: a framework door there is locked for that while.
TEST_F(SpawnerTest, SendOnSpawnSignalsTheNodesBesideIt) {
    ASSERT_TRUE(o->has_signals);
    const Vec3 door = pos + Vec3(1, 0, 0);
    game.map().set_node(door, engine::Node{"orvik:door_wood"});
    meta().set_string("bot", "bot");
    meta().set_int("n", 5);
    meta().set_int("mese", 2);
    game.map().get_timer(pos).start(2);
    // Just past the interval of 2 s, so the timer has fired exactly once.
    game.run(2.1);
    EXPECT_EQ(bots().size(), 1u);
    EXPECT_EQ(game.map().get_meta(door)->get_int("locked"), 1);
    // This reaches 3.6 s: after the switching off at about 3.5 s, and before the next spawn at
    // about 4 s, which would lock the door again.
    game.run(1.5);
    EXPECT_EQ(game.map().get_meta(door)->get_int("locked"), 0);
}

TEST_F(SpawnerTest, TimerSpawnsWhileFewerBotsAreActive) {
    ASSERT_TRUE(open("ann"));
    ASSERT_TRUE(submit("ann", "", {{"bot", "bot"}}));
    game.run(0.2);
    ASSERT_TRUE(submit("ann", "set", {{"n", "5"}, {"time", "2"}, {"team", ""}, {"color", "ff0000"}}));
    // Time for about 15 firings, three times the limit, so the count of 5 is held by the limit and
    // not by the clock.
    game.run(30);
    std::vector<Bot*> spawned = bots();
    ASSERT_EQ(spawned.size(), 5u);
    EXPECT_EQ(o->active_num, 5);
    for (Bot* b : spawned) {
        EXPECT_EQ(b->team, "Dav");  // the kind's own team
        EXPECT_EQ(b->namecolor, "ff0000");
        // The colour is stored without its #, which is put in front when the name tag is set.
        EXPECT_EQ(b->object.get_nametag_attributes()->color, *engine::Color::parse("#ff0000"));
    }
}

// A named kind spawns one node above the spawner, a random villager its kind's height higher; a
// kind that is gone stops the timer.
TEST_F(SpawnerTest, SpawnHeightsTeamAndAKindThatIsGone) {
    // A limit far above the bots made here, so that each direct call of the timer spawns one.
    meta().set_int("n", 50);
    meta().set_string("team", "blue");
    struct Case {
        const char* stored;
        double y;
    } cases[] = {{"bot", pos.y + 1}, {"random_npc", pos.y + 2}};
    for (const Case& c : cases) {
        meta().set_string("bot", c.stored);
        EXPECT_TRUE(o->spawner_timer(pos)) << c.stored;
        // Relies on bots() listing the newest bot last.
        Bot* b = bots().back();
        EXPECT_DOUBLE_EQ(b->object.get_pos()->y, c.y) << c.stored;
        EXPECT_EQ(b->team, "blue") << c.stored;
    }
    // No colour: the name tag stays as the kind gave it.
    meta().set_string("bot", "bot");
    meta().set_string("color", "");
    EXPECT_TRUE(o->spawner_timer(pos));
    Bot* plain = bots().back();
    EXPECT_EQ(plain->namecolor, "");
    EXPECT_EQ(plain->object.get_nametag_attributes()->text, plain->botname);
    EXPECT_EQ(plain->object.get_nametag_attributes()->color, *engine::Color::parse("#ffffff"));
    meta().set_string("bot", "nope");
    EXPECT_FALSE(o->spawner_timer(pos));
    // Two from the loop and the plain one: the unknown kind added none.
    EXPECT_EQ(bots().size(), 3u);
}

}  // namespace
}  // namespace orvik::test
