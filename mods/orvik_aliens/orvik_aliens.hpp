#pragma once
// The alien invasion package `orvik_aliens`: seven hostile bot kinds of team "alien", each with a
// colour tint kept across unloading, one of five weapons and ten rations; two projectiles, a
// short-lived laser node, a hardened steel block, and the event nodes (asteroid, UFO spawner,
// alien group spawner) turned by one periodic action into strikes, UFOs and groups of aliens.
//
// Other packages reach the table with game.table<orvik_aliens::OrvikAliens>("orvik_aliens"); null
// when the package is absent. The blast library "orvik_nitroglycerine" is optional: without it an
// asteroid acts as a UFO spawner and the freezing bullet only punches.
//
// Where this differs from a plain reading, on purpose:
// - the tint is saved so that it reads back as text ("#" before a tint that would read as a
//   number): read back as a number, a tint of digits would lose its leading zeros and change;
// - a bot using a weapon punches with its own object: with the first victim as the puncher,
//   every other victim would blame it, and the sword would hit its own wielder;
// - a strike's trail sets fire only on cells that are still buildable-to: a node set on the trail
//   meanwhile (a chest) would be lost with its items.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "engine/actor.hpp"
#include "engine/game.hpp"
#include "engine/item.hpp"
#include "engine/object.hpp"
#include "engine/pointed.hpp"
#include "engine/vec.hpp"

namespace orvik {
class Orvik;
class Bot;
}  // namespace orvik

namespace orvik_nitroglycerine {
class OrvikNitroglycerine;
}

namespace orvik_aliens {

inline constexpr const char* kPackage = "orvik_aliens";
inline constexpr const char* kBlastPackage = "orvik_nitroglycerine";
inline constexpr const char* kTeam = "alien";

// Items.
inline constexpr const char* kFood = "orvik_aliens:alien_food";
inline constexpr const char* kSword = "orvik_aliens:ozer_sword";
inline constexpr const char* kNrifle = "orvik_aliens:alien_nrifle";
inline constexpr const char* kRifle = "orvik_aliens:alien_rifle";
inline constexpr const char* kHomingRifle = "orvik_aliens:alien_homing_rifle";
inline constexpr const char* kVexcazer = "orvik_aliens:vexcazer";
// Nodes.
inline constexpr const char* kLazer = "orvik_aliens:lazer_node";
inline constexpr const char* kSteel = "orvik_aliens:wsteelblock";
inline constexpr const char* kUfoSpawner = "orvik_aliens:ufo_spawner";
inline constexpr const char* kAlienSpawner = "orvik_aliens:alien_spawner";
inline constexpr const char* kAsteroid = "orvik_aliens:asteroid";
// Projectiles.
inline constexpr const char* kBullet = "orvik_aliens:bullet";
inline constexpr const char* kBullet2 = "orvik_aliens:bullet2";
// Sounds.
inline constexpr const char* kSwordSound = "orveik_aliens_ozersword";
inline constexpr const char* kLazerSound = "orvik_aliens_lazer";
inline constexpr const char* kHomingSound = "orvik_aliens_homing";
inline constexpr const char* kVexcazerSound = "orvik_aliens_vexcazer_lazer";
inline constexpr const char* kNukeSound = "orvik_nitroglycerine_nuke";
inline constexpr const char* kUfoFile = "schematics/ufo.vxs";

// The kinds in registration order, with their weapons; the entity is "orvik_aliens:" and the kind.
struct AlienKind {
    const char* name;
    const char* weapon;
};
inline constexpr AlienKind kKinds[] = {{"alien1", kVexcazer}, {"alien2", kRifle},       {"alien3", kHomingRifle},
                                       {"alien4", kSword},    {"alien5", kRifle},       {"alien6", kHomingRifle},
                                       {"alien7", kNrifle}};

// Numbers of the weapons, projectiles and events.
inline constexpr double kBulletSpeed = 15;
inline constexpr double kBulletGrace = 0.15;  // a bullet hits nothing before this age
inline constexpr double kBulletLife = 2;
inline constexpr double kHomingLife = 8;
inline constexpr double kHitRadius = 1.5;
inline constexpr double kEventInterval = 2;
inline constexpr int kStrikeChance = 100;
inline constexpr int kUfoChance = 40;
inline constexpr int kStrikeSteps = 150;
inline constexpr double kStrikeStepDelay = 0.05;
inline constexpr int kMaxStrikeId = 900;

// An alien's own fields (bot.part<Fields>(kPackage)).
struct Fields {
    // Six upper-case hexadecimal digits and "55"; unset for a bot that never got one.
    std::optional<std::string> acolor;
};

class OrvikAliens : public engine::PackageTable {
public:
    explicit OrvikAliens(engine::Game& game);
    engine::Game& game;

    // Strike id -> 0 running, 1 trail blocked; removed when the strike ends or is cancelled.
    std::map<int, int> atra;
    // Hand-off fields: set by a weapon right before it adds a projectile, read in its activation.
    // The shooter (a bot's own object for a stand-in user; an invalid handle for a stand-in
    // without one); unset when no weapon is firing.
    std::optional<engine::ObjectRef> user;
    int type = 0;              // 1 plain bullet, 2 freezing bullet
    engine::ObjectRef target;  // the homing bullet's target

    // --- tint
    // Applies the bot's tint over the first texture of its object; nothing without a tint.
    void set_color(orvik::Bot& bot);
    // Draws a new tint, applies it, and seeds an asteroid 15 to 30 nodes above the bot.
    void gen_color(orvik::Bot& bot);
    // A tint: six digits drawn from "0123456789ABCDEF" and "55".
    std::string new_color();
    // Whether a text is a tint (six hexadecimal digits, either case, and "55").
    static bool is_tint(const std::string& text);

    // --- weapons (use actions; each leaves the item as it is)
    void ozer_sword(engine::Actor& user, const engine::PointedThing& pointed);
    void nrifle(engine::Actor& user);
    void rifle(engine::Actor& user);
    void homing_rifle(engine::Actor& user);
    void vexcazer(engine::Actor& user);
    // The object a weapon's punches and bullets come from: a player, or a stand-in's bot.
    static engine::ObjectRef shooter(engine::Actor& user);
    // The object shows as a target: a player or an entity with a `type` field.
    static bool is_target(engine::ObjectRef obj);

    // --- events
    // The periodic action on the three event nodes.
    void event(engine::Vec3 pos, const std::string& name);
    // An asteroid strike starting at pos (the roll already passed).
    void strike(engine::Vec3 pos);
    // A UFO at pos when the 30 nodes below are air; false when nothing was placed.
    bool ufo(engine::Vec3 pos);

    // Every draw of the package: a whole number from a to b. The game's random source by
    // default; tests may script it.
    std::function<int(int a, int b)> random;
    bool chance(int n) { return random(1, n) == 1; }

    orvik::Orvik* framework() const;
    orvik_nitroglycerine::OrvikNitroglycerine* blast() const;
};

// The kind's own fields of a bot.
Fields& fields(orvik::Bot& bot);

}  // namespace orvik_aliens
