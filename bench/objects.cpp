// Stepping many physical entities, and finding objects near a point among many.
#include <benchmark/benchmark.h>

#include "engine/entity.hpp"
#include "engine/game.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"

namespace {

using namespace engine;

// Overrides nothing, so the timings show the engine's work on an entity and no behaviour of its
// own.
class Idle : public Entity {};

// A stone floor of 112 x 112 nodes (tops at y = 0.5) with `n` physical entities on it, one per
// node in rows, falling under gravity 10 (resting after the first steps); `moving` ones also walk.
struct World {
    // Called while game is being initialised, so it must not touch any member of World.
    GameOptions options() {
        GameOptions o;
        o.seed = 1;
        return o;
    }
    Game game{options()};

    World(int n, bool moving) {
        game.map().set_generator({});
        NodeDef stone;
        stone.name = "b:stone";
        game.registry().register_node(stone);
        // Loads one block more than the floor on each side in x and z, since the floor covers only
        // 0..111.
        game.map().emerge_area({-16, -16, -16}, {127, 15, 127});
        for (int x = 0; x < 112; ++x)
            for (int z = 0; z < 112; ++z)
                game.map().set_node({double(x), 0, double(z)}, Node{"b:stone", 0, 0});
        // Walls every 8 nodes for the walkers to run into.
        for (int x = 0; x < 112; x += 8)
            for (int z = 0; z < 112; ++z)
                game.map().set_node({double(x), 1, double(z)}, Node{"b:stone", 0, 0});
        // The box reaches 0.5 below the position, so an entity at y = 1.0 rests exactly on the
        // floor's top at 0.5. A wall rises a full node above that, more than the 0.6 step height,
        // so walkers are stopped and do not climb it.
        EntityKind k;
        k.initial_properties.physical = true;
        k.initial_properties.collisionbox = {-0.3, -0.5, -0.3, 0.3, 0.5, 0.3};
        k.initial_properties.stepheight = 0.6;
        k.make = [] { return std::make_unique<Idle>(); };
        game.objects().register_entity("b:thing", k);
        PseudoRandom r(2);
        for (int i = 0; i < n; ++i) {
            // Rows of 100 along x, 1.1 apart and so wider than the 0.6 box: i = 250 lands at x =
            // 56, z = 3.2. With 10,000 entities the last one is at 109.9 on both axes, still over
            // the floor.
            Vec3 p{1.0 + (i % 100) * 1.1, 1.0, 1.0 + (i / 100) * 1.1};
            ObjectRef o = game.objects().add_entity(p, "b:thing");
            o.set_acceleration({0, -10, 0});
            // Speeds run from -2 to 2 in steps of 0.1 on each axis.
            if (moving) o.set_velocity({r.next(-20, 20) / 10.0, 0, r.next(-20, 20) / 10.0});
        }
        for (int i = 0; i < 5; ++i) game.objects().step(Game::kDefaultStep);
    }
};

// The second argument chooses walkers or resting entities. The world carries over between
// iterations, so each step continues from the last; the count read at the end shows whether any
// entities were lost on the way.
void BM_StepPhysicalEntities(benchmark::State& state) {
    World w(int(state.range(0)), state.range(1) != 0);
    for (auto _ : state) w.game.objects().step(Game::kDefaultStep);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["entities"] = double(w.game.objects().count());
}
BENCHMARK(BM_StepPhysicalEntities)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMillisecond);

// The objects are never stepped, so they stay where they were scattered and only the search is
// timed. A sphere of radius 15 wholly inside the 200 x 40 x 200 volume holds about 88 of 10,000
// objects; those cut by its borders hold fewer, which lowers found_avg.
void BM_ObjectsInsideRadius(benchmark::State& state) {
    GameOptions o;
    o.seed = 1;
    Game game(o);
    game.map().set_generator({});
    game.map().emerge_area({-16, -16, -16}, {207, 47, 207});
    EntityKind k;
    k.make = [] { return std::make_unique<Idle>(); };
    game.objects().register_entity("b:thing", k);
    PseudoRandom r(3);
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i)
        game.objects().add_entity({r.next_real() * 200, r.next_real() * 40, r.next_real() * 200}, "b:thing");
    std::vector<Vec3> centres;
    for (int i = 0; i < 64; ++i)
        centres.push_back({r.next_real() * 200, r.next_real() * 40, r.next_real() * 200});
    size_t i = 0, found = 0;
    for (auto _ : state) {
        // Cycles through the 64 centres drawn beforehand, so the average does not hang on one
        // spot.
        auto got = game.objects().get_objects_inside_radius(centres[i++ % centres.size()], 15);
        found += got.size();
        benchmark::DoNotOptimize(got.data());
    }
    state.counters["found_avg"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_ObjectsInsideRadius)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
