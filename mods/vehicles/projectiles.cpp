// The four projectiles, the two ammunition items and the missile remote.
#include <cmath>
#include <memory>

#include "engine/actor.hpp"
#include "engine/effects.hpp"
#include "engine/inventory.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/players.hpp"
#include "engine/registry.hpp"
#include "mods/tnt/tnt.hpp"
#include "mods/vehicles/internal.hpp"

namespace vehicles {

using engine::ObjectRef;
using engine::Vec3;

// Runs four kinds of projectile through one entity class and supplies the remote that launches the
// guided one. Each registered entity fixes its Kind when made, and on_step and hit_test branch on
// it. A step first checks age, then steers or animates, adds particles and, except for water, ends
// with hit_test, which may remove the object. The launcher field ties a shot to whoever fired it,
// and a guided missile cannot fly without it. The capabilities built first are shared by the
// hand-held tools.
engine::ToolCapabilities hand_tool_caps() {
    engine::ToolCapabilities c;
    c.full_punch_interval = 0.7;
    c.max_drop_level = 1;
    c.groupcaps["snappy"] = engine::GroupCap{{{1, 2.0}, {2, 1.00}, {3, 0.35}}, 30, 3};
    c.damage_groups = {{"fleshy", 1}};
    return c;
}

namespace {

// Gives the entity name under which a kind is registered. hit_test compares other objects against
// the same name, so both uses must go through here.
const char* kind_name(Projectile::Kind k) {
    switch (k) {
        case Projectile::Kind::Missile: return kMissile;
        case Projectile::Kind::Missile2: return kMissile2;
        case Projectile::Kind::Bullet: return kBullet;
        case Projectile::Kind::Water: return kWater;
    }
    return "";
}

// Leaves a half-second puff around the object. Particles drift back along the flight path at
// between half and full speed: a missile doing 16 along x gives -16 to -8. An object without a
// position gets no smoke.
void smoke(engine::Game& game, ObjectRef obj, int amount) {
    const auto pos = obj.get_pos();
    const Vec3 vel = obj.get_velocity().value_or(Vec3());
    if (!pos) return;
    engine::ParticleSpawnerDef s;
    s.amount = amount;
    s.time = 0.5;
    s.minpos = *pos - Vec3(0.2, 0, 0.2);
    s.maxpos = *pos + Vec3(0.2, 0, 0.2);
    s.minvel = vel * -1;
    s.maxvel = vel * -0.5;
    s.minacc = s.maxacc = Vec3(0, -1, 0);
    s.minexptime = 0.2;
    s.maxexptime = 0.6;
    s.minsize = 3;
    s.maxsize = 4;
    s.texture = "vehicles_smoke.png";
    game.effects().add_particlespawner(s);
}

}  // namespace

// Only sets off the blast; hit_test removes the projectile right afterwards. Without the tnt
// package a warning is logged and the missile simply disappears.
void Projectile::explode(Vec3 pos) {
    tnt::Tnt* t = game.table<tnt::Tnt>(tnt::kPackage);
    if (!t) {
        game.log().warning(kPackage, "no explosives package: a missile at " + engine::to_string(pos) +
                                         " goes off without a blast");
        return;
    }
    tnt::BoomDef def;
    def.radius = 5;
    def.damage_radius = 5;
    def.ignore_protection = false;
    t->boom(pos, def);
}

// Bullets sound their shot here, and water gets a downward pull that bends its path. The two
// missile kinds need nothing at this point.
void Projectile::on_activate(const std::string&, double) {
    if (kind == Kind::Bullet) {
        engine::SoundParams sp;
        sp.pos = object.get_pos();
        sp.gain = 0.4;
        sp.max_hear_distance = 3;
        game.effects().sound_play({"shot", 1.0, 1.0}, sp);
    } else if (kind == Kind::Water) {
        object.set_acceleration(Vec3(0, -1, 0));
    }
}

// Lets a player ride a guided missile. The launcher stays as it was, so steering remains with
// whoever fired it.
void Projectile::on_rightclick(ObjectRef clicker) {
    if (kind != Kind::Missile || !clicker.is_player()) return;
    clicker.set_attach(object, "", Vec3(0, 0, 0), Vec3(0, 1, 0));
}

// Looks for objects first, then for nodes. The first hit removes the projectile and returns, so a
// call lands one hit at most. True means it has hit something or no longer has a position.
bool Projectile::hit_test() {
    const auto pos = object.get_pos();
    if (!pos) return true;
    const std::string own = kind_name(kind);
    for (const ObjectRef& o : game.objects().get_objects_inside_radius(*pos, 2)) {
        // Shots start close to whoever fires them: with a level look, a missile from the remote
        // appears about 1.41 from the user's position, inside this radius of 2. The skips here and
        // below keep it from going off at once.
        if (o == object || o.is_player()) continue;
        const std::string name = o.get_entity_name();
        // Skipping its own kind lets shots fired close together fly side by side.
        if (name == own || name == "__builtin:item") continue;
        if (vehicle.valid() && o == vehicle) continue;
        if (kind == Kind::Missile && launcher.valid() && o == launcher) continue;
        engine::ToolCapabilities caps;
        caps.full_punch_interval = 1.0;
        // Water never reaches this function, so 12 is the damage of both missile kinds.
        caps.damage_groups = {{"fleshy", kind == Kind::Bullet ? 5 : 12}};
        // A projectile loaded again has no launcher: it punches in its own name then.
        const ObjectRef by = kind == Kind::Missile || !launcher.valid() ? object : launcher;
        o.punch(by, 1.0, caps);
        if (kind == Kind::Missile) explode(*pos);
        object.remove();
        return true;
    }
    // Checks nine nodes in a flat square at the projectile's own height. Anything but air stops
    // it, plants and liquids included, but a floor counts only once the projectile has come down
    // to its level.
    for (int dx = -1; dx <= 1; ++dx)
        for (int dz = -1; dz <= 1; ++dz) {
            if (game.map().get_node(*pos + Vec3(dx, 0, dz)).name == "air") continue;
            if (kind == Kind::Missile2) {
                engine::ParticleSpawnerDef s;
                s.amount = 30;
                s.time = 0.5;
                s.minpos = *pos - Vec3(0.5, 0.5, 0.5);
                s.maxpos = *pos + Vec3(0.5, 0.5, 0.5);
                s.minvel = Vec3(-1, -1, -1);
                s.maxvel = Vec3(1, 1, 1);
                s.minacc = Vec3(0, 0.2, 0);
                s.maxacc = Vec3(0, 0.6, 0);
                s.minexptime = 0.5;
                s.maxexptime = 1;
                s.minsize = 10;
                s.maxsize = 20;
                s.texture = "vehicles_explosion.png";
                game.effects().add_particlespawner(s);
            }
            if (kind != Kind::Bullet) explode(*pos);
            object.remove();
            // Leaves both loops at once, so touching several nodes still makes a single blast.
            return true;
        }
    return false;
}

void Projectile::on_step(double dtime, const engine::MoveResult&) {
    // Lifetime counts from the first step.
    if (started) age += dtime;
    started = true;
    // With steps of 0.5 s, age is 0 after the first step, so water goes on the 11th step and the
    // other kinds on the 21st. Running out of time causes no blast.
    const double lifetime = kind == Kind::Water ? 5 : 10;
    if (age >= lifetime) {
        object.remove();
        return;
    }
    switch (kind) {
        case Kind::Missile: {
            engine::Player* p = launcher.player();
            // If the launching player is gone, nobody can steer, and the missile is removed
            // without exploding.
            if (!launcher.valid() || !p) {
                object.remove();
                return;
            }
            // Replaces the launch speed of 6 from the first step on and turns the missile wherever
            // the launcher looks.
            object.set_velocity(p->get_look_dir() * 16);
            object.set_yaw(p->get_look_horizontal() + M_PI / 2);
            smoke(game, object, 1);
            hit_test();
            return;
        }
        case Kind::Missile2: {
            const double v = object.get_velocity().value_or(Vec3()).y;
            // Picks a still frame by vertical speed: -3 gives frame 4, 2 gives frame 2, and
            // anything from -1.2 to 1.2 gives frame 1. An unknown velocity counts as level.
            const int frame = v < -1.2 ? 4 : v > 1.2 ? 2 : 1;
            object.set_animation(frame, frame, 5);
            smoke(game, object, 2);
            hit_test();
            return;
        }
        case Kind::Bullet:
            hit_test();
            return;
        // Water skips hit_test, so it neither punches nor stops at walls; it ends by age alone.
        case Kind::Water: {
            const auto pos = object.get_pos();
            if (!pos) return;
            engine::ParticleSpawnerDef s;
            s.amount = 1;
            s.time = 1;
            s.minpos = s.maxpos = *pos;
            s.minvel = Vec3(0, 0, 0);
            s.maxvel = Vec3(0, -0.2, 0);
            s.minacc = s.maxacc = Vec3(0, -1, 0);
            s.minexptime = s.maxexptime = 1;
            s.minsize = 4;
            s.maxsize = 5;
            s.vertical = false;
            s.texture = "vehicles_water.png";
            game.effects().add_particlespawner(s);
            // Puts out a flame only in the node the water is in right now. The shot flies on, so
            // it can put out several along its way.
            if (game.map().get_node(*pos).name == "fire:basic_flame") game.map().remove_node(*pos);
            return;
        }
    }
}

void register_projectiles(engine::Game& game, Vehicles&) {
    engine::Game* g = &game;
    struct Row {
        Projectile::Kind kind;
        const char* visual;
        const char* mesh;
        const char* texture;
        engine::Box box;
    };
    // An empty box. Only the guided missile, the one kind that can be boarded by a right click,
    // gets a box with any size.
    const engine::Box none{0, 0, 0, 0, 0, 0};
    const Row rows[] = {
        {Projectile::Kind::Missile, "mesh", "missile.b3d", "vehicles_missile.png", {-1, -0.5, -1, 1, 0.5, 1}},
        {Projectile::Kind::Missile2, "mesh", "missile.b3d", "vehicles_missile.png", none},
        {Projectile::Kind::Bullet, "mesh", "bullet.b3d", "vehicles_bullet.png", none},
        {Projectile::Kind::Water, "sprite", "", "vehicles_trans.png", none},
    };
    for (const Row& r : rows) {
        engine::EntityKind k;
        k.initial_properties.visual = r.visual;
        k.initial_properties.mesh = r.mesh;
        k.initial_properties.textures = {r.texture};
        k.initial_properties.physical = false;
        k.initial_properties.collisionbox = r.box;
        // Stored without fields: one loaded again has no launcher (a guided missile then goes).
        const Projectile::Kind kind = r.kind;
        k.make = [g, kind] { return std::make_unique<Projectile>(*g, kind); };
        game.objects().register_entity(kind_name(r.kind), std::move(k));
    }
    for (auto [name, desc, image] : {std::tuple{kMissileItem, "Missile", "vehicles_missile_inv.png"},
                                     std::tuple{kBulletItem, "Bullet", "vehicles_bullet_inv.png"}}) {
        engine::ItemDef d;
        d.name = name;
        // Relies on load having published the table and its translator before this call.
        d.description = table(game)->S(desc);
        d.inventory_image = image;
        game.registry().register_craftitem(std::move(d));
    }
}

// Each use spends one missile from the user's main inventory. The remote's own stack comes back
// unchanged on every path, so it neither wears nor runs out.
void register_remote(engine::Game& game, Vehicles& t) {
    engine::Game* g = &game;
    engine::ItemDef d;
    d.name = kRemote;
    d.description = t.S("Rc (use with missiles)");
    d.inventory_image = "vehicles_rc.png";
    d.wield_scale = Vec3(1.5, 1.5, 1);
    d.tool_capabilities = hand_tool_caps();
    d.on_use = [g](engine::ItemStack stack, engine::Actor* user,
                   const engine::PointedThing&) -> std::optional<engine::ItemStack> {
        if (!user) return stack;
        engine::Inventory* inv = user->get_inventory();
        const engine::ItemStack missile(kMissileItem, 1);
        if (!inv || !inv->contains_item("main", missile)) return stack;
        // Taken before the spawn, which is why the failure path below has to add it back.
        inv->remove_item("main", missile);
        const Vec3 dir = user->get_look_dir();
        const Vec3 pos = user->get_pos() + Vec3(0, 1, 0) + dir;
        ObjectRef obj = g->objects().add_entity(pos, kMissile);
        auto* m = obj.entity_as<Projectile>();
        if (!m) {
            // Nothing flew, so the missile goes back rather than being lost.
            g->log().warning(kPackage, "could not launch a missile at " + engine::to_string(pos));
            inv->add_item("main", missile);
            return stack;
        }
        // Has to be set before the first step, where a guided missile without a launcher removes
        // itself.
        m->launcher = user->object();
        obj.set_velocity(dir * 6);
        return stack;
    };
    game.registry().register_tool(std::move(d));
}

}  // namespace vehicles
