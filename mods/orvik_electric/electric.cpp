// Shocks, beams and bolts.
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/effects.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "mods/orvik/orvik.hpp"
#include "mods/orvik_electric/electric.hpp"
#include "mods/orvik_nitroglycerine/nitroglycerine.hpp"

namespace orvik_electric {

using engine::ObjectRef;
using engine::Vec3;

namespace {

// One NaN or infinite coordinate is enough to fail, since such a position belongs to no node.
bool finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

OrvikElectric::OrvikElectric(engine::Game& g) : game(g) {}

// Looked up afresh on each call and may be null, so the callers test the result before using it.
orvik::Orvik* OrvikElectric::framework() const {
    return game.table<orvik::Orvik>("orvik");
}

void OrvikElectric::sound(const char* name, Vec3 pos, double distance, ObjectRef obj) {
    engine::SoundParams params;
    params.pos = pos;
    params.object = obj.valid() ? obj.id() : 0;
    params.gain = 1;
    params.max_hear_distance = distance;
    game.effects().sound_play({name, 1, 1}, params, true);
}

// Places a node only where the present one is known and may be built over, so solid blocks
// survive. False means nothing was placed, which lets a caller try another spot, as zap does.
bool OrvikElectric::put(Vec3 pos, const char* node) {
    if (!finite(pos)) return false;
    engine::Map& map = game.map();
    const engine::NodeDef* def = game.registry().node(map.get_node(pos).name);
    if (!def || !def->buildable_to) return false;
    return map.set_node(pos, engine::Node{node});
}

// Does nothing when the explosives package is not loaded, so callers need no check of their own.
void OrvikElectric::blast(Vec3 pos, double radius, bool blow_nodes) {
    auto* blaster = game.table<orvik_nitroglycerine::OrvikNitroglycerine>(kBlastPackage);
    if (!blaster) return;
    orvik_nitroglycerine::BlastOptions opts;
    opts.radius = radius;
    opts.blow_nodes = blow_nodes ? 1 : 0;
    blaster->explode(pos, opts);
}

// Schedules up to level + 1 zaps and forecasts when they will have used up the target. The damage
// itself is dealt later, in zap. With a reserve of 5, level 3 and rolls of 2, 2 and 2, the reserve
// goes 3, 1, -1, so the third zap is the last and the result is false. Running out on the final
// round, or not at all, gives nullopt, as does a target that can't be shocked.
std::optional<bool> OrvikElectric::hit(ObjectRef obj, int level, int maxdmg) {
    orvik::Orvik* o = framework();
    if (!o || !obj.valid()) return std::nullopt;
    if (o->team(obj) == std::string(kImmuneTeam)) return std::nullopt;
    const std::optional<Vec3> pos = obj.get_pos();
    if (!pos) return std::nullopt;

    double reserve = orvik::Orvik::gethp(obj);
    // A bot counts for its health plus twice its maximum: at 10 of 10 the reserve is 30, so it
    // draws more zaps than its health alone would.
    if (const orvik::Bot* b = orvik::Orvik::is_bot(obj)) reserve += 2.0 * b->hp_max;
    sound(kSound, *pos, 10, obj);

    double jitter = 0;
    for (int i = 0; i <= level; ++i) {
        const int damage = o->random(1, maxdmg);
        reserve -= damage;
        // The object is captured by value and may be gone when the zap runs, so zap asks for its
        // position again. The jitter comes from the round before, which leaves the first zap
        // without any delay.
        game.scheduler().after(i * kZapSpacing + jitter,
                               [this, obj, damage] { zap(obj, damage); });
        if (reserve <= 0) return i < level ? std::optional<bool>(false) : std::nullopt;
        jitter = o->random(1, 5) * 0.1;
    }
    return std::nullopt;
}

// Runs once for each scheduled zap. A living target gets sparks, a shock node, damage and a
// twitch. One without health but still in place may set off a small blast that spares nodes, and
// only for damage above 4, so the zaps from lightning1, capped at 2, never cause it.
void OrvikElectric::zap(ObjectRef obj, int damage) {
    orvik::Orvik* o = framework();
    if (!o) return;
    const std::optional<Vec3> now = obj.get_pos();
    if (now && orvik::Orvik::gethp(obj, true) > 0) {
        const Vec3 pos = *now;
        engine::ParticleSpawnerDef sparks;
        sparks.amount = 8;
        sparks.time = 0.2;
        sparks.minpos = pos + Vec3(-0.5, 0.5, -0.5);
        sparks.maxpos = pos + Vec3(0.5, 1.5, 0.5);
        sparks.minvel = Vec3(-0.01, -0.01, -0.01);
        sparks.maxvel = Vec3(0.01, 0.01, 0.01);
        sparks.minexptime = 0.5;
        sparks.maxexptime = 1;
        sparks.minsize = 1;
        sparks.maxsize = 4;
        sparks.texture = std::string(kSparkTexture) + "^[colorize:#ffffffff";
        sparks.glow = 13;
        game.effects().add_particlespawner(sparks);
        // Tries the target's own node first, then the one above. If neither can be built over, the
        // damage still lands.
        if (!put(pos, kChock)) put(pos + Vec3(0, 1, 0), kChock);
        o->punchdmg(obj, damage);
        // Bots and other non-players get a small random sideways speed. The vertical part is kept,
        // so a falling object goes on falling.
        if (!obj.is_player()) {
            if (const std::optional<Vec3> v = obj.get_velocity())
                obj.set_velocity(Vec3(o->random(-1, 1) * 0.1, v->y, o->random(-1, 1) * 0.1));
        }
        return;
    }
    // A shocked object that is gone has no position left to blast at.
    if (damage > 4 && game.table<orvik_nitroglycerine::OrvikNitroglycerine>(kBlastPackage) && o->chance(5) && now)
        blast(*now, 2, false);
}

// Builds the beam from 1.5 above the user to a point that depends on what is pointed at. With
// nothing pointed at, a bot aims at its opponent if it has one, otherwise straight ahead, and a
// player aims along the look direction. Any missing position yields no beam.
std::optional<Beam> OrvikElectric::dir(engine::Actor* user, const engine::PointedThing& pointed) {
    orvik::Orvik* o = framework();
    if (!user || !o) return std::nullopt;
    // A bot's player proxy answers with the bot's object.
    const ObjectRef self = user->object();
    orvik::Bot* bot = orvik::Orvik::is_bot(self);
    Vec3 start;
    if (bot) {
        const std::optional<Vec3> p = self.get_pos();
        if (!p) return std::nullopt;
        start = *p + Vec3(0, 1.5, 0);
    } else {
        start = user->get_pos() + Vec3(0, 1.5, 0);
    }
    if (!finite(start)) return std::nullopt;

    Vec3 aim;
    switch (pointed.type) {
        case engine::PointedThing::Object: {
            const std::optional<Vec3> p = pointed.ref.get_pos();
            if (!p) return std::nullopt;
            aim = *p;
            break;
        }
        case engine::PointedThing::Node:
            aim = pointed.under;
            break;
        case engine::PointedThing::Nothing:
            if (bot && bot->fight.valid()) {
                aim = start + o->get_dir(*bot, bot->fight) * kReach;
            } else if (bot) {
                const std::optional<Vec3> ahead = o->pointat(*bot, kReach);
                if (!ahead) return std::nullopt;
                aim = *ahead;
            } else {
                aim = start + user->get_look_dir() * kReach;
            }
            break;
        default:
            return std::nullopt;
    }
    // A start inside a walkable node gives no beam, so nobody shoots from within a wall.
    if (game.registry().node_or_unknown(game.map().get_node(start).name).walkable) return std::nullopt;
    return Beam{start, aim};
}

std::optional<Ray> OrvikElectric::getobjects(const std::optional<Vec3>& start,
                                             const std::optional<Vec3>& aim) {
    if (!start || !aim || !finite(*start) || !finite(*aim)) return std::nullopt;
    const double d = engine::distance(*start, *aim);
    const std::vector<ObjectRef> candidates = game.objects().get_objects_inside_radius(*start, d);
    const Vec3 step = engine::normalize(*aim + Vec3(0, 1, 0) - *start);
    engine::Map& map = game.map();
    const engine::Registry& reg = game.registry();
    Ray ray;
    // Unloaded nodes stop the ray, so a far aim costs no more than the loaded map it crosses.
    for (double i = 1; i <= d; ++i) {
        const Vec3 point = *start + step * i;
        const engine::NodeDef* def = reg.node(map.get_node(point).name);
        if (!def || !def->buildable_to) {
            // The blocking point is kept apart from points, so points holds only places that could
            // be built over.
            ray.block = point;
            return ray;
        }
        const Vec3 node = engine::round(point);
        // An object counts as hit when its position rounds to the same node as the sample; one in
        // a neighbouring node is missed.
        for (const ObjectRef& c : candidates)
            if (const std::optional<Vec3> p = c.get_pos(); p && engine::round(*p) == node)
                ray.objects.push_back(c);
        ray.points.push_back(point);
    }
    return ray;
}

// Passes an empty beam through, so the result of dir can be handed straight in.
std::optional<Ray> OrvikElectric::getobjects(const std::optional<Beam>& beam) {
    if (!beam) return std::nullopt;
    return getobjects(beam->start, beam->aim);
}

void OrvikElectric::ends_sound(const Ray& ray) {
    // front and back are undefined on an empty vector, which is what a ray blocked at its first
    // step has.
    if (ray.points.empty()) return;
    sound(kLightningSound, ray.points.front(), 5);
    sound(kLightningSound, ray.points.back(), 5);
}

// The milder bolt: it shocks what it crosses through hit, with a level from 2 to 7 and at most 2
// damage a zap, and leaves shock nodes along its path.
void OrvikElectric::lightning1(const std::optional<Ray>& ray) {
    orvik::Orvik* o = framework();
    if (!ray || !o) return;
    ends_sound(*ray);
    for (const ObjectRef& obj : ray->objects) {
        const std::optional<Vec3> p = obj.get_pos();
        if (!p) continue;
        put(*p, kClump);
        hit(obj, o->random(2, 7), 2);
        sound(kLightningSound, *p, 5, obj);
    }
    for (const Vec3& point : ray->points) {
        engine::ParticleSpawnerDef sparks;
        sparks.amount = 20;
        sparks.time = 0.2;
        sparks.minpos = point - Vec3(0.3, 0.3, 0.3);
        sparks.maxpos = point + Vec3(0.3, 0.3, 0.3);
        sparks.minvel = Vec3(-0.1, -0.1, -0.1);
        sparks.maxvel = Vec3(0.1, 0.1, 0.1);
        sparks.minexptime = 0.1;
        sparks.maxexptime = 0.5;
        sparks.minsize = 1;
        sparks.maxsize = 3;
        sparks.texture = kSparkTexture;
        sparks.glow = 13;
        game.effects().add_particlespawner(sparks);
        put(point, kChock);
    }
    // The clump goes to the last free point before the obstacle, as put would refuse the obstacle
    // itself.
    if (ray->block && !ray->points.empty()) put(ray->points.back(), kClump);
}

// The dying hook, if set, runs before the damage, while the bot is still there. The punch may
// remove the object; hit then finds it invalid and stops.
void OrvikElectric::strike(ObjectRef obj) {
    orvik::Orvik* o = framework();
    if (!o || !obj.valid()) return;
    if (orvik::Bot* b = orvik::Orvik::is_bot(obj); b && o->dying) o->dying(*b, 1);
    o->punchdmg(obj, kBoltDamage);
    hit(obj);
}

void OrvikElectric::lightning2(const std::optional<Ray>& ray) {
    orvik::Orvik* o = framework();
    if (!ray || !o) return;
    ends_sound(*ray);
    for (const ObjectRef& obj : ray->objects) {
        strike(obj);
        // The position is read after the strike, so a target that vanished makes no sound.
        if (const std::optional<Vec3> p = obj.get_pos()) sound(kLightningSound, *p, 5, obj);
    }
    // A ray that crossed no object still strikes whatever is within 2 of its last point, so a near
    // miss counts.
    if (ray->objects.empty() && !ray->points.empty())
        for (const ObjectRef& obj : game.objects().get_objects_inside_radius(ray->points.back(), 2))
            strike(obj);
    for (const Vec3& point : ray->points) put(point, kLightning);
    if (ray->block) blast(*ray->block, 2, true);
}

// The roll decides the clump's fate: on 1 it stays, tries to spread and returns true to keep the
// timer going; on 2 or 3 it turns to air and returns false. Nearby objects are shocked either way.
bool OrvikElectric::clump_timer(Vec3 pos) {
    orvik::Orvik* o = framework();
    if (!o) return false;
    const int r = o->random(1, 3);
    const std::vector<ObjectRef> near = game.objects().get_objects_inside_radius(pos, 3);
    const engine::Registry& reg = game.registry();
    // Looks at no more than the first three objects found, and skipped ones use up a place too.
    for (size_t i = 0; i < near.size() && i < 3; ++i) {
        const ObjectRef obj = near[i];
        if (o->team(obj) == std::string(kImmuneTeam)) continue;
        const std::optional<Vec3> p = obj.get_pos();
        if (!p) continue;
        const engine::NodeDef* def = reg.node(game.map().get_node(*p).name);
        if (!def || !def->buildable_to) continue;
        put(*p, kClump);
        hit(obj);
        sound(kSound, pos, 10);
        put(*p + Vec3(0, 1, 0), kClump);
    }
    if (r >= 2) {
        // Written directly rather than through put, which would refuse if the clump's own node
        // could not be built over.
        game.map().set_node(pos, engine::Node{"air"});
        return false;
    }
    if (const std::optional<Vec3> air = game.map().find_node_near(pos, 2, {"air"})) {
        if (put(*air, kClump)) sound(kSound, pos, 10);
    }
    return true;
}

}  // namespace orvik_electric
