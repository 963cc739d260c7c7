// Keeping company: following someone for a while, walking to someone who called or is missed,
// bringing goods to a team mate who builds, and calling the team for help.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/inventory.hpp"
#include "engine/item.hpp"
#include "engine/objects.hpp"
#include "engine/players.hpp"
#include "engine/registry.hpp"
#include "mods/orvik/files.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik {

using engine::ObjectRef;
using engine::Vec3;

namespace {

constexpr double kFollowNear = 3;
constexpr double kMeetDistance = 2;
constexpr double kComeRange = 50;
constexpr double kSeekRadius = 50;
// Taken off on each come() step, so a zeal of 3 lasts 150 steps and a zeal of 5 lasts 250.
constexpr double kZealDecay = 0.02;
constexpr double kZealNoPath = 0.01;
constexpr double kZealSeek = 3;
constexpr double kZealGoods = 5;
constexpr int kGoodsAtLeast = 10;
// Zeal is counted down in hundredths; what is left below this is rounding, not eagerness.
constexpr double kZealEps = 1e-9;

const Vec3 kUp(0, 1, 0);

void halt(Orvik& o, Bot& bot) {
    if (o.stand) o.stand(bot);
}

void idle_off(Orvik& o, Bot& bot) {
    if (o.rndwalk) o.rndwalk(bot, false);
}

// Looks at the id alone, not at valid(). A reference can therefore count as set while its position
// is gone, and folowing() uses that to clear it and halt the bot.
bool is_set(ObjectRef obj) { return obj.id() != 0; }

// An item without a registered definition is not a tool, so it counts as goods and is handed over
// with them.
bool is_tool(const Orvik& o, const std::string& item) {
    const engine::ItemDef* def = o.game.registry().item(item);
    return def && def->is_tool();
}

int count_items(const Orvik& o, const Bot& bot, bool tools_too) {
    int n = 0;
    for (const auto& [item, count] : bot.inv)
        if (tools_too || !is_tool(o, item)) n += count;
    return n;
}

// True means the step was spent on following. Each call has a one in ten chance to end it, which
// is what limits it to a while.
bool folowing(Orvik& o, Bot& bot) {
    if (!is_set(bot.folow)) return false;
    const std::optional<Vec3> q = bot.folow.get_pos();
    // The test of q must stay ahead of the distance check that dereferences it. A missing answer
    // from visiable() counts as not seen.
    if (o.chance(10) || bot.mood < 0 || !q || !o.visiable(bot, bot.folow).value_or(false) ||
        o.distance(bot, *q) >= bot.distance) {
        bot.folow = {};
        halt(o, bot);
        return false;
    }
    if (bot.falllook) {
        o.lookat(bot, *q);
        halt(o, bot);
    } else if (o.distance(bot, *q) > kFollowNear) {
        o.lookat(bot, *q);
        o.walk(bot, 1);
    }
    return true;
}

// Hands over what a spoken request promised: no more than the bot holds, and what does not fit
// into a player's pocket stays with the bot.
void give_promised(Orvik& o, Bot& bot, ObjectRef target) {
    const std::string item = bot.come_give;
    int n = bot.come_give_num;
    // The promise is cleared before any check, so it is used up even when nothing can be handed
    // over.
    bot.come_give.clear();
    bot.come_give_num = 0;
    if (!o.invadd || item.empty() || n <= 0) return;
    const auto held_it = bot.inv.find(item);
    const int held = o.invhave ? o.invhave(bot, item, n, true) : held_it == bot.inv.end() ? 0 : held_it->second;
    n = std::min(n, held);
    if (n <= 0) return;
    if (engine::Player* player = target.player()) {
        // add_item returns what did not fit. With 10 promised, 6 held and room for 4, n goes 10,
        // 6, then 4, and the bot loses just those 4.
        const engine::ItemStack left = player->inventory().add_item("main", engine::ItemStack(item, n));
        n -= left.count;
    } else if (Bot* other = Orvik::is_bot(target)) {
        o.invadd(*other, item, n, false);
    } else {
        // Other kinds of object receive nothing, and the return keeps the goods with the bot.
        return;
    }
    if (n > 0) o.invadd(bot, item, -n, true);
}

// Seeking company; false when a team mate is near enough and the step ends.
bool seek_company(Orvik& o, Bot& bot) {
    const std::optional<Vec3> p = bot.object.get_pos();
    if (!p) return false;
    // Far mates listed before a near one stay remembered as "come".
    for (ObjectRef obj : o.game.objects().get_objects_inside_radius(engine::round(*p), kSeekRadius)) {
        Bot* mate = Orvik::is_bot(obj);
        if (!mate || obj == bot.object || mate->team != bot.team) continue;
        if (o.distance(bot, obj.get_pos()) < bot.distance) {
            bot.come = {};
            bot.zeal.reset();
            return false;
        }
        o.known(bot, obj, "come");
        bot.come = obj;
        bot.zeal = kZealSeek;
    }
    return true;
}

// Walks towards bot.come and returns true when it used up the step. Whoever sets bot.come must set
// bot.zeal too: a target without zeal is dropped at the end of this function.
bool come(Orvik& o, Bot& bot) {
    if (bot.zeal && *bot.zeal > kZealEps) {
        *bot.zeal -= kZealDecay;
        if (*bot.zeal <= kZealEps) {
            // Clearing the target along with the zeal makes the check further down return false,
            // which leaves the step to other behaviour.
            bot.zeal.reset();
            bot.come = {};
        }
    } else if (bot.coming == 1 && !bot.come.valid() && o.chance(40)) {
        if (!seek_company(o, bot)) return false;
    }

    if (bot.coming != 1 || !bot.come.valid()) return false;
    ObjectRef target = bot.come;
    const std::optional<Vec3> here = bot.object.get_pos(), there = target.get_pos();
    if (!here || !there) return false;
    const Vec3 p = engine::round(*here), t = engine::round(*there);
    const double d = o.distance(p, t);
    const bool sight = o.visiable(bot, target).value_or(false);

    if (!bot.path.empty()) {
        // The target was seen close by while on a path. If that happened at pathn 5, pathwait is
        // 7, and once pathn reaches 7 the path is left and the direct approach below takes over in
        // the same step.
        if (bot.pathwait && bot.pathn >= *bot.pathwait) {
            if (o.exitpath) o.exitpath(bot);
            bot.pathwait.reset();
        } else {
            if (sight && d < bot.arm * 2 && !bot.pathwait) bot.pathwait = bot.pathn + 2;
            o.path(bot);
            return true;
        }
    } else if (!bot.done.empty()) {
        // need_helper() reads "come" in done as proof of arrival, so an older mark must not
        // survive into a new walk.
        bot.done.clear();
    }

    const double zeal = bot.zeal.value_or(0);
    if (d < kComeRange && zeal > kZealEps) {
        if (sight) {
            idle_off(o, bot);
            if (d > kMeetDistance) {
                o.lookat(bot, t);
                o.walk(bot, 1);
                return true;
            }
            halt(o, bot);
            o.lookat(bot, t);
            if (!bot.come_give.empty()) give_promised(o, bot, target);
            if (bot.on_meet) bot.on_meet(bot, zeal);
            // The on_meet callback may have removed the bot, so this is checked before more work
            // is done on it.
            if (!bot.object.valid()) return true;
            o.known(bot, target, "");
            bot.come = {};
            bot.zeal.reset();
            if (o.searchobjects) o.searchobjects(bot);
            // Tells need_helper() that the target was reached. bot.come is already empty by then,
            // so this mark is the only sign of success left.
            bot.done = "come";
            return true;
        }
        Vec3 from = p - kUp, to = t;
        std::optional<Path> way = o.creatpath(bot, from, to, d);
        if (!bot.object.valid()) return true;
        if (way) {
            idle_off(o, bot);
            bot.path = std::move(*way);
            bot.pathn = 1;
            bot.path_owner = "come";
            bot.arrived.clear();
            o.path(bot);
            return true;
        }
        // Comes on top of the countdown at the start of the step. Without a path each step costs
        // 0.03, so a zeal of 3 lasts about 100 steps instead of 150.
        bot.zeal = zeal - kZealNoPath;
        o.idle_act(bot);
        return true;
    }
    // Reached when the target is 50 or more away or no zeal is left. Zero acts like an unset zeal
    // on the next call.
    bot.zeal = 0;
    idle_off(o, bot);
    bot.come = {};
    return true;
}

// Works in two stages over many steps: the lower half picks a mate and sets it as the target of
// come(), and the upper half delivers once come() reports arrival.
bool need_helper(Orvik& o, Bot& bot) {
    if (bot.mood > 0 && is_set(bot.help_need)) {
        ObjectRef receiver = bot.help_need;
        if (bot.done != "come") {
            // The walk to the receiver was given up or replaced: left set, the bot would never
            // offer its goods again.
            if (bot.come != receiver) bot.help_need = {};
            return false;
        }
        bot.done.clear();
        Bot* other = Orvik::is_bot(receiver);
        if (!other || Orvik::gethp(receiver) <= 0) {
            bot.help_need = {};
            return false;
        }
        if (o.invadd) {
            // A copy, because invadd on the bot changes the inventory this loop would otherwise be
            // walking through.
            const std::vector<std::pair<std::string, int>> goods(bot.inv.begin(), bot.inv.end());
            for (const auto& [item, count] : goods) {
                if (is_tool(o, item)) continue;
                o.invadd(*other, item, count, false);
                o.invadd(bot, item, -count, true);
            }
        }
        o.known(bot, receiver, "member");
        bot.help_need = {};
        return true;
    }
    if (bot.work_helper == 0 || bot.coming != 1 || bot.building != 1 || !o.chance(50)) return false;
    if (!o.max(bot, true)) return false;
    // The bot's own tools are left out since they are never handed over, while a mate's count
    // includes them.
    const int own = count_items(o, bot, false);
    if (own < kGoodsAtLeast) return false;
    ObjectRef chosen;
    int most = 0;
    for (ObjectRef obj : o.active) {
        Bot* other = Orvik::is_bot(obj);
        if (!other || !other->need || other->building != 1 || other->team != bot.team || obj == bot.object) continue;
        if (!(o.distance(bot, obj.get_pos()) < bot.distance * 3)) continue;
        const int n = count_items(o, *other, true);
        if (!chosen || n > most) {
            chosen = obj;
            most = n;
        }
    }
    // Goods go only to a mate who holds more than the bot can give. With 12 of its own and mates
    // holding 8 and 20, the second is chosen; if the best held 12, nobody would be.
    if (!chosen || most <= own) return false;
    bot.help_need = chosen;
    bot.come = chosen;
    bot.zeal = kZealGoods;
    return true;
}

// A leader calls from all active bots at any distance; others call only those in range and in
// sight. True means the call was made, even if nobody answered to the conditions.
bool searchhelp(Orvik& o, Bot& bot) {
    if (bot.coming != 1) return false;
    const bool leader = bot.leader == 1;
    std::vector<ObjectRef> candidates;
    if (leader) {
        // Copied, so the loop does not depend on o.active staying unchanged while mates are
        // called.
        candidates = o.active;
    } else if (const std::optional<Vec3> p = bot.object.get_pos()) {
        candidates = o.game.objects().get_objects_inside_radius(*p, bot.distance);
    }
    // The enemy is read now: a called bot may change the caller's fight while answering.
    const ObjectRef enemy = bot.fight;
    for (ObjectRef obj : candidates) {
        if (obj == bot.object || !obj.valid()) continue;
        Bot* mate = Orvik::is_bot(obj);
        if (!mate && !obj.is_player()) continue;
        // Someone without a team counts as team "", and so matches only a bot whose team is also
        // empty.
        if (o.team(obj).value_or("") != bot.team) continue;
        if (!leader && !o.visiable(bot, obj).value_or(false)) continue;
        const std::string relation = o.getknown(bot, obj);
        if (relation == "fight" || relation == "fly") continue;
        if (mate) {
            const std::string text = mate->botname + " come";
            o.msg[mate->botname] = Message{bot.botname, text};
            if (o.say) o.say(bot, text);
        } else if (o.say) {
            o.say(bot, obj.get_player_name() + " come");
        }
        // Speaking may have led to the bot's removal, so the loop ends before using it again.
        if (!bot.object.valid()) return true;
        // A leader that has no enemy (it has just run away) leaves its mates' own fights alone.
        if (leader && mate && enemy.valid() && Orvik::is_bot(obj)) {
            o.known(*mate, enemy, "fight");
            mate->fight = enemy;
            mate->temper += 2;
        }
        // After each call a bot that is not a leader has a one in three chance to stop, so it
        // seldom calls everyone nearby.
        if (!leader && o.chance(3)) break;
    }
    return true;
}

}  // namespace

// The hooks keep a reference to o, so it must stay at the same address for as long as they can be
// called.
void load_company(engine::Game&, Orvik& o) {
    o.folowing = [&o](Bot& b) { return folowing(o, b); };
    o.come = [&o](Bot& b) { return come(o, b); };
    o.need_helper = [&o](Bot& b) { return need_helper(o, b); };
    o.searchhelp = [&o](Bot& b) { return searchhelp(o, b); };
}

}  // namespace orvik
