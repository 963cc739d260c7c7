/*
 * Replaces the player's inventory form with pages chosen by tabs. Each player has a context
 * holding the current page and the tabs last built for them; drawing rebuilds those tabs and asks
 * the current page for its form. Tab clicks go through set_page, which runs the leave and enter
 * hooks and redraws, while other fields go to the current page. Contexts are reset on joining and
 * erased on leaving.
 */
#include "platform/packages/inventory_pages/inventory_pages.hpp"

#include <memory>
#include <utility>

#include "engine/form_parser.hpp"
#include "engine/forms.hpp"
#include "engine/log.hpp"
#include "engine/packages.hpp"
#include "engine/value.hpp"
#include "platform/packages/default_base/default_base.hpp"

namespace inventory_pages {

InventoryPages::InventoryPages(engine::Game& game) : game(game) {
    get_homepage_name = [](engine::Player&) { return std::string(kCraftingPage); };
}

// Registering a name again replaces the page but keeps its place in the tab order.
void InventoryPages::register_page(const std::string& name, Page page) {
    if (!pages.count(name)) pages_unordered.push_back(name);
    pages[name] = std::move(page);
}

const Page* InventoryPages::page(const std::string& name) const {
    auto it = pages.find(name);
    return it == pages.end() ? nullptr : &it->second;
}

// Wraps a page's content with the size, the backgrounds, the tab bar and, if wanted, the player's
// slots. It reads the tabs from the context, so get_formspec must have filled them first.
std::string InventoryPages::make_formspec(engine::Player& player, Context& ctx, const std::string& content,
                                          bool show_inv) const {
    (void)player;
    std::string fs = "size[8,8.6]" + default_base::gui_bg + default_base::gui_bg_img + default_base::gui_slots;
    if (!ctx.nav_titles.empty()) {
        fs += "tabheader[0,0;" + std::string(kTabsField) + ";";
        for (size_t i = 0; i < ctx.nav_titles.size(); ++i)
            fs += (i ? "," : "") + engine::formspec_escape(ctx.nav_titles[i]);
        // An index of 0 stands for a current page that is not among the tabs.
        fs += ";" + std::to_string(ctx.nav_idx) + ";true;false]";
    }
    fs += content;
    if (show_inv)
        fs += "list[current_player;main;0,4.7;8,1;]list[current_player;main;0,5.85;8,3;8]" +
              default_base::get_hotbar_bg(0, 4.7);
    return fs;
}

// Rebuilds the tabs on every call, because a page's visibility test may change its answer between
// calls.
std::string InventoryPages::get_formspec(engine::Player& player, Context& ctx) {
    ctx.nav.clear();
    ctx.nav_titles.clear();
    ctx.nav_idx = 0;
    for (const std::string& name : pages_unordered) {
        Page& p = pages[name];
        if (p.is_in_nav && !p.is_in_nav(player, ctx)) continue;
        ctx.nav.push_back(name);
        ctx.nav_titles.push_back(p.title);
        // Tab numbers start at 1, so the size after adding is this tab's own number.
        if (name == ctx.page) ctx.nav_idx = int(ctx.nav.size());
    }
    const Page* p = page(ctx.page);
    if (!p || !p->get) return make_formspec(player, ctx, "label[0,0;Unknown page]");
    return p->get(player, ctx);
}

void InventoryPages::set_player_inventory_formspec(engine::Player& player) {
    if (!enabled) return;
    Context& ctx = context(player.name());
    // Covers a page that is not set or not registered, so there is something to draw.
    if (!page(ctx.page)) ctx.page = get_homepage_name(player);
    std::string fs = get_formspec(player, ctx);
    // If the inventory is open right now it is sent again at once; otherwise the form is stored
    // for the next time it opens.
    auto open = game.forms().open_form(player.name());
    if (open && open->formname.empty())
        game.forms().show_formspec(player.name(), "", fs);
    else
        player.set_inventory_formspec(fs);
}

// An unknown name changes nothing and runs no hooks. Otherwise the old page's on_leave still sees
// itself as current, on_enter sees the new page, and drawing comes last so that it shows what
// on_enter prepared.
bool InventoryPages::set_page(engine::Player& player, const std::string& name) {
    Page* next = pages.count(name) ? &pages[name] : nullptr;
    if (!next) {
        game.log().warning("inventory_pages", "no page \"" + name + "\" for " + player.name());
        return false;
    }
    Context& ctx = context(player.name());
    if (Page* old = pages.count(ctx.page) ? &pages[ctx.page] : nullptr; old && old->on_leave)
        old->on_leave(player, ctx);
    ctx.page = name;
    if (next->on_enter) next->on_enter(player, ctx);
    set_player_inventory_formspec(player);
    return true;
}

bool InventoryPages::receive_fields(engine::Player& player, const engine::FormFields& fields) {
    if (!enabled) return false;
    Context& ctx = context(player.name());
    if (auto tab = fields.find(kTabsField); tab != fields.end()) {
        std::optional<double> n = engine::parse_number(tab->second);
        // The tab bar is rebuilt before the lookup: a tab the player may no longer see is refused.
        get_formspec(player, ctx);
        // The range test comes before the cast, so text, 0 or a number past the last tab is
        // ignored; "2" selects nav[1]. A click on the current tab does nothing but still counts as
        // handled.
        if (n && *n >= 1 && *n <= double(ctx.nav.size()) && ctx.nav[size_t(*n) - 1] != ctx.page)
            set_page(player, ctx.nav[size_t(*n) - 1]);
        return true;
    }
    Page* p = pages.count(ctx.page) ? &pages[ctx.page] : nullptr;
    if (p && p->on_player_receive_fields) return p->on_player_receive_fields(player, ctx, fields);
    return false;
}

namespace {

// The crafting grid, its preview and the player's own slots, with a listring for moving items
// between grid and inventory.
std::string crafting_page(InventoryPages& pages, engine::Player& player, Context& ctx) {
    return pages.make_formspec(player, ctx,
                               "list[current_player;craft;1.75,0.5;3,3;]"
                               "list[current_player;craftpreview;5.75,1.5;1,1;]"
                               "image[4.75,1.5;1,1;gui_furnace_arrow_bg.png^[transformR270]"
                               "listring[current_player;main]listring[current_player;craft]",
                               true);
}

void load(engine::Game& game) {
    auto table = std::make_shared<InventoryPages>(game);
    game.set_table("inventory_pages", table);
    InventoryPages* pages = table.get();
    Page crafting;
    crafting.title = "Crafting";
    crafting.get = [pages](engine::Player& p, Context& ctx) { return crafting_page(*pages, p, ctx); };
    pages->register_page(InventoryPages::kCraftingPage, std::move(crafting));
    game.players().register_on_joinplayer([pages](engine::Player& player) {
        if (!pages->enabled) return;
        Context& ctx = pages->context(player.name());
        // Starts from an empty context, so nothing from an earlier session carries over, and then
        // picks the home page.
        ctx = Context{};
        ctx.page = pages->get_homepage_name(player);
        if (const Page* p = pages->page(ctx.page); p && p->on_enter) pages->pages[ctx.page].on_enter(player, ctx);
        pages->set_player_inventory_formspec(player);
    });
    game.players().register_on_leaveplayer([pages](engine::Player& player) { pages->contexts.erase(player.name()); });
    game.forms().register_on_player_receive_fields(
        [pages, &game](engine::Actor& actor, const std::string& formname, const engine::FormFields& fields) {
            // Handles only the unnamed inventory form, and only when it comes from a player who
            // can still be looked up.
            if (!formname.empty() || !actor.is_player()) return false;
            engine::Player* player = game.players().get(actor.get_player_name());
            return player && pages->receive_fields(*player, fields);
        });
}

const engine::PackageRegistration registration{
    {.name = "inventory_pages", .dir = "platform/packages/inventory_pages", .load = load}};

}  // namespace

}  // namespace inventory_pages
