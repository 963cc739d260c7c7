#pragma once
// Line of sight and ray casts.
//
// Both walk the nodes a segment passes through exactly (a voxel traversal, not sampled steps): a
// node is the cube of side 1 centred on its position. Where the segment crosses an edge or corner
// exactly, the node across the x face is visited first, then y, then z. Segments with a
// coordinate that is not finite see nothing (false / no hit) and leave a log line.
#include <optional>
#include <vector>

#include "engine/object.hpp"
#include "engine/pointed.hpp"
#include "engine/map.hpp"
#include "engine/types.hpp"

namespace engine {

struct NodeDef;
struct NodeBox;

// True when no node on the segment from a to b, both ends' nodes included, is walkable. Unloaded
// nodes ("ignore") and unregistered names block. Otherwise false, and *blocking (when given) is
// the first blocking node's position seen from a. A segment of more than Raycast::kMaxWalk nodes
// is refused (false, log line, *blocking untouched).
bool line_of_sight(Game& game, Vec3 a, Vec3 b, Vec3* blocking = nullptr);

// One thing a ray met. As a PointedThing: a node hit has `under` the node and `above` the node
// across the face the ray entered by; an object hit has `ref`; intersection_point is always set,
// where the ray entered the box.
struct RayHit : PointedThing {
    Vec3 intersection_normal;  // unit normal of the entered face, pointing back towards the start
    double distance = 0;       // from the start to the intersection point
    int box_id = 0;            // which of the thing's selection boxes (0-based)
};

namespace detail {
// The exact walk through the nodes of the segment from a to a + d; parameters t run 0..1.
// It never steps farther on an axis than the end node lies, so it ends there whatever rounding.
struct NodeWalk {
    IVec3 cell, end, step, left;
    double tmax[3] = {0, 0, 0}, tdelta[3] = {0, 0, 0};
    int last_axis = -1;  // the axis of the last step
    NodeWalk() = default;
    NodeWalk(Vec3 a, Vec3 d);
    long long steps() const { return (long long)left.x + left.y + left.z; }
    // Where the walk leaves the current node (infinity at the end node).
    double exit_t() const;
    // To the next node; false at the end node.
    bool advance();
};
}  // namespace detail

// The things on the segment from `from` to `to`, nearest first (equal distances: nodes before
// objects, then by position or object id). A node is hit by its selection boxes when it is
// pointable; liquid nodes only when `liquids` is set, and then whatever their pointable says.
// A node's boxes are found where they lie within one node of the node itself. Objects (with
// `objects`) are hit by their selection box (not turned by their yaw) when pointable, players
// included; boxes reaching more than kObjectReach from the object's position may be missed.
// Objects are taken when the first hit is asked for. A box the ray starts inside is not hit:
// hits are where the ray enters a box. A segment of zero length meets nothing, nor does one of
// more than kMaxWalk nodes (log line).
class Raycast {
public:
    static constexpr double kObjectReach = 4.0;
    static constexpr long long kMaxWalk = 1 << 16;

    Raycast(Game& game, Vec3 from, Vec3 to, bool objects = true, bool liquids = false);

    // Leaves an object out (e.g. the player who looks); call before the first next().
    void exclude(const ObjectRef& obj);
    // The next hit, nothing when the segment is used up.
    std::optional<RayHit> next();

private:
    struct Pending {
        RayHit hit;
        int kind;       // 0 node, 1 object: nodes first at equal distance
        IVec3 pos;      // node position
        uint32_t id;    // object id
    };
    struct After {
        bool operator()(const Pending& a, const Pending& b) const;
    };
    void gather_objects();
    // Tests the node and the neighbours whose boxes may reach into it; after a step only the
    // neighbours not next to the node before (`axis` the step's axis, -1 for the first node).
    void visit(IVec3 cell, int axis);
    void test_node(IVec3 p, MapNode n);
    uint8_t content_kind(content_t id);

    Game& game_;
    Vec3 from_, delta_;
    double length_ = 0;
    bool objects_, liquids_;
    bool ok_ = true, started_ = false, done_ = false;
    std::vector<uint32_t> excluded_;
    detail::NodeWalk walk_;
    double reached_ = 0;  // every hit at t <= reached_ is known
    std::vector<IVec3> tested_oversized_;
    std::vector<uint8_t> kinds_;     // per content id, see content_kind
    std::vector<Pending> pending_;   // a heap, nearest on top
};

// A node's boxes in node coordinates (relative to its position), as its drawing gives them:
// "regular" a full cube; "fixed", "leveled" and "connected" their fixed boxes, turned by the facedir
// in param2 when paramtype2 is "facedir" or "colorfacedir"; "wallmounted" wall_top (param2 0,
// mounted on the ceiling), wall_bottom (1, floor) or wall_side (given for the -x wall, turned to
// 2 +x, 3 -x, 4 +z, 5 -z; 6 and 7 are 0 and 1 turned a quarter), each defaulting to a 1/16 thick
// plate on that face. Other types (and "regular") give the full cube.
std::vector<Box> node_boxes(const NodeBox& box, const NodeDef& def, uint8_t param2);
// The selection box of a node (its node_box when it has none).
std::vector<Box> selection_boxes(const NodeDef& def, uint8_t param2);
// A box turned by a facedir value (0..23; others as 0).
Box rotate_box_facedir(const Box& b, int facedir);

// Where the ray from `origin` along `dir` (any length) enters the box [bmin, bmax]: the distance
// in units of dir and the entry face's normal; nothing when it misses, when the box lies behind,
// or when origin is inside it.
struct BoxEntry {
    double t;
    Vec3 normal;
};
std::optional<BoxEntry> ray_box_entry(Vec3 origin, Vec3 dir, Vec3 bmin, Vec3 bmax);

}  // namespace engine
