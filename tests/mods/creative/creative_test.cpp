// Whether a player plays in creative mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/settings.hpp"
#include "mods/creative/creative.hpp"
#include "mods/default/fixture.hpp"

namespace default_::test {
namespace {

// The creative package is loaded on top of default, because both tests depend on its table and its
// privilege.
class CreativeTest : public DefaultTest {
protected:
    std::vector<std::string> packages() const override { return {"default", "creative"}; }
};

TEST_F(CreativeTest, TheSettingOrThePrivilegeMakesAPlayerCreative) {
    const creative::Creative* c = game.table<creative::Creative>("creative");
    ASSERT_NE(c, nullptr);
    player("ann");
    player("bob");
    EXPECT_FALSE(c->is_enabled_for("ann"));
    EXPECT_FALSE(game.players().has_priv(game.players().singleplayer_name(), "creative"))
        << "not given to the single player by itself";
    game.players().grant("bob", "creative");
    EXPECT_TRUE(c->is_enabled_for("bob"));
    EXPECT_FALSE(c->is_enabled_for("ann"));
    // An empty name holds no privilege, so this turns true below only through the setting.
    EXPECT_FALSE(c->is_enabled_for(""));

    game.settings().set_bool("creative_mode", true);
    EXPECT_TRUE(c->is_enabled_for("ann"));
    EXPECT_TRUE(c->is_enabled_for(""));
    // Replaces the true set above with text that is no boolean. Ann has no privilege to fall back
    // on, so she must lose creative mode instead of keeping the earlier value.
    game.settings().set("creative_mode", "perhaps");
    EXPECT_FALSE(c->is_enabled_for("ann")) << "an unreadable setting is off";
}

TEST_F(CreativeTest, CreativePlayersKeepWhatTheyPlace) {
    engine::Player& bob = player("bob");
    game.players().grant("bob", "creative");
    wield(bob, engine::ItemStack("default:wood 5"));
    // The ground node pointed at lies at kGround, so the wood lands one above it, and the stack
    // must still read 5, not 4.
    place_on(bob, engine::Vec3(3, kGround, 3));
    EXPECT_EQ(at(engine::Vec3(3, kGround + 1, 3)), "default:wood");
    EXPECT_EQ(bob.get_wielded_item().to_string(), "default:wood 5");
}

}  // namespace
}  // namespace default_::test
