// The bots' target search: one bot looking over 100 objects in sight, each of them checked in full
// (strangers it has no reason to fight) or turned away early (its own team).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/entity.hpp"
#include "engine/game.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "engine/registry.hpp"
#include "bench/orvik_flat.hpp"
#include "mods/orvik/orvik.hpp"

namespace {

using engine::Vec3;

class Animal : public engine::Entity {
public:
    engine::Value field(std::string_view name) const override {
        if (name == "type") return std::string("animal");
        return {};
    }
};

// A flat world of dirt with the top at y = 0, a bot at the origin facing +z and 100 objects on a
// 10 by 10 grid in front of it, all within its sight radius.
struct Field {
    engine::Game game{engine::GameOptions{.seed = 7}};
    orvik::Orvik* o = nullptr;
    orvik::Bot* bot = nullptr;

    explicit Field(bool team_mates) {
        o = load_flat_world(game);
        engine::EntityKind k;
        k.make = [] { return std::make_unique<Animal>(); };
        game.objects().register_entity("bench:animal", k);
        o->max_new_bots = 1000;
        bot = orvik::Orvik::is_bot(game.objects().add_entity({0, 1.5, 0}, "orvik:bot"));
        bot->attack_chance = 1;
        bot->object.set_yaw(0);
        for (int i = 0; i < 100; ++i) {
            const Vec3 pos(i % 10 - 5, 1.5, 2 + i / 10);
            game.objects().add_entity(pos, team_mates ? "orvik:bot" : "bench:animal");
        }
    }
};

void run(benchmark::State& state, bool team_mates) {
    Field f(team_mates);
    for (auto _ : state) benchmark::DoNotOptimize(f.o->searchobjects(*f.bot));
    if (f.bot->fight.valid() || f.bot->come.valid() || f.bot->fly.valid()) state.SkipWithError("a target was chosen");
}

void BM_SearchAmongStrangers(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_SearchAmongStrangers)->Unit(benchmark::kMicrosecond);

void BM_SearchAmongTeamMates(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_SearchAmongTeamMates)->Unit(benchmark::kMicrosecond);

// The line of sight alone, from the bot to each of the 100 objects.
void BM_LinesOfSight(benchmark::State& state) {
    Field f(false);
    const Vec3 from = *f.bot->object.get_pos();
    std::vector<Vec3> targets;
    for (engine::ObjectRef obj : f.game.objects().get_objects_inside_radius(from, f.bot->distance))
        if (obj != f.bot->object) targets.push_back(*obj.get_pos());
    for (auto _ : state)
        for (const Vec3& t : targets) benchmark::DoNotOptimize(f.o->visiable(from, t));
}
BENCHMARK(BM_LinesOfSight)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
