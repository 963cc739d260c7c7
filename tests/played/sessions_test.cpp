// A world played in several sessions, as the start screen opens it each time.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/random.hpp"
#include "engine/storage.hpp"
#include "mods/orvik/orvik.hpp"
#include "played/played_world.hpp"

namespace {

using played::PlayedWorld;
using played::World;

std::set<std::string> bot_names(engine::Game& game) {
    std::set<std::string> out;
    for (engine::ObjectRef obj : game.objects().entities())
        if (const orvik::Bot* b = orvik::Orvik::is_bot(obj)) out.insert(b->botname);
    return out;
}

// Each session draws random numbers of its own, so bots placed in two sessions are told apart by
// their generated names; the world's map seed stays what it was.
TEST(PlayedSessions, BotsPlacedInASecondSessionGetNamesOfTheirOwn) {
    PlayedWorld world(World::adventure);
    ASSERT_TRUE(world.ok()) << world.error();
    auto place_bot = [&] {
        const std::set<std::string> before = bot_names(world.game());
        EXPECT_EQ(world.type("give orvik:bot_spawner"), "Gave 1 orvik:bot_spawner.\n");
        world.type("turn 0 90");
        world.type("place");
        std::set<std::string> added;
        for (const std::string& name : bot_names(world.game()))
            if (!before.count(name)) added.insert(name);
        EXPECT_EQ(added.size(), 1u);
        return added.empty() ? std::string() : *added.begin();
    };
    const std::string first = place_bot();
    const uint64_t map_seed = world.game().storage().config().seed;
    const uint64_t first_draws = world.game().random().seed();

    world.play_again();
    ASSERT_TRUE(world.ok()) << world.error();
    EXPECT_EQ(world.game().storage().config().seed, map_seed);
    EXPECT_NE(world.game().random().seed(), first_draws);
    EXPECT_NE(world.game().random().seed(), map_seed);
    const std::string second = place_bot();
    EXPECT_FALSE(second.empty());
    EXPECT_NE(second, first);
}

}  // namespace
