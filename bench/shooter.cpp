// One hit-scan shot over 50 nodes of open air with 20 creatures around its path: the shot, the
// target cache rebuild and every test of the round until it passes its range.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/entity.hpp"
#include "engine/game.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "engine/players.hpp"
#include "mods/shooter/shooter.hpp"

namespace {

using engine::Vec3;

struct World {
    engine::Game game{engine::GameOptions{.seed = 5}};
    shooter::Shooter* sh = nullptr;
    engine::Player* p = nullptr;
    shooter::ShotSpec spec;
    World() {
        engine::EntityKind kind;
        kind.initial_properties.hp_max = 1000;
        kind.make = [] { return std::make_unique<engine::Entity>(); };
        game.objects().register_entity("mobs:bench", std::move(kind));
        game.map().set_generator({});
        game.packages().load({"builtin", "default", "tnt", "shooter"});
        game.map().emerge_area({-16, -16, -16}, {15, 15, 63});
        sh = game.table<shooter::Shooter>(shooter::kPackage);
        game.players().join("ann");
        p = game.players().get("ann");
        p->set_pos({0, 0, 0});
        // Beside the path (3 nodes off), so every test looks at them and none is hit.
        for (int i = 0; i < 20; ++i)
            game.objects().add_entity(Vec3(i % 2 ? 3 : -3, 1.75, 2.5 * i), "mobs:bench");
        spec = sh->registered_weapons.at("shooter:pistol").spec;
        spec.range = 50;
        spec.step = 10;
        spec.name = "ann";
    }
};

void BM_HitScanShot(benchmark::State& state) {
    World w;
    for (auto _ : state) {
        w.sh->shots.clear();
        w.sh->time += 2;  // the target cache is rebuilt at each shot
        w.sh->fire_weapon(*w.p, engine::PointedThing::nothing(), w.spec);
        while (!w.sh->rounds.empty()) w.sh->round_step(0.5);
    }
}
BENCHMARK(BM_HitScanShot);

}  // namespace

BENCHMARK_MAIN();
