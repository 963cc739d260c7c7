// Sleeping at night (or by day) in a free bed, and lying wounded when the health runs out: a
// wounded bot gets up again or becomes a dead body that turns into bones.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "engine/effects.hpp"
#include "engine/game.hpp"
#include "engine/light.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/scheduler.hpp"
#include "engine/value.hpp"
#include "engine/vec.hpp"
#include "mods/orvik/files.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik {

using engine::Vec3;

namespace {

// Tags the walk to a bed in `path_owner`; `arrived` is compared with the same word, so neither the
// path nor the arrival of another walk puts a bot to bed.
constexpr const char* kBedWalk = "sleep";
constexpr int kForcedSleep = 60;  // ticks of sleep forced by mode 2
constexpr int kWakeCheck = 10;    // ticks between waking checks
constexpr double kDeadTicks = 20;
const Vec3 kUp(0, 1, 0);

// A sleeper or a player already lies or stands on the spot.
bool spot_taken(Orvik& o, const Bot& bot, Vec3 spot) {
    // The searching bot does not count against itself, and another bot counts only while asleep:
    // one that is awake and passing by leaves the bed free.
    for (engine::ObjectRef obj : o.game.objects().get_objects_inside_radius(spot, 1)) {
        if (obj.is_player()) return true;
        if (const Bot* b = Orvik::is_bot(obj); b && b != &bot && b->sleeping) return true;
    }
    return false;
}

// The hours wrap round midnight for a bot with positive `light`, hence the "or": 0.9 and 0.1 are
// both sleeping time, 0.5 is not. Negative `light` sleeps through the day instead, and zero never
// gets a sleeping time.
bool sleep_time(const Bot& bot, double t) {
    if (bot.light > 0) return t >= 0.8 || t < 0.2;
    if (bot.light < 0) return t > 0.2 && t <= 0.8;
    return false;
}

// Lies along the bed below, by its facing.
void settle(Orvik& o, Bot& bot) {
    const std::optional<Vec3> at = bot.object.get_pos();
    if (!at) return;
    const Vec3 r = engine::round(*at);
    Vec3 to(r.x, at->y, r.z);
    double yaw = 0;
    // The facing is read from the node under the rounded position, so the bot must already be on
    // top of the bed. Facing 2 and every unlisted value take the default.
    switch (o.game.map().get_node(r - kUp).param2) {
        case 1:
            to.x += 0.5;
            yaw = std::numbers::pi / 2;
            break;
        case 3:
            to.x -= 0.5;
            yaw = std::numbers::pi + 1.5;
            break;
        case 0:
            to.z += 0.5;
            yaw = std::numbers::pi;
            break;
        default:
            to.z -= 0.5;
            break;
    }
    bot.object.set_pos(to);
    bot.object.set_yaw(yaw);
}

void lay(Orvik& o, Bot& bot) {
    if (o.anim) o.anim(bot, "lay");
}

// True means the bot is asleep, or vanished on the way to bed. A bot that has only chosen a bed,
// or is still walking to it, gets false.
bool sleep(Orvik& o, Bot& bot, int mode) {
    if (bot.type != "npc") return false;
    // While the timer runs, the costlier checks below are skipped. Set to 10, it is used up by ten
    // calls; the eleventh finds 0, drops it and looks at the hour again.
    if (bot.sleeptimer) {
        if (*bot.sleeptimer > 0 && bot.sleeping) {
            --*bot.sleeptimer;
            return true;
        }
        bot.sleeptimer.reset();
    }
    // Forced sleep asks for no bed, hour or free spot. When its 60 ticks are over, the ordinary
    // waking check decides whether the bot sleeps on.
    if (mode == 2) {
        if (o.exitpath) o.exitpath(bot);
        if (o.stand) o.stand(bot);
        bot.sleeping = 1;
        lay(o, bot);
        bot.sleeptimer = kForcedSleep;
        bot.object.set_velocity({0, -3, 0});
        o.showstatus(bot, "sleep");
        return true;
    }
    if (mode == 1) {
        settle(o, bot);
        return false;
    }
    // Only a bot that is awake depends on the draw; for a sleeper it would put off waking by
    // chance.
    if (!bot.sleeping && !o.chance(10)) return false;
    const std::optional<Vec3> here = bot.object.get_pos();
    if (!here) return false;

    // Walking to a bed: a path of another walk is none of ours.
    if (bot.bedpath && bot.path_owner == kBedWalk && (!bot.path.empty() || bot.arrived == kBedWalk)) {
        // Copied, because `bedpath` is cleared below before the spot is used.
        const Vec3 spot = *bot.bedpath;
        if (!bot.path.empty()) o.path(bot);
        // Following the path can cost the bot its object, so nothing of it may be used after this.
        if (!bot.object.valid()) return true;
        const bool done = bot.arrived == kBedWalk;
        // A bot within arm's reach may also get in before the path is finished, if the draw
        // allows.
        if (done || (engine::distance(*here, spot) < bot.arm && o.chance(5))) {
            if (o.exitpath) o.exitpath(bot);
            bot.arrived.clear();
            bot.bedpath.reset();
            // Checked again, since someone may have lain down during the walk. The walk is already
            // cleared, so a later call can search afresh.
            if (spot_taken(o, bot, spot)) return false;
            bot.sleeping = 1;
            // The bot is moved first, as settle() finds the bed from its position.
            bot.object.set_pos(spot);
            lay(o, bot);
            settle(o, bot);
            bot.sleeptimer = kWakeCheck;
            o.showstatus(bot, "sleep");
            return true;
        }
    }

    // True in the bot's own sleeping hours, which for negative `light` are in the daytime.
    const bool night = sleep_time(bot, o.game.time_of_day());
    if (!bot.sleeping) {
        if (!night) return false;
        const int level = o.game.lighting().get_node_light(*here).value_or(0);
        // `light` cannot be zero here, as sleep_time() would have said no. Unknown light counts as
        // 0, which suits only bots that like the dark, or those with a `lowestlight` of 0 or less.
        const bool liked = bot.light > 0 ? level >= bot.lowestlight : level <= bot.lowestlight;
        if (!liked) return false;
        o.showstatus(bot, "check for beds");
        const Vec3 centre = engine::round(*here);
        const std::optional<Vec3> bed = o.game.map().find_node_near(centre, bot.distance, o.beds);
        if (!bed) return false;
        Vec3 spot = *bed + kUp;
        if (spot_taken(o, bot, spot)) return false;
        Vec3 from = centre - kUp;
        std::optional<Path> way = o.creatpath(bot, from, spot);
        if (!way || !bot.object.valid()) return false;
        bot.path = std::move(*way);
        bot.pathn = 1;
        bot.path_owner = kBedWalk;
        // An old arrival left standing would count as having reached the new bed.
        bot.arrived.clear();
        bot.bedpath = spot;
        return false;
    }
    if (!night) {
        bot.sleeping = 0;
        if (o.stand) o.stand(bot);
        return false;
    }
    bot.sleeptimer = kWakeCheck;
    lay(o, bot);
    return true;
}

void set_health(Bot& bot, double hp) {
    bot.hp = hp;
    // Clamped before the cast, because converting a double outside the range of int is undefined.
    bot.object.set_hp(int(std::clamp(engine::round_coord(hp), -2e9, 2e9)));
}

void smoke(Orvik& o, Vec3 at) {
    engine::ParticleSpawnerDef def;
    def.amount = 10;
    def.time = 0.2;
    def.minpos = at - Vec3(1, 0, 1);
    def.maxpos = at + Vec3(1, 0, 1);
    def.minvel = Vec3(0, 0, 0);
    def.maxvel = Vec3(0, o.random(3, 6), 0);
    def.minacc = Vec3(0, 2, 0);
    def.maxacc = Vec3(0, 0, 0);
    def.minexptime = 1;
    def.maxexptime = 3;
    def.minsize = 3;
    def.maxsize = 8;
    def.texture = "default_item_smoke.png";
    def.collisiondetection = true;
    o.game.effects().add_particlespawner(def);
}

bool dying(Orvik& o, Bot& bot, int mode);

// One tick of a dead body; the last one leaves bones and removes it.
bool dead_step(Orvik& o, Bot& bot) {
    *bot.dead -= 1;
    // The count ends below zero: from 20, the twenty-first call reaches -1 and removes the body.
    // The first of these calls is made by become_dead() itself.
    if (*bot.dead >= 0) return true;
    if (const std::optional<Vec3> at = bot.object.get_pos()) {
        const Vec3 below = engine::round(*at - kUp);
        if (o.group(below, "igniter") > 0) smoke(o, below);
    }
    if (o.spawnbones) o.spawnbones(bot);
    bot.destroy = 1;
    o.kill(bot);  // the bot may be gone now
    return true;
}

bool become_dead(Orvik& o, Bot& bot) {
    if (bot.drop_dead_body == 0) {
        // A kind that leaves no body is killed by an ordinary punch of its full health; above 100
        // `hp_max` even that is left out.
        if (bot.hp_max <= 100) o.punchdmg(bot.object, bot.hp_max);
        return false;
    }
    engine::ObjectRef self = bot.object;
    // Holds the object reference and looks the bot up again, since the bot may be gone when the
    // delay ends.
    o.game.scheduler().after(0.1, [&o, self] {
        Bot* b = Orvik::is_bot(self);
        if (!b) return;
        if (o.exitpath) o.exitpath(*b);
        lay(o, *b);
    });
    bot.namecolor.clear();
    o.show_name(bot);
    bot.talking = 0;
    // Without a type the body is no longer an "npc", so sleep() turns it away.
    bot.type.clear();
    set_health(bot, bot.hp_max);
    bot.dying.reset();
    bot.dead = kDeadTicks;
    return dead_step(o, bot);
}

// One tick of lying wounded.
bool dying_step(Orvik& o, Bot& bot) {
    const Vec3 v = bot.object.get_velocity().value_or(Vec3{});
    // Sideways motion stops, but the vertical speed stays so that a bot struck in the air still
    // comes down.
    bot.object.set_velocity({0, v.y, 0});
    if (bot.hp <= -bot.hp_max) {
        become_dead(o, bot);
        return true;
    }
    // A bot restored while wounded lies silent too.
    if (!bot.talking_restore) {
        bot.talking_restore = bot.talking;
        bot.talking = 0;
    }
    Dying& d = *bot.dying;
    d.try_ += o.random(-1, 1);
    d.step -= 1;
    o.showtext(bot, engine::format_number(d.try_ + bot.hp) + "/" + std::to_string(bot.hp_max), "ff5500");
    // The verdict falls when `step` runs out. With `hp_max` 20 and struck to -4, fall() sets
    // `try_` 16, `step` 6 and health 10: the sum starts at 26, and six draws cannot bring it below
    // 20, so at unchanged health the bot gets up. Struck to -12, it has `step` -2 and a sum of 18,
    // and the first tick ends in death.
    if (d.step < 1) {
        if (d.try_ + bot.hp >= bot.hp_max) {
            set_health(bot, o.random(1, 5));
            bot.dying.reset();
            bot.talking = *bot.talking_restore;
            bot.talking_restore.reset();
            // A revived dead body is its kind's bot again, name tag and all.
            if (bot.type.empty()) {
                bot.type = bot.kind->def.type.value_or("npc");
                bot.namecolor = bot.kind->def.name_color.value_or("ffffff");
            }
            if (o.stand) o.stand(bot);
            bot.object.set_nametag_attributes("", "");
        } else {
            become_dead(o, bot);
        }
        return true;
    }
    // Comes last, because the damage may remove the bot.
    if (o.dmgbynode) o.dmgbynode(bot);
    return true;
}

bool fall(Orvik& o, Bot& bot) {
    // Kinds that leave no body, or have more than 100 `hp_max`, never lie wounded; false tells the
    // caller that the fall was not taken up.
    if (bot.drop_dead_body == 0 || bot.hp_max > 100) return false;
    // Struck again while down: the first fall's record and its kept `talking` stay.
    if (bot.dying || bot.dead) return true;
    if (o.exitpath) o.exitpath(bot);
    lay(o, bot);
    bot.talking_restore = bot.talking;
    bot.talking = 0;
    bot.object.set_acceleration({0, -10, 0});
    bot.object.set_velocity({0, -3, 0});
    if (o.invdropall) o.invdropall(bot);
    // Dropping the inventory may have removed the bot, and its health is read next.
    if (!bot.object.valid()) return true;
    if (bot.hp <= -bot.hp_max) {
        become_dead(o, bot);
        return true;
    }
    // Must be worked out from the health the blow left, before the next line overwrites it with
    // half of `hp_max`.
    bot.dying = Dying{double(bot.hp_max) + bot.hp, bot.hp + bot.hp_max / 2.0};
    set_health(bot, bot.hp_max / 2.0);
    return dying_step(o, bot);
}

// Mode 1 strikes the bot down and mode 2 kills it outright; any other mode advances the state it
// is in, and false means it is neither wounded nor dead.
bool dying(Orvik& o, Bot& bot, int mode) {
    if (mode == 1) return fall(o, bot);
    if (mode == 2) return become_dead(o, bot);
    if (bot.dead) return dead_step(o, bot);
    if (bot.dying) return dying_step(o, bot);
    return false;
}

}  // namespace

void load_sleep(engine::Game&, Orvik& o) {
    o.sleep = [&o](Bot& b, int mode) { return sleep(o, b, mode); };
    o.dying = [&o](Bot& b, int mode) { return dying(o, b, mode); };
}

}  // namespace orvik
