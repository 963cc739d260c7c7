// The program's log file: appended per start, counted per session, rotated when large.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/voxelgame/log_file.hpp"
#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/storage.hpp"
#include "engine/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using voxelgame::LogFile;

// Checks that the log file collects what games write to their logs, counts warnings and errors per
// session, and moves a large file aside. LogFile works through its lifetime: it opens, and if need
// be rotates, when constructed, and lets go when destroyed. The tests therefore put it in an inner
// scope and read the files after that scope ends, with a missing file reading as empty text.
std::string read(const fs::path& p) {
    return engine::read_file(p).value_or("");
}

TEST(LogFile, TakesEveryGamesLogCountsEachSessionAndLetsGo) {
    testutil::TempDir dir{"logfile"};
    const fs::path data = dir / "data";
    std::ostringstream echo;
    {
        LogFile log(data, &echo);
        ASSERT_TRUE(log.ok()) << log.error();
        // Neither game is told about the log file; being logged while it exists is enough.
        engine::Game a, b;
        a.log().warning("pkg", "first warning");
        // Starts the counts again, so "first warning" is in the file but not in the totals: one
        // warning and one error are reported, although two warnings were written.
        log.begin_session("world \"w\"");
        b.log().error("", "an error");
        b.log().verbose("pkg", "a detail");
        b.log().warning("pkg", "second warning");
        EXPECT_EQ(log.warnings(), 1);
        EXPECT_EQ(log.errors(), 1);
        EXPECT_EQ(log.report(),
                  "Log: 1 warning and 1 error written to \"" + (data / "voxelgame.log").string() + "\".");
        // The echo gets the log lines without the start and session headings, and an empty package
        // name leaves out the square brackets.
        EXPECT_EQ(echo.str(),
                  "[log] WARNING: [pkg] first warning\n[log] ERROR: an error\n[log] VERBOSE: [pkg] a detail\n"
                  "[log] WARNING: [pkg] second warning\n");
    }
    engine::Game after;
    // The log file object is gone by now, so this line must not turn up in the text read below.
    after.log().error("pkg", "after the file closed");

    std::string text = read(data / "voxelgame.log");
    size_t start = text.find("==== voxelgame started "), session = text.find("---- world \"w\" ");
    size_t warning = text.find("WARNING: [pkg] first warning"), detail = text.find("VERBOSE: [pkg] a detail");
    ASSERT_NE(start, std::string::npos) << text;
    ASSERT_NE(session, std::string::npos) << text;
    EXPECT_LT(start, warning);
    EXPECT_LT(warning, session);
    EXPECT_LT(session, detail);
    EXPECT_EQ(text.find("after the file closed"), std::string::npos);
}

TEST(LogFile, ALargeFileIsRotatedAndOlderCopiesMoveOn) {
    testutil::TempDir dir{"logfile"};
    const fs::path file = dir / "voxelgame.log";
    std::ofstream(dir / "voxelgame.log.1") << "copy one\n";
    // Copy 2 is left out on purpose of the set-up, so copy 1 has a free place to move to.
    std::ofstream(dir / "voxelgame.log.3") << "oldest\n";
    {
        std::ofstream big(file);
        // Ten characters more than the rotation size, so the next start has to rotate.
        big << "big start\n" << std::string(LogFile::kRotateSize, 'x');
    }
    {
        LogFile log(dir.path());
        ASSERT_TRUE(log.ok());
    }
    // The large file became copy 1 and the former copy 1 became copy 2. The ten characters
    // compared are exactly the "big start" line.
    EXPECT_EQ(read(dir / "voxelgame.log.1").substr(0, 10), "big start\n");
    EXPECT_EQ(read(dir / "voxelgame.log.2"), "copy one\n");
    EXPECT_FALSE(fs::exists(dir / "voxelgame.log.4"));
    EXPECT_EQ(read(file).find("==== voxelgame started "), 0u);

    // A small file is appended to.
    { LogFile again(dir.path()); }
    // Copy 2 is unchanged, so the second start did not rotate again.
    EXPECT_EQ(read(dir / "voxelgame.log.2"), "copy one\n");
    std::string text = read(file);
    // Searching from position 1 skips the heading at the very start, so a hit is the second
    // start's heading in the same file.
    EXPECT_NE(text.find("==== voxelgame started ", 1), std::string::npos) << text;
}

TEST(LogFile, AnUnwritableFileLeavesTheLogOnStderrAndSaysWhy) {
    testutil::TempDir dir{"logfile"};
    fs::create_directories(dir / "voxelgame.log");  // a directory where the file should be
    LogFile log(dir.path());
    EXPECT_FALSE(log.ok());
    EXPECT_NE(log.error().find((dir / "voxelgame.log").string()), std::string::npos) << log.error();
    EXPECT_NE(log.report().find("went to the terminal"), std::string::npos) << log.report();
}

}  // namespace
