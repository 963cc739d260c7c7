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

int clamp_mul(int a, int b) {
    return int(std::min<long long>(static_cast<long long>(a) * b, std::numeric_limits<int>::max()));
}

// One way to make an item: what it takes and what it gives.
struct Plan {
    std::map<std::string, int> take;  // ingredient (a group resolved where possible) -> count
    std::string result;
    int count = 1;         // made per craft
    bool cooking = false;  // instant, and as many times as wanted and held
};

class SelfCrafting {
public:
    SelfCrafting(engine::Game& game, Orvik& o) : game_(game), o_(o) {}

    bool crafting(Bot& bot, const std::string& item, int depth, int count) {
        if (bot.crafting != 1 || item.empty() || !o_.enable_build) return false;
        if (count < 1) count = 1;
        depth = std::max(depth, 0) + 1;
        if (depth > kMaxDepth) return true;
        if (!o_.invadd) return false;
        const Busy busy(active_);

        if (!is_group(item) && !game_.registry().item(item)) {
            game_.log().info("orvik", "crafting: " + bot.botname + " cannot craft the unknown item " + item);
            return false;
        }
        std::vector<Plan> plans = recipe_plans(bot, item);
        if (!plans.empty()) {
            for (const Plan& plan : plans) {
                if (missing(bot, plan).empty()) {
                    apply(bot, plan, count);
                    return true;
                }
            }
            // Nothing can be made now: get what the nearest recipe lacks; the craft is tried
            // again when it arrives.
            const Plan* nearest = nullptr;
            int fewest = std::numeric_limits<int>::max();
            for (const Plan& plan : plans) {
                int lacking = 0;
                for (const auto& [ingredient, n] : missing(bot, plan)) lacking += n;
                if (lacking < fewest) {
                    fewest = lacking;
                    nearest = &plan;
                }
            }
            if (has_needs(bot)) {
                for (const auto& [ingredient, n] : missing(bot, *nearest)) {
                    std::optional<std::string> next = toneed(bot, ingredient, false, count);
                    if (next && !next->empty()) sub_craft(bot, *next, depth, count);
                }
            }
            return true;
        }

        // A group is made of whatever held item crafts alone into one of its members.
        if (std::optional<Plan> plan = group_plan(bot, item)) {
            if (missing(bot, *plan).empty()) apply(bot, *plan, count);
            return true;
        }
        return false;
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
        // A craft in progress adds its result, which lands here again: no new chain from inside.
        if (bot.crafting != 1 || !bot.tools.empty() || active_ > 0) return false;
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
        const Sparing sparing(sparing_);
        for (const std::string& tool : wanted) o_.crafting(bot, tool, 0, 1);
        return true;
    }

private:
    struct Busy {
        explicit Busy(int& n) : n_(n) { ++n_; }
        ~Busy() { --n_; }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;
        int& n_;
    };
    struct Sparing {
        explicit Sparing(bool& on) : on_(on), was_(on) { on_ = true; }
        ~Sparing() { on_ = was_; }
        Sparing(const Sparing&) = delete;
        Sparing& operator=(const Sparing&) = delete;
        bool& on_;
        bool was_;
    };

    // While tools are tried, what the bot's needs ask for is not spent on them: the work that
    // recorded the need would lack it, and spending it would count as progress towards the need.
    int reserved(const Bot& bot, const std::string& item) const {
        if (!sparing_ || !bot.need) return 0;
        auto it = bot.need->find(item);
        return it == bot.need->end() ? 0 : std::max(it->second.num, 0);
    }

    bool holds(Bot& bot, const std::string& item, int n) {
        if (bot.creative == 1) return true;
        const int extra = reserved(bot, item);
        const int want =
            int(std::min<long long>(static_cast<long long>(n) + extra, std::numeric_limits<int>::max()));
        if (o_.invhave) return o_.invhave(bot, item, want, false) != 0;
        auto it = bot.inv.find(item);
        return it != bot.inv.end() && it->second >= want;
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

    // A held member with enough of it serves a group ingredient; else the group's first member
    // is what the bot looks for.
    std::string resolve(Bot& bot, const std::string& ingredient, int n) {
        const engine::Registry& reg = game_.registry();
        if (!is_group(ingredient)) return reg.resolve(ingredient);
        for (const auto& [held, count] : bot.inv) {
            if (count - reserved(bot, held) < n) continue;
            if (const engine::ItemDef* def = reg.item(held); def && in_groups(*def, ingredient)) return held;
        }
        std::optional<std::string> member = toneed(bot, ingredient, true, n);
        return member && !member->empty() ? *member : ingredient;
    }

    // The item's recipes, grid crafts before cooking, each in the order they were registered.
    std::vector<Plan> recipe_plans(Bot& bot, const std::string& item) {
        std::vector<Plan> plans, cooked;
        const engine::Registry& reg = game_.registry();
        if (!reg.item(item)) return plans;
        for (const engine::CraftRecipe* recipe : game_.crafting().get_all_craft_recipes(item)) {
            const std::string method = recipe->method();
            if (method != "normal" && method != "cooking") continue;
            std::map<std::string, int> cells;
            for (const auto& [slot, ingredient] : recipe->slots())
                if (!ingredient.empty()) ++cells[ingredient];
            if (cells.empty()) continue;
            Plan plan;
            for (const auto& [ingredient, n] : cells) plan.take[resolve(bot, ingredient, n)] += n;
            plan.result = reg.resolve(item);
            plan.count = std::max(engine::ItemStack(recipe->output).count, 1);
            plan.cooking = method == "cooking";
            (plan.cooking ? cooked : plans).push_back(std::move(plan));
        }
        for (Plan& plan : cooked) plans.push_back(std::move(plan));
        return plans;
    }

    std::optional<Plan> group_plan(Bot& bot, const std::string& item) {
        if (!is_group(item) || item.size() <= 6) return std::nullopt;
        const engine::Registry& reg = game_.registry();
        std::vector<std::string> held;
        for (const auto& [name, count] : bot.inv) held.push_back(name);
        for (const std::string& name : held) {
            engine::CraftInput input;
            input.method = "normal";
            input.width = 1;
            input.items = {engine::ItemStack(name, 1)};
            const engine::ItemStack out = game_.crafting().get_craft_result(input).first.item;
            if (out.empty()) continue;
            const engine::ItemDef* def = reg.item(out.name);
            if (!def || !in_groups(*def, item)) continue;
            return Plan{.take = {{name, 1}}, .result = out.name, .count = out.count};
        }
        return std::nullopt;
    }

    std::vector<std::pair<std::string, int>> missing(Bot& bot, const Plan& plan) {
        std::vector<std::pair<std::string, int>> out;
        for (const auto& [ingredient, n] : plan.take)
            if (!holds(bot, ingredient, n)) out.emplace_back(ingredient, n);
        return out;
    }

    // A creative bot has everything, so it gives nothing up.
    void apply(Bot& bot, const Plan& plan, int wanted) {
        int times = 1;
        if (plan.cooking) {
            times = wanted;
            if (bot.creative != 1) {
                for (const auto& [ingredient, n] : plan.take) {
                    auto it = bot.inv.find(ingredient);
                    times = std::min(times,
                                     it == bot.inv.end() ? 0 : (it->second - reserved(bot, ingredient)) / n);
                }
            }
            if (times < 1) return;
        }
        if (bot.creative != 1)
            for (const auto& [ingredient, n] : plan.take)
                o_.invadd(bot, ingredient, -clamp_mul(n, times), true);
        o_.invadd(bot, plan.result, clamp_mul(plan.count, times), true);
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
    int active_ = 0;        // crafts in progress, of any bot
    bool sparing_ = false;  // tools are being tried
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
