// Growing trees (built node by node and from schematic files) and stepping many dropped items.
#include <benchmark/benchmark.h>

#include <string>

#include "builtin/game/item_entity.hpp"
#include "engine/game.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "engine/settings.hpp"
#include "mods/default/trees.hpp"

namespace {

using engine::Vec3;

// The base package over a grass floor at y = 0, blocks -2..5 across and -1..1 up.
struct World {
    engine::Game game{engine::GameOptions{.seed = 3}};
    World() {
        game.map().set_generator({});
        // Items that never expire, so every measured step steps all of them.
        game.settings().set("item_entity_ttl", "0");
        game.packages().load({"builtin", "default"});
        game.map().emerge_area({-32, -16, -32}, {95, 31, 95});
        engine::VoxelManip vm(game.map());
        vm.read_from_map({-32, -16, -32}, {95, 31, 95});
        const engine::VoxelArea& a = vm.area();
        const auto grass = game.registry().id_of("default:dirt_with_grass");
        const auto dirt = game.registry().id_of("default:dirt");
        for (int z = a.emin.z; z <= a.emax.z; ++z)
            for (int y = a.emin.y; y <= a.emax.y; ++y)
                for (int x = a.emin.x; x <= a.emax.x; ++x)
                    vm.data()[a.index(x, y, z)] = y > 0 ? engine::CONTENT_AIR : y == 0 ? grass : dirt;
        vm.write_to_map();
        game.set_time_of_day(0.5);
    }
    // Sapling spots on a grid; once it is used up, clear() makes room again.
    bool full() const { return n > 0 && n % 144 == 0; }
    Vec3 next() {
        const int i = n++ % 144;
        return {double(-24 + (i % 12) * 10), 1, double(-24 + (i / 12) * 10)};
    }
    void clear() {
        engine::VoxelManip vm(game.map());
        vm.read_from_map({-32, 1, -32}, {95, 31, 95});
        // The read covers whole blocks: the ground stays.
        const engine::VoxelArea& a = vm.area();
        for (int z = a.emin.z; z <= a.emax.z; ++z)
            for (int y = 1; y <= a.emax.y; ++y)
                for (int x = a.emin.x; x <= a.emax.x; ++x) vm.data()[a.index(x, y, z)] = engine::CONTENT_AIR;
        vm.write_to_map();
    }
    int n = 0;
};

void BM_GrowSapling(benchmark::State& state, const std::string& sapling, bool v6) {
    World w;
    w.game.settings().set("mg_name", v6 ? "v6" : "terrain");
    int64_t grown = 0;
    for (auto _ : state) {
        if (w.full()) {
            state.PauseTiming();
            w.clear();
            state.ResumeTiming();
        }
        const Vec3 pos = w.next();
        w.game.map().set_node(pos, engine::Node{sapling, 0, 0});
        default_::grow_sapling(w.game, pos);
        grown += w.game.map().get_node(pos).name != sapling;
    }
    state.counters["grown"] = benchmark::Counter(double(grown) / double(state.iterations()));
}
BENCHMARK_CAPTURE(BM_GrowSapling, apple_procedural, std::string("default:sapling"), true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GrowSapling, pine_procedural, std::string("default:pine_sapling"), true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GrowSapling, jungle_procedural, std::string("default:junglesapling"), true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GrowSapling, apple_schematic, std::string("default:sapling"), false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GrowSapling, jungle_schematic, std::string("default:junglesapling"), false)->Unit(benchmark::kMicrosecond);

// One server step of the entities with n dropped items resting on the ground, one per node.
void BM_StepRestingItems(benchmark::State& state) {
    World w;
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i)
        builtin::spawn_item(w.game, {double(i % 50), 1, double(i / 50)}, engine::ItemStack("default:dirt 5"));
    for (int i = 0; i < 40; ++i) w.game.objects().step(engine::Game::kDefaultStep);
    for (auto _ : state) w.game.objects().step(engine::Game::kDefaultStep);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StepRestingItems)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
