#pragma once
// The driving interface the vehicle package loads into its table, and the package's translation
// loader. Vehicles, parachutes and gliders derive from VehicleBase; projectiles fired by vehicles
// derive from ProjectileBase, so the interface can hand them their launcher and vehicle.
//
// Controls while driving: up/down accelerate and brake (then reverse), the look turns the vehicle,
// dig fires the first weapon and place the second, aux1 starts a boost, jump rises (aircraft)
// or hovers, sneak sinks (aircraft). Ammunition is "<projectile>_item" from the driver's "main".
#include <functional>
#include <optional>
#include <string>

#include "engine/entity.hpp"
#include "engine/game.hpp"
#include "engine/object.hpp"
#include "engine/vec.hpp"

namespace vehicles_api {

struct Frames {
    int x = 1, y = 1;
    bool operator==(const Frames&) const = default;
};

struct Handling {
    double initial = 1, braking = 1;
    bool operator==(const Handling&) const = default;
};

// What a vehicle asks of the interface at one step. An absent key is an empty optional or false.
struct DriveDef {
    std::optional<double> speed, decell;
    bool shoots = false;
    std::optional<std::string> arrow;
    std::optional<double> reload_time, shoot_y;
    bool shoots2 = false;
    std::optional<std::string> arrow2;
    std::optional<double> reload_time2, shoot_y2;
    bool infinite_arrow = false;
    std::optional<Frames> moving_anim, stand_anim;
    std::optional<double> animation_speed;
    std::optional<std::string> jump_type;
    std::optional<Frames> jump_anim, shoot_anim, shoot_anim2;
    std::optional<std::string> driving_sound;
    std::optional<double> sound_duration;
    std::optional<Handling> handling;
    bool brakes = false;
    std::optional<std::string> braking_effect;
    bool boost = false;
    std::optional<double> boost_duration;
    std::optional<std::string> boost_effect;
    std::optional<std::string> destroy_node, place_node;
    bool place_trigger = false;
    std::optional<std::string> death_node;
    bool is_watercraft = false;
    std::optional<double> gravity;
    bool fly = false;
    std::optional<std::string> fly_mode;
    bool fixed = false;
    bool operator==(const DriveDef&) const = default;
};

// The interface's own bookkeeping on a vehicle; nothing of it is saved.
struct DriveState {
    double speed = 0;  // signed, along the facing
    double reload = 0, reload2 = 0;
    double boost_left = 0, boost_cooldown = 0;
    double sound_timer = 0;
    bool moving = false;
    std::optional<engine::IVec3> last_cell;  // for trails
    std::string anim;                        // "move", "stand", "jump", "shoot"
};

class VehicleBase : public engine::Entity {
public:
    engine::ObjectRef driver;
    bool nitro = false;
    // False while the engine-start sound plays: no driving sound then.
    bool sound_ready = true;
    DriveState drive;

    // "driver" (the driver's name, nothing when free), "nitro", "sound_ready".
    engine::Value field(std::string_view name) const override;
    // Writing nothing to "driver" lets the driver go (he boarded something else).
    bool set_field(std::string_view name, engine::Value value) override;
};

class ProjectileBase : public engine::Entity {
public:
    engine::ObjectRef launcher;
    engine::ObjectRef vehicle;
};

using MoveFn = std::function<void()>;

// The functions the interface adds to the vehicle table. Tests may replace them to watch calls.
struct DrivingInterface {
    // An item "<entity>_spawner" that places the entity; `on_water` places it onto liquids.
    std::function<void(const std::string& entity, const std::string& description, const std::string& image,
                       bool on_water)>
        register_spawner;
    // Seats `player` as driver at `seat` (tenths of a node); `eye` is his first-person eye offset,
    // also his third-person one when `eye_third` is set. False when either is gone.
    std::function<bool(VehicleBase& v, engine::ObjectRef player, engine::Vec3 seat, bool eye_third,
                       engine::Vec3 eye)>
        object_attach;
    // Unseats `player`, putting him down at the vehicle's position plus `offset` (nodes).
    std::function<void(VehicleBase& v, engine::ObjectRef player, engine::Vec3 offset)> object_detach;
    // One driving step; true when the vehicle moved.
    std::function<bool(VehicleBase& v, double dtime, const DriveDef& def, const MoveFn& moving,
                       const MoveFn& standing)>
        on_step;
    // Aiming and firing of a vehicle that does not move.
    std::function<void(VehicleBase& v, double dtime, const DriveDef& def)> object_drive;
    // One gliding step: `speed` forward while up is held, horizontal speed times `decell` per
    // tenth of a second otherwise, `fall` tenths of a node per tenth of a second downwards (so
    // -0.2 sinks 2 nodes a second). On the ground the driver is put down and the glider goes.
    // The animations are "x,y" frame texts; "" leaves the animation alone.
    std::function<void(VehicleBase& v, double dtime, double speed, double decell, double fall,
                       const std::string& moving_anim, const std::string& stand_anim)>
        object_glide;
    // Damage, and at 0 health: everybody unseated, the spawner given back (or dropped), removed.
    std::function<bool(VehicleBase& v, engine::ObjectRef puncher, double time_from_last_punch,
                       const engine::ToolCapabilities& caps, std::optional<engine::Vec3> dir, int damage)>
        on_punch;

    // Set by the package: whether a player keeps the spawner he places (creative play). Empty:
    // nobody does.
    std::function<bool(const std::string& player)> keeps_items;
};

// Fills every function of `api` (the loader reads the interface from the package directory).
void load_driving_interface(engine::Game& game, DrivingInterface& api);

// The package's translation function. Headless there is no language: texts are kept as given.
using Translator = std::function<std::string(const std::string&)>;
Translator load_translator(engine::Game& game, const std::string& package);

// Tuning the interface uses; tests read them.
inline constexpr double kAcceleration = 6;      // nodes/s^2 at handling 1
inline constexpr double kProjectileSpeed = 20;  // nodes/s
inline constexpr double kDefaultShootY = 1.5;
inline constexpr double kBoostFactor = 1.5;
inline constexpr double kGravity = 9.81;

}  // namespace vehicles_api
