// The blast: a buffered node pass over a ball, a hurt pass and a knock-back pass over the objects
// within twice the radius, then sound and smoke.
#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/effects.hpp"
#include "engine/interact.hpp"
#include "engine/inventory.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/protection.hpp"
#include "engine/registry.hpp"
#include "engine/value.hpp"
#include "mods/orvik_nitroglycerine/nitroglycerine.hpp"

namespace orvik_nitroglycerine {

namespace {

using engine::content_t;
using engine::IVec3;
using engine::ObjectRef;
using engine::Vec3;

// isfinite is false for NaN and for both infinities, so one bad coordinate rejects the whole
// position before it is rounded or turned into a box.
bool finite(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// A node name to write, or nothing (logged) for a name that is not a registered node: a bad
// option never writes an unknown node into the world.
std::optional<content_t> writable(engine::Game& game, const std::string& name, std::set<std::string>& warned) {
    engine::Registry& reg = game.registry();
    // Air is answered before the registry is asked, so it can be written whatever the registry
    // holds for that name.
    if (name == "air") return engine::CONTENT_AIR;
    if (!reg.node(name) || name == "ignore") {
        // insert reports true only the first time a name goes in, so a bad name repeated in the
        // options is logged once per blast.
        if (warned.insert(name).second)
            game.log().warning(kPackage, "explode: \"" + name + "\" is not a registered node; it is not written");
        return std::nullopt;
    }
    return reg.id_of(name);
}

// Whether the node at pos keeps items in its inventory (a chest its callback left standing).
bool holds_items(engine::Game& game, Vec3 pos) {
    // A node without metadata holds nothing. With metadata, one non-empty list is enough, whatever
    // the list is called.
    const engine::NodeMeta* meta = game.map().find_meta(pos);
    if (!meta) return false;
    const engine::Inventory& inv = meta->inventory();
    for (const std::string& list : inv.list_names())
        if (!inv.is_empty(list)) return true;
    return false;
}

// Health points of a blast at distance d: 8 * radius / max(1, d), whole (halves up).
int blast_damage(double radius, double d) {
    // The floor of 1 keeps the division defined at the centre and caps the damage at 8 * radius.
    // For radius 3, an object 0.5 away takes 24, one 4 away takes 6, and one 5 away takes 4.8,
    // rounded to 5.
    const double dmg = 8 * radius / std::max(1.0, d);
    // Clamped while still a double, because converting a value outside the range of int is
    // undefined.
    return int(std::clamp(engine::round_coord(dmg), -1e9, 1e9));
}

}  // namespace

// The node pass runs first, then hurt, then knock-back, each only when its option is exactly 1.
// Sound and smoke follow for each position and radius accepted here, even with all three passes
// off.
void OrvikNitroglycerine::explode(std::optional<Vec3> pos, BlastOptions opts) {
    if (!pos || !finite(*pos)) return;
    const double radius = opts.radius;
    if (!std::isfinite(radius)) {
        game.log().warning(kPackage, "explode: radius " + engine::format_number(radius) + " refused");
        return;
    }
    engine::Objects::CallbackScope scope(game.objects());
    // Only the node pass rounds this. With blow_nodes off, the later passes and the effects
    // measure from the exact position given.
    Vec3 centre = *pos;

    if (opts.blow_nodes == 1) {
        engine::Map& map = game.map();
        engine::Registry& reg = game.registry();
        std::set<std::string> warned;
        std::optional<content_t> set_id;
        if (!opts.set.empty()) set_id = writable(game, opts.set, warned);
        // There are at least two slots, and those without a name stay empty. With one name in
        // place, a draw of 1 writes it and a draw of 2 falls back to the set node.
        const int n = std::max<int>(2, int(opts.place.size()));
        std::vector<std::optional<content_t>> place_ids(static_cast<size_t>(n));
        for (size_t i = 0; i < opts.place.size(); ++i) place_ids[i] = writable(game, opts.place[i], warned);
        // Written as a negated comparison so that NaN also ends up as 2. The upper cap keeps the
        // conversion to int in range: 1 becomes 2, 5.7 becomes 5.
        const int place_chance = !(opts.place_chance >= 2) ? 2 : int(std::min(opts.place_chance, 1e9));

        centre = engine::round(centre);
        engine::VoxelManip vm(map);
        vm.read_from_map(centre - Vec3(radius, radius, radius), centre + Vec3(radius, radius, radius));
        const engine::VoxelArea area = vm.area();
        // A negative radius makes the loops below run zero times, so it is not reported as an
        // unreadable box. For the others an empty area means there is no buffer to index.
        const bool buffered = radius < 0 || area.volume() > 0;
        if (!buffered)
            game.log().warning(kPackage, "explode: the box of radius " + engine::format_number(radius) +
                                             " cannot be read; no node is changed");
        std::vector<content_t>& data = vm.data();
        // Compared again after the loop to learn whether a callback changed the map while the
        // buffer was being filled.
        const uint64_t changes_before = map.nodes_changed();
        // The cells this blast replaces, in visiting order (a later write to a cell wins).
        std::vector<std::pair<IVec3, content_t>> writes;

        // The offsets start at -radius and step by one, so they need not be whole: radius 2.5
        // visits -2.5, -1.5, -0.5, 0.5, 1.5 and 2.5. Each position is rounded to a node
        // afterwards.
        for (double z = -radius; buffered && z <= radius; ++z)
            for (double y = -radius; y <= radius; ++y)
                for (double x = -radius; x <= radius; ++x) {
                    const double len = std::sqrt(x * x + y * y + z * z);
                    // Keeps the offsets no longer than the radius. For radius 2, (1, 1, 1) has
                    // length 1.73 and passes, while (2, 1, 0) has 2.24 and is skipped. With radius
                    // 0 the quotient is NaN, the comparison fails and no node is touched.
                    if (!(radius / len >= 1)) continue;  // the centre (0 / 0 for radius 0) as the rule says
                    const Vec3 p = engine::round(centre + Vec3(x, y, z));
                    const IVec3 ip = engine::to_node(p);
                    // Rounding can move a position at the edge out of the box that was read, and
                    // the index is only valid inside it.
                    if (!area.contains(ip)) continue;
                    // Read from the buffer, which already carries this blast's earlier
                    // replacements: a cell that has been turned into air is not handled twice.
                    const content_t was = data[area.index(ip)];
                    if (was == engine::CONTENT_AIR || was == engine::CONTENT_IGNORE) continue;
                    // Tested before the callback, so a protected node neither runs on_blast nor
                    // drops anything.
                    if (game.protection().is_protected(p, opts.user_name)) continue;

                    // Taken from the live map, not the buffer, since the callback of an earlier
                    // cell may have replaced this node.
                    const engine::NodeDef& def = reg.node_or_unknown(map.get_node(p).name);
                    // Copied out now because def is a reference into the registry, which the
                    // callback below may change.
                    const bool walkable = def.walkable;
                    if (def.on_blast) {
                        // A copy: the callback may change the registry.
                        const auto on_blast = def.on_blast;
                        for (const engine::ItemStack& item : on_blast(p, radius))
                            if (!item.empty()) game.objects().add_item(p, item);
                    }
                    // Checked after the callback, which had its chance to empty the node. One that
                    // still holds items stays in place.
                    if (holds_items(game, p)) continue;

                    // The set node is the default and a drawn place node overrides it. If neither
                    // gives an id, the cell keeps what it has.
                    std::optional<content_t> out = set_id;
                    if (chance(place_chance)) {
                        const int k = random(1, n);
                        // random is a replaceable member, so its result is checked before it
                        // serves as an index. An empty slot leaves the set node in force.
                        if (k >= 1 && k <= n && place_ids[size_t(k - 1)]) out = place_ids[size_t(k - 1)];
                    }
                    if (out) {
                        // A new node starts unturned.
                        data[area.index(ip)] = *out;
                        vm.param2_data()[area.index(ip)] = 0;
                        // Also kept outside the buffer, so that the replacements can be replayed
                        // onto a fresh read if callbacks changed the map.
                        writes.emplace_back(ip, *out);
                    }
                    // What the cell will hold after the blast. Without a replacement the live map
                    // decides, so a node that its own callback removed counts as air too.
                    const content_t now = out ? *out : map.get_raw(ip).content;
                    if (opts.drops == 1 && now == engine::CONTENT_AIR && chance(4)) {
                        if (walkable && chance(2)) {
                            // Both branches read the node at p from the map. That works because
                            // the buffer is written back only after the loop, so the old node is
                            // still there unless a callback took it away.
                            spawn_dust(p);
                        } else {
                            for (const engine::ItemStack& item : game.interact().get_node_drops(map.get_node(p), ""))
                                if (!item.empty()) game.objects().add_item(p, item);
                        }
                    }
                }

        if (buffered && map.nodes_changed() == changes_before) {
            // Nothing else touched the map since the read, so the whole buffer can go back without
            // undoing anyone's change.
            vm.write_to_map();
        } else if (buffered) {
            // Callbacks changed the world inside the box: start from what it holds now, so only
            // this blast's own replacements overwrite it.
            engine::VoxelManip now(map);
            now.read_from_map(centre - Vec3(radius, radius, radius), centre + Vec3(radius, radius, radius));
            const engine::VoxelArea& a2 = now.area();
            for (const auto& [ip, id] : writes)
                if (a2.contains(ip)) {
                    // Replayed in visiting order, so for a cell listed twice the last id stands,
                    // as it did in the first buffer.
                    now.data()[a2.index(ip)] = id;
                    now.param2_data()[a2.index(ip)] = 0;
                }
            now.write_to_map();
        }
    }

    // Objects are affected out to twice the radius of the node ball: radius 3 clears nodes up to 3
    // away and reaches objects up to 6 away.
    const double reach = 2 * radius;
    if (opts.hurt == 1) {
        for (ObjectRef obj : game.objects().get_objects_inside_radius(centre, reach)) {
            // The list was collected before the first punch, and punching one object may have
            // removed another that is still in it.
            if (!obj.valid()) continue;
            // Dropped items and debris blocks, including those this blast has just spawned, are
            // recognised by their fields and are not punched.
            if (!obj.is_player() && (!obj.field("itemstring").is_nil() || !obj.field("nitroglycerine_dust").is_nil())) {
                obj.set_field("age", 890);
                continue;
            }
            const std::optional<Vec3> op = obj.get_pos();
            if (!op) continue;
            engine::ToolCapabilities caps;
            caps.full_punch_interval = 1;
            caps.damage_groups["fleshy"] = blast_damage(radius, engine::distance(*op, centre));
            // The object is its own puncher. The elapsed time of 1 matches full_punch_interval, so
            // the punch counts as a fully charged one.
            obj.punch(obj, 1, caps);
        }
    }

    if (opts.velocity == 1) {
        // Queried again instead of reusing the hurt list. Items and debris spawned by the node
        // pass are thrown as well.
        for (ObjectRef obj : game.objects().get_objects_inside_radius(centre, reach)) {
            const std::optional<Vec3> op = obj.get_pos();
            if (!op) continue;
            const Vec3 o = *op - centre;
            // Multiplied by the offset, this gives a speed of 8 * radius at any distance from 1
            // up, and less closer in. For radius 2, an object 4 away gets f = 4 and speed 16; one
            // 0.5 away gets f = 16 and speed 8.
            const double f = 8 * radius / std::max(1.0, engine::length(o));
            if (obj.is_player()) {
                // Carrier::on_activate reads new_player while add_entity runs, so it must be set
                // before that call. It is cleared afterwards so that a carrier created in any
                // other way finds no player and removes itself.
                new_player = obj;
                ObjectRef carrier = game.objects().add_entity(*op + Vec3(0, 1, 0), kPlayerp);
                carrier.set_velocity(o * f);
                new_player = {};
                continue;
            }
            // A carrier already in flight keeps the speed it was given.
            if (!obj.field("attachplayer").is_nil()) continue;
            const engine::Value dust = obj.field("nitroglycerine_dust");
            // Debris starts at 1 and is marked 2 once thrown, so a second blast does not throw it
            // again.
            if (dust.as_number() == 2) continue;
            obj.set_velocity(o * f);
            if (!dust.is_nil()) obj.set_field("nitroglycerine_dust", 2);
        }
    }

    engine::Effects& fx = game.effects();
    engine::SoundParams sound;
    sound.pos = centre;
    sound.gain = 0.5;
    sound.max_hear_distance = 8 * radius;
    fx.sound_play({"orvik_nitroglycerine_explode", 1, 1}, sound, true);
    // Large blasts add a second sound that carries further, with the same position and gain. For
    // radius 10 the first is heard up to 80 away and the second up to 300.
    if (radius > 9) {
        sound.max_hear_distance = 30 * radius;
        fx.sound_play({"orvik_nitroglycerine_nuke", 1, 1}, sound, true);
    }
    engine::ParticleSpawnerDef smoke;
    smoke.amount = 20;
    smoke.time = 0.2;
    // The smoke starts in a flat square of 2 by 2 nodes around the centre, whatever the radius.
    smoke.minpos = centre - Vec3(1, 0, 1);
    smoke.maxpos = centre + Vec3(1, 0, 1);
    smoke.minvel = {-5, 0, -5};
    smoke.maxvel = {5, 5, 5};
    smoke.minacc = {0, 2, 0};
    smoke.maxacc = {0, 0, 0};
    smoke.minexptime = 1;
    smoke.maxexptime = 2;
    smoke.minsize = 5;
    smoke.maxsize = 10;
    smoke.texture = "default_item_smoke.png";
    smoke.collisiondetection = true;
    fx.add_particlespawner(smoke);
}

}  // namespace orvik_nitroglycerine
