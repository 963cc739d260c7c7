// How the world acts on a bot: damage from nodes, and the environment step (floating, swimming,
// drowning, ladders, fall damage, being carried, and keeping away from drops and harmful nodes).
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>

#include "engine/item.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/registry.hpp"
#include "mods/orvik/files.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik {

using engine::Vec3;

namespace {

// Upward speed of the leap that falling() makes over a drop it does not avoid.
constexpr double kLeap = 5.2;

bool resting(const Bot& bot) { return bot.dying || bot.dead || bot.sleeping; }
bool walking(const Bot& bot) { return bot.move.x != 0 || bot.move.z != 0; }
bool liquid(const engine::NodeDef* d) { return d && d->liquidtype != "none"; }

// May give null for a node without a definition, so the result is tested before use.
const engine::NodeDef* node_at(Orvik& o, Vec3 pos) { return o.game.registry().node(o.game.map().get_node(pos).name); }

Vec3 velocity(const Bot& bot) { return bot.object.get_velocity().value_or(Vec3{}); }

// False means the bot has no position or did not survive the punch, and the caller should leave it
// alone. A bot exempt from node damage gets true.
bool dmgbynode(Orvik& o, Bot& bot) {
    if (bot.damage_by_blocks != 1) return true;
    const std::optional<Vec3> p = bot.object.get_pos();
    if (!p) return false;
    struct Probe {
        Vec3 at;
        double sp;
    };
    // The node underfoot is tried before the one the bot is in, and the first harmful one ends the
    // search, so one call punches at most once. The bot walks off at speed 2 from the former and 1
    // from the latter.
    for (const Probe& probe : {Probe{*p - Vec3{0, 1, 0}, 2}, Probe{*p, 1}}) {
        const engine::NodeDef* d = node_at(o, probe.at);
        if (!d || d->damage_per_second <= 0) continue;
        const std::string name = d->name;
        if (!o.punchdmg(bot.object, d->damage_per_second)) return false;
        // A wounded, dead or sleeping bot is hurt but stays where it lies.
        if (!resting(bot)) {
            bot.object.set_yaw(o.random(0, 6));
            o.walk(bot, probe.sp);
            o.showstatus(bot, "hurts by " + name, 1);
        }
        break;
    }
    return true;
}

bool falling(Orvik& o, Bot& bot);

// The cliff branch: the safe sides around the drop, or none; then a way away from it.
bool look_for_safe_sides(Orvik& o, Bot& bot, Vec3 p) {
    FallLook look;
    struct Side {
        Vec3 dir;
        double yaw;
    };
    for (const Side& side : {Side{{1, 0, 0}, 4.71}, Side{{-1, 0, 0}, 1.57}, Side{{0, 0, 1}, 0}, Side{{0, 0, -1}, 3.14}}) {
        // Looks from the bot's own level down to `avoidy` nodes under `p`. The first walkable node
        // makes the side safe; a harmful or undefined one met earlier rules it out.
        for (int i = 1; i >= -std::min(bot.avoidy, 1000.0); --i) {
            const engine::NodeDef* d = node_at(o, p + side.dir + Vec3{0, double(i), 0});
            if (!d || d->damage_per_second > 0) break;
            if (d->walkable) {
                look.yaws.push_back(side.yaw);
                ++look.n;
                break;
            }
        }
    }
    look.ignore = look.n == 0;
    // Made with its counter whatever follows: a record without one is never counted down.
    look.times = 10;
    bot.falllook = look;
    if (look.ignore) return true;
    Vec3 from = engine::round(p), to = from;
    if (std::optional<Path> way = o.creatpath(bot, from, to)) {
        bot.path = std::move(*way);
        bot.timerfalling = 0.1;
        // With a path that is not empty, this second pass either follows it or returns before the
        // cliff check, so the two functions do not keep calling each other.
        return falling(o, bot);
    }
    return true;
}

// The cases are tried in order, and the first that settles the bot's motion returns. False means
// the bot is gone or dead, or a position or node could not be read; true lets the caller go on
// with it.
bool falling(Orvik& o, Bot& bot) {
    bot.timerfalling = 0;
    engine::ObjectRef obj = bot.object;
    if (bot.floating == 1) {
        Vec3 v = velocity(bot);
        // Floating bots lose about a fifth of their vertical speed at each call, and small
        // remainders are cut to rest: 0.025 becomes 0.01975, then 0.
        v.y = v.y > 0.02 || v.y < -0.02 ? v.y * 0.79 : 0;
        obj.set_acceleration({0, 0, 0});
        obj.set_velocity(v);
        return true;
    }
    // Above the configured limit the node lookups below are skipped for this call.
    if (o.bots_delay2 > o.max_delay) return true;
    if (bot.isrnd && !bot.path.empty() && !bot.in_liquid) {
        o.path(bot);
        return bot.object.valid();
    }
    if (bot.isrnd && bot.done == "path") {
        bot.done.clear();
        bot.timerfalling = 0.2;
    }

    // Gravity is the default for all that follows; liquid and ladders replace it.
    obj.set_acceleration({0, -o.gravity, 0});
    const std::optional<Vec3> pos = obj.get_pos();
    if (!pos) return false;
    const Vec3 p = *pos - Vec3{0, 1, 0};
    const engine::NodeDef* body = node_at(o, *pos);
    const engine::NodeDef* lower = node_at(o, p);
    if (!body || !lower) return false;
    Vec3 v = velocity(bot);
    bool after_water = false;

    if (body->liquid_viscosity > 0) {
        bot.in_liquid = true;
        // Water ends a fall: kept, it would hurt the bot by the whole drop once it walks ashore.
        bot.fallingfrom.reset();
        bot.isfalling = 0;
        // Resting bots sink, the others rise. At viscosity 1 the vertical speed set below is -1.1
        // or 0.9.
        const double s = resting(bot) ? -1 : 1;
        obj.set_acceleration({0, 0.1 * s, 0});
        // A fast plunge is halved call by call, -6 to -3 to -1.5, before the steady speed takes
        // over. Air is not counted meanwhile.
        if (v.y < -0.1) {
            obj.set_velocity({bot.move.x, v.y / 2, bot.move.z});
            return true;
        }
        obj.set_velocity({bot.move.x, s - body->liquid_viscosity * 0.1, bot.move.z});
        if (!bot.drown) {
            bot.drown = true;
            bot.air = 0;
        } else if (bot.air.value_or(0) >= 20) {
            if (!o.punchdmg(obj, 1)) return false;
        } else {
            bot.air = bot.air.value_or(0) + 0.1;
        }
        return true;
    }
    if (lower->climbable) {
        // Set on ladders too, so that stepping off runs the leaving branch below, which clears
        // `air` and `climb`.
        bot.in_liquid = true;
        bot.fallingfrom.reset();
        bot.isfalling = 0;
        if (!bot.air) bot.air = 0;
        if (*bot.air >= 20 && !o.punchdmg(obj, 1)) return false;
        if (*bot.air >= 5) {
            // Stuck: give up the ladder.
            obj.set_yaw(o.random(0, 6));
            o.walk(bot);
            obj.set_acceleration({0, -0.2, 0});
            obj.set_velocity({bot.move.x, -2, bot.move.z});
            return true;
        }
        // On a ladder `air` measures being stuck: it grows only when the height equals that of the
        // last call, and about 50 such calls from zero make the bot let go.
        if (bot.climb && p.y == *bot.climb) *bot.air += 0.1;
        bot.climb = p.y;
        obj.set_acceleration({0, 0.1, 0});
        if (v.y < -0.1) {
            obj.set_velocity({bot.move.x, v.y / 2, bot.move.z});
            return true;
        }
        obj.set_velocity({bot.move.x, 1, bot.move.z});
        if (o.stand) o.stand(bot);
        return true;
    }
    if (bot.in_liquid) {
        bot.air.reset();
        bot.climb.reset();
        const engine::NodeDef* under = node_at(o, p - Vec3{0, 0.2, 0});
        if (!under) return false;
        // Just above the surface or the ladder's top the bot is held level instead of dropping
        // back in, and still counts as being in the liquid.
        if (liquid(under) || under->climbable) {
            obj.set_acceleration({0, 0, 0});
            obj.set_velocity({v.x, 0, v.z});
            return true;
        }
        bot.in_liquid = false;
        obj.set_acceleration({0, -10, 0});
        after_water = true;
    }
    if (!after_water) {
        if (body->drowning > 0 && bot.drowning == 1) {
            if (!bot.air) {
                bot.drown = true;
                bot.air = 0;
            } else if (*bot.air >= 20 && !o.punchdmg(obj, 1)) {
                return false;
            }
            // Counted by the node the head is in, which started it: by the node below, a bot on
            // plain ground would never drown.
            *bot.air += body->drowning / 10.0;
            return true;
        }
        if (bot.drown) {
            bot.in_liquid = false;
            bot.air.reset();
            bot.drown = false;
        } else if (v.y != 0 && (!bot.fallingfrom || *bot.fallingfrom < p.y)) {
            bot.fallingfrom = p.y;
        }
    }

    v = velocity(bot);
    if (bot.fallingfrom) {
        // Whole nodes are compared: from 12.4 down to 7.6 is 12 - 8 = 4, which hurts by 4 if
        // `avoidy` is 4 or less.
        const double from = engine::round_coord(*bot.fallingfrom), hit = engine::round_coord(p.y);
        if (v.y == 0) {
            bot.isfalling = 0;
            // Cleared on every landing, harmful or not, so that the next fall is measured afresh.
            bot.fallingfrom.reset();
            if (from - hit >= bot.avoidy && !o.punchdmg(obj, from - hit)) return false;
        } else if (!bot.isfalling && from - hit >= bot.avoidy) {
            bot.isfalling = 1;
            if (o.sayrnd) o.sayrnd(bot, "AHHH", "", true);
        }
    }
    if (!bot.fallingfrom) {
        const bool attached = obj.get_attach().has_value();
        // Said once per ride: the flag is cleared only when the bot is no longer attached.
        if (!bot.told_flying && attached && v.y == 0) {
            const engine::NodeDef* below = node_at(o, p - Vec3{0, 2, 0});
            if (below && !below->walkable && !liquid(below) && !lower->climbable && !liquid(body)) {
                if (o.sayrnd) o.sayrnd(bot, "Hey, im flying!", "", true);
                bot.told_flying = 1;
            }
        } else if (bot.told_flying && !attached) {
            bot.told_flying = 0;
        }
    }

    // A bot standing still or following a path is not checked for drops.
    if (!walking(bot) || !bot.path.empty()) return true;
    bool danger = false;
    // Recorded only for the nodes looked at below the feet: "not looked at" is not "free".
    std::map<int, bool> w;
    // Rounded towards zero: `avoidy` 2.5 gives -2. Below 1 nothing is recorded in `w`, and only
    // harmful nodes turn the bot away.
    const int bottom = int(std::ceil(-std::min(bot.avoidy, 1000.0)));
    for (int i = 1; i >= bottom; --i) {
        const engine::NodeDef* d = node_at(o, {p.x + bot.move.x, p.y + i, p.z + bot.move.z});
        if (!d) return false;
        if (d->damage_per_second > 0) {
            danger = true;
            break;
        }
        if (i < 0) w[i] = d->walkable;
        // Stopping at the first ground leaves deeper entries missing. With `avoidy` 3 and ground
        // at -2, -3 is not recorded and there is no cliff; with no ground at all, -3 is recorded
        // as false and there is one.
        if (d->walkable) break;
    }
    // With its enemy in reach, the bot presses on over cliffs and harmful nodes.
    if (bot.fight.valid() && o.distance(bot, bot.fight.get_pos()) <= bot.arm * 1.5) {
        danger = false;
        w.erase(bottom);
    }
    auto recorded_false = [&w](int i) {
        auto it = w.find(i);
        return it != w.end() && !it->second;
    };
    if (danger || recorded_false(bottom)) {
        return look_for_safe_sides(o, bot, p);
    }
    // A false at -2 means no ground from the bot's level down to there, as the scan would have
    // stopped. The drop is not one to avoid, so a bot with no vertical speed leaps it at double
    // pace.
    if (recorded_false(-2) && v.y == 0) obj.set_velocity({2 * bot.move.x, kLeap, 2 * bot.move.z});
    return true;
}

}  // namespace

// The object punches itself. False covers both an object that is gone and one with no health left,
// so callers stop using the bot at once.
bool Orvik::punchdmg(engine::ObjectRef obj, double damage) {
    if (!obj.valid()) return false;
    engine::Objects::CallbackScope scope(game.objects());
    obj.punch(obj, 1, hit_caps(damage));
    return obj.valid() && obj.get_hp().value_or(0) > 0;
}

void load_surroundings(engine::Game&, Orvik& o) {
    o.dmgbynode = [&o](Bot& b) { return dmgbynode(o, b); };
    o.falling = [&o](Bot& b) { return falling(o, b); };
}

}  // namespace orvik
