// The inventory browser's build: the item list, recipe, digging and usage indexes over every
// package of the creative world.
#include <benchmark/benchmark.h>

#include "engine/game.hpp"
#include "engine/map.hpp"
#include "engine/packages.hpp"
#include "worlds/freeworld/mods/tindrel/tindrel.hpp"

namespace {

void BM_TindrelBuild(benchmark::State& state) {
    engine::Game game{engine::GameOptions{.seed = 7}};
    game.map().set_generator({});
    game.packages().load_all("freeworld");
    tindrel::Tindrel* t = game.table<tindrel::Tindrel>("tindrel");
    // Tested before anything is read through t, and the return keeps the counters below from using
    // a null pointer.
    if (!t) {
        state.SkipWithError("the browser did not load");
        return;
    }
    t->print = {};
    size_t records = 0;
    for (auto _ : state) {
        // Emptied so that each build starts without the lists of the one before.
        t->crafts_for = {};
        t->build();
        records = 0;
        // Adds up the lengths of the usage lists, one per item. The sum is inside the timed loop,
        // so it adds a little to the build time.
        for (const auto& [item, list] : t->crafts_for.usage) records += list.size();
        benchmark::DoNotOptimize(records);
    }
    state.counters["items"] = double(t->items_list_size);
    state.counters["recipe_lists"] = double(t->crafts_for.recipe.size());
    state.counters["usage_entries"] = double(records);
}
BENCHMARK(BM_TindrelBuild)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
