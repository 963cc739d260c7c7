#pragma once
// The Game owns the whole running world: registries, map, objects, time, packages and storage.
// Tests make one in memory, load the packages they need, step it and look.
//
// One server step (Game::step) runs, in this order:
//   1. deferred calls that are due (in due order, FIFO among equal times)
//   2. global steps (registration order)
//   3. entity steps (physics first, then the callback; in id order), player node damage
//   4. node timers
//   5. periodic node actions
//   6. liquids (falling nodes are entities and moved in 3)
//   7. the active area: blocks and entities near players loaded (new ground a chunk a step, see
//      Objects::update_active_area), far ones saved and unloaded
//   8. removals deferred during the step are carried out
// A step never advances game time by more than kMaxStep, however long the machine stalled.
// The engine times its own steps by part (StepTiming, Game::step_timing).
#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "engine/types.hpp"

namespace engine {

class Log;
class Settings;
class Random;
class ProcessorClock;
class Registry;
class Map;
class NodeActions;
class Scheduler;
class Packages;
class Storage;
class Objects;
class Players;
class Forms;
class Chat;
class Inventories;
class Effects;
class Crafting;
class Interact;
class Protection;
class Lighting;
class Liquids;
class Falling;
class Schematics;
class Mapgen;

// The engine version text packages read (the bot framework picks its collision box by it).
inline constexpr const char* kEngineVersion = "5.4.0";

// Base of every package's table (the C++ form of a package's global table).
class PackageTable {
public:
    virtual ~PackageTable() = default;
};

struct GameOptions {
    // Empty: an in-memory world (tests); nothing is written.
    std::filesystem::path world_dir{};
    // The game's root (holding mods/, builtin/, worlds/); package files are found under it.
    std::filesystem::path game_dir = default_game_dir();
    // Seeds the engine's random source (tests, a repeatable run) and is the map seed of a world
    // made new; nothing: fresh from the clock at every opening, never the map seed, so a session
    // does not replay an earlier one's draws (bots' generated names, for one).
    std::optional<uint64_t> seed{};
    // Settings file; empty: settings kept in memory only. Read at construction; written back at
    // shutdown when something changed.
    std::filesystem::path settings_file{};
    // Play is single-player; tests of multiplayer rules turn it off.
    bool singleplayer = true;
};

// Where server steps spend their wall-clock time, by engine part; always on. A part costs two clock
// reads each time it is entered. Work of one part done inside another (a chunk generated for an
// entity, light updated after a node action, a block saved as the active area moves) counts for
// the inner part only, so the parts add up to the time of the steps. Time outside Game::step is
// not counted.
struct StepTiming {
    enum Part {
        calls,         // deferred calls and global steps
        entities,      // entity physics and steps, player node damage
        node_timers,
        node_actions,  // periodic node actions
        liquids,
        mapgen,        // chunks generated, their generation callbacks included
        light,
        saving,        // blocks, objects and records written to the storage, world files
        other,         // the active area's bookkeeping, removals, and the rest
        kParts
    };
    static const char* name(Part part);  // "node actions", ...

    std::array<double, kParts> seconds{};
    double total = 0;       // seconds inside Game::step
    double last_step = 0;   // the latest step's seconds
    double worst_step = 0;
    uint64_t steps = 0;
    double share(Part part) const { return total > 0 ? seconds[part] / total : 0; }
};

// Counts the enclosing scope as `part` of the running step (nothing outside a step).
class TimedPart {
public:
    TimedPart(Game& game, StepTiming::Part part);
    ~TimedPart();
    TimedPart(const TimedPart&) = delete;
    TimedPart& operator=(const TimedPart&) = delete;

private:
    Game* game_;
    StepTiming::Part outer_;
};

class Game {
public:
    static constexpr double kDefaultStep = 0.09;
    static constexpr double kMaxStep = 0.5;

    // Opens the world when options.world_dir is set: reads "world.mt" or, for a world with no
    // saved data yet, creates it (name from the directory, seed from options.seed else random,
    // "mg_name" from the settings). The random source is seeded from options.seed, else afresh.
    // A world that cannot be opened (in use, a damaged database, a "world.mt" that is damaged,
    // unreadable, or missing or without a seed beside saved data) leaves the game in memory with
    // open_error() set: nothing of that world is read or overwritten.
    explicit Game(GameOptions options = {});
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    const GameOptions& options() const { return options_; }
    bool is_singleplayer() const { return options_.singleplayer; }
    // Why options.world_dir could not be opened; empty when it was (or none was asked for).
    const std::string& open_error() const { return open_error_; }

    Log& log() { return *log_; }
    Settings& settings() { return *settings_; }
    Random& random() { return *random_; }
    ProcessorClock& clock() { return *clock_; }
    Registry& registry() { return *registry_; }
    Map& map() { return *map_; }
    NodeActions& node_actions() { return *node_actions_; }
    Scheduler& scheduler() { return *scheduler_; }
    Packages& packages() { return *packages_; }
    Storage& storage() { return *storage_; }
    Objects& objects() { return *objects_; }
    Players& players() { return *players_; }
    Forms& forms() { return *forms_; }
    Chat& chat() { return *chat_; }
    Inventories& inventories() { return *inventories_; }
    Effects& effects() { return *effects_; }
    Crafting& crafting() { return *crafting_; }
    Interact& interact() { return *interact_; }
    Protection& protection() { return *protection_; }
    Lighting& lighting() { return *lighting_; }
    Liquids& liquids() { return *liquids_; }
    Falling& falling() { return *falling_; }
    Schematics& schematics() { return *schematics_; }
    Mapgen& mapgen() { return *mapgen_; }

    // One server step of dtime seconds, capped at kMaxStep (a negative or not-a-number dtime
    // counts as 0).
    void step(double dtime = kDefaultStep);
    // Steps of kDefaultStep (the last one shorter) until `seconds` of game time have passed.
    void run(double seconds, double step_length = kDefaultStep);
    // Seconds of game time since the world was made: kept with the world (saved with the time of
    // day) and carried on when it is opened again; in-memory games start at 0.
    double game_time() const { return game_time_; }
    uint64_t step_count() const { return step_count_; }
    double last_dtime() const { return last_dtime_; }
    // The steps' time by part since the game was made or the last reset.
    const StepTiming& step_timing() const { return timing_; }
    void reset_step_timing() { timing_ = {}; }

    // Time of day: 0..1, noon 0.5; kept with the world. Advances with game time; the setting "time_speed" (72 by
    // default) is how much faster than real time the day runs (72: a day lasts 20 minutes);
    // a value that is not a number, or negative, is refused with a log line and 72 used.
    double time_of_day() const { return time_of_day_; }
    void set_time_of_day(double t);

    // Package tables, by package name. Null when the package is absent or of another type.
    template <class T>
    T* table(const std::string& name) const {
        auto it = tables_.find(name);
        return it == tables_.end() ? nullptr : dynamic_cast<T*>(it->second.get());
    }
    void set_table(const std::string& name, std::shared_ptr<PackageTable> t) { tables_[name] = std::move(t); }

    // Saves everything that is loaded (map blocks, objects, players, package data).
    void save();
    // Saves and unloads everything; the Game may then be destroyed. Called by the destructor too.
    void shutdown();
    bool is_shut_down() const { return shut_down_; }

private:
    friend class TimedPart;
    using Clock = std::chrono::steady_clock;
    void open_world();
    double time_speed();
    // Books the time since the last switch to the part running, and runs `part` from now on.
    void switch_part(StepTiming::Part part);

    GameOptions options_;
    std::unique_ptr<Log> log_;
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<Random> random_;
    std::unique_ptr<ProcessorClock> clock_;
    std::unique_ptr<Registry> registry_;
    std::unique_ptr<Storage> storage_;
    std::unique_ptr<Map> map_;
    std::unique_ptr<NodeActions> node_actions_;
    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<Packages> packages_;
    std::unique_ptr<Objects> objects_;
    std::unique_ptr<Players> players_;
    std::unique_ptr<Forms> forms_;
    std::unique_ptr<Chat> chat_;
    std::unique_ptr<Inventories> inventories_;
    std::unique_ptr<Effects> effects_;
    std::unique_ptr<Crafting> crafting_;
    std::unique_ptr<Interact> interact_;
    std::unique_ptr<Protection> protection_;
    std::unique_ptr<Lighting> lighting_;
    std::unique_ptr<Liquids> liquids_;
    std::unique_ptr<Falling> falling_;
    std::unique_ptr<Schematics> schematics_;
    std::unique_ptr<Mapgen> mapgen_;
    std::unordered_map<std::string, std::shared_ptr<PackageTable>> tables_;

    double game_time_ = 0;
    double last_dtime_ = 0;
    double time_of_day_ = 0.25;
    uint64_t step_count_ = 0;
    bool shut_down_ = false;
    std::string open_error_;
    double time_speed_ = 72;
    uint64_t time_speed_revision_ = ~uint64_t(0);
    StepTiming timing_;
    bool stepping_ = false;
    StepTiming::Part part_ = StepTiming::other;
    Clock::time_point part_since_{};
};

}  // namespace engine
