/*
 * Makes unsupported nodes fall by turning them into entities and back into nodes when they land.
 * Map changes arrive through a listener: a lost support queues the node above in pending_, while a
 * newly set falling node waits in placed_ for the next global step. drain works through pending_,
 * and fall_one swaps each unsupported node for an entity that carries its serialized data. On
 * touching ground the entity calls land, which sets the node back into the map or drops an item,
 * then queues the new cell for another check.
 */
#include "engine/falling.hpp"

#include <algorithm>
#include <cmath>

#include "engine/entity.hpp"
#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "engine/value.hpp"

namespace engine {

namespace {

constexpr IVec3 kUp{0, 1, 0}, kDown{0, -1, 0};
// How far a landing node may sink through walkable buildable_to nodes (snow layers and the like).
constexpr int kMaxSink = 16;

// The moving form of a fallen node. Its whole state travels as staticdata, which on_activate reads
// and get_staticdata writes, so both must keep to the FallingNodeData format.
class FallingNodeEntity : public Entity {
public:
    explicit FallingNodeEntity(Falling& falling) : falling_(falling) {}

    void on_activate(const std::string& staticdata, double) override {
        auto data = FallingNodeData::deserialize(staticdata);
        if (!data) {
            falling_.game().log().warning("falling", "falling node without a readable node removed");
            object.remove();
            return;
        }
        data_ = *data;
        if (auto props = object.get_properties()) {
            props->textures = {data_.node.name};
            object.set_properties(*props);
        }
        object.set_acceleration({0, -Falling::kGravity, 0});
    }

    void on_step(double, const MoveResult& moveresult) override {
        auto pos = object.get_pos();
        if (!pos) return;
        Game& game = falling_.game();
        IVec3 np = to_node(*pos);
        if (game.map().get_raw(np + kDown).content == CONTENT_IGNORE) {
            // Nothing known below: wait in the air until it loads.
            object.set_velocity({0, 0, 0});
            object.set_acceleration({0, 0, 0});
            waiting_ = true;
            return;
        }
        // Gravity comes back, but the velocity is still the zero set while waiting. The early
        // return keeps the landing test below from taking that zero for a node that has come to
        // rest.
        if (waiting_) {
            waiting_ = false;
            object.set_acceleration({0, -Falling::kGravity, 0});
            return;
        }
        auto vel = object.get_velocity();
        // A collision alone may be a brush against a wall, so it counts as landing only when the
        // vertical speed is zero as well.
        bool landed = moveresult.touching_ground || (moveresult.collides && vel && vel->y == 0);
        if (!landed) return;
        // The entity goes whatever land returns, because by then the node has been placed or
        // handed over as an item.
        falling_.land(np, data_);
        object.remove();
    }

    std::string get_staticdata() override { return data_.serialize(); }

    Value field(std::string_view name) const override {
        if (name == "node") return Value(data_.node.name);
        return {};
    }

private:
    Falling& falling_;
    FallingNodeData data_;
    bool waiting_ = false;
};

}  // namespace

std::string FallingNodeData::serialize() const {
    auto t = Table::make();
    t->set("name", node.name);
    t->set("param1", int(node.param1));
    t->set("param2", int(node.param2));
    if (!meta.empty()) {
        auto m = Table::make();
        for (const auto& [k, v] : meta) m->set(k, v);
        t->set("meta", m);
    }
    return engine::serialize(Value(t));
}

// Gives nothing unless the text is a table with a non-empty string name. Other damage is
// tolerated: missing params become 0, and metadata entries whose key or value isn't a string are
// skipped.
std::optional<FallingNodeData> FallingNodeData::deserialize(const std::string& text) {
    auto v = engine::deserialize(text);
    if (!v || !v->table()) return std::nullopt;
    const Table& t = *v->table();
    Value name = t.get("name");
    if (!name.string() || name.string()->empty()) return std::nullopt;
    FallingNodeData d;
    d.node.name = *name.string();
    auto byte = [&](const char* key) {
        double x = t.get(key).as_number(0);
        // Clamped before the cast, as converting an out-of-range double is undefined: 300 gives
        // 255, -3 gives 0 and NaN gives 0.
        return uint8_t(std::isfinite(x) ? std::clamp(x, 0.0, 255.0) : 0.0);
    };
    d.node.param1 = byte("param1");
    d.node.param2 = byte("param2");
    Value m = t.get("meta");
    if (const Table* mt = m.table())
        for (const auto& [k, val] : *mt)
            if (k.string() && val.string()) d.meta[*k.string()] = *val.string();
    return d;
}

Falling::Falling(Game& game) : game_(game) {
    EntityKind kind;
    kind.initial_properties.physical = true;
    kind.initial_properties.collide_with_objects = false;
    // The box is 0.98 wide, which leaves 0.01 free on each side of a cell when falling down a
    // one-node shaft.
    kind.initial_properties.collisionbox = {-0.49, -0.5, -0.49, 0.49, 0.5, 0.49};
    kind.initial_properties.visual = "item";
    kind.initial_properties.pointable = false;
    kind.make = [this] { return std::make_unique<FallingNodeEntity>(*this); };
    game_.objects().register_entity(kEntityName, std::move(kind));
    listener_ = game_.map().on_node_changed([this](IVec3 p, MapNode o, MapNode n) { on_changed(p, o, n); });
    // Nodes set into the map are checked at the next step, once their construct has run.
    game_.scheduler().register_globalstep([this](double) {
        // The list is taken over whole, so nodes set while this drain runs gather in the emptied
        // placed_ and wait for the following step.
        auto placed = std::move(placed_);
        placed_.clear();
        for (IVec3 p : placed) pending_.push_back(p);
        drain();
    });
}

// The listener captures this, so it must not outlive the object.
Falling::~Falling() { game_.map().remove_listener(listener_); }

// Unloaded content counts as support: a node above CONTENT_IGNORE stays put until something known
// is below it. Otherwise it falls when the node below is not walkable or can be built over.
bool Falling::should_fall(IVec3 pos) const {
    const Map& map = game_.map();
    const Registry& reg = game_.registry();
    MapNode n = map.get_raw(pos);
    if (n.content == CONTENT_IGNORE || reg.node_by_id(n.content).group("falling_node") <= 0) return false;
    MapNode below = map.get_raw(pos + kDown);
    if (below.content == CONTENT_IGNORE) return false;
    const NodeDef& b = reg.node_by_id(below.content);
    return !b.walkable || b.buildable_to;
}

bool Falling::fall_one(IVec3 pos) {
    if (!should_fall(pos)) return false;
    Map& map = game_.map();
    const Registry& reg = game_.registry();
    MapNode n = map.get_raw(pos);
    FallingNodeData data;
    data.node = Node{reg.name_of(n.content), n.param1, n.param2};
    Vec3 p = to_vec(pos);
    // Metadata has to be read before the cell is set to air further down.
    if (const NodeMeta* meta = map.find_meta(p)) data.meta = meta->fields();
    // The entity first: if it cannot be made, the node stays where it is.
    ObjectRef obj = game_.objects().add_entity(p, kEntityName, data.serialize());
    if (!obj.valid()) {
        game_.log().warning("falling", "could not start falling node " + data.node.name + " at " + to_string(p));
        return false;
    }
    // This change comes back through on_changed, which queues the node above. That is how a whole
    // column comes down, one node after another.
    map.set_node(p, Node{"air", 0, 0});
    ++fallen_;
    return true;
}

// The result speaks only for the node at pos. The node above is checked as well, whether or not
// this one fell.
bool Falling::check_for_falling(Vec3 pos) {
    auto np = Map::node_pos(pos);
    if (!np) return false;
    bool fell = fall_one(*np);
    pending_.push_back(*np + kUp);
    drain();
    return fell;
}

void Falling::drain() {
    // fall_one changes the map, which leads back here through on_changed. The nested call returns
    // at once and the outer loop picks up what was queued, so a tall column doesn't become deep
    // recursion.
    if (draining_) return;
    draining_ = true;
    // Bounded by the nodes there are: each check either removes a node or does nothing.
    while (!pending_.empty()) {
        // Copied and popped before the check, because fall_one can add to pending_.
        IVec3 p = pending_.back();
        pending_.pop_back();
        fall_one(p);
    }
    draining_ = false;
}

void Falling::on_changed(IVec3 pos, const MapNode& oldn, const MapNode& newn) {
    // A change of param1 or param2 alone affects neither support nor falling.
    if (oldn.content == newn.content) return;
    const NodeDef& def = game_.registry().node_by_id(newn.content);
    if (def.group("falling_node") > 0) placed_.push_back(pos);
    if (!def.walkable || def.buildable_to) {
        // The node above may have lost its support. It is a different node from the one being
        // set, so checking it at once is safe.
        pending_.push_back(pos + kUp);
        drain();
    }
}

// Returns true when the node was set into the map, false when an item was tried instead. An
// unloaded cell, or a blocked one without room above, leaves cell empty and takes the item path.
bool Falling::land(IVec3 pos, const FallingNodeData& data) {
    Map& map = game_.map();
    const Registry& reg = game_.registry();
    auto def_at = [&](IVec3 p) -> const NodeDef* {
        MapNode m = map.get_raw(p);
        return m.content == CONTENT_IGNORE ? nullptr : &reg.node_by_id(m.content);
    };
    std::optional<IVec3> cell;
    const NodeDef* here = def_at(pos);
    if (here && here->buildable_to) {
        cell = pos;
        // Sink into walkable buildable_to nodes below (a snow layer is replaced, not stood on).
        for (int i = 0; i < kMaxSink; ++i) {
            const NodeDef* below = def_at(*cell + kDown);
            if (!below || !below->walkable || !below->buildable_to) break;
            cell = *cell + kDown;
        }
    } else if (here && here->walkable) {
        // Something took the cell meanwhile: sit on top of it when there is room.
        const NodeDef* above = def_at(pos + kUp);
        if (above && above->buildable_to) cell = pos + kUp;
    }
    Vec3 p = to_vec(cell ? *cell : pos);
    if (!cell) {
        if (!game_.objects().add_item(p, ItemStack(data.node.name, 1)).valid())
            game_.log().warning("falling", "no room to land " + data.node.name + " at " + to_string(p) +
                                               " and no item could be dropped");
        return false;
    }
    // param2 is kept from the original node, while param1 starts again at 0.
    map.set_node(p, Node{data.node.name, 0, data.node.param2});
    if (!data.meta.empty()) {
        if (NodeMeta* meta = map.get_meta(p))
            for (const auto& [k, v] : data.meta) meta->set_string(k, v);
    }
    ++landed_;
    // Queued only after the metadata is written, so if the node has no support here and falls
    // again at once, fall_one takes the metadata along.
    pending_.push_back(*cell);
    drain();
    return true;
}

}  // namespace engine
