// Building work: finding a free site for a plan's box and walking there, then placing the build
// path's nodes one by one, walking to each, with a small recovery for entries out of reach.
#include <any>
#include <optional>
#include <string>
#include <utility>

#include "engine/game.hpp"
#include "engine/map.hpp"
#include "engine/protection.hpp"
#include "engine/registry.hpp"
#include "engine/value.hpp"
#include "engine/vec.hpp"
#include "mods/orvik/files.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik {

using engine::Vec3;

namespace {

constexpr int kRed = 1, kBlue = 2, kGreen = 3;
constexpr int kTries = 4;
constexpr int kLookAhead = 1000;
constexpr double kPlaceTick = 0.2;

// Empty when the object gives no position; both steps then give up for this call and change
// nothing further.
std::optional<Vec3> bot_pos(const Bot& b) { return b.object.get_pos(); }

// Replaces whatever walk was under way: counting restarts at 1 and old arrival data goes, so
// nothing from the previous path leaks into the new one.
void set_path(Bot& b, Path path, const char* owner) {
    b.path = std::move(path);
    b.pathn = 1;
    b.path_owner = owner;
    b.arrived.clear();
}

void drop_path(Orvik& o, Bot& b) {
    // The exitpath hook, when set, takes over ending the walk; without it, emptying the path is
    // enough, since both steps take a non-empty path to mean the bot is still walking.
    if (o.exitpath)
        o.exitpath(b);
    else
        b.path.clear();
}

void stand(Orvik& o, Bot& b) {
    if (o.stand) o.stand(b);
}

// One random idle act: the random walk switched on for it.
void idle_once(Orvik& o, Bot& b) {
    if (o.rndwalk) o.rndwalk(b, true);
}

void rndwalk_off(Orvik& o, Bot& b) {
    if (o.rndwalk) o.rndwalk(b, false);
}

using BuildEntry = Orvik::BuildEntry;

// Steps count from 1, so step 1 reads index 0. Null means no path has been read, a step below 1 or
// one past the end; build() takes that last case as its finish. The pointer refers into
// b.build_path and dies when that is reset or replaced.
const BuildEntry* entry_at(const Bot& b, int step) {
    const Orvik::BuildPath* path = Orvik::build_path_of(b);
    if (!path || step < 1 || size_t(step) > path->size()) return nullptr;
    return &(*path)[size_t(step) - 1];
}

bool in_reach(Orvik& o, const Bot& b, const BuildEntry& e) { return o.distance(b, e.pos) <= b.arm; }

// Puts the step back to a put-off entry, or on to the one after.
void advance_after_place(Orvik& o, Bot& b) {
    // With entry 5 put off, the step is 6. Placing 6 notes 6 and goes back to 5; placing 5 then
    // returns the step to the noted 6. Only with neither mark set does the step simply grow by
    // one.
    if (b.skiptolater) {
        b.skiptolatercurr = b.build_step;
        b.build_step = *b.skiptolater;
        b.skiptolater.reset();
        o.showstatus(b, "place last", kBlue);
    } else if (b.skiptolatercurr) {
        b.build_step = *b.skiptolatercurr;
        b.skiptolatercurr.reset();
    } else {
        ++b.build_step;
    }
}

bool findspace(Orvik& o, Bot& b) {
    if (b.task != "build") return true;
    if (!b.path.empty()) {
        o.path(b);
        return true;
    }
    idle_once(o, b);
    // The random act may cost the bot its object, so this is tested before the position is read.
    if (!b.object.valid()) return true;
    rndwalk_off(o, b);
    const std::optional<Vec3> here = bot_pos(b);
    if (!here) return true;
    const Vec3 ref = *here - Vec3(0, 0.5, 0);
    // A walk to a found site that stopped short of it leaves "findspace": search again from here.
    if (b.done == "findspace") b.done.clear();
    const std::optional<double> bx = b.build_x, by = b.build_y;
    if (o.chance(5)) {
        if (!bx) {
            o.showstatus(b, "Error: void build_x", kBlue);
            o.kill(b);
            return true;
        }
        // Distances start at the box's own width: with build_x 6 they run from 6 to 16. A missing
        // build_y counts as 0, which checks a single layer.
        if (std::optional<Vec3> site = o.lookforfreespace(ref, *bx, *bx + 10, *bx, by.value_or(0))) {
            Vec3 from = ref, to = *site;
            if (std::optional<Path> way = o.creatpath(b, from, to, *bx + 10)) {
                o.showstatus(b, "found space, goto", kGreen);
                set_path(b, std::move(*way), "findspace");
                b.done = "findspace";
                o.path(b);
                return true;
            }
        }
    }
    if (!bx) return true;
    // This box covers the layer below the bot and the bot's own layer. As the next test wants the
    // bot's layer free, a failure here that counts must come from the layer below, so a box
    // hanging wholly over air is turned down.
    const bool ground = !o.checkarea(ref - Vec3(0, 1, 0), "air", *bx, 1).value_or(true);
    if (ground && o.checkarea(ref, "air", *bx, by.value_or(0)).value_or(false)) {
        o.showstatus(b, "found space", kGreen);
        b.done = "findspace";
        b.taskstep += 1;
        b.findspace = engine::Value();
        stand(o, b);
    }
    return true;
}

// Each call does one stage: read the path, walk, or place and prepare the next entry. b.done ==
// "path" carries the decision to place from one call to the next.
bool build(Orvik& o, Bot& b) {
    const std::optional<Vec3> here = bot_pos(b);
    if (!here) return true;
    const Vec3 pos = engine::round(*here - Vec3(0, 0.5, 0));

    if (!b.build_path.has_value()) {
        if (!b.build_pos) b.build_pos = pos;
        // Every reading lays the box out around the first one's site: a retry or a reload around
        // wherever the bot stands by then would spoil the half-built house.
        if (!b.build_origin) b.build_origin = *here;
        if (o.buildpath) {
            Orvik::BuildPathResult read = o.buildpath(b, false, b.build_origin);
            if (read.has_path()) b.build_path = std::move(read.path);
        }
        // A failed read sets the step back to 1 and is tried again on the next call. A good read
        // leaves the step alone, so work resumes where it stood.
        if (!b.build_path.has_value()) {
            b.build_step = 1;
            o.showstatus(b, "buildpath mess, restart process", kBlue);
        }
        return true;
    }

    if (!b.path.empty()) {
        if (o.path(b) == PathStep::Blocked) {
            idle_once(o, b);
            if (!b.object.valid()) return true;
            if (o.chance(5)) drop_path(o, b);
            o.showstatus(b, "path rnd", kBlue);
        } else if (const BuildEntry* e = entry_at(b, b.build_step); e && in_reach(o, b, *e) && o.chance(5)) {
            // The entry came within reach before the walk ended, so the rest of the walk is
            // dropped and the next call places it.
            drop_path(o, b);
            b.done = "path";
            rndwalk_off(o, b);
            o.showstatus(b, "path skip", kBlue);
        }
        return true;
    }

    if (b.done == "path") {
        rndwalk_off(o, b);
        // Undoes the short placing tick set below, so a following walk runs at the bot's usual
        // pace.
        b.time = b.otime;
        b.rnd = 0;
        b.done.clear();
        stand(o, b);
        if (const BuildEntry* e = entry_at(b, b.build_step)) {
            const std::string node = e->node;
            // Without an invhave hook nothing counts as held.
            const bool held = o.invhave && o.invhave(b, node, 1, false) == 1;
            if (!held) {
                // A missing node is remembered by name, so later entries using it are not walked
                // to. If the next entry needs a different node, this call ends with done cleared
                // and the next one starts afresh from that entry.
                b.ignore_item[node] = 1;
                ++b.build_step;
                o.showstatus(b, "ignore " + node, kBlue);
                const BuildEntry* next = entry_at(b, b.build_step);
                if (!next || next->node != node) return true;
            }
            const BuildEntry cur = *entry_at(b, b.build_step);
            o.lookat(b, cur.pos);
            if (o.place) o.place(b, cur.pos, cur.node);
            advance_after_place(o, b);
        }
    }

    const BuildEntry* e = entry_at(b, b.build_step);
    // Running past the last entry is the end of the build. The path and both put-off marks are
    // cleared so that a later build starts without them.
    if (!e) {
        o.showstatus(b, "build done", kGreen);
        stand(o, b);
        b.build = engine::Value();
        b.build_path.reset();
        b.skiptolater.reset();
        b.skiptolatercurr.reset();
        b.done = "build";
        b.taskstep += 1;
        return true;
    }

    // Placing waits for the next call, after the short tick. With superbuild at 1 distance is
    // ignored and no walk is planned.
    if (in_reach(o, b, *e) || b.superbuild == 1) {
        rndwalk_off(o, b);
        b.time = kPlaceTick;
        stand(o, b);
        b.done = "path";
        return true;
    }

    // Passes over entries whose node was found missing: at step 10, with 10 to 12 ignored, the
    // step becomes 13. Entries in reach never get this far, so they are still tried even when
    // ignored. Running off the end stores that step, and the next call finishes the build.
    for (int i = b.build_step; i <= b.build_step + kLookAhead; ++i) {
        const BuildEntry* ahead = entry_at(b, i);
        if (!ahead) {
            b.build_step = i;
            return true;
        }
        if (!b.ignore_item.contains(ahead->node)) {
            b.build_step = i;
            break;
        }
    }
    // The step may have moved, so the entry is fetched again.
    e = entry_at(b, b.build_step);

    if (std::optional<Vec3> cell = o.neartarget(b, e->pos, 0, 1, 1)) {
        o.showpath(*cell, 3);
        o.showstatus(b, "find path", kBlue);
        Vec3 from = *here, to = e->pos;
        if (std::optional<Path> way = o.creatpath(b, from, to)) {
            o.showstatus(b, "path", kBlue);
            set_path(b, std::move(*way), "build");
        } else {
            o.showstatus(b, "find path rnd " + engine::format_number(b.rnd), kRed);
            o.buildproblem(b);
        }
    } else {
        o.showstatus(b, "find near target, rnd " + engine::format_number(b.rnd), kRed);
        o.buildproblem(b);
    }
    return true;
}

}  // namespace

std::optional<bool> Orvik::checkarea(Vec3 pos, const std::string& name, std::optional<double> extent,
                                     double height) const {
    // No extent gives no answer at all, and callers choose the default with value_or.
    if (!extent) return std::nullopt;
    const double half = *extent / 2;
    // Both ends are included: extent 4 covers offsets -2 to 2, five nodes a side, and height 1
    // covers two layers.
    for (int y = 0; y <= height; ++y)
        for (int x = 0; x <= *extent; ++x)
            for (int z = 0; z <= *extent; ++z) {
                const Vec3 p = pos + Vec3(x - half, y, z - half);
                const std::optional<engine::Node> node = game.map().get_node_or_nil(p);
                // A node the map cannot give counts as not free.
                if (!node) return false;
                // Node contents are tested only for "air", where anything buildable_to passes as
                // well. For other names only presence and protection matter.
                if (name == "air" && node->name != name) {
                    const engine::NodeDef* def = game.registry().node(node->name);
                    if (def && !def->buildable_to) return false;
                }
                if (game.protection().is_protected(p, "")) return false;
            }
    return true;
}

std::optional<Vec3> Orvik::lookforfreespace(Vec3 pos, double first, double last, double extent,
                                            double height) {
    // Tries four points per distance, along the x and z axes only, nearest first.
    for (double i = first; i <= last; ++i) {
        const Vec3 points[4] = {pos + Vec3(i, 0, 0), pos + Vec3(-i, 0, 0), pos + Vec3(0, 0, i),
                                pos + Vec3(0, 0, -i)};
        for (const Vec3& p : points) showpath(p, 2);
        for (const Vec3& p : points) {
            const std::optional<engine::Node> node = game.map().get_node_or_nil(p);
            if (!node || node->name != "air") continue;
            // The small box is tested first so that most of the cost of the full one is spared on
            // cramped points.
            if (checkarea(p, "air", 3, 1).value_or(false) && checkarea(p, "air", extent, height).value_or(false))
                return p;
        }
    }
    return std::nullopt;
}

// The pointer form of any_cast gives null for an empty or differently typed value instead of
// throwing.
const Orvik::BuildPath* Orvik::build_path_of(const Bot& bot) { return std::any_cast<BuildPath>(&bot.build_path); }

Bot& Orvik::buildproblem(Bot& b) {
    // Counts failures in a row: the first three each start a random walk, the fourth resets the
    // count and gives up on the entry for now.
    b.rnd += 1;
    const BuildEntry* e = entry_at(b, b.build_step);
    if (e && distance(b, e->pos) <= b.arm) {
        if (stand) stand(b);
        b.done = "path";
    } else if (b.rnd >= kTries) {
        b.rnd = 0;
        // Only one entry can be put off at a time. If another fails while one is waiting, the step
        // moves on and the waiting entry is forgotten.
        if (b.skiptolater) {
            ++b.build_step;
            b.skiptolater.reset();
            showstatus(b, "skip old node", kRed);
        } else {
            showstatus(b, "skip to later", kBlue);
            b.skiptolater = b.build_step;
            ++b.build_step;
            b.mood -= 1;
        }
    } else if (rndwalk) {
        rndwalk(b, true);
    }
    return b;
}

void load_building(engine::Game&, Orvik& o) {
    // The hooks hold a reference to o, so o must stay alive and in place for as long as they can
    // be called.
    o.findspace = [&o](Bot& b) { return findspace(o, b); };
    o.build = [&o](Bot& b) { return build(o, b); };
}

}  // namespace orvik
