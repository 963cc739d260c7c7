// The turret: a node holding TNT as ammunition and a mountable gun entity on it firing TNT shells.
#include <algorithm>
#include <cmath>

#include "engine/actor.hpp"
#include "engine/crafting.hpp"
#include "engine/effects.hpp"
#include "engine/inventory.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/players.hpp"
#include "mods/shooter/files.hpp"
#include "mods/shooter/shooter.hpp"
#include "platform/packages/default_base/default_base.hpp"
#include "platform/packages/signals/signals.hpp"

namespace shooter {

using engine::ItemStack;
using engine::ObjectRef;
using engine::Vec3;

namespace {

// Sets up a turret node whose metadata inventory stores TNT, and a gun entity above it that a
// player can mount, aim and fire. A shot spawns a shell entity that flies in an arc and blasts
// once it finds itself in a node other than air. The rider's keys, polled in on_step, and the
// signal handlers in load_turret both end in fire() and share the firing flag as a latch, so one
// press or one signal gives one shot. The gun reaches its ammunition through the position it
// stored on activation, while the node's callbacks find the gun by a radius search.
constexpr const char* kTurret = "shooter:turret";
constexpr const char* kTurretEntity = "shooter:turret_entity";
constexpr const char* kShellEntity = "shooter:tnt_entity";
constexpr const char* kTntItem = "tnt:tnt";
constexpr const char* kFormspec =
    "size[8,9]list[current_name;main;2,0;4,4;]list[current_player;main;0,5;8,4;]";

}  // namespace

// A lookup and a tidy-up in one: the first gun in range is kept and each further one is removed.
// The result is invalid when there is none, so callers test it before use.
ObjectRef Shooter::get_turret_entity(Vec3 pos) {
    ObjectRef found;
    for (const ObjectRef& o : game.objects().get_objects_inside_radius(pos, 1)) {
        if (o.get_entity_name() != kTurretEntity) continue;
        if (!found.valid())
            found = o;
        else
            o.remove();
    }
    return found;
}

// Position and yaw are taken over from the object, since fire() and on_step work from these
// fields. A gun that wakes up where the turret node no longer stands removes itself.
void TurretEntity::on_activate(const std::string&, double) {
    const std::optional<engine::ObjectState> st = object.state();
    if (!st) return;
    pos = st->pos;
    yaw = st->rotation.y;
    if (game->map().get_node(pos).name != kTurret) {
        object.remove();
        return;
    }
    // The pitch doubles as the animation frame: start and end are the same frame and the speed is
    // 0, so the model holds one pose.
    object.set_animation(pitch, pitch, 0);
    object.set_armor_groups({{"fleshy", 0}});
    // Called for its side effect, the removal of duplicate guns at this spot; the result is not
    // needed.
    sh->get_turret_entity(pos);
}

// While someone is mounted, a click by anybody only dismounts the rider; taking the seat needs
// another click. The rider is recorded only when the attachment succeeds.
void TurretEntity::on_rightclick(ObjectRef clicker) {
    if (player.valid()) {
        player.set_detach();
        player = {};
        return;
    }
    if (!clicker.valid()) return;
    if (clicker.set_attach(object, "", {0, 5, -8}, {0, 0, 0})) player = clicker;
}

void TurretEntity::on_step(double dtime, const engine::MoveResult&) {
    timer += dtime;
    // Input is sampled at most ten times a second, which also makes the aiming steps below
    // independent of the server's step length.
    if (timer < 0.1) return;
    timer = 0;
    const engine::Player* p = player.player();
    if (!p) return;
    const engine::PlayerControls c = p->get_player_control();
    // Sneaking halves the aiming speed: 1 instead of 2 degrees of pitch and 0.025 instead of 0.05
    // radians of yaw per sample.
    const int step = c.sneak ? 1 : 2;
    // Firing takes sneak and jump together. Holding both gives one shot; letting go of jump with
    // sneak still held clears the latch for the next.
    if (c.sneak) {
        if (c.jump) {
            if (!firing) {
                firing = true;
                fire();
            }
        } else {
            firing = false;
        }
    }
    const int old_pitch = pitch;
    const double old_yaw = yaw;
    if (c.down)
        pitch += step;
    else if (c.up)
        pitch -= step;
    if (c.left)
        yaw += 0.025 * step;
    else if (c.right)
        yaw -= 0.025 * step;
    // fire() subtracts 40 from the pitch, so this range means a barrel between 40 degrees below
    // and 50 degrees above level.
    pitch = std::clamp(pitch, 0, 90);
    if (pitch != old_pitch) object.set_animation(pitch, pitch, 0);
    if (yaw != old_yaw) object.set_yaw(yaw);
}

void TurretEntity::fire() {
    engine::Map& map = game->map();
    if (!map.find_meta(pos)) return;
    engine::NodeMeta* meta = map.get_meta(pos);
    if (!meta) return;
    engine::Inventory& inv = meta->inventory();
    if (!inv.contains_item("main", ItemStack(kTntItem))) {
        sh->play("shooter_click", object);
        return;
    }
    sh->play("shooter_shotgun", object);
    // In creative mode the TNT must be present but is not used up.
    if (!sh->creative()) inv.remove_item("main", ItemStack(kTntItem));
    // Pitch 40 is level. Pitch 85, for example, gives 45 degrees, and then l, the horizontal share
    // of the direction, is about 0.71.
    const double a = (pitch - 40) * M_PI / 180;
    const double l = std::cos(a);
    const Vec3 dir = engine::normalize({l * std::sin(-yaw), std::sin(a), l * std::cos(yaw)});
    // The offset puts the shell outside the turret's own node even at the lowest aim: at pitch 0
    // and yaw 0 it starts about 1.15 ahead and 0.09 below the node's centre.
    const Vec3 start = pos + Vec3(0, 0.87, 0) + dir * 1.5;
    const ObjectRef shell = game->objects().add_entity(start, kShellEntity);
    if (ShellEntity* e = shell.entity_as<ShellEntity>()) {
        sh->play("shooter_rocket_fire", shell);
        // Passed on to the blast later. After a signal shot with nobody mounted this reference is
        // empty.
        e->player = player;
        shell.set_yaw(yaw);
        shell.set_velocity(dir * 20);
        // A pull of 10 downwards, plus a constant 3 against the horizontal part of the launch
        // direction that slows the flight.
        shell.set_acceleration({-3 * dir.x, -10, -3 * dir.z});
    }
    if (sh->config.SHOOTER_ENABLE_PARTICLE_FX) {
        engine::ParticleSpawnerDef s;
        s.amount = 10;
        s.time = 0.1;
        s.minpos = start - Vec3(1, 1, 1);
        s.maxpos = start + Vec3(1, 1, 1);
        s.minacc = {-0.5, -0.5, -0.5};
        s.maxacc = {0.5, 0.5, 0.5};
        s.minexptime = 0.1;
        s.maxexptime = 1;
        s.minsize = 8;
        s.maxsize = 15;
        s.texture = "tnt_smoke.png";
        game->effects().add_particlespawner(s);
    }
}

// The hit test looks only at the node the shell is in when the timer passes 0.2 seconds. At the
// launch speed of 20 that is about 4 nodes of flight between tests.
void ShellEntity::on_step(double dtime, const engine::MoveResult&) {
    timer += dtime;
    if (timer <= 0.2) return;
    timer = 0;
    const std::optional<Vec3> p = object.get_pos();
    if (!p || game->map().get_node(*p).name == "air") return;
    // The position was copied out above, because the blast needs it after the object is gone.
    object.remove();
    sh->blast(*p, 4, 80, 10, player);
}

// The callbacks keep plain pointers to game and sh, so both have to outlive everything registered
// here.
void load_turret(engine::Game& game, Shooter& sh) {
    engine::Game* g = &game;
    Shooter* self = &sh;
    engine::NodeDef node;
    node.name = kTurret;
    node.description = "Turret Gun";
    node.tiles = {"shooter_turret_base.png"};
    node.inventory_image = "shooter_turret_gun.png";
    node.wield_image = "shooter_turret_gun.png";
    node.drawtype = "nodebox";
    node.paramtype = "light";
    node.paramtype2 = "facedir";
    node.groups = {{"snappy", 2}, {"choppy", 2}, {"oddly_breakable_by_hand", 3}};
    node.node_box.type = "fixed";
    node.node_box.fixed = {
        {-1.0 / 8, 1.0 / 8, -1.0 / 8, 1.0 / 8, 1.0 / 2, 1.0 / 8},       // post
        {-5.0 / 16, 0, -5.0 / 16, 5.0 / 16, 1.0 / 8, 5.0 / 16},         // plate
        {-3.0 / 8, -1.0 / 2, -3.0 / 8, -1.0 / 4, 0, -1.0 / 4},          // leg
        {1.0 / 4, -1.0 / 2, 1.0 / 4, 3.0 / 8, 0, 3.0 / 8},              // leg
        {1.0 / 4, -1.0 / 2, -3.0 / 8, 3.0 / 8, 0, -1.0 / 4},            // leg
        {-3.0 / 8, -1.0 / 2, 1.0 / 4, -1.0 / 4, 0, 3.0 / 8},            // leg
    };
    node.on_construct = [g](Vec3 pos) {
        engine::NodeMeta* meta = g->map().get_meta(pos);
        if (!meta) return;
        meta->set_string("formspec", kFormspec);
        meta->set_string("infotext", "Turret Gun");
        // Sixteen slots match the 4 by 4 list drawn by kFormspec; change the two together.
        meta->inventory().set_size("main", 16);
    };
    node.after_place_node = [g, self](Vec3 pos, engine::Actor*, ItemStack&, const engine::PointedThing&) {
        // The gun appears only with air above the node and no gun already in range.
        if (g->map().get_node(pos + Vec3(0, 1, 0)).name == "air" && !self->get_turret_entity(pos).valid())
            g->objects().add_entity(pos, kTurretEntity);
        return false;
    };
    node.can_dig = [g](Vec3 pos, engine::Actor*) {
        const engine::NodeMeta* meta = g->map().find_meta(pos);
        // A turret still holding TNT cannot be dug, so its ammunition is not lost with the node.
        // Missing metadata counts as empty.
        return !meta || meta->inventory().is_empty("main");
    };
    node.after_destruct = [self](Vec3 pos, const engine::Node&) {
        // The gun does not outlive its node. Removing the one returned is enough, as the lookup
        // has already removed duplicates.
        if (ObjectRef e = self->get_turret_entity(pos); e.valid()) e.remove();
    };
    // Switched on, it fires once; only a switching off lets the next signal fire again.
    auto fire_once = [self](Vec3 pos) {
        TurretEntity* t = self->get_turret_entity(pos).entity_as<TurretEntity>();
        if (t && !t->firing) {
            t->firing = true;
            t->fire();
        }
    };
    auto release = [self](Vec3 pos) {
        if (TurretEntity* t = self->get_turret_entity(pos).entity_as<TurretEntity>()) t->firing = false;
    };
    signals::declare(node, signals::Effector{.action_on = fire_once, .action_off = release});
    game.registry().register_node(std::move(node));

    engine::EntityKind turret;
    turret.initial_properties.physical = true;
    turret.initial_properties.visual = "mesh";
    turret.initial_properties.mesh = "shooter_turret.b3d";
    turret.initial_properties.visual_size = {1, 1, 1};
    turret.initial_properties.textures = {"shooter_turret_uv.png"};
    // The entity sits at the node's centre, so a box from 0.5 to 1 begins exactly at the node's
    // top face.
    turret.initial_properties.collisionbox = {-0.3, 0.5, -0.3, 0.3, 1, 0.3};
    turret.make = [g, self] {
        auto e = std::make_unique<TurretEntity>();
        e->game = g;
        e->sh = self;
        return e;
    };
    game.objects().register_entity(kTurretEntity, std::move(turret));

    engine::EntityKind shell;
    // Not physical, so the shell flies into nodes instead of stopping against them;
    // ShellEntity::on_step relies on finding it inside one.
    shell.initial_properties.physical = false;
    shell.initial_properties.visual = "cube";
    shell.initial_properties.visual_size = {0.25, 0.25, 0.25};
    shell.initial_properties.textures = {"tnt_top.png", "tnt_bottom.png", "tnt_side.png",
                                         "tnt_side.png", "tnt_side.png", "tnt_side.png"};
    shell.initial_properties.collisionbox = {0, 0, 0, 0, 0, 0};
    shell.make = [g, self] {
        auto e = std::make_unique<ShellEntity>();
        e->game = g;
        e->sh = self;
        return e;
    };
    game.objects().register_entity(kShellEntity, std::move(shell));

    if (sh.config.SHOOTER_ENABLE_CRAFTING)
        game.crafting().register_craft(
            shaped(kTurret, {{"default:bronze_ingot", "default:bronze_ingot", "default:steel_ingot"},
                        {"", "default:bronze_ingot", "default:steel_ingot"},
                        {"", "default:diamond", ""}}));
}

}  // namespace shooter
