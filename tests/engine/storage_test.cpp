/*
 * Checks the world store: Storage, with its map blocks, keyed records and plain world files, the
 * WorldConfig text file, and the functions that read and replace whole files. Persistence is
 * proved by writing through one Storage, closing it and reading through another, which also has to
 * wait because a world admits one open Storage at a time. A Storage that is not open still accepts
 * writes and keeps them in memory, so a refused open is judged by the bytes on disk and not by
 * whether later calls succeed.
 */
#include "engine/storage.hpp"

#include <gtest/gtest.h>

#include "engine/game.hpp"
#include "engine/log.hpp"
#include "temp_dir.hpp"

namespace engine {
namespace {

namespace fs = std::filesystem;

class StorageTest : public testing::Test {
protected:
    Game game;  // in memory: only its log is used
    testutil::TempDir dir{"storage"};
    // Only a path, built from dir and so declared after it. Nothing creates the directory here;
    // Storage::open makes it, while the WorldConfig test has to create it itself.
    fs::path world = dir / "world";
};

TEST_F(StorageTest, BlocksAndRecordsSurviveReopen) {
    // The length is passed because construction from a plain C string would stop at the leading
    // zero byte and leave an empty string.
    const std::string binary("\0\x01\xff zip", 6);
    {
        // This scope must end before the second open: the destructor commits the pending writes
        // and releases the world.
        Storage s(game);
        ASSERT_TRUE(s.open(world));
        EXPECT_TRUE(s.is_open());
        EXPECT_EQ(s.world_dir(), world);
        EXPECT_TRUE(fs::exists(world / "map.sqlite"));
        EXPECT_TRUE(s.save_block({1, -2, 3}, binary));
        EXPECT_TRUE(s.save_block({-5, 0, 0}, "a"));
        // An empty block is stored data, so it must come back as "" and not as the empty optional
        // that a deleted block gives.
        EXPECT_TRUE(s.save_block({0, 0, 0}, ""));
        EXPECT_TRUE(s.save_block({1, -2, 3}, binary + "!"));  // replaces
        EXPECT_TRUE(s.save_block({9, 9, 9}, "gone"));
        EXPECT_TRUE(s.delete_block({9, 9, 9}));
        EXPECT_TRUE(s.put("objects", "7", "bot"));
        EXPECT_TRUE(s.put("objects", "12", binary));
        // The same key in another table is a separate record and must not replace the "7" under
        // "objects".
        EXPECT_TRUE(s.put("players", "7", "not an object"));
        EXPECT_TRUE(s.put("objects", "gone", "x"));
        EXPECT_TRUE(s.erase("objects", "gone"));
        // Visible before any commit.
        EXPECT_EQ(s.get("objects", "7"), "bot");
        // No flush: closing commits.
    }
    Storage s(game);
    ASSERT_TRUE(s.open(world));
    EXPECT_EQ(s.load_block({1, -2, 3}), binary + "!");
    EXPECT_EQ(s.load_block({-5, 0, 0}), "a");
    EXPECT_EQ(s.load_block({0, 0, 0}), "");
    EXPECT_FALSE(s.load_block({9, 9, 9}));
    // The list comes in coordinate order, not in the order of saving, and the block saved twice
    // appears once.
    EXPECT_EQ(s.stored_blocks(), (std::vector<IVec3>{{-5, 0, 0}, {0, 0, 0}, {1, -2, 3}}));
    EXPECT_EQ(s.get("objects", "12"), binary);
    EXPECT_FALSE(s.get("objects", "gone"));
    // Keys are ordered as text, so "12" comes before "7".
    EXPECT_EQ(s.keys("objects"), (std::vector<std::string>{"12", "7"}));
    EXPECT_EQ(s.keys("players"), std::vector<std::string>{"7"});
    EXPECT_TRUE(s.keys("nothing").empty());
}

TEST_F(StorageTest, ManyWritesAcrossBatches) {
    {
        Storage s(game);
        ASSERT_TRUE(s.open(world));
        // Passes the batch limit twice and leaves 10 writes over, so both full batches and a
        // partial one have to reach the disk. The last index is one below the count, hence the + 9
        // further down.
        for (int i = 0; i < Storage::kMaxBatch * 2 + 10; ++i) s.save_block({i, 0, 0}, std::to_string(i));
        EXPECT_TRUE(s.flush());
    }
    Storage s(game);
    ASSERT_TRUE(s.open(world));
    EXPECT_EQ(s.stored_blocks().size(), size_t(Storage::kMaxBatch * 2 + 10));
    EXPECT_EQ(s.load_block({Storage::kMaxBatch * 2 + 9, 0, 0}), std::to_string(Storage::kMaxBatch * 2 + 9));
}

TEST_F(StorageTest, WorldInUseIsRefusedUntilReleased) {
    Storage first(game), second(game);
    ASSERT_TRUE(first.open(world));
    // Still uncommitted when the second open is tried; close has to save it before letting the
    // world go, or the last check finds nothing.
    first.put("k", "v", "1");
    EXPECT_FALSE(second.open(world));
    EXPECT_FALSE(second.is_open());
    EXPECT_NE(second.last_error().find("in use"), std::string::npos);
    EXPECT_TRUE(game.log().contains("in use by another running game"));
    first.close();
    // A refused open leaves the object usable, so the same Storage can try again.
    ASSERT_TRUE(second.open(world));
    EXPECT_EQ(second.get("k", "v"), "1");
}

TEST_F(StorageTest, DamagedDatabaseIsRefusedAndLeftAlone) {
    // A real database cut short, and a file that never was one.
    std::string real;
    {
        Storage s(game);
        ASSERT_TRUE(s.open(world));
        // 400 blocks of 900 bytes make at least 360,000 bytes, enough for the cuts below to fall
        // inside real data.
        for (int i = 0; i < 400; ++i) s.save_block({i, 0, 0}, std::string(900, char('a' + i % 26)));
        // Closed by hand because the file is read before the scope ends.
        s.close();
        // Fold the write-ahead log in so the main file holds everything.
        real = *read_file(world / "map.sqlite");
    }
    // Guards the unsigned subtraction of 8192 below, which would wrap to a huge length for a
    // smaller file.
    ASSERT_GT(real.size(), 8192u);
    // The last case keeps the real first and last 4096 bytes and the full length, so the damage
    // cannot be found from the file's start or size alone.
    struct Case {
        const char* what;
        std::string content;
    } cases[] = {
        {"not a database", "this is not a database at all, just some text........................."},
        {"cut short", real.substr(0, real.size() / 2)},
        {"overwritten middle", real.substr(0, 4096) + std::string(real.size() - 8192, '\x5a') + real.substr(real.size() - 4096)},
    };
    for (const auto& c : cases) {
        fs::path w = dir / c.what;
        fs::create_directories(w);
        ASSERT_TRUE(write_file_atomic(w / "map.sqlite", c.content));
        Storage s(game);
        game.log().clear_journal();
        EXPECT_FALSE(s.open(w)) << c.what;
        EXPECT_FALSE(s.is_open()) << c.what;
        EXPECT_TRUE(game.log().contains("cannot be used")) << c.what;
        EXPECT_EQ(read_file(w / "map.sqlite"), c.content) << c.what;
        // Refused, the store does not write into the damaged world either.
        EXPECT_TRUE(s.save_block({0, 0, 0}, "x"));
        EXPECT_EQ(read_file(w / "map.sqlite"), c.content) << c.what;
    }
}

TEST_F(StorageTest, AtomicWritesLeaveOldOrNewText) {
    fs::path file = dir / "orvik";
    ASSERT_TRUE(write_file_atomic(file, "first"));
    ASSERT_TRUE(write_file_atomic(file, "second, longer"));
    EXPECT_EQ(read_file(file), "second, longer");
    ASSERT_TRUE(write_file_atomic(file, ""));
    EXPECT_EQ(read_file(file), "");

    // A write that cannot be finished changes nothing and leaves no stray file.
    fs::create_directories(dir / "a_directory");
    // A directory cannot be replaced by a file, and below, a path under a regular file has no
    // directory to be written in.
    EXPECT_FALSE(write_file_atomic(dir / "a_directory", "text"));
    EXPECT_TRUE(fs::is_directory(dir / "a_directory"));
    ASSERT_TRUE(write_file_atomic(dir / "blocker", "a file"));
    EXPECT_FALSE(write_file_atomic(dir / "blocker" / "inside", "text"));
    EXPECT_EQ(read_file(dir / "blocker"), "a file");
    std::vector<std::string> names;
    // Iteration order is unspecified, hence the sort. Comparing the full list is what shows that
    // no temporary file was left behind by the failed writes.
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a_directory", "blocker", "orvik"}));
    EXPECT_FALSE(read_file(dir / "missing"));
    EXPECT_FALSE(read_file(dir / "a_directory"));
}

TEST_F(StorageTest, WorldFiles) {
    Storage s(game);
    ASSERT_TRUE(s.open(world));
    EXPECT_EQ(s.world_file("orvik"), world / "orvik");
    EXPECT_TRUE(s.write_world_file("tindrel_home.home", "return {}"));
    EXPECT_EQ(read_file(world / "tindrel_home.home"), "return {}");
    EXPECT_EQ(s.read_world_file("tindrel_home.home"), "return {}");
    EXPECT_FALSE(s.read_world_file("absent"));
    // Only a plain name within the world directory is accepted. Both kinds of slash are refused,
    // and so is ".." even inside a name such as "a..b". The explicit length 5 keeps the zero byte
    // and the "x" after it in the string.
    for (std::string bad : std::vector<std::string>{"", "a/b", "..", "../up", "x\\y", "a..b", ".", std::string("nul\0x", 5), "line\nbreak"}) {
        EXPECT_TRUE(s.world_file(bad).empty()) << bad;
        EXPECT_FALSE(s.write_world_file(bad, "x")) << bad;
        EXPECT_FALSE(s.read_world_file(bad)) << bad;
    }
    // Where "../up" would have landed, seen from the world directory.
    EXPECT_FALSE(fs::exists(dir / "up"));
}

TEST_F(StorageTest, InMemoryWorldKeepsDataWithoutFiles) {
    Storage s(game);
    EXPECT_FALSE(s.is_open());
    EXPECT_TRUE(s.save_block({1, 2, 3}, "blk"));
    EXPECT_TRUE(s.put("objects", "1", "obj"));
    EXPECT_TRUE(s.write_world_file("orvik", "data"));
    EXPECT_EQ(s.load_block({1, 2, 3}), "blk");
    EXPECT_EQ(s.get("objects", "1"), "obj");
    EXPECT_EQ(s.keys("objects"), std::vector<std::string>{"1"});
    EXPECT_EQ(s.read_world_file("orvik"), "data");
    // Without a directory there is no path to give, although the file's content can be written and
    // read by name.
    EXPECT_TRUE(s.world_file("orvik").empty());
    EXPECT_TRUE(s.flush());
}

TEST_F(StorageTest, WorldConfigRoundTrip) {
    WorldConfig c;
    c.name = "freeworld";
    // The largest unsigned 64-bit value, which would not survive a trip through a signed integer
    // or a double.
    c.seed = 18446744073709551615ull;
    c.mg_name = "flat";
    c.extra["creative_mode"] = "true";
    fs::create_directories(world);
    ASSERT_TRUE(c.write(world));  // a directory: its world.mt
    auto r = WorldConfig::read(world / "world.mt");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->name, "freeworld");
    // Never set above, so this is the default coming back.
    EXPECT_EQ(r->game, "voxelgame");
    EXPECT_EQ(r->seed, c.seed);
    EXPECT_FALSE(r->seed_missing);
    EXPECT_EQ(r->mg_name, "flat");
    EXPECT_EQ(r->extra, c.extra);

    // A damaged line is named with its file and number; a config without a seed line is whole.
    struct Case {
        const char* line;
        const char* damage;  // nullptr: none
    } damaged_lines[] = {
        {"seed = -1", "line 2 has a seed that is not a whole number of 0 or more: \"-1\""},
        {"seed = 12abc", "line 2 has a seed that is not a whole number of 0 or more: \"12abc\""},
        {"seed = ", "line 2 has a seed"},
        {"\x7f\x01garbage", "line 2 is not \"key = value\""},
        {"= 5", "line 2 is not \"key = value\""},
        {"# no seed", nullptr},
    };
    for (const Case& line : damaged_lines) {
        SCOPED_TRACE(line.line);
        ASSERT_TRUE(write_file_atomic(world / "world.mt", std::string("world_name = w\n") + line.line + "\r\n"));
        auto read = WorldConfig::read(world);
        ASSERT_TRUE(read);
        // True for an unusable seed as well as for an absent one; only the damage text tells the
        // two apart.
        EXPECT_TRUE(read->seed_missing);
        EXPECT_EQ(read->name, "w");
        EXPECT_EQ(read->mg_name, "terrain");
        if (line.damage) {
            EXPECT_NE(read->damage.find("\"" + (world / "world.mt").string() + "\" " + line.damage), std::string::npos)
                << read->damage;
        } else {
            EXPECT_EQ(read->damage, "");
        }
    }
    EXPECT_FALSE(WorldConfig::read(dir / "nowhere"));
}

TEST_F(StorageTest, WhatIsKeptAsideIsNeverWrittenOver) {
    Storage s(game);
    ASSERT_TRUE(s.open(world));
    bool made = false;
    // Returns the key the text ended up under. Equal text reuses the existing copy and sets made
    // to false; different text gets the next free name, here "ann (2)".
    EXPECT_EQ(s.keep_aside("players_damaged", "ann", "first", &made), "ann");
    EXPECT_TRUE(made);
    EXPECT_EQ(s.keep_aside("players_damaged", "ann", "first", &made), "ann");  // already kept
    EXPECT_FALSE(made);
    EXPECT_EQ(s.keep_aside("players_damaged", "ann", "second", &made), "ann (2)");
    EXPECT_TRUE(made);
    EXPECT_EQ(s.get("players_damaged", "ann"), "first");

    EXPECT_EQ(s.keep_world_file_aside("orvik", "one", &made), "orvik.damaged");
    EXPECT_TRUE(made);
    EXPECT_EQ(s.keep_world_file_aside("orvik", "one", &made), "orvik.damaged");
    EXPECT_FALSE(made);
    EXPECT_EQ(s.keep_world_file_aside("orvik", "two"), "orvik.damaged.2");
    EXPECT_EQ(read_file(world / "orvik.damaged"), "one");

    // A file that cannot be read is not offered for a rewrite; a missing one is empty.
    EXPECT_EQ(s.read_world_file_to_update("orvik.absent"), "");
    // A directory stands in for something unreadable. The empty optional keeps a caller from
    // taking it for an empty file and writing over it.
    fs::create_directories(world / "orvik.odd");
    EXPECT_FALSE(s.read_world_file_to_update("orvik.odd"));
}

}  // namespace
}  // namespace engine
