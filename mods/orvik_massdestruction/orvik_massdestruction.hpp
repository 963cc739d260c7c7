#pragma once
// The mass destruction package `orvik_massdestruction`: two hostile bot kinds of team "nuke" (the
// uranium monster and the nuker), the walking bomb and the cluster bomblets, the uranium core,
// uranium liquid and uranium fire with their periodic actions, the uranium barrels, the timed nuke
// and the uranium blast `uran_explode`.
//
// Other packages reach the table with
// game.table<orvik_massdestruction::OrvikMassdestruction>("orvik_massdestruction") (null when the
// package is absent). What needs the electric library (the uranium monster, the core, uranium fire
// and the actions on uranium) is registered only when "orvik_electric" is loaded; without it the
// shocks are left out and uranium fire is never written, so the rest still runs.
// Nothing of the package is saved: bombs and bomblets start afresh after a reload, and the bots'
// own fields (UraniumFields, NukerFields) are rebuilt from their activation.
#include <optional>
#include <string>
#include <vector>

#include "engine/actor.hpp"
#include "engine/entity.hpp"
#include "engine/game.hpp"
#include "engine/item.hpp"
#include "engine/object.hpp"
#include "engine/pointed.hpp"
#include "engine/vec.hpp"

namespace orvik {
class Orvik;
class Bot;
}  // namespace orvik

namespace orvik_massdestruction {

inline constexpr const char* kPackage = "orvik_massdestruction";
inline constexpr const char* kElectricPackage = "orvik_electric";
inline constexpr const char* kBlastPackage = "orvik_nitroglycerine";

inline constexpr const char* kUraniumKind = "orvik_massdestruction:uranium";
inline constexpr const char* kNukerKind = "orvik_massdestruction:nuker";
inline constexpr const char* kNukeTeam = "nuke";

inline constexpr const char* kWalkingBombItem = "orvik_massdestruction:walking_bomb";
inline constexpr const char* kCore = "orvik_massdestruction:core";
inline constexpr const char* kBomblet = "orvik_massdestruction:bomb";      // cluster bomblet
inline constexpr const char* kWalkingBomb = "orvik_massdestruction:bomb2";  // walking bomb entity
inline constexpr const char* kSource = "orvik_massdestruction:source";
inline constexpr const char* kFlowing = "orvik_massdestruction:flowing";
inline constexpr const char* kFire = "orvik_massdestruction:fire";
inline constexpr const char* kBarrel = "orvik_massdestruction:nuclearbarrel";
inline constexpr const char* kBarrelEmpty = "orvik_massdestruction:nuclearbarrel_empty";
inline constexpr const char* kTimedNuke = "orvik_massdestruction:timed_nuke";

// The group marking uranium liquid.
inline constexpr const char* kUranGroup = "aileuran";
// The threat pack's sound for a device switched on.
inline constexpr const char* kOnSound = "orvik_threats_on";
inline constexpr const char* kFireSound = "fire_small";
// The nuke's metadata key: 1 once armed.
inline constexpr const char* kArmedKey = "b";

// Numbers of the devices and effects.
inline constexpr double kFireTime = 5;       // uranium fire's timer
inline constexpr double kNukeTime = 5;       // the timed nuke's countdown
inline constexpr double kChainDelay = 0.1;   // a device goes off this long after it was reached
inline constexpr double kDeviceRadius = 10;  // barrels, the timed nuke and the monster's death
inline constexpr double kCoreRadius = 4;
inline constexpr double kCoreReach = 30;     // the core aimed at nothing
inline constexpr double kCoreWear = 65535.0 / 10;
inline constexpr int kBomblets = 50;
inline constexpr int kNukerCountdown = 99;

// The uranium monster's own fields (bot.part<UraniumFields>(kPackage)); not saved.
struct UraniumFields {
    std::optional<double> hp2;  // last accepted health
    bool blowing = false;       // set by its own blast: the next punch is undone
    bool ex = false;            // its death has run
};

// The nuker's own fields (bot.part<NukerFields>(kPackage)); not saved.
struct NukerFields {
    std::optional<int> ti;   // countdown, from 99
    bool orvikbomb = false;  // it has burst
};

class OrvikMassdestruction : public engine::PackageTable {
public:
    OrvikMassdestruction(engine::Game& game, orvik::Orvik& orvik);
    engine::Game& game;
    orvik::Orvik& orvik;

    // The uranium blast at p with radius d: the blast (nodes to air, some to uranium fire), then a
    // shock for every object within 2 d except the causing bot b (when it is of team "nuke"), and
    // uranium fire at their places where the node there is registered, not walkable and not
    // protected. Nothing without a position or with one that is not finite.
    void uran_explode(std::optional<engine::Vec3> p, double d, orvik::Bot* b = nullptr);

    // --- devices
    // The timed nuke armed by a click, a signal or fire: once, a 5 s timer and the sound.
    void arm_nuke(engine::Vec3 pos);
    // A barrel or timed nuke going off: air at once, a uranium blast of radius 10 0.1 s later,
    // then a uranium source there.
    void detonate(engine::Vec3 pos);
    // The barrels' use actions; the stack after the use (unchanged when refused).
    engine::ItemStack use_full_barrel(engine::ItemStack stack, engine::Actor* user,
                                      const engine::PointedThing& pointed);
    engine::ItemStack use_empty_barrel(engine::ItemStack stack, engine::Actor* user,
                                       const engine::PointedThing& pointed);
    // The core's use action; nothing when it did not fire (the stack stays as it was).
    std::optional<engine::ItemStack> use_core(engine::ItemStack stack, engine::Actor* user,
                                              const engine::PointedThing& pointed);
    // The walking bomb thrown by its user; the stack with one taken.
    std::optional<engine::ItemStack> throw_bomb(engine::ItemStack stack, engine::Actor* user);

    // --- uranium fire and the actions on uranium
    bool fire_timer(engine::Vec3 pos);
    void fire_punched(engine::Actor* puncher);
    void contaminate(engine::Vec3 pos);
    void decay(engine::Vec3 pos);
    // The radiation action past its first draw.
    void radiate(engine::Vec3 pos);
    // The natural spawn of a walking bomb above a sand or snow node, past the action's draw.
    void spawn_walking_bomb(engine::Vec3 pos);

    // --- the kinds' callbacks
    bool uranium_spawn(orvik::Bot& bot);
    bool uranium_step(orvik::Bot& bot);
    bool uranium_punched(orvik::Bot& bot, engine::ObjectRef puncher);
    bool uranium_death(orvik::Bot& bot, engine::Vec3 pos);
    bool nuker_fighting(orvik::Bot& bot);
    bool nuker_death(orvik::Bot& bot, engine::Vec3 pos);

    // --- shared
    // A shock of the electric library (nothing without it).
    void shock(engine::ObjectRef obj, int level, int maxdmg);
    // Uranium fire at pos when the node there is registered and not walkable, (with spare_fire)
    // not uranium fire already, and (with check_protection) not protected. False when nothing was
    // written.
    bool burn(engine::Vec3 pos, bool check_protection, bool spare_fire = false);
    // A blast of the blast library.
    void blast(engine::Vec3 pos, double radius, std::vector<std::string> place, bool drops);
    // Whether uranium fire is registered (the electric library was present at load).
    bool has_fire() const;
    // An entity of this package's bombs (they never target, arm for or chase one another).
    static bool is_bomb(engine::ObjectRef obj);
};

// The cluster bomblet "orvik_massdestruction:bomb".
class Bomblet : public engine::Entity {
public:
    explicit Bomblet(OrvikMassdestruction& t) : t_(t) {}

    double time = 0;
    double time2 = 0;              // fuse
    double last_y = 0;             // vertical speed at the last check
    std::optional<int> expl;       // armed: goes off 1 in expl
    bool gone = false;

    static constexpr double kCheck = 0.1;
    static constexpr double kWait = 0.5;

    void on_activate(const std::string& staticdata, double dtime_s) override;
    void on_step(double dtime, const engine::MoveResult& moveresult) override;
    engine::Value field(std::string_view name) const override;
    // One check (what a step does every 0.1 s).
    void check();

private:
    OrvikMassdestruction& t_;
};

// The walking bomb "orvik_massdestruction:bomb2".
class WalkingBomb : public engine::Entity {
public:
    explicit WalkingBomb(OrvikMassdestruction& t) : t_(t) {}

    double time = 0;
    double hp = 10;
    engine::ObjectRef fight;
    bool exp = false;

    void on_activate(const std::string& staticdata, double dtime_s) override;
    void on_step(double dtime, const engine::MoveResult& moveresult) override;
    bool on_punch(engine::ObjectRef puncher, double time_from_last_punch, const engine::ToolCapabilities& caps,
                  std::optional<engine::Vec3> dir, int damage) override;
    engine::Value field(std::string_view name) const override;
    // The search of once a second.
    void search();
    void go_off();

private:
    bool sees(engine::ObjectRef obj) const;
    OrvikMassdestruction& t_;
};

}  // namespace orvik_massdestruction
