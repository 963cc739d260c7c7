// The platform's world manager: names, the world list, creation, deletion and opening worlds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/menu.hpp"
#include "engine/packages.hpp"
#include "engine/settings.hpp"
#include "engine/storage.hpp"
#include "engine/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using engine::Menu;

// Tests the menu on a temporary data directory: naming, listing, creating, deleting and opening
// worlds, then the tabs and the default data directory. Worlds are made through the menu, and some
// are then damaged on disk to see how opening reacts. Functions that create or delete return an
// empty string on success and an error text otherwise. World numbers start at 1 and 0 means none,
// while the vector from get_worlds starts at 0, so the tests subtract one when they go from one to
// the other.
class MenuTest : public ::testing::Test {
protected:
    // Joins the shown name and the directory name, as in "freeworld@freeworld_2", because two
    // worlds may share the first but not the second.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (auto& w : menu.get_worlds()) out.push_back(w.name + "@" + w.path.filename().string());
        return out;
    }
    // Gives 0 when the config cannot be read, so a comparison of two seeds should go with checks
    // that both worlds were created.
    uint64_t seed_of(const std::string& dirname) {
        auto c = engine::WorldConfig::read(menu.worlds_dir() / dirname);
        return c ? c->seed : 0;
    }

    // Declared before the menu, which takes its path from it, and so removed after the menu is
    // destroyed.
    testutil::TempDir dir{"menu"};
    Menu menu{{.data_dir = dir.path(), .seed = 9}};
};

TEST_F(MenuTest, UnsafeWorldNamesAreRefusedAndNothingIsMade) {
    const std::string refused[] = {"",       "a/b",        "/etc",         "a\\b", "..", "x..y", ".",
                                   "tab\there", "line\nbreak", std::string(101, 'w')};
    for (const auto& name : refused) {
        SCOPED_TRACE(name);
        // The name check returns a problem, so true means refused.
        EXPECT_TRUE(Menu::check_world_name(name));
        EXPECT_NE(menu.create_world(name, 1), "");
    }
    EXPECT_TRUE(names().empty());
    EXPECT_FALSE(fs::exists(dir.path() / "etc"));
    // Each refused creation leaves one message, and the plain name check leaves none. Taking the
    // messages happens before the valid names are tried.
    EXPECT_EQ(menu.take_messages().size(), std::size(refused));

    // Spaces, letters outside ASCII and a single dot between letters are allowed; it is the double
    // dot that is refused above.
    for (const std::string name : {"adventure", "my world", "w\xc3\xa4lt", "a.b"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Menu::check_world_name(name));
        EXPECT_EQ(menu.create_world(name, 1), "");
    }
    EXPECT_EQ(names().size(), 4u);
}

TEST_F(MenuTest, WorldListIsOrderedByDirectoryAndKeepsSharedNames) {
    ASSERT_EQ(menu.create_world("zeta", 1), "");
    ASSERT_EQ(menu.create_world("freeworld", 1), "");
    ASSERT_EQ(menu.create_world("freeworld", 1), "");
    // A directory without "world.mt" is no world; one whose "world.mt" has no name is named by
    // its directory.
    fs::create_directories(menu.worlds_dir() / "junk");
    fs::create_directories(menu.worlds_dir() / "bare");
    std::ofstream(menu.worlds_dir() / "bare" / "world.mt") << "gameid = voxelgame\n";
    // "zeta" was created first but comes last, so the order is by directory and not by age. The
    // second "freeworld" got its own directory with "_2", and "junk" is not listed.
    EXPECT_EQ(names(), (std::vector<std::string>{"bare@bare", "freeworld@freeworld", "freeworld@freeworld_2",
                                                 "zeta@zeta"}));
    // Position 2 in the list above, counted from 1. Of two worlds with the same name the first is
    // found.
    EXPECT_EQ(menu.find_world("freeworld"), 2);
    EXPECT_EQ(menu.find_world("nowhere"), 0);
    EXPECT_NE(menu.create_world("other", 2), "");  // one game only
}

TEST_F(MenuTest, NewWorldSeedComesFromTheSetting) {
    struct Row {
        // No value here means the setting is removed, which is a different case from an empty
        // setting.
        std::optional<std::string> fixed;
        std::optional<uint64_t> given;
        std::optional<uint64_t> expect;  // nothing: random
    };
    // A seed given in the call wins over the setting: "12345" with 5 gives 5. Spaces around a
    // number are ignored, and an empty setting counts as none.
    const Row rows[] = {
        {"12345", std::nullopt, 12345},
        {" 77 ", std::nullopt, 77},
        {"12345", 5, 5},
        {std::nullopt, 5, 5},
        {std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    int n = 0;
    for (const Row& r : rows) {
        std::string name = "w" + std::to_string(n++);
        SCOPED_TRACE(name);
        if (r.fixed)
            menu.settings().set("fixed_map_seed", *r.fixed);
        else
            menu.settings().remove("fixed_map_seed");
        ASSERT_EQ(menu.create_world(name, 1, r.given), "");
        // Rows without an expected seed are judged after the loop, by comparing the two random
        // worlds "w4" and "w5" with each other.
        if (r.expect) {
            EXPECT_EQ(seed_of(name), *r.expect);
        }
    }
    // A text seed names a map: the same text gives the same seed.
    menu.settings().set("fixed_map_seed", "green hills");
    ASSERT_EQ(menu.create_world("text1", 1), "");
    ASSERT_EQ(menu.create_world("text2", 1), "");
    EXPECT_EQ(seed_of("text1"), seed_of("text2"));
    // The last two rows of the table, neither with a seed given or set: each world must draw its
    // own.
    EXPECT_NE(seed_of("w4"), seed_of("w5"));
}

TEST_F(MenuTest, DeleteRefusesBadIndexesAndWorldsInUse) {
    ASSERT_EQ(menu.create_world("adventure", 1, 1), "");
    // With one world in the list 1 is the sole valid number, so these are just below, negative and
    // just above.
    for (int bad : {0, -1, 2}) EXPECT_NE(menu.delete_world(bad), "") << bad;

    std::string error;
    auto game = menu.open_world(menu.get_worlds()[0], &error);
    ASSERT_TRUE(game) << error;
    // Makes sure the map file is on disk before the refused deletion, so that the check for it
    // below means something.
    game->save();
    // The world counts as in use for as long as the game object lives, and the refused deletion
    // must leave its files in place.
    EXPECT_NE(menu.delete_world(1).find("in use"), std::string::npos);
    EXPECT_TRUE(fs::exists(menu.worlds_dir() / "adventure" / "map.sqlite"));

    // A second game cannot open it either, and the first one's world is untouched.
    auto second = menu.open_world(menu.get_worlds()[0], &error);
    EXPECT_FALSE(second);
    EXPECT_FALSE(error.empty());
    // Destroying the game releases the world; the deletion that was refused above now succeeds.
    game.reset();

    EXPECT_EQ(menu.delete_world(1), "");
    EXPECT_TRUE(names().empty());
    EXPECT_FALSE(fs::exists(menu.worlds_dir() / "adventure"));
}

TEST_F(MenuTest, DamagedOrForeignWorldsAreNotOpenedAndKept) {
    ASSERT_EQ(menu.create_world("broken", 1, 1), "");
    const std::string garbage = "this is not a database, but somebody's data";
    // Replaces the map of a properly created world, so the map is the one thing wrong with it.
    std::ofstream(menu.worlds_dir() / "broken" / "map.sqlite") << garbage;
    ASSERT_EQ(menu.create_world("foreign", 1, 1), "");
    // Overwrites the config with one that names another game.
    std::ofstream(menu.worlds_dir() / "foreign" / "world.mt") << "world_name = foreign\ngameid = othergame\nseed = 3\n";

    for (const char* name : {"broken", "foreign"}) {
        SCOPED_TRACE(name);
        std::string error;
        // find_world must succeed here: its 0 for an unknown name would turn into a huge index
        // after the subtraction.
        auto game = menu.open_world(menu.get_worlds()[size_t(menu.find_world(name) - 1)], &error);
        EXPECT_FALSE(game);
        EXPECT_NE(error.find(name), std::string::npos);
    }
    // A refused opening must not repair or recreate anything: the text that was in the map file is
    // still there, byte for byte.
    EXPECT_EQ(engine::read_file(menu.worlds_dir() / "broken" / "map.sqlite"), garbage);
    EXPECT_EQ(engine::WorldConfig::read(menu.worlds_dir() / "foreign")->game, "othergame");
}

TEST_F(MenuTest, OpeningWritesSettingsFirstAndLoadsWorldPackagesByName) {
    ASSERT_EQ(menu.create_world("freeworld", 1, 1), "");
    ASSERT_EQ(menu.create_world("adventure", 1, 1), "");
    menu.settings().set("creative_mode", "true");
    for (const char* name : {"freeworld", "adventure"}) {
        SCOPED_TRACE(name);
        // New for each world, so a value seen in one pass cannot count for the next.
        std::optional<std::string> seen;
        // The hook runs inside open_world before packages load, which is the moment to add one
        // more. The references it captures stay valid because the call ends within this pass.
        engine::LaunchOptions launch{.before_load = [&](engine::Game& game) {
            game.packages().add({.name = "own_pkg", .world = "freeworld", .load = [&](engine::Game& g) {
                                     // Reads the setting while the package loads. "true" here
                                     // means that the menu's settings had already reached the game
                                     // by then.
                                     seen = g.settings().get_or("creative_mode", "");
                                 }});
        }};
        std::string error;
        auto game = menu.open_world(menu.get_worlds()[size_t(menu.find_world(name) - 1)], &error, launch);
        ASSERT_TRUE(game) << error;
        // The package is tied to "freeworld" by name, so the same hook must leave it out of
        // "adventure".
        EXPECT_EQ(game->packages().has("own_pkg"), std::string(name) == "freeworld");
        if (std::string(name) == "freeworld") {
            EXPECT_EQ(seen, "true");
        }
    }
    // The change was made in memory with set; finding it in the file shows that opening a world
    // wrote the settings out.
    EXPECT_NE(engine::read_file(menu.settings_path())->find("creative_mode = true"), std::string::npos);
}

TEST_F(MenuTest, StartNeedsASelectedWorld) {
    ASSERT_EQ(menu.create_world("adventure", 1, 1), "");
    // The list holds one world, so 0 is no selection and 2 is past the end. A failed start must
    // leave no request behind.
    for (int bad : {0, 2}) {
        menu.gamedata().selected_world = bad;
        EXPECT_FALSE(menu.start_game());
        EXPECT_FALSE(menu.take_start_request());
    }
    menu.gamedata().selected_world = 1;
    EXPECT_TRUE(menu.start_game());
    // Taking the request also clears it, so one press of start cannot open the world twice.
    auto req = menu.take_start_request();
    ASSERT_TRUE(req);
    EXPECT_EQ(req->name, "adventure");
    EXPECT_FALSE(menu.take_start_request());  // once
}

TEST_F(MenuTest, DesktopMenuShowsEveryTabAndSwitchesByHeader) {
    int pressed = 0;
    auto tab = [&](const std::string& name) {
        return engine::Tab{.name = name,
                           .caption = engine::fgettext(name + ", tab"),
                           .cbf_formspec = [name](engine::TabView&, const std::string&, engine::Table&) {
                               // The name is captured by value because the menu calls this
                               // function after the lambda that built the tab has returned.
                               return "label[0,0;" + name + "]";
                           },
                           .cbf_button_handler = [&](engine::TabView&, const engine::FormFields&, const std::string&,
                                                     engine::Table&) { return ++pressed > 0; }};
    };
    menu.register_tab(tab("first"));
    menu.register_tab(tab("second"));
    // Set before init, as the platform decides which tabs the view gets; the phone case below
    // differs in this value.
    menu.PLATFORM = "Linux";
    menu.init();
    ASSERT_NE(menu.view(), nullptr);
    // A lower bound, which leaves room for tabs that the test did not register.
    EXPECT_GE(menu.view()->tabs().size(), 2u);
    EXPECT_NE(menu.get_formspec().find("tabheader[0,0;maintab;"), std::string::npos);
    // The comma in the caption is escaped; unescaped it would split one caption into two tabs in
    // the header's list.
    EXPECT_NE(menu.get_formspec().find("first\\, tab"), std::string::npos);

    size_t second = 0;
    // The header sends the tab's position counted from 1, so the index found is raised by one. It
    // is looked up because other tabs may come before it.
    for (size_t i = 0; i < menu.view()->tabs().size(); ++i)
        if (menu.view()->tabs()[i].name == "second") second = i + 1;
    EXPECT_TRUE(menu.handle_fields({{"maintab", std::to_string(second)}}));
    EXPECT_EQ(menu.view()->current_tab(), "second");
    // The switch was handled by the view itself and did not reach the tab's button handler; the
    // unrelated field "go" sent next does.
    EXPECT_EQ(pressed, 0);
    EXPECT_TRUE(menu.handle_fields({{"go", ""}}));
    EXPECT_EQ(pressed, 1);

    // The phone menu shows only "main", and says so when there is none.
    Menu bare({.data_dir = dir.path(), .seed = 1});
    bare.PLATFORM = "Android";
    bare.init();
    ASSERT_NE(bare.registered_tab("main"), nullptr);
    ASSERT_EQ(bare.view()->tabs().size(), 1u);
    EXPECT_EQ(bare.view()->tabs()[0].name, "main");
}

TEST(MenuDataDir, FollowsXdgThenHome) {
    struct Row {
        const char* xdg;  // null: unset
        const char* home;
        const char* expect;
    };
    // An absolute XDG_DATA_HOME is used as it is. A relative or empty one is treated like an unset
    // one and falls back to the directory under HOME.
    const Row rows[] = {
        {"/data/xdg", "/home/ann", "/data/xdg/voxelgame"},
        {"relative/xdg", "/home/ann", "/home/ann/.local/share/voxelgame"},
        {"", "/home/ann", "/home/ann/.local/share/voxelgame"},
        {nullptr, "/home/bob", "/home/bob/.local/share/voxelgame"},
    };
    auto keep = [](const char* name) {
        const char* v = std::getenv(name);
        // Copies the value, since the pointer from getenv may no longer hold after the variable is
        // changed.
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    // No value removes the variable, which differs from setting it to an empty string.
    auto put = [](const char* name, const std::optional<std::string>& v) {
        if (v)
            ::setenv(name, v->c_str(), 1);
        else
            ::unsetenv(name);
    };
    auto old_xdg = keep("XDG_DATA_HOME"), old_home = keep("HOME");
    for (const Row& r : rows) {
        put("XDG_DATA_HOME", r.xdg ? std::optional<std::string>(r.xdg) : std::nullopt);
        put("HOME", std::string(r.home));
        EXPECT_EQ(Menu::default_data_dir(), fs::path(r.expect)) << (r.xdg ? r.xdg : "(unset)");
    }
    // The environment belongs to the whole test process, so both variables are put back. The
    // checks in the loop do not return early, so this is reached even when one fails.
    put("XDG_DATA_HOME", old_xdg);
    put("HOME", old_home);
}

}  // namespace
