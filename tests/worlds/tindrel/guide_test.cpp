// The crafting guide page, its give buttons and the crafting-grid filler.
#include <algorithm>

#include "tests/worlds/tindrel/fixture.hpp"

namespace tindrel::test {
namespace {

// Adds helpers that register a recipe, make it the player's current one and read back the crafting
// grid or a label of the form.
class GuideTest : public TindrelTest {
protected:
    // A record of our own shown as the player's current recipe.
    void show(engine::Player& p, CraftRecord rec) {
        // The index is keyed by the bare item name, so a count in the output is dropped. The name
        // has to be taken before the record is moved away in the next line.
        const std::string out = engine::ItemStack(rec.output).name;
        t->register_craft(std::move(rec));
        // A new record goes to the end of its item's list, so the size after registering is its
        // number counted from 1.
        guide(p, out, "recipe", int(t->crafts_for.recipe[out].size()));
    }
    std::vector<std::string> grid(engine::Player& p) {
        std::vector<std::string> out;
        for (const auto& s : p.inventory().get_list("craft")) out.push_back(s.to_string());
        return out;
    }
    const engine::FormElement* label(engine::Player& p, const std::string& text) {
        // The static vector keeps the parsed elements alive after the return. The pointer handed
        // out is good until the next call of label().
        static std::vector<engine::FormElement> elements;
        elements = form(p);
        for (const auto& e : elements)
            if (e.type == "label" && e.label == text) return &e;
        return nullptr;
    }
};

TEST_F(GuideTest, AllFillsEachCellUpToTheStackMaximum) {
    engine::Player& p = player("ann");
    // Five stacks of 99 are more than the grid can take, so the stack maximum sets the limit and
    // not the supply.
    for (int i = 1; i <= 5; ++i) p.inventory().set_stack("main", i, engine::ItemStack("default:wood 99"));
    p.inventory().set_stack("main", 6, engine::ItemStack("default:stone 5"));
    p.inventory().set_stack("craft", 2, engine::ItemStack("default:stone"));
    show(p, {.type = "normal",
             .items = {{1, "default:wood"}, {2, "default:wood"}, {3, "default:wood"}, {4, "default:wood"}},
             .output = "tq:lump",
             .width = 2});
    press(p, "craftguide_craft_max");
    // Cells 1, 2 of the top row and 1, 2 of the middle row (slots 1, 2, 4, 5); slot 2 keeps its stone.
    EXPECT_EQ(grid(p), (std::vector<std::string>{"default:wood 99", "default:stone", "", "default:wood 99",
                                                 "default:wood 99", "", "", "", ""}));
    EXPECT_EQ(p.inventory().get_stack("main", 1).to_string(), "") << "taken from the first slots in list order";
    // Three cells are filled with 99 each, which uses up 297 wood from slots 1 to 3 and leaves the
    // fourth stack whole.
    EXPECT_EQ(p.inventory().get_stack("main", 4).to_string(), "default:wood 99");
    EXPECT_EQ(p.inventory().get_stack("main", 6).to_string(), "default:stone 5");
    // Filling the grid also switches from the guide to the crafting page, where the grid can be
    // seen.
    EXPECT_EQ(t->current_page["ann"], "craft");
}

TEST_F(GuideTest, ShapelessRecipesFillRowByRowInThrees) {
    engine::Player& p = player("ann");
    p.inventory().set_stack("main", 1, engine::ItemStack("tq:gem 10"));
    // A width of 0 marks a shapeless record. Its items are laid out three to a row, so the fourth
    // starts the middle row in slot 4.
    show(p, {.type = "normal",
             .items = {{1, "tq:gem"}, {2, "tq:gem"}, {3, "tq:gem"}, {4, "tq:gem"}},
             .output = "tq:pebble",
             .width = 0});
    press(p, "craftguide_craft_1");
    EXPECT_EQ(grid(p), (std::vector<std::string>{"tq:gem", "tq:gem", "tq:gem", "tq:gem", "", "", "", "", ""}));
    // One gem for each of the four cells leaves 6 of the 10.
    EXPECT_EQ(p.inventory().get_stack("main", 1).to_string(), "tq:gem 6");
}

TEST_F(GuideTest, AGroupCellKeepsToItsFirstItem) {
    engine::Player& p = player("ann");
    // The stone is not in the wood group and is passed over. The single junglewood comes next and
    // settles which item the cell takes.
    p.inventory().set_stack("main", 1, engine::ItemStack("default:stone 3"));
    p.inventory().set_stack("main", 2, engine::ItemStack("default:junglewood"));
    p.inventory().set_stack("main", 3, engine::ItemStack("default:wood 5"));
    show(p, {.type = "normal", .items = {{1, "group:wood"}, {2, "group:wood,stone"}}, .output = "tq:pebble", .width = 2});
    t->fill_craft_grid(p, "10");
    // Ten were asked for and one is placed. The cell is not topped up from the default:wood behind
    // it, because a stack cannot mix two items.
    EXPECT_EQ(grid(p)[0], "default:junglewood");
    EXPECT_EQ(grid(p)[1], "") << "a spec of several groups finds nothing";
    EXPECT_EQ(p.inventory().get_stack("main", 3).to_string(), "default:wood 5");
}

TEST_F(GuideTest, TheAmountIsCappedAndTooWideRecordsFillNothing) {
    engine::Player& p = player("ann");
    // With 1000 pebbles that stack to 1000, neither supply nor stack size explains a result of 99.
    p.inventory().set_stack("main", 1, engine::ItemStack("tq:pebble 1000"));
    show(p, {.type = "normal", .items = {{1, "tq:pebble"}}, .output = "tq:gem", .width = 1});
    struct Case {
        const char* amount;
        int count;
    } cases[] = {{"1", 1}, {"10", 10}, {"max", 99}, {"5000", 99}, {"-3", 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.amount);
        // The grid is emptied each round so that old pebbles do not add to the count. They are not
        // returned, but the rounds use 1 + 10 + 99 + 99 = 209 of the 1000.
        p.inventory().set_list("craft", std::vector<engine::ItemStack>(9));
        t->fill_craft_grid(p, k.amount);
        EXPECT_EQ(p.inventory().get_stack("craft", 1).count, k.count);
    }
    // Too wide: nothing moves. Any other record fills the grid, whatever its type.
    struct Rec {
        CraftRecord rec;
        int moved;
    };
    // The grid is 3 wide, so a record of width 4 cannot be laid out. The cooking and digging
    // records fit, and calling the filler directly goes past the page that would offer them no
    // button.
    for (const Rec& k : {Rec{{.type = "normal", .items = {{1, "tq:pebble"}}, .output = "tq:lump", .width = 4}, 0},
                         Rec{{.type = "cooking", .items = {{1, "tq:pebble"}}, .output = "tq:lump", .width = 1}, 1},
                         Rec{{.type = "digging", .items = {{1, "tq:pebble"}}, .output = "tq:lump", .width = 0}, 1}}) {
        SCOPED_TRACE(k.rec.type);
        p.inventory().set_list("craft", std::vector<engine::ItemStack>(9));
        show(p, k.rec);
        t->fill_craft_grid(p, "1");
        EXPECT_EQ(p.inventory().get_stack("craft", 1).count, k.moved);
    }
}

TEST_F(GuideTest, GiveFollowsRightsAndAmounts) {
    struct Case {
        const char* priv;
        // Either the right or the creative setting is enough. The amounts 5 and 0 give nothing
        // even to a player who holds the right.
        bool setting;
        const char* amount;
        int given;
    } cases[] = {{"give", false, "1", 1},       {"give", false, "10", 10}, {"creative", false, "99", 99},
                 {"", true, "10", 10},          {"", false, "10", 0},      {"give", false, "5", 0},
                 {"creative", false, "0", 0}};
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.priv) + (k.setting ? " setting on " : " ") + k.amount);
        // A new player each round starts with an empty list and no rights from earlier cases, so
        // slot 1 shows just what this round gave.
        const std::string name = "g" + std::to_string(n++);
        engine::Player& p = player(name);
        if (*k.priv) game.players().grant(name, k.priv);
        // The setting has to be changed before the guide is drawn, because it decides whether the
        // give buttons are there.
        game.settings().set_bool("creative_mode", k.setting);
        guide(p, "tq:lump");
        EXPECT_EQ(has(p, "craftguide_giveme_1"), *k.priv || k.setting);
        t->give(p, k.amount);
        const engine::ItemStack got = p.inventory().get_stack("main", 1);
        EXPECT_EQ(got.name == "tq:lump" ? got.count : 0, k.given);
    }
    // The setting is switched off again so that the players below depend on their own privileges
    // alone.
    game.settings().set_bool("creative_mode", false);

    // A full list takes what fits; a submitted button the form does not offer gives nothing.
    engine::Player& full = player("full");
    game.players().grant("full", "give");
    // Slots 1 to 31 hold dirt and slot 32 holds 95 lumps, so there is room for 4 of the 99 asked
    // for.
    for (int i = 1; i <= 32; ++i) full.inventory().set_stack("main", i, engine::ItemStack(i == 32 ? "tq:lump 95" : "default:dirt"));
    guide(full, "tq:lump");
    press(full, "craftguide_giveme_99");
    EXPECT_EQ(full.inventory().get_stack("main", 32).to_string(), "tq:lump 99");
    engine::Player& nobody = player("nobody");
    guide(nobody, "tq:lump");
    game.forms().show_inventory("nobody");
    // The fields are sent by hand because press() would stop at the missing button. The check for
    // the right must therefore hold when the fields arrive and not just when the form is drawn.
    game.forms().submit("nobody", "", {{"craftguide_giveme_99", "99"}});
    EXPECT_TRUE(nobody.inventory().is_empty("main"));
    // Creative players do not get items the browser hides.
    game.players().grant("nobody", "creative");
    // The item is in the group that keeps it out of the creative inventory, and the creative right
    // alone does not get past that.
    guide(nobody, "tq:hidden2");
    t->give(nobody, "10");
    EXPECT_TRUE(nobody.inventory().is_empty("main"));
}

TEST_F(GuideTest, RecipesTooLargeAreNotDrawn) {
    struct Case {
        // The shape decides, not the number of cells: 16 by 16 with 256 cells is drawn, while 6 by
        // 12 with 72 is not. At a width of 3 the limit lies between 9 and 10 rows.
        int w, h;
        bool drawn;
    } cases[] = {{3, 9, true}, {3, 10, false}, {16, 16, true}, {17, 17, false}, {6, 12, false}, {2, 2, true}};
    engine::Player& p = player("ann");
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.w) + "x" + std::to_string(k.h));
        // The type is registered again under the same name in each round, so the display has to
        // follow the size given last.
        t->register_craft_type("tq_big", {.width = k.w, .height = k.h, .uses_crafting_grid = true});
        // Records from earlier rounds are dropped, which leaves the new one as the single
        // alternative.
        t->crafts_for.recipe["tq:pebble"].clear();
        show(p, {.type = "tq_big", .items = {{1, "tq:gem"}}, .output = "tq:pebble", .width = k.w});
        int blanks = 0, cells = 0;
        bool too_large = false;
        for (const auto& e : form(p)) {
            if (e.type == "image_button" && e.texture == "tq_blank_image.png") ++blanks;
            if (e.type == "item_image_button" && e.name == "item_button_recipe_tq:gem") ++cells;
            if (e.type == "label" && e.label == "This recipe is too\nlarge to be displayed.") too_large = true;
        }
        EXPECT_EQ(too_large, !k.drawn);
        // The one ingredient takes one cell and blanks fill the others, so 3 by 9 gives 26 blanks
        // and 1 item. A refused recipe draws neither.
        EXPECT_EQ(blanks + cells, k.drawn ? k.w * k.h : 0);
        // The grid buttons depend on the width and not on the drawing: 3 by 10 is not drawn but
        // has them, while 16 by 16 is drawn and has none.
        EXPECT_EQ(has(p, "craftguide_craft_1"), k.w <= 3) << "the grid buttons only up to 3 wide";
    }
    // Cells stand right-aligned towards the result.
    t->crafts_for.recipe["tq:pebble"].clear();
    show(p, {.type = "normal", .items = {{1, "tq:gem"}, {5, "tq:lump"}}, .output = "tq:pebble", .width = 2});
    // The elements are held in a local because the pointer to the gem points into this vector.
    const auto elements = form(p);
    const engine::FormElement* gem = engine::find_element(elements, "item_button_recipe_tq:gem");
    ASSERT_NE(gem, nullptr);
    EXPECT_DOUBLE_EQ(gem->x, 5.5 - 3);  // 3 by 3 from the highest index: column 1 of 3
    EXPECT_DOUBLE_EQ(gem->y, 1);
}

TEST_F(GuideTest, PagesWithoutItemOrRecipes) {
    engine::Player& p = player("ann");
    t->set_inventory_formspec(p, "craftguide");
    EXPECT_NE(label(p, "Crafting Guide"), nullptr);
    // With no item chosen the button name would end after the underscore, and such an empty button
    // must not be drawn.
    EXPECT_EQ(engine::find_element(form(p), "item_button_usage_"), nullptr);

    game.players().grant("ann", "creative");
    guide(p, "tq:pebble", "recipe");  // nothing makes it
    EXPECT_NE(label(p, "No recipes"), nullptr);
    // Gives the x position of the "none" picture, or -1 when the form has none, which matches
    // neither expected place.
    auto image_x = [&]() {
        for (const auto& e : form(p))
            if (e.type == "image" && e.texture == "tq_no.png") return e.x;
        return -1.0;
    };
    EXPECT_EQ(image_x(), 4.5);
    // An item that cannot be crafted can still be given, so the buttons do not depend on a recipe.
    EXPECT_TRUE(has(p, "craftguide_giveme_1"));
    guide(p, "tq:weird", "usage");
    EXPECT_NE(label(p, "No usages"), nullptr);
    // For a missing usage the picture stands at 6.5, and for a missing recipe at 4.5. The item
    // itself then takes the free place at 4.5.
    EXPECT_EQ(image_x(), 6.5);
    bool item_left = false;
    for (const auto& e : form(p))
        if (e.name == "item_button_recipe_tq:weird" && e.x == 4.5 && e.y == 1) item_left = true;
    EXPECT_TRUE(item_left) << "the item stands where the missing recipe would";
}

TEST_F(GuideTest, ACookingRecipeOffersNoGridButtons) {
    engine::Player& p = player("ann");
    // The guide is shown once so that the current crafts are those of the lump. The number of the
    // cooking record is then looked up, as it depends on the order of registration.
    guide(p, "tq:lump", "recipe", 1);
    ASSERT_TRUE(t->current_crafts("ann"));
    const auto& crafts = *t->current_crafts("ann");
    auto cooking = std::find_if(crafts.begin(), crafts.end(), [](const CraftPtr& r) { return r->type == "cooking"; });
    ASSERT_NE(cooking, crafts.end());
    // The iterator distance counts from 0 and the alternatives from 1, hence the added one.
    guide(p, "tq:lump", "recipe", int(cooking - crafts.begin()) + 1);
    EXPECT_NE(label(p, "Cooking"), nullptr);
    EXPECT_FALSE(has(p, "craftguide_craft_1"));
    EXPECT_NE(label(p, "Recipe " + std::to_string(cooking - crafts.begin() + 1) + " of " + std::to_string(crafts.size())),
              nullptr);
    // The lump has several recipes, so the button that steps between them is offered.
    EXPECT_TRUE(has(p, "alternate"));
}

TEST_F(GuideTest, GroupButtons) {
    engine::Player& p = player("ann");
    // The four cells cover a group with several members, one with a single member, a list of two
    // groups and a group without members.
    show(p, {.type = "normal",
             .items = {{1, "group:wood"}, {2, "group:tqgem"}, {3, "group:wood,flammable"}, {4, "group:nosuchgroup"}},
             .output = "tq:pebble",
             .width = 2});
    auto elements = form(p);
    const engine::FormElement* wood = engine::find_element(elements, "item_button_recipe_group:wood");
    ASSERT_NE(wood, nullptr);
    EXPECT_EQ(wood->label, "G");
    // Which member stands for the group is left open. The picture just has to show something that
    // belongs to it.
    EXPECT_GT(game.registry().item_group(wood->item, "wood"), 0);
    const engine::FormElement* sole = engine::find_element(elements, "item_button_recipe_tq:gem");
    ASSERT_NE(sole, nullptr) << "a group of one item acts as that item";
    // The gem is the sole member of its group, so the button carries the item's own name and not
    // the letter G. A click then leads straight to that item.
    EXPECT_EQ(sole->label, "");
    const engine::FormElement* none = engine::find_element(elements, "item_button_recipe_group:nosuchgroup");
    ASSERT_NE(none, nullptr);
    // A group without members still gets a button, so the cell does not look empty.
    EXPECT_EQ(none->item, "unknown");
    std::vector<std::string> tips;
    // The prefix picks out the tooltips of group buttons and leaves out those of plain items.
    for (const auto& e : elements)
        if (e.type == "tooltip" && e.name.starts_with("item_button_recipe_group:")) tips.push_back(e.default_text);
    EXPECT_NE(std::find(tips.begin(), tips.end(), "Any item belonging to the wood group"), tips.end());
    EXPECT_NE(std::find(tips.begin(), tips.end(), "Any item belonging to the groups wood, flammable"), tips.end());
}

TEST_F(GuideTest, ClicksPickItemDirectionAndAlternative) {
    engine::Player& p = player("ann");
    guide(p, "default:stone", "recipe");
    press(p, "item_button_usage_default:stone");
    EXPECT_EQ(t->current_item["ann"], "default:stone");
    EXPECT_EQ(t->current_craft_direction["ann"], "usage");
    // Choosing an item or direction starts again at the first alternative, as an old number could
    // lie beyond the new list.
    EXPECT_EQ(t->alternate["ann"], 1);
    const int uses = int(t->crafts_for.usage["default:stone"].size());
    // With a single usage, stepping back and forth would stay at 1 and the wrap-around could not
    // be seen.
    ASSERT_GT(uses, 1);
    press(p, "alternate_prev");
    // Stepping back from the first alternative wraps to the last, and stepping on from there
    // returns to 1.
    EXPECT_EQ(t->alternate["ann"], uses);
    press(p, "alternate");
    EXPECT_EQ(t->alternate["ann"], 1);
    // Names and descriptions stay within their form arguments.
    guide(p, "tq:weird", "recipe");
    bool shown = false;
    for (const auto& e : form(p))
        if (e.type == "textarea" && e.default_text == "Result: Bad]desc;x,y (tq:weird)") shown = true;
    EXPECT_TRUE(shown);
}

TEST_F(GuideTest, ACraftedSearchTextStaysOneField) {
    engine::Player& p = player("ann");
    t->set_inventory_formspec(p, "craft");
    // Unescaped, the bracket would end the search field and the rest would be read as a new button
    // named evil.
    press(p, "searchbutton", {{"searchbox", "Lump]button[0,0;1,1;evil;x"}});
    EXPECT_FALSE(has(p, "evil"));
    // The player gets the typed text back unchanged, so escaping must not show in the field.
    EXPECT_EQ(engine::find_element(form(p), "searchbox")->default_text, "Lump]button[0,0;1,1;evil;x");
    press(p, "searchbutton", {{"searchbox", "PEBBLE"}});
    // The search ignores case, so PEBBLE finds tq:pebble, and the list holds no other item.
    EXPECT_EQ(t->filtered_items_list["ann"], (std::vector<std::string>{"tq:pebble"}));
    EXPECT_TRUE(has(p, "item_button_recipe_tq:pebble"));
}

}  // namespace
}  // namespace tindrel::test
