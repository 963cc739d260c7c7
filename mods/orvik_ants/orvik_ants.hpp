#pragma once
// The ants package `orvik_ants`: the tiny hostile bot kind "ant" that founds colonies. A colony is
// an ant base node ("orvik_ants:antbase") whose metadata holds its record ("color", "team",
// "count", "size", "s") and whose node timer hatches ants up to the colony's quota. Ants bite, dig
// soft blocks, carry loot home on an invisible carrier and feed it to the base; every ten units fed
// grow the hill of "orvik_ants:anthill" around the base by one node of radius.
//
// Reached with game.table<orvik_ants::OrvikAnts>("orvik_ants"). The carrier takes its ant and cargo
// from the hand-off fields `ant` and `carry` in its activation and removes itself when they are
// empty, so no carrier survives an unload.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/entity.hpp"
#include "engine/game.hpp"
#include "engine/object.hpp"
#include "engine/value.hpp"
#include "engine/vec.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik_ants {

inline constexpr const char* kPackage = "orvik_ants";
inline constexpr const char* kAnt = "orvik_ants:ant";
inline constexpr const char* kAntHill = "orvik_ants:anthill";
inline constexpr const char* kAntBase = "orvik_ants:antbase";
inline constexpr const char* kCarrier = "orvik_ants:antcarry";
// The key of the save and load hooks in the framework's savedata and loaddata maps.
inline constexpr const char* kHook = "task_build";
inline constexpr const char* kAntTexture = "orvik_ant.png";

// Where an ant walks: the node it means to dig there, or none for a plain walk.
struct DigWalk {
    std::optional<engine::Vec3> pos;
    std::string node;  // the node's name when it was chosen; dug only while it is still that node
};

// An ant's own fields (Bot::part<AntFields>(kPackage)).
struct AntFields {
    int orvik_ant = 0;  // 1 marks an ant
    std::string antcolor;
    int antsize = 0, antcount = 0;
    std::optional<DigWalk> antdig;  // absent while not walking for the colony
    engine::ObjectRef carry;        // its carrier while it carries something home
};

class OrvikAnts : public engine::PackageTable {
public:
    OrvikAnts(engine::Game& game, orvik::Orvik& orvik);
    engine::Game& game;
    orvik::Orvik& orvik;

    // The cap on live ants per colony: a colony stops hatching once more than this many live.
    int max = 20;
    // Hand-off fields, valid only inside the call that adds a carrier.
    engine::ObjectRef ant, carry;

    static constexpr double kTimer = 10;          // the base's hatching interval
    static constexpr double kFillDelay = 0.01;    // between two hill nodes
    static constexpr double kCarrierTick = 0.1;
    static constexpr int kGroundDepth = 9;        // nodes looked at below for ground
    static constexpr double kFoundingSpace = 20;  // no other ant this near a new colony
    static constexpr int kUnitsPerGrowth = 10;
    // Most cells of a hill's ball one step looks at; a fill that has more to look at before its
    // next due cell goes on at the next step.
    static constexpr int kHillVisitsPerStep = 1 << 15;

    // Gives the ant the tint of its base's "color", making a colour first when the base has none.
    void set_color(orvik::Bot& ant);
    // Writes a new random tint (six upper-case hex digits and "55") into the ant's base.
    void gen_color(orvik::Bot& ant);
    // Grows the hill around the ant's base to the base's "size".
    void gen_hill(orvik::Bot& ant);
    // The same for a base position. The n-th cell is filled n x kFillDelay after the call; each
    // cell is judged as its turn comes, so a big hill costs each step only the cells then due.
    void gen_hill(engine::Vec3 base);
    // The cells gen_hill would fill around base for radius r in the world as it is now, in order.
    std::vector<engine::Vec3> hill_cells(engine::Vec3 base, int r) const;

    // The kind's callbacks.
    bool spawn(orvik::Bot& ant);
    bool on_load(orvik::Bot& ant);
    bool on_step(orvik::Bot& ant, double dtime);
    bool click(orvik::Bot& ant, engine::ObjectRef clicker);
    bool death(orvik::Bot& ant, engine::ObjectRef puncher, engine::Vec3 pos);
    // The base's node timer; always true (runs again).
    bool base_timer(engine::Vec3 pos);

    // Parts of the step: one look for work (a loose item, else a node to dig; true when it found
    // some), and a delivery at home (rebuilds a lost base, else feeds what is within 2 of it).
    bool look_for_work(orvik::Bot& ant, AntFields& f);
    void deliver(orvik::Bot& ant, AntFields& f);

    // The save and load hooks.
    engine::TablePtr save_hook(orvik::Bot& bot);
    void load_hook(orvik::Bot& bot, const engine::Table& record);

    // The ant's fields; null for a bot that is not an ant.
    static AntFields* fields(orvik::Bot& bot);
    static const AntFields* fields(const orvik::Bot& bot);
    // The object is an ant (an ant bot, alive or not).
    static bool is_ant(engine::ObjectRef obj);
    bool is_base(engine::Vec3 pos) const;
    // Where a wild ant would found a colony below pos: just above the first walkable, solid node of
    // the nine below; nothing without ground.
    std::optional<engine::Vec3> ground_below(engine::Vec3 pos) const;
    // The node at pos may take a new base: known, replaceable and unprotected.
    bool may_build(engine::Vec3 pos) const;

private:
    struct HillFill;
    // Fills the cells of a growing hill that are due; comes again until the ball is done.
    void fill_hill(const std::shared_ptr<HillFill>& fill);
    void plain_walk(orvik::Bot& ant, engine::Vec3 base, int size);
    void set_path(orvik::Bot& ant, orvik::Path path);
    bool path_over(const orvik::Bot& ant) const;
    bool dig_walk(orvik::Bot& ant);
    // Each true when the tick ends.
    bool carry_phase(orvik::Bot& ant, AntFields& f);
    bool take_target(orvik::Bot& ant, AntFields& f);  // puts a weak target on a carrier home

    // The node may be dug by an ant of the base at home: unprotected, unowned, not holding items,
    // and not that base.
    bool diggable(engine::Vec3 pos, const std::optional<engine::Vec3>& home) const;
    void release(engine::ObjectRef carrier);
};

// The carrier "orvik_ants:antcarry": hangs half a node above its ant with the cargo attached.
class Carrier : public engine::Entity {
public:
    explicit Carrier(OrvikAnts& ants) : ants_(ants) {}

    double time = 0;
    std::string type;
    engine::ObjectRef carry;  // the carried object
    engine::ObjectRef ant;    // the carrying ant

    void on_activate(const std::string& staticdata, double dtime_s) override;
    void on_step(double dtime, const engine::MoveResult& moveresult) override;
    std::string get_staticdata() override { return ""; }
    engine::Value field(std::string_view name) const override;
    // One check of what it carries (every 0.1 s).
    void act();

private:
    OrvikAnts& ants_;
};

}  // namespace orvik_ants
