// Bots craft for themselves, without a grid: a recipe is looked up by what it makes, its
// ingredients come out of the bot's item counts and the result goes in. What is missing is
// crafted in turn, a few levels deep, or becomes a need that sends the bot mining. Now and then
// a bot also tries to make the tools its kind of work wants.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/crafting.hpp"
#include "engine/item.hpp"
#include "engine/log.hpp"
#include "engine/registry.hpp"
#include "mods/orvik/files.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik {

namespace {

// Chains of ingredients of ingredients end here.
constexpr int kMaxDepth = 5;
// One arriving item in this many makes the bot try its tools.
constexpr int kToolChance = 10;

// Ore products are found in the world as the ore node that drops their raw form.
const std::pair<const char*, const char*> kOreDrops[] = {
    {"default:steel_ingot", "default:iron_lump"},
    {"default:copper_ingot", "default:copper_lump"},
    {"default:gold_ingot", "default:gold_lump"},
    {"default:mese_crystal_fragment", "default:mese_crystal"},
};

bool is_group(std::string_view item) {
    return item.starts_with("group:");
}

bool is_builtin(std::string_view name) {
    return name == "air" || name == "ignore" || name == "unknown";
}

// The item rates above 0 in every group of "group:a,b".
bool in_groups(const engine::ItemDef& def, std::string_view group_item) {
    std::string_view rest = group_item.substr(6);
    while (true) {
        const size_t comma = rest.find(',');
        const std::string group(rest.substr(0, comma));
        if (group.empty() || def.group(group) <= 0) return false;
        if (comma == std::string_view::npos) return true;
        rest = rest.substr(comma + 1);
    }
}

bool has_needs(const Bot& bot) {
    return bot.need && !bot.need->empty();
}

class SelfCrafting {
public:
    SelfCrafting(engine::Game& game, Orvik& o) : game_(game), o_(o) {}

    bool crafting(Bot& bot, const std::string& item, int depth, int count) {
        if (bot.crafting != 1 || item.empty() || !o_.enable_build) return false;
        if (count < 1) count = 1;
        depth = std::max(depth, 0) + 1;
        if (depth > kMaxDepth) return true;
        if (!o_.invadd) return false;

        std::map<std::string, int> take;  // ingredient -> count, one per occupied cell
        std::string result = item;
        int made = 1;
        if (const engine::CraftRecipe* recipe = game_.crafting().get_craft_recipe(item);
            recipe && !recipe->output_name().empty()) {
            for (const auto& [slot, ingredient] : recipe->slots())
                if (!ingredient.empty()) ++take[ingredient];
            // The recipe's own count: a craft giving 1 of a recipe for 4 would lose the other 3.
            made = std::max(engine::ItemStack(recipe->output).count, 1);
        } else {
            const std::optional<Found> found = from_held(bot, item, count);
            if (!found) return false;
            if (found->cooked) return true;
            take = {{found->held, 1}};
            result = found->result;
            made = found->count;
        }
        if (take.empty()) return false;

        bool missing = false;
        std::map<std::string, int> resolved;
        for (const auto& [asked, n] : take) {
            std::string ingredient = asked;
            if (has_needs(bot) && is_group(ingredient)) {
                if (std::optional<std::string> member = toneed(bot, ingredient, true, n); member && !member->empty())
                    ingredient = *member;
            }
            resolved[ingredient] += n;
            if (holds(bot, ingredient, n)) continue;
            missing = true;
            if (!has_needs(bot)) continue;
            std::optional<std::string> next = toneed(bot, ingredient, false, count);
            if (next && !next->empty()) sub_craft(bot, *next, depth, count);
        }
        if (missing) return true;

        for (const auto& [ingredient, n] : resolved) {
            if (bot.inv.contains(ingredient)) {
                o_.invadd(bot, ingredient, -n, true);
            } else if (is_group(ingredient)) {
                std::vector<std::string> members;
                const engine::Registry& reg = game_.registry();
                for (const auto& [held, c] : bot.inv)
                    if (const engine::ItemDef* def = reg.item(held); def && in_groups(*def, ingredient))
                        members.push_back(held);
                for (const std::string& m : members) o_.invadd(bot, m, -n, true);
            }
        }
        o_.invadd(bot, result, made, true);
        return true;
    }

    std::optional<std::string> crafttoneed(Bot& bot, const std::string& item, bool group_only, int count) {
        if (bot.crafting != 1 || item.empty()) return std::nullopt;
        if (is_group(item)) {
            if (std::optional<std::string> member = first_member(item)) return member;
        }
        if (group_only) return item;

        const engine::Registry& reg = game_.registry();
        const int n = count < 1 ? 1 : count;
        if (const engine::NodeDef* node = reg.node(item);
            node && node->is_ground_content && !is_builtin(item)) {
            need(bot, item, n, item);
            return std::nullopt;
        }
        std::string drop = item;
        for (const auto& [product, raw] : kOreDrops)
            if (item == product) drop = raw;
        for (const engine::NodeDef* node : nodes_in_order()) {
            if (!node->is_ground_content || !node->drop || !node->drop->is_text) continue;
            if (engine::ItemStack(node->drop->text).name != drop) continue;
            need(bot, item, n, node->name);
            return std::nullopt;
        }
        return drop;
    }

    bool crafttools(Bot& bot, const std::string&) {
        if (bot.crafting != 1 || !bot.tools.empty()) return false;
        if (!o_.chance(kToolChance)) return false;
        if (bot.creative == 1 || !o_.crafting) return true;
        std::vector<std::string> wanted;
        for (const auto& [package, row] : o_.tools_handler) {
            if (!row.try_to_craft) continue;
            for (const std::string& short_name : row.tools) {
                std::string tool =
                    short_name.find(':') == std::string::npos ? package + ":" + short_name : short_name;
                if (!holds(bot, tool, 1)) wanted.push_back(std::move(tool));
            }
        }
        for (const std::string& tool : wanted) o_.crafting(bot, tool, 0, 1);
        return true;
    }

private:
    // What the held items give for an item without a recipe.
    struct Found {
        bool cooked = false;  // a held item was cooked: nothing more to do
        std::string held;     // else: the held item that crafts alone into a member of the group
        std::string result;
        int count = 1;
    };

    bool holds(Bot& bot, const std::string& item, int n) {
        if (o_.invhave) return o_.invhave(bot, item, n, false) != 0;
        auto it = bot.inv.find(item);
        return bot.creative == 1 || (it != bot.inv.end() && it->second >= n);
    }

    std::optional<std::string> toneed(Bot& bot, const std::string& item, bool group_only, int count) {
        return o_.crafttoneed ? o_.crafttoneed(bot, item, group_only, count)
                              : crafttoneed(bot, item, group_only, count);
    }

    void sub_craft(Bot& bot, const std::string& item, int depth, int count) {
        if (o_.crafting)
            o_.crafting(bot, item, depth, count);
        else
            crafting(bot, item, depth, count);
    }

    void need(Bot& bot, const std::string& item, int n, const std::string& search) {
        if (o_.newneed) o_.newneed(bot, item, n, search, "node");
    }

    engine::ItemStack alone(const std::string& method, const std::string& name) const {
        engine::CraftInput input;
        input.method = method;
        input.width = 1;
        input.items = {engine::ItemStack(name, 1)};
        return game_.crafting().get_craft_result(input).first.item;
    }

    // The held items, each crafted alone: the first that cooks (with the wanted count held) is
    // cooked, whatever was asked for; else the first whose plain craft is a member of the asked
    // group is the way to make it.
    std::optional<Found> from_held(Bot& bot, const std::string& item, int count) {
        std::vector<std::pair<std::string, int>> held(bot.inv.begin(), bot.inv.end());
        const engine::Registry& reg = game_.registry();
        for (const auto& [name, n] : held) {
            const engine::ItemStack cooked = alone("cooking", name);
            if (!cooked.empty() && n >= count) {
                o_.invadd(bot, name, -count, true);
                o_.invadd(bot, cooked.name, count, true);
                Found f;
                f.cooked = true;
                return f;
            }
            if (!is_group(item)) continue;
            const engine::ItemStack out = alone("normal", name);
            if (out.empty()) continue;
            if (const engine::ItemDef* def = reg.item(out.name); def && in_groups(*def, item))
                return Found{.held = name, .result = out.name, .count = std::max(out.count, 1)};
        }
        return std::nullopt;
    }

    // Craft items and tools first, then nodes; nodes in the order they were registered.
    std::optional<std::string> first_member(const std::string& group) {
        if (group.size() <= 6) return std::nullopt;
        for (const engine::ItemDef* def : game_.registry().items())
            if (!def->is_node() && def->type != engine::ItemType::None && in_groups(*def, group))
                return def->name;
        for (const engine::NodeDef* node : nodes_in_order())
            if (in_groups(*node, group)) return node->name;
        return std::nullopt;
    }

    // Registered nodes in content-id order; kept until a definition or id changes.
    const std::vector<const engine::NodeDef*>& nodes_in_order() {
        const engine::Registry& reg = game_.registry();
        if (ordered_revision_ == reg.revision() && ordered_valid_) return ordered_nodes_;
        std::vector<std::pair<unsigned, const engine::NodeDef*>> ordered;
        for (const engine::NodeDef* node : reg.nodes()) {
            if (is_builtin(node->name)) continue;
            const std::optional<engine::content_t> id = reg.find_id(node->name);
            ordered.emplace_back(id ? *id : std::numeric_limits<unsigned>::max(), node);
        }
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        ordered_nodes_.clear();
        ordered_nodes_.reserve(ordered.size());
        for (const auto& [id, node] : ordered) ordered_nodes_.push_back(node);
        ordered_revision_ = reg.revision();
        ordered_valid_ = true;
        return ordered_nodes_;
    }

    std::vector<const engine::NodeDef*> ordered_nodes_;
    uint64_t ordered_revision_ = 0;
    bool ordered_valid_ = false;
    engine::Game& game_;
    Orvik& o_;
};

}  // namespace

void load_crafting(engine::Game& game, Orvik& o) {
    auto c = std::make_shared<SelfCrafting>(game, o);
    o.crafting = [c](Bot& b, const std::string& item, int depth, int count) {
        return c->crafting(b, item, depth, count);
    };
    o.crafttoneed = [c](Bot& b, const std::string& item, bool group_only, int count) {
        return c->crafttoneed(b, item, group_only, count);
    };
    o.crafttools = [c](Bot& b, const std::string& item) { return c->crafttools(b, item); };
}

}  // namespace orvik
