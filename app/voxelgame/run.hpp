#pragma once
// A world run headless as fast as the machine allows, with one idle player so that the area
// around it lives, then a summary of what happened. The player, when killed, respawns by itself
// kRespawnDelay seconds later.
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>

#include "engine/game.hpp"

namespace voxelgame {

inline constexpr double kRespawnDelay = 5;

struct RunOptions {
    std::string world;                // a world name: opened when it exists, else created
    double seconds = 60;              // game time
    std::optional<uint64_t> seed;     // a new world's map seed and the run's random seed
    std::filesystem::path data_dir;   // empty: the user's data directory
    double progress_every = 60;       // game seconds between progress lines, on runs over 120 s
};

struct RunSummary {
    double game_time = 0;
    double wall_time = 0;
    std::map<std::string, int> objects;  // loaded entities by kind
    size_t stored_objects = 0;           // entities saved away from the active area
    size_t chat_lines = 0;
    uint64_t nodes_changed = 0;       // every write, map generation and bulk writes included
    uint64_t single_changes = 0;      // nodes set, swapped or removed one at a time during the run
    engine::StepTiming timing;        // the run's steps, by engine part
};

// Prints progress and the summary to `out`, refusals to `err`. 0 when the world ran; 1 when it
// could not be opened or made (a bad name, damaged, locked by another running game).
int run_world(const RunOptions& options, std::ostream& out, std::ostream& err, RunSummary* summary = nullptr);

}  // namespace voxelgame
