// One radius-3 explosion: in solid stone, and in a stone room holding a filled chest.
#include <benchmark/benchmark.h>

#include "engine/game.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "mods/tnt/tnt.hpp"

namespace {

using engine::Vec3;

// One loaded game serves all iterations of a benchmark; reset() restores the same starting scene
// before each blast, so every measured explosion meets the same nodes.
struct World {
    engine::Game game{engine::GameOptions{.seed = 5}};
    tnt::Tnt* t = nullptr;
    World() {
        game.map().set_generator({});
        game.packages().load({"builtin", "default", "fire", "tnt"});
        game.map().emerge_area({-16, -16, -16}, {15, 15, 15});
        t = game.table<tnt::Tnt>(tnt::kPackage);
        // A constant clock keeps real time from making one run differ from the next.
        t->clock = [] { return int64_t(1); };
    }
    // Stone everywhere, with an air room of 5^3 around the centre when asked.
    void reset(bool room) {
        engine::VoxelManip vm(game.map());
        vm.read_from_map({-8, -8, -8}, {7, 7, 7});
        const engine::VoxelArea& a = vm.area();
        const auto stone = game.registry().id_of("default:stone");
        for (int z = -8; z <= 7; ++z)
            for (int y = -8; y <= 7; ++y)
                for (int x = -8; x <= 7; ++x) {
                    // With room set, offsets -2..2 on each axis become air: x = 2 is inside, x = 3
                    // is stone.
                    const bool inside = room && std::abs(x) <= 2 && std::abs(y) <= 2 && std::abs(z) <= 2;
                    vm.data()[a.index(x, y, z)] = inside ? engine::CONTENT_AIR : stone;
                }
        vm.write_to_map();
        // Entities left by one blast would otherwise pile up and weigh on the next measurement.
        for (const auto& obj : game.objects().entities()) obj.remove();
        if (!room) return;
        // The chest goes in after the bulk write, which would overwrite it, and stands at the
        // room's edge, 2 nodes from the blast centre.
        game.map().set_node(Vec3(2, 0, 0), engine::Node{"default:chest"});
        engine::Inventory& inv = game.map().get_meta(Vec3(2, 0, 0))->inventory();
        // Stack slots count from 1.
        for (int i = 1; i <= inv.get_size("main"); ++i) inv.set_stack("main", i, engine::ItemStack("default:apple 10"));
    }
};

void BM_Explosion(benchmark::State& state, bool room) {
    World w;
    tnt::BoomDef def;
    def.radius = 3;
    def.damage_radius = 6;
    for (auto _ : state) {
        state.PauseTiming();
        // Rebuilding the scene is kept out of the measured time.
        w.reset(room);
        state.ResumeTiming();
        w.t->boom(Vec3(0, 0, 0), def);
    }
}
BENCHMARK_CAPTURE(BM_Explosion, stone, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Explosion, room_with_chest, true)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
