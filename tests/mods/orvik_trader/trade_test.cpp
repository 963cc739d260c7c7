// Trading through the form: what it shows, choosing a payment, buying, and who may still act.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/players.hpp"
#include "mods/orvik_trader/trader_fixture.hpp"

namespace orvik_trader::test {
namespace {

// Runs complete trades against a fixed offer, so that every count of goods and payment can be
// checked exactly. Opening the form records the player's trader in the user table and marks the
// trader as offering; presses then go through receive_fields, which finds the trader by that
// entry. Some tests call buy directly instead, to see the reason a sale was refused. A trader
// stays bound while at least one player deals with it, and the later tests end that state in
// different ways: closing, another form, leaving, or the trader's removal.
const ItemCounts kGoods = {{"default:apple", 1}, {"default:torch", 1},     {"default:wood", 1},
                           {"default:dirt", 1},  {"default:sand", 1},      {"default:glass", 1},
                           {"default:paper", 1}, {"default:book", 1},      {"default:chest", 1},
                           {"default:ladder_wood", 1}, {"default:coal_lump", 1}, {"default:pick_steel", 1}};
// The two prices differ in both item and count, so the remaining stock shows which one was
// charged.
const ItemCounts kPrices = {{"default:cobble", 5}, {"default:stick", 3}};

class TraderTradeTest : public TraderTest {
protected:
    Bot& shop() { return pinned(kGoods, kPrices); }
    void give(const std::string& item, int count, const std::string& name = "ann") {
        player(name).inventory().add_item("main", engine::ItemStack(item, count));
    }
    Fields& fields_of(Bot& b) { return OrvikTrader::fields(b); }
};

TEST_F(TraderTradeTest, FormShowsGoodsInRowsAndPricesWithTheSelection) {
    Bot& b = shop();
    auto form = open(b);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->formname, kTraderForm);
    // Twelve goods fill one row of ten and start a second; the payment label follows at y 2 and
    // the prices at y 3, which gives the height of 4.
    EXPECT_TRUE(form->formspec.starts_with("size[10,4]"));
    EXPECT_TRUE(fields_of(b).offering);
    EXPECT_EQ(t->user.at("ann"), b.object);
    // It turned to face the player at the origin, from x = 2.
    const double yaw = *b.object.get_yaw();
    // A yaw faces along (-sin, cos) in x and z, so -1 here means looking straight towards negative
    // x.
    EXPECT_NEAR(-std::sin(yaw), -1, 1e-6);

    struct Button {
        const char* name;
        const char* item;
        double x, y;
        const char* label;
    };
    // Goods are numbered from 1 and wrap after ten: buy10 ends the first row at x 9, and buy11
    // starts the next at x 0, y 1.
    for (const Button& c : {Button{"buy1", "default:apple", 0, 0, ""}, Button{"buy10", "default:ladder_wood", 9, 0, ""},
                            Button{"buy11", "default:coal_lump", 0, 1, ""},
                            Button{"pay1", "default:cobble", 0, 3, "\n\n\b\b\b\b5"},
                            Button{"pay2", "default:stick", 1, 3, "\n\n\b\b\b\b3"}}) {
        SCOPED_TRACE(c.name);
        const engine::FormElement* e = engine::find_element(form->elements, c.name);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->type, "item_image_button");
        EXPECT_EQ(e->item, c.item);
        EXPECT_EQ(e->x, c.x);
        EXPECT_EQ(e->y, c.y);
        EXPECT_EQ(e->w, 1);
        EXPECT_EQ(e->label, c.label);
    }
    // One past the twelve goods and one past the two prices, so no button is drawn beyond either
    // list.
    EXPECT_EQ(engine::find_element(form->elements, "buy13"), nullptr);
    EXPECT_EQ(engine::find_element(form->elements, "pay3"), nullptr);
    EXPECT_NE(form->formspec.find("label[0,2;Pay with:]"), std::string::npos);
    // The mark sits at the selected number minus 1.2: -0.2 for option 1 and 0.8 for option 2.
    EXPECT_NE(form->formspec.find("label[-0.2,2.5;(Selected)]"), std::string::npos);

    // Choosing the second payment moves the mark over it.
    EXPECT_TRUE(press("ann", "pay2"));
    EXPECT_EQ(fields_of(b).trader_select, 2);
    // The game runs briefly before the form is fetched again, since the press alone need not have
    // redrawn it.
    game.run(0.2);
    form = game.forms().open_form("ann");
    ASSERT_TRUE(form);
    EXPECT_NE(form->formspec.find("label[0.8,2.5;(Selected)]"), std::string::npos);
}

TEST_F(TraderTradeTest, FormTextsAreEscaped) {
    // The name holds the characters that separate formspec elements and fields; unescaped, they
    // would break the button apart. Parsing must give the plain name back.
    Bot& b = pinned({{"default:apple", 1}}, {{"t:odd[name];x,y", 7}});
    const std::string text = t->form_text(b);
    EXPECT_NE(text.find("t:odd\\[name\\]\\;x\\,y;pay1;"), std::string::npos) << text;
    const auto elements = engine::parse_formspec(text);
    const engine::FormElement* e = engine::find_element(elements, "pay1");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->item, "t:odd[name];x,y");
}

TEST_F(TraderTradeTest, BuyingTakesTheSelectedPriceEachTime) {
    struct Case {
        const char* what;
        int select;
        int cobble, sticks;   // the buyer's payment goods before
        bool fill;            // main list full of something else
        const char* told;     // the line the buyer gets ("" none)
        Sale sale;
        int apples;           // apples bought
        int cobble_after, sticks_after;
    };
    // With the first price 12 cobble drop by 5 to 7; with the second 3 sticks drop to 0 and the
    // cobble stays at 12. The buyer with the full inventory also has no cobble, so getting Full
    // and not Short proves that space is tested first.
    const Case cases[] = {
        {"first price", 1, 12, 0, false, "", Sale::Sold, 1, 7, 0},
        {"second price", 2, 12, 3, false, "", Sale::Sold, 1, 12, 0},
        {"not enough of the selected price", 2, 12, 2, false, "You dont have enough to buy", Sale::Short, 0, 12, 2},
        {"full inventory comes before the price", 1, 0, 0, true, "Your inventory are full", Sale::Full, 0, 0, 0},
        {"selected price that does not exist", 3, 12, 3, false, "", Sale::NoOption, 0, 12, 3},
    };
    double x = -8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own buyer and trader, so nothing carries over: x = -8 gives p2, x =
        // -4 gives p6. The name is built before x moves on.
        const std::string name = std::string("p") + std::to_string(int(x) + 10);
        Bot& b = pinned(kGoods, kPrices, x);
        player(name).set_pos(ground(x, 0));
        x += 4;
        fields_of(b).trader_select = c.select;
        // All 32 slots hold a full stack of another item, so there is neither a free slot nor a
        // stack an apple could join.
        if (c.fill)
            for (int slot = 1; slot <= 32; ++slot)
                player(name).inventory().set_stack("main", slot, engine::ItemStack("default:dirt", 99));
        if (c.cobble) give("default:cobble", c.cobble, name);
        if (c.sticks) give("default:stick", c.sticks, name);
        ASSERT_TRUE(open(b, name));
        // Cleared after opening, so the last line can only come from the purchase.
        game.chat().clear_journal();
        EXPECT_EQ(t->buy(b, player(name), 1), c.sale);
        EXPECT_EQ(last_line(name), c.told);
        EXPECT_EQ(count_of(name, "default:apple"), c.apples);
        EXPECT_EQ(count_of(name, "default:cobble"), c.cobble_after);
        EXPECT_EQ(count_of(name, "default:stick"), c.sticks_after);
        EXPECT_EQ(fields_of(b).trader_inventory->size(), kGoods.size());  // goods are never used up
    }
}

TEST_F(TraderTradeTest, PressingAGoodSellsOneUnitPerPressWhileTheFormStaysOpen) {
    Bot& b = shop();
    give("default:cobble", 12);
    ASSERT_TRUE(open(b));
    // Two picks at 5 cobble each leave 2 of 12, so the third press falls short; neither sale nor
    // refusal closes the form.
    EXPECT_TRUE(press("ann", "buy12"));
    EXPECT_TRUE(press("ann", "buy12"));
    EXPECT_EQ(count_of("ann", "default:pick_steel"), 2);
    EXPECT_EQ(count_of("ann", "default:cobble"), 2);
    EXPECT_TRUE(press("ann", "buy12"));  // short now
    EXPECT_EQ(last_line("ann"), "You dont have enough to buy");
    EXPECT_EQ(count_of("ann", "default:pick_steel"), 2);
    EXPECT_EQ(game.forms().open_form("ann")->formname, kTraderForm);
    EXPECT_TRUE(fields_of(b).offering);
}

TEST_F(TraderTradeTest, ForgedIndicesAreIgnored) {
    Bot& b = shop();
    give("default:cobble", 50);
    ASSERT_TRUE(open(b));
    for (const char* button : {"pay0", "pay11", "buy0", "buy13", "buy20", "buy999", "buyx"}) {
        SCOPED_TRACE(button);
        // The result is true even for an ignored button, because it tells that the form was the
        // trader's, not that something happened.
        EXPECT_TRUE(t->receive_fields(player("ann"), kTraderForm, {{button, ""}}));
        EXPECT_EQ(fields_of(b).trader_select, 1);
        EXPECT_EQ(count_of("ann", "default:cobble"), 50);
    }
    // Any option number up to 10 is selected; past the options nothing is sold.
    ASSERT_TRUE(open(b));  // "buyx" above, like any other submission, freed the trader
    EXPECT_TRUE(t->receive_fields(player("ann"), kTraderForm, {{"pay10", ""}}));
    EXPECT_EQ(fields_of(b).trader_select, 10);
    // Option 10 passes the selection limit, but only two prices exist, so the purchase itself has
    // to refuse it.
    EXPECT_EQ(t->buy(b, player("ann"), 1), Sale::NoOption);
    fields_of(b).trader_select = 1;
    EXPECT_EQ(t->buy(b, player("ann"), 13), Sale::NoGood);
    // A good whose item is no longer known is not sold.
    fields_of(b).trader_inventory->push_back({"gone:item", 1});
    // Index 13 now exists, unlike three lines above, so this refusal comes from the unknown item
    // and not from the range.
    EXPECT_EQ(t->buy(b, player("ann"), 13), Sale::NoGood);
    EXPECT_EQ(count_of("ann", "default:cobble"), 50);
}

TEST_F(TraderTradeTest, ClosingOrAnyOtherSubmissionFreesTheTrader) {
    struct Case {
        const char* what;
        const char* button;
        bool quit;
    };
    for (const Case& c : {Case{"closed", "", true}, Case{"nothing pressed", "", false}}) {
        SCOPED_TRACE(c.what);
        Bot& b = shop();
        ASSERT_TRUE(open(b));
        ASSERT_TRUE(fields_of(b).offering);
        EXPECT_TRUE(press("ann", c.button, c.quit));
        EXPECT_FALSE(fields_of(b).offering);
        EXPECT_FALSE(t->user.count("ann"));
        // Removed so that the next case's trader does not share the spot with this one.
        b.object.remove();
    }
}

TEST_F(TraderTradeTest, TraderStandsWhileDealingAndIsFreedWhenEveryViewerIsGone) {
    Bot& b = shop();
    const ObjectRef obj = b.object;
    ASSERT_TRUE(open(b, "ann"));
    ASSERT_TRUE(open(b, "bob"));
    const Vec3 at = *obj.get_pos();
    game.run(10);
    EXPECT_TRUE(fields_of(b).offering);
    EXPECT_FALSE(b.isrnd);
    // Ten seconds would be enough to wander off; the small tolerance only allows for settling in
    // place.
    EXPECT_LT(engine::distance(*obj.get_pos(), at), 0.2);

    EXPECT_TRUE(press("ann", "", true));
    EXPECT_TRUE(fields_of(b).offering);  // bob still deals with it
    // bob's form is replaced by another: no close comes, the trader frees itself at its tick.
    game.forms().show_formspec("bob", "other", "size[1,1]");
    game.run(3);
    EXPECT_FALSE(fields_of(b).offering);
    EXPECT_FALSE(t->user.count("bob"));

    // A player who leaves with the form open frees it too.
    ASSERT_TRUE(open(b, "carl"));
    game.players().leave("carl");
    // No time passes between leaving and this check, so leaving must free the trader at once and
    // not wait for a tick.
    EXPECT_FALSE(t->user.count("carl"));
    EXPECT_FALSE(fields_of(b).offering);

    // Opening another trader's form frees the first.
    Bot& other = pinned(kGoods, kPrices, -2);
    ASSERT_TRUE(open(b, "ann"));
    ASSERT_TRUE(open(other, "ann"));
    // The user table holds one trader per player, so ann's new entry takes away the first trader's
    // only viewer.
    EXPECT_FALSE(fields_of(b).offering);
    EXPECT_TRUE(fields_of(other).offering);
}

TEST_F(TraderTradeTest, SubmissionForATraderGoneIsRefused) {
    give("default:cobble", 20);
    {
        // However far the buyer walked with the form open.
        Bot& b = shop();
        ASSERT_TRUE(open(b));
        // Distance is not checked on a submission: at 40 nodes away the press still sells one
        // apple.
        player("ann").set_pos(ground(40, 0));
        EXPECT_TRUE(press("ann", "buy1"));
        EXPECT_EQ(count_of("ann", "default:apple"), 1);
        EXPECT_TRUE(fields_of(b).offering);
        EXPECT_TRUE(press("ann", "", true));
        b.object.remove();
        player("ann").set_pos(ground(0, 0));
    }
    Bot& b = shop();
    ASSERT_TRUE(open(b));
    // The trader goes while ann's form and entry remain. The next press must find it missing, sell
    // nothing and drop the entry, so the apple count stays at 1 from the sale above.
    b.object.remove();
    EXPECT_TRUE(press("ann", "buy1"));
    EXPECT_EQ(count_of("ann", "default:apple"), 1);
    EXPECT_FALSE(t->user.count("ann"));
    // A trade form naming a bot of another kind acts on nothing.
    Bot& plain = bot(add("orvik:bot", ground(1, 1)));
    // The entry is set by hand, since it should name a bot that is valid but no trader.
    t->user["ann"] = plain.object;
    EXPECT_TRUE(t->receive_fields(player("ann"), kTraderForm, {{"buy1", ""}}));
    EXPECT_FALSE(t->user.count("ann"));
    // Of the 20 cobble only the one real sale took 5; both refused presses cost nothing.
    EXPECT_EQ(count_of("ann", "default:cobble"), 15);
    // A player without an entry, and forms of others, are left alone.
    EXPECT_TRUE(t->receive_fields(player("bob"), kTraderForm, {{"buy1", ""}}));
    // False leaves a form of another name to whoever handles it.
    EXPECT_FALSE(t->receive_fields(player("bob"), "orvik.spawnerform", {}));
}

}  // namespace
}  // namespace orvik_trader::test
