// Line of sight and ray casts of 30 nodes over hilly ground with plants and objects about.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "engine/entity.hpp"
#include "engine/game.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/registry.hpp"
#include "engine/sight.hpp"

namespace {

using engine::IVec3;
using engine::Vec3;

// The two waves add up to between -4 and 4, so the ground lies between y = 0 and y = 8.
int height(int x, int z) { return 4 + int(std::floor(2.0 * std::sin(x * 0.2) + 2.0 * std::cos(z * 0.15))); }

struct Ground {
    std::unique_ptr<engine::Game> game;

    Ground() : game(std::make_unique<engine::Game>()) {
        game->map().set_generator([](IVec3, IVec3) {});
        engine::NodeDef stone;
        stone.name = "bench:stone";
        game->registry().register_node(stone);
        engine::NodeDef grass;  // pointable, not walkable, a small box
        grass.name = "bench:grass";
        grass.walkable = false;
        grass.drawtype = "plantlike";
        engine::NodeBox box;
        box.type = "fixed";
        box.fixed = {engine::Box{-0.3, -0.5, -0.3, 0.3, 0.1, 0.3}};
        grass.selection_box = box;
        game->registry().register_node(grass);
        // The ids exist only once both nodes are registered, so this has to follow the
        // register_node calls.
        const auto stone_id = game->registry().id_of("bench:stone");
        const auto grass_id = game->registry().id_of("bench:grass");
        game->map().emerge_area({-8, -8, -8}, {47, 24, 24});
        for (int x = -8; x <= 47; ++x)
            for (int z = -8; z <= 24; ++z) {
                int top = height(x, z);
                for (int y = -8; y <= top; ++y) game->map().set_raw({x, y, z}, {stone_id, 0, 0});
                // Puts grass on every fifth column of a row: at z = 0 on x = 0, 5, 10 and so on.
                // Negative coordinates work too, since a multiple of 5 leaves 0 whatever its sign.
                if ((x * 7 + z * 3) % 5 == 0) game->map().set_raw({x, top + 1, z}, {grass_id, 0, 0});
            }
        engine::ObjectProperties props;
        props.selectionbox = engine::Box{-0.3, 0, -0.3, 0.3, 1.7, 0.3};
        struct Dummy : engine::Entity {};
        game->objects().register_entity("bench:dummy", {props, [] { return std::make_unique<Dummy>(); }});
        // The row stands at z = 4, which the line from kFrom to kTo crosses near x = 12.3, y =
        // 9.0. The object at x = 12 stands at y = 8 with a box up to 9.7, so the ray meets it.
        // Moving the row or the line can change the hit count.
        for (int i = 0; i < 20; ++i) game->objects().add_entity(Vec3(i * 2.0, height(i * 2, 4) + 1.0, 4.0), "bench:dummy");
    }
};

// Built on the first call and shared by the three benchmarks, which only read it.
Ground& ground() {
    static Ground g;
    return g;
}

// Eye height over the ground, 30 nodes along x with a slight slant in z.
const Vec3 kFrom{0.3, 9.6, 2.2}, kTo{30.3, 8.1, 6.7};

void BM_LineOfSight30(benchmark::State& state) {
    Ground& g = ground();
    bool clear = false;
    for (auto _ : state) {
        clear = engine::line_of_sight(*g.game, kFrom, kTo);
        benchmark::DoNotOptimize(clear);
    }
    state.counters["clear"] = clear;
}
BENCHMARK(BM_LineOfSight30);

void BM_RaycastFirstHit30(benchmark::State& state) {
    Ground& g = ground();
    for (auto _ : state) {
        // next() moves the ray along, so each pass needs a new one, and the cost of setting it up
        // is part of the time.
        engine::Raycast ray(*g.game, kFrom, kTo, true, false);
        auto hit = ray.next();
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_RaycastFirstHit30);

void BM_RaycastAllHits30(benchmark::State& state) {
    Ground& g = ground();
    size_t hits = 0;
    for (auto _ : state) {
        engine::Raycast ray(*g.game, kFrom, kTo, state.range(0) != 0, false);
        // Reset on each pass, so the counter shows the hits of one ray and not a sum over all
        // passes.
        hits = 0;
        while (ray.next()) ++hits;
    }
    state.counters["hits"] = double(hits);
}
// Runs twice, with objects left out (0) and included (1); the difference is what the objects cost.
BENCHMARK(BM_RaycastAllHits30)->Arg(0)->Arg(1)->ArgNames({"objects"});

}  // namespace

BENCHMARK_MAIN();
