// Tool use through a player proxy: item and node callbacks expect a player, so a bot hands them a
// stand-in that answers for it, and its tools are put into one shared inventory for the use.
#include <algorithm>
#include <memory>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/actor.hpp"
#include "engine/inventories.hpp"
#include "engine/inventory.hpp"
#include "engine/log.hpp"
#include "engine/pointed.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "mods/orvik/files.hpp"

namespace orvik {

using engine::ItemStack;
using engine::Vec3;

namespace {

constexpr const char* kInventory = "main";
constexpr const char* kList = "main";
constexpr int kSlots = 16;
// Owner of the shared inventory: ":" never occurs in a player name, so no player's inventory
// action can reach the tools standing in it between a fill and the clearing.
constexpr const char* kInventoryOwner = "orvik:tools";
constexpr double kReuseDelay = 0.1;

// What the shared inventory needs to know across calls.
struct ProxyState {
    // Names the framework itself put into the inventory since it was last cleared: they were
    // made from a tool list, so clearing for another bot must not hand them out as real items.
    std::set<std::string> placed;
};

const engine::ItemDef* registered_tool(engine::Game& game, const std::string& name) {
    const engine::ItemDef* def = game.registry().item(name);
    return def && def->is_tool() ? def : nullptr;
}

std::string package_of(const std::string& item) {
    const size_t colon = item.find(':');
    return colon == std::string::npos ? item : item.substr(0, colon);
}

std::string short_name(const std::string& item) {
    const size_t colon = item.find(':');
    return colon == std::string::npos ? item : item.substr(colon + 1);
}

bool contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

engine::Inventory* inventorycreate(engine::Game& game, Orvik& o) {
    // Empty callbacks allow every move, put and take in full.
    engine::Inventory* inv = game.inventories().create_detached(kInventory, {}, kInventoryOwner);
    if (inv && inv->get_size(kList) != kSlots) inv->set_size(kList, kSlots);
    o.inventory = inv;
    return inv;
}

engine::Inventory* shared_inventory(Orvik& o) {
    return o.inventory ? o.inventory : o.inventorycreate ? o.inventorycreate() : nullptr;
}

std::shared_ptr<engine::ScriptActor> createuser(Orvik& o, Bot& bot, int index) {
    engine::Inventory* inv = shared_inventory(o);
    auto user = std::make_shared<engine::ScriptActor>();
    const engine::ObjectRef obj = bot.object;
    const Vec3 pos = obj.get_pos().value_or(Vec3{});
    const std::optional<Vec3> ahead = o.pointat(bot, 1);

    user->get_player_control_fn = Orvik::re(o.controls);
    user->get_inventory_fn = Orvik::re(inv);
    user->object_fn = Orvik::re(obj);
    user->get_player_name_fn = Orvik::re(bot.botname);
    user->get_look_horizontal_fn = Orvik::re(0.0);
    user->set_look_horizontal_fn = Orvik::re(0);
    user->get_look_dir_fn = Orvik::re(o.get_dir(bot, ahead));
    // The pitch answers half of pi; the engine's pitch is the vertical angle negated.
    user->get_look_vertical_fn = Orvik::re(-std::numbers::pi / 2);
    user->set_look_vertical_fn = Orvik::re(0);
    user->is_player_fn = Orvik::re(true);
    user->get_hp_fn = Orvik::re(obj.get_hp().value_or(0));
    user->set_hp_fn = Orvik::re(0);
    user->get_breath_fn = Orvik::re(11);
    user->set_breath_fn = Orvik::re(0);
    user->get_inventory_formspec_fn = Orvik::re(std::string());
    user->set_inventory_formspec_fn = Orvik::re(0);
    user->get_wielded_item_fn = Orvik::re(inv ? inv->get_stack(kList, index) : ItemStack());
    user->get_wield_index_fn = Orvik::re(bot.tool_index);
    user->get_wield_list_fn = Orvik::re(std::string(kList));
    user->set_wielded_item_fn = [inv, index](const ItemStack& stack) {
        return inv && inv->set_stack(kList, index, stack);
    };
    user->get_pos_fn = Orvik::re(pos);
    return user;
}

void clearinventory(Orvik& o, ProxyState& state, Bot* bot) {
    engine::Inventory* inv = o.inventory;
    if (inv) {
        const std::optional<Vec3> at = bot ? bot->object.get_pos() : std::nullopt;
        for (int i = 1; i <= inv->get_size(kList); ++i) {
            const ItemStack stack = inv->get_stack(kList, i);
            if (stack.empty()) continue;
            inv->set_stack(kList, i, ItemStack());
            if (!bot || bot->tools.empty() || contains(bot->tools, stack.name) ||
                state.placed.count(stack.name))
                continue;
            if (at && o.spawnpickup) o.spawnpickup(*at, stack.name, stack.count, bot);
        }
    }
    state.placed.clear();
}

bool tool_handler(engine::Game& game, Orvik& o, Bot& bot, const std::string& tool) {
    if (bot.using_tool) return false;
    bot.using_tool = true;
    if (!registered_tool(game, tool)) return false;
    auto it = o.tools_handler.find(package_of(tool));
    if (it == o.tools_handler.end() || !it->second.use) return false;
    const ToolsHandlerRow& row = it->second;
    o.showstatus(bot, "tool handler");
    if (!row.tool_group.empty() && game.registry().item_group(tool, row.tool_group) == 0) return false;
    if (!row.tools.empty() && !contains(row.tools, short_name(tool))) return false;

    std::string amo;
    if (!row.amo.empty() && bot.inv.count(row.amo) && bot.inv.at(row.amo) > 0) {
        amo = row.amo;
    } else if (!row.amo_group.empty()) {
        for (const auto& [item, count] : bot.inv)
            if (count > 0 && game.registry().item_group(item, row.amo_group) > 0) amo = item;
        // No ammunition held: a pair with a missing entry would break the list.
        if (amo.empty()) return false;
    } else {
        return true;
    }

    // A row giving one index alone places that entry there; the tool then stands at tool_index.
    bool amo_first = true;
    if (row.amo_index && row.tool_index)
        amo_first = *row.amo_index <= *row.tool_index;
    else if (row.amo_index)
        amo_first = *row.amo_index <= 1;
    else if (row.tool_index)
        amo_first = *row.tool_index > 1;
    bot.tools = amo_first ? std::vector<std::string>{amo, tool} : std::vector<std::string>{tool, amo};
    bot.tool_index = row.tool_index.value_or(amo_first ? 2 : 1);
    bot.tool_reuse = row.tool_reuse.value_or(bot.tool_reuse);
    bot.tool_near = row.tool_near.value_or(bot.tool_near);
    bot.tool_see = row.tool_see.value_or(bot.tool_see);
    bot.tool_chance = row.tool_chance.value_or(bot.tool_chance);
    return false;
}

bool use(engine::Game& game, Orvik& o, ProxyState& state, Bot& bot) {
    if (bot.tools.empty()) return true;
    if (bot.tools.size() == 1 && o.tool_handler) o.tool_handler(bot, bot.tools.front());
    engine::Inventory* inv = shared_inventory(o);
    if (!inv) return true;
    const int index = bot.tool_index;
    for (size_t i = 0; i < bot.tools.size(); ++i) {
        const std::string& entry = bot.tools[i];
        inv->set_stack(kList, int(i) + 1, ItemStack(entry, 1));
        state.placed.insert(entry);
        if (int(i) + 1 != index) continue;
        const engine::ItemDef* def = registered_tool(game, entry);
        if (!def || !def->on_use) {
            game.log().warning("orvik", "error: the tool to use have no .on_use() function");
            // Left standing there, the tools would be handed out by the next clearing.
            clearinventory(o, state, nullptr);
            return true;
        }
    }

    std::shared_ptr<engine::ScriptActor> user = o.createuser(bot, index);
    engine::PointedThing pointed = engine::PointedThing::nothing();
    const ItemStack stack = inv->get_stack(kList, index);
    const engine::ItemDef* def = registered_tool(game, stack.name);

    if (bot.fight.valid()) {
        const std::optional<Vec3> target = bot.fight.get_pos();
        const double range = def && def->range > 0 ? def->range : bot.arm;
        const double d = o.distance(bot, target);
        if (target && d < bot.distance && o.visiable(bot, bot.fight).value_or(false)) {
            user->get_look_dir_fn = Orvik::re(o.get_dir(bot, bot.fight));
            if (d <= range) pointed = engine::PointedThing::object(bot.fight);
        }
    }

    o.showstatus(bot, "use tool: " + stack.name);
    if (!def) {
        clearinventory(o, state, nullptr);
        return false;
    }

    if (o.glimbarr) o.glimbarr(bot, stack.name);
    game.log().action("", "orvik:" + bot.botname + " uses " + stack.name);
    const std::optional<ItemStack> result = def->on_use(stack, user.get(), pointed);

    if (bot.tool_reuse == 1) {
        const ItemStack again = result ? *result : stack;
        const engine::ObjectRef obj = bot.object;
        game.scheduler().after(kReuseDelay, [&game, &o, obj, again, user, pointed] {
            if (const engine::ItemDef* d = registered_tool(game, again.name); d && d->on_use)
                d->on_use(again, user.get(), pointed);
            if (o.clearinventory) o.clearinventory(Orvik::is_bot(obj));
        });
    } else {
        clearinventory(o, state, &bot);
    }
    return true;
}

}  // namespace

void load_proxy(engine::Game& game, Orvik& o) {
    auto state = std::make_shared<ProxyState>();
    o.inventorycreate = [&game, &o] { return inventorycreate(game, o); };
    o.createuser = [&o](Bot& bot, int index) { return createuser(o, bot, index); };
    o.clearinventory = [&o, state](Bot* bot) { clearinventory(o, *state, bot); };
    o.tool_handler = [&game, &o](Bot& bot, const std::string& tool) {
        return tool_handler(game, o, bot, tool);
    };
    o.use = [&game, &o, state](Bot& bot) { return use(game, o, *state, bot); };
    game.scheduler().after(0, [&o] {
        if (o.inventorycreate) o.inventorycreate();
    });
}

}  // namespace orvik
