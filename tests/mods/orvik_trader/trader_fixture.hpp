#pragma once
// The framework's small flat world with the trader package loaded, and a trader whose offer the
// test pins.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "engine/chat.hpp"
#include "engine/form_parser.hpp"
#include "engine/forms.hpp"
#include "mods/orvik/fixture.hpp"
#include "mods/orvik_trader/orvik_trader.hpp"

namespace orvik_trader::test {

using engine::ObjectRef;
using engine::Vec3;
using orvik::Bot;

class TraderTest : public orvik::test::OrvikTest {
protected:
    void SetUp() override {
        OrvikTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(game.packages().load({kPackage})) << "the trader package failed to load";
        t = game.table<OrvikTrader>(kPackage);
        ASSERT_NE(t, nullptr);
    }

    static Vec3 ground(double x, double z) { return {x, kGround + 1.5, z}; }
    Bot& trader(double x = 2, double z = 0) { return bot(add(kTraderEntity, ground(x, z))); }
    // A trader selling `goods` for `prices`, the first option selected.
    Bot& pinned(const ItemCounts& goods, const ItemCounts& prices, double x = 2) {
        Bot& b = trader(x);
        Fields& f = OrvikTrader::fields(b);
        f.trader_inventory = goods;
        f.trader = prices;
        f.trader_select = 1;
        return b;
    }

    // Right-clicks the bot and lets the form come up.
    std::optional<engine::OpenForm> open(Bot& b, const std::string& name = "ann") {
        b.object.right_click(player(name).object());
        game.run(0.2);
        return game.forms().open_form(name);
    }
    // Submits the open form as its client would, pressing one button ("" none).
    bool press(const std::string& name, const std::string& button, bool quit = false) {
        auto form = game.forms().open_form(name);
        if (!form) return false;
        return game.forms().submit(name, form->formname, engine::form_submission(form->elements, button, {}, quit));
    }
    std::string last_line(const std::string& name) {
        auto lines = game.chat().recent(name, 1);
        return lines.empty() ? std::string() : lines.back();
    }
    int count_of(const std::string& name, const std::string& item) {
        int n = 0;
        for (const engine::ItemStack& s : player(name).inventory().get_list("main"))
            if (s.name == item) n += s.count;
        return n;
    }

    OrvikTrader* t = nullptr;
};

}  // namespace orvik_trader::test
