// The uranium blast, uranium fire and the actions on uranium, the barrels, the timed nuke, the
// core and the thrown walking bomb.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/effects.hpp"
#include "engine/inventory.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/protection.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "mods/orvik/orvik.hpp"
#include "mods/orvik_electric/electric.hpp"
#include "mods/orvik_massdestruction/orvik_massdestruction.hpp"
#include "mods/orvik_nitroglycerine/nitroglycerine.hpp"

namespace orvik_massdestruction {

using engine::ObjectRef;
using engine::Vec3;

namespace {

// One NaN or infinite coordinate is enough to fail. Callers ask before they round a position to a
// node, search around it or place an entity there.
bool finite(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

OrvikMassdestruction::OrvikMassdestruction(engine::Game& g, orvik::Orvik& o) : game(g), orvik(o) {}

bool OrvikMassdestruction::has_fire() const { return game.registry().node(kFire) != nullptr; }

// Only the presence of the field counts, not its value, so a bomb that has not gone off yet is
// recognised too.
bool OrvikMassdestruction::is_bomb(ObjectRef obj) { return !obj.field("orvikbomb").is_nil(); }

void OrvikMassdestruction::shock(ObjectRef obj, int level, int maxdmg) {
    if (auto* e = game.table<orvik_electric::OrvikElectric>(kElectricPackage)) e->hit(obj, level, maxdmg);
}

bool OrvikMassdestruction::burn(Vec3 pos, bool check_protection, bool spare_fire) {
    if (!finite(pos) || !has_fire()) return false;
    // An unregistered node gives no definition and is refused like a walkable one, so fire never
    // replaces something unknown or solid through this path.
    const engine::NodeDef* def = orvik.known_node(pos);
    if (!def || def->walkable) return false;
    if (spare_fire && def->name == kFire) return false;
    if (check_protection && game.protection().is_protected(pos, "")) return false;
    return game.map().set_node(pos, engine::Node{kFire});
}

void OrvikMassdestruction::blast(Vec3 pos, double radius, std::vector<std::string> place, bool drops) {
    auto* b = game.table<orvik_nitroglycerine::OrvikNitroglycerine>(kBlastPackage);
    // Without the blast library no node is blown away, yet uran_explode still goes on to shock and
    // burn the objects around.
    if (!b) return;
    orvik_nitroglycerine::BlastOptions opts;
    opts.radius = radius;
    opts.set = "air";
    opts.drops = drops ? 1 : 0;
    opts.place = std::move(place);
    b->explode(pos, opts);
}

void OrvikMassdestruction::uran_explode(std::optional<Vec3> p, double d, orvik::Bot* b) {
    if (!p || !finite(*p) || !std::isfinite(d)) return;
    engine::Objects::CallbackScope scope(game.objects());
    // The causing bot's handle: the blast may kill and remove it.
    const ObjectRef causer = b ? b->object : ObjectRef{};
    blast(*p, d, {kFire, kFire, "air", "air", "air"}, false);
    // The shock reaches twice as far as the blast: a device of radius 10 searches 20 around it,
    // the core's 4 searches 8. The search runs after the blast, so objects it removed are not in
    // the list.
    for (ObjectRef obj : game.objects().get_objects_inside_radius(*p, 2 * d)) {
        // An earlier shock in this loop may have removed an object that is still listed.
        if (!obj.valid()) continue;
        // Without a causing bot the handle keeps id 0 and nobody is spared. A causer that is not
        // of the nuke team is shocked like the rest.
        if (causer.id() != 0 && obj == causer && orvik.team(obj) == std::string(kNukeTeam)) continue;
        shock(obj, 4, 2);
        if (const std::optional<Vec3> at = obj.get_pos()) burn(*at, false);
    }
}

// --- devices

void OrvikMassdestruction::arm_nuke(Vec3 pos) {
    engine::Map& map = game.map();
    if (map.get_node(pos).name != kTimedNuke) return;
    engine::NodeMeta* meta = map.get_meta(pos);
    // An armed nuke is left alone, so a second click or signal neither restarts the 5 s nor
    // repeats the sound.
    if (!meta || meta->get_int(kArmedKey) == 1) return;
    meta->set_int(kArmedKey, 1);
    map.get_timer(pos).start(kNukeTime);
    engine::SoundParams params;
    params.pos = pos;
    params.gain = 1;
    params.max_hear_distance = 7;
    game.effects().sound_play({kOnSound, 1, 1}, params, true);
}

void OrvikMassdestruction::detonate(Vec3 pos) {
    if (!finite(pos)) return;
    // Rounded once, so that the clearing, the blast and the final source all use the same node.
    pos = engine::round(pos);
    // Cleared before the wait, so whatever looks at this node during the delay no longer finds a
    // device to set off.
    game.map().set_node(pos, engine::Node{"air"});
    // The delay makes neighbouring devices go off one after another instead of nested inside each
    // other's blast: three in a row, each reached by the one before, burst at about 0.1, 0.2 and
    // 0.3 s. The position is captured by value because the call has returned by then.
    game.scheduler().after(kChainDelay, [this, pos] {
        uran_explode(pos, kDeviceRadius);
        game.map().set_node(pos, engine::Node{kSource});
    });
}

engine::ItemStack OrvikMassdestruction::use_full_barrel(engine::ItemStack stack, engine::Actor* user,
                                                        const engine::PointedThing& pointed) {
    if (!user || !pointed.is_node()) return stack;
    const std::string name = user->get_player_name();
    engine::Protection& prot = game.protection();
    // The source goes into the cell in front of the face: that cell must be the user's to fill too.
    if (prot.is_protected(pointed.under, name) || prot.is_protected(pointed.above, name)) return stack;
    const engine::NodeDef* target = orvik.known_node(pointed.above);
    // Only a node that may be built over is replaced, so pouring can't destroy a solid one.
    if (!target || !target->buildable_to) return stack;
    engine::Inventory* inv = user->get_inventory();
    const engine::ItemStack empty(kBarrelEmpty);
    // All refusals come before the first change, so a full inventory keeps the barrel full and the
    // map untouched.
    if (!inv || !inv->room_for_item("main", empty)) return stack;
    inv->add_item("main", empty);
    game.map().set_node(pointed.above, engine::Node{kSource});
    stack.take(1);
    return stack;
}

engine::ItemStack OrvikMassdestruction::use_empty_barrel(engine::ItemStack stack, engine::Actor* user,
                                                         const engine::PointedThing& pointed) {
    if (!user || !pointed.is_node()) return stack;
    if (game.protection().is_protected(pointed.under, user->get_player_name())) return stack;
    // Only a source can be scooped up; flowing uranium is refused. Here the node pointed at is the
    // one changed, so it alone needs the protection check, unlike when pouring.
    if (game.map().get_node(pointed.under).name != kSource) return stack;
    engine::Inventory* inv = user->get_inventory();
    const engine::ItemStack full(kBarrel);
    if (!inv || !inv->room_for_item("main", full)) return stack;
    game.map().set_node(pointed.under, engine::Node{"air"});
    inv->add_item("main", full);
    stack.take(1);
    return stack;
}

std::optional<engine::ItemStack> OrvikMassdestruction::use_core(engine::ItemStack stack, engine::Actor* user,
                                                                const engine::PointedThing& pointed) {
    if (!user) return std::nullopt;
    // A bot's player proxy fires from the bot itself.
    const ObjectRef self = user->object();
    orvik::Bot* bot = orvik::Orvik::is_bot(self);
    Vec3 start;
    if (bot) {
        const std::optional<Vec3> p = self.get_pos();
        if (!p) return std::nullopt;
        start = *p;
    } else {
        start = user->get_pos();
    }
    start += Vec3(0, 1.5, 0);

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
            // With nothing pointed at, a bot shoots towards its target, or straight ahead if it
            // has none, and a player along the look direction. The aim lies 30 away, so the shot
            // may pass beyond the target.
            if (bot && bot->fight.valid()) {
                aim = start + orvik.get_dir(*bot, bot->fight) * kCoreReach;
            } else if (bot) {
                const std::optional<Vec3> ahead = orvik.pointat(*bot, kCoreReach);
                if (!ahead) return std::nullopt;
                aim = *ahead;
            } else {
                aim = start + user->get_look_dir() * kCoreReach;
            }
            break;
        default:
            return std::nullopt;
    }
    // An aim off the map (only a forged pointed thing gives one) would overflow the step count.
    if (!engine::Map::node_pos(start) || !engine::Map::node_pos(aim)) return std::nullopt;
    const double dist = engine::round_coord(engine::distance(start, aim));
    // Besides refusing a shot at the user's own place, this keeps n at 1 or more for the division
    // below. A distance of 0.4 rounds to 0 and is refused.
    if (dist < 1) return std::nullopt;
    const int n = int(dist);
    Vec3 hit = aim;
    // Walks the line from start to aim, both ends included, and stops at the first walkable node.
    // For a distance of 7.6, n is 8 and the points lie 0.95 apart. If nothing blocks, hit stays at
    // the aim and the blast happens there, even in mid-air.
    for (int i = 0; i <= n; ++i) {
        const Vec3 q = start + (aim - start) * (double(i) / n);
        if (orvik.walkable_at(q)) {
            hit = q;
            break;
        }
    }
    // Worn only here, after every refusal has returned, so a shot that did not fire costs nothing.
    stack.add_wear(kCoreWear);
    // Caused by nobody: the user is shocked too when it stands near.
    uran_explode(hit, kCoreRadius);
    return stack;
}

std::optional<engine::ItemStack> OrvikMassdestruction::throw_bomb(engine::ItemStack stack, engine::Actor* user) {
    if (!user) return std::nullopt;
    const Vec3 look = user->get_look_dir();
    const Vec3 at = user->get_pos() + look * 2 + Vec3(0, 1.5, 0);
    if (!finite(at)) return std::nullopt;
    ObjectRef bomb = game.objects().add_entity(at, kWalkingBomb);
    // The item is taken only once the entity exists; a failed spawn leaves the stack as it was.
    if (!bomb.valid()) return std::nullopt;
    bomb.set_velocity(look * 10);
    stack.take(1);
    return stack;
}

// --- uranium fire and the actions on uranium

bool OrvikMassdestruction::fire_timer(Vec3 pos) {
    // Objects are handled before the fire checks its own node, so this pass still affects them
    // when the fire turns out to be gone or dies in this run. Those already standing in uranium
    // fire are shocked but their node is not written again.
    for (ObjectRef obj : game.objects().get_objects_inside_radius(pos, 4)) {
        if (!obj.valid() || orvik.team(obj) == std::string(kNukeTeam)) continue;
        if (const std::optional<Vec3> at = obj.get_pos()) burn(*at, true, true);
        shock(obj, 4, 2);
    }
    if (game.map().get_node(pos).name != kFire) return false;
    if (orvik.chance(3)) {
        game.map().set_node(pos, engine::Node{"air"});
        return false;
    }
    engine::SoundParams params;
    params.pos = pos;
    params.gain = 1;
    params.max_hear_distance = 5;
    game.effects().sound_play({kFireSound, 1, 1}, params, true);
    // True is returned only while the fire still burns; a node that is no longer fire, or has just
    // become air, gives false.
    return true;
}

void OrvikMassdestruction::fire_punched(engine::Actor* puncher) {
    if (!puncher) return;
    // Aimed one above the puncher's position; burn still refuses it if that node is walkable.
    burn(puncher->get_pos() + Vec3(0, 1, 0), false);
}

void OrvikMassdestruction::contaminate(Vec3 pos) {
    if (game.map().get_node(pos).name == kFire) return;
    if (game.protection().is_protected(pos, "")) return;
    // Unlike burn, this does not ask whether the node is walkable, so solid ground can turn into
    // fire as well.
    game.map().set_node(pos, engine::Node{kFire});
}

void OrvikMassdestruction::decay(Vec3 pos) {
    if (game.protection().is_protected(pos, "")) return;
    game.map().set_node(pos, engine::Node{"air"});
}

void OrvikMassdestruction::radiate(Vec3 pos) {
    for (ObjectRef obj : game.objects().get_objects_inside_radius(pos, 15)) {
        if (!obj.valid() || orvik.team(obj) == std::string(kNukeTeam)) continue;
        const std::optional<Vec3> at = obj.get_pos();
        if (!at) continue;
        const engine::NodeDef* def = orvik.known_node(*at);
        // Tested before the shock, so an object inside a walkable node or already in uranium fire
        // gets neither shock nor new fire.
        if (!def || def->walkable || def->name == kFire) continue;
        shock(obj, 4, 2);
        burn(*at, false);
    }
    const std::optional<Vec3> soft = game.map().find_node_near(
        pos, 15,
        {"group:soil", "group:sand", "group:flammable", "group:dig_immediate", "group:flowers",
         "group:oddly_breakable_by_hand"});
    // Happens whether or not an object was near: one soft node within 15 turns to fire on each run
    // that finds one.
    if (soft) game.map().set_node(*soft, engine::Node{kFire});
}

void OrvikMassdestruction::spawn_walking_bomb(Vec3 pos) {
    // Drawn first, so most calls end without reading the map. After that, two air nodes above the
    // ground are required and the bomb appears in the lower one.
    if (!orvik.chance(1000)) return;
    engine::Map& map = game.map();
    if (map.get_node(pos + Vec3(0, 1, 0)).name != "air" || map.get_node(pos + Vec3(0, 2, 0)).name != "air") return;
    game.objects().add_entity(pos + Vec3(0, 1, 0), kWalkingBomb);
}

}  // namespace orvik_massdestruction
