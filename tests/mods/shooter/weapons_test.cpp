// The blast, the crossbow, the flare gun, the grappling hook, grenades, rockets and the turret.
#include <cmath>

#include "engine/protection.hpp"
#include "tests/mods/shooter/fixture.hpp"

namespace shooter::test {
namespace {

using engine::ItemStack;
using engine::ObjectRef;
using engine::PointedThing;
using engine::Vec3;

// --- blast

TEST_F(ShooterTest, BlastDamageHalvesPerNodeAndNeedsLineOfSight) {
    // The arguments are centre, radius 1, damage 25, reach 5 and the user. At distance d a
    // creature loses 25 * 0.5^(d - 1): 25 at one node, 12.5 at two, 3.125 at four.
    engine::Player& p = player();
    struct Case {
        Vec3 pos;
        int hp;
    };
    // The wall that protects the last creature stands at height 3, while the blast and the
    // creature are both at height 1. Sight is therefore not taken along the straight line between
    // them but along one that passes higher, which matters when moving the wall or the creatures.
    const Case cases[] = {
        {{0, 1, 0}, 100},   // at the centre: spared
        {{1, 1, 0}, 75},    // 25
        {{-2, 1, 0}, 87},   // 12.5, rounded
        {{0, 1, 4}, 97},    // 3.125
        {{0, 1, -6}, 100},  // out of reach
        {{3, 1, 0}, 100},   // behind the wall
    };
    set({2, 3, 0}, "default:stone");
    std::vector<ObjectRef> mobs;
    for (const Case& c : cases) mobs.push_back(dummy(c.pos));
    // A punched dropped item would be picked up by the user.
    ObjectRef item = game.objects().add_item({0, 1, 2}, ItemStack("default:dirt"));
    // The player is passed as the user because hits are dealt in the user's name. The dropped item
    // two nodes away is within reach and must be passed over.
    sh->blast({0, 1, 0}, 1, 25, 5, p.object());
    EXPECT_TRUE(item.valid());
    EXPECT_FALSE(p.inventory().contains_item("main", ItemStack("default:dirt")));
    for (size_t i = 0; i < mobs.size(); ++i) EXPECT_EQ(mobs[i].get_hp(), cases[i].hp) << i;
    const std::optional<int> hp_before = mobs[1].get_hp();
    sh->blast({0, 1, 0}, 1, 25, 5, ObjectRef());
    EXPECT_EQ(mobs[1].get_hp(), hp_before) << "a blast without a user does nothing";
    // Still one sound, from the first blast: the call without a user stops before it makes any
    // noise.
    EXPECT_EQ(sounds("tnt_explode"), 1u);
}

class ShooterCrater : public ShooterTest {
protected:
    static constexpr int kY = 10;
    // Writes a solid cube of 7 by 7 by 7 stone nodes centred at height kY, replacing whatever an
    // earlier blast left there.
    void fill() {
        for (int x = -3; x <= 3; ++x)
            for (int y = -3; y <= 3; ++y)
                for (int z = -3; z <= 3; ++z) set({double(x), double(kY + y), double(z)}, "default:stone");
    }
};

TEST_F(ShooterCrater, RadiusTwoCraterLeavesTheMarker) {
    engine::Player& p = player();
    // The mod's clock returns wall, so each value here gives the blast a different seed. The
    // checks below have to hold for all three.
    for (int64_t seed : {1000, 1001, 1002}) {
        SCOPED_TRACE(seed);
        wall = seed;
        fill();
        sh->blast({0, kY, 0}, 2, 25, 5, p.object());
        EXPECT_EQ(at({0, kY, 0}), "tnt:boom");
        for (int x = -3; x <= 3; ++x)
            for (int y = -3; y <= 3; ++y)
                for (int z = -3; z <= 3; ++z) {
                    // Squared distance from the centre. The neighbours at 1 and 2, such as (1, 1,
                    // 0), must be gone, and from 7 on, such as (2, 2, 0) with 8, the stone must
                    // stand. Values from 3 to 6 form the ragged rim and are left unchecked because
                    // they depend on the seed.
                    const int r2 = x * x + y * y + z * z;
                    const std::string n = at({double(x), double(kY + y), double(z)});
                    if (r2 > 0 && r2 <= 2) {
                        EXPECT_EQ(n, "air") << x << "," << y << "," << z;
                    }
                    if (r2 > 6) {
                        EXPECT_EQ(n, "default:stone") << x << "," << y << "," << z;
                    }
                }
        // The marker is a short-lived node. It turns into air by itself within 0.6 s, before the
        // next seed refills the cube.
        game.run(0.6);
        EXPECT_EQ(at({0, kY, 0}), "air");
    }
}

TEST_F(ShooterCrater, BlastingOffOrProtectionKeepsTheWorld) {
    engine::Player& p = player();
    game.protection().register_protection([](Vec3 pos, const std::string&) -> std::optional<bool> {
        if (pos == Vec3(1, kY, 0)) return true;
        return std::nullopt;
    });
    fill();
    sh->config.SHOOTER_ENABLE_BLASTING = false;
    sh->blast({0, kY, 0}, 2, 25, 5, p.object());
    EXPECT_EQ(at({0, kY, 0}), "default:stone");
    EXPECT_EQ(at({1, kY, 0}), "default:stone");
    sh->config.SHOOTER_ENABLE_BLASTING = true;
    sh->config.SHOOTER_ENABLE_PROTECTION = true;
    // The nodes at x = 1 and x = -1 are equally far from the centre, so protection is the one
    // thing that can explain why the first stays and the second goes.
    sh->blast({0, kY, 0}, 2, 25, 5, p.object());
    EXPECT_EQ(at({1, kY, 0}), "default:stone");
    EXPECT_EQ(at({-1, kY, 0}), "air");
}

// --- crossbow

TEST_F(ShooterTest, CrossbowLoading) {
    struct Case {
        std::vector<std::pair<int, std::string>> slots;
        bool creative;
        std::string loaded;
        std::string left;  // the arrow that must remain, "" none
    };
    // The red arrow in slot 2, beside the crossbow, is taken before the white one in slot 5, while
    // a lone arrow in slot 6 is still found. In creative mode the arrow decides the colour but
    // stays in the inventory. With no arrows the crossbow clicks and does not change.
    const Case cases[] = {
        {{{2, "shooter:arrow_red"}, {5, "shooter:arrow_white"}}, false, "shooter:crossbow_loaded_red", "shooter:arrow_white"},
        {{{6, "shooter:arrow_green"}}, false, "shooter:crossbow_loaded_green", ""},
        // An unknown colour next to the crossbow would load a crossbow that does not exist.
        {{{2, "shooter:arrow_purple"}, {5, "shooter:arrow_white"}}, false, "shooter:crossbow_loaded_white",
         "shooter:arrow_purple"},
        {{}, false, "shooter:crossbow", ""},
        {{{4, "shooter:arrow_white"}}, true, "shooter:crossbow_loaded_white", "shooter:arrow_white"},
    };
    engine::Player& p = player();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loaded);
        creative(c.creative);
        game.effects().clear_journal();
        p.inventory().clear_list("main");
        // Loading swaps the item for another one, so a wear of 100 is given here to check that it
        // is carried over.
        wield(p, ItemStack("shooter:crossbow", 1, 100));
        for (const auto& [slot, item] : c.slots) p.inventory().set_stack("main", slot, ItemStack(item));
        use(p);
        EXPECT_EQ(wielded(p), ItemStack(c.loaded, 1, 100));
        EXPECT_EQ(sounds(c.slots.empty() ? "shooter_click" : "shooter_reload"), 1u);
        size_t arrows = 0;
        // Checks both the name and the number of the arrows left, so that taking the wrong one or
        // taking two would show.
        for (const ItemStack& s : p.inventory().get_list("main"))
            if (s.name.starts_with("shooter:arrow_")) {
                ++arrows;
                EXPECT_EQ(s.name, c.left);
            }
        EXPECT_EQ(arrows, c.left.empty() ? 0u : 1u);
    }
}

TEST_F(ShooterTest, CrossbowShotAtCloseNodeSticksShortOfItThenDrops) {
    engine::Player& p = player();
    set({0, 2, 3}, "default:wood");
    wield(p, ItemStack("shooter:crossbow_loaded_white"));
    use(p, PointedThing::node({0, 2, 3}, {0, 2, 2}));
    // The shot turns the loaded crossbow back into the empty one and charges it 1311 wear.
    EXPECT_EQ(wielded(p), ItemStack("shooter:crossbow", 1, 1311));
    game.run(0.3);
    ObjectRef arrow = first_of("shooter:arrow_entity");
    ASSERT_TRUE(arrow.valid());
    // The pointer belongs to the entity and is good as long as the arrow exists. The state is
    // therefore read before the punch below, which removes the arrow.
    auto* a = arrow.entity_as<ArrowEntity>();
    EXPECT_EQ(a->state, "stuck");
    // The arrow stops 0.66 short of the node's centre at z = 3, so it rests at z = 2.34.
    EXPECT_NEAR(arrow.get_pos()->z, 3 - 0.66, 1e-9);
    // Takes away what the arrow is stuck in. It notices this while the game runs, not at the
    // moment of removal, which is why 1.2 s pass before the check.
    game.map().remove_node({0, 2, 3});
    game.run(1.2);
    EXPECT_EQ(a->state, "dropped");
    // Picked up by a punch.
    arrow.punch(p.object(), 1.0, {});
    EXPECT_FALSE(arrow.valid());
    EXPECT_TRUE(p.inventory().contains_item("main", ItemStack("shooter:arrow_white")));
}

TEST_F(ShooterTest, ArrowInFlightStrikesACreatureAndExpiresWhenUnloaded) {
    engine::Player& p = player();
    creative(true);
    ObjectRef mob = dummy({0, 1.7, 6});
    wield(p, ItemStack("shooter:crossbow_loaded_white"));
    use(p);
    EXPECT_EQ(wielded(p), ItemStack("shooter:crossbow")) << "no wear in creative mode";
    game.run(0.5);
    EXPECT_EQ(mob.get_hp(), 98);
    // The arrow outlives its hit on the creature, so there is still one entity for the unloading
    // below to act on.
    ASSERT_EQ(count_kind("shooter:arrow_entity"), 1u);
    // An arrow does not survive being unloaded: after the area comes back the entity is gone
    // instead of hanging in the air.
    game.objects().unload_area({-10, -10, -10}, {10, 10, 10});
    game.objects().reload_area({-10, -10, -10}, {10, 10, 10});
    EXPECT_EQ(count_kind("shooter:arrow_entity"), 0u);
}

// --- flare gun and grappling hook

TEST_F(ShooterTest, FlareGunNeedsFlaresAndLeavesALightForAboutHalfAMinute) {
    engine::Player& p = player();
    wield(p, ItemStack("shooter:flaregun"));
    // The first use has no flare to spend, so it clicks and costs neither wear nor an entity.
    use(p);
    EXPECT_EQ(sounds("shooter_click"), 1u);
    EXPECT_EQ(wielded(p).wear, 0);
    EXPECT_EQ(count_kind("shooter:flare_entity"), 0u);
    p.inventory().set_stack("main", 3, ItemStack("shooter:flare 2"));
    // A positive angle looks down, so the flare comes to the ground within the 3 s run below.
    p.set_look_vertical(0.3);
    use(p);
    EXPECT_EQ(wielded(p).wear, 655);
    EXPECT_EQ(p.inventory().get_stack("main", 3).count, 1);
    game.run(3);
    // On landing the entity gives way to a light node and one particle spawner, which must later
    // disappear together.
    EXPECT_EQ(count_kind("shooter:flare_entity"), 0u);
    auto lights = game.map().find_nodes_in_area({-10, 0, -10}, {10, 5, 20}, {"shooter:flare_light"});
    ASSERT_EQ(lights.positions.size(), 1u);
    EXPECT_EQ(game.effects().spawners_active(), 1u);
    // The light's age is measured with the mod's clock, which game.run does not move. The jump of
    // 31 s makes it old enough, and the 6 s run gives the clean-up time to happen.
    wall += 31;
    game.run(6);
    EXPECT_EQ(at(lights.positions[0]), "air");
    EXPECT_EQ(game.effects().spawners_active(), 0u);
}

TEST_F(ShooterTest, HookPullsTheThrowerAndDropsBack) {
    engine::Player& p = player();
    wield(p, ItemStack("shooter:grapple_hook"));
    use(p, PointedThing::node({0, 0, 2}, {0, 1, 2}));
    EXPECT_EQ(wielded(p).name, "shooter:grapple_hook") << "pointing at something does nothing";
    use(p);
    // The hook leaves the hand when thrown. It comes back as a dropped item with 655 wear once it
    // has pulled the player along +z.
    EXPECT_TRUE(wielded(p).empty());
    game.run(4);
    EXPECT_EQ(count_kind("shooter:hook"), 0u);
    EXPECT_GT(p.get_pos().z, 3);
    const auto items = dropped();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(ItemStack(items[0]).name, "shooter:grapple_hook");
    EXPECT_EQ(ItemStack(items[0]).wear, 655);
}

TEST_F(ShooterTest, GrappleGunLoadsEvenInCreativeAndKeepsItsHookWhenPointing) {
    engine::Player& p = player();
    creative(true);
    wield(p, ItemStack("shooter:grapple_gun"));
    use(p);
    EXPECT_EQ(sounds("shooter_click"), 1u);
    p.inventory().set_stack("main", 2, ItemStack("shooter:grapple_hook 1 300"));
    p.inventory().set_stack("main", 3, ItemStack("tnt:gunpowder"));
    use(p);
    // Loading uses up the hook and the gunpowder even in creative mode. The hook's wear of 300
    // moves to the loaded gun, so it is not lost while the hook is inside.
    EXPECT_EQ(wielded(p), ItemStack("shooter:grapple_gun_loaded", 1, 300));
    EXPECT_TRUE(p.inventory().get_stack("main", 2).empty());
    EXPECT_TRUE(p.inventory().get_stack("main", 3).empty());
    use(p, PointedThing::node({0, 0, 2}, {0, 1, 2}));
    EXPECT_EQ(wielded(p).name, "shooter:grapple_gun_loaded");
    use(p);
    // Firing gives back an empty gun without wear, as the hook now exists as an entity of its own.
    EXPECT_EQ(wielded(p), ItemStack("shooter:grapple_gun"));
    EXPECT_EQ(count_kind("shooter:hook"), 1u);
}

// --- grenade and rocket

TEST_F(ShooterTest, GrenadeAtCloseNodeBlowsUpThereAndIsUsedUp) {
    engine::Player& p = player();
    wield(p, ItemStack("shooter:grenade"));
    use(p, PointedThing::node({0, 0, 5}, {0, 1, 5}));
    // No time has passed: with a node pointed at, the blast happens inside the use itself, at that
    // node, and no flying entity remains.
    EXPECT_TRUE(wielded(p).empty());
    EXPECT_EQ(at({0, 0, 5}), "tnt:boom");
    EXPECT_EQ(count_kind("shooter:grenade_entity"), 0u);
}

TEST_F(ShooterTest, ThrownGrenadeBlowsUpWhereItLands) {
    engine::Player& p = player();
    ObjectRef mob = dummy({0, 1, 8});
    wield(p, ItemStack("shooter:grenade"));
    p.set_look_vertical(0.2);
    use(p);
    EXPECT_EQ(count_kind("shooter:grenade_entity"), 1u);
    game.run(3);
    EXPECT_EQ(count_kind("shooter:grenade_entity"), 0u);
    EXPECT_EQ(sounds("tnt_explode"), 1u);
    // The exact loss depends on where the grenade lands, so the test asks for some damage and not
    // for a number.
    EXPECT_LT(mob.get_hp(), 100);
}

TEST_F(ShooterTest, RocketGunLoadsFiresAndClicksWhenEmpty) {
    engine::Player& p = player();
    wield(p, ItemStack("shooter:rocket_gun"));
    use(p);
    EXPECT_EQ(sounds("shooter_click"), 1u);
    EXPECT_EQ(wielded(p), ItemStack("shooter:rocket_gun"));
    p.inventory().set_stack("main", 2, ItemStack("shooter:rocket"));
    // Loading and firing are separate uses. This one moves the rocket into the gun and the next
    // one fires it, adding 1311 wear.
    use(p);
    EXPECT_EQ(wielded(p), ItemStack("shooter:rocket_gun_loaded"));
    EXPECT_TRUE(p.inventory().get_stack("main", 2).empty());
    use(p, PointedThing::node({0, 0, 4}, {0, 1, 4}));
    EXPECT_EQ(wielded(p), ItemStack("shooter:rocket_gun", 1, 1311));
    EXPECT_EQ(at({0, 0, 4}), "tnt:boom");
}

// --- turret

class ShooterTurret : public ShooterTest {
protected:
    // The turret is placed through the item, as a player would do it, so the node and its entity
    // come from the normal path. Placing on the floor node at height 0 fills the cell above it,
    // which is kPos.
    void SetUp() override {
        ShooterTest::SetUp();
        engine::Player& p = player();
        wield(p, ItemStack("shooter:turret"));
        place_on(p, {0, 0, 3});
        ASSERT_EQ(at(kPos), "shooter:turret");
        turret = sh->get_turret_entity(kPos);
        ASSERT_TRUE(turret.valid());
        // This pointer lasts as long as the turret entity. Once the node is removed the entity
        // goes with it, and t must not be used any more.
        t = turret.entity_as<TurretEntity>();
    }
    // The ammunition sits in the inventory of the node at kPos, not in the entity, so it can be
    // set and counted through the node's metadata.
    void load(int n) {
        game.map().get_meta(kPos)->inventory().set_stack("main", 1, ItemStack("tnt:tnt " + std::to_string(n)));
    }
    int tnt_left() { return game.map().get_meta(kPos)->inventory().get_stack("main", 1).count; }
    // The controls stay as given until the next call. Leaving out jump in one call therefore
    // counts as letting the key go.
    void press(engine::Player& p, engine::PlayerControls c, double seconds) {
        p.set_controls(c);
        game.run(seconds, 0.1);
    }
    static constexpr Vec3 kPos{0, 1, 3};
    ObjectRef turret;
    TurretEntity* t = nullptr;
};

TEST_F(ShooterTurret, SneakJumpFiresOncePerPress) {
    engine::Player& p = player();
    load(5);
    turret.right_click(p.object());
    ASSERT_EQ(t->player, p.object());
    // The keys are held for five steps of 0.1 s and yield one shot. Another follows after jump has
    // been released and pressed again.
    press(p, {.jump = true, .sneak = true}, 0.5);
    EXPECT_EQ(sounds("shooter_shotgun"), 1u);
    EXPECT_EQ(tnt_left(), 4);
    press(p, {.sneak = true}, 0.2);
    press(p, {.jump = true, .sneak = true}, 0.2);
    EXPECT_EQ(sounds("shooter_shotgun"), 2u);
    creative(true);
    press(p, {.sneak = true}, 0.2);
    press(p, {.jump = true, .sneak = true}, 0.2);
    EXPECT_EQ(sounds("shooter_shotgun"), 3u);
    // The creative shot costs nothing, so of the five pieces two have been used.
    EXPECT_EQ(tnt_left(), 3);
}

TEST_F(ShooterTurret, AimingStepsAndEmptyClick) {
    engine::Player& p = player();
    turret.right_click(p.object());
    press(p, {.down = true, .left = true, .sneak = true}, 0.1);
    EXPECT_EQ(t->pitch, 41);
    EXPECT_NEAR(t->yaw, 0.025, 1e-12);
    // Without sneak the same 0.1 s turns twice as far: the pitch goes from 41 to 43 instead of
    // rising by 1, and the yaw grows by 0.05 instead of 0.025.
    press(p, {.down = true, .left = true}, 0.1);
    EXPECT_EQ(t->pitch, 43);
    EXPECT_NEAR(t->yaw, 0.075, 1e-12);
    t->fire();
    EXPECT_EQ(sounds("shooter_click"), 1u);
}

TEST_F(ShooterTurret, SecondClickerDismountsAndFullTurretCannotBeDug) {
    engine::Player& ann = player("ann");
    engine::Player& bob = player("bob");
    turret.right_click(ann.object());
    EXPECT_TRUE(ann.object().get_attach().has_value());
    // A click on a turret in use frees the seat and does no more. Bob has to click again to get
    // on.
    turret.right_click(bob.object());
    EXPECT_FALSE(ann.object().get_attach().has_value());
    EXPECT_FALSE(bob.object().get_attach().has_value());
    EXPECT_FALSE(t->player.valid());
    load(1);
    // What blocks digging is the stored ammunition, so emptying the inventory is enough to allow
    // it.
    EXPECT_FALSE(node_def("shooter:turret")->can_dig(kPos, &ann));
    game.map().get_meta(kPos)->inventory().clear_list("main");
    EXPECT_TRUE(node_def("shooter:turret")->can_dig(kPos, &ann));
    game.map().remove_node(kPos);
    EXPECT_FALSE(turret.valid());
}

}  // namespace
}  // namespace shooter::test
