// Node access in a loaded area, node writes, nearest-node search, and saving and loading blocks.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "engine/game.hpp"
#include "engine/map.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "engine/storage.hpp"

namespace {

namespace fs = std::filesystem;
using namespace engine;

// Each node gets only a name; everything else stays at the NodeDef defaults. Call this before
// fill, which looks up the ids of "b:stone" and "b:ore". fill never places "b:dirt", so a later
// benchmark can use it as a node found nowhere else.
void register_nodes(Registry& reg) {
    for (const char* n : {"b:stone", "b:ore", "b:dirt"}) {
        NodeDef d;
        d.name = n;
        reg.register_node(d);
    }
}

// Blocks 0..n-1 on each axis loaded, with no generator: stone below y = 8 in every block, a few
// ores, varied light values in the air.
void fill(Game& game, int n) {
    Map& map = game.map();
    map.set_generator({});
    // The upper corner is inclusive: n = 3 loads 0..47 on each axis, 27 blocks, and n = 10 loads
    // 0..159, 1,000 blocks.
    map.emerge_area({0, 0, 0}, {n * 16.0 - 1, n * 16.0 - 1, n * 16.0 - 1});
    VoxelManip vm(map);
    vm.read_from_map({0, 0, 0}, {n * 16.0 - 1, n * 16.0 - 1, n * 16.0 - 1});
    PseudoRandom r(3);
    content_t stone = game.registry().id_of("b:stone"), ore = game.registry().id_of("b:ore");
    const VoxelArea& a = vm.area();
    for (size_t i = 0; i < a.volume(); ++i) {
        IVec3 p = a.position(i);
        // The low four bits of y are the height inside a 16-node block: y = 20 gives 4 and becomes
        // stone or ore, y = 28 gives 12 and keeps its content, taking only a light value.
        if ((p.y & 15) < 8) {
            vm.data()[i] = r.next(0, 40) == 0 ? ore : stone;
        } else {
            vm.param1_data()[i] = uint8_t(r.next(0, 3) == 0 ? r.next(0, 15) : 15);
        }
    }
    // The loop above changed only the manipulator's own buffers; the map sees nothing of it until
    // this call.
    vm.write_to_map();
}

// Draws 65,536 positions in 0..span-1 from a fixed seed, so each run visits the same nodes in the
// same order and the timed loops pay for an array read, not for the generator. The length must
// stay a power of two, because the callers wrap their index with a mask. A span of 48 matches
// fill(game, 3).
std::vector<IVec3> random_positions(int span) {
    PseudoRandom r(9);
    std::vector<IVec3> out(size_t(1) << 16);
    for (auto& p : out) p = {r.next(0, span - 1), r.next(0, span - 1), r.next(0, span - 1)};
    return out;
}

void BM_GetRawSequential(benchmark::State& state) {
    Game game;
    register_nodes(game.registry());
    fill(game, 3);
    Map& map = game.map();
    unsigned sum = 0;
    int x = 0, y = 0, z = 0;
    for (auto _ : state) {
        sum += map.get_raw({x, y, z}).content;
        // x runs fastest, then y, then z: after (47, 47, 3) comes (0, 0, 4), and after (47, 47,
        // 47) the walk starts over, so no read leaves the filled area.
        if (++x == 48) {
            x = 0;
            if (++y == 48) {
                y = 0;
                if (++z == 48) z = 0;
            }
        }
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_GetRawSequential)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_GetRawRandom(benchmark::State& state) {
    Game game;
    register_nodes(game.registry());
    fill(game, 3);
    Map& map = game.map();
    auto pos = random_positions(48);
    unsigned sum = 0;
    size_t i = 0;
    for (auto _ : state) {
        sum += map.get_raw(pos[i]).content;
        // Wraps without a division: 65535 + 1 masked with 65535 is 0.
        i = (i + 1) & (pos.size() - 1);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_GetRawRandom)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_GetNode(benchmark::State& state) {
    Game game;
    register_nodes(game.registry());
    fill(game, 3);
    Map& map = game.map();
    auto pos = random_positions(48);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.get_node(to_vec(pos[i])));
        i = (i + 1) & (pos.size() - 1);
    }
}
BENCHMARK(BM_GetNode)->Repetitions(5)->ReportAggregatesOnly(true);

// With the game's light, liquid and falling listeners in place, as in play.
void BM_SetNode(benchmark::State& state) {
    Game game;
    register_nodes(game.registry());
    fill(game, 3);
    Map& map = game.map();
    auto pos = random_positions(48);
    size_t i = 0;
    for (auto _ : state) {
        IVec3 p = pos[i];
        // The parity belongs to the slot in pos, whose length is even, so a slot writes the same
        // node name on every pass.
        map.set_node(to_vec(p), Node{(i & 1) ? "b:dirt" : "b:stone"});
        i = (i + 1) & (pos.size() - 1);
    }
}
BENCHMARK(BM_SetNode)->Repetitions(5)->ReportAggregatesOnly(true);

// Radius 15 around the middle of the area; range(0): 0 nothing to find (the whole cube is
// searched), else the distance of the only match.
void BM_FindNodeNear(benchmark::State& state) {
    Game game;
    register_nodes(game.registry());
    fill(game, 3);
    Map& map = game.map();
    Vec3 centre{24, 12, 24};
    // The match lies along x inside the loaded area: 4 puts it at x = 28, 12 at x = 36, both
    // within the radius of 15.
    if (state.range(0) > 0) map.set_node(centre + Vec3{double(state.range(0)), 0, 0}, {"b:dirt"});
    for (auto _ : state) benchmark::DoNotOptimize(map.find_node_near(centre, 15, {"b:dirt"}));
}
BENCHMARK(BM_FindNodeNear)->Arg(0)->Arg(4)->Arg(12)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The tag and process id keep the two storage benchmarks, and runs side by side, out of each
// other's worlds. Leftovers under the same name are deleted, so the database starts empty; the
// caller deletes the directory afterwards.
fs::path bench_dir(const char* tag) {
    fs::path p = fs::temp_directory_path() / ("voxel-bench-map-" + std::string(tag) + "-" + std::to_string(::getpid()));
    fs::remove_all(p);
    return p;
}

// 1,000 blocks (10^3) saved to and loaded from a world database.
void BM_SaveBlocks(benchmark::State& state) {
    fs::path dir = bench_dir("save");
    {
        GameOptions o;
        o.world_dir = dir;
        Game game(o);
        register_nodes(game.registry());
        fill(game, 10);
        Map& map = game.map();
        int round = 0;
        for (auto _ : state) {
            state.PauseTiming();
            // Untimed: the node at local height 15 of every block switches between air and dirt
            // from round to round, so a save does not repeat the content of the one before.
            for (IVec3 bp : map.loaded_blocks())
                map.set_node(to_vec(IVec3{bp.x * 16, bp.y * 16 + 15, bp.z * 16}), {round & 1 ? "b:dirt" : "air"});
            ++round;
            state.ResumeTiming();
            map.save_all();
            game.storage().flush();
        }
        // The 1,000 is the block count of fill(game, 10); change the two together.
        state.SetItemsProcessed(state.iterations() * 1000);
    }
    // The inner scope has ended, so the Game and its storage are destroyed before their directory
    // is deleted.
    fs::remove_all(dir);
}
BENCHMARK(BM_SaveBlocks)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LoadBlocks(benchmark::State& state) {
    fs::path dir = bench_dir("load");
    {
        GameOptions o;
        o.world_dir = dir;
        Game game(o);
        register_nodes(game.registry());
        fill(game, 10);
        Map& map = game.map();
        // The blocks must be in storage before the first unload: with no generator set, nothing
        // else could bring their content back.
        map.save_all();
        game.storage().flush();
        for (auto _ : state) {
            state.PauseTiming();
            // Without this the blocks would still be in memory and the timed call would have
            // nothing to load.
            map.unload_all();
            state.ResumeTiming();
            map.emerge_area({0, 0, 0}, {159, 159, 159});
        }
        state.SetItemsProcessed(state.iterations() * 1000);
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_LoadBlocks)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
