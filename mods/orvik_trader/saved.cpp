// What the package adds to a bot's saved record: a trader's offer, or a worker's standing order.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "engine/log.hpp"
#include "engine/value.hpp"
#include "mods/orvik_trader/orvik_trader.hpp"

namespace orvik_trader {

using engine::Table;
using engine::TablePtr;
using engine::Value;
using orvik::Bot;

namespace {

// Largest count a saved price may ask; anything above is a damaged record.
constexpr double kMaxCount = 65535;

// Fills the map in the list's order, which counts_of relies on when it reads the record back:
// buttons and trader_select are positions, so another order would point them at other items.
TablePtr table_of(const ItemCounts& counts) {
    TablePtr t = Table::make();
    t->reserve(counts.size());
    for (const auto& [name, n] : counts) t->set(name, n);
    return t;
}

// The entries of a saved map in the saved order; damaged ones are skipped with a log line.
ItemCounts counts_of(engine::Game& game, const Bot& bot, const Value& v, size_t max, bool goods) {
    ItemCounts out;
    const Table* t = v.table();
    // A missing or unreadable goods list becomes an empty one and does not stop the load.
    if (!t) return out;
    for (const auto& [key, value] : *t) {
        const std::string name = key.as_string();
        const std::optional<double> n = value.number();
        const bool known = std::any_of(out.begin(), out.end(), [&](const auto& e) { return e.first == name; });
        // Goods need a valid number too, though they are then stored as 1. Among prices, 0.5 and
        // 70000 are skipped and 7.9 becomes 7. A repeated name keeps its first count, and whatever
        // follows once max entries are in is dropped.
        if (name.empty() || known || !n || !std::isfinite(*n) || *n < 1 || *n > kMaxCount || out.size() >= max) {
            game.log().action(kPackage, bot.botname + ": saved entry " + name + " skipped");
            continue;
        }
        out.emplace_back(name, goods ? 1 : int(std::floor(*n)));
    }
    return out;
}

// A vector value is used as it is; anything else is left to the framework's strpos to read.
std::optional<engine::Vec3> position_of(const Value& v) {
    if (v.is_vec()) return v.as_vec();
    return orvik::Orvik::strpos(v, true).as_vec();
}

}  // namespace

TablePtr OrvikTrader::save(Bot& bot) {
    const Fields* f = find_fields(bot);
    if (!f) return nullptr;
    // Payment options win over an order, and a bot with neither adds nothing to its record.
    // offering and work_path are left out: a click opens a form anew and the worker's on_step
    // plans its walk anew.
    if (f->trader) {
        TablePtr r = Table::make();
        r->set("trader_inventory", table_of(f->trader_inventory.value_or(ItemCounts{})));
        r->set("trader", table_of(*f->trader));
        r->set("trader_select", f->trader_select);
        return r;
    }
    if (f->work_name) {
        TablePtr r = Table::make();
        TablePtr dig = Table::make();
        for (const std::string& name : f->work_dig) dig->push(name);
        r->set("work_dig", dig);
        // An unset position is stored as nil. Which positions are set tells whether the worker
        // takes or digs, and whether it adds or places.
        auto pos = [](const std::optional<engine::Vec3>& p) { return p ? Value(*p) : Value(); };
        r->set("work_take", pos(f->work_take));
        r->set("work_take_name", f->work_take_name);
        r->set("work_place", pos(f->work_place));
        r->set("work_place_name", f->work_place_name);
        r->set("work_add", pos(f->work_add));
        r->set("work_add_name", f->work_add_name);
        r->set("work_name", *f->work_name);
        r->set("work_step", f->work_step);
        return r;
    }
    return nullptr;
}

void OrvikTrader::load(Bot& bot, const Table& record) {
    if (const Value trader = record.get("trader"); !trader.is_nil()) {
        Fields& f = fields(bot);
        if (!trader.is_table()) {
            game.log().action(kPackage, bot.botname + ": saved offer unreadable, none restored");
        } else {
            f.trader_inventory = counts_of(game, bot, record.get("trader_inventory"), kMaxGoods, true);
            f.trader = counts_of(game, bot, trader, kMaxOptions, false);
            const std::optional<double> n = record.get("trader_select").number();
            // Measured against the list as restored, not as saved: with option 3 selected and one
            // of three entries skipped, the size is 2 and the selection goes back to 1.
            const bool fits = n && *n >= 1 && *n <= double(f.trader->size());
            f.trader_select = fits ? int(std::floor(*n)) : 1;
        }
    }
    // An order names the player who gave it; one without a name (a damaged record) is none, as
    // its next save would lose it anyway.
    if (std::string name = record.get("work_name").as_string(); !name.empty()) {
        Fields& f = fields(bot);
        f.work_name = std::move(name);
        const std::optional<double> step = record.get("work_step").number();
        // Only an exact 2 resumes delivering; a missing or odd step starts over with fetching.
        f.work_step = step && *step == 2 ? 2 : 1;
        f.work_dig.clear();
        if (const Table* dig = record.get("work_dig").table())
            for (size_t i = 1; i <= dig->array_length(); ++i)
                if (std::string piece = dig->get(double(i)).as_string(); !piece.empty()) f.work_dig.push_back(piece);
        f.work_take = position_of(record.get("work_take"));
        f.work_place = position_of(record.get("work_place"));
        f.work_add = position_of(record.get("work_add"));
        // An empty saved name counts as missing, so the inventory list names fall back to main.
        auto text = [&record](const char* key, const char* fallback) {
            const std::string s = record.get(key).as_string();
            return s.empty() ? std::string(fallback) : s;
        };
        f.work_take_name = text("work_take_name", "main");
        f.work_place_name = text("work_place_name", "");
        f.work_add_name = text("work_add_name", "main");
    }
}

}  // namespace orvik_trader
