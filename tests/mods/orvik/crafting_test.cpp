// Bots crafting for themselves: recipes and cooking from their item counts, missing ingredients
// crafted in turn or turned into needs, the depth limit, and the tools they try to make.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/crafting.hpp"
#include "mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

using Items = std::map<std::string, int>;

class CraftingTest : public OrvikTest {
protected:
    void SetUp() override {
        OrvikTest::SetUp();
        b = &bot(add());
        b->inv.clear();  // a fresh bot may start with a few random items
        b->need.reset();
        b->mine = {};
        b->tools.clear();
    }
    // Any need at all: only then are missing ingredients sought.
    void some_need() {
        b->need = std::map<std::string, Need>{
            {"t:else", Need{.num = 1, .item = "t:else", .search = "", .type = "item"}}};
    }
    std::optional<Need> need_for(const std::string& item) const {
        if (!b->need || !b->need->contains(item)) return std::nullopt;
        return b->need->at(item);
    }
    // Items t:a1 .. t:a8, each made of one of the next.
    void chain() {
        for (int i = 1; i <= 8; ++i) {
            engine::ItemDef d;
            d.name = "t:a" + std::to_string(i);
            game.registry().register_craftitem(d);
        }
        for (int i = 1; i < 8; ++i) {
            engine::CraftRecipe r;
            r.type = "shapeless";
            r.output = "t:a" + std::to_string(i);
            r.items = {"t:a" + std::to_string(i + 1)};
            ASSERT_TRUE(game.crafting().register_craft(r));
        }
    }

    Bot* b = nullptr;
};

TEST_F(CraftingTest, RecipesAndCookingTakeWhatTheyUseAndGiveTheirOutput) {
    struct Case {
        const char* what;
        Items held;
        const char* item;
        int count;
        bool acted;
        Items after;
        bool needs = false;
        int creative = 0;
    } cases[] = {
        // clang-format off
        {"with needs, three planks and two sticks make a pick", {{"default:wood", 3}, {"default:stick", 2}},
         "default:pick_wood", 1, true, {{"default:pick_wood", 1}}, true},
        {"without needs a group ingredient is never held", {{"default:wood", 3}, {"default:stick", 2}},
         "default:pick_wood", 1, true, {{"default:wood", 3}, {"default:stick", 2}}},
        {"a recipe for four gives four", {{"default:wood", 1}}, "default:stick", 1, true,
         {{"default:stick", 4}}, true},
        {"a group is its first registered member, not the wood held", {{"default:pine_wood", 2}},
         "default:stick", 1, true, {{"default:pine_wood", 2}}, true},
        {"the item's recipe may be its cooking", {{"default:iron_lump", 2}}, "default:steel_ingot", 3, true,
         {{"default:iron_lump", 1}, {"default:steel_ingot", 1}}},
        {"no recipe cooks what is held, whatever was asked", {{"default:cobble", 5}}, "default:apple", 3, true,
         {{"default:cobble", 2}, {"default:stone", 3}}},
        {"cooking wants the whole count held", {{"default:cobble", 2}}, "default:apple", 3, false,
         {{"default:cobble", 2}}},
        {"a group from a held item crafted alone", {{"default:tree", 2}}, "group:wood", 1, true,
         {{"default:tree", 1}, {"default:wood", 4}}},
        {"a group nothing held makes", {{"default:dirt", 1}}, "group:wood", 1, false, {{"default:dirt", 1}}},
        {"an unknown item", {{"default:wood", 3}}, "t:nothing", 1, false, {{"default:wood", 3}}},
        {"a creative bot crafts without losing ingredients", {}, "default:pick_wood", 1, true,
         {{"default:pick_wood", 1}}, false, 1},
        {"a creative bot gives up the count of each member of a group it holds", {{"default:pine_wood", 5}},
         "default:stick", 1, true, {{"default:pine_wood", 4}, {"default:stick", 4}}, false, 1},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        b->inv = c.held;
        b->need.reset();
        if (c.needs) some_need();
        b->creative = c.creative;
        EXPECT_EQ(o->crafting(*b, c.item, 0, c.count), c.acted);
        EXPECT_EQ(b->inv, c.after);
    }
}

TEST_F(CraftingTest, NothingIsCraftedWhenCraftingIsOff) {
    const Items held{{"default:wood", 1}};
    struct Case {
        const char* what;
        int crafting;
        bool enable_build;
        const char* item;
    } cases[] = {
        {"the bot does not craft", 0, true, "default:stick"},
        {"building is off", 1, false, "default:stick"},
        {"no item", 1, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        b->inv = held;
        b->crafting = c.crafting;
        o->enable_build = c.enable_build;
        EXPECT_FALSE(o->crafting(*b, c.item, 0, 1));
        EXPECT_EQ(b->inv, held);
    }
    b->crafting = 0;
    EXPECT_EQ(o->crafttoneed(*b, "default:steel_ingot", false, 1), std::nullopt);
    EXPECT_FALSE(b->need.has_value());
}

TEST_F(CraftingTest, MissingItemsAreMinedAsWhatDropsThemOrCraftedInTurn) {
    struct Case {
        const char* item;
        bool group_only;
        std::optional<std::string> gives;
        const char* search;  // the need recorded for the item; nullptr: none
    } cases[] = {
        // The first registered member, not the wood the bot holds.
        {"group:wood", true, "default:wood", nullptr},
        {"group:wood", false, "default:wood", nullptr},
        {"group:no_such_group", true, "group:no_such_group", nullptr},
        {"default:stick", false, "default:stick", nullptr},
        {"default:wood", false, "default:wood", nullptr},  // planks are made, not found
        {"default:gravel", false, std::nullopt, "default:gravel"},
        {"default:steel_ingot", false, std::nullopt, "default:stone_with_iron"},
        {"default:mese_crystal_fragment", false, std::nullopt, "default:stone_with_mese"},
        {"default:coal_lump", false, std::nullopt, "default:stone_with_coal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + (c.group_only ? " group only" : ""));
        b->need.reset();
        b->inv = {{"default:pine_wood", 9}};
        EXPECT_EQ(o->crafttoneed(*b, c.item, c.group_only, 2), c.gives);
        const std::optional<Need> n = need_for(c.item);
        if (!c.search) {
            EXPECT_FALSE(b->need.has_value());
            continue;
        }
        ASSERT_TRUE(n.has_value());
        EXPECT_EQ(n->search, c.search);
        EXPECT_EQ(n->type, "node");
        EXPECT_EQ(n->num, 2);
    }

    // A steel pick lacking its ingots sends a bot with needs mining, and one without needs not.
    o->tools_handler.clear();  // no tool tries on the items that arrive below
    b->need.reset();
    b->inv = {{"default:stick", 2}};
    EXPECT_TRUE(o->crafting(*b, "default:pick_steel", 0, 1));
    EXPECT_FALSE(b->need.has_value());
    some_need();
    EXPECT_TRUE(o->crafting(*b, "default:pick_steel", 0, 1));
    ASSERT_TRUE(need_for("default:steel_ingot"));
    EXPECT_EQ(need_for("default:steel_ingot")->search, "default:stone_with_iron");
    EXPECT_EQ(b->inv, (Items{{"default:stick", 2}}));

    // The ore arrives as lumps: settling the needs cooks them, and then the pick is made.
    b->need->erase("t:else");  // its craft would cook a lump too: with no recipe, whatever is held cooks
    o->invadd(*b, "default:iron_lump", 3, false);
    EXPECT_EQ(b->inv["default:steel_ingot"], 1);
    o->invadd(*b, "default:steel_ingot", 2, true);
    // Its sticks are "group:stick": held only through the group's first member, while needs last.
    EXPECT_TRUE(o->crafting(*b, "default:pick_steel", 0, 1));
    EXPECT_FALSE(b->inv.contains("default:pick_steel"));
    some_need();
    EXPECT_TRUE(o->crafting(*b, "default:pick_steel", 0, 1));
    EXPECT_EQ(b->inv, (Items{{"default:iron_lump", 2}, {"default:pick_steel", 1}}));
}

TEST_F(CraftingTest, ChainsOfIngredientsEndAfterFiveLevels) {
    chain();
    o->tools_handler.clear();  // no tool tries on the items that arrive
    std::vector<int> depths;
    auto real = o->crafting;
    o->crafting = [&](Bot& bot, const std::string& item, int depth, int count) {
        depths.push_back(depth);
        return real(bot, item, depth, count);
    };
    struct Case {
        int depth;  // as the caller passes it: 0 fresh, 1 from settling needs
        const char* held;
        const char* made;         // nullptr: nothing
        std::vector<int> depths;  // passed to each call, the first one included
    } cases[] = {
        {0, "t:a6", "t:a5", {0, 1, 2, 3, 4}},
        {0, "t:a7", nullptr, {0, 1, 2, 3, 4, 5}},  // the sixth level does nothing
        {1, "t:a5", "t:a4", {1, 2, 3, 4}},
        {1, "t:a6", nullptr, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("from ") + std::to_string(c.depth) + " holding " + c.held);
        some_need();
        b->inv = {{c.held, 1}};
        depths.clear();
        EXPECT_TRUE(o->crafting(*b, "t:a1", c.depth, 1));
        EXPECT_EQ(depths, c.depths);
        const Items after{{c.made ? c.made : c.held, 1}};
        EXPECT_EQ(b->inv, after);
    }
}

TEST_F(CraftingTest, ToolsAreTriedNowAndThenByThePackageNames) {
    o->tools_handler = {
        {"default", ToolsHandlerRow{.try_to_craft = true, .tools = {"pick_wood", "sword_steel"}}},
        {"armour", ToolsHandlerRow{.try_to_craft = true, .tools = {"t:helmet"}}},  // full names stay
        {"bows", ToolsHandlerRow{.use = true, .tools = {"bow"}}},
    };
    std::vector<std::string> crafted;
    o->crafting = [&](Bot&, const std::string& item, int depth, int count) {
        EXPECT_EQ(depth, 0);
        EXPECT_EQ(count, 1);
        crafted.push_back(item);
        return true;
    };
    b->inv = {{"default:pick_wood", 1}};

    int runs = 0;
    for (int i = 0; i < 300; ++i) runs += o->crafttools(*b, "default:dirt");
    EXPECT_GT(runs, 10);  // about one in ten
    EXPECT_LT(runs, 60);
    ASSERT_EQ(crafted.size(), size_t(2 * runs));
    EXPECT_EQ(crafted[0], "t:helmet");
    EXPECT_EQ(crafted[1], "default:sword_steel");

    struct Gate {
        const char* what;
        std::vector<std::string> tools;
        int creative, crafting;
        bool runs;
    } gates[] = {
        {"a bot with a tool list", {"default:sword_steel"}, 0, 1, false},
        {"a bot that does not craft", {}, 0, 0, false},
        {"a creative bot", {}, 1, 1, true},
    };
    for (const Gate& g : gates) {
        SCOPED_TRACE(g.what);
        b->tools = g.tools;
        b->creative = g.creative;
        b->crafting = g.crafting;
        crafted.clear();
        runs = 0;
        for (int i = 0; i < 300; ++i) runs += o->crafttools(*b, "default:dirt");
        EXPECT_EQ(runs > 0, g.runs);
        EXPECT_TRUE(crafted.empty());
    }
}

TEST_F(CraftingTest, ToolsAreMadeOfWhateverTheBotHoldsAndEveryAddTriesThem) {
    engine::ItemDef club;
    club.name = "t:club";
    game.registry().register_tool(club);
    engine::CraftRecipe r;
    r.output = "t:club";
    r.recipe = {{"default:stick"}, {"default:stick"}};
    ASSERT_TRUE(game.crafting().register_craft(r));
    o->tools_handler = {{"t", ToolsHandlerRow{.try_to_craft = true, .tools = {"club"}}}};

    // Sticks the bot still wants go into the club all the same.
    b->inv = {{"default:stick", 3}};
    b->need = std::map<std::string, Need>{
        {"default:stick", Need{.num = 10, .item = "default:stick", .search = "", .type = "item"}}};
    int runs = 0;
    for (int i = 0; i < 100 && !b->inv.contains("t:club"); ++i) runs += o->crafttools(*b, "default:dirt");
    ASSERT_GT(runs, 0);
    EXPECT_EQ(b->inv, (Items{{"default:stick", 1}, {"t:club", 1}}));

    // A craft's own takings and result arrive through the inventory, which tries the tools each time.
    int tries = 0;
    auto real = o->crafttools;
    o->crafttools = [&](Bot& bot, const std::string& item) {
        ++tries;
        return real(bot, item);
    };
    b->inv = {{"default:wood", 1}, {"t:club", 1}};
    some_need();
    EXPECT_TRUE(o->crafting(*b, "default:stick", 0, 1));
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(b->inv, (Items{{"default:stick", 4}, {"t:club", 1}}));
}

}  // namespace
}  // namespace orvik::test
