// The browser form: main buttons, the page and the item list.
#include "engine/form_parser.hpp"
#include "engine/forms.hpp"
#include "engine/registry.hpp"
#include "engine/value.hpp"
#include "worlds/freeworld/mods/tindrel/tindrel.hpp"

namespace tindrel {

namespace {

std::string num(double d) { return engine::format_number(d); }

}  // namespace

// Escaping keeps characters such as ";" and "]" in a name from ending the form element early.
std::string Tindrel::safe_item_name(const std::string& name) { return engine::formspec_escape(name); }

// Lite needs both the global setting and a player without "tq_full", so two players on one server
// can see different forms.
bool Tindrel::lite_for(const std::string& player) const {
    return lite_mode && !game.players().has_priv(player, "tq_full");
}

// The lite positions are fixed here; changing the table's position fields moves only the full
// form.
Layout Tindrel::layout_for(const std::string& player) const {
    if (lite_for(player)) return {.formspec_y = 0.6, .form_header_y = -0.1, .craft_result_x = 0.3, .craft_result_y = 0.1};
    return {.formspec_y = formspec_y, .form_header_y = form_header_y, .craft_result_x = craft_result_x,
            .craft_result_y = craft_result_y};
}

// A non-null result holds at least one recipe: no item, an unindexed item and an empty list all
// give null. A missing direction counts as "recipe". The pointer leads into crafts_for, so it must
// not be kept across a change to those indexes.
const std::vector<CraftPtr>* Tindrel::current_crafts(const std::string& player) const {
    auto item = current_item.find(player);
    if (item == current_item.end() || item->second.empty()) return nullptr;
    auto dir = current_craft_direction.find(player);
    const auto& index = dir != current_craft_direction.end() && dir->second == "usage" ? crafts_for.usage : crafts_for.recipe;
    auto it = index.find(item->second);
    return it == index.end() || it->second.empty() ? nullptr : &it->second;
}

void Tindrel::set_inventory_formspec(engine::Player& player, const std::string& page_name) {
    const std::string& name = player.name();
    const bool lite = lite_for(name);
    const Layout layout = layout_for(name);
    auto page = pages.find(page_name);
    // An unknown page name falls back to default_page; if that is not registered either, the form
    // is drawn without a page body.
    if (page == pages.end()) page = pages.find(default_page);

    std::string fs = lite ? "size[8,9.1]" : "size[14,10]";
    fs += "bgcolor[#080808BB;true]";
    // The player's own inventory under every page.
    fs += "list[current_player;main;0," + num(layout.formspec_y + 3.5) + ";8,4;]";
    if (page != pages.end() && page->second.get_formspec) fs += page->second.get_formspec(player, layout).formspec;

    double x = main_button_x;
    const double y = lite ? layout.formspec_y + 7.6 : main_button_y;
    // x advances only after a button is drawn, so hidden buttons leave no gap in the row.
    for (const Button& b : buttons) {
        if (lite && b.hide_lite) continue;
        if (b.condition && !b.condition(player)) continue;
        fs += "image_button[" + num(x) + "," + num(y) + ";0.8,0.8;" + engine::formspec_escape(b.image) + ";" +
              engine::formspec_escape(b.name) + ";]";
        fs += "tooltip[" + engine::formspec_escape(b.name) + ";" + fgettext(b.tooltip) + "]";
        x += 0.85;
    }

    // The item list: one page of the player's filtered items beside (or, lite, below) the page.
    const int rows = lite ? 4 : pagerows, per_page = pagecols * rows;
    // operator[] gives a player without a list an empty one, and the loop below then draws
    // nothing.
    const auto& list = filtered_items_list[name];
    int start = current_index[name];
    // The stored index can outlive the list it was made for: an index of 80 with a list cut to 30
    // items goes back to 0.
    if (start < 0 || start >= int(list.size())) start = 0;
    const double lx = lite ? 0 : 8.2, ly = lite ? layout.formspec_y + 8.5 : page_y + 1;
    const std::string dir = active_search_direction[name] == "usage" ? "usage" : "recipe";
    // Items fill row by row. With 8 columns, i = 9 falls in column 1 of row 1, one step of 0.7
    // right and one down from the first button.
    for (int i = 0; i < per_page && start + i < int(list.size()); ++i) {
        const std::string& item = list[size_t(start + i)];
        fs += "item_image_button[" + num(lx + (i % pagecols) * 0.7) + "," + num(ly + (i / pagecols) * 0.7) +
              ";0.75,0.75;" + engine::formspec_escape(item) + ";" + safe_item_name("item_button_" + dir + "_" + item) +
              ";]";
    }
    // Rounds up: 81 items at 80 per page give (81 + 79) / 80 = 2 pages, and an empty list gives 0,
    // shown as "0 / 0". per_page must not be zero, so pagecols and pagerows have to stay positive.
    const int pages_total = (int(list.size()) + per_page - 1) / per_page;
    const double sy = lite ? ly - 0.9 : page_y;
    // The last search text is put back, escaped, because the whole form is rebuilt each time; the
    // close_on_enter element keeps Enter from closing it.
    fs += "field[" + num(lx + 0.3) + "," + num(sy + 0.35) + ";3,0.8;searchbox;;" +
          engine::formspec_escape(current_searchbox[name]) + "]field_close_on_enter[searchbox;false]";
    fs += "button[" + num(lx + 3.2) + "," + num(sy) + ";0.8,0.8;searchbutton;?]";
    fs += "button[" + num(lx + 3.9) + "," + num(sy) + ";0.8,0.8;searchresetbutton;X]";
    fs += "button[" + num(lx + 4.6) + "," + num(sy) + ";0.8,0.8;prev;<]";
    fs += "button[" + num(lx + 5.3) + "," + num(sy) + ";0.8,0.8;next;>]";
    fs += "label[" + num(lx + 6.1) + "," + num(sy + 0.1) + ";" + std::to_string(pages_total ? start / per_page + 1 : 0) +
          " / " + std::to_string(pages_total) + "]";

    // Remembers the page that was drawn, so after a fallback later redraws use default_page and
    // not the unknown name.
    current_page[name] = page != pages.end() ? page->first : page_name;
    // The empty form name stands for the inventory form. If the player has it open, it is shown
    // again at once; otherwise the new text is set as the inventory form.
    auto open = game.forms().open_form(name);
    if (open && open->formname.empty())
        game.forms().show_formspec(name, "", fs);
    else
        player.set_inventory_formspec(fs);
}

}  // namespace tindrel
