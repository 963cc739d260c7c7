// The bot framework's hot paths: server steps of a generated world holding idle bots, the tick of
// one bot between its thinks, and encoding and decoding a bot's saved record.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "engine/players.hpp"
#include "mods/orvik/orvik.hpp"

// Counts heap allocations, so a benchmark can report how many one operation makes.
namespace {
std::atomic<long> g_allocations{0};
}

// The pair matches (malloc with free); the warning sees only a new paired with a free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using engine::Vec3;

// Heap allocations per iteration of the loop `state` runs.
struct AllocationCount {
    benchmark::State& state;
    long start = g_allocations.load(std::memory_order_relaxed);
    ~AllocationCount() {
        if (state.iterations() > 0)
            state.counters["allocs"] = double(g_allocations.load(std::memory_order_relaxed) - start) / double(state.iterations());
    }
};

// A generated world (the default generator) with a player and `n` plain bots standing around it.
struct World {
    engine::Game game{engine::GameOptions{.seed = 99}};
    orvik::Orvik* o = nullptr;
    std::vector<engine::ObjectRef> bots;

    explicit World(int n) {
        std::vector<std::string> names = {"default", "orvik"};
        if (game.packages().known("builtin")) names.insert(names.begin(), "builtin");
        game.packages().load(names);
        o = game.table<orvik::Orvik>("orvik");
        game.players().join("ann");
        game.run(1);
        const Vec3 feet = game.players().get("ann")->get_pos();
        // Measured is the tick's own cost: the limiter would shed a few of a hundred bots.
        o->max_delay = 1e9;
        for (int i = 0; i < n; ++i)
            bots.push_back(game.objects().add_entity(feet + Vec3{double(i % 10) - 5, 3, double(i / 10) - 5}, "orvik:bot"));
        game.run(3);  // they land
    }
};

void BM_ServerStepWithIdleBots(benchmark::State& state) {
    const int n = int(state.range(0));
    World w(n);
    for (auto _ : state) w.game.step(engine::Game::kDefaultStep);
    int alive = 0;
    for (const auto& b : w.bots) alive += b.valid();
    state.counters["bots"] = alive;
    if (n > 0)
        state.counters["per_bot"] =
            benchmark::Counter(double(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ServerStepWithIdleBots)->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond);

// The framework's own work for one bot on a server step between thinks.
void BM_TickBetweenThinks(benchmark::State& state) {
    World w(1);
    orvik::Bot* b = orvik::Orvik::is_bot(w.bots[0]);
    for (auto _ : state) {
        b->timer = 0;
        w.o->bot(*b, engine::Game::kDefaultStep);
    }
}
BENCHMARK(BM_TickBetweenThinks)->Unit(benchmark::kNanosecond);

// The record of a bot that has lived a while: items, relations, a home.
struct Record {
    World w{1};
    orvik::Bot* b = orvik::Orvik::is_bot(w.bots[0]);
    Record() {
        b->inv = {{"default:wood", 12}, {"default:stick", 5}, {"default:apple", 2}, {"default:cobble", 40},
                  {"default:torch", 3}};
        b->known = {{"ann", "member"}, {"Xq7Tr", "fight"}, {"mobs_monster:oerkki", "fly"}};
        b->home = Vec3{12, 8, -30};
        b->task = "build";
        b->taskstep = 3;
        // A bot setting out to build carries its house plan too: measured on its own below.
        plan = b->house;
        b->house.clear();
    }
    std::string plan;
};

void BM_EncodeRecord(benchmark::State& state) {
    Record r;
    engine::TablePtr rec = r.b->saved_record();
    AllocationCount count{state};
    for (auto _ : state) benchmark::DoNotOptimize(orvik::Orvik::convertdata(*rec));
}
BENCHMARK(BM_EncodeRecord)->Unit(benchmark::kMicrosecond);

// What the engine asks when it stores the bot: the limiter, the record with its hooks, the text.
void BM_SaveBot(benchmark::State& state) {
    Record r;
    for (auto _ : state) benchmark::DoNotOptimize(r.b->get_staticdata());
}
BENCHMARK(BM_SaveBot)->Unit(benchmark::kMicrosecond);

void BM_DecodeRecord(benchmark::State& state) {
    Record r;
    const std::string text = orvik::Orvik::convertdata(*r.b->saved_record());
    AllocationCount count{state};
    for (auto _ : state) benchmark::DoNotOptimize(orvik::Orvik::convertdata(std::string_view(text)));
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeRecord)->Unit(benchmark::kMicrosecond);

void BM_DecodeRecordWithHousePlan(benchmark::State& state) {
    Record r;
    r.b->house = r.plan;
    const std::string text = orvik::Orvik::convertdata(*r.b->saved_record());
    AllocationCount count{state};
    for (auto _ : state) benchmark::DoNotOptimize(orvik::Orvik::convertdata(std::string_view(text)));
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeRecordWithHousePlan)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
