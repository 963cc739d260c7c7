/*
 * Builds small in-memory worlds, lets the map load areas so that the generator has to make their
 * chunks, and compares the resulting nodes with what the generator reports or with another world.
 * The usual path is make_game, then registering ores, biomes, decorations or callbacks, then
 * emerge_area, then reading back through at, snapshot or find_nodes_in_area. Registration comes
 * before the first load because a chunk that is already there is not generated again. Expected
 * ground heights come from get_ground_level, while the flat generator gives fixed heights for
 * exact checks. Tests share no world, only the constants and helpers at the top.
 */
#include "engine/mapgen.hpp"

#include <gtest/gtest.h>

#include <utility>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/light.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/registry.hpp"
#include "engine/schematic.hpp"
#include "engine/storage.hpp"
#include "temp_dir.hpp"

namespace engine {
namespace {

// Chunk 0 spans -32..47 on every axis; chunk 1 along x spans 48..127.
constexpr int kLo = -32, kHi = 47;
// Several tests depend on what this seed yields: chunk 0 must hold both land and sea, and the row
// of chunks along x at least three biomes. The pinned checksums are tied to it as well, so another
// value means new sums.
constexpr uint64_t kSeed = 12;

// Pairs a test node with the alias under which the generator looks it up. The test nodes have
// their own names, so a chunk is right only if the aliases were resolved.
struct Content {
    const char* name;
    const char* alias;
    bool solid;
};
// The base set leaves out lava, cobble, trees and jungle grass. Tests that want those register the
// nodes and aliases on top, and worlds without them stay simpler to check.
const Content kContent[] = {
    {"t:stone", "mapgen_stone", true},
    {"t:dirt", "mapgen_dirt", true},
    {"t:grass", "mapgen_dirt_with_grass", true},
    {"t:sand", "mapgen_sand", true},
    {"t:gravel", "mapgen_gravel", true},
    {"t:desert_sand", "mapgen_desert_sand", true},
    {"t:desert_stone", "mapgen_desert_stone", true},
    {"t:sandstone", "mapgen_sandstone", true},
    {"t:snow_dirt", "mapgen_dirt_with_snow", true},
    {"t:snowblock", "mapgen_snowblock", true},
    {"t:ice", "mapgen_ice", true},
    {"t:snow", "mapgen_snow", false},
    {"t:water", "mapgen_water_source", false},
    {"t:river_water", "mapgen_river_water_source", false},
};

void node(Game& g, const std::string& name, bool solid = true) {
    NodeDef d;
    d.name = name;
    // Water and snow lie in columns that are checked for light and standing room, so nodes of this
    // kind let sunlight through and cannot be walked on.
    if (!solid) {
        d.walkable = false;
        d.paramtype = "light";
        d.sunlight_propagates = true;
    }
    g.registry().register_node(d);
}

std::unique_ptr<Game> make_game(uint64_t seed, const std::string& mg = "terrain", bool content = true) {
    GameOptions o;
    o.seed = seed;
    auto g = std::make_unique<Game>(o);
    // The generator is chosen through the stored configuration, which has to be set before a chunk
    // or a ground level is asked for. An unknown name is allowed here; one test passes "v6" to see
    // what happens.
    g->storage().config().mg_name = mg;
    if (content) {
        for (const Content& c : kContent) {
            node(*g, c.name, c.solid);
            g->registry().register_alias(c.alias, c.name);
        }
        // These four have no mapgen alias, so they turn up in a chunk only when a test names them
        // in an ore or a decoration.
        node(*g, "t:iron");
        node(*g, "t:plant", false);
        node(*g, "t:trunk");
        node(*g, "t:leaves");
    }
    return g;
}

std::string at(Game& g, int x, int y, int z) { return g.map().get_node({double(x), double(y), double(z)}).name; }

// Counts journal entries, not occurrences: an entry that contains the text twice adds one. Tests
// compare the result with an exact number to show that a message is not repeated for each chunk.
size_t log_count(Game& g, const std::string& part) {
    size_t n = 0;
    for (const auto& l : g.log().journal())
        if (l.text.find(part) != std::string::npos) ++n;
    return n;
}

// Node names of a box, x innermost.
std::vector<std::string> snapshot(Game& g, IVec3 lo, IVec3 hi) {
    // Holds names rather than content ids, so snapshots of two games can be compared without
    // relying on both handing out the same ids. Both corners are included: a whole chunk gives 80
    // * 80 * 80 = 512000 entries.
    std::vector<std::string> out;
    Registry& reg = g.registry();
    for (int z = lo.z; z <= hi.z; ++z)
        for (int y = lo.y; y <= hi.y; ++y)
            for (int x = lo.x; x <= hi.x; ++x) out.push_back(reg.name_of(g.map().get_raw({x, y, z}).content));
    return out;
}

// Snow, ice and water are left out on purpose. Snow dust lies one node above the ground level, and
// if it counted as ground the check for ground above the level would fail on snowy columns.
const std::set<std::string> kGround = {"t:stone", "t:dirt", "t:grass", "t:sand", "t:gravel", "t:desert_sand",
                                       "t:desert_stone", "t:sandstone", "t:snow_dirt", "t:snowblock", "t:iron"};

// ---- terrain -------------------------------------------------------------------------------------

TEST(MapgenTerrain, ChunkHasGroundOverStoneAndWaterUpToSeaLevel) {
    auto g = make_game(kSeed);
    Mapgen& mg = g->mapgen();
    // Asks for a single node; the next line checks that the whole chunk around it came with it.
    // The other tests rely on this when they load one point and read 80 nodes along each axis.
    ASSERT_TRUE(g->map().emerge_area({0, 0, 0}, {0, 0, 0}));
    ASSERT_TRUE(g->map().is_area_loaded({kLo, kLo, kLo}, {kHi, kHi, kHi}));
    int land = 0, sea = 0, lit = 0;
    std::vector<std::string> faults;
    for (int z = kLo; z <= kHi; ++z)
        for (int x = kLo; x <= kHi; ++x) {
            const int gl = mg.get_ground_level(x, z);
            // Keeps each read inside the loaded chunk. The lowest accepted level is -26, whose
            // stone probe is at y = -32, and the highest is 45, whose light probe is at y = 47.
            if (gl < kLo + 6 || gl > kHi - 2) continue;
            auto fault = [&](const std::string& what) {
                // A broken generator could fail in thousands of columns, so no more than five
                // messages are kept.
                if (faults.size() < 5) faults.push_back(what + " at " + std::to_string(x) + "," + std::to_string(z));
            };
            if (!kGround.count(at(*g, x, gl, z))) fault("no ground at the ground level");
            if (kGround.count(at(*g, x, gl + 1, z))) fault("ground above the ground level");
            // Six nodes down is meant to be below the top and filler layers of the built-in
            // biomes, so just the two kinds of stone are accepted.
            const std::string deep = at(*g, x, gl - 6, z);
            if (deep != "t:stone" && deep != "t:desert_stone") fault("no stone under the ground (" + deep + ")");
            if (gl >= Mapgen::kWaterLevel) {
                ++land;
                // Open sky above the ground: full daylight.
                if (g->lighting().get_day_light({double(x), double(gl + 2), double(z)}) == Lighting::kSunLight) ++lit;
                if (gl < kHi - 3 && at(*g, x, kHi, z) != "air") fault("no air above the ground");
            } else {
                ++sea;
                // The ground lies below the water level here, so the loop looks at one node or
                // more. Ice is accepted because cold columns may be frozen over.
                for (int y = gl + 1; y <= Mapgen::kWaterLevel; ++y) {
                    std::string w = at(*g, x, y, z);
                    if (w != "t:water" && w != "t:river_water" && w != "t:ice") fault("no water below sea level");
                }
                if (at(*g, x, Mapgen::kWaterLevel + 1, z) != "air") fault("no air over the water");
            }
        }
    // The streamed part is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(faults.empty()) << faults.front();
    // The lower bounds on land and sea keep the test from passing on a chunk where one of the two
    // branches hardly ran.
    EXPECT_GT(land, 100);
    EXPECT_GT(sea, 100);
    EXPECT_EQ(lit, land);
}

TEST(MapgenTerrain, TopNodesFollowTheBiomeOfTheColumn) {
    auto g = make_game(kSeed);
    Mapgen& mg = g->mapgen();
    // Has to name each biome that can occur in the sampled chunks; a missing one stops the test at
    // the assertion on count, before at() could throw.
    const std::map<std::string, std::string> top = {
        {"grassland", "t:grass"}, {"dry_grassland", "t:grass"}, {"rainforest", "t:grass"},
        {"desert", "t:desert_sand"}, {"snow", "t:snow_dirt"}, {"glacier", "t:snowblock"},
        {"sand", "t:sand"}, {"cold_sand", "t:sand"}};
    std::set<std::string> seen;
    int mismatches = 0, checked = 0;
    // A row of chunks across the climate.
    for (int cx = 0; cx < 6; ++cx) {
        // 400 is five chunk lengths, so x0 is the lowest corner of a chunk each time: -32, 368,
        // 768 and so on up to 1968. The inner loop then covers x0 to x0 + 79 without leaving that
        // chunk.
        const int x0 = kLo + cx * 400;
        ASSERT_TRUE(g->map().emerge_area({double(x0), 0, 0}, {double(x0), 0, 0}));
        for (int z = kLo; z <= kHi; z += 3)
            for (int x = x0; x < x0 + 80; x += 3) {
                const int gl = mg.get_ground_level(x, z);
                // Outside this range the surface node belongs to a chunk above or below, which was
                // not loaded.
                if (gl < kLo || gl > kHi) continue;
                auto biome = mg.get_biome_name(x, z);
                ASSERT_TRUE(biome);
                ASSERT_TRUE(top.count(*biome)) << *biome;
                seen.insert(*biome);
                const std::string n = at(*g, x, gl, z);
                ++checked;
                // River beds are gravel whatever the biome.
                if (n != top.at(*biome) && !(gl < Mapgen::kWaterLevel && n == "t:gravel")) ++mismatches;
                // Snow dust is expected on dry ground only. The test for gl < kHi keeps the read
                // at gl + 1 within the chunk.
                if (*biome == "snow" && gl >= Mapgen::kWaterLevel && gl < kHi && at(*g, x, gl + 1, z) != "t:snow")
                    ++mismatches;
            }
    }
    EXPECT_EQ(mismatches, 0) << "of " << checked;
    // Without this, a climate that gave one biome everywhere would pass with no mismatches.
    EXPECT_GE(seen.size(), 3u);
}

TEST(MapgenTerrain, RegisteredBiomesReplaceTheBuiltInSetAndGoByHeight) {
    auto g = make_game(kSeed);
    Mapgen& mg = g->mapgen();
    BiomeDef low;
    low.name = "low";
    // The two ranges meet without a gap or an overlap: ground at y = 3 belongs to low, ground at y
    // = 4 to high. Each column therefore has exactly one possible biome.
    low.y_max = 3;
    low.node_top = "t:sand";
    low.node_filler = "t:sand";
    BiomeDef high;
    high.name = "high";
    high.y_min = 4;
    high.node_top = "t:grass";
    high.node_filler = "t:dirt";
    high.node_dust = "t:snow";
    high.heat_point = 0;  // far from every column's climate: the height alone decides
    ASSERT_TRUE(mg.register_biome(low));
    ASSERT_TRUE(mg.register_biome(high));
    ASSERT_TRUE(g->map().emerge_area({0, 0, 0}, {0, 0, 0}));
    int bad = 0, highs = 0;
    for (int z = kLo; z <= kHi; z += 2)
        for (int x = kLo; x <= kHi; x += 2) {
            const int gl = mg.get_ground_level(x, z);
            // The upper bound is strict because the dust check reads the node at gl + 1.
            if (gl < kLo || gl >= kHi) continue;
            const bool is_high = gl >= 4;
            highs += is_high;
            if (mg.get_biome_name(x, z) != (is_high ? "high" : "low")) ++bad;
            const std::string n = at(*g, x, gl, z);
            // A high column needs both its grass and the snow on top. A low column may also show
            // gravel, which replaces the top node in river beds.
            if (is_high ? (n != "t:grass" || at(*g, x, gl + 1, z) != "t:snow") : (n != "t:sand" && n != "t:gravel"))
                ++bad;
        }
    EXPECT_EQ(bad, 0);
    // The chunk must contain ground at y = 4 or more, or the dust and grass checks would not have
    // run.
    EXPECT_GT(highs, 0);
    // Clearing takes effect on lookups at once: the same column no longer reports either of the
    // two registered names.
    mg.clear_registered_biomes();
    EXPECT_NE(mg.get_biome_name(0, 0), "high");
    EXPECT_NE(mg.get_biome_name(0, 0), "low");
}

TEST(MapgenFlat, GrassOverDirtOverStoneAtY8) {
    auto g = make_game(kSeed, "flat");
    Mapgen& mg = g->mapgen();
    EXPECT_EQ(mg.name(), "flat");
    ASSERT_TRUE(g->map().emerge_area({0, 0, 0}, {0, 0, 0}));
    // Lists the nodes at the edges of each layer. Dirt fills y = 5 to 7, so the change to stone is
    // seen between 5 and 4, and the first and last rows reach the chunk's floor and ceiling.
    const std::vector<std::pair<int, std::string>> column = {
        {9, "air"}, {8, "t:grass"}, {7, "t:dirt"}, {5, "t:dirt"}, {4, "t:stone"}, {kLo, "t:stone"}, {kHi, "air"}};
    // Two opposite corners of the chunk and two inner columns, since a flat world must look the
    // same in each.
    for (auto [x, z] : {std::pair{0, 0}, {kLo, kHi}, {kHi, kLo}, {13, -7}})
        for (const auto& [y, name] : column) EXPECT_EQ(at(*g, x, y, z), name) << x << "," << y << "," << z;
    // x = 123 lies in chunk 1, which this test has not loaded.
    EXPECT_EQ(mg.get_ground_level(123.4, -9), Mapgen::kFlatGround);
    auto spawn = mg.get_spawn_level(123.4, -9);
    ASSERT_TRUE(spawn);
    // The position is rounded to the column, 123.4 to 123, and the height is the top face of the
    // ground node: 8 + 0.5.
    EXPECT_EQ(*spawn, (Vec3{123, 8.5, -9}));
    // The flat generator has no biomes, so the lookup comes back empty rather than with a default
    // name.
    EXPECT_FALSE(mg.get_biome_name(0, 0));
}

TEST(MapgenTerrain, SameSeedSameNodesWhateverTheOrder) {
    // Covers chunk 0 and chunk 1 along x, so the border between them at x = 47 and 48 is compared
    // too.
    const IVec3 lo{kLo, kLo, kLo}, hi{127, kHi, kHi};
    auto a = make_game(kSeed);
    auto b = make_game(kSeed);
    // A third world with another seed shows that the comparison can fail; equal snapshots would
    // mean little if each seed made the same nodes.
    auto c = make_game(kSeed + 1);
    OreDef ore;
    ore.ore = "t:iron";
    ore.wherein = {"t:stone"};
    // The ore has to be known before the loads below, or it would be missing from the chunks being
    // compared. It adds random placement to the things that must not depend on order.
    for (Game* g : {a.get(), b.get(), c.get()}) ASSERT_TRUE(g->mapgen().register_ore(ore));
    ASSERT_TRUE(a->map().emerge_area({0, 0, 0}, {0, 0, 0}));
    ASSERT_TRUE(a->map().emerge_area({100, 0, 0}, {100, 0, 0}));
    ASSERT_TRUE(b->map().emerge_area({100, 0, 0}, {100, 0, 0}));
    ASSERT_TRUE(b->map().emerge_area({0, 0, 0}, {0, 0, 0}));
    ASSERT_TRUE(c->map().emerge_area(to_vec(lo), to_vec(hi)));
    auto sa = snapshot(*a, lo, hi);
    EXPECT_TRUE(sa == snapshot(*b, lo, hi));
    EXPECT_FALSE(sa == snapshot(*c, lo, hi));
    EXPECT_EQ(a->mapgen().seed(), kSeed);
}

TEST(MapgenTerrain, ChunksGeneratedWhileAnotherIsBeingWrittenComeOutTheSame) {
    // A listener of the first chunk's bulk write, and a generation callback, each load another
    // chunk: those are made while the first one's generation is still running.
    auto nested = make_game(kSeed);
    auto alone = make_game(kSeed);
    Game* g = nested.get();
    bool asked = false;
    g->map().on_area_written([&](IVec3, IVec3) {
        // The flag is set before the nested load starts. That load writes a chunk of its own and
        // so calls this listener again; the second call finds true and returns instead of loading
        // once more.
        if (!std::exchange(asked, true)) {
            EXPECT_TRUE(g->map().emerge_area({100, 0, 0}, {100, 0, 0}));
        }
    });
    g->mapgen().register_on_generated([g](Vec3 minp, Vec3, uint64_t) {
        // The chunk at z = 48 also starts at x = -32, so its own callback asks for the very chunk
        // it is called for. That request has to succeed as well.
        if (minp.x == kLo) {
            EXPECT_TRUE(g->map().emerge_area({0, 0, 100}, {0, 0, 100}));
        }
    });
    // One load is enough here: the other two chunks must come from the listener and the callback.
    ASSERT_TRUE(nested->map().emerge_area({0, 0, 0}, {0, 0, 0}));
    // The reference world makes the same chunks one after another, with chunk 0 last, so none of
    // them is nested in another.
    for (Vec3 p : {Vec3{100, 0, 0}, Vec3{0, 0, 100}, Vec3{0, 0, 0}}) ASSERT_TRUE(alone->map().emerge_area(p, p));
    for (IVec3 lo : {IVec3{kLo, kLo, kLo}, IVec3{48, kLo, kLo}, IVec3{kLo, kLo, 48}}) {
        const IVec3 hi = lo + IVec3{79, 79, 79};
        EXPECT_TRUE(snapshot(*nested, lo, hi) == snapshot(*alone, lo, hi)) << lo.x << "," << lo.z;
    }
}

// A world with every step of a chunk at work: built-in biomes and trees, the three ore types,
// lava and rooms deep down, and a plant of random height and param2.
std::unique_ptr<Game> make_full_game(const std::string& mg) {
    // The checksum test pins the nodes this setup leads to. Changing a parameter, a node name or
    // possibly the order of registration can change the sums although the generator itself is
    // untouched.
    auto g = make_game(kSeed, mg);
    for (auto [name, alias] : {std::pair{"t:apple_tree", "mapgen_tree"}, {"t:apple_leaves", "mapgen_leaves"},
                               {"t:apple", "mapgen_apple"}, {"t:jungle_tree", "mapgen_jungletree"},
                               {"t:jungle_leaves", "mapgen_jungleleaves"}, {"t:pine_tree", "mapgen_pine_tree"},
                               {"t:pine_needles", "mapgen_pine_needles"}, {"t:junglegrass", "mapgen_junglegrass"},
                               {"t:lava", "mapgen_lava_source"}, {"t:cobble", "mapgen_cobble"},
                               {"t:mossy", "mapgen_mossycobble"}}) {
        // Lava is the one node here that is not solid. The name is compared with a std::string
        // because comparing two char pointers would compare addresses, not text.
        node(*g, name, name != std::string("t:lava"));
        g->registry().register_alias(alias, name);
    }
    node(*g, "t:coal");
    node(*g, "t:gold");
    Mapgen& m = g->mapgen();
    OreDef scatter;
    scatter.ore = "t:coal";
    scatter.wherein = {"t:stone", "t:desert_stone"};
    // On average one cluster for every 729 nodes; a larger value makes the ore rarer.
    scatter.clust_scarcity = 9 * 9 * 9;
    OreDef blob;
    blob.ore_type = "blob";
    blob.ore = "t:iron";
    blob.wherein = {"t:stone"};
    blob.clust_scarcity = 16 * 16 * 16;
    blob.clust_size = 4;
    blob.ore_param2 = 3;
    blob.y_max = -10;
    OreDef sheet;
    sheet.ore_type = "sheet";
    sheet.ore = "t:gold";
    sheet.wherein = {"group:soil", "t:stone"};
    sheet.y_min = -60;
    sheet.y_max = 20;
    sheet.column_height_min = 1;
    sheet.column_height_max = 4;
    sheet.noise_threshold = 0.2;
    // Gives "group:soil" in the sheet's wherein something to match. The helper registers nodes
    // without groups, so without this line the sheet could replace stone alone.
    g->registry().override_node("t:dirt", [](NodeDef& d) { d.groups["soil"] = 1; });
    for (const OreDef& o : {scatter, blob, sheet}) EXPECT_TRUE(m.register_ore(o));
    DecorationDef plant;
    plant.place_on = {"t:grass", "t:sand"};
    // Two possible nodes, a height of 1 to 3 and a param2 of 0 to 7: each plant needs several
    // random choices, so a change in the order of random draws would show in the checksum.
    plant.decoration = {"t:plant", "t:leaves"};
    plant.fill_ratio = 0.03;
    plant.height = 1;
    plant.height_max = 3;
    plant.param2 = 0;
    plant.param2_max = 7;
    EXPECT_TRUE(m.register_decoration(plant));
    return g;
}

// FNV-1a over the node names and param2 of a box, x innermost.
uint64_t chunk_checksum(Game& g, IVec3 lo, IVec3 hi) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](const std::string& s) {
        for (unsigned char ch : s) h = (h ^ ch) * 1099511628211ull;
    };
    // Going through the name keeps the sum independent of the ids a registry assigns, so
    // registering nodes in another order does not by itself alter it.
    Registry& reg = g.registry();
    for (int z = lo.z; z <= hi.z; ++z)
        for (int y = lo.y; y <= hi.y; ++y)
            for (int x = lo.x; x <= hi.x; ++x) {
                const MapNode n = g.map().get_raw({x, y, z});
                mix(reg.name_of(n.content));
                // param2 is mixed in after the name, so a node that is the same but for its param2
                // gives another sum.
                h = (h ^ n.param2) * 1099511628211ull;
            }
    return h;
}

TEST(MapgenTerrain, ChunksKeepTheirNodesForTheSameSeed) {
    // Pinned so that faster generation is checked to make the very same world.
    struct Case {
        const char* mg;
        IVec3 chunk;  // its lowest corner
        uint64_t sum;
    };
    // Each corner is -32 plus a multiple of 80 on every axis, so it names a whole chunk. The table
    // covers the surface at several climates, a chunk deep down (y = -192 to -113) and one above
    // the surface layer (y = 48 to 127).
    const Case cases[] = {
        {"terrain", {kLo, kLo, kLo}, 0xbb624699fbcf4e32ull},
        {"terrain", {kLo + 400, kLo, kLo}, 0x2f0037c11212816bull},
        {"terrain", {kLo + 800, kLo, kLo + 400}, 0xc1d474a3d8408875ull},
        {"terrain", {kLo + 1600, kLo, kLo}, 0x42275d042594528bull},
        {"terrain", {kLo, kLo - 160, kLo}, 0x9a0f9f851a4bfe3dull},
        {"terrain", {kLo, kLo + 80, kLo}, 0x463cadc49b49c383ull},
        {"flat", {kLo, kLo, kLo}, 0x2e3992dd3bf54679ull},
        {"flat", {kLo, kLo - 160, kLo}, 0xb24438abafa00a59ull},
    };
    // One world for each generator name, made on first use and kept for its later cases. Chunks of
    // the same generator are therefore made in table order in one world.
    std::map<std::string, std::unique_ptr<Game>> worlds;
    for (const Case& c : cases) {
        auto& g = worlds[c.mg];
        if (!g) g = make_full_game(c.mg);
        ASSERT_TRUE(g->map().emerge_area(to_vec(c.chunk), to_vec(c.chunk)));
        const uint64_t sum = chunk_checksum(*g, c.chunk, c.chunk + IVec3{79, 79, 79});
        // On failure the sum that was found is printed in hex, ready to be put in the table when a
        // change of the generated world is intended.
        EXPECT_EQ(sum, c.sum) << c.mg << " " << c.chunk.x << "," << c.chunk.y << "," << c.chunk.z << " 0x" << std::hex
                              << sum;
    }
}

// ---- ores ----------------------------------------------------------------------------------------

TEST(MapgenOres, ScatterOresLieInStoneWithinTheirHeights) {
    auto g = make_game(kSeed);
    Mapgen& mg = g->mapgen();
    OreDef ore;
    ore.ore = "t:iron";
    ore.wherein = {"t:stone"};
    // One cluster of 5 ores per 512 nodes: 100000 stone nodes would get about 100000 / 512 * 5 =
    // 977 ores, nearly twice the 500 demanded at the end.
    ore.clust_scarcity = 8 * 8 * 8;
    ore.clust_num_ores = 5;
    ore.clust_size = 3;
    ore.y_max = 0;
    ASSERT_TRUE(mg.register_ore(ore));
    ASSERT_TRUE(g->map().emerge_area({0, 0, 0}, {0, 0, 0}));
    int count = 0, misplaced = 0;
    for (int z = kLo; z <= kHi; ++z)
        for (int x = kLo; x <= kHi; ++x) {
            const int gl = mg.get_ground_level(x, z);
            for (int y = kLo; y <= kHi; ++y) {
                if (at(*g, x, y, z) != "t:iron") continue;
                ++count;
                // Below the top and filler layers of every biome: it replaced stone.
                if (y > 0 || y > gl - 3) ++misplaced;
            }
        }
    EXPECT_EQ(misplaced, 0);
    // About 5 per 512 stone nodes; the chunk holds well over 100000 below y = 0.
    EXPECT_GT(count, 500);
}

TEST(MapgenOres, EachOreTypeKeepsToItsNodesAndHeights) {
    struct Case {
        const char* type;
        std::string wherein;
        int y_min, y_max;
        int band_lo, band_hi;  // where the ore may show
    };
    // For stone and air the band is simply the ore's own height range. For dirt and soil the range
    // is wide open, so the flat layers set the band: dirt lies at 5 to 7, and soil reaches 8
    // because grass gets the group too.
    const Case cases[] = {
        {"scatter", "t:stone", -20, -5, -20, -5},
        {"blob", "t:stone", -20, -5, -20, -5},
        {"sheet", "t:stone", -20, -10, -20, -10},
        {"scatter", "t:dirt", -31000, 31000, 5, 7},
        {"scatter", "air", 20, 30, 20, 30},
        {"scatter", "group:soil", -31000, 31000, 5, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " in " + c.wherein);
        // A fresh world for each case, so that iron from one ore is not counted for another.
        auto g = make_game(kSeed, "flat");
        g->registry().override_node("t:dirt", [](NodeDef& d) { d.groups["soil"] = 1; });
        g->registry().override_node("t:grass", [](NodeDef& d) { d.groups["soil"] = 1; });
        OreDef ore;
        ore.ore_type = c.type;
        ore.ore = "t:iron";
        ore.wherein = {c.wherein};
        ore.clust_scarcity = 4 * 4 * 4;
        // 4 ores fit into a cluster of 2 * 2 * 2 = 8 cells. A definition with more ores than cells
        // is refused.
        ore.clust_num_ores = 4;
        ore.clust_size = 2;
        ore.y_min = c.y_min;
        ore.y_max = c.y_max;
        ore.column_height_min = 2;
        ore.column_height_max = 3;
        ASSERT_TRUE(g->mapgen().register_ore(ore));
        ASSERT_TRUE(g->map().emerge_area({0, 0, 0}, {0, 0, 0}));
        auto found = g->map().find_nodes_in_area({kLo, kLo, kLo}, {kHi, kHi, kHi}, {"t:iron"});
        // Makes sure there is ore to check, as an empty result would never lie outside the band.
        EXPECT_GT(found.positions.size(), 20u);
        int outside = 0;
        // The whole comparison is evaluated first and then added as 0 or 1.
        for (const Vec3& p : found.positions) outside += p.y < c.band_lo || p.y > c.band_hi;
        EXPECT_EQ(outside, 0);
    }
}

TEST(MapgenOres, TooManyClustersAreCutToABoundedAmount) {
    auto g = make_game(kSeed, "flat");
    OreDef ore;
    ore.ore = "t:iron";
    ore.wherein = {"t:stone"};
    // The densest ore that can be asked for: one cluster per node, each filling its 16 * 16 * 16 =
    // 4096 cells. For 512000 nodes in a chunk that would be about 2.1 billion placements, so
    // generation has to cut the number.
    ore.clust_scarcity = 1;
    ore.clust_num_ores = 16 * 16 * 16;
    ore.clust_size = 16;
    ASSERT_TRUE(g->mapgen().register_ore(ore));
    ASSERT_TRUE(g->map().emerge_area({0, 0, 0}, {0, 0, 0}));
    // The cut is reported once, and the next check shows that ore is still placed. Its box ends at
    // y = 4, the top of the flat world's stone.
    EXPECT_EQ(log_count(*g, "fewer are placed"), 1u);
    EXPECT_GT(g->map().find_nodes_in_area({kLo, kLo, kLo}, {kHi, 4, kHi}, {"t:iron"}).positions.size(), 1000u);
}

TEST(MapgenOres, DeepGroundHasLavaPocketsAndWalledRoomsButTheFlatWorldNot) {
    // Used for both generators, so the flat world has the same lava and wall nodes to draw on.
    // Their absence there is then due to the generator and not to missing aliases.
    auto with_aliases = [](const std::string& mg) {
        auto g = make_game(kSeed, mg);
        for (auto [name, alias] : {std::pair{"t:lava", "mapgen_lava_source"}, {"t:cobble", "mapgen_cobble"},
                                   {"t:mossy", "mapgen_mossycobble"}}) {
            node(*g, name, name != std::string("t:lava"));
            g->registry().register_alias(alias, name);
        }
        return g;
    };
    auto g = with_aliases("terrain");
    // x runs from -32 to 287 and y from -192 to -113, which is one layer of four whole chunks.
    const IVec3 lo{kLo, -192, kLo}, hi{kLo + 4 * 80 - 1, -113, kHi};  // four chunks below y = -112
    ASSERT_TRUE(g->map().emerge_area(to_vec(lo), to_vec(hi)));
    // Air is searched for as well, since the positions of air nodes are the insides of the rooms.
    auto found = g->map().find_nodes_in_area(to_vec(lo), to_vec(hi), {"t:lava", "t:cobble", "t:mossy", "air"});
    EXPECT_GT(found.counts["t:lava"], 0);
    EXPECT_GT(found.counts["t:cobble"], found.counts["t:mossy"]);
    EXPECT_GT(found.counts["t:mossy"], 0);
    int leaks = 0, high_lava = 0;
    for (const Vec3& p : found.positions) {
        const std::string n = g->map().get_node(p).name;
        // Lava may lie at y = -128 or lower; the chunk layer reaches up to -113, so there are 15
        // levels in which it must not appear.
        if (n == "t:lava") high_lava += p.y > -128;
        if (n != "air") continue;
        // Rooms are closed: their air meets only air and walls.
        for (Vec3 d : {Vec3{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}) {
            std::string m = g->map().get_node(p + d).name;
            leaks += m != "air" && m != "t:cobble" && m != "t:mossy";
        }
    }
    EXPECT_EQ(high_lava, 0);
    EXPECT_EQ(leaks, 0);

    auto flat = with_aliases("flat");
    // From y = -150 to 0 the load touches three layers of chunks, -192 to -113, -112 to -33 and
    // -32 to 47. The box searched next is therefore generated throughout.
    ASSERT_TRUE(flat->map().emerge_area({0, -150, 0}, {0, 0, 0}));
    EXPECT_TRUE(flat->map()
                    .find_nodes_in_area({kLo, -192, kLo}, {kHi, kHi, kHi}, {"t:lava", "t:cobble", "t:mossy"})
                    .positions.empty());
}

// ---- decorations ---------------------------------------------------------------------------------

TEST(MapgenDecorations, SimplePlantsStandOnTheirGround) {
    struct Case {
        const char* what;
        std::vector<std::string> place_on;
        std::vector<std::string> biomes;
        int y_min, y_max;
        bool placed;
    };
    // Each of the refusing cases differs from the first in one condition. In the last one y_min is
    // 9 while the ground is at 8: the range applies to the ground node, not to the plant, which
    // would stand at 9.
    const Case cases[] = {
        {"on grass", {"t:grass"}, {}, -31000, 31000, true},
        {"on a group", {"group:soil"}, {}, -31000, 31000, true},
        {"on another node", {"t:sand"}, {}, -31000, 31000, false},
        {"in a biome the flat ground is not", {"t:grass"}, {"grassland"}, -31000, 31000, false},
        {"above the ground's height", {"t:grass"}, {}, 9, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = make_game(kSeed, "flat");
        g->registry().override_node("t:grass", [](NodeDef& d) { d.groups["soil"] = 1; });
        DecorationDef d;
        d.place_on = c.place_on;
        d.biomes = c.biomes;
        d.y_min = c.y_min;
        d.y_max = c.y_max;
        d.fill_ratio = 0.1;
        d.decoration = {"t:plant"};
        d.height = 1;
        d.height_max = 3;
        ASSERT_TRUE(g->mapgen().register_decoration(d));
        ASSERT_TRUE(g->map().emerge_area({0, 0, 0}, {0, 0, 0}));
        int columns = 0, broken = 0;
        for (int z = kLo; z <= kHi; ++z)
            for (int x = kLo; x <= kHi; ++x) {
                // Counts plant nodes upward from y = 9, the first node over the flat ground; 0
                // means that the column has no plant.
                int h = 0;
                while (at(*g, x, 9 + h, z) == "t:plant") ++h;
                if (h == 0) continue;
                ++columns;
                // A plant is at most height_max = 3 nodes tall and has air directly on top.
                if (h > 3 || at(*g, x, 9 + h, z) != "air") ++broken;
            }
        EXPECT_EQ(broken, 0);
        // No plant node may replace the ground or anything under it.
        EXPECT_EQ(g->map().find_nodes_in_area({kLo, kLo, kLo}, {kHi, 8, kHi}, {"t:plant"}).positions.size(), 0u);
        if (c.placed) {
            // 80 * 80 = 6400 columns at a ratio of 0.1 give 640 plants on average; 30 percent
            // either way allows 449 to 831.
            EXPECT_GT(columns, 6400 * 0.1 * 0.7);
            EXPECT_LT(columns, 6400 * 0.1 * 1.3);
        } else {
            EXPECT_EQ(columns, 0);
        }
    }
}

TEST(MapgenDecorations, SchematicsNearAChunkEdgeAreCompletedByTheNeighbour) {
    testutil::TempDir dir("mapgen");
    // A 3x4x3 tree: a forced trunk of 3 under a 3x3 crown.
    Schematic s = *Schematic::make({3, 4, 3});
    for (int y = 0; y < 3; ++y) s.set(1, y, 1, "t:trunk", 255, 0, true);
    // The crown is layer 3 of the schematic. With its base at y = 9 it ends up at y = 12, where
    // the loop below looks for it.
    for (int z = 0; z < 3; ++z)
        for (int x = 0; x < 3; ++x) s.set(x, 3, z, "t:leaves");
    const auto path = dir.path() / "tree.vxs";
    // The file has to exist before the decoration is registered, because a missing schematic file
    // is refused.
    ASSERT_TRUE(write_schematic(path, s));

    auto g = make_game(kSeed, "flat");
    DecorationDef d;
    d.deco_type = "schematic";
    d.place_on = {"t:grass"};
    d.fill_ratio = 0.03;
    d.schematic = path.string();
    d.rotation = "random";
    // Centring puts the trunk, at x = 1 and z = 1 of the 3x3 base, on the chosen column. The tree
    // is symmetric, so a random rotation leaves its shape the same.
    d.flags = "place_center_x, place_center_z";
    ASSERT_TRUE(g->mapgen().register_decoration(d));
    ASSERT_TRUE(g->map().emerge_area({0, 0, 0}, {0, 0, 0}));
    // Loaded second, so trees that stand near x = 47 in chunk 0 reach into a chunk that was made
    // after them.
    ASSERT_TRUE(g->map().emerge_area({100, 0, 0}, {100, 0, 0}));
    int trees = 0, across = 0, broken = 0;
    // Stays one node inside the outer border of the two chunks, since a crown there would reach
    // into chunks that are not loaded. The border between the two is deliberately not skipped.
    for (int z = kLo + 1; z <= kHi - 1; ++z)
        for (int x = kLo + 1; x <= 126; ++x) {
            if (at(*g, x, 9, z) != "t:trunk") continue;
            ++trees;
            // The two columns on either side of the chunk border. A trunk at x = 47, for example,
            // has its crown over 46 to 48, and the last of these belongs to the next chunk.
            across += x >= 46 && x <= 49;
            for (int y = 10; y <= 11; ++y) broken += at(*g, x, y, z) != "t:trunk";
            for (int dz = -1; dz <= 1; ++dz)
                for (int dx = -1; dx <= 1; ++dx) {
                    std::string n = at(*g, x + dx, 12, z + dz);
                    broken += n != "t:leaves" && n != "t:trunk";
                }
        }
    EXPECT_EQ(broken, 0);
    // 78 * 158 columns at a ratio of 0.03 give about 370 trees, so 200 leaves a wide margin.
    EXPECT_GT(trees, 200);
    EXPECT_GT(across, 0);
}

TEST(MapgenDecorations, BuiltInTreesAndPlantsGrowOnTheGroundOfTheirBiomes) {
    auto g = make_game(kSeed);
    const std::map<std::string, std::string> trunks = {
        {"t:apple_tree", "t:grass"}, {"t:jungle_tree", "t:grass"}, {"t:pine_tree", "t:snow_dirt"}};
    for (auto [name, alias] : {std::pair{"t:apple_tree", "mapgen_tree"}, {"t:apple_leaves", "mapgen_leaves"},
                               {"t:apple", "mapgen_apple"}, {"t:jungle_tree", "mapgen_jungletree"},
                               {"t:jungle_leaves", "mapgen_jungleleaves"}, {"t:pine_tree", "mapgen_pine_tree"},
                               {"t:pine_needles", "mapgen_pine_needles"}, {"t:junglegrass", "mapgen_junglegrass"}}) {
        node(*g, name);
        g->registry().register_alias(alias, name);
    }
    std::map<std::string, int> found;
    int misplaced = 0;
    for (int cx = 0; cx < 6; ++cx) {
        const int x0 = kLo + cx * 400;
        ASSERT_TRUE(g->map().emerge_area({double(x0), 0, 0}, {double(x0), 0, 0}));
        // The search starts one node above the chunk's floor so that the node below each hit is
        // still inside the loaded chunk.
        auto all = g->map().find_nodes_in_area({double(x0), kLo + 1.0, kLo}, {x0 + 79.0, kHi, kHi},
                                               {"t:apple_tree", "t:jungle_tree", "t:pine_tree", "t:junglegrass"});
        for (const Vec3& p : all.positions) {
            const std::string name = g->map().get_node(p).name;
            const std::string below = g->map().get_node(p + Vec3{0, -1, 0}).name;
            if (below == name) continue;  // not the lowest trunk node
            ++found[name];
            // Jungle grass is not in the trunk table and has to be handled first, as at() would
            // throw for it.
            const std::string ground = name == "t:junglegrass" ? "t:grass" : trunks.at(name);
            misplaced += below != ground;
        }
    }
    EXPECT_EQ(misplaced, 0);
    EXPECT_GT(found["t:apple_tree"], 0);
    // Names are entered when a base is found, so this asks for at least three of the four kinds. A
    // single biome would not be enough.
    EXPECT_GT(found.size(), 2u);
}

// ---- generation callbacks ------------------------------------------------------------------------

TEST(MapgenCallbacks, SeeTheChunkBoxAndItsSeedAfterTheNodesAreWritten) {
    struct Call {
        Vec3 minp, maxp;
        uint64_t seed;
        std::string ground;
    };
    auto run = [](uint64_t world_seed) {
        auto g = make_game(world_seed, "flat");
        std::vector<Call> calls;
        Game* gp = g.get();
        // Registered first and failing each time, it shows that an exception neither stops the
        // next callback nor makes the load fail.
        g->mapgen().register_on_generated([](Vec3, Vec3, uint64_t) { throw std::runtime_error("boom"); });
        g->mapgen().register_on_generated([&calls, gp](Vec3 minp, Vec3 maxp, uint64_t seed) {
            // The ground is read inside the callback, which proves that the chunk's nodes can
            // already be read at that moment.
            calls.push_back({minp, maxp, seed, at(*gp, int(minp.x), 8, int(minp.z))});
        });
        EXPECT_TRUE(g->map().emerge_area({0, 0, 0}, {50, 0, 0}));  // two chunks
        EXPECT_TRUE(g->map().emerge_area({1, 1, 1}, {2, 2, 2}));   // already there
        // One entry for each of the two new chunks. The second load finds its chunk in place and
        // must not call the callbacks again.
        EXPECT_EQ(log_count(*g, "A generation callback failed: boom"), 2u);
        return calls;
    };
    auto calls = run(kSeed);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].minp, (Vec3{kLo, kLo, kLo}));
    EXPECT_EQ(calls[0].maxp, (Vec3{kHi, kHi, kHi}));
    EXPECT_EQ(calls[1].minp, (Vec3{48, kLo, kLo}));
    EXPECT_EQ(calls[0].ground, "t:grass");
    // The seed passed to a callback differs between chunks, yet the runs below show that it is
    // repeatable for the same world seed and changes with it.
    EXPECT_NE(calls[0].seed, calls[1].seed);
    auto again = run(kSeed);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].seed, calls[0].seed);
    EXPECT_NE(run(kSeed + 1)[0].seed, calls[0].seed);
}

// ---- bad input -----------------------------------------------------------------------------------

TEST(MapgenBadInput, BrokenDefinitionsAreRefused) {
    auto g = make_game(kSeed, "flat");
    Mapgen& mg = g->mapgen();
    // Each builder starts from a definition that should be accepted and breaks one thing, so a
    // refusal can be traced to that one thing.
    auto ore = [](const std::function<void(OreDef&)>& edit) {
        OreDef d;
        d.ore = "t:iron";
        d.wherein = {"t:stone"};
        edit(d);
        return d;
    };
    auto deco = [](const std::function<void(DecorationDef&)>& edit) {
        DecorationDef d;
        d.place_on = {"t:grass"};
        d.decoration = {"t:plant"};
        edit(d);
        return d;
    };
    auto biome = [](const std::function<void(BiomeDef&)>& edit) {
        BiomeDef d;
        d.name = "b";
        edit(d);
        return d;
    };
    // Shows that the unedited biome is accepted and sets up the "biome twice" case. Later biome
    // cases take the name "c" so that they are not refused merely as duplicates.
    ASSERT_TRUE(mg.register_biome(biome([](BiomeDef&) {})));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The cases run in this order against one generator. The case with 28 ores sets no cluster
    // size, so it relies on the default cluster having fewer than 28 cells.
    const std::vector<std::pair<const char*, std::function<bool()>>> cases = {
        {"unknown ore type", [&] { return mg.register_ore(ore([](OreDef& d) { d.ore_type = "vein"; })); }},
        {"no ore", [&] { return mg.register_ore(ore([](OreDef& d) { d.ore.clear(); })); }},
        {"no wherein", [&] { return mg.register_ore(ore([](OreDef& d) { d.wherein.clear(); })); }},
        {"scarcity 0", [&] { return mg.register_ore(ore([](OreDef& d) { d.clust_scarcity = 0; })); }},
        {"cluster size 0", [&] { return mg.register_ore(ore([](OreDef& d) { d.clust_size = 0; })); }},
        {"cluster size 17", [&] { return mg.register_ore(ore([](OreDef& d) { d.clust_size = 17; })); }},
        {"more ores than cells", [&] { return mg.register_ore(ore([](OreDef& d) { d.clust_num_ores = 28; })); }},
        {"ore y range upside down", [&] { return mg.register_ore(ore([](OreDef& d) { d.y_min = 5, d.y_max = 4; })); }},
        {"ore param2 300", [&] { return mg.register_ore(ore([](OreDef& d) { d.ore_param2 = 300; })); }},
        {"sheet height 0", [&] {
             return mg.register_ore(ore([](OreDef& d) { d.ore_type = "sheet", d.column_height_min = 0; }));
         }},
        {"noise spread 0", [&] {
             // The noise parameters are optional, so a default set has to be assigned before one
             // of its fields can be broken.
             return mg.register_ore(ore([](OreDef& d) { d.noise_params = NoiseParams{}, d.noise_params->spread = 0; }));
         }},
        {"noise octaves 40", [&] {
             return mg.register_ore(ore([](OreDef& d) { d.noise_params = NoiseParams{}, d.noise_params->octaves = 40; }));
         }},
        {"biome without name", [&] { return mg.register_biome(biome([](BiomeDef& d) { d.name.clear(); })); }},
        {"biome twice", [&] { return mg.register_biome(biome([](BiomeDef&) {})); }},
        {"negative depth", [&] { return mg.register_biome(biome([](BiomeDef& d) { d.name = "c", d.depth_filler = -1; })); }},
        {"heat not a number", [&] { return mg.register_biome(biome([&](BiomeDef& d) { d.name = "c", d.heat_point = nan; })); }},
        {"unknown deco type", [&] { return mg.register_decoration(deco([](DecorationDef& d) { d.deco_type = "lsystem"; })); }},
        {"no place_on", [&] { return mg.register_decoration(deco([](DecorationDef& d) { d.place_on.clear(); })); }},
        {"fill not a number", [&] { return mg.register_decoration(deco([&](DecorationDef& d) { d.fill_ratio = nan; })); }},
        {"no plant", [&] { return mg.register_decoration(deco([](DecorationDef& d) { d.decoration.clear(); })); }},
        {"height 0", [&] { return mg.register_decoration(deco([](DecorationDef& d) { d.height = 0; })); }},
        {"height 100", [&] { return mg.register_decoration(deco([](DecorationDef& d) { d.height_max = 100; })); }},
        {"missing schematic file", [&] {
             return mg.register_decoration(deco([](DecorationDef& d) {
                 d.deco_type = "schematic", d.schematic = "/nonexistent/tree.vxs";
             }));
         }},
        {"unknown rotation", [&] {
             return mg.register_decoration(deco([](DecorationDef& d) {
                 // A valid one-node schematic is supplied in memory, which leaves the rotation as
                 // the only reason to refuse.
                 d.deco_type = "schematic", d.schematic_data = *Schematic::make({1, 1, 1}), d.rotation = "45";
             }));
         }},
    };
    for (const auto& [what, fn] : cases) {
        SCOPED_TRACE(what);
        const size_t lines = g->log().journal().size();
        EXPECT_FALSE(fn());
        // A refusal must also leave at least one new line in the log, so that whoever wrote the
        // definition can find out why it had no effect.
        EXPECT_GT(g->log().journal().size(), lines);
    }
    EXPECT_TRUE(mg.registered_ores().empty());
    // The one biome left is "b" from the start; refused definitions leave nothing behind in the
    // lists.
    EXPECT_EQ(mg.registered_biomes().size(), 1u);
    EXPECT_TRUE(mg.registered_decorations().empty());
    ASSERT_TRUE(g->map().emerge_area({0, 0, 0}, {0, 0, 0}));
    // The world still generates after the refusals, and the registered biome does not replace the
    // flat generator's grass.
    EXPECT_EQ(at(*g, 0, 8, 0), "t:grass");
}

TEST(MapgenBadInput, MissingContentAndUnknownGeneratorsAreLoggedOnce) {
    {
        auto g = make_game(kSeed, "terrain", /*content=*/false);
        int calls = 0;
        g->mapgen().register_on_generated([&](Vec3, Vec3, uint64_t) { ++calls; });
        ASSERT_TRUE(g->map().emerge_area({0, 0, 0}, {100, 0, 0}));
        // Both chunks count as generated and are announced, even though there is no content to
        // fill them with.
        EXPECT_EQ(calls, 2);
        EXPECT_EQ(log_count(*g, "no \"mapgen_stone\""), 1u);
        // Without a stone node the chunk stays entirely air: all 512000 nodes of it.
        EXPECT_EQ(g->map().find_nodes_in_area({kLo, kLo, kLo}, {kHi, kHi, kHi}, {"air"}).counts["air"], 80 * 80 * 80);
    }
    auto g = make_game(kSeed, "v6");
    ASSERT_TRUE(g->map().emerge_area({0, 0, 0}, {100, 0, 0}));
    // Two chunks were made but the message appears once. The name then reported is that of the
    // generator actually used.
    EXPECT_EQ(log_count(*g, "\"v6\" is unknown"), 1u);
    EXPECT_EQ(g->mapgen().name(), "terrain");
    const int gl = g->mapgen().get_ground_level(10, 10);
    // Makes sure the column's surface lies in the loaded chunk before it is read.
    ASSERT_GT(gl, kLo);
    ASSERT_LT(gl, kHi);
    EXPECT_TRUE(kGround.count(at(*g, 10, gl, 10)));
}

TEST(MapgenBadInput, BoxesThatAreNotAChunkAndBadColumnsAreHandled) {
    auto g = make_game(kSeed);
    Mapgen& mg = g->mapgen();
    ASSERT_TRUE(g->map().emerge_area({0, 0, 0}, {0, 0, 0}));
    // One slice at z = 0 is enough to notice an overwrite, since both boxes below cross it.
    const auto before = snapshot(*g, {kLo, kLo, 0}, {kHi, kHi, 0});
    // The right size at the wrong place: chunk corners lie at -32 plus multiples of 80. The next
    // call has a valid corner but is 133 nodes long in z.
    mg.generate_chunk({0, 0, 0}, {79, 79, 79});           // not aligned
    mg.generate_chunk({kLo, kLo, kLo}, {kHi, kHi, 100});  // wrong size
    EXPECT_EQ(log_count(*g, "not one whole chunk"), 2u);
    EXPECT_TRUE(before == snapshot(*g, {kLo, kLo, 0}, {kHi, kHi, 0}));

    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    // Coordinates that are not finite are treated as 0, while huge finite ones are clamped to the
    // map's limits with their sign kept.
    EXPECT_EQ(mg.get_ground_level(nan, inf), mg.get_ground_level(0, 0));
    EXPECT_EQ(mg.get_ground_level(1e300, -1e300), mg.get_ground_level(Map::kLimit, -Map::kLimit));
    // Under water there is nowhere to stand.
    for (int x = kLo; x <= kHi; ++x)
        if (mg.get_ground_level(x, 0) < Mapgen::kWaterLevel) {
            EXPECT_FALSE(mg.get_spawn_level(x, 0));
        } else {
            // Ground exactly at the water level counts as dry, so a spawn point must exist there.
            // It lies on the top face of the ground node, half a node above its centre.
            EXPECT_EQ(mg.get_spawn_level(x, 0)->y, mg.get_ground_level(x, 0) + 0.5);
        }
}

}  // namespace
}  // namespace engine
