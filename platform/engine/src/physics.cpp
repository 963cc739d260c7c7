// Moving physical objects against the collision boxes of walkable nodes.
#include <algorithm>
#include <cmath>

#include "engine/game.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/players.hpp"
#include "engine/registry.hpp"
#include "object_boxes.hpp"

namespace engine {

namespace {

// Boxes closer than this on an axis count as touching, not overlapping.
constexpr double kEps = 1e-4;
// How far under an object a top still counts as ground.
constexpr double kGround = 0.01;
// Longest move on one axis in one pass; longer moves are split.
constexpr double kMaxPass = 16;
// Fastest a physical object moves on one axis, in nodes per second (so a step stays bounded).
constexpr double kMaxSpeed = 1000;
// Limit on each axis of the total acceleration, since it is applied after a player's gravity has
// been added.
constexpr double kMaxAccel = 10000;

// Limits each axis on its own, so the direction can change: with m = 1000, {2000, 500, 0} becomes
// {1000, 500, 0}.
Vec3 clamped(Vec3 v, double m) {
    return {std::clamp(v.x, -m, m), std::clamp(v.y, -m, m), std::clamp(v.z, -m, m)};
}

// Sorts the corners so that min <= max on each axis, which the overlap tests in move() rely on.
Box normalized(const Box& b) {
    return {std::min(b.minx, b.maxx), std::min(b.miny, b.maxy), std::min(b.minz, b.maxz),
            std::max(b.minx, b.maxx), std::max(b.miny, b.maxy), std::max(b.minz, b.maxz)};
}

// Axis numbers are 0 for x, 1 for y and otherwise z. The reference lets move() write one axis of a
// position or velocity.
double& at(Vec3& v, int a) {
    return a == 0 ? v.x : a == 1 ? v.y : v.z;
}
double at(const Vec3& v, int a) {
    return a == 0 ? v.x : a == 1 ? v.y : v.z;
}

// Turns a box by a point mapping applied to both corners.
template <class F>
Box turn(const Box& b, F f) {
    // Two opposite corners are enough because the mappings passed in only swap axes and flip
    // signs. A flip can exchange min and max, hence the normalizing below.
    Vec3 p = f(Vec3{b.minx, b.miny, b.minz});
    Vec3 q = f(Vec3{b.maxx, b.maxy, b.maxz});
    return normalized({p.x, p.y, p.z, q.x, q.y, q.z});
}

// facedir: a quarter turn about y (0: none, 1: +z becomes +x, ...), then the axis the top points to.
Box facedir_box(const Box& b, int param2) {
    // Only the low five bits count, and 24 to 31 fall back to no turn. For example 38 gives 6,
    // which is rot 2 and axis 1.
    int fd = param2 & 31;
    if (fd > 23) fd = 0;
    int rot = fd & 3, axis = fd >> 2;
    Box r = b;
    // The turn about y must come before the tilt, as the two do not commute.
    for (int i = 0; i < rot; ++i) r = turn(r, [](Vec3 v) { return Vec3{v.z, v.y, -v.x}; });
    switch (axis) {
        case 1:
            return turn(r, [](Vec3 v) { return Vec3{v.x, -v.z, v.y}; });  // top to +z
        case 2:
            return turn(r, [](Vec3 v) { return Vec3{v.x, v.z, -v.y}; });  // top to -z
        case 3:
            return turn(r, [](Vec3 v) { return Vec3{v.y, -v.x, v.z}; });  // top to +x
        case 4:
            return turn(r, [](Vec3 v) { return Vec3{-v.y, v.x, v.z}; });  // top to -x
        case 5:
            return turn(r, [](Vec3 v) { return Vec3{-v.x, -v.y, v.z}; });  // upside down
        default:
            return r;
    }
}

// wall_side boxes are drawn for the -x wall.
Box wallside_box(const Box& b, int side) {
    // Side 3 goes to the default, its boxes being used as drawn. Side 2 is a half turn, 4 and 5
    // are opposite quarter turns.
    switch (side) {
        case 2:
            return turn(b, [](Vec3 v) { return Vec3{-v.x, v.y, -v.z}; });
        case 4:
            return turn(b, [](Vec3 v) { return Vec3{v.z, v.y, -v.x}; });
        case 5:
            return turn(b, [](Vec3 v) { return Vec3{-v.z, v.y, v.x}; });
        default:
            return b;
    }
}

}  // namespace

// Three answers: a list of boxes relative to the node's centre, null with `full` set for a solid
// cell, or null with `full` clear for nothing to hit. Use the list before the next call, which may
// grow `fixed` and move what the pointer refers to.
const std::vector<Box>* Objects::BoxCache::boxes(const Registry& reg, content_t c, uint8_t param2,
                                                 bool& full) {
    full = false;
    if (c == CONTENT_IGNORE) {
        full = true;  // not loaded: solid
        return nullptr;
    }
    if (c >= kind.size()) {
        kind.resize(size_t(c) + 1, Unknown);
        fixed.resize(size_t(c) + 1);
    }
    // The node definition is sorted into a kind once per content id, so later calls for simple
    // nodes avoid the string comparisons.
    if (kind[c] == Unknown) {
        const NodeDef& def = reg.node_by_id(c);
        const NodeBox& nb = def.collision_box ? *def.collision_box : def.node_box;
        bool by_facedir = def.paramtype2 == "facedir" || def.paramtype2 == "colorfacedir";
        // Tested first, so that a node that is not walkable stays passable whatever boxes it
        // defines.
        if (!def.walkable) {
            kind[c] = Passable;
        } else if (nb.type == "wallmounted") {
            kind[c] = ByParam2;
        } else if (nb.type == "fixed" || nb.type == "leveled" || nb.type == "connected") {
            // Leveled and connected nodes collide by their fixed boxes alone; level and neighbours
            // play no part here.
            for (const Box& b : nb.fixed) fixed[c].push_back(normalized(b));
            kind[c] = fixed[c].empty() ? Passable : by_facedir ? ByParam2 : Fixed;
        } else {
            kind[c] = Full;
        }
    }
    switch (kind[c]) {
        case Passable:
            return nullptr;
        case Full:
            full = true;
            return nullptr;
        case Fixed:
            return &fixed[c];
        default:
            break;
    }
    // param2 fills the low 8 bits, so pairs cannot clash: content 3 with param2 5 gives 3 * 256 +
    // 5 = 773.
    uint32_t key = uint32_t(c) << 8 | param2;
    auto it = turned.find(key);
    if (it != turned.end()) return &it->second;
    std::vector<Box> out;
    const NodeDef& def = reg.node_by_id(c);
    const NodeBox& nb = def.collision_box ? *def.collision_box : def.node_box;
    if (nb.type == "wallmounted") {
        int side = param2 & 7;
        const std::vector<Box>& src = side == 0 || side == 6   ? nb.wall_top
                                      : side == 1 || side == 7 ? nb.wall_bottom
                                                               : nb.wall_side;
        const std::vector<Box>& use = src.empty() ? nb.fixed : src;
        for (const Box& b : use)
            out.push_back(side >= 2 && side <= 5 ? wallside_box(normalized(b), side) : normalized(b));
        // With neither side boxes nor fixed ones the node counts as a whole cell. That answer is
        // not stored in `turned`.
        if (use.empty()) full = true;
    } else {
        for (const Box& b : fixed[c]) out.push_back(facedir_box(b, param2));
    }
    if (full) return nullptr;
    return &turned.emplace(key, std::move(out)).first->second;
}

// Works on local copies of position and velocity, pass by pass: gather the nearby boxes, move
// along y, x and z in turn, then check for ground. The object itself gets its final velocity and
// position at the end.
MoveResult Objects::move(ServerObject& o, double dtime) {
    MoveResult r;
    // Written as a negation so that NaN is turned away along with zero and negative steps.
    if (!(dtime > 0)) return r;
    if (!boxes_) boxes_ = std::make_unique<BoxCache>();
    Vec3 acc = o.acceleration;
    if (o.player) acc.y -= player_gravity() * o.player->get_physics_override().gravity;
    acc = clamped(acc, kMaxAccel);
    o.velocity = clamped(o.velocity, kMaxSpeed);

    // Long moves go in passes of at most kMaxPass on any axis.
    Vec3 d0 = (o.velocity + acc * (dtime / 2)) * dtime;
    // The acceleration terms matter when the move cancels out: velocity 10 with acceleration -20
    // over one second ends where it began, yet the term of 20 still asks for two passes.
    double longest =
        std::max({std::abs(d0.x), std::abs(d0.y), std::abs(d0.z), std::abs(acc.x * dtime * dtime),
                  std::abs(acc.y * dtime * dtime), std::abs(acc.z * dtime * dtime)});
    // A move of 40 nodes gives 40 / 16 = 2.5, so 3 passes. An object at rest still gets one, which
    // is what finds the ground under it.
    int passes = std::clamp(int(std::ceil(longest / kMaxPass)), 1, 64);
    double dt = dtime / passes;

    const Registry& reg = game_.registry();
    const Map& map = game_.map();
    // Boxes beyond 16 nodes from the position would make one step's search unbounded.
    Box b = normalized(o.props.collisionbox);
    for (double* c : {&b.minx, &b.miny, &b.minz, &b.maxx, &b.maxy, &b.maxz})
        *c = std::isfinite(*c) ? std::clamp(*c, -16.0, 16.0) : 0;
    // Zero turns stepping up off; negative and NaN heights end up as zero too.
    const double sh = std::max(0.0, o.props.stepheight);
    // A buffer reused between calls and refilled in each pass. The lambdas below read it by
    // reference, so they see the current pass's boxes.
    auto& boxes = boxes_->scratch;
    Vec3 pos = o.pos;
    Vec3 vel = o.velocity;

    auto entity_lo = [&](const Vec3& p) { return Vec3{p.x + b.minx, p.y + b.miny, p.z + b.minz}; };
    auto entity_hi = [&](const Vec3& p) { return Vec3{p.x + b.maxx, p.y + b.maxy, p.z + b.maxz}; };
    // Tests all axes but `skip`; -1 skips none. Contact within kEps is no overlap, so an object
    // resting against a face can slide along it.
    auto overlaps = [](const Vec3& alo, const Vec3& ahi, const WorldBox& w, int skip) {
        for (int a = 0; a < 3; ++a) {
            if (a == skip) continue;
            if (!(at(alo, a) < at(w.hi, a) - kEps && at(ahi, a) > at(w.lo, a) + kEps)) return false;
        }
        return true;
    };
    // Needs horizontal overlap and a top near the feet: with feet at 0.5, tops from 0.49 to 0.51
    // count.
    auto on_ground = [&](const Vec3& p) {
        Vec3 lo = entity_lo(p), hi = entity_hi(p);
        for (const WorldBox& w : boxes)
            if (overlaps(lo, hi, w, 1) && w.hi.y <= lo.y + kGround && w.hi.y >= lo.y - kGround) return true;
        return false;
    };

    for (int pass = 0; pass < passes; ++pass) {
        // The mean velocity of the pass gives the exact distance under constant acceleration: from
        // rest, -10 over 0.1 s moves -0.05 and ends at speed -1.
        Vec3 d = (vel + acc * (dt / 2)) * dt;
        Vec3 v1 = clamped(vel + acc * dt, kMaxSpeed);

        // Every node box the move may meet, with room for a step up and the ground check.
        Vec3 lo = entity_lo(pos), hi = entity_hi(pos);
        Vec3 rlo{std::min(lo.x, lo.x + d.x), std::min(lo.y, lo.y + d.y) - 2 * kGround,
                 std::min(lo.z, lo.z + d.z)};
        Vec3 rhi{std::max(hi.x, hi.x + d.x), std::max(hi.y, hi.y + d.y) + sh, std::max(hi.z, hi.z + d.z)};
        boxes.clear();
        IVec3 nlo = to_node(rlo), nhi = to_node(rhi);
        --nlo.y;  // boxes may rise above their cell (fences)
        for (int32_t z = nlo.z; z <= nhi.z; ++z)
            for (int32_t y = nlo.y; y <= nhi.y; ++y)
                for (int32_t x = nlo.x; x <= nhi.x; ++x) {
                    IVec3 np{x, y, z};
                    MapNode n = map.get_raw(np);
                    bool full = false;
                    const std::vector<Box>* list = boxes_->boxes(reg, n.content, n.param2, full);
                    Vec3 c = to_vec(np);
                    if (full) {
                        boxes.push_back({c - Vec3{0.5, 0.5, 0.5}, c + Vec3{0.5, 0.5, 0.5}, np});
                    } else if (list) {
                        for (const Box& nb : *list)
                            boxes.push_back({c + Vec3{nb.minx, nb.miny, nb.minz},
                                             c + Vec3{nb.maxx, nb.maxy, nb.maxz}, np});
                    }
                }

        // Taken before anything moves, since stepping up is allowed from the ground the pass began
        // on.
        bool ground_before = on_ground(pos);
        bool landed = false;
        // y goes first so that landing in this pass already allows a step up on x or z. Each axis
        // starts from where the previous one left the object.
        for (int axis : {1, 0, 2}) {
            double da = at(d, axis);
            if (da == 0) continue;
            Vec3 elo = entity_lo(pos), ehi = entity_hi(pos);
            double allowed = da;
            const WorldBox* hit = nullptr;
            for (const WorldBox& w : boxes) {
                if (!overlaps(elo, ehi, w, axis)) continue;
                // Only boxes ahead can stop the move. One already entered by more than kEps is
                // ignored, so an object stuck inside it can still move out.
                if (da > 0 && at(w.lo, axis) >= at(ehi, axis) - kEps) {
                    double gap = at(w.lo, axis) - at(ehi, axis);
                    if (gap < allowed) allowed = gap, hit = &w;
                } else if (da < 0 && at(w.hi, axis) <= at(elo, axis) + kEps) {
                    double gap = at(w.hi, axis) - at(elo, axis);
                    if (gap > allowed) allowed = gap, hit = &w;
                }
            }
            if (!hit) {
                at(pos, axis) += da;
                continue;
            }
            if (axis != 1 && sh > 0 && (ground_before || landed)) {
                // Walk up: the highest top in the way, if low enough and with room above.
                Vec3 moved = pos;
                // Tries the full move, not the shortened one, to see what the object would stand
                // on after the step.
                at(moved, axis) += da;
                Vec3 mlo = entity_lo(moved), mhi = entity_hi(moved);
                // Stays hugely negative when no box is in the way, so the raise test below fails.
                double top = -1e300;
                for (const WorldBox& w : boxes)
                    if (overlaps(mlo, mhi, w, 1) && w.hi.y > mlo.y + kEps && w.lo.y < mhi.y - kEps)
                        top = std::max(top, w.hi.y);
                // With feet at 0.5 and a top at 1.0 the raise is 0.5, which a step height of 0.6
                // allows.
                double raise = top - mlo.y;
                if (raise > 0 && raise <= sh + kEps) {
                    Vec3 up = moved;
                    up.y = top - b.miny;
                    Vec3 ulo = entity_lo(up), uhi = entity_hi(up);
                    bool free = true;
                    for (const WorldBox& w : boxes)
                        if (overlaps(ulo, uhi, w, -1)) {
                            free = false;
                            break;
                        }
                    if (free) {
                        // A step up records no collision and leaves v1 alone, so the object keeps
                        // its speed.
                        pos = up;
                        continue;
                    }
                }
            }
            // Stop against the box: exactly at its face.
            at(pos, axis) = da > 0 ? at(hit->lo, axis) - (axis == 0   ? b.maxx
                                                          : axis == 1 ? b.maxy
                                                                      : b.maxz)
                                   : at(hit->hi, axis) - (axis == 0   ? b.minx
                                                          : axis == 1 ? b.miny
                                                                      : b.minz);
            Collision col;
            col.type = Collision::Node;
            col.axis = axis;
            col.node_pos = hit->node;
            col.old_velocity = v1;
            // Cleared between the two copies, so the record holds the velocity before and after
            // the hit. Later axes then see this one as already stopped.
            at(v1, axis) = 0;
            col.new_velocity = v1;
            r.collisions.push_back(col);
            r.collides = true;
            if (axis == 1 && da < 0) landed = true;
        }
        // The next pass starts from the stopped velocity, to which acceleration is applied afresh.
        vel = v1;
        if (landed || on_ground(pos)) r.touching_ground = true;
    }
    o.velocity = vel;
    set_position(o, pos);
    return r;
}

}  // namespace engine
