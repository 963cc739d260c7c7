#pragma once
// The creative package: whether a player plays in creative mode, and the creative inventory pages
// (every item listed, filtered and paged; taking never empties a list). Other packages reach it
// through game.table<creative::Creative>("creative") and treat its absence as "not creative".
#include <functional>
#include <map>
#include <string>

#include "engine/game.hpp"
#include "engine/players.hpp"
#include "engine/registry.hpp"
#include "engine/types.hpp"

namespace creative {

// Item definitions by name, as a page lists them.
using ItemTable = std::map<std::string, const engine::ItemDef*>;

struct PlayerInventory {
    int size = 0;        // items in the player's current list
    std::string filter;  // lower case; "" lists everything
    int start_i = 0;     // first item shown, a multiple of kPageSize
};

class Creative : public engine::PackageTable {
public:
    static constexpr int kPageSize = 24;  // three rows of eight

    explicit Creative(engine::Game& game) : game(game) {}

    // True when the setting "creative_mode" is on for the whole world, or the player holds the
    // "creative" privilege.
    bool is_enabled_for(const std::string& name) const;

    // Fresh state (size 0, no filter, first page) and the player's detached list.
    PlayerInventory& init_creative_inventory(engine::Player& player);
    // Rebuilds the player's list from `items` under the player's filter.
    void update_creative_inventory(const std::string& player_name, const ItemTable& items);
    // Registers the page "creative:<name>" with the inventory pages. `items` gives the page's
    // item table each time the page is shown, so items registered later are listed too.
    void register_tab(const std::string& name, const std::string& title, std::function<ItemTable()> items);

    // Shows the player's creative inventory form again; a package that brings its own inventory
    // form replaces it.
    std::function<void(engine::Player&)> show_inventory_form;

    // Every registered item, node, tool or craft item, as the four pages list them.
    ItemTable all_items() const;
    ItemTable items_of_type(engine::ItemType type) const;

    std::map<std::string, PlayerInventory> player_inventory;
    // Appended to every creative page, so other packages can add form elements.
    std::string formspec_add;

    engine::Game& game;
};

// The pages and inventories above; called by the package's load.
void register_inventory(engine::Game& game, Creative& c);

// "creative_" + player name.
std::string detached_name(const std::string& player);
inline constexpr const char* kTrashInventory = "creative_trash";

}  // namespace creative
