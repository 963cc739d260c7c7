// Making the trader's offer: its limits, what may be offered and asked for, and failed offers.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/crafting.hpp"
#include "engine/registry.hpp"
#include "mods/orvik_trader/trader_fixture.hpp"

namespace orvik_trader::test {
namespace {

// Draws many offers from the trader and holds each one to the same rules, then judges the spread
// of asked counts over the whole run. check_offer tests one offer and files its counts into a map
// that the caller owns and passes in again, so limits are checked per offer and variety per run.
// only_test_items replaces the base game's recipes with a small known set; it is called before the
// trader is made, because a new trader already comes with its first offer.
class TraderOfferTest : public TraderTest {
protected:
    // Checks one offer against the rules; returns the asked counts by the item's stack maximum.
    void check_offer(const Fields& f, std::map<int, std::set<int>>& counts) {
        // A failed ASSERT returns from this helper only, so the looping callers test
        // HasFatalFailure to stop.
        ASSERT_TRUE(f.trader_inventory && f.trader);
        EXPECT_GE(f.trader_inventory->size(), 1u);
        EXPECT_LE(f.trader_inventory->size(), size_t(20));
        EXPECT_GE(f.trader->size(), 1u);
        EXPECT_LE(f.trader->size(), size_t(10));
        EXPECT_EQ(f.trader_select, 1);
        std::set<std::string> goods;
        for (const auto& [name, one] : *f.trader_inventory) {
            EXPECT_EQ(one, 1);
            EXPECT_TRUE(goods.insert(name).second) << name << " offered twice";
            offerable(name);
        }
        std::set<std::string> asked;
        for (const auto& [name, count] : *f.trader) {
            // The goods set is complete by now, so each price is compared with every good of the
            // offer.
            EXPECT_FALSE(goods.count(name)) << name << " is both a good and a price";
            EXPECT_TRUE(asked.insert(name).second) << name << " asked twice";
            offerable(name);
            // The stack maximum picks the allowed range: a maximum of 5 permits 1 to 5, while 10
            // or more permits 5 to 20.
            const int max = game.registry().item(name)->stack_max;
            if (max < 10) {
                EXPECT_GE(count, 1) << name;
                EXPECT_LE(count, max) << name;
            } else {
                EXPECT_GE(count, 5) << name;
                EXPECT_LE(count, 20) << name;
            }
            // Maxima of 10 and above share the key 10, so a stack of 99 is filed there, while 1
            // and 5 keep their own keys.
            counts[std::min(max, 10)].insert(count);
        }
    }
    void offerable(const std::string& name) {
        const engine::ItemDef* d = game.registry().item(name);
        ASSERT_NE(d, nullptr) << name;
        EXPECT_EQ(d->group("not_in_creative_inventory"), 0) << name;
        EXPECT_TRUE(game.crafting().has_recipe(name)) << name;
    }
    // Only the registered test items have recipes: n craftable ones of stack maxima 1, 5 and 99 in
    // turn, one craftable but hidden, one without a recipe.
    void only_test_items(int n) {
        // Removes recipes, not items: the base game's items stay registered but can no longer be
        // offered, and the stick still serves as ingredient below.
        game.crafting().clear_all();
        auto item = [&](const std::string& name, int stack_max, bool hidden, bool recipe) {
            engine::ItemDef d;
            d.name = name;
            d.stack_max = stack_max;
            if (hidden) d.groups["not_in_creative_inventory"] = 1;
            if (stack_max == 1)
                game.registry().register_tool(d);
            else
                game.registry().register_craftitem(d);
            if (!recipe) return;
            engine::CraftRecipe r;
            r.type = "shapeless";
            r.output = name;
            r.items = {"default:stick"};
            ASSERT_TRUE(game.crafting().register_craft(r));
        };
        const int maxima[] = {1, 5, 99};
        // The maxima cycle with the index: t:item0 gets 1, t:item1 gets 5, t:item2 gets 99 and
        // t:item3 gets 1 again.
        for (int i = 0; i < n; ++i) item("t:item" + std::to_string(i), maxima[i % 3], false, true);
        // Each of these two breaks exactly one condition: the first has a recipe but is hidden,
        // the second is visible but has no recipe.
        item("t:hidden", 99, true, true);
        item("t:plain", 99, false, false);
    }
};

TEST_F(TraderOfferTest, NewTraderIsRenamedAndOffersWithinTheRules) {
    Bot& b = trader();
    EXPECT_TRUE(b.botname.starts_with(kTraderPrefix));
    EXPECT_EQ(b.object.get_nametag_attributes()->text, b.botname);
    EXPECT_EQ(b.object.get_nametag_attributes()->color.to_string(), "#ffff00");
    EXPECT_EQ(b.building, 0);
    EXPECT_EQ(b.annoyed_by_staring, 0);
    EXPECT_EQ(b.object.get_properties()->hp_max, 40);
    std::map<int, std::set<int>> counts;
    check_offer(OrvikTrader::fields(b), counts);
    // Many more offers over the base game's items, each drawn anew.
    for (int i = 0; i < 40 && !HasFatalFailure(); ++i) {
        t->make_offer(b);
        check_offer(OrvikTrader::fields(b), counts);
    }
    // Asserted first because counts[1] would insert an empty set if no tool had been asked for.
    ASSERT_TRUE(counts.count(1));
    EXPECT_EQ(counts[1], std::set<int>{1});  // tools are asked for one at a time
    EXPECT_GT(counts[10].size(), 8u);        // the others 5 to 20, well spread
}

TEST_F(TraderOfferTest, HiddenAndUncraftableItemsAreNeverOfferedAndSmallStacksAskLess) {
    only_test_items(30);
    Bot& b = trader();
    std::map<int, std::set<int>> counts;
    std::set<std::string> seen;
    for (int i = 0; i < 60 && !HasFatalFailure(); ++i) {
        t->make_offer(b);
        const Fields& f = OrvikTrader::fields(b);
        check_offer(f, counts);
        for (const auto& e : *f.trader_inventory) seen.insert(e.first);
        for (const auto& e : *f.trader) seen.insert(e.first);
    }
    EXPECT_FALSE(seen.count("t:hidden"));
    EXPECT_FALSE(seen.count("t:plain"));
    EXPECT_EQ(counts[1], std::set<int>{1});
    // An exact match needs every value from 1 to 5 to be drawn at least once, hence the many
    // rounds.
    EXPECT_EQ(counts[5], (std::set<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(*counts[10].begin(), 5);
    EXPECT_EQ(*counts[10].rbegin(), 20);
}

TEST_F(TraderOfferTest, TooFewCraftableItemsLeaveNoOfferAndAClickTriesAgain) {
    struct Case {
        const char* what;
        int craftable;
    };
    for (const Case c : {Case{"nothing craftable", 0}, Case{"one craftable item: a good or a price, not both", 1}}) {
        SCOPED_TRACE(c.what);
        // An offer needs a good and a different price, so at least two items; with one, only
        // t:item0 qualifies, as t:hidden does not count.
        only_test_items(c.craftable);
        Bot& b = trader(2, 2 * c.craftable);
        const Fields& f = OrvikTrader::fields(b);
        EXPECT_FALSE(f.trader_inventory);
        EXPECT_FALSE(f.trader);
        EXPECT_EQ(t->save(b), nullptr);

        // A click says sorry, tries again (the name gets the prefix once more), and shows the bare form.
        const std::string name = b.botname;
        // Emptied so that the front line of the journal comes from the click.
        game.chat().clear_journal();
        auto form = open(b);
        ASSERT_TRUE(form);
        EXPECT_EQ(game.chat().journal().front().text, "<" + name + "> sorry, have no offer... try again");
        EXPECT_EQ(b.botname, std::string(kTraderPrefix) + name);
        EXPECT_TRUE(engine::buttons(form->elements).empty());
        EXPECT_TRUE(press("ann", "", true));
    }
}

}  // namespace
}  // namespace orvik_trader::test
