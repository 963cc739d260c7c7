/*
 * Keeps the craft recipes, finds the one that fits a grid, and carries out crafting for a player.
 * register_craft checks a recipe and turns it into an Entry; refresh() later sorts the entries
 * into lists by shape and resolves their names, whenever recipes or the registry have changed.
 * find_match picks the best entry, get_craft_result works out the output and the grid left over,
 * and the preview and craft() both build on that. Lookups are const, so the lists and caches are
 * rebuilt lazily behind dirty flags.
 */
#include "engine/crafting.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/actor.hpp"
#include "engine/game.hpp"
#include "engine/inventory.hpp"
#include "engine/log.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "engine/registry.hpp"

namespace engine {

namespace {

enum class Kind { Shaped, Shapeless, Cooking, Fuel, ToolRepair };

bool is_group_spec(const std::string& spec) { return spec.rfind("group:", 0) == 0; }

// An ingredient: an item name (resolved through aliases at lookup) or "group:a,b".
struct Spec {
    std::string text;
    // An item must rate above 0 in all of these.
    std::vector<std::string> groups;  // set for a group spec
    // Stays empty for a group spec, which refresh() skips.
    std::string resolved;             // the name through aliases, refreshed with the registry
    size_t hash = 0;                  // of resolved

    // Starts after the 6 characters of "group:". Empty parts are dropped: "group:a,,b" gives a and
    // b, and "group:" gives no groups and so matches nothing.
    explicit Spec(std::string t = "") : text(std::move(t)) {
        if (!is_group_spec(text)) return;
        size_t start = 6;
        while (start <= text.size()) {
            size_t comma = text.find(',', start);
            if (comma == std::string::npos) comma = text.size();
            if (comma > start) groups.push_back(text.substr(start, comma - start));
            start = comma + 1;
        }
    }
    bool empty() const { return text.empty(); }
    bool is_group() const { return is_group_spec(text); }
};

// One used cell of the grid: its resolved name and, looked up when a group asks, its definition.
struct GridItem {
    // The hash is taken from the member, not the moved-from parameter, so name must stay declared
    // before hash.
    explicit GridItem(std::string n) : name(std::move(n)), hash(std::hash<std::string>{}(name)) {}
    std::string name;
    size_t hash;
    const ItemDef* def = nullptr;
    // Tells an unknown item, whose def stays null, from one not looked up yet.
    bool looked = false;
};

// An empty spec matches only an empty cell. Names must be resolved on both sides beforehand; the
// hashes are compared first to avoid most text comparisons.
bool spec_matches(const Registry& reg, const Spec& spec, GridItem* item) {
    if (spec.empty() || !item) return spec.empty() && !item;
    if (spec.is_group()) {
        if (!item->looked) {
            item->def = reg.item(item->name);
            item->looked = true;
        }
        if (!item->def || spec.groups.empty()) return false;
        for (const auto& g : spec.groups) {
            if (item->def->group(g) <= 0) return false;
        }
        return true;
    }
    return spec.hash == item->hash && spec.resolved == item->name;
}

// Each ingredient takes one distinct item (at most 9: plain backtracking).
bool assign_shapeless(const Registry& reg, const std::vector<Spec>& specs, size_t k, std::vector<GridItem*>& items,
                      std::array<bool, 9>& taken) {
    // The caller has checked that there are as many items as ingredients, so no item is left over
    // here.
    if (k == specs.size()) return true;
    for (size_t i = 0; i < items.size(); ++i) {
        if (taken[i] || !spec_matches(reg, specs[k], items[i])) continue;
        taken[i] = true;
        if (assign_shapeless(reg, specs, k + 1, items, taken)) return true;
        // Undone so that another item can be tried. With ingredients "group:wood", "pine" and
        // items pine, oak, the group first takes pine, "pine" then finds nothing, and the group
        // moves on to oak.
        taken[i] = false;
    }
    return false;
}

}  // namespace

// One registered recipe in the form used for matching. The lists built by refresh() and
// recipes_of() point into it, so they must be rebuilt once an entry is removed.
struct Crafting::Entry {
    CraftRecipe def;
    Kind kind = Kind::Shaped;
    // Shaped: the recipe trimmed to its used cells, row by row.
    int w = 0, h = 0;
    // Holds w * h specs; an empty one demands an empty cell.
    std::vector<Spec> cells;
    // Shapeless, cooking and fuel ingredients.
    std::vector<Spec> ingredients;
    std::vector<std::pair<Spec, std::string>> replacements;
    int used = 0;  // cells an input must fill
    bool has_groups = false;
    ItemStack output;
    // Refreshed with the registry: the output's name through aliases, and whether it exists.
    std::string output_resolved;
    bool output_known = false;
    // Mutable so that the const search can note that it has warned about this recipe.
    mutable bool warned = false;

    // Higher wins among matching recipes.
    int priority() const {
        // Exact names beat groups, and shaped beats shapeless. A repair comes last, so a recipe
        // made from two equal tools wins over mending them.
        switch (kind) {
        case Kind::Shaped: return has_groups ? 4 : 5;
        case Kind::Shapeless: return has_groups ? 2 : 3;
        case Kind::Cooking:
        case Kind::Fuel: return has_groups ? 1 : 2;
        case Kind::ToolRepair: return 1;
        }
        return 0;
    }
};

// ---- CraftRecipe ----

int CraftRecipe::width() const {
    // The widest row counts, as rows may differ in length.
    if (type == "shaped" || type.empty()) {
        size_t w = 0;
        for (const auto& row : recipe) w = std::max(w, row.size());
        return int(w);
    }
    if (type == "cooking" || type == "fuel") return 1;
    return 0;
}

std::string CraftRecipe::method() const {
    if (type == "cooking" || type == "fuel") return type;
    return "normal";
}

// Slots count from 1, row by row, with empty cells skipped. With rows {"a"} and {"", "b"} the
// width is 2, so "a" is in slot 1 and "b" in 1 * 2 + 1 + 1 = 4.
std::vector<std::pair<int, std::string>> CraftRecipe::slots() const {
    std::vector<std::pair<int, std::string>> out;
    if (type == "shaped" || type.empty()) {
        int w = width();
        for (size_t r = 0; r < recipe.size(); ++r) {
            for (size_t c = 0; c < recipe[r].size(); ++c) {
                if (!recipe[r][c].empty()) out.emplace_back(int(r) * w + int(c) + 1, recipe[r][c]);
            }
        }
    } else if (type == "shapeless") {
        for (size_t i = 0; i < items.size(); ++i) out.emplace_back(int(i) + 1, items[i]);
    } else if ((type == "cooking" || type == "fuel") && !items.empty()) {
        out.emplace_back(1, items[0]);
    }
    return out;
}

// The first word of the output: "mod:torch 4" gives "mod:torch". Aliases are not resolved.
std::string CraftRecipe::output_name() const {
    size_t start = output.find_first_not_of(' ');
    if (start == std::string::npos) return "";
    size_t end = output.find(' ', start);
    return output.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// ---- Crafting ----

Crafting::Crafting(Game& game) : game_(game) {
    // Checked on loading's end, since a recipe may name an item that is registered after it.
    game_.packages().register_on_loaded([this] { warn_unknown_items(); });
}

// A refused recipe is logged and leaves the stored ones untouched, because the entry is added only
// after every check.
bool Crafting::register_craft(CraftRecipe recipe) {
    const std::string pkg = game_.packages().current();
    auto refuse = [&](const std::string& why) {
        game_.log().warning(pkg, "craft recipe refused (" + (recipe.type.empty() ? "shaped" : recipe.type) +
                                     (recipe.output.empty() ? "" : " \"" + recipe.output + "\"") + "): " + why);
        return false;
    };
    auto e = std::make_shared<Entry>();
    if (recipe.type.empty()) recipe.type = "shaped";
    // Refers into recipe, as refuse() does, so recipe may be moved away only at the very end.
    const std::string& type = recipe.type;

    auto parse_output = [&]() -> bool {
        auto out = ItemStack::parse(recipe.output);
        if (!out || out->empty()) return false;
        e->output = *out;
        return true;
    };

    if (type == "shaped") {
        e->kind = Kind::Shaped;
        if (recipe.recipe.empty() || recipe.recipe.size() > 3) return refuse("a shaped recipe has 1 to 3 rows");
        // The starting values lie outside the grid, so the first filled cell sets all four. maxr
        // stays -1 if no cell is filled.
        int minr = 3, maxr = -1, minc = 3, maxc = -1;
        for (size_t r = 0; r < recipe.recipe.size(); ++r) {
            if (recipe.recipe[r].size() > 3) return refuse("a row has at most 3 cells");
            for (size_t c = 0; c < recipe.recipe[r].size(); ++c) {
                if (recipe.recipe[r][c].empty()) continue;
                minr = std::min(minr, int(r));
                maxr = std::max(maxr, int(r));
                minc = std::min(minc, int(c));
                maxc = std::max(maxc, int(c));
            }
        }
        if (maxr < 0) return refuse("every cell is empty");
        if (!parse_output()) return refuse("no valid output");
        // Trimming lets a small recipe fit anywhere in the grid. If only the middle cells of rows
        // 0 and 1 are filled, w is 1 and h is 2.
        e->w = maxc - minc + 1;
        e->h = maxr - minr + 1;
        e->cells.assign(size_t(e->w * e->h), Spec());
        for (int r = minr; r <= maxr; ++r) {
            const auto& row = recipe.recipe[size_t(r)];
            // A row may end before maxc; the cells it lacks stay empty specs.
            for (int c = minc; c <= maxc && c < int(row.size()); ++c) {
                const std::string& cell = row[size_t(c)];
                if (cell.empty()) continue;
                e->cells[size_t((r - minr) * e->w + (c - minc))] = Spec(cell);
                ++e->used;
                if (is_group_spec(cell)) e->has_groups = true;
            }
        }
    } else if (type == "shapeless") {
        e->kind = Kind::Shapeless;
        // The limit of 9 also keeps the index into shapeless_ and the taken array of the matcher
        // in range.
        if (recipe.items.empty() || recipe.items.size() > 9) return refuse("a shapeless recipe has 1 to 9 items");
        for (const auto& item : recipe.items) {
            if (item.empty()) return refuse("an empty ingredient");
            if (is_group_spec(item)) e->has_groups = true;
        }
        if (!parse_output()) return refuse("no valid output");
        for (const auto& item : recipe.items) e->ingredients.emplace_back(item);
        e->used = int(recipe.items.size());
    } else if (type == "cooking" || type == "fuel") {
        e->kind = type == "cooking" ? Kind::Cooking : Kind::Fuel;
        if (recipe.items.empty() || recipe.items[0].empty()) return refuse("no input item");
        if (recipe.items.size() > 1) return refuse("exactly one input item");
        if (e->kind == Kind::Cooking) {
            // A cooking time of 0 is allowed. The finite test is needed for NaN, which would pass
            // the comparison.
            if (!std::isfinite(recipe.cooktime) || recipe.cooktime < 0) return refuse("a bad cooking time");
            if (!parse_output()) return refuse("no valid output");
        } else if (!std::isfinite(recipe.burntime) || recipe.burntime <= 0) {
            return refuse("the burn time must be above 0");
        }
        e->ingredients = {Spec(recipe.items[0])};
        e->has_groups = is_group_spec(recipe.items[0]);
        e->used = 1;
    } else if (type == "toolrepair") {
        e->kind = Kind::ToolRepair;
        if (!std::isfinite(recipe.additional_wear)) return refuse("a bad additional wear");
        e->used = 2;
    } else {
        return refuse("unknown type");
    }
    for (const auto& [from, to] : recipe.replacements) {
        // The left side may be a group spec, while the right side must be an item text, as
        // get_craft_result builds a stack from it.
        if (from.empty() || to.empty() || !ItemStack::parse(to)) return refuse("a bad replacement");
        e->replacements.emplace_back(Spec(from), to);
    }

    e->def = std::move(recipe);
    // Order matters: among equally good recipes the search prefers the one added last.
    recipes_.push_back(std::move(e));
    index_dirty_ = outputs_dirty_ = true;
    return true;
}

// Compares names as written, without aliases, and returns how many recipes were removed. An empty
// name removes the recipes that have no output text.
int Crafting::clear_craft(const std::string& output) {
    size_t before = recipes_.size();
    std::erase_if(recipes_, [&](const std::shared_ptr<Entry>& e) { return e->def.output_name() == output; });
    // The lists still point at the removed entries, so both must be rebuilt before their next use.
    index_dirty_ = outputs_dirty_ = true;
    return int(before - recipes_.size());
}

void Crafting::clear_all() {
    recipes_.clear();
    index_dirty_ = outputs_dirty_ = true;
}

// Must run before any matching. Changed recipes need both steps below; a changed registry needs
// only the names resolved again.
void Crafting::refresh() const {
    const Registry& reg = game_.registry();
    if (index_dirty_) {
        for (auto& row : shaped_)
            for (auto& list : row) list.clear();
        for (auto& list : shapeless_) list.clear();
        cooking_.clear();
        fuel_.clear();
        repair_.clear();
        for (const auto& e : recipes_) {
            switch (e->kind) {
            // Registration keeps w and h within 1 to 3. Entries are added in registration order,
            // which the backward search relies on.
            case Kind::Shaped: shaped_[e->w - 1][e->h - 1].push_back(e.get()); break;
            case Kind::Shapeless: shapeless_[e->used - 1].push_back(e.get()); break;
            case Kind::Cooking: cooking_.push_back(e.get()); break;
            case Kind::Fuel: fuel_.push_back(e.get()); break;
            case Kind::ToolRepair: repair_.push_back(e.get()); break;
            }
        }
    }
    // New recipes have no resolved names yet, so a dirty index also leads here.
    if (index_dirty_ || names_revision_ != reg.revision()) {
        auto resolve = [&](Spec& spec) {
            if (spec.empty() || spec.is_group()) return;
            spec.resolved = reg.resolve(spec.text);
            spec.hash = std::hash<std::string>{}(spec.resolved);
        };
        for (const auto& e : recipes_) {
            for (auto& c : e->cells) resolve(c);
            for (auto& c : e->ingredients) resolve(c);
            for (auto& r : e->replacements) resolve(r.first);
            e->output_resolved = reg.resolve(e->output.name);
            e->output_known = reg.is_registered(e->output_resolved);
        }
        names_revision_ = reg.revision();
        // Cached aliases may be out of date under the new revision.
        resolved_.clear();
    }
    // Cleared last because both steps test it.
    index_dirty_ = false;
}

// The reference may go stale when a later call empties the cache, so it should be copied at once,
// as the callers here do.
const std::string& Crafting::resolve_cached(const std::string& name) const {
    auto it = resolved_.find(name);
    if (it != resolved_.end()) return it->second;
    if (resolved_.size() >= 4096) resolved_.clear();  // names from anywhere: keep it bounded
    return resolved_.emplace(name, game_.registry().resolve(name)).first->second;
}

// Returns the best recipe for the grid, or null. used_cells gets the grid indexes of the filled
// cells in rising order; it is set before the search, so it says nothing about a match.
const Crafting::Entry* Crafting::find_match(const CraftInput& input, std::vector<int>* used_cells) const {
    refresh();
    const Registry& reg = game_.registry();
    // Without a width the whole input is taken as a single row.
    const int width = input.width > 0 ? input.width : int(input.items.size());
    if (width <= 0) return nullptr;
    const bool normal = input.method == "normal";
    const bool cooking = input.method == "cooking";
    const bool fuel = input.method == "fuel";
    if (!normal && !cooking && !fuel) return nullptr;

    // The grid's used cells, resolved, and their bounding box.
    std::vector<GridItem> items;
    std::vector<int> cell_of;  // grid index of each used cell
    items.reserve(9);
    int minr = 1 << 30, maxr = -1, minc = 1 << 30, maxc = -1;
    for (size_t i = 0; i < input.items.size(); ++i) {
        if (input.items[i].empty()) continue;
        items.emplace_back(resolve_cached(input.items[i].name));
        cell_of.push_back(int(i));
        int r = int(i) / width, c = int(i) % width;
        minr = std::min(minr, r);
        maxr = std::max(maxr, r);
        minc = std::min(minc, c);
        maxc = std::max(maxc, c);
    }
    const int count = int(items.size());
    // An empty grid matches nothing, and count - 1 below would not be a valid index.
    if (count == 0) return nullptr;
    if ((cooking || fuel) && count != 1) return nullptr;
    if (used_cells) *used_cells = cell_of;
    // In a grid 3 wide with items at indexes 4 and 7, the rows are 1 to 2 and the column is 1, so
    // gw is 1 and gh is 2.
    const int gw = maxc - minc + 1, gh = maxr - minr + 1;
    // The trimmed grid: a used cell's item, or null.
    std::vector<GridItem*> trimmed(size_t(gw * gh), nullptr);
    // Pointers into items are taken only now that it is complete; adding to it later could move
    // its elements.
    for (size_t k = 0; k < items.size(); ++k) {
        int r = cell_of[k] / width - minr, c = cell_of[k] % width - minc;
        trimmed[size_t(r * gw + c)] = &items[k];
    }
    std::vector<GridItem*> all;
    for (auto& it : items) all.push_back(&it);

    auto matches = [&](const Entry& e) -> bool {
        switch (e.kind) {
        case Kind::Shaped: {
            if (e.used != count) return false;
            // The entry comes from the list for this same width and height, so cells and trimmed
            // have equal length.
            for (size_t i = 0; i < trimmed.size(); ++i) {
                if (!spec_matches(reg, e.cells[i], trimmed[i])) return false;
            }
            return true;
        }
        case Kind::Shapeless: {
            if (e.used != count) return false;
            std::array<bool, 9> taken{};
            return assign_shapeless(reg, e.ingredients, 0, all, taken);
        }
        case Kind::Cooking:
        case Kind::Fuel: return spec_matches(reg, e.ingredients[0], all[0]);
        case Kind::ToolRepair: {
            // Names are resolved already, so a tool under an alias pairs with one under its real
            // name.
            if (count != 2 || items[0].name != items[1].name) return false;
            const ItemDef* def = reg.item(items[0].name);
            return def && def->is_tool() && def->group("disable_repair") == 0;
        }
        }
        return false;
    };

    const Entry* best = nullptr;
    // Goes from newest to oldest and replaces best only for a higher priority, so the newest wins
    // a tie.
    auto search = [&](const std::vector<const Entry*>& list) {
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            const Entry& e = **it;
            // Tested first because it is much cheaper than matching.
            if (best && e.priority() <= best->priority()) continue;
            if (!matches(e)) continue;
            // A recipe with an unregistered output is passed over, so that another matching one
            // can still win. Fuel and repair entries have no output to check.
            if (e.kind != Kind::Fuel && e.kind != Kind::ToolRepair && !e.output_known) {
                if (!e.warned) {
                    e.warned = true;
                    game_.log().warning("", "craft recipe skipped: its output \"" + e.def.output +
                                                "\" is not a registered item");
                }
                continue;
            }
            best = &e;
        }
    };
    if (normal) {
        // The trimmed size picks the list, so only recipes of exactly that shape are tried. A
        // larger shape can still match a shapeless recipe.
        if (gw <= 3 && gh <= 3) search(shaped_[gw - 1][gh - 1]);
        if (count <= 9) search(shapeless_[count - 1]);
        search(repair_);
    } else {
        search(cooking ? cooking_ : fuel_);
    }
    return best;
}

// Gives the output and the grid as it would be afterwards, without changing the input. With no
// match the output is empty and the grid is unchanged.
std::pair<CraftOutput, CraftInput> Crafting::get_craft_result(const CraftInput& input) const {
    std::pair<CraftOutput, CraftInput> result{CraftOutput{}, input};
    std::vector<int> used;
    const Entry* e = find_match(input, &used);
    if (!e) return result;
    const Registry& reg = game_.registry();
    CraftOutput& out = result.first;
    CraftInput& after = result.second;

    switch (e->kind) {
    case Kind::Shaped:
    case Kind::Shapeless:
    case Kind::Cooking:
        out.item = e->output;
        out.item.name = e->output_resolved;
        out.time = e->kind == Kind::Cooking ? e->def.cooktime : 0;
        break;
    case Kind::Fuel:
        out.time = e->def.burntime;
        break;
    case Kind::ToolRepair: {
        const ItemStack& a = input.items[size_t(used[0])];
        const ItemStack& b = input.items[size_t(used[1])];
        const long total = long(kMaxWear) + 1;
        // Adds up the wear both tools have left. With wears of 3/4 and 1/2 of total, 1/4 + 1/2
        // remains, so the new wear is 1/4; an additional_wear of -0.1 takes off another tenth. Two
        // fresh tools give a negative number, raised to 0 below.
        long wear = total - (total - a.wear) - (total - b.wear) +
                    std::lround(e->def.additional_wear * double(total));
        // The extra wear would use up the whole tool, so this counts as no match.
        if (wear >= total) return {CraftOutput{}, input};
        out.item = ItemStack(reg.resolve(a.name), 1, int(std::max(0L, wear)));
        break;
    }
    }

    // A craft takes one item from each filled cell, however large the stacks are.
    for (int i : used) after.items[size_t(i)].take(1);
    // Each replacement serves one cell and each cell takes at most one. Two buckets to give back
    // therefore need two replacement pairs.
    std::vector<bool> replaced(used.size(), false);
    for (const auto& [from, to] : e->replacements) {
        for (size_t k = 0; k < used.size(); ++k) {
            if (replaced[k]) continue;
            // Looks at the input, since the cell in after may be empty by now.
            GridItem original(resolve_cached(input.items[size_t(used[k])].name));
            if (!spec_matches(reg, from, &original)) continue;
            replaced[k] = true;
            ItemStack repl(to);
            ItemStack& cell = after.items[size_t(used[k])];
            // An emptied cell takes the replacement itself. If items remain there, it goes to the
            // caller to hand out.
            if (cell.empty()) {
                cell = repl;
            } else {
                out.replacements.push_back(repl);
            }
            break;
        }
    }
    return result;
}

// Null if no recipe has this output, so a returned list has at least one recipe. The list and its
// pointers hold only until the recipes change.
const std::vector<const CraftRecipe*>* Crafting::recipes_of(const std::string& output) const {
    if (outputs_dirty_) {
        by_output_.clear();
        for (const auto& e : recipes_) by_output_[e->def.output_name()].push_back(&e->def);
        outputs_dirty_ = false;
    }
    if (output.empty()) return nullptr;
    auto it = by_output_.find(output);
    return it == by_output_.end() ? nullptr : &it->second;
}

const CraftRecipe* Crafting::get_craft_recipe(const std::string& output) const {
    const auto* list = recipes_of(output);
    // The list is in registration order, so this is the newest recipe.
    return list ? list->back() : nullptr;
}

std::vector<const CraftRecipe*> Crafting::get_all_craft_recipes(const std::string& output) const {
    const auto* list = recipes_of(output);
    return list ? *list : std::vector<const CraftRecipe*>{};
}

std::vector<const CraftRecipe*> Crafting::all_recipes() const {
    std::vector<const CraftRecipe*> out;
    out.reserve(recipes_.size());
    for (const auto& e : recipes_) out.push_back(&e->def);
    return out;
}

bool Crafting::has_recipe(const std::string& output) const { return get_craft_recipe(output) != nullptr; }

// ---- the player's grid ----

void Crafting::update_craftpreview(Actor& player) {
    Inventory* inv = player.get_inventory();
    if (!inv) return;
    CraftInput input{"normal", 3, inv->get_list("craft")};
    ItemStack result = get_craft_result(input).first.item;
    const std::vector<ItemStack> grid = input.items;
    // Copied so that a callback may register another one during the loop.
    auto callbacks = craft_predict_;
    for (const auto& fn : callbacks) {
        if (!fn) continue;
        // Each callback gets the result left by the one before it; returning nothing keeps that
        // result.
        if (auto r = fn(result, player, grid, *inv)) result = *r;
    }
    // The preview list is made when first needed. An empty result is stored as well, which clears
    // an old preview.
    if (inv->get_size("craftpreview") < 1) inv->set_size("craftpreview", 1);
    inv->set_stack("craftpreview", 1, result);
}

// Crafts up to times rounds and stops early when nothing matches or there is no room. Returns the
// first result with the counts of later ones that stack with it.
ItemStack Crafting::craft(Actor& player, int times) {
    ItemStack crafted;
    Inventory* inv = player.get_inventory();
    if (!inv) return crafted;
    for (int n = 0; n < times; ++n) {
        // Read again in each round, as the last round and its callbacks may have changed the grid.
        CraftInput input{"normal", 3, inv->get_list("craft")};
        auto [out, after] = get_craft_result(input);
        if (out.item.empty()) break;
        // Tested before anything is taken, so a full inventory costs the player no ingredients.
        if (!inv->room_for_item("main", out.item)) {
            game_.log().info("", player.get_player_name() + " has no room for " + out.item.to_string());
            break;
        }
        const std::vector<ItemStack> old_grid = input.items;
        // Stored before the callbacks run, so that they see the used grid and their own changes to
        // it are not overwritten.
        inv->set_list("craft", after.items);
        ItemStack result = out.item;
        auto callbacks = on_craft_;
        for (const auto& fn : callbacks) {
            if (!fn) continue;
            if (auto r = fn(result, player, old_grid, *inv)) result = *r;
        }
        if (!result.empty()) {
            // A callback may have changed the result after the room test, so whatever does not fit
            // is dropped at the player's position.
            ItemStack left = inv->add_item("main", result);
            if (!left.empty()) game_.objects().add_item(player.get_pos(), left);
            if (crafted.empty()) {
                crafted = result;
            } else if (crafted.stacks_with(result)) {
                crafted.count += result.count;
            }
        }
        // These found their cell still occupied. They are given even if a callback emptied the
        // result, since the ingredients are gone.
        for (const ItemStack& repl : out.replacements) {
            ItemStack left = inv->add_item("main", repl);
            if (!left.empty()) game_.objects().add_item(player.get_pos(), left);
        }
    }
    // The grid may have changed, so the preview is brought up to date even when nothing was
    // crafted.
    update_craftpreview(player);
    return crafted;
}

// Logs one line for each recipe that names unknown items and returns the number of such recipes.
// The recipes stay registered.
int Crafting::warn_unknown_items() const {
    const Registry& reg = game_.registry();
    int lines = 0;
    for (const auto& e : recipes_) {
        std::vector<std::string> unknown;
        if (e->kind != Kind::Fuel && e->kind != Kind::ToolRepair && !reg.is_registered(e->output.name)) {
            unknown.push_back(e->output.name);
        }
        for (const auto& [slot, spec] : e->def.slots()) {
            // A group spec names no single item, so it is not checked.
            if (!is_group_spec(spec) && !reg.is_registered(spec)) unknown.push_back(spec);
        }
        if (unknown.empty()) continue;
        std::string names;
        for (const auto& n : unknown) names += (names.empty() ? "" : ", ") + n;
        game_.log().warning("", "craft recipe (" + e->def.type + (e->def.output.empty() ? "" : " \"" + e->def.output + "\"") +
                                    ") names unknown items: " + names);
        ++lines;
    }
    return lines;
}

}  // namespace engine
