/*
 * Follows nodes of the falling_node group from the map into a falling entity and back into the
 * map, or into an item where they cannot be placed. The fixture registers a handful of node kinds,
 * loads an area and lays a stone floor, so that a test only has to set nodes and advance the game.
 * Results are read back as node names, metadata and numbers of objects per kind. Nodes written
 * through the map's normal setter start a fall by themselves, while raw writes leave it to an
 * explicit check.
 */
#include "engine/falling.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/entity.hpp"
#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/registry.hpp"

namespace engine {
namespace {

// Minimal entity registered under the name that dropped nodes use, so that the tests can count the
// items. It keeps its activation text as the item string, and field answers any other name with an
// empty Value.
class Item : public Entity {
public:
    void on_activate(const std::string& staticdata, double) override { itemstring = staticdata; }
    Value field(std::string_view name) const override { return name == "itemstring" ? Value(itemstring) : Value(); }
    std::string itemstring;
};

// A stone floor at y = 0 over a loaded patch, sand and a few nodes to fall on.
class FallingTest : public ::testing::Test {
protected:
    // Order matters: the node kinds must be registered and the area loaded before the floor is
    // set. The floor spans -8 to 8 on x and z, and the columns used by the tests stay inside it.
    void SetUp() override {
        node("t:stone", [](NodeDef&) {});
        node("t:sand", [](NodeDef& d) { d.groups = {{"falling_node", 1}}; });
        // Not walkable, so sand falls into it, but not buildable_to either, so sand cannot take
        // its place. This pair of properties is what turns a landing node into an item.
        node("t:torch", [](NodeDef& d) {
            d.walkable = false;
            d.paramtype = "light";
        });
        node("t:snow", [](NodeDef& d) { d.buildable_to = true; });
        EntityKind item;
        item.make = [] { return std::make_unique<Item>(); };
        game.objects().register_entity("__builtin:item", item);
        ASSERT_TRUE(game.map().emerge_area({-16, -16, -16}, {15, 15, 15}));
        for (int z = -8; z <= 8; ++z)
            for (int x = -8; x <= 8; ++x) set({x, 0, z}, "t:stone");
    }
    void node(const std::string& name, const std::function<void(NodeDef&)>& edit) {
        NodeDef d;
        d.name = name;
        edit(d);
        game.registry().register_node(d);
    }
    // ASSERT_TRUE returns only from this helper. A failed set marks the test as failed, but the
    // calling test goes on.
    void set(IVec3 p, const std::string& name) { ASSERT_TRUE(game.map().set_node(to_vec(p), {name})); }
    std::string name(IVec3 p) { return game.map().get_node(to_vec(p)).name; }
    // A kind with no live objects reads as 0, which the tests rely on after a landing.
    int count(const std::string& kind) { return game.objects().count_by_kind()[kind]; }

    Game game{GameOptions{{}, engine::default_game_dir(), 5}};
};

TEST_F(FallingTest, SandInTheAirFallsAndLandsWithItsMetadata) {
    set({0, 5, 0}, "t:sand");
    game.map().get_meta({0, 5, 0})->set_string("owner", "ann");
    EXPECT_EQ(name({0, 5, 0}), "t:sand");  // checked once its construct has run, at the next step
    game.step();
    EXPECT_EQ(name({0, 5, 0}), "air");
    EXPECT_EQ(count(Falling::kEntityName), 1);
    game.run(2.0);
    EXPECT_EQ(count(Falling::kEntityName), 0);
    EXPECT_EQ(name({0, 1, 0}), "t:sand");
    // The metadata was set at y = 5 and must have travelled with the entity to y = 1.
    ASSERT_NE(game.map().find_meta({0, 1, 0}), nullptr);
    EXPECT_EQ(game.map().find_meta({0, 1, 0})->get_string("owner"), "ann");
    EXPECT_EQ(game.falling().fallen(), 1u);
    EXPECT_EQ(game.falling().landed(), 1u);
}

TEST_F(FallingTest, CheckForFallingLooksAtWhatIsBelow) {
    struct Case {
        const char* node;
        const char* below;  // nullptr: nothing set (the stone floor)
        bool falls;
    } cases[] = {
        {"t:sand", nullptr, false}, {"t:sand", "air", true},     {"t:sand", "t:torch", true},
        {"t:sand", "t:snow", true}, {"t:stone", "air", false},
    };
    // Five cases, 3 apart, put the columns at x = -6, -3, 0, 3 and 6, so that no case touches
    // another's nodes.
    int x = -6;
    for (const auto& c : cases) {
        IVec3 below{x, 1, 0};
        if (c.below) set(below, c.below);
        // Set without the map's listeners, so only the explicit check decides.
        ASSERT_TRUE(game.map().set_raw(below + IVec3{0, 1, 0}, {*game.registry().find_id(c.node), 0, 0}));
        // The tested node sits at y = 2 while the floor is at y = 0, so without this stone at y =
        // 1 it would hang over air.
        if (!c.below) {
            ASSERT_TRUE(game.map().set_raw(below, {*game.registry().find_id("t:stone"), 0, 0}));
        }
        EXPECT_EQ(game.falling().check_for_falling(to_vec(below + IVec3{0, 1, 0})), c.falls) << c.node << " on "
                                                                                           << (c.below ? c.below : "stone");
        x += 3;
    }
    // Nothing known below: it stays. (The map loads whole generated chunks: find their bottom.)
    int bottom = 0;
    while (bottom > -200 && game.map().get_raw({0, bottom - 1, 0}).content != CONTENT_IGNORE) --bottom;
    // The loop stopped at the lowest node whose lower neighbour is CONTENT_IGNORE, so this sand
    // has unknown ground beneath it. Unknown must not count as empty, or sand would drop out of
    // the loaded part of the map.
    ASSERT_TRUE(game.map().set_raw({0, bottom, 0}, {*game.registry().find_id("t:sand"), 0, 0}));
    EXPECT_FALSE(game.falling().check_for_falling({0, double(bottom), 0}));
}

TEST_F(FallingTest, TakingAwayTheSupportDropsTheWholeColumn) {
    set({3, 1, 3}, "t:stone");
    // Built from the bottom up so that each sand node has support when it is set. The check after
    // the step proves that nothing fell early.
    for (int y = 2; y <= 4; ++y) set({3, y, 3}, "t:sand");
    game.step();
    ASSERT_EQ(count(Falling::kEntityName), 0);
    set({3, 1, 3}, "air");
    EXPECT_EQ(count(Falling::kEntityName), 3);  // at once, not at the next step
    game.run(3.0);
    EXPECT_EQ(count(Falling::kEntityName), 0);
    // The three nodes move down by one, from y = 2..4 to y = 1..3, without merging or turning into
    // items.
    for (int y = 1; y <= 3; ++y) EXPECT_EQ(name({3, y, 3}), "t:sand") << y;
    EXPECT_EQ(name({3, 4, 3}), "air");
}

TEST_F(FallingTest, WhereALandingNodeGoes) {
    struct Case {
        const char* on_floor;
        const char* at_floor;     // the node at y = 1 afterwards
        const char* above_floor;  // and at y = 2
        int items;
    } cases[] = {
        {"t:snow", "t:sand", "air", 0},     // a walkable buildable node is replaced
        {"t:torch", "t:torch", "air", 1},   // it fell into a node it cannot replace: an item
        {"t:stone", "t:stone", "t:sand", 0},
    };
    int x = -6;
    for (const auto& c : cases) {
        set({x, 1, 0}, c.on_floor);
        set({x, 6, 0}, "t:sand");
        x += 4;
    }
    // All three columns fall in the same run, and the loop below walks the same x values again to
    // read them.
    game.run(3.0);
    x = -6;
    int items = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(name({x, 1, 0}), c.at_floor) << c.on_floor;
        EXPECT_EQ(name({x, 2, 0}), c.above_floor) << c.on_floor;
        items += c.items;
        x += 4;
    }
    // Objects are counted over the whole game, not per column, so the expected items are summed
    // first: 0 + 1 + 0.
    EXPECT_EQ(count("__builtin:item"), items);
    EXPECT_EQ(count(Falling::kEntityName), 0);
}

TEST_F(FallingTest, CarriedNodeTextsRoundTripAndBadOnesAreRefused) {
    // The quotes and the line break would end a string early if the serialised form did not escape
    // them.
    FallingNodeData d{Node{"t:sand", 0, 3}, {{"owner", "ann"}, {"text", "a \"quoted\"\nline"}}};
    auto back = FallingNodeData::deserialize(d.serialize());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->node, d.node);
    EXPECT_EQ(back->meta, d.meta);
    // Covers text that is empty, does not parse, lacks a name, has a name that is not a string, or
    // calls a function instead of giving a table.
    for (const char* bad : {"", "garbage", "return {}", "return {name = 5}", "return os.exit()"})
        EXPECT_FALSE(FallingNodeData::deserialize(bad)) << bad;

    // The same bad text now arrives as static data: activation refuses it, so no entity is left
    // behind without a node.
    ObjectRef obj = game.objects().add_entity({0, 5, 0}, Falling::kEntityName, "return {name = 5}");
    EXPECT_FALSE(obj.valid());
    EXPECT_TRUE(game.log().contains("falling node without a readable node"));
}

TEST_F(FallingTest, AFallingNodeSavedMidAirLandsAfterItComesBack) {
    set({0, 10, 0}, "t:sand");
    game.step();
    ASSERT_EQ(count(Falling::kEntityName), 1);
    // The box reaches up to y = 12, so it still holds the entity that began at y = 10 one step
    // ago. The returned 1 is the number of objects put away.
    EXPECT_EQ(game.objects().unload_area({-2, 0, -2}, {2, 12, 2}), 1u);
    EXPECT_EQ(count(Falling::kEntityName), 0);
    EXPECT_EQ(game.objects().reload_area({-2, 0, -2}, {2, 12, 2}), 1u);
    game.run(3.0);
    EXPECT_EQ(name({0, 1, 0}), "t:sand");
}

}  // namespace
}  // namespace engine
