/*
 * Drives a Game from outside and checks how step and run turn the asked time into game time, and
 * how a world directory and a settings file are opened, saved and released. The GameStep tests use
 * a Game without a world directory. The GameWorld tests mostly work in rounds: a Game inside its
 * own braces is destroyed, which saves and releases the world, and then the files or another Game
 * show what was kept. Those inner braces are needed, because a world still held by one Game is
 * refused to the next.
 */
#include "engine/game.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/node_actions.hpp"
#include "engine/registry.hpp"
#include "engine/random.hpp"
#include "engine/scheduler.hpp"
#include "engine/settings.hpp"
#include "engine/storage.hpp"
#include "engine/value.hpp"
#include "temp_dir.hpp"

namespace engine {
namespace {

namespace fs = std::filesystem;

// One step books between 0 and 0.5 seconds: 3.0 and infinity are cut to 0.5, while -1 and NaN
// become 0.
TEST(GameStep, AStallIsNotTakenAsManySeconds) {
    struct Case {
        double asked, taken;
    } cases[] = {{0.09, 0.09}, {0.5, 0.5}, {3.0, 0.5}, {1e9, 0.5}, {0, 0}, {-1, 0},
                 {std::numeric_limits<double>::quiet_NaN(), 0}, {std::numeric_limits<double>::infinity(), 0.5}};
    for (const auto& c : cases) {
        // A new game for each case, so that game_time is the time taken by one step and can be
        // compared exactly.
        Game game;
        std::vector<double> seen;
        game.scheduler().register_globalstep([&](double d) { seen.push_back(d); });
        game.step(c.asked);
        EXPECT_EQ(game.game_time(), c.taken) << c.asked;
        EXPECT_EQ(game.last_dtime(), c.taken) << c.asked;
        // Exactly one entry is expected even when the time taken is 0, so global steps run in an
        // empty step too.
        EXPECT_EQ(seen, std::vector<double>{c.taken}) << c.asked;
    }
}

TEST(GameStep, RunUsesFixedStepsAndEndsOnTheTarget) {
    Game game;
    game.run(1.0);  // 11 steps of 0.09 and one of 0.01
    EXPECT_EQ(game.step_count(), 12u);
    // Near rather than equal, since 0.09 has no exact binary form and the sum carries rounding.
    EXPECT_NEAR(game.game_time(), 1.0, 1e-9);
    // The second argument is the step length: 1.0 / 0.25 gives 4 more steps, 12 + 4 = 16, and the
    // time adds to the 1.0 already run.
    game.run(1.0, 0.25);
    EXPECT_EQ(game.step_count(), 16u);
    EXPECT_NEAR(game.game_time(), 2.0, 1e-9);
}

TEST(GameStep, DeferredCallsComeBeforeGlobalSteps) {
    Game game;
    std::vector<std::string> order;
    game.scheduler().register_globalstep([&](double) { order.push_back("global"); });
    // Registered after the global step, so the expected order cannot come from the order of
    // registration. A delay of 0 is due in the very next step.
    game.scheduler().after(0, [&] { order.push_back("deferred"); });
    game.step();
    EXPECT_EQ(order, (std::vector<std::string>{"deferred", "global"}));
}

TEST(GameStep, TimeSpeedSetting) {
    struct Case {
        const char* value;  // nullptr: unset
        double speed;
        const char* log;
    } cases[] = {{nullptr, 72, nullptr},
                 {"144", 144, nullptr},
                 {"0", 0, nullptr},
                 {"fast", 72, "\"time_speed\" is not a number"},
                 {"-5", 72, "\"time_speed\" must be a number of 0 or more"}};
    for (const auto& c : cases) {
        Game game;
        if (c.value) game.settings().set("time_speed", c.value);
        game.set_time_of_day(0.25);
        // Ten steps, because a single step of 5 would be cut to 0.5. At speed 72 the 5 seconds
        // move the day by 5 * 72 / 86400, about 0.00417, from 0.25 to about 0.25417.
        for (int i = 0; i < 10; ++i) game.step(0.5);
        EXPECT_NEAR(game.time_of_day(), 0.25 + 5.0 * c.speed / 86400.0, 1e-12) << (c.value ? c.value : "unset");
        // A refused value must both fall back to 72 and leave its message in the log. The unset
        // case has no message, so c.value is not null inside this branch.
        if (c.log) {
            EXPECT_TRUE(game.log().contains(c.log)) << c.value;
        }
    }
    // A change during the game counts from the next step.
    Game game;
    game.set_time_of_day(0.5);
    game.settings().set("time_speed", "0");
    game.step(0.5);
    EXPECT_DOUBLE_EQ(game.time_of_day(), 0.5);
}

// Each moment of a step is booked once: work nested in another part (a chunk generated from a
// global step, the light of that chunk) counts for the inner part; work outside steps not at all.
TEST(GameStep, StepTimingBooksEachMomentOnce) {
    Game game;
    // Generated before the first step, so its cost must not show in the total. It also uses up the
    // chunk at x = 0, which is why the global step below begins at 80.
    game.map().emerge_area({0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(game.step_timing().total, 0);
    double x = 0;
    game.scheduler().register_globalstep([&](double) {
        // Moving on before each call makes each step generate new ground; asking for the same
        // place again would leave no mapgen or light time to measure.
        x += 80;  // the next chunk along x
        game.map().emerge_area({x, 0, 0}, {x, 0, 0});
    });
    // At the default step of 0.09 this makes 10 steps, taking x from 80 to 800.
    game.run(0.9);
    const StepTiming& t = game.step_timing();
    EXPECT_EQ(t.steps, 10u);
    double sum = 0;
    for (double s : t.seconds) sum += s;
    // If nested work were booked for both the inner and the outer part, the sum of the parts would
    // come out above the total.
    EXPECT_NEAR(sum, t.total, 1e-9);
    EXPECT_GT(t.seconds[StepTiming::mapgen], 0);
    EXPECT_GT(t.seconds[StepTiming::light], 0);
    EXPECT_GT(t.worst_step, 0);
    EXPECT_GE(t.worst_step, t.last_step);
    EXPECT_LE(t.worst_step, t.total);
    EXPECT_STREQ(StepTiming::name(StepTiming::node_actions), "node actions");
    game.reset_step_timing();
    EXPECT_EQ(game.step_timing().steps, 0u);
}

// GoogleTest builds a new fixture for each test, so each one starts with its own temporary
// directory and no world in it.
class GameWorld : public testing::Test {
protected:
    testutil::TempDir dir{"game"};
    // Built from dir, so it has to be declared after it. The last part of the path becomes the
    // name of a new world.
    fs::path world = dir / "adventure";
};

TEST_F(GameWorld, NewWorldGetsItsConfigAndSeed) {
    {
        Game game(GameOptions{.world_dir = world, .seed = 99});
        EXPECT_TRUE(game.open_error().empty());
        EXPECT_TRUE(game.storage().is_open());
        EXPECT_EQ(game.random().seed(), 99u);
        game.storage().put("players", "singleplayer", "saved");
        game.set_time_of_day(0.7);
    }
    // The first game has been destroyed by now, so this reads what it left on disk.
    auto config = WorldConfig::read(world);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->name, "adventure");
    EXPECT_EQ(config->seed, 99u);
    EXPECT_EQ(config->mg_name, "terrain");

    // Opened again without a seed: the world's own map seed and what was stored, but random
    // numbers of its own, not the map seed's nor those of another opening.
    uint64_t first = 0;
    {
        Game again(GameOptions{.world_dir = world});
        EXPECT_EQ(again.storage().config().seed, 99u);
        EXPECT_EQ(again.storage().get("players", "singleplayer"), "saved");
        EXPECT_DOUBLE_EQ(again.time_of_day(), 0.7);
        // Carried out of the block, to compare with the next opening after this game has let go of
        // the world.
        first = again.random().seed();
        EXPECT_NE(first, 99u);
    }
    Game third(GameOptions{.world_dir = world});
    EXPECT_NE(third.random().seed(), first);
    EXPECT_EQ(third.storage().config().seed, 99u);
}

// Each case swaps only world.mt of a good world. The opening must fail with the right message, and
// both files must stay as they were, even after a run and the destructor.
TEST_F(GameWorld, AnUntrustedConfigIsRefusedAndNothingIsChanged) {
    {
        Game made(GameOptions{.world_dir = world, .seed = 7});
        // Makes this a world with saved data, which is what turns a missing config or seed line
        // into an error.
        made.storage().put("players", "singleplayer", "saved");
    }
    // Read after the game has closed the database, so the copy is the finished file.
    const auto map = read_file(world / "map.sqlite");
    struct Case {
        const char* what;
        std::optional<std::string> config;  // nothing: no world.mt
        const char* message;
    } cases[] = {
        {"a damaged seed", "world_name = adventure\ngameid = voxelgame\nseed = 12abc\n",
         "world.mt\" line 3 has a seed that is not a whole number"},
        {"garbage", "\x89PNG\r\n\x1a\n\x01\x02 nothing of a config\n", "world.mt\" line 1 is not \"key = value\""},
        {"missing", std::nullopt, "world.mt\" is missing from a world that has saved data"},
        {"no seed line", "world_name = adventure\n", "world.mt\" has no seed line, but the world has saved data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes away what the previous case left, and is the whole preparation for the "missing"
        // case.
        fs::remove(world / "world.mt");
        if (c.config) {
            ASSERT_TRUE(write_file_atomic(world / "world.mt", *c.config));
        }
        {
            Game game(GameOptions{.world_dir = world});
            EXPECT_NE(game.open_error().find(c.message), std::string::npos) << game.open_error();
            EXPECT_NE(game.open_error().find("nothing in it is changed"), std::string::npos);
            EXPECT_FALSE(game.storage().is_open());
            game.run(1);
        }
        // In the "missing" case c.config is empty, so this also checks that no new world.mt was
        // made.
        EXPECT_EQ(read_file(world / "world.mt"), c.config);
        EXPECT_EQ(read_file(world / "map.sqlite"), map);
    }
}

TEST_F(GameWorld, GameTimeGoesOnAcrossRuns) {
    // Opens the world with the same node and load action each time, since both are registered on
    // the Game object and a new one starts without them.
    auto open = [&](std::vector<double>* load_dtimes = nullptr) {
        auto g = std::make_unique<Game>(GameOptions{.world_dir = world, .seed = 4});
        NodeDef d;
        d.name = "t:moss";
        g->registry().register_node(d);
        g->map().set_generator({});
        NodeActions::Lbm lbm;
        lbm.name = "t:count";
        lbm.nodenames = {"t:moss"};
        lbm.run_at_every_load = true;
        lbm.action = [load_dtimes](Vec3, const Node&, double dtime_s) {
            if (load_dtimes) load_dtimes->push_back(dtime_s);
        };
        g->node_actions().register_lbm(lbm);
        return g;
    };
    {
        auto g = open();
        g->run(5);
        ASSERT_TRUE(g->map().emerge_area({0, 0, 0}, {0, 0, 0}));
        g->map().set_node({0, 0, 0}, {"t:moss"});
        g->map().unload_block({0, 0, 0});  // saved at game time 5
        g->run(1);
    }
    // Declared before g, so it outlives the game whose load action holds a pointer to it.
    std::vector<double> dtimes;
    auto g = open(&dtimes);
    // 5 + 1 seconds from the first run: the clock was stored when that game ended and goes on from
    // there.
    EXPECT_NEAR(g->game_time(), 6, 1e-9);
    g->run(4);
    ASSERT_TRUE(g->map().emerge_area({0, 0, 0}, {0, 0, 0}));
    // One node and one load give one call. The check also guards the dtimes[0] below.
    ASSERT_EQ(dtimes.size(), 1u);
    EXPECT_NEAR(dtimes[0], 5, 1e-9);  // away from time 5 to 10, across the restart
}

// The game's own stored time wins over the older objects' clock (12.5, not 3), which is used only
// where the first is absent. Unusable text counts as 0 and is logged.
TEST_F(GameWorld, StoredGameTimeOfOldOrDamagedWorlds) {
    struct Case {
        const char* what;
        const char* game_time;     // nullptr: none stored
        const char* objects_time;  // an older world's clock
        double expected;
        bool logged;
    } cases[] = {
        {"kept by the game", "12.5", "3", 12.5, false},
        {"an old world's objects' clock", nullptr, "40", 40, false},
        {"not a number", "soon", nullptr, 0, true},
        {"negative", "-3", nullptr, 0, true},
        {"not finite", "inf", nullptr, 0, true},
    };
    for (const auto& c : cases) {
        fs::remove_all(world);
        { Game made(GameOptions{.world_dir = world, .seed = 1}); }
        {
            // As an earlier run would have left them, written with no game running on the world.
            Game writer;
            ASSERT_TRUE(writer.storage().open(world));
            // The game that made the world may have left a time of its own; without this the
            // nullptr cases would not start from a world that has none.
            writer.storage().erase("game", "game_time");
            if (c.game_time) writer.storage().put("game", "game_time", c.game_time);
            if (c.objects_time) writer.storage().put("objects_meta", "time", c.objects_time);
            // Closed by hand, so that the writer has no open world left when it is destroyed.
            writer.storage().close();
        }
        Game g(GameOptions{.world_dir = world});
        EXPECT_DOUBLE_EQ(g.game_time(), c.expected) << c.what;
        EXPECT_EQ(g.log().contains("Stored game time"), c.logged) << c.what;
        g.run(1);
        // Saved without shutting down, so the storage can still be read. A stored 12.5 is now
        // 13.5, and a damaged value has been replaced by that of 0 + 1.
        g.save();
        EXPECT_FALSE(g.storage().get("objects_meta", "time")) << c.what;  // read once, then gone
        EXPECT_EQ(g.storage().get("game", "game_time"), format_number(c.expected + 1)) << c.what;
    }
}

// Unlike a world with saved data, a directory holding just a config may be given a seed, since no
// map exists yet that another seed would contradict.
TEST_F(GameWorld, ConfigWithoutSeedGetsOneAndKeepsItsName) {
    fs::create_directories(world);
    ASSERT_TRUE(write_file_atomic(world / "world.mt", "world_name = My World\ngameid = voxelgame\nmg_name = flat\n"));
    {
        Game game(GameOptions{.world_dir = world, .seed = 5});
        EXPECT_EQ(game.storage().config().name, "My World");
        EXPECT_EQ(game.storage().config().mg_name, "flat");
    }
    auto config = WorldConfig::read(world);
    EXPECT_EQ(config->seed, 5u);
    EXPECT_FALSE(config->seed_missing);
}

TEST_F(GameWorld, WorldThatCannotBeOpenedIsNotTouched) {
    // In use by another game; a damaged database; an unreadable config.
    {
        Game holder(GameOptions{.world_dir = world});
        // The holder is still alive in this block, so the second opening has to fail.
        Game second(GameOptions{.world_dir = world});
        EXPECT_NE(second.open_error().find("in use"), std::string::npos);
        EXPECT_FALSE(second.storage().is_open());
    }
    fs::path damaged = dir / "damaged";
    fs::create_directories(damaged);
    write_file_atomic(damaged / "map.sqlite", "garbage garbage garbage garbage garbage garbage garbage garbage");
    // This config can be read, so the failure must come from the database.
    write_file_atomic(damaged / "world.mt", "world_name = damaged\nseed = 3\n");
    {
        Game game(GameOptions{.world_dir = damaged});
        EXPECT_FALSE(game.open_error().empty());
        // Running, and then destroying, the game gives it the chance to write; neither may touch
        // the files.
        game.run(1);
    }
    EXPECT_EQ(read_file(damaged / "map.sqlite"), "garbage garbage garbage garbage garbage garbage garbage garbage");
    EXPECT_EQ(read_file(damaged / "world.mt"), "world_name = damaged\nseed = 3\n");

    fs::path odd = dir / "odd";
    fs::create_directories(odd / "world.mt");  // a directory where the config should be
    Game game(GameOptions{.world_dir = odd});
    EXPECT_NE(game.open_error().find("world.mt"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(odd / "world.mt"));
}

TEST_F(GameWorld, SettingsFileReadAtStartWrittenAtShutdown) {
    fs::path conf = dir / "voxelgame.conf";
    write_file_atomic(conf, "# mine\ncreative_mode = true\nmg_name = flat\n");
    {
        Game game(GameOptions{.world_dir = world, .settings_file = conf});
        EXPECT_EQ(game.settings().get_bool("creative_mode"), true);
        EXPECT_EQ(game.storage().config().mg_name, "flat");  // a new world takes the setting
        game.settings().set("enable_damage", "false");
        game.shutdown();
        EXPECT_TRUE(game.is_shut_down());
        // The changed setting is added at the end, while the comment and the other lines keep
        // their text and order.
        EXPECT_EQ(read_file(conf), "# mine\ncreative_mode = true\nmg_name = flat\nenable_damage = false\n");
        // Once only: later calls and the destructor do nothing more.
        write_file_atomic(conf, "changed elsewhere\n");
        game.settings().set("x", "1");
        game.shutdown();
        game.save();
        game.step();
        // No step was made before the shutdown, so 0 shows that the one after it was not counted.
        EXPECT_EQ(game.step_count(), 0u);
    }
    EXPECT_EQ(read_file(conf), "changed elsewhere\n");
    // Shut down, the world is released for the next game.
    Game next(GameOptions{.world_dir = world});
    EXPECT_TRUE(next.storage().is_open());
}

}  // namespace
}  // namespace engine
