/*
 * Follows straight lines through the node grid, one node at a time, to answer whether a line is
 * blocked and what a ray hits. NodeWalk yields the nodes in order; line_of_sight() stops at the
 * first blocking one, while Raycast tests the boxes of nodes and objects with ray_box_entry().
 * Positions along a ray are fractions t of its whole length, 0 at the start and 1 at the end.
 * Raycast puts hits on a heap and next() hands them out nearest first, walking on only as far as
 * needed. Calls to exclude() belong before the first next(), which gathers the objects.
 */
#include "engine/sight.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/object.hpp"
#include "engine/objects.hpp"
#include "engine/registry.hpp"
#include "engine/schematic.hpp"

namespace engine {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

double axis(const Vec3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }
// Gives a reference, so that a coordinate can be written by axis number.
int& axis(IVec3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }
int axis(const IVec3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

// Judges the node as a whole: a walkable node blocks even where its boxes leave a gap.
// CONTENT_IGNORE blocks without a look into the registry.
bool blocks_sight(const Registry& reg, content_t id) {
    return id == CONTENT_IGNORE || reg.node_by_id(id).walkable;
}

constexpr Box kFullCube{};
// The wall shapes are plates one sixteenth of a node thick: 0.5 - 0.4375 = 0.0625.
constexpr Box kWallTop{-0.5, 0.4375, -0.5, 0.5, 0.5, 0.5};
constexpr Box kWallBottom{-0.5, -0.5, -0.5, 0.5, -0.4375, 0.5};
constexpr Box kWallSide{-0.5, -0.5, -0.5, -0.4375, 0.5, 0.5};

}  // namespace

// ---- the walk ------------------------------------------------------------------------------------

namespace detail {

// Nodes are centred on whole coordinates, so their faces lie at halves. tmax is the t of the next
// face on an axis and tdelta the t between two faces. From x = 0.2 with d.x = 2 the walk goes from
// cell 0 to cell 2: left is 2, tmax is (0 + 0.5 - 0.2) / 2 = 0.15 and tdelta is 0.5, so the faces
// are crossed at 0.15 and 0.65.
NodeWalk::NodeWalk(Vec3 a, Vec3 d) {
    cell = to_node(a);
    end = to_node(a + d);
    for (int i = 0; i < 3; ++i) {
        const double di = axis(d, i), p = axis(a, i);
        const int c = axis(cell, i), e = axis(end, i);
        axis(step, i) = e > c ? 1 : e < c ? -1 : 0;
        axis(left, i) = std::abs(e - c);
        if (axis(step, i) == 0 || di == 0) {
            tmax[i] = kInf;
            tdelta[i] = kInf;
        } else {
            tmax[i] = (c + 0.5 * axis(step, i) - p) / di;
            tdelta[i] = std::abs(1.0 / di);
        }
    }
}

// The t at which the walk leaves the current cell. It is infinite in the last cell, where no steps
// are left.
double NodeWalk::exit_t() const {
    double t = kInf;
    for (int i = 0; i < 3; ++i) {
        if (axis(left, i) > 0) t = std::min(t, tmax[i]);
    }
    return t;
}

// Steps across the nearest face. Counting down left, rather than comparing t with 1, makes the
// walk end exactly in the end cell whatever the rounding. On a tie the lower axis goes first, so a
// line through an edge still moves one axis at a time.
bool NodeWalk::advance() {
    int best = -1;
    for (int i = 0; i < 3; ++i) {
        if (axis(left, i) > 0 && (best < 0 || tmax[i] < tmax[best])) best = i;
    }
    if (best < 0) return false;
    axis(cell, best) += axis(step, best);
    axis(left, best) -= 1;
    last_axis = best;
    tmax[best] += tdelta[best];
    return true;
}

}  // namespace detail

// ---- boxes ---------------------------------------------------------------------------------------

std::optional<BoxEntry> ray_box_entry(Vec3 origin, Vec3 dir, Vec3 bmin, Vec3 bmax) {
    // The ray is inside the box while it is between both faces on all three axes, that is from the
    // latest entry (tmin) to the earliest exit (tmax). With origin x = 0, dir x = 4 and a box from
    // 1.5 to 2.5, x alone gives 0.375 to 0.625 and the normal -1.
    double tmin = -kInf, tmax = kInf;
    Vec3 normal;
    for (int i = 0; i < 3; ++i) {
        double o = axis(origin, i), d = axis(dir, i), lo = axis(bmin, i), hi = axis(bmax, i);
        // Parallel to these faces: dividing would give no usable t, so the origin must already lie
        // between them.
        if (d == 0) {
            if (o < lo || o > hi) return std::nullopt;
            continue;
        }
        double t1 = (lo - o) / d, t2 = (hi - o) / d;
        if (t1 > t2) std::swap(t1, t2);
        if (t1 > tmin) {
            tmin = t1;
            normal = Vec3{};
            (i == 0 ? normal.x : i == 1 ? normal.y : normal.z) = d > 0 ? -1 : 1;
        }
        tmax = std::min(tmax, t2);
    }
    // A start inside the box has a negative tmin and counts as no entry. An entry beyond t = 1 is
    // still returned; callers compare it with the ray's end.
    if (tmin > tmax || tmin < 0) return std::nullopt;
    return BoxEntry{tmin, normal};
}

// Turning two opposite corners is enough, but a turn can swap which one is lower, so each axis is
// sorted again. Half a turn about y takes x from -0.5..-0.4375 to 0.4375..0.5.
Box rotate_box_facedir(const Box& b, int facedir) {
    Vec3 p = facedir_apply(facedir, {b.minx, b.miny, b.minz});
    Vec3 q = facedir_apply(facedir, {b.maxx, b.maxy, b.maxz});
    return Box{std::min(p.x, q.x), std::min(p.y, q.y), std::min(p.z, q.z),
               std::max(p.x, q.x), std::max(p.y, q.y), std::max(p.z, q.z)};
}

std::vector<Box> node_boxes(const NodeBox& box, const NodeDef& def, uint8_t param2) {
    if (box.type == "wallmounted") {
        // wall_side is given for the -x wall: +x (2) is half a turn about +y, +z (4) one quarter
        // turn, -z (5) three; 6 and 7 are the ceiling and the floor turned a quarter.
        static constexpr int kTurn[8] = {0, 0, 2, 0, 1, 3, 1, 1};
        // The low three bits hold the direction. A param2 of 5 picks wall_side and kTurn[5] = 3
        // quarter turns.
        const int w = param2 & 7;
        const std::vector<Box>& given = w == 0 || w == 6 ? box.wall_top : w == 1 || w == 7 ? box.wall_bottom : box.wall_side;
        const Box fallback = w == 0 || w == 6 ? kWallTop : w == 1 || w == 7 ? kWallBottom : kWallSide;
        std::vector<Box> out = given.empty() ? std::vector<Box>{fallback} : given;
        if (kTurn[w]) {
            for (auto& b : out) b = rotate_box_facedir(b, kTurn[w]);
        }
        return out;
    }
    if (box.type == "fixed" || box.type == "leveled" || box.type == "connected") {
        std::vector<Box> out = box.fixed.empty() ? std::vector<Box>{kFullCube} : box.fixed;
        if (def.paramtype2 == "facedir" || def.paramtype2 == "colorfacedir") {
            // The low five bits hold the rotation; higher bits are masked off.
            int f = param2 & 31;
            if (f != 0) {
                for (auto& b : out) b = rotate_box_facedir(b, f);
            }
        }
        return out;
    }
    return {kFullCube};
}

std::vector<Box> selection_boxes(const NodeDef& def, uint8_t param2) {
    return node_boxes(def.selection_box ? *def.selection_box : def.node_box, def, param2);
}

// ---- line of sight -------------------------------------------------------------------------------

bool line_of_sight(Game& game, Vec3 a, Vec3 b, Vec3* blocking) {
    if (!finite(a) || !finite(b)) {
        game.log().warning("", "Line of sight: position is not a number");
        return false;
    }
    detail::NodeWalk walk(a, b - a);
    if (walk.steps() > Raycast::kMaxWalk) {
        game.log().warning("", "Line of sight refused: " + to_string(a) + " to " + to_string(b) + " is too long");
        return false;
    }
    const Map& map = game.map();
    const Registry& reg = game.registry();
    do {
        if (blocks_sight(reg, map.get_raw(walk.cell).content)) {
            if (blocking) *blocking = to_vec(walk.cell);
            return false;
        }
    } while (walk.advance());
    return true;
}

// ---- ray casts -----------------------------------------------------------------------------------

namespace {

// What a content id is to a ray: skipped, a full cube, boxes within its own node, or boxes that
// reach into the neighbours (those are looked for around every node the ray passes).
enum RayKind : uint8_t { kUnread = 0, kSkip, kCube, kInside, kOversized };

bool box_inside_node(const Box& b) {
    return b.minx >= -0.5 && b.miny >= -0.5 && b.minz >= -0.5 && b.maxx <= 0.5 && b.maxy <= 0.5 && b.maxz <= 0.5;
}

}  // namespace

// The standard heap keeps its greatest element in front, so "greater" here means later and the
// nearest hit comes out first. At equal distance nodes go before objects, then the lower position
// or the lower id, which makes the order independent of when hits were found.
bool Raycast::After::operator()(const Pending& a, const Pending& b) const {
    if (a.hit.distance != b.hit.distance) return a.hit.distance > b.hit.distance;
    if (a.kind != b.kind) return a.kind > b.kind;
    if (a.kind == 0) return b.pos < a.pos;
    return a.id > b.id;
}

Raycast::Raycast(Game& game, Vec3 from, Vec3 to, bool objects, bool liquids)
    : game_(game), from_(from), delta_(to - from), objects_(objects), liquids_(liquids) {
    // Checked before any walk is set up, as a walk over NaN or infinity has no cells to count.
    // With ok_ false next() returns nothing.
    if (!finite(from) || !finite(to)) {
        game.log().warning("", "Ray cast: position is not a number");
        ok_ = false;
        return;
    }
    length_ = length(delta_);
    if (length_ == 0) {
        ok_ = false;
        return;
    }
    walk_ = detail::NodeWalk(from, delta_);
    if (walk_.steps() > kMaxWalk) {
        game.log().warning("", "Ray cast refused: " + to_string(from) + " to " + to_string(to) + " is too long");
        ok_ = false;
    }
}

void Raycast::exclude(const ObjectRef& obj) { excluded_.push_back(obj.id()); }

uint8_t Raycast::content_kind(content_t id) {
    // The answer is kept per content id, with kUnread marking an empty slot. The list grows before
    // the reference is taken, because growing may move the elements.
    if (id >= kinds_.size()) kinds_.resize(size_t(id) + 1, kUnread);
    uint8_t& k = kinds_[id];
    if (k != kUnread) return k;
    const NodeDef& def = game_.registry().node_by_id(id);
    // For a liquid the cast's own flag decides and pointable is not asked.
    const bool liquid = def.liquidtype != "none";
    if (id == CONTENT_IGNORE || (liquid ? !liquids_ : !def.pointable)) return k = kSkip;
    const NodeBox& box = def.selection_box ? *def.selection_box : def.node_box;
    if (box.type != "fixed" && box.type != "leveled" && box.type != "connected" && box.type != "wallmounted")
        return k = kCube;
    k = kInside;
    for (const auto* list : {&box.fixed, &box.wall_top, &box.wall_bottom, &box.wall_side}) {
        for (const Box& b : *list) {
            // Turning keeps a box within the node when it was within it.
            if (!box_inside_node(b)) k = kOversized;
        }
    }
    return k;
}

void Raycast::test_node(IVec3 p, MapNode n) {
    const uint8_t kind = content_kind(n.content);
    if (kind == kSkip) return;
    std::vector<Box> boxes;
    if (kind == kCube) boxes.push_back(Box{});
    else boxes = selection_boxes(game_.registry().node_by_id(n.content), n.param2);
    const Vec3 c = to_vec(p);
    std::optional<BoxEntry> best;
    int best_id = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Box& b = boxes[i];
        auto e = ray_box_entry(from_, delta_, c + Vec3{b.minx, b.miny, b.minz}, c + Vec3{b.maxx, b.maxy, b.maxz});
        // Keeps the nearest entry among the node's boxes, so a node gives at most one hit. On a
        // tie the box with the lower index stays.
        if (e && e->t <= 1 && (!best || e->t < best->t)) {
            best = e;
            best_id = int(i);
        }
    }
    if (!best) return;
    Pending h;
    h.hit.type = PointedThing::Node;
    h.hit.under = c;
    // The normal has length one along an axis, so this is the neighbour on the side where the ray
    // came in.
    h.hit.above = c + best->normal;
    h.hit.intersection_point = from_ + delta_ * best->t;
    h.hit.intersection_normal = best->normal;
    h.hit.distance = best->t * length_;
    h.hit.box_id = best_id;
    h.kind = 0;
    h.pos = p;
    h.id = 0;
    pending_.push_back(std::move(h));
    std::push_heap(pending_.begin(), pending_.end(), After{});
}

void Raycast::visit(IVec3 cell, int step_axis) {
    const Map& map = game_.map();
    auto tested = [&](IVec3 p) {
        return std::find(tested_oversized_.begin(), tested_oversized_.end(), p) != tested_oversized_.end();
    };
    // The node itself, unless it was already met as an oversized neighbour.
    MapNode own = map.get_raw(cell);
    if (!(content_kind(own.content) == kOversized && tested(cell))) {
        if (content_kind(own.content) == kOversized) tested_oversized_.push_back(cell);
        test_node(cell, own);
    }
    // Neighbours whose boxes reach into this node. After a step the others were next to the
    // node before and have been looked at: only the far layer across the step is new.
    auto look = [&](IVec3 p) {
        MapNode n = map.get_raw(p);
        if (content_kind(n.content) != kOversized || tested(p)) return;
        tested_oversized_.push_back(p);
        test_node(p, n);
    };
    // At the start nothing has been looked at yet, so all 26 neighbours are.
    if (step_axis < 0) {
        for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (dx || dy || dz) look({cell.x + dx, cell.y + dy, cell.z + dz});
        return;
    }
    // After a step along +x from (0,0,0) to (1,0,0) this looks at the nine nodes with x = 2 and y,
    // z from -1 to 1.
    const int s = axis(walk_.step, step_axis);
    for (int a = -1; a <= 1; ++a)
        for (int b = -1; b <= 1; ++b) {
            IVec3 p = cell;
            axis(p, step_axis) += s;
            axis(p, (step_axis + 1) % 3) += a;
            axis(p, (step_axis + 2) % 3) += b;
            look(p);
        }
}

// The sphere around the ray's middle covers its whole length, with kObjectReach added for boxes
// that stick out from their object's position. Objects are read once here, whereas nodes are read
// as the walk reaches them.
void Raycast::gather_objects() {
    const Vec3 centre = from_ + delta_ * 0.5;
    for (const ObjectRef& obj : game_.objects().get_objects_inside_radius(centre, length_ / 2 + kObjectReach)) {
        if (std::find(excluded_.begin(), excluded_.end(), obj.id()) != excluded_.end()) continue;
        auto props = obj.get_properties();
        auto pos = obj.get_pos();
        if (!props || !pos || !props->pointable) continue;
        const Box b = props->selection_box();
        auto e = ray_box_entry(from_, delta_, *pos + Vec3{b.minx, b.miny, b.minz}, *pos + Vec3{b.maxx, b.maxy, b.maxz});
        if (!e || e->t > 1) continue;
        Pending h;
        h.hit.type = PointedThing::Object;
        h.hit.ref = obj;
        h.hit.intersection_point = from_ + delta_ * e->t;
        h.hit.intersection_normal = e->normal;
        h.hit.distance = e->t * length_;
        h.kind = 1;
        h.pos = {};
        h.id = obj.id();
        pending_.push_back(std::move(h));
        std::push_heap(pending_.begin(), pending_.end(), After{});
    }
}

std::optional<RayHit> Raycast::next() {
    if (!ok_) return std::nullopt;
    if (!started_) {
        started_ = true;
        if (objects_) gather_objects();
        visit(walk_.cell, -1);
        reached_ = walk_.exit_t();
    }
    for (;;) {
        // A hit may leave once the walk has covered its distance, since cells still to come cannot
        // hold a nearer one. With a length of 10 and reached_ at 0.15, hits up to 1.5 are
        // released; others wait. In the last cell reached_ is infinite, which releases the rest.
        if (!pending_.empty() && (done_ || pending_.front().hit.distance <= reached_ * length_)) {
            std::pop_heap(pending_.begin(), pending_.end(), After{});
            RayHit hit = std::move(pending_.back().hit);
            pending_.pop_back();
            return hit;
        }
        if (done_) return std::nullopt;
        if (!walk_.advance()) {
            done_ = true;
            continue;
        }
        visit(walk_.cell, walk_.last_axis);
        reached_ = walk_.exit_t();
    }
}

}  // namespace engine
