// Map generation: one 80x80x80 chunk made from nothing, written and lit (goal: under 5 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/game.hpp"
#include "engine/liquids.hpp"
#include "engine/map.hpp"
#include "engine/mapgen.hpp"
#include "engine/registry.hpp"

namespace {

using namespace engine;

const char* const kAliases[][2] = {
    {"mapgen_stone", "b:stone"},         {"mapgen_water_source", "b:water"},
    {"mapgen_river_water_source", "b:river_water"}, {"mapgen_dirt", "b:dirt"},
    {"mapgen_dirt_with_grass", "b:grass"}, {"mapgen_sand", "b:sand"},
    {"mapgen_gravel", "b:gravel"},       {"mapgen_desert_stone", "b:desert_stone"},
    {"mapgen_desert_sand", "b:desert_sand"}, {"mapgen_dirt_with_snow", "b:snow_dirt"},
    {"mapgen_snowblock", "b:snowblock"}, {"mapgen_snow", "b:snow"},
    {"mapgen_ice", "b:ice"},             {"mapgen_sandstone", "b:sandstone"},
    {"mapgen_tree", "b:tree"},           {"mapgen_leaves", "b:leaves"},
    {"mapgen_apple", "b:apple"},         {"mapgen_jungletree", "b:jungletree"},
    {"mapgen_jungleleaves", "b:jungleleaves"}, {"mapgen_junglegrass", "b:junglegrass"},
    {"mapgen_pine_tree", "b:pine_tree"}, {"mapgen_pine_needles", "b:pine_needles"},
};

// A world with content like the game's: every alias (its waters real liquids, as the game's are, so
// the liquid pass after generation has its work), a few ores and a plant.
std::unique_ptr<Game> make_world() {
    GameOptions o;
    o.seed = 12;
    auto g = std::make_unique<Game>(o);
    for (const auto& a : kAliases) {
        NodeDef d;
        d.name = a[1];
        std::string n = a[1];
        if (n == "b:water" || n == "b:river_water" || n == "b:snow" || n == "b:junglegrass" || n == "b:leaves") {
            d.walkable = n == "b:leaves";
            d.paramtype = "light";
            d.sunlight_propagates = true;
        }
        if (n == "b:water" || n == "b:river_water") {
            d.liquidtype = "source";
            d.liquid_alternative_source = n;
            d.liquid_alternative_flowing = n + "_flowing";
            NodeDef f = d;
            f.name = n + "_flowing";
            f.liquidtype = "flowing";
            g->registry().register_node(f);
        }
        g->registry().register_node(d);
        g->registry().register_alias(a[0], a[1]);
    }
    for (const char* ore : {"b:coal", "b:iron", "b:gold"}) {
        NodeDef d;
        d.name = ore;
        g->registry().register_node(d);
        OreDef od;
        od.ore = ore;
        od.wherein = {"b:stone"};
        od.clust_scarcity = 9 * 9 * 9;
        g->mapgen().register_ore(od);
    }
    NodeDef plant;
    plant.name = "b:plant";
    plant.walkable = false;
    plant.paramtype = "light";
    plant.sunlight_propagates = true;
    g->registry().register_node(plant);
    DecorationDef deco;
    deco.place_on = {"b:grass"};
    deco.decoration = {"b:plant"};
    deco.fill_ratio = 0.05;
    g->mapgen().register_decoration(deco);
    return g;
}

// Chunks along x at one height, each new; the world is replaced now and then (outside the timing)
// so memory stays small.
void generate(benchmark::State& state, int chunk_y) {
    std::unique_ptr<Game> g;
    int n = 0;
    for (auto _ : state) {
        if (n % 32 == 0) {
            state.PauseTiming();
            g.reset();
            g = make_world();
            state.ResumeTiming();
        }
        const double x = -32 + 80.0 * (n++ % 32), y = -32 + 80.0 * chunk_y;
        g->map().emerge_area({x, y, 0}, {x, y, 0});
        benchmark::DoNotOptimize(g->map().get_raw({int(x), int(y), 0}));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items = chunks");
}

// Ground, water, trees and plants: the chunks players walk in.
void BM_SurfaceChunk(benchmark::State& state) { generate(state, 0); }
BENCHMARK(BM_SurfaceChunk)->Unit(benchmark::kMillisecond);

// The liquid scan after a surface chunk's bulk write, alone (the queue keeps what the first scan
// found, so later scans only look).
void BM_SurfaceChunkLiquidScan(benchmark::State& state) {
    std::unique_ptr<Game> g = make_world();
    g->map().emerge_area({-32, -32, 0}, {-32, -32, 0});
    for (auto _ : state) g->liquids().queue_area({-32, -32, -32}, {47, 47, 47});
    state.counters["queued"] = double(g->liquids().queue_size());
}
BENCHMARK(BM_SurfaceChunkLiquidScan)->Unit(benchmark::kMicrosecond);

// All stone and ores.
void BM_UndergroundChunk(benchmark::State& state) { generate(state, -2); }
BENCHMARK(BM_UndergroundChunk)->Unit(benchmark::kMillisecond);

// Open sky: nothing to write.
void BM_SkyChunk(benchmark::State& state) { generate(state, 2); }
BENCHMARK(BM_SkyChunk)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
