// What the browser registers: craft types, main buttons, the crafting page and the crafting guide.
#include <algorithm>
#include <cmath>

#include "engine/chat.hpp"
#include "engine/crafting.hpp"
#include "engine/form_parser.hpp"
#include "engine/forms.hpp"
#include "engine/inventory.hpp"
#include "engine/registry.hpp"
#include "engine/settings.hpp"
#include "engine/value.hpp"
#include "worlds/freeworld/mods/tindrel/tindrel.hpp"

namespace tindrel {

namespace {

std::string num(double d) { return engine::format_number(d); }
std::string pos(double x, double y) { return num(x) + "," + num(y); }

// The map is ordered by grid index, so its last key is the highest slot in use; gaps count, and an
// empty recipe gives 0.
int highest_index(const CraftRecord& r) { return r.items.empty() ? 0 : r.items.rbegin()->first; }

// The texts of the guide for one viewing direction. `counter` is a printf format that takes two
// ints, and `other` is the direction that a click on the selected item switches to.
struct Direction {
    const char* counter;
    const char* nothing;
    const char* role;
    const char* next;
    const char* prev;
    const char* other;
};
const Direction kRecipe{"Recipe %d of %d", "No recipes", "Result", "Show next recipe", "Show previous recipe", "usage"};
const Direction kUsage{"Usage %d of %d", "No usages", "Ingredient", "Show next usage", "Show previous usage", "recipe"};

// fmt must hold exactly two %d, as the counters in Direction do; a result longer than 63
// characters would be cut.
std::string counter_text(const char* fmt, int a, int b) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

void say(engine::Game& game, engine::Player& p, const std::string& text) {
    game.chat().send_chat_message_to_player(p.name(), text);
}

// --- the crafting guide

std::string item_button(const Tindrel& t, double x, double y, double w, double h, const std::string& prefix,
                        const std::string& itemstring) {
    // The text may carry a count. Parsing splits it off, so "mod:plank 4" gives a button named
    // after "mod:plank" alone while the picture still shows 4.
    engine::ItemStack stack(itemstring);
    std::string shown = stack.name, label, tooltip, button = prefix + stack.name;
    if (stack.name.starts_with("group:")) {
        // substr(6) drops "group:", leaving the group name or names to look up.
        GroupItem g = t.get_group_item(stack.name.substr(6));
        shown = g.item.value_or("unknown");
        if (g.sole) {
            // With a single member the group is as good as that item, so the button names the item
            // itself and a click leads to its recipes.
            button = prefix + shown;
        } else {
            // Otherwise the button keeps the group spec as its name and shows a representative
            // item, or "unknown" if there is none, marked "G" and explained by the tooltip.
            label = "G";
            GroupNames groups = t.extract_groupnames(stack.name);
            tooltip = groups.count == 1 ? "Any item belonging to the " + groups.text + " group"
                                        : "Any item belonging to the groups " + groups.text;
        }
    }
    if (stack.count > 1) shown += " " + std::to_string(stack.count);
    std::string fs = "item_image_button[" + pos(x, y) + ";" + pos(w, h) + ";" + engine::formspec_escape(shown) + ";" +
                     Tindrel::safe_item_name(button) + ";" + label + "]";
    // The tooltip finds its button by name, so both must use the same escaped text.
    if (!tooltip.empty()) fs += "tooltip[" + Tindrel::safe_item_name(button) + ";" + t.fgettext(tooltip) + "]";
    return fs;
}

// Used twice: give_buttons() hides the buttons with it, and give() asks again when a field
// arrives, because a submission does not prove that the buttons were shown.
bool may_give(const Tindrel& t, const std::string& player) {
    return t.game.players().has_priv(player, "give") || t.game.players().has_priv(player, "creative") ||
           t.game.settings().get_bool("creative_mode").value_or(false);
}

// The end of each button name is the amount that register_content's handler cuts out and passes to
// give(), which accepts just these three.
std::string give_buttons(const Tindrel& t, const std::string& player, double y) {
    if (!may_give(t, player)) return "";
    return "label[" + pos(0, y + 2.2) + ";" + t.fgettext("Give me:") + "]" + "button[" + pos(0, y + 2.6) +
           ";0.6,0.5;craftguide_giveme_1;1]" + "button[" + pos(0.6, y + 2.6) + ";0.7,0.5;craftguide_giveme_10;10]" +
           "button[" + pos(1.3, y + 2.6) + ";0.7,0.5;craftguide_giveme_99;99]";
}

// Draws the selected item with one of its recipes or usages. current_item, current_craft_direction
// and alternate hold the player's selection; this function only reads them, so a change to them
// shows up when the form is next built.
PageForm craftguide_form(const Tindrel& t, engine::Player& player, const Layout& layout) {
    const std::string& name = player.name();
    const double y = layout.formspec_y, h = layout.form_header_y;
    std::string fs = "background[" + pos(0, y + 3.5) + ";8,4;tq_main_inventory.png]" + "label[" + pos(0, h) + ";" +
                     t.fgettext("Crafting Guide") + "]listcolors[#00000000;#00000000]";
    auto item_it = t.current_item.find(name);
    // With nothing selected, the page is just the background and the heading.
    if (item_it == t.current_item.end() || item_it->second.empty()) return {fs};
    const std::string& item = item_it->second;
    auto dir_it = t.current_craft_direction.find(name);
    const bool usage = dir_it != t.current_craft_direction.end() && dir_it->second == "usage";
    const Direction& d = usage ? kUsage : kRecipe;

    const engine::ItemDef* def = t.game.registry().item(item);
    // An item without a definition or description, a group spec for instance, is shown by its raw
    // name.
    const std::string shown = def && !def->description.empty() ? def->description + " (" + item + ")" : item;
    const std::vector<CraftPtr>* crafts = t.current_crafts(name);
    auto alt_it = t.alternate.find(name);
    const int alt = alt_it == t.alternate.end() ? 1 : alt_it->second;
    // alternate counts from 1, and a missing entry means the first recipe. A number outside the
    // list leaves rec null, which is drawn as "No recipes" or "No usages" below.
    const CraftRecord* rec = crafts && alt >= 1 && alt <= int(crafts->size()) ? (*crafts)[size_t(alt - 1)].get() : nullptr;

    fs += "background[" + pos(0, y) + ";8,3;tq_craftguide_form.png]";
    fs += "textarea[" + pos(layout.craft_result_x, layout.craft_result_y) + ";10,1;;;" +
          t.fgettext(std::string(d.role) + ": " + shown) + "]";
    // The button on the selected item carries the opposite direction, so clicking it switches
    // between recipes and usages.
    fs += item_button(t, 0, y, 1.1, 1.1, std::string("item_button_") + d.other + "_", item);

    if (!rec) {
        fs += "label[" + pos(5.5, y + 2) + ";" + t.fgettext(d.nothing) + "]";
        // Ingredients stand on the left and results on the right: without recipes the cross is at
        // 4.5 and the item at 6.5, and without usages they trade places.
        fs += "image[" + pos(usage ? 6.5 : 4.5, y) + ";1.1,1.1;tq_no.png]";
        fs += item_button(t, usage ? 4.5 : 6.5, y, 1.1, 1.1, std::string("item_button_") + d.other + "_", item);
        return {fs + give_buttons(t, name, y)};
    }

    // craft_type() supplies defaults for an unregistered type, so a record of such a type can
    // still be drawn.
    const CraftType type = t.craft_type(rec->type);
    if (!type.icon.empty()) fs += "image[" + pos(5.7, y + 0.05) + ";0.5,0.5;" + engine::formspec_escape(type.icon) + "]";
    fs += "label[" + pos(5.5, y + 1) + ";" + engine::formspec_escape(type.description.value_or(rec->type)) + "]";
    // A click on the output leads on to what it can be used for.
    fs += item_button(t, 6.5, y, 1.1, 1.1, "item_button_usage_", rec->output);

    // A type's size function wins over its fixed width and height, letting the grid follow each
    // single recipe.
    CraftSize size = type.dynamic_display_size ? type.dynamic_display_size(*rec)
                                               : CraftSize{type.width_or_default(), type.height_or_default()};
    const int w = size.width, h2 = size.height;
    // cw is the width by which the record's indexes are laid out, while w is the width drawn. They
    // differ when a narrow recipe is shown in a wider square.
    const int cw = type.get_shaped_craft_width ? type.get_shaped_craft_width(*rec) : w;
    // Cell spacing: grids up to 3 by 3 use 1.0, and larger ones shrink to stay within three units,
    // so 5 cells get 0.6 each.
    const double of = 3.0 / std::max({3, w, h2});
    double od = 0, x0 = 5.5;
    if (w >= 6) {
        od = std::max(1, w - 2);
        x0 = 5.4;
    }
    // Buttons are a little larger than the spacing alone gives, more so for wide grids. At 5 by 5,
    // sf is 0.6 * 1.05 = 0.63 and bh 0.693; at 6 by 6, od is 4, sf is 0.5 * 1.25 = 0.625 and bh
    // 0.6875.
    const double sf = std::min(1.0, of * (1.05 + 0.05 * od));
    const double bh = 1.1 * sf, bw = w >= 6 ? 1.175 * sf : bh;
    // Below this size the buttons are given up for a text. For square grids that happens from 17
    // cells a side (bh about 0.349); 16 still fits with about 0.361.
    if (bh > 0.35) {
        for (int c = 1; c <= w; ++c)
            for (int r = 1; r <= h2; ++r) {
                // Columns are placed back from x0, so the last one always ends beside the result:
                // in a 3 by 3 grid they stand at 2.5, 3.5 and 4.5.
                const double cx = x0 - (w - c + 1) * of, cy = y + (r - 1) * of;
                // Columns past cw stay blank instead of reading the next row's items. A recipe of
                // width 1 with items 1 and 2 is drawn 2 by 2: row 2, column 1 finds index 2, and
                // column 2 is empty in both rows.
                auto spec = c <= cw ? rec->items.find((r - 1) * cw + c) : rec->items.end();
                if (spec != rec->items.end())
                    fs += item_button(t, cx, cy, bw, bh, "item_button_recipe_", spec->second);
                else
                    fs += "image_button[" + pos(cx, cy) + ";" + pos(bw, bh) + ";tq_blank_image.png;;]";
            }
    } else {
        fs += "label[" + pos(2, y) + ";" + t.fgettext("This recipe is too\nlarge to be displayed.") + "]";
    }

    // Only recipes made in the crafting grid and at most three columns wide can be filled in. The
    // end of the button name is the amount, and "max" is understood by fill_craft_grid().
    if (type.grid() && w <= 3)
        fs += "label[" + pos(0, y + 1.2) + ";" + t.fgettext("To craft grid:") + "]" + "button[" + pos(0, y + 1.6) +
              ";0.6,0.5;craftguide_craft_1;1]" + "button[" + pos(0.6, y + 1.6) + ";0.7,0.5;craftguide_craft_10;10]" +
              "button[" + pos(1.3, y + 1.6) + ";0.8,0.5;craftguide_craft_max;" + t.fgettext("All") + "]";
    fs += give_buttons(t, name, y);

    // crafts is not null here, since rec was taken from it. The arrows would have nowhere to go
    // with a single recipe.
    if (crafts->size() > 1) {
        fs += "label[" + pos(4.6, y + 2.3) + ";" + t.fgettext(counter_text(d.counter, alt, int(crafts->size()))) + "]";
        fs += "image_button[" + pos(6.1, y + 2.1) + ";1,1;tq_left_icon.png;alternate_prev;]";
        fs += "image_button[" + pos(7, y + 2.1) + ";1,1;tq_right_icon.png;alternate;]";
        fs += "tooltip[alternate_prev;" + t.fgettext(d.prev) + "]tooltip[alternate;" + t.fgettext(d.next) + "]";
    }
    return {fs};
}

// --- the crafting page

PageForm craft_form(const Tindrel& t, engine::Player& player, const Layout& layout) {
    const std::string& name = player.name();
    const double y = layout.formspec_y, h = layout.form_header_y;
    const bool creative = t.is_creative(name);
    // The craft and craftpreview lists are the player's own inventory lists, the same ones
    // fill_craft_grid() works on, so a filled grid appears here without further copying.
    std::string fs = "background[" + pos(0, y) + ";6,3;tq_crafting_form.png]" + "background[" + pos(0, y + 3.5) +
                     ";8,4;tq_main_inventory.png]" + "label[" + pos(0, h) + ";" + t.fgettext("Crafting") + "]" +
                     "listcolors[#00000000;#00000000]" + "list[current_player;craftpreview;" + pos(6, y) + ";1,1;]" +
                     "list[current_player;craft;" + pos(2, y) + ";3,3;]";
    // Creative players and "give" holders get the slot even when the setting turns it off for
    // others. It shows the detached inventory that register_trash() creates.
    if (t.trash_enabled || creative || t.game.players().has_priv(name, "give"))
        fs += "label[" + pos(7, y + 1.5) + ";" + t.fgettext("Trash:") + "]" + "background[" + pos(7, y + 2) +
              ";1,1;tq_single_slot.png]" + "list[detached:trash;main;" + pos(7, y + 2) + ";1,1;]";
    // The ring makes shift-click move stacks between the crafting grid and the main inventory.
    fs += "listring[current_player;craft]listring[current_player;main]";
    // The slot refers to a detached inventory named after the player plus "refill"; this form does
    // not create it, so the name has to match the one used where it is made.
    if (creative)
        fs += "label[" + pos(0, y + 1.5) + ";" + t.fgettext("Refill:") + "]" + "list[detached:" +
              engine::formspec_escape(name + "refill") + ";main;" + pos(0, y + 2) + ";1,1;]";
    return {fs};
}

// --- main buttons

void refuse(Tindrel& t, engine::Player& p, const std::string& text) {
    // Besides telling the player why, a refusal rebuilds the current page, which drops buttons
    // whose condition no longer holds.
    say(t.game, p, text);
    auto it = t.current_page.find(p.name());
    t.set_inventory_formspec(p, it == t.current_page.end() ? t.default_page : it->second);
}

// Buttons appear in the order they are registered. A condition only decides whether a button is
// drawn, so each action that needs a right tests it again: a privilege can be revoked while the
// old form is still open.
void register_buttons(engine::Game& game, Tindrel& t) {
    // The returned function keeps the bare pointer, so priv must outlive it; the string literals
    // passed below do.
    auto has = [&game](const char* priv) {
        return [&game, priv](engine::Player& p) { return game.players().has_priv(p.name(), priv); };
    };
    const char* no_home = "You don't have the \"home\" privilege!";
    const char* no_settime = "You don't have the settime privilege!";
    // time is a fraction of the day: 6000 / 24000 = 0.25 is 6 in the morning, and 21000 / 24000 =
    // 0.875 is 9 in the evening.
    auto set_time = [&game, &t, no_settime](const char* sound, double time, const char* text) {
        return [&game, &t, no_settime, sound, time, text](engine::Player& p) {
            if (!game.players().has_priv(p.name(), "settime")) return refuse(t, p, t.gettext(no_settime));
            t.play_sound(p.name(), sound);
            game.set_time_of_day(time);
            say(game, p, t.gettext(text));
        };
    };

    // name, image, tooltip, hidden in lite mode, shown when, action (empty: shows the page of that name)
    t.register_button("craft", {.image = "tq_craft_icon.png", .tooltip = "Crafting Grid"});
    t.register_button("craftguide", {.image = "tq_craftguide_icon.png", .tooltip = "Crafting Guide"});
    t.register_button("home_gui_set", {.image = "tq_sethome_icon.png", .tooltip = "Set home position",
                                       .hide_lite = true,
                                       .action = [&game, &t, no_home](engine::Player& p) {
                                           if (!game.players().has_priv(p.name(), "home"))
                                               return refuse(t, p, t.gettext(no_home));
                                           // Rounded once, so that the position saved and the one
                                           // announced are the same.
                                           const engine::Vec3 home = engine::round(p.get_pos());
                                           // A failed write is not announced as a home set.
                                           if (!t.set_home(p, home))
                                               return say(game, p, t.gettext("The home position could not be saved."));
                                           t.play_sound(p.name(), "dingdong");
                                           say(game, p, t.gettext("Home position set to: @1", {engine::to_string(home)}));
                                       },
                                       .condition = has("home")});
    t.register_button("home_gui_go", {.image = "tq_gohome_icon.png", .tooltip = "Go home", .hide_lite = true,
                                      .action = [&game, &t, no_home](engine::Player& p) {
                                          if (!game.players().has_priv(p.name(), "home"))
                                              return refuse(t, p, t.gettext(no_home));
                                          t.play_sound(p.name(), "teleport");
                                          t.go_home(p);
                                      },
                                      .condition = has("home")});
    t.register_button("misc_set_day", {.image = "tq_sun_icon.png", .tooltip = "Set time to day", .hide_lite = true,
                                       .action = set_time("birds", 6000.0 / 24000, "Time of day set to 6am"),
                                       .condition = has("settime")});
    t.register_button("misc_set_night", {.image = "tq_moon_icon.png", .tooltip = "Set time to night",
                                         .hide_lite = true,
                                         .action = set_time("owl", 21000.0 / 24000, "Time of day set to 9pm"),
                                         .condition = has("settime")});
    t.register_button(
        "clear_inv",
        {.image = "tq_trash_icon.png", .tooltip = "Clear inventory",
         .action = [&game, &t](engine::Player& p) {
             if (!t.is_creative(p.name()))
                 return refuse(t, p,
                               t.gettext("This button has been disabled outside of creative mode to prevent accidental "
                                         "inventory trashing.\nUse the trash slot instead."));
             // Only the main list is emptied; items lying in the crafting grid stay.
             p.inventory().clear_list("main");
             say(game, p, t.gettext("Inventory cleared!"));
             t.play_sound(p.name(), "trash_all");
         },
         .condition = [&t](engine::Player& p) { return t.is_creative(p.name()); }});
}

// --- craft types

CraftSize normal_size(const CraftRecord& r) {
    // Makes the display square, as wide as the recipe or as tall as its rows, whichever is more.
    // Width 2 with a highest index of 6 has (6 + 1) / 2 = 3 rows, so it is drawn 3 by 3. The lower
    // bound of 1 prevents a division by zero.
    const int width = std::max(1, r.width);
    const int g = std::max(width, (highest_index(r) + width - 1) / width);
    return {g, g};
}

CraftSize shapeless_size(const CraftRecord& r) {
    // Finds the smallest square that holds the items: 4 need 2 by 2, 5 need 3 by 3, and an empty
    // recipe still gets one cell.
    int g = 1;
    while (g * g < highest_index(r)) ++g;
    return {g, g};
}

void register_craft_types(Tindrel& t) {
    // type, description, icon, width x height, display size, shaped width, crafting grid
    t.register_craft_type("normal", {.description = t.gettext("Crafting"), .icon = "tq_craftgrid_icon.png",
                                     .width = 3, .height = 3, .dynamic_display_size = normal_size,
                                     .get_shaped_craft_width = [](const CraftRecord& r) { return r.width; },
                                     .uses_crafting_grid = true});
    // Without a shaped width, the guide lays the items out by the width of the display square
    // itself.
    t.register_craft_type("shapeless", {.description = t.gettext("Mixing"), .icon = "tq_craftgrid_icon.png",
                                        .width = 3, .height = 3, .dynamic_display_size = shapeless_size,
                                        .uses_crafting_grid = true});
    // Types that leave uses_crafting_grid unset, like this and the following ones, get no "To
    // craft grid" buttons.
    t.register_craft_type("cooking", {.description = t.gettext("Cooking"), .icon = "default_furnace_front.png",
                                      .width = 1, .height = 1});
    t.register_craft_type("digging", {.description = t.gettext("Digging"), .icon = "default_tool_steelpick.png",
                                      .width = 1, .height = 1});
    t.register_craft_type("digging_chance", {.description = "Digging (by chance)",
                                             .icon = "default_tool_steelpick.png^[transformFY.png", .width = 1,
                                             .height = 1});
}

}  // namespace

// --- the crafting guide's actions

void Tindrel::give(engine::Player& player, const std::string& amount) {
    // Rights, amount and item are all tested here because the field comes from the client. An
    // unfit request is dropped without a message.
    if (!may_give(*this, player.name())) return;
    // Accepting just these three texts also guarantees that std::stoi below gets a valid number.
    if (amount != "1" && amount != "10" && amount != "99") return;
    auto it = current_item.find(player.name());
    if (it == current_item.end() || it->second.empty()) return;
    // Only what the browser lists (or, for "give" holders, any registered item): the current
    // item comes from a submitted button name, and a forged one would hand out hidden items.
    const engine::ItemDef* def = game.registry().item(it->second);
    if (!def || (!browsable(*def) && !game.players().has_priv(player.name(), "give"))) return;
    player.inventory().add_item("main", engine::ItemStack(def->name, std::stoi(amount)));
}

// Moves ingredients of the displayed recipe from the main inventory into the 3 by 3 grid, adding
// to what already lies there. It fills as far as the items last and does not require a complete
// set.
void Tindrel::fill_craft_grid(engine::Player& player, const std::string& amount_text) {
    std::optional<double> n = engine::parse_number(amount_text);
    // Text that is no number, such as "max", means 99. Numbers are rounded down and kept within 0
    // to 99, so "3.7" gives 3 and "-5" gives 0.
    const int amount = n ? int(std::clamp(std::floor(*n), 0.0, 99.0)) : 99;
    const std::vector<CraftPtr>* crafts = current_crafts(player.name());
    if (!crafts) return;
    auto alt = alternate.find(player.name());
    const int a = alt == alternate.end() ? 1 : alt->second;
    // The same 1-based choice as in craftguide_form, tested again because the index must not run
    // past the list.
    if (a < 1 || a > int(crafts->size())) return;
    const CraftRecord& rec = *(*crafts)[size_t(a - 1)];
    // A wider recipe cannot be laid into three columns. Width 0 marks a recipe without a shape,
    // which is filled in rows of three.
    if (rec.width > 3) return;
    const int width = rec.width == 0 ? 3 : rec.width;

    const engine::Registry& reg = game.registry();
    engine::Inventory& inv = player.inventory();
    std::vector<engine::ItemStack> grid = inv.get_list("craft");
    // The cells are filled in this local copy and written back once at the end. Nine entries are
    // forced so that every row and column below has one.
    grid.resize(9);
    const int main_size = inv.get_size("main");
    // Takes a single item from the first main slot that matches, or returns an empty stack. The
    // main list changes at once while the grid copy does not, so no return may be added between
    // here and set_list, or the items taken would be lost.
    auto take_from_main = [&](const std::function<bool(const std::string&)>& wanted) -> engine::ItemStack {
        for (int i = 1; i <= main_size; ++i) {
            engine::ItemStack s = inv.get_stack("main", i);
            if (s.empty() || !wanted(s.name)) continue;
            engine::ItemStack one = s.take(1);
            // s is a local stack, so the reduced count has to be stored back in the slot.
            inv.set_stack("main", i, s);
            return one;
        }
        return {};
    };
    // Each round adds at most one item per cell, which spreads scarce items evenly: 5 planks for a
    // recipe of two plank cells end up as 3 and 2, not 5 and 0.
    for (int round = 0; round < amount; ++round)
        for (int row = 1; row <= 3; ++row)
            for (int col = 1; col <= width; ++col) {
                // The recipe is indexed by its own width, the grid always by 3. For width 2, row 2
                // and column 1 is recipe index 3 but grid[3], the fourth cell.
                auto spec_it = rec.items.find((row - 1) * width + col);
                if (spec_it == rec.items.end()) continue;
                const std::string& spec = spec_it->second;
                engine::ItemStack& cell = grid[size_t((row - 1) * 3 + col - 1)];
                // A full cell is skipped before anything is taken from the main list, so the item
                // taken later has room.
                if (!cell.empty() && cell.count >= cell.stack_max(reg)) continue;
                engine::ItemStack one;
                if (spec.starts_with("group:")) {
                    const std::string group = spec.substr(6);
                    if (!cell.empty()) {
                        // A cell can hold only one kind of item. If its content belongs to the
                        // group, more of exactly that item is sought; if not, the cell is left
                        // alone.
                        if (reg.item_group(cell.name, group) <= 0) continue;
                        const std::string held = cell.name;
                        one = take_from_main([&](const std::string& s) { return s == held; });
                    } else {
                        // An empty cell takes the first group member found, so different cells of
                        // one recipe may receive different items.
                        one = take_from_main([&](const std::string& s) { return reg.item_group(s, group) > 0; });
                    }
                } else {
                    const std::string want = reg.resolve(spec);
                    // A foreign item in the cell stays where it is, and the cell gets nothing.
                    if (!cell.empty() && cell.name != want) continue;
                    one = take_from_main([&](const std::string& s) { return s == want; });
                }
                if (!one.empty()) cell.add(one, reg);
            }
    // Order matters: the grid is stored first, the preview is then worked out from it, and the
    // crafting page is shown last so the player sees the result.
    inv.set_list("craft", grid);
    game.crafting().update_craftpreview(player);
    set_inventory_formspec(player, "craft");
}

// The pages, actions and handler registered here keep references to game and t, so both must live
// as long as the callbacks can run.
void register_content(engine::Game& game, Tindrel& t) {
    register_craft_types(t);
    register_buttons(game, t);
    t.register_page("craft", {[&t](engine::Player& p, const Layout& l) { return craft_form(t, p, l); }});
    t.register_page("craftguide", {[&t](engine::Player& p, const Layout& l) { return craftguide_form(t, p, l); }});

    // Only the browser form carries these buttons; the first one found acts, and the
    // submission stays open to the other handlers.
    game.forms().register_on_player_receive_fields(
        [&game, &t](engine::Actor& actor, const std::string& formname, const engine::FormFields& fields) {
            // The browser is the inventory form, whose name is empty; submissions of named forms
            // are passed over.
            if (!formname.empty() || !actor.is_player()) return false;
            engine::Player* p = game.players().get(actor.get_player_name());
            if (!p) return false;
            // 17 and 18 are the lengths of the two prefixes, so "craftguide_craft_10" passes on
            // "10" and "craftguide_giveme_99" passes on "99". The field's value is not looked at.
            for (const auto& [field, value] : fields) {
                if (field.starts_with("craftguide_craft_")) {
                    t.fill_craft_grid(*p, field.substr(17));
                    break;
                }
                if (field.starts_with("craftguide_giveme_")) {
                    t.give(*p, field.substr(18));
                    break;
                }
            }
            return false;
        });
}

}  // namespace tindrel
