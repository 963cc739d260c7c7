// A trader's offer and a worker's order kept over unloading, and damaged saved records.
#include <gtest/gtest.h>

#include <string>

#include "engine/value.hpp"
#include "mods/orvik_trader/trader_fixture.hpp"

namespace orvik_trader::test {
namespace {

// Sends bots through their saved form and compares what comes back. reload takes the real path,
// from a live bot's text to a new entity, while from_record feeds in a record that a test has
// altered by hand. Traders must return with goods, prices, order and selection unchanged, and bad
// entries must be dropped without losing the good ones. Workers keep their order, but state that
// only matters while a bot is active is left behind.
class TraderSavedTest : public TraderTest {
protected:
    // Saves the bot and activates a new entity of its kind from the text; the old one goes.
    Bot& reload(Bot& b) {
        // Everything needed is copied out before remove(), so b is not touched once its entity is
        // gone; callers must likewise go on with the returned bot.
        const ObjectRef obj = b.object;
        const std::string kind = obj.get_entity_name();
        const Vec3 pos = *obj.get_pos();
        const std::string text = b.get_staticdata();
        obj.remove();
        return bot(add(kind, pos, text));
    }
    // Activates a bot of the kind from a record edited after saving.
    Bot& from_record(const std::string& kind, engine::Table& record) {
        return bot(add(kind, ground(-3, -3), orvik::Orvik::convertdata(record)));
    }
};

TEST_F(TraderSavedTest, ReloadedTraderKeepsItsGoodsPricesOrderAndSelection) {
    Bot& b = trader();
    Fields& f = OrvikTrader::fields(b);
    // Two prices are needed because option 2 is selected and prices[1] is read below.
    ASSERT_TRUE(f.trader && f.trader->size() >= 2) << "the seed gives an offer with two prices";
    f.trader_select = 2;
    const ItemCounts goods = *f.trader_inventory, prices = *f.trader;
    // The text is taken after selecting option 2, so comparing it later also covers the mark over
    // the selected price.
    const std::string name = b.botname, text = t->form_text(b);

    Bot& r = reload(b);
    const Fields& g = OrvikTrader::fields(r);
    ASSERT_TRUE(g.trader_inventory && g.trader);
    EXPECT_EQ(*g.trader_inventory, goods);
    EXPECT_EQ(*g.trader, prices);
    EXPECT_EQ(g.trader_select, 2);
    EXPECT_EQ(r.botname, name);  // no new offer, no second prefix
    EXPECT_EQ(t->form_text(r), text);
    EXPECT_FALSE(g.offering);

    // The selected price is the one asked after the reload.
    const auto& [pay, count] = prices[1];
    // Exactly the price is given, so a sale at the right option leaves none of it.
    player("ann").inventory().add_item("main", engine::ItemStack(pay, count));
    EXPECT_EQ(t->buy(r, player("ann"), 1), Sale::Sold);
    EXPECT_EQ(count_of("ann", pay), 0);
}

TEST_F(TraderSavedTest, DamagedSavedOffersAreReadSafely) {
    Bot& b = pinned({{"default:apple", 1}, {"default:torch", 1}}, {{"default:cobble", 5}, {"default:stick", 3}});
    const engine::TablePtr base = b.saved_record();
    auto edited = [&](auto edit) {
        // Each case edits its own clone, so one kind of damage does not reach the next case.
        engine::TablePtr rec = base->clone();
        edit(*rec);
        return rec;
    };
    {
        SCOPED_TRACE("selection out of range");
        // Only two prices exist, so 7 points past them and the selection falls back to 1.
        auto rec = edited([](engine::Table& r) { r.set("trader_select", 7); });
        EXPECT_EQ(OrvikTrader::fields(from_record(kTraderEntity, *rec)).trader_select, 1);
    }
    {
        SCOPED_TRACE("bad counts skipped, the rest kept in order");
        auto rec = edited([](engine::Table& r) {
            auto prices = engine::Table::make();
            prices->set("default:cobble", 0);
            prices->set("default:stick", 3);
            prices->set("default:wood", "many");
            prices->set("default:dirt", 1e9);
            prices->set("default:sand", 2);
            r.set("trader", prices);
        });
        const Fields& f = OrvikTrader::fields(from_record(kTraderEntity, *rec));
        ASSERT_TRUE(f.trader);
        // Zero, text and 1e9 are dropped. Sand at 2 stays although a fresh offer would ask at
        // least 5 of it: loading checks that a count is usable, not that it follows the drawing
        // rules.
        EXPECT_EQ(*f.trader, (ItemCounts{{"default:stick", 3}, {"default:sand", 2}}));
    }
    {
        SCOPED_TRACE("more goods than a trader holds");
        auto rec = edited([](engine::Table& r) {
            auto goods = engine::Table::make();
            // Thirty entries are cut to the first twenty in stored order, t:good0 to t:good19.
            for (int i = 0; i < 30; ++i) goods->set("t:good" + std::to_string(i), 1);
            r.set("trader_inventory", goods);
        });
        const Fields& f = OrvikTrader::fields(from_record(kTraderEntity, *rec));
        ASSERT_TRUE(f.trader_inventory);
        EXPECT_EQ(f.trader_inventory->size(), size_t(20));
        EXPECT_EQ(f.trader_inventory->front().first, "t:good0");
    }
    {
        SCOPED_TRACE("prices not a map");
        auto rec = edited([](engine::Table& r) { r.set("trader", "x"); });
        // Text in place of the price map reads as no price list at all, and the bot still
        // activates.
        Bot& r = from_record(kTraderEntity, *rec);
        EXPECT_FALSE(OrvikTrader::fields(r).trader);
        EXPECT_TRUE(open(r));  // clicking makes a new offer
        EXPECT_TRUE(OrvikTrader::fields(r).trader);
    }
}

TEST_F(TraderSavedTest, WorkerOrderIsKeptAndOtherBotsSaveNothing) {
    Bot& plain = bot(add("orvik:bot", ground(-2, 0)));
    EXPECT_EQ(t->save(plain), nullptr);
    EXPECT_FALSE(plain.saved_record()->has("trader"));

    Fields& f = OrvikTrader::fields(plain);
    EXPECT_EQ(t->save(plain), nullptr);  // fields without an order or an offer
    f.work_name = "1234";                // a name that reads as a number
    f.work_step = 2;
    f.work_dig = {"default:dirt", "group:stone"};
    f.work_take = Vec3(1, 2, 3);
    f.work_take_name = "src";
    f.work_add = Vec3(-4, 5, -6);
    f.work_add_name = "main";
    // The path and the offering flag are set only to show that they do not survive; both are
    // checked as unset after the reload.
    f.work_path = Vec3(9, 9, 9);
    f.offering = true;

    const Fields& g = OrvikTrader::fields(reload(plain));
    ASSERT_TRUE(g.work_name);
    EXPECT_EQ(*g.work_name, "1234");
    EXPECT_EQ(g.work_step, 2);
    EXPECT_EQ(g.work_dig, (std::vector<std::string>{"default:dirt", "group:stone"}));
    EXPECT_EQ(g.work_take, Vec3(1, 2, 3));
    EXPECT_EQ(g.work_take_name, "src");
    // A place that was never set comes back as absent, not as a position of zeros.
    EXPECT_FALSE(g.work_place);
    EXPECT_EQ(g.work_place_name, "");
    EXPECT_EQ(g.work_add, Vec3(-4, 5, -6));
    EXPECT_EQ(g.work_add_name, "main");
    EXPECT_FALSE(g.work_path);
    EXPECT_FALSE(g.offering);
}

}  // namespace
}  // namespace orvik_trader::test
