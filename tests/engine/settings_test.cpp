/*
 * Checks how Settings parses a configuration file, answers typed reads and writes edits back, down
 * to the exact bytes on disk. The usual path is to write a text, load it, change keys, call write,
 * then compare the file and load it into a second Settings on the same Game. load comes before
 * write because it also fixes the path that write goes to, even when no file is there yet.
 * Refusals show up in the Game's log, whose journal is cleared first where a test wants only the
 * newest lines.
 */
#include "engine/settings.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/storage.hpp"
#include "temp_dir.hpp"

namespace engine {
namespace {

class SettingsTest : public testing::Test {
protected:
    // Declared before settings, since members are initialised in order and the reference is taken
    // from this object.
    Game game;
    Settings& settings = game.settings();
    testutil::TempDir dir{"settings"};
};

TEST_F(SettingsTest, WriteBackKeepsCommentsAndUnknownLines) {
    auto path = dir / "voxelgame.conf";
    ASSERT_TRUE(write_file_atomic(path,
                                  "# chosen by the start screen\n"
                                  "creative_mode = true\n"
                                  "\n"
                                  "this line is not a setting\n"
                                  "name=singleplayer\n"
                                  "  enable_damage   =   false  \n"
                                  "name = later\n"
                                  "motd = \"\"\"\n"
                                  "two\n"
                                  "lines\n"
                                  "\"\"\"\n"));
    ASSERT_TRUE(settings.load(path));
    EXPECT_EQ(settings.get("creative_mode"), "true");
    EXPECT_EQ(settings.get("enable_damage"), "false");
    EXPECT_EQ(settings.get("name"), "later");  // the later line wins
    // The line break before the closing quotes belongs to the syntax, so the value ends at
    // "lines".
    EXPECT_EQ(settings.get("motd"), "two\nlines");
    EXPECT_EQ(settings.keys(), (std::vector<std::string>{"creative_mode", "enable_damage", "name", "motd"}));
    EXPECT_FALSE(settings.dirty());

    EXPECT_TRUE(settings.set("creative_mode", "false"));
    EXPECT_TRUE(settings.set_number("time_speed", 0.5));
    EXPECT_TRUE(settings.remove("enable_damage"));
    // The result tells whether a key was really removed, so the second call gives false.
    EXPECT_FALSE(settings.remove("enable_damage"));
    EXPECT_TRUE(settings.dirty());
    ASSERT_TRUE(settings.write());
    EXPECT_FALSE(settings.dirty());

    // Comments, blank lines and unparsed lines keep their places, and a changed value is rewritten
    // where it stood. The earlier of the two "name" lines is dropped, the removed key's line
    // disappears, and the new key goes to the end.
    EXPECT_EQ(read_file(path),
              "# chosen by the start screen\n"
              "creative_mode = false\n"
              "\n"
              "this line is not a setting\n"
              "name = later\n"
              "motd = \"\"\"\n"
              "two\n"
              "lines\n"
              "\"\"\"\n"
              "time_speed = 0.5\n");
    Settings again(game);
    ASSERT_TRUE(again.load(path));
    EXPECT_EQ(again.get("time_speed"), "0.5");
    EXPECT_EQ(again.get("motd"), "two\nlines");
    EXPECT_FALSE(again.get("enable_damage"));
}

// Carriage returns are kept across a write and a read: in a value over several lines, and on the
// lines of a file written on another system.
TEST_F(SettingsTest, CarriageReturnsSurviveAWriteAndARead) {
    auto path = dir / "cr.conf";
    const std::string text =
        "motd = \"\"\"\n"
        "ends with a carriage return\r\n"
        "\"\"\"\n"
        "crlf = yes\r\n"
        "# a comment\r\n";
    ASSERT_TRUE(write_file_atomic(path, text));
    ASSERT_TRUE(settings.load(path));
    // Only the final "\n" before the closing quotes is cut off, so the "\r" stays part of the
    // value.
    EXPECT_EQ(settings.get("motd"), "ends with a carriage return\r");
    EXPECT_EQ(settings.get("crlf"), "yes");  // a one-line value ends before the line break
    EXPECT_TRUE(settings.set("added", "1"));
    ASSERT_TRUE(settings.write());
    EXPECT_EQ(read_file(path), text + "added = 1\n");
    Settings again(game);
    ASSERT_TRUE(again.load(path));
    EXPECT_EQ(again.get("motd"), "ends with a carriage return\r");
}

TEST_F(SettingsTest, MissingFileIsEmptyAndCreatedOnWrite) {
    // Nothing here creates "sub", so write has to make the directory as well as the file.
    auto path = dir / "sub" / "new.conf";
    EXPECT_FALSE(settings.load(path));
    EXPECT_TRUE(settings.keys().empty());
    settings.set("a", "1");
    ASSERT_TRUE(settings.write());
    EXPECT_EQ(read_file(path), "a = 1\n");

    // Without a load there is no path, so write reports failure although set worked.
    Settings memory_only(game);
    memory_only.set("a", "1");
    EXPECT_FALSE(memory_only.write());

    // Something there that cannot be read is never written over.
    auto odd_path = dir / "odd.conf";
    // A FIFO exists at the path but is not a regular file. Unlike a missing file, it must make the
    // later write fail; a write by replacement would turn it into a regular file and fail the last
    // check.
    ASSERT_EQ(::mkfifo(odd_path.c_str(), 0644), 0);
    Settings odd(game);
    EXPECT_FALSE(odd.load(odd_path));
    EXPECT_TRUE(game.log().contains("cannot be read"));
    odd.set("a", "1");
    EXPECT_FALSE(odd.write());
    EXPECT_TRUE(std::filesystem::is_fifo(odd_path));
}

TEST_F(SettingsTest, BooleansAndNumbers) {
    // An empty optional means the text has no reading of that type. "1" and "0" read as both
    // types, while "72" is only a number. The whole text must parse: "-2.5e1" gives -25 and "0x10"
    // gives 16, but "12abc" gives nothing, and neither do "nan" and "inf".
    struct Case {
        const char* text;
        std::optional<bool> flag;
        std::optional<double> number;
    } cases[] = {
        {"true", true, std::nullopt}, {"YES", true, std::nullopt}, {"1", true, 1.0},
        {"false", false, std::nullopt}, {"no", false, std::nullopt}, {"0", false, 0.0},
        {"72", std::nullopt, 72.0}, {"-2.5e1", std::nullopt, -25.0}, {"0x10", std::nullopt, 16.0},
        {"fast", std::nullopt, std::nullopt}, {"12abc", std::nullopt, std::nullopt},
        {"nan", std::nullopt, std::nullopt}, {"inf", std::nullopt, std::nullopt}, {"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        settings.set("k", c.text);
        EXPECT_EQ(settings.get_bool("k"), c.flag) << c.text;
        EXPECT_EQ(settings.get_number("k"), c.number) << c.text;
    }
    EXPECT_FALSE(settings.get_number("unset"));
    EXPECT_FALSE(settings.get_bool("unset"));
}

TEST_F(SettingsTest, NotANumberIsRefusedWithALogLine) {
    settings.set("item_entity_ttl", "forever");
    game.log().clear_journal();
    EXPECT_FALSE(settings.get_number("item_entity_ttl"));
    EXPECT_TRUE(game.log().contains("\"item_entity_ttl\" is not a number: \"forever\""));
    // The text itself is kept for whoever wants it.
    EXPECT_EQ(settings.get("item_entity_ttl"), "forever");
}

TEST_F(SettingsTest, UnstorableKeysAndValuesAreRefused) {
    struct Case {
        // Each key would break the "key = value" line form. The values are refused because set
        // takes one line only, although load accepts line breaks inside triple quotes.
        std::string key, value;
    } cases[] = {{"", "x"}, {"two words", "x"}, {"a=b", "x"}, {"#c", "x"}, {"tab\tkey", "x"},
                 {"ok", "line\nbreak"}, {"ok", "cr\r"}};
    for (const auto& c : cases) {
        game.log().clear_journal();
        EXPECT_FALSE(settings.set(c.key, c.value)) << c.key;
        EXPECT_TRUE(game.log().contains("refused")) << c.key;
    }
    EXPECT_TRUE(settings.keys().empty());
}

TEST_F(SettingsTest, DefaultsAnswerReadsButAreNotWritten) {
    auto path = dir / "d.conf";
    // The file is missing, so the result is ignored; the call is needed for the path.
    settings.load(path);
    settings.set_default("active_block_range", "3");
    EXPECT_EQ(settings.get_number("active_block_range"), 3.0);
    settings.set("active_block_range", "4");
    EXPECT_EQ(settings.get_number("active_block_range"), 4.0);
    // Removing the set value uncovers the default again, so the next read goes from "4" back to
    // "3".
    settings.remove("active_block_range");
    EXPECT_EQ(settings.get("active_block_range"), "3");
    EXPECT_EQ(settings.get_or("absent", "fallback"), "fallback");
    settings.set("x", "1");
    settings.write();
    EXPECT_EQ(read_file(path), "x = 1\n");
}

}  // namespace
}  // namespace engine
