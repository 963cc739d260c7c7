// The start screen tab against the platform menu, in a data directory of its own.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "builtin/mainmenu/mainmenu.hpp"
#include "engine/form_parser.hpp"
#include "engine/game.hpp"
#include "engine/menu.hpp"
#include "engine/packages.hpp"
#include "engine/settings.hpp"
#include "engine/storage.hpp"
#include "engine/temp_dir.hpp"

namespace {

using engine::FormFields;
using engine::Menu;

// Submits form fields to a menu and reads back what they leave behind: settings, world
// directories, the selection, messages and a pending start request. A play button finds or creates
// its world and queues a request, which take_start_request hands over; opening that world is a
// separate call to open_world. Reset removes worlds and queues nothing. Each test gets a temporary
// data directory of its own, so worlds made by one test do not reach another.
class StartScreenTest : public ::testing::Test {
protected:
    StartScreenTest() : menu({.data_dir = dir.path(), .seed = 42}) { mainmenu::init_simple(menu); }

    bool press(const FormFields& fields) { return menu.handle_fields(fields); }
    std::string setting(const std::string& key) { return menu.settings().get_or(key, "(unset)"); }
    // Lists directory names, not world names: two worlds may share a name, but their directories
    // differ.
    std::vector<std::string> dirs() {
        std::vector<std::string> out;
        for (auto& w : menu.get_worlds()) out.push_back(w.path.filename().string());
        return out;
    }
    // Gives 0 when the config cannot be read. The tests create worlds with seeds from 1 up, so 0
    // cannot pass for a real one.
    uint64_t seed_of(const std::string& dirname) {
        auto c = engine::WorldConfig::read(menu.worlds_dir() / dirname);
        return c ? c->seed : 0;
    }

    // Must stay declared before menu: members are built in this order, and menu takes its data
    // directory from dir.path(). In reverse, the menu is destroyed before the directory object.
    testutil::TempDir dir{"startscreen"};
    Menu menu;
};

TEST_F(StartScreenTest, FormHasThreeImageButtonsTopToBottom) {
    auto elements = engine::parse_formspec(menu.get_formspec());
    auto buttons = engine::buttons(elements);
    struct Row {
        const char* name;
        double x, y, w, h;
    };
    // The three share one centre line: 5 + 6/2 and 6 + 4/2 are both 8. The order matters too,
    // since buttons are compared by index.
    const Row rows[] = {{"btn_adventure", 5, 1.5, 6, 2.5}, {"btn_creative", 5, 4.5, 6, 2.5}, {"btn_reset", 6, 7.5, 4, 1.5}};
    ASSERT_EQ(buttons.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const auto& b = *buttons[i];
        const Row& r = rows[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(b.type, "image_button");
        EXPECT_EQ(b.name, r.name);
        EXPECT_EQ(b.label, "");
        EXPECT_EQ((std::vector<double>{b.x, b.y, b.w, b.h}), (std::vector<double>{r.x, r.y, r.w, r.h}));
        // Both pictures are derived from the button's name, so renaming a button also means
        // renaming its two texture files.
        EXPECT_EQ(b.texture, menu.default_texture_dir() + r.name + "_def.png");
        EXPECT_EQ(b.pressed_texture, menu.default_texture_dir() + r.name + "_put.png");
        ASSERT_GE(b.args.size(), 7u);
        EXPECT_EQ(b.args[5], "false");  // clipped to the form
        EXPECT_EQ(b.args[6], "false");  // no border
    }
    const engine::Tab* tab = menu.registered_tab("main");
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->caption, "main");
    EXPECT_EQ(menu.PLATFORM, "Android");
}

TEST_F(StartScreenTest, EachSubmissionWritesItsSettingsAndReportsHandled) {
    // Taken from the fixture's menu but compared with menus on other data directories, so the
    // share path must not depend on the data directory.
    const std::string tpack = menu.get_texturepath_share() + "/tpack";
    struct Row {
        FormFields fields;
        bool handled;
        const char* world_started;  // "" none
        const char* damage;
        const char* creative;
        std::string texture_path;
    };
    // Only the three buttons count as handled. Quit and Enter are passed on and must leave damage,
    // creative mode and texture path unset, as must reset.
    const Row rows[] = {
        {{{"btn_adventure", ""}}, true, "adventure", "true", "false", tpack},
        {{{"btn_creative", ""}}, true, "freeworld", "false", "true", tpack},
        {{{"btn_reset", ""}}, true, "", "(unset)", "(unset)", "(unset)"},
        {{{"quit", "true"}}, false, "", "(unset)", "(unset)", "(unset)"},
        {{{"key_enter", "true"}, {"other", "x"}}, false, "", "(unset)", "(unset)", "(unset)"},
    };
    for (const Row& r : rows) {
        // A new directory and menu for each row, or settings written by an earlier row would hide
        // that a later one writes nothing.
        testutil::TempDir d{"startscreen-row"};
        Menu m({.data_dir = d.path(), .seed = 1});
        mainmenu::init_simple(m);
        SCOPED_TRACE(r.fields.begin()->first);
        EXPECT_EQ(m.handle_fields(r.fields), r.handled);
        // Expected for unhandled submissions as well, so it does not hang on which button was
        // pressed.
        EXPECT_EQ(m.settings().get_or("node_highlighting", ""), "halo");
        EXPECT_EQ(m.settings().get_or("enable_damage", "(unset)"), r.damage);
        EXPECT_EQ(m.settings().get_or("creative_mode", "(unset)"), r.creative);
        EXPECT_EQ(m.settings().get_or("texture_path", "(unset)"), r.texture_path);
        auto started = m.take_start_request();
        EXPECT_EQ(started ? started->name : "", r.world_started);
        if (started) {
            EXPECT_TRUE(m.gamedata().singleplayer);
            EXPECT_EQ(m.gamedata().selected_world, m.find_world(r.world_started));
        }
    }
}

TEST_F(StartScreenTest, ExistingWorldIsPlayedWithoutNewSeed) {
    ASSERT_EQ(menu.create_world("adventure", 1, 777), "");
    // Creating a world directly with a seed does not write this setting, so finding it after the
    // press would mean the button had made a new seed.
    ASSERT_FALSE(menu.settings().exists("fixed_map_seed"));
    EXPECT_TRUE(press({{"btn_adventure", ""}}));
    EXPECT_FALSE(menu.settings().exists("fixed_map_seed"));
    EXPECT_EQ(dirs(), std::vector<std::string>{"adventure"});
    auto started = menu.take_start_request();
    ASSERT_TRUE(started);
    EXPECT_EQ(started->path, menu.worlds_dir() / "adventure");
    EXPECT_EQ(seed_of("adventure"), 777u);
}

TEST_F(StartScreenTest, NewWorldGetsSeedFromOneTo100000) {
    EXPECT_TRUE(press({{"btn_creative", ""}}));
    auto seed = menu.settings().get_number("fixed_map_seed");
    ASSERT_TRUE(seed);
    EXPECT_GE(*seed, 1);
    EXPECT_LE(*seed, 100000);
    // The seed is kept in two places, the global setting and the world's own config, and they must
    // agree.
    EXPECT_EQ(double(seed_of("freeworld")), *seed);
    EXPECT_EQ(menu.gamedata().worldindex, 1);
}

TEST_F(StartScreenTest, FirstOfTwoSameNamedWorldsIsPlayedAndOnlyItIsReset) {
    ASSERT_EQ(menu.create_world("freeworld", 1, 1), "");
    ASSERT_EQ(menu.create_world("freeworld", 1, 2), "");
    // The second world keeps the same name but gets a suffixed directory; seeds 1 and 2 tell them
    // apart afterwards.
    ASSERT_EQ(dirs(), (std::vector<std::string>{"freeworld", "freeworld_2"}));

    EXPECT_TRUE(press({{"btn_creative", ""}}));
    auto started = menu.take_start_request();
    ASSERT_TRUE(started);
    EXPECT_EQ(started->path.filename(), "freeworld");

    // Reset deletes the first "freeworld" only; "adventure" is missing and that is no error.
    EXPECT_TRUE(press({{"btn_reset", ""}}));
    EXPECT_EQ(dirs(), std::vector<std::string>{"freeworld_2"});
    EXPECT_EQ(seed_of("freeworld_2"), 2u);
    // The earlier request was already taken, so one found here could only come from reset.
    EXPECT_FALSE(menu.take_start_request());
}

TEST_F(StartScreenTest, ResetThenPlayCreatesBothWorldsAfresh) {
    ASSERT_EQ(menu.create_world("adventure", 1, 5), "");
    ASSERT_EQ(menu.create_world("freeworld", 1, 6), "");
    std::ofstream(menu.worlds_dir() / "adventure" / "progress.txt") << "saved survival progress";
    EXPECT_TRUE(press({{"btn_reset", ""}}));
    EXPECT_TRUE(dirs().empty());

    EXPECT_TRUE(press({{"btn_adventure", ""}}));
    EXPECT_EQ(dirs(), std::vector<std::string>{"adventure"});
    // The new world uses the same directory name, so a leftover file would show that reset had not
    // emptied it.
    EXPECT_FALSE(std::filesystem::exists(menu.worlds_dir() / "adventure" / "progress.txt"));
    uint64_t first = seed_of("adventure");
    EXPECT_GE(first, 1u);
    EXPECT_LE(first, 100000u);
    EXPECT_EQ(double(first), *menu.settings().get_number("fixed_map_seed"));
    EXPECT_TRUE(menu.take_start_request());
}

TEST_F(StartScreenTest, PlayButtonsFlipDamageAndCreative) {
    const std::pair<const char*, std::pair<const char*, const char*>> presses[] = {
        {"btn_adventure", {"true", "false"}},
        {"btn_creative", {"false", "true"}},
        {"btn_adventure", {"true", "false"}},
    };
    for (const auto& [button, expect] : presses) {
        SCOPED_TRACE(button);
        EXPECT_TRUE(press({{button, ""}}));
        EXPECT_EQ(setting("enable_damage"), expect.first);
        EXPECT_EQ(setting("creative_mode"), expect.second);
    }
    // The third press finds the first world again, so three presses leave two worlds.
    EXPECT_EQ(dirs(), (std::vector<std::string>{"adventure", "freeworld"}));
}

TEST_F(StartScreenTest, FailedCreationStartsNoOtherWorld) {
    // Every directory name the new world could take is taken by something that is no world.
    ASSERT_EQ(menu.create_world("other", 1, 3), "");
    std::ofstream(menu.worlds_dir() / "adventure") << "";
    // Together with the plain name this blocks adventure_2 to adventure_1000. They are files
    // without a world in them, so they do not show up in dirs().
    for (int n = 2; n <= 1000; ++n) std::ofstream(menu.worlds_dir() / ("adventure_" + std::to_string(n))) << "";
    menu.gamedata().worldindex = 1;  // left from an earlier selection

    EXPECT_TRUE(press({{"btn_adventure", ""}}));
    EXPECT_FALSE(menu.take_start_request());
    // The selection must be cleared. Index 1 is the world "other", and keeping it would start a
    // world the player did not ask for.
    EXPECT_EQ(menu.gamedata().selected_world, 0);
    auto messages = menu.take_messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("not created"), std::string::npos);
    EXPECT_NE(messages[1].find("not started"), std::string::npos);
    EXPECT_EQ(dirs(), std::vector<std::string>{"other"});
}

// Still that world: pressing its button finds it and refuses to open it, naming the file, and
// nothing is made or changed; reset still removes it.
TEST_F(StartScreenTest, AWorldWithoutATrustedConfigIsRefusedNotReplaced) {
    // The empty text stands for a config that is missing altogether; the second one is present but
    // has a seed that is no number.
    const std::string configs[] = {"", "world_name = adventure\nseed = 12abc\n"};
    for (const std::string& config : configs) {
        SCOPED_TRACE(config);
        ASSERT_TRUE(press({{"btn_adventure", ""}}));
        auto made = menu.take_start_request();
        ASSERT_TRUE(made);
        std::string error;
        ASSERT_TRUE(menu.open_world(*made, &error)) << error;  // played once: saved data
        const std::filesystem::path mt = menu.worlds_dir() / "adventure" / "world.mt";
        std::filesystem::remove(mt);
        if (!config.empty()) {
            ASSERT_TRUE(engine::write_file_atomic(mt, config));
        }

        ASSERT_TRUE(press({{"btn_adventure", ""}}));
        EXPECT_EQ(dirs(), std::vector<std::string>{"adventure"});
        // The button still queues the world, since its directory is found; the refusal comes only
        // on opening.
        auto world = menu.take_start_request();
        ASSERT_TRUE(world);
        EXPECT_FALSE(menu.open_world(*world, &error));
        EXPECT_NE(error.find(mt.string()), std::string::npos) << error;
        // The failed opening must neither write a new config nor delete the damaged one.
        EXPECT_EQ(std::filesystem::exists(mt), !config.empty());
        EXPECT_TRUE(press({{"btn_reset", ""}}));
        // Also leaves the next round without a world, so its first press creates one.
        EXPECT_TRUE(dirs().empty());
    }
}

TEST_F(StartScreenTest, ResetKeepsTheCreativeWorldsOwnPackage) {
    int loads = 0;
    // The package is added by a hook on each launch and bound to the world name, not stored in the
    // world directory. That is why deleting the directory does not lose it.
    engine::LaunchOptions launch{.before_load = [&](engine::Game& game) {
        game.packages().add({.name = "test_browser", .world = "freeworld", .load = [&](engine::Game&) { ++loads; }});
    }};
    // Expectations inside a lambda do not stop it, so a missing request is handled by hand and the
    // result is false.
    auto play_creative = [&] {
        EXPECT_TRUE(press({{"btn_creative", ""}}));
        auto world = menu.take_start_request();
        EXPECT_TRUE(world);
        std::string error;
        auto game = world ? menu.open_world(*world, &error, launch) : nullptr;
        EXPECT_TRUE(game) << error;
        return game && game->packages().has("test_browser");
    };
    EXPECT_TRUE(play_creative());
    EXPECT_TRUE(press({{"btn_reset", ""}}));
    EXPECT_TRUE(dirs().empty());
    EXPECT_TRUE(play_creative());
    // One load for each of the two openings, before and after the reset.
    EXPECT_EQ(loads, 2);

    // A survival world has no such package.
    EXPECT_TRUE(press({{"btn_adventure", ""}}));
    auto survival = menu.take_start_request();
    ASSERT_TRUE(survival);
    std::string error;
    // Uses the same launch options, so only the package's world name can keep it out of this game.
    auto game = menu.open_world(*survival, &error, launch);
    ASSERT_TRUE(game) << error;
    EXPECT_FALSE(game->packages().has("test_browser"));
}

}  // namespace
