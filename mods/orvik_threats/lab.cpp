// The underground laboratory: the generator and the nodes that come alive in it.
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "builtin/game/item_entity.hpp"
#include "engine/actor.hpp"
#include "engine/crafting.hpp"
#include "engine/effects.hpp"
#include "engine/light.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/mapgen.hpp"
#include "engine/node_actions.hpp"
#include "engine/objects.hpp"
#include "engine/pointed.hpp"
#include "engine/protection.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "mods/orvik/orvik.hpp"
#include "mods/orvik_threats/files.hpp"
#include "mods/orvik_threats/kinds.hpp"
#include "mods/orvik_threats/lab.hpp"
#include "mods/orvik_threats/orvik_threats.hpp"
#include "mods/stairs/stairs.hpp"
#include "platform/packages/default_base/default_base.hpp"

namespace orvik_threats {

using engine::content_t;
using engine::IVec3;
using engine::ObjectRef;
using engine::Vec3;
using engine::to_node;
using engine::to_vec;
using orvik::Orvik;

namespace {

// Light is read as at midday, so the darkness tests give the same answer at whatever hour the
// generator runs: covered rock reads dark, open ground bright.
constexpr double kNoon = 0.5;
// Written into the metadata of the cameras that commit finishes. It is also one of the two teams
// spawn draws from, and the team that poison in init.cpp does not take hold of.
constexpr const char* kLabTeam = "nuke";
constexpr const char* kStone = "default:stone";
constexpr const char* kDesertStone = "default:desert_stone";

}  // namespace

// A buffered write over one box. Cells outside the box are never written, nor cells that are not
// loaded (the map cannot hold them). Construct callbacks, timers and metadata follow the write.
struct Lab::Build {
    // The buffer is built from `map`, so `map` has to stay declared before `vm`: members are
    // initialised in declaration order. A read that yields no data leaves `ok` false, which turns
    // set and commit into no-ops.
    Build(Lab& lab, IVec3 a, IVec3 b) : lab(lab), map(lab.game.map()), vm(map), minp(a), maxp(b) {
        vm.read_from_map(to_vec(a), to_vec(b));
        ok = !vm.data().empty();
    }
    // One planned node. The timer and team wishes are not part of the node data the buffer holds,
    // so they wait here until commit has put the node on the map.
    struct Cell {
        IVec3 p;
        content_t c;
        uint8_t param2 = 0;
        bool timer = false;
        bool team = false;  // a camera of the laboratory's team
    };
    Lab& lab;
    engine::Map& map;
    engine::VoxelManip vm;
    IVec3 minp, maxp;
    bool ok = false;
    // Only writes that reached the buffer are listed, so a cell refused by set gets no construct
    // call, timer or team either.
    std::vector<Cell> cells;  // placed, in order
    std::vector<std::pair<IVec3, bool>> stairs;  // stair2?, built 1 s after the write

    // Both corners belong to the box: a span of 12 covers 13 cells.
    bool in(IVec3 p) const {
        return p.x >= minp.x && p.x <= maxp.x && p.y >= minp.y && p.y <= maxp.y && p.z >= minp.z && p.z <= maxp.z;
    }
    // `ok` is tested first because the buffer may be empty, and the box before the content, so the
    // buffer is only asked about cells inside it.
    bool loaded(IVec3 p) const { return ok && in(p) && vm.get_node_at(p).content != engine::CONTENT_IGNORE; }
    // Makes no box test, so the caller must pass a cell of the box. It sees writes made earlier in
    // the same Build, which is how a room recognises the wall its neighbour has already put up.
    content_t at(IVec3 p) const { return vm.get_node_at(p).content; }
    void set(const Cell& cell) {
        if (!loaded(cell.p)) return;
        vm.set_node_at(cell.p, {cell.c, 0, cell.param2});
        cells.push_back(cell);
    }
    // The whole buffer goes to the map first. Only then are callbacks run, since construct
    // callbacks, metadata and timers work on the map and not on the buffer.
    void commit() {
        if (!ok) return;
        vm.write_to_map();
        engine::Registry& reg = lab.game.registry();
        std::set<IVec3> done;
        // The last write of a cell decides what it holds.
        for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
            // Walking backwards, the first visit to a cell is its last write. Where gen_stair2
            // lays hut floor and then a cover in the same cell, only the cover is handled.
            if (!done.insert(it->p).second) continue;
            const Vec3 pos = to_vec(it->p);
            // Skips a cell that no longer holds what was planned, for instance because a construct
            // callback run earlier in this loop changed it.
            if (map.get_raw(it->p).content != it->c) continue;
            // The construct callback goes first, so the team and the one-second timer set below
            // have the last word over whatever it stores or starts.
            if (const engine::NodeDef* def = reg.registered_node(it->c); def && def->on_construct) def->on_construct(pos);
            if (it->team)
                if (engine::NodeMeta* meta = map.get_meta(pos)) meta->set_string("team", kLabTeam);
            if (it->timer) map.get_timer(pos).start(1);
        }
        // The delayed calls run after this Build is gone, so they capture the Lab pointer and
        // copies of the position and flag, nothing of the Build itself.
        Lab* lp = &lab;
        for (const auto& [p, second] : stairs) {
            // The stairs wait until the rooms are on the map, because each opens a Build of its
            // own that reads the finished rooms and cuts through them.
            const Vec3 pos = to_vec(p);
            lab.game.scheduler().after(1, [lp, pos, stair2 = second] {
                if (stair2)
                    lp->gen_stair2(pos);
                else
                    lp->gen_stair(pos);
            });
        }
    }
};

Lab::Lab(engine::Game& g, OrvikThreats& t_) : game(g), t(t_) {}

// May come back empty. The callers take that as 0, so an unknown light counts as dark and does not
// stop a build.
std::optional<int> Lab::light_at(Vec3 pos) const { return game.lighting().get_node_light(pos, kNoon); }

// Picks evenly among the listed cameras that this game registers. With none it answers with the
// plain lamp, and callers compare against that name to tell whether they got a camera.
std::string Lab::pick_camera() {
    std::vector<std::string> kinds;
    for (const std::string& c : cam)
        if (game.registry().node(c)) kinds.push_back(c);
    if (kinds.empty()) return kLabLight;
    return kinds[size_t(t.random(1, int(kinds.size())) - 1)];
}

// --- the generator

void Lab::spawning(Vec3 pos, bool force) {
    // `force` skips the roll and nothing else: the column test below also holds for the lab tool.
    if (!force && !t.chance(100)) return;
    const Vec3 at = engine::round(pos);
    // The 20 nodes above the start must be loaded, dark at noon (light 3 or less) and unprotected.
    // One failure ends the attempt before anything is touched. Protection is asked for with an
    // empty name, so no player's rights count.
    for (int i = 1; i <= 20; ++i) {
        const Vec3 p = at + Vec3(0, i, 0);
        if (game.map().get_node(p).name == "ignore") return;
        if (light_at(p).value_or(0) > 3) return;
        if (game.protection().is_protected(p, "")) return;
    }
    // The start lies inside the footprint, not at its corner. From (0, 0, 0) the corner is (-20,
    // -3, -20); the first floor starts 6 above that, at y 3, and the block spans x and z from -20
    // to 16.
    const IVec3 o = to_node(at) + IVec3{-20, -3, -20};
    const int h = t.random(4, 6);
    const int floors = t.random(1, 4);
    // The height fits the last room exactly: with 2 floors and h 5 the box runs from 6 to 17 above
    // the corner, and the upper rooms cover 12 to 17.
    Build b(*this, o + IVec3{0, 6, 0}, o + IVec3{36, 6 * floors + h, 36});
    if (!b.ok) {
        game.log().info(kPackage, "no laboratory at " + engine::to_string(at) + ": its box cannot be read");
        return;
    }
    // Marks the way to the surface as still to be placed. The room that takes it clears the mark,
    // so a laboratory gets at most one.
    gen_stairs2 = 1;
    // The room number runs on over the floors: 1 to 9 on the first, 10 to 18 on the second.
    int n = 0;
    for (int k = 1; k <= floors; ++k)
        for (int x = 0; x <= 24; x += 12)
            for (int z = 0; z <= 24; z += 12) {
                ++n;
                // Rooms are 12 apart and 13 cells wide, so neighbours share a wall plane. They
                // must go through the same Build, one after the other, for the later room to find
                // the earlier one's bricks and open doorways in them.
                room(b, to_vec(o + IVec3{x, 6 * k, z}), 12, h, 12, floors, k, n);
            }
    b.commit();
    // No room took the staircase, so it is built at once, in the middle room of the top floor, one
    // cell in from its corner. This has to follow the commit, because gen_stair2 reads the map.
    if (gen_stairs2) {
        gen_stairs2.reset();
        gen_stair2(to_vec(o + IVec3{13, 6 * floors + 1, 13}));
    }
}

// Builds a single room from its lowest corner. The sizes are spans between opposite walls, so 2 is
// the least that leaves an inner cell. False means too small or abandoned, with nothing written.
bool Lab::gen_room(Vec3 origin, int bx, int by, int bz, int floors, int floor_number, int room_number) {
    if (bx < 2 || by < 2 || bz < 2) return false;
    const IVec3 o = to_node(origin);
    Build b(*this, o, o + IVec3{bx, by, bz});
    if (!room(b, origin, bx, by, bz, floors, floor_number, room_number)) return false;
    b.commit();
    return true;
}

// Plans the room cell by cell and hands the plan to the Build only when each cell has passed the
// light and protection tests. The caller commits, so several rooms can share one write.
bool Lab::room(Build& b, Vec3 origin, int bx, int by, int bz, int floors, int floor_number, int room_number) {
    const IVec3 o = to_node(origin);
    engine::Registry& reg = game.registry();
    const content_t brick = reg.id_of(kLabBrick), air = engine::CONTENT_AIR, door = reg.id_of(kLabDoor),
                    light = reg.id_of(kLabLight), light2 = reg.id_of(kLabLight2), table = reg.id_of(kLabTable);
    const int cx = bx / 2, cz = bz / 2;
    // Doorways and lamps stand a quarter in from each side: with a span of 12 that is 3 and 9.
    const int dx1 = bx / 4, dx2 = bx - bx / 4, dz1 = bz / 4, dz2 = bz - bz / 4;
    // True four times in five. The flags are drawn before the cell loop so that both cells of a
    // doorway, and all cells of a wall, follow one decision.
    auto door_flag = [this] { return t.random(1, 5) > 1; };
    const bool xb1 = door_flag(), xb2 = door_flag(), zb1 = door_flag(), zb2 = door_flag();
    const bool x1 = door_flag(), x2 = door_flag(), z1 = door_flag(), z2 = door_flag();
    // True for 6 to 20 out of 0 to 20, so 15 times in 21.
    auto wall_flag = [this] { return t.random(0, 20) > 5; };
    const bool wx1 = wall_flag(), wx2 = wall_flag(), wz1 = wall_flag(), wz2 = wall_flag();
    // Inner walls run from the centre to the sides, and a room gets them only when at least two of
    // the four were drawn. A single one is dropped.
    const bool inner = int(wx1) + int(wx2) + int(wz1) + int(wz2) >= 2;

    // The plan is kept apart from the Build because other rooms may already be in that buffer, and
    // an abandoned room must leave no half-written cells among theirs.
    std::vector<Build::Cell> plan;
    std::vector<std::pair<IVec3, bool>> stairs;
    plan.reserve(size_t(bx + 1) * size_t(by + 1) * size_t(bz + 1));
    // An abandoned room places nothing; a staircase it chose is lost with it.
    auto abandon = [] { return false; };
    for (int y = 0; y <= by; ++y)
        for (int x = 0; x <= bx; ++x)
            for (int z = 0; z <= bz; ++z) {
                const IVec3 p = o + IVec3{x, y, z};
                const Vec3 pos = to_vec(p);
                // One cell brighter than 7 at noon, or protected, gives up the whole room. The
                // light comes from the map, which the buffered rooms have not changed yet, so
                // lamps planned next door do not count.
                if (light_at(pos).value_or(0) > 7 || game.protection().is_protected(pos, "")) return abandon();
                auto put = [&](content_t c, uint8_t param2 = 0, bool timer = false, bool team = false) {
                    plan.push_back({p, c, param2, timer, team});
                };
                // Two cells high: the door node at height 1 and air above it.
                auto doorway = [&] { put(y == 1 ? door : air); };
                const bool door_level = y == 1 || y == 2;
                if (x == 0 || x == bx || y == 0 || y == by || z == 0 || z == bz) {
                    // Only a wall that is already lab brick gets a doorway. The first of two
                    // neighbours builds the shared wall closed and the second opens it, so walls
                    // towards plain rock stay shut.
                    const bool shared = door_level && b.at(p) == brick;
                    if (shared && ((x == dx1 && xb1) || (x == dx2 && xb2) || (z == dz1 && zb1) || (z == dz2 && zb2)))
                        doorway();
                    else
                        put(brick);
                    continue;
                }
                // Two places can hold the foot of a stair: the corner cell (1, 1) and the cell
                // diagonally past the centre, (7, 7) for a span of 12.
                if (y == 1 && ((x == 1 && z == 1) || (x == cx + 1 && z == cz + 1))) {
                    if (gen_stairs2 && floor_number == floors && (t.chance(20) || room_number == 9)) {
                        // Cleared at once, so that neither this room's second place nor a later
                        // room starts another staircase to the surface.
                        gen_stairs2.reset();
                        // The cell stays out of the plan: it keeps what the map holds until the
                        // staircase, a second after the write, puts its first step there.
                        stairs.push_back({p, true});
                        continue;
                    }
                    // Ordinary stairs lead one floor up, so the top floor gets none.
                    if (floor_number < floors && t.chance(8)) {
                        stairs.push_back({p, false});
                        continue;
                    }
                    // Neither stair: the cell is what the rules below make it (a ring table or air).
                }
                if (inner) {
                    const bool on_wx1 = wx1 && z == cz && x < cx, on_wx2 = wx2 && z == cz && x > cx;
                    const bool on_wz1 = wz1 && x == cx && z < cz, on_wz2 = wz2 && x == cx && z > cz;
                    if (on_wx1 || on_wx2 || on_wz1 || on_wz2) {
                        // A gap sits halfway along its half wall. With a span of 12 the centre is
                        // 6, so the gaps are at 3 and 9, two cells high and filled like any other
                        // doorway.
                        const bool gap = door_level && ((on_wx1 && x1 && x == cx / 2) || (on_wx2 && x2 && x == cx * 3 / 2) ||
                                                         (on_wz1 && z1 && z == cz / 2) || (on_wz2 && z2 && z == cz * 3 / 2));
                        if (gap)
                            doorway();
                        else
                            put(brick);
                        continue;
                    }
                    // The pillar where the half walls meet. It belongs to none of them, so it
                    // needs its own case, or it would be left as air.
                    if (x == cx && z == cz) {
                        put(brick);
                        continue;
                    }
                }
                // Four lamp places, one cell under the ceiling.
                if (y == by - 1 && (x == dx1 || x == dx2) && (z == dz1 || z == dz2)) {
                    // Of ten rolls, 6 to 10 give a steady lamp, 4 a lit lamp that flickers and 1
                    // to 3 a damaged one. A 5 may become a camera by a second roll; if that fails,
                    // or no camera is registered, it is a lamp too.
                    const int r = t.random(1, 10);
                    if (r == 5 && t.chance(2)) {
                        const std::string c = pick_camera();
                        const bool is_cam = c != kLabLight;
                        put(reg.id_of(c), is_cam ? kCeilingParam2 : 0, is_cam, is_cam);
                    } else if (r >= 5) {
                        put(light);
                    } else if (r == 4) {
                        put(light, 0, true);
                    } else {
                        put(light2, 0, true);
                    }
                    continue;
                }
                // A ring of tables lines the walls at floor height. Each is a placeholder: its
                // timer fires once, a second later, and labtable_timer then decides what stands
                // there.
                if (y == 1 && (x == 1 || z == 1 || x == bx - 1 || z == bz - 1)) {
                    put(table, 0, true);
                    continue;
                }
                put(air);
            }
    // Reached only when no cell caused the room to be abandoned.
    for (const Build::Cell& c : plan) b.set(c);
    for (const auto& s : stairs) b.stairs.push_back(s);
    return true;
}

// Cuts a stair through the ceiling into the floor above. Floors are 6 apart and `pos` is one above
// the lower floor, so the step at row 5 lies level with the upper floor and row 6 is the space
// over it.
bool Lab::gen_stair(Vec3 pos) {
    const IVec3 o = to_node(pos);
    Build b(*this, o, o + IVec3{4, 6, 4});
    if (!b.ok) return false;
    engine::Registry& reg = game.registry();
    // Without the steel stair the steps become full steel blocks, so the flight still gets built.
    const content_t step = reg.id_of(reg.node(kLabStep) ? kLabStep : "default:steelblock");
    const content_t slab = reg.id_of(kLabTable2), air = engine::CONTENT_AIR;
    // Both tables are indexed by row: the facing of the step, then the move to the next one. The
    // steps lie at x 0, 1, 2, 3, 4 with z 0, and the sixth at x 4, z 1.
    static constexpr int kParam2[6] = {2, 1, 1, 1, 1, 0};
    static constexpr IVec3 kMove[6] = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 1}};
    IVec3 head{0, 0, 0};
    for (int y = 0; y <= 6; ++y)
        for (int x = 0; x <= 4; ++x)
            for (int z = 0; z <= 4; ++z) {
                const IVec3 rel{x, y, z}, p = o + rel;
                const bool guarded = game.protection().is_protected(to_vec(p), "");
                if (rel == head && y < 6) {
                    // A protected cell loses its step, but `head` still moves on, so the rest of
                    // the flight keeps its place.
                    if (!guarded) b.set({p, step, uint8_t(kParam2[y])});
                    head = head + kMove[y] + IVec3{0, 1, 0};
                    continue;
                }
                if (guarded) continue;
                // From row 3 up only the strip over the steps is opened and the rest of the
                // ceiling stays. At row 5, the level of the upper floor, x 1 and 2 are closed
                // again with thin covers, as the steps below them are still low enough to walk
                // under.
                if (y > 2 && ((z == 0 && x > 0) || (z == 1 && x == 4))) {
                    b.set({p, y == 5 && z == 0 && (x == 1 || x == 2) ? slab : air});
                    continue;
                }
                // The lowest three rows are cleared over the full 5 by 5, so room walls and tables
                // in the way disappear.
                if (y <= 2) b.set({p, air});
            }
    b.commit();
    return true;
}

// Leads from `pos` up to daylight: finds the surface, builds a hut there, then runs a spiral of
// steps down the middle of its floor. False means no open surface was found or the box could not
// be read, and nothing has been written.
bool Lab::gen_stair2(Vec3 pos) {
    const IVec3 o = to_node(pos);
    engine::Map& map = game.map();
    engine::Registry& reg = game.registry();
    std::optional<int> ys;
    // Stops at the first unloaded node, since nothing above it can be judged.
    for (int i = 1; i <= 1000; ++i) {
        const Vec3 p = to_vec(o + IVec3{0, i, 0});
        const engine::Node n = map.get_node(p);
        if (n.name == "ignore") return false;
        // The surface is the first cell more than 6 up, above world height 7, that is lit at noon
        // and can be built into. If that is 58 above the start, `top` is 57, the node just below
        // it, and becomes the hut's floor level.
        if (i > 6 && light_at(p).value_or(0) > 3 && p.y > 7 && reg.node_or_unknown(n.name).buildable_to) {
            ys = i - 1;
            break;
        }
    }
    if (!ys) return false;
    const int top = *ys;
    // The box is that of the hut, 13 by 13, carried down to the foot. The shaft with its walls is
    // only 7 by 7 and fits inside.
    Build b(*this, o + IVec3{-4, 0, -4}, o + IVec3{8, top + 6, 8});
    if (!b.ok) {
        game.log().info(kPackage, "no staircase at " + engine::to_string(pos) + ": its box cannot be read");
        return false;
    }
    const content_t brick = reg.id_of(kLabBrick), air = engine::CONTENT_AIR, light = reg.id_of(kLabLight),
                    light2 = reg.id_of(kLabLight2), slab = reg.id_of(kLabTable2),
                    step = reg.id_of(reg.node(kLabStep) ? kLabStep : "default:steelblock");
    auto guarded = [this](IVec3 p) { return game.protection().is_protected(to_vec(p), ""); };

    // The hut is centred over the 5 by 5 shaft. It has to be written first: the shaft loop then
    // replaces the middle of its floor, and the later write wins.
    const IVec3 hc = o + IVec3{2, top, 2};
    for (int y = 0; y <= 6; ++y)
        for (int x = -6; x <= 6; ++x)
            for (int z = -6; z <= 6; ++z) {
                const IVec3 p = hc + IVec3{x, y, z};
                if (guarded(p)) continue;
                const bool shell = y == 0 || y == 6 || std::abs(x) == 6 || std::abs(z) == 6;
                // Two cells high in the middle of each of the four walls.
                const bool doorway = (y == 1 || y == 2) && (x == 0 || z == 0);
                if (shell && !doorway) {
                    b.set({p, brick});
                } else if (y == 5 && std::abs(x) == 4 && std::abs(z) == 4) {
                    // 1 is a steady lamp, 3 a camera if one is registered, and 2 and 4 a damaged
                    // lamp.
                    const int r = t.random(1, 4);
                    if (r == 3) {
                        const std::string c = pick_camera();
                        const bool is_cam = c != kLabLight;
                        b.set({p, reg.id_of(c), uint8_t(is_cam ? kCeilingParam2 : 0), is_cam, is_cam});
                    } else if (r == 1) {
                        b.set({p, light});
                    } else {
                        b.set({p, light2, 0, r == 2});
                    }
                } else {
                    b.set({p, air});
                }
            }

    struct Turn {
        int param2;
        IVec3 move;
    };
    // By the step counter after counting (1..16).
    auto turn = [](int s) -> Turn {
        // One lap takes 16 steps, four along each side of the 5 by 5 shaft, and rises 16. Steps 1,
        // 5, 9 and 13 stand in the corners: the move turns there, while the facing follows one
        // step later, except at the first.
        if (s == 1) return {2, {1, 0, 0}};
        if (s <= 4) return {1, {1, 0, 0}};
        if (s == 5) return {1, {0, 0, 1}};
        if (s <= 8) return {0, {0, 0, 1}};
        if (s == 9) return {0, {-1, 0, 0}};
        if (s <= 12) return {3, {-1, 0, 0}};
        if (s == 13) return {3, {0, 0, -1}};
        return {2, {0, 0, -1}};
    };
    IVec3 head{0, 0, 0};
    int s = 0;
    for (int y = 0; y <= top; ++y)
        for (int x = -1; x <= 5; ++x)
            for (int z = -1; z <= 5; ++z) {
                const IVec3 rel{x, y, z}, p = o + rel;
                const bool inside = x >= 0 && x <= 4 && z >= 0 && z <= 4;
                // The step moves up one row as it is placed, so it is met once per row. Counting
                // goes on over a protected cell, which keeps the spiral unbroken above it.
                if (rel == head) {
                    s += 1;
                    const Turn tr = turn(s);
                    if (!guarded(p)) b.set({p, step, uint8_t(tr.param2)});
                    head = head + tr.move + IVec3{0, 1, 0};
                    if (s == 16) s = 0;
                    continue;
                }
                if (guarded(p)) continue;
                // The shaft mouth is covered, and a second later cover_timer takes away the covers
                // that have something solid close below. The opening thus ends up over the last
                // steps, and the rest stays closed.
                if (y == top && inside) {
                    b.set({p, slab, 0, true});
                } else if (s == 5 && x == 4 && z == 4) {
                    const int r = t.random(1, 4);
                    b.set({p, r == 1 ? light : light2, kWallLampParam2, r == 2});
                } else if (!inside) {
                    // The shaft wall starts at row 4, so the foot of the staircase stays open to
                    // the room around it.
                    if (y >= 4) b.set({p, brick});
                } else {
                    b.set({p, air});
                }
            }
    b.commit();
    return true;
}

// Puts a random bot of the two hostile teams at `pos`, leaving out those of one other package.
// With no candidate it returns an empty reference.
ObjectRef Lab::spawn(Vec3 pos) {
    Orvik& o = t.orvik();
    std::vector<std::string> pool;
    for (const auto& [kind, rec] : o.registered_bots)
        if ((rec.team == "nuke" || rec.team == "alien") && rec.mod_name != "orvik_massdestruction")
            pool.push_back(rec.bot);
    if (pool.empty()) return {};
    const int i = o.random(1, double(pool.size()));
    // The index comes from the framework's own random call, so it is clamped before it is used on
    // the list.
    return game.objects().add_entity(pos, pool[size_t(std::clamp(i, 1, int(pool.size())) - 1)]);
}

// --- the nodes' behaviours

void Lab::light_punched(Vec3 pos, const std::string& puncher, bool lit) {
    // Tested before the sound and the timer, so a punch in a protected place has no effect at all.
    // A puncher that is not there counts as the empty name.
    if (game.protection().is_protected(pos, puncher)) return;
    engine::SoundParams at;
    at.pos = pos;
    at.gain = 1.0;
    at.max_hear_distance = 5;
    game.effects().sound_play({"default_break_glass", 1}, at);
    engine::Map& map = game.map();
    if (!lit) {
        // Without its timer a damaged lamp no longer flickers and stays dark.
        map.get_timer(pos).stop();
        return;
    }
    // The timer is started on the lit lamp and must outlive the change of node, which is why the
    // node is swapped in place and not set anew.
    map.get_timer(pos).start(1);
    engine::Node n = map.get_node(pos);
    n.name = kLabLight2;
    map.swap_node(pos, n);
}

bool Lab::light_timer(Vec3 pos, bool lit) {
    // Runs each second and now and then changes the lamp to its other form. `lit` is the form
    // whose timer fired, so the lamp goes back and forth, and returning true keeps the timer
    // going.
    if (t.chance(3)) {
        engine::Node n = game.map().get_node(pos);
        n.name = lit ? kLabLight2 : kLabLight;
        game.map().swap_node(pos, n);
    }
    return true;
}

void Lab::labtable_timer(Vec3 pos) {
    engine::Map& map = game.map();
    engine::Registry& reg = game.registry();
    // A table beside a door would block it, so it goes before any roll is made.
    for (const Vec3 d : {Vec3(1, 0, 0), Vec3(-1, 0, 0), Vec3(0, 0, 1), Vec3(0, 0, -1)})
        if (map.get_node(pos + d).name == kLabDoor) {
            map.remove_node(pos);
            return;
        }
    // Of five rolls, 4 and 5 keep the table and may put something on it, 3 may replace it, and 1
    // and 2 clear the cell and may leave a bot in it.
    const int r = t.random(1, 5);
    if (r >= 4) {
        // Five numbers beyond the list mean an empty table: with 4 entries the roll is 1 to 9, and
        // 5 to 9 place nothing.
        const int n = t.random(1, int(furnishings2.size()) + 5);
        const Vec3 above = pos + Vec3(0, 1, 0);
        // An entry not registered in this game is left out: the map would keep it as an unknown node.
        if (n <= int(furnishings2.size()) && reg.node(furnishings2[size_t(n - 1)]))
            map.set_node(above, engine::Node{furnishings2[size_t(n - 1)]});
    } else if (r == 3) {
        if (!t.chance(10)) return;
        const std::string& f = furnishings1[size_t(t.random(1, int(furnishings1.size())) - 1)];
        if (!reg.node(f)) return;  // not in this game (it would be an unknown node): the table stays bare
        map.set_node(pos, engine::Node{f});
        // The bot is put where the plate now lies, within reach of deadlock_timer.
        if (f == kDeadlock) spawn(pos);
    } else {
        map.remove_node(pos);
        if (t.chance(30)) spawn(pos);
    }
}

void Lab::cover_timer(Vec3 pos) {
    engine::Map& map = game.map();
    // A cover goes when one of the three nodes below it is walkable, as over steps too high to
    // pass under. Otherwise it stays for good, since its timer callback does not ask to run again.
    for (int i = 1; i <= 3; ++i)
        if (game.registry().node_or_unknown(map.get_node(pos - Vec3(0, i, 0)).name).walkable) {
            map.remove_node(pos);
            return;
        }
}

bool Lab::deadlock_timer(Vec3 pos) {
    // Sets back the timer of the first bot found within 1, once a second for as long as the plate
    // lies there. Other bots in reach wait until that one is gone.
    for (ObjectRef obj : game.objects().get_objects_inside_radius(pos, 1))
        if (orvik::Bot* b = Orvik::is_bot(obj)) {
            b->timer = -1;
            break;
        }
    return true;
}

void Lab::tank_placed(Vec3 pos) {
    // The fill is kept twice: as `v` in the metadata, which tank_timer counts down, and as param2,
    // which the drawtype shows as the liquid level.
    const int v = t.random(32, 64);
    engine::Map& map = game.map();
    if (engine::NodeMeta* meta = map.get_meta(pos)) meta->set_int("v", v);
    engine::Node n = map.get_node(pos);
    n.param2 = uint8_t(std::clamp(v, 0, 255));
    map.swap_node(pos, n);
}

bool Lab::tank_timer(Vec3 pos) {
    engine::Map& map = game.map();
    engine::NodeMeta* meta = map.get_meta(pos);
    if (!meta) return false;
    // `v` is the amount before this tick. A tank that starts at 32 poisons on 33 ticks: 32 down to
    // 1 keep the timer running, and at 0 it poisons once more and turns to glass.
    const int v = meta->get_int("v");
    meta->set_int("v", v - 1);
    poison_around(t, pos, 3);
    if (v > 0) {
        engine::Node n = map.get_node(pos);
        // The node is read after the poisoning, which can hurt and kill what stands near. If the
        // tank is no longer there, the timer ends and the new node is left alone.
        if (n.name != kToxicTank) return false;
        n.param2 = uint8_t(std::clamp(v, 0, 255));
        map.swap_node(pos, n);
        return true;
    }
    map.set_node(pos, engine::Node{"default:glass"});
    return false;
}

// An empty result leaves the user's stack as it was; otherwise the returned stack is one shorter.
// The thrown item takes over name and wear only.
std::optional<engine::ItemStack> Lab::throw_item(engine::ItemStack stack, engine::Actor* user) {
    if (!user || stack.empty()) return std::nullopt;
    const Vec3 d = user->get_look_dir();
    const Vec3 p = user->get_pos();
    const ObjectRef item =
        builtin::spawn_item(game, p + d * 2 + Vec3(0, 2, 0), engine::ItemStack(stack.name, 1, stack.wear));
    if (!item.valid()) return std::nullopt;  // nothing thrown, nothing taken
    item.set_velocity(d * 15);
    // The age is set close to the limit so that thrown glass does not lie about for long: with the
    // default of 900 it starts at 890 and has 10 left.
    item.set_field("age", item_ttl(game) - 10);
    // From here debris_step follows the item each server step and lets it hit the first object it
    // comes near.
    t.throw_debris(item, user->get_player_name());
    stack.take(1);
    return stack;
}

// --- registration

void register_lab_nodes(engine::Game& game, OrvikThreats& t, Lab& lab) {
    engine::Registry& reg = game.registry();
    // The callbacks below keep bare pointers to the Lab and the game. The Lab lives on because
    // load_lab stores it in the pack's table.
    Lab* lp = &lab;
    auto box = [](engine::Box b) {
        engine::NodeBox nb;
        nb.type = "fixed";
        nb.fixed = {b};
        return nb;
    };
    // Registers both forms of the lamp. They share the callbacks, each bound to its own `lit`, so
    // a callback knows the form without reading the node.
    auto lamp = [&](const char* name, const char* description, bool lit) {
        engine::NodeDef d;
        d.name = name;
        d.description = description;
        d.drawtype = "nodebox";
        d.node_box = box({-0.2, 0.3, -0.4, 0.2, 0.5, 0.4});
        d.tiles = {"default_cloud.png"};
        d.groups = {{"snappy", 3}, {"not_in_creative_inventory", lit ? 0 : 1}};
        d.paramtype2 = "facedir";
        d.sounds = default_base::node_sound_glass_defaults();
        d.is_ground_content = false;
        if (lit) {
            d.paramtype = "light";
            d.light_source = 14;
        } else {
            // Digging a damaged lamp gives back a whole one.
            d.drop = engine::Drop{true, kLabLight, 0, {}};
            engine::Game* g = &game;
            // A damaged lamp that is placed starts flickering by itself; a lit one needs a punch,
            // a blast or the generator to start.
            d.on_construct = [g](Vec3 pos) { g->map().get_timer(pos).start(1); };
        }
        d.on_punch = [lp, lit](Vec3 pos, const engine::Node&, engine::Actor* puncher, const engine::PointedThing&) {
            lp->light_punched(pos, puncher ? puncher->get_player_name() : "", lit);
        };
        d.on_timer = [lp, lit](Vec3 pos, double) { return lp->light_timer(pos, lit); };
        engine::Game* g = &game;
        // The lamp survives a blast and drops nothing: a lit one begins to flicker, a damaged one
        // stops.
        d.on_blast = [g, lit](Vec3 pos, double) {
            if (lit)
                g->map().get_timer(pos).start(1);
            else
                g->map().get_timer(pos).stop();
            return std::vector<engine::ItemStack>{};
        };
        reg.register_node(std::move(d));
    };
    lamp(kLabLight, "Lab light", true);
    lamp(kLabLight2, "Lab light damaged (off)", false);

    engine::NodeDef table;
    table.name = kLabTable;
    table.description = "Lab table";
    table.tiles = {"default_silver_sandstone_block.png^[colorize:#ffffff77"};
    table.groups = {{"cracky", 3}, {"not_in_creative_inventory", 1}};
    table.sounds = default_base::node_sound_stone_defaults();
    table.is_ground_content = false;
    table.on_timer = [lp](Vec3 pos, double) {
        lp->labtable_timer(pos);
        return false;
    };
    reg.register_node(std::move(table));

    engine::NodeDef cover;
    cover.name = kLabTable2;
    cover.description = "Lab table2";
    cover.drawtype = "nodebox";
    cover.node_box = box({-0.5, 0.4, -0.5, 0.5, 0.5, 0.5});
    cover.tiles = {"default_silver_sandstone_brick.png"};
    cover.groups = {{"cracky", 3}, {"not_in_creative_inventory", 1}};
    cover.sounds = default_base::node_sound_stone_defaults();
    cover.is_ground_content = false;
    cover.on_timer = [lp](Vec3 pos, double) {
        lp->cover_timer(pos);
        return false;
    };
    reg.register_node(std::move(cover));

    engine::NodeDef deadlock;
    deadlock.name = kDeadlock;
    deadlock.description = "Deadlock";
    deadlock.drawtype = "nodebox";
    deadlock.node_box = box({-0.5, -0.5, -0.5, 0.5, -0.4, 0.5});
    deadlock.tiles = {"default_steel_block.png^orvik_threats_quantum_monster_lights.png"};
    deadlock.groups = {{"cracky", 3}, {"not_in_creative_inventory", 1}};
    deadlock.paramtype = "light";
    deadlock.is_ground_content = false;
    engine::Game* g = &game;
    deadlock.on_construct = [g](Vec3 pos) { g->map().get_timer(pos).start(1); };
    deadlock.on_timer = [lp](Vec3 pos, double) { return lp->deadlock_timer(pos); };
    reg.register_node(std::move(deadlock));

    engine::NodeDef tank;
    tank.name = kToxicTank;
    tank.description = "Toxic tank";
    tank.drawtype = "glasslike_framed";
    tank.tiles = {"default_glass.png"};
    tank.special_tiles = {"default_lava_source_animated.png^[colorize:#d8ff2d77"};
    tank.fields["tile_animation_type"] = std::string("vertical_frames");
    tank.fields["tile_animation_aspect_w"] = 16;
    tank.fields["tile_animation_aspect_h"] = 16;
    tank.fields["tile_animation_length"] = 1.0;
    tank.groups = {{"cracky", 3}, {"snappy", 3}, {"not_in_creative_inventory", 1}};
    tank.paramtype = "light";
    tank.paramtype2 = "glasslikeliquidlevel";
    tank.sounds = default_base::node_sound_glass_defaults();
    tank.is_ground_content = false;
    tank.on_construct = [lp](Vec3 pos) { lp->tank_placed(pos); };
    // A full tank is inert until someone punches it; that starts the countdown in tank_timer.
    tank.on_punch = [g](Vec3 pos, const engine::Node&, engine::Actor*, const engine::PointedThing&) {
        g->map().get_timer(pos).start(1);
    };
    tank.on_timer = [lp](Vec3 pos, double) { return lp->tank_timer(pos); };
    reg.register_node(std::move(tank));

    auto bottle = [&](const char* name, const char* texture, bool vessel) {
        engine::NodeDef d;
        d.name = name;
        d.description = "Lab bottle";
        d.drawtype = "plantlike";
        d.tiles = {texture};
        d.inventory_image = texture;
        engine::NodeBox sel;
        sel.type = "fixed";
        sel.fixed = {{-0.27, -0.5, -0.27, 0.27, 0.2, 0.27}};
        d.selection_box = sel;
        d.groups = {{"not_in_creative_inventory", 1}, {"dig_immediate", 3}, {"attached_node", 1}};
        if (vessel) d.groups["vessel"] = 1;
        d.paramtype = "light";
        d.walkable = false;
        d.sounds = default_base::node_sound_glass_defaults();
        d.is_ground_content = false;
        return d;
    };
    engine::NodeDef filled = bottle(kLabBottleContaining, "orvik_threats_testbottle_containin.png", false);
    // At most two entries drop. The bottle comes first with rarity 1, so it is certain and uses
    // one place, and the other five compete for the second at one in two each.
    engine::Drop loot;
    loot.is_text = false;
    loot.max_items = 2;
    const std::pair<const char*, int> kLoot[] = {
        {kLabBottle, 1},           {"orvik:hypnotics", 2}, {"orvik_threats:mind_manipulator", 2},
        {"orvik_threats:acid", 2}, {"orvik:relive", 2},    {"orvik:team_gift", 2}};
    for (const auto& [item, rarity] : kLoot) {
        engine::DropItem entry;
        entry.items = {item};
        entry.rarity = rarity;
        loot.items.push_back(entry);
    }
    filled.drop = loot;
    reg.register_node(std::move(filled));

    auto thrower = [lp](engine::ItemStack stack, engine::Actor* user, const engine::PointedThing&) {
        return lp->throw_item(std::move(stack), user);
    };
    engine::NodeDef empty = bottle(kLabBottle, "orvik_threats_testbottle.png", true);
    empty.on_use = thrower;
    reg.register_node(std::move(empty));
    // The ordinary glasses of the vessels package become throwable in the same way as the empty
    // lab bottle.
    for (const char* glass : {"vessels:drinking_glass", "vessels:glass_bottle"})
        reg.override_item(glass, [&thrower](engine::ItemDef& d) { d.on_use = thrower; });

    engine::CraftRecipe fragments;
    fragments.output = "vessels:glass_fragments";
    fragments.recipe = {{kLabBottle}, {kLabBottle}};
    if (reg.item("vessels:glass_fragments")) game.crafting().register_craft(std::move(fragments));
    (void)t;
}

// --- loading

void load_lab(engine::Game& game, OrvikThreats& t) {
    auto lab = std::make_shared<Lab>(game, t);
    // The pack's table owns the Lab. The callbacks and delayed stairs hold only the bare pointer,
    // so it must stay there as long as the game runs.
    t.lab = lab;
    Lab* lp = lab.get();
    engine::Registry& reg = game.registry();

    // The steps: the stairs package's steel stair, registered here when that package left it out.
    if (!reg.node(kLabStep))
        if (auto* s = game.table<stairs::Stairs>(stairs::kPackage))
            s->register_stair_and_slab("steelblock", "default:steelblock", {{"cracky", 1}, {"level", 2}},
                                       {"default_steel_block.png"}, "Steel Block Stair", "Steel Block Slab",
                                       default_base::node_sound_metal_defaults());

    register_lab_nodes(game, t, *lp);

    engine::NodeDef ore;
    ore.name = kLabSpawner;
    ore.description = "Lab spawner";
    ore.drawtype = "airlike";
    ore.groups = {{"not_in_creative_inventory", 1}};
    ore.is_ground_content = false;
    reg.register_node(std::move(ore));
    for (const char* wherein : {kStone, kDesertStone}) {
        engine::OreDef def;
        def.ore_type = "scatter";
        def.ore = kLabSpawner;
        def.wherein = {wherein};
        // One spawner per 46656 nodes of the given stone on average, each a single node.
        def.clust_scarcity = 36 * 36 * 36;
        def.clust_num_ores = 1;
        def.clust_size = 1;
        def.y_min = -100;
        def.y_max = 20;
        game.mapgen().register_ore(std::move(def));
    }

    engine::NodeActions::Abm abm;
    abm.label = "orvik_threats: laboratory";
    abm.nodenames = {kLabSpawner};
    abm.interval = 1;
    abm.chance = 10;
    abm.action = [lp, &game](Vec3 pos, const engine::Node&, int, int) {
        // The spawner turns to stone before the attempt, so it gets one try only: if the roll or
        // the column test fails, it is spent all the same.
        game.map().set_node(pos, engine::Node{kStone});
        lp->spawning(pos, false);
    };
    game.node_actions().register_abm(std::move(abm));

    engine::ItemDef tool;
    tool.name = kLabTool;
    tool.description = "labspawner";
    tool.range = 15;
    tool.groups = {{"not_in_creative_inventory", 1}};
    tool.inventory_image = "default_stick.png";
    tool.on_use = [lp](engine::ItemStack, engine::Actor*, const engine::PointedThing& pointed) {
        // Builds around the node pointed at, without the roll. The empty result leaves the tool in
        // the hand unchanged.
        if (pointed.is_node()) lp->spawning(pointed.under, true);
        return std::optional<engine::ItemStack>();
    };
    tool.on_place = [lp](engine::ItemStack, engine::Actor*, const engine::PointedThing& pointed) {
        // Placing starts from the free cell in front of the pointed face and builds only the
        // staircase to the surface.
        if (pointed.is_node()) lp->gen_stair2(pointed.above);
        return std::optional<engine::ItemStack>();
    };
    reg.register_tool(std::move(tool));
}

}  // namespace orvik_threats
