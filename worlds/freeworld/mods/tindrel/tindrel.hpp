#pragma once
// The inventory browser of the creative world: every item of the game in a paged list, each
// item's recipes and uses, a crafting guide that fills the crafting grid, homes, and the main
// buttons of the browser form. Reach it with game.table<tindrel::Tindrel>("tindrel").
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/players.hpp"
#include "engine/types.hpp"
#include "engine/vec.hpp"

namespace tindrel {

struct CraftRecord {
    std::string type{};                // "normal", "shapeless", "cooking", "digging", ...
    std::map<int, std::string> items{};  // 1-based grid index -> item name or "group:..." spec
    std::string output{};              // item text with count
    int width = 0;                     // shaped width; 0 shapeless and digging
};
using CraftPtr = std::shared_ptr<const CraftRecord>;

struct CraftSize {
    int width = 3, height = 3;
};

// How recipes of one craft type are shown. Missing fields read as the defaults at read time.
struct CraftType {
    std::optional<std::string> description{};
    std::string icon{};
    std::optional<int> width{}, height{};
    std::function<CraftSize(const CraftRecord&)> dynamic_display_size{};
    std::function<int(const CraftRecord&)> get_shaped_craft_width{};
    std::optional<bool> uses_crafting_grid{};

    int width_or_default() const { return width.value_or(3); }
    int height_or_default() const { return height.value_or(3); }
    bool grid() const { return uses_crafting_grid.value_or(false); }
};

struct CraftsFor {
    // Output item name -> records that make it; item name -> records it serves in (the same
    // records, shared).
    std::map<std::string, std::vector<CraftPtr>> recipe, usage;
};

// Where the page builders put their parts, per player (lite or full form).
struct Layout {
    double formspec_y = 1, form_header_y = 0, craft_result_x = 0.3, craft_result_y = 0.5;
};

struct PageForm {
    std::string formspec{};
};
struct PageRecord {
    std::function<PageForm(engine::Player&, const Layout&)> get_formspec{};
};

struct Button {
    std::string name{};
    std::string type = "image";
    std::string image{};
    std::string tooltip{};
    bool hide_lite = false;
    std::function<void(engine::Player&)> action{};     // empty: shows the page of the button's name
    std::function<bool(engine::Player&)> condition{};  // empty: always shown
};

struct GroupItem {
    std::optional<std::string> item{};  // a representative item; none when the group has no item
    bool sole = false;                  // exactly one item in the group
};

struct GroupNames {
    std::string text{};  // readable group names
    int count = 0;
};

class Tindrel : public engine::PackageTable {
public:
    static constexpr const char* kHomeFile = "tindrel_home.home";

    explicit Tindrel(engine::Game& game);

    // --- item list and indexes
    void register_craft(CraftRecord record);
    void register_craft_type(const std::string& name, CraftType type);
    CraftType craft_type_defaults(const std::string& name, CraftType type) const;
    // The registered type, or the defaults with the name as description.
    CraftType craft_type(const std::string& name) const;
    // The item list and the recipe, digging and usage indexes from everything registered; run
    // once after load (a second run would index the platform's recipes again).
    void build();
    bool built = false;
    // Where the build's console line goes (the server's output: the log).
    std::function<void(const std::string&)> print;

    // --- item groups (the browser's group file)
    GroupItem get_group_item(const std::string& group) const;
    std::function<bool(const std::string&)> canonical_item_spec_matcher(const std::string& spec) const;
    GroupNames extract_groupnames(const std::string& groupspec) const;

    // --- pages, buttons, rights, homes
    void register_page(const std::string& name, PageRecord page);
    void register_button(const std::string& name, Button button);
    bool is_creative(const std::string& player) const;
    // False (with a log line) when the home file could not be written; the home is kept anyway.
    bool set_home(engine::Player& player, engine::Vec3 pos);
    void go_home(engine::Player& player);
    // Reads the home file; unreadable lines are reported, kept aside and written back unchanged.
    // A file that exists but cannot be read is never written (set_home keeps the home in memory).
    void load_homes();
    std::string homes_text() const;

    // --- the browser form (internal and callbacks files)
    bool lite_for(const std::string& player) const;
    Layout layout_for(const std::string& player) const;
    void set_inventory_formspec(engine::Player& player, const std::string& page);
    // Button names carry item names or group specs; this keeps them one form argument.
    static std::string safe_item_name(const std::string& name);
    // The recipes of the player's current item in the current direction (empty: none).
    const std::vector<CraftPtr>* current_crafts(const std::string& player) const;

    // --- the crafting guide's actions
    void give(engine::Player& player, const std::string& amount);
    void fill_craft_grid(engine::Player& player, const std::string& amount);

    // A sound only this player hears, at gain 1.
    void play_sound(const std::string& player, const std::string& sound) const;

    // Translation of a text: "@n" is replaced by the n-th argument.
    std::string gettext(const std::string& text, const std::vector<std::string>& args = {}) const;
    std::string fgettext(const std::string& text, const std::vector<std::string>& args = {}) const;

    // Per-player state by player name, kept by the browser's callbacks.
    std::map<std::string, std::string> activefilter, active_search_direction, current_page, current_searchbox,
        current_item, current_craft_direction;
    std::map<std::string, int> alternate, current_index, filtered_items_list_size;
    std::map<std::string, std::vector<std::string>> filtered_items_list;
    std::set<std::string> players;

    std::map<std::string, CraftType> registered_craft_types;
    CraftsFor crafts_for;
    std::vector<std::string> items_list;
    int items_list_size = 0;

    std::map<std::string, PageRecord> pages;
    std::vector<Button> buttons;
    std::map<std::string, engine::Vec3> home_pos;
    std::vector<std::string> damaged_home_lines;
    bool homes_readable = true;
    std::filesystem::path home_filename;
    std::string default_page = "craft";  // the table's `default` (a C++ keyword)

    bool lite_mode = false;
    bool trash_enabled = true;
    bool bags_enabled = true;

    int pagecols = 8, pagerows = 10;
    double page_y = 0, formspec_y = 1, main_button_x = 0, main_button_y = 9;
    double craft_result_x = 0.3, craft_result_y = 0.5, form_header_y = 0;

    engine::Game& game;

    // The browser's own submissions (item clicks, alternatives, search, paging, main buttons).
    bool receive_fields(engine::Player& player, const engine::FormFields& fields);
    // The player's item list under the current filter.
    void refill_filtered(const std::string& player);
    bool browsable(const engine::ItemDef& def) const;

private:
    void index_drops(const std::string& name, const engine::ItemDef& def);
    GroupItem find_group_item(const std::string& group) const;

    mutable std::map<std::string, GroupItem> group_cache_;  // valid for one registry revision
    mutable uint64_t group_cache_revision_ = ~uint64_t(0);
};

// Registration steps of the package, in load order (group, api, internal, callbacks, register).
void register_callbacks(engine::Game& game, Tindrel& t);
void register_content(engine::Game& game, Tindrel& t);

}  // namespace tindrel
