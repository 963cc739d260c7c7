#include "engine/pathfind.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>

#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"

namespace engine {
namespace {

// A world of air over nothing (no generator), with a few node kinds.
class PathTest : public ::testing::Test {
protected:
    void SetUp() override {
        game.map().set_generator([](IVec3, IVec3) {});
        NodeDef stone;
        stone.name = "test:stone";
        game.registry().register_node(stone);
        NodeDef water;
        water.name = "test:water";
        water.walkable = false;
        water.liquidtype = "source";
        game.registry().register_node(water);
        ASSERT_TRUE(game.map().emerge_area({-32, -32, -32}, {47, 31, 47}));
        stone_id = game.registry().id_of("test:stone");
    }

    void fill(IVec3 a, IVec3 b, const std::string& name) {
        content_t id = game.registry().id_of(name);
        for (int x = a.x; x <= b.x; ++x)
            for (int y = a.y; y <= b.y; ++y)
                for (int z = a.z; z <= b.z; ++z) ASSERT_TRUE(game.map().set_raw({x, y, z}, MapNode{id, 0, 0}));
    }
    // Ground of stone with its top at height h for x in [x0, x1], only at z = 0: a corridor
    // one node wide over nothing, so paths cannot go round.
    void ground(int x0, int x1, int h) { fill({x0, -20, 0}, {x1, h, 0}, "test:stone"); }

    bool solid(int x, int y, int z) { return game.registry().node_or_unknown(game.map().get_node(Vec3(x, y, z)).name).walkable; }
    bool open(int x, int y, int z) {
        std::string n = game.map().get_node(Vec3(x, y, z)).name;
        return n != "ignore" && !game.registry().node_or_unknown(n).walkable;
    }
    bool standing(int x, int y, int z) { return open(x, y, z) && open(x, y + 1, z) && solid(x, y - 1, z); }

    // Checks every step against the rules written in the header, independently of the search;
    // returns the number of steps.
    int check_path(const std::vector<Vec3>& path, int max_jump, int max_drop) {
        int steps = 0;
        for (size_t i = 0; i < path.size(); ++i) {
            const Vec3& q = path[i];
            EXPECT_TRUE(standing(int(q.x), int(q.y), int(q.z))) << "not standing: " << to_string(q);
            if (i == 0) continue;
            const Vec3& p = path[i - 1];
            EXPECT_EQ(std::abs(q.x - p.x) + std::abs(q.z - p.z), 1) << to_string(p) << " -> " << to_string(q);
            int dy = int(q.y - p.y);
            if (dy > 0) {
                EXPECT_LE(dy, max_jump);
                for (int y = int(p.y) + 1; y <= int(p.y) + dy + 1; ++y)
                    EXPECT_TRUE(open(int(p.x), y, int(p.z))) << "no room to rise at " << to_string(p);
            } else if (dy < 0) {
                EXPECT_LE(-dy, max_drop);
                for (int y = int(q.y); y <= int(p.y) + 1; ++y)
                    EXPECT_TRUE(open(int(q.x), y, int(q.z))) << "no room to fall to " << to_string(q);
            }
            ++steps;
        }
        return steps;
    }

    // Fewest steps by a plain breadth-first search over the rules, box and all; -1 for none.
    int reference_length(IVec3 s, IVec3 g, int d, int jump, int drop) {
        const IVec3 lo{std::min(s.x, g.x) - d, std::min(s.y, g.y) - d, std::min(s.z, g.z) - d};
        const IVec3 hi{std::max(s.x, g.x) + d, std::max(s.y, g.y) + d, std::max(s.z, g.z) + d};
        auto in = [&](int x, int y, int z) {
            return x >= lo.x && x <= hi.x && y >= lo.y && y <= hi.y && z >= lo.z && z <= hi.z;
        };
        auto op = [&](int x, int y, int z) { return in(x, y, z) && open(x, y, z); };
        auto st = [&](int x, int y, int z) { return op(x, y, z) && op(x, y + 1, z) && in(x, y - 1, z) && solid(x, y - 1, z); };
        std::map<IVec3, int> dist{{s, 0}};
        std::vector<IVec3> queue{s};
        for (size_t i = 0; i < queue.size(); ++i) {
            IVec3 c = queue[i];
            if (c == g) return dist[c];
            for (auto [dx, dz] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                for (int dy = -drop; dy <= jump; ++dy) {
                    IVec3 n{c.x + dx, c.y + dy, c.z + dz};
                    if (!st(n.x, n.y, n.z) || dist.count(n)) continue;
                    bool ok = true;
                    for (int y = c.y + 1; y <= c.y + dy + 1 && dy > 0; ++y) ok = ok && op(c.x, y, c.z);
                    for (int y = n.y; y <= c.y + 1 && dy < 0; ++y) ok = ok && op(n.x, y, n.z);
                    if (!ok) continue;
                    dist[n] = dist[c] + 1;
                    queue.push_back(n);
                }
            }
        }
        return -1;
    }

    Game game;
    content_t stone_id = 0;
};

TEST_F(PathTest, WalksFlatGroundWithEveryCellListed) {
    ground(-5, 10, 0);
    for (const char* algo : {"A*", "A*_noprefetch", "Dijkstra"}) {
        auto path = find_path(game, {0, 1, 0}, {6, 1, 0}, 10, 1, 3, algo);
        ASSERT_TRUE(path) << algo;
        ASSERT_EQ(path->size(), 7u) << algo;
        EXPECT_EQ(path->front(), Vec3(0, 1, 0));
        EXPECT_EQ(path->back(), Vec3(6, 1, 0));
        EXPECT_EQ(check_path(*path, 1, 3), 6);
    }
    // Real positions are rounded, -0.5 going up.
    auto path = find_path(game, {-0.5, 1.4, 0.2}, {2.49, 0.5, 0}, 10, 1, 3);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->front(), Vec3(0, 1, 0));
    EXPECT_EQ(path->back(), Vec3(2, 1, 0));
}

TEST_F(PathTest, JumpsAndDropsWithinTheirLimits) {
    struct Case {
        const char* what;
        int rise;  // height of the far ground over the near one (negative: a drop)
        int max_jump, max_drop;
        bool ceiling;  // a node just over the near edge's headroom
        bool found;
    } cases[] = {
        {"step up 1", 1, 1, 0, false, true},
        {"step up 2 with jump 2", 2, 2, 0, false, true},
        {"step up 2 with jump 1", 2, 1, 5, false, false},
        {"no room to rise", 1, 2, 0, true, false},
        {"drop 3 with drop 3", -3, 0, 3, false, true},
        {"drop 3 with drop 2", -3, 5, 2, false, false},
        {"drop 6 with drop 6", -6, 0, 6, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fill({-5, -20, 0}, {10, 10, 0}, "air");
        ground(-5, 2, 0);
        ground(3, 10, c.rise);
        if (c.ceiling) fill({2, 3, 0}, {2, 3, 0}, "test:stone");
        auto path = find_path(game, {0, 1, 0}, Vec3(6, c.rise + 1, 0), 10, c.max_jump, c.max_drop);
        EXPECT_EQ(bool(path), c.found);
        if (path) {
            check_path(*path, c.max_jump, c.max_drop);
            // The climb or fall is one step from the edge, without the cells passed in the air.
            EXPECT_EQ(path->size(), 7u);
        }
    }
}

TEST_F(PathTest, JumpsOntoAShelfOverOpenGround) {
    // A block floating at y = 3 over walkable ground: its top is three up from the ground cells
    // beside it, whose own way forward is open.
    ground(-5, 10, 0);
    fill({3, 3, 0}, {3, 3, 0}, "test:stone");
    EXPECT_FALSE(find_path(game, {0, 1, 0}, {3, 4, 0}, 10, 2, 6));
    auto path = find_path(game, {0, 1, 0}, {3, 4, 0}, 10, 3, 6);
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, (std::vector<Vec3>{{0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 4, 0}}));
}

TEST_F(PathTest, DropNeedsAnOpenColumnAboveTheLanding) {
    ground(-5, 2, 5);
    ground(3, 10, 0);
    // An overhang over the landing column at head height of the walker on the upper ground.
    fill({3, 7, 0}, {3, 7, 0}, "test:stone");
    EXPECT_FALSE(find_path(game, {0, 6, 0}, {6, 1, 0}, 10, 0, 10));
    fill({3, 7, 0}, {3, 7, 0}, "air");
    auto path = find_path(game, {0, 6, 0}, {6, 1, 0}, 10, 0, 10);
    ASSERT_TRUE(path);
    check_path(*path, 0, 10);
    // The way back needs a jump of 5.
    EXPECT_FALSE(find_path(game, {6, 1, 0}, {0, 6, 0}, 10, 4, 10));
    EXPECT_TRUE(find_path(game, {6, 1, 0}, {0, 6, 0}, 10, 5, 10));
}

TEST_F(PathTest, EndsAreSettledOntoStandingCells) {
    ground(-5, 10, 0);
    struct Case {
        const char* what;
        Vec3 start;
        int max_drop;
        std::optional<Vec3> first;
    } cases[] = {
        {"standing", {0, 1, 0}, 3, Vec3(0, 1, 0)},
        {"in the air, drops", {0, 4, 0}, 3, Vec3(0, 1, 0)},
        {"too high to drop", {0, 5, 0}, 3, std::nullopt},
        {"in the ground, moves up", {0, 0, 0}, 0, Vec3(0, 1, 0)},
        {"deep in the ground", {0, -2, 0}, 3, std::nullopt},
    };
    for (const auto& c : cases) {
        auto path = find_path(game, c.start, {5, 1, 0}, 10, 1, c.max_drop);
        ASSERT_EQ(bool(path), bool(c.first)) << c.what;
        if (path) {
            EXPECT_EQ(path->front(), *c.first) << c.what;
        }
        // The same rules hold for the goal.
        auto back = find_path(game, {5, 1, 0}, c.start, 10, 1, c.max_drop);
        ASSERT_EQ(bool(back), bool(c.first)) << c.what;
        if (back) {
            EXPECT_EQ(back->back(), *c.first) << c.what;
        }
    }
    // start == goal gives the start alone, even where nobody could stand.
    auto same = find_path(game, {1.2, 9, 0}, {1, 9.3, 0}, 10, 1, 1);
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, std::vector<Vec3>{Vec3(1, 9, 0)});
}

TEST_F(PathTest, LiquidsAreWalkedThroughButNeverStoodOn) {
    ground(-5, 10, 0);
    // A pond one deep: the walker wades along its bottom.
    fill({2, 0, 0}, {4, 0, 0}, "test:water");
    fill({2, -20, 0}, {4, -1, 0}, "test:stone");
    auto wade = find_path(game, {0, 1, 0}, {6, 1, 0}, 10, 1, 1);
    ASSERT_TRUE(wade);
    check_path(*wade, 1, 1);
    EXPECT_EQ((*wade)[3], Vec3(3, 0, 0));
    // Water all the way down: no bottom to stand on.
    fill({2, -20, 0}, {4, 0, 0}, "test:water");
    EXPECT_FALSE(find_path(game, {0, 1, 0}, {6, 1, 0}, 10, 1, 30));
}

TEST_F(PathTest, StaysInsideTheSearchBox) {
    // An open floor with a wall across x = 3 that ends at z = 6: the way round needs room.
    fill({-10, -1, -10}, {15, -1, 15}, "test:stone");
    fill({3, 0, -10}, {3, 3, 6}, "test:stone");
    EXPECT_FALSE(find_path(game, {0, 0, 0}, {6, 0, 0}, 5, 1, 1));
    auto path = find_path(game, {0, 0, 0}, {6, 0, 0}, 7, 1, 1);
    ASSERT_TRUE(path);
    check_path(*path, 1, 1);
    for (const Vec3& p : *path) EXPECT_LE(p.z, 7);
}

TEST_F(PathTest, FewestStepsOverRoughGround) {
    // Seeded rough ground: columns of height 0..3 over a floor, some pillars. A* and Dijkstra must
    // both find a path exactly as short as a plain breadth-first search over the rules.
    PseudoRandom rng(7);
    fill({-12, -2, -12}, {12, -2, 12}, "test:stone");
    for (int x = -10; x <= 10; ++x)
        for (int z = -10; z <= 10; ++z) {
            int h = rng.next(0, 3);
            if (rng.next(1, 12) == 1) h = 8;
            if (h > 0) fill({x, -1, z}, {x, h - 2, z}, "test:stone");
        }
    const IVec3 ends[][2] = {{{-8, 0, -8}, {8, 0, 8}}, {{-9, 0, 7}, {9, 0, -5}}, {{0, 0, -9}, {0, 0, 9}}};
    for (const auto& e : ends) {
        for (const IVec3& p : e) {
            fill(p + IVec3{0, -1, 0}, p + IVec3{0, -1, 0}, "test:stone");
            fill(p, p + IVec3{0, 9, 0}, "air");
        }
    }
    struct Limits {
        int dist, jump, drop;
    } limits[] = {{6, 1, 1}, {6, 2, 3}, {6, 0, 2},
                  // Taller boxes keep more words of cells per column (over 64 and over 128 high).
                  {63, 2, 3}, {70, 1, 2}};
    int found = 0;
    for (const auto& e : ends) {
        for (auto [dist, jump, drop] : limits) {
            SCOPED_TRACE(::testing::Message() << to_string(to_vec(e[0])) << " box " << dist << " jump " << jump
                                              << " drop " << drop);
            const int want = reference_length(e[0], e[1], dist, jump, drop);
            PathSearchStats sa, sd;
            auto a = find_path(game, to_vec(e[0]), to_vec(e[1]), dist, jump, drop, "A*", &sa);
            auto d = find_path(game, to_vec(e[0]), to_vec(e[1]), dist, jump, drop, "Dijkstra", &sd);
            ASSERT_EQ(bool(a), want >= 0);
            ASSERT_EQ(bool(d), want >= 0);
            if (!a) continue;
            ++found;
            EXPECT_EQ(check_path(*a, jump, drop), want);
            EXPECT_EQ(check_path(*d, jump, drop), want);
            EXPECT_LE(sa.expanded, sd.expanded);
        }
    }
    EXPECT_GE(found, 3);
}

TEST_F(PathTest, ChangesBetweenSearchesAreSeen) {
    // What is read of the map is kept between searches; every kind of change must show.
    ground(-5, 10, 0);
    Map& map = game.map();
    auto wall = [&](const std::string& name) {
        VoxelManip vm(map);
        vm.read_from_map({3, 1, 0}, {3, 2, 0});
        content_t id = game.registry().id_of(name);
        vm.set_node_at({3, 1, 0}, {id, 0, 0});
        vm.set_node_at({3, 2, 0}, {id, 0, 0});
        vm.write_to_map();
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        bool passable;
    } cases[] = {
        {"set", [&] { map.set_node({3, 1, 0}, {"test:stone"}), map.set_node({3, 2, 0}, {"test:stone"}); }, false},
        {"removed", [&] { map.remove_node({3, 1, 0}), map.remove_node({3, 2, 0}); }, true},
        {"swapped", [&] { map.swap_node({3, 1, 0}, {"test:stone"}), map.swap_node({3, 2, 0}, {"test:stone"}); }, false},
        {"bulk write", [&] { wall("air"); }, true},
        {"raw write", [&] { fill({3, 1, 0}, {3, 2, 0}, "test:stone"); }, false},
        {"unloaded and loaded again", [&] {
             map.unload_block({0, 0, 0});
             EXPECT_FALSE(find_path(game, {0, 1, 0}, {6, 1, 0}, 10, 1, 3));
             ASSERT_TRUE(map.load_block({0, 0, 0}));
         }, false},
        {"bulk write again", [&] { wall("air"); }, true},
    };
    ASSERT_TRUE(find_path(game, {0, 1, 0}, {6, 1, 0}, 10, 1, 3));
    for (const auto& c : cases) {
        c.change();
        EXPECT_EQ(find_path(game, {0, 1, 0}, {6, 1, 0}, 10, 1, 3).has_value(), c.passable) << c.what;
    }
    // Another world at the same place is not taken for this one.
    Game other;
    other.map().set_generator([](IVec3, IVec3) {});
    NodeDef stone;
    stone.name = "test:stone";
    other.registry().register_node(stone);
    ASSERT_TRUE(other.map().emerge_area({-32, -32, -32}, {47, 31, 47}));
    EXPECT_FALSE(find_path(other, {0, 1, 0}, {6, 1, 0}, 10, 1, 3));
    for (int x = -5; x <= 10; ++x) other.map().set_node({double(x), 0, 0}, {"test:stone"});
    EXPECT_TRUE(find_path(other, {0, 1, 0}, {6, 1, 0}, 10, 1, 3));
}

TEST_F(PathTest, RefusesBadRequestsWithALogLine) {
    ground(-5, 10, 0);
    PathSearchStats st;
    // A box far over the cell limit.
    EXPECT_FALSE(find_path(game, {0, 1, 0}, {20000, 1, 20000}, 10, 1, 1, "A*", &st));
    EXPECT_TRUE(st.refused);
    EXPECT_TRUE(game.log().contains("Path search refused"));
    EXPECT_EQ(st.cells_read, 0u);
    // Not a number.
    EXPECT_FALSE(find_path(game, {NAN, 1, 0}, {2, 1, 0}, 10, 1, 1));
    // The goal in a block that is not loaded.
    game.log().clear_journal();
    EXPECT_FALSE(find_path(game, {0, 1, 0}, {50, 1, 0}, 4, 1, 1));
    EXPECT_TRUE(game.log().contains("not loaded"));
    // An unknown algorithm is searched as A*.
    game.log().clear_journal();
    EXPECT_TRUE(find_path(game, {0, 1, 0}, {3, 1, 0}, 4, 1, 1, "BFS"));
    EXPECT_TRUE(game.log().contains("unknown algorithm"));
}

TEST_F(PathTest, NeverLeansOnUnloadedCells) {
    // The loaded chunk ends above y = 47: a walker on ground at y = 46 would have its head in
    // unloaded space, so it has nowhere to stand there; one node lower it has.
    ASSERT_FALSE(game.map().is_block_loaded(Map::block_of({0, 48, 0})));
    fill({0, 46, 0}, {5, 46, 0}, "test:stone");
    EXPECT_FALSE(find_path(game, {0, 47, 0}, {5, 47, 0}, 4, 1, 1));
    fill({0, 46, 0}, {5, 46, 0}, "air");
    fill({0, 45, 0}, {5, 45, 0}, "test:stone");
    EXPECT_TRUE(find_path(game, {0, 46, 0}, {5, 46, 0}, 4, 1, 1));
    // A node of an unregistered name is neither ground nor room.
    fill({3, 45, 0}, {3, 45, 0}, "nowhere:thing");
    EXPECT_FALSE(find_path(game, {0, 46, 0}, {5, 46, 0}, 4, 0, 0));
}

}  // namespace
}  // namespace engine
