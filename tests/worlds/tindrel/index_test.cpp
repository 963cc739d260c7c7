// The browser's item list and its recipe, digging and usage indexes.
#include <algorithm>

#include "engine/log.hpp"
#include "tests/worlds/tindrel/fixture.hpp"

namespace tindrel::test {
namespace {

using Texts = std::vector<std::string>;

// Checks what build() leaves in items_list: sorted names, a matching size, and the same figure in
// the log.
TEST_F(TindrelTest, TheItemListHoldsBrowsableItemsSorted) {
    // binary_search gives a meaningful answer only on a sorted range, so the order is expected
    // first and the lookups follow.
    auto listed = [&](const std::string& n) {
        return std::binary_search(t->items_list.begin(), t->items_list.end(), n);
    };
    EXPECT_TRUE(std::is_sorted(t->items_list.begin(), t->items_list.end()));
    EXPECT_EQ(t->items_list_size, int(t->items_list.size()));
    EXPECT_TRUE(listed("tq:gem"));
    EXPECT_TRUE(listed("default:stone"));
    EXPECT_FALSE(listed("tq:hidden2")) << "only an absent or 0 group value counts";
    EXPECT_FALSE(listed("tq:nodesc"));
    EXPECT_FALSE(listed("air"));
    // build() hands this line to print, which the constructor points at the game log; the test
    // fails if either link is cut.
    EXPECT_TRUE(game.log().contains("Tindrel. inventory size: " + std::to_string(t->items_list_size)));
}

// Drives index_drops() through the finished index: plain text drops, drop tables with and without
// max_items, a node that drops itself and a table without items.
TEST_F(TindrelTest, DropsBecomeDiggingEntries) {
    struct Case {
        const char* output;
        Texts expected;  // the digging records under that output, from the named node
        const char* node;
    } cases[] = {
        {"default:cobble", {"digging default:cobble"}, "default:stone"},
        // max_items 1: the rarity-5 entry makes every later one a chance drop.
        {"tq:gem", {"digging_chance tq:gem 1"}, "tq:ore"},
        {"tq:lump", {"digging_chance tq:lump 1"}, "tq:ore"},
        // No max_items, all single items of rarity 1: guaranteed, counts summed per name.
        {"tq:lump", {"digging tq:lump 3"}, "tq:rock"},
        {"tq:gem", {"digging tq:gem 1"}, "tq:rock"},
        // Two items in one entry: by chance.
        {"tq:gem", {"digging_chance tq:gem 1"}, "tq:pair"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.node) + " -> " + k.output);
        Texts got;
        // Several nodes can drop the same item, so records are narrowed to the node in slot 1,
        // where index_drops() puts it. Indexing with [] gives an empty list for an output nobody
        // makes.
        for (const CraftPtr& r : t->crafts_for.recipe[k.output])
            if (r->type.starts_with("digging") && r->items.at(1) == k.node) {
                got.push_back(r->type + " " + r->output);
                EXPECT_EQ(r->width, 0);
            }
        EXPECT_EQ(got, k.expected);
    }
    EXPECT_TRUE(t->crafts_for.recipe["tq:self"].empty()) << "a node dropping itself gives nothing";
    // No single output belongs to tq:bare, so the whole index is walked to show that it appears
    // under none.
    for (const auto& [out, list] : t->crafts_for.recipe)
        for (const CraftPtr& r : list)
            if (r->type.starts_with("digging")) {
                EXPECT_NE(r->items.at(1), "tq:bare") << "a drop table without items";
            }
    // The stone's digging entry stands in the stone's usage list, as the same record.
    const auto& cobble = t->crafts_for.recipe["default:cobble"];
    auto stone_it = std::find_if(cobble.begin(), cobble.end(), [](const CraftPtr& r) {
        return r->type == "digging" && r->items.at(1) == "default:stone";
    });
    // Stops the test here when nothing was found, since the next line dereferences the iterator.
    ASSERT_NE(stone_it, cobble.end());
    const CraftPtr& stone = *stone_it;
    auto usage = t->crafts_for.usage["default:stone"];
    // CraftPtr values compare by address, so a copied record with equal contents would not be
    // found.
    EXPECT_NE(std::find(usage.begin(), usage.end(), stone), usage.end());
}

// Covers the two ways build() treats names in recipes: an ingredient that cannot be shown drops
// the whole recipe, while an output written with an alias moves to the real item.
TEST_F(TindrelTest, RecipesWithUnusableIngredientsAreLeftOut) {
    // Made from an item hidden from the guide, an unregistered item, a group without items: none kept.
    for (const CraftPtr& r : t->crafts_for.recipe["tq:lump"]) {
        // The counts 7, 8 and 9 tell the three rejected recipes apart from other ways to make
        // tq:lump.
        EXPECT_NE(r->output, "tq:lump 7");
        EXPECT_NE(r->output, "tq:lump 8");
        EXPECT_NE(r->output, "tq:lump 9");
    }
    EXPECT_TRUE(t->crafts_for.usage["tq:secret"].empty());
    // Found through an alias and shown under the item it names.
    EXPECT_EQ(records(t->crafts_for.recipe, "tq:gem"),
              (Texts{"shapeless tq:gem 2", "digging_chance tq:gem 1", "digging_chance tq:gem 1", "digging tq:gem 1"}));
    // register_craft() resolves the output before choosing the key, so nothing is ever stored
    // under the alias.
    EXPECT_TRUE(t->crafts_for.recipe["tq:old_gem"].empty());
}

TEST_F(TindrelTest, UsageListsEveryItemThatFitsASpecOnce) {
    // "group:tqgem" and "tq:gem" both fit the gem: one usage entry.
    Texts gem_uses = records(t->crafts_for.usage, "tq:gem");
    // Both specs add the gem to the same record's users; the sort and unique in build() reduce the
    // pair to one.
    EXPECT_EQ(std::count(gem_uses.begin(), gem_uses.end(), "normal tq:lump 5"), 1);
    EXPECT_EQ(std::count(gem_uses.begin(), gem_uses.end(), "cooking tq:lump"), 0);
    EXPECT_EQ(records(t->crafts_for.usage, "tq:pebble"), (Texts{"cooking tq:lump"}));
    // A group spec reaches every listed member.
    const auto& wood_uses = t->crafts_for.usage["default:junglewood"];
    // An output may carry a count after the name, hence the prefix test.
    EXPECT_TRUE(std::any_of(wood_uses.begin(), wood_uses.end(), [](const CraftPtr& r) {
        return r->output.starts_with("default:stick");
    }));
    // Shared records, not copies.
    for (const CraftPtr& r : t->crafts_for.usage["tq:pebble"]) {
        // Recipe keys are bare item names, so the count is stripped by parsing the output as a
        // stack.
        const auto& made = t->crafts_for.recipe[engine::ItemStack(r->output).name];
        EXPECT_NE(std::find(made.begin(), made.end(), r), made.end());
    }
}

// Calls register_craft() directly with one good record and two that yield nothing: an empty output
// and a count of 0.
TEST_F(TindrelTest, RegisterCraftNormalisesRecords) {
    t->register_craft({.type = "normal", .items = {{1, "tq:gem"}, {2, "tq:lump"}}, .output = "tq:pebble 3", .width = 0});
    t->register_craft({.type = "normal", .items = {{1, "tq:gem"}}, .output = "", .width = 1});
    t->register_craft({.type = "normal", .items = {{1, "tq:gem"}}, .output = "tq:pebble 0", .width = 1});
    const auto& list = t->crafts_for.recipe["tq:pebble"];
    // Must hold before list[0] is read below.
    ASSERT_EQ(list.size(), 1u) << "records without an output are ignored";
    // A "normal" record of width 0 has no grid shape, so it is stored as "shapeless" with its
    // items untouched.
    EXPECT_EQ(list[0]->type, "shapeless");
    EXPECT_EQ(list[0]->width, 0);
    EXPECT_EQ(list[0]->items.size(), 2u);
    EXPECT_EQ(list[0]->output, "tq:pebble 3");
}

TEST_F(TindrelTest, CraftTypesGiveDisplaySizes) {
    // The record holds a single item at slot `highest`, so the expected size follows the highest
    // slot used, not the number of items. The result must be square.
    auto size = [&](const std::string& type, int width, int highest) {
        CraftRecord r{.type = type, .items = {{highest, "tq:gem"}}, .output = "tq:gem", .width = width};
        CraftType ct = t->craft_type(type);
        EXPECT_TRUE(ct.dynamic_display_size);
        CraftSize s = ct.dynamic_display_size(r);
        EXPECT_EQ(s.width, s.height);
        return s.width;
    };
    // Slot 6 in a grid 2 wide lies in row 3, so the square needs side 3.
    EXPECT_EQ(size("normal", 2, 6), 3);
    // Slot 4 at width 1 lies in row 4: the height decides.
    EXPECT_EQ(size("normal", 1, 4), 4);
    // Slot 2 at width 3 is still in row 1: the width decides.
    EXPECT_EQ(size("normal", 3, 2), 3);
    // Without a shape the smallest square that holds the slots is used: 2x2 holds only 4, so 5
    // needs side 3, and 10 needs side 4 because 3x3 holds 9.
    EXPECT_EQ(size("shapeless", 0, 5), 3);
    EXPECT_EQ(size("shapeless", 0, 10), 4);
    EXPECT_EQ(size("shapeless", 0, 1), 1);

    // What each type should read back as. "fancy" stands for a type without registered details:
    // its own name as description, no icon, a 3x3 size and no grid.
    struct Row {
        const char* type;
        const char* description;
        const char* icon;
        int w, h;
        bool grid;
    } rows[] = {{"normal", "Crafting", "tq_craftgrid_icon.png", 3, 3, true},
                {"shapeless", "Mixing", "tq_craftgrid_icon.png", 3, 3, true},
                {"cooking", "Cooking", "default_furnace_front.png", 1, 1, false},
                {"digging", "Digging", "default_tool_steelpick.png", 1, 1, false},
                {"digging_chance", "Digging (by chance)", "default_tool_steelpick.png^[transformFY.png", 1, 1, false},
                {"fancy", "fancy", "", 3, 3, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        CraftType ct = t->craft_type(r.type);
        EXPECT_EQ(ct.description.value_or(""), r.description);
        EXPECT_EQ(ct.icon, r.icon);
        EXPECT_EQ(ct.width_or_default(), r.w);
        EXPECT_EQ(ct.height_or_default(), r.h);
        EXPECT_EQ(ct.grid(), r.grid);
    }
    // A later registration replaces the type; missing fields still read the defaults.
    t->register_craft_type("cooking", {.icon = "x.png"});
    EXPECT_EQ(t->craft_type("cooking").description.value_or(""), "cooking");
    // The earlier registration gave 1; reading 3 shows that old fields are not merged into the new
    // type.
    EXPECT_EQ(t->craft_type("cooking").width_or_default(), 3);
}

TEST_F(TindrelTest, GroupFileAnswers) {
    GroupItem wood = t->get_group_item("wood");
    ASSERT_TRUE(wood.item);
    // Any wood item may represent the group, so only membership is checked, not a name.
    EXPECT_GT(game.registry().item_group(*wood.item, "wood"), 0);
    EXPECT_FALSE(wood.sole);
    GroupItem gem = t->get_group_item("tqgem");
    EXPECT_EQ(gem.item.value_or(""), "tq:gem");
    EXPECT_TRUE(gem.sole);
    EXPECT_FALSE(t->get_group_item("nosuchgroup").item);
    auto match = t->canonical_item_spec_matcher("group:tqgem,wood");
    // The gem is in tqgem but not in wood, and a comma list asks for both.
    EXPECT_FALSE(match("tq:gem")) << "every group named must fit";
    EXPECT_TRUE(t->canonical_item_spec_matcher("tq:old_gem")("tq:gem")) << "plain names resolve aliases";
    GroupNames names = t->extract_groupnames("group:wood,tree");
    EXPECT_EQ(names.text, "wood, tree");
    EXPECT_EQ(names.count, 2);
}

}  // namespace
}  // namespace tindrel::test
