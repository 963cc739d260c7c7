// Light updates: one node changed in a lit world (goal: under 50 µs), and a whole chunk lit
// (goal: under 1 ms).
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/game.hpp"
#include "engine/light.hpp"
#include "engine/map.hpp"
#include "engine/registry.hpp"
#include "platform/packages/torch/torch.hpp"

namespace {

using namespace engine;

// A flat world: stone below y = 0, air above, lit; a cave of air under the ground.
struct World {
    Game game{GameOptions{{}, engine::default_game_dir(), 1}};
    content_t stone = 0, torch = 0, game_torch = 0;

    World() {
        NodeDef s;
        s.name = "b:stone";
        game.registry().register_node(s);
        NodeDef t;
        t.name = "b:torch";
        t.paramtype = "light";
        t.sunlight_propagates = true;
        t.walkable = false;
        t.light_source = Lighting::kMaxLight;
        game.registry().register_node(t);
        t.name = "b:game_torch";
        t.light_source = torch::kTorchLight;
        game.registry().register_node(t);
        stone = *game.registry().find_id("b:stone");
        torch = *game.registry().find_id("b:torch");
        game_torch = *game.registry().find_id("b:game_torch");
        game.map().emerge_area({-48, -48, -48}, {47, 47, 47});
        VoxelManip vm(game.map());
        vm.read_from_map({-48, -48, -48}, {47, 47, 47});
        for (int z = -48; z <= 47; ++z)
            for (int y = -48; y <= 47; ++y)
                for (int x = -48; x <= 47; ++x) {
                    bool cave = y >= -30 && y <= -10 && x >= -20 && x <= 20 && z >= -20 && z <= 20;
                    vm.set_node_at({x, y, z}, {(y < 0 && !cave) ? stone : CONTENT_AIR, 0, 0});
                }
        vm.write_to_map();
        game.lighting().update_area({-48, -48, -48}, {47, 47, 47});
    }
    // Writes without the map's listeners, then lets light alone catch up.
    void change(IVec3 p, content_t c) {
        MapNode old = game.map().get_raw(p);
        MapNode n{c, 0, 0};
        game.map().set_raw(p, n);
        game.lighting().node_changed(p, old, n);
    }
};

World& world() {
    static auto w = std::make_unique<World>();
    return *w;
}

// A block set on the sunlit ground and taken away again: two updates per iteration.
void BM_BlockInSunlight(benchmark::State& state) {
    World& w = world();
    IVec3 p{0, 1, 0};
    for (auto _ : state) {
        w.change(p, w.stone);
        w.change(p, CONTENT_AIR);
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.SetLabel("items = single updates");
}
BENCHMARK(BM_BlockInSunlight);

// Digging into a cave roof lets a column of sunlight in, and filling it shades the cave again.
void BM_CaveRoofOpened(benchmark::State& state) {
    World& w = world();
    IVec3 p{0, -9, 0};
    for (int y = -1; y >= -8; --y) w.change({0, y, 0}, CONTENT_AIR);
    for (auto _ : state) {
        w.change(p, CONTENT_AIR);
        w.change(p, w.stone);
    }
    for (int y = -1; y >= -8; --y) w.change({0, y, 0}, w.stone);
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_CaveRoofOpened);

// A torch placed in the dark cave and removed (full spread in both the day and night values):
// the brightest light source, and the game's torch, one level less.
void torch_in_cave(benchmark::State& state, content_t torch) {
    World& w = world();
    IVec3 p{0, -20, 0};
    size_t cells = 0;
    for (auto _ : state) {
        w.change(p, torch);
        cells = w.game.lighting().last_update_size();
        w.change(p, CONTENT_AIR);
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["cells_lit"] = double(cells);
    state.counters["us_per_update"] =
        benchmark::Counter(double(state.iterations()) * 2 * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_TorchInCave(benchmark::State& state) { torch_in_cave(state, world().torch); }
BENCHMARK(BM_TorchInCave);
void BM_GameTorchInCave(benchmark::State& state) { torch_in_cave(state, world().game_torch); }
BENCHMARK(BM_GameTorchInCave);

// The same block change through Map::set_node, with every map listener (light, liquids,
// falling nodes) running.
void BM_SetNodeInSunlight(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        w.game.map().set_node({0, 1, 0}, {"b:stone"});
        w.game.map().set_node({0, 1, 0}, {"air"});
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_SetNodeInSunlight);

// One map-generation chunk (80^3) lit from scratch.
void BM_LightChunk(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) w.game.lighting().update_area({-32, -32, -32}, {47, 47, 47});
}
BENCHMARK(BM_LightChunk)->Unit(benchmark::kMillisecond);

// The same chunk with its light wiped first, as a generated chunk comes: every lit node is
// written.
void BM_LightWipedChunk(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        state.PauseTiming();
        for (int bz = -2; bz <= 2; ++bz)
            for (int by = -2; by <= 2; ++by)
                for (int bx = -2; bx <= 2; ++bx) {
                    MapNode* nodes = w.game.map().block_nodes_for_write({bx, by, bz});
                    for (int i = 0; i < Map::kBlockVolume; ++i) nodes[i].param1 = 0;
                }
        state.ResumeTiming();
        w.game.lighting().update_area({-32, -32, -32}, {47, 47, 47});
    }
}
BENCHMARK(BM_LightWipedChunk)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
