// The map generator's content: its aliases, and a new world with ground, trees and ores that
// survive saving and reopening.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/map.hpp"
#include "engine/mapgen.hpp"
#include "engine/packages.hpp"
#include "engine/registry.hpp"
#include "engine/temp_dir.hpp"
#include "mods/default/fixture.hpp"

namespace default_::test {
namespace {

using engine::Vec3;

// Checks the generator's content from two sides: names and ore definitions as a loaded game holds
// them, and nodes in a world written to disk. The content tests read the registry and the ore list
// of the fixture's game and generate no land themselves. The world test makes chunks with one
// game, shuts it down, then opens a second game on the same directory. Both games are counted by
// count_nodes with equal arguments, so the maps it returns can be compared whole.
class MapgenContentTest : public DefaultTest {};

TEST_F(MapgenContentTest, AliasesNameRegisteredNodes) {
    const char* aliases[] = {
        "mapgen_stone",          "mapgen_water_source", "mapgen_river_water_source", "mapgen_lava_source",
        "mapgen_dirt",           "mapgen_dirt_with_grass", "mapgen_sand",            "mapgen_gravel",
        "mapgen_desert_stone",   "mapgen_desert_sand",  "mapgen_dirt_with_snow",     "mapgen_snowblock",
        "mapgen_snow",           "mapgen_ice",          "mapgen_sandstone",          "mapgen_tree",
        "mapgen_leaves",         "mapgen_apple",        "mapgen_jungletree",         "mapgen_jungleleaves",
        "mapgen_junglegrass",    "mapgen_pine_tree",    "mapgen_pine_needles",       "mapgen_cobble",
        "mapgen_mossycobble",
    };
    for (const char* alias : aliases) {
        // The lookup takes the alias, but the definition found carries the real name, which the
        // prefix check below relies on.
        const engine::NodeDef* def = game.registry().node(alias);
        ASSERT_NE(def, nullptr) << alias;
        EXPECT_EQ(def->name.rfind("default:", 0), 0u) << alias;
    }
    EXPECT_EQ(game.registry().resolve("mapgen_stone"), "default:stone");
    // This alias leads out of the default package, so it would fail the prefix check in the loop
    // and is tested apart.
    EXPECT_EQ(game.registry().resolve("mapgen_stair_cobble"), "stairs:stair_cobble");
}

// Every base ore has a scatter in stone, deeper ones only below their depth.
TEST_F(MapgenContentTest, OresOfEveryKind) {
    std::map<std::string, int> shallowest;  // ore -> highest y_max
    for (const engine::OreDef& ore : game.mapgen().registered_ores()) {
        // The whole list is compared, so an ore with a second host rock fails as well.
        EXPECT_EQ(ore.wherein, std::vector<std::string>{"default:stone"}) << ore.ore;
        // One ore may have several scatters. emplace leaves an existing entry alone and reports
        // fresh as false, and the next line then raises the entry if this scatter reaches higher.
        auto [it, fresh] = shallowest.emplace(ore.ore, ore.y_max);
        if (!fresh) it->second = std::max(it->second, ore.y_max);
    }
    const std::map<std::string, int> want = {
        {"default:stone_with_coal", 64},   {"default:stone_with_iron", -16}, {"default:stone_with_copper", -16},
        {"default:stone_with_tin", -32},   {"default:stone_with_gold", -64}, {"default:stone_with_mese", -128},
        {"default:stone_with_diamond", -128}, {"default:mese", -1024},
    };
    // Comparing whole maps also catches an ore that is missing or extra. It covers just the
    // highest scatter of each ore: iron must reach up to -16 and no higher, while its deeper
    // scatters may change unnoticed.
    EXPECT_EQ(shallowest, want);
}

// Counts of node names over whole chunks (a chunk is 80 nodes a side from chunk_min).
std::map<std::string, int> count_nodes(engine::Game& game, const std::vector<engine::IVec3>& chunk_mins,
                                       const std::vector<std::string>& names) {
    std::map<std::string, int> total;
    for (const auto& c : chunk_mins) {
        // Both corners belong to the area, so adding 79 spans 80 nodes: a chunk from -32 ends at
        // 47.
        const Vec3 minp = engine::to_vec(c), maxp = minp + Vec3(79, 79, 79);
        // The area has to be there before it is searched. A fatal assertion cannot be used in a
        // function that returns a value, so a failure is recorded and counting goes on.
        EXPECT_TRUE(game.map().emerge_area(minp, maxp));
        // Counts come back per node name even where a group was asked for, so "group:grass" adds
        // entries such as the grass_ names summed further down.
        for (const auto& [name, n] : game.map().find_nodes_in_area(minp, maxp, names).counts) total[name] += n;
    }
    return total;
}

TEST(MapgenWorldTest, NewWorldHasGroundTreesAndOresAfterReopening) {
    testutil::TempDir dir("default-mapgen");
    std::vector<engine::IVec3> surface, deep;
    // The chunk corners along x and z are -112, -32 and 48, so the nine chunks join without gaps
    // from -112 to 127.
    for (int cx = -1; cx <= 1; ++cx)
        for (int cz = -1; cz <= 1; ++cz) surface.push_back({80 * cx - 32, -32, 80 * cz - 32});
    // These two chunks span y -112 to -33 and -352 to -273. Mese and diamond start at -128, so
    // they can come from the second one alone; default:mese starts at -1024 and is therefore not
    // among the ores asked for.
    deep = {{-32, -112, -32}, {-32, -352, -32}};
    const std::vector<std::string> ground = {"default:stone",   "default:dirt",      "default:water_source",
                                             "group:tree",      "group:leaves",      "group:grass",
                                             "group:dry_grass", "default:papyrus",   "default:cactus",
                                             "default:dry_shrub", "default:bush_stem", "default:acacia_bush_stem"};
    const std::vector<std::string> ores = {"default:stone_with_coal", "default:stone_with_iron",
                                           "default:stone_with_copper", "default:stone_with_tin",
                                           "default:stone_with_gold", "default:stone_with_mese",
                                           "default:stone_with_diamond"};
    // Declared outside the block so that the counts outlive the first game.
    std::map<std::string, int> top, low;
    {
        // The block ends this game before the directory is opened again. The fixed seed makes the
        // checks on kinds and amounts run against one chosen world.
        engine::Game game(engine::GameOptions{.world_dir = dir.path(), .seed = 7});
        ASSERT_TRUE(game.open_error().empty()) << game.open_error();
        ASSERT_TRUE(game.packages().load({"default"}));
        ASSERT_EQ(game.mapgen().name(), "terrain");
        top = count_nodes(game, surface, ground);
        low = count_nodes(game, deep, ores);
        game.shutdown();
    }
    for (const char* name : {"default:stone", "default:dirt", "default:water_source", "default:papyrus",
                             "default:cactus", "default:dry_shrub", "default:bush_stem", "default:acacia_bush_stem"})
        EXPECT_GT(top[name], 0) << name;
    int grass = 0;
    // Both prefixes are needed: a dry grass name begins with "default:dry_grass_" and does not
    // match the first one.
    for (const auto& [name, n] : top)
        if (name.rfind("default:grass_", 0) == 0 || name.rfind("default:dry_grass_", 0) == 0) grass += n;
    EXPECT_GT(grass, 100);
    // Trees of every kind the biomes around spawn grow, with their leaves.
    for (const char* trunk : {"default:tree", "default:jungletree", "default:pine_tree", "default:acacia_tree",
                              "default:aspen_tree"})
        EXPECT_GT(top[trunk], 0) << trunk;
    EXPECT_GT(top["default:leaves"], top["default:tree"]);
    EXPECT_GT(top["default:pine_needles"], top["default:pine_tree"]);
    // Reading through [] would add a zero entry for a missing ore and upset the comparison at the
    // end too, but this check has failed by then.
    for (const auto& ore : ores) EXPECT_GT(low[ore], 0) << ore;

    // Reopened, the same world is read back, not made again.
    engine::Game again(engine::GameOptions{.world_dir = dir.path()});
    // The second game has its own registry, so the package is loaded again before any node is
    // looked up by name.
    ASSERT_TRUE(again.packages().load({"default"}));
    EXPECT_EQ(count_nodes(again, surface, ground), top);
    EXPECT_EQ(count_nodes(again, deep, ores), low);
}

}  // namespace
}  // namespace default_::test
