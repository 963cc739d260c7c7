// The timed nuke, the barrels, the uranium core, the thrown walking bomb and the recipes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/crafting.hpp"
#include "engine/inventory.hpp"
#include "platform/packages/fire/fire.hpp"
#include "platform/packages/signals/signals.hpp"
#include "tests/mods/orvik_massdestruction/fixture.hpp"

namespace orvik_massdestruction::test {
namespace {

// Blast is handled apart from the other four: those arm the timed nuke, while a blast makes it go
// off without a countdown.
enum class Way { Click, Signal, Burn, Ignite, Blast };

class MassDeviceTest : public MassTest {
protected:
    // Triggers the device at pos the way given (a blast from 3 nodes off).
    void trigger(Vec3 pos, Way way) {
        // The handlers come from whatever node stands at pos, so the device has to be set before
        // this call. A failed ASSERT in here leaves just this helper; the calling test goes on.
        const engine::NodeDef* def = game.registry().node(node(pos));
        ASSERT_NE(def, nullptr);
        switch (way) {
            case Way::Click: {
                engine::Player& p = player();
                ASSERT_TRUE(def->on_rightclick);
                // The device is clicked with an empty hand and no pointed thing, so its handler
                // has to do without both.
                def->on_rightclick(pos, game.map().get_node(pos), &p, engine::ItemStack(), nullptr);
                break;
            }
            case Way::Signal: {
                const signals::Effector* e = signals::effector(*def);
                ASSERT_TRUE(e && e->action_on);
                e->action_on(pos);
                break;
            }
            case Way::Burn: {
                auto* fn = def->extra_callback<fire::BurnFn>(fire::kOnBurn);
                ASSERT_NE(fn, nullptr);
                (*fn)(pos);
                break;
            }
            case Way::Ignite: {
                auto* fn = def->extra_callback<fire::IgniteFn>(fire::kOnIgnite);
                ASSERT_NE(fn, nullptr);
                (*fn)(pos, nullptr);
                break;
            }
            case Way::Blast:
                // This small blast makes the ordinary sound, not the one big_blasts() counts, so
                // the tests can expect zero big blasts right after it.
                m->blast(pos - Vec3(3, 0, 0), 3, {"air", "air"}, false);
                break;
        }
    }
    // Puts the player about 40 nodes from the origin, where the tests set off their devices.
    engine::Player& far_player() {
        engine::Player& p = player();
        p.set_pos({-28, kGround + 0.5, -28});
        return p;
    }
};

class MassNukeArmTest : public MassDeviceTest, public ::testing::WithParamInterface<Way> {};

// Time runs from the first arming. At 2 s a second click changes nothing, at 4.9 s the nuke still
// stands, at 5.1 s its node is cleared, and the blast follows a tenth of a second after the
// clearing. Had the second click restarted the timer, the node would still be there at 5.1 s.
TEST_P(MassNukeArmTest, ArmsOnceAndGoesOffFiveSecondsAfterTheFirstArming) {
    far_player();
    const Vec3 at{0, kGround + 1, 0};
    set(at, kTimedNuke);
    trigger(at, GetParam());
    EXPECT_EQ(game.map().get_meta(at)->get_int(kArmedKey), 1);
    EXPECT_TRUE(game.map().get_timer(at).is_started());
    EXPECT_DOUBLE_EQ(game.map().get_timer(at).get_timeout(), 5);
    EXPECT_EQ(sounds(kOnSound), 1u);
    run(2);
    trigger(at, Way::Click);
    // The sound is played on arming, so an unchanged count shows that the second click did not arm
    // it again.
    EXPECT_EQ(sounds(kOnSound), 1u);
    run(2.9);
    EXPECT_EQ(node(at), kTimedNuke);
    run(0.2);
    EXPECT_EQ(node(at), "air");
    EXPECT_EQ(big_blasts(), 0u);
    run(0.15);
    EXPECT_EQ(big_blasts(), 1u);
    // The blast leaves a source where the device stood, so the cell is air just for the short time
    // between clearing and blast.
    EXPECT_EQ(node(at), kSource);
    run(2);
    // By now 7.25 s have passed, beyond the 7 s at which a countdown begun by the second click
    // would have ended.
    EXPECT_EQ(big_blasts(), 1u);
}

// Way::Blast is not in this list, because a blasted nuke skips the arming; MassGoOffTest covers
// it.
INSTANTIATE_TEST_SUITE_P(Ways, MassNukeArmTest,
                         ::testing::Values(Way::Click, Way::Signal, Way::Burn, Way::Ignite));

struct GoOffCase {
    const char* name;
    const char* device;
    Way way;
};

class MassGoOffTest : public MassDeviceTest, public ::testing::WithParamInterface<GoOffCase> {};

TEST_P(MassGoOffTest, ClearsAtOnceAndBlastsATenthOfASecondLater) {
    far_player();
    const Vec3 at{0, kGround + 1, 0};
    set(at, GetParam().device);
    trigger(at, GetParam().way);
    // Checked without a game step in between: the trigger itself removes the node, and just the
    // blast is put off.
    EXPECT_EQ(node(at), "air");
    EXPECT_EQ(big_blasts(), 0u);
    run(0.15);
    EXPECT_EQ(big_blasts(), 1u);
    EXPECT_EQ(node(at), kSource);
    run(1);
    EXPECT_EQ(big_blasts(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Devices, MassGoOffTest,
                         ::testing::Values(GoOffCase{"NukeBlasted", kTimedNuke, Way::Blast},
                                           GoOffCase{"BarrelBlasted", kBarrel, Way::Blast},
                                           GoOffCase{"BarrelSignalled", kBarrel, Way::Signal},
                                           GoOffCase{"BarrelBurnt", kBarrel, Way::Burn},
                                           GoOffCase{"BarrelIgnited", kBarrel, Way::Ignite}),
                         [](const ::testing::TestParamInfo<GoOffCase>& p) { return std::string(p.param.name); });

// The nuke is armed at 0 s and blasted at 1 s, so its blast comes at about 1.1 s. The run of 6 s
// then passes the 5 s mark, where a countdown left running would have brought a second one.
TEST_F(MassDeviceTest, ArmedNukeReachedByABlastGoesOffOnceWithoutItsCountdown) {
    far_player();
    const Vec3 at{0, kGround + 1, 0};
    set(at, kTimedNuke);
    trigger(at, Way::Click);
    run(1);
    trigger(at, Way::Blast);
    run(0.15);
    EXPECT_EQ(big_blasts(), 1u);
    run(6);
    EXPECT_EQ(big_blasts(), 1u);
}

TEST_F(MassDeviceTest, BarrelsGoOffInAChain) {
    far_player();
    set({0, kGround + 1, 0}, kBarrel);
    set({7, kGround + 1, 0}, kTimedNuke);
    trigger({0, kGround + 1, 0}, Way::Signal);
    run(0.15);
    EXPECT_EQ(big_blasts(), 1u);
    // The barrel's blast has already cleared the nuke 7 nodes away, but the nuke's own blast still
    // waits its tenth of a second, which is why the count above is 1 and becomes 2 after the next
    // run.
    EXPECT_EQ(node({7, kGround + 1, 0}), "air");
    run(0.15);
    EXPECT_EQ(big_blasts(), 2u);
}

// Each flag is one obstacle to pouring. The cases set at most one, so a failure points to the
// check that went wrong.
struct BarrelCase {
    const char* name;
    bool no_room, guard_pointed, guard_target, solid_target;
};

class MassFullBarrelTest : public MassDeviceTest, public ::testing::WithParamInterface<BarrelCase> {};

TEST_P(MassFullBarrelTest, PoursOnlyIntoAFreeCellItMayFill) {
    const BarrelCase& c = GetParam();
    engine::Player& p = player();
    const Vec3 under{2, kGround, 0}, above{2, kGround + 1, 0};
    // Two barrels, so that one stays in the hand after pouring. Its slot is then never freed, and
    // the empty barrel needs a slot of its own, which is what the no_room case takes away by
    // filling slots 2 to 32.
    p.inventory().set_stack("main", 1, engine::ItemStack(std::string(kBarrel) + " 2"));
    if (c.no_room)
        for (int i = 2; i <= 32; ++i) p.inventory().set_stack("main", i, engine::ItemStack("default:dirt 99"));
    if (c.guard_pointed) guard(under);
    if (c.guard_target) guard(above);
    if (c.solid_target) set(above, "default:stone");
    // Read after the obstacles are in place, so that in the solid case the comparison is with the
    // stone and not with air.
    const std::string before = node(above);
    game.interact().use_item(p, engine::PointedThing::node(under, above));
    const bool poured = !c.no_room && !c.guard_pointed && !c.guard_target && !c.solid_target;
    EXPECT_EQ(node(above), poured ? std::string(kSource) : before);
    EXPECT_EQ(p.get_wielded_item().count, poured ? 1 : 2);
    EXPECT_EQ(p.inventory().contains_item("main", engine::ItemStack(kBarrelEmpty)), poured);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MassFullBarrelTest,
    ::testing::Values(BarrelCase{"Pours", false, false, false, false}, BarrelCase{"NoRoom", true, false, false, false},
                      BarrelCase{"PointedProtected", false, true, false, false},
                      BarrelCase{"TargetProtected", false, false, true, false},
                      BarrelCase{"TargetSolid", false, false, false, true}),
    [](const ::testing::TestParamInfo<BarrelCase>& p) { return std::string(p.param.name); });

TEST_F(MassDeviceTest, ScoopingAndPouringMovesTheSource) {
    engine::Player& p = player();
    const Vec3 a{3, kGround + 1, 0}, b{-3, kGround + 1, 0};
    set(a, kSource);
    p.inventory().set_stack("main", 1, engine::ItemStack(kBarrelEmpty));
    // Scooping a node that is not a source, or a protected source, does nothing.
    game.interact().use_item(p, engine::PointedThing::node({3, kGround, 0}, a));
    EXPECT_EQ(p.get_wielded_item().name, kBarrelEmpty);
    guard(a);
    game.interact().use_item(p, engine::PointedThing::node(a, a + Vec3(0, 1, 0)));
    EXPECT_EQ(node(a), kSource);
    // The same scoop is repeated next, and the guard on a would refuse it again.
    guarded.clear();

    game.interact().use_item(p, engine::PointedThing::node(a, a + Vec3(0, 1, 0)));
    EXPECT_EQ(node(a), "air");
    // The single empty barrel is used up, and the full one lands in another slot than the wielded
    // one. The loop below therefore searches for it and moves the hand there.
    EXPECT_TRUE(p.get_wielded_item().empty());
    ASSERT_TRUE(p.inventory().contains_item("main", engine::ItemStack(kBarrel)));
    for (int i = 1; i <= 32; ++i)
        if (p.inventory().get_stack("main", i).name == kBarrel) p.set_wield_index(i);
    // Scooping takes the node pointed at, but pouring fills the cell in front of it: b is passed
    // as the second position here, while a was passed as the first above.
    game.interact().use_item(p, engine::PointedThing::node(b - Vec3(0, 1, 0), b));
    EXPECT_EQ(node(b), kSource);
    EXPECT_TRUE(p.inventory().contains_item("main", engine::ItemStack(kBarrelEmpty)));
}

TEST_F(MassDeviceTest, CoreBlastsInsideTheFirstSolidNodeAndShocksItsUser) {
    engine::Player& p = player();
    p.set_pos({0, kGround + 0.5, 0});
    set({5, kGround + 2, 0}, "default:stone");
    set({10, kGround + 2, 0}, "default:stone");
    p.inventory().set_stack("main", 1, engine::ItemStack(kCore));
    // The aim is at the far stone, but the near one at x = 5 is in the way and takes the blast.
    game.interact().use_item(p, engine::PointedThing::node({10, kGround + 2, 0}, {9, kGround + 2, 0}));
    EXPECT_EQ(blasts(), 1u);
    EXPECT_NE(node({5, kGround + 2, 0}), "default:stone");
    EXPECT_EQ(node({10, kGround + 2, 0}), "default:stone");
    // A tenth of the full wear of 65535, rounded up. Nine uses make 58986 and the tenth 65540,
    // which is over the limit, so the core lasts exactly ten.
    EXPECT_EQ(p.get_wielded_item().wear, 6554);
    // Caused by nobody: its user, within 8 of the blast, is shocked too.
    EXPECT_GT(shocks(p.object()), 0u);
}

TEST_F(MassDeviceTest, CoreDoesNothingWithoutADistanceToCoverAndHasNoRangeBound) {
    engine::Player& p = player();
    p.set_pos({0, kGround + 0.5, 0});
    const engine::ItemStack core(kCore);
    // The beam starts 1.5 above the player's position. Aiming at that very point leaves no
    // distance and so no direction, and the use is refused.
    const Vec3 start{0, kGround + 2, 0};
    EXPECT_EQ(m->use_core(core, &p, engine::PointedThing::node(start, start + Vec3(0, 1, 0))), std::nullopt);
    EXPECT_EQ(m->use_core(core, nullptr, engine::PointedThing::nothing()), std::nullopt);
    // A forged aim off the map is refused.
    EXPECT_EQ(m->use_core(core, &p, engine::PointedThing::node({0, 2, 1e12}, {0, 3, 1e12})), std::nullopt);
    // The refusals are counted together: none of the three calls above may have caused a blast.
    EXPECT_EQ(blasts(), 0u);
    // A far aim on the map has no bound: the beam goes the whole way.
    EXPECT_NE(m->use_core(core, &p, engine::PointedThing::node({300, kGround + 2, 0}, {299, kGround + 2, 0})),
              std::nullopt);
    EXPECT_EQ(blasts(), 1u);
}

TEST_F(MassDeviceTest, CoreWearsOutAfterTenUses) {
    engine::Player& p = player();
    p.set_pos({-20, kGround + 0.5, -20});
    std::optional<engine::ItemStack> core = engine::ItemStack(kCore);
    for (int i = 1; i <= 10; ++i) {
        // use_core hands back the worn stack and the loop feeds it into the next use, so the wear
        // adds up without an inventory. An empty stack is still a result, unlike nullopt, which
        // means that nothing was done.
        core = m->use_core(*core, &p, engine::PointedThing::node({10, kGround, 10}, {10, kGround + 1, 10}));
        ASSERT_TRUE(core);
        EXPECT_EQ(core->empty(), i == 10) << i;
    }
}

TEST_F(MassDeviceTest, BotFiresTheCoreFromItselfTowardsItsTarget) {
    Bot& u = still(kUraniumKind, {0, kGround + 1.5, 0});
    engine::Player& p = player();
    p.set_pos({8, kGround + 0.5, 0});
    u.fight = p.object();
    // A wall five nodes high behind the target, so that the test need not know at which height the
    // beam arrives. The stone at x = 20 lies beyond it and has to survive.
    for (int y = 1; y <= 5; ++y) set({13, double(kGround + y), 0}, "default:stone");
    set({20, kGround + 1, 0}, "default:stone");
    engine::ScriptActor proxy;
    const ObjectRef self = u.object;
    proxy.object_fn = [self] { return self; };
    // A position far from the bot, given on purpose: a beam that started here instead of at the
    // bot's object would miss the wall.
    proxy.get_pos_fn = [] { return Vec3{-20, 20, -20}; };
    ASSERT_TRUE(m->use_core(engine::ItemStack(kCore), &proxy, engine::PointedThing::nothing()));
    EXPECT_EQ(blasts(), 1u);
    // Counts the wall nodes that were destroyed. How many is left open; one is enough to show
    // where the blast took place.
    int gone = 0;
    for (int y = 1; y <= 5; ++y) gone += node({13, double(kGround + y), 0}) != "default:stone";
    EXPECT_GT(gone, 0);
    EXPECT_EQ(node({20, kGround + 1, 0}), "default:stone");
}

TEST_F(MassDeviceTest, WalkingBombIsThrownAlongTheLook) {
    engine::Player& p = player();
    p.set_pos({0, kGround + 0.5, 0});
    p.set_look_horizontal(0);
    p.set_look_vertical(0);
    p.inventory().set_stack("main", 1, engine::ItemStack(std::string(kWalkingBombItem) + " 3"));
    game.interact().use_item(p, engine::PointedThing::nothing());
    EXPECT_EQ(p.get_wielded_item().count, 2);
    const std::vector<ObjectRef> bombs = all(kWalkingBomb);
    ASSERT_EQ(bombs.size(), 1u);
    const Vec3 look = p.get_look_dir();
    // The bomb appears 2 nodes along the look and 1.5 above the player's position. No game step
    // has run since the throw, so it has not moved and the tolerance can be tiny.
    const Vec3 want = Vec3{0, kGround + 0.5, 0} + look * 2 + Vec3(0, 1.5, 0);
    EXPECT_LT(engine::distance(*bombs[0].get_pos(), want), 1e-9);
    EXPECT_LT(engine::distance(*bombs[0].get_velocity(), look * 10), 1e-9);
}

TEST_F(MassDeviceTest, RecipesMakeBombsAndTheNuke) {
    // The grid is read row by row with the given width, and an empty string is an empty slot: the
    // nuke fills two rows of three and leaves the third free.
    struct Row {
        std::vector<std::string> grid;
        int width;
        std::string out;
    };
    for (const Row& row : {Row{{"default:mese_crystal_fragment", "default:coal_lump"}, 2,
                               std::string(kWalkingBombItem) + " 3"},
                           Row{{"default:steel_ingot", "default:coalblock", "default:steel_ingot",
                                "default:steel_ingot", "default:mese_crystal", "default:steel_ingot", "", "", ""},
                               3, kTimedNuke}}) {
        engine::CraftInput in;
        in.width = row.width;
        for (const std::string& s : row.grid) in.items.push_back(engine::ItemStack(s));
        // Compared in text form, which carries the count when there is more than one: the bombs
        // come as a stack of 3, the nuke as its bare name.
        EXPECT_EQ(game.crafting().get_craft_result(in).first.item.to_string(), row.out);
    }
}

}  // namespace
}  // namespace orvik_massdestruction::test
