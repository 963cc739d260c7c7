// The parachute and the wings.
#include <cmath>
#include <memory>
#include <string>

#include "engine/actor.hpp"
#include "engine/log.hpp"
#include "engine/objects.hpp"
#include "engine/players.hpp"
#include "engine/registry.hpp"
#include "mods/vehicles/internal.hpp"

namespace vehicles {

using engine::ObjectRef;
using engine::Vec3;

namespace {

// Builds two flying entities and the backpack tools that open them. A tool spawns its entity in
// front of the user and ties the user to it; from then on the entity's own step moves it, the
// parachute through the shared object_glide routine and the wings straight from the rider's view.
// The driver field links the two halves: the tools or a right click fill it and the step functions
// read it. Wing riders are also drawn flipped, so putting them down means restoring their size as
// well as detaching them.
void set_visual_size(ObjectRef obj, Vec3 size) {
    if (auto props = obj.get_properties()) {
        // The whole property set is read, changed in this one field and written back, so mesh,
        // textures and the rest keep their values.
        props->visual_size = size;
        obj.set_properties(*props);
    }
}

// Off the glider and drawn upright again, as after a landing.
void put_down(Vehicles& t, vehicles_api::VehicleBase& glider, ObjectRef rider) {
    t.object_detach(glider, rider, Vec3(1, 0, 1));
    // Undoes the (1, -1, 1) size set at take-off; detaching alone would leave the rider drawn
    // upside down.
    set_visual_size(rider, Vec3(1, 1, 1));
}

// The backpack tool that opens a piece of flying gear.
engine::ItemDef backpack(const char* name, const std::string& description) {
    engine::ItemDef d;
    d.name = name;
    d.description = description;
    d.inventory_image = "vehicles_backpack.png";
    d.wield_scale = Vec3(1.5, 1.5, 1);
    d.tool_capabilities = hand_tool_caps();
    return d;
}

// In front of the user, one node up.
Vec3 launch_pos(const engine::Actor& user) { return user.get_pos() + Vec3(0, 1, 0) + user.get_look_dir(); }

}  // namespace

// Toggles the seat: the current driver gets off, and another player gets on only while the seat is
// empty. A second player clicking an occupied parachute changes nothing.
void Parachute::on_rightclick(ObjectRef clicker) {
    Vehicles* t = table(game);
    if (!t || !clicker.is_player()) return;
    if (driver.valid() && driver == clicker) {
        t->object_detach(*this, clicker, Vec3(1, 0, 1));
    } else if (!driver.valid()) {
        t->object_attach(*this, clicker, Vec3(0, 0, -1.5), false, Vec3(0, -4, 0));
    }
}

void Parachute::on_step(double dtime, const engine::MoveResult&) {
    Vehicles* t = table(game);
    if (t && driver.valid()) t->object_glide(*this, dtime, 8, 0.92, -0.2, "", "");
}

void WingGlider::on_step(double, const engine::MoveResult&) {
    engine::Player* p = driver.player();
    // Wings do not outlast their rider. The return matters, because the lines below use p, which
    // may be null here.
    if (!driver.valid() || !p) {
        object.remove();
        return;
    }
    // Velocity is set afresh each step, so no speed builds up. A level look gives 16 forward and 1
    // up; looking down about 3.6 degrees cancels the lift, since 16 * sin(3.6) is about 1.
    object.set_velocity(p->get_look_dir() * 16 + Vec3(0, 1, 0));
    object.set_yaw(p->get_look_horizontal() + M_PI / 2);
    driver.set_animation(162, 167, 0);
    // The glider's own animation is set on the first ridden step only, while the rider's is set on
    // every step.
    if (!anim) {
        object.set_animation(25, 45, 10);
        anim = true;
    }
}

bool WingGlider::on_punch(ObjectRef, double, const engine::ToolCapabilities&, std::optional<Vec3>, int damage) {
    Vehicles* t = table(game);
    // Health is worked out as it will be after this punch. With 2 hp, 1 damage leaves 1 and a
    // ridden glider flies on; 2 damage leaves 0, so the rider is put down and the glider removed.
    // Without a driver, a punch removes it whatever the damage.
    const int hp = object.get_hp().value_or(0) - std::max(0, damage);
    if (driver.valid() && hp > 0) return false;
    if (driver.valid() && t) {
        const ObjectRef rider = driver;
        put_down(*t, *this, rider);
    }
    object.remove();
    return true;
}

void register_parachute(engine::Game& game, Vehicles& t) {
    // The callbacks outlive this call, so they hold the game pointer and look the table up again
    // at each use.
    engine::Game* g = &game;
    engine::EntityKind k;
    engine::ObjectProperties& p = k.initial_properties;
    p.visual = "mesh";
    p.mesh = "parachute.b3d";
    p.textures = {"vehicles_parachute.png"};
    p.hp_max = 2;
    p.physical = true;
    p.collisionbox = {-0.5, -1, -0.5, 0.5, 1, 0.5};
    k.make = [g] { return std::make_unique<Parachute>(*g); };
    game.objects().register_entity(kParachute, std::move(k));

    engine::ItemDef d = backpack(kBackpack, t.S("Parachute"));
    d.on_use = [g](engine::ItemStack stack, engine::Actor* user,
                   const engine::PointedThing&) -> std::optional<engine::ItemStack> {
        Vehicles* tt = table(*g);
        if (!user || !tt || !user->object().valid()) return std::nullopt;
        ObjectRef obj = g->objects().add_entity(launch_pos(*user), kParachute);
        auto* chute = obj.entity_as<Parachute>();
        if (!chute) {
            g->log().warning(kPackage, "could not open a parachute for " + user->get_player_name());
            return std::nullopt;
        }
        tt->object_attach(*chute, user->object(), Vec3(0, 0, 0), true, Vec3(0, 2, 0));
        // Paid last, once the chute exists and the user hangs from it, so a failed spawn costs
        // nothing.
        stack.take(1);
        return stack;
    };
    game.registry().register_tool(std::move(d));
}

void register_wings(engine::Game& game, Vehicles& t) {
    engine::Game* g = &game;
    engine::EntityKind k;
    engine::ObjectProperties& p = k.initial_properties;
    p.visual = "mesh";
    p.mesh = "wings.b3d";
    p.textures = {"vehicles_wings.png"};
    p.hp_max = 2;
    p.physical = false;
    p.collisionbox = {-0.5, -0.1, -0.5, 0.5, 0.1, 0.5};
    k.make = [g] { return std::make_unique<WingGlider>(*g); };
    game.objects().register_entity(kGlider, std::move(k));

    engine::ItemDef d = backpack(kWings, t.S("Wings"));
    d.on_use = [g](engine::ItemStack stack, engine::Actor* user,
                   const engine::PointedThing&) -> std::optional<engine::ItemStack> {
        Vehicles* tt = table(*g);
        const ObjectRef me = user ? user->object() : ObjectRef();
        if (!tt || !me.valid()) return std::nullopt;
        bool landed = false;
        // One tool both lands and takes off. Wings within 2 nodes make this use a landing: all of
        // them are removed and the stack goes back without wear.
        for (const ObjectRef& o : g->objects().get_objects_inside_radius(user->get_pos(), 2)) {
            auto* glider = o.entity_as<WingGlider>();
            if (!glider) continue;
            landed = true;
            // Someone else's glider goes too: he is put down upright, not left flying upside down.
            const ObjectRef other = glider->driver;
            if (other.valid() && !(other == me)) put_down(*tt, *glider, other);
            put_down(*tt, *glider, me);
            o.remove();
        }
        if (landed) return stack;
        ObjectRef obj = g->objects().add_entity(launch_pos(*user), kGlider);
        auto* glider = obj.entity_as<WingGlider>();
        if (!glider) {
            g->log().warning(kPackage, "could not take off for " + user->get_player_name());
            return std::nullopt;
        }
        me.set_attach(obj, "", Vec3(0, -5, 0), Vec3(0, -3, 0));
        // Must be set before the glider's first step, which removes a glider that has no driver.
        glider->driver = me;
        set_visual_size(me, Vec3(1, -1, 1));
        stack.add_wear(500);
        return stack;
    };
    game.registry().register_tool(std::move(d));
}

}  // namespace vehicles
