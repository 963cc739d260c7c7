/*
 * Checks digging on two levels. The DigParams tests call get_dig_params directly, which works out
 * from a node's groups and a tool's capabilities whether it can be dug, how long that takes and
 * how much wear it costs. The DigTest cases dig real nodes in a map: a dig is first checked
 * against the node, the protection and the tool, then wears the tool, hands out the drops and runs
 * the callbacks. They lean on the shared fixture's helpers to define and place nodes, wield a tool
 * and list the items dropped into the world.
 */
#include "engine/dig.hpp"

#include <gtest/gtest.h>

#include "engine/effects.hpp"
#include "engine/log.hpp"
#include "engine/protection.hpp"
#include "engine/random.hpp"
#include "engine/settings.hpp"
#include "interact_fixture.hpp"

namespace engine {
namespace {

// Builds a tool with a single group. The map goes from a node's rating to the digging time, and a
// rating that is not listed cannot be dug.
ToolCapabilities caps(const std::string& group, std::map<int, double> times, int uses, int maxlevel) {
    ToolCapabilities c;
    c.groupcaps[group] = GroupCap{std::move(times), uses, maxlevel};
    return c;
}

TEST(DigParams, TimesFromGroupsRatingsAndLevels) {
    const ToolCapabilities& hand = default_hand_capabilities();
    const ToolCapabilities wood_pick = caps("cracky", {{3, 1.6}}, 10, 1);
    const ToolCapabilities steel_pick = caps("cracky", {{1, 4.0}, {2, 1.6}, {3, 0.8}}, 20, 2);
    const ToolCapabilities diamond_axe = caps("choppy", {{1, 2.1}, {2, 0.9}, {3, 0.5}}, 30, 2);
    const ToolCapabilities mese_axe = caps("choppy", {{1, 2.2}, {2, 1.0}, {3, 0.6}}, 20, 3);
    // Both groups fit the node in the "fastest group" case, and the 0.5 of crumbly has to win over
    // the 2.0 of cracky.
    ToolCapabilities two = caps("cracky", {{3, 2.0}}, 10, 0);
    two.groupcaps["crumbly"] = GroupCap{{{3, 0.5}}, 10, 0};
    // A node level above the tool's maxlevel rules the tool out even when the rating is listed:
    // the wood pick with maxlevel 1 digs cracky 3 but not at level 2. Below that limit the lead
    // shortens the time. The steel pick with maxlevel 2 needs 0.8 / 2 = 0.4 at level 0, and the
    // full 0.8 at level 1, where it leads by one.
    struct Case {
        const char* what;
        Groups groups;
        const ToolCapabilities* tool;
        bool diggable;
        double time;
    } cases[] = {
        {"hand crumbly 2", {{"crumbly", 2}}, &hand, true, 3.0},
        {"hand crumbly 3", {{"crumbly", 3}}, &hand, true, 0.7},
        {"hand crumbly 1", {{"crumbly", 1}}, &hand, false, 0},
        {"hand trunk", {{"choppy", 2}}, &hand, false, 0},
        {"hand trunk by hand", {{"choppy", 2}, {"oddly_breakable_by_hand", 1}}, &hand, true, 3.5},
        {"hand stone", {{"cracky", 3}}, &hand, false, 0},
        {"wood pick cracky 3", {{"cracky", 3}}, &wood_pick, true, 1.6},
        {"wood pick cracky 2", {{"cracky", 2}}, &wood_pick, false, 0},
        {"wood pick level 2", {{"cracky", 3}, {"level", 2}}, &wood_pick, false, 0},
        // Two levels above the node: twice as fast.
        {"steel pick level 0", {{"cracky", 3}}, &steel_pick, true, 0.4},
        {"steel pick level 1", {{"cracky", 3}, {"level", 1}}, &steel_pick, true, 0.8},
        {"diamond axe level 3", {{"choppy", 1}, {"level", 3}}, &diamond_axe, false, 0},
        {"mese axe level 3", {{"choppy", 1}, {"level", 3}}, &mese_axe, true, 2.2},
        {"fastest group", {{"cracky", 3}, {"crumbly", 3}}, &two, true, 0.5},
        {"dig_immediate 2", {{"dig_immediate", 2}}, &hand, true, 0.5},
        {"dig_immediate 3", {{"dig_immediate", 3}}, &wood_pick, true, 0},
        {"dig_immediate 2 faster tool", {{"dig_immediate", 2}, {"crumbly", 3}}, &hand, true, 0.5},
        {"no groups", {}, &steel_pick, false, 0},
    };
    for (const auto& c : cases) {
        DigParams dp = get_dig_params(c.groups, *c.tool);
        EXPECT_EQ(dp.diggable, c.diggable) << c.what;
        // The time is compared for diggable nodes only; the 0 in the other cases is a filler.
        if (c.diggable) {
            EXPECT_DOUBLE_EQ(dp.time, c.time) << c.what;
        }
    }
}

// The expected digs are uses times 3 to the power of maxlevel minus level: 20 uses at 2 over 0
// give 20 * 9 = 180, and 5 uses at 2 over 1 give 15.
TEST(DigParams, AToolBreaksOnItsLastUseExactly) {
    struct Case {
        int uses, maxlevel, level, digs;
    } cases[] = {
        {1, 0, 0, 1}, {3, 0, 0, 3}, {16, 0, 0, 16}, {10, 0, 0, 10}, {7, 0, 0, 7},
        // Each level of difference triples the uses.
        {10, 1, 0, 30}, {20, 2, 0, 180}, {5, 2, 1, 15},
    };
    for (const auto& c : cases) {
        ToolCapabilities tool = caps("cracky", {{3, 1.0}}, c.uses, c.maxlevel);
        Groups groups{{"cracky", 3}, {"level", c.level}};
        ItemStack pick("t:pick", 1);
        int digs = 0;
        bool broke = false;
        // The bound ends the loop should a tool never wear out.
        while (!broke && digs < 100000) {
            ++digs;
            // The wear so far is passed in because a fixed share could miss the exact count. With
            // 7 uses, 65536 / 7 rounded down is 9362, and seven of those make 65534, so an eighth
            // dig would be needed.
            broke = pick.add_wear(get_dig_params(groups, tool, pick.wear).wear);
        }
        EXPECT_EQ(digs, c.digs) << c.uses << " uses, levels " << c.maxlevel << "/" << c.level;
    }
    // The hand and uses 0 never wear.
    EXPECT_EQ(get_dig_params({{"crumbly", 3}}, default_hand_capabilities()).wear, 0);
    EXPECT_EQ(get_dig_params({{"cracky", 3}}, caps("cracky", {{3, 1.0}}, 0, 0), 30000).wear, 0);
}

using DigTest = test::InteractTest;

TEST_F(DigTest, DropsByTextTableAndTool) {
    node("t:plain", [](NodeDef&) {});
    node("t:none", [](NodeDef& d) { d.drop = Drop{true, "", 0, {}}; });
    node("t:ore", [](NodeDef& d) { d.drop = Drop{true, "t:lump 2", 0, {}}; });
    node("t:leaves", [](NodeDef& d) {
        Drop drop{false, "", 1, {}};
        // The entries are tried in order and the limit of 1 ends the search at the first hit. The
        // rare sapling must therefore come before the leaves, which always hit.
        drop.items.push_back(DropItem{{"t:sapling"}, 4, {}, false});
        drop.items.push_back(DropItem{{"t:leaves"}, 1, {}, false});
        d.drop = drop;
    });
    node("t:crop", [](NodeDef& d) {
        Drop drop{false, "", 0, {}};
        drop.items.push_back(DropItem{{"t:seed", "t:straw"}, 1, {}, false});
        // The gem needs a fitting tool: "t:pick" must match the whole name, while "~shears"
        // matches a part of it, as in t:gold_shears. The limit of 0 in this table means no limit,
        // so all three items can drop together.
        drop.items.push_back(DropItem{{"t:gem"}, 1, {"t:pick", "~shears"}, false});
        d.drop = drop;
    });
    using Items = std::vector<std::string>;
    auto drops = [&](const std::string& n, const std::string& tool) {
        Items out;
        for (const auto& s : interact().get_node_drops(Node{n}, tool)) out.push_back(s.to_string());
        return out;
    };
    EXPECT_EQ(drops("t:plain", ""), Items{"t:plain"});
    EXPECT_EQ(drops("t:none", ""), Items{});
    EXPECT_EQ(drops("t:ore", ""), Items{"t:lump 2"});
    EXPECT_EQ(drops("t:crop", ""), (Items{"t:seed", "t:straw"}));
    EXPECT_EQ(drops("t:crop", "t:pick"), (Items{"t:seed", "t:straw", "t:gem"}));
    EXPECT_EQ(drops("t:crop", "t:gold_shears"), (Items{"t:seed", "t:straw", "t:gem"}));
    EXPECT_EQ(drops("t:not_registered", ""), Items{});
    // At most one item: the sapling at 1 in 4, else the leaves.
    game.random().seed(7);
    int saplings = 0;
    for (int i = 0; i < 400; ++i) {
        Items d = drops("t:leaves", "");
        // ASSERT guards the d[0] below and proves that the two entries never drop together or both
        // fail.
        ASSERT_EQ(d.size(), 1u);
        saplings += d[0] == "t:sapling";
    }
    // 400 tries at 1 in 4 give 100 on average with a spread of about 9, so 60 to 140 is a wide
    // band, and the fixed seed makes the run repeatable.
    EXPECT_GT(saplings, 60);
    EXPECT_LT(saplings, 140);
}

TEST_F(DigTest, ADigGivesDropsWearsTheToolAndRunsCallbacksInOrder) {
    std::vector<std::string> calls;
    node("t:ore", [&](NodeDef& d) {
        d.groups = {{"cracky", 3}};
        d.drop = Drop{true, "t:lump", 0, {}};
        // By the time this runs the node is already gone, so at(p) reads "air". The old node and
        // its metadata are therefore handed in as arguments; "k" could no longer be read from the
        // map.
        d.after_dig_node = [&](Vec3 p, const Node& old, const std::map<std::string, std::string>& meta, Actor* digger) {
            calls.push_back("after " + old.name + " " + (meta.count("k") ? meta.at("k") : "-") + " " + digger->get_player_name() + " " + at(p));
        };
    });
    interact().register_on_dignode([&](Vec3, const Node& old, Actor*) { calls.push_back("global1 " + old.name); });
    interact().register_on_dignode([&](Vec3, const Node&, Actor*) { calls.push_back("global2"); });
    set({1, 0, 0}, "t:ore");
    game.map().get_meta({1, 0, 0})->set_string("k", "v");
    wield("t:pick");

    EXPECT_TRUE(interact().dig({1, 0, 0}, &player));
    EXPECT_EQ(at({1, 0, 0}), "air");
    // The pick occupies slot 1, so the lump goes into the next free one.
    EXPECT_EQ(inv.get_stack("main", 2).to_string(), "t:lump");
    EXPECT_EQ(wielded().wear, dig_wear(10, 0));
    // The node's own callback comes before the global ones, which run in the order they were
    // registered.
    EXPECT_EQ(calls, (std::vector<std::string>{"after t:ore v ann air", "global1 t:ore", "global2"}));
    EXPECT_TRUE(game.log().contains("ann digs t:ore at (1,0,0)"));

    // Creative: no wear.
    game.settings().set("creative_mode", "true");
    set({1, 0, 0}, "t:ore");
    // The pick is already worn from the first dig, so the check is that its wear stays put, not
    // that it is 0.
    int wear = wielded().wear;
    EXPECT_TRUE(interact().dig({1, 0, 0}, &player));
    EXPECT_EQ(wielded().wear, wear);
}

TEST_F(DigTest, RefusedDigsLeaveNodeAndToolAlone) {
    // Both nodes have a group that can be dug by hand, so the refusal comes from can_dig or
    // diggable and not from the tool.
    node("t:locked", [](NodeDef& d) { d.groups = {{"crumbly", 3}}; d.can_dig = [](Vec3, Actor*) { return false; }; });
    node("t:bedrock", [](NodeDef& d) { d.groups = {{"crumbly", 3}}; d.diggable = false; });
    // Returning true means protected against this name, and nullopt means no opinion. Only cells
    // at x = 5 are covered, which keeps the other cases clear of it.
    game.protection().register_protection([](Vec3 p, const std::string& name) -> std::optional<bool> {
        if (p.x == 5) return name != "owner";
        return std::nullopt;
    });
    struct Case {
        const char* what;
        Vec3 pos;
        std::string node, wield;
    } cases[] = {
        {"can_dig refuses", {2, 0, 0}, "t:locked", "t:pick"},
        {"not diggable", {3, 0, 0}, "t:bedrock", "t:pick"},
        {"protected", {5, 0, 0}, "t:dirt", "t:pick"},
        {"the hand on stone", {4, 0, 0}, "t:stone", ""},
    };
    for (const auto& c : cases) {
        set(c.pos, c.node);
        wield(c.wield);
        // Compared as a difference because the counter runs on across the cases; only the
        // protected one may add to it.
        uint64_t violations = game.protection().violation_count();
        EXPECT_FALSE(interact().dig(c.pos, &player)) << c.what;
        EXPECT_EQ(at(c.pos), c.node) << c.what;
        EXPECT_EQ(wielded().wear, 0) << c.what;
        EXPECT_EQ(inv.get_stack("main", 2).empty(), true) << c.what;
        EXPECT_EQ(game.protection().violation_count() - violations, std::string(c.what) == "protected" ? 1u : 0u);
    }
    // A stale node: the cell holds something else now.
    set({6, 0, 0}, "t:dirt");
    EXPECT_FALSE(interact().node_dig({6, 0, 0}, Node{"t:stone"}, &player));
    EXPECT_EQ(at({6, 0, 0}), "t:dirt");
    // A pick that cannot dig dirt: the hand digs it and the pick takes no wear.
    wield("t:pick");
    EXPECT_TRUE(interact().dig({6, 0, 0}, &player));
    EXPECT_EQ(wielded().wear, 0);
}

TEST_F(DigTest, AWornOutToolBreaksWithItsSound) {
    // The pick is 10 short of the limit, so the next dig on stone finishes it. The wear has to be
    // applied before the drops are handed out, or the cobble would land in slot 2 instead of the
    // freed slot 1.
    inv.set_stack("main", 1, ItemStack("t:pick", 1, kMaxWear - 10));
    set({1, 0, 0}, "t:stone");
    EXPECT_TRUE(interact().dig({1, 0, 0}, &player));
    EXPECT_EQ(game.effects().journal_count("sound", "t_tool_breaks"), 1u);
    // The pick is gone; its slot was free for the drop.
    EXPECT_EQ(wielded().to_string(), "t:cobble");
    EXPECT_FALSE(inv.contains_item("main", ItemStack("t:pick")));
}

TEST_F(DigTest, DropsOverflowAsItemsAndTheHandlerChains) {
    // Every slot holds a full stack of something other than cobble. Wielding the pick afterwards
    // replaces the stack in slot 1, so there is still no room and the drop falls into the world.
    for (int i = 1; i <= 8; ++i) inv.set_stack("main", i, ItemStack("t:dirt 99"));
    set({1, 0, 0}, "t:stone");
    wield("t:pick");
    EXPECT_TRUE(interact().dig({1, 0, 0}, &player));
    EXPECT_EQ(dropped(), std::vector<std::string>{"t:cobble"});

    // A package doubles every drop and passes on to the handler before it.
    auto previous = interact().handle_node_drops;
    // previous is a copy taken before the assignment, and the lambda keeps its own. Reading the
    // member inside the lambda instead would find this very handler and recurse without end.
    interact().handle_node_drops = [&, previous](Vec3 p, const std::vector<ItemStack>& drops, Actor* digger) {
        std::vector<ItemStack> doubled;
        for (auto s : drops) {
            s.count *= 2;
            doubled.push_back(s);
        }
        previous(p, doubled, digger);
    };
    // This removes the pick too, so the dirt is dug by hand and its doubled drop goes to slot 1.
    inv.clear_list("main");
    set({1, 0, 0}, "t:dirt");
    EXPECT_TRUE(interact().dig({1, 0, 0}, &player));
    EXPECT_EQ(inv.get_stack("main", 1).to_string(), "t:dirt 2");
}

TEST_F(DigTest, DigNodeWithoutADiggerGivesNoDrops) {
    std::vector<std::string> calls;
    node("t:box", [&](NodeDef& d) {
        // The hand cannot dig choppy 2, yet dig_node succeeds below: without a digger no tool is
        // asked for.
        d.groups = {{"choppy", 2}};
        // can_dig is still asked without a digger and gets a null actor, so such callbacks must
        // cope with null.
        d.can_dig = [&](Vec3, Actor* a) { calls.push_back(a ? "someone" : "nobody"); return true; };
    });
    node("t:special", [&](NodeDef& d) {
        // A node's on_dig takes the place of the normal dig. It returns false and removes nothing,
        // so the node stays, dig_node reports false and the global callback does not run for it.
        d.on_dig = [&](Vec3, const Node& n, Actor* a) { calls.push_back("on_dig " + n.name + (a ? "+" : "-")); return false; };
    });
    interact().register_on_dignode([&](Vec3, const Node& old, Actor* d) { calls.push_back("dug " + old.name + (d ? "+" : "-")); });
    set({1, 0, 0}, "t:box");
    set({2, 0, 0}, "t:special");
    EXPECT_TRUE(interact().dig_node({1, 0, 0}));
    EXPECT_FALSE(interact().dig_node({2, 0, 0}));
    EXPECT_FALSE(interact().dig_node({3, 0, 0}));  // air
    EXPECT_FALSE(interact().dig_node({100, 0, 0}));  // not loaded
    EXPECT_EQ(at({1, 0, 0}), "air");
    EXPECT_EQ(at({2, 0, 0}), "t:special");
    EXPECT_TRUE(dropped().empty());
    EXPECT_EQ(calls, (std::vector<std::string>{"nobody", "dug t:box-", "on_dig t:special-"}));
}

TEST_F(DigTest, AttachedNodesDropWhenTheirSupportGoes) {
    // A torch on each side of a stone, grass on top, and a walkable attached post in a chain.
    node("t:post", [](NodeDef& d) { d.groups = {{"attached_node", 3}, {"cracky", 3}}; });
    set({0, 0, 0}, "t:stone");
    set({1, 0, 0}, "t:torch", 3);   // hangs on -x
    set({-1, 0, 0}, "t:torch", 2);  // hangs on +x
    set({0, 1, 0}, "t:grass");      // stands on it
    set({0, -1, 1}, "t:stone");
    set({0, 0, 1}, "t:torch", 1);   // on the floor: not held by this stone
    set({5, 0, 0}, "t:stone");
    set({5, 1, 0}, "t:post");
    set({5, 2, 0}, "t:post");
    set({5, 3, 0}, "t:grass");

    EXPECT_TRUE(interact().dig_node({0, 0, 0}));
    for (Vec3 p : {Vec3{1, 0, 0}, Vec3{-1, 0, 0}, Vec3{0, 1, 0}}) EXPECT_EQ(at(p), "air") << to_string(p);
    EXPECT_EQ(at({0, 0, 1}), "t:torch");
    // Two torches and the grass; the stone itself gives nothing, as it was removed without a
    // digger.
    EXPECT_EQ(dropped().size(), 3u);

    // The fall has to pass up the whole column: the stone held the first post, that post the
    // second, and the second the grass.
    EXPECT_TRUE(interact().dig_node({5, 0, 0}));
    for (double y : {1.0, 2.0, 3.0}) EXPECT_EQ(at({5, y, 0}), "air") << y;
    // dropped() still includes the three items from before, so three more make 6.
    EXPECT_EQ(dropped().size(), 6u);

    // Unloaded space counts as support.
    set({0, -32, 0}, "t:grass");
    EXPECT_FALSE(interact().check_for_attached({0, -32, 0}));
    EXPECT_EQ(at({0, -32, 0}), "t:grass");
    // A turned node is checked on request (the screwdriver's way).
    set({3, 0, 0}, "t:stone");
    set({4, 0, 0}, "t:torch", 3);
    // The value 2 turns the torch from the stone at x = 3 towards x = 5, where the stone was dug
    // above. swap_node does not check attachment, so the torch hangs on nothing until
    // check_for_attached is called.
    ASSERT_TRUE(game.map().swap_node({4, 0, 0}, Node{"t:torch", 0, 2}));
    EXPECT_EQ(at({4, 0, 0}), "t:torch");
    EXPECT_TRUE(interact().check_for_attached({4, 0, 0}));
    EXPECT_EQ(at({4, 0, 0}), "air");
}

}  // namespace
}  // namespace engine
