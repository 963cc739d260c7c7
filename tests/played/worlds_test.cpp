// Both shipped worlds open from the start screen with the whole game, and the player acts in them.
#include <gtest/gtest.h>

#include "engine/packages.hpp"
#include "played/played_world.hpp"

namespace {

using played::PlayedWorld;
using played::World;

TEST(PlayedWorlds, BothOpenWithTheGameAndTheirOwnPackages) {
    for (World w : {World::adventure, World::freeworld}) {
        SCOPED_TRACE(w == World::adventure ? "adventure" : "freeworld");
        PlayedWorld world(w);
        ASSERT_TRUE(world.ok()) << world.error();
        for (const char* pkg : {"default", "orvik", "orvik_threats", "mobs_animal", "tnt", "shooter", "vehicles"})
            EXPECT_TRUE(world.game().packages().has(pkg)) << pkg;
        EXPECT_EQ(world.game().packages().has("tindrel"), w == World::freeworld);
        EXPECT_EQ(world.type("give default:stone 3"), "Gave 3 default:stone.\n");
        world.run(2);
        EXPECT_GT(world.player().get_hp(), 0);
    }
}

}  // namespace
