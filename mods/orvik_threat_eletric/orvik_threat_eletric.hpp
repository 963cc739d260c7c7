#pragma once
// The electric threats package `orvik_threat_eletric` (the word is spelt so in every registered
// name): three armoured bot kinds of team "nuke", the electric terminators, with their weapons (a
// stungun and two cores), the electric blast `explode`, a timed electric bomb (only with the blast
// library "orvik_nitroglycerine") and a lightning security camera.
//
// Other packages reach the table with
// game.table<orvik_threat_eletric::OrvikThreatEletric>("orvik_threat_eletric"); null when the
// package is absent. The shocks, rays and bolts are the electric library's ("orvik_electric").
//
// Nodes are only written where the node is buildable-to and not protected against anybody (the
// electric library's `put`), so neither a blast, a punch nor a teleport erases what protection
// keeps.
#include <functional>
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

namespace orvik_electric {
class OrvikElectric;
}

namespace orvik_threat_eletric {

inline constexpr const char* kPackage = "orvik_threat_eletric";
inline constexpr const char* kElectricPackage = "orvik_electric";
inline constexpr const char* kBlastPackage = "orvik_nitroglycerine";

// Items.
inline constexpr const char* kCore = "orvik_threat_eletric:core";
inline constexpr const char* kCore2 = "orvik_threat_eletric:core2";
inline constexpr const char* kStungun = "orvik_threat_eletric:stungun";
// Nodes.
inline constexpr const char* kTimedBomb = "orvik_threat_eletric:timed_ebumb";
inline constexpr const char* kCamOff = "orvik_threat_eletric:secam_off";
inline constexpr const char* kCam = "orvik_threat_eletric:secam";
// Kinds, in the order they are registered; the entity is the package name, ":" and the kind.
inline constexpr const char* kTerminator3 = "eletric_terminator3";
inline constexpr const char* kTerminator = "eletric_terminator";
inline constexpr const char* kTerminator2 = "eletric_terminator2";

// The team of the terminators: shocks spare it, and its punches are never struck back.
inline constexpr const char* kTeam = "nuke";
// Media of the threat pack and of the blast library, by name.
inline constexpr const char* kOnSound = "orvik_threats_on";
inline constexpr const char* kBlastSound = "orvik_nitroglycerine_nuke";
inline constexpr const char* kCamInfotext = "click to activate and secure";

// Blast radii.
inline constexpr double kCoreRadius = 20;
inline constexpr double kCore2Radius = 30;
inline constexpr double kBombRadius = 7;
inline constexpr double kBombBlastRadius = 3;  // the blast library's part of the bomb
// Seconds: the bomb's fuse, the delay of its blast, the camera's period.
inline constexpr double kFuse = 5;
inline constexpr double kBlastDelay = 0.1;
inline constexpr double kCamPeriod = 1;
inline constexpr double kCamRange = 15;
// Hits that take less than this off the armour record are undone.
inline constexpr double kWeakHit = 5;

// A terminator's own fields (bot.part<Fields>(kPackage)). Nothing is saved: `hp2` is taken again
// whenever the bot is loaded.
struct Fields {
    double hp2 = 0;    // the hit points a weak hit is undone to
    bool exx = false;  // its death was handled
};

class OrvikThreatEletric : public engine::PackageTable {
public:
    explicit OrvikThreatEletric(engine::Game& game);
    engine::Game& game;

    // The electric blast at pos: objects within 2 r are hurt by 8 r / d (d at least 1; dropped
    // items are aged to expire 10 s later instead), leave a lightning clump where they stand, then
    // are thrown straight away from pos at 8 r nodes per second (players through the blast
    // library's carrier, when that library is present: without it they could not be thrown at
    // all). Changes no other node. Nothing without a position, or with one or a radius that is not
    // finite (no number to hurt with). `spare` is passed over: a dying terminator in its own
    // blast, else the clump set on its body would shock, and so destroy, the loot it drops.
    void explode(std::optional<engine::Vec3> pos, double r, engine::ObjectRef spare = {});

    // --- the weapons' actions (their use actions return nothing: nothing is worn or used up)
    std::optional<engine::ItemStack> core_use(engine::Actor* user, const engine::PointedThing& pointed, bool bolt);
    // Takes one core from the stack and sets off the blast around the user; the stack left.
    std::optional<engine::ItemStack> core_place(engine::ItemStack stack, engine::Actor* user, double r);
    std::optional<engine::ItemStack> stungun_use(const engine::PointedThing& pointed);

    // --- the kinds' callbacks
    bool record(orvik::Bot& bot);  // spawn and on_load
    bool step(orvik::Bot& bot);
    bool punching(orvik::Bot& bot, engine::ObjectRef target);
    bool punched(orvik::Bot& bot, engine::ObjectRef puncher);
    bool death(orvik::Bot& bot, engine::Vec3 pos);

    // --- the timed bomb
    // Arms the bomb at pos once: "b" 1, a 5 s fuse and the switch-on sound. Nothing when armed
    // already or when the node there is no bomb.
    void arm(engine::Vec3 pos);
    // The bomb goes off: air at once, the electric and the ordinary blast 0.1 s later.
    void bomb_blast(engine::Vec3 pos);

    // --- the camera
    // A player's right-click on an inactive camera: it becomes active and spares that player's
    // team. False when refused (no player, position protected against the player, not a camera).
    bool activate(engine::Vec3 pos, engine::Actor* clicker);
    // The active camera's second: strikes the first target in sight. True: run again.
    bool cam_timer(engine::Vec3 pos);
    // Whether the camera spares or ignores the object (see cam_timer).
    bool cam_target(engine::Vec3 cam, engine::ObjectRef obj, const std::string& spared);

    // Draws of the package's own chances: a whole number from a to b. The game's random source by
    // default; tests may script it.
    std::function<int(int a, int b)> random;
    bool chance(int n) { return random(1, n) == 1; }

    orvik::Orvik* framework() const;
    orvik_electric::OrvikElectric* electric() const;
};

// The kind's own fields of a bot.
Fields& fields(orvik::Bot& bot);

}  // namespace orvik_threat_eletric
