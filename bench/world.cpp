// The game as played, busy: the creative world opened from the start screen with every package,
// its player joined, 90 bots (every registered bot kind in turn) and 30 creatures (every creature
// kind in turn) put on the ground within 20 nodes of the player, then 300 s of game time.
// Reported: game seconds per wall second ("speedup"), the worst and the 99th percentile step
// after the first 10 s (ms), and the share of the steps' time of each engine part after the first
// 10 s (%, from the engine's own step timing).
// A second world has the player walk (4 nodes a second, in a straight line) over new ground for
// 300 s, so that the map is made as it goes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/map.hpp"
#include "engine/mapgen.hpp"
#include "engine/objects.hpp"
#include "engine/registry.hpp"
#include "mods/orvik/orvik.hpp"
#include "platform/packages/mobs/mobs.hpp"
#include "played/played_world.hpp"

namespace {

using engine::StepTiming;
using engine::Vec3;

constexpr double kGameSeconds = 300;
constexpr double kSettling = 10;  // left out of the step figures
constexpr int kBots = 90, kCreatures = 30;
constexpr double kRadius = 20;

struct BusyWorld {
    played::PlayedWorld world{played::World::freeworld, 42};
    int bots = 0, creatures = 0;

    BusyWorld() {
        if (!world.ok()) return;
        engine::Game& game = world.game();
        std::vector<std::string> bot_kinds, creature_kinds;
        if (auto* o = game.table<orvik::Orvik>("orvik"))
            for (auto& [name, kind] : o->kinds) bot_kinds.push_back(name);
        if (auto* m = game.table<mobs::Mobs>(mobs::kPackage))
            for (auto& [name, def] : m->registered_mobs) creature_kinds.push_back(name);
        std::mt19937 rng(7);
        bots = place(bot_kinds, kBots, rng);
        creatures = place(creature_kinds, kCreatures, rng);
    }

    // `count` entities, the kinds in turn, each on a random ground column near the player.
    int place(const std::vector<std::string>& kinds, int count, std::mt19937& rng) {
        if (kinds.empty()) return 0;
        engine::Game& game = world.game();
        const Vec3 feet = world.player().get_pos();
        std::uniform_real_distribution<double> angle(0, 2 * M_PI), dist(2, kRadius);
        int placed = 0;
        for (int i = 0; i < count; ++i) {
            for (int attempt = 0; attempt < 50; ++attempt) {
                const double a = angle(rng), d = dist(rng);
                const double x = std::round(feet.x + d * std::cos(a)), z = std::round(feet.z + d * std::sin(a));
                const std::optional<double> y = ground(x, z, feet.y);
                if (!y) continue;
                placed += game.objects().add_entity({x, *y + 1.5, z}, kinds[size_t(i) % kinds.size()]).valid();
                break;
            }
        }
        return placed;
    }

    // The top of a walkable, not liquid column with two open nodes above it, near height `near`.
    std::optional<double> ground(double x, double z, double near) {
        engine::Game& game = world.game();
        auto def = [&](double h) { return game.registry().node(game.map().get_node({x, h, z}).name); };
        auto walkable = [&](double h) {
            const engine::NodeDef* d = def(h);
            return d && d->walkable;
        };
        auto open = [&](double h) {
            const engine::NodeDef* d = def(h);
            return d && !d->walkable && d->liquidtype == "none";
        };
        for (double h = std::floor(near) + 20; h >= std::floor(near) - 30; --h)
            if (walkable(h) && open(h + 1) && open(h + 2)) return h;
        return std::nullopt;
    }
};

// The step figures of a run: steps after the first kSettling seconds, the engine's timing of them.
struct Figures {
    double game_time = 0, wall_time = 0, worst = 0, p99 = 0;
    StepTiming timing;

    // Runs kGameSeconds of game time; `before_step` is called before each step.
    template <class Fn>
    void run(engine::Game& game, Fn&& before_step) {
        std::vector<double> steps;
        const double t0 = game.game_time(), end = t0 + kGameSeconds;
        const auto start = std::chrono::steady_clock::now();
        bool settled = false;
        while (game.game_time() < end - 1e-9) {
            before_step();
            game.step(std::min(engine::Game::kDefaultStep, end - game.game_time()));
            if (!settled && game.game_time() - t0 >= kSettling - 1e-9) {
                settled = true;
                game.reset_step_timing();
            } else if (settled) {
                steps.push_back(game.step_timing().last_step);
            }
        }
        wall_time += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        game_time += kGameSeconds;
        timing = game.step_timing();
        std::sort(steps.begin(), steps.end());
        worst = steps.empty() ? 0 : steps.back();
        p99 = steps.empty() ? 0 : steps[std::min(steps.size() - 1, size_t(std::ceil(0.99 * double(steps.size()))) - 1)];
    }

    void report(benchmark::State& state) const {
        state.counters["speedup"] = wall_time > 0 ? game_time / wall_time : 0;
        state.counters["worst_ms"] = worst * 1e3;
        state.counters["p99_ms"] = p99 * 1e3;
        for (int p = 0; p < StepTiming::kParts; ++p) {
            std::string name = StepTiming::name(StepTiming::Part(p));
            std::replace(name.begin(), name.end(), ' ', '_');
            state.counters["%" + name] = 100 * timing.share(StepTiming::Part(p));
        }
    }
};

void BM_BusyPlayedWorld(benchmark::State& state) {
    Figures f;
    int bots = 0, creatures = 0;
    size_t objects = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BusyWorld busy;
        if (!busy.world.ok()) {
            state.SkipWithError(busy.world.error().c_str());
            return;
        }
        engine::Game& game = busy.world.game();
        bots = busy.bots;
        creatures = busy.creatures;
        state.ResumeTiming();
        f.run(game, [] {});
        state.PauseTiming();
        objects = game.objects().entities().size();
        state.ResumeTiming();
    }
    f.report(state);
    state.counters["bots"] = bots;
    state.counters["creatures"] = creatures;
    state.counters["objects_at_end"] = double(objects);
}
BENCHMARK(BM_BusyPlayedWorld)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_WalkingPlayer(benchmark::State& state) {
    constexpr double kSpeed = 4;  // nodes a second
    Figures f;
    for (auto _ : state) {
        state.PauseTiming();
        played::PlayedWorld world{played::World::freeworld, 42};
        if (!world.ok()) {
            state.SkipWithError(world.error().c_str());
            return;
        }
        engine::Game& game = world.game();
        const Vec3 start = world.player().get_pos();
        const double t0 = game.game_time();
        state.ResumeTiming();
        // Set on the ground of each column it reaches, so that it neither falls nor climbs.
        f.run(game, [&] {
            const double x = start.x + kSpeed * (game.game_time() - t0);
            const double y = game.mapgen().get_ground_level(x, start.z) + 0.5;
            world.player().set_pos({x, y, start.z});
        });
    }
    f.report(state);
}
BENCHMARK(BM_WalkingPlayer)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
