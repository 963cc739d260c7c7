/*
 * Tests the map from single nodes up to stored worlds: reads and writes with their callbacks,
 * metadata and timers, searches, bulk access through VoxelManip, chunk generation, listeners, and
 * saving and loading. MapTest works on a small loaded cube of air without a generator and records
 * node callbacks in a shared list, which tests clear before the step they check. TimerTest adds a
 * node with a timer whose behaviour can be swapped. StoredMapTest opens one world directory
 * several times in a row, and each session must end before the next begins, since closing the game
 * is what writes its blocks.
 */
#include "engine/map.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/node_actions.hpp"
#include "engine/registry.hpp"
#include "engine/storage.hpp"
#include "temp_dir.hpp"

namespace engine {
namespace {

// With no world directory, blocks are kept in memory for the life of the game.
GameOptions in_memory() {
    GameOptions o;
    o.seed = 1;
    return o;
}

// Uses the same seed as the in-memory options, so the directory is the difference between them.
GameOptions in_world(const testutil::TempDir& dir) {
    GameOptions o;
    o.world_dir = dir.path();
    o.seed = 1;
    return o;
}

// Blocks -1..1 on each axis loaded as air; nodes "t:a", "t:b" (group "stuff") and "t:c".
class MapTest : public ::testing::Test {
protected:
    // The default argument lets gtest build the fixture without arguments, while a derived fixture
    // can still pass options of its own.
    explicit MapTest(GameOptions o = in_memory()) : game(std::move(o)), map(game.map()), reg(game.registry()) {}

    // The generator is removed before the blocks are loaded, so the missing ones are made as plain
    // air. The area is 3 blocks on each axis, 27 in all; positions outside it count as not loaded.
    void SetUp() override {
        register_nodes(reg, &calls);
        map.set_generator({});
        ASSERT_TRUE(map.emerge_area({-16, -16, -16}, {31, 31, 31}));
    }

    // With a null list the nodes get no callbacks. The lambdas copy the name, because the loop
    // variable is gone by the time they run.
    static void register_nodes(Registry& r, std::vector<std::string>* calls) {
        for (std::string n : {"t:a", "t:b", "t:c"}) {
            NodeDef d;
            d.name = n;
            if (n == "t:b") d.groups["stuff"] = 1;
            if (calls) {
                d.on_construct = [calls, n](Vec3) { calls->push_back("construct " + n); };
                d.on_destruct = [calls, n](Vec3) { calls->push_back("destruct " + n); };
                // By the time this runs the map already holds the new node, so the old one is
                // handed in.
                d.after_destruct = [calls, n](Vec3, const Node& old) {
                    calls->push_back("after_destruct " + n + " old " + old.name);
                };
            }
            r.register_node(d);
        }
    }

    // The game has to stay declared before the two references, which are bound to parts of it in
    // this order.
    Game game;
    Map& map;
    Registry& reg;
    std::vector<std::string> calls;
};

TEST_F(MapTest, UnloadedAndInvalidPositionsReadIgnoreAndRefuseWrites) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In turn: a valid position in a block not loaded, a NaN, a number far beyond the range of an
    // int, and one node below the map's lower limit. All four behave alike.
    for (Vec3 p : {Vec3{0, 100, 0}, Vec3{nan, 0, 0}, Vec3{0, 1e12, 0}, Vec3{0, -Map::kLimit - 1, 0}}) {
        EXPECT_EQ(map.get_node(p).name, "ignore");
        EXPECT_FALSE(map.get_node_or_nil(p));
        EXPECT_FALSE(map.set_node(p, {"t:a"}));
        EXPECT_FALSE(map.swap_node(p, {"t:a"}));
        EXPECT_EQ(map.get_meta(p), nullptr);
        // Starting a timer where no node can be is allowed and simply has no effect.
        map.get_timer(p).start(1);
        EXPECT_FALSE(map.get_timer(p).is_started());
    }
    EXPECT_EQ(map.get_raw({0, 100, 0}).content, CONTENT_IGNORE);
    EXPECT_EQ(map.get_node({0, 0, 0}).name, "air");
    // Rounding by floor(v + 0.5): -0.5 names node 0, 15.5 names 16.
    EXPECT_TRUE(map.set_node({-0.5, 15.5, 0}, {"t:a", 3, 7}));
    // y = 15.5 gives floor(16.0) = 16, which lies in the next block, and x = -0.5 gives floor(0.0)
    // = 0.
    EXPECT_EQ(map.get_node({0, 16, 0}), (Node{"t:a", 3, 7}));
    // "ignore" stands for cells not loaded and may not be written; an empty and an overlong name
    // are refused as well. The node already there stays.
    for (const std::string& bad : {std::string("ignore"), std::string(), std::string(300, 'x')})
        EXPECT_FALSE(map.set_node({0, 0, 0}, {bad})) << bad;
    EXPECT_EQ(map.get_node({0, 0, 0}).name, "air");
}

TEST_F(MapTest, SetRunsCallbacksAndResetsSwapKeeps) {
    Vec3 p{1, 2, 3};
    ASSERT_TRUE(map.set_node(p, {"t:a"}));
    // The air that was replaced has no callbacks, so construct is the one entry.
    EXPECT_EQ(calls, (std::vector<std::string>{"construct t:a"}));
    map.get_meta(p)->set_string("owner", "sam");
    map.get_timer(p).start(5);

    calls.clear();
    // Swapping changes the node under its metadata and timer: no callback runs and both stay,
    // although the name is now another one.
    ASSERT_TRUE(map.swap_node(p, {"t:b", 0, 2}));
    EXPECT_TRUE(calls.empty());
    ASSERT_NE(map.find_meta(p), nullptr);
    EXPECT_EQ(map.find_meta(p)->get_string("owner"), "sam");
    EXPECT_TRUE(map.get_timer(p).is_started());

    // The old node's metadata is gone before the new node's construct runs.
    reg.override_node("t:c", [&](NodeDef& d) {
        // Replaces the construct callback alone; the recorded destruct callbacks of "t:c" go on
        // working, as the last check shows.
        d.on_construct = [&](Vec3 q) {
            calls.push_back(map.find_meta(q) ? "construct t:c with meta" : "construct t:c");
        };
    });
    ASSERT_TRUE(map.set_node(p, {"t:c"}));
    // The order is destruct, construct, after_destruct. The old node is "t:b" because the swap had
    // put it there, even though "t:a" was the one constructed.
    EXPECT_EQ(calls, (std::vector<std::string>{"destruct t:b", "construct t:c", "after_destruct t:b old t:b"}));
    EXPECT_EQ(map.find_meta(p), nullptr);
    EXPECT_FALSE(map.get_timer(p).is_started());

    calls.clear();
    // Removing is setting air: the old node gets both its destruct callbacks, and its metadata and
    // timer go with it.
    ASSERT_TRUE(map.remove_node(p));
    EXPECT_EQ(map.get_node(p).name, "air");
    EXPECT_EQ(calls, (std::vector<std::string>{"destruct t:c", "after_destruct t:c old t:c"}));
}

TEST_F(MapTest, ChangeListenersSeeOldAndNew) {
    std::vector<std::pair<MapNode, MapNode>> seen;
    // A swap runs no node callbacks, but listeners hear of it like any other change.
    int id = map.on_node_changed([&](IVec3, MapNode o, MapNode n) { seen.push_back({o, n}); });
    uint64_t before = map.nodes_changed();
    map.set_node({0, 0, 0}, {"t:a"});
    map.swap_node({0, 0, 0}, {"t:b", 0, 1});
    // The listener goes before the third change, so it has seen 2 while the map's counter, which
    // needs no listener, has gone up by 3.
    map.remove_listener(id);
    map.remove_node({0, 0, 0});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first.content, CONTENT_AIR);
    EXPECT_EQ(seen[0].second.content, reg.id_of("t:a"));
    EXPECT_EQ(seen[1].second, (MapNode{reg.id_of("t:b"), 0, 1}));
    EXPECT_EQ(map.nodes_changed() - before, 3u);
}

TEST_F(MapTest, UnknownAndAliasNames) {
    // An alias is resolved when the node is written, so reading gives back the real name.
    reg.register_alias("old:a", "t:a");
    ASSERT_TRUE(map.set_node({0, 0, 0}, {"old:a"}));
    EXPECT_EQ(map.get_node({0, 0, 0}).name, "t:a");
    // An unregistered name gets an id of its own and keeps its name, so the node is not lost if
    // its package comes back later. Until then it has the properties of an unknown node, such as
    // being walkable.
    ASSERT_TRUE(map.set_node({1, 0, 0}, {"gone:thing"}));
    EXPECT_EQ(map.get_node({1, 0, 0}).name, "gone:thing");
    EXPECT_TRUE(reg.node_by_id(map.get_raw({1, 0, 0}).content).walkable);  // acts as "unknown"
    EXPECT_TRUE(game.log().contains("gone:thing"));
}

TEST_F(MapTest, MetadataFieldsInventoryAndText) {
    // get_meta makes the metadata when there is none; find_meta, used elsewhere, gives null
    // instead.
    NodeMeta* m = map.get_meta({0, 0, 0});
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->empty());
    m->set_string("infotext", "Chest");
    m->set_int("n", -4);
    m->set_float("f", 0.25);
    m->set_string("gone", "x");
    // Setting an empty string removes the field, so contains is false afterwards.
    m->set_string("gone", "");
    m->inventory().set_size("main", 32);
    m->inventory().set_stack("main", 1, ItemStack("t:a 5"));
    EXPECT_EQ(m->get_int("n"), -4);
    EXPECT_EQ(m->get_float("f"), 0.25);
    EXPECT_FALSE(m->contains("gone"));
    // A missing field reads as 0 and not as an error.
    EXPECT_EQ(m->get_int("missing"), 0);

    // The copy needs the registry to read back the item stacks of its inventory.
    NodeMeta copy(&reg);
    ASSERT_TRUE(copy.deserialize(m->serialize()));
    EXPECT_EQ(copy, *m);
    EXPECT_EQ(copy.inventory().get_stack("main", 1).count, 5);
    // Besides empty text these are a value that is no table, a field holding a table, an inventory
    // that is a number, and a function call. The text is read as data, so the call must be refused
    // and not run.
    for (const char* bad : {"", "return 5", "return {fields = {a = {}}}", "return {inventory = 3}", "os.exit()"})
        EXPECT_FALSE(copy.deserialize(bad)) << bad;
    // Reading is all or nothing: a refused text may not leave the metadata half replaced.
    EXPECT_EQ(copy, *m);  // unchanged by refused texts
}

// ------------------------------------------------------------------ timers

class TimerTest : public MapTest {
protected:
    // The base set-up has to come first, as the node can be placed once its block is loaded.
    void SetUp() override {
        MapTest::SetUp();
        NodeDef d;
        d.name = "t:timer";
        // The registered callback records the elapsed time and passes on to the member of the same
        // name, so a test can change the result without registering the node again. With no
        // function set it returns false and the timer stops.
        d.on_timer = [this](Vec3 p, double elapsed) {
            fired.push_back(elapsed);
            return on_timer ? on_timer(p) : false;
        };
        reg.register_node(d);
        ASSERT_TRUE(map.set_node(p, {"t:timer"}));
    }
    Vec3 p{2, 2, 2};
    std::vector<double> fired;
    std::function<bool(Vec3)> on_timer;
};

TEST_F(TimerTest, FiresWithElapsedAndRestartsOnTrue) {
    map.get_timer(p).start(1.0);
    map.step_timers(0.5);
    EXPECT_TRUE(fired.empty());
    EXPECT_DOUBLE_EQ(map.get_timer(p).get_elapsed(), 0.5);
    on_timer = [](Vec3) { return true; };
    // 0.5 + 0.75 = 1.25 passes the timeout of 1.0. The timer fires once with the full 1.25, and
    // the 0.25 too much is not carried into the next round: elapsed starts again at 0.
    map.step_timers(0.75);  // a long step: elapsed passes the timeout
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_DOUBLE_EQ(fired[0], 1.25);
    EXPECT_TRUE(map.get_timer(p).is_started());
    EXPECT_DOUBLE_EQ(map.get_timer(p).get_timeout(), 1.0);
    EXPECT_DOUBLE_EQ(map.get_timer(p).get_elapsed(), 0.0);
    on_timer = nullptr;  // false: stops
    // Reaching the timeout exactly is enough to fire.
    map.step_timers(1.0);
    EXPECT_EQ(fired.size(), 2u);
    EXPECT_FALSE(map.get_timer(p).is_started());
}

TEST_F(TimerTest, StartedInsideItsCallbackStaysWhateverItReturns) {
    // Each case starts a timer of 1.0 whose callback starts a new one of 3.0. That new timer must
    // win over both results: false may not stop it, and true may not restart the old timeout.
    struct Case {
        bool result;
        bool set_node_in_callback;
        bool started_after;
        double timeout_after;
    } cases[] = {
        {false, false, true, 3.0},  // started inside, returned false: stays
        {true, false, true, 3.0},   // started inside, returned true: the new timeout is kept
    };
    for (const auto& c : cases) {
        map.get_timer(p).start(1.0);
        on_timer = [&](Vec3 q) {
            map.get_timer(q).start(3.0);
            return c.result;
        };
        map.step_timers(1.0);
        EXPECT_EQ(map.get_timer(p).is_started(), c.started_after);
        EXPECT_DOUBLE_EQ(map.get_timer(p).get_timeout(), c.timeout_after);
        // Stopped so that the next case begins without a timer.
        map.get_timer(p).stop();
    }
    // A node replaced inside the callback is not restarted by a true result.
    map.get_timer(p).start(1.0);
    // set_node clears the timer even when the name is the same. The true result belongs to the
    // node that was replaced, so it must not start a timer on the new one.
    on_timer = [&](Vec3 q) {
        map.set_node(q, {"t:timer"});
        return true;
    };
    map.step_timers(1.0);
    EXPECT_FALSE(map.get_timer(p).is_started());
    // So is one a bulk write replaces, in a block left with no timer or metadata meanwhile.
    map.get_timer(p).start(1.0);
    // Takes the same rule through a bulk write, which runs no callbacks. The write empties the
    // block of timers while one of them is still being handled, so the timer step may not rely on
    // what it held before the call.
    on_timer = [&](Vec3 q) {
        VoxelManip vm(map);
        vm.read_from_map(q, q);
        vm.data()[vm.area().index(*Map::node_pos(q))] = reg.id_of("t:a");
        // The block is read whole, but the count covers changed cells, here one.
        EXPECT_EQ(vm.write_to_map(), 1u);
        return true;
    };
    map.step_timers(1.0);
    EXPECT_FALSE(map.get_timer(p).is_started());
    // The bulk write left "t:a" here, so the timer node has to be put back; doing so also leaves
    // it without a timer.
    ASSERT_TRUE(map.set_node(p, {"t:timer"}));
    // Refused timeouts leave no timer.
    map.get_timer(p).start(std::nan(""));
    map.get_timer(p).start(-1);
    EXPECT_FALSE(map.get_timer(p).is_started());
}

// ------------------------------------------------------------------ searches

TEST_F(MapTest, FindNodeNearIsNearestWithTiesByXYZ) {
    // Two at distance 1 (ties: lower x first), one at distance sqrt(2) nearer than a cube corner.
    map.set_node({5, 0, 1}, {"t:a"});
    // Both nodes are at distance 1 from (5, 0, 0), and x = 4 comes before x = 5. With this one
    // removed the other is found.
    map.set_node({4, 0, 0}, {"t:a"});
    EXPECT_EQ(map.find_node_near({5, 0, 0}, 3, {"t:a"}), (Vec3{4, 0, 0}));
    map.set_node({4, 0, 0}, {"air"});
    EXPECT_EQ(map.find_node_near({5, 0, 0}, 3, {"t:a"}), (Vec3{5, 0, 1}));

    map.set_node({0, 0, 0}, {"t:b"});
    // The radius bounds a cube and not a ball: (0, 0, 0) is about 5.2 away from (3, 3, 3) but 3 on
    // each axis, so a radius of 3 finds it and 2.9 does not. A negative radius finds nothing.
    struct Case {
        Vec3 centre;
        double radius;
        std::vector<std::string> names;
        bool center;
        std::optional<Vec3> want;
    } cases[] = {
        {{0.4, -0.4, 0}, 0, {"t:b"}, true, Vec3{0, 0, 0}},    // the centre counts, rounded
        {{0, 0, 0}, 5, {"t:b"}, false, std::nullopt},        // unless excluded
        {{3, 3, 3}, 3, {"group:stuff"}, true, Vec3{0, 0, 0}},  // cube corner, by group
        {{3, 3, 3}, 2.9, {"group:stuff"}, true, std::nullopt},
        {{0, 0, 0}, 3, {"t:missing", "t:c"}, true, std::nullopt},
        {{0, 0, 0}, -1, {"t:b"}, true, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(map.find_node_near(c.centre, c.radius, c.names, c.center), c.want) << to_string(c.centre);

    // Exhaustive check against a plain scan: nearest, then x, y, z.
    for (Vec3 q : {Vec3{-3, 2, 1}, Vec3{3, -2, 1}, Vec3{1, 2, -3}, Vec3{-1, -3, 2}}) map.set_node(q, {"t:c"});
    // The four "t:c" nodes all have squared distance 9 + 4 + 1 = 14, so the order alone decides
    // between them.
    std::optional<Vec3> want;
    double best = 1e9;
    for (int x = -4; x <= 4; ++x)
        for (int y = -4; y <= 4; ++y)
            for (int z = -4; z <= 4; ++z)
                if (map.get_node({double(x), double(y), double(z)}).name == "t:c") {
                    double d = x * x + y * y + z * z;
                    // The strict comparison keeps the first of equal distances, and with x in the
                    // outer loop and z in the inner one this gives the expected order of ties.
                    if (d < best) best = d, want = Vec3{double(x), double(y), double(z)};
                }
    EXPECT_EQ(map.find_node_near({0, 0, 0}, 4, {"t:c"}), want);
    // Pins the answer itself, so that the check before it cannot pass with both searches coming
    // back empty.
    EXPECT_EQ(*want, (Vec3{-3, 2, 1}));
}

TEST_F(MapTest, AreaSearchOrderCountsAndUnderAir) {
    map.set_node({1, 0, 0}, {"t:a"});
    map.set_node({0, 1, 0}, {"t:b"});
    map.set_node({0, 0, 1}, {"t:a"});
    map.set_node({0, 2, 0}, {"t:c"});  // covers the "t:b"
    map.set_node({0, 0, 0}, {"t:b"});
    // The corners are given the wrong way round on purpose and must be sorted. A node matches by
    // name or by group.
    auto r = map.find_nodes_in_area({1, 2, 1}, {0, 0, 0}, {"t:a", "group:stuff", "t:missing"});
    // Positions come with x running fastest, then y, then z.
    EXPECT_EQ(r.positions, (std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
    // Counts are kept by node name: the group's hits are listed under "t:b" and the group has no
    // entry, while a plain name without hits is listed with 0.
    EXPECT_EQ(r.counts, (std::map<std::string, int>{{"t:a", 2}, {"t:b", 2}, {"t:missing", 0}}));

    // "t:b" at (0, 0, 0) has the other "t:b" above it, and that one has "t:c" above it, so the two
    // "t:a" nodes remain.
    auto under = map.find_nodes_in_area_under_air({0, 0, 0}, {1, 1, 1}, {"t:a", "t:b"});
    EXPECT_EQ(under, (std::vector<Vec3>{{1, 0, 0}, {0, 0, 1}}));

    // Unloaded cells are "ignore"; oversized boxes are refused.
    EXPECT_EQ(map.find_nodes_in_area({0, 40, 0}, {0, 50, 0}, {"ignore"}).positions.size(), 11u);
    // 2001 nodes on each side make about 8 * 10^9 cells. The search gives up with a log line and
    // an empty result instead of scanning them.
    EXPECT_TRUE(map.find_nodes_in_area({-1000, -1000, -1000}, {1000, 1000, 1000}, {"air"}).positions.empty());
    EXPECT_TRUE(game.log().contains("too large"));
}

// ------------------------------------------------------------------ bulk access

// A search that found nothing must see a node written afterwards, by every way of writing one.
TEST_F(MapTest, FindNodeNearSeesNodesWrittenAfterAFailedSearch) {
    // Looked up once by id, because the raw and bulk writes take ids where the other two take
    // names.
    const content_t c = reg.id_of("t:c");
    struct Case {
        const char* how;
        Vec3 pos;
        std::function<void(Map&, Vec3)> write;
    } cases[] = {
        {"set_node", {3, 1, 2}, [](Map& m, Vec3 p) { m.set_node(p, {"t:c"}); }},
        {"swap_node", {-5, 2, 7}, [](Map& m, Vec3 p) { m.swap_node(p, {"t:c"}); }},
        {"set_raw", {9, -4, 1}, [c](Map& m, Vec3 p) { m.set_raw(IVec3{int(p.x), int(p.y), int(p.z)}, {c, 0, 0}); }},
        {"bulk write", {0, 12, -6}, [c](Map& m, Vec3 p) {
             VoxelManip vm(m);
             vm.read_from_map(p, p);
             vm.data()[vm.area().index(int(p.x), int(p.y), int(p.z))] = c;
             vm.write_to_map();
         }},
    };
    for (const Case& k : cases) {
        // The empty search comes first, so anything the map might remember about "no such node
        // here" is in place before the write and has to be dropped by it.
        EXPECT_EQ(map.find_node_near(k.pos, 15, {"t:c"}), std::nullopt) << k.how;
        k.write(map, k.pos);
        EXPECT_EQ(map.find_node_near(k.pos, 15, {"t:c"}), k.pos) << k.how;
        // Clears the node for the next case and checks the other direction too: a node taken away
        // must not be found any more.
        map.set_node(k.pos, {"air"});
        EXPECT_EQ(map.find_node_near(k.pos, 15, {"t:c"}), std::nullopt) << k.how;
    }
}

TEST_F(MapTest, ReadingAgainGivesTheMapNotWhatTheBufferHeld) {
    // One buffer read twice: changes made to it and cells not loaded are not kept over.
    content_t a = reg.id_of("t:a");
    map.set_node({3, 4, 5}, {"t:b", 7, 9});
    VoxelManip vm(map);
    // The second round starts with a buffer full of "t:a" and param1 of 3 that was never written
    // back. It must still show the map's own nodes.
    for (int round = 0; round < 2; ++round) {
        vm.read_from_map({0, 0, 0}, {15, 15, 15});
        EXPECT_EQ(vm.get_node_at({3, 4, 5}), (MapNode{reg.id_of("t:b"), 7, 9}));
        EXPECT_EQ(vm.get_node_at({3, 4, 6}), map.get_raw({3, 4, 6}));
        EXPECT_EQ(vm.get_node_at({3, 4, 6}).content, CONTENT_AIR);
        // Changes the buffer alone; without write_to_map the map keeps its nodes.
        for (auto& c : vm.data()) c = a;
        std::fill(vm.param1_data().begin(), vm.param1_data().end(), uint8_t(3));
    }
    // A box of the same size reaching past the loaded blocks.
    vm.read_from_map({32, 0, 0}, {47, 15, 15});
    // The block at x = 32 is not loaded, so its cells must be set to ignore and not left with the
    // contents of the earlier read, which had the same size.
    EXPECT_EQ(vm.get_node_at({40, 4, 5}).content, CONTENT_IGNORE);
    // Goes back to a loaded block, so that the ignore from the last read must be replaced as well.
    vm.read_from_map({16, 0, 0}, {31, 15, 15});
    EXPECT_EQ(vm.get_node_at({20, 4, 5}), map.get_raw({20, 4, 5}));
    EXPECT_EQ(vm.get_node_at({20, 4, 5}).content, CONTENT_AIR);
}

TEST_F(MapTest, BulkWriteKeepsMetadataOfUnchangedCells) {
    // Three cells with the same metadata and timer and different fates: left alone, turned to air,
    // and changed in param2 alone.
    Vec3 kept{0, 0, 0}, replaced{1, 0, 0}, turned{2, 0, 0};
    for (Vec3 q : {kept, replaced, turned}) {
        map.set_node(q, {"t:a"});
        map.get_meta(q)->set_string("k", "v");
        map.get_timer(q).start(10);
    }
    int areas = 0;
    // A bulk write is announced once for the whole box and not cell by cell, so a listener cannot
    // tell from this call which nodes changed.
    map.on_area_written([&](IVec3 lo, IVec3 hi) {
        ++areas;
        EXPECT_EQ(lo, (IVec3{-16, -16, -16}));
        EXPECT_EQ(hi, (IVec3{15, 15, 15}));
    });
    // The set-up above ran construct callbacks; the list must be empty to show that the bulk write
    // runs none.
    calls.clear();

    VoxelManip vm(map);
    // The box grows to whole blocks: -1 to 3 touches blocks -1 and 0 on each axis, which is nodes
    // -16 to 15.
    auto [emin, emax] = vm.read_from_map({-1, -1, -1}, {3, 3, 3});  // whole blocks
    EXPECT_EQ(emin, (IVec3{-16, -16, -16}));
    EXPECT_EQ(emax, (IVec3{15, 15, 15}));
    const VoxelArea& a = vm.area();
    EXPECT_EQ(a.volume(), 32u * 32 * 32);
    EXPECT_EQ(a.position(a.index(3, -7, 9)), (IVec3{3, -7, 9}));
    // Loops over a buffer should run x in the inner loop to pass through memory in order.
    EXPECT_EQ(a.index(1, 0, 0) - a.index(0, 0, 0), 1u);  // x innermost
    EXPECT_FALSE(a.contains_index(a.volume()));
    auto& data = vm.data();
    EXPECT_EQ(data[a.index(0, 0, 0)], reg.id_of("t:a"));
    // Changing the data alters the buffer; the map sees it at write_to_map.
    data[a.index(1, 0, 0)] = CONTENT_AIR;
    vm.param2_data()[a.index(2, 0, 0)] = 3;
    data[a.index(5, 5, 5)] = reg.id_of("t:b");
    // Ignore means "leave this cell as the map has it", so the air there stays and the cell is not
    // counted.
    data[a.index(6, 6, 6)] = CONTENT_IGNORE;  // never written
    // Counts the content changes at x = 1 and at (5, 5, 5) and the param2 change at x = 2, but not
    // the ignore cell.
    EXPECT_EQ(vm.write_to_map(), 3u);

    EXPECT_TRUE(calls.empty());  // no callbacks
    EXPECT_EQ(areas, 1);
    EXPECT_EQ(map.get_node({5, 5, 5}).name, "t:b");
    EXPECT_EQ(map.get_node({6, 6, 6}).name, "air");
    EXPECT_EQ(map.get_node(turned).param2, 3);
    ASSERT_NE(map.find_meta(kept), nullptr);
    EXPECT_TRUE(map.get_timer(kept).is_started());
    EXPECT_NE(map.find_meta(turned), nullptr);  // a param2 change keeps them
    // With new content in the cell, the old node's metadata and timer no longer belong to anything
    // and are dropped.
    EXPECT_EQ(map.find_meta(replaced), nullptr);
    EXPECT_FALSE(map.get_timer(replaced).is_started());

    // Unloaded blocks read as ignore and are not written; a resized buffer is refused.
    vm.read_from_map({0, 40, 0}, {0, 40, 0});
    // y = 40 is in block 2, above the loaded ones.
    EXPECT_EQ(vm.data()[0], CONTENT_IGNORE);
    vm.data()[0] = CONTENT_AIR;
    // A bulk write neither loads nor makes blocks, so nothing is written even though the buffer
    // now holds air.
    EXPECT_EQ(vm.write_to_map(), 0u);
    EXPECT_FALSE(map.is_block_loaded({0, 2, 0}));
    vm.read_from_map({0, 0, 0}, {0, 0, 0});
    // One cell fewer and the indexes no longer fit the area, so the write is refused as a whole.
    vm.data().pop_back();
    EXPECT_EQ(vm.write_to_map(), 0u);
}

// Counts journal lines, which tells one message from a repeated one where contains cannot.
size_t log_lines(Game& g, const std::string& part) {
    size_t n = 0;
    for (const auto& l : g.log().journal()) n += l.text.find(part) != std::string::npos;
    return n;
}

TEST_F(MapTest, BulkWriteCountsEachChangedCellAndSkipsBadOnes) {
    // Blocks without metadata take whole rows at once; a row holding "ignore" or an id never
    // given goes cell by cell. Either way the count, the skipped cells and the block's revision
    // (content changes only) come out the same.
    const content_t a = reg.id_of("t:a"), b = reg.id_of("t:b");
    // Lies past the ids handed out so far, so no node can have it.
    const content_t never = content_t(reg.content_count() + 5);
    struct Cell {  // param1 is left as read: light keeps its own data there
        IVec3 p;
        content_t c;
        uint8_t p2;
    };
    struct Case {
        const char* what;
        std::vector<Cell> cells;
        // Changed cells count when content or param2 differs: in the row case x = 7 is written as
        // the air it already was, which leaves 2 of 3. In the last case ignore and the unknown id
        // are skipped, which leaves 1.
        size_t changed;
        bool content_changed;
    };
    const Case cases[] = {
        {"param2 only", {{{0, 0, 0}, CONTENT_AIR, 4}, {{5, 0, 0}, CONTENT_AIR, 9}}, 2, false},
        {"whole row", {{{0, 1, 0}, a, 0}, {{15, 1, 0}, b, 2}, {{7, 1, 0}, CONTENT_AIR, 0}}, 2, true},
        {"ignore and a bad id in the row", {{{0, 2, 0}, CONTENT_IGNORE, 0}, {{1, 2, 0}, never, 0}, {{2, 2, 0}, a, 1}},
         1, true},
    };
    VoxelManip vm(map);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vm.read_from_map({0, 0, 0}, {15, 15, 15});
        // Kept from before the edits, as the skipped cells must still have this content
        // afterwards.
        const std::vector<content_t> before = vm.data();
        // The block's revision follows content changes alone, while the total counts param2
        // changes as well; the first case has 2 changes and the same revision.
        const uint64_t rev = map.block_revision({0, 0, 0}), total = map.nodes_changed();
        for (const Cell& cell : c.cells) {
            const size_t i = vm.area().index(cell.p);
            vm.data()[i] = cell.c;
            vm.param2_data()[i] = cell.p2;
        }
        EXPECT_EQ(vm.write_to_map(), c.changed);
        EXPECT_EQ(map.nodes_changed() - total, c.changed);
        EXPECT_EQ(map.block_revision({0, 0, 0}) != rev, c.content_changed);
        for (const Cell& cell : c.cells) {
            const MapNode got = map.get_raw(cell.p);
            if (cell.c == CONTENT_IGNORE || cell.c == never)
                EXPECT_EQ(got.content, before[vm.area().index(cell.p)]);
            else
                EXPECT_EQ(std::pair(got.content, got.param2), std::pair(cell.c, cell.p2));
        }
    }
    // The unknown id is reported once.
    EXPECT_EQ(log_lines(game, "never given"), 1u);

    // A box of one node is read as that node; a box holding two is copied cell by cell.
    vm.read_from_map({16, 16, 16}, {31, 31, 31});
    // This block is still untouched air, so the read can describe the whole box by one node.
    ASSERT_TRUE(vm.read_uniform().has_value());
    std::fill(vm.data().begin(), vm.data().end(), b);
    vm.write_to_map();
    vm.read_from_map({16, 16, 16}, {16, 16, 16});
    ASSERT_TRUE(vm.read_uniform().has_value());
    EXPECT_EQ(vm.read_uniform()->content, b);
    // Even for a box of one node the full buffer has to be filled, because callers index it
    // without asking.
    EXPECT_TRUE(std::all_of(vm.data().begin(), vm.data().end(), [&](content_t c) { return c == b; }));
    // Two blocks wide: air up to x = 15 and "t:b" from 16 on, so there is no single node to
    // report.
    vm.read_from_map({0, 16, 16}, {31, 31, 31});
    EXPECT_FALSE(vm.read_uniform().has_value());
    EXPECT_EQ(vm.get_node_at({20, 20, 20}).content, b);
    EXPECT_EQ(vm.get_node_at({10, 20, 20}).content, CONTENT_AIR);
}

// ------------------------------------------------------------------ blocks, generation, storage

TEST_F(MapTest, ChunksAlignAndGenerateOnce) {
    // A chunk is 5 blocks wide and starts 2 below a multiple of 5: -7, -2, 3, 8. Blocks -2 and 2
    // therefore share a chunk, -3 falls into the one before, 7 belongs to the chunk from 3, and 8
    // begins a new one.
    struct Case {
        IVec3 block, chunk;
    } cases[] = {{{0, 0, 0}, {-2, -2, -2}}, {{2, -2, 3}, {-2, -2, 3}}, {{-3, 7, 8}, {-7, 3, 8}}};
    for (const auto& c : cases) EXPECT_EQ(Map::chunk_of(c.block), c.chunk);

    std::vector<std::pair<IVec3, IVec3>> chunks;
    map.set_generator([&](IVec3 lo, IVec3 hi) {
        chunks.push_back({lo, hi});
        // The generator may write with the ordinary calls, so the blocks of its chunk are already
        // there when it runs.
        map.set_node(to_vec(lo), {"t:a"});
    });
    // Node 100 is in block 6, whose chunk covers blocks 3 to 7, nodes 48 to 127. One node asked
    // for generates the whole chunk, and asking for the rest afterwards generates nothing more.
    ASSERT_TRUE(map.emerge_area({100, 100, 100}, {100, 100, 100}));
    ASSERT_TRUE(map.emerge_area({48, 48, 48}, {127, 127, 127}));
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].first, (IVec3{48, 48, 48}));
    EXPECT_EQ(chunks[0].second, (IVec3{127, 127, 127}));
    EXPECT_EQ(map.get_node({48, 48, 48}).name, "t:a");
    EXPECT_TRUE(map.is_area_loaded({48, 48, 48}, {127, 127, 127}));

    // Kept across unload and reload (the in-memory world keeps stored blocks).
    for (IVec3 bp : map.loaded_blocks()) map.unload_block(bp);
    EXPECT_TRUE(map.loaded_blocks().empty());
    // Comes from storage: the node is back although the generator has not run a second time.
    ASSERT_TRUE(map.load_block({3, 3, 3}));
    EXPECT_EQ(map.get_node({48, 48, 48}).name, "t:a");
    EXPECT_EQ(chunks.size(), 1u);

    // Nodes 0 to 320 touch 21 blocks on each axis, 9261 in all.
    EXPECT_FALSE(map.emerge_area({0, 0, 0}, {16 * 20, 16 * 20, 16 * 20}));  // too many blocks
    EXPECT_FALSE(map.load_block({0, 5000, 0}));                            // beyond the map
}

TEST_F(MapTest, AreaListenersHearOfEveryBlockTheMapMakes) {
    using Box = std::pair<IVec3, IVec3>;
    std::vector<Box> told;
    std::vector<IVec3> unloaded;
    // Something that follows the map's contents, such as a queue or a cache, depends on hearing of
    // newly made blocks here, since no node change is reported for them.
    map.on_area_written([&](IVec3 a, IVec3 b) { told.push_back({a, b}); });
    map.on_block_unloaded([&](IVec3 bp) {
        // The block is already gone when the listener hears of it, so its nodes can no longer be
        // read from there.
        EXPECT_FALSE(map.is_block_loaded(bp));
        unloaded.push_back(bp);
    });
    // Turns a block position into the box of its 16 nodes on each axis, both ends included.
    auto block_box = [](IVec3 b) {
        IVec3 o{b.x * 16, b.y * 16, b.z * 16};
        return Box{o, o + IVec3{15, 15, 15}};
    };
    // The cases run in this order on one map and build on each other: the stored block needs the
    // one made before it, and the generators stay set for what follows. In the second case block
    // (1, 1, 1) is already loaded, so the other three are told one by one, the upper two first.
    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<Box> expected;
    } cases[] = {
        {"air blocks filling a box: once",
         [&] { map.emerge_area({64, 0, 0}, {95, 15, 15}); },
         {{{64, 0, 0}, {95, 15, 15}}}},
        {"air blocks around loaded ones: top down",
         [&] { map.emerge_area({16, 16, 16}, {47, 47, 16}); },
         {block_box({1, 2, 1}), block_box({2, 2, 1}), block_box({2, 1, 1})}},
        {"one block", [&] { map.load_block({0, -5, 0}); }, {block_box({0, -5, 0})}},
        {"a stored block comes back as it was",
         [&] {
             // Unloading stores the block, and loading it again brings nothing new, so no box is
             // told.
             map.unload_block({0, -5, 0});
             map.load_block({0, -5, 0});
         },
         {}},
        {"a generated chunk whose write changed nothing",
         [&] {
             // The generator does nothing, yet the whole chunk from 48 to 127 is new to the
             // listeners and has to be told.
             map.set_generator([](IVec3, IVec3) {});
             map.emerge_area({48, 48, 48}, {48, 48, 48});
         },
         {{{48, 48, 48}, {127, 127, 127}}}},
        {"a generator writing its chunk is heard once",
         [&] {
             // The write inside the generator and the finished chunk cover the same box, 128 to
             // 207 along x. Telling both would make listeners do the work twice.
             map.set_generator([&](IVec3 lo, IVec3 hi) {
                 VoxelManip vm(map);
                 vm.read_from_map(to_vec(lo), to_vec(hi));
                 vm.set_node_at(lo, {reg.id_of("t:a"), 0, 0});
                 vm.write_to_map();
             });
             map.emerge_area({128, 48, 48}, {128, 48, 48});
         },
         {{{128, 48, 48}, {207, 127, 127}}}},
    };
    for (const auto& c : cases) {
        told.clear();
        c.act();
        EXPECT_EQ(told, c.expected) << c.what;
    }
    EXPECT_EQ(unloaded, (std::vector<IVec3>{{0, -5, 0}}));

    // The missing blocks of a partly made chunk are made as air, and told.
    told.clear();
    // Part of this chunk was loaded as air in the set-up, so how many blocks are made is counted
    // and not assumed.
    size_t before = map.loaded_blocks().size();
    ASSERT_TRUE(map.load_block({-2, -2, -2}));
    size_t made = map.loaded_blocks().size() - before;
    EXPECT_EQ(told.size(), made);
    EXPECT_EQ(map.get_node({48, 48, 48}).name, "air");  // chunk 0 not generated over

    unloaded.clear();
    size_t loaded = map.loaded_blocks().size();
    map.unload_all();
    // Unloading the whole map tells of each block, just as unloading one does.
    EXPECT_EQ(unloaded.size(), loaded);
}

TEST_F(MapTest, WritableBlockNodesAreSavedButTellNoOne) {
    int heard = 0;
    map.on_node_changed([&](IVec3, MapNode, MapNode) { ++heard; });
    map.on_area_written([&](IVec3, IVec3) { ++heard; });
    // With nothing left to save, the block can be saved again later only because asking for its
    // nodes marks it as changed.
    map.save_all();
    // A block that is not loaded gives null; it is not loaded for the caller.
    EXPECT_EQ(map.block_nodes_for_write({5, 5, 5}), nullptr);
    MapNode* nodes = map.block_nodes_for_write({0, 0, 0});
    ASSERT_NE(nodes, nullptr);
    // The pointer leads to the map's own nodes and not to a copy, so a write through it takes
    // effect at once.
    EXPECT_EQ(nodes, map.block_nodes({0, 0, 0}));
    // Nodes lie with x first, then y, then z: (1, 2, 3) is at 1 + 32 + 768 = 801.
    nodes[1 + 16 * 2 + 256 * 3].param1 = 0x5a;
    map.unload_block({0, 0, 0});
    ASSERT_TRUE(map.load_block({0, 0, 0}));
    EXPECT_EQ(map.get_raw({1, 2, 3}).param1, 0x5a);
    // Neither kind of listener hears of such a write, so it suits data like param1 that they do
    // not follow.
    EXPECT_EQ(heard, 0);
}

class StoredMapTest : public ::testing::Test {
protected:
    testutil::TempDir dir{"map"};

    // One game on the world, with no generator; the test nodes registered unless asked otherwise.
    struct Session {
        // Ending the session destroys the game, which stores the blocks. Tests therefore keep
        // sessions in scopes of their own, so that a world is never open twice.
        Game game;
        explicit Session(const testutil::TempDir& d, bool nodes = true) : game(in_world(d)) {
            if (nodes) {
                for (std::string n : {"t:a", "t:b", "t:timer"}) {
                    NodeDef def;
                    def.name = n;
                    // Returning true makes the timer run again after firing, which the reload test
                    // relies on.
                    if (n == "t:timer") def.on_timer = [](Vec3, double) { return true; };
                    game.registry().register_node(def);
                }
            }
            // Without a generator, missing blocks are made as air and the tests know their
            // contents.
            game.map().set_generator({});
        }
    };
};

TEST_F(StoredMapTest, NodesMetaTimersAndUnknownNamesSurviveReload) {
    {
        Session s(dir);
        Map& map = s.game.map();
        ASSERT_TRUE(s.game.open_error().empty()) << s.game.open_error();
        // Spans blocks 0 and 1 along x, so the timer at x = 17 is stored in another block than the
        // metadata.
        ASSERT_TRUE(map.emerge_area({0, 0, 0}, {20, 0, 0}));
        map.set_node({1, 2, 3}, {"t:a", 9, 4});
        map.set_node({2, 2, 3}, {"gone:x"});
        map.set_node({17, 0, 0}, {"t:timer"});
        map.get_meta({1, 2, 3})->set_string("owner", "sam");
        map.get_meta({1, 2, 3})->inventory().set_size("main", 4);
        // Sets both timeout and elapsed time, to show that a timer half run is stored as such.
        map.get_timer({17, 0, 0}).set(5, 1.5);
    }
    {
        Session s(dir);
        Map& map = s.game.map();
        // Opening a world loads none of this block; it reads as ignore until it is asked for.
        EXPECT_EQ(map.get_node({1, 2, 3}).name, "ignore");
        ASSERT_TRUE(map.emerge_area({0, 0, 0}, {20, 0, 0}));
        EXPECT_EQ(map.get_node({1, 2, 3}), (Node{"t:a", 9, 4}));
        EXPECT_EQ(map.get_node({2, 2, 3}).name, "gone:x");
        ASSERT_NE(map.find_meta({1, 2, 3}), nullptr);
        EXPECT_EQ(map.find_meta({1, 2, 3})->get_string("owner"), "sam");
        EXPECT_EQ(map.find_meta({1, 2, 3})->inventory().get_size("main"), 4);
        // The handle looks the timer up on each call, so it shows the state after the step below
        // as well.
        NodeTimer t = map.get_timer({17, 0, 0});
        EXPECT_DOUBLE_EQ(t.get_timeout(), 5);
        EXPECT_DOUBLE_EQ(t.get_elapsed(), 1.5);
        // 1.5 + 3.5 reaches the timeout of 5, so the loaded timer fires and starts again from 0.
        map.step_timers(3.5);  // fires and restarts
        EXPECT_DOUBLE_EQ(t.get_elapsed(), 0);
        // Metadata changed through a held pointer is saved too.
        map.get_meta({1, 2, 3})->set_int("n", 7);
    }
    {
        Session s(dir, false);  // nothing registered: names are still kept
        Map& map = s.game.map();
        ASSERT_TRUE(map.emerge_area({0, 0, 0}, {0, 0, 0}));
        // The stored block carries names, so it can be read in a game that registers none of them.
        EXPECT_EQ(map.get_node({1, 2, 3}).name, "t:a");
        EXPECT_EQ(map.find_meta({1, 2, 3})->get_int("n"), 7);
        // Changing a node forces a save in a session where ids were handed out differently. If
        // stored blocks relied on ids, the next session would read the wrong nodes.
        map.set_node({0, 0, 0}, {"air"});  // the block is saved again under other ids
    }
    {
        Session s(dir);
        ASSERT_TRUE(s.game.map().emerge_area({0, 0, 0}, {0, 0, 0}));
        EXPECT_EQ(s.game.map().get_node({1, 2, 3}).name, "t:a");
        EXPECT_EQ(s.game.map().get_node({2, 2, 3}).name, "gone:x");
    }
}

TEST_F(StoredMapTest, DamagedBlockIsRefusedAndNeverOverwritten) {
    std::string good;
    {
        Session s(dir);
        ASSERT_TRUE(s.game.map().emerge_area({0, 0, 0}, {16, 0, 0}));
        s.game.map().set_node({0, 0, 0}, {"t:a"});
        s.game.map().set_node({16, 0, 0}, {"t:b"});
        s.game.save();
        // The stored bytes of a sound block, from which the damaged versions are made.
        good = *s.game.storage().load_block({0, 0, 0});
    }
    std::string flipped = good;
    // One byte changed in the middle is enough; the block must be refused and not read as far as
    // it goes.
    flipped[flipped.size() / 2] ^= 0x5a;
    struct Case {
        const char* what;
        std::string data;
    } cases[] = {
        {"flipped byte", flipped},
        {"truncated", good.substr(0, good.size() - 9)},
        {"garbage", "not a block at all"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        {
            // Puts the damaged data into storage without loading the block, so that no good copy
            // in memory is saved over it when the session ends.
            Session s(dir);
            s.game.storage().save_block({0, 0, 0}, c.data);
        }
        {
            Session s(dir);
            Map& map = s.game.map();
            // The call reports failure because one block of the area could not be loaded, but it
            // still loads the neighbour, as checked below.
            EXPECT_FALSE(map.emerge_area({0, 0, 0}, {16, 0, 0})) << c.what;
            EXPECT_TRUE(s.game.log().contains("damaged")) << c.what;
            // The position is remembered, so the map can tell a damaged block from one never made.
            EXPECT_EQ(map.damaged_blocks(), (std::set<IVec3>{{0, 0, 0}})) << c.what;
            EXPECT_EQ(map.get_node({0, 0, 0}).name, "ignore") << c.what;
            // The block stays unloaded, so writes are refused and there is nothing that could
            // later be saved over the stored data.
            EXPECT_FALSE(map.set_node({0, 0, 0}, {"t:b"})) << c.what;
            EXPECT_EQ(map.get_node({16, 0, 0}).name, "t:b") << c.what;  // the neighbour is fine
            // With a generator set, a missing block would now be made; a damaged one must not be
            // treated as missing.
            map.set_generator([](IVec3, IVec3) {});
            EXPECT_FALSE(map.load_block({0, 0, 0})) << c.what;  // not generated over either
        }
        Session s(dir);
        // A third session, after the second has closed and saved, finds the very same bytes,
        // damaged as they are. They stay available to anyone who wants to recover something from
        // them.
        EXPECT_EQ(s.game.storage().load_block({0, 0, 0}), c.data) << c.what;
    }
}

}  // namespace
}  // namespace engine
