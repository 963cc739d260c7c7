// A battle: 50 bots of one team against 50 of another on generated ground, for 60 s of game time.
// Reported: game seconds per real second ("speedup"), and how the battle went. The argument is
// the bots per team: 0 gives the cost of the world alone (its node actions, light, liquids).
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "engine/registry.hpp"
#include "engine/storage.hpp"
#include "mods/orvik/orvik.hpp"

namespace {

using engine::Vec3;

constexpr double kGameSeconds = 60;

struct Battle {
    engine::Game game{engine::GameOptions{.seed = 7}};
    orvik::Orvik* o = nullptr;
    std::vector<engine::ObjectRef> bots;

    explicit Battle(int per_team) {
        game.storage().config().mg_name = "terrain";
        std::vector<std::string> names = {"default", "orvik"};
        if (game.packages().known("builtin")) names.insert(names.begin(), "builtin");
        game.packages().load(names);
        o = game.table<orvik::Orvik>("orvik");
        // Measured is the bots' own work: the limiter would shed some of a hundred.
        o->max_delay = 1e9;
        game.map().emerge_area({-48, -32, -48}, {47, 63, 47});
        for (int i = 0; i < 2 * per_team; ++i) {
            const bool red = i < per_team;
            const int k = i % per_team;
            // Two blocks of five by ten (for 50), six nodes apart: within sight of each other.
            const double x = (red ? -8.0 : 3.0) + k % 5, z = double(k / 5) - 5;
            const std::optional<double> y = top(x, z);
            if (!y) continue;
            engine::ObjectRef obj = game.objects().add_entity({x, *y + 1.5, z}, "orvik:bot");
            if (orvik::Bot* b = orvik::Orvik::is_bot(obj)) {
                b->team = red ? "red" : "blue";
                b->attack_chance = 2;
                bots.push_back(obj);
            }
        }
    }
    // The walkable top of a column with two open nodes above it.
    std::optional<double> top(double x, double z) {
        auto walkable = [&](double h) {
            const engine::NodeDef* d = game.registry().node(game.map().get_node({x, h, z}).name);
            return d && d->walkable;
        };
        for (double h = 60; h >= -30; --h)
            if (walkable(h) && !walkable(h + 1) && !walkable(h + 2)) return h;
        return std::nullopt;
    }
};

void BM_FightingTeams(benchmark::State& state) {
    double game_time = 0, real_time = 0;
    int alive = 0, fighting = 0, placed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Battle battle(int(state.range(0)));
        placed = int(battle.bots.size());
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        battle.game.run(kGameSeconds);
        real_time += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        game_time += kGameSeconds;
        state.PauseTiming();
        alive = fighting = 0;
        for (const engine::ObjectRef& obj : battle.bots)
            if (orvik::Bot* b = orvik::Orvik::is_bot(obj)) {
                ++alive;
                fighting += b->fight.valid() || b->fly.valid();
            }
        state.ResumeTiming();
    }
    state.counters["speedup"] = real_time > 0 ? game_time / real_time : 0;
    state.counters["placed"] = placed;
    state.counters["alive"] = alive;
    state.counters["in_a_fight"] = fighting;
}
BENCHMARK(BM_FightingTeams)->Arg(0)->Arg(50)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
