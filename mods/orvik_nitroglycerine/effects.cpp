// Freezing, debris, ice shards, and the three entities that carry an effect on after its call
// returned: the ice statue, the debris block and the player carrier.
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "engine/effects.hpp"
#include "engine/entity.hpp"
#include "engine/interact.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/players.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "mods/orvik/orvik.hpp"
#include "mods/orvik_nitroglycerine/entities.hpp"
#include "mods/orvik_nitroglycerine/nitroglycerine.hpp"

namespace orvik_nitroglycerine {

namespace {

using engine::ObjectRef;
using engine::Value;
using engine::Vec3;

// The pull on all three entities; the statue also takes it as its starting speed.
constexpr Vec3 kDown{0, -10, 0};

// The result may be null, and each caller tests it before use.
OrvikNitroglycerine* table_of(engine::Game& game) { return game.table<OrvikNitroglycerine>(kPackage); }

}  // namespace

void break_glass(engine::Game& game, Vec3 pos) {
    engine::SoundParams at;
    at.pos = pos;
    at.max_hear_distance = 10;
    game.effects().sound_play({"default_break_glass", 1, 1}, at, true);
}

namespace {

bool finite(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

// ---- ice statue

void IceStatue::on_activate(const std::string&, double) {
    OrvikNitroglycerine* t = table_of(game);
    // newice is true only while freeze is adding a statue. One activated at any other time has no
    // body to stand for and goes at once.
    if (!t || !t->newice) {
        object.remove();
        return;
    }
    t->newice = false;
    object.set_acceleration(kDown);
    object.set_velocity(kDown);
}

void IceStatue::on_step(double dtime, const engine::MoveResult&) {
    timer += dtime;
    if (timer < 1) return;
    // Steps of 0.25 s add 0.25 once per second and pass 0.8 after 4 s; steps of 0.125 s need 7 s.
    timer = 0;
    // One step's length, not the second that passed: the statue lasts longer on short steps.
    timer2 += dtime;
    if (timer2 <= 0.8) return;
    const std::optional<Vec3> pos = object.get_pos();
    // Without a position the statue stays, and the attempt is repeated about a second later.
    if (!pos) return;
    break_glass(game, *pos);
    object.remove();
    if (OrvikNitroglycerine* t = table_of(game)) t->crush(*pos);
}

// Shows the break but does not remove the statue: that is left to the damage against its single
// health point.
bool IceStatue::on_punch(ObjectRef, double, const engine::ToolCapabilities&, std::optional<Vec3>, int) {
    if (const std::optional<Vec3> pos = object.get_pos()) {
        break_glass(game, *pos);
        if (OrvikNitroglycerine* t = table_of(game)) t->crush(*pos);
    }
    return false;
}

Value IceStatue::field(std::string_view name) const {
    if (name == "timer") return timer;
    if (name == "timer2") return timer2;
    // Other names give nil. A blast therefore finds neither itemstring nor nitroglycerine_dust
    // here and punches the statue like any other object.
    return {};
}

// ---- debris block

void Dust::on_activate(const std::string&, double) {
    OrvikNitroglycerine* t = table_of(game);
    // new_dust is filled only while spawn_dust adds the entity, so a block activated in any other
    // way has no node to show and is removed.
    if (!t || !t->new_dust) {
        object.remove();
        return;
    }
    // Copied, because spawn_dust empties the hand-off as soon as add_entity returns.
    drop = t->new_dust->drop;
    if (std::optional<engine::ObjectProperties> p = object.get_properties()) {
        p->textures = t->new_dust->t;
        object.set_properties(*p);
    }
    object.set_acceleration(kDown);
}

// Looks at the world once every 2 s. timer2 starts at 10 and falls by one per look, so a block
// that finds no ground crumbles at the eleventh, after about 22 s.
void Dust::on_step(double dtime, const engine::MoveResult&) {
    time += dtime;
    if (time < timer) return;
    time = 0;
    timer2 -= 1;
    const std::optional<Vec3> pos = object.get_pos();
    if (!pos) return;
    engine::Map& map = game.map();
    engine::Registry& reg = game.registry();
    if (reg.node_or_unknown(map.get_node(*pos - Vec3(0, 1, 0)).name).walkable) {
        const Vec3 here = engine::round(*pos);
        const engine::NodeDef* at = reg.node(map.get_node(here).name);
        // It becomes a node only if its own cell may be built over and the drop is itself a
        // registered node. A drop that is a mere item, or a cell already taken, makes it crumble
        // instead.
        if (at && at->buildable_to && reg.node(drop)) {
            // Places the node named by the drop, which need not be the node that was blasted.
            map.set_node(here, engine::Node{drop});
            object.remove();
            return;
        }
        crumble();
    } else if (timer2 < 0) {
        crumble();
    }
}

void Dust::crumble() {
    // The position is taken before the removal. Without one, or without a drop, the block vanishes
    // and leaves nothing.
    if (const std::optional<Vec3> pos = object.get_pos(); pos && !drop.empty())
        game.objects().add_item(*pos, engine::ItemStack(drop));
    object.remove();
}

Value Dust::field(std::string_view name) const {
    if (name == "time") return time;
    if (name == "timer") return timer;
    if (name == "timer2") return timer2;
    // Being non-nil is what marks the entity as debris for both object passes of a blast.
    if (name == "nitroglycerine_dust") return nitroglycerine_dust;
    if (name == "drop") return drop;
    return {};
}

bool Dust::set_field(std::string_view name, Value value) {
    // The thrown mark is the only field that can be written from outside; other names and
    // non-numbers are refused.
    if (name != "nitroglycerine_dust" || !value.is_number()) return false;
    nitroglycerine_dust = value.as_int(0);
    return true;
}

// ---- player carrier

void Carrier::on_activate(const std::string&, double) {
    OrvikNitroglycerine* t = table_of(game);
    const ObjectRef p = t ? t->new_player : ObjectRef{};
    // No carrier stays for a missing player or for one with the fly privilege, who is therefore
    // not thrown.
    if (!p.valid() || (p.is_player() && game.players().has_priv(p.get_player_name(), "fly"))) {
        object.remove();
        return;
    }
    ob = p;
    ob.set_attach(object, "", {0, 0, 0}, {0, 0, 0});
    object.set_acceleration(kDown);
    // The starting height is the first peak, so a player thrown downwards still pays for the drop
    // from here.
    y = object.get_pos().value_or(Vec3{}).y;
}

bool Carrier::carrying() const {
    // The attachment is asked for afresh each time, since something else may have detached the
    // player or attached them elsewhere meanwhile.
    const std::optional<engine::Attachment> a = ob.get_attach();
    return a && a->parent == object;
}

const engine::NodeDef* Carrier::below() const {
    const std::optional<Vec3> pos = object.get_pos();
    if (!pos) return nullptr;
    // An unregistered node gives null and does not count as ground, whereas Dust looks it up
    // through node_or_unknown.
    return game.registry().node(game.map().get_node(*pos - Vec3(0, 1, 0)).name);
}

// Checks every 0.5 s. timer2 starts at 100, so the flight ends at the 101st check at the latest
// that has a position, after about 50 s.
void Carrier::on_step(double dtime, const engine::MoveResult&) {
    time += dtime;
    if (time < timer) return;
    time = 0;
    timer2 -= 1;
    const std::optional<Vec3> pos = object.get_pos();
    if (!pos) return;
    // The peak is sampled at these checks only. It must be raised before land runs, because land
    // measures the fall from it.
    y = std::max(y, pos->y);
    const engine::NodeDef* b = below();
    // Ground or liquid below, the time limit, or a player no longer attached here each end the
    // flight.
    if ((b && (b->walkable || b->liquid_viscosity > 0)) || timer2 < 0 || !carrying()) land();
}

void Carrier::land() {
    const std::optional<Vec3> pos = object.get_pos();
    // If the player has already left, nobody is detached or hurt and only the carrier goes.
    if (carrying() && pos) {
        ob.set_detach();
        const engine::NodeDef* b = below();
        if (!(b && b->liquid_viscosity > 0)) {
            // Heights are counted in steps of two nodes. From a peak of 10 to a landing at 3 this
            // is floor(5.25) - floor(1.75) = 5 - 1 = 4 points.
            const double from = std::floor((y + 0.5) / 2), to = std::floor((pos->y + 0.5) / 2);
            // Negative when the carrier ends well above its last sampled peak; no damage is dealt
            // then.
            if (from - to >= 0)
                if (orvik::Orvik* o = game.table<orvik::Orvik>("orvik")) o->punchdmg(ob, from - to);
        }
    }
    object.remove();
}

bool Carrier::on_punch(ObjectRef, double, const engine::ToolCapabilities&, std::optional<Vec3>, int) {
    // Lands only when vertical speed is nearly zero. This holds at rest, but also for a moment at
    // the top of an arc.
    if (const std::optional<Vec3> v = object.get_velocity(); v && v->y > -0.2 && v->y < 0.2) land();
    return false;
}

Value Carrier::field(std::string_view name) const {
    if (name == "time") return time;
    if (name == "timer") return timer;
    if (name == "timer2") return timer2;
    // Its presence is what makes the knock-back pass leave carriers alone.
    if (name == "attachplayer") return attachplayer;
    if (name == "y") return y;
    return {};
}

// ---- the operations

void OrvikNitroglycerine::freeze(ObjectRef obj) {
    // A player is shut in an ice box and keeps their health. Any other entity is replaced by a
    // statue or an ice item and then punched with more damage than it has health.
    if (!obj.valid()) return;
    engine::Objects::CallbackScope scope(game.objects());
    const std::optional<Vec3> at = obj.get_pos();
    if (!at) return;
    if (obj.is_player()) {
        const Vec3 pos = engine::round(*at);
        engine::Map& map = game.map();
        const engine::Node was = map.get_node(pos);
        const engine::NodeDef* def = game.registry().node(was.name);
        // The box may only replace a node that can be built over, so freezing a player never
        // destroys a solid one.
        if (!def || !def->buildable_to || was.name == "ignore") return;
        if (!map.set_node(pos, engine::Node{kIcebox})) return;
        // Runs after this call has returned, so it holds its own copies. The target is the bottom
        // face of the box's cell: for a node at height 10, the player is put at 9.5.
        game.scheduler().after(0.5, [obj, pos] { obj.set_pos(pos - Vec3(0, 0.5, 0)); });
        return;
    }
    if (!obj.entity()) return;
    // A statue that is frozen again yields neither a second statue nor an ice item, but it still
    // gets the punch below.
    const bool statue = obj.get_entity_name() == kIce;
    const std::optional<engine::ObjectProperties> props = obj.get_properties();
    if (!statue && props && props->visual == "mesh" && !props->mesh.empty()) {
        // Open only around add_entity. on_activate clears it too; clearing it here as well covers
        // an add that never activated a statue.
        newice = true;
        ObjectRef ice = game.objects().add_entity(*at, kIce);
        newice = false;
        ice.set_yaw(obj.get_yaw().value_or(0));
        // The statue takes the shape, size and collision box of the frozen entity, with ice on six
        // texture slots in place of its own skin.
        if (std::optional<engine::ObjectProperties> p = ice.get_properties()) {
            p->visual_size = props->visual_size;
            p->visual = "mesh";
            p->mesh = props->mesh;
            p->textures.assign(6, "default_ice.png");
            p->collisionbox = props->collisionbox;
            ice.set_properties(*p);
        }
    } else if (!statue) {
        game.objects().add_item(*at, engine::ItemStack("default:ice"));
    }
    // Read before the punch, which may take the entity and its fields away.
    const bool bot = obj.field("orvik").truthy();
    obj.set_field("destroy", 1);
    engine::ToolCapabilities caps;
    caps.full_punch_interval = 1;
    // One more than the current health: 20 points get 21 damage, and an entity reporting no health
    // gets 1.
    caps.damage_groups["fleshy"] = obj.get_hp().value_or(0) + 1;
    obj.punch(obj, 1, caps);
    if (!bot) return;
    for (ObjectRef near : game.objects().get_objects_inside_radius(*at, 1)) {
        const Value type = near.field("type");
        // The type must be present and an empty string. An object without one, such as the new
        // statue, gives nil and stays.
        if (!near.is_player() && type.is_string() && type.string()->empty()) near.remove();
    }
}

void OrvikNitroglycerine::spawn_dust(std::optional<Vec3> pos) {
    if (!pos || !finite(*pos)) return;
    // Reads the live map, so the node must still stand there: explode calls this before it writes
    // its buffer back.
    const engine::Node node = game.map().get_node(*pos);
    const engine::NodeDef* def = game.registry().node(node.name);
    if (!def || !def->walkable || node.name == "ignore") return;
    const std::vector<engine::ItemStack> drops = game.interact().get_node_drops(node, "");
    // Only the name of the first drop is used, both for the node the block lands as and for the
    // item it crumbles into. A node that drops nothing makes no debris.
    if (drops.empty() || drops.front().name.empty()) return;
    const std::vector<std::string>& tiles = def->tiles;
    if (tiles.empty() || tiles[0].empty()) return;
    // Missing tiles fall back to the one before. A single tile covers all six faces; with two, the
    // first is the top and the second the bottom and all four sides.
    const std::string top = tiles[0];
    const std::string bottom = tiles.size() > 1 && !tiles[1].empty() ? tiles[1] : top;
    const std::string side = tiles.size() > 2 && !tiles[2].empty() ? tiles[2] : bottom;
    // All checks are done by now, so the hand-off is filled just for this one add_entity call and
    // emptied right after it.
    new_dust = DustHandoff{.t = {top, bottom, side, side, side, side}, .drop = drops.front().name};
    game.objects().add_entity(*pos, kDust);
    new_dust.reset();
}

// Only throws the particles. The breaking sound and the removal of the statue or box are up to the
// caller.
void OrvikNitroglycerine::crush(std::optional<Vec3> pos) {
    if (!pos || !finite(*pos)) return;
    engine::ParticleSpawnerDef shards;
    shards.amount = 15;
    shards.time = 0.1;
    shards.minpos = *pos;
    shards.maxpos = *pos;
    shards.minvel = {-2, -2, -2};
    shards.maxvel = {2, 2, 2};
    shards.minacc = {0, -8, 0};
    shards.maxacc = {0, -10, 0};
    shards.minexptime = 1;
    shards.maxexptime = 2;
    shards.minsize = 0.1;
    shards.maxsize = 3;
    shards.texture = "default_ice.png";
    shards.collisiondetection = true;
    game.effects().add_particlespawner(shards);
}

}  // namespace orvik_nitroglycerine
