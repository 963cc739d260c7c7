// The uranium monster and the nuker: their numbers, the monster's weak-hit shield, its step and
// death, the nuker's countdown and burst, and what survives a reload.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/mods/orvik_massdestruction/fixture.hpp"

namespace orvik_massdestruction::test {
namespace {

using MassKindsTest = MassTest;

// Each kind is added, checked field by field and removed again before the next row, so the two
// never stand in the world together. SCOPED_TRACE puts the entity's name on a failure, since both
// rows share the same expectations.
TEST_F(MassKindsTest, KindsAreRegisteredWithTheirNumbers) {
    struct Row {
        const char* entity;
        int hp;
        double dmg, arm;
        const char* texture;
    };
    for (const Row& row : {Row{kUraniumKind, 1000, 19, 5, "orvik_massdestruction_uranium.png"},
                           Row{kNukerKind, 20, 0, 2, "orvik_massdestruction_nuker.png"}}) {
        SCOPED_TRACE(row.entity);
        ObjectRef obj = add(row.entity);
        ASSERT_TRUE(obj.valid());
        Bot& b = bot(obj);
        EXPECT_EQ(b.team, "nuke");
        EXPECT_EQ(b.type, "monster");
        EXPECT_EQ(b.hp_max, row.hp);
        // Health is held twice, by the engine object and by the Bot, so a fresh spawn has to be
        // full on both sides.
        EXPECT_EQ(obj.get_hp(), row.hp);
        EXPECT_DOUBLE_EQ(b.dmg, row.dmg);
        EXPECT_DOUBLE_EQ(b.arm, row.arm);
        EXPECT_EQ(b.attack_chance, 5);
        EXPECT_EQ(b.attack_players, 1);
        EXPECT_EQ(b.attacking, 1);
        for (int flag : {b.drop_dead_body, b.talking, b.light, b.building, b.escape, b.coming, b.smartfight})
            EXPECT_EQ(flag, 0);
        EXPECT_EQ(b.namecolor, "");
        EXPECT_EQ(obj.get_properties()->textures.front(), row.texture);
        EXPECT_TRUE(game.registry().is_registered(std::string(row.entity) + "_spawner"));
        const orvik::BotKind* kind = o->kind_of(row.entity);
        ASSERT_NE(kind, nullptr);
        // The list is compared as a whole, so its order counts as well as its contents.
        EXPECT_EQ(*kind->def.spawn_on, (std::vector<std::string>{"group:sand", "default:dirt_with_grass",
                                                                 "default:dirt_with_dry_grass", "default:gravel"}));
        obj.remove();
    }
    // What follows belongs to the uranium monster alone. The four crystals and one core it spawns
    // with are the same counts that its death has to leave on the ground in the killing blow test.
    Bot& u = bot(add(kUraniumKind));
    EXPECT_EQ(u.inv["default:mese_crystal"], 4);
    EXPECT_EQ(u.inv[kCore], 1);
    EXPECT_EQ(u.object.get_properties()->visual_size.x, 2);
    EXPECT_EQ(u.object.get_properties()->visual_size.y, 1.5);
    EXPECT_EQ(o->kind_of(kUraniumKind)->def.collisionbox, (engine::Box{-0.7, -1.5, -0.7, 0.7, 1.2, 0.7}));
}

// Without the electric library the monster, the core and the fire are not registered, while the
// nuker and the listed nodes and items are.
TEST_F(MassNoElectricTest, WithoutTheElectricLibraryOnlyTheNukerAndTheHarmlessPartsExist) {
    EXPECT_EQ(o->kind_of(kUraniumKind), nullptr);
    EXPECT_NE(o->kind_of(kNukerKind), nullptr);
    EXPECT_FALSE(game.registry().is_registered(kCore));
    EXPECT_FALSE(game.registry().is_registered(kFire));
    for (const char* name : {kSource, kFlowing, kBarrel, kBarrelEmpty, kTimedNuke, kWalkingBombItem})
        EXPECT_TRUE(game.registry().is_registered(name)) << name;
    // The uranium blast still runs: it leaves no node of an unregistered name behind.
    engine::Player& p = player();
    m->uran_explode(Vec3{3, kGround + 1, 0}, 4);
    // The blast, centred one node above the ground, has dug out the ground node below it. The
    // search in radius 5 then finds no fire around the hole.
    EXPECT_EQ(node({3, kGround, 0}), "air");
    EXPECT_EQ(game.map().find_node_near({3, kGround, 0}, 5, {kFire}), std::nullopt);
    EXPECT_TRUE(p.object().valid());
}

// One punch on a monster at full health. health_after is expected of the object, the Bot and the
// stored hp2 alike; burned_and_shocked speaks of the puncher, not of the monster.
struct PunchCase {
    const char* name;
    int damage;
    bool nuke_puncher;
    bool blowing;
    int health_after;
    bool burned_and_shocked;
};

class MassUraniumPunchTest : public MassTest, public ::testing::WithParamInterface<PunchCase> {};

// A hit of 9 is undone and leaves 1000, a hit of 10 counts and leaves 990, so the limit lies
// between them. The blowing flag undoes a hit of 10 too. A puncher of team "nuke" has its weak hit
// undone like anybody's but gets neither fire nor shock.
TEST_P(MassUraniumPunchTest, WeakHitsAreUndoneAndHurtThePuncher) {
    const PunchCase& c = GetParam();
    Bot& u = still(kUraniumKind, {0, kGround + 1.5, 0});
    ObjectRef monster = u.object;
    ObjectRef puncher;
    Vec3 puncher_node;
    if (c.nuke_puncher) {
        puncher = still(kNukerKind, {4, kGround + 1.5, 0}).object;
        // Fire is looked for at the puncher's rounded position. The nuker stands at kGround + 1.5,
        // which rounds up to kGround + 2, while the player at kGround + 0.5 gives kGround + 1.
        puncher_node = {4, kGround + 2, 0};
    } else {
        engine::Player& p = player();
        p.set_pos({4, kGround + 0.5, 0});
        puncher = p.object();
        puncher_node = {4, kGround + 1, 0};
    }
    // The flag is set by hand, so the case needs no real blast first.
    u.part<UraniumFields>(kPackage).blowing = c.blowing;
    monster.punch(puncher, 1, fleshy(c.damage));
    EXPECT_EQ(monster.get_hp(), c.health_after);
    EXPECT_DOUBLE_EQ(u.hp, c.health_after);
    // A punch clears the flag whether or not it was undone, so one blast shields against a single
    // punch.
    EXPECT_FALSE(u.part<UraniumFields>(kPackage).blowing);
    // hp2 is the health that an undone punch goes back to. It has to follow a counted hit down to
    // 990, or the next weak punch would heal the monster.
    EXPECT_EQ(*u.part<UraniumFields>(kPackage).hp2, c.health_after);
    EXPECT_EQ(node(puncher_node) == kFire, c.burned_and_shocked);
    EXPECT_EQ(shocks(puncher) > 0, c.burned_and_shocked);
    // The monster fights back either way.
    EXPECT_EQ(u.fight, puncher);
}

// The two middle cases differ in the blowing flag alone, and the first and last in the puncher
// alone. The lambda makes the case name part of the test name, where GoogleTest takes only letters
// and digits, hence the run-together words.
INSTANTIATE_TEST_SUITE_P(
    Punches, MassUraniumPunchTest,
    ::testing::Values(PunchCase{"Nine", 9, false, false, 1000, true}, PunchCase{"Ten", 10, false, false, 990, false},
                      PunchCase{"TenWhileBlowing", 10, false, true, 1000, true},
                      PunchCase{"NinePunchedByNuke", 9, true, false, 1000, false}),
    [](const ::testing::TestParamInfo<PunchCase>& p) { return std::string(p.param.name); });

// Five hits of 9 would add up to 45 and leave 955 if a remainder of any of them stuck. The puncher
// gets one shock for each punch, hence exactly 5.
TEST_F(MassKindsTest, RepeatedWeakPunchesNeverWearTheMonsterDown) {
    Bot& u = still(kUraniumKind);
    engine::Player& p = player();
    p.set_pos({3, kGround + 0.5, 0});
    for (int i = 0; i < 5; ++i) u.object.punch(p.object(), 1, fleshy(9));
    EXPECT_EQ(u.object.get_hp(), 1000);
    EXPECT_EQ(shocks(p.object()), 5u);
}

// Here the flag comes from a real blast. The enemy stands 12 nodes away, whereas the step test
// below puts it 4 away and gets shocks without a blast.
TEST_F(MassKindsTest, OwnBlastShieldsTheMonsterUntilItsNextPunch) {
    Bot& u = still(kUraniumKind, {0, kGround + 1.5, 0});
    engine::Player& p = player();
    p.set_pos({12, kGround + 0.5, 0});
    u.fight = p.object();
    const ObjectRef monster = u.object;
    // A single step need not blast, so the loop allows 2000 of them and stops at the first, which
    // keeps the count at exactly one. It also ends if the monster goes away, as u could not be
    // used after that.
    for (int i = 0; i < 2000 && blasts() == 0 && monster.valid(); ++i) m->uranium_step(u);
    ASSERT_EQ(blasts(), 1u);
    EXPECT_TRUE(u.part<UraniumFields>(kPackage).blowing);
    // The first punch after the blast is undone, however strong; the one after it counts.
    monster.punch(p.object(), 1, fleshy(50));
    EXPECT_EQ(monster.get_hp(), 1000);
    EXPECT_FALSE(u.part<UraniumFields>(kPackage).blowing);
    monster.punch(p.object(), 1, fleshy(50));
    // With the flag cleared, 50 is well over the limit and comes off: 1000 - 50 = 950.
    EXPECT_EQ(monster.get_hp(), 950);
}

// The step is called directly, without the game loop. The underscore in friend_ is there because
// friend is a C++ keyword.
TEST_F(MassKindsTest, MonsterStepShocksWhatItSeesAndBurnsFuel) {
    Bot& u = still(kUraniumKind, {0, kGround + 1.5, 0});
    Bot& friend_ = still(kNukerKind, {5, kGround + 1.5, 0});
    engine::Player& p = player();
    // Within its reach: no blast, only shocks.
    p.set_pos({-4, kGround + 0.5, 0});
    set({2, kGround + 1, 2}, "default:wood");
    u.fight = p.object();
    for (int i = 0; i < 400 && shocks(p.object()) == 0; ++i) m->uranium_step(u);
    EXPECT_GT(shocks(p.object()), 0u);
    EXPECT_EQ(node({-4, kGround + 1, 0}), kFire);
    // A fellow of team "nuke" is not shocked but burns all the same.
    EXPECT_EQ(shocks(friend_.object), 0u);
    EXPECT_EQ(node({5, kGround + 2, 0}), kFire);
    // A second loop is needed because the first one ends at the player's first shock, when the
    // wood may not have caught fire yet.
    for (int i = 0; i < 400 && node({2, kGround + 1, 2}) != kFire; ++i) m->uranium_step(u);
    EXPECT_EQ(node({2, kGround + 1, 2}), kFire);
}

// The punch of 1000 equals the full health and is far over the shield's limit, so it kills at
// once. After it the test goes on through the ObjectRef and leaves u alone, since the entity
// behind u is gone.
TEST_F(MassKindsTest, KillingBlowRunsTheDeathOnceAndLeavesASource) {
    Bot& u = still(kUraniumKind, {0, kGround + 1.5, 0});
    ObjectRef monster = u.object;
    engine::Player& p = player();
    p.set_pos({20, kGround + 0.5, 20});
    monster.punch(p.object(), 1, fleshy(1000));
    EXPECT_FALSE(monster.valid());
    EXPECT_EQ(big_blasts(), 1u);
    // The source takes the monster's rounded position: y of kGround + 1.5 becomes kGround + 2.
    EXPECT_EQ(node({0, kGround + 2, 0}), kSource);
    // Drops may lie in several item entities, so counts are added up over all of them instead of
    // counting entities.
    int cores = 0, crystals = 0;
    for (ObjectRef item : all("__builtin:item")) {
        const engine::ItemStack s(item.field("itemstring").as_string());
        if (s.name == kCore) cores += s.count;
        if (s.name == "default:mese_crystal") crystals += s.count;
    }
    EXPECT_EQ(cores, 1);
    EXPECT_EQ(crystals, 4);
    // Another second of game time must not run the death again.
    run(1);
    EXPECT_EQ(big_blasts(), 1u);
}

// The countdown starts at 99 and loses one per call: the first call shows "98", the 99th shows
// "0", and the 100th bursts. The nuker has to stay valid through all of the first 99.
TEST_F(MassKindsTest, NukerCountsDownAndBurstsIntoBomblets) {
    Bot& n = still(kNukerKind, {0, kGround + 1.5, 0});
    ObjectRef nuker = n.object;
    const Vec3 at = *nuker.get_pos();
    for (int i = 1; i <= 99; ++i) {
        m->nuker_fighting(n);
        ASSERT_TRUE(nuker.valid());
        if (i == 1 || i == 99) {
            EXPECT_EQ(nuker.get_nametag_attributes()->text, std::to_string(99 - i));
            EXPECT_EQ(nuker.get_nametag_attributes()->color, *engine::Color::parse("#ff0000aa"));
        }
    }
    EXPECT_DOUBLE_EQ(n.temper, 1);
    m->nuker_fighting(n);
    EXPECT_FALSE(nuker.valid());
    const std::vector<ObjectRef> bomblets = all(kBomblet);
    ASSERT_EQ(bomblets.size(), 50u);
    for (ObjectRef b : bomblets) {
        // No game step has run since the burst, so the bomblets are still where they were put.
        // Their offsets from the nuker are whole numbers even though its own height ends in .5:
        // the offset is added to the position as it is, up to 5 to each side and 2 to 5 up.
        const Vec3 d = *b.get_pos() - at;
        EXPECT_TRUE(d.x >= -5 && d.x <= 5 && d.z >= -5 && d.z <= 5 && d.y >= 2 && d.y <= 5) << engine::to_string(d);
        EXPECT_EQ(d, engine::round(d));
    }
    EXPECT_EQ(blasts(), 1u);
}

// The same countdown driven by the game loop. A hundred calls in about 20 seconds means one call
// every 0.2 seconds or so.
TEST_F(MassKindsTest, NukerInARealFightBurstsAfterTwentySecondsAtItsTarget) {
    engine::Player& p = player();
    p.set_pos({1.5, kGround + 0.5, 0});
    Bot& n = bot(add(kNukerKind, {0, kGround + 1.5, 0}));
    const ObjectRef nuker = n.object;
    n.fight = p.object();
    double t = 0;
    // The limit of 60 seconds ends the loop if the nuker does not burst; the validity check after
    // it then fails instead of the test hanging.
    for (; t < 60 && nuker.valid(); t += 0.05) {
        game.step(0.05);
        // The target stays where it is.
        p.set_pos({1.5, kGround + 0.5, 0});
    }
    EXPECT_FALSE(nuker.valid());
    EXPECT_GE(t, 19.9);
    EXPECT_EQ(all(kBomblet).size(), 50u);
    // Its own punches do no harm.
    EXPECT_EQ(shocks(p.object()), 0u);
}

TEST_F(MassKindsTest, MonsterTickShocksItsEnemy) {
    engine::Player& p = player();
    p.set_pos({3, kGround + 0.5, 0});
    Bot& u = bot(add(kUraniumKind, {0, kGround + 1.5, 0}));
    u.fight = p.object();
    // At most 200 steps of 0.05, or 10 seconds of game time, for the first shock to come.
    for (int i = 0; i < 200 && shocks(p.object()) == 0; ++i) game.step(0.05);
    EXPECT_GT(shocks(p.object()), 0u);
}

// Ten calls bring the countdown to 89, then a hit of 20 takes the whole health. The death has to
// burst by itself, with the full 50 bomblets, and just once.
TEST_F(MassKindsTest, NukerKilledEarlyStillBurstsOnce) {
    Bot& n = still(kNukerKind, {0, kGround + 1.5, 0});
    ObjectRef nuker = n.object;
    for (int i = 0; i < 10; ++i) m->nuker_fighting(n);
    engine::Player& p = player();
    p.set_pos({15, kGround + 0.5, 15});
    nuker.punch(p.object(), 1, fleshy(20));
    EXPECT_FALSE(nuker.valid());
    EXPECT_EQ(all(kBomblet).size(), 50u);
    EXPECT_EQ(blasts(), 1u);
}

TEST_F(MassKindsTest, CountdownKeepsItsValueAcrossTargetsButNotAcrossAReload) {
    Bot& n = still(kNukerKind, {0, kGround + 1.5, 0});
    for (int i = 0; i < 59; ++i) m->nuker_fighting(n);
    // 99 - 59 = 40. Losing the target and a second without one leave the value alone, so the next
    // call shows 39 and not 98.
    EXPECT_EQ(*n.part<NukerFields>(kPackage).ti, 40);
    n.fight = {};
    run(1);
    m->nuker_fighting(n);
    EXPECT_EQ(n.object.get_nametag_attributes()->text, "39");

    ASSERT_EQ(game.objects().unload_area({-5, -5, -5}, {5, 5, 5}), 1u);
    ASSERT_EQ(game.objects().reload_area({-5, -5, -5}, {5, 5, 5}), 1u);
    // The reload is a new entity, so the nuker has to be looked up again; n must not be used from
    // here on.
    std::vector<Bot*> back = bots(kNukerKind);
    ASSERT_EQ(back.size(), 1u);
    // This checks that ti holds no value, not that it is 0. The next call then starts afresh at 99
    // and leaves 98.
    EXPECT_FALSE(back[0]->part<NukerFields>(kPackage).ti);
    m->nuker_fighting(*back[0]);
    EXPECT_EQ(*back[0]->part<NukerFields>(kPackage).ti, 98);
}

// The punch of 50 counts and leaves 950. After the reload hp2 must be taken from that, not from
// the maximum: with 1000 in it, the weak punch at the end would put the health back up to 1000.
TEST_F(MassKindsTest, ReloadedMonsterShieldsItsCurrentHealth) {
    Bot& u = still(kUraniumKind);
    engine::Player& p = player();
    p.set_pos({20, kGround + 0.5, 20});
    u.object.punch(p.object(), 1, fleshy(50));
    ASSERT_EQ(u.object.get_hp(), 950);
    ASSERT_EQ(game.objects().unload_area({-5, -5, -5}, {5, 5, 5}), 1u);
    ASSERT_EQ(game.objects().reload_area({-5, -5, -5}, {5, 5, 5}), 1u);
    std::vector<Bot*> back = bots(kUraniumKind);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(*back[0]->part<UraniumFields>(kPackage).hp2, 950);
    back[0]->object.punch(p.object(), 1, fleshy(9));
    EXPECT_EQ(back[0]->object.get_hp(), 950);
}

}  // namespace
}  // namespace orvik_massdestruction::test
