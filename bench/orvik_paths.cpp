// The bots' path planning: one planning by search over open ground at the default search radius,
// a planning that fails and tries every fallback, and the random far-spot picker.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "engine/registry.hpp"
#include "mods/orvik/orvik.hpp"

namespace {

using engine::Vec3;

// A flat world of dirt with the top at y = 0, 64 nodes across, and one plain bot on it.
struct Flat {
    engine::Game game{engine::GameOptions{.seed = 7}};
    orvik::Orvik* o = nullptr;
    orvik::Bot* bot = nullptr;

    Flat() {
        game.map().set_generator({});
        std::vector<std::string> names = {"default", "orvik"};
        if (game.packages().known("builtin")) names.insert(names.begin(), "builtin");
        game.packages().load(names);
        o = game.table<orvik::Orvik>("orvik");
        game.map().emerge_area({-32, -32, -32}, {31, 31, 31});
        engine::Registry& reg = game.registry();
        const engine::content_t air = reg.id_of("air"), dirt = reg.id_of("default:dirt");
        engine::VoxelManip vm(game.map());
        vm.read_from_map(Vec3(-32, -32, -32), Vec3(31, 31, 31));
        const engine::VoxelArea& area = vm.area();
        for (int z = area.emin.z; z <= area.emax.z; ++z)
            for (int y = area.emin.y; y <= area.emax.y; ++y)
                for (int x = area.emin.x; x <= area.emax.x; ++x)
                    vm.data()[area.index(x, y, z)] = y > 0 ? air : dirt;
        vm.write_to_map();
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

}  // namespace
BENCHMARK_MAIN();
