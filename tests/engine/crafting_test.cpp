/*
 * Registers recipes on a Game's Crafting and looks them up with get_craft_result, which returns
 * the output together with the grid as it stands after the craft. Most tests build a recipe with
 * shaped() or by hand, lay out cells with grid() and compare the item that result() extracts. Item
 * names, groups and aliases are resolved at lookup, so a test may change the registry after
 * registering a recipe and see the effect. One test goes through a player's inventory instead,
 * where crafting reads the "craft" list, fills "craftpreview" and puts the output into "main".
 */
#include "engine/crafting.hpp"

#include <gtest/gtest.h>

#include "engine/actor.hpp"
#include "engine/game.hpp"
#include "engine/inventory.hpp"
#include "engine/log.hpp"
#include "engine/registry.hpp"

namespace engine {
namespace {

// Each test starts with its own Game, holding plain items, a few groups and no recipes. Several
// tests rely on who has which group: t:wood is flammable while t:aspen_wood is not, and t:stick
// has no group until a test gives it one.
class CraftingTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* n : {"t:tree", "t:aspen_tree", "t:wood", "t:aspen_wood", "t:stick", "t:coal", "t:torch",
                              "t:ingot", "t:block", "t:chest", "t:locked", "t:milk", "t:bucket", "t:cheese",
                              "t:sand", "t:glass", "t:arrow", "t:dye", "t:oddtree"}) {
            ItemDef d;
            d.name = n;
            reg().register_craftitem(d);
        }
        // Overrides edit an existing definition, so they come after the loop that registers the
        // items.
        reg().override_item("t:tree", [](ItemDef& d) { d.groups["tree"] = 1; });
        reg().override_item("t:aspen_tree", [](ItemDef& d) { d.groups["tree"] = 1; });
        reg().override_item("t:oddtree", [](ItemDef& d) { d.groups["tree"] = 1; });
        reg().override_item("t:wood", [](ItemDef& d) { d.groups = {{"wood", 1}, {"flammable", 2}}; });
        reg().override_item("t:aspen_wood", [](ItemDef& d) { d.groups = {{"wood", 1}}; });
        reg().override_item("t:sand", [](ItemDef& d) { d.groups["sand"] = 1; });
        ItemDef pick;
        // The pick is registered as a tool, not a craft item, because the repair recipe accepts
        // tools only.
        pick.name = "t:pick";
        reg().register_tool(pick);
    }
    Registry& reg() { return game.registry(); }
    Crafting& crafting() { return game.crafting(); }

    // The type keeps its default, which is the shaped kind; tests for other kinds set type
    // themselves.
    CraftRecipe shaped(const std::string& out, std::vector<std::vector<std::string>> rows) {
        CraftRecipe r;
        r.output = out;
        r.recipe = std::move(rows);
        return r;
    }
    // A 3 by 3 grid from row texts, "." empty.
    static CraftInput grid(std::vector<std::vector<std::string>> rows, int width = 3) {
        // The cells are flattened row by row and the width is not checked against them, so a
        // caller with shorter rows must pass the matching width. The rows {{"t:coal"},
        // {"t:stick"}} need width 1 to read as a column. A cell text may carry a count, as in
        // "t:milk 3".
        CraftInput in{"normal", width, {}};
        for (auto& row : rows)
            for (auto& cell : row) in.items.push_back(cell == "." ? ItemStack() : ItemStack(cell));
        return in;
    }
    ItemStack result(const CraftInput& in) { return crafting().get_craft_result(in).first.item; }

    Game game;
};

TEST_F(CraftingTest, ShapedRecipesMatchWhereverTheyFit) {
    ASSERT_TRUE(crafting().register_craft(shaped("t:chest", {{"t:wood", "t:wood"}, {"t:wood", "t:stick"}})));
    ASSERT_TRUE(crafting().register_craft(shaped("t:torch 4", {{"t:coal"}, {"group:stick"}})));
    ASSERT_TRUE(crafting().register_craft(shaped("t:arrow", {{"", "t:dye", "t:stick"}})));
    // The stick gets its group only after the torch recipe was registered with "group:stick"; the
    // torch cases below still match because groups are read at lookup.
    reg().override_item("t:stick", [](ItemDef& d) { d.groups["stick"] = 1; });
    // What counts is how the filled cells lie relative to each other. The 2 by 2 chest matches in
    // three different corners of the grid, but fails once a gap column splits it, a coal lies
    // beside it or its lower row is swapped.
    struct Case {
        std::vector<std::vector<std::string>> rows;
        std::string expect;
    } cases[] = {
        {{{"t:wood", "t:wood", "."}, {"t:wood", "t:stick", "."}, {".", ".", "."}}, "t:chest"},
        {{{".", ".", "."}, {".", "t:wood", "t:wood"}, {".", "t:wood", "t:stick"}}, "t:chest"},
        {{{".", "t:wood", "t:wood"}, {".", "t:wood", "t:stick"}, {".", ".", "."}}, "t:chest"},
        // Not mirrored, not with an extra item, not split apart.
        {{{"t:wood", "t:wood", "."}, {"t:stick", "t:wood", "."}, {".", ".", "."}}, ""},
        {{{"t:wood", "t:wood", "t:coal"}, {"t:wood", "t:stick", "."}, {".", ".", "."}}, ""},
        {{{"t:wood", ".", "t:wood"}, {"t:wood", ".", "t:stick"}, {".", ".", "."}}, ""},
        {{{".", ".", "t:coal"}, {".", ".", "t:stick"}, {".", ".", "."}}, "t:torch 4"},
        {{{".", ".", "."}, {"t:coal", ".", "."}, {"t:stick", ".", "."}}, "t:torch 4"},
        // The leading empty cell of the one-row recipe is trimmed.
        {{{"t:dye", "t:stick", "."}, {".", ".", "."}, {".", ".", "."}}, "t:arrow"},
        {{{".", ".", "."}, {".", ".", "."}, {".", ".", "."}}, ""},
    };
    // The failure message prints the top left and the centre cell, to tell the cases apart.
    for (const auto& c : cases) EXPECT_EQ(result(grid(c.rows)).to_string(), c.expect) << c.rows[0][0] << c.rows[1][1];
    // A grid of another width works the same.
    EXPECT_EQ(result(grid({{"t:coal"}, {"t:stick"}}, 1)).to_string(), "t:torch 4");
}

TEST_F(CraftingTest, GroupsAndAliasesResolveAtLookup) {
    // Registered before its items and alias exist: packages load in any order.
    ASSERT_TRUE(crafting().register_craft(shaped("t:later_block", {{"t:later_ingot", "group:wood"}})));
    ASSERT_TRUE(crafting().register_craft(shaped("t:stick 4", {{"group:wood"}})));
    ASSERT_TRUE(crafting().register_craft(shaped("t:glass", {{"group:sand,flammable"}})));
    EXPECT_EQ(result(grid({{"t:later_ingot", "t:wood"}}, 2)).to_string(), "");  // output not registered yet
    ItemDef later;
    later.name = "t:later_block";
    reg().register_craftitem(later);
    reg().register_alias("t:later_ingot", "t:ingot");
    // The first alias is resolved on the recipe's side, this one on the grid's: "old:planks"
    // stands for t:aspen_wood, which satisfies "group:wood".
    reg().register_alias("old:planks", "t:aspen_wood");
    EXPECT_EQ(result(grid({{"t:ingot", "t:aspen_wood"}}, 2)).to_string(), "t:later_block");
    EXPECT_EQ(result(grid({{"t:ingot", "old:planks"}}, 2)).to_string(), "t:later_block");
    // t:wood is flammable but has no "sand" group, so the glass recipe passes it by and the stick
    // recipe matches.
    EXPECT_EQ(result(grid({{"t:wood"}}, 1)).to_string(), "t:stick 4");
    EXPECT_EQ(result(grid({{"t:tree"}}, 1)).to_string(), "");
    // Every listed group must rate above 0.
    EXPECT_EQ(result(grid({{"t:sand"}}, 1)).to_string(), "");
    // With both groups rated 1 the same grid that gave nothing now gives glass.
    reg().override_item("t:sand", [](ItemDef& d) { d.groups["flammable"] = 1; });
    EXPECT_EQ(result(grid({{"t:sand"}}, 1)).to_string(), "t:glass");
}

TEST_F(CraftingTest, ShapelessUsesEveryItemInAnyArrangement) {
    CraftRecipe r;
    r.type = "shapeless";
    r.output = "t:locked";
    r.items = {"group:wood", "t:wood", "t:ingot"};
    ASSERT_TRUE(crafting().register_craft(r));
    // group:wood must not take the only plain t:wood the other ingredient needs.
    EXPECT_EQ(result(grid({{"t:wood", ".", "."}, {".", ".", "t:aspen_wood"}, {"t:ingot", ".", "."}})).name, "t:locked");
    // The order of the cells must not matter either: the aspen wood has to serve "group:wood" so
    // that the plain wood is left for "t:wood".
    EXPECT_EQ(result(grid({{"t:ingot", "t:aspen_wood", "t:wood"}})).name, "t:locked");
    // Both woods satisfy the group, but neither is the plain t:wood that the second ingredient
    // names.
    EXPECT_EQ(result(grid({{"t:ingot", "t:aspen_wood", "t:aspen_wood"}})).name, "");
    // The first three cells would do, but the coal is left over, and a shapeless recipe must use
    // up every item in the grid.
    EXPECT_EQ(result(grid({{"t:ingot", "t:wood", "t:wood"}, {"t:coal", ".", "."}})).name, "");
}

TEST_F(CraftingTest, TheGridAfterACraftTakesOneEachAndPutsReplacements) {
    CraftRecipe r = shaped("t:cheese", {{"t:milk", "t:milk"}});
    // One pair is listed for each milk, so the craft yields two buckets: one in the grid and one
    // for the caller.
    r.replacements = {{"t:milk", "t:bucket"}, {"t:milk", "t:bucket"}};
    ASSERT_TRUE(crafting().register_craft(r));
    CraftInput in = grid({{"t:milk", "t:milk 3", "."}});
    auto [out, after] = crafting().get_craft_result(in);
    EXPECT_EQ(out.item.to_string(), "t:cheese");
    // The single milk's cell takes its bucket; the other cell still holds milk, so its bucket
    // goes to the caller.
    EXPECT_EQ(after.items[0].to_string(), "t:bucket");
    EXPECT_EQ(after.items[1].to_string(), "t:milk 2");
    // ASSERT stops the test here, because indexing an empty vector on the next line would be
    // undefined.
    ASSERT_EQ(out.replacements.size(), 1u);
    EXPECT_EQ(out.replacements[0].to_string(), "t:bucket");
    // No match: the grid comes back unchanged.
    auto [none, same] = crafting().get_craft_result(grid({{"t:milk"}}, 1));
    EXPECT_TRUE(none.item.empty());
    EXPECT_EQ(same.items, grid({{"t:milk"}}, 1).items);
}

TEST_F(CraftingTest, CookingAndFuel) {
    CraftRecipe cook;
    cook.type = "cooking";
    cook.output = "t:glass";
    cook.items = {"group:sand"};
    ASSERT_TRUE(crafting().register_craft(cook));
    cook.output = "t:ingot";
    cook.items = {"t:block"};
    // The same object is registered twice with changed fields. The first registration left
    // cooktime at its default, which shows up below as 3.
    cook.cooktime = 5;
    ASSERT_TRUE(crafting().register_craft(cook));
    auto fuel = [&](const std::string& item, double t) {
        CraftRecipe f;
        f.type = "fuel";
        f.items = {item};
        f.burntime = t;
        return crafting().register_craft(f);
    };
    ASSERT_TRUE(fuel("t:aspen_tree", 22));
    // Registered last, the group entry would win if order alone decided; the aspen tree must still
    // burn for its own 22.
    ASSERT_TRUE(fuel("group:tree", 30));  // registered after the item's own entry
    auto cooked = [&](const std::string& method, const std::string& item) {
        return crafting().get_craft_result(CraftInput{method, 1, {ItemStack(item)}});
    };
    EXPECT_EQ(cooked("cooking", "t:sand").first.item.name, "t:glass");
    EXPECT_EQ(cooked("cooking", "t:sand").first.time, 3);
    EXPECT_EQ(cooked("cooking", "t:block").first.time, 5);
    // One craft takes a single item from the stack, so 5 become 4.
    EXPECT_EQ(cooked("cooking", "t:sand 5").second.items[0].to_string(), "t:sand 4");
    EXPECT_TRUE(cooked("cooking", "t:wood").first.item.empty());
    // Recipes are looked up by method: sand that cooks to glass gives nothing in a normal grid.
    EXPECT_TRUE(cooked("normal", "t:sand").first.item.empty());
    // The item's own entry wins over the group's.
    EXPECT_EQ(cooked("fuel", "t:aspen_tree").first.time, 22);
    EXPECT_EQ(cooked("fuel", "t:oddtree").first.time, 30);
    // Fuel yields a time and no item, so a caller has to recognise fuel by a time above 0, not by
    // the item.
    EXPECT_TRUE(cooked("fuel", "t:oddtree").first.item.empty());
    EXPECT_EQ(cooked("fuel", "t:wood").first.time, 0);
    // Two items are not one fuel.
    CraftInput two{"fuel", 2, {ItemStack("t:tree"), ItemStack("t:tree")}};
    EXPECT_EQ(crafting().get_craft_result(two).first.time, 0);
}

TEST_F(CraftingTest, ToolRepairAddsRemainingDurability) {
    // A repair recipe needs no output and no items: the result is the tool that was put in.
    CraftRecipe r;
    r.type = "toolrepair";
    r.additional_wear = -0.02;
    ASSERT_TRUE(crafting().register_craft(r));
    // The remaining durabilities are added and the bonus goes on top. Two picks worn 40000 have
    // 25536 left each, together 51072; with 1311 that is 52383, which leaves a wear of 65536 -
    // 52383 = 13153. Two unworn picks would go below zero, so the wear is held at 0.
    struct Case {
        int w1, w2, expect;
    } cases[] = {
        // wear = w1 + w2 - 65536 - 1311 (0.02 of 65536, rounded), at least 0
        {40000, 40000, 13153},
        {60000, 10000, 3153},
        {0, 0, 0},
        {65535, 65535, 64223},
    };
    for (const auto& c : cases) {
        // The picks lie in cells 1 and 5 with empty cells between, since their position does not
        // matter.
        CraftInput in{"normal", 3, {ItemStack("t:pick", 1, c.w1), {}, {}, {}, ItemStack("t:pick", 1, c.w2)}};
        ItemStack out = result(in);
        EXPECT_EQ(out.name, "t:pick");
        EXPECT_EQ(out.wear, c.expect) << c.w1 << " " << c.w2;
    }
    // Not for craft items, different tools or a third item.
    EXPECT_TRUE(result(grid({{"t:wood", "t:wood"}}, 2)).empty());
    EXPECT_TRUE(result(CraftInput{"normal", 3, {ItemStack("t:pick"), ItemStack("t:pick"), ItemStack("t:pick")}}).empty());
}

TEST_F(CraftingTest, SpecificRecipesWinAndLaterOnesOverride) {
    // This recipe names t:wood exactly and still loses to the shaped recipes that only name its
    // group: shape is weighed before exactness.
    CraftRecipe loose;
    loose.type = "shapeless";
    loose.output = "t:coal";
    loose.items = {"t:wood"};
    ASSERT_TRUE(crafting().register_craft(loose));
    ASSERT_TRUE(crafting().register_craft(shaped("t:stick 2", {{"group:wood"}})));
    ASSERT_TRUE(crafting().register_craft(shaped("t:stick 4", {{"group:wood"}})));
    ASSERT_TRUE(crafting().register_craft(shaped("t:torch", {{"t:aspen_wood"}})));
    EXPECT_EQ(result(grid({{"t:wood"}}, 1)).to_string(), "t:stick 4");  // shaped over shapeless, last wins
    EXPECT_EQ(result(grid({{"t:aspen_wood"}}, 1)).to_string(), "t:torch");  // no group over group
    // The recipes are cleared by item name, whatever their output count, so "t:stick 2" and
    // "t:stick 4" both go and the return value is 2.
    EXPECT_EQ(crafting().clear_craft("t:stick"), 2);
    // With the shaped recipes gone, the shapeless one that they hid comes through.
    EXPECT_EQ(result(grid({{"t:wood"}}, 1)).to_string(), "t:coal");
}

TEST_F(CraftingTest, MalformedRecipesAreRefusedWithALogLine) {
    // Starts from a recipe that is valid as it stands, so a refusal comes from what f changed.
    auto with = [](std::function<void(CraftRecipe&)> f) {
        CraftRecipe r;
        r.output = "t:wood";
        r.recipe = {{"t:tree"}};
        f(r);
        return r;
    };
    // The item "a" is not registered, but that is no ground for refusal, as unknown names are
    // accepted until lookup; the four rows and four columns are. Ten shapeless ingredients are one
    // more than a 3 by 3 grid can hold.
    std::vector<CraftRecipe> bad = {
        with([](CraftRecipe& r) { r.recipe = {{"a"}, {"a"}, {"a"}, {"a"}}; }),
        with([](CraftRecipe& r) { r.recipe = {{"a", "a", "a", "a"}}; }),
        with([](CraftRecipe& r) { r.recipe = {{"", ""}, {""}}; }),
        with([](CraftRecipe& r) { r.recipe = {}; }),
        with([](CraftRecipe& r) { r.output = ""; }),
        with([](CraftRecipe& r) { r.output = "t:wood -3"; }),
        with([](CraftRecipe& r) { r.type = "smelting"; }),
        with([](CraftRecipe& r) { r.type = "shapeless"; r.items = {}; }),
        with([](CraftRecipe& r) { r.type = "shapeless"; r.items = std::vector<std::string>(10, "t:tree"); }),
        with([](CraftRecipe& r) { r.type = "shapeless"; r.items = {"t:tree", ""}; }),
        with([](CraftRecipe& r) { r.type = "cooking"; r.items = {}; }),
        with([](CraftRecipe& r) { r.type = "cooking"; r.items = {"t:tree"}; r.cooktime = -1; }),
        with([](CraftRecipe& r) { r.type = "fuel"; r.items = {"t:tree"}; r.burntime = 0; }),
        with([](CraftRecipe& r) { r.replacements = {{"t:tree", ""}}; }),
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        // Cleared on every pass, or the log line of an earlier recipe would satisfy the check for
        // this one.
        game.log().clear_journal();
        EXPECT_FALSE(crafting().register_craft(bad[i])) << i;
        EXPECT_TRUE(game.log().contains("craft recipe refused")) << i;
    }
    EXPECT_EQ(crafting().recipe_count(), 0u);
}

TEST_F(CraftingTest, RecipesByOutputAndTheirSlots) {
    // Slots count from 1, row by row, over the recipe as written. The leading empty cell is
    // ignored for matching but kept here, so the dye is in slot 2. In the next recipe, 2 wide, the
    // dye in the second row and second column is slot 2 + 2 = 4.
    ASSERT_TRUE(crafting().register_craft(shaped("t:arrow", {{"", "t:dye", "t:stick"}})));
    ASSERT_TRUE(crafting().register_craft(shaped("t:arrow 2", {{"t:stick", ""}, {"", "t:dye"}})));
    CraftRecipe cook;
    cook.type = "cooking";
    cook.output = "t:glass";
    cook.items = {"t:sand"};
    ASSERT_TRUE(crafting().register_craft(cook));
    auto all = crafting().get_all_craft_recipes("t:arrow");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->width(), 3);
    EXPECT_EQ(all[0]->slots(), (std::vector<std::pair<int, std::string>>{{2, "t:dye"}, {3, "t:stick"}}));
    EXPECT_EQ(all[1]->slots(), (std::vector<std::pair<int, std::string>>{{1, "t:stick"}, {4, "t:dye"}}));
    // Of several recipes for one output, the single lookup returns the one registered last.
    EXPECT_EQ(crafting().get_craft_recipe("t:arrow"), all[1]);
    EXPECT_EQ(crafting().get_craft_recipe("t:glass")->method(), "cooking");
    EXPECT_TRUE(crafting().has_recipe("t:glass"));
    EXPECT_FALSE(crafting().has_recipe("t:sand"));
    EXPECT_EQ(crafting().get_craft_recipe(""), nullptr);
}

TEST_F(CraftingTest, ThePlayersGridCraftsIntoMain) {
    ASSERT_TRUE(crafting().register_craft(shaped("t:wood 4", {{"t:tree"}})));
    Inventory inv(&reg());
    inv.set_size("main", 2);
    inv.set_size("craft", 9);
    inv.set_width("craft", 3);
    // Inventory slots count from 1, so slot 5 is the centre of the 3 wide grid and the same cell
    // as old_grid[4] in the callback below.
    inv.set_stack("craft", 5, ItemStack("t:tree 3"));
    ScriptActor player;
    player.get_player_name_fn = [] { return std::string("p1"); };
    // The actor hands out a pointer to the local inventory, so inv has to live as long as the
    // player is used.
    player.get_inventory_fn = [&] { return &inv; };

    // The test gives "craftpreview" no size, so this call has to set up the list as well as fill
    // it.
    crafting().update_craftpreview(player);
    EXPECT_EQ(inv.get_stack("craftpreview", 1).to_string(), "t:wood 4");

    std::vector<std::string> seen;  // the grid before and after, as the callback sees them
    // Runs after the ingredients were taken: old_grid still shows 3 trees while the inventory
    // already holds 2. The stack it returns replaces the result, so the recipe's 4 wood become 5.
    crafting().register_on_craft([&](ItemStack result, Actor&, const std::vector<ItemStack>& old_grid,
                                     Inventory& grid_inv) -> std::optional<ItemStack> {
        seen.push_back(old_grid[4].to_string() + " > " + grid_inv.get_stack("craft", 5).to_string());
        return ItemStack(result.name, result.count + 1);
    });
    EXPECT_EQ(crafting().craft(player).to_string(), "t:wood 5");
    EXPECT_EQ(seen, std::vector<std::string>{"t:tree 3 > t:tree 2"});
    // Five wanted; the two trees left make two.
    EXPECT_EQ(crafting().craft(player, 5).to_string(), "t:wood 10");
    // Three crafts of 5 each, one from the first call and two from the second, stack up in one
    // slot.
    EXPECT_EQ(inv.get_stack("main", 1).to_string(), "t:wood 15");
    EXPECT_TRUE(inv.get_stack("craft", 5).empty());
    EXPECT_TRUE(inv.get_stack("craftpreview", 1).empty());
    EXPECT_TRUE(crafting().craft(player).empty());

    // The preview shows what the predict callbacks make of the result.
    crafting().register_craft_predict([](ItemStack result, Actor&, const std::vector<ItemStack>&,
                                         Inventory&) -> std::optional<ItemStack> {
        // Returning nullopt leaves the result as it was; without this check an empty result would
        // be rebuilt with a count of 1.
        if (result.empty()) return std::nullopt;
        return ItemStack(result.name, 1);
    });
    inv.set_stack("craft", 1, ItemStack("t:tree"));
    crafting().update_craftpreview(player);
    // The recipe makes 4, the callback cuts that to 1, and a count of 1 is not written out in the
    // text.
    EXPECT_EQ(inv.get_stack("craftpreview", 1).to_string(), "t:wood");
}

TEST_F(CraftingTest, UnknownItemsAreReportedAfterLoading) {
    ASSERT_TRUE(crafting().register_craft(shaped("t:nothing", {{"t:wood", "t:ghost"}})));
    // A group that no item belongs to is not reported, so the count below stays at 1. The recipe
    // above counts once although both its output and an ingredient are unknown.
    ASSERT_TRUE(crafting().register_craft(shaped("t:wood", {{"group:anything"}})));
    game.log().clear_journal();
    EXPECT_EQ(crafting().warn_unknown_items(), 1);
    EXPECT_TRUE(game.log().contains("t:nothing, t:ghost"));
    // Such a recipe never gives an unknown item.
    EXPECT_TRUE(result(grid({{"t:wood", "t:ghost"}}, 2)).empty());
}

}  // namespace
}  // namespace engine
