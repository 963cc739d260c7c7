// How a bot changes the world with its items and its body: placing nodes it carries, digging
// nodes into its inventory (emptying the containers it may take), what a node yields, eating, and
// the bones that keep what it dropped when it died.
#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>

#include "builtin/game/item_entity.hpp"
#include "engine/game.hpp"
#include "engine/interact.hpp"
#include "engine/inventory.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/protection.hpp"
#include "engine/registry.hpp"
#include "engine/value.hpp"
#include "engine/vec.hpp"
#include "mods/orvik/files.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik {

using engine::Vec3;

namespace {

constexpr const char* kBonesNode = "bones:bones";
constexpr int kBonesSlots = 32;
constexpr double kBonesReach = 3;

const std::string kBonesForm =
    "size[8,8]"
    "list[current_name;main;0,0;8,4;]"
    "list[current_player;main;0,4;8,4;]"
    "listring[current_player;main]"
    "listring[current_name;main]";

// "name [count ...]" of a drop: the first word and the count after it (1 when there is none or
// it is not a number); nothing for an empty name or a count below 1.
std::optional<Drop> parse_drop(const std::string& text) {
    std::istringstream words(text);
    std::string name, count;
    words >> name >> count;
    if (name.empty()) return std::nullopt;
    int n = 1;
    if (!count.empty())
        if (std::optional<double> v = engine::parse_number(count); v && std::isfinite(*v))
            n = int(std::clamp(std::floor(*v), -1.0, double(engine::kMaxCount)));
    if (n < 1) return std::nullopt;
    return Drop{name, n};
}

int held(const Bot& bot, const std::string& item) {
    auto it = bot.inv.find(item);
    return it == bot.inv.end() ? 0 : it->second;
}

// A stack of a container put on the ground. Plain stacks go the framework's way; a stack with
// wear or metadata, or of an item the game no longer knows, is dropped whole so nothing of it is
// lost. False when it could not be dropped (the slot is then kept).
bool drop_stack(Orvik& o, Vec3 pos, const engine::ItemStack& stack) {
    const bool plain = stack.wear == 0 && stack.meta.empty() && o.game.registry().is_registered(stack.name);
    if (plain && o.spawnpickup) {
        o.spawnpickup(pos, stack.name, stack.count, nullptr);
        return true;
    }
    return o.game.objects().add_item(pos, stack).valid();
}

void empty_container(Orvik& o, Vec3 pos) {
    // Looked up first: get_meta would give every plain node a metadata record.
    const engine::NodeMeta* found = o.game.map().find_meta(pos);
    if (!found || found->inventory().is_empty("main")) return;
    engine::Inventory& inv = o.game.map().get_meta(pos)->inventory();
    for (int i = 1, size = inv.get_size("main"); i <= size; ++i) {
        const engine::ItemStack stack = inv.get_stack("main", i);
        if (stack.empty()) continue;
        if (drop_stack(o, pos, stack))
            inv.set_stack("main", i, engine::ItemStack());
        else
            o.game.log().warning("orvik", "could not drop " + stack.to_string() + " at " + engine::to_string(pos));
    }
}

bool place(Orvik& o, Bot& bot, Vec3 pos, const std::string& node) {
    engine::Game& game = o.game;
    if (!game.registry().node(node) || !o.invhave || !o.invadd) return false;
    if (!o.invhave(bot, node, 1, false)) return false;
    const engine::NodeDef* here = o.known_node(pos);
    if (!here || !here->buildable_to) return false;
    if (held(bot, node) <= 0 && bot.creative == 0) return false;
    // Construct runs inside set_node.
    if (!game.map().set_node(pos, engine::Node{node})) return false;
    if (bot.creative == 0) o.showstatus(bot, node + " left: " + std::to_string(std::max(0, held(bot, node) - 1)));
    o.invadd(bot, node, -1, true);
    return true;
}

DigResult dig(Orvik& o, Bot& bot, Vec3 pos) {
    engine::Game& game = o.game;
    pos = engine::round(pos);
    if (!o.invadd) return DigResult::Failed;
    if (game.protection().is_protected(pos, "")) return DigResult::Failed;
    const engine::Node node = game.map().get_node(pos);
    if (node.name == "air") return DigResult::Dug;
    // Not loaded: nothing to dig now, and nothing to give up on for good.
    if (node.name == "ignore") return DigResult::Failed;

    const engine::NodeMeta* meta = game.map().find_meta(pos);
    const std::string owner = meta ? meta->get_string("owner") : "";
    if (!owner.empty() && owner != bot.botname) {
        o.ignorenode(bot, pos);
        return DigResult::Failed;
    }
    empty_container(o, pos);

    const std::optional<Drop> drop = o.digdrop(pos);
    game.interact().dig_node(pos);
    const bool gone = game.map().get_node(pos).name == "air";
    if (!drop) return gone ? DigResult::Dug : DigResult::Failed;
    if (!gone) {
        o.ignorenode(bot, pos);
        return DigResult::Stayed;
    }
    o.showstatus(bot, "dig " + node.name);
    o.invadd(bot, drop->name, drop->n, false);
    if (bot.on_dig) bot.on_dig(bot, pos, drop->name, drop->n);
    return DigResult::Dug;
}

bool eat(Orvik& o, Bot& bot, const std::string& item) {
    const std::optional<int> hp = bot.object.get_hp();
    if (!hp || *hp <= 0 || *hp >= bot.hp_max || !o.invadd) return false;

    std::string food;
    double value = 0;
    if (item.empty()) {
        for (const auto& [name, heals] : o.staplefood)
            if (heals > 0 && held(bot, name) > 0) {
                food = name;
                value = heals;
                break;
            }
    } else if (auto it = o.staplefood.find(item); it != o.staplefood.end()) {
        food = item;
        value = it->second;
    } else if (const engine::ItemDef* def = o.game.registry().item(item)) {
        // Only a healing amount is learnt: a harmful one would make the search for any food
        // stop at it for good.
        if (std::optional<int> heals = engine::Interact::item_eat_hp(*def); heals && *heals > 0) {
            food = item;
            value = *heals;
            o.staplefood[item] = value;
        }
    }
    const int units = food.empty() ? 0 : held(bot, food);
    // A harmful food would be eaten to the last unit (the sum never reaches hp_max).
    if (value <= 0 || units <= 0) return false;

    double sum = 0;
    int eaten = 0;
    while (*hp + sum < bot.hp_max && eaten < units) {
        sum += value;
        ++eaten;
    }
    const int now = int(std::lround(std::min(*hp + sum, double(bot.hp_max))));
    bot.object.set_hp(now);
    bot.hp = now;
    o.invadd(bot, food, -eaten, false);
    o.showhp(bot, true);
    o.showstatus(bot, "ate " + food + ", hp up " + engine::format_number(sum) + ", was " + std::to_string(*hp) +
                          ", hp now " + std::to_string(now));
    return true;
}

void spawnbones(Orvik& o, Bot& bot) {
    engine::Game& game = o.game;
    const std::optional<Vec3> at = bot.object.get_pos();
    if (!at || bot.dropbones != 1 || !o.set_bones || !o.bones) return;
    const Vec3 spot = *at + Vec3(0, 0.5, 0);
    if (!game.registry().node(kBonesNode)) {
        game.log().warning("orvik", std::string("no bones: the node ") + kBonesNode + " is not registered");
        return;
    }
    const engine::NodeDef* here = o.known_node(spot);
    if (!here || !here->buildable_to || game.protection().is_protected(spot, "")) return;
    if (!game.map().set_node(spot, engine::Node{kBonesNode})) return;
    engine::NodeMeta* meta = game.map().get_meta(spot);
    if (!meta) return;
    engine::Inventory& inv = meta->inventory();
    inv.set_size("main", kBonesSlots);
    inv.set_width("main", 8);
    meta->set_string("infotext", bot.botname + "'s bones");
    meta->set_string("formspec", kBonesForm);

    for (engine::ObjectRef obj : game.objects().get_objects_inside_radius(spot, kBonesReach)) {
        if (obj.get_entity_name() != builtin::kItemEntity) continue;
        if (obj.field("dropped_by").as_string() != bot.botname) continue;
        const std::optional<engine::ItemStack> stack = engine::ItemStack::parse(obj.field("itemstring").as_string());
        if (!stack || stack->empty()) continue;
        // A stack that fits only in part stays whole on the ground: neither lost nor doubled.
        if (!inv.room_for_item("main", *stack)) break;
        inv.add_item("main", *stack);
        obj.set_field("itemstring", "");
        obj.remove();
    }
}

}  // namespace

std::optional<Drop> Orvik::digdrop(const std::string& name) {
    const engine::NodeDef* def = game.registry().node(name);
    // The built-in placeholders are nothing one can carry.
    if (!def || def->name == "air" || def->name == "ignore") return std::nullopt;
    if (!def->drop) return Drop{def->name, 1};
    const engine::Drop& drop = *def->drop;
    if (drop.is_text) {
        if (drop.text.empty() || def->group("unbreakable") > 0) return std::nullopt;
        return parse_drop(drop.text);
    }
    if (drop.items.empty()) return Drop{def->name, 1};
    // The first entry that has no rarity or wins its roll; the table's item limit is not used.
    for (const engine::DropItem& entry : drop.items) {
        if (entry.items.empty()) continue;
        if (entry.rarity > 1 && !chance(entry.rarity)) continue;
        if (std::optional<Drop> d = parse_drop(entry.items.front())) return d;
    }
    return std::nullopt;
}

std::optional<Drop> Orvik::digdrop(Vec3 pos) { return digdrop(game.map().get_node(pos).name); }

void load_digging(engine::Game&, Orvik& o) {
    o.place = [&o](Bot& b, Vec3 pos, const std::string& node) { return place(o, b, pos, node); };
    o.dig = [&o](Bot& b, Vec3 pos) { return dig(o, b, pos); };
    o.eat = [&o](Bot& b, const std::string& item) { return eat(o, b, item); };
    o.spawnbones = [&o](Bot& b) { spawnbones(o, b); };
}

}  // namespace orvik
