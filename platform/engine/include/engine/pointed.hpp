#pragma once
// What a player points at: nothing, a node face (under: the node, above: the cell on the outer
// side of the pointed face) or an object.
#include <optional>

#include "engine/object.hpp"
#include "engine/vec.hpp"

namespace engine {

struct PointedThing {
    enum Type { Nothing, Node, Object };
    Type type = Nothing;
    Vec3 under;
    Vec3 above;
    ObjectRef ref;
    // The exact point hit on the face, when the pointer knows it.
    std::optional<Vec3> intersection_point;

    static PointedThing nothing() { return {}; }
    static PointedThing node(Vec3 under, Vec3 above) {
        PointedThing p;
        p.type = Node;
        p.under = under;
        p.above = above;
        return p;
    }
    static PointedThing object(ObjectRef ref) {
        PointedThing p;
        p.type = Object;
        p.ref = ref;
        return p;
    }
    bool is_nothing() const { return type == Nothing; }
    bool is_node() const { return type == Node; }
    bool is_object() const { return type == Object; }
};

}  // namespace engine
