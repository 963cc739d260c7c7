#include "engine/node_actions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/registry.hpp"
#include "temp_dir.hpp"

namespace engine {
namespace {

GameOptions options(uint64_t seed, const std::filesystem::path& world = {}) {
    GameOptions o;
    o.seed = seed;
    o.world_dir = world;
    return o;
}

void register_nodes(Registry& reg) {
    for (std::string n : {"t:grass", "t:dirt", "t:water"}) {
        NodeDef d;
        d.name = n;
        if (n != "t:water") d.groups["soil"] = 1;
        reg.register_node(d);
    }
}

// Block 0 loaded as air, a row of ten "t:dirt" at y = 0 and one "t:water" at (0, 1, 0).
struct World {
    Game game;
    explicit World(uint64_t seed, const std::filesystem::path& dir = {}) : game(options(seed, dir)) {
        register_nodes(game.registry());
        game.map().set_generator({});
        game.map().emerge_area({0, 0, 0}, {0, 0, 0});
    }
    void fill() {
        for (int x = 0; x < 10; ++x) game.map().set_node({double(x), 0, 0}, {"t:dirt"});
        game.map().set_node({0, 1, 0}, {"t:water"});
    }
    NodeActions& actions() { return game.node_actions(); }
};

TEST(NodeActions, NamesGroupsAndNeighbours) {
    World w(1);
    w.fill();
    std::vector<Vec3> hit;
    NodeActions::Abm a;
    a.nodenames = {"group:soil"};
    a.neighbors = {"t:water"};
    a.chance = 1;
    a.action = [&](Vec3 p, const Node& n, int, int) {
        EXPECT_EQ(n.name, "t:dirt");
        hit.push_back(p);
    };
    ASSERT_TRUE(w.actions().register_abm(a));
    w.actions().run_abms_now();
    // Only the two soil nodes touching the water (diagonals count).
    EXPECT_EQ(hit, (std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}}));
}

TEST(NodeActions, IntervalAndChanceAreDeterministicForOneSeed) {
    auto run = [](uint64_t seed) {
        World w(seed);
        w.fill();
        std::vector<int> hits;
        NodeActions::Abm a;
        a.nodenames = {"t:dirt"};
        a.interval = 1.0;
        a.chance = 3;
        a.catch_up = false;
        a.action = [&](Vec3 p, const Node&, int, int) { hits.push_back(int(p.x)); };
        w.actions().register_abm(a);
        for (int i = 0; i < 9; ++i) w.actions().step(0.25);  // two passes: at 1.0 and 2.0 s
        size_t passes_of_two = hits.size();
        w.actions().step(0);
        EXPECT_EQ(hits.size(), passes_of_two);
        return hits;
    };
    auto a = run(7), b = run(7);
    EXPECT_EQ(a, b);
    EXPECT_GT(a.size(), 0u);
    EXPECT_LT(a.size(), 20u);  // not every node both times
}

TEST(NodeActions, CatchUpAfterTimeAwayDividesTheChance) {
    for (bool catch_up : {true, false}) {
        World w(1);
        w.fill();
        int hits = 0;
        NodeActions::Abm a;
        a.nodenames = {"t:dirt"};
        a.interval = 1;
        a.chance = 1000;
        a.catch_up = catch_up;
        a.action = [&](Vec3, const Node&, int, int) { ++hits; };
        w.actions().register_abm(a);
        w.game.run(1.0, 0.5);
        w.game.map().unload_block({0, 0, 0});  // saved at game time 1
        w.game.run(1000, 0.5);
        ASSERT_TRUE(w.game.map().load_block({0, 0, 0}));
        hits = 0;
        w.actions().run_abms_now();  // 1000 intervals missed: 1 in 1 with catch-up
        EXPECT_EQ(hits, catch_up ? 10 : 0) << catch_up;
        hits = 0;
        w.actions().run_abms_now();  // caught up: back to 1 in 1000
        EXPECT_EQ(hits, 0);
    }
}

TEST(NodeActions, ActiveAreaProviderAndObjectCounts) {
    World w(1);
    w.fill();
    w.game.map().emerge_area({16, 0, 0}, {16, 0, 0});
    w.game.map().set_node({16, 0, 0}, {"t:dirt"});
    std::vector<Vec3> hit;
    NodeActions::Abm a;
    a.nodenames = {"t:dirt"};
    a.chance = 1;
    a.action = [&](Vec3 p, const Node&, int count, int wider) {
        hit.push_back(p);
        EXPECT_EQ(count, 8);
        EXPECT_EQ(wider, 24);
    };
    w.actions().register_abm(a);
    w.actions().set_object_counter([](Vec3, double radius) { return int(radius); });
    // Only block (1, 0, 0) is active; (5, 5, 5) is not loaded and is skipped.
    w.actions().set_active_blocks_provider([] { return std::vector<IVec3>{{5, 5, 5}, {1, 0, 0}}; });
    w.actions().run_abms_now();
    EXPECT_EQ(hit, (std::vector<Vec3>{{16, 0, 0}}));
}

TEST(NodeActions, ActionChangingItsNodeStopsOthersOnIt) {
    World w(1);
    w.fill();
    int second = 0;
    NodeActions::Abm first;
    first.nodenames = {"t:dirt"};
    first.chance = 1;
    first.action = [&](Vec3 p, const Node&, int, int) { w.game.map().set_node(p, {"t:grass"}); };
    NodeActions::Abm other = first;
    other.action = [&](Vec3, const Node&, int, int) { ++second; };
    w.actions().register_abm(first);
    w.actions().register_abm(other);
    w.actions().run_abms_now();
    EXPECT_EQ(second, 0);
    EXPECT_EQ(w.game.map().find_nodes_in_area({0, 0, 0}, {9, 0, 0}, {"t:grass"}).positions.size(), 10u);
}

// A pass reads each node as it is when reached, after what earlier actions wrote, and between
// passes after what anything else wrote; inner nodes see their neighbours like border ones.
TEST(NodeActions, NodesAreReadAsTheyAreWhenReached) {
    World w(1);
    w.fill();
    Map& map = w.game.map();
    map.set_node({5, 5, 5}, {"t:dirt"});
    map.set_node({6, 6, 6}, {"t:water"});  // a diagonal neighbour of (5, 5, 5)
    map.set_node({9, 9, 9}, {"t:dirt"});   // no water near it
    std::vector<Vec3> hit, near_water;
    NodeActions::Abm a;
    a.nodenames = {"t:dirt"};
    a.chance = 1;
    a.action = [&](Vec3 p, const Node&, int, int) {
        hit.push_back(p);
        if (p == Vec3{0, 0, 0}) {
            map.set_node({2, 0, 0}, {"t:water"});  // dropped before it is reached
            map.set_node({3, 1, 0}, {"t:dirt"});   // added after this node
        }
    };
    NodeActions::Abm b = a;
    b.neighbors = {"t:water"};
    b.action = [&](Vec3 p, const Node&, int, int) { near_water.push_back(p); };
    w.actions().register_abm(a);
    w.actions().register_abm(b);
    w.actions().run_abms_now();
    const std::vector<Vec3> first = {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0},
                                     {7, 0, 0}, {8, 0, 0}, {9, 0, 0}, {3, 1, 0}, {5, 5, 5}, {9, 9, 9}};
    EXPECT_EQ(hit, first);
    EXPECT_EQ(near_water, (std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {3, 1, 0}, {5, 5, 5}}));

    map.set_node({9, 9, 9}, {"t:water"});
    map.set_node({7, 7, 7}, {"t:dirt"});
    hit.clear();
    w.actions().run_abms_now();
    std::vector<Vec3> second(first.begin(), first.end() - 1);
    second.push_back({7, 7, 7});
    EXPECT_EQ(hit, second);
}

// The chance holds for every node, whatever the block holds and wherever the node lies in it:
// a block of 4096 soil nodes and a single one, each acted on about once in `chance` passes.
TEST(NodeActions, ChanceGivesEveryNodeItsOdds) {
    World w(5);
    Map& map = w.game.map();
    w.game.map().emerge_area({16, 0, 0}, {16, 0, 0});
    const content_t dirt = *w.game.registry().find_id("t:dirt");
    for (int i = 0; i < Map::kBlockVolume; ++i) map.set_raw({i & 15, (i >> 4) & 15, i >> 8}, {dirt, 0, 0});
    map.set_raw({20, 3, 7}, {dirt, 0, 0});
    std::map<IVec3, int> hits;
    NodeActions::Abm a;
    a.nodenames = {"t:dirt"};
    a.chance = 8;
    a.catch_up = false;
    a.action = [&](Vec3 p, const Node&, int, int) { ++hits[IVec3{int(p.x), int(p.y), int(p.z)}]; };
    w.actions().register_abm(a);
    const int passes = 64;
    for (int i = 0; i < passes; ++i) w.actions().run_abms_now();
    // Expected 4096 * 64 / 8 = 32768 hits, standard deviation 170; each node 8 (deviation 2.6).
    int total = 0, first_row = 0, last_row = 0;
    for (auto& [p, n] : hits) {
        EXPECT_LE(n, passes);
        if (p.x >= 16) continue;
        total += n;
        if (p.y == 0 && p.z == 0) first_row += n;
        if (p.y == 15 && p.z == 15) last_row += n;
    }
    EXPECT_NEAR(total, 32768, 900);
    EXPECT_NEAR(first_row, 128, 50);  // 16 nodes: 128, deviation 10.6
    EXPECT_NEAR(last_row, 128, 50);
    EXPECT_NEAR(hits[(IVec3{20, 3, 7})], 8, 8);
    EXPECT_GT(hits.size(), 4000u);  // nearly every node at least once (each misses all with 0.02 %)
}

// Changes no listener hears of (raw writes, bulk writes) are seen by the next pass, in the node's
// own block and as a neighbour across a block's edge.
TEST(NodeActions, ChangesMadeWithoutTellingAreSeen) {
    World w(1);
    w.fill();
    Map& map = w.game.map();
    map.emerge_area({16, 0, 0}, {16, 0, 0});
    std::vector<Vec3> hit, near_water;
    NodeActions::Abm a;
    a.nodenames = {"t:dirt"};
    a.chance = 1;
    a.action = [&](Vec3 p, const Node&, int, int) { hit.push_back(p); };
    NodeActions::Abm b = a;
    b.nodenames = {"t:grass"};
    b.neighbors = {"t:water"};
    b.action = [&](Vec3 p, const Node&, int, int) { near_water.push_back(p); };
    w.actions().register_abm(a);
    w.actions().register_abm(b);
    map.set_node({15, 0, 0}, {"t:grass"});
    w.actions().run_abms_now();
    EXPECT_EQ(hit.size(), 10u);
    EXPECT_TRUE(near_water.empty());

    const content_t dirt = *w.game.registry().find_id("t:dirt");
    const content_t water = *w.game.registry().find_id("t:water");
    map.set_raw({5, 5, 5}, {dirt, 0, 0});
    {
        VoxelManip vm(map);
        vm.read_from_map({16, 0, 0}, {16, 0, 0});
        vm.set_node_at({16, 1, 0}, {water, 0, 0});  // beside (15, 0, 0), in the next block
        vm.set_node_at({20, 0, 0}, {dirt, 0, 0});
        vm.write_to_map();
    }
    hit.clear();
    w.actions().run_abms_now();
    EXPECT_EQ(hit.size(), 12u);
    EXPECT_NE(std::find(hit.begin(), hit.end(), Vec3{5, 5, 5}), hit.end());
    EXPECT_EQ(hit.back(), (Vec3{20, 0, 0}));
    EXPECT_EQ(near_water, (std::vector<Vec3>{{15, 0, 0}}));
}

// What an action writes in bulk into the next block is seen by the nodes after it in the pass.
TEST(NodeActions, AnActionsBulkWriteIsSeenLaterInThePass) {
    World w(1);
    Map& map = w.game.map();
    map.emerge_area({16, 0, 0}, {16, 0, 0});
    map.set_node({0, 0, 0}, {"t:dirt"});
    map.set_node({15, 0, 0}, {"t:grass"});
    const content_t water = *w.game.registry().find_id("t:water");
    std::vector<Vec3> near_water;
    NodeActions::Abm a;
    a.nodenames = {"t:dirt"};
    a.chance = 1;
    a.action = [&](Vec3, const Node&, int, int) {
        VoxelManip vm(map);
        vm.read_from_map({16, 0, 0}, {16, 0, 0});
        vm.set_node_at({16, 0, 0}, {water, 0, 0});
        vm.write_to_map();
    };
    NodeActions::Abm b = a;
    b.nodenames = {"t:grass"};
    b.neighbors = {"t:water"};
    b.action = [&](Vec3 p, const Node&, int, int) { near_water.push_back(p); };
    w.actions().register_abm(a);
    w.actions().register_abm(b);
    w.actions().run_abms_now();
    EXPECT_EQ(near_water, (std::vector<Vec3>{{15, 0, 0}}));
}

TEST(NodeActions, RefusesIncompleteDefinitions) {
    World w(1);
    auto act = [](Vec3, const Node&, int, int) {};
    struct Case {
        const char* what;
        NodeActions::Abm abm;
    } cases[] = {
        {"no names", {"a", {}, {}, 1, 1, true, act}},
        {"no action", {"b", {"t:dirt"}, {}, 1, 1, true, nullptr}},
        {"zero interval", {"c", {"t:dirt"}, {}, 0, 1, true, act}},
        {"nan interval", {"d", {"t:dirt"}, {}, std::nan(""), 1, true, act}},
    };
    for (auto& c : cases) EXPECT_FALSE(w.actions().register_abm(c.abm)) << c.what;
    EXPECT_EQ(w.actions().abm_count(), 0u);
    EXPECT_TRUE(w.game.log().contains("Refused periodic node action"));

    NodeActions::Lbm l{"t:l", {"t:dirt"}, false, [](Vec3, const Node&, double) {}};
    EXPECT_TRUE(w.actions().register_lbm(l));
    EXPECT_FALSE(w.actions().register_lbm(l));  // name taken
    l.name = "";
    EXPECT_FALSE(w.actions().register_lbm(l));
}

TEST(NodeActions, LoadTimeActionsApplyOncePerStoredBlock) {
    testutil::TempDir dir("lbm");
    std::map<std::string, int> runs;
    auto add = [&](World& w, const std::string& name, bool every) {
        NodeActions::Lbm l;
        l.name = name;
        l.nodenames = {"t:dirt"};
        l.run_at_every_load = every;
        l.action = [&runs, name](Vec3, const Node& n, double) {
            EXPECT_EQ(n.name, "t:dirt");
            ++runs[name];
        };
        w.actions().register_lbm(l);
    };
    {
        // Registered before the block is made: a new block counts as done.
        World w(1, dir.path());
        add(w, "t:once", false);
        w.game.map().unload_block({0, 0, 0});  // never stored: made again, now with "t:once"
        ASSERT_TRUE(w.game.map().load_block({0, 0, 0}));
        w.fill();
        EXPECT_TRUE(runs.empty());
    }
    for (int load = 0; load < 2; ++load) {
        World w(1, dir.path());  // the constructor loads the block again
        add(w, "t:once", false);
        add(w, "t:every", true);
        add(w, "t:later", false);
        w.game.map().unload_block({0, 0, 0});
        ASSERT_TRUE(w.game.map().load_block({0, 0, 0}));
    }
    // "t:once" never runs on the block it was there for; "t:later" once on its first load;
    // "t:every" on each load (two sessions).
    EXPECT_EQ(runs, (std::map<std::string, int>{{"t:every", 20}, {"t:later", 10}}));
}

}  // namespace
}  // namespace engine
