// Fleeing: a frightened bot turns its back on its pursuer and runs, hides to a side out of the
// pursuer's sight, climbs over walls, cries for help, calms down, and turns on the pursuer when
// cornered or healed.
#include <cmath>
#include <optional>
#include <string>

#include "engine/map.hpp"
#include "engine/registry.hpp"
#include "engine/value.hpp"
#include "engine/vec.hpp"
#include "mods/orvik/files.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik {

using engine::ObjectRef;
using engine::Vec3;

namespace {

// Owner of the hiding and climbing walks, so their end is seen even when another step ran them.
constexpr const char* kFleeWalk = "fly";
constexpr double kTurnAbout = 3.14;
constexpr double kCalming = 0.01;
constexpr double kCornered = -1.2;
constexpr double kTurnedTemper = 5;
constexpr double kRunSpeed = 2;
constexpr double kDeflect = 2.5;
const Vec3 kUp(0, 1, 0);

// Unknown nodes are taken as solid: nobody hides in or climbs through what it cannot see.
bool solid(const Orvik& o, Vec3 pos) {
    const engine::NodeDef* d = o.known_node(pos);
    return !d || d->walkable;
}

void idle_off(Orvik& o, Bot& bot) {
    if (o.rndwalk) {
        o.rndwalk(bot, false);
        return;
    }
    bot.isrnd = false;
    bot.falllook.reset();
}

// Stores a walk and takes its first step.
bool take_walk(Orvik& o, Bot& bot, Path way) {
    bot.path = std::move(way);
    bot.pathn = 1;
    bot.path_owner = kFleeWalk;
    bot.arrived.clear();
    o.path(bot);
    return true;
}

bool at_full_health(const Bot& bot) { return bot.object.get_hp().value_or(0) >= bot.hp_max; }

// Steps 5 on: running, hiding, climbing.
bool run(Orvik& o, Bot& bot, ObjectRef pursuer) {
    const double back = bot.object.get_yaw().value_or(0);
    bot.object.set_yaw((std::isfinite(back) ? back : 0) + kTurnAbout);
    // Facing it, the bot has only turned its back this tick.
    if (!o.viewfield(bot, pursuer)) return true;
    if (bot.on_escaping) bot.on_escaping(bot, pursuer);
    if (!bot.object.valid() || !pursuer.valid()) return true;

    const std::optional<Vec3> here = bot.object.get_pos();
    const std::optional<Vec3> there = pursuer.get_pos();
    if (!here || !there) return true;
    Vec3 p = *here - kUp;
    o.lookat(bot, *there);
    const double y = bot.object.get_yaw().value_or(0) + kTurnAbout;
    bot.object.set_yaw(y);
    o.walk(bot, kRunSpeed);
    o.showstatus(bot, "fly " + engine::format_number(bot.temper), 1);
    if (o.chance(5)) {
        if (o.sayrnd) o.sayrnd(bot, "ahh", "", false);
        if (o.searchhelp && bot.object.valid()) o.searchhelp(bot);
        if (!bot.object.valid()) return true;
    }

    // A hiding spot to a side, a little ahead, that the pursuer cannot see.
    const Vec3 ahead(bot.move.x, 0, bot.move.z);
    auto hidden = [&](Vec3 spot) {
        return !solid(o, spot) && !solid(o, spot + kUp) && !o.visiable(spot + kUp, pursuer).value_or(true);
    };
    auto hide = [&](Vec3 offset) -> bool {
        Vec3 to = p + engine::round(offset + ahead);
        to.y = p.y;
        std::optional<Path> way = o.creatpath(bot, p, to);
        if (!way || !bot.object.valid()) return false;
        take_walk(o, bot, std::move(*way));
        o.showstatus(bot, "hide", 3);
        return true;
    };
    for (int i = 1; i <= bot.arm; ++i) {
        const Vec3 right(-i * std::cos(y), 0, i * std::sin(y));
        if (hidden(p + right + ahead)) {
            if (hide(right)) return true;
            continue;
        }
        const Vec3 left = right * -1.0;
        if (hidden(p + left + ahead)) {
            Orvik::roundpos(p);
            if (hide(left)) return true;
        }
    }
    if (!bot.object.valid()) return true;

    // A wall ahead: a way up over it, else off to a side.
    const Vec3 half(bot.move.x / 2, 0, bot.move.z / 2);
    if (!(solid(o, p + half + kUp) && solid(o, p + half + kUp * 2.0))) return true;
    for (int i = 0; i <= bot.distance; ++i) {
        const Vec3 front = p + half + Vec3(0, i, 0), own = p + Vec3(0, i, 0);
        if (solid(o, front) || solid(o, front + kUp) || solid(o, own) || solid(o, own + kUp)) continue;
        Vec3 to = front;
        std::optional<Path> way = o.creatpath(bot, p, to, bot.distance);
        if (!bot.object.valid()) return true;
        if (way) {
            idle_off(o, bot);
            return take_walk(o, bot, std::move(*way));
        }
        break;
    }
    const double turn = o.chance(2) ? o.random(y - kDeflect, y) : o.random(y, y + kDeflect);
    bot.object.set_yaw(turn);
    o.walk(bot, kRunSpeed);
    return true;
}

bool fly(Orvik& o, Bot& bot) {
    if (bot.fly.id() != 0 && !bot.fly.valid()) bot.fly = {};
    const ObjectRef pursuer = bot.fly;
    const bool chased = pursuer.valid();

    if (chased && !bot.path.empty()) {
        o.path(bot);
        return true;
    }
    if (chased && (!bot.done.empty() || bot.arrived == kFleeWalk)) {
        bot.done.clear();
        bot.arrived.clear();
        if (o.stand) o.stand(bot);
        return run(o, bot, pursuer);
    }
    if (bot.temper < 0) {
        bot.temper += kCalming;
        if (bot.temper >= 0) {
            bot.temper = 0;
            bot.fly = {};
        }
        // Cornered, or at full health (an unhurt bot too): it turns, on nobody once it has calmed.
        if (bot.temper < kCornered || at_full_health(bot)) {
            bot.temper = kTurnedTemper;
            bot.fight = bot.fly;
            bot.fly = {};
            bot.time = bot.otime;
            return true;
        }
    }
    if (!bot.fly.valid() || bot.temper >= 0 || !o.visiable(bot, pursuer).value_or(false)) return false;
    return run(o, bot, pursuer);
}

}  // namespace

void load_flee(engine::Game&, Orvik& o) {
    o.fly = [&o](Bot& b) { return fly(o, b); };
}

}  // namespace orvik
