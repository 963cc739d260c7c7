// The timed electric bomb and the lightning cameras.
#include <algorithm>
#include <any>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/effects.hpp"
#include "engine/interact.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/protection.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "mods/orvik/orvik.hpp"
#include "mods/orvik_electric/electric.hpp"
#include "mods/orvik_nitroglycerine/nitroglycerine.hpp"
#include "mods/orvik_threat_eletric/devices.hpp"
#include "platform/packages/default_base/default_base.hpp"
#include "platform/packages/fire/fire.hpp"
#include "platform/packages/signals/signals.hpp"

namespace orvik_threat_eletric {

using engine::ObjectRef;
using engine::Vec3;
using orvik::Bot;
using orvik::Orvik;

namespace {

void play(engine::Game& game, Vec3 pos, double distance) {
    engine::SoundParams params;
    params.pos = pos;
    params.gain = 1;
    params.max_hear_distance = distance;
    game.effects().sound_play({kOnSound, 1, 1}, params, true);
}

}  // namespace

// --- the timed bomb

void OrvikThreatEletric::arm(Vec3 pos) {
    engine::Map& map = game.map();
    // A signal or fire at a place the bomb left would start the timer of whatever stands there now.
    if (map.get_node(pos).name != kTimedBomb) return;
    engine::NodeMeta* meta = map.get_meta(pos);
    // The flag "b" marks a bomb already lit, so a second click, signal or flame does not start the
    // fuse anew.
    if (!meta || meta->get_int("b") == 1) return;
    meta->set_int("b", 1);
    map.get_timer(pos).start(kFuse);
    play(game, pos, 7);
}

// Reached from the node's timer and from blasts that hit the bomb. The name check makes the second
// of two such calls do nothing, since the first has already put air there.
void OrvikThreatEletric::bomb_blast(Vec3 pos) {
    engine::Map& map = game.map();
    if (map.get_node(pos).name != kTimedBomb) return;
    // Gone at once, so no other blast reaching it in the meantime sets it off a second time.
    map.set_node(pos, engine::Node{"air"});
    const Vec3 at = engine::round(pos);
    game.scheduler().after(kBlastDelay, [this, at] {
        // The package's own explosion comes first and needs no other package. The blast library is
        // looked up only now, after the delay, and its part is left out when the table is null.
        explode(at, kBombRadius);
        if (auto* blaster = game.table<orvik_nitroglycerine::OrvikNitroglycerine>(kBlastPackage)) {
            orvik_nitroglycerine::BlastOptions opts;
            opts.radius = kBombBlastRadius;
            opts.set = "air";
            blaster->explode(at, opts);
        }
    });
}

// --- the cameras

bool OrvikThreatEletric::activate(Vec3 pos, engine::Actor* clicker) {
    // The checks run from the cheapest to those with side effects: a refusal for protection is
    // recorded, one for a missing team is logged. Nothing in the world changes until all have
    // passed.
    Orvik* o = framework();
    if (!o || !clicker || !clicker->is_player()) return false;
    engine::Map& map = game.map();
    const engine::Node node = map.get_node(pos);
    if (node.name != kCamOff) return false;
    const std::string name = clicker->get_player_name();
    // Whoever may not build here may not make the camera spare their team either.
    if (game.protection().is_protected(pos, name)) {
        game.protection().record_protection_violation(pos, name);
        return false;
    }
    const std::optional<std::string> team = o->team(clicker->object());
    if (!team) {
        game.log().action(kPackage, "camera at " + engine::to_string(engine::round(pos)) +
                                        " not activated: the clicker has no team");
        return false;
    }
    // Both params are carried over, so the camera keeps its facing. The metadata is written after
    // the swap because it has to belong to the new node.
    map.set_node(pos, engine::Node{kCam, node.param1, node.param2});
    engine::NodeMeta* meta = map.get_meta(pos);
    if (!meta) return false;
    meta->set_string("team", *team);
    // Only this one turn counts as hanging from the ceiling; the bolt starts above the others.
    meta->set_int("y", node.param2 == 21 ? -1 : 1);
    // From here on cam_timer does the work, reading back the "team" and "y" stored above.
    map.get_timer(pos).start(kCamPeriod);
    play(game, pos, 15);
    return true;
}

// True for a living object of a foreign team in plain sight. Objects without a team, such as those
// for which it is empty, and animals are left alone, as is the team of whoever switched the camera
// on. All tests read the one state taken at the start; the line of sight comes last and ends 1
// below the object's position.
bool OrvikThreatEletric::cam_target(Vec3 cam, ObjectRef obj, const std::string& spared) {
    Orvik* o = framework();
    if (!o) return false;
    const std::optional<engine::ObjectState> st = obj.state();
    if (!st) return false;
    const std::optional<std::string> team = o->team(*st);
    if (!team || team->empty() || *team == "animal" || *team == spared) return false;
    if (Orvik::gethp(*st) <= 0) return false;
    // A bot can be in its dying phase while its health does not show it, so this is asked
    // separately.
    if (const Bot* b = Orvik::bot_of(st->entity); b && b->dying) return false;
    return o->visiable(cam, st->pos - Vec3(0, 1, 0)).value_or(false);
}

bool OrvikThreatEletric::cam_timer(Vec3 pos) {
    orvik_electric::OrvikElectric* el = electric();
    // Without the electric package there is nothing to shoot with, but the timer is still asked to
    // go on.
    if (!el) return true;
    std::string spared;
    int y = 0;
    // Without metadata no team is spared and the bolt starts in the camera's own node.
    if (const engine::NodeMeta* meta = game.map().find_meta(pos)) {
        spared = meta->get_string("team");
        y = meta->get_int("y");
    }
    for (ObjectRef obj : game.objects().get_objects_inside_radius(pos, kCamRange)) {
        if (!cam_target(pos, obj, spared)) continue;
        const std::optional<Vec3> p = obj.get_pos();
        if (!p) continue;
        // The bolt starts 1 above the camera, or 1 below it when it hangs from the ceiling, and
        // aims 1 below the target's position, the same point the sight test used.
        std::optional<orvik_electric::Ray> ray = el->getobjects(pos + Vec3(0, y, 0), *p - Vec3(0, 1, 0));
        // Without its blocking point the bolt never ends in a blast.
        if (ray) {
            ray->block.reset();
            el->lightning2(ray);
        }
        // One shot per period: the first fitting object in the order of the list ends the search,
        // even when no ray to it was found.
        break;
    }
    return true;
}

// --- registration

void register_devices(engine::Game& game, OrvikThreatEletric& t, bool blast) {
    // The callbacks below keep these two pointers, so the table and the game must outlive the
    // registered nodes.
    OrvikThreatEletric* table = &t;
    engine::Game* g = &game;
    engine::Registry& reg = game.registry();

    // Only the bomb depends on `blast`; the cameras are registered either way.
    if (blast) {
        engine::NodeDef bomb;
        bomb.name = kTimedBomb;
        bomb.description = "Timed bumb";
        bomb.tiles = {"orvik_threats_c4_controller.png^[colorize:#fa7fff55"};
        bomb.groups = {{"dig_immediate", 2}, {"flammable", 5}, {signals::kGroup, 2}};
        bomb.sounds = default_base::node_sound_wood_defaults();
        // One function serves click, signal and fire, so the lit check in arm() covers them all.
        const std::function<void(Vec3)> arm = [table](Vec3 pos) { table->arm(pos); };
        bomb.on_rightclick = [table](Vec3 pos, const engine::Node&, engine::Actor*, engine::ItemStack,
                                     const engine::PointedThing*) -> std::optional<engine::ItemStack> {
            table->arm(pos);
            return std::nullopt;
        };
        bomb.on_timer = [table](Vec3 pos, double) {
            table->bomb_blast(pos);
            // The fuse runs once: the timer is not asked to go on, unlike the camera's.
            return false;
        };
        bomb.on_blast = [table](Vec3 pos, double) {
            table->bomb_blast(pos);
            // No items to drop: the bomb is used up.
            return std::vector<engine::ItemStack>{};
        };
        signals::declare(bomb, signals::Effector{.action_on = arm});
        bomb.extra_callbacks[fire::kOnBurn] = fire::BurnFn(arm);
        // An igniter also passes who lit it, which is of no use here, hence the small wrapper.
        bomb.extra_callbacks[fire::kOnIgnite] = fire::IgniteFn([arm](Vec3 pos, engine::Actor*) { arm(pos); });
        reg.register_node(std::move(bomb));
    }

    // The body both cameras share: a flat foot 0.1 high and a smaller block on it. Each call
    // returns a fresh definition that the caller completes.
    auto camera = [](const char* name, const std::string& tile) {
        engine::NodeDef d;
        d.name = name;
        d.description = "Lightning security cam";
        d.tiles = {tile};
        d.drawtype = "nodebox";
        d.node_box.type = "fixed";
        d.node_box.fixed = {{-0.2, -0.5, -0.2, 0.2, -0.4, 0.2}, {-0.1, -0.4, -0.1, 0.1, -0.2, 0.1}};
        d.walkable = false;
        d.groups = {{"dig_immediate", 3}};
        d.sounds = default_base::node_sound_glass_defaults();
        d.is_ground_content = false;
        d.paramtype = "light";
        d.paramtype2 = "facedir";
        return d;
    };

    engine::NodeDef off = camera(kCamOff, "orvik_threats_cam2.png^[colorize:#fa7fff44");
    off.on_place = [g](engine::ItemStack stack, engine::Actor* placer, const engine::PointedThing& pointed) {
        // Placement picks the turn of the node, the param2 by which activate() later tells a
        // ceiling camera from the others.
        return std::optional<engine::ItemStack>(g->interact().rotate_and_place(std::move(stack), placer, pointed));
    };
    off.on_construct = [g](Vec3 pos) {
        if (engine::NodeMeta* meta = g->map().get_meta(pos)) meta->set_string("infotext", kCamInfotext);
    };
    off.on_rightclick = [table](Vec3 pos, const engine::Node&, engine::Actor* clicker, engine::ItemStack,
                                const engine::PointedThing*) -> std::optional<engine::ItemStack> {
        table->activate(pos, clicker);
        return std::nullopt;
    };
    reg.register_node(std::move(off));

    engine::NodeDef on = camera(kCam, "orvik_threats_cam1.png^[colorize:#fa7fff44");
    // Vertical frames of 16 x 16; the engine draws nothing, so the animation is data only.
    on.fields["tile_animation_type"] = std::string("vertical_frames");
    on.fields["tile_animation_aspect_w"] = 16;
    on.fields["tile_animation_aspect_h"] = 16;
    on.fields["tile_animation_length"] = 3.0;
    // This replaces the whole group list set by the lambda, so "dig_immediate" has to be named
    // again.
    on.groups = {{"dig_immediate", 3}, {"stone", 1}, {"not_in_creative_inventory", 1}};
    engine::Drop drop;
    // A dug camera comes back switched off; placed again, it must be activated anew and takes the
    // team of that clicker.
    drop.text = kCamOff;
    on.drop = drop;
    on.on_timer = [table](Vec3 pos, double) { return table->cam_timer(pos); };
    reg.register_node(std::move(on));
}

}  // namespace orvik_threat_eletric
