/*
 * Opens or creates a world, steps it in a tight loop until the requested game time has passed or
 * the run is interrupted, and prints a summary. Each refusal before the loop returns 1 with a
 * message on err. The figures are gathered while the player is still joined and the game still
 * running; only then does the player leave and the game shut down.
 */
#include "app/voxelgame/run.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "app/voxelgame/app.hpp"
#include "engine/chat.hpp"
#include "engine/game.hpp"
#include "engine/map.hpp"
#include "engine/menu.hpp"
#include "engine/objects.hpp"
#include "engine/players.hpp"

namespace voxelgame {

namespace {

std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

}  // namespace

int run_world(const RunOptions& o, std::ostream& out, std::ostream& err, RunSummary* summary) {
    // Written as !(x > 0) so that NaN is refused too; infinity needs its own test, as the loop
    // would never reach its end.
    if (!(o.seconds > 0) || !std::isfinite(o.seconds)) {
        err << "voxelgame: --seconds must be a number above 0\n";
        return 1;
    }
    if (auto bad = engine::Menu::check_world_name(o.world)) {
        err << "voxelgame: " << *bad << "\n";
        return 1;
    }
    engine::Menu menu({.data_dir = o.data_dir, .seed = o.seed});
    for (auto& m : menu.take_messages()) err << "voxelgame: " << m << "\n";
    // Indexes from find_world are 1-based, and 0 means there is no such world.
    int index = menu.find_world(o.world);
    if (!index) {
        std::string why = menu.create_world(o.world, 1, o.seed);
        menu.take_messages();
        if (!why.empty()) {
            err << "voxelgame: " << why << "\n";
            return 1;
        }
        index = menu.find_world(o.world);
        out << "Created world \"" << o.world << "\".\n";
    }
    // Fetched after a possible creation, so that the list includes the new world and fits the
    // index.
    auto worlds = menu.get_worlds();
    if (index < 1 || size_t(index) > worlds.size()) {
        err << "voxelgame: world \"" << o.world << "\" is not in the world list\n";
        return 1;
    }
    std::string error;
    auto game = menu.open_world(worlds[size_t(index) - 1], &error, {.seed = o.seed});
    if (!game) {
        err << "voxelgame: " << error << "\n";
        return 1;
    }
    // Nobody is there to ask for a respawn.
    game->players().set_respawn_delay(kRespawnDelay);
    std::string player = game->players().singleplayer_name();
    if (!game->players().join(player).valid()) {
        err << "voxelgame: the player \"" << player << "\" could not join\n";
        return 1;
    }

    uint64_t single = 0;
    // Captures single by reference, so the listener is removed before this function returns.
    int listener = game->map().on_node_changed([&](engine::IVec3, engine::MapNode, engine::MapNode) { ++single; });
    out << "Running world \"" << o.world << "\" for " << fixed(o.seconds, 0) << " s of game time.\n";
    // Leaves the time spent on opening the world and joining out of the step figures.
    game->reset_step_timing();
    auto start = std::chrono::steady_clock::now();
    auto wall = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    double t0 = game->game_time();
    double end = t0 + o.seconds;
    double next_progress = t0 + o.progress_every;
    bool progress = o.seconds > 120 && o.progress_every > 0;
    // The tolerance of 1e-9 absorbs rounding in the summed steps; without it a tiny remainder
    // could cost one more step.
    while (game->game_time() < end - 1e-9 && !interrupted()) {
        // The last step is cut short so that the run ends at the requested time and not up to a
        // step later.
        game->step(std::min(engine::Game::kDefaultStep, end - game->game_time()));
        if (progress && game->game_time() >= next_progress - 1e-9) {
            out << "  " << fixed(game->game_time() - t0, 0) << " s of game time, " << fixed(wall(), 1)
                << " s wall time, " << game->objects().entities().size() << " objects, "
                << game->chat().lines_said() << " chat lines\n";
            out.flush();
            // Advances from the planned time, not the time reached, so the lines do not drift: a
            // 200 s run with progress_every 60 reports at about 60, 120 and 180 s.
            next_progress += o.progress_every;
        }
    }
    if (interrupted()) out << "Interrupted; saving.\n";

    RunSummary s;
    s.game_time = game->game_time() - t0;
    s.objects = game->objects().count_by_kind();
    s.stored_objects = game->objects().stored_count();
    s.chat_lines = game->chat().lines_said();
    s.nodes_changed = game->map().nodes_changed();
    s.single_changes = single;
    s.timing = game->step_timing();
    game->map().remove_listener(listener);
    game->players().leave(player);
    game->shutdown();
    // Taken after shutdown, so the wall time and the speed printed from it include closing the
    // world.
    s.wall_time = wall();

    int loaded = 0;
    for (auto& [kind, n] : s.objects) loaded += n;
    out << "World \"" << o.world << "\": " << fixed(s.game_time, 1) << " s of game time in " << fixed(s.wall_time, 2)
        << " s wall time (" << (s.wall_time > 0 ? fixed(s.game_time / s.wall_time, 1) : std::string("-"))
        << " x real time).\n";
    out << "Objects: " << loaded << " loaded, " << s.stored_objects << " stored away";
    for (auto it = s.objects.begin(); it != s.objects.end(); ++it)
        out << (it == s.objects.begin() ? ": " : ", ") << it->first << " " << it->second;
    out << ".\n";
    out << "Chat lines said: " << s.chat_lines << ".\n";
    out << "Nodes changed: " << s.single_changes << " one at a time; " << s.nodes_changed
        << " in all, map generation included.\n";
    // Where the steps' time went, the largest part first.
    const engine::StepTiming& t = s.timing;
    // Sorts part numbers rather than the times themselves, because the name and share of a part
    // are looked up by its number. Parts with equal times keep their numeric order.
    std::array<int, engine::StepTiming::kParts> parts{};
    for (int p = 0; p < engine::StepTiming::kParts; ++p) parts[size_t(p)] = p;
    std::stable_sort(parts.begin(), parts.end(), [&](int a, int b) { return t.seconds[size_t(a)] > t.seconds[size_t(b)]; });
    out << "Step time: " << t.steps << " steps, worst " << fixed(t.worst_step * 1e3, 1) << " ms";
    for (int p : parts)
        out << (p == parts.front() ? ": " : ", ") << engine::StepTiming::name(engine::StepTiming::Part(p)) << " "
            << fixed(100 * t.share(engine::StepTiming::Part(p)), 1) << " %";
    out << ".\n";
    // Filled only on success; a refused run leaves the caller's summary untouched.
    if (summary) *summary = s;
    return 0;
}

}  // namespace voxelgame
