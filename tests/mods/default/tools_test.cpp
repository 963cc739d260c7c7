// The hand and the tools: rows against the tool table, dig times and levels on catalogue nodes,
// wear in real digging.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/dig.hpp"
#include "engine/effects.hpp"
#include "mods/default/fixture.hpp"

namespace default_::test {
namespace {

using engine::Vec3;

// Checks tool definitions against tables of expected values, then what those values mean when a
// node is dug. dig_time joins the two sides: it hands the groups of a node and the capabilities of
// a tool to engine::get_dig_params and reduces the answer to one number. An empty tool name stands
// for the hand throughout. The wear test goes through real digging by a player instead, and reads
// the result from the wielded stack, the inventory and the sound journal.
class ToolsTest : public DefaultTest {
protected:
    // Call this just for registered items that have capabilities, since the result refers into the
    // item's definition. The key, for one, has none.
    const engine::ToolCapabilities& caps(const std::string& tool) {
        const engine::ItemDef* def = item_def(tool);
        EXPECT_NE(def, nullptr) << tool;
        EXPECT_TRUE(def && def->tool_capabilities) << tool;
        return *def->tool_capabilities;
    }
    // Seconds the tool takes to dig the node, or -1 when it cannot.
    double dig_time(const std::string& tool, const std::string& node) {
        // The hand's values come from the interaction code rather than from an item definition, as
        // in the test of the hand below.
        const engine::ToolCapabilities c = tool.empty() ? game.interact().hand_capabilities() : caps(tool);
        engine::DigParams p = engine::get_dig_params(node_def(node)->groups, c);
        return p.diggable ? p.time : -1;
    }
};

// The same value dig_time returns for a node that cannot be dug, so table and result can be
// compared directly. No real time is negative.
constexpr double NA = -1;

TEST_F(ToolsTest, SampleRowsMatchTheTable) {
    struct Case {
        const char* name;
        const char* description;
        const char* image;
        const char* wield_image;
        const char* group;
        double interval;
        int drop_level;
        // Indexed by group rating less one: times[0] is for rating 1, times[2] for rating 3.
        double times[3];
        int uses, maxlevel, fleshy;
    };
    const Case cases[] = {
        {"default:pick_wood", "Wooden Pickaxe", "default_tool_woodpick.png", "", "cracky", 1.2, 0, {NA, NA, 1.60}, 10, 1, 2},
        {"default:pick_stone", "Stone Pickaxe", "default_tool_stonepick.png", "", "cracky", 1.3, 0, {NA, 2.0, 1.00}, 20, 1, 3},
        {"default:pick_mese", "Mese Pickaxe", "default_tool_mesepick.png", "", "cracky", 0.9, 3, {2.4, 1.2, 0.60}, 20, 3, 5},
        {"default:shovel_steel", "Steel Shovel", "default_tool_steelshovel.png", "default_tool_steelshovel.png^[transformR90",
         "crumbly", 1.1, 1, {1.50, 0.90, 0.40}, 30, 2, 3},
        {"default:shovel_diamond", "Diamond Shovel", "default_tool_diamondshovel.png",
         "default_tool_diamondshovel.png^[transformR90", "crumbly", 1.0, 1, {1.10, 0.50, 0.30}, 30, 3, 4},
        {"default:axe_wood", "Wooden Axe", "default_tool_woodaxe.png", "", "choppy", 1.0, 0, {NA, 3.00, 1.60}, 10, 1, 2},
        {"default:axe_diamond", "Diamond Axe", "default_tool_diamondaxe.png", "", "choppy", 0.9, 1, {2.10, 0.90, 0.50}, 30, 2, 7},
        {"default:sword_stone", "Stone Sword", "default_tool_stonesword.png", "", "snappy", 1.2, 0, {NA, 1.4, 0.40}, 20, 1, 4},
        {"default:sword_bronze", "Bronze Sword", "default_tool_bronzesword.png", "", "snappy", 0.8, 1, {2.5, 1.20, 0.35}, 40, 2, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const engine::ItemDef* def = item_def(c.name);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->type, engine::ItemType::Tool);
        EXPECT_EQ(def->description, c.description);
        EXPECT_EQ(def->inventory_image, c.image);
        EXPECT_EQ(def->wield_image, c.wield_image);
        EXPECT_EQ(def->sound.breaks.name, "default_tool_breaks");
        EXPECT_EQ(def->stack_max, 1);
        const engine::ToolCapabilities& tc = *def->tool_capabilities;
        EXPECT_EQ(tc.full_punch_interval, c.interval);
        EXPECT_EQ(tc.max_drop_level, c.drop_level);
        EXPECT_EQ(tc.damage_groups, (std::map<std::string, int>{{"fleshy", c.fleshy}}));
        // A single group is required, so a tool that also digs something else fails here, before
        // its row is compared.
        ASSERT_EQ(tc.groupcaps.size(), 1u);
        const engine::GroupCap& cap = tc.groupcaps.at(c.group);
        // Ratings marked NA must be absent from the definition, not present with some value. The
        // wooden pickaxe's {NA, NA, 1.60} thus becomes a map with the one entry 3 -> 1.60.
        std::map<int, double> times;
        for (int r = 1; r <= 3; ++r)
            if (c.times[r - 1] != NA) times[r] = c.times[r - 1];
        EXPECT_EQ(cap.times, times);
        EXPECT_EQ(cap.uses, c.uses);
        EXPECT_EQ(cap.maxlevel, c.maxlevel);
    }
}

// Each bronze tool is the steel one of its kind with 10 more uses; only wooden tools burn.
TEST_F(ToolsTest, BronzeIsSteelWithTenMoreUsesAndOnlyWoodIsFlammable) {
    for (const std::string kind : {"pick", "shovel", "axe", "sword"}) {
        // Both are copies, so raising the uses below leaves the registered steel tool as it was.
        engine::ToolCapabilities steel = caps("default:" + kind + "_steel");
        engine::ToolCapabilities bronze = caps("default:" + kind + "_bronze");
        for (auto& [group, cap] : steel.groupcaps) cap.uses += 10;
        // Equality covers all capabilities, so a bronze tool may not differ in speed or damage
        // either. The bronze sword's 40 uses in the table above therefore call for a steel sword
        // with 30.
        EXPECT_EQ(bronze, steel) << kind;
        for (const std::string material : {"wood", "stone", "steel", "bronze", "mese", "diamond"}) {
            const engine::ItemDef* def = item_def("default:" + kind + "_" + material);
            ASSERT_NE(def, nullptr);
            // Tools of other materials must have no groups at all, not merely lack flammable.
            const engine::Groups want = material == "wood" ? engine::Groups{{"flammable", 2}} : engine::Groups{};
            EXPECT_EQ(def->groups, want) << def->name;
        }
    }
}

TEST_F(ToolsTest, TheHand) {
    const engine::ItemDef* item = item_def("");
    ASSERT_NE(item, nullptr) << "the hand is registered as the item without a name";
    EXPECT_EQ(item->wield_image, "wieldhand.png");
    EXPECT_EQ(item->type, engine::ItemType::None);
    EXPECT_EQ(item->wield_scale, (Vec3{1, 1, 2.5}));
    const engine::ToolCapabilities hand = game.interact().hand_capabilities();
    EXPECT_EQ(hand.full_punch_interval, 0.9);
    EXPECT_EQ(hand.max_drop_level, 0);
    EXPECT_EQ(hand.damage_groups, (std::map<std::string, int>{{"fleshy", 1}}));
    EXPECT_EQ(hand.groupcaps.at("crumbly").times, (std::map<int, double>{{2, 3.00}, {3, 0.70}}));
    EXPECT_EQ(hand.groupcaps.at("crumbly").maxlevel, 1);
    EXPECT_EQ(hand.groupcaps.at("snappy").times, (std::map<int, double>{{3, 0.40}}));
    EXPECT_EQ(hand.groupcaps.at("oddly_breakable_by_hand").times, (std::map<int, double>{{1, 3.50}, {2, 2.00}, {3, 0.70}}));
    // Zero uses stands for no wear, which the second half of the wear test relies on.
    for (const auto& [group, cap] : hand.groupcaps) EXPECT_EQ(cap.uses, 0) << group;
    // Without these two groups the hand gets nowhere on stone, and digs a tree just through
    // oddly_breakable_by_hand.
    EXPECT_FALSE(hand.groupcaps.count("cracky") || hand.groupcaps.count("choppy"));
}

TEST_F(ToolsTest, DigTimesOnCatalogueNodes) {
    struct Case {
        const char* tool;  // "" the hand
        const char* node;
        double seconds;  // NA: cannot dig
    };
    // A time is found by the node's rating in the tool's group, then adjusted for level. Stone
    // brick takes the stone pickaxe its rating 2 time of 2.0, while the wooden one has no entry
    // for rating 2. One level to spare changes nothing: the wooden pickaxe needs its full 1.60 on
    // stone. Three levels divide the time by three, as on the gold block.
    const Case cases[] = {
        {"", "default:dirt", 0.70},            // crumbly 3
        {"", "default:gravel", 3.00},          // crumbly 2
        {"", "default:sandstone", NA},         // crumbly 1 and cracky
        {"", "default:stone", NA},
        {"", "default:tree", 3.50},            // only through oddly_breakable_by_hand 1
        {"", "default:wood", 2.00},
        {"", "default:leaves", 0.40},
        {"default:pick_wood", "default:stone", 1.60},
        {"default:pick_wood", "default:stonebrick", NA},
        {"default:pick_stone", "default:stonebrick", 2.0},
        {"default:pick_stone", "default:stone_with_mese", NA},
        {"default:pick_stone", "default:obsidian", NA},  // level 2 over max level 1
        {"default:pick_steel", "default:obsidian", 4.00},
        {"default:pick_steel", "default:diamondblock", NA},  // level 3
        {"default:pick_mese", "default:diamondblock", 2.4},
        {"default:pick_diamond", "default:goldblock", 2.0 / 3},  // level 0: three levels below
        {"default:axe_wood", "default:tree", 3.00},
        {"default:sword_wood", "default:bush_stem", NA},
        {"default:shovel_wood", "default:sandstone", 3.00},
    };
    for (const Case& c : cases) {
        const double t = dig_time(c.tool, c.node);
        if (c.seconds == NA) {
            EXPECT_EQ(t, NA) << c.tool << " on " << c.node;
        } else {
            // The tolerance is for divided times such as 2.0 / 3; NA is compared exactly above.
            EXPECT_NEAR(t, c.seconds, 1e-9) << c.tool << " on " << c.node;
        }
    }
}

TEST_F(ToolsTest, DiamondAxeStopsAtLevelTwo) {
    engine::NodeDef hard;
    hard.name = "test:ironwood";
    // Rating 1 is one both axes have a time for, so the level alone decides. The diamond axe would
    // take 2.10 but stops at level 2; the mese axe reaches level 3 with none to spare and takes
    // its time undivided.
    hard.groups = {{"choppy", 1}, {"level", 3}};
    game.registry().register_node(hard);
    EXPECT_EQ(dig_time("default:axe_diamond", "test:ironwood"), NA);
    EXPECT_NEAR(dig_time("default:axe_mese", "test:ironwood"), 2.20, 1e-9);
}

// A wooden pickaxe is good for 10 uses at its max level 1; stone is a level below, which triples
// them: it breaks, with its sound, on the 30th dig. The hand never wears.
TEST_F(ToolsTest, WoodenPickWearsOutAfterItsUses) {
    engine::Player& ann = player();
    wield(ann, engine::ItemStack("default:pick_wood"));
    for (int i = 0; i < 30; ++i) {
        // Each dig gets a cell of its own, with x from -15 to 14.
        const Vec3 p(i - 15, -10, 5);
        set(p, "default:stone");
        // Checked before each dig, so on the last pass it proves that 29 digs did not break the
        // pickaxe.
        ASSERT_FALSE(ann.get_wielded_item().empty()) << "broken before dig " << i + 1;
        ASSERT_TRUE(dig(ann, p)) << i;
    }
    EXPECT_TRUE(ann.get_wielded_item().empty());
    EXPECT_EQ(game.effects().journal_count("sound", "default_tool_breaks"), 1u);
    // All 30 drops must be there, so the dig that breaks the tool still yields its cobble.
    EXPECT_TRUE(ann.inventory().contains_item("main", engine::ItemStack("default:cobble 30")));

    // The pickaxe is gone, so the digging goes on by hand. As many digs as broke the pickaxe must
    // all succeed.
    for (int i = 0; i < 30; ++i) {
        const Vec3 p(i - 15, 1, -5);
        set(p, "default:dirt");
        ASSERT_TRUE(dig(ann, p));
    }
    EXPECT_TRUE(ann.inventory().contains_item("main", engine::ItemStack("default:dirt 30")));
}

TEST_F(ToolsTest, KeyIsAToolWithoutCapabilities) {
    const engine::ItemDef* key = item_def("default:key");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->type, engine::ItemType::Tool);
    EXPECT_EQ(key->description, "Key");
    EXPECT_EQ(key->inventory_image, "default_key.png");
    EXPECT_EQ(key->groups, (engine::Groups{{"key", 1}, {"not_in_creative_inventory", 1}}));
    EXPECT_EQ(key->stack_max, 1);
    // An item of type Tool need not have capabilities, so code has to test the optional before it
    // reads them.
    EXPECT_FALSE(key->tool_capabilities.has_value());
}

}  // namespace
}  // namespace default_::test
