// The one walker of planned paths: a step along the path per call, blocks for towers and bridges,
// doors on the way, and giving up on blocked paths, overdue points and falls.
#include <optional>
#include <string>

#include "engine/game.hpp"
#include "engine/map.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "engine/vec.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik {

using engine::Vec3;

namespace {

const Vec3 kUp(0, 1, 0);

// The first walkable registered node the bot carries, or "".
std::string any_block(engine::Game& game, const Bot& bot) {
    for (const auto& [item, count] : bot.inv) {
        const engine::NodeDef* d = game.registry().node(item);
        if (count > 0 && d && d->walkable) return item;
    }
    return "";
}

bool exit_walk(Orvik& o, Bot& bot) {
    // Only a walk in progress is stopped: a bot without a path keeps its speed (a punch leaves
    // any path and must not cancel its own knock-back).
    const bool walking = !bot.path.empty();
    bot.time = bot.otime;
    bot.pathn = 1;
    bot.path.clear();
    bot.path_bridge.reset();
    bot.path_tower.reset();
    bot.path_timer.reset();
    if (walking && o.stand) o.stand(bot);
    return true;
}

bool open_door(Orvik& o, Bot& bot, std::optional<Vec3> pos);

}  // namespace

void load_paths(engine::Game& game, Orvik& o) {
    o.exitpath = [&o](Bot& b) { return exit_walk(o, b); };
    o.open_door = [&o](Bot& b, std::optional<Vec3> pos) { return open_door(o, b, pos); };
    load_goals(game, o);
}

PathStep Orvik::path(Bot& bot) {
    bot.time = bot.otime;
    if (bot.path.empty()) return PathStep::Going;
    bot.path_timer = bot.path_timer.value_or(0) + 1;
    bot.time = 0.1;
    const std::optional<Vec3> here = bot.object.get_pos();
    if (!here) return PathStep::Going;
    const Vec3 feet = engine::round(*here - Vec3(0, bot.basey, 0));
    auto point = [&bot](int n) -> const Vec3* {
        return n >= 1 && size_t(n) <= bot.path.size() ? &bot.path[size_t(n) - 1] : nullptr;
    };

    if (!bot.path_bridge && point(bot.pathn) && feet == *point(bot.pathn)) {
        bot.path_timer = 0;
        const Vec3* next1 = point(bot.pathn + 1);
        const Vec3* next2 = point(bot.pathn + 2);
        if (bot.path_tower && next1 && next2 && next1->y > feet.y && next2->y > feet.y && next2->x == feet.x &&
            next2->z == feet.z) {
            if (stand) stand(bot);
            const std::string material = bot.path_tower->empty() ? any_block(game, bot) : *bot.path_tower;
            // Placed in its own cell: the obstacle check lifts the bot out.
            if (!material.empty() && place && place(bot, feet, material))
                ++bot.pathn;
            else
                bot.path_tower.reset();
            return PathStep::Going;
        }
        if (bot.path_tower && !next2) {
            exit_walk(*this, bot);
            return PathStep::Going;
        }
        ++bot.pathn;
        const Vec3* next = point(bot.pathn);
        // Facing the next point, not the one just reached (the bot would walk to its own cell).
        lookat(bot, next ? *next : feet);
        walk(bot, 1);
        if (!next) return PathStep::Going;
        const Vec3 n = *next;
        if (walkable_at(n) || (bot.visual == "mesh" && walkable_at(n + kUp))) {
            const Vec3 below = n - kUp;
            if (group(below, "orvik_door") > 0) {
                bot.path[size_t(bot.pathn) - 1] = below;
                if (open_door) open_door(bot, below);
                return PathStep::Door;
            }
            exit_walk(*this, bot);
            showstatus(bot, "path blocked");
            bot.object.set_yaw(random(0, 6));
            walk(bot, 1);
            bot.mood -= 1;
            return PathStep::Blocked;
        }
        return PathStep::Going;
    }

    const Vec3* target = point(bot.pathn);
    if (!target) {
        bot.done = "path";
        bot.arrived = bot.path_owner;
        exit_walk(*this, bot);
        return PathStep::Going;
    }

    const Vec3 p = *here;
    const engine::NodeDef* at = known_node(p);
    if (at && at->climbable) {
        if (stand) stand(bot);
        bot.path_timer = 0;
        return PathStep::Going;
    }
    if (*bot.path_timer > 30) {
        if (jumping) jumping(bot);
        if (*bot.path_timer > 60) {
            exit_walk(*this, bot);
            showstatus(bot, "path timeout");
        } else {
            showstatus(bot, "path problem");
        }
        return PathStep::Going;
    }
    if (target->y > p.y + 3) {
        exit_walk(*this, bot);
        showstatus(bot, "fell from path");
        return PathStep::Going;
    }
    if (bot.path_bridge) {
        const Vec3 r = engine::round(p) - kUp;
        const Vec3 q = *target;
        const engine::NodeDef* under = known_node(q - kUp);
        const double vy = bot.object.get_velocity().value_or(Vec3{}).y;
        if (vy == 0 && under && !under->walkable) {
            const std::string material = bot.path_bridge->empty() ? any_block(game, bot) : *bot.path_bridge;
            if (!material.empty() && place) place(bot, q - kUp, material);
        }
        if (r == q) {
            if (stand) stand(bot);
            ++bot.pathn;
            bot.path_timer = 0;
            return PathStep::Going;
        }
        if (q.y > r.y) jump(bot);
        lookat(bot, q);
        walk(bot, 1);
        return PathStep::Going;
    }
    if (bot.path_tower && target->y > p.y) return PathStep::Going;
    lookat(bot, *target);
    walk(bot, 1);
    return PathStep::Going;
}

namespace {

bool open_door(Orvik& o, Bot& bot, std::optional<Vec3> pos) {
    if (!pos || o.group(*pos, "orvik_door") <= 0) return false;
    const Vec3 door = engine::round(*pos);
    if (bot.openddoor && *bot.openddoor == door) return false;
    const std::optional<Vec3> b = bot.object.get_pos();
    if (!b) return false;
    const engine::Node node = o.game.map().get_node(door);
    const int d = node.param2;
    // (doors) A bot walking straight along the door's own line is off it on the other axis only:
    // that counts too, or a closed door would stop such a walk for good.
    const bool off_line = b->x != door.x || b->z != door.z;
    const bool across_x = (d == 0 || d == 2) && off_line;
    const bool across_z = (d == 1 || d == 3) && off_line;
    if (!across_x && !across_z && engine::round(*b) != door + kUp) return false;
    const engine::NodeDef* def = o.game.registry().node(node.name);
    if (!def || !def->on_rightclick) return false;
    def->on_rightclick(door, node, nullptr, engine::ItemStack(), nullptr);
    bot.openddoor = door;

    engine::ObjectRef obj = bot.object;
    o.game.scheduler().after(1.5, [&o, obj] {
        Bot* self = Orvik::is_bot(obj);
        if (!self || !self->openddoor) return;
        const Vec3 at = *self->openddoor;
        // A door dug away meanwhile is left alone.
        if (!o.walkable_at(at)) return;
        const engine::Node now = o.game.map().get_node(at);
        if (const engine::NodeDef* def2 = o.game.registry().node(now.name); def2 && def2->on_rightclick)
            def2->on_rightclick(at, now, nullptr, engine::ItemStack(), nullptr);
        self->openddoor.reset();
    });
    return true;
}

}  // namespace

}  // namespace orvik
