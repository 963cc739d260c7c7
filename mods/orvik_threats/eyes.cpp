// Tree eyes: spawning on free-standing trunks, the watching and anger of the eyes, their sticks
// and sweat, and their saved place.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "builtin/game/item_entity.hpp"
#include "engine/effects.hpp"
#include "engine/map.hpp"
#include "engine/node_actions.hpp"
#include "engine/objects.hpp"
#include "engine/pointed.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "mods/orvik/orvik.hpp"
#include "mods/orvik_threats/eyes.hpp"
#include "mods/orvik_threats/files.hpp"
#include "mods/orvik_threats/kinds.hpp"
#include "mods/orvik_threats/orvik_threats.hpp"

namespace orvik_threats {

using engine::ObjectRef;
using engine::Value;
using engine::Vec3;
using orvik::Orvik;

namespace {

// The cell beside the trunk for each side, and the yaw that turns the sprite away from it.
const Vec3 kSideOffset[5] = {{0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
// Sides count from 1, so slot 0 is only filler here and in kSideOffset.
const double kSideYaw[5] = {0, 4.71, 1.57, 0, 3.14};
// With side 1 and a trunk at x = 10, the cell is x = 11 and the sprite rests at x = 10.51, a hair
// in front of the bark face at 10.5.
constexpr double kBark = 0.49;  // how far the sprite sits from its cell's centre towards the trunk

// A side read from a saved record is unchecked; anything outside 1 to 4 becomes 1, which keeps the
// table lookups in bounds.
int valid_side(int side) { return side >= 1 && side <= 4 ? side : 1; }

// The sprite's resting point: its cell's centre moved onto the bark.
Vec3 on_bark(Vec3 cell, int side) { return cell - kSideOffset[valid_side(side)] * kBark; }

// Sides 1 and 2 look along z, sides 3 and 4 along x.
bool looks_along_z(int side) { return side <= 2; }

// A missing or non-finite yaw counts as 0, so the point stays usable for the front test in think
// and the stick's start in shoot.
Vec3 ahead(ObjectRef obj, Vec3 pos, double d) {
    const double yaw = obj.get_yaw().value_or(0);
    return pos + engine::yaw_to_dir(std::isfinite(yaw) ? yaw : 0) * d;
}

}  // namespace

// --- the table

bool Eyes::checkspace(Vec3 trunk) const {
    const Vec3 tp = engine::round(trunk);
    // Looks at 16 cells, all at the trunk node's own height; one that is not air is enough to
    // refuse.
    for (int d = 1; d <= 4; ++d)
        for (int s = 1; s <= 4; ++s)
            if (game.map().get_node(tp + kSideOffset[s] * d).name != "air") return false;
    return true;
}

// Drops dead entries from active, refuses a trunk column that already has eyes, then checks the
// node and the free space before it picks a random side.
bool Eyes::spawn(Vec3 trunk) {
    const Vec3 tp = engine::round(trunk);
    std::erase_if(active, [](ObjectRef obj) { return !obj.valid() || obj.get_hp().value_or(0) < 1; });
    // Only x and z are compared, so eyes at any height of a trunk block a second pair on that
    // column. The exact comparison works because both positions are rounded.
    for (ObjectRef obj : active)
        if (EyesEntity* e = obj.entity_as<EyesEntity>(); e && e->stat && e->stat->x == tp.x && e->stat->z == tp.z)
            return false;
    const engine::Node node = game.map().get_node(tp);
    if (game.registry().item_group(node.name, "tree") <= 0 || !checkspace(tp)) return false;
    const int side = t.random(1, 4);
    // The eyes start at the centre of the neighbouring cell; the delayed step in on_activate moves
    // them onto the bark.
    const ObjectRef obj = game.objects().add_entity(tp + kSideOffset[valid_side(side)], kEyes);
    EyesEntity* e = obj.entity_as<EyesEntity>();
    if (!e) return false;
    // Side and stat have to be set before that delayed step runs. Without stat it would take the
    // eyes' own air cell for the trunk, and think would then destroy them.
    e->side = valid_side(side);
    e->stat = tp;
    return true;
}

void Eyes::sweating(EyesEntity& eyes, Vec3 p) {
    // The drops spread along the bark, not out from it: over z for sides 1 and 2, over x for sides
    // 3 and 4.
    const Vec3 spread = looks_along_z(eyes.side) ? Vec3(0, 0, 0.3) : Vec3(0.3, 0, 0);
    engine::ParticleSpawnerDef drop;
    drop.amount = 1;
    drop.time = 0.1;
    drop.minpos = p - Vec3(0, 0.3, 0) - spread;
    drop.maxpos = p + Vec3(0, 0.3, 0) + spread;
    drop.minvel = drop.maxvel = {0, -8, 0};
    drop.minacc = {0, -8, 0};
    drop.maxacc = {0, -10, 0};
    drop.minexptime = drop.maxexptime = 0.3;
    drop.minsize = 0.5;
    drop.maxsize = 0.1;
    drop.texture = "default_water.png";
    game.effects().add_particlespawner(drop);
}

// think calls this on each of its turns while angry, at most ten a second, so a 1 in 20 chance
// gives about one stick every two seconds.
void Eyes::shoot(EyesEntity& eyes) {
    if (!eyes.angry() || !t.chance(20)) return;
    const std::optional<Vec3> pos = eyes.object.get_pos();
    if (!pos) return;
    const Vec3 from = ahead(eyes.object, *pos, 1);
    const Vec3 v = t.orvik().get_dir(*pos, eyes.fight) * 30;
    const ObjectRef stick = builtin::spawn_item(game, from, engine::ItemStack("default:stick"));
    if (!stick.valid()) return;
    // No direction (the enemy gone, or standing in the eyes' own cell): the stick just drops and
    // hurts nobody.
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z) || v == Vec3{}) return;
    stick.set_velocity(v);
    // Leaves the stick about two seconds before its age reaches the item lifetime. A stick that
    // merely dropped has returned above and keeps its normal age.
    stick.set_field("age", item_ttl(game) - 2);
    t.throw_debris(stick, eyes.botname);
}

// --- the entity

void EyesEntity::on_activate(const std::string& staticdata, double) {
    hp = object.get_hp().value_or(hp);
    if (!staticdata.empty())
        if (engine::TablePtr rec = Orvik::convertdata(std::string_view(staticdata))) {
            if (auto n = rec->get("side").integer()) side = *n;
            if (auto p = rec->get("opos").as_vec()) opos = *p;
            // Rounded again so that spawn's exact comparison and think's node lookup hit the trunk
            // node.
            if (auto p = rec->get("stat").as_vec()) stat = engine::round(*p);
        }
    // The name is not part of the saved record, so the eyes get a new one at each activation.
    botname = eyes_.t.orvik().genname();
    // Rounding undoes the shift onto the bark: eyes saved at x = 10.51 go back to cell 11, and
    // on_bark gives 10.51 again. Without it they would creep 0.49 into the trunk with each load. A
    // gaze offset of up to 0.3 is rounded away too.
    opos = engine::round(object.get_pos().value_or(Vec3{}));
    // Listed at once, not with the settling below: a second spawn on the same trunk column in
    // that moment would otherwise add a second pair there.
    std::erase_if(eyes_.active, [](ObjectRef obj) { return !obj.valid(); });
    eyes_.active.push_back(object);
    // The callback holds the reference, not this, because the entity may be gone when it runs; the
    // lookup then gives null.
    ObjectRef self = object;
    eyes_.game.scheduler().after(0.1, [self] {
        EyesEntity* e = self.entity_as<EyesEntity>();
        if (!e) return;
        // Must come before on_bark, while opos is still a whole cell position.
        if (!e->stat) e->stat = e->opos;
        e->side = valid_side(e->side);
        self.set_yaw(kSideYaw[e->side]);
        e->opos = on_bark(e->opos, e->side);
        self.set_pos(e->opos);
    });
}

// Anger, enemy and timers are left out, so eyes always come back calm.
std::string EyesEntity::get_staticdata() {
    // A record of its own: the encoding rounds positions in place, the live opos must not move.
    auto rec = engine::Table::make();
    rec->set("side", side);
    rec->set("opos", opos);
    if (stat) rec->set("stat", *stat);
    return Orvik::convertdata(*rec);
}

bool EyesEntity::on_punch(ObjectRef, double, const engine::ToolCapabilities& caps, std::optional<Vec3>, int) {
    // Only the "fleshy" group counts; the damage argument and the time since the last punch are
    // ignored. The own hp and the object's hp are kept equal.
    if (auto it = caps.damage_groups.find("fleshy"); it != caps.damage_groups.end()) {
        hp -= it->second;
        object.set_hp(hp);
    }
    return true;
}

Value EyesEntity::field(std::string_view name) const {
    if (name == "team") return std::string("tree");
    if (name == "type") return type;
    if (name == "orvik_eyes") return 1;
    if (name == "botname") return botname;
    if (name == "hp") return hp;
    return {};
}

// Anger is nothing but a non-empty type, so writing it here switches angry() at once, without
// touching fight, the texture or the clocks.
bool EyesEntity::set_field(std::string_view name, Value value) {
    if (name == "type" && (value.is_string() || value.is_nil())) {
        type = value.as_string();
        return true;
    }
    return false;
}

// time paces think, every 2 s when idle and every 0.1 s when watching. time2 runs on beside it and
// measures how long a stare or the anger has lasted.
void EyesEntity::on_step(double dtime, const engine::MoveResult&) {
    time += dtime;
    time2 += dtime;
    if (time < timer) return;
    time = 0;
    think();
}

void EyesEntity::calm() {
    type.clear();
    fight = {};
    // With no lookat, think goes back to its 1 in 10 chance of looking around at all.
    lookat.reset();
    object.set_pos(opos);
    timer = 2;
    time2 = 0;
    if (auto props = object.get_properties()) {
        props->textures = {kEyesTexture};
        object.set_properties(*props);
    }
}

void EyesEntity::think() {
    if (!stat) return;  // not settled yet
    Orvik& o = eyes_.t.orvik();
    // The trunk is gone: the eyes kill themselves with a hit of 100 against their 10 hp. The
    // return matters, as the object may no longer exist.
    if (eyes_.game.map().get_node(*stat).name == "air") {
        object.punch(object, 1, Orvik::hit_caps(100));
        return;
    }
    if (!lookat && !eyes_.t.chance(10)) return;
    const std::optional<Vec3> here = object.get_pos();
    if (!here) return;
    // A target in front is nearer to this point than to the eyes. Straight ahead at distance 3 it
    // is 2.9 away from it and passes; straight behind it is 3.1 away and is skipped.
    const Vec3 front = ahead(object, *here, 0.1);
    ObjectRef target;
    for (ObjectRef obj : eyes_.game.objects().get_objects_inside_radius(*here, 10)) {
        if (obj == object || obj.field("orvik_eyes").truthy()) continue;
        const std::optional<Vec3> q = obj.get_pos();
        if (!q || !o.visiable(*here, obj).value_or(false)) continue;
        if (engine::distance(front, *q) >= engine::distance(*here, *q)) continue;
        // The first match in the scan is taken, not the nearest.
        target = obj;
        break;
    }
    if (!target.valid()) {
        // Read before calm clears lookat. Eyes that were not watching already rest, so only their
        // timers are reset.
        const bool watching = lookat.has_value();
        timer = 2;
        time2 = 0;
        if (watching) calm();
        return;
    }
    Vec3 q = *target.get_pos();
    if (target.is_player()) q.y += 2;
    // Twice the distance, so a shift is half the slope towards the target, capped at 0.3. A target
    // 4 ahead and 3 up is 5 away: 3 / 10 gives 0.3. A distance of 0 gives no shift instead of a
    // division by zero.
    const double d = 2 * engine::distance(*here, q);
    auto clamp = [d](double v) { return d > 0 ? std::clamp(v / d, -0.3, 0.3) : 0.0; };
    Vec3 offset(0, clamp(q.y - opos.y), 0);
    if (looks_along_z(side))
        offset.z = clamp(q.z - opos.z);
    else
        offset.x = clamp(q.x - opos.x);
    // Compared before lookat is overwritten; the slightest move of the target ends the stillness.
    const bool still = lookat && *lookat == q;
    // Always counted from opos, so the shifts do not add up from turn to turn.
    object.set_pos(opos + offset);
    lookat = q;
    timer = 0.1;
    if (angry()) eyes_.shoot(*this);
    if (!object.valid()) return;
    if (!angry() && still && time2 > 10) {
        // d is doubled, so this means nearer than 2. Sweating leaves time2 alone and goes on each
        // turn until the target moves; from farther away the eyes turn angry.
        if (d < 4) {
            eyes_.sweating(*this, *object.get_pos());
        } else {
            if (auto props = object.get_properties()) {
                props->textures = {kEyesMadTexture};
                object.set_properties(*props);
            }
            fight = target;
            time2 = 0;
            type = "monster";
        }
    } else if (angry() && time2 > 20) {
        // The branch below also resets time2 during anger, so the 20 s run anew whenever the
        // target moves.
        calm();
    } else if (!still) {
        time2 = 0;
    }
}

// --- loading

void load_eyes(engine::Game& game, OrvikThreats& t) {
    Orvik& o = t.orvik();
    auto table = std::make_shared<Eyes>(game, t);
    game.set_table(kEyesTable, table);
    // The callbacks below keep this raw pointer; the game's table entry is what keeps it alive, so
    // it must not be replaced while they are registered.
    Eyes* eyes = table.get();
    t.eyes_spawn = [eyes](Vec3 pos) { eyes->spawn(pos); };

    engine::EntityKind kind;
    engine::ObjectProperties& p = kind.initial_properties;
    p.hp_max = 10;
    p.physical = false;
    p.weight = 0;
    p.collisionbox = {0, 0, 0, 0, 0, 0};
    p.visual = "upright_sprite";
    p.visual_size = {1, 1, 1};
    p.textures = {kEyesTexture};
    p.is_visible = true;
    p.makes_footstep_sound = false;
    p.automatic_rotate = 0;
    kind.make = [eyes] { return std::make_unique<EyesEntity>(*eyes); };
    game.objects().register_entity(kEyes, std::move(kind));
    o.loaded(kEyes);

    engine::ItemDef spawner;
    spawner.name = kEyesSpawner;
    spawner.description = "Tree eyes spawner";
    spawner.inventory_image = kEyesTexture;
    spawner.on_place = [eyes](engine::ItemStack stack, engine::Actor*,
                              const engine::PointedThing& pointed) -> std::optional<engine::ItemStack> {
        // The clicked node itself is the trunk. An item is used up only when eyes were really
        // added.
        if (!pointed.is_node() || !eyes->spawn(pointed.under)) return std::nullopt;
        stack.take(1);
        return stack;
    };
    game.registry().register_craftitem(std::move(spawner));

    if (o.spawning) {
        engine::NodeActions::Abm abm;
        abm.label = "orvik_threats: tree eyes (eyes)";
        abm.nodenames = {"group:tree"};
        abm.interval = 30;
        // Each tree node has a 1 in 300 chance every 30 s, so 300 loaded trunk nodes make about
        // one attempt per interval.
        abm.chance = 300;
        abm.action = [eyes](Vec3 pos, const engine::Node&, int, int) { eyes->spawn(pos); };
        game.node_actions().register_abm(std::move(abm));
    }
}

}  // namespace orvik_threats
