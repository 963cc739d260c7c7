#pragma once
// The threat pack `orvik_threats`: hostile bot kinds on the bot framework, their items, tools and
// nodes, and what the whole pack shares: poison, acid, thrown debris and the save hook that keeps
// the extra state of clones, block mimics and the stubborn monster.
//
// Other packages reach the table with game.table<orvik_threats::OrvikThreats>("orvik_threats")
// (null when the package is absent). Nothing in the table is saved.
#include <array>
#include <functional>
#include <set>
#include <utility>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/object.hpp"
#include "engine/value.hpp"
#include "engine/vec.hpp"

namespace orvik {
class Orvik;
class Bot;
}  // namespace orvik

namespace orvik_threats {

inline constexpr const char* kPackage = "orvik_threats";
inline constexpr const char* kBlastPackage = "orvik_nitroglycerine";
inline constexpr const char* kFirePackage = "fire";
// The entity mark of a poisoned entity (players are marked in tox_obs).
inline constexpr const char* kToxMark = "orvik_threats_tox";
// The sound the pack plays when one of its devices is switched on.
inline constexpr const char* kOnSound = "orvik_threats_on";
// The name of the save and load hooks in the framework's savedata and loaddata maps.
inline constexpr const char* kSaveHook = "clone";

// The laboratory generator's table; defined by the laboratory file.
struct Lab;

// A thrown item in flight: its dropped-item object and the thrower's name (a bot's `botname` or a
// player's name).
struct Debris {
    engine::ObjectRef ob;
    std::string n;
    // Not walked yet: global steps run before entity physics, so an item thrown level still
    // reads no vertical speed at its first walk and is not dropped for it.
    bool fresh = true;
};

// A bot's own fields of this package (bot.part<Fields>(kPackage)); only the save hook's groups
// outlive an unload.
struct Fields {
    std::optional<int> clone;  // a cockroach copy
    // Block mimics: the look of the material, whether it took one, and the material's item.
    std::string t1, t2, t3;
    std::optional<int> natural_monster;
    std::string consists;
    int cctime = 0;
    std::vector<std::string> textxs;
    int jtimer = 0;
    bool fight_before = false;
    // Stubborn monster.
    std::optional<std::vector<int>> body;
    std::optional<int> killed;
    int deadtimer = 10;
    double hurted = 0;
    bool dead1 = false, lay = false, nhead = false;
    // Once-only death effect, weak-hit shield record, countdowns.
    bool ex = false;
    std::optional<double> hp2;
    std::optional<std::pair<int, int>> ti;  // t, s
    std::optional<int> t;
    // Pull monster.
    struct Sink {
        engine::Vec3 ground;
        std::vector<engine::Vec3> pos;  // cells still to pass
        std::array<engine::Vec3, 4> cells;
    };
    std::optional<Sink> sleep;
    struct Pull {
        std::vector<engine::Vec3> pos;
        std::array<engine::Vec3, 4> cells;
        engine::ObjectRef target;
    };
    std::optional<Pull> pull_down;
    bool hide = false, abortsleep = false, domovefromslp = false;
    std::optional<std::vector<engine::Vec3>> movefromslp;
    std::optional<double> ohp;
    std::string tex;
    // Bronze terminator.
    engine::ObjectRef att;
    engine::Vec3 att_pos{}, att_a{};
    bool att_dropping = false;  // let go, about to land back at att_pos
    // Ninja, quantum monster, slime.
    bool finvist = false, epunched = false;
    std::optional<engine::Vec3> setslime;
};

struct OrvikThreats : engine::PackageTable {
    explicit OrvikThreats(engine::Game& game);
    engine::Game& game;

    // --- the table's fields
    std::map<std::string, engine::ObjectRef> c4;  // player name -> object carrying their C4 charge
    std::vector<Debris> debris;                    // thrown items that can still hit
    int n = 0;                                     // earthquake fissures running
    std::map<std::string, int> tox_obs;            // poisoned players -> 1
    std::shared_ptr<Lab> lab;                      // set by the laboratory file
    // Poisoned entities that keep no script fields (the mark stops the spread going in circles).
    std::set<uint32_t> tox_ents;

    // The tree eyes' spawn at a trunk node; set by the tree-eyes file. The core's own periodic
    // spawn action calls it (nothing while it is empty).
    std::function<void(engine::Vec3 pos)> eyes_spawn;

    // --- shared mechanics
    // Poisons the object (players, bots, other entities): a self-punch of 1 every 1 or 2 s that
    // spreads to visible objects within 4 and ends at death or with a 1 in 40 recovery. Objects of
    // team "nuke" never take poison. Nothing for a missing or gone object.
    void tox(engine::ObjectRef obj);
    // Acid: a self-punch of 1 every 1 to 4 s until the object dies or is gone.
    void acid(engine::ObjectRef obj);
    // Puts a thrown item into `debris`; call right after giving the item its speed.
    void throw_debris(engine::ObjectRef item, const std::string& thrower);
    // The debris global step: each moving item hurts the first creature or player it reaches.
    void debris_step();
    // True when the object is marked poisoned.
    bool poisoned(engine::ObjectRef obj) const;

    // --- the save and load hook "clone"
    engine::TablePtr save_hook(orvik::Bot& bot) const;
    void load_hook(orvik::Bot& bot, const engine::Table& record) const;

    // --- earthquake
    // One opened cell of a fissure column: the node it held and where.
    struct Cell {
        std::string name;
        engine::Vec3 pos;
    };
    // A fissure from start to end (level at the start's height); nothing when more than 20 run.
    void quake(engine::Vec3 start, engine::Vec3 end);
    // Opens the column below pos (the i-th along its line) and schedules its closing.
    void quaking(engine::Vec3 pos, int i, int group);
    // Closes a column: the cells that are buildable-to get their node back; deep columns crush.
    void close(const std::vector<Cell>& column, int group, int depth);

    // Every draw of the package: a whole number from a to b. The game's random source by default;
    // tests may script it.
    std::function<int(int a, int b)> random;
    bool chance(int n_) { return random(1, n_) == 1; }

    // The framework's table (present whenever this package loaded).
    orvik::Orvik& orvik() const;
};

}  // namespace orvik_threats
