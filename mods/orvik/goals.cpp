// Idle bots' own errands: walking to listed nodes and using them, the lifetime of monsters with
// nobody near, random far walks, and getting out of solid nodes.
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/protection.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "engine/vec.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik {

using engine::Vec3;

namespace {

const Vec3 kUp(0, 1, 0);

// These marks go into path_owner when a walk starts and are compared with arrived later. They must
// differ, or one errand would take the end of the other's walk for its own.
constexpr const char* kNodeHandlerWalk = "node_handler";
constexpr const char* kRndgoalWalk = "rndgoal";

// run_job does nothing for these three actions without signals, so node_handler passes over their
// rows before it plans a walk that would end in nothing.
bool needs_signals(const NodeHandler& h) {
    return h.action == "signal_on" || h.action == "signal_off" || h.action == "punch";
}

// Right-clicks the node as the bot, through its player proxy. The shared tool inventory is emptied
// 0.1 s later, after the callback has used it.
void punch_node(Orvik& o, Bot& bot, const NodeJob& job) {
    // The node is read again because the walk took time: if another node stands there by now,
    // nothing is clicked.
    const engine::Node node = o.game.map().get_node(job.pos);
    const engine::NodeDef* def = o.game.registry().node(node.name);
    if (node.name != job.name || !def || !def->on_rightclick || !o.createuser) return;
    const engine::ObjectRef obj = bot.object;
    // The delayed call keeps the object reference and not the Bot, which may be gone by then;
    // is_bot looks it up afresh.
    o.game.scheduler().after(0.1, [&o, obj] {
        if (o.clearinventory) o.clearinventory(Orvik::is_bot(obj));
    });
    const std::shared_ptr<engine::ScriptActor> user = o.createuser(bot, 1);
    def->on_rightclick(job.pos, node, user.get(), user->get_wielded_item(), nullptr);
}

// Runs a node job whose walk has arrived; true when it dug (the search then follows at once).
bool run_job(Orvik& o, Bot& bot, const NodeJob& job) {
    const NodeHandler& h = *job.handler;
    // A row with a function ignores its action, and what the function returns is dropped: for the
    // caller such a job never counts as a dig.
    if (h.func) {
        h.func(bot, job.pos, h);
        return false;
    }
    if (h.action == "dig") {
        if (o.stand) o.stand(bot);
        o.lookat(bot, job.pos);
        if (o.dig) o.dig(bot, job.pos);
        bot.time = bot.otime;
        return true;
    }
    if (!o.has_signals) return false;
    if (h.action == "signal_on" && o.signals.receptor_on) o.signals.receptor_on(job.pos);
    if (h.action == "signal_off" && o.signals.receptor_off) o.signals.receptor_off(job.pos);
    if (h.action == "punch") punch_node(o, bot, job);
    return false;
}

// Works in two halves: first it moves the current job on and runs it on arrival, then it looks for
// a new one. The result is true only when a new job was set; each job run adds 1 to the mood, and
// the search needs a mood of at least 10.
bool node_handler(Orvik& o, Bot& bot) {
    bool dug = false;
    if (bot.nodehandler && (!bot.path.empty() || bot.arrived == kNodeHandlerWalk)) {
        if (!bot.path.empty()) o.path(bot);
        if (bot.done == "path" || bot.arrived == kNodeHandlerWalk) {
            bot.mood += 1;
            // The copy also shares ownership of the handler row, so the row outlives the callback
            // even if that gives the bot another job.
            const NodeJob job = *bot.nodehandler;
            dug = run_job(o, bot, job);
            // The job ends here, dug or not: a job kept after the dig would dig the empty spot
            // and raise the mood again on every turn.
            bot.done.clear();
            bot.arrived.clear();
            bot.nodehandler.reset();
            if (!dug) return false;
            o.exitpath(bot);
        }
    }

    if (bot.mood < 10) return false;
    // Straight after a dig the draw is skipped and the next node is looked for in the same turn,
    // but the mood limit above still holds.
    if (!dug && !o.constant_node_testing && !o.chance(20)) return false;
    o.showstatus(bot, "handling nodes");
    const std::optional<Vec3> here = bot.object.get_pos();
    if (!here) return false;
    const Vec3 p = *here;
    const Vec3 under = engine::round(p - kUp);
    const std::string under_name = o.game.map().get_node(under).name;
    // The first row that yields a job wins, so a reachable node of an earlier row is taken before
    // a node of a later row right under the bot.
    for (const auto& [name, handler] : o.nodes_handler) {
        if (needs_signals(handler) && !o.has_signals) continue;
        // The job gets its own copy of the row, since the table's rows can be replaced while the
        // bot is still walking.
        auto shared = std::make_shared<const NodeHandler>(handler);
        // Standing on the node needs no route: a path of one cell, already marked as done, stands
        // in for a finished walk.
        if (under_name == name) {
            bot.path = {under};
            bot.pathn = 1;
            bot.nodehandler = NodeJob{name, shared, under};
            bot.done = "path";
            bot.path_owner = kNodeHandlerWalk;
            return true;
        }
        const std::optional<Vec3> node = o.game.map().find_node_near(p, bot.arm, {name});
        if (!node || !o.visiable(p, *node).value_or(false)) continue;
        std::optional<Vec3> cell = o.neartarget(bot, *node);
        if (!cell) continue;
        Vec3 from = p;
        std::optional<Path> way = o.creatpath(bot, from, *cell);
        // A bot whose object is gone ends the whole search, while a missing route only passes over
        // this row.
        if (!bot.object.valid()) return false;
        if (!way) continue;
        bot.path = std::move(*way);
        bot.pathn = 1;
        bot.nodehandler = NodeJob{name, shared, *node};
        bot.path_owner = kNodeHandlerWalk;
        // A mark left from an earlier node walk would make the next turn run the job before the
        // bot has got there.
        bot.arrived.clear();
        return true;
    }
    return false;
}

// Counts calls, not seconds: with o.lifetimer at 3 the first call sets 3 and leaves 2, the second
// leaves 1, and the third reaches 0 and looks around. True means that the bot has been removed.
bool lifetime(Orvik& o, Bot& bot) {
    if (bot.type == "npc") return false;
    // Anything valid in fly, come or fight refills the count on each call, so it only runs down
    // while all three are unset.
    if (!bot.lifetimer || bot.fly.valid() || bot.come.valid() || bot.fight.valid()) bot.lifetimer = o.lifetimer;
    *bot.lifetimer -= 1;
    if (*bot.lifetimer > 0) return false;
    const std::optional<Vec3> here = bot.object.get_pos();
    if (!here) return false;
    for (engine::ObjectRef obj : o.game.objects().get_objects_inside_radius(*here, bot.distance)) {
        if (obj == bot.object) continue;
        if (obj.is_player()) {
            bot.lifetimer.reset();
            return false;
        }
        engine::Entity* e = obj.entity();
        if (!e) continue;
        const std::string type = e->field("type").as_string();
        // A player or an entity of another type or team keeps the bot alive, and the emptied timer
        // is refilled on the next call. Its own kind on its own team does not count, so a pack
        // cannot keep itself alive.
        if (!type.empty() && (type != bot.type || e->field("team").as_string() != bot.team)) {
            bot.lifetimer.reset();
            return false;
        }
    }
    o.showstatus(bot, " - removed");
    bot.object.remove();
    return true;
}

// The draw stands before both halves, so a walk under way is also moved on here only in turns that
// pass it.
bool rndgoal(Orvik& o, Bot& bot) {
    if (!bot.isrnd || bot.build.truthy() || !o.chance(50)) return false;
    const std::optional<Vec3> here = bot.object.get_pos();
    if (!here) return false;
    if (bot.rndgoal && (!bot.path.empty() || bot.arrived == kRndgoalWalk)) {
        if (!bot.path.empty()) o.path(bot);
        if (bot.done == "path" || bot.arrived == kRndgoalWalk ||
            (engine::distance(*here, *bot.rndgoal) < bot.arm && o.chance(10))) {
            bot.done.clear();
            bot.arrived.clear();
            bot.rndgoal.reset();
            o.showstatus(bot, "random goal success");
        }
        return true;
    }
    const std::optional<Vec3> spot = o.random_pos(bot).first;
    if (!spot) return false;
    std::optional<Vec3> cell = o.neartarget(bot, *spot);
    if (!cell) return false;
    Vec3 from = engine::round(*here) - kUp;
    std::optional<Path> way = o.creatpath(bot, from, *cell);
    if (!way || !bot.object.valid()) return false;
    bot.path = std::move(*way);
    bot.pathn = 1;
    // The goal is the drawn spot itself, not the cell beside it that the route leads to; the
    // distance test above measures to this spot.
    bot.rndgoal = spot;
    bot.path_owner = kRndgoalWalk;
    bot.arrived.clear();
    o.showstatus(bot, "random goal");
    return true;
}

bool stuckinblock(Orvik& o, Bot& bot) {
    bot.object.set_yaw(o.random(0, 6));
    o.walk(bot, 1);
    const std::optional<Vec3> here = bot.object.get_pos();
    if (!here || !o.walkable_at(*here)) return false;
    const Vec3 p = *here;
    // An arm of 3.7 gives a reach of 4. With cells 1 and 2 solid and 3 open, two cells are dug;
    // with all 4 solid the bot counts as stuck and digs nothing.
    const int reach = int(std::floor(bot.arm)) + 1;
    bool stuck = false;
    std::vector<Vec3> to_dig;
    for (int i = 1; i <= reach; ++i) {
        const Vec3 q = engine::round(p + Vec3(0, i, 0));
        const engine::NodeMeta* meta = o.game.map().find_meta(q);
        // Tested before the break for an open cell, so a protected or owned cell that ends the
        // column also forbids the digging.
        if (o.game.protection().is_protected(q, "") || (meta && !meta->get_string("owner").empty())) stuck = true;
        if (!o.walkable_at(q)) break;
        if (i == reach) stuck = true;
        to_dig.push_back(q);
    }
    // Digs from the lowest cell up and stops at the first failure; having no dig function counts
    // as one.
    if (!stuck)
        for (const Vec3& q : to_dig)
            if (!o.dig || o.dig(bot, q) == DigResult::Failed) {
                stuck = true;
                break;
            }
    if (stuck) {
        o.punchdmg(bot.object, 1);
        o.showstatus(bot, "stuck inside block");
    }
    return false;
}

}  // namespace

// The hooks keep a reference to o, which must therefore outlive them.
void load_goals(engine::Game&, Orvik& o) {
    o.node_handler = [&o](Bot& b) { return node_handler(o, b); };
    o.timer = [&o](Bot& b) { return lifetime(o, b); };
    o.rndgoal = [&o](Bot& b) { return rndgoal(o, b); };
    o.stuckinblock = [&o](Bot& b) { return stuckinblock(o, b); };
}

}  // namespace orvik
