// The node catalogue: rows against the catalogue's tables, drops, the snow and grass actions,
// the apple, saplings, plants, light and liquids in a running world.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/dig.hpp"
#include "engine/light.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "mods/default/fixture.hpp"

namespace default_::test {
namespace {

using engine::Groups;
using engine::Vec3;

// Checks node definitions and behaviour in a running game supplied by the DefaultTest fixture.
// Definition checks look rows up with node_def and compare them with literal tables; behaviour
// checks change the map with set, or act as a player through wield, place_on and dig, then read
// the result back with at. Effects that need time, such as leaf decay, flowing liquid and lava
// damage, are read after game.run has advanced the world. Where one test loops over several cases
// in the map, it spreads them over separate coordinates or overwrites the last case, so that one
// cannot disturb the next. LeafDecayTest repeats its single test for two map generator names.
class CatalogueTest : public DefaultTest {};

// A sample of rows: description, groups (all of them), ground content and the first tile.
TEST_F(CatalogueTest, SampleRowsMatchTheCatalogue) {
    struct Case {
        const char* name;
        const char* description;
        // Compared as a whole, so a group the definition has and the row lacks fails just like a
        // missing or differently rated one.
        Groups groups;
        bool ground;
        // Compared as text: a layered tile such as "default_stone.png^default_mineral_mese.png"
        // must match with its ^ and in the same layer order.
        const char* tile;
    };
    const Case cases[] = {
        {"default:stone", "Stone", {{"cracky", 3}, {"stone", 1}}, true, "default_stone.png"},
        {"default:cobble", "Cobblestone", {{"cracky", 3}, {"stone", 2}}, false, "default_cobble.png"},
        {"default:sandstonebrick", "Sandstone Brick", {{"cracky", 2}}, false, "default_sandstone_brick.png"},
        {"default:obsidian", "Obsidian", {{"cracky", 1}, {"level", 2}}, true, "default_obsidian.png"},
        {"default:dirt_with_snow", "Dirt with Snow", {{"crumbly", 3}, {"spreading_dirt_type", 1}, {"snowy", 1}}, true,
         "default_snow.png"},
        {"default:dirt_with_grass_footsteps", "Dirt with Grass and Footsteps",
         {{"crumbly", 3}, {"soil", 1}, {"not_in_creative_inventory", 1}}, true, "default_grass.png^default_footprint.png"},
        {"default:ice", "Ice", {{"cracky", 3}, {"puts_out_fire", 1}, {"cools_lava", 1}}, false, "default_ice.png"},
        {"default:stone_with_mese", "Mese Ore", {{"cracky", 1}}, true, "default_stone.png^default_mineral_mese.png"},
        {"default:mese", "Mese Block", {{"cracky", 1}, {"level", 2}}, true, "default_mese_block.png"},
        {"default:goldblock", "Gold Block", {{"cracky", 1}}, false, "default_gold_block.png"},
        {"default:diamondblock", "Diamond Block", {{"cracky", 1}, {"level", 3}}, false, "default_diamond_block.png"},
        {"default:coral_orange", "Orange Coral", {{"cracky", 3}}, true, "default_coral_orange.png"},
        {"default:cloud", "Cloud", {{"not_in_creative_inventory", 1}}, false, "default_cloud.png"},
        {"default:pine_tree", "Pine Tree",
         {{"tree", 1}, {"choppy", 3}, {"oddly_breakable_by_hand", 1}, {"flammable", 3}}, false,
         "default_pine_tree_top.png"},
        {"default:acacia_wood", "Acacia Wood Planks",
         {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}, {"wood", 1}}, false, "default_acacia_wood.png"},
        {"default:aspen_sapling", "Aspen Tree Sapling",
         {{"snappy", 2}, {"dig_immediate", 3}, {"flammable", 3}, {"attached_node", 1}, {"sapling", 1}}, true,
         "default_aspen_sapling.png"},
        {"default:junglegrass", "Jungle Grass", {{"snappy", 3}, {"flora", 1}, {"attached_node", 1}, {"flammable", 1}}, true,
         "default_junglegrass.png"},
        {"default:dry_grass_4", "Dry Grass",
         {{"snappy", 3}, {"flammable", 3}, {"flora", 1}, {"attached_node", 1}, {"not_in_creative_inventory", 1}, {"dry_grass", 1}},
         true, "default_dry_grass_4.png"},
        {"default:river_water_flowing", "Flowing River Water",
         {{"water", 3}, {"liquid", 3}, {"puts_out_fire", 1}, {"cools_lava", 1}, {"not_in_creative_inventory", 1}}, false,
         "default_river_water.png"},
        {"default:lava_source", "Lava Source", {{"lava", 3}, {"liquid", 2}, {"igniter", 1}}, false,
         "default_lava_source_animated.png"},
        {"default:mese_post_light", "Mese Post Light", {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}},
         false, "default_mese_post_light_top.png"},
    };
    for (const Case& c : cases) {
        // Adds the node's name to every failure reported in this pass, since the checks below do
        // not print it themselves.
        SCOPED_TRACE(c.name);
        const engine::NodeDef* def = node_def(c.name);
        // ASSERT, not EXPECT: the lines below dereference def. A missing node therefore ends the
        // test and the later rows are not checked.
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->description, c.description);
        EXPECT_EQ(def->groups, c.groups);
        EXPECT_EQ(def->is_ground_content, c.ground);
        // Guards the read of tiles[0], which would be out of bounds for a node without tiles.
        ASSERT_FALSE(def->tiles.empty());
        EXPECT_EQ(def->tiles[0], c.tile);
    }
}

// Spot checks of single fields which the sample table does not cover: shape, param2 handling,
// light level and liquid behaviour.
TEST_F(CatalogueTest, ShapesLightAndLiquidKeys) {
    const engine::NodeDef& snow = *node_def("default:snow");
    EXPECT_EQ(snow.drawtype, "nodebox");
    ASSERT_EQ(snow.node_box.fixed.size(), 1u);
    // The box spans the full width of the node, but in height only -0.5 to -0.25: a layer a
    // quarter of a node thick.
    EXPECT_EQ(snow.node_box.fixed[0], (engine::Box{-0.5, -0.5, -0.5, 0.5, -0.25, 0.5}));
    // Passes only if both flags are set. The snow block below uses || under EXPECT_FALSE, so there
    // both must be clear.
    EXPECT_TRUE(snow.buildable_to && snow.floodable);
    EXPECT_EQ(snow.inventory_image, "default_snowball.png");
    const engine::NodeDef& block = *node_def("default:snowblock");
    EXPECT_FALSE(block.buildable_to || block.floodable);
    EXPECT_EQ(block.drawtype, "normal");

    EXPECT_EQ(node_def("default:stonebrick")->paramtype2, "facedir");
    // place_param2 is optional. An empty one does not compare equal to 0, so this demands an
    // explicit 0, whereas the tree, also "facedir", must leave it unset.
    EXPECT_EQ(node_def("default:stonebrick")->place_param2, 0);
    EXPECT_EQ(node_def("default:tree")->paramtype2, "facedir");
    EXPECT_FALSE(node_def("default:tree")->place_param2.has_value());
    // A key outside the fixed members of NodeDef, read by name through field(); stone must carry
    // it and cobble must not.
    EXPECT_TRUE(node_def("default:stone")->field("legacy_mineral").truthy());
    EXPECT_FALSE(node_def("default:cobble")->field("legacy_mineral").truthy());

    EXPECT_EQ(node_def("default:mese")->light_source, 3);
    // Written against the engine's constant, so the expectation follows if the maximum changes;
    // the 3 of default:mese is an absolute level.
    EXPECT_EQ(node_def("default:meselamp")->light_source, engine::Lighting::kMaxLight);
    EXPECT_EQ(node_def("default:mese_post_light")->light_source, engine::Lighting::kMaxLight);
    EXPECT_EQ(node_def("default:lava_flowing")->light_source, engine::Lighting::kMaxLight - 1);
    EXPECT_EQ(node_def("default:lava_source")->damage_per_second, 8);

    const engine::NodeDef& river = *node_def("default:river_water_source");
    EXPECT_EQ(river.liquid_range, 2);
    EXPECT_FALSE(river.liquid_renewable);
    // Source and flowing form are tied by name, so renaming the flowing node means changing this
    // key on the source too.
    EXPECT_EQ(river.liquid_alternative_flowing, "default:river_water_flowing");
    const engine::NodeDef& water = *node_def("default:water_source");
    // A default-constructed NodeDef supplies the expected range: water must leave the engine's
    // default alone, whatever its value, while river water sets 2.
    EXPECT_EQ(water.liquid_range, engine::NodeDef{}.liquid_range);
    EXPECT_TRUE(water.liquid_renewable);
    EXPECT_FALSE(node_def("default:lava_source")->liquid_renewable);
    EXPECT_EQ(node_def("default:lava_source")->liquid_viscosity, 7);
    // All three flags must be clear; one set flag makes the || true and fails the check.
    EXPECT_FALSE(water.pointable || water.diggable || water.walkable);
}

// Every node of the catalogue (chests, signs, ladders and fences included), the craft items, and
// the tools with the key; and the only hidden nodes of the mineral half.
TEST_F(CatalogueTest, CatalogueSizes) {
    // Registered under the package's names by the stand-in furnace and torch, not the catalogue.
    const std::set<std::string> stand_ins = {"default:torch", "default:furnace", "default:furnace_active"};
    // One pass over the whole registry sorts the items by type. The totals below are exact, so
    // adding or removing a catalogue item means changing the matching number.
    int nodes = 0, craftitems = 0, tools = 0;
    for (const engine::ItemDef* def : game.registry().items()) {
        if (def->name.rfind("default:", 0) != 0 || stand_ins.count(def->name)) continue;
        if (def->type == engine::ItemType::Node) ++nodes;
        if (def->type == engine::ItemType::Craft) ++craftitems;
        if (def->type == engine::ItemType::Tool) ++tools;
    }
    EXPECT_EQ(nodes, 120);
    EXPECT_EQ(craftitems, 22);
    EXPECT_EQ(tools, 25);

    // The expected exceptions among the names in the list below; a newly hidden mineral node has
    // to be added to both.
    const std::set<std::string> mineral_hidden = {"default:dirt_with_grass_footsteps", "default:cloud"};
    const std::vector<std::string> mineral = {
        "default:stone", "default:cobble", "default:obsidian_block", "default:dirt", "default:snow",
        "default:ice", "default:stone_with_coal", "default:diamondblock", "default:coral_brown",
        "default:glass", "default:meselamp", "default:mese_post_light", "default:dirt_with_grass_footsteps",
        "default:cloud"};
    // Compares two booleans, so it fails in both directions: a hidden node missing from the set,
    // and a node in the set which is not hidden. For default:stone both sides are false, for
    // default:cloud both are true.
    for (const auto& name : mineral)
        EXPECT_EQ(node_def(name)->group("not_in_creative_inventory") == 1, mineral_hidden.count(name) == 1) << name;
}

// Each node maps to its complete drop list as item strings. A single item is written as the bare
// name, four lumps as "default:clay_lump 4", and an empty list means that the node drops nothing.
TEST_F(CatalogueTest, FixedDrops) {
    const std::map<std::string, std::vector<std::string>> cases = {
        {"default:stone", {"default:cobble"}},
        {"default:desert_stone", {"default:desert_cobble"}},
        {"default:cobble", {"default:cobble"}},
        {"default:dirt_with_grass", {"default:dirt"}},
        {"default:dirt_with_grass_footsteps", {"default:dirt"}},
        {"default:dirt_with_dry_grass", {"default:dirt"}},
        {"default:dirt_with_snow", {"default:dirt"}},
        {"default:dirt_with_rainforest_litter", {"default:dirt"}},
        {"default:clay", {"default:clay_lump 4"}},
        {"default:stone_with_coal", {"default:coal_lump"}},
        {"default:stone_with_iron", {"default:iron_lump"}},
        {"default:stone_with_copper", {"default:copper_lump"}},
        {"default:stone_with_tin", {"default:tin_lump"}},
        {"default:stone_with_gold", {"default:gold_lump"}},
        {"default:stone_with_mese", {"default:mese_crystal"}},
        {"default:stone_with_diamond", {"default:diamond"}},
        {"default:coral_brown", {"default:coral_skeleton"}},
        {"default:coral_orange", {"default:coral_skeleton"}},
        {"default:grass_4", {"default:grass_1"}},
        {"default:dry_grass_2", {"default:dry_grass_1"}},
        {"default:water_source", {}},
        {"default:lava_flowing", {}},
    };
    // The lists are compared whole, so an additional drop or a different order fails as well. No
    // node is set in the map: the drops are asked for by node name.
    for (const auto& [node, want] : cases) {
        std::vector<std::string> got;
        for (const auto& s : game.interact().get_node_drops(engine::Node{node, 0, 0}, ""))
            got.push_back(s.to_string());
        EXPECT_EQ(got, want) << node;
    }
}

// Drop tables of one item: the rare entry about one time in `rarity`, never both.
TEST_F(CatalogueTest, DropTablesGiveExactlyOneItem) {
    struct Case {
        const char* node;
        const char* rare;
        // The rare item is expected once in this many digs; in all other digs the node must drop
        // itself.
        int rarity;
    };
    const Case cases[] = {
        {"default:gravel", "default:flint", 16},
        {"default:leaves", "default:sapling", 20},
        {"default:pine_needles", "default:pine_sapling", 20},
        {"default:bush_leaves", "default:bush_sapling", 5},
        {"default:acacia_bush_leaves", "default:acacia_bush_sapling", 5},
    };
    // Large enough for the 30 % tolerance to hold despite chance. Leaves expect 4000 / 20 = 200
    // saplings with a standard deviation near 14, so the margin of 60 is over four deviations.
    // With 400 digs it would be 6 against a deviation of about 4.4, and the test would often fail.
    constexpr int kDigs = 4000;
    for (const Case& c : cases) {
        int rare = 0;
        for (int i = 0; i < kDigs; ++i) {
            auto drops = game.interact().get_node_drops(engine::Node{c.node, 0, 0}, "");
            // Exactly one stack per dig: this rules out both an empty result and the rare item
            // coming together with the node, and it makes drops[0] valid.
            ASSERT_EQ(drops.size(), 1u) << c.node;
            EXPECT_EQ(drops[0].count, 1);
            if (drops[0].name == c.rare)
                ++rare;
            else
                EXPECT_EQ(drops[0].name, c.node);
        }
        const double expected = double(kDigs) / c.rarity;
        // For gravel: 4000 / 16 = 250 flints expected, with anything from 175 to 325 accepted.
        EXPECT_NEAR(rare, expected, expected * 0.3) << c.node;
    }
}

// The map gives, for each ground node, what it must be once snow lies on it. Only
// default:dirt_with_grass changes; the other rows guard against converting too much, dry grass and
// rainforest litter included.
TEST_F(CatalogueTest, SnowTurnsOnlyGrassBelowIntoSnowyDirt) {
    const std::map<std::string, std::string> below = {
        {"default:dirt_with_grass", "default:dirt_with_snow"},
        {"default:dirt_with_dry_grass", "default:dirt_with_dry_grass"},
        {"default:dirt_with_rainforest_litter", "default:dirt_with_rainforest_litter"},
        {"default:stone", "default:stone"},
        {"air", "air"},
    };
    int x = -10;
    for (const char* snow : {"default:snow", "default:snowblock"}) {
        for (const auto& [ground, after] : below) {
            // Two kinds of snow over five grounds use ten columns, x from -10 to -1, so no pair
            // sees what an earlier one left. The ground is set first because the conversion
            // happens when snow arrives above it.
            const Vec3 p(x++, 5, 3);
            set(p, ground);
            set(p + Vec3(0, 1, 0), snow);
            EXPECT_EQ(at(p), after) << snow << " on " << ground;
        }
    }
}

TEST_F(CatalogueTest, PlacedNodeReplacesSnowLayerButNotSnowBlock) {
    engine::Player& ann = player();
    set({2, 1, 2}, "default:snow");
    // Two pieces of dirt, one for each of the two placements in this test.
    wield(ann, engine::ItemStack("default:dirt 2"));
    place_on(ann, {2, 1, 2});  // pointing at the snow: it gives way
    EXPECT_EQ(at({2, 1, 2}), "default:dirt");
    // Air above shows that the dirt took the snow's own place and was not stacked on it.
    EXPECT_EQ(at({2, 2, 2}), "air");

    set({4, 1, 2}, "default:snowblock");
    place_on(ann, {4, 1, 2});  // goes on top
    EXPECT_EQ(at({4, 1, 2}), "default:snowblock");
    // The opposite outcome: the snow block is not buildable_to, so the dirt lands in the node
    // above the one pointed at.
    EXPECT_EQ(at({4, 2, 2}), "default:dirt");
}

// Places sixty pieces of stage 1 of each family and checks after every placement which stage
// appeared, what is still held and how many are left. The held item must stay stage 1 even when
// another stage was placed.
TEST_F(CatalogueTest, GrassPlacesARandomStageAndCountsRight) {
    engine::Player& ann = player();
    for (const std::string family : {"default:grass_", "default:dry_grass_"}) {
        SCOPED_TRACE(family);
        std::set<std::string> stages;
        int count = 60;
        wield(ann, engine::ItemStack(family + "1 60"));
        for (int i = 0; i < 60; ++i) {
            // Sixty separate spots in three rows of twenty: x runs from -10 to 9, z from -8 to -6
            // for grass and from 4 to 6 for dry grass. For i = 25 in the grass family that gives x
            // = -5, z = -7.
            const Vec3 ground(i % 20 - 10, kGround, i / 20 + (family == "default:grass_" ? -8 : 4));
            place_on(ann, ground);
            const std::string placed = at(ground + Vec3(0, 1, 0));
            // Any stage of the family is fine here; which stages turned up is judged after the
            // loop.
            ASSERT_EQ(placed.rfind(family, 0), 0u) << placed;
            stages.insert(placed);
            --count;
            // After the last placement the stack is empty and no longer carries this name, so the
            // name is checked only while something is left.
            if (count > 0) {
                ASSERT_EQ(ann.get_wielded_item().name, family + "1");
            }
            ASSERT_EQ(ann.get_wielded_item().count, count);
        }
        // All five stages must have turned up. If they are equally likely, sixty draws miss one in
        // fewer than one run in 100,000.
        EXPECT_EQ(stages.size(), 5u);
        EXPECT_TRUE(ann.get_wielded_item().empty());

        // A target that is not free: the held count stays.
        wield(ann, engine::ItemStack(family + "1 3"));
        set({12, 1, 12}, "default:stone");
        set({12, 2, 12}, "default:stone");
        // Both the node pointed at and the one above it are stone, so there is no room. The count
        // must then stay at 3, although a successful placement takes one.
        game.interact().place_item(ann, engine::PointedThing::node({12, 1, 12}, {12, 2, 12}));
        EXPECT_EQ(ann.get_wielded_item().to_string(), family + "1 3");
        EXPECT_EQ(at({12, 2, 12}), "default:stone");
    }
}

TEST_F(CatalogueTest, PlacedAppleIsMarkedAndEatingHeals) {
    engine::Player& ann = player();
    // One apple is for placing and the other for eating, which is why the stack has to be empty at
    // the end.
    wield(ann, engine::ItemStack("default:apple 2"));
    place_on(ann, {3, kGround, 3});
    EXPECT_EQ(at({3, 1, 3}), "default:apple");
    // A player's placement writes param2 = 1, while the apple put there with set keeps 0. That
    // difference is how the two can be told apart later.
    EXPECT_EQ(game.map().get_node({3, 1, 3}).param2, 1);
    set({4, 1, 3}, "default:apple");  // as a tree grows it
    EXPECT_EQ(game.map().get_node({4, 1, 3}).param2, 0);

    // Starts low enough for the gain to show: one apple heals 2, from 10 to 12.
    ann.set_hp(10);
    game.interact().use_item(ann, engine::PointedThing::nothing());
    EXPECT_EQ(ann.get_hp(), 12);
    EXPECT_TRUE(ann.get_wielded_item().empty());
}

// Gives the shortest and longest timeout for each sapling, in seconds. The bushes wait half as
// long as the trees.
TEST_F(CatalogueTest, SaplingTimerStartsInItsRange) {
    const std::map<std::string, std::pair<int, int>> cases = {
        {"default:sapling", {2400, 4800}},        {"default:junglesapling", {2400, 4800}},
        {"default:pine_sapling", {2400, 4800}},   {"default:acacia_sapling", {2400, 4800}},
        {"default:aspen_sapling", {2400, 4800}},  {"default:bush_sapling", {1200, 2400}},
        {"default:acacia_bush_sapling", {1200, 2400}},
    };
    for (const auto& [sapling, range] : cases) {
        std::set<double> seen;
        for (int i = 0; i < 20; ++i) {
            // Twenty spots along x, reused by the next kind of sapling. Each set replaces the
            // former sapling and must leave a started timer with a timeout in the new range.
            const Vec3 p(i - 10, 1, 8);
            set(p, sapling);
            // The timer has to run as soon as the node exists: set involves no player, so it
            // cannot depend on a placement callback.
            engine::NodeTimer timer = game.map().get_timer(p);
            ASSERT_TRUE(timer.is_started()) << sapling;
            const double t = timer.get_timeout();
            EXPECT_GE(t, range.first) << sapling;
            EXPECT_LE(t, range.second) << sapling;
            // True only for whole seconds: 2500.5 would be cut to 2500 and differ.
            EXPECT_EQ(t, double(int(t))) << sapling;
            seen.insert(t);
        }
        // A fixed timeout would give one distinct value. With well over a thousand whole seconds
        // to draw from, twenty draws seldom repeat, so more than ten is an easy bound.
        EXPECT_GT(seen.size(), 10u) << sapling << ": the timeout is drawn at random";
    }
}

// Goes through the registry instead of a list of names, so a plantlike node added to the catalogue
// later is covered too and must not be walkable.
TEST_F(CatalogueTest, OnlyBushStemsOfThePlantDrawnNodesAreWalkable) {
    for (const engine::NodeDef* def : game.registry().nodes()) {
        if (def->name.rfind("default:", 0) != 0 || def->drawtype != "plantlike") continue;
        const bool stem = def->name == "default:bush_stem" || def->name == "default:acacia_bush_stem";
        // An equality of booleans: the two stems must be walkable and every other plantlike node
        // must not.
        EXPECT_EQ(def->walkable, stem) << def->name;
    }
    EXPECT_EQ(node_def("default:bush_stem")->visual_scale, 1.41);
}

TEST_F(CatalogueTest, DiggingPapyrusDigsTheColumnAbove) {
    engine::Player& ann = player();
    // The cast is needed because braces refuse the narrowing conversion from an int variable to
    // double.
    for (int y = 1; y <= 3; ++y) set({5, double(y), 5}, "default:papyrus");
    // Only the lowest piece is dug by hand; the two above must follow, and their items must reach
    // the same player, making three in all.
    ASSERT_TRUE(dig(ann, {5, 1, 5}));
    for (int y = 1; y <= 3; ++y) EXPECT_EQ(at({5, double(y), 5}), "air") << y;
    EXPECT_TRUE(ann.inventory().contains_item("main", engine::ItemStack("default:papyrus 3")));
}

TEST_F(CatalogueTest, NoToolDigsTheCloud) {
    const engine::NodeDef& cloud = *node_def("default:cloud");
    // The hand is checked on its own, through the interaction code; the loop then covers each
    // registered item that has tool capabilities. The cloud's groups hold no digging group for any
    // of them to match.
    EXPECT_FALSE(engine::get_dig_params(cloud.groups, game.interact().hand_capabilities()).diggable);
    for (const engine::ItemDef* def : game.registry().items())
        if (def->tool_capabilities) {
            EXPECT_FALSE(engine::get_dig_params(cloud.groups, *def->tool_capabilities).diggable) << def->name;
        }
}

// Light sources deep in stone, away from the sun: their own level one node away, less one.
TEST_F(CatalogueTest, LightSourcesLightTheirNeighbours) {
    // The values are the sources' own levels; the neighbour is expected to read one less, so 2
    // beside default:mese.
    const std::map<std::string, int> cases = {
        {"default:mese", 3},
        {"default:meselamp", engine::Lighting::kMaxLight},
        {"default:mese_post_light", engine::Lighting::kMaxLight},
        {"default:lava_source", engine::Lighting::kMaxLight - 1},
    };
    // Midnight, so that daylight adds nothing to the levels read below.
    game.set_time_of_day(0);
    int x = -20;
    for (const auto& [source, level] : cases) {
        const Vec3 p(x, -20, 0), next(x + 1, -20, 0);
        // Each source gets its own pocket six nodes from the last, with stone between them, so the
        // light of one does not reach the neighbour of another.
        x += 6;
        set(next, "air");
        set(p, source);
        // Read without a game.run in between, so the lava has had no simulated time to flow into
        // the gap.
        EXPECT_EQ(game.lighting().get_node_light(next), level - 1) << source;
    }
}

TEST_F(CatalogueTest, RiverWaterFlowsTwoNodesAndMakesNoSources) {
    // Troughs one node wide: river water at z = 0, water at z = 3, each with two sources two
    // apart, so the cell between them has two source neighbours.
    for (int x = -2; x <= 12; ++x)
        for (int z = -1; z <= 4; ++z) set({double(x), 1, double(z)}, z == 0 || z == 3 ? "air" : "default:stone");
    // Sources at x = 0 and x = 2 in both troughs, so that the two liquids differ by their
    // definitions alone.
    for (double x : {0.0, 2.0}) {
        set({x, 1, 0}, "default:river_water_source");
        set({x, 1, 3}, "default:water_source");
    }
    game.run(12);
    // The cell between the two sources. It stays flowing because river water does not renew,
    // whereas the same cell of the water trough becomes a source.
    EXPECT_EQ(at({1, 1, 0}), "default:river_water_flowing");
    EXPECT_EQ(at({3, 1, 0}), "default:river_water_flowing");
    // The range counts from the nearer source at x = 2: x = 3 and x = 4 are one and two nodes away
    // and get wet, x = 5 is the third and stays dry.
    EXPECT_EQ(at({4, 1, 0}), "default:river_water_flowing");
    EXPECT_EQ(at({5, 1, 0}), "air");

    EXPECT_EQ(at({1, 1, 3}), "default:water_source") << "water renews";
    // Five nodes from the source at x = 2, well past the two which river water manages.
    EXPECT_EQ(at({7, 1, 3}), "default:water_flowing") << "water keeps the default range";
}

TEST_F(CatalogueTest, StandingInLavaCostsEightHealthASecond) {
    engine::Player& ann = player();
    // Nodes are centred on whole coordinates, so half a node above kGround is the top of the
    // ground and the player's feet are inside the lava at y = 1.
    ann.set_pos({6, kGround + 0.5, 6});
    set({6, 1, 6}, "default:lava_source");
    ann.set_hp(20);
    // Long enough for one full second of damage but not for two: 20 - 8 = 12, while a second hit
    // would leave 4.
    game.run(1.5);
    EXPECT_EQ(ann.get_hp(), 12);
}

// Leaves two from the dug trunk and three from another trunk of their kind: they stay where the
// radius is 3 and decay where it is 2. The apple tree's radius and the jungle tree's swap in a
// world whose map generator is called "v6".
class LeafDecayTest : public DefaultTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The parameter of this run becomes the map generator's name in the settings; the test derives
    // the expected radius from the same parameter, so the two cannot drift apart.
    void configure() override { game.settings().set("mg_name", GetParam()); }
};

TEST_P(LeafDecayTest, RadiusFollowsTheMapGenerator) {
    const bool v6 = std::string(GetParam()) == "v6";
    struct Case {
        const char* trunk;
        const char* leaves;
        // Expected decay radius, first for any generator name other than "v6", then for "v6".
        int radius, radius_v6;
    };
    const Case cases[] = {
        {"default:tree", "default:leaves", 3, 2},
        {"default:tree", "default:apple", 3, 2},
        {"default:jungletree", "default:jungleleaves", 2, 3},
        {"default:pine_tree", "default:pine_needles", 2, 3},
        {"default:aspen_tree", "default:aspen_leaves", 3, 3},
        {"default:acacia_tree", "default:acacia_leaves", 2, 2},
    };
    engine::Player& ann = player();
    // Rows are four nodes apart, beyond the largest radius of 3. The first two rows share a kind
    // of trunk, so closer rows could keep each other's leaves alive.
    double z = -12;
    for (const Case& c : cases) {
        set({0, 5, z}, c.trunk);
        set({2, 5, z}, c.leaves);
        set({5, 5, z}, c.trunk);
        // Digging the near trunk sets off the decay; the trunk at x = 5 stays as the only possible
        // support, three nodes from the leaves.
        ASSERT_TRUE(dig(ann, {0, 5, z})) << c.trunk;
        z += 4;
    }
    // All rows are dug first and then share one wait, which gives the leaves time to decay.
    game.run(15);
    // The second pass starts again at the first row and must step z exactly as the first pass did,
    // or it would read the wrong rows.
    z = -12;
    for (const Case& c : cases) {
        // The remaining trunk is three nodes away, so a radius of 3 still finds it and 2 does not.
        // Jungle leaves turn to air under "terrain" and stay under "v6"; aspen leaves stay and
        // acacia leaves go under both.
        const bool stays = (v6 ? c.radius_v6 : c.radius) >= 3;
        EXPECT_EQ(at({2, 5, z}), stays ? c.leaves : "air") << c.leaves << " with mg_name " << GetParam();
        z += 4;
    }
}

// Runs the test once per name. "terrain" takes the first radius column, as does any name but "v6".
INSTANTIATE_TEST_SUITE_P(MapGenerators, LeafDecayTest, ::testing::Values("terrain", "v6"));

}  // namespace
}  // namespace default_::test
