// A player who dies in the survival world stays dead until it respawns at the console, and the
// mind manipulator turns the player it kills into a hostile bot.
#include <gtest/gtest.h>

#include <vector>

#include "engine/map.hpp"
#include "mods/orvik/orvik.hpp"
#include "played/played_world.hpp"

namespace {

using engine::ObjectRef;
using engine::Vec3;
using played::PlayedWorld;
using played::World;

std::vector<ObjectRef> bots(engine::Game& game) {
    std::vector<ObjectRef> out;
    for (const ObjectRef& o : game.objects().entities())
        if (o.get_entity_name() == "orvik:bot") out.push_back(o);
    return out;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(PlayedDeath, APlayerKilledInLavaIsDeadUntilItRespawnsAtTheConsole) {
    PlayedWorld world(World::adventure);
    ASSERT_TRUE(world.ok()) << world.error();
    engine::Game& game = world.game();
    const Vec3 spawn = world.player().get_pos();
    // A lava pool a few nodes from the spawn point, and the player walking into it.
    const Vec3 pool = engine::round(spawn + Vec3(6, 0, 0));
    for (int dx = -1; dx <= 1; ++dx)
        for (int dz = -1; dz <= 1; ++dz) {
            game.map().set_node(pool + Vec3(dx, -1, dz), engine::Node{"default:stone"});
            game.map().set_node(pool + Vec3(dx, 1, dz), engine::Node{"air"});
            game.map().set_node(pool + Vec3(dx, 0, dz), engine::Node{dx || dz ? "default:stone" : "default:lava_source"});
        }
    world.type("goto " + std::to_string(pool.x) + " " + std::to_string(pool.y - 0.5) + " " + std::to_string(pool.z));
    const std::string died = world.type("run 10");
    EXPECT_TRUE(has(died, "You died")) << died;
    EXPECT_TRUE(has(died, "respawn")) << died;

    // Dead: its health reads 0, time does not bring it back, and it cannot act.
    world.type("run 30");
    EXPECT_EQ(world.player().get_hp(), 0);
    const Vec3 body = world.player().get_pos();
    world.type("give default:dirt");
    for (const char* act : {"dig", "place", "punch", "move 1 0 0"})
        EXPECT_TRUE(has(world.type(act), "You are dead")) << act;
    EXPECT_EQ(world.player().get_pos(), body);
    EXPECT_TRUE(has(world.type("look"), "You are dead"));

    // Respawned: full health at the spawn point, and acting again.
    const std::string back = world.type("respawn");
    EXPECT_TRUE(has(back, "You are alive again")) << back;
    EXPECT_EQ(world.player().get_hp(), 20);
    EXPECT_LT(engine::length(world.player().get_pos() - spawn), 1.01);
    world.type("run 2");
    EXPECT_EQ(world.player().get_hp(), 20);
    EXPECT_EQ(world.type("respawn"), "You are not dead.\n");
    EXPECT_FALSE(has(world.type("move 1 0 0"), "dead"));
}

TEST(PlayedDeath, APlayerKilledByTheMindManipulatorBecomesAHostileBot) {
    PlayedWorld world(World::adventure);
    ASSERT_TRUE(world.ok()) << world.error();
    engine::Game& game = world.game();
    orvik::Orvik* o = game.table<orvik::Orvik>("orvik");
    ASSERT_NE(o, nullptr);
    // The player sets a bot down in front of itself; the bot carries a mind manipulator (found in a
    // laboratory) as its tool and turns on the player.
    world.type("give orvik:bot_spawner");
    world.type("turn 0 60");
    world.type("place");
    std::vector<ObjectRef> before = bots(game);
    ASSERT_EQ(before.size(), 1u);
    orvik::Bot* bot = orvik::Orvik::is_bot(before[0]);
    ASSERT_NE(bot, nullptr);
    bot->tools = {"orvik_threats:mind_manipulator"};
    bot->tool_index = 1;
    bot->fight = world.player().object();

    world.player().set_hp(5);
    ASSERT_TRUE(o->use(*bot));
    EXPECT_EQ(world.player().get_hp(), 0);
    EXPECT_TRUE(has(world.type("look"), "You are dead"));

    std::vector<ObjectRef> after = bots(game);
    ASSERT_EQ(after.size(), 2u) << "a hostile bot stands where the player died";
    orvik::Bot* hostile = orvik::Orvik::is_bot(after[1]);
    ASSERT_NE(hostile, nullptr);
    EXPECT_LT(engine::length(*after[1].get_pos() - world.player().get_pos()), 0.01);
    EXPECT_EQ(hostile->type, "monster");
    EXPECT_EQ(hostile->team.rfind("mind_manipulator", 0), 0u) << hostile->team;
    EXPECT_EQ(hostile->attack_players, 1);
    EXPECT_EQ(after[1].get_properties()->textures, std::vector<std::string>{"orvik_threats_mind_manipulator.png"});
    // Used again on the dead player, it raises no second bot.
    ASSERT_TRUE(o->use(*bot));
    EXPECT_EQ(bots(game).size(), 2u);
}

}  // namespace
