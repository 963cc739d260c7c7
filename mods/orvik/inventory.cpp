// The bots' item counts, their needs and how dropped items come and go: adding and taking items,
// recording and settling needs, dropping stacks into the world and picking them up again.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builtin/game/item_entity.hpp"
#include "engine/effects.hpp"
#include "engine/item.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/players.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "engine/value.hpp"
#include "mods/orvik/files.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik {

namespace {

using engine::ObjectRef;
using engine::Vec3;

// Keeps each bot's belongings as plain counts by item name in bot.inv, beside a map of what it
// still needs in bot.need. newneed records a need, invadd counts it down as items come and go, and
// haveneed strikes off what is held and tries to craft the rest. spawnpickup and invdropall turn
// counts into dropped items marked with the bot's name, and pickup turns them back into counts.
// The methods mostly reach each other through the hooks in Orvik, tested before use, so a hook
// that has been replaced takes effect here too.
bool has_needs(const Bot& bot) { return bot.need && !bot.need->empty(); }

// An emptied need map goes, so that "no needs" has one form.
void tidy_needs(Bot& bot) {
    if (bot.need && bot.need->empty()) bot.need.reset();
}

// Full stacks while more than a full stack remains, then the rest.
template <class Fn>
void for_each_stack(int count, int max, Fn&& fn) {
    // A count of 250 with a max of 99 gives 99, 99 and 52; a count of exactly 99 gives one call.
    // Zero or less gives none. max must be at least 1, or the loop would not end, and getmaxstack
    // sees to that.
    for (; count > max; count -= max) fn(max);
    if (count > 0) fn(count);
}

// Huge counts saturate rather than wrap round and vanish.
int clamp_count(long long n) {
    // The sum has to be made in long long by the caller; added as int it would overflow before it
    // got here.
    return int(std::clamp<long long>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool is_group(std::string_view item) { return item.starts_with("group:"); }

bool is_dropped_item(ObjectRef obj) { return obj.get_entity_name() == builtin::kItemEntity; }

// The bot's bare-hand punch; a dropped item punched by anything without an inventory vanishes.
void punch_away(ObjectRef item, const Bot& bot) {
    engine::ToolCapabilities caps;
    // Converting a double outside the range of int is undefined, so the damage is clamped first,
    // and an infinite or NaN value counts as 0.
    caps.damage_groups["fleshy"] = std::isfinite(bot.dmg) ? int(std::clamp(bot.dmg, -1e9, 1e9)) : 0;
    item.punch(bot.object, 1, caps);
}

// Substitutions of asked items: what is recorded, searched and of which type ("" keeps it).
struct NeedRow {
    // Asking for "default:stone", for example, records a need for "default:cobble", to be searched
    // as "group:stone" with type "node". An empty optional leaves the caller's value alone.
    const char* asked;
    const char* item;  // "" the same
    std::optional<const char*> search, type;
};
const NeedRow kNeedRows[] = {
    {"default:chest", "", "default:chest", "node"},
    {"default:chest_locked", "", "default:chest_locked", "node"},
    {"default:glass", "", "group:sand", "node"},
    {"default:wood", "", "group:tree", "node"},
    {"default:stone", "default:cobble", "group:stone", "node"},
    {"default:bush_stem", "default:wood", "group:tree", "node"},
    {"default:acacia_bush_stem", "default:wood", "group:tree", "node"},
    {"default:iron_lump", "default:steel_ingot", {}, {}},
    {"default:copper_lump", "default:copper_ingot", {}, {}},
    {"default:gold_lump", "default:gold_ingot", {}, {}},
    {"default:leaves", "", "group:leaves", {}},
    {"default:dirt", "", "group:soil", {}},
};

// Holds no bot state of its own: everything is in the Bot passed in, so one object serves all
// bots.
class Inventory {
public:
    Inventory(engine::Game& game, Orvik& o) : game_(game), o_(o) {}

    bool invadd(Bot& bot, const std::string& item, int count, bool quiet) {
        if (item.empty() || item == "air" || count == 0) return true;
        if (count > 1) bot.mood += 1;
        if (auto it = bot.inv.find(item); it != bot.inv.end()) {
            it->second = clamp_count(static_cast<long long>(it->second) + count);
            bot.lastitem_name = item;
            bot.lastitem_count = it->second;
        } else {
            // Taking an item that is not held puts a negative count here for a moment; the check
            // that follows removes it again.
            bot.inv[item] = count;
        }
        // An entry stays only while its count is above zero, so finding a name in bot.inv means
        // that the bot has some. The eat hook is called when some is left, after taking as well as
        // after adding.
        if (auto it = bot.inv.find(item); it != bot.inv.end() && it->second <= 0)
            bot.inv.erase(it);
        else if (o_.eat)
            o_.eat(bot, item);

        // Taking away counts towards a need as adding does.
        if (bot.need) {
            if (auto it = bot.need->find(item); it != bot.need->end()) {
                // A need for 5 falls to 2 when 3 arrive and is struck off when 2 more do. llabs
                // works on the widened value, so even the lowest int has a positive counterpart.
                it->second.num = clamp_count(static_cast<long long>(it->second.num) - std::llabs(count));
                if (it->second.num <= 0) bot.need->erase(it);
            }
            tidy_needs(bot);
        }

        // An arriving weapon raises the hand damage; a usable item becomes the bot's one tool.
        const engine::ItemDef* def = game_.registry().item(item);
        // A bot that already has a tool skips all of this, its hand damage included.
        if (count > 0 && bot.tools.empty() && def &&
            (def->type == engine::ItemType::Tool || def->type == engine::ItemType::Craft)) {
            // An item with tool capabilities can only raise dmg, never lower it, and does not
            // become the tool even if it also has on_use.
            if (def->tool_capabilities) {
                const auto& groups = def->tool_capabilities->damage_groups;
                if (auto f = groups.find("fleshy"); f != groups.end() && f->second > bot.dmg) bot.dmg = f->second;
            } else if (def->on_use) {
                bot.tools = {item};
                bot.tool_near = 1;
                bot.savetool = 1;
            }
        }

        if (o_.armor_item) o_.armor_item(bot, item);
        if (o_.glimbarr && !quiet) o_.glimbarr(bot, item);
        if (o_.crafttools) o_.crafttools(bot, item);
        // This can start crafting, which adds and takes items in turn, so it runs only after the
        // counts and needs are settled. Passing quiet changes the counts without setting that off.
        if (has_needs(bot) && !quiet && o_.haveneed) o_.haveneed(bot, true);
        return true;
    }

    int invhave(Bot& bot, const std::string& asked, int count, bool want_number) {
        if (bot.creative == 1) {
            // A creative bot has whatever is asked: the number returned is the one requested, and
            // a yes-or-no question also wipes its needs.
            if (want_number) return count;
            bot.need.reset();
            return 1;
        }
        std::string item = asked;
        // Counts are kept under item names, so a group finds nothing in the lookup below unless
        // crafttoneed names a member of it to look for instead.
        if (has_needs(bot) && bot.crafting == 1 && is_group(item) && o_.crafttoneed) {
            if (std::optional<std::string> member = o_.crafttoneed(bot, item, true, count); member && !member->empty())
                item = *member;
        }
        auto it = bot.inv.find(item);
        const int held = it == bot.inv.end() ? 0 : it->second;
        if (want_number) return held;
        // With 3 held, asking for 3 gives 1 and asking for 4 gives 0. Asking for 0 of an item that
        // is not held gives 0 too.
        return held > 0 && count <= held ? 1 : 0;
    }

    bool newneed(Bot& bot, const std::string& asked, int count, const std::string& asked_search,
                 const std::string& asked_type) {
        if (bot.creative == 1) return false;
        if (asked.empty()) {
            game_.log().warning("orvik", "newneed: no item named; nothing recorded for " + bot.botname);
            return false;
        }
        if (count < 1) count = 1;
        if (bot.ignore_item.contains(asked)) return false;
        if (bot.need) {
            // Asking again with the same search leaves the need as it is, so a count already
            // worked down does not jump back up. A different search replaces the record.
            if (auto it = bot.need->find(asked); it != bot.need->end() && it->second.search == asked_search)
                return false;
        }
        if (o_.invhave && o_.invhave(bot, asked, count, false)) return false;

        std::string item = asked, search = asked_search, type = asked_type;
        if (type.empty()) type = game_.registry().node(item) ? "node" : "item";
        // Air counts as accepted, but nothing is recorded for it.
        if (item == "air") return true;
        // The loop runs on after a match with the new name. As the rows stand, no replacement is
        // asked for in a later row, so one substitution at most is made; a new row has to keep to
        // that.
        for (const NeedRow& row : kNeedRows) {
            if (item != row.asked) continue;
            if (*row.item) item = row.item;
            if (row.search) search = *row.search;
            if (row.type) type = *row.type;
        }

        if (!bot.need) bot.need.emplace();
        (*bot.need)[item] = Need{.num = count, .item = item, .search = search, .type = type};
        // A search is started only when the bot has no mining job; one already under way keeps its
        // state.
        if (!bot.mine.truthy()) {
            engine::TablePtr mine = engine::Table::make();
            mine->set("status", "search");
            bot.mine = mine;
            o_.showstatus(bot, "mine");
        }
        return true;
    }

    bool haveneed(Bot& bot, bool try_craft) {
        if (bot.creative == 1) return false;
        tidy_needs(bot);
        if (!bot.need) return false;
        // Crafting adds and takes items, which changes the needs: visit a copy of the names.
        std::vector<std::string> names;
        for (const auto& [name, rec] : *bot.need) names.push_back(name);
        for (const std::string& name : names) {
            if (!bot.need) break;
            auto it = bot.need->find(name);
            if (it == bot.need->end()) continue;
            // A copy, because the calls below can erase the record from the map.
            const Need rec = it->second;
            // One need is settled per call: the first one met is struck off and the method
            // returns, saying whether others remain. Later calls deal with those.
            if (o_.invhave && o_.invhave(bot, rec.item, rec.num, false)) {
                // The hook can drop the whole map, as invhave does for a creative bot, so the
                // optional is tested before it is used again.
                if (!bot.need) break;
                bot.need->erase(name);
                tidy_needs(bot);
                return bot.need.has_value();
            }
            if (try_craft && bot.crafting == 1 && o_.crafting) o_.crafting(bot, rec.item, 1, rec.num);
        }
        tidy_needs(bot);
        return bot.need.has_value();
    }

    void spawnpickup(Vec3 pos, const std::string& item, int count, Bot* bot) {
        const engine::ItemDef* def = item.empty() || item == "air" ? nullptr : game_.registry().item(item);
        if (!def || def->type == engine::ItemType::None) return;
        // A count of zero is read as one item, while a negative count is refused below.
        if (count == 0) count = 1;
        if (count < 0) {
            game_.log().warning("orvik", "spawnpickup: refused a count of " + std::to_string(count) + " " + item);
            return;
        }
        // A dropped item holds one stack at most; more is dropped as several, so nothing is lost.
        for_each_stack(count, o_.getmaxstack(item), [&](int n) { drop_one(pos, item, n, bot); });
    }

    bool invdropall(Bot& bot) {
        o_.showstatus(bot, "drop all items");
        const std::optional<Vec3> pos = bot.object.get_pos();
        // Without a place to drop at, the items stay with the bot.
        if (!pos) return true;
        // The items are taken out of the bot before any is dropped, so calls made on the way
        // cannot drop them twice or disturb the loop. The clear is needed because a moved-from map
        // is not certain to be empty.
        const std::map<std::string, int> items = std::move(bot.inv);
        bot.inv.clear();
        for (const auto& entry : items) {
            const std::string& item = entry.first;
            for_each_stack(entry.second, o_.getmaxstack(item), [&](int n) {
                if (o_.spawnpickup) o_.spawnpickup(*pos, item, n, &bot);
            });
        }
        return true;
    }

    bool pickup(Bot& bot, bool forced) {
        if (bot.pickuping != 1) return false;
        // Unless it is forced or already on its way to an item, the bot goes on only with a draw
        // of 0 or 1 out of 0 to 5, about one call in three.
        if (!bot.pickupgoto && !forced && o_.random(0, 5) > 1) return false;
        bot.pickupgoto = false;
        const std::optional<Vec3> pos = bot.object.get_pos();
        if (!pos) return false;
        bool acted = false;

        if (bot.isrnd && !forced) {
            for (ObjectRef obj : game_.objects().get_objects_inside_radius(*pos - Vec3(0, 1, 0), bot.distance)) {
                // visiable returns an optional, and comparing it with true treats an unknown
                // answer as not visible.
                if (!is_dropped_item(obj) || o_.visiable(bot, obj) != true) continue;
                const std::optional<Vec3> at = obj.get_pos();
                if (at) o_.lookat(bot, *at);
                o_.walk(bot);
                // The flag spares the next call the draw above, so the bot keeps after the item.
                bot.pickupgoto = true;
                o_.showstatus(bot, "goto item");
                o_.showpath(at, 3);
                acted = true;
                break;
            }
        }

        for (ObjectRef obj : game_.objects().get_objects_inside_radius(*pos, bot.arm)) {
            // The list was made before the loop, and picking up one item can set off calls that
            // remove another, so each is checked when its turn comes.
            if (!obj.valid() || !is_dropped_item(obj)) continue;
            // Wear and metadata do not survive in a count inventory.
            const engine::ItemStack stack(obj.field("itemstring").as_string());
            // An item whose stack is empty has nothing to add, so it is only cleared away, and the
            // pickup ends there.
            if (stack.empty()) {
                obj.set_hp(0);
                punch_away(obj, bot);
                return true;
            }
            const engine::Value by = obj.field("dropped_by");
            // Thanks come before invadd, which counts the need down and may strike it off;
            // afterwards the item would no longer look needed.
            if (by.is_string() && bot.need && bot.need->contains(stack.name)) thank(bot, *by.string());
            if (!bot.object.valid()) return true;
            if (o_.invadd) o_.invadd(bot, stack.name, stack.count, false);
            // The hooks that invadd runs may have removed the bot, and the punch below needs it as
            // the puncher.
            if (!bot.object.valid()) return true;
            punch_away(obj, bot);
            bot.pickupgoto = false;
            o_.showstatus(bot, "picked up " + stack.name);
            acted = true;
        }
        return acted;
    }

private:
    void drop_one(Vec3 pos, const std::string& item, int count, Bot* bot) {
        ObjectRef obj = game_.objects().add_item(pos, engine::ItemStack(item, count));
        if (!obj.valid()) return;
        if (bot) obj.set_field("dropped_by", bot->botname);
        obj.set_velocity(Vec3(o_.random(-1, 1), 5, o_.random(-1, 1)));
        // The item gets three seconds to land. It may be gone by then, in which case burn_if_hot
        // finds no position and does nothing.
        game_.scheduler().after(3, [this, obj] { burn_if_hot(obj); });
    }

    // Items that land in fire or lava go up in smoke.
    void burn_if_hot(ObjectRef obj) {
        const std::optional<Vec3> pos = obj.get_pos();
        if (!pos) return;
        const engine::NodeDef* def = game_.registry().node(game_.map().get_node(*pos).name);
        if (!def || !(def->damage_per_second > 0 || def->group("igniter") > 0 || def->group("lava") > 0)) return;
        // The item punches itself and, having no inventory, vanishes. Its position was read
        // beforehand, as the smoke still needs it.
        obj.punch(obj, 1, engine::ToolCapabilities{});
        engine::ParticleSpawnerDef smoke;
        smoke.amount = 1;
        smoke.time = 0.2;
        smoke.minpos = *pos - Vec3(1, 0, 1);
        smoke.maxpos = *pos + Vec3(1, 0, 1);
        // One draw serves as both the least and the greatest speed, so the smoke rises straight up
        // at that speed.
        const double up = o_.random(3, 6);
        smoke.minvel = Vec3(0, up, 0);
        smoke.maxvel = Vec3(0, up, 0);
        smoke.minacc = Vec3(0, 0, 0);
        smoke.maxacc = Vec3(0, 2, 0);
        smoke.minexptime = 1;
        smoke.maxexptime = 3;
        smoke.minsize = 3;
        smoke.maxsize = 8;
        smoke.collisiondetection = true;
        smoke.texture = "default_item_smoke.png";
        game_.effects().add_particlespawner(smoke);
    }

    // A needed item handed over by someone else: a player becomes a friend, an enemy who gives
    // it is forgiven. The bot's own drops are no gift.
    void thank(Bot& bot, const std::string& dropper) {
        if (dropper.empty()) return;
        // A bot that is fighting or fleeing makes no new friend. A dropper that is not a player is
        // not found by name, so the bot's own drops and those of other bots stop here.
        if (!bot.fight.valid() && !bot.fly.valid()) {
            if (ObjectRef player = game_.players().get_player_by_name(dropper); player.valid()) {
                o_.known(bot, player, "member");
                if (o_.sayrnd) o_.sayrnd(bot, "thanks", dropper, false);
            }
        }
        // Whoever dropped it, a needed item ends the quarrel with the one it fights.
        if (bot.fight.valid() && o_.getknown(bot, bot.fight) == "fight") {
            o_.known(bot, bot.fight, "");
            if (o_.sayrnd) o_.sayrnd(bot, "thanks", dropper, false);
        }
    }

    engine::Game& game_;
    Orvik& o_;
};

}  // namespace

int Orvik::getmaxstack(const std::string& item) const {
    const engine::ItemDef* def = item.empty() ? nullptr : game.registry().item(item);
    if (!def) return 1;
    // Unknown items and limits below 1 count as 1, which keeps for_each_stack from looping without
    // end.
    return def->stack_max < 1 ? 1 : def->stack_max;
}

void load_inventory(engine::Game& game, Orvik& o) {
    // Each hook holds a share of this object, so it lives as long as any of them does. The timer
    // set in drop_one keeps only a plain pointer to it and relies on that.
    auto inv = std::make_shared<Inventory>(game, o);
    o.invadd = [inv](Bot& b, const std::string& item, int count, bool quiet) {
        // A copy: callers pass names held in the inventory this changes (an emptied entry goes).
        const std::string name = item;
        return inv->invadd(b, name, count, quiet);
    };
    o.invhave = [inv](Bot& b, const std::string& item, int count, bool want_number) {
        return inv->invhave(b, item, count, want_number);
    };
    o.newneed = [inv](Bot& b, const std::string& item, int count, const std::string& search,
                      const std::string& type) { return inv->newneed(b, item, count, search, type); };
    o.haveneed = [inv](Bot& b, bool try_craft) { return inv->haveneed(b, try_craft); };
    o.spawnpickup = [inv](Vec3 pos, const std::string& item, int count, Bot* bot) {
        inv->spawnpickup(pos, item, count, bot);
    };
    o.invdropall = [inv](Bot& b) { return inv->invdropall(b); };
    o.pickup = [inv](Bot& b, bool forced) { return inv->pickup(b, forced); };
}

}  // namespace orvik
