// The built program, driven through its command line and standard input.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/menu.hpp"
#include "engine/storage.hpp"
#include "engine/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

fs::path program() {
    std::error_code ec;
    fs::path here = fs::read_symlink("/proc/self/exe", ec).parent_path();
    for (const fs::path& p : {here / "voxelgame", fs::current_path(ec) / "voxelgame"})
        if (fs::exists(p, ec)) return p;
    return {};
}

std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Result {
    int code = -1;
    std::string out, err;
};

// Runs the program with `args`, `input` on its standard input.
Result run(const testutil::TempDir& dir, const std::string& args, const std::string& input = "") {
    fs::path bin = program();
    EXPECT_FALSE(bin.empty()) << "the voxelgame program is not built next to the tests";
    std::ofstream(dir / "stdin.txt") << input;
    std::string cmd = quote(bin.string()) + " " + args + " < " + quote((dir / "stdin.txt").string()) + " > " +
                      quote((dir / "stdout.txt").string()) + " 2> " + quote((dir / "stderr.txt").string());
    int status = std::system(cmd.c_str());
    Result r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = engine::read_file(dir / "stdout.txt").value_or("");
    r.err = engine::read_file(dir / "stderr.txt").value_or("");
    return r;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Program, StartScreenSurvivalConsoleQuit) {
    testutil::TempDir dir{"program"};
    fs::path data = dir / "data";
    Result r = run(dir, "--data " + quote(data.string()),
                   "7\n1\nlook\nsay hello world\nstep 3\nbogus\nsave\nquit\nquit\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    for (const char* expect : {"1) btn_adventure", "2) btn_creative", "3) btn_reset", "No choice 7",
                               "Playing world \"adventure\"", "You are at", "[chat] <singleplayer> hello world",
                               "Game time 0.27 s", "Unknown command \"bogus\"", "World saved.",
                               "World \"adventure\" saved."})
        EXPECT_TRUE(has(r.out, expect)) << expect << "\n" << r.out;

    auto config = engine::WorldConfig::read(data / "worlds" / "adventure");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->name, "adventure");
    EXPECT_GE(config->seed, 1u);
    EXPECT_LE(config->seed, 100000u);
    EXPECT_TRUE(fs::exists(data / "worlds" / "adventure" / "map.sqlite"));
    std::string conf = engine::read_file(data / "voxelgame.conf").value_or("");
    for (const std::string& expect : std::vector<std::string>{"enable_damage = true", "creative_mode = false", "node_highlighting = halo",
                               "texture_path = ", "fixed_map_seed = " + std::to_string(config->seed)})
        EXPECT_TRUE(has(conf, expect)) << expect << "\n" << conf;
}

TEST(Program, EndOfInputInTheWorldSavesAndExits) {
    testutil::TempDir dir{"program"};
    fs::path data = dir / "data";
    Result r = run(dir, "--data " + quote(data.string()), "2\ngoto 3 40 5\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "World \"freeworld\" saved.")) << r.out;
    std::string conf = engine::read_file(data / "voxelgame.conf").value_or("");
    EXPECT_TRUE(has(conf, "creative_mode = true")) << conf;

    // The player's place was saved with the world: the next visit starts there.
    Result again = run(dir, "--data " + quote(data.string()), "2\nlook\n");
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_TRUE(has(again.out, "You are at (3, ")) << again.out;
}

TEST(Program, CommandLineRunsAndRefusals) {
    struct Row {
        const char* name;
        std::function<void(const fs::path& data)> prepare;
        std::string args;  // after --data DIR is added
        int code;
        const char* out;
        const char* err;
    };
    auto damaged = [](const fs::path& data) {
        engine::Menu menu({.data_dir = data, .seed = 1});
        ASSERT_EQ(menu.create_world("broken", 1, 1), "");
        std::ofstream(data / "worlds" / "broken" / "map.sqlite") << "not a database";
    };
    const Row rows[] = {
        {"help", {}, "--help", 0, "run", ""},
        {"run help", {}, "run --help", 0, "--seconds", ""},
        {"short run", {}, "run trial --seconds 5 --seed 3", 0, "Nodes changed:", ""},
        {"where the time went", {}, "run trial --seconds 2 --seed 3", 0, "node actions", ""},
        {"long run", {}, "run trial --seconds 130 --seed 3", 0, "60 s of game time", ""},
        {"name with ..", {}, "run ../escape --seconds 1", 1, "", "must not hold \"..\""},
        {"name with /", {}, "run a/b --seconds 1", 1, "", "must not hold \"/\""},
        {"no world", {}, "run", 106, "", "WORLD"},
        {"bad seconds", {}, "run trial --seconds -3", 1, "", "--seconds"},
        {"damaged world", damaged, "run broken --seconds 1", 1, "", "cannot be opened"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        testutil::TempDir dir{"program"};
        fs::path data = dir / "data";
        if (r.prepare) r.prepare(data);
        Result res = run(dir, r.args + " --data " + quote(data.string()));
        EXPECT_EQ(res.code, r.code) << res.out << res.err;
        EXPECT_TRUE(has(res.out, r.out)) << res.out;
        EXPECT_TRUE(has(res.err, r.err)) << res.err;
    }
}

TEST(Program, RunRefusesAWorldAnotherGameHolds) {
    testutil::TempDir dir{"program"};
    fs::path data = dir / "data";
    engine::Menu menu({.data_dir = data, .seed = 1});
    ASSERT_EQ(menu.create_world("busy", 1, 1), "");
    std::string error;
    auto game = menu.open_world(menu.get_worlds()[0], &error);
    ASSERT_TRUE(game) << error;
    game->save();

    Result r = run(dir, "run busy --seconds 1 --data " + quote(data.string()));
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_TRUE(has(r.err, "cannot be opened")) << r.err;
    game.reset();

    Result after = run(dir, "run busy --seconds 1 --data " + quote(data.string()));
    EXPECT_EQ(after.code, 0) << after.err;
    EXPECT_TRUE(has(after.out, "World \"busy\": 1.0 s of game time")) << after.out;
}

}  // namespace
