// The package's own light blast: damage with line of sight, and a crater without drops when
// blasting is on.
#include <cmath>

#include "engine/effects.hpp"
#include "engine/liquids.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/protection.hpp"
#include "engine/random.hpp"
#include "engine/sight.hpp"
#include "builtin/game/item_entity.hpp"
#include "mods/shooter/shooter.hpp"

namespace shooter {

using engine::Vec3;

// Rounds the position to a node, then plays the sound, sets the marker node, spawns smoke, punches
// objects and carves the crater, all around that one centre. Punches reach as far as distance,
// while smoke and crater use radius, so the two can differ. Nodes change only with both the node
// and the blasting switch on, and protected ones stay when protection is on. An invalid user ends
// it at once, since the name serves the protection checks and the object is the puncher.
void Shooter::blast(Vec3 pos, int radius, double fleshy, double distance, engine::ObjectRef user) {
    if (!user.valid()) return;
    const std::string name = user.get_player_name();
    pos = engine::round(pos);
    const Vec3 r(radius, radius, radius);
    const Vec3 p1 = pos - r, p2 = pos + r;
    play_at("tnt_explode", pos, 1);
    const bool carve = config.SHOOTER_ALLOW_NODES && config.SHOOTER_ENABLE_BLASTING;
    const bool marker_known = game.registry().node(kMarker) != nullptr;
    // Set before the voxel buffer is read below, so the buffer already holds the marker; with a
    // buffer read earlier, the write-back would put the old node over it.
    if (carve && marker_known &&
        !(config.SHOOTER_ENABLE_PROTECTION && game.protection().is_protected(pos, name)))
        game.map().set_node(pos, engine::Node{kMarker});
    if (config.SHOOTER_ENABLE_PARTICLE_FX) {
        engine::ParticleSpawnerDef s;
        s.amount = 50;
        s.time = 0.1;
        s.minpos = p1;
        s.maxpos = p2;
        s.minacc = {-0.5, 5, -0.5};
        s.maxacc = {0.5, 5, 0.5};
        s.minexptime = 0.1;
        s.maxexptime = 1;
        s.minsize = 8;
        s.maxsize = 15;
        s.texture = "tnt_smoke.png";
        game.effects().add_particlespawner(s);
    }
    for (const engine::ObjectRef& obj : game.objects().get_objects_inside_radius(pos, distance)) {
        const bool hittable = obj.is_player() ? config.SHOOTER_ALLOW_PLAYERS
                                              : config.SHOOTER_ALLOW_ENTITIES && obj.get_entity_name() != builtin::kItemEntity;
        if (!hittable) continue;
        std::optional<Vec3> op = obj.get_pos();
        if (!op) continue;
        const double dist = engine::distance(*op, pos);
        if (dist == 0) continue;
        if (!engine::line_of_sight(game, *op + Vec3(0, 1.7, 0), pos + Vec3(0, 4, 0))) continue;
        // Damage groups are whole numbers: the damage is rounded as every punch is.
        const double damage = fleshy * std::pow(0.5, dist) * 2;
        engine::ToolCapabilities caps;
        caps.full_punch_interval = 1.0;
        // Damage halves with each node of distance: fleshy 10 gives 10 at distance 1, 5 at 2, and
        // 2.5 at 3, which rounds to 3.
        caps.damage_groups = {{"fleshy", int(std::floor(damage + 0.5))}};
        obj.punch(user, 1.0, caps);
    }
    if (!carve) return;
    engine::PseudoRandom rng{uint64_t(clock())};
    engine::VoxelManip vm(game.map());
    vm.read_from_map(p1, p2);
    const engine::VoxelArea& area = vm.area();
    std::vector<engine::content_t>& data = vm.data();
    if (data.empty()) return;
    const std::optional<engine::content_t> marker = game.registry().find_id(kMarker);
    const int rr = radius * radius;
    const engine::IVec3 c = engine::to_node(pos);
    for (int z = -radius; z <= radius; ++z)
        for (int y = -radius; y <= radius; ++y)
            for (int x = -radius; x <= radius; ++x) {
                const int k = rng.next(-radius, radius);
                // The random k roughens the edge: at radius 3 the limit lies between 6 and 12, so
                // offset (2, 1, 1) passes on every roll, but (2, 2, 2) only when k is 3.
                if (x * x + y * y + z * z > rr + k) continue;
                const engine::IVec3 p{c.x + x, c.y + y, c.z + z};
                if (!area.contains(p)) continue;
                engine::content_t& cell = data[area.index(p)];
                // Unloaded cells are never written; the marker just set stays.
                if (cell == engine::CONTENT_IGNORE || (marker && cell == *marker)) continue;
                if (config.SHOOTER_ENABLE_PROTECTION && game.protection().is_protected(engine::to_vec(p), name))
                    continue;
                cell = engine::CONTENT_AIR;
            }
    vm.write_to_map();
    // Follows the write, so the liquids are queued once the map holds the crater.
    game.liquids().queue_area(engine::to_node(p1), engine::to_node(p2));
}

}  // namespace shooter
