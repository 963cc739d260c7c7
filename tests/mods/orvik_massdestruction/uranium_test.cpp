// The uranium blast, uranium fire, the actions on uranium and the natural spawn of walking bombs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/node_actions.hpp"
#include "tests/mods/orvik_massdestruction/fixture.hpp"

namespace orvik_massdestruction::test {
namespace {

class MassUraniumTest : public MassTest {
protected:
    engine::Player& at(const std::string& name, Vec3 pos) {
        engine::Player& p = player(name);
        p.set_pos(pos + Vec3(0, kGround + 0.5, 0));
        return p;
    }
};

TEST_F(MassUraniumTest, UraniumBlastShocksAndBurnsAroundButSparesItsCauser) {
    const Vec3 centre{0, kGround + 1, 0};
    Bot& causer = still(kUraniumKind, {0, kGround + 1.5, -6});
    Bot& fellow = still(kNukerKind, {6, kGround + 1.5, 0});
    engine::Player& ann = at("ann", {-6, 0, 0});
    engine::Player& bob = at("bob", {0, 0, 6});
    // Bob's whole column is protected, wherever the blast throws him: the fire comes all the same.
    for (int y = 1; y <= 4; ++y) guard({0, double(kGround + y), 6});
    m->uran_explode(centre, 4, &causer);
    EXPECT_EQ(blasts(), 1u);
    EXPECT_EQ(big_blasts(), 0u);
    EXPECT_GT(shocks(ann.object()), 0u);
    // The blast has thrown the players: the fire is where each is now.
    EXPECT_EQ(node(*ann.object().get_pos()), kFire);
    EXPECT_GT(shocks(bob.object()), 0u);
    EXPECT_EQ(node(*bob.object().get_pos()), kFire);
    EXPECT_EQ(shocks(causer.object), 0u);
    EXPECT_EQ(node({0, kGround + 2, -6}), "air");
    // Team "nuke" takes no shock but burns.
    EXPECT_EQ(shocks(fellow.object), 0u);
    EXPECT_EQ(node({6, kGround + 2, 0}), kFire);
    // A bad position does nothing.
    m->uran_explode(std::nullopt, 4);
    m->uran_explode(Vec3{std::nan(""), 0, 0}, 4);
    EXPECT_EQ(blasts(), 1u);
}

TEST_F(MassUraniumTest, FireShocksWhoIsNearEveryFiveSecondsThenMayGoOut) {
    const Vec3 fire{0, kGround + 1, 0};
    set(fire, kFire);
    EXPECT_DOUBLE_EQ(game.map().get_timer(fire).get_timeout(), 5);
    engine::Player& ann = at("ann", {2, 0, 0});
    Bot& fellow = still(kNukerKind, {-2, kGround + 1.5, 0});
    // A row of lone fires shows both endings.
    for (int x = -20; x <= -9; ++x) set({double(x), kGround + 1, -20}, kFire);
    run(4.9);
    EXPECT_EQ(shocks(ann.object()), 0u);
    // One step: the shocks' zaps (which would replace the flames) only run at the next one.
    game.step(0.15);
    EXPECT_GT(shocks(ann.object()), 0u);
    EXPECT_EQ(node({2, kGround + 1, 0}), kFire);
    EXPECT_EQ(shocks(fellow.object), 0u);
    EXPECT_EQ(node({-2, kGround + 2, 0}), "air");
    int out = 0;
    for (int x = -20; x <= -9; ++x) out += node({double(x), kGround + 1, -20}) == "air";
    EXPECT_GT(out, 0);
    EXPECT_GT(sounds(kFireSound), 0u);
    // Each fire either went out or crackled and burns on.
    EXPECT_EQ(size_t(out) + sounds(kFireSound), 12u + (node(fire) == kFire ? 1u : 0u));
}

TEST_F(MassUraniumTest, PunchedFireSpreadsAboveThePuncher) {
    engine::Player& ann = at("ann", {0, 0, 0});
    const Vec3 fire{0, kGround + 1, 3};
    set(fire, kFire);
    // Neither protection nor a walkable node above stops it; only the walkable node does.
    guard({0, kGround + 2, 0});
    set({0, kGround + 2, 0}, "default:stone");
    game.interact().punch_node(fire, &ann, engine::PointedThing::node(fire, fire + Vec3(0, 0, -1)));
    EXPECT_EQ(node({0, kGround + 2, 0}), "default:stone");
    set({0, kGround + 2, 0}, "air");
    game.interact().punch_node(fire, &ann, engine::PointedThing::node(fire, fire + Vec3(0, 0, -1)));
    EXPECT_EQ(node({0, kGround + 2, 0}), kFire);
}

TEST_F(MassUraniumTest, ContaminationReachesOnlyNodesNextToUranium) {
    for (const Vec3& p : {Vec3{0, kGround + 1, 0}, Vec3{0, kGround + 1, 8}, Vec3{8, kGround + 1, 0}}) set(p, kSource);
    const Vec3 far{-25, kGround, -25};
    guard({1, kGround, 0});
    for (int i = 0; i < 4; ++i) game.node_actions().run_abms_now();
    int burnt = 0;
    for (const Vec3& s : {Vec3{0, kGround, 0}, Vec3{0, kGround, 8}, Vec3{8, kGround, 0}})
        for (int dx = -1; dx <= 1; ++dx)
            for (int dz = -1; dz <= 1; ++dz) burnt += node(s + Vec3(dx, 0, dz)) == kFire;
    EXPECT_GT(burnt, 0);
    EXPECT_EQ(node(far), "default:dirt");
    EXPECT_EQ(node({1, kGround, 0}), "default:dirt");
}

TEST_F(MassUraniumTest, DecayAndContaminationKeepOffProtectedNodes) {
    const Vec3 a{0, kGround + 1, 0}, b{4, kGround + 1, 0};
    set(a, kSource);
    set(b, kSource);
    guard(b);
    m->decay(a);
    m->decay(b);
    EXPECT_EQ(node(a), "air");
    EXPECT_EQ(node(b), kSource);
    guard({5, kGround, 0});
    m->contaminate({3, kGround, 0});
    m->contaminate({5, kGround, 0});
    EXPECT_EQ(node({3, kGround, 0}), kFire);
    EXPECT_EQ(node({5, kGround, 0}), "default:dirt");
}

TEST_F(MassUraniumTest, RadiationShocksAndBurnsOutsideTeamNukeAndSetsTheNearestSoftNodeAlight) {
    const Vec3 source{0, kGround + 1, 0};
    set(source, kSource);
    engine::Player& ann = at("ann", {10, 0, 0});
    Bot& fellow = still(kNukerKind, {-10, kGround + 1.5, 0});
    m->radiate(source);
    EXPECT_GT(shocks(ann.object()), 0u);
    EXPECT_EQ(node({10, kGround + 1, 0}), kFire);
    EXPECT_EQ(shocks(fellow.object), 0u);
    EXPECT_EQ(node({-10, kGround + 2, 0}), "air");
    EXPECT_EQ(node({0, kGround, 0}), kFire);
}

TEST_F(MassUraniumTest, WalkingBombsSpawnOnlyUnderOpenSky) {
    set({3, kGround + 2, 3}, "default:stone");
    for (int i = 0; i < 20000; ++i) m->spawn_walking_bomb({3, kGround, 3});
    EXPECT_TRUE(all(kWalkingBomb).empty());
    for (int i = 0; i < 20000 && all(kWalkingBomb).empty(); ++i) m->spawn_walking_bomb({0, kGround, 0});
    const std::vector<ObjectRef> bombs = all(kWalkingBomb);
    ASSERT_EQ(bombs.size(), 1u);
    EXPECT_EQ(engine::round(*bombs[0].get_pos()), (Vec3{0, kGround + 1, 0}));
}

}  // namespace
}  // namespace orvik_massdestruction::test
