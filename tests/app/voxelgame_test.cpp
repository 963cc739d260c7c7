// The built program, driven through its command line and standard input.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/menu.hpp"
#include "engine/storage.hpp"
#include "engine/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// Runs the built program as a child process and judges it by its exit code, its output and the
// files it leaves. The program is looked for beside the test binary, then in the current
// directory. The run helper feeds a script on standard input through files in the test's temporary
// directory, waits for the end and collects both outputs. Several tests run the program twice on
// the same data directory to see what the first run kept, and some open worlds in the test process
// itself to prepare or hold them.
fs::path program() {
    std::error_code ec;
    fs::path here = fs::read_symlink("/proc/self/exe", ec).parent_path();
    for (const fs::path& p : {here / "voxelgame", fs::current_path(ec) / "voxelgame"})
        if (fs::exists(p, ec)) return p;
    return {};
}

// Wraps the text in single quotes for the shell. A single quote inside closes the string, adds an
// escaped quote and opens it again, so it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Result {
    // Stays -1 unless the command ended with a normal exit.
    int code = -1;
    std::string out, err;
};

// Runs the program with `args`, `input` on its standard input, `env` ("NAME=value ...") added to
// its environment.
Result run(const testutil::TempDir& dir, const std::string& args, const std::string& input = "",
           const std::string& env = "") {
    fs::path bin = program();
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
    // that returns a Result.
    EXPECT_FALSE(bin.empty()) << "the voxelgame program is not built next to the tests";
    std::ofstream(dir / "stdin.txt") << input;
    // Only the paths built here are quoted. args and env go to the shell as written, so callers
    // quote the paths they put in them.
    std::string cmd = (env.empty() ? "" : "env " + env + " ") + quote(bin.string()) + " " + args + " < " +
                      quote((dir / "stdin.txt").string()) + " > " + quote((dir / "stdout.txt").string()) +
                      " 2> " + quote((dir / "stderr.txt").string());
    // Waits for the program to end, so both output files are complete when they are read. The next
    // run in the same directory overwrites them.
    int status = std::system(cmd.c_str());
    Result r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = engine::read_file(dir / "stdout.txt").value_or("");
    r.err = engine::read_file(dir / "stderr.txt").value_or("");
    return r;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    // Moves on by one character and not by the length of the part, so overlapping matches count:
    // "aa" is found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(Program, StartScreenSurvivalConsoleQuit) {
    testutil::TempDir dir{"program"};
    fs::path data = dir / "data";
    // 7 is not on the start screen and is refused, 1 starts "adventure", and the next lines go to
    // its console. The first quit leaves the world and the second leaves the start screen.
    Result r = run(dir, "--data " + quote(data.string()),
                   "7\n1\nlook\nsay hello world\nstep 3\nbogus\nsave\nquit\nquit\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    for (const char* expect :
         {"1) Adventure (btn_adventure)", "2) Creative (btn_creative)", "3) Reset (btn_reset)", "No choice 7",
          "Playing world \"adventure\"", "You are at", "[chat] <singleplayer> hello world",
          "Game time 0.27 s", "Unknown command \"bogus\"", "World saved.", "World \"adventure\" saved."})
        EXPECT_TRUE(has(r.out, expect)) << expect << "\n" << r.out;

    auto config = engine::WorldConfig::read(data / "worlds" / "adventure");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->name, "adventure");
    // No seed was given, so the exact value is unknown; only its range can be checked here.
    EXPECT_GE(config->seed, 1u);
    EXPECT_LE(config->seed, 100000u);
    EXPECT_TRUE(fs::exists(data / "worlds" / "adventure" / "map.sqlite"));
    std::string conf = engine::read_file(data / "voxelgame.conf").value_or("");
    // The seed in the settings file must be the one the world was made with, so the expected line
    // is built from the world's own config.
    for (const std::string& expect : std::vector<std::string>{"enable_damage = true", "creative_mode = false", "node_highlighting = halo",
                               "texture_path = ", "fixed_map_seed = " + std::to_string(config->seed)})
        EXPECT_TRUE(has(conf, expect)) << expect << "\n" << conf;
}

TEST(Program, TheLogGoesToItsFileAndTheConsoleShowsOnlyThePlayersGame) {
    testutil::TempDir dir{"program"};
    fs::path data = dir / "data";
    const fs::path log_path = data / "voxelgame.log";
    // Even asked for every level on stderr, the program keeps its log off the terminal.
    Result r = run(dir, "--data " + quote(data.string()), "1\nlog\nquit\nquit\n", "VOXEL_LOG_LEVEL=verbose");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // Everything the program logs must be in the file, so the error output stays empty even at the
    // most detailed level.
    EXPECT_EQ(r.err, "");
    for (const char* level : {"ERROR", "WARNING", "ACTION", "INFO", "VERBOSE", "[log]"})
        EXPECT_FALSE(has(r.out, level)) << level << "\n" << r.out;
    EXPECT_TRUE(has(r.out, "the log in \"" + log_path.string() + "\"")) << r.out;

    std::string log = engine::read_file(log_path).value_or("");
    for (const char* expect : {"==== voxelgame started ", "ACTION: Starting the game in world \"adventure\"",
                               "---- world \"adventure\" ", "VERBOSE: Package \"orvik\" loaded"})
        EXPECT_TRUE(has(log, expect)) << expect << "\n" << log;
    // The "log" command and the end of the session count what the world's session wrote.
    std::string session = log.substr(log.find("---- world"));
    std::string report = "Log: " + std::to_string(occurrences(session, " WARNING: ")) + " warning";
    // Once for the "log" command and once when the session ends. The text stops at "warning", so
    // it fits the singular and the plural.
    EXPECT_EQ(occurrences(r.out, report), 2u) << report << "\n" << r.out;
    EXPECT_EQ(occurrences(r.out, " written to \"" + log_path.string() + "\"."), 2u) << r.out;
    EXPECT_TRUE(has(r.out, std::to_string(occurrences(session, " ERROR: ")) + " error")) << r.out;

    // The next start appends to the file; --verbose shows the lines as they come, and a run ends
    // with the log's report.
    Result v = run(dir, "run trial --seconds 1 --seed 2 --verbose --data " + quote(data.string()));
    ASSERT_EQ(v.code, 0) << v.out << v.err;
    EXPECT_TRUE(has(v.out, "[log] VERBOSE: Package \"orvik\" loaded")) << v.out;
    EXPECT_TRUE(has(v.out, "Nodes changed:")) << v.out;
    EXPECT_TRUE(has(v.out, "written to \"" + log_path.string() + "\".")) << v.out;
    std::string both = engine::read_file(log_path).value_or("");
    // The whole earlier text is still the beginning of the file: the second start added to it and
    // changed nothing.
    EXPECT_EQ(both.substr(0, log.size()), log);
    EXPECT_EQ(occurrences(both, "==== voxelgame started "), 2u);
    EXPECT_TRUE(has(both, "---- run of world \"trial\" ")) << both;
}

TEST(Program, EndOfInputInTheWorldSavesAndExits) {
    testutil::TempDir dir{"program"};
    fs::path data = dir / "data";
    // The script ends inside the world with no quit, so the end of input alone has to save and
    // exit with 0.
    Result r = run(dir, "--data " + quote(data.string()), "2\ngoto 3 40 5\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "World \"freeworld\" saved.")) << r.out;
    std::string conf = engine::read_file(data / "voxelgame.conf").value_or("");
    EXPECT_TRUE(has(conf, "creative_mode = true")) << conf;

    // The player's place was saved with the world: the next visit starts there.
    Result again = run(dir, "--data " + quote(data.string()), "2\nlook\n");
    ASSERT_EQ(again.code, 0) << again.err;
    // Only x is compared, as the height need not still be the 40 that was asked for.
    EXPECT_TRUE(has(again.out, "You are at (3, ")) << again.out;
}

TEST(Program, CommandLineRunsAndRefusals) {
    struct Row {
        const char* name;
        // May be empty, in which case the row starts with no data directory prepared.
        std::function<void(const fs::path& data)> prepare;
        std::string args;  // after --data DIR is added
        int code;
        const char* out;
        const char* err;
    };
    auto damaged = [](const fs::path& data) {
        engine::Menu menu({.data_dir = data, .seed = 1});
        ASSERT_EQ(menu.create_world("broken", 1, 1), "");
        // The world is created properly first and then loses its map, so that the map is the
        // reason for the refusal.
        std::ofstream(data / "worlds" / "broken" / "map.sqlite") << "not a database";
    };
    // Played once, then its config lost or damaged: still that world, refused, never a twin.
    auto config = [](std::optional<std::string> text) {
        // Returns the preparing function with its own copy of the text, since it is called after
        // config has returned.
        return [text](const fs::path& data) {
            engine::Menu menu({.data_dir = data, .seed = 1});
            ASSERT_EQ(menu.create_world("adventure", 1, 1), "");
            std::string error;
            // The opened game is dropped at the end of this statement. That lets go of the world
            // before its config is removed, and before the program tries to open it.
            ASSERT_TRUE(menu.open_world(menu.get_worlds()[0], &error)) << error;
            const fs::path mt = data / "worlds" / "adventure" / "world.mt";
            fs::remove(mt);
            // Without a text the config stays missing; with one it is replaced by the damaged
            // version.
            if (text) {
                ASSERT_TRUE(engine::write_file_atomic(mt, *text));
            }
        };
    };
    // Refusals by the program itself exit with 1 and explain on the error output, while the
    // missing WORLD argument gives 106. An empty expected text matches any output, so it asks for
    // nothing.
    const Row rows[] = {
        {"world.mt missing", config(std::nullopt), "run adventure --seconds 1", 1, "", "world.mt\" is missing"},
        {"seed damaged", config("world_name = adventure\nseed = 12abc\n"), "run adventure --seconds 1", 1, "",
         "world.mt\" line 2 has a seed"},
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
        // A new directory for each row, so that worlds made by one row cannot affect the next.
        testutil::TempDir dir{"program"};
        fs::path data = dir / "data";
        if (r.prepare) r.prepare(data);
        Result res = run(dir, r.args + " --data " + quote(data.string()));
        EXPECT_EQ(res.code, r.code) << res.out << res.err;
        EXPECT_TRUE(has(res.out, r.out)) << res.out;
        EXPECT_TRUE(has(res.err, r.err)) << res.err;
        // A second world called "adventure" would be put in this directory, so its absence shows
        // that the damaged one was not quietly replaced by a new one.
        EXPECT_FALSE(fs::exists(data / "worlds" / "adventure_2"));
    }
}

TEST(Program, RunRefusesAWorldAnotherGameHolds) {
    testutil::TempDir dir{"program"};
    fs::path data = dir / "data";
    engine::Menu menu({.data_dir = data, .seed = 1});
    ASSERT_EQ(menu.create_world("busy", 1, 1), "");
    std::string error;
    // The test process holds the world while the program runs as another process, so the refusal
    // has to work across processes.
    auto game = menu.open_world(menu.get_worlds()[0], &error);
    ASSERT_TRUE(game) << error;
    game->save();

    Result r = run(dir, "run busy --seconds 1 --data " + quote(data.string()));
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_TRUE(has(r.err, "cannot be opened")) << r.err;
    // Lets go of the world. The same command must succeed now, which shows that the refusal came
    // from the open game and left the world usable.
    game.reset();

    Result after = run(dir, "run busy --seconds 1 --data " + quote(data.string()));
    EXPECT_EQ(after.code, 0) << after.err;
    EXPECT_TRUE(has(after.out, "World \"busy\": 1.0 s of game time")) << after.out;
}

}  // namespace
