// Signals in the shipped worlds: the wiring is there, and a player's lever next to a bot spawner set
// to spawn on signals spawns a bot at each switching on.
#include <gtest/gtest.h>

#include "engine/map.hpp"
#include "engine/packages.hpp"
#include "mods/orvik/orvik.hpp"
#include "played/played_world.hpp"

namespace {

using engine::Vec3;
using played::PlayedWorld;
using played::World;

size_t bots(engine::Game& game) {
    size_t n = 0;
    for (const engine::ObjectRef& o : game.objects().entities()) n += orvik::Orvik::is_bot(o) != nullptr;
    return n;
}

TEST(PlayedSignals, BothWorldsHaveTheWiring) {
    for (World w : {World::adventure, World::freeworld}) {
        PlayedWorld world(w);
        ASSERT_TRUE(world.ok()) << world.error();
        EXPECT_TRUE(world.game().packages().has("signals"));
        EXPECT_EQ(world.type("give signals:switch_off"), "Gave 1 signals:switch_off.\n");
    }
}

TEST(PlayedSignals, APlayersLeverTurnsASpawnerOn) {
    PlayedWorld world(World::adventure);
    ASSERT_TRUE(world.ok()) << world.error();
    engine::Game& game = world.game();
    // A flat stone floor where the player stands, with room above it.
    const Vec3 feet = engine::round(world.player().get_pos());
    for (int dx = -2; dx <= 2; ++dx)
        for (int dz = -2; dz <= 2; ++dz) {
            game.map().set_node(feet + Vec3(dx, -1, dz), engine::Node{"default:stone"});
            for (int dy = 0; dy <= 2; ++dy) game.map().set_node(feet + Vec3(dx, dy, dz), engine::Node{"air"});
        }
    world.type("goto " + std::to_string(feet.x) + " " + std::to_string(feet.y - 0.5) + " " + std::to_string(feet.z));
    ASSERT_EQ(world.type("give orvik:spawner"), "Gave 1 orvik:spawner.\n");
    ASSERT_EQ(world.type("give signals:switch_off"), "Gave 1 signals:switch_off.\n");

    // The spawner at the player's feet, set to spawn plain bots on each signal it receives.
    world.type("turn 0 90");
    world.type("place");
    ASSERT_EQ(game.map().get_node(feet).name, "orvik:spawner");
    world.type("rclick");
    world.type("run 0.2");
    EXPECT_EQ(world.type("form set bot bot"), "bot = \"bot\"\n");
    EXPECT_EQ(world.type("form set mese spawn_on_send"), "mese = \"spawn_on_send\"\n");
    world.type("form 1");  // the kind's picture: not closing, the choices are taken
    world.type("run 0.2");
    world.type("form set n 100");
    world.type("form 2");  // "Set"
    EXPECT_FALSE(game.map().get_timer(feet).is_started()) << "it waits for signals";
    world.type("run 5");
    EXPECT_EQ(bots(game), 0u);

    // The lever beside it: each switching on spawns one bot above the spawner.
    world.type("wield 2");
    world.type("move 1 0 0");
    world.type("place");
    ASSERT_EQ(game.map().get_node(feet + Vec3(1, 0, 0)).name, "signals:switch_off");
    world.type("rclick");
    EXPECT_EQ(game.map().get_node(feet + Vec3(1, 0, 0)).name, "signals:switch_on");
    ASSERT_EQ(bots(game), 1u);
    world.type("rclick");  // off: nothing spawns
    world.type("rclick");
    EXPECT_EQ(bots(game), 2u);
}

}  // namespace
