// The creative inventory pages: listing, filtering, paging, the endless list and the trash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/form_parser.hpp"
#include "engine/forms.hpp"
#include "engine/inventories.hpp"
#include "engine/log.hpp"
#include "mods/creative/creative.hpp"
#include "mods/default/fixture.hpp"
#include "platform/packages/inventory_pages/inventory_pages.hpp"

namespace default_::test {
namespace {

// Two pieces of state meet in these tests: the pages table knows which page a player is on, and
// the creative table keeps start_i, filter and size under the player's name. The tests act through
// forms and inventory actions as a player would, then read the result from that state, from the
// form text or from the detached list named creative_ plus the player name.
class CreativeInventoryTest : public DefaultTest {
protected:
    std::vector<std::string> packages() const override { return {"default", "creative", "inventory_pages"}; }

    void SetUp() override {
        DefaultTest::SetUp();
        c = game.table<creative::Creative>("creative");
        pages = game.table<inventory_pages::InventoryPages>("inventory_pages");
        ASSERT_NE(c, nullptr);
        ASSERT_NE(pages, nullptr);
    }

    // n craft items "test:item_NN" shown on the page "creative:test".
    void test_tab(int n) {
        // Emptied first, so that a test can call this again with another n and the tab then lists
        // only the items of the latest call.
        items.clear();
        for (int i = 0; i < n; ++i) {
            engine::ItemDef def;
            // The leading zero makes byte order follow number order: item_02 sorts before item_10,
            // while item_2 would sort after it. This holds for n up to 100.
            def.name = "test:item_" + std::string(i < 10 ? "0" : "") + std::to_string(i);
            def.description = "Item";
            items.push_back(game.registry().register_craftitem(def).name);
        }
        // The callback captures the fixture and reads items when it runs, not when it is
        // registered. The fixture therefore has to outlive any call to it.
        c->register_tab("test", "Test", [this] {
            creative::ItemTable t;
            for (const auto& name : items) t[name] = game.registry().item(name);
            return t;
        });
    }

    // Creative from the start, so the player joins on "creative:all".
    engine::Player& creative_player(const std::string& name = "ann") {
        // The grant goes by name and comes before the player joins, since the start page is chosen
        // at joining.
        game.players().grant(name, "creative");
        return player(name);
    }

    // Opens the player's inventory form on `page` and presses `button` with the given texts.
    void press(engine::Player& p, const std::string& button, const std::map<std::string, std::string>& texts = {}) {
        // Showing the form first means that the submission is built from the elements of the
        // current page and not from a form opened earlier.
        game.forms().show_inventory(p.name());
        auto open = game.forms().open_form(p.name());
        // A fatal assertion in a helper ends only the helper, so the calling test runs on after
        // it. It does keep the next line from reading an absent form.
        ASSERT_TRUE(open);
        game.forms().submit(p.name(), "", engine::form_submission(open->elements, button, texts));
    }

    std::string form(engine::Player& p) { return p.get_inventory_formspec(); }
    std::string page_label(engine::Player& p) {
        // The page label is recognised by its separator, and the first label that contains one
        // wins. An empty result means that the form shows no page count.
        for (const auto& e : engine::parse_formspec(form(p)))
            if (e.type == "label" && e.label.find(" / ") != std::string::npos) return e.label;
        return "";
    }

    // Both pointers can be used unchecked in a test body: SetUp asserts on them, and a fatal
    // failure there keeps the body from running.
    creative::Creative* c = nullptr;
    inventory_pages::InventoryPages* pages = nullptr;
    std::vector<std::string> items;
};

TEST_F(CreativeInventoryTest, PagingWrapsAtBothEnds) {
    // Offsets count items and move in steps of 24. With 50 items the pages start at 0, 24 and 48,
    // so previous from 0 gives 48 and next from 48 gives 0. With 48 items the last page starts at
    // 24, because a page at 48 would be empty. With 24 items or none, 0 is the only start.
    struct Case {
        int size, start;
        const char* button;
        int expected;
    } cases[] = {{50, 0, "creative_prev", 48}, {50, 48, "creative_next", 0}, {50, 0, "creative_next", 24},
                 {48, 0, "creative_prev", 24}, {24, 0, "creative_prev", 0}, {0, 0, "creative_prev", 0},
                 {0, 0, "creative_next", 0}};
    engine::Player& p = creative_player();
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.size) + " " + k.button + " from " + std::to_string(k.start));
        test_tab(k.size);
        ASSERT_TRUE(pages->set_page(p, "creative:test"));
        // Written after set_page, because entering a page from another one puts start_i back to 0
        // and would undo the value of the case.
        c->player_inventory["ann"].start_i = k.start;
        press(p, k.button);
        EXPECT_EQ(c->player_inventory["ann"].start_i, k.expected);
        // The item count changes between cases, from 50 to 48, 24 and 0, so a size left over from
        // the case before would show up here.
        EXPECT_EQ(c->player_inventory["ann"].size, k.size);
    }
}

TEST_F(CreativeInventoryTest, TheLabelShowsPageAndPageCount) {
    engine::Player& p = creative_player();
    test_tab(50);
    ASSERT_TRUE(pages->set_page(p, "creative:test"));
    // The escape sequences colour the current page number yellow and the rest white. The 50 items
    // fill pages of 24, 24 and 2, which makes three.
    EXPECT_EQ(page_label(p), "\x1b(c@#FFFF00)1\x1b(c@#FFFFFF) / 3");
    press(p, "creative_prev");
    // Previous from offset 0 wraps to 48, and 48 / 24 + 1 is page 3.
    EXPECT_EQ(page_label(p), "\x1b(c@#FFFF00)3\x1b(c@#FFFFFF) / 3");
    // A filter that matches nothing: page 1 of 0, paging stays on the start.
    press(p, "creative_search", {{"creative_filter", "nothing matches"}});
    EXPECT_EQ(page_label(p), "\x1b(c@#FFFF00)1\x1b(c@#FFFFFF) / 0");
    // Entering another page starts it at its first page and keeps the filter.
    c->player_inventory["ann"].start_i = 24;
    ASSERT_TRUE(pages->set_page(p, "creative:all"));
    EXPECT_EQ(c->player_inventory["ann"].start_i, 0);
    EXPECT_EQ(c->player_inventory["ann"].filter, "nothing matches");
}

TEST_F(CreativeInventoryTest, TheFilterMatchesNamesAndDescriptionsAsPlainText) {
    engine::ItemDef def;
    // All calls share one def, so each must set name, description and groups. The empty Groups
    // matters for items added after a hidden one, which would otherwise inherit its group.
    auto add = [&](const std::string& name, const std::string& desc, int hide) {
        def.name = name;
        def.description = desc;
        def.groups = hide ? engine::Groups{{"not_in_creative_inventory", hide}} : engine::Groups{};
        game.registry().register_craftitem(def);
    };
    // The items are added out of name order so that the result shows the sorting. The first
    // matches "stone" by its upper-case description, the second by its name. Group value 1 hides
    // an item, while value 2 leaves it listed.
    add("test:b_plain", "Grey STONE block", 0);
    add("test:a_stone", "Thing", 0);
    add("test:hidden", "Stone hidden", 1);
    add("test:shown2", "Stone group two", 2);
    add("test:nodesc", "", 0);
    add("test:dot", "a.b[c", 0);
    engine::Player& p = creative_player();
    // Reads the detached list instead of the form. Names outside "test:" are dropped, because
    // items of the default package can match the same text.
    auto listed = [&](const std::string& filter) {
        press(p, "creative_search", {{"creative_filter", filter}});
        std::vector<std::string> out;
        for (const auto& s : game.inventories().get_detached("creative_ann")->get_list("main"))
            if (s.name.starts_with("test:")) out.push_back(s.name);
        return out;
    };
    EXPECT_EQ(listed("Stone"), (std::vector<std::string>{"test:a_stone", "test:b_plain", "test:shown2"}));
    // The filter is kept in lower case, which is why the form later shows the text that way too.
    EXPECT_EQ(c->player_inventory["ann"].filter, "stone");
    // Enter in the field searches as the button does.
    c->player_inventory["ann"].start_i = 24;
    // No button is sent here; key_enter_field names the field in which Enter was pressed. The
    // offset of 24 set above makes the return to the first page visible.
    game.forms().submit("ann", "", {{"creative_filter", "THING"}, {"key_enter_field", "creative_filter"}});
    EXPECT_EQ(c->player_inventory["ann"].filter, "thing");
    EXPECT_EQ(c->player_inventory["ann"].start_i, 0);
    // Read as a pattern, a dot would match any character and list the other items too. As plain
    // text it is found only in the description "a.b[c".
    EXPECT_EQ(listed("."), (std::vector<std::string>{"test:dot"})) << "no pattern characters";
    EXPECT_EQ(listed("b[c"), (std::vector<std::string>{"test:dot"}));
    // The name does contain the filter text, so it is the empty description that keeps this item
    // out.
    EXPECT_TRUE(listed("nodesc").empty()) << "an item without description never appears";
    press(p, "creative_clear");
    EXPECT_EQ(c->player_inventory["ann"].filter, "");
    EXPECT_EQ(c->player_inventory["ann"].start_i, 0);
    // The list is sorted by bytes and holds one item per slot.
    auto list = game.inventories().get_detached("creative_ann")->get_list("main");
    ASSERT_GT(list.size(), 2u);
    // Strictly less also rules out duplicates. The size check above guarantees at least two
    // comparisons.
    for (size_t i = 1; i < list.size(); ++i) EXPECT_LT(list[i - 1].name, list[i].name);
    EXPECT_EQ(list[0].count, 1);
}

TEST_F(CreativeInventoryTest, ACraftedSearchTextStaysOneField) {
    engine::Player& p = creative_player();
    // The text holds the characters that end an element and separate its parts. Put into the form
    // unescaped, it would parse as an extra button named evil. It is all lower case, so
    // lower-casing the filter leaves it unchanged and the field must return it whole.
    const std::string evil = "x];button[0,0;1,1;evil;boom]field[a;b;c";
    press(p, "creative_search", {{"creative_filter", evil}});
    auto elements = engine::parse_formspec(form(p));
    EXPECT_EQ(engine::find_element(elements, "evil"), nullptr);
    const engine::FormElement* field = engine::find_element(elements, "creative_filter");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->default_text, "x];button[0,0;1,1;evil;boom]field[a;b;c");
}

TEST_F(CreativeInventoryTest, TakingLeavesTheSlotFullAndLogsOnce) {
    engine::Player& p = creative_player();
    engine::Inventory* inv = game.inventories().get_detached("creative_ann");
    ASSERT_NE(inv, nullptr);
    // A copy taken before the action, so that the slot can be compared with its earlier content
    // afterwards.
    const engine::ItemStack first = inv->get_stack("main", 1);
    ASSERT_FALSE(first.empty());
    // Entries written while the player joined are cleared, so only the take can satisfy the log
    // check.
    game.log().clear_journal();
    ASSERT_TRUE(game.inventories().do_inventory_action(
        p, engine::InventoryAction::take(engine::InventoryLocation::detached("creative_ann"), "main", 1, "ann", "main", 1)));
    EXPECT_EQ(p.inventory().get_stack("main", 1).name, first.name);
    EXPECT_EQ(inv->get_stack("main", 1), first);
    EXPECT_TRUE(game.log().contains("ann takes " + first.name + " from creative inventory"));

    // An empty slot gives nothing and logs nothing; puts and moves are refused.
    inv->set_size("main", inv->get_size("main") + 1);
    game.log().clear_journal();
    EXPECT_FALSE(game.inventories().do_inventory_action(
        p, engine::InventoryAction::take(engine::InventoryLocation::detached("creative_ann"), "main",
                                         inv->get_size("main"), "ann", "main", 2)));
    EXPECT_FALSE(game.log().contains("from creative inventory"));
    p.inventory().set_stack("main", 3, engine::ItemStack("default:dirt 5"));
    EXPECT_FALSE(game.inventories().do_inventory_action(
        p, engine::InventoryAction::put("ann", "main", 3, engine::InventoryLocation::detached("creative_ann"), "main",
                                        inv->get_size("main"))));
    EXPECT_EQ(p.inventory().get_stack("main", 3).to_string(), "default:dirt 5");
}

TEST_F(CreativeInventoryTest, OnlyCreativePlayersTakeFromTheList) {
    // Bob joins without the privilege. His list exists all the same, so the refusal must come from
    // a check on the player and not from a missing inventory.
    engine::Player& bob = player("bob");
    ASSERT_NE(game.inventories().get_detached("creative_bob"), nullptr) << "every joining player gets a list";
    EXPECT_FALSE(game.inventories().do_inventory_action(
        bob, engine::InventoryAction::take(engine::InventoryLocation::detached("creative_bob"), "main", 1, "bob", "main", 1)));
    EXPECT_TRUE(bob.inventory().is_empty("main"));
    // Outside creative mode the player starts on the framework's own page; no creative page is offered.
    EXPECT_EQ(pages->context("bob").page, inventory_pages::InventoryPages::kCraftingPage);
    EXPECT_EQ(form(bob).find("creative_prev"), std::string::npos);
}

TEST_F(CreativeInventoryTest, ASubmissionAfterCreativeModeEndedDoesNothing) {
    engine::Player& p = creative_player();
    game.forms().show_inventory("ann");
    auto open = game.forms().open_form("ann");
    ASSERT_TRUE(open);
    // The form was opened while ann was still creative and is answered after the revoke. The right
    // must therefore be checked when a submission or a take is handled, not just when the form is
    // built.
    game.players().revoke("ann", "creative");
    game.forms().submit("ann", "", engine::form_submission(open->elements, "creative_search", {{"creative_filter", "dirt"}}));
    EXPECT_EQ(c->player_inventory["ann"].filter, "");
    EXPECT_FALSE(game.inventories().do_inventory_action(
        p, engine::InventoryAction::take(engine::InventoryLocation::detached("creative_ann"), "main", 1, "ann", "main", 1)));
}

TEST_F(CreativeInventoryTest, TheTrashDestroysWhatIsPut) {
    // No privilege is granted here: the trash also accepts items from players outside creative
    // mode.
    engine::Player& p = player("ann");
    p.inventory().set_stack("main", 1, engine::ItemStack("default:dirt 42"));
    ASSERT_TRUE(game.inventories().do_inventory_action(
        p, engine::InventoryAction::put("ann", "main", 1, engine::InventoryLocation::detached("creative_trash"), "main", 1)));
    EXPECT_TRUE(p.inventory().is_empty("main"));
    // The slot is empty again after the put, so the 42 dirt exist in neither inventory.
    EXPECT_TRUE(game.inventories().get_detached("creative_trash")->is_empty("main"));
}

TEST_F(CreativeInventoryTest, CreativePlayersStartOnTheAllPage) {
    game.players().grant("ann", "creative");
    engine::Player& ann = player("ann");
    engine::Player& bob = player("bob");
    EXPECT_EQ(pages->context("ann").page, "creative:all");
    EXPECT_EQ(pages->context("bob").page, inventory_pages::InventoryPages::kCraftingPage);
    const auto ann_form = engine::parse_formspec(form(ann));
    const engine::FormElement* tabs = engine::find_element(ann_form, inventory_pages::InventoryPages::kTabsField);
    ASSERT_NE(tabs, nullptr);
    // The first tab belongs to the framework and the other four to the creative pages, so bob, who
    // is not creative, gets just the first.
    EXPECT_EQ(tabs->items, (std::vector<std::string>{"Crafting", "All", "Nodes", "Tools", "Items"}));
    EXPECT_EQ(form(bob).find("creative:"), std::string::npos);
    const auto bob_form = engine::parse_formspec(form(bob));
    const engine::FormElement* bob_tabs = engine::find_element(bob_form, inventory_pages::InventoryPages::kTabsField);
    ASSERT_NE(bob_tabs, nullptr);
    EXPECT_EQ(bob_tabs->items, (std::vector<std::string>{"Crafting"}));
    // The nodes page lists nodes only.
    ASSERT_TRUE(pages->set_page(ann, "creative:tools"));
    for (const auto& s : game.inventories().get_detached("creative_ann")->get_list("main"))
        EXPECT_TRUE(game.registry().item(s.name)->is_tool()) << s.name;
}

}  // namespace
}  // namespace default_::test
