#pragma once
// Craft recipes and the craft-result lookup.
//
// Recipes may name items that are not registered yet (packages load in any order): names are
// resolved through aliases at lookup, never at registration. A recipe is refused at registration
// only when it is malformed (a log line says why). A recipe whose output is not a registered item
// at lookup time is skipped (logged once), so nobody crafts an unknown item.
//
// Matching rules:
// - Ingredients are item names or "group:a[,b...]" (an item with a rating above 0 in every group
//   named). Input items and ingredient names both resolve through aliases.
// - Shaped: 1 to 3 rows of 1 to 3 cells, "" for an empty cell; rows may differ in length. Empty
//   border rows and columns are trimmed from the recipe and from the grid, so a recipe smaller
//   than the grid matches wherever it fits. Shapes are not mirrored.
// - Shapeless: every grid item is used by exactly one ingredient, in any arrangement.
// - Tool repair: exactly two items of the same tool (type tool, group "disable_repair" 0). The
//   result's remaining durability is the sum of both plus additional_wear of a new tool's
//   (wear = 65536 - (65536 - w1) - (65536 - w2) + round(additional_wear * 65536), at least 0;
//   nothing when that reaches 65536).
// - Cooking and fuel: exactly one item in the grid.
// - When several recipes match, the more specific kind wins: shaped without groups, shaped with
//   groups, shapeless without groups, shapeless with groups, tool repair. For cooking and fuel an
//   entry naming the item itself wins over a group entry. Among equals the one registered last
//   wins, so a package can override an earlier recipe.
// - The grid after the craft: one item taken from every used cell. Each replacement pair
//   (from, to) is used once, on the first used cell whose item matches `from`: when that cell is
//   now empty the replacement goes there, otherwise into CraftOutput::replacements for the caller
//   to give to the player.
// - Output lookups (get_craft_recipe, get_all_craft_recipes, has_recipe) compare the output name
//   as the recipe writes it: a caller that wants recipes written with an alias name asks for that
//   alias too.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/item.hpp"
#include "engine/types.hpp"

namespace engine {

class Inventory;

struct CraftRecipe {
    std::string type = "shaped";  // "shaped", "shapeless", "cooking", "fuel", "toolrepair"
    std::string output;           // item text "name [count [wear]]"; unused by fuel and toolrepair
    std::vector<std::vector<std::string>> recipe;  // shaped rows, top to bottom
    std::vector<std::string> items;                // shapeless; cooking and fuel: items[0]
    double cooktime = 3;                           // seconds, cooking
    double burntime = 1;                           // seconds, fuel
    std::vector<std::pair<std::string, std::string>> replacements;
    double additional_wear = 0;  // toolrepair

    // Shaped: the longest row as written; shapeless and toolrepair: 0; cooking and fuel: 1.
    int width() const;
    // The craft method that uses this recipe: "normal", "cooking" or "fuel".
    std::string method() const;
    // Ingredients by 1-based slot index, row by row with width() (empty cells left out);
    // shapeless: 1..n in order; cooking and fuel: {1, items[0]}.
    std::vector<std::pair<int, std::string>> slots() const;
    // The output's item name without count ("" when there is none).
    std::string output_name() const;
};

struct CraftInput {
    std::string method = "normal";  // "normal", "cooking", "fuel"
    int width = 3;
    std::vector<ItemStack> items;   // row by row, `width` per row
};

struct CraftOutput {
    ItemStack item;   // empty when nothing matches (always empty for fuel)
    double time = 0;  // cooking or burn time; 0 when nothing matches
    std::vector<ItemStack> replacements;  // replacements that found no free cell
};

class Crafting {
public:
    // May change the result (a returned stack replaces it) or the grid (through inv, list "craft").
    using CraftFn = std::function<std::optional<ItemStack>(ItemStack result, Actor& player,
                                                           const std::vector<ItemStack>& old_grid,
                                                           Inventory& inv)>;

    explicit Crafting(Game& game);

    // False (with a log line) when the recipe is malformed.
    bool register_craft(CraftRecipe recipe);
    // Removes every recipe whose output name is `output` (as written); returns how many.
    int clear_craft(const std::string& output);
    void clear_all();
    size_t recipe_count() const { return recipes_.size(); }

    // The result and the grid after the craft. Nothing matching: an empty output item, time 0,
    // and the grid unchanged.
    std::pair<CraftOutput, CraftInput> get_craft_result(const CraftInput& input) const;
    // The last registered recipe of that output, or null.
    const CraftRecipe* get_craft_recipe(const std::string& output) const;
    // In registration order.
    std::vector<const CraftRecipe*> get_all_craft_recipes(const std::string& output) const;
    // Every recipe, in registration order.
    std::vector<const CraftRecipe*> all_recipes() const;
    bool has_recipe(const std::string& output) const;

    // The player's grid: fills "craftpreview" (1 slot) from "craft" (width 3), after the
    // craft-predict callbacks.
    void update_craftpreview(Actor& player);
    // Crafts `times` times from the player's "craft" grid as a real craft does: the grid takes
    // its used items (and replacements), the craft callbacks run (they see the grid after the
    // craft and may change it or the result), the result goes into "main". Stops early when
    // nothing matches any more or "main" has no room for the result. Replacements that do not
    // fit are dropped at the player's position. Returns everything crafted (empty: nothing).
    ItemStack craft(Actor& player, int times = 1);

    void register_on_craft(CraftFn fn) { on_craft_.push_back(std::move(fn)); }
    void register_craft_predict(CraftFn fn) { craft_predict_.push_back(std::move(fn)); }

    // One log line per recipe naming an item that is not registered (output or plain
    // ingredient); for a check after every package has loaded. Returns the number of lines.
    int warn_unknown_items() const;

private:
    struct Entry;
    const Entry* find_match(const CraftInput& input, std::vector<int>* used_cells) const;
    // Re-resolves names and rebuilds the lookup index after the registry or the recipes changed.
    void refresh() const;
    const std::string& resolve_cached(const std::string& name) const;
    // The recipes of an output name as written, in registration order; null for none (or "").
    const std::vector<const CraftRecipe*>* recipes_of(const std::string& output) const;

    Game& game_;
    std::vector<std::shared_ptr<Entry>> recipes_;  // registration order
    std::vector<CraftFn> on_craft_;
    std::vector<CraftFn> craft_predict_;
    // Lookup index, registration order within each list.
    mutable std::vector<const Entry*> shaped_[3][3];  // by width - 1, height - 1
    mutable std::vector<const Entry*> shapeless_[9];  // by item count - 1
    mutable std::vector<const Entry*> cooking_, fuel_, repair_;
    mutable bool index_dirty_ = true;
    mutable uint64_t names_revision_ = ~uint64_t(0);
    mutable std::unordered_map<std::string, std::string> resolved_;  // grid names, per revision
    mutable std::unordered_map<std::string, std::vector<const CraftRecipe*>> by_output_;
    mutable bool outputs_dirty_ = true;
};

}  // namespace engine
