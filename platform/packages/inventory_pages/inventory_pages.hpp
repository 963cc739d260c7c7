#pragma once
// The base game's tabbed inventory pages: a tab bar of registered pages around the player's
// inventory form. Packages add pages; the framework keeps each player's current page, builds the
// form from the page's content and answers the form's submissions. Reach it with
// game.table<inventory_pages::InventoryPages>("inventory_pages"); switching `enabled` off (another
// inventory form owns the world) makes it leave players' inventory forms alone.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/players.hpp"
#include "engine/types.hpp"

namespace inventory_pages {

// Per-player state of the framework.
struct Context {
    std::string page;                   // current page name
    std::vector<std::string> nav;       // page names in the tab bar, in tab order
    std::vector<std::string> nav_titles;
    int nav_idx = 0;                    // 1-based tab of the current page; 0 when not in the bar
};

struct Page {
    std::string title;
    // Whether the page is in the tab bar for this player; empty: always.
    std::function<bool(engine::Player&, Context&)> is_in_nav;
    // The whole form of the page (usually make_formspec around its content).
    std::function<std::string(engine::Player&, Context&)> get;
    std::function<void(engine::Player&, Context&)> on_enter;
    std::function<void(engine::Player&, Context&)> on_leave;
    // True: the page dealt with the submission.
    std::function<bool(engine::Player&, Context&, const engine::FormFields&)> on_player_receive_fields;
};

class InventoryPages : public engine::PackageTable {
public:
    static constexpr const char* kTabsField = "inventory_pages_nav_tabs";
    static constexpr const char* kCraftingPage = "inventory_pages:crafting";

    explicit InventoryPages(engine::Game& game);

    // A later page of the same name replaces the earlier one (keeping its tab position).
    void register_page(const std::string& name, Page page);
    const Page* page(const std::string& name) const;

    // The full inventory form around a page's content: size, tab bar, content and, unless
    // show_inv is false, the player's own main list below.
    std::string make_formspec(engine::Player& player, Context& ctx, const std::string& content,
                              bool show_inv = true) const;
    // The form of the player's current page (the tab bar rebuilt first).
    std::string get_formspec(engine::Player& player, Context& ctx);
    // Makes the current page's form the player's inventory form and shows it again when open.
    void set_player_inventory_formspec(engine::Player& player);
    // Leaves the current page and enters `page` (unknown pages are refused with a log line).
    bool set_page(engine::Player& player, const std::string& page);
    Context& context(const std::string& player) { return contexts[player]; }

    // The page a player starts on; packages may replace it.
    std::function<std::string(engine::Player&)> get_homepage_name;

    bool enabled = true;
    std::map<std::string, Page> pages;
    std::vector<std::string> pages_unordered;  // registration order
    std::map<std::string, Context> contexts;

    // Submissions of the inventory form: tab clicks, else the current page's handler.
    bool receive_fields(engine::Player& player, const engine::FormFields& fields);

    engine::Game& game;
};

}  // namespace inventory_pages
