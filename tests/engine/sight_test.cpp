#include "engine/sight.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/registry.hpp"

namespace engine {
namespace {

NodeBox box_of(const std::string& type, std::vector<Box> fixed = {}) {
    NodeBox b;
    b.type = type;
    b.fixed = std::move(fixed);
    return b;
}

class SightTest : public ::testing::Test {
protected:
    void SetUp() override {
        game.map().set_generator([](IVec3, IVec3) {});
        NodeDef stone;
        stone.name = "test:stone";
        game.registry().register_node(stone);
        NodeDef plant;  // pointable, not walkable, a small box
        plant.name = "test:plant";
        plant.walkable = false;
        plant.drawtype = "plantlike";
        plant.selection_box = box_of("fixed", {Box{-0.25, -0.5, -0.25, 0.25, 0.0, 0.25}});
        game.registry().register_node(plant);
        NodeDef water;
        water.name = "test:water";
        water.walkable = false;
        water.pointable = false;
        water.liquidtype = "source";
        game.registry().register_node(water);
        NodeDef bed;  // reaches one node towards +z (before turning)
        bed.name = "test:bed";
        bed.drawtype = "nodebox";
        bed.paramtype2 = "facedir";
        bed.node_box = box_of("fixed", {Box{-0.5, -0.5, -0.5, 0.5, 0.06, 1.5}});
        game.registry().register_node(bed);
        ASSERT_TRUE(game.map().emerge_area({-16, -16, -16}, {31, 15, 15}));
    }
    void put(IVec3 p, const std::string& name, uint8_t param2 = 0) {
        ASSERT_TRUE(game.map().set_raw(p, MapNode{game.registry().id_of(name), 0, param2}));
    }
    std::vector<RayHit> cast(Vec3 a, Vec3 b, bool objects = true, bool liquids = false) {
        Raycast ray(game, a, b, objects, liquids);
        std::vector<RayHit> hits;
        while (auto h = ray.next()) hits.push_back(*h);
        return hits;
    }

    Game game;
};

TEST_F(SightTest, LineOfSightIsBlockedOnlyByWalkableOrUnloadedNodes) {
    put({3, 0, 0}, "test:plant");
    put({4, 0, 0}, "test:water");
    EXPECT_TRUE(line_of_sight(game, {0, 0, 0}, {8, 0, 0}));
    put({5, 0, 0}, "test:stone");
    put({6, 0, 0}, "test:stone");
    Vec3 blocking;
    EXPECT_FALSE(line_of_sight(game, {0, 0, 0}, {8, 0, 0}, &blocking));
    EXPECT_EQ(blocking, Vec3(5, 0, 0));
    // Seen from the other side the first blocking node is the other one.
    EXPECT_FALSE(line_of_sight(game, {8, 0, 0}, {0, 0, 0}, &blocking));
    EXPECT_EQ(blocking, Vec3(6, 0, 0));
    // Both ends' own nodes count.
    EXPECT_FALSE(line_of_sight(game, {5.2, 0, 0}, {5.2, 3, 0}, &blocking));
    EXPECT_EQ(blocking, Vec3(5, 0, 0));
    EXPECT_FALSE(line_of_sight(game, {5, 3, 0}, {5, 0.4, 0}, &blocking));
    // A node of an unregistered name is solid to sight.
    put({0, 0, 3}, "nowhere:thing");
    EXPECT_FALSE(line_of_sight(game, {0, 0, 0}, {0, 0, 6}, &blocking));
    EXPECT_EQ(blocking, Vec3(0, 0, 3));
    // Unloaded space blocks; a point at the same place sees itself.
    ASSERT_FALSE(game.map().is_block_loaded(Map::block_of({0, 48, 0})));
    EXPECT_FALSE(line_of_sight(game, {0, 0, 0}, {0, 60, 0}, &blocking));
    EXPECT_EQ(blocking, Vec3(0, 48, 0));
    EXPECT_TRUE(line_of_sight(game, {1, 1, 1}, {1, 1, 1}));
}

TEST_F(SightTest, LineOfSightWalksEveryNodeNotSteps) {
    // The segment (0,0,0) -> (3,0,1.2) passes (0,0) (1,0) (1,1) (2,1) (3,1) in x, z. Samples one
    // node apart along it would land in (1,0), (2,1) and (3,1) and miss (1,1).
    put({1, 0, 1}, "test:stone");
    Vec3 blocking;
    EXPECT_FALSE(line_of_sight(game, {0, 0, 0}, {3, 0, 1.2}, &blocking));
    EXPECT_EQ(blocking, Vec3(1, 0, 1));
    // Through an exact corner the node across the x face comes first.
    put({1, 0, 1}, "air");
    put({1, 0, 0}, "test:stone");
    EXPECT_FALSE(line_of_sight(game, {0, 0, 0}, {2, 0, 2}, &blocking));
    EXPECT_EQ(blocking, Vec3(1, 0, 0));
}

TEST_F(SightTest, BadSegmentsSeeNothing) {
    EXPECT_FALSE(line_of_sight(game, {NAN, 0, 0}, {1, 0, 0}));
    EXPECT_FALSE(line_of_sight(game, {0, 0, 0}, {1e9, 0, 0}));
    EXPECT_TRUE(game.log().contains("too long"));
    EXPECT_FALSE(Raycast(game, {0, 0, 0}, {0, INFINITY, 0}).next());
    EXPECT_FALSE(Raycast(game, {0, 0, 0}, {0, 0, 0}).next());
}

TEST_F(SightTest, RaycastMeetsNodesNearestFirst) {
    put({2, 0, 0}, "test:plant");
    put({3, 0, 0}, "test:water");
    put({5, 0, 0}, "test:stone");
    put({6, 0, 0}, "test:stone");
    auto hits = cast({0, -0.2, 0}, {8, -0.2, 0});
    ASSERT_EQ(hits.size(), 3u);
    // The plant by its small box, not its whole cell.
    EXPECT_EQ(hits[0].under, Vec3(2, 0, 0));
    EXPECT_EQ(hits[0].above, Vec3(1, 0, 0));
    EXPECT_NEAR(hits[0].distance, 1.75, 1e-9);
    EXPECT_EQ(hits[0].intersection_normal, Vec3(-1, 0, 0));
    ASSERT_TRUE(hits[0].intersection_point);
    EXPECT_NEAR(hits[0].intersection_point->x, 1.75, 1e-9);
    EXPECT_EQ(hits[1].under, Vec3(5, 0, 0));
    EXPECT_NEAR(hits[1].distance, 4.5, 1e-9);
    EXPECT_EQ(hits[2].under, Vec3(6, 0, 0));
    for (const auto& h : hits) EXPECT_EQ(h.type, PointedThing::Node);
    // Above the plant's box the ray passes it; liquids count when asked for.
    auto high = cast({0, 0.3, 0}, {8, 0.3, 0}, true, true);
    ASSERT_EQ(high.size(), 3u);
    EXPECT_EQ(high[0].under, Vec3(3, 0, 0));
    // Going down onto the stone: the top face, above is the node over it.
    auto down = cast({5, 3, 0}, {5, -3, 0});
    ASSERT_FALSE(down.empty());
    EXPECT_EQ(down[0].under, Vec3(5, 0, 0));
    EXPECT_EQ(down[0].above, Vec3(5, 1, 0));
    EXPECT_EQ(down[0].intersection_normal, Vec3(0, 1, 0));
}

TEST_F(SightTest, RaycastStartingInsideABoxLeavesIt) {
    put({0, 0, 0}, "test:stone");
    put({4, 0, 0}, "test:stone");
    auto hits = cast({0, 0, 0}, {6, 0, 0});
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].under, Vec3(4, 0, 0));
    // Starting exactly on a face going in counts.
    auto on_face = cast({3.5, 0, 0}, {6, 0, 0});
    ASSERT_EQ(on_face.size(), 1u);
    EXPECT_DOUBLE_EQ(on_face[0].distance, 0);
}

TEST_F(SightTest, BoxesReachingIntoNeighboursAreFound) {
    // The bed at (0,0,0) faces +x when turned by facedir 1, reaching over (1,0,0). A ray through
    // (1,0,0) only, low down, hits the bed node; higher up, over its top, nothing.
    put({0, 0, 0}, "test:bed", 1);
    auto low = cast({1, -0.3, -3}, {1, -0.3, 3});
    ASSERT_EQ(low.size(), 1u);
    EXPECT_EQ(low[0].under, Vec3(0, 0, 0));
    EXPECT_EQ(low[0].above, Vec3(0, 0, -1));
    EXPECT_TRUE(cast({1, 0.3, -3}, {1, 0.3, 3}).empty());
    // Unturned the bed reaches over (0,0,1) instead.
    put({0, 0, 0}, "test:bed", 0);
    EXPECT_TRUE(cast({1, -0.3, -3}, {1, -0.3, 3}).empty());
    EXPECT_EQ(cast({-3, -0.3, 1}, {3, -0.3, 1}).size(), 1u);
}

TEST_F(SightTest, NodeBoxesFollowTheirOrientation) {
    NodeDef def;
    def.paramtype2 = "facedir";
    NodeBox slab = box_of("fixed", {Box{-0.5, -0.5, -0.5, 0.5, 0.0, 0.5}});
    // Upside down (axis 5) the bottom slab becomes a top slab.
    EXPECT_EQ(node_boxes(slab, def, 20)[0], (Box{-0.5, 0.0, -0.5, 0.5, 0.5, 0.5}));
    // A box on the +z side goes to +x with facedir 1, like the node's facing.
    NodeBox back = box_of("fixed", {Box{-0.5, -0.5, 0.25, 0.5, 0.5, 0.5}});
    EXPECT_EQ(node_boxes(back, def, 1)[0], (Box{0.25, -0.5, -0.5, 0.5, 0.5, 0.5}));
    // Wall-mounted defaults: floor, ceiling and the wall named by param2.
    NodeDef wall;
    wall.paramtype2 = "wallmounted";
    NodeBox wm = box_of("wallmounted");
    EXPECT_EQ(node_boxes(wm, wall, 1)[0].maxy, -0.4375);
    EXPECT_EQ(node_boxes(wm, wall, 0)[0].miny, 0.4375);
    EXPECT_EQ(node_boxes(wm, wall, 3)[0].maxx, -0.4375);
    EXPECT_EQ(node_boxes(wm, wall, 2)[0].minx, 0.4375);
    EXPECT_EQ(node_boxes(wm, wall, 4)[0].minz, 0.4375);
    EXPECT_EQ(node_boxes(wm, wall, 5)[0].maxz, -0.4375);
    EXPECT_EQ(node_boxes(NodeBox{}, def, 7)[0], Box{});
}

// An entity kind with a chosen selection box, for the object hits.
struct Target : Entity {};

TEST_F(SightTest, RaycastMeetsObjectsInOrderWithNodes) {
    ObjectProperties props;
    props.selectionbox = Box{-0.3, -0.3, -0.3, 0.3, 0.3, 0.3};
    ASSERT_TRUE(game.objects().register_entity("test:target", {props, [] { return std::make_unique<Target>(); }}));
    ObjectProperties ghost = props;
    ghost.pointable = false;
    ASSERT_TRUE(game.objects().register_entity("test:ghost", {ghost, [] { return std::make_unique<Target>(); }}));
    ObjectRef near = game.objects().add_entity({2, 0, 0}, "test:target");
    ObjectRef far = game.objects().add_entity({7, 0, 0}, "test:target");
    game.objects().add_entity({3, 0, 0}, "test:ghost");
    ASSERT_TRUE(near.valid() && far.valid());
    put({5, 0, 0}, "test:stone");

    auto hits = cast({0, 0, 0}, {9, 0, 0});
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].type, PointedThing::Object);
    EXPECT_EQ(hits[0].ref, near);
    EXPECT_NEAR(hits[0].distance, 1.7, 1e-9);
    EXPECT_EQ(hits[1].type, PointedThing::Node);
    EXPECT_EQ(hits[2].ref, far);

    // Without objects, or leaving one out.
    EXPECT_EQ(cast({0, 0, 0}, {9, 0, 0}, false).size(), 1u);
    Raycast ray(game, {0, 0, 0}, {9, 0, 0});
    ray.exclude(near);
    auto first = ray.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type, PointedThing::Node);
    // A removed object is not met.
    far.remove();
    game.objects().flush_removals();
    EXPECT_EQ(cast({6, 0, 0}, {9, 0, 0}).size(), 0u);
}

}  // namespace
}  // namespace engine
