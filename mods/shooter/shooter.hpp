#pragma once
// The firearm package `shooter`: magazine guns firing hit-scan rounds, a crossbow with coloured
// arrows, a flare gun, a grappling hook and gun, grenades, a rocket gun, a mountable turret and
// the package's own light blast.
//
// Reached with game.table<shooter::Shooter>("shooter").
//
// Settings are package-wide: defaults, then single-player values, then "shooter.conf" in the
// package directory, then "shooter.conf" in the world directory. A configuration file is data
// only: one `NAME = literal` per line (true/false, a number, a "text", {x = .., y = .., z = ..},
// or {"text", ...} for SHOOTER_ENTITIES); empty lines and lines starting with "--" or "#" are
// comments; any other line, an unknown name or a literal of the wrong kind is skipped with a
// log line.
//
// A magazine is the tool's wear: 65535 is empty, a reload sets 1, each use adds the wear per
// shot; from the wear limit on the next use reloads. Launched things (arrows, flares, hooks,
// grenades, rockets, turret shells) save "expired" as static data and remove themselves when
// they come back, so none survives its area unloading.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/entity.hpp"
#include "engine/game.hpp"
#include "engine/item.hpp"
#include "engine/object.hpp"
#include "engine/pointed.hpp"
#include "engine/registry.hpp"
#include "engine/vec.hpp"

namespace engine {
class Actor;
}

namespace shooter {

inline constexpr const char* kPackage = "shooter";
inline constexpr const char* kConfFile = "shooter.conf";
inline constexpr const char* kAmmo = "shooter:ammo";
inline constexpr const char* kExpired = "expired";
// The explosives package's light marker, left at a blast's centre.
inline constexpr const char* kMarker = "tnt:boom";
// The player's hit box around the hit centre.
inline constexpr engine::Box kPlayerBox{-0.25, -1.0, -0.25, 0.25, 0.8, 0.25};

// What a shot does (`spec`).
struct ShotSpec {
    double range = 0;  // nodes a round may travel
    double step = 0;   // nodes per advance, and the reach of each test
    engine::ToolCapabilities tool_caps;
    // Group name -> the least rating a node needs in it to be broken, in the order given.
    std::vector<std::pair<std::string, int>> groups;
    std::string sound;
    std::string particle;
    std::string name;  // the firing player, set at each use
};

struct WeaponDef {
    std::string description;
    std::string inventory_image;
    int rounds = 1;  // magazine size (wear arithmetic)
    int shots = 1;   // above 1: a burst
    ShotSpec spec;
};

// One entry of the target cache.
struct Target {
    std::string name;  // player name or entity kind
    engine::ObjectRef object;
    engine::Vec3 pos;
    engine::Box collisionbox;
    engine::Vec3 offset;
};

// A round in flight.
struct Round {
    std::string name;  // the shooter
    engine::Vec3 pos;
    engine::Vec3 ray;  // unit look direction at firing
    double dist = 0;
    ShotSpec def;
};

struct Ray {
    engine::Vec3 pos, dir;
};
struct Plane {
    engine::Vec3 pos, normal;
};

// The package-wide variables (names as the configuration files write them).
struct Config {
    bool SHOOTER_ADMIN_WEAPONS = false;
    bool SHOOTER_ENABLE_BLASTING = false;
    bool SHOOTER_ENABLE_CROSSBOW = true;
    bool SHOOTER_ENABLE_GUNS = true;
    bool SHOOTER_ENABLE_FLARES = true;
    bool SHOOTER_ENABLE_HOOK = true;
    bool SHOOTER_ENABLE_GRENADES = true;
    bool SHOOTER_ENABLE_ROCKETS = true;
    bool SHOOTER_ENABLE_TURRETS = true;
    bool SHOOTER_ENABLE_CRAFTING = true;
    bool SHOOTER_ENABLE_PARTICLE_FX = true;
    bool SHOOTER_ENABLE_PROTECTION = false;
    std::string SHOOTER_EXPLOSION_TEXTURE = "shooter_hit.png";
    bool SHOOTER_ALLOW_NODES = true;
    bool SHOOTER_ALLOW_ENTITIES = false;
    bool SHOOTER_ALLOW_PLAYERS = true;
    double SHOOTER_OBJECT_RELOAD_TIME = 1;
    double SHOOTER_OBJECT_UPDATE_TIME = 0.25;
    double SHOOTER_ROUNDS_UPDATE_TIME = 0.4;
    engine::Vec3 SHOOTER_PLAYER_OFFSET{0, 1, 0};
    engine::Vec3 SHOOTER_ENTITY_OFFSET{0, 0, 0};
    std::vector<std::string> SHOOTER_ENTITIES;

    // The single-player values over the defaults.
    void apply_singleplayer();
    // Reads assignments from a configuration text; returns how many were taken. Bad lines are
    // skipped with a log line naming `source` and the line number.
    int parse(engine::Game& game, std::string_view text, const std::string& source);
};

class Shooter : public engine::PackageTable {
public:
    explicit Shooter(engine::Game& game);
    engine::Game& game;
    Config config;

    // Set when the crossbow loads (after the configuration files, which cannot change them).
    int SHOOTER_CROSSBOW_USES = 50;
    engine::ToolCapabilities SHOOTER_ARROW_TOOL_CAPS;
    double SHOOTER_ARROW_LIFETIME = 180;

    double time = 0;  // the package clock, advanced by the round step
    std::vector<Target> objects;
    std::vector<Round> rounds;
    // Player -> clock time before which the next shot is refused; nothing: cleared (admin fire).
    std::map<std::string, std::optional<double>> shots;
    double update_time = 0, reload_time = 0;
    double rounds_time = 0;  // clock time of the last advance of the rounds
    std::map<std::string, WeaponDef> registered_weapons;
    std::vector<std::string> allowed_entities;  // built once after the configuration files
    // Arrow colours (the dye package's base colours when present).
    std::vector<std::string> colors;

    // Wall-clock time in whole seconds (blast patterns, flare lights); tests replace it.
    std::function<int64_t()> clock;

    // --- core
    void register_weapon(const std::string& name, WeaponDef def);
    // One shot of `spec` by the player `user`.
    void fire_weapon(engine::Actor& user, const engine::PointedThing& pointed, ShotSpec spec);
    // One test of a round; true when it ended on a target or a node.
    bool process_round(Round& round);
    // The round step: clock, advances, and the restart after 100000 s.
    void round_step(double dtime);
    std::optional<engine::Vec3> get_intersect_pos(const Ray& ray, const Plane& plane,
                                                  const engine::Box& collisionbox) const;
    void punch_node(engine::Vec3 pos, const ShotSpec& spec);
    bool is_valid_object(const engine::ObjectRef& object) const;
    // A texture that is nothing becomes SHOOTER_EXPLOSION_TEXTURE.
    void spawn_particles(engine::Vec3 pos, std::optional<std::string> texture = std::nullopt);
    void play_node_sound(const std::string& node, engine::Vec3 pos);
    void load_objects();
    void update_objects();
    // The admin fire look (multi-player with SHOOTER_ADMIN_WEAPONS); registered as a global step.
    void admin_step(double dtime);

    // --- blast: without a valid user nothing happens.
    void blast(engine::Vec3 pos, int radius, double fleshy, double distance, engine::ObjectRef user);

    // --- shared by the launched weapons
    // The setting "creative_mode", read at each use.
    bool creative() const;
    // "shooter_<overlay>.png^wool_<color>.png^shooter_<overlay>.png^[makealpha:255,126,126".
    static std::string get_texture(const std::string& overlay, const std::string& color);
    // p1 + d * (|p2 - p1| - offset).
    static engine::Vec3 get_target_pos(engine::Vec3 p1, engine::Vec3 p2, engine::Vec3 dir, double offset);
    // 90 - floor(atan(d.y) * 360 / pi), clamped to 1..180.
    static int arrow_frame(engine::Vec3 dir);
    void play(const std::string& sound, engine::ObjectRef at, double gain = 1.0);
    void play_at(const std::string& sound, engine::Vec3 pos, double gain = 1.0);
    // The grappling hook's shared launch; false (nothing thrown) when the user has no object.
    bool throw_hook(const engine::ItemStack& hook, engine::Actor& user, double speed);
    // Starts a launched thing 1.5 above the user's feet, flying along the look direction at
    // `speed`, slowed by 3 times it horizontally, under `gravity`, facing the look yaw + pi.
    // Invalid when the user has no object or the entity could not be made.
    engine::ObjectRef launch(engine::Actor& user, const std::string& entity, double speed, double gravity);
    // The turret entity on the node at pos (duplicates there are removed); invalid when none.
    engine::ObjectRef get_turret_entity(engine::Vec3 pos);

    double admin_timer = 0;
    bool admin_firing = false;
};

// --- entities (public for tests)

// Shared by the launched things: the timer, the thrower and the "expired" rule.
class Launched : public engine::Entity {
public:
    engine::Game* game = nullptr;
    Shooter* sh = nullptr;
    double timer = 0;
    engine::ObjectRef player;
    void on_activate(const std::string& staticdata, double dtime_s) override;
    std::string get_staticdata() override { return kExpired; }
};

class ArrowEntity : public Launched {
public:
    std::string color = "white";
    double lifetime = 180;
    std::string state = "init";  // "init", "flight", "stuck", "dropped"
    engine::Vec3 node_pos;

    void stop(std::optional<engine::Vec3> pos = std::nullopt);
    void strike(engine::ObjectRef object);
    void on_activate(const std::string& staticdata, double dtime_s) override;
    void on_step(double dtime, const engine::MoveResult& moveresult) override;
    bool on_punch(engine::ObjectRef puncher, double time_from_last_punch, const engine::ToolCapabilities& caps,
                  std::optional<engine::Vec3> dir, int damage) override;
    engine::Value field(std::string_view name) const override;
};

class FlareEntity : public Launched {
public:
    void on_step(double dtime, const engine::MoveResult& moveresult) override;
};

class HookEntity : public Launched {
public:
    engine::ItemStack itemstack;
    void on_step(double dtime, const engine::MoveResult& moveresult) override;
};

// Grenades and rockets: blow up one node above where they enter a node.
class ProjectileEntity : public Launched {
public:
    int radius = 2;
    double fleshy = 25;
    double distance = 5;
    void on_step(double dtime, const engine::MoveResult& moveresult) override;
};

// The turret's shell: blows up where it enters a node.
class ShellEntity : public Launched {
public:
    void on_step(double dtime, const engine::MoveResult& moveresult) override;
};

class TurretEntity : public engine::Entity {
public:
    engine::Game* game = nullptr;
    Shooter* sh = nullptr;
    engine::Vec3 pos;
    double timer = 0;
    engine::ObjectRef player;  // the mounted player
    int pitch = 40;            // whole degrees 0..90, also the mesh frame shown
    double yaw = 0;
    bool firing = false;

    void fire();
    void on_activate(const std::string& staticdata, double dtime_s) override;
    void on_step(double dtime, const engine::MoveResult& moveresult) override;
    void on_rightclick(engine::ObjectRef clicker) override;
};

}  // namespace shooter
