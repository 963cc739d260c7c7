// Tree eyes: where they open, how they watch, anger and calm down, their sticks and sweat, their
// death with the trunk, punches and their saved place.
#include <gtest/gtest.h>

#include <string>

#include "builtin/game/item_entity.hpp"
#include "mods/orvik_threats/eyes.hpp"
#include "tests/mods/orvik_threats/lab_fixture.hpp"

namespace orvik_threats::world_test {
namespace {

class EyesTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        eyes = game.table<Eyes>(kEyesTable);
        ASSERT_NE(eyes, nullptr);
        high = false;  // every chance taken
        set(kTrunk, "default:tree");
    }
    // Opens eyes on the +z side of the trunk and lets them settle.
    EyesEntity& open() {
        script = {3};
        EXPECT_TRUE(eyes->spawn(kTrunk));
        game.run(0.15);
        EXPECT_EQ(eyes->active.size(), 1u);
        return *eyes->active.back().entity_as<EyesEntity>();
    }
    // Steps until the condition holds (at most `seconds`); false when it never did.
    template <class F>
    bool until(F done, double seconds) {
        for (double s = 0; s < seconds; s += engine::Game::kDefaultStep) {
            if (done()) return true;
            game.step();
        }
        return done();
    }
    std::string texture(ObjectRef obj) { return obj.get_properties()->textures.at(0); }

    const Vec3 kTrunk{0, 1, 0};
    Eyes* eyes = nullptr;
};

TEST_F(EyesTest, OpenOnAFreeTrunkOncePerColumn) {
    struct Case {
        const char* what;
        Vec3 blocker;
        bool opens;
    };
    const Case cases[] = {
        {"free", {0, 20, 0}, true},
        {"a node beside it", {1, 1, 0}, false},
        {"a node 4 away", {0, 1, -4}, false},
        {"a node 5 away", {-5, 1, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set(c.blocker, "default:stone");
        script = {1};
        EXPECT_EQ(eyes->spawn(kTrunk), c.opens);
        set(c.blocker, "air");
        for (ObjectRef obj : eyes->active) obj.remove();
        eyes->active.clear();
    }
    set({0, 5, 0}, "default:dirt");
    EXPECT_FALSE(eyes->spawn({0, 5, 0}));  // no trunk

    EyesEntity& e = open();
    // Settled on the bark of the trunk's +z side, looking away from it.
    EXPECT_NEAR(e.object.get_pos()->z, 0.51, 1e-9);
    EXPECT_NEAR(*e.object.get_yaw(), 0, 1e-9);
    EXPECT_EQ(e.object.field("team").as_string(), "tree");
    set({0, 2, 0}, "default:tree");
    EXPECT_FALSE(eyes->spawn({0, 2, 0}));  // a second pair on the same column
}

TEST_F(EyesTest, AStillTargetAngersThenCalms) {
    EyesEntity& e = open();
    const ObjectRef target = thing({0, 1, 4}, "monster", 5000);
    ASSERT_TRUE(until([&] { return e.angry(); }, 14));
    EXPECT_GT(game.game_time(), 12);  // watched from about 2 s, still for more than 10
    EXPECT_EQ(e.object.field("type").as_string(), "monster");
    EXPECT_EQ(e.fight, target);
    EXPECT_EQ(texture(e.object), kEyesMadTexture);
    // Angry, it throws sticks at its enemy.
    ASSERT_TRUE(until([&] { return !t->debris.empty(); }, 1));
    const Debris& stick = t->debris.back();
    EXPECT_EQ(stick.n, e.botname);
    EXPECT_GT(stick.ob.get_velocity()->z, 20);
    EXPECT_NEAR(stick.ob.field("age").as_number(), builtin::kDefaultItemTtl - 2, 0.2);
    EXPECT_TRUE(until([&] { return *target.get_hp() < 5000; }, 1));  // and they hit
    // Still for more than 20 s more: calm again.
    const double angry_at = game.game_time();
    ASSERT_TRUE(until([&] { return !e.angry(); }, 22));
    EXPECT_GT(game.game_time() - angry_at, 19.5);
    EXPECT_EQ(texture(e.object), kEyesTexture);
    EXPECT_FALSE(e.lookat.has_value());
}

TEST_F(EyesTest, AMovingTargetIsOnlyWatched) {
    EyesEntity& e = open();
    const ObjectRef target = thing({0, 1, 4});
    for (int i = 0; i < 40; ++i) {
        target.set_pos({0.1 * (i % 3), 1, 4});
        game.run(0.5);
        ASSERT_FALSE(e.angry());
    }
    EXPECT_TRUE(e.lookat.has_value());
    EXPECT_DOUBLE_EQ(e.timer, 0.1);
}

TEST_F(EyesTest, ACloseTargetMakesThemSweatNotAngry) {
    EyesEntity& e = open();
    thing({0, 1, 2});
    game.run(13);
    EXPECT_FALSE(e.angry());
    const size_t drops = game.effects().journal_count("spawner", "default_water.png");
    EXPECT_GT(drops, 0u);
    game.run(1);
    EXPECT_GE(game.effects().journal_count("spawner", "default_water.png"), drops + 4);  // a think every 0.1 s or so
}

TEST_F(EyesTest, NoTargetCalmsDown) {
    EyesEntity& e = open();
    const ObjectRef target = thing({0, 1, 4});
    ASSERT_TRUE(until([&] { return e.lookat.has_value(); }, 3));
    target.remove();
    game.run(0.2);
    EXPECT_FALSE(e.lookat.has_value());
    EXPECT_DOUBLE_EQ(e.timer, 2);
}

TEST_F(EyesTest, DieWithTheirTrunk) {
    EyesEntity& e = open();
    const ObjectRef obj = e.object;
    set(kTrunk, "air");
    game.run(2.1);
    EXPECT_FALSE(obj.valid());
}

TEST_F(EyesTest, PunchesCountOnlyFleshyDamage) {
    EyesEntity& e = open();
    engine::ToolCapabilities other;
    other.damage_groups = {{"crumbly", 4}};
    e.object.punch(ObjectRef(), 1, other);
    EXPECT_EQ(*e.object.get_hp(), 10);
    e.object.punch(ObjectRef(), 1, orvik::Orvik::hit_caps(4));
    EXPECT_EQ(e.hp, 6);
    EXPECT_EQ(*e.object.get_hp(), 6);
}

TEST_F(EyesTest, SavedPlaceComesBack) {
    EyesEntity& e = open();
    const Vec3 live = e.opos;
    e.get_staticdata();
    EXPECT_EQ(e.opos, live);  // saving leaves the live resting point alone
    ASSERT_EQ(game.objects().unload_area({-2, -1, -2}, {2, 3, 2}), 1u);
    eyes->active.clear();
    ASSERT_EQ(game.objects().reload_area({-2, -1, -2}, {2, 3, 2}), 1u);
    game.run(0.15);
    ASSERT_EQ(eyes->active.size(), 1u);
    const EyesEntity& back = *eyes->active[0].entity_as<EyesEntity>();
    EXPECT_EQ(back.side, 3);
    ASSERT_TRUE(back.stat.has_value());
    EXPECT_EQ(*back.stat, kTrunk);
    EXPECT_NEAR(back.object.get_pos()->z, 0.51, 1e-9);
}

}  // namespace
}  // namespace orvik_threats::world_test
