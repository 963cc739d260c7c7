// The creative inventory pages: every item listed, filtered and paged, and a trash slot.
#include <algorithm>
#include <cmath>

#include "engine/form_parser.hpp"
#include "engine/inventories.hpp"
#include "engine/inventory.hpp"
#include "engine/log.hpp"
#include "mods/creative/creative.hpp"
#include "platform/packages/default_base/default_base.hpp"
#include "platform/packages/inventory_pages/inventory_pages.hpp"

namespace creative {

// Gives each player a detached inventory listing the registered items and shows it through tabs of
// the inventory pages. Form input changes the filter or the first slot in the player's
// PlayerInventory, a rebuild fills the detached list, and the tab's getter turns both into form
// text. The tabs share one state and one list per player, so showing a tab first overwrites the
// list with that tab's items. The trash slot is a single detached inventory common to the whole
// game.
std::string detached_name(const std::string& player) { return "creative_" + player; }

namespace {

// Works byte by byte. The cast matters because passing a negative char to std::tolower is
// undefined, which bytes of non-ASCII text can be.
std::string lower(std::string s) {
    for (char& ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// An item without a description is hidden even when its name matches. The filter arrives in lower
// case, so the description is lowered before the search while the name is compared as stored:
// "boat" finds "boats:boat" by name and "Boat" by description.
bool listed(const engine::ItemDef& def, const std::string& name, const std::string& filter) {
    if (def.group("not_in_creative_inventory") == 1 || def.description.empty()) return false;
    return filter.empty() || name.find(filter) != std::string::npos ||
           lower(def.description).find(filter) != std::string::npos;
}

// Moves and puts are refused with 0, so a player can neither rearrange the list nor store things
// in it.
void make_detached(Creative& c, const std::string& player) {
    engine::DetachedCallbacks cbs;
    cbs.allow_move = [](engine::Inventory&, const std::string&, int, const std::string&, int, int, engine::Actor*) {
        return 0;
    };
    cbs.allow_put = [](engine::Inventory&, const std::string&, int, const engine::ItemStack&, engine::Actor*) {
        return 0;
    };
    // The list is offered to every joining player; only creative mode makes it a source.
    cbs.allow_take = [&c](engine::Inventory&, const std::string&, int, const engine::ItemStack&, engine::Actor* a) {
        // Minus one permits the take without reducing the slot, zero refuses it. The check runs at
        // every take, so losing creative mode counts at once even though the list still exists.
        return a && c.is_enabled_for(a->get_player_name()) ? -1 : 0;
    };
    cbs.on_take = [&c](engine::Inventory&, const std::string&, int, const engine::ItemStack& stack, engine::Actor* a) {
        if (stack.count > 0 && a)
            c.game.log().action("", a->get_player_name() + " takes " + stack.name + " from creative inventory");
    };
    c.game.inventories().create_detached(detached_name(player), std::move(cbs), player);
}

}  // namespace

ItemTable Creative::all_items() const {
    ItemTable out;
    for (const engine::ItemDef* def : game.registry().items()) out[def->name] = def;
    return out;
}

ItemTable Creative::items_of_type(engine::ItemType type) const {
    ItemTable out;
    for (const engine::ItemDef* def : game.registry().items())
        if (def->type == type) out[def->name] = def;
    return out;
}

PlayerInventory& Creative::init_creative_inventory(engine::Player& player) {
    PlayerInventory& state = player_inventory[player.name()];
    // Assigning through the reference resets an entry that already exists. The returned reference
    // stays valid when other players are added, since std::map does not move its elements.
    state = PlayerInventory{};
    make_detached(*this, player.name());
    return state;
}

void Creative::update_creative_inventory(const std::string& player_name, const ItemTable& items) {
    PlayerInventory& state = player_inventory[player_name];
    // The list is created on first use, so callers need not run init_creative_inventory
    // beforehand.
    if (!game.inventories().get_detached(detached_name(player_name))) make_detached(*this, player_name);
    std::vector<std::string> names;  // the table is ordered by name: byte order already
    for (const auto& [name, def] : items)
        if (def && listed(*def, name, state.filter)) names.push_back(name);
    // Looked up again because the list may have been created just above. If there is still none,
    // the function leaves with state.size unchanged.
    engine::Inventory* inv = game.inventories().get_detached(detached_name(player_name));
    if (!inv) return;
    std::vector<engine::ItemStack> stacks;
    stacks.reserve(names.size());
    for (const std::string& n : names) stacks.emplace_back(n, 1);
    inv->set_list("main", stacks);
    // Counts the items left after filtering, not the whole table; the page count and the previous
    // and next buttons are worked out from it.
    state.size = int(names.size());
}

void Creative::register_tab(const std::string& name, const std::string& title, std::function<ItemTable()> items) {
    auto* pages = game.table<inventory_pages::InventoryPages>("inventory_pages");
    // Without the inventory pages package there is nowhere to show a tab, so nothing is
    // registered.
    if (!pages) return;
    using inventory_pages::Context;
    inventory_pages::Page page;
    page.title = title;
    page.is_in_nav = [this](engine::Player& p, Context&) { return is_enabled_for(p.name()); };
    page.get = [this, pages, items](engine::Player& p, Context& ctx) {
        // Must come before the state is read: it replaces whatever another tab left in the shared
        // list and refreshes s.size for the page count.
        update_creative_inventory(p.name(), items());
        const PlayerInventory& s = player_inventory[p.name()];
        // start_i is a multiple of kPageSize, so 48 gives 48 / 24 + 1 = page 3. The count rounds
        // up: 50 items give (50 + 23) / 24 = 3 pages, 48 give 2.
        const int page_no = s.start_i / kPageSize + 1;
        const int page_count = (s.size + kPageSize - 1) / kPageSize;
        const std::string list = "detached:" + engine::formspec_escape(detached_name(p.name()));
        std::string fs = "label[5.8,4.15;" + engine::colorize("#FFFF00", std::to_string(page_no)) + " / " + std::to_string(page_count) + "]";
        fs += "image[4.08,4.2;0.8,0.8;creative_trash_icon.png]";
        fs += "list[detached:" + std::string(kTrashInventory) + ";main;4.02,4.1;1,1;]";
        fs += "list[current_player;main;0,4.7;8,1;]list[current_player;main;0,5.85;8,3;8]";
        fs += "button[5.4,4.2;0.8,0.5;creative_prev;<]button[7.25,4.2;0.8,0.5;creative_next;>]";
        fs += "button[2.1,4.2;0.8,0.5;creative_search;?]button[2.75,4.2;0.8,0.5;creative_clear;X]";
        fs += "tooltip[creative_search;Search]tooltip[creative_clear;Reset]";
        fs += "field[0.3,4.2;2.2,1;creative_filter;;" + engine::formspec_escape(s.filter) + "]";
        fs += "field_close_on_enter[creative_filter;false]";
        // The trailing number is the first slot drawn, so paging only shifts this window of 24
        // slots and leaves the list itself alone.
        fs += "list[" + list + ";main;0,0;8,3;" + std::to_string(s.start_i) + "]";
        fs += "listring[current_player;main]listring[" + list + ";main]";
        fs += default_base::get_hotbar_bg(0, 4.7) + default_base::gui_bg + default_base::gui_bg_img +
              default_base::gui_slots + formspec_add;
        return pages->make_formspec(p, ctx, fs, false);
    };
    // Tabs differ in length, so an offset kept from another tab could lie past the end of this
    // one. The filter is kept.
    page.on_enter = [this](engine::Player& p, Context&) { player_inventory[p.name()].start_i = 0; };
    // The branches are tried in order: reset, search, then paging. Closing the form without a
    // reset or search returns false and redraws nothing; the handled cases end by showing the form
    // again.
    page.on_player_receive_fields = [this, pages, items](engine::Player& p, Context&, const engine::FormFields& f) {
        // The page may still be open after creative mode was taken away.
        if (!is_enabled_for(p.name())) return false;
        PlayerInventory& s = player_inventory[p.name()];
        auto enter = f.find("key_enter_field");
        if (f.count("creative_clear")) {
            s.start_i = 0;
            s.filter.clear();
            update_creative_inventory(p.name(), items());
        } else if (f.count("creative_search") || (enter != f.end() && enter->second == "creative_filter")) {
            // A new filter can shorten the list, so the old offset may no longer exist.
            s.start_i = 0;
            auto text = f.find("creative_filter");
            s.filter = lower(text == f.end() ? "" : text->second);
            update_creative_inventory(p.name(), items());
        } else if (!f.count("quit")) {
            int start = s.start_i;
            if (f.count("creative_prev")) {
                start -= kPageSize;
                // Going back from the first page wraps to the last. With 50 items, 50 - 50 % 24 =
                // 48 is the start of the last page. With 48 items the result is 48, one past the
                // end, so the next line steps back to 24; an empty list ends at 0.
                if (start < 0) start = s.size - s.size % kPageSize;
                if (start == s.size) start = std::max(0, s.size - kPageSize);
            } else if (f.count("creative_next")) {
                start += kPageSize;
                // Past the end wraps to the first page: with 50 items, 48 + 24 = 72 becomes 0.
                if (start >= s.size) start = 0;
            }
            s.start_i = start;
        } else {
            return false;
        }
        pages->set_player_inventory_formspec(p);
        return true;
    };
    pages->register_page("creative:" + name, std::move(page));
}

void register_inventory(engine::Game& game, Creative& c) {
    // Looks the package up at each call, so the hook does nothing when the inventory pages are
    // absent.
    c.show_inventory_form = [&game](engine::Player& p) {
        if (auto* pages = game.table<inventory_pages::InventoryPages>("inventory_pages"))
            pages->set_player_inventory_formspec(p);
    };

    engine::DetachedCallbacks trash;
    // Accepts the whole stack; on_put then clears the list, which destroys the item and frees the
    // one slot for the next.
    trash.allow_put = [](engine::Inventory&, const std::string&, int, const engine::ItemStack& stack, engine::Actor*) {
        return stack.count;
    };
    trash.on_put = [](engine::Inventory& inv, const std::string& list, int, const engine::ItemStack&, engine::Actor*) {
        inv.clear_list(list);
    };
    if (engine::Inventory* inv = game.inventories().create_detached(kTrashInventory, std::move(trash)))
        inv->set_size("main", 1);

    c.register_tab("all", "All", [&c] { return c.all_items(); });
    c.register_tab("nodes", "Nodes", [&c] { return c.items_of_type(engine::ItemType::Node); });
    c.register_tab("tools", "Tools", [&c] { return c.items_of_type(engine::ItemType::Tool); });
    c.register_tab("craftitems", "Items", [&c] { return c.items_of_type(engine::ItemType::Craft); });

    if (auto* pages = game.table<inventory_pages::InventoryPages>("inventory_pages")) {
        // The earlier hook is copied before it is replaced. Capturing the copy lets players
        // outside creative mode keep their usual home page; calling pages->get_homepage_name from
        // inside the new hook would recurse without end.
        auto framework_home = pages->get_homepage_name;
        pages->get_homepage_name = [&c, framework_home](engine::Player& p) {
            return c.is_enabled_for(p.name()) ? std::string("creative:all") : framework_home(p);
        };
    }
    // Makes the player's state and list before any page asks for them.
    game.players().register_on_joinplayer([&c](engine::Player& p) { c.update_creative_inventory(p.name(), c.all_items()); });
}

}  // namespace creative
