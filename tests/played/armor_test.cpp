// Armour in the played game: a player puts a shield on, the model shows what is held, and bots
// wear and show what they are given.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/inventory.hpp"
#include "engine/log.hpp"
#include "engine/objects.hpp"
#include "mods/orvik/orvik.hpp"
#include "platform/packages/armor/armor.hpp"
#include "played/played_world.hpp"

namespace {

using orvik::Orvik;
using played::PlayedWorld;
using played::World;

std::vector<std::string> textures(const engine::ObjectRef& obj) { return obj.get_properties()->textures; }

TEST(PlayedArmor, APlayerWearsAShieldAndABotShowsWhatItWields) {
    for (World w : {World::adventure, World::freeworld}) {
        SCOPED_TRACE(w == World::adventure ? "adventure" : "freeworld");
        PlayedWorld world(w);
        ASSERT_TRUE(world.ok()) << world.error();
        engine::Player& me = world.player();
        // The bots' model is the armour framework's, found at load.
        EXPECT_FALSE(world.game().log().contains("no model found"));
        EXPECT_TRUE(world.game().log().contains(std::string("model armor/") + armor::kModel + " found"));

        // Put on by using it: it leaves the hand for the armour, protects and slows a little.
        ASSERT_EQ(world.type("give shields:shield_steel"), "Gave 1 shields:shield_steel.\n");
        world.type("turn 0 -90");
        world.type("rclick");
        EXPECT_TRUE(me.get_wielded_item().empty());
        EXPECT_EQ(me.inventory().get_stack(armor::kList, 5).name, "shields:shield_steel");
        EXPECT_EQ(me.object().get_armor_groups().at("fleshy"), 91);  // 10 at the level multiplier 0.9
        EXPECT_DOUBLE_EQ(me.get_physics_override().speed, 0.97);
        EXPECT_EQ(textures(me.object()), (std::vector<std::string>{armor::kSkin, "shields_shield_steel.png",
                                                                   armor::kTransparent}));

        // What the player holds shows on the model at the display's next look.
        world.type("give default:sword_steel");
        world.run(2.5);
        EXPECT_EQ(textures(me.object())[2], "default_tool_steelsword.png");

        // Bots craft and use the shields (the framework's tool row of the armour package).
        const auto& row = world.game().table<Orvik>("orvik")->tools_handler.at(Orvik::kArmorPackage).tools;
        EXPECT_NE(std::find(row.begin(), row.end(), "shields:shield_steel"), row.end());

        // A bot given the sword holds it in view; given a shield, it wears it.
        ASSERT_EQ(world.type("give orvik:bot_spawner"), "Gave 1 orvik:bot_spawner.\n");
        world.type("wield 2");
        world.type("turn 0 60");
        world.type("place");
        engine::ObjectRef bot;
        for (engine::ObjectRef o : world.game().objects().entities())
            if (Orvik::is_bot(o)) bot = o;
        ASSERT_TRUE(Orvik::is_bot(bot));
        world.type("wield 1");
        world.type("rclick " + std::to_string(bot.id()));
        EXPECT_EQ(bot.get_properties()->mesh, armor::kModel);
        EXPECT_EQ(textures(bot)[2], "default_tool_steelsword.png");
        world.type("give shields:shield_wood");
        world.type("rclick " + std::to_string(bot.id()));
        ASSERT_TRUE(Orvik::is_bot(bot)->armor);
        EXPECT_EQ(Orvik::is_bot(bot)->armor->shield, 1);
        EXPECT_NE(textures(bot)[1].find("shields_shield_wood.png"), std::string::npos) << textures(bot)[1];
    }
}

}  // namespace
