// The explosion: a node half working on whole cubes through bulk access, then an object half.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "builtin/game/item_entity.hpp"
#include "engine/effects.hpp"
#include "engine/falling.hpp"
#include "engine/interact.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/object.hpp"
#include "engine/objects.hpp"
#include "engine/protection.hpp"
#include "engine/random.hpp"
#include "mods/tnt/tnt.hpp"

namespace tnt {

using engine::content_t;
using engine::ItemStack;
using engine::IVec3;
using engine::Vec3;

// Carries out explosions. boom() checks the request, puts a marker at the centre, has tnt_explode
// change the nodes and then entity_physics push and hurt the objects, and ends with thrown items
// and particles. Both halves collect their drops through add_drop into one map keyed by item name.
// Nearby explosives are swallowed and enlarge the radius, and the steps after the node half work
// with that enlarged value. Node facts are cached by content id and rebuilt when the registry's
// revision moves. The clock set here seeds the ragged edge of the crater, so a fixed clock repeats
// the same sequence.
Tnt::Tnt(engine::Game& g) : game(g), clock([] { return int64_t(std::time(nullptr)); }) {}

// Volume grows with the number of charges, so the radius grows with its cube root. Radius 3 with 5
// charges gives 5.13, rounded down to 5.
int Tnt::grown_radius(int radius, int count) {
    // pow, not cbrt: 64 must give 3.9999999999999996 as it does for the blast's designers.
    return int(std::floor(radius * std::pow(double(count), 1.0 / 3.0)));
}

// Copies what the blast needs from each definition into a table indexed by content id, so the
// inner loop avoids a lookup by name. Slots without a definition stay empty.
void Tnt::build_cid_data() {
    engine::Registry& reg = game.registry();
    cid_data.assign(reg.content_count(), std::nullopt);
    for (const engine::NodeDef* def : reg.nodes()) {
        const content_t id = reg.id_of(def->name);
        if (id == engine::CONTENT_IGNORE) continue;
        // An id can lie beyond the count taken at the start, because asking for ids may give out
        // new ones.
        if (id >= cid_data.size()) cid_data.resize(size_t(id) + 1);
        const int flammable = def->group("flammable");
        cid_data[id] = NodeFacts{
            .name = def->name,
            .drops = def->drop,
            .flammable = flammable != 0 ? std::optional<int>(flammable) : std::nullopt,
            .on_blast = def->on_blast,
        };
    }
    // After the loop: giving ids moves the revision on.
    cid_revision = reg.revision();
}

void Tnt::add_drop(std::map<std::string, ItemStack>& drops, const ItemStack& item) {
    if (item.empty()) return;
    auto loss = loss_prob.find(item.name);
    // One roll decides over the whole stack being added: with a value of 4, one call in four loses
    // it.
    if (loss != loss_prob.end() && game.random().next(1, loss->second) == 1) return;
    auto it = drops.find(item.name);
    if (it == drops.end())
        drops.emplace(item.name, item);
    else
        it->second.count += item.count;
}

// Swallows explosives near the centre, carves the crater in bulk, then lets falling nodes, blast
// callbacks and flames react. Returns the grown radius along with the drops.
Tnt::NodeHalf Tnt::tnt_explode(Vec3 pos, int radius, bool ignore_protection, bool ignore_on_blast) {
    engine::Map& map = game.map();
    engine::Registry& reg = game.registry();
    // Content ids index the cache, so facts from an older registry state must not be used.
    if (cid_data.empty() || cid_revision != reg.revision()) build_cid_data();
    const IVec3 c = engine::to_node(pos);
    pos = engine::to_vec(c);

    // Explosives next to the centre join this blast instead of going off on their own.
    std::vector<content_t> swallowed;
    for (const char* name : {kTnt, kBoom, kTntBurning})
        if (reg.node(name)) swallowed.push_back(reg.id_of(name));
    int count = 0;
    {
        // The inner scope ends this bulk copy before the second one reads the map, so the crater
        // pass sees the swallowed explosives as air. The cube is 5 nodes wide whatever the radius.
        engine::VoxelManip vm(map);
        vm.read_from_map(pos - Vec3(2, 2, 2), pos + Vec3(2, 2, 2));
        const engine::VoxelArea& area = vm.area();
        std::vector<content_t>& data = vm.data();
        for (int z = c.z - 2; z <= c.z + 2; ++z)
            for (int y = c.y - 2; y <= c.y + 2; ++y)
                for (int x = c.x - 2; x <= c.x + 2; ++x) {
                    if (!area.contains(x, y, z)) continue;
                    content_t& cell = data[area.index(x, y, z)];
                    // Protected explosives are not taken by a blast that respects protection.
                    if (std::find(swallowed.begin(), swallowed.end(), cell) != swallowed.end() &&
                        (ignore_protection || !game.protection().is_protected(Vec3(x, y, z), ""))) {
                        ++count;
                        cell = engine::CONTENT_AIR;
                    }
                }
        if (count > 0) vm.write_to_map();
    }
    // A centre the marker could not take still counts as this blast's own charge.
    count = std::max(count, 1);
    const int R = grown_radius(radius, count);

    // The default clock counts whole seconds, so blasts within the same second draw the same
    // sequence.
    engine::PseudoRandom rng(uint64_t(clock ? clock() : 0));
    const engine::NodeDef* flame = reg.node(kFlame);
    // Bulk writes run no constructors, so a flame without one to call later is treated as
    // unavailable. Flammable nodes are then cleared and drop items like others.
    const bool has_flame = flame && flame->on_construct;
    const content_t c_flame = has_flame ? reg.id_of(kFlame) : engine::CONTENT_AIR;
    auto flame_construct = has_flame ? flame->on_construct : std::function<void(Vec3)>();

    NodeHalf out;
    out.radius = R;
    struct Queued {
        Vec3 pos;
        std::function<std::vector<ItemStack>(Vec3, double)> fn;
    };
    // Callbacks may change the map themselves. They wait until the bulk copy is written, which
    // would otherwise overwrite their work.
    std::vector<Queued> on_blast_queue;
    std::vector<Vec3> on_construct_queue;

    engine::VoxelManip vm(map);
    vm.read_from_map(pos - Vec3(R, R, R), pos + Vec3(R, R, R));
    const engine::VoxelArea& area = vm.area();
    std::vector<content_t>& data = vm.data();
    const int64_t r2max = int64_t(R) * R * 100;
    engine::Protection& protection = game.protection();
    engine::Interact& interact = game.interact();
    for (int z = -R; z <= R; ++z)
        for (int y = -R; y <= R; ++y)
            for (int x = -R; x <= R; ++x) {
                // Drawn before any cell is skipped, so the number a cell gets depends on its place
                // in the cube and not on what lies around it.
                const int n = rng.next(80, 125);
                const int64_t r2 = int64_t(x) * x + int64_t(y) * y + int64_t(z) * z;
                // R^2 / r^2 >= n / 100, kept in whole numbers.
                if (r2max < n * r2) continue;
                const int px = c.x + x, py = c.y + y, pz = c.z + z;
                if (!area.contains(px, py, pz)) continue;
                content_t& cell = data[area.index(px, py, pz)];
                // Land that is not loaded is never written.
                if (cell == engine::CONTENT_AIR || cell == engine::CONTENT_IGNORE) continue;
                const Vec3 p(px, py, pz);
                if (!ignore_protection && protection.is_protected(p, "")) continue;
                const NodeFacts* facts = cell < cid_data.size() && cid_data[cell] ? &*cid_data[cell] : nullptr;
                if (!facts) {
                    // A node the cache knows nothing about is removed without drops.
                    cell = engine::CONTENT_AIR;
                    continue;
                }
                if (!ignore_on_blast && facts->on_blast) {
                    // The cell is left alone, as its callback decides what happens to it. The
                    // function is copied, so a rebuild of cid_data during an earlier callback does
                    // no harm.
                    on_blast_queue.push_back({p, facts->on_blast});
                    continue;
                }
                if (facts->flammable && has_flame) {
                    // Burning replaces the drops: a node turned into flame yields no items.
                    cell = c_flame;
                    on_construct_queue.push_back(p);
                    continue;
                }
                cell = engine::CONTENT_AIR;
                for (const ItemStack& item : interact.get_node_drops(engine::Node{facts->name}, ""))
                    add_drop(out.drops, item);
            }
    // Everything below reads or changes the live map, so the crater must be in it by now.
    vm.write_to_map();

    engine::Falling& falling = game.falling();
    // The sweep reaches 1.4 R, past the crater's widest 1.12 R, so that nodes on the rim which
    // lost their support are found. It climbs in y, handling lower layers before what rests on
    // them. For R 2 it runs from -3 to 3 on each axis.
    const double start = -1.5 * R;
    for (double y = start; y <= -start; ++y)
        for (double z = start; z <= -start; ++z)
            for (double x = start; x <= -start; ++x) {
                const Vec3 off(x, y, z);
                if (engine::length(off) / R >= 1.4) continue;
                const Vec3 p = pos + off;
                falling.check_for_falling(p);
                interact.check_for_attached(p);
            }

    for (const Queued& q : on_blast_queue) {
        // The floor of 1 avoids dividing by zero at the centre. With R 3, a node 2 away gets an
        // intensity of 2.25, and the centre gets 9.
        const double d = std::max(1.0, engine::distance(pos, q.pos));
        const double intensity = double(R) * R / (d * d);
        for (const ItemStack& item : q.fn(q.pos, intensity)) add_drop(out.drops, item);
    }
    // Runs the constructor by hand for the flames that were written in bulk.
    for (const Vec3& p : on_construct_queue) flame_construct(p);
    return out;
}

// Adds a push away from p1 that weakens with distance: power 30 at distance 3 adds a speed of 10.
// Each axis then gets a random shift of up to 0.5. Equal points have no direction between them, so
// the old velocity is returned.
Vec3 Tnt::calc_velocity(Vec3 p1, Vec3 p2, Vec3 old, double power) {
    if (p1 == p2) return old;
    const double dist = std::max(engine::distance(p1, p2), 1.0);
    Vec3 v = engine::normalize(p2 - p1) * power / dist + old;
    engine::Random& rnd = game.random();
    v += Vec3(rnd.next_real() - 0.5, rnd.next_real() - 0.5, rnd.next_real() - 0.5);
    const double len = engine::length(v);
    // Scales the whole vector, which limits the speed to 250 but keeps the direction.
    if (len > 250) v = v * (250 / len);
    return v;
}

// Hurts and pushes whatever is within the radius. What entities yield is added to the caller's
// drops, so this has to run before those are ejected.
void Tnt::entity_physics(Vec3 pos, double radius, std::map<std::string, ItemStack>& drops) {
    for (const engine::ObjectRef& obj : game.objects().get_objects_inside_radius(pos, radius)) {
        if (!obj.valid()) continue;  // gone through an earlier one's blast
        const std::optional<Vec3> opos = obj.get_pos();
        if (!opos) continue;
        const double d = std::max(1.0, engine::distance(pos, *opos));
        // Falls off with distance: radius 6 at distance 3 gives 8. Closer than 1 counts as 1,
        // which caps the damage at four times the radius.
        const double damage = 4 * radius / d;
        if (obj.is_player()) {
            // A player at the very centre has no direction away from it: thrown straight up.
            Vec3 dir = engine::normalize(*opos - pos);
            if (dir == Vec3()) dir = Vec3(0, 1, 0);
            // Players are moved rather than given a velocity: one node further out and slightly
            // up. Because d is at least 1, a player 0.4 from the centre lands 2 away.
            obj.set_pos(pos + dir * (d + 1) + Vec3(0, 0.2, 0));
            // Health and damage groups are whole numbers on this engine: the damage is rounded.
            const int hp = obj.get_hp().value_or(0);
            obj.set_hp(int(engine::round_coord(hp - damage)));
            continue;
        }
        // An entity may answer the blast itself and switch off either effect. Without an answer
        // both apply.
        bool do_damage = true, do_knockback = true;
        if (engine::Entity* e = obj.entity()) {
            if (std::optional<engine::BlastResult> res = e->on_blast(damage)) {
                do_damage = res->do_damage;
                do_knockback = res->do_knockback;
                for (const ItemStack& item : res->drops) add_drop(drops, item);
            }
        }
        // The entity's own callback may have removed the object.
        if (!obj.valid()) continue;
        if (do_knockback) {
            const Vec3 vel = obj.get_velocity().value_or(Vec3());
            obj.set_velocity(calc_velocity(pos, *opos, vel, radius * 10));
        }
        if (do_damage && engine::group_rating(obj.get_armor_groups(), "immortal") == 0) {
            engine::ToolCapabilities caps;
            caps.full_punch_interval = 1.0;
            caps.damage_groups["fleshy"] = int(engine::round_coord(damage));
            // The object is entered as its own puncher, as the blast has no object to name. The
            // time given equals the full punch interval, so the damage counts in full.
            obj.punch(obj, 1.0, caps);
        }
    }
}

// Tries five random columns at the centre's height for a node that does not block movement, and
// falls back to the centre itself.
Vec3 Tnt::rand_pos(Vec3 center, int radius) {
    engine::Random& rnd = game.random();
    Vec3 p = center;
    for (int i = 0; i < 5; ++i) {
        p.x = center.x + rnd.next(-radius, radius);
        p.z = center.z + rnd.next(-radius, radius);
        const engine::NodeDef* def = game.registry().node(game.map().get_node(p).name);
        if (def && !def->walkable) return p;
    }
    p.x = center.x;
    p.z = center.z;
    return p;
}

void Tnt::eject_drops(const std::map<std::string, ItemStack>& drops, Vec3 pos, int radius) {
    engine::Random& rnd = game.random();
    const int portion_max = radius * radius;
    for (const auto& [name, stack] : drops) {
        const int max = stack.stack_max(game.registry());
        // At most one full stack per item name is thrown out: of 250 items with a stack limit of
        // 99, 99 appear.
        int count = std::min(stack.count, max);
        while (count > 0) {
            // Radius 3 allows portions of 9, so 20 items leave as 9, 9 and 2. The lower bound of 1
            // keeps the loop moving when the radius is 0.
            const int take = std::max(1, std::min({portion_max, count, max}));
            ItemStack item = stack;
            item.count = take;
            const engine::ObjectRef obj = builtin::spawn_item(game, rand_pos(pos, radius), item);
            if (obj.valid()) {
                obj.set_field("collect", engine::Value(true));
                obj.set_acceleration(Vec3(0, -10, 0));
                obj.set_velocity(Vec3(rnd.next(-3, 3), rnd.next(0, 10), rnd.next(-3, 3)));
            }
            // Counted down even when no object could be spawned, so the loop always ends.
            count -= take;
        }
    }
}

// Shows one flash, a burst of smoke and falling debris, all sized by the radius. The drops are
// only read, to choose what the debris looks like.
void Tnt::add_effects(Vec3 pos, int radius, const std::map<std::string, ItemStack>& drops) {
    engine::Effects& fx = game.effects();
    const double R = radius;
    engine::ParticleDef boom;
    boom.pos = pos;
    boom.expirationtime = 0.4;
    boom.size = 10 * R;
    boom.texture = "tnt_boom.png";
    fx.add_particle(boom);

    const Vec3 half(R / 2, R / 2, R / 2);
    engine::ParticleSpawnerDef smoke;
    smoke.amount = 64;
    smoke.time = 0.5;
    smoke.minpos = pos - half;
    smoke.maxpos = pos + half;
    smoke.minvel = Vec3(-10, -10, -10);
    smoke.maxvel = Vec3(10, 10, 10);
    smoke.minexptime = 1;
    smoke.maxexptime = 2.5;
    smoke.minsize = 3 * R;
    smoke.maxsize = 5 * R;
    smoke.texture = "tnt_smoke.png";
    fx.add_particlespawner(smoke);

    // Drops walked by name; every stack raises the running maximum, only nodes give a texture.
    std::string texture = "tnt_blast.png";
    int most = 0;
    for (const auto& [name, stack] : drops) {
        // The strict comparison lets the first name win a tie. Nine lumps of a plain item followed
        // by five of some node leave the default texture, as five does not beat nine.
        if (stack.count <= most) continue;
        most = stack.count;
        const engine::NodeDef* def = game.registry().node(name);
        if (def && !def->tiles.empty() && !def->tiles[0].empty()) texture = def->tiles[0];
    }
    engine::ParticleSpawnerDef debris;
    debris.amount = 64;
    debris.time = 0.1;
    debris.minpos = pos - half;
    debris.maxpos = pos + half;
    debris.minvel = Vec3(-3, 0, -3);
    debris.maxvel = Vec3(3, 5, 3);
    debris.minacc = Vec3(0, -10, 0);
    debris.maxacc = Vec3(0, -10, 0);
    debris.minexptime = 0.8;
    debris.maxexptime = 2.0;
    debris.minsize = R * 0.66;
    debris.maxsize = R * 2;
    debris.collisiondetection = true;
    debris.texture = texture;
    fx.add_particlespawner(debris);
}

// The refusals come first, so a rejected request makes no sound and leaves the map untouched.
void Tnt::boom(Vec3 pos, const BoomDef& def) {
    engine::Log& log = game.log();
    if (!std::isfinite(pos.x) || !std::isfinite(pos.y) || !std::isfinite(pos.z)) {
        log.warning(kPackage, "explosion refused: the position is not a number");
        return;
    }
    // The radius is also a divisor further down, where the damage radius is scaled.
    if (def.radius < 1) {
        log.warning(kPackage, "explosion refused: radius " + std::to_string(def.radius) + " is below 1");
        return;
    }
    if (!def.damage_radius || !std::isfinite(*def.damage_radius)) {
        log.warning(kPackage, "explosion refused: no damage radius");
        return;
    }
    engine::SoundParams sound;
    sound.pos = pos;
    sound.gain = 1.5;
    sound.max_hear_distance = 128;
    game.effects().sound_play(engine::SoundSpec{"tnt_explode"}, sound);
    // The marker takes the centre, explosives included, but not another node with a blast callback
    // (a chest there would lose its contents unasked) nor one the blast must spare for protection.
    engine::Map& map = game.map();
    // Read before the marker is set, since that overwrites the node being judged.
    const std::string cn = map.get_node(pos).name;
    const engine::NodeDef* cdef = game.registry().node(cn);
    // A burning variant counts as its base kind: the name without "_burning" is looked up as well.
    const bool explosive = kinds.count(cn) ||
                           (cn.ends_with("_burning") && kinds.count(cn.substr(0, cn.size() - std::strlen("_burning"))));
    const bool keeps_callback = !def.ignore_on_blast && !explosive && cdef && cdef->on_blast;
    const bool guarded = !def.ignore_protection && game.protection().is_protected(pos, "");
    // The marker is one of the names tnt_explode swallows, so the centre counts as one charge
    // there, whatever stood in it before.
    if (!keeps_callback && !guarded) map.set_node(pos, engine::Node{kBoom});

    NodeHalf half = tnt_explode(pos, def.radius, def.ignore_protection, def.ignore_on_blast);
    // The damage reach grows in step with the crater: radius 3 grown to 6 turns a damage radius of
    // 6 into 12. The cast prevents whole-number division.
    const double damage_radius = double(half.radius) / def.radius * *def.damage_radius;
    entity_physics(pos, damage_radius, half.drops);
    // Comes after the object half, so the items thrown out here are not pushed or destroyed by the
    // same blast. Turning drops off still leaves them to colour the debris below.
    if (!def.disable_drops) eject_drops(half.drops, pos, half.radius);
    add_effects(pos, half.radius, half.drops);
    log.action(kPackage, "A TNT explosion occurred at " + engine::to_string(pos) + " with radius " +
                             std::to_string(half.radius));
}

}  // namespace tnt
