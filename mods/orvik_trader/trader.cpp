// The trader: its offer, its callbacks, the trade form and the handler both forms share.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/chat.hpp"
#include "engine/crafting.hpp"
#include "engine/form_parser.hpp"
#include "engine/forms.hpp"
#include "engine/inventory.hpp"
#include "engine/item.hpp"
#include "engine/log.hpp"
#include "engine/players.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "mods/orvik_trader/orvik_trader.hpp"

namespace orvik_trader {

using engine::ObjectRef;
using engine::Vec3;
using orvik::Bot;

namespace {

// The number after the prefix of a button name ("buy12" -> 12); nothing for anything else.
std::optional<int> button_index(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix)) return std::nullopt;
    const std::string_view digits = name.substr(prefix.size());
    // Three digits at most keep n below 1000, so it cannot overflow; "buy" alone and "buy1x" are
    // no buttons. "buy0" does give 0, so the range is checked where the number is used.
    if (digits.empty() || digits.size() > 3) return std::nullopt;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// The first button of that prefix the submission names.
std::optional<int> pressed(const engine::FormFields& fields, std::string_view prefix) {
    for (const auto& [name, value] : fields)
        if (auto n = button_index(name, prefix)) return n;
    return std::nullopt;
}

// The item and the label are escaped because brackets, semicolons and commas in them would end the
// element or its arguments early. name goes in raw, so callers pass plain names such as buy3.
std::string image_button(double x, double y, const std::string& item, const std::string& name,
                         const std::string& label) {
    return "item_image_button[" + engine::format_number(x) + "," + engine::format_number(y) + ";1,1;" +
           engine::formspec_escape(item) + ";" + name + ";" + engine::formspec_escape(label) + "]";
}

}  // namespace

// --- the offer ------------------------------------------------------------------------------------

void OrvikTrader::make_offer(Bot& bot) {
    Fields& f = fields(bot);
    f.trader_inventory = ItemCounts{};
    f.trader = ItemCounts{};
    f.trader_select = 1;
    orvik.showstatus(bot, "creating offer");

    // What may be offered is the same in every pass: shown in the creative inventory and craftable.
    std::vector<const engine::ItemDef*> offerable;
    for (const engine::ItemDef* item : game.registry().items())
        if (item->group("not_in_creative_inventory") == 0 && game.crafting().has_recipe(item->name))
            offerable.push_back(item);

    ItemCounts& goods = *f.trader_inventory;
    auto is_good = [&goods](const std::string& name) {
        return std::any_of(goods.begin(), goods.end(), [&](const auto& g) { return g.first == name; });
    };
    // Each pass gives the items not yet chosen another draw, so a short item list still has many
    // chances to fill the offer, while the pass limit ends the search if it never fills. The break
    // leaves one pass only; the size test in the outer loop ends the rest.
    for (int pass = 0; pass < kOfferPasses && int(goods.size()) < kMaxGoods; ++pass)
        for (const engine::ItemDef* item : offerable) {
            if (is_good(item->name) || !orvik.chance(10)) continue;
            goods.emplace_back(item->name, 1);
            if (int(goods.size()) >= kMaxGoods) break;
        }
    if (goods.empty()) {
        // Both are unset, not left empty, so that save stores no offer; the next click then tries
        // again.
        f.trader_inventory.reset();
        f.trader.reset();
        orvik.showstatus(bot, "failed to create offer");
        return;
    }

    ItemCounts& prices = *f.trader;
    // Counts draws, not entries: an item drawn twice uses up two of the ten choices but stays one
    // option, so an offer may have fewer than kMaxOptions prices.
    int choices = 0;
    for (int pass = 0; pass < kOfferPasses && choices < kMaxOptions; ++pass)
        for (const engine::ItemDef* item : offerable) {
            // Goods are kept out of the prices, so an offer does not ask for an item it also
            // sells.
            if (is_good(item->name) || !orvik.chance(20)) continue;
            // An item that stacks to 1 is asked for once; one that stacks to 99 gets a count
            // between 5 and 20.
            const int count = item->stack_max < 10 ? orvik.random(1, item->stack_max) : orvik.random(5, 20);
            // Chosen again: a new count in its old place, and one more choice spent.
            auto it = std::find_if(prices.begin(), prices.end(), [&](const auto& p) { return p.first == item->name; });
            if (it == prices.end())
                prices.emplace_back(item->name, count);
            else
                it->second = count;
            if (++choices >= kMaxOptions) break;
        }
    // With few items to choose from, the goods may have taken every one of them, which leaves
    // nothing to ask for.
    if (prices.empty()) {
        f.trader_inventory.reset();
        f.trader.reset();
        orvik.showstatus(bot, "failed to create prices");
    }
}

// --- the kind's callbacks ---------------------------------------------------------------------------

bool OrvikTrader::spawn(Bot& bot) {
    bot.botname = kTraderPrefix + bot.botname;
    orvik.show_name(bot);
    make_offer(bot);
    return false;
}

bool OrvikTrader::on_step(Bot& bot, double) {
    if (!watched(bot)) return false;
    if (orvik.rndwalk) orvik.rndwalk(bot, false);
    if (orvik.stand) orvik.stand(bot);
    return true;
}

bool OrvikTrader::watched(Bot& bot) {
    Fields* f = find_fields(bot);
    if (!f || !f->offering) return false;
    // A viewer who left, or whose form another one replaced, sends no close: such an entry would
    // keep the bot standing for good.
    bool seen = false;
    for (auto it = user.begin(); it != user.end();) {
        if (!(it->second == bot.object)) {
            ++it;
            continue;
        }
        const std::optional<engine::OpenForm> open = game.forms().open_form(it->first);
        const bool ours = open && (open->formname == kTraderForm || open->formname == kWorkerForm);
        // Between show and its callback 0.1 s later no form is open yet. Without the pending count
        // a step in that gap would drop the entry, and the callback would then show nothing.
        if (ours || pending.count(it->first)) {
            seen = true;
            ++it;
        } else {
            it = user.erase(it);
        }
    }
    if (!seen) f->offering = false;
    return seen;
}

bool OrvikTrader::click(Bot& bot, ObjectRef clicker) {
    if (!clicker.is_player()) return false;
    const std::string name = clicker.get_player_name();
    // An empty list counts as no offer too: a restored record can leave one when all its entries
    // were skipped.
    if (Fields* f = find_fields(bot); !f || !f->trader || f->trader->empty()) {
        if (orvik.say) orvik.say(bot, "sorry, have no offer... try again");
        spawn(bot);
        if (!bot.object.valid()) return false;
    }
    // Set whether or not the new offer worked out: form_text copes with unset lists and then shows
    // only the labels.
    fields(bot).offering = true;
    if (std::optional<Vec3> at = clicker.get_pos()) orvik.lookat(bot, *at);
    form(bot, name);
    return true;
}

// --- the trade form ----------------------------------------------------------------------------------

std::string OrvikTrader::form_text(Bot& bot) {
    const Fields& f = fields(bot);
    std::string text = "size[10,4]";
    if (f.trader_inventory) {
        int c = 0;
        for (const auto& [item, one] : *f.trader_inventory) {
            // Ten goods fill a row and names count from 1: the 13th good has c = 12, so it sits in
            // column 2 of row 1 and is named buy13. Twenty goods take rows 0 and 1, clear of the
            // label at 2.
            text += image_button(c % 10, c / 10, item, "buy" + std::to_string(c + 1), "");
            ++c;
        }
    }
    text += "label[0,2;Pay with:]";
    // Puts the mark 0.2 left of its button: option 3 stands at x = 2 and its mark at 1.8.
    text += "label[" + engine::format_number(f.trader_select - 1.2) + ",2.5;(Selected)]";
    if (f.trader) {
        int c = 0;
        for (const auto& [item, count] : *f.trader) {
            // The count sits under the picture: two lines down, four characters back.
            text += image_button(c, 3, item, "pay" + std::to_string(c + 1), "\n\n\b\b\b\b" + std::to_string(count));
            ++c;
        }
    }
    return text;
}

void OrvikTrader::form(Bot& bot, const std::string& player) { show(bot, player, kTraderForm, form_text(bot)); }

void OrvikTrader::show(Bot& bot, const std::string& player, const std::string& formname, const std::string& text) {
    // Moving to another bot's form frees the first one.
    if (auto it = user.find(player); it != user.end() && !(it->second == bot.object)) release(player);
    user[player] = bot.object;
    // The callback keeps the object handle and copies of the strings, not the Bot, which may be
    // gone when it runs.
    const ObjectRef obj = bot.object;
    // A count, not a flag: a second click within 0.1 s makes it 2, and the first callback must
    // leave 1 so that the second form still counts as on its way.
    ++pending[player];
    game.scheduler().after(0.1, [this, player, obj, formname, text] {
        // Lowered before the early return below, or a form that is not shown would keep the bot
        // watched.
        if (auto p = pending.find(player); p != pending.end() && --p->second <= 0) pending.erase(p);
        // Not shown once the player moved on to another bot or this one is gone.
        auto it = user.find(player);
        if (it == user.end() || !(it->second == obj) || !obj.valid()) return;
        if (game.players().is_connected(player)) game.forms().show_formspec(player, formname, text);
    });
}

void OrvikTrader::release(const std::string& player) {
    auto it = user.find(player);
    if (it == user.end()) return;
    // Copied before the erase, which destroys the entry it comes from.
    const ObjectRef obj = it->second;
    user.erase(it);
    for (const auto& [name, other] : user)
        if (other == obj) return;  // another player still deals with it
    if (Bot* b = orvik::Orvik::is_bot(obj))
        if (Fields* f = find_fields(*b)) f->offering = false;
}

Bot* OrvikTrader::user_bot(const std::string& player) const {
    auto it = user.find(player);
    if (it == user.end()) return nullptr;
    return orvik::Orvik::is_bot(it->second);
}

Sale OrvikTrader::buy(Bot& bot, engine::Actor& player, int n) {
    Fields& f = fields(bot);
    engine::Inventory* inv = player.get_inventory();
    if (!inv || !f.trader_inventory || n < 1 || n > int(f.trader_inventory->size())) return Sale::NoGood;
    const std::string& good = (*f.trader_inventory)[size_t(n - 1)].first;
    const std::string name = player.get_player_name();
    // A saved offer may name an item whose package is gone: the buyer would pay for nothing usable.
    if (!game.registry().is_registered(good)) {
        game.log().action(kPackage, "trader " + bot.botname + " cannot sell the unknown item " + good);
        return Sale::NoGood;
    }
    // Room is tested before payment is taken, so a full inventory refuses the sale even when
    // paying would free a slot. Nothing is moved until the tests below have passed as well.
    if (!inv->room_for_item("main", engine::ItemStack(good, 1))) {
        game.chat().send_chat_message_to_player(name, "Your inventory are full");
        return Sale::Full;
    }
    // receive_fields accepts options up to kMaxOptions, so with 4 prices a selection of 7 gets
    // this far and ends here.
    if (!f.trader || f.trader_select < 1 || f.trader_select > int(f.trader->size())) return Sale::NoOption;
    const auto& [pay, count] = (*f.trader)[size_t(f.trader_select - 1)];
    // Likewise for the price; a count below 1 (a damaged record) would give the good away.
    if (!game.registry().is_registered(pay) || count < 1) {
        game.log().action(kPackage, "trader " + bot.botname + " asks for the unknown item " + pay);
        return Sale::NoOption;
    }
    const engine::ItemStack price(pay, count);
    if (!inv->contains_item("main", price)) {
        game.chat().send_chat_message_to_player(name, "You dont have enough to buy");
        return Sale::Short;
    }
    inv->remove_item("main", price);
    orvik.showstatus(bot, "selling: " + good + " for " + pay + " " + std::to_string(count));
    inv->add_item("main", engine::ItemStack(good, 1));
    return Sale::Sold;
}

bool OrvikTrader::receive_fields(engine::Actor& player, const std::string& formname, const engine::FormFields& fields) {
    const bool trade = formname == kTraderForm;
    if (!trade && formname != kWorkerForm) return false;
    const std::string name = player.get_player_name();
    // Without an entry the bot was already released; the submission belongs to this package but
    // does nothing.
    if (!user.count(name)) return true;
    Bot* b = user_bot(name);
    // The form belongs to the kind: a trade form cannot act on a worker, nor the other way round.
    const bool trader_kind = b && b->kind && b->kind->entity_name == kTraderEntity;
    if (!b || trade != trader_kind || (!trade && !worker_fields)) {
        release(name);
        return true;
    }
    if (!trade) {
        worker_fields(player, *b, fields);
        return true;
    }
    // Tested before the buttons: a submission that closes the form buys nothing, whatever else it
    // carries.
    if (fields.count("quit")) {
        release(name);
        return true;
    }
    Fields& f = OrvikTrader::fields(*b);
    if (std::optional<int> n = pressed(fields, "pay")) {
        if (*n >= 1 && *n <= kMaxOptions) {
            f.trader_select = *n;
            // Shown again so that the (Selected) mark moves to the new option.
            form(*b, name);
        }
        return true;
    }
    if (std::optional<int> n = pressed(fields, "buy")) {
        // The entry stays in user whatever buy returns, so the player can press again without
        // reopening the form.
        buy(*b, player, *n);
        return true;
    }
    release(name);
    return true;
}

}  // namespace orvik_trader
