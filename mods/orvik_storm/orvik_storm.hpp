#pragma once
// The storm package `orvik_storm`: three hostile bot kinds of team "storm". The "storm" kind
// turns into a growing whirlwind while it fights and catches what is around it on invisible
// carriers that spiral in and throw their load high up; the two hail kinds carry a hail core, a
// weapon calling a hail shower over its user.
//
// Reached with game.table<orvik_storm::OrvikStorm>("orvik_storm"). Carriers and hailstones take
// their value from a hand-off field of the table (`tmp`, `new_`) in their activation and remove
// themselves when it is empty, so neither survives an unload.
#include <optional>
#include <string>

#include "engine/actor.hpp"
#include "engine/entity.hpp"
#include "engine/game.hpp"
#include "engine/object.hpp"
#include "engine/vec.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik_storm {

inline constexpr const char* kPackage = "orvik_storm";
inline constexpr const char* kTeam = "storm";
inline constexpr const char* kStormKind = "orvik_storm:storm";
inline constexpr const char* kHail1Kind = "orvik_storm:hail1";
inline constexpr const char* kHail2Kind = "orvik_storm:hail2";
inline constexpr const char* kCarrier = "orvik_storm:power";
inline constexpr const char* kHailstone = "orvik_storm:hail";
inline constexpr const char* kHailCore = "orvik_storm:hailcore";
inline constexpr const char* kHailCore2 = "orvik_storm:hailcore2";

// The storm bot's own fields (Bot::part<StormFields>(kPackage)); not saved.
struct StormFields {
    std::optional<double> power;  // the whirlwind's strength; unset while calm
    int punc = 0;                 // 1 for 0.5 s after each punch roll that succeeded
};

// The hand-off to a new carrier: the storm bot's object and the object to carry.
struct Catch {
    engine::ObjectRef ob1, ob2;
};

class OrvikStorm : public engine::PackageTable {
public:
    OrvikStorm(engine::Game& game, orvik::Orvik& orvik);
    engine::Game& game;
    orvik::Orvik& orvik;

    // The dropped item's lifetime ("item_entity_ttl"; 900 when not set).
    double time = 900;
    int hails = 0;  // showers running
    int max_hails = 20;
    // Hand-off fields, valid only inside the call that adds the entity.
    std::optional<Catch> tmp;
    std::optional<int> new_;  // hail type, 1 or 2

    static constexpr int kStones = 501;            // hailstones per shower
    static constexpr double kStoneDelay = 0.1;     // seconds between two of them
    static constexpr double kShowerTime = 50;      // the shower's count is lowered after this
    static constexpr double kStartPower = 5;
    static constexpr double kPowerStep = 0.1;
    static constexpr double kMaxPower = 16;
    static constexpr double kCalmArm = 2;
    static constexpr double kPuncTime = 0.5;

    // The storm kind's step callback: the whirlwind. Never uses the tick.
    bool whirlwind(orvik::Bot& bot, double dtime);
    // The storm kind's punch-roll callback: `punc` for 0.5 s.
    bool on_punching(orvik::Bot& bot, engine::ObjectRef target);
    // Puts obj on a new carrier circling the storm bot; false when no carrier could be added.
    bool catch_object(orvik::Bot& bot, engine::ObjectRef obj);
    // The hail cores' use action: a shower of `type` over the user. False when refused (the
    // limit is reached, or the user has no position).
    bool shower(engine::Actor* user, int type);
    // An object hurting another with a bare-hand punch (the framework's punch rules, for
    // punchers that are not bots): a dropped item is removed instead. True when something was
    // punched and the puncher still has health.
    bool punch(engine::ObjectRef by, engine::ObjectRef obj, double damage);
};

// The carrier "orvik_storm:power": orbits the storm bot, is thrown, then releases its load.
class Carrier : public engine::Entity {
public:
    explicit Carrier(OrvikStorm& storm) : storm_(storm) {}

    engine::ObjectRef ob;      // the storm bot
    engine::ObjectRef target;  // the carried object
    double d = 0;              // orbit radius
    double s = 0.1;
    double a = 0;              // orbit phase counter
    bool pus = false;          // thrown
    bool kill = false;         // the load is to be released at the next act
    double timer = 0;

    static constexpr double kActTime = 0.15;

    void on_activate(const std::string& staticdata, double dtime_s) override;
    void on_step(double dtime, const engine::MoveResult& moveresult) override;
    // One act (what a step does once 0.15 s have gathered).
    void act();
    engine::Value field(std::string_view name) const override;

private:
    void release();
    OrvikStorm& storm_;
};

// The hailstone "orvik_storm:hail": falls, and where it lands hurts what is near (type 2 also
// breaks a soft node below).
class Hailstone : public engine::Entity {
public:
    explicit Hailstone(OrvikStorm& storm) : storm_(storm) {}

    int hail = 1;
    double timer = 0;
    double fuse = 3;

    static constexpr double kActTime = 0.15;

    void on_activate(const std::string& staticdata, double dtime_s) override;
    void on_step(double dtime, const engine::MoveResult& moveresult) override;
    // Hurts what is near, breaks the node below for type 2, and removes itself.
    void land();
    engine::Value field(std::string_view name) const override;

private:
    OrvikStorm& storm_;
};

}  // namespace orvik_storm
