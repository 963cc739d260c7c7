// The browser's rights, homes, main buttons, trash and crafting page.
#include "engine/effects.hpp"
#include "engine/inventories.hpp"
#include "engine/log.hpp"
#include "mods/creative/creative.hpp"
#include "platform/packages/inventory_pages/inventory_pages.hpp"
#include "tests/engine/temp_dir.hpp"
#include "tests/worlds/tindrel/fixture.hpp"

namespace tindrel::test {
namespace {

// A match needs the exact gain of 1.0 and the player's name, so a sound sent to someone else does
// not count. The whole journal is searched, not just its last entry.
bool sound_for(engine::Game& game, const std::string& sound, const std::string& player) {
    for (const engine::Effect& e : game.effects().journal())
        if (e.kind == "sound" && e.name == sound && e.player == player && e.gain == 1.0) return true;
    return false;
}

TEST_F(TindrelTest, TheBrowserIsTheOnlyInventoryForm) {
    auto* pages = game.table<inventory_pages::InventoryPages>("inventory_pages");
    ASSERT_NE(pages, nullptr);
    // The package with the tabbed pages is loaded, yet it has to stay switched off, or two
    // inventory forms would compete for the same player.
    EXPECT_FALSE(pages->enabled);
    engine::Player& p = player("ann");
    EXPECT_TRUE(has(p, "craftguide")) << "the browser's main buttons";
    EXPECT_FALSE(has(p, inventory_pages::InventoryPages::kTabsField));
    EXPECT_EQ(t->current_page["ann"], "craft");

    const auto& privs = game.players().registered_privileges();
    // This is an assertion because the at() calls below throw when the privilege is missing.
    ASSERT_TRUE(privs.count("tq_full"));
    EXPECT_EQ(privs.at("tq_full").description,
              "Forces Tindrel to be displayed in Full mode if Lite mode is configured globally");
    EXPECT_FALSE(privs.at("tq_full").give_to_singleplayer);
    EXPECT_FALSE(privs.at("creative").give_to_singleplayer);
    // The numbered marks are filled by position, @1 with "3" and @2 with "7".
    EXPECT_EQ(t->gettext("@1 of @2", {"3", "7"}), "3 of 7");
}

TEST_F(TindrelTest, HomesAreSetRoundedAndWrittenForEveryPlayer) {
    engine::Player& ann = player("ann");
    engine::Player& bob = player("bob");
    game.players().grant("ann", "home");
    game.players().grant("bob", "home");
    // Halves round upwards: 10.6 becomes 11, 4.2 becomes 4 and -3.5 becomes -3, not -4. The chat
    // message, the file and the later teleport all show these rounded values.
    ann.set_pos(engine::Vec3(10.6, 4.2, -3.5));
    t->set_inventory_formspec(ann, "craft");
    press(ann, "home_gui_set");
    EXPECT_EQ(last_chat("ann"), "Home position set to: (11,4,-3)");
    EXPECT_TRUE(sound_for(game, "dingdong", "ann"));
    bob.set_pos(engine::Vec3(12, 8, -40));
    t->set_inventory_formspec(bob, "craft");
    press(bob, "home_gui_set");
    // Each home is one line of x, y, z and name. Bob's save must keep the line written for ann.
    EXPECT_EQ(game.storage().read_world_file("tindrel_home.home").value_or(""), "11 4 -3 ann\n12 8 -40 bob\n");

    // Ann is moved away first so that the jump back can be seen. She arrives at the rounded home,
    // not at the 10.6, 4.2, -3.5 where she pressed the button.
    ann.set_pos(engine::Vec3(0, 1, 0));
    press(ann, "home_gui_go");
    EXPECT_EQ(ann.get_pos(), engine::Vec3(11, 4, -3));
    EXPECT_TRUE(sound_for(game, "teleport", "ann"));
    // Without a stored home nothing moves.
    engine::Player& cid = player("cid");
    // Cid holds the right, so the missing home is the one thing that can keep him in place.
    game.players().grant("cid", "home");
    cid.set_pos(engine::Vec3(2, 1, 2));
    t->set_inventory_formspec(cid, "craft");
    press(cid, "home_gui_go");
    EXPECT_EQ(cid.get_pos(), engine::Vec3(2, 1, 2));
}

// The test builds its own games instead of using the fixture, because the home file must exist
// before the package loads and the same world directory has to be opened twice. The first game
// lives in an inner scope so that it is gone before the second one starts.
TEST(TindrelHomes, TheHomeFileSurvivesARestartAndDamage) {
    testutil::TempDir dir("tindrel");
    {
        // Three of these six lines are good (bob smith, carl with his carriage return, dee) and
        // three are damaged: one without numbers, one with a letter for z and one without a name.
        ASSERT_TRUE(engine::write_file_atomic(dir / "tindrel_home.home",
                                              "1 2 3 bob smith\n"
                                              "5 6 7 carl\r\n"
                                              "garbage line\n"
                                              "4 5 x cid\n"
                                              "-7 8 9 dee\n"
                                              "1 2 3\n"));
        engine::Game game(engine::GameOptions{.world_dir = dir.path(), .seed = 1});
        ASSERT_TRUE(game.open_error().empty()) << game.open_error();
        game.map().set_generator({});
        ASSERT_TRUE(game.packages().load({"tindrel"}));
        Tindrel* t = game.table<Tindrel>("tindrel");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->home_filename, dir / "tindrel_home.home");
        EXPECT_EQ(t->home_pos.size(), 3u);
        EXPECT_EQ(t->home_pos["bob smith"], engine::Vec3(1, 2, 3)) << "the name is the rest of the line";
        EXPECT_EQ(t->home_pos["dee"], engine::Vec3(-7, 8, 9));
        // Lines are split at the newline alone, so the key is "carl" followed by the return
        // character, and a lookup of plain "carl" would miss it.
        EXPECT_EQ(t->home_pos.count("carl\r"), 1u) << "a carriage return is part of the line";
        // Lines are counted from 1, and the damaged ones count as well, which makes the garbage
        // line number 3.
        EXPECT_TRUE(game.log().contains("home file line 3 is damaged"));
        game.players().join("eve");
        engine::Player* eve = game.players().get("eve");
        // Setting one home writes the file anew, so this call puts the other homes and the damaged
        // lines at risk. The position rounds to 0, 0, 3.
        ASSERT_TRUE(t->set_home(*eve, engine::Vec3(0.4, -0.5, 2.5)));
        game.shutdown();
    }
    // Restarted: every home read back, the damaged lines still there.
    engine::Game game(engine::GameOptions{.world_dir = dir.path(), .seed = 1});
    ASSERT_TRUE(game.packages().load({"tindrel"}));
    Tindrel* t = game.table<Tindrel>("tindrel");
    ASSERT_NE(t, nullptr);
    // The three homes read at first and the one set for eve make four.
    EXPECT_EQ(t->home_pos.size(), 4u);
    EXPECT_EQ(t->home_pos["eve"], engine::Vec3(0, 0, 3));
    EXPECT_EQ(t->home_pos["bob smith"], engine::Vec3(1, 2, 3));
    EXPECT_EQ(t->home_pos["carl\r"], engine::Vec3(5, 6, 7));
    // The file is checked as raw text, because the return character has to survive the rewrite and
    // not just the reading.
    EXPECT_NE(engine::read_file(dir / "tindrel_home.home")->find("5 6 7 carl\r\n"), std::string::npos);
    // Damaged lines are kept in file order without their newline. Finding them after the restart
    // proves that the save wrote them back.
    EXPECT_EQ(t->damaged_home_lines, (std::vector<std::string>{"garbage line", "4 5 x cid", "1 2 3"}));
}

// A home file there that cannot be read holds homes the browser does not know: never written over.
TEST(TindrelHomes, AnUnreadableHomeFileIsNotWrittenOver) {
    testutil::TempDir dir("tindrel");
    // A directory in the file's place exists but cannot be read as a file. Unlike withdrawn file
    // permissions, this also works when the tests run as an administrator.
    std::filesystem::create_directories(dir / "tindrel_home.home");
    engine::Game game(engine::GameOptions{.world_dir = dir.path(), .seed = 1});
    ASSERT_TRUE(game.packages().load({"tindrel"}));
    Tindrel* t = game.table<Tindrel>("tindrel");
    game.players().join("eve");
    // The refusal has to reach the caller as false, so that nobody is told that a home was stored
    // when it was not.
    EXPECT_FALSE(t->set_home(*game.players().get("eve"), engine::Vec3(1, 2, 3)));
    EXPECT_TRUE(game.log().contains("could not be read; not written over"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "tindrel_home.home"));
}

TEST(TindrelHomes, AMissingHomeFileMeansNoHomes) {
    // No world directory is given here, so there is no home file to find, and loading must still
    // succeed.
    engine::Game game(engine::GameOptions{.seed = 1});
    ASSERT_TRUE(game.packages().load({"tindrel"}));
    EXPECT_TRUE(game.table<Tindrel>("tindrel")->home_pos.empty());
}

TEST_F(TindrelTest, ButtonsRefuseWithoutTheirRight) {
    // The form was drawn while the right was held; it was taken away before the press.
    struct Case {
        const char* button;
        const char* priv;
        const char* refusal;
    } cases[] = {
        {"home_gui_set", "home", "You don't have the \"home\" privilege!"},
        {"home_gui_go", "home", "You don't have the \"home\" privilege!"},
        {"misc_set_day", "settime", "You don't have the settime privilege!"},
        {"misc_set_night", "settime", "You don't have the settime privilege!"},
        {"clear_inv", "creative",
         "This button has been disabled outside of creative mode to prevent accidental inventory trashing.\n"
         "Use the trash slot instead."},
    };
    engine::Player& p = player("ann");
    p.set_pos(engine::Vec3(5, 1, 5));
    p.inventory().set_stack("main", 1, engine::ItemStack("default:dirt 3"));
    // The time is remembered so that the check after the loop can show that neither refused time
    // button moved the clock.
    const double time = game.time_of_day();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.button);
        // The right is needed while the form is drawn, since the button is left out without it. It
        // is withdrawn only after the open form has been fetched.
        game.players().grant("ann", k.priv);
        t->set_inventory_formspec(p, "craftguide");
        game.forms().show_inventory("ann");
        auto open = game.forms().open_form("ann");
        ASSERT_TRUE(open);
        game.players().revoke("ann", k.priv);
        // The form is submitted directly and not through press(), which would open the inventory
        // again after the right was withdrawn and so no longer test a form opened earlier.
        game.forms().submit("ann", "", engine::form_submission(open->elements, k.button));
        EXPECT_EQ(last_chat("ann"), k.refusal);
        EXPECT_EQ(t->current_page["ann"], "craftguide") << "the current page is shown again";
    }
    // These three checks cover the effects of the refused buttons: no home stored, no change of
    // time and no cleared inventory.
    EXPECT_TRUE(t->home_pos.empty());
    EXPECT_EQ(game.time_of_day(), time);
    EXPECT_EQ(p.inventory().get_stack("main", 1).to_string(), "default:dirt 3");
    // Without the right the buttons are not offered at all.
    EXPECT_FALSE(has(p, "misc_set_day"));
    // The last round drew this button while the right was held, so its absence shows that the form
    // was drawn again after the right went.
    EXPECT_FALSE(has(p, "clear_inv"));
}

TEST_F(TindrelTest, DayNightAndClearingWithTheirRights) {
    engine::Player& p = player("ann");
    game.players().grant("ann", "settime");
    game.players().grant("ann", "creative");
    t->set_inventory_formspec(p, "craft");
    press(p, "misc_set_night");
    // The time is a fraction of the day: 0.875 of 24 hours is 21:00, and the 0.25 below is 6:00.
    EXPECT_DOUBLE_EQ(game.time_of_day(), 0.875);
    EXPECT_EQ(last_chat("ann"), "Time of day set to 9pm");
    EXPECT_TRUE(sound_for(game, "owl", "ann"));
    press(p, "misc_set_day");
    EXPECT_DOUBLE_EQ(game.time_of_day(), 0.25);
    EXPECT_EQ(last_chat("ann"), "Time of day set to 6am");
    EXPECT_TRUE(sound_for(game, "birds", "ann"));

    p.inventory().set_stack("main", 4, engine::ItemStack("default:dirt 3"));
    press(p, "clear_inv");
    EXPECT_TRUE(p.inventory().is_empty("main"));
    // Clearing empties the slots but must not shrink the list, which keeps its 32 places.
    EXPECT_EQ(p.inventory().get_size("main"), 32);
    EXPECT_EQ(last_chat("ann"), "Inventory cleared!");
    EXPECT_TRUE(sound_for(game, "trash_all", "ann"));

    press(p, "craftguide");
    EXPECT_EQ(t->current_page["ann"], "craftguide");
}

TEST_F(TindrelTest, TheTrashSlotIsShownByTheSettingOrTheRight) {
    // The slot appears when the setting is on or when the player holds creative or give. The
    // second case has neither and is the one that hides it.
    struct Case {
        bool setting;
        const char* priv;  // "" none
        bool shown;
    } cases[] = {{true, "", true}, {false, "", false}, {false, "creative", true}, {false, "give", true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.setting ? "trash on, " : "trash off, ") + k.priv);
        // Each case gets a player of its own, such as "p1" or "p0creative", so that rights granted
        // in one round do not leak into the next.
        const std::string name = std::string("p") + (k.setting ? "1" : "0") + k.priv;
        engine::Player& p = player(name);
        if (*k.priv) game.players().grant(name, k.priv);
        t->trash_enabled = k.setting;
        t->set_inventory_formspec(p, "craft");
        bool shown = false;
        for (const auto& e : form(p))
            if (e.type == "list" && e.location == "detached:trash") shown = true;
        EXPECT_EQ(shown, k.shown);
        bool refill = false;
        // The refill list is a detached inventory named after the player, for example
        // "p0creativerefill". It goes with the creative right alone, so give shows the trash but
        // no refill.
        for (const auto& e : form(p))
            if (e.type == "list" && e.location == "detached:" + name + "refill") refill = true;
        EXPECT_EQ(refill, std::string(k.priv) == "creative");
    }
}

TEST_F(TindrelTest, TheTrashDestroysAndSounds) {
    engine::Player& p = player("ann");
    p.inventory().set_stack("main", 2, engine::ItemStack("default:dirt 9"));
    // The stack goes through the inventory action as a player's drag would. Writing the slots
    // directly would bypass that handling and prove nothing about the trash.
    ASSERT_TRUE(game.inventories().do_inventory_action(
        p, engine::InventoryAction::put("ann", "main", 2, engine::InventoryLocation::detached("trash"), "main", 1)));
    EXPECT_TRUE(p.inventory().is_empty("main"));
    // The trash keeps nothing, so its single slot is free again for the next stack.
    EXPECT_TRUE(game.inventories().get_detached("trash")->is_empty("main"));
    EXPECT_TRUE(sound_for(game, "trash", "ann"));
}

// The settings are changed in the hook that runs before the packages load. A change in the test
// body would come too late for values read at load.
class TindrelTrashOffTest : public TindrelTest {
protected:
    void more_configure() override {
        game.settings().set_bool("tindrel_trash", false);
        game.settings().set_bool("tindrel_lite", true);
    }
};

TEST_F(TindrelTrashOffTest, SettingsAreReadAtLoad) {
    EXPECT_FALSE(t->trash_enabled);
    EXPECT_TRUE(t->lite_mode);
    // The bags setting is not touched above, so this checks its default.
    EXPECT_TRUE(t->bags_enabled);
    engine::Player& p = player("ann");
    // With the home right granted, lite mode is the one reason left for the button to be missing.
    game.players().grant("ann", "home");
    t->set_inventory_formspec(p, "craft");
    EXPECT_FALSE(has(p, "home_gui_set")) << "hidden in lite mode";
    game.players().grant("ann", "tq_full");
    // The form is a stored text, so a newly granted right shows only after it has been drawn
    // again.
    t->set_inventory_formspec(p, "craft");
    EXPECT_TRUE(has(p, "home_gui_set")) << "full mode forced by the privilege";
}

}  // namespace
}  // namespace tindrel::test
