#pragma once
// The vehicle package: things to ride and drive, their projectiles, the missile remote, the
// parachute and the wings, vehicle parts, recipes and decorative road nodes. The driving itself
// is the driving interface's (platform/packages/vehicles_api), whose functions this table holds.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/vec.hpp"
#include "platform/packages/vehicles_api/vehicles_api.hpp"

namespace vehicles {

inline constexpr const char* kPackage = "vehicles";

using vehicles_api::DriveDef;
using vehicles_api::Frames;
using vehicles_api::Handling;

// How a right-click seats players.
enum class Seating {
    Plain,       // plain seat, no start sound
    Engine,      // plain seat with the engine-start sound
    Passenger,   // driver and passenger seat, engine start
    Headlights,  // sneak-click toggles the lights, else as Engine
    Cycle,       // plain seat, ready to drive at once
};

enum class MoveCallback { None, Dust, Siren, Suit, Plane };

struct Dust {
    int amount = 0;
    double minexp = 0, maxexp = 0, minsize = 0, maxsize = 0;
};

// One vehicle kind, as registered.
struct VehicleDef {
    std::string name;         // "vehicles:tank"
    std::string description;  // spawner description, untranslated
    std::string mesh, texture, spawner_image;
    engine::Box collisionbox;
    int hp_max = 200;
    std::optional<double> stepheight;
    double velocity = 15;
    Seating seating = Seating::Plain;
    engine::Vec3 seat;
    bool seat_flag = false;
    engine::Vec3 seat_eye;
    engine::Vec3 passenger;  // Passenger seating only
    bool nitro = false;      // activation sets it
    DriveDef drive;
    MoveCallback callback = MoveCallback::None;
    Dust dust;                       // MoveCallback::Dust
    std::string lit_texture;         // Headlights
    bool on_water = false;           // fourth spawner argument
    std::optional<std::string> owner;        // "" on the tanks and the suit
    engine::Groups groups;                   // the turret's
    std::optional<double> animation_speed;   // aircraft
    bool gear_animations = false;            // gear 1..1, nogear 10..10
    double acceleration = -5;
};

// The 32 vehicles in registration order.
const std::vector<VehicleDef>& roster();
const VehicleDef* find_vehicle(const std::string& name);

// A vehicle in the world.
class Vehicle : public vehicles_api::VehicleBase {
public:
    Vehicle(engine::Game& game, const VehicleDef& def) : game(game), def(def) {}

    bool rider = false;
    bool lights = false;
    bool standing = false;
    bool anim = false;
    bool siren_ready = false;

    engine::Game& game;
    const VehicleDef& def;

    void on_activate(const std::string& staticdata, double dtime_s) override;
    void on_step(double dtime, const engine::MoveResult& moveresult) override;
    bool on_punch(engine::ObjectRef puncher, double time_from_last_punch, const engine::ToolCapabilities& caps,
                  std::optional<engine::Vec3> dir, int damage) override;
    void on_rightclick(engine::ObjectRef clicker) override;
    engine::Value field(std::string_view name) const override;
};

// The package table `vehicles`: the driving interface's functions, plus its own.
struct Vehicles : engine::PackageTable, vehicles_api::DrivingInterface {
    explicit Vehicles(engine::Game& game) : game(game) {}
    engine::Game& game;
    vehicles_api::Translator S;
    // A plain decorative node "vehicles:<name>" (cracky, facedir, stone sounds).
    std::function<void(const std::string& name, const std::string& description, const std::string& texture,
                       int light)>
        register_simplenode;
    // The text "vehicles_nodes" held after load.
    std::string nodes_setting;
};

// Entity and item names of the projectiles and tools.
inline constexpr const char* kMissile = "vehicles:missile";
inline constexpr const char* kMissile2 = "vehicles:missile_2";
inline constexpr const char* kBullet = "vehicles:bullet";
inline constexpr const char* kWater = "vehicles:water";
inline constexpr const char* kMissileItem = "vehicles:missile_2_item";
inline constexpr const char* kBulletItem = "vehicles:bullet_item";
inline constexpr const char* kRemote = "vehicles:rc";
inline constexpr const char* kParachute = "vehicles:parachute";
inline constexpr const char* kBackpack = "vehicles:backpack";
inline constexpr const char* kGlider = "vehicles:wing_glider";
inline constexpr const char* kWings = "vehicles:wings";

// The projectiles. `launcher` and `vehicle` come from the driving interface or the remote.
class Projectile : public vehicles_api::ProjectileBase {
public:
    enum class Kind { Missile, Missile2, Bullet, Water };
    Projectile(engine::Game& game, Kind kind) : game(game), kind(kind) {}
    engine::Game& game;
    Kind kind;
    double age = 0;
    bool started = false;

    void on_activate(const std::string& staticdata, double dtime_s) override;
    void on_step(double dtime, const engine::MoveResult& moveresult) override;
    void on_rightclick(engine::ObjectRef clicker) override;

private:
    // True when it hit something (and is gone).
    bool hit_test();
    void explode(engine::Vec3 pos);
};

class Parachute : public vehicles_api::VehicleBase {
public:
    explicit Parachute(engine::Game& game) : game(game) {}
    engine::Game& game;
    void on_step(double dtime, const engine::MoveResult& moveresult) override;
    void on_rightclick(engine::ObjectRef clicker) override;
};

class WingGlider : public vehicles_api::VehicleBase {
public:
    explicit WingGlider(engine::Game& game) : game(game) {}
    engine::Game& game;
    bool anim = false;
    void on_step(double dtime, const engine::MoveResult& moveresult) override;
    bool on_punch(engine::ObjectRef puncher, double time_from_last_punch, const engine::ToolCapabilities& caps,
                  std::optional<engine::Vec3> dir, int damage) override;
};

}  // namespace vehicles
