// Saving and loading a world's blocks, and opening a world (which checks the whole database).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "engine/game.hpp"
#include "engine/random.hpp"
#include "engine/storage.hpp"

namespace {

namespace fs = std::filesystem;

// The process id keeps runs at the same time apart, and remove_all clears what an earlier process
// with the same id left behind. The directory itself is not created here.
fs::path bench_dir(const char* tag) {
    fs::path p = fs::temp_directory_path() / ("voxel-bench-" + std::string(tag) + "-" + std::to_string(::getpid()));
    fs::remove_all(p);
    return p;
}

// About the size of a saved 16x16x16 block with a few node names.
std::string block_blob(engine::PseudoRandom& r) {
    std::string s(6000, '\0');
    for (char& c : s) c = char(r.next(0, 15));
    return s;
}

void BM_SaveBlocks(benchmark::State& state) {
    engine::Game game;
    fs::path dir = bench_dir("save");
    engine::Storage storage(game);
    storage.open(dir);
    engine::PseudoRandom r(1);
    std::string blob = block_blob(r);
    const int n = int(state.range(0));
    for (auto _ : state) {
        // The digits of i become the coordinates, so no two blocks share a place: i = 257 goes to
        // (7, 2, 5), and 1000 blocks fill a 10 by 10 by 10 cube. Later passes save to the same
        // places again.
        for (int i = 0; i < n; ++i) storage.save_block({i % 10, i / 100, (i / 10) % 10}, blob);
        // Inside the loop, so that the time covers the flush and not just the save calls.
        storage.flush();
    }
    state.SetItemsProcessed(state.iterations() * n);
    // Closed before the directory is removed, so the files are not deleted under an open store.
    storage.close();
    fs::remove_all(dir);
}
BENCHMARK(BM_SaveBlocks)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_LoadBlocks(benchmark::State& state) {
    engine::Game game;
    fs::path dir = bench_dir("load");
    engine::Storage storage(game);
    storage.open(dir);
    engine::PseudoRandom r(2);
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i) storage.save_block({i % 10, i / 100, (i / 10) % 10}, block_blob(r));
    storage.flush();
    for (auto _ : state) {
        size_t bytes = 0;
        // The coordinates must follow the same formula as the saving loop above, as each result is
        // dereferenced without a test.
        for (int i = 0; i < n; ++i) bytes += storage.load_block({i % 10, i / 100, (i / 10) % 10})->size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * n);
    storage.close();
    fs::remove_all(dir);
}
BENCHMARK(BM_LoadBlocks)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_OpenWorld(benchmark::State& state) {
    engine::Game game;
    fs::path dir = bench_dir("open");
    {
        // The inner scope ends this Storage before the timed loop opens the same directory with
        // another one.
        engine::Storage storage(game);
        storage.open(dir);
        engine::PseudoRandom r(3);
        for (int i = 0; i < state.range(0); ++i) storage.save_block({i, 0, 0}, block_blob(r));
    }
    for (auto _ : state) {
        // A new Storage on each pass, so its construction and destruction are timed with open().
        engine::Storage storage(game);
        benchmark::DoNotOptimize(storage.open(dir));
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_OpenWorld)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_PutRecords(benchmark::State& state) {
    engine::Game game;
    fs::path dir = bench_dir("records");
    engine::Storage storage(game);
    storage.open(dir);
    std::string data(300, 'x');
    for (auto _ : state) {
        // The keys "0" to "999" repeat on each pass, so from the second pass on the records
        // already exist.
        for (int i = 0; i < 1000; ++i) storage.put("objects", std::to_string(i), data);
        storage.flush();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    storage.close();
    fs::remove_all(dir);
}
BENCHMARK(BM_PutRecords)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
