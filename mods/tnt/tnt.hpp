#pragma once
// The explosives package `tnt`: the game's one full explosion (`boom`), the marker "tnt:boom" it
// leaves at its centre, the TNT block and its lit form, the gunpowder fuse and its lit form, the
// ignition of explosives (`burn`) and the registration of TNT kinds (`register_tnt`).
//
// Reached with game.table<tnt::Tnt>("tnt").
//
// Blast callback protocol, as the explosion calls it:
// - a node's NodeDef::on_blast(pos, intensity) runs once for each such node the sphere reaches,
//   after the blasted cube has been written back; intensity = R^2 / d^2 (d at least 1). The
//   node is left in place: removing it or dropping its contents is the callback's business. The
//   items it returns join the explosion's drops (loss chances applied).
// - an entity's Entity::on_blast(damage) decides whether it takes the damage and the knock-back
//   and adds its drops; nothing means both apply and no drops.
// Ignition uses the fire package's extra callbacks "on_ignite" and "on_burn" (fire/fire.hpp).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/item.hpp"
#include "engine/registry.hpp"
#include "engine/vec.hpp"

namespace tnt {

inline constexpr const char* kPackage = "tnt";
inline constexpr const char* kTnt = "tnt:tnt";
inline constexpr const char* kTntBurning = "tnt:tnt_burning";
inline constexpr const char* kGunpowder = "tnt:gunpowder";
inline constexpr const char* kGunpowderBurning = "tnt:gunpowder_burning";
inline constexpr const char* kBoom = "tnt:boom";
inline constexpr const char* kFlame = "fire:basic_flame";

// An explosion definition; the definition of a TNT kind is its kind's explosion definition.
struct BoomDef {
    // TNT kinds only: full or bare name (register_tnt rewrites it to the bare name), the block's
    // description and optional textures.
    std::string name;
    std::string description;
    struct Tiles {
        std::optional<std::string> top, bottom, side, burning;
    } tiles;

    int radius = 0;                       // whole, at least 1; required
    std::optional<double> damage_radius;  // required by boom; register_tnt sets 2 * radius
    bool ignore_protection = false;
    bool ignore_on_blast = false;
    bool disable_drops = false;
};

// What the explosion knows of a node kind (`cid_data`).
struct NodeFacts {
    std::string name;
    std::optional<engine::Drop> drops;  // nothing: the node itself
    std::optional<int> flammable;
    std::function<std::vector<engine::ItemStack>(engine::Vec3, double)> on_blast;
};

class Tnt : public engine::PackageTable {
public:
    explicit Tnt(engine::Game& game);
    engine::Game& game;

    // Settings, read once at load.
    bool enable_tnt = false;  // "enable_tnt"; unset: on in single-player
    int tnt_radius = 3;       // "tnt_radius"

    // Item name -> N: one drop in N of that item is lost.
    std::map<std::string, int> loss_prob{{"default:cobble", 3}, {"default:dirt", 4}};
    // By content id; filled once after load (build_cid_data), and again before a blast when
    // definitions changed since: a node registered later would else be blasted to air, a chest
    // with its contents.
    std::vector<std::optional<NodeFacts>> cid_data;
    uint64_t cid_revision = 0;

    // Wall-clock time in whole seconds, seeding each explosion's pattern (tests replace it).
    std::function<int64_t()> clock;

    // The full explosion at pos (need not be whole). A definition with a radius below 1 or no
    // damage radius is refused with a log line.
    void boom(engine::Vec3 pos, const BoomDef& def);
    // Ignites the node at pos; nodename, when given, saves reading the node.
    void burn(engine::Vec3 pos, std::optional<std::string> nodename = std::nullopt);
    // Registers a TNT kind: its block (when TNT is enabled) and its lit form "<name>_burning".
    void register_tnt(BoomDef def);
    // The kinds registered so far, by full name.
    std::map<std::string, BoomDef> kinds;

    // The halves of an explosion (public for tests).
    struct NodeHalf {
        std::map<std::string, engine::ItemStack> drops;
        int radius = 0;  // grown
    };
    NodeHalf tnt_explode(engine::Vec3 pos, int radius, bool ignore_protection, bool ignore_on_blast);
    void entity_physics(engine::Vec3 pos, double radius, std::map<std::string, engine::ItemStack>& drops);
    void add_drop(std::map<std::string, engine::ItemStack>& drops, const engine::ItemStack& item);
    engine::Vec3 calc_velocity(engine::Vec3 p1, engine::Vec3 p2, engine::Vec3 old, double power);
    void eject_drops(const std::map<std::string, engine::ItemStack>& drops, engine::Vec3 pos, int radius);
    engine::Vec3 rand_pos(engine::Vec3 center, int radius);
    void add_effects(engine::Vec3 pos, int radius, const std::map<std::string, engine::ItemStack>& drops);
    // R = floor(radius * count^(1/3)).
    static int grown_radius(int radius, int count);

    void build_cid_data();
};

}  // namespace tnt
