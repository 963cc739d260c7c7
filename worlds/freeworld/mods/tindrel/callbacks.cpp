// The browser's reactions: players joining, item clicks, alternatives, search, paging and the
// main buttons.
#include "engine/forms.hpp"
#include "engine/inventories.hpp"
#include "engine/inventory.hpp"
#include "engine/registry.hpp"
#include "worlds/freeworld/mods/tindrel/tindrel.hpp"

namespace tindrel {

namespace {

std::string lower(std::string s) {
    // The cast is needed because tolower() is undefined for negative char values, which bytes
    // above 127 can be.
    for (char& ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// Creates the one-slot inventory named after the player plus "refill", where creative players top
// up a stack.
void make_refill(engine::Game& game, Tindrel& t, const std::string& player) {
    engine::DetachedCallbacks cbs;
    cbs.allow_put = [&t](engine::Inventory&, const std::string&, int, const engine::ItemStack& s, engine::Actor* a) {
        // The result is the number of items accepted; 0 refuses the put, also when there is no
        // actor.
        return a && t.is_creative(a->get_player_name()) ? s.count : 0;
    };
    // What is put in comes back as a full stack.
    cbs.on_put = [&game](engine::Inventory& inv, const std::string& list, int index, const engine::ItemStack& s,
                         engine::Actor*) {
        engine::ItemStack full = s;
        full.count = s.stack_max(game.registry());
        inv.set_stack(list, index, full);
    };
    // Creation can yield null, and then there is no list to size.
    if (engine::Inventory* inv = game.inventories().create_detached(player + "refill", std::move(cbs), player))
        inv->set_size("main", 1);
}

}  // namespace

// Rebuilds the player's visible items from activefilter. To be called after each change of the
// filter and after build(), or paging works with an outdated list and size.
void Tindrel::refill_filtered(const std::string& player) {
    const std::string& filter = activefilter[player];
    std::vector<std::string>& out = filtered_items_list[player];
    out.clear();
    for (const std::string& name : items_list) {
        const engine::ItemDef* def = game.registry().item(name);
        // The filter is already lower case. It is compared with the name as it stands and with the
        // description in lower case; an empty filter lets everything through.
        if (filter.empty() || name.find(filter) != std::string::npos ||
            (def && lower(def->description).find(filter) != std::string::npos))
            out.push_back(name);
    }
    filtered_items_list_size[player] = int(out.size());
}

// Handles one submitted form: the first matching branch acts, redraws and returns true. Main
// buttons come first, then item clicks, alternatives, search and paging; false means no field was
// recognised.
bool Tindrel::receive_fields(engine::Player& player, const engine::FormFields& fields) {
    const std::string& name = player.name();
    // Taken before any branch runs, so the redraws below stay on the page the player is on.
    const std::string page = current_page.count(name) ? current_page[name] : default_page;
    for (const Button& b : buttons)
        if (fields.count(b.name)) {
            b.action(player);
            return true;
        }
    for (const auto& [field, value] : fields) {
        for (const char* dir : {"recipe", "usage"}) {
            const std::string prefix = std::string("item_button_") + dir + "_";
            if (!field.starts_with(prefix)) continue;
            // The field name itself carries the item, after the prefix for the direction.
            std::string item = field.substr(prefix.size());
            // A clicked group becomes the item that represents it; a group without one becomes "",
            // which the check below turns into no action.
            if (item.starts_with("group:")) item = get_group_item(item.substr(6)).item.value_or("");
            item = game.registry().resolve(item);
            if (!game.registry().is_registered(item) || item.empty()) return true;
            current_item[name] = item;
            current_craft_direction[name] = dir;
            // Alternatives are numbered from 1, and a new item starts at its first.
            alternate[name] = 1;
            set_inventory_formspec(player, "craftguide");
            return true;
        }
    }
    if (fields.count("alternate") || fields.count("alternate_prev")) {
        const auto* crafts = current_crafts(name);
        const int n = crafts ? int(crafts->size()) : 0;
        int& alt = alternate[name];
        // Steps through 1 to n in a circle. With n = 3, next from 3 gives 3 % 3 + 1 = 1, and
        // previous from 1 gives (1 + 3 - 2 + 3) % 3 + 1 = 3. The n > 0 test also prevents a
        // division by zero.
        if (n > 0) alt = fields.count("alternate") ? alt % n + 1 : (alt + n - 2 + n) % n + 1;
        // Brings back a number that is out of range; with no crafts at all this gives 1.
        if (alt < 1 || alt > n) alt = 1;
        set_inventory_formspec(player, page);
        return true;
    }
    auto enter = fields.find("key_enter_field");
    if (fields.count("searchbutton") || (enter != fields.end() && enter->second == "searchbox")) {
        auto box = fields.find("searchbox");
        // The typed text is kept unchanged beside the lower-case filter made from it.
        current_searchbox[name] = box == fields.end() ? "" : box->second;
        activefilter[name] = lower(current_searchbox[name]);
        // The old position may lie beyond the end of the new list, so paging restarts.
        current_index[name] = 0;
        refill_filtered(name);
        set_inventory_formspec(player, page);
        return true;
    }
    if (fields.count("searchresetbutton")) {
        current_searchbox[name].clear();
        activefilter[name].clear();
        current_index[name] = 0;
        refill_filtered(name);
        set_inventory_formspec(player, page);
        return true;
    }
    if (fields.count("prev") || fields.count("next")) {
        const int per_page = pagecols * (lite_for(name) ? 4 : pagerows);
        const int size = filtered_items_list_size[name];
        int& start = current_index[name];
        start += fields.count("next") ? per_page : -per_page;
        // Going past the end returns to the first page.
        if (start >= size) start = 0;
        // Going back from the first page leads to the start of the last: with 100 items and 32 per
        // page, 99 / 32 * 32 = 96. An empty list gives 0.
        if (start < 0) start = size > 0 ? (size - 1) / per_page * per_page : 0;
        set_inventory_formspec(player, page);
        return true;
    }
    return false;
}

void register_callbacks(engine::Game& game, Tindrel& t) {
    game.players().register_on_joinplayer([&game, &t](engine::Player& player) {
        const std::string& name = player.name();
        // Every package has loaded by now; joining before the first server step would otherwise
        // show an empty item list ("0 / 0").
        if (!t.built) t.build();
        t.players.insert(name);
        // The count() checks keep the page, direction and alternative of a player who joins again;
        // only the first join sets defaults.
        if (!t.current_page.count(name)) t.current_page[name] = t.default_page;
        if (!t.current_craft_direction.count(name)) t.current_craft_direction[name] = "recipe";
        if (!t.alternate.count(name)) t.alternate[name] = 1;
        // Needs the item list, so it follows build(), and it must precede drawing the form, which
        // would otherwise lack the filtered items.
        t.refill_filtered(name);
        make_refill(game, t, name);
        t.set_inventory_formspec(player, t.current_page[name]);
    });
    // Only the presence in `players` ends; the browsing state stays for the next join.
    game.players().register_on_leaveplayer([&t](engine::Player& player) { t.players.erase(player.name()); });
    game.forms().register_on_player_receive_fields(
        [&game, &t](engine::Actor& actor, const std::string& formname, const engine::FormFields& fields) {
            // Only the form with the empty name, sent by a player, is handled here.
            if (!formname.empty() || !actor.is_player()) return false;
            if (engine::Player* p = game.players().get(actor.get_player_name())) t.receive_fields(*p, fields);
            return false;
        });
}

}  // namespace tindrel
