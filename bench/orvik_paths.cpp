// The bots' path planning: one planning by search over open ground at the default search radius,
// a planning that fails and tries every fallback, and the random far-spot picker; on generated
// terrain, a planning between points 30 apart, and 100 bots walking for 60 s of game time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "engine/registry.hpp"
#include "engine/storage.hpp"
#include "engine/vec.hpp"
#include "bench/orvik_flat.hpp"
#include "mods/orvik/orvik.hpp"

namespace {

using engine::Vec3;

// A flat world of dirt with the top at y = 0, 64 nodes across, and one plain bot on it.
struct Flat {
    engine::Game game{engine::GameOptions{.seed = 7}};
    orvik::Orvik* o = nullptr;
    orvik::Bot* bot = nullptr;

    Flat() {
        o = load_flat_world(game);
        bot = orvik::Orvik::is_bot(game.objects().add_entity({0, 1.7, 0}, "orvik:bot"));
    }
    // The budget is per second of game time; measured is the planning itself.
    void open_budget() {
        o->max_path_s = 0;
        o->max_path_delay = 0;
        bot->max_path_delay = 0;
    }
};

void BM_PlanAcrossOpenGround(benchmark::State& state) {
    Flat w;
    for (auto _ : state) {
        w.open_budget();
        Vec3 from(0, 1, 0), to(12, 1, 9);
        benchmark::DoNotOptimize(w.o->creatpath(*w.bot, from, to));
    }
}
BENCHMARK(BM_PlanAcrossOpenGround)->Unit(benchmark::kMicrosecond);

void BM_PlanUnreachableWithFallbacks(benchmark::State& state) {
    Flat w;
    // A pillar top nobody can reach without building.
    for (int y = 1; y <= 8; ++y) w.game.map().set_node({10, double(y), 10}, engine::Node{"default:stone"});
    for (auto _ : state) {
        w.open_budget();
        Vec3 from(0, 1, 0), to(10, 9, 10);
        benchmark::DoNotOptimize(w.o->creatpath(*w.bot, from, to));
    }
}
BENCHMARK(BM_PlanUnreachableWithFallbacks)->Unit(benchmark::kMicrosecond);

void BM_RandomFarSpot(benchmark::State& state) {
    Flat w;
    for (auto _ : state) {
        Vec3 centre(0, 1, 0);
        benchmark::DoNotOptimize(w.o->random_pos(centre));
    }
}
BENCHMARK(BM_RandomFarSpot)->Unit(benchmark::kMillisecond);

// The first map chunk of the "terrain" generator (nodes -32..47) with a seed that gives hills.
struct Terrain {
    static constexpr int kLo = -32, kHi = 47;
    engine::Game game{engine::GameOptions{.seed = 7}};
    orvik::Orvik* o = nullptr;

    Terrain() {
        game.storage().config().mg_name = "terrain";
        std::vector<std::string> names = {"default", "orvik"};
        if (game.packages().known("builtin")) names.insert(names.begin(), "builtin");
        game.packages().load(names);
        o = game.table<orvik::Orvik>("orvik");
        game.map().emerge_area({kLo, kLo, kLo}, {kHi, kHi, kHi});
        game.set_time_of_day(0.5);
    }
    // The standing cell over a column's dry ground; nothing under water, trees or out of the chunk.
    std::optional<Vec3> cell(int x, int z) {
        for (int y = kHi - 2; y > kLo; --y) {
            const engine::NodeDef* d = game.registry().node(game.map().get_node(Vec3(x, y, z)).name);
            if (!d || d->liquidtype != "none") return std::nullopt;
            if (!d->walkable) continue;
            if (d->group("tree") > 0 || d->group("leaves") > 0 || y == kHi - 2) return std::nullopt;
            return Vec3(x, y + 1, z);
        }
        return std::nullopt;
    }
    orvik::Bot* add_bot(Vec3 cell) {
        orvik::Bot* b = orvik::Orvik::is_bot(game.objects().add_entity(cell + Vec3(0, 0.5, 0), "orvik:bot"));
        if (b) b->object.set_pos(cell + Vec3(0, b->basey, 0));
        return b;
    }
    void open_budget(orvik::Bot& b) {
        o->max_path_s = 0;
        o->max_path_delay = 0;
        b.max_path_delay = 0;
    }
    // Two cells `apart` nodes apart along x between which the planner finds a path.
    std::optional<std::pair<Vec3, Vec3>> route(orvik::Bot& b, int apart, int z0 = kLo + 8) {
        for (int z = z0; z <= kHi - 8; ++z)
            for (int x = kLo + 8; x + apart <= kHi - 8; ++x) {
                std::optional<Vec3> a = cell(x, z), c = cell(x + apart, z);
                if (!a || !c) continue;
                open_budget(b);
                Vec3 from = *a, to = *c;
                if (o->creatpath(b, from, to, {}, true)) return std::pair{*a, *c};
            }
        return std::nullopt;
    }
};

void BM_PlanThirtyNodesOnTerrain(benchmark::State& state) {
    Terrain w;
    orvik::Bot* bot = w.add_bot(*w.cell(0, 0));
    std::optional<std::pair<Vec3, Vec3>> ends = bot ? w.route(*bot, 30) : std::nullopt;
    if (!ends) {
        state.SkipWithError("no route 30 nodes long on this terrain");
        return;
    }
    for (auto _ : state) {
        w.open_budget(*bot);
        Vec3 from = ends->first, to = ends->second;
        benchmark::DoNotOptimize(w.o->creatpath(*bot, from, to));
    }
}
BENCHMARK(BM_PlanThirtyNodesOnTerrain)->Unit(benchmark::kMicrosecond);

// Each bot walks to and fro between its two ends, planning under the framework's budget.
struct ToAndFro {
    Vec3 ends[2];
    int goal = 1;
    int arrivals = 0;
};

orvik::StepFn to_and_fro(orvik::Orvik& o, std::shared_ptr<ToAndFro> walk) {
    return [&o, walk](orvik::Bot& b, double) {
        const std::optional<Vec3> pos = b.object.get_pos();
        if (!pos) return true;
        const Vec3 feet = engine::round(*pos - Vec3(0, b.basey, 0));
        if (feet == walk->ends[walk->goal]) {
            ++walk->arrivals;
            walk->goal = 1 - walk->goal;
            o.exitpath(b);
        }
        if (b.path.empty()) {
            Vec3 from = feet, to = walk->ends[walk->goal];
            if (std::optional<orvik::Path> p = o.creatpath(b, from, to)) {
                b.path = std::move(*p);
                b.pathn = 1;
            }
            return true;
        }
        if (o.jumping) o.jumping(b);
        o.path(b);
        return true;
    };
}

// 100 bots on their walks for 60 s of game time; "game_s_per_s" is game time over real time.
void BM_HundredBotsWalkAMinute(benchmark::State& state) {
    constexpr int kBots = 100;
    constexpr double kGameSeconds = 60;
    int arrivals = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<Terrain>();
        std::vector<std::shared_ptr<ToAndFro>> walks;
        // Ends 12 apart along x, spread over the chunk's rows; each walk starts with its path.
        for (int z = Terrain::kLo + 8; z <= Terrain::kHi - 8 && int(walks.size()) < kBots; z += 1)
            for (int x = Terrain::kLo + 8; x + 12 <= Terrain::kHi - 8 && int(walks.size()) < kBots; x += 14) {
                std::optional<Vec3> a = w->cell(x, z), c = w->cell(x + 12, z);
                if (!a || !c) continue;
                orvik::Bot* b = w->add_bot(*a);
                if (!b) continue;
                w->open_budget(*b);
                Vec3 from = *a, to = *c;
                std::optional<orvik::Path> p = w->o->creatpath(*b, from, to, {}, true);
                if (!p) {
                    b->object.remove();
                    continue;
                }
                auto walk = std::make_shared<ToAndFro>(ToAndFro{{*a, *c}});
                b->path = std::move(*p);
                b->step = to_and_fro(*w->o, walk);
                walks.push_back(walk);
            }
        if (int(walks.size()) < kBots) {
            state.SkipWithError("not enough routes for 100 bots on this terrain");
            return;
        }
        w->open_budget(*orvik::Orvik::is_bot(w->game.objects().entities().front()));
        state.ResumeTiming();
        for (double t = 0; t < kGameSeconds; t += engine::Game::kDefaultStep) w->game.step();
        state.PauseTiming();
        for (const auto& walk : walks) arrivals += walk->arrivals;
        w.reset();
        state.ResumeTiming();
    }
    state.counters["game_s_per_s"] = benchmark::Counter(kGameSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["arrivals"] = benchmark::Counter(double(arrivals), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HundredBotsWalkAMinute)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
BENCHMARK_MAIN();
