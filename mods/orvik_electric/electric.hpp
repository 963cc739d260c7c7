#pragma once
// The shock and lightning library `orvik_electric`: electric shocks (`hit`), the beam a user would
// fire (`dir`, `getobjects`) and the two ways of drawing it over what it met (`lightning1`, a
// crackling beam; `lightning2`, a lightning bolt), with three short-lived nodes.
//
// Other packages reach the table with game.table<orvik_electric::OrvikElectric>("orvik_electric");
// null when the package is absent. The calls chain:
//     auto beam = e->dir(user, pointed);       // start and aim, or nothing
//     auto ray = e->getobjects(beam);          // what the ray met, or nothing
//     e->lightning1(ray);                      // does nothing for nothing
//
// Shocks and bolts spare objects of team "nuke". The blast of "orvik_nitroglycerine" is used only
// while that package is present. The library keeps no state: zaps are deferred calls that look at
// their object again when they run, and the nodes end by their own timers. Nodes are written only
// where the node is buildable-to (protected or not).
#include <optional>
#include <vector>

#include "engine/actor.hpp"
#include "engine/game.hpp"
#include "engine/object.hpp"
#include "engine/pointed.hpp"
#include "engine/vec.hpp"

namespace orvik {
class Orvik;
}

namespace orvik_electric {

inline constexpr const char* kPackage = "orvik_electric";
inline constexpr const char* kBlastPackage = "orvik_nitroglycerine";
inline constexpr const char* kClump = "orvik_electric:lightning_clump";
inline constexpr const char* kLightning = "orvik_electric:lightning";
inline constexpr const char* kChock = "orvik_electric:chock";
inline constexpr const char* kSound = "orvik_electric";
inline constexpr const char* kLightningSound = "orvik_electric_lightning";
inline constexpr const char* kSparkTexture = "orvik_electric_vol.png";
// The team that shocks and clumps spare.
inline constexpr const char* kImmuneTeam = "nuke";

// Node timers, seconds.
inline constexpr double kClumpTime = 1;
inline constexpr double kLightningTime = 0.3;
inline constexpr double kChockTime = 0.1;
// Seconds between zaps, before each later zap's own delay of 0.1 to 0.5.
inline constexpr double kZapSpacing = 0.3;
// How far a user's beam reaches when it points at nothing.
inline constexpr double kReach = 30;
// Damage of a lightning bolt, before its shock.
inline constexpr double kBoltDamage = 15;

// A beam's start (the user's eyes) and aim.
struct Beam {
    engine::Vec3 start;
    engine::Vec3 aim;
};

// What a ray met: the objects, in the order of the points (an object is listed once for every
// point that rounds to its node), the free points from the start, and the first point whose node
// stopped it.
struct Ray {
    std::vector<engine::ObjectRef> objects;
    std::vector<engine::Vec3> points;
    std::optional<engine::Vec3> block;
};

class OrvikElectric : public engine::PackageTable {
public:
    explicit OrvikElectric(engine::Game& game);
    engine::Game& game;

    // Shocks the object with level + 1 zaps, 0.3 s apart plus 0.1 to 0.5 s each after the first,
    // each of 1 to maxdmg damage, until their damage adds up to its health (for a bot, plus twice
    // its maximum health). Nothing for a gone object or one of team "nuke". Returns false when
    // the health ran out before every zap was scheduled, nothing otherwise.
    std::optional<bool> hit(engine::ObjectRef obj, int level = 2, int maxdmg = 2);

    // Start and aim of the beam the user fires at what it points at; a bot's player proxy fires
    // from the bot. Nothing when the user's eyes are inside a walkable node, the pointed object
    // has gone, or there is no user.
    std::optional<Beam> dir(engine::Actor* user, const engine::PointedThing& pointed);

    // The ray from start towards the point 1 above aim, in whole steps up to their distance.
    // Nothing when a position is missing or not a finite number.
    std::optional<Ray> getobjects(const std::optional<engine::Vec3>& start,
                                  const std::optional<engine::Vec3>& aim);
    std::optional<Ray> getobjects(const std::optional<Beam>& beam);

    // The crackling beam: the objects met get a clump and a shock of level 2 to 7, the free
    // points sparks and flashes; a ray that was stopped leaves a clump at its last free point.
    void lightning1(const std::optional<Ray>& ray);
    // The lightning bolt: the objects met (or, with none, those within 2 of the last free point)
    // fall wounded, take 15 damage and a shock; the free points become lightning; the blocking
    // point is blasted with radius 2.
    void lightning2(const std::optional<Ray>& ray);

    // The clump's timer: shocks up to three objects near it and may spread; true while it stays.
    bool clump_timer(engine::Vec3 pos);

    // Sets the node where the node there is buildable-to. The beam's clump on an object met goes
    // through this too: set over a sign or chest the object stands in, it would lose what that
    // node holds.
    bool put(engine::Vec3 pos, const char* node);

private:
    orvik::Orvik* framework() const;
    void zap(engine::ObjectRef obj, int damage);
    // Falling wounded, the bolt's damage and a shock.
    void strike(engine::ObjectRef obj);
    void sound(const char* name, engine::Vec3 pos, double distance, engine::ObjectRef obj = {});
    // The crackle heard at both ends of a beam or bolt.
    void ends_sound(const Ray& ray);
    // The blast of the blast library, when it is present.
    void blast(engine::Vec3 pos, double radius, bool blow_nodes);
};

}  // namespace orvik_electric
