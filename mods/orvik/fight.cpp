// Fighting: anger cooling, chasing, close combat with its punch odds, dodges and pits, tool use,
// calling for help and running away when badly hurt; and the bots' own punch.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "builtin/game/item_entity.hpp"
#include "engine/log.hpp"
#include "engine/objects.hpp"
#include "engine/players.hpp"
#include "engine/value.hpp"
#include "engine/vec.hpp"
#include "mods/orvik/files.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik {

// Turns a damage number into punch capabilities: rounded and stored as a whole "fleshy" value, so
// a negative damage stays negative.
engine::ToolCapabilities Orvik::hit_caps(double damage) {
    engine::ToolCapabilities caps;
    caps.full_punch_interval = 1;
    // NaN has to go before the clamp, which would pass it through, and converting it to int is
    // undefined. The 1e9 bounds keep the result within a 32-bit int.
    if (std::isnan(damage)) damage = 0;
    caps.damage_groups["fleshy"] = int(std::clamp(engine::round_coord(damage), -1e9, 1e9));
    return caps;
}

// True means the punch was dealt, not that either side survived it. A dropped item is removed
// instead of hit, even when the puncher is no longer valid, and counts as no punch.
bool Orvik::punch_by(engine::ObjectRef puncher, engine::ObjectRef obj, double damage) {
    if (!obj.valid()) return false;
    if (obj.get_entity_name() == builtin::kItemEntity) {
        obj.remove();
        return false;
    }
    if (!puncher.valid()) return false;
    if (std::isnan(damage)) game.log().warning("orvik", "a punch with a damage that is not a number hits with 0");
    engine::Objects::CallbackScope scope(game.objects());
    obj.punch(puncher, 1, hit_caps(damage));
    return true;
}

using engine::ObjectRef;
using engine::Vec3;

namespace {

constexpr const char* kChaseWalk = "fight";
// Taken off on each call of fight while temper is above 0: the temper of 5 that a fleeing bot
// turns round with lasts about 250 calls if nothing else changes it.
constexpr double kCooling = 0.02;
constexpr double kCloseCombatTime = 0.2;
constexpr double kDodgeJump = 5.2;

int health(const Bot& bot) { return bot.object.get_hp().value_or(0); }

void idle(Orvik& o, Bot& bot, bool on) {
    if (o.rndwalk) o.rndwalk(bot, on);
}

// Tells whether the bot itself is alive after a dealt punch. The target can be the bot, as when a
// gift hurts it.
bool punch(Orvik& o, Bot& bot, ObjectRef obj, double damage) {
    if (!o.punch_by(bot.object, obj, damage)) return false;
    return bot.object.valid() && health(bot) > 0;
}

void end_fight(Bot& bot) {
    bot.temper = 0;
    bot.fight = {};
    bot.backup = 0;
    bot.seen = false;
    bot.time = bot.otime;
}

bool run_away(Orvik& o, Bot& bot, ObjectRef enemy) {
    bot.time = bot.otime;
    o.known(bot, enemy, "fly");
    bot.fly = enemy;
    // Cleared before fly runs, because fly may turn the bot on its pursuer at once and set a new
    // target, which must survive.
    bot.fight = {};
    // Below 0 so that fly runs, yet above the -1.2 at which it counts as cornered.
    bot.temper = -0.3;
    bot.fight_hp.reset();
    if (o.fly) o.fly(bot);
    if (!bot.object.valid()) return true;
    if (o.searchhelp) {
        // A leader sends its team against its own enemy: the one it runs from, not nobody.
        const ObjectRef after = bot.fight;
        if (bot.leader == 1) bot.fight = enemy;
        o.searchhelp(bot);
        if (bot.leader == 1) bot.fight = after;
    }
    return true;
}

// A pit under the target: the node two below it, when that one holds and the one under it is open.
void dig_pit(Orvik& o, Bot& bot, Vec3 target) {
    if (!o.dig) return;
    const Vec3 upper = target - Vec3(0, 2, 0), lower = target - Vec3(0, 3, 0);
    const engine::NodeDef* u = o.known_node(upper);
    const engine::NodeDef* l = o.known_node(lower);
    // With the target's node at y 10, the node at 8 is dug if it is walkable and the one at 7 is
    // not. Unknown nodes give null and leave the ground alone.
    if (u && l && u->walkable && !l->walkable) o.dig(bot, upper);
}

// One step within reach: a punch or tool use if the roll succeeds, else a dodge or just a status
// text. The callbacks can remove the bot, hence the validity checks after them.
bool close_combat(Orvik& o, Bot& bot, ObjectRef enemy, Vec3 there, Vec3 target_node) {
    bot.time = kCloseCombatTime;
    if (o.stand) o.stand(bot);
    o.lookat(bot, there);
    if (bot.on_fighting) bot.on_fighting(bot, enemy);
    if (!bot.object.valid()) return true;
    // floor(6 - temper): the angrier, the surer the punch.
    if (o.chance(6 - bot.temper)) {
        if (bot.on_punching) bot.on_punching(bot, enemy);
        if (!bot.object.valid()) return true;
        // The name is taken now: a target killed by the punch may be gone and nameless after it.
        const std::string name = Orvik::object_name(enemy);
        if (bot.tool_near == 1 && o.use && o.chance(bot.tool_chance)) {
            o.use(bot);
        } else {
            if (o.anim) o.anim(bot, "mine");
            o.showstatus(bot, "attack", 1);
            punch(o, bot, enemy, bot.dmg);
        }
        if (!bot.object.valid()) return true;
        if (Orvik::gethp(enemy) <= 0) {
            if (!name.empty()) bot.known.erase(name);
            bot.fight = {};
            bot.fight_hp.reset();
            bot.backup = 0;
            bot.time = bot.otime;
            if (o.stand) o.stand(bot);
            if (o.sayrnd) o.sayrnd(bot, "got you", "", false);
        } else if (bot.backup == 0) {
            // Help is called after the first blow the target survives. The flag returns to 0 when
            // the target dies, the anger cools or the chase is given up.
            bot.backup = 1;
            if (o.searchhelp) o.searchhelp(bot);
        }
        return true;
    }
    if (bot.smartfight == 1 && bot.temper > 1) {
        double yaw0 = bot.object.get_yaw().value_or(0);
        if (!std::isfinite(yaw0)) yaw0 = 0;
        o.lookat(bot, there);
        // Swerves off the line to the enemy: a yaw of 2 gives a heading between 1 and 3, a yaw of
        // 0 gives no swerve.
        o.lookat(bot, double(o.random(yaw0 * 0.5, yaw0 * 1.5)));
        o.walk(bot, 2);
        const double vy = bot.object.get_velocity().value_or(Vec3{}).y;
        // Jumps only with no vertical speed, so not in mid-rise or fall. The pit has its own roll,
        // also reached when the first succeeded but the bot was moving vertically.
        if (o.chance(3) && vy == 0)
            bot.object.set_velocity({4 * bot.move.x, kDodgeJump, 4 * bot.move.z});
        else if (o.chance(3))
            dig_pit(o, bot, target_node);
        return true;
    }
    o.showstatus(bot, "punch " + engine::format_number(bot.temper), 1);
    return true;
}

// One fight step: cool down, drop a lost target, flee if badly hurt, follow a planned path, then
// chase, strike or plan a new path. False means there was nothing to fight with or against;
// cooling happens even then.
bool fight(Orvik& o, Bot& bot) {
    if (bot.temper > 0) {
        bot.temper -= kCooling;
        if (bot.temper <= 0 || Orvik::gethp(bot.fight) <= 0) end_fight(bot);
    }
    if (!bot.fight.valid()) {
        // A target that is gone never comes back (a reloaded object is another one).
        bot.fight = {};
        return false;
    }
    if (bot.fighting != 1) return false;
    const ObjectRef enemy = bot.fight;
    // Fixed at the first step of a fight as the flight threshold: starting at 15 health gives 7.5,
    // so the bot flees at 7 but not at 8.
    if (!bot.fight_hp) bot.fight_hp = health(bot) / 2.0;

    const std::optional<Vec3> here = bot.object.get_pos();
    const std::optional<Vec3> at = enemy.get_pos();
    if (!here || !at) return false;
    const Vec3 me = engine::round(*here);
    const Vec3 target_node = engine::round(*at);
    const double d = o.distance(bot, target_node);
    const bool sight = o.visiable(bot, enemy).value_or(false);
    const double falling = enemy.get_velocity().value_or(Vec3{}).y;

    // Tested before the path is followed, so a hurt bot breaks off in mid-walk too.
    if (bot.escape == 1 && health(bot) < *bot.fight_hp) return run_away(o, bot, enemy);

    if (!bot.path.empty()) {
        if (bot.pathwait && bot.pathn >= *bot.pathwait) {
            if (o.exitpath) o.exitpath(bot);
            bot.pathwait.reset();
        } else {
            // On seeing the target within twice its reach, the bot still walks on a little: at
            // point 4 the limit becomes 6, and on reaching it the path is dropped and the direct
            // approach takes over.
            if (sight && d < 2 * bot.arm && !bot.pathwait) bot.pathwait = bot.pathn + 2;
            o.path(bot);
            return true;
        }
    }
    if (!bot.done.empty()) bot.done.clear();
    bot.time = bot.otime;

    // Negated as a whole so that a NaN distance or temper also ends the chase.
    if (!(d < bot.distance && bot.temper > 0)) {
        bot.temper = 0;
        idle(o, bot, false);
        bot.time = bot.otime;
        bot.fight = {};
        bot.backup = 0;
        return true;
    }
    if (bot.on_detecting_enemy) bot.on_detecting_enemy(bot);
    if (!bot.object.valid() || !enemy.valid()) return true;
    // The first sighting needs the target in the field of view; after that a clear line of sight
    // is enough, until it is lost.
    if ((bot.seen && sight) || o.viewfield(bot, enemy)) {
        bot.seen = true;
        idle(o, bot, false);
        // A target falling at a speed of 2 or more is not walked after; it goes to close combat
        // even beyond arm's reach.
        if (d > bot.arm && falling > -2) {
            o.lookat(bot, *at);
            o.walk(bot, 2);
            if (bot.tool_see == 1 && o.use && o.chance(bot.tool_chance)) o.use(bot);
            if (bot.object.valid() && o.chance(100) && o.sayrnd) o.sayrnd(bot, "come here", "", false);
            return true;
        }
        return close_combat(o, bot, enemy, *at, target_node);
    }
    bot.seen = false;
    Vec3 from = me - Vec3(0, 1, 0), to = target_node;
    std::optional<Path> way = o.creatpath(bot, from, to, d);
    if (!bot.object.valid()) return true;
    if (way && !way->empty()) {
        idle(o, bot, false);
        bot.path = std::move(*way);
        // Path points count from 1: the walker reads path[pathn - 1].
        bot.pathn = 1;
        // The index of an earlier path means nothing on this one.
        bot.pathwait.reset();
        bot.path_owner = kChaseWalk;
        bot.arrived.clear();
        o.path(bot);
        o.showstatus(bot, "path", 3);
    } else {
        // Without a path the bot wanders but keeps its target, so later steps try again until the
        // anger cools or the target is out of range.
        idle(o, bot, true);
    }
    return true;
}

}  // namespace

// The stored functions hold o by reference, so it must outlive them.
void load_fight(engine::Game& game, Orvik& o) {
    o.fight = [&o](Bot& b) { return fight(o, b); };
    o.punch = [&o](Bot& b, ObjectRef obj, double damage) { return punch(o, b, obj, damage); };
}

}  // namespace orvik
