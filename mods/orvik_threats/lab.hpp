#pragma once
// The underground laboratory: its generator (rooms, short stairs, the spiral staircase and the
// hut on the surface) and the nodes that make it come alive (lights, lab tables, cover slabs,
// the deadlock plate, the toxic tank, the lab bottles).
//
// Reached through the threat pack's table: game.table<OrvikThreats>("orvik_threats")->lab.
//
// Every builder writes through one buffer over its own box: it never writes outside the box it
// is given, and cells not loaded cannot be written (they keep what generation gives). Node timers,
// metadata and the placed nodes' construct callbacks follow the write. Light tests of the
// generator read the light at noon, so a laboratory does not depend on the hour it is found.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/item.hpp"
#include "engine/object.hpp"
#include "engine/vec.hpp"

namespace orvik_threats {

struct OrvikThreats;

inline constexpr const char* kLabSpawner = "orvik_threats:lab_spawner";  // the hidden ore
inline constexpr const char* kLabTool = "orvik_threats:labspawner";      // the debugging tool
inline constexpr const char* kLabLight = "orvik_threats:lablight";
inline constexpr const char* kLabLight2 = "orvik_threats:lablight2";
inline constexpr const char* kLabTable = "orvik_threats:labtable";
inline constexpr const char* kLabTable2 = "orvik_threats:labtable2";  // cover slab
inline constexpr const char* kDeadlock = "orvik_threats:deadlock";
inline constexpr const char* kToxicTank = "orvik_threats:toxic_tank";
inline constexpr const char* kLabBottleContaining = "orvik_threats:labbottle_containing";
inline constexpr const char* kLabBottle = "orvik_threats:labbottle";
inline constexpr const char* kLabBrick = "default:silver_sandstone_brick";
inline constexpr const char* kLabDoor = "orvik:door_steel";
inline constexpr const char* kLabStep = "stairs:stair_steelblock";
// Facing of a camera mounted under the ceiling, and of a wall lamp.
inline constexpr int kCeilingParam2 = 21;
inline constexpr int kWallLampParam2 = 12;

struct Lab {
    Lab(engine::Game& game, OrvikThreats& t);
    engine::Game& game;
    OrvikThreats& t;

    // Ceiling camera kinds; a kind not registered in this game is never placed (it would be an
    // unknown node).
    std::vector<std::string> cam = {"orvik_threats:secam", "orvik_threats:secam2", "orvik_threat_eletric:secam"};
    // What a lab table may turn into, and carry on top; an entry not registered in this game
    // leaves the table bare.
    std::vector<std::string> furnishings1 = {
        "vessels:shelf", "orvik:chair", "orvik_threats:timed_bumb", "orvik_threats:timed_nitrobumb",
        "orvik_threat_eletric:timed_ebumb", "orvik_threats:landmine", kDeadlock,
        "orvik_massdestruction:nuclearbarrel"};
    std::vector<std::string> furnishings2 = {"vessels:steel_bottle", "vessels:glass_bottle", "vessels:drinking_glass",
                                             kToxicTank, kLabBottleContaining, kLabBottle};
    // 1 while the laboratory being built has not chosen the room of its staircase.
    std::optional<int> gen_stairs2;

    // Checks the place above pos and builds a laboratory around it; without force it first needs
    // a 1 in 100 roll.
    void spawning(engine::Vec3 pos, bool force = false);
    // One room with its lowest corner at origin; false when it was left out (a cell too bright or
    // protected).
    bool gen_room(engine::Vec3 origin, int bx, int by, int bz, int floors, int floor_number, int room_number);
    // The short stair from a lower floor up to the next; false when nothing was built.
    bool gen_stair(engine::Vec3 pos);
    // The spiral staircase up to the surface and the hut on top; false when nothing was built.
    bool gen_stair2(engine::Vec3 pos);
    // Adds one lab bot (teams "nuke" and "alien") at pos; invalid when no such kind exists.
    engine::ObjectRef spawn(engine::Vec3 pos);

    // --- node behaviours (the registered callbacks call these)
    void light_punched(engine::Vec3 pos, const std::string& puncher, bool lit);
    bool light_timer(engine::Vec3 pos, bool lit);
    void labtable_timer(engine::Vec3 pos);
    void cover_timer(engine::Vec3 pos);
    bool deadlock_timer(engine::Vec3 pos);
    void tank_placed(engine::Vec3 pos);
    bool tank_timer(engine::Vec3 pos);
    // The throw of a lab bottle or glass by a player: the item flies from the user's eyes.
    std::optional<engine::ItemStack> throw_item(engine::ItemStack stack, engine::Actor* user);

    // The light at a node as the generator reads it (noon); nothing when not loaded.
    std::optional<int> light_at(engine::Vec3 pos) const;

    // Builds are buffered: one over the whole laboratory, or one per stand-alone call.
    struct Build;

private:
    bool room(Build& b, engine::Vec3 origin, int bx, int by, int bz, int floors, int floor_number, int room_number);
    std::string pick_camera();
};

void register_lab_nodes(engine::Game& game, OrvikThreats& t, Lab& lab);

}  // namespace orvik_threats
