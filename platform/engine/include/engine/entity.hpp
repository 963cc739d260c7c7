#pragma once
// Scripted entities: a C++ class per entity kind, registered by name with Objects.
//
// Callbacks run on the one game thread. An entity may remove itself (object.remove()) in any of
// them: its handle turns invalid at once, but the instance lives on until the callbacks on the
// stack have returned, so `this` stays usable inside them. Removing itself inside get_staticdata
// while being saved means it is not stored.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object.hpp"

namespace engine {

// One contact found while moving a physical object this step.
struct Collision {
    enum Type { Node, Object };
    Type type = Node;
    int axis = 0;      // 0 x, 1 y, 2 z
    IVec3 node_pos;    // for a node contact
    ObjectRef object;  // for an object contact (the engine only collides with nodes)
    Vec3 old_velocity, new_velocity;
};

// What the physics met during this step; empty for non-physical entities.
struct MoveResult {
    bool touching_ground = false;
    bool collides = false;
    bool standing_on_object = false;
    std::vector<Collision> collisions;
};

// What an explosion does to an entity (see Entity::on_blast).
struct BlastResult {
    bool do_damage = true;
    bool do_knockback = true;
    std::vector<ItemStack> drops;
};

class Entity {
public:
    virtual ~Entity() = default;

    // Its own handle, set before on_activate runs.
    ObjectRef object;
    // The registered kind name ("pkg:kind", "__builtin:item").
    const std::string& name() const { return name_; }

    // Once, inside add_entity or when its area is loaded again: the static data it saved ("" for
    // a new entity) and the seconds it spent unloaded (0 for a new one).
    virtual void on_activate(const std::string& staticdata, double dtime_s) {}
    // Each server step, after the engine moved it.
    virtual void on_step(double dtime, const MoveResult& moveresult) {}
    // Punched with `damage` already computed by the standard formula. True: the callback dealt
    // with the damage itself and the engine takes no health.
    virtual bool on_punch(ObjectRef puncher, double time_from_last_punch, const ToolCapabilities& caps,
                          std::optional<Vec3> dir, int damage) {
        return false;
    }
    // Its health reached 0 through a punch; `killer` may be invalid. Raising the health above 0
    // here keeps it alive.
    virtual void on_death(ObjectRef killer) {}
    virtual void on_rightclick(ObjectRef clicker) {}
    // The text stored when its area is unloaded or the world is saved.
    virtual std::string get_staticdata() { return ""; }
    // Nothing: the explosion's own handling (damage and knock-back, no drops).
    virtual std::optional<BlastResult> on_blast(double damage) { return std::nullopt; }

    // Script fields other packages read and write on foreign entities ("type", "team",
    // "itemstring", ...). Defaults: nothing to read, writes refused.
    virtual Value field(std::string_view name) const { return {}; }
    virtual bool set_field(std::string_view name, Value value) { return false; }

private:
    friend class Objects;
    std::string name_;
};

struct EntityKind {
    ObjectProperties initial_properties;
    std::function<std::unique_ptr<Entity>()> make;
};

}  // namespace engine
