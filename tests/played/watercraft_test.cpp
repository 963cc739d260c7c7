// The speedboat as played: it floats on water and comes down when the water is gone.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/registry.hpp"
#include "played/played_world.hpp"

namespace {

using engine::Vec3;
using played::PlayedWorld;
using played::World;

TEST(PlayedWatercraft, ASpeedboatOffTheWaterFallsToTheGround) {
    PlayedWorld world(World::adventure);
    ASSERT_TRUE(world.ok()) << world.error();
    engine::Game& game = world.game();
    engine::Map& map = game.map();
    // The ground beside the player, and a pool of water high above it on a glass floor.
    const Vec3 column = engine::round(world.player().get_pos()) + Vec3(6, 0, 6);
    double ground = column.y + 20;
    while (ground > column.y - 40 &&
           !game.registry().node_or_unknown(map.get_node({column.x, ground, column.z}).name).walkable)
        --ground;
    ASSERT_GT(ground, column.y - 40) << "no ground under " << column.x << ", " << column.z;
    const double pool = ground + 8;
    for (int dx = -3; dx <= 3; ++dx)
        for (int dz = -3; dz <= 3; ++dz) {
            const bool rim = std::abs(dx) == 3 || std::abs(dz) == 3;
            map.set_node({column.x + dx, pool - 1, column.z + dz}, {"default:glass"});
            map.set_node({column.x + dx, pool, column.z + dz},
                         {rim ? "default:glass" : "default:water_source"});
        }
    engine::ObjectRef boat = game.objects().add_entity({column.x, pool, column.z}, "vehicles:boat");
    ASSERT_TRUE(boat.valid());
    world.run(3);
    ASSERT_TRUE(boat.get_pos());
    EXPECT_NEAR(boat.get_pos()->y, pool, 0.6) << "the boat should float on the pool";

    // The pool and its floor taken away: the boat comes down onto the ground and rests there.
    for (int dx = -3; dx <= 3; ++dx)
        for (int dz = -3; dz <= 3; ++dz)
            for (double y : {pool - 1, pool}) map.set_node({column.x + dx, y, column.z + dz}, {"air"});
    world.run(5);
    ASSERT_TRUE(boat.valid());
    const Vec3 at = *boat.get_pos();
    EXPECT_LT(at.y, ground + 1.5) << "the boat hangs at " << at.y << " over ground at " << ground;
    EXPECT_GT(at.y, ground);
    EXPECT_NEAR(boat.get_velocity()->y, 0, 0.01);
}

}  // namespace
