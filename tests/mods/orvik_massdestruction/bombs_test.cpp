// The walking bomb and the cluster bomblet.
#include <gtest/gtest.h>

#include <string>

#include "tests/mods/orvik_massdestruction/fixture.hpp"

namespace orvik_massdestruction::test {
namespace {

// The helpers take offsets from the ground surface, not world positions: a y of 0 means resting on
// the ground. The parametrised bomblet test below builds on the same helpers.
class MassBombTest : public MassTest {
protected:
    // Resting on the ground, not moving.
    ObjectRef walking(Vec3 at) {
        ObjectRef b = game.objects().add_entity(at + Vec3(0, kGround + 0.7, 0), kWalkingBomb);
        b.set_velocity({0, 0, 0});
        return b;
    }
    ObjectRef bomblet(Vec3 at) {
        ObjectRef b = game.objects().add_entity(at + Vec3(0, kGround + 0.65, 0), kBomblet);
        // Set after the object is added, because a bomblet starts with an upward speed: the reload
        // test below expects at least 10. Left moving, it would not count as resting.
        b.set_velocity({0, 0, 0});
        return b;
    }
    engine::Player& at(const std::string& name, Vec3 pos) {
        engine::Player& p = player(name);
        p.set_pos(pos + Vec3(0, kGround + 0.5, 0));
        return p;
    }
};

TEST_F(MassBombTest, WalkingBombPunchedTwiceWithSixGoesOffAtTheSecond) {
    ObjectRef b = walking({0, 0, 0});
    b.set_velocity({0, 2, 0});
    b.punch(ObjectRef{}, 1, fleshy(6), Vec3{1, 0, 0});
    ASSERT_TRUE(b.valid());
    // Two punches of 6 are needed because the bomb starts with 10: 10 - 6 leaves 4, and the second
    // takes it below zero.
    EXPECT_EQ(b.get_hp(), 4);
    // The push of 5 follows the direction of the punch and leaves the upward speed of 2 as it was.
    EXPECT_EQ(*b.get_velocity(), (Vec3{5, 2, 0}));
    // A punch without fleshy damage does nothing.
    engine::ToolCapabilities none;
    b.punch(ObjectRef{}, 1, none, Vec3{0, 0, 1});
    EXPECT_EQ(b.get_hp(), 4);
    EXPECT_EQ(blasts(), 0u);
    b.punch(ObjectRef{}, 1, fleshy(6), Vec3{1, 0, 0});
    EXPECT_FALSE(b.valid());
    EXPECT_EQ(blasts(), 1u);
    // Its own smoke and the blast's.
    EXPECT_EQ(game.effects().journal_count("spawner", "default_item_smoke.png"), 2u);
}

TEST_F(MassBombTest, WalkingBombChasesWhatIsNoBombAndGoesOffClose) {
    ObjectRef b = walking({0, 0, 0});
    auto* w = b.entity_as<WalkingBomb>();
    ASSERT_NE(w, nullptr);
    bomblet({4, 0, 0});
    walking({-4, 0, 0});
    w->search();
    // Both neighbours are 4 nodes off, nearer than the player who is picked from 8 below, so it is
    // their being bombs that rules them out and not their distance.
    EXPECT_FALSE(w->fight.valid());

    engine::Player& ann = at("ann", {8, 0, 0});
    w->search();
    EXPECT_EQ(w->fight, ann.object());
    // A target still in sight is kept.
    at("bob", {6, 0, 0});
    // Bob is nearer, at 6 against 8. Ten searches show that the bomb neither switches to the
    // nearest nor draws again.
    for (int i = 0; i < 10; ++i) w->search();
    EXPECT_EQ(w->fight, ann.object());

    ann.set_pos({2, kGround + 0.5, 0});
    w->search();
    // The search itself sets the bomb off, with no game step between, so w must not be used from
    // here on.
    EXPECT_FALSE(b.valid());
    EXPECT_EQ(blasts(), 1u);
}

TEST_F(MassBombTest, StandingWalkingBombHopsTowardsItsTargetOrAnywhere) {
    ObjectRef b = walking({0, 0, 0});
    game.step(0.05);
    Vec3 v = *b.get_velocity();
    // Without a target the sideways speed is drawn at random, so just its range can be checked.
    EXPECT_TRUE(v.x >= -5 && v.x <= 5 && v.z >= -5 && v.z <= 5) << engine::to_string(v);
    EXPECT_TRUE(v.y >= 5 && v.y <= 10) << v.y;

    ObjectRef c = walking({-10, 0, -10});
    engine::Player& ann = at("ann", {-4, 0, -10});
    c.entity_as<WalkingBomb>()->fight = ann.object();
    game.step(0.05);
    v = *c.get_velocity();
    // The sideways speed equals the offset to the target: ann stands 6 nodes along x, so about 6
    // in x and 0 in z. The positions are read after the step, hence the tolerance of half a node.
    const Vec3 off = *ann.object().get_pos() - *c.get_pos();
    EXPECT_NEAR(v.x, off.x, 0.5);
    EXPECT_NEAR(v.z, off.z, 0.5);
    EXPECT_TRUE(v.y >= 5 && v.y <= 10) << v.y;
}

struct FuseCase {
    const char* name;
    double fuse;
    // Stands for the vertical speed at the previous check: -1 makes the resting bomblet look as if
    // it had just landed, 0 as if it had been lying there.
    double last_y;
    bool item_near;
    bool armed_at_once;  // armed by the first step
};

class MassBombletTest : public MassBombTest, public ::testing::WithParamInterface<FuseCase> {};

TEST_P(MassBombletTest, ArmsByLandingOnlyWithFuseLeftElseByTheFuse) {
    const FuseCase& c = GetParam();
    ObjectRef obj = bomblet({0, 0, 0});
    auto* b = obj.entity_as<Bomblet>();
    ASSERT_NE(b, nullptr);
    // Set by hand, since a fresh bomblet draws a fuse between 1 and 20.
    b->time2 = c.fuse;
    b->last_y = c.last_y;
    ObjectRef visitor;
    if (c.item_near)
        visitor = game.objects().add_item(*obj.get_pos() + Vec3(1, 0, 0), engine::ItemStack("default:dirt"));
    game.step(0.05);
    EXPECT_EQ(b->expl.has_value(), c.armed_at_once);
    if (c.armed_at_once) {
        EXPECT_DOUBLE_EQ(b->time2, 0);
    } else {
        // Still unarmed while the fuse runs; armed at a check after it ran out.
        double waited = 0.05;
        while (b->time2 >= 0 && waited < 25) {
            ASSERT_FALSE(b->expl);
            game.step(0.05);
            waited += 0.05;
        }
        // Something near spends the fuse almost at once: a fuse of 10 has to be below zero after
        // at most one more step. Otherwise it runs in real time, so 1.5 has to end before 1.6.
        EXPECT_LT(waited, c.item_near ? 0.15 : c.fuse + 0.1);
        if (c.item_near) {
            // Something near keeps it unarmed; once that has gone the spent fuse arms it.
            for (int i = 0; i < 4; ++i) game.step(0.05);
            EXPECT_FALSE(b->expl);
            visitor.remove();
        }
        // The instance is read only while it is there: arming never sets it off in the same check.
        for (int i = 0; i < 3 && !b->expl; ++i) game.step(0.05);
        ASSERT_TRUE(obj.valid());
        ASSERT_TRUE(b->expl);
    }
    // Copied now, because the run below destroys the bomblet and b with it, while the failure
    // message still needs the number.
    const int expl = *b->expl;
    EXPECT_TRUE(expl >= 1 && expl <= 10);
    // Armed, it goes off 1 in expl every half second.
    run(30);
    // Thirty seconds hold about 60 checks. At the slowest, 1 in 10, the chance of still being
    // there is 0.9 to the power of 60, about 0.2 percent.
    EXPECT_FALSE(obj.valid());
    EXPECT_EQ(blasts(), 1u) << "expl " << expl;
}

INSTANTIATE_TEST_SUITE_P(Fuses, MassBombletTest,
                         ::testing::Values(FuseCase{"LandsWithFuseLeft", 5, -1, false, true},
                                           FuseCase{"LandsLate", 0.8, -1, false, false},
                                           FuseCase{"NoLandingNoArming", 1.5, 0, false, false},
                                           FuseCase{"SomethingComesNear", 10, 0, true, false}),
                         [](const ::testing::TestParamInfo<FuseCase>& p) { return std::string(p.param.name); });

TEST_F(MassBombTest, BombsStartAfreshAfterAReload) {
    ObjectRef obj = bomblet({0, 0, 0});
    obj.entity_as<Bomblet>()->expl = 3;
    ObjectRef w = walking({3, 0, 0});
    engine::Player& ann = at("ann", {20, 0, 20});
    w.entity_as<WalkingBomb>()->fight = ann.object();
    // Ann stands outside this area, so the two objects counted are the bombs.
    ASSERT_EQ(game.objects().unload_area({-5, -5, -5}, {5, 5, 5}), 2u);
    ASSERT_EQ(game.objects().reload_area({-5, -5, -5}, {5, 5, 5}), 2u);
    // Looked up again by kind, since the earlier handles and instance pointers belong to the
    // objects from before the unloading.
    const std::vector<ObjectRef> bomblets = all(kBomblet), walkers = all(kWalkingBomb);
    ASSERT_EQ(bomblets.size(), 1u);
    ASSERT_EQ(walkers.size(), 1u);
    const Bomblet* b = bomblets[0].entity_as<Bomblet>();
    EXPECT_FALSE(b->expl);
    EXPECT_TRUE(b->time2 >= 1 && b->time2 <= 20);
    EXPECT_GE(bomblets[0].get_velocity()->y, 10);
    EXPECT_FALSE(walkers[0].entity_as<WalkingBomb>()->fight.valid());
}

TEST_F(MassBombTest, TargetSearchSeesTheWalkingBombAsACreatureOfTeamBomb) {
    ObjectRef w = walking({0, 0, 0});
    EXPECT_EQ(o->team(w), "bomb");
    EXPECT_EQ(w.field("type").as_string(), "monster");
    EXPECT_FALSE(w.field("orvikbomb").is_nil());
    EXPECT_EQ(bomblet({3, 0, 0}).field("type").as_string(), "");
}

}  // namespace
}  // namespace orvik_massdestruction::test
