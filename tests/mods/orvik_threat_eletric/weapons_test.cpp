// The cores and the stungun in a player's hand and in a bot's.
#include <gtest/gtest.h>

#include <string>

#include "engine/interact.hpp"
#include "engine/inventory.hpp"
#include "engine/players.hpp"
#include "engine/pointed.hpp"
#include "tests/mods/orvik_threat_eletric/eletric_fixture.hpp"

namespace orvik_threat_eletric::test {
namespace {

using engine::PointedThing;

// Puts an item in the wielded slot, uses it through the engine's interact calls, and compares the
// journal counts, health and held stack before and after.
class EletricWeaponTest : public EletricTest {
protected:
    engine::ItemStack wielded() { return player().get_wielded_item(); }
    // Overwrites whatever the wielded slot held, so what an earlier case left in the hand does not
    // reach the next one.
    void wield(const std::string& item) {
        engine::Player& p = player();
        p.inventory().set_stack("main", p.get_wield_index(), engine::ItemStack(item));
    }
};

TEST_F(EletricWeaponTest, UsingACoreFiresWithoutUsingItUp) {
    for (const char* core : {kCore, kCore2}) {
        SCOPED_TRACE(core);
        wield(core);
        // The journal keeps growing across both cores, so each pass compares against its own
        // starting count.
        const size_t before = journal("sound", orvik_electric::kLightningSound);
        game.interact().use_item(player(), PointedThing::nothing());
        EXPECT_GT(journal("sound", orvik_electric::kLightningSound), before);
        EXPECT_EQ(wielded(), engine::ItemStack(core));
        run(1);
    }
}

TEST_F(EletricWeaponTest, PlacingACoreTakesOneAndBlastsAroundTheUser) {
    struct Case {
        const char* core;
        // The dummy stands 10 away: 8 * 20 / 10 = 16 for a radius of 20, and 8 * 30 / 10 = 24 for
        // a radius of 30.
        int hurt_at_ten;  // 8 r / 10
    };
    for (const Case& c : {Case{kCore, 16}, Case{kCore2, 24}}) {
        SCOPED_TRACE(c.core);
        engine::Player& ann = player();
        ann.set_pos({0, kGround + 0.5, 0});
        ObjectRef far = dummy(Vec3(10, kGround + 0.5, 0));
        wield(c.core);
        game.interact().place_item(ann, PointedThing::node({0, kGround, 0}, {0, kGround + 1, 0}));
        EXPECT_TRUE(wielded().empty());
        // Leaves 984 for the first core and 976 for the second, and shows the blast is centred on
        // the user, since the pointed node is right under ann.
        EXPECT_EQ(far.get_hp(), 1000 - c.hurt_at_ten);
        // Exactly one of a bigger stack.
        const std::optional<engine::ItemStack> left = t->core_place(engine::ItemStack(c.core, 3), &ann, 1);
        ASSERT_TRUE(left);
        EXPECT_EQ(left->count, 2);
        far.remove();
        // Ann stands in the middle of her own blast and may die of it; she has to be alive again
        // before her health is refilled for the next core.
        if (ann.is_dead()) game.players().respawn(ann);
        ann.set_hp(20);
        run(2);
    }
    // Without a user there is no result at all, as opposed to a reduced stack.
    EXPECT_FALSE(t->core_place(engine::ItemStack(kCore, 1), nullptr, 1));
}

TEST_F(EletricWeaponTest, TheStungunShocksOnlyAPointedObject) {
    ObjectRef target = dummy(kAt + Vec3(2, 0, 0));
    wield(kStungun);
    struct Case {
        const char* what;
        PointedThing pointed;
        // Zaps expected from one use; an object hit at level 15 gives 16, one more than the level.
        size_t zaps;
    };
    for (const Case& c : {Case{"nothing", PointedThing::nothing(), 0},
                          Case{"a node", PointedThing::node({2, kGround, 0}, {2, kGround + 1, 0}), 0},
                          Case{"an object: level 15", PointedThing::object(target), 16}}) {
        SCOPED_TRACE(c.what);
        const size_t before = zaps();
        game.interact().use_item(player(), c.pointed);
        // The zaps are counted only after 14 s of game time, so those that come later than the use
        // itself are included.
        run(14);
        EXPECT_EQ(zaps() - before, c.zaps);
        EXPECT_EQ(wielded(), engine::ItemStack(kStungun));
    }
}

TEST_F(EletricWeaponTest, ABotFiresTheStungunOnlyWithinReach) {
    // One distance on each side of the reach of 4 that the check below uses.
    for (double d : {3.0, 6.0}) {
        SCOPED_TRACE(d);
        Bot& b = terminator(kTerminator3);
        ObjectRef target = dummy(kAt + Vec3(d, 0, 0));
        b.fight = target;
        const size_t before = zaps();
        ASSERT_TRUE(o->use);
        o->use(b);
        run(14);
        EXPECT_EQ(zaps() > before, d <= 4);
        // Bot and target both go, so the second distance starts without the first pair nearby.
        b.object.remove();
        target.remove();
        run(0.1);
    }
}

}  // namespace
}  // namespace orvik_threat_eletric::test
