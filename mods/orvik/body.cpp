// The bots' body: walking along the yaw, standing, turning at once or smoothly, animations,
// jumping, and the per-tick check of what lies ahead (steps, doors, walls, being inside a block).
#include <cmath>
#include <numbers>
#include <string>

#include "engine/map.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "mods/orvik/files.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik {

using engine::Vec3;

namespace {

// Moves a bot's body by setting its yaw, velocity and animation on the engine object. The walk
// direction left in bot.move is the shared state: walk writes it, stand clears it, and jump,
// jumping and the delayed push read it to decide where the bot is heading. A smooth turn lives in
// bot.turnlook, which lookat creates and turnlook advances step by step until it drops it,
// starting a walk if one was asked for. load_body puts the local functions into the hooks of
// Orvik, so callers test a hook before using it.
struct Frames {
    const char* name;
    double start, end;
};
constexpr Frames kAnimations[] = {
    {"stand", 0, 79}, {"sit", 81, 160}, {"lay", 162, 166}, {"walk", 168, 187}, {"mine", 189, 198}, {"walk_mine", 200, 219},
};

// Ten steps of 0.314 make about 3.14, half a circle, so a smooth turn lasts at most ten steps of
// 0.05 seconds.
constexpr double kTurnStep = 0.314;
constexpr double kTurnInterval = 0.05;
constexpr double kJump = 5.2;
constexpr double kJumpTwo = 7;

double current_yaw(const Bot& bot) {
    double yaw = bot.object.get_yaw().value_or(0);
    return std::isfinite(yaw) ? yaw : 0;
}

// Clearing move.x and move.z makes walking() false, which stops the obstacle checks in jumping.
// The vertical speed is kept so that a falling bot goes on falling.
bool stand(Orvik& o, Bot& bot) {
    bot.move.x = 0;
    bot.move.z = 0;
    const Vec3 v = bot.object.get_velocity().value_or(Vec3{});
    bot.object.set_velocity({0, v.y, 0});
    if (o.anim) o.anim(bot, "stand");
    return true;
}

bool anim(Bot& bot, const std::string& name) {
    if (bot.visual != "mesh") return false;
    // Asking again for the running animation changes nothing, so callers may do it at every step
    // without restarting it. A name that is not in the table also returns true and leaves the old
    // animation running.
    if (name == bot.anim) return true;
    for (const Frames& f : kAnimations) {
        if (name != f.name) continue;
        bot.object.set_animation(f.start, f.end, 30, 0, true);
        bot.anim = name;
        break;
    }
    return true;
}

// Returns true while the turn goes on. One call makes at most one step, however large dtime is.
// The turn ends when the steps run out or the target is reached or passed, and the yaw is then set
// to the exact target.
bool turnlook(Orvik& o, Bot& bot, double dtime) {
    if (!bot.turnlook) return false;
    TurnLook& t = *bot.turnlook;
    t.timer += dtime;
    if (t.timer < kTurnInterval) return true;
    t.timer = 0;
    t.times -= 1;
    t.cur += t.add;
    if (t.times < 1 || (t.turn && t.cur < t.yaw) || (!t.turn && t.cur >= t.yaw)) {
        bot.object.set_yaw(t.yaw);
        // t refers into bot.turnlook, so the flag is copied before reset destroys it. The reset
        // comes before the walk, so that no turn is pending when the walk begins.
        const bool then_walk = t.walk;
        bot.turnlook.reset();
        if (then_walk) o.walk(bot, 1);
        return false;
    }
    bot.object.set_yaw(t.cur);
    return true;
}

// The bot is walking when its last walk left a direction. A diagonal walk has x + z = 0 and is
// still a walk.
bool walking(const Bot& bot) { return bot.move.x != 0 || bot.move.z != 0; }

// Half a second into a jump the bot gets a push along its direction, to carry it onto the block.
// The direction is read at that moment, so a bot that has stood still meanwhile gets none, and a
// bot that is gone is skipped.
void push_later(Orvik& o, Bot& bot) {
    engine::ObjectRef self = bot.object;
    o.game.scheduler().after(0.5, [self] {
        Bot* b = Orvik::is_bot(self);
        if (!b) return;
        const Vec3 v = self.get_velocity().value_or(Vec3{});
        self.set_velocity({b->move.x * 2, v.y, b->move.z * 2});
    });
}

bool jumping(Orvik& o, Bot& bot) {
    const std::optional<Vec3> pos = bot.object.get_pos();
    if (!pos) return false;
    engine::Map& map = o.game.map();
    const engine::Registry& reg = o.game.registry();
    const Vec3 feet = *pos - Vec3{0, bot.basey, 0};
    const engine::NodeDef* here = reg.node(map.get_node(feet).name);
    if (!here) return true;
    const double vy = bot.object.get_velocity().value_or(Vec3{}).y;
    const bool nodebox = here->drawtype == "nodebox";

    // A resting bot whose feet are in a full walkable block tries to hop out. Nodeboxes are left
    // out because a bot can stand within the node of a door or a bed without being stuck.
    if (vy == 0 && here->walkable && !nodebox) {
        o.jump(bot, kJump);
        o.showstatus(bot, "jump inside block");
        if (bot.light == -1) return true;
        const engine::NodeDef* above = reg.node(map.get_node(feet + Vec3{0, 2, 0}).name);
        if (above && above->walkable && o.stuckinblock) o.stuckinblock(bot);
        return true;
    }
    if (here->walkable && nodebox && here->group("orvik_door") > 0) {
        if (o.open_door) o.open_door(bot, engine::round(feet));
        return true;
    }
    const Vec3 ahead = feet + Vec3{bot.move.x, 0, bot.move.z};
    if (o.group(ahead, "orvik_door") > 0) {
        if (o.open_door) o.open_door(bot, engine::round(ahead));
        return true;
    }
    // Without a direction there is no "ahead", and in the air a new jump would be refused anyway.
    if (!walking(bot) || vy != 0) return true;

    bool w[6];  // w[i + 2] for i = -2..3
    for (int i = -2; i <= 3; ++i) {
        const engine::NodeDef* d = reg.node(map.get_node(ahead + Vec3{0, double(i), 0}).name);
        if (!d) return true;
        w[i + 2] = d->walkable;
    }
    auto at = [&w](int i) { return w[i + 2]; };
    // Heights count from the feet. A block at 0 with 1 and 2 free is one step up and gets the low
    // jump; a block at 1 with 2 and 3 free needs the higher one. Blocks at 1 and 3 are a wall,
    // which stops a bot that follows no path.
    if (at(0) && !at(1) && !at(2)) {
        o.jump(bot, kJump);
        o.showstatus(bot, "jump");
        push_later(o, bot);
    } else if (at(1) && !at(2) && !at(3)) {
        o.jump(bot, kJumpTwo);
        o.showstatus(bot, "jump x2");
        push_later(o, bot);
    } else if (bot.path.empty() && at(1) && at(3)) {
        o.showstatus(bot, "wall");
        if (o.stand) o.stand(bot);
    }
    return true;
}

}  // namespace

bool Orvik::walk(Bot& bot, double sp) {
    const std::optional<double> read = bot.object.get_yaw();
    if (!read || !std::isfinite(*read)) return false;
    const double yaw = *read;
    // Yaw 0 faces +z: dx is 0 and dz is 1. With move.speed 0 and sp 1 the velocity is one node per
    // second along z.
    const double dx = -std::sin(yaw), dz = std::cos(yaw);
    const double s = (bot.move.speed + 1) * sp;
    bot.move.x = dx * sp;
    bot.move.z = dz * sp;
    Vec3 v = bot.object.get_velocity().value_or(Vec3{});
    if (bot.floating == 1 && bot.lookat) {
        const std::optional<Vec3> p = bot.object.get_pos();
        if (p && p->y < bot.lookat->y - 0.25)
            v.y = s;
        else if (p && p->y > bot.lookat->y + 0.25)
            v.y = -s;
        bot.lookat.reset();
    }
    bot.object.set_velocity({dx * s, v.y, dz * s});
    if (anim) anim(bot, "walk");
    return true;
}

bool Orvik::lookat(Bot& bot, Vec3 target, bool advanced, bool then_walk) {
    const std::optional<Vec3> p = bot.object.get_pos();
    if (!p) return false;
    const double vx = p->x - target.x, vz = p->z - target.z;
    // Straight along z the division gives an infinite slope, which atan takes as a quarter turn.
    double yaw = (vx == 0 && vz == 0 ? 0 : std::atan(vz / vx)) - std::numbers::pi / 2;
    if (p->x >= target.x) yaw += std::numbers::pi;
    bot.lookat = target;
    return lookat(bot, yaw, advanced, then_walk);
}

bool Orvik::lookat(Bot& bot, double yaw, bool advanced, bool then_walk) {
    if (!std::isfinite(yaw)) return false;
    if (!advanced) {
        bot.object.set_yaw(yaw);
        return false;
    }
    if (bot.turnlook) return false;
    const double y0 = current_yaw(bot);
    TurnLook t;
    t.turn = y0 > yaw;
    t.add = t.turn ? -kTurnStep : kTurnStep;
    t.cur = y0;
    t.yaw = yaw;
    t.times = 10;
    t.timer = 0;
    t.walk = then_walk;
    // Across the 0 / 2π seam the short way round is the other direction.
    if (y0 - yaw > 5 || y0 - yaw < -5) {
        t.yaw = y0 - yaw > 5 ? yaw + 6.28 : yaw - 6.28;
        t.add = -t.add;
        t.turn = !t.turn;
    }
    bot.turnlook = t;
    return true;
}

// Needs a vertical speed of exactly 0, so a bot in the air cannot jump again.
bool Orvik::jump(Bot& bot, double vy) {
    const std::optional<Vec3> v = bot.object.get_velocity();
    if (!v || v->y != 0) return false;
    bot.object.set_velocity({bot.move.x, vy, bot.move.z});
    return true;
}

// The hooks keep a reference to o, so it must outlive them.
void load_body(engine::Game&, Orvik& o) {
    o.stand = [&o](Bot& b) { return stand(o, b); };
    o.anim = [](Bot& b, const std::string& name) { return anim(b, name); };
    o.turnlook = [&o](Bot& b, double dtime) { return turnlook(o, b, dtime); };
    o.jumping = [&o](Bot& b) { return jumping(o, b); };
}

}  // namespace orvik
