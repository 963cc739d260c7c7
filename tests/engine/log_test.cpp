/*
 * Checks the game's log: how a line is put together, how the bounded journal drops old lines, and
 * which lines reach stderr or a sink. The log is taken from a Game, whose steps supply the time
 * stamped on the lines.
 */
#include "engine/log.hpp"

#include <gtest/gtest.h>

#include "engine/game.hpp"

namespace engine {
namespace {

TEST(Log, LinesCarryPackagePrefixLevelAndGameTime) {
    Game game;
    Log& log = game.log();
    game.step(0.25);
    log.action("default", "chest placed");
    log.error("", "engine trouble");

    ASSERT_GE(log.journal().size(), 2u);
    // Counted from the end, because the game may have logged lines of its own before these two.
    const auto& a = log.journal()[log.journal().size() - 2];
    const auto& b = log.journal().back();
    EXPECT_EQ(a.text, "[default] chest placed");
    EXPECT_EQ(a.package, "default");
    EXPECT_EQ(a.level, Log::Level::action);
    EXPECT_DOUBLE_EQ(a.time, 0.25);
    EXPECT_EQ(b.text, "engine trouble");
    EXPECT_TRUE(log.contains("[default] chest"));
    EXPECT_FALSE(log.contains("[flowers]"));
}

TEST(Log, JournalIsBoundedAndKeepsTheNewest) {
    Game game;
    Log& log = game.log();
    // Lines from starting the game would shift the count.
    log.clear_journal();
    // Five lines more than fit: 0 to 4 fall out and "5" becomes the oldest.
    for (size_t i = 0; i < Log::kJournalSize + 5; ++i) log.verbose("p", std::to_string(i));
    ASSERT_EQ(log.journal().size(), Log::kJournalSize);
    EXPECT_EQ(log.journal().front().text, "[p] 5");
    EXPECT_EQ(log.journal().back().text, "[p] " + std::to_string(Log::kJournalSize + 4));
}

TEST(Log, StderrGetsOnlyLinesAtOrAboveItsLevel) {
    Game game;
    Log& log = game.log();
    log.set_stderr_level(Log::Level::warning);
    testing::internal::CaptureStderr();
    log.info("p", "quiet detail");
    log.warning("p", "loud problem");
    // No level at all turns stderr off, even for errors.
    log.set_stderr_level(std::nullopt);
    log.error("p", "silenced");
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.find("quiet detail"), std::string::npos);
    EXPECT_NE(out.find("WARNING: [p] loud problem"), std::string::npos);
    EXPECT_EQ(out.find("silenced"), std::string::npos);
    // The journal has every line whatever goes to stderr.
    EXPECT_TRUE(log.contains("quiet detail"));
    EXPECT_TRUE(log.contains("silenced"));
}

TEST(Log, SinkSeesEveryLine) {
    Game game;
    std::vector<std::string> seen;
    // The sink gets the finished text, prefix included; an empty package leaves the prefix out.
    game.log().set_sink([&](const Log::LogLine& l) { seen.push_back(l.text); });
    game.log().verbose("a", "one");
    game.log().error("", "two");
    EXPECT_EQ(seen, (std::vector<std::string>{"[a] one", "two"}));
}

TEST(Log, LevelNames) {
    struct Case {
        const char* name;
        std::optional<Log::Level> level;
    } cases[] = {{"error", Log::Level::error}, {"warning", Log::Level::warning},
                 {"action", Log::Level::action}, {"info", Log::Level::info},
                 {"verbose", Log::Level::verbose}, {"loud", std::nullopt}, {"", std::nullopt},
                 {"errors", std::nullopt}};
    // Names must match in full: "errors" is not taken for "error", and an empty name gives no
    // level.
    for (const auto& c : cases) EXPECT_EQ(Log::parse_level(c.name), c.level) << c.name;
}

}  // namespace
}  // namespace engine
