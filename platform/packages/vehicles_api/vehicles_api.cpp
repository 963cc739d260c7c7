// The driving interface: movement, flight, water travel, weapons, trails, punching and the
// spawner items of every vehicle.
#include "platform/packages/vehicles_api/vehicles_api.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/actor.hpp"
#include "engine/effects.hpp"
#include "engine/inventory.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/players.hpp"
#include "engine/pointed.hpp"
#include "engine/registry.hpp"

namespace vehicles_api {

using engine::ObjectRef;
using engine::Vec3;

// A free vehicle gives an empty value for "driver", and so does an unknown name, so a caller
// cannot tell the two apart.
engine::Value VehicleBase::field(std::string_view name) const {
    if (name == "driver") return driver.valid() ? engine::Value(driver.get_player_name()) : engine::Value();
    if (name == "nitro") return nitro;
    if (name == "sound_ready") return sound_ready;
    return {};
}

// Refuses everything but an empty value for "driver". It only drops the reference: detaching the
// player and resetting his eye offset is the work of object_detach.
bool VehicleBase::set_field(std::string_view name, engine::Value value) {
    if (name != "driver" || !value.is_nil()) return false;
    driver = {};
    return true;
}

Translator load_translator(engine::Game&, const std::string&) {
    return [](const std::string& s) { return s; };
}

namespace {

constexpr const char* kLog = "vehicles";

// The driver, cleared when he left or sits on something else.
engine::Player* current_driver(VehicleBase& v) {
    if (!v.driver.valid()) {
        v.driver = {};
        return nullptr;
    }
    // The attachment decides, not the stored reference: a player can be detached or seated
    // elsewhere without this vehicle being told, and his controls must not steer it then.
    auto att = v.driver.get_attach();
    if (!att || !(att->parent == v.object)) {
        v.driver = {};
        return nullptr;
    }
    return v.driver.player();
}

// The tag remembers which animation runs, so calling this at every step does not start it over
// from its first frame. Without frames the tag stays too, as the old animation goes on.
void set_frames(VehicleBase& v, const std::optional<Frames>& f, double fps, const std::string& tag) {
    if (!f || v.drive.anim == tag) return;
    v.drive.anim = tag;
    v.object.set_animation(f->x, f->y, fps);
}

bool walkable_at(engine::Game& game, Vec3 p) {
    return game.registry().node_or_unknown(game.map().get_node(p).name).walkable;
}

bool liquid_at(engine::Game& game, Vec3 p) {
    return game.registry().node_or_unknown(game.map().get_node(p).name).liquidtype != "none";
}

// `timer` is the caller's own reload counter, passed by reference so that the two weapons reload
// independently. A shot costs one "<arrow>_item" from "main"; with `infinite` the inventory is not
// looked at.
void fire(engine::Game& game, VehicleBase& v, engine::Player& driver, const std::string& arrow,
          std::optional<double> shoot_y, double reload_time, bool infinite, double& timer,
          const std::optional<Frames>& anim) {
    if (timer > 0) return;
    if (!infinite) {
        const engine::ItemStack ammo(arrow + "_item", 1);
        engine::Inventory* inv = driver.get_inventory();
        if (!inv || !inv->contains_item("main", ammo)) return;
        inv->remove_item("main", ammo);
    }
    timer = reload_time;
    auto pos = v.object.get_pos();
    if (!pos) return;
    const Vec3 dir = driver.get_look_dir();
    // The projectile starts above the vehicle's position: at y 10 with no shoot_y given, it
    // appears at 11.5.
    ObjectRef p = game.objects().add_entity(*pos + Vec3(0, shoot_y.value_or(kDefaultShootY), 0), arrow);
    if (!p.valid()) {
        game.log().warning(kLog, "could not add the projectile " + arrow);
        return;
    }
    // An entity of another type still flies, but learns neither its launcher nor its vehicle.
    if (auto* proj = p.entity_as<ProjectileBase>()) {
        proj->launcher = driver.object();
        proj->vehicle = v.object;
    }
    p.set_velocity(dir * kProjectileSpeed);
    p.set_yaw(driver.get_look_horizontal() + M_PI / 2);
    if (anim) {
        // Sets the tag directly instead of through set_frames, which would skip a second shot
        // while the tag is still "shoot". This way each shot restarts the animation.
        v.drive.anim = "shoot";
        v.object.set_animation(anim->x, anim->y, 20);
    }
}

// Both counters run down whether or not a button is held, and stop at 0. A held button therefore
// fires again as soon as its reload has run out.
void weapons(engine::Game& game, VehicleBase& v, engine::Player& driver, const DriveDef& def, double dtime) {
    v.drive.reload = std::max(0.0, v.drive.reload - dtime);
    v.drive.reload2 = std::max(0.0, v.drive.reload2 - dtime);
    const engine::PlayerControls c = driver.get_player_control();
    if (c.dig && def.shoots && def.arrow)
        fire(game, v, driver, *def.arrow, def.shoot_y, def.reload_time.value_or(1), def.infinite_arrow,
             v.drive.reload, def.shoot_anim);
    if (c.place && def.shoots2 && def.arrow2)
        fire(game, v, driver, *def.arrow2, def.shoot_y2, def.reload_time2.value_or(1), def.infinite_arrow,
             v.drive.reload2, def.shoot_anim2);
}

// Everybody off, the spawner back to the puncher (or dropped), the vehicle gone.
void destroy(engine::Game& game, DrivingInterface& api, VehicleBase& v, ObjectRef puncher) {
    // Read first, because the spawner is dropped here after the riders are off.
    const auto pos = v.object.get_pos();
    // The driver goes through the interface, which also resets his eye offset and puts him beside
    // the vehicle. The other children are merely detached, and this must happen before the object
    // is removed.
    if (v.driver.valid()) api.object_detach(v, v.driver, Vec3(1, 0, 1));
    for (const ObjectRef& child : v.object.get_children()) child.set_detach();
    const std::string spawner = v.name() + "_spawner";
    if (pos && game.registry().is_registered(spawner)) {
        engine::ItemStack left(spawner, 1);
        // add_item hands back what did not fit, so only that part is dropped. Without an inventory
        // to take it, `left` is still the whole spawner and lands on the ground.
        if (engine::Inventory* inv = puncher.get_inventory()) left = inv->add_item("main", left);
        if (!left.empty()) game.objects().add_item(*pos, left);
    }
    v.object.remove();
}

// Works out the speed along the facing, then the vertical motion, and sets the velocity before
// looking at the nodes on the way, the effects, the weapons and the animation. Without a driver
// the vehicle coasts on and falls. Returns false early when the vehicle is gone or destroyed,
// otherwise whether it moved.
bool drive_step(engine::Game& game, DrivingInterface& api, VehicleBase& v, double dtime, const DriveDef& def,
                const MoveFn& moving_cb, const MoveFn& standing_cb) {
    auto pos_opt = v.object.get_pos();
    if (!pos_opt) return false;
    const Vec3 pos = *pos_opt;
    DriveState& st = v.drive;
    engine::Player* driver = current_driver(v);
    const engine::PlayerControls c = driver ? driver->get_player_control() : engine::PlayerControls{};

    if (driver) v.object.set_yaw(driver->get_look_horizontal());
    const double yaw = v.object.get_yaw().value_or(0);
    const Vec3 forward = engine::yaw_to_dir(yaw);

    // Speed along the facing.
    const double top_base = def.speed.value_or(10);
    st.boost_left = std::max(0.0, st.boost_left - dtime);
    st.boost_cooldown = std::max(0.0, st.boost_cooldown - dtime);
    // Boost and cooldown start together and run down side by side, the cooldown being twice as
    // long. With the default 5 seconds the cooldown is 10, so the next boost can start 5 seconds
    // after the last one ended.
    if (driver && c.aux1 && def.boost && st.boost_left <= 0 && st.boost_cooldown <= 0) {
        st.boost_left = def.boost_duration.value_or(5);
        st.boost_cooldown = st.boost_left * 2;
    }
    const bool boosting = st.boost_left > 0;
    const double top = boosting ? top_base * kBoostFactor : top_base;
    const Handling h = def.handling.value_or(Handling{});
    const double accel = kAcceleration * h.initial;
    bool braking = false;
    if (driver && c.up) {
        // A boost raises both the limit and the acceleration: at speed 10 and handling 1 the limit
        // is 15 and the gain 9 nodes/s^2.
        st.speed = std::min(top, st.speed + accel * (boosting ? kBoostFactor : 1) * dtime);
    } else if (driver && c.down) {
        if (st.speed > 0) {
            braking = true;
            // With brakes the vehicle slows by 12 nodes/s^2 times the braking value, without them
            // by its plain acceleration. Braking ends at 0; reversing begins at a later step, from
            // the branch below.
            const double brake = def.brakes ? kAcceleration * 2 * h.braking : accel;
            st.speed = std::max(0.0, st.speed - brake * dtime);
        } else {
            // Reverse is limited to half the unboosted speed, so a vehicle of speed 10 backs up at
            // 5 at most.
            st.speed = std::max(-top_base / 2, st.speed - accel * dtime);
        }
    } else {
        // The factor applies per tenth of a second whatever the step length: with 0.9, a step of
        // 0.1 s keeps 90% and one of 0.2 s keeps 81%. The clamp keeps coasting from gaining speed
        // or flipping its sign.
        st.speed *= std::pow(std::clamp(def.decell.value_or(0.9), 0.0, 1.0), dtime * 10);
    }
    // Matters when a boost runs out: a vehicle still at 15 falls back to its normal 10 at once.
    if (st.speed > top) st.speed = top;
    // Repeated multiplying gets ever closer to 0 without a clean stop; the cut lets the vehicle
    // count as standing.
    if (std::fabs(st.speed) < 0.1) st.speed = 0;
    // A watercraft runs aground off the water.
    const bool on_liquid = liquid_at(game, pos) || liquid_at(game, pos - Vec3(0, 0.5, 0));
    if (def.is_watercraft && !on_liquid) st.speed = 0;

    // Vertical movement.
    Vec3 vel = v.object.get_velocity().value_or(Vec3());
    double acc_y = 0;
    bool jumping = false;
    if (def.fly) {
        const bool rise = def.fly_mode.value_or("rise") == "rise";
        if (driver && c.jump) {
            // Height is steered by setting the speed, with no acceleration left over, so a vehicle
            // of speed 12 climbs at 4 nodes/s while jump is held and stops climbing on release.
            vel.y = top_base / 3;
        } else if (driver && c.sneak) {
            vel.y = -top_base / 3;
        } else if (driver) {
            // With neither key held, "rise" mode sinks by ten times the gravity value, so 0.2
            // gives 2 nodes/s; any other mode keeps its height.
            vel.y = rise ? -def.gravity.value_or(0) * 10 : 0;
        } else {
            acc_y = -kGravity;  // nobody flies it: it comes down
        }
    } else if (def.is_watercraft && on_liquid) {
        vel.y = liquid_at(game, pos + Vec3(0, 0.5, 0)) ? 1 : 0;  // float up to the surface
    } else {
        // A watercraft's own pull is for the water: off it, it falls like any vehicle.
        acc_y = -kGravity * (def.is_watercraft ? 1 : def.gravity.value_or(1));
        // Near-zero vertical speed stands for resting on something, so holding jump does not push
        // again in mid-air. At gravity 1 a speed of 4 lifts the vehicle by about 0.8 nodes.
        if (driver && c.jump && def.jump_type == "hover" && std::fabs(vel.y) < 0.01) {
            vel.y = 4;
            jumping = true;
        }
    }
    // Only the horizontal parts are replaced; vel.y keeps the fall built up so far or the value
    // chosen above.
    vel.x = forward.x * st.speed;
    vel.z = forward.z * st.speed;
    v.object.set_velocity(vel);
    v.object.set_acceleration(Vec3(0, acc_y, 0));

    // Nodes met on the way: every cell passed since the last step, so a fast vehicle skips none.
    const Vec3 cell = engine::round(pos);
    std::vector<Vec3> path;
    {
        // The start is worked back from the velocity just set, and the end lies 0.6 nodes ahead to
        // catch what the vehicle is about to touch. At 10 nodes/s and a step of 0.1 s that is 1.6
        // nodes, cut into 4 pieces so that samples lie at most half a node apart. The cap of 64
        // pieces bounds the work, and keeps that spacing up to 32 nodes.
        const Vec3 from = pos - Vec3(vel.x, 0, vel.z) * dtime;
        const Vec3 to = pos + forward * 0.6;
        const int n = std::clamp(int(std::ceil(engine::distance(from, to) / 0.5)), 1, 64);
        for (int i = 0; i <= n; ++i) {
            const Vec3 at = engine::round(from + (to - from) * (double(i) / n));
            if (path.empty() || !(path.back() == at)) path.push_back(at);
        }
    }
    if (def.death_node) {
        for (const Vec3& p : path) {
            if (game.map().get_node(p).name == *def.death_node) {
                engine::ParticleSpawnerDef s;
                s.amount = 20;
                s.time = 0.5;
                s.minpos = pos - Vec3(1, 0, 1);
                s.maxpos = pos + Vec3(1, 1, 1);
                s.minvel = Vec3(-1, 0, -1);
                s.maxvel = Vec3(1, 2, 1);
                s.minexptime = 0.5;
                s.minsize = 5;
                s.maxsize = 10;
                s.texture = "vehicles_explosion.png";
                game.effects().add_particlespawner(s);
                // There is no puncher here, so an empty reference is passed. The object is removed
                // by this call, which is why the step must end right after it.
                destroy(game, api, v, ObjectRef());
                return false;
            }
        }
    }
    if (def.destroy_node) {
        for (const Vec3& p : path) {
            const engine::Node n = game.map().get_node(p);
            if (n.name != *def.destroy_node) continue;
            const engine::NodeDef* nd = game.registry().node(n.name);
            // The node drops itself unless its definition names a text drop. An empty text means
            // no drop; a drop that is not text falls back to the node itself.
            std::string drop = n.name;
            if (nd && nd->drop && nd->drop->is_text) drop = nd->drop->text;
            game.map().remove_node(p);
            if (!drop.empty()) game.objects().add_item(p, engine::ItemStack(drop));
        }
    }
    // An aircraft climbing or sinking on the spot counts as moving, but only with a driver: an
    // abandoned one that comes straight down does not.
    const bool moved = st.speed != 0 || (def.fly && driver && std::fabs(vel.y) > 0.01);
    if (def.place_node) {
        // The trail fills the cells behind, never the one the vehicle is in.
        const engine::IVec3 here = engine::to_node(cell);
        // The first step has no earlier cell and only records one. Going from x 0 to x 3 gives n =
        // 3 and fills 0, 1 and 2.
        if (moved && st.last_cell) {
            const Vec3 last = engine::to_vec(*st.last_cell);
            const int n = std::clamp(int(std::ceil(engine::distance(last, cell))), 1, 64);
            for (int i = 0; i < n; ++i) {
                const Vec3 at = engine::round(last + (cell - last) * (double(i) / n));
                if (at == cell) continue;
                // Only air is replaced, so the trail never overwrites terrain or other nodes.
                if (game.map().get_node(at).name == "air")
                    game.map().set_node(at, engine::Node{*def.place_node, 0, 0});
            }
        }
        st.last_cell = here;
    }

    // Effects.
    auto puff = [&](Vec3 at, Vec3 drift, const std::string& texture) {
        engine::ParticleDef p;
        p.pos = at;
        p.velocity = drift;
        p.expirationtime = 0.5;
        p.size = 5;
        p.texture = texture;
        game.effects().add_particle(p);
    };
    if (braking && def.braking_effect) puff(pos, Vec3(), *def.braking_effect);
    if (boosting && moved && def.boost_effect) puff(pos - forward, forward * -2, *def.boost_effect);
    st.sound_timer = std::max(0.0, st.sound_timer - dtime);
    // The timer stands for the length of the sound: it is played again only once sound_duration
    // has passed, so copies do not overlap.
    if (driver && moved && def.driving_sound && v.sound_ready && st.sound_timer <= 0) {
        engine::SoundParams sp;
        sp.object = v.object.id();
        sp.max_hear_distance = 10;
        game.effects().sound_play({*def.driving_sound, 1.0, 1.0}, sp, true);
        st.sound_timer = def.sound_duration.value_or(11);
    }

    if (driver) weapons(game, v, *driver, def, dtime);
    // Everything below works on the object, so the step ends here if it is gone by now.
    if (!v.object.valid()) return false;

    const double fps = def.animation_speed.value_or(20);
    // A hover jump goes before the moving animation. At a standstill the shooting animation holds
    // while either fire button is down, and gives way to standing on release.
    if (jumping && def.jump_anim) set_frames(v, def.jump_anim, 20, "jump");
    else if (moved) set_frames(v, def.moving_anim, fps, "move");
    else if (st.anim != "shoot" || (!c.dig && !c.place)) set_frames(v, def.stand_anim, fps, "stand");

    st.moving = moved;
    if (moved) {
        if (moving_cb) moving_cb();
    } else if (standing_cb) {
        standing_cb();
    }
    return moved;
}

// Gives nothing for an empty text or one without two whole numbers, which leaves the running
// animation alone; "12,30" gives frames 12 to 30.
std::optional<Frames> parse_frames(const std::string& text) {
    int x = 0, y = 0;
    if (text.empty() || std::sscanf(text.c_str(), "%d,%d", &x, &y) != 2) return std::nullopt;
    return Frames{x, y};
}

}  // namespace

// The functions keep pointers to `game` and `api`, so both must outlive them and `api` must stay
// at its address. Going through `api` also means that a replaced object_detach is the one destroy
// calls.
void load_driving_interface(engine::Game& game, DrivingInterface& api) {
    engine::Game* g = &game;
    DrivingInterface* a = &api;

    api.register_spawner = [g, a](const std::string& entity, const std::string& description,
                               const std::string& image, bool on_water) {
        engine::ItemDef def;
        def.name = entity + "_spawner";
        def.description = description;
        def.inventory_image = image;
        def.liquids_pointable = on_water;
        def.on_place = [g, a, entity, on_water](engine::ItemStack stack, engine::Actor* placer,
                                             const engine::PointedThing& pt) -> std::optional<engine::ItemStack> {
            if (pt.type != engine::PointedThing::Node) return std::nullopt;
            // Half a node below the centre of the cell above is the top face of the node pointed
            // at. For a liquid, the next line puts a watercraft into the liquid cell itself.
            Vec3 pos = pt.above - Vec3(0, 0.5, 0);
            if (on_water && liquid_at(*g, pt.under)) pos = pt.under;
            ObjectRef obj = g->objects().add_entity(pos, entity);
            if (!obj.valid()) {
                g->log().warning(kLog, "could not place " + entity + " at " + engine::to_string(pos));
                return std::nullopt;
            }
            if (placer) obj.set_yaw(placer->get_look_horizontal());
            // The item is used up only after the entity exists. It is kept only when there is a
            // placer and keeps_items is set and says so.
            if (!placer || !a->keeps_items || !a->keeps_items(placer->get_player_name())) stack.take(1);
            return stack;
        };
        g->registry().register_craftitem(std::move(def));
    };

    api.object_attach = [](VehicleBase& v, ObjectRef player, Vec3 seat, bool eye_third, Vec3 eye) {
        if (!v.object.valid() || !player.valid()) return false;
        if (!player.set_attach(v.object, "", seat, Vec3())) return false;
        // Recorded only once the attachment holds, since current_driver drops a driver who is not
        // attached to this vehicle.
        v.driver = player;
        if (engine::Player* p = player.player()) p->set_eye_offset(eye, eye_third ? eye : Vec3());
        return true;
    };

    api.object_detach = [](VehicleBase& v, ObjectRef player, Vec3 offset) {
        // The reference is cleared before the checks below, so a driver who has left the game or
        // sits elsewhere is forgotten as well.
        if (v.driver == player) v.driver = {};
        if (!player.valid()) return;
        auto att = player.get_attach();
        if (!att || !(att->parent == v.object)) return;  // not on this one: nothing to undo
        player.set_detach();
        if (engine::Player* p = player.player()) p->set_eye_offset(Vec3(), Vec3());
        // Comes after the detaching, so that the position is his own and no longer follows the
        // vehicle.
        if (auto pos = v.object.get_pos()) player.set_pos(*pos + offset);
        // Left alone, it stays where it is.
        v.drive.speed = 0;
        // Stops the sideways motion but keeps the vertical speed, so a vehicle left in the air
        // goes on falling.
        if (auto vel = v.object.get_velocity()) v.object.set_velocity(Vec3(0, vel->y, 0));
    };

    api.on_step = [g, a](VehicleBase& v, double dtime, const DriveDef& def, const MoveFn& moving,
                         const MoveFn& standing) { return drive_step(*g, *a, v, dtime, def, moving, standing); };

    api.object_drive = [g](VehicleBase& v, double dtime, const DriveDef& def) {
        engine::Player* driver = current_driver(v);
        // Without a gunner nothing runs, the reload counters included: they resume when somebody
        // is seated.
        if (!driver) return;
        // A fixed mount turns on the spot with its gunner's view.
        v.object.set_yaw(driver->get_look_horizontal());
        weapons(*g, v, *driver, def, dtime);
    };

    api.object_glide = [g](VehicleBase& v, double dtime, double speed, double decell, double fall,
                           const std::string& moving_anim, const std::string& stand_anim) {
        engine::Player* driver = current_driver(v);
        auto pos = v.object.get_pos();
        if (!driver || !pos) return;
        const auto props = v.object.get_properties();
        const double bottom = props ? props->collisionbox.miny : 0;
        // Probes 0.1 nodes under the collision box: with its bottom at -0.5 the node 0.6 below the
        // position is tested. Liquids and plants that are not walkable do not end the glide.
        if (walkable_at(*g, *pos + Vec3(0, bottom - 0.1, 0))) {
            // Landed: the driver steps off and the canopy goes.
            const ObjectRef who = v.driver;
            v.driver = {};
            who.set_detach();
            driver->set_eye_offset(Vec3(), Vec3());
            who.set_pos(*pos + Vec3(1, 0, 1));
            v.object.remove();
            return;
        }
        v.object.set_yaw(driver->get_look_horizontal());
        DriveState& st = v.drive;
        const bool up = driver->get_player_control().up;
        // Holding up gives the full speed at once, with no build-up; letting go fades it per tenth
        // of a second, as in drive_step.
        st.speed = up ? speed : st.speed * std::pow(std::clamp(decell, 0.0, 1.0), dtime * 10);
        const Vec3 f = engine::yaw_to_dir(driver->get_look_horizontal());
        // With no acceleration the sinking speed stays the constant one set below instead of
        // growing as in a fall.
        v.object.set_acceleration(Vec3());
        v.object.set_velocity(Vec3(f.x * st.speed, fall * 10, f.z * st.speed));
        const auto frames = parse_frames(st.speed > 0 ? moving_anim : stand_anim);
        if (frames) v.object.set_animation(frames->x, frames->y, 20);
    };

    api.on_punch = [g, a](VehicleBase& v, ObjectRef puncher, double, const engine::ToolCapabilities&,
                          std::optional<Vec3>, int damage) {
        if (damage <= 0) return true;
        // Unknown health counts as 0, so the first real damage destroys the vehicle. From 20
        // health, a punch of 15 leaves 5 and another of 5 destroys it.
        const int hp = v.object.get_hp().value_or(0) - damage;
        if (hp > 0) {
            v.object.set_hp(hp);
            return true;
        }
        destroy(*g, *a, v, puncher);
        return true;
    };
}

}  // namespace vehicles_api
