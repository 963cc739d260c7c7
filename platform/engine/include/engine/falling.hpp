#pragma once
// Falling nodes: a node of group "falling_node" with nothing to rest on becomes a
// "__builtin:falling_node" entity carrying the node and its metadata. The entity falls under
// gravity (kGravity) and, once it rests on a walkable node, becomes the node again.
//
// "Nothing to rest on": the node below is loaded and is not walkable, or is buildable_to.
// Landing: the node goes into the entity's own cell when that cell is buildable_to (sinking
// through walkable buildable_to nodes under it, such as a snow layer, which it replaces); when a
// walkable node took that cell meanwhile, into the cell above it if that one is buildable_to.
// Otherwise the node's item drops there. Landed nodes are checked again, so they fall on when the
// cell below has changed meanwhile. An entity over an unloaded node waits, hanging in the air.
//
// Whenever a node becomes non-walkable or buildable_to (dug, removed, flooded...), the node
// above it is checked at once; a falling_node set into the map is checked at the next server
// step, once its construct has run. check_for_falling checks at once.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/types.hpp"

namespace engine {

struct MapNode;

// What a falling node entity carries; its static data is serialize() of this as a table
// {name=..., param1=..., param2=..., meta={key=text, ...}}.
struct FallingNodeData {
    Node node;
    std::map<std::string, std::string> meta;

    std::string serialize() const;
    // Nothing when the text does not hold a node name.
    static std::optional<FallingNodeData> deserialize(const std::string& text);
};

class Falling {
public:
    static constexpr double kGravity = 9.81;
    static constexpr const char* kEntityName = "__builtin:falling_node";

    // Registers the "__builtin:falling_node" entity kind and hooks the map's change listener.
    explicit Falling(Game& game);
    ~Falling();
    Falling(const Falling&) = delete;
    Falling& operator=(const Falling&) = delete;

    // Turns the node at pos into a falling entity when it is a falling_node with nothing to rest
    // on, then checks the node above (a whole column falls). True when the node at pos fell.
    bool check_for_falling(Vec3 pos);
    // Whether the node at pos would fall now.
    bool should_fall(IVec3 pos) const;

    // Puts a carried node into the map at or above pos (see the landing rule above); false when
    // neither cell was free and the item was dropped instead.
    bool land(IVec3 pos, const FallingNodeData& data);

    // How many nodes have started falling and landed since the start (run summaries, tests).
    uint64_t fallen() const { return fallen_; }
    uint64_t landed() const { return landed_; }

    Game& game() const { return game_; }

private:
    bool fall_one(IVec3 pos);
    void on_changed(IVec3 pos, const MapNode& oldn, const MapNode& newn);
    void drain();

    Game& game_;
    int listener_ = 0;
    std::vector<IVec3> pending_;  // to check now
    std::vector<IVec3> placed_;   // falling nodes set into the map: checked at the next step
    bool draining_ = false;
    uint64_t fallen_ = 0;
    uint64_t landed_ = 0;
};

}  // namespace engine
