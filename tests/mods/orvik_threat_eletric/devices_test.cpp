// The timed electric bomb and the lightning cameras.
#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <string>
#include <vector>

#include "engine/interact.hpp"
#include "engine/inventory.hpp"
#include "engine/players.hpp"
#include "engine/pointed.hpp"
#include "engine/registry.hpp"
#include "mods/orvik_nitroglycerine/nitroglycerine.hpp"
#include "platform/packages/fire/fire.hpp"
#include "platform/packages/signals/signals.hpp"
#include "tests/mods/orvik_threat_eletric/eletric_fixture.hpp"

namespace orvik_threat_eletric::test {
namespace {

using engine::PointedThing;

class EletricBombTest : public EletricTest {
protected:
    static constexpr Vec3 kBomb{0, kGround + 1, 0};

    void SetUp() override {
        EletricTest::SetUp();
        if (HasFatalFailure()) return;
        set(kBomb, kTimedBomb);
        def = game.registry().node(kTimedBomb);
        ASSERT_NE(def, nullptr);
    }
    int armed() {
        const engine::NodeMeta* meta = game.map().find_meta(kBomb);
        return meta ? meta->get_int("b") : 0;
    }
    const engine::NodeDef* def = nullptr;
};

// The ways of arming the bomb: its right-click, the wiring package's "on" signal, the fire
// package's burn and ignition.
enum class Way { Click, Signal, Burn, Ignite };

class EletricArmTest : public EletricBombTest, public ::testing::WithParamInterface<Way> {
protected:
    void arm() {
        switch (GetParam()) {
            case Way::Click:
                def->on_rightclick(kBomb, game.map().get_node(kBomb), &player(), engine::ItemStack(), nullptr);
                break;
            case Way::Signal:
                signals::effector(*def)->action_on(kBomb);
                break;
            case Way::Burn:
                (*def->extra_callback<fire::BurnFn>(fire::kOnBurn))(kBomb);
                break;
            case Way::Ignite:
                (*def->extra_callback<fire::IgniteFn>(fire::kOnIgnite))(kBomb, nullptr);
                break;
        }
    }
};

TEST_P(EletricArmTest, ArmsOnceAndGoesOffFiveSecondsAfterTheFirstArming) {
    ObjectRef near = dummy(kBomb + Vec3(4, 1, 0));
    arm();
    EXPECT_EQ(armed(), 1);
    EXPECT_EQ(journal("sound", kOnSound), 1u);
    run(2);
    // Armed again later: nothing changes, the first fuse runs on.
    arm();
    EXPECT_EQ(journal("sound", kOnSound), 1u);
    EXPECT_NEAR(game.map().get_timer(kBomb).get_elapsed(), 2, 1e-6);
    run(2.9);
    EXPECT_EQ(node(kBomb), kTimedBomb);
    run(0.15);
    EXPECT_EQ(node(kBomb), "air");
    EXPECT_EQ(near.get_hp(), 1000);  // the blasts come 0.1 s after
    run(0.15);
    // At least the electric blast of 7: 8 * 7 / 4.
    EXPECT_LE(near.get_hp().value_or(0), 1000 - 14);
    EXPECT_EQ(journal("sound", kBlastSound), 1u);
}

std::string way_name(const ::testing::TestParamInfo<Way>& info) {
    static const char* const kNames[] = {"Click", "Signal", "Burn", "Ignite"};
    return kNames[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Ways, EletricArmTest, ::testing::Values(Way::Click, Way::Signal, Way::Burn, Way::Ignite),
                         way_name);

TEST_F(EletricBombTest, TheBlastClearsAroundIt) {
    const Vec3 beside = kBomb + Vec3(2, 0, 0);
    set(beside, "default:wood");
    def->on_rightclick(kBomb, game.map().get_node(kBomb), &player(), engine::ItemStack(), nullptr);
    run(5.3);
    EXPECT_EQ(node(kBomb), "air");
    // The blast library with radius 3 and "air" set.
    EXPECT_EQ(node(beside), "air");
    EXPECT_EQ(journal("sound", kBlastSound), 1u);
}

TEST_F(EletricBombTest, AnotherBlastSetsItOffOnceAtOnce) {
    auto* blaster = game.table<orvik_nitroglycerine::OrvikNitroglycerine>(kBlastPackage);
    ASSERT_NE(blaster, nullptr);
    orvik_nitroglycerine::BlastOptions opts;
    opts.radius = 2;
    opts.hurt = 0;
    opts.velocity = 0;
    blaster->explode(kBomb + Vec3(1, 0, 0), opts);
    EXPECT_EQ(node(kBomb), "air");
    run(0.2);
    EXPECT_EQ(journal("sound", kBlastSound), 1u);
    run(6);
    EXPECT_EQ(journal("sound", kBlastSound), 1u);
}

TEST_F(EletricBombTest, DiggingAnArmedBombDisarmsIt) {
    def->on_rightclick(kBomb, game.map().get_node(kBomb), &player(), engine::ItemStack(), nullptr);
    game.map().remove_node(kBomb);
    run(6);
    EXPECT_EQ(journal("sound", kBlastSound), 0u);
    // Arming what is no longer a bomb does nothing.
    t->arm(kBomb);
    EXPECT_EQ(armed(), 0);
}

class EletricCamTest : public EletricTest {
protected:
    // Places an inactive camera on the face of `under` that `above` names, as the player would.
    Vec3 place_cam(Vec3 under, Vec3 above, double look = 0) {
        engine::Player& p = player();
        p.set_look_horizontal(look);
        p.inventory().set_stack("main", p.get_wield_index(), engine::ItemStack(kCamOff));
        game.interact().place_item(p, PointedThing::node(under, above));
        return above;
    }
    bool click(Vec3 pos, engine::Actor* who) {
        const engine::NodeDef* d = game.registry().node(node(pos));
        if (!d || !d->on_rightclick) return false;
        d->on_rightclick(pos, game.map().get_node(pos), who, engine::ItemStack(), nullptr);
        return node(pos) == kCam;
    }
    std::string meta(Vec3 pos, const std::string& key) {
        const engine::NodeMeta* m = game.map().find_meta(pos);
        return m ? m->get_string(key) : "";
    }
};

TEST_F(EletricCamTest, ActivationTakesTheTeamAndTheMountingSide) {
    // A roof of stone 4 above the ground to hang cameras from.
    for (int x = -6; x <= 6; ++x) set({double(x), kGround + 5, 6}, "default:stone");
    struct Case {
        const char* what;
        Vec3 under, above;
        double look;  // 0 along +z, pi / 2 along -x
        int param2;
        const char* y;
    };
    // Only param2 21 starts the bolt below the camera; a ceiling camera turned otherwise starts it
    // one node above itself.
    const Case cases[] = {
        {"floor", {0, kGround, 0}, {0, kGround + 1, 0}, 0, 0, "1"},
        {"ceiling, looking along -x", {-3, kGround + 5, 6}, {-3, kGround + 4, 6}, 1.5707963, 21, "-1"},
        {"ceiling, looking along +z", {3, kGround + 5, 6}, {3, kGround + 4, 6}, 0, 20, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Vec3 cam = place_cam(c.under, c.above, c.look);
        ASSERT_EQ(node(cam), kCamOff);
        EXPECT_EQ(meta(cam, "infotext"), kCamInfotext);
        const int param2 = game.map().get_node(cam).param2;
        EXPECT_EQ(param2, c.param2);
        const size_t on = journal("sound", kOnSound);
        ASSERT_TRUE(click(cam, &player()));
        EXPECT_EQ(game.map().get_node(cam).param2, param2);
        EXPECT_EQ(meta(cam, "team"), o->default_team);
        EXPECT_EQ(meta(cam, "y"), c.y);
        EXPECT_TRUE(game.map().get_timer(cam).is_started());
        EXPECT_EQ(journal("sound", kOnSound), on + 1);
        // Dug, it gives back the inactive camera.
        const std::vector<engine::ItemStack> drops =
            game.interact().get_node_drops(game.map().get_node(cam), "");
        ASSERT_EQ(drops.size(), 1u);
        EXPECT_EQ(drops[0].name, kCamOff);
    }
}

TEST_F(EletricCamTest, ActivationIsRefusedWhereTheClickerMayNotBuild) {
    const Vec3 cam = place_cam({0, kGround, 0}, {0, kGround + 1, 0});
    ASSERT_EQ(node(cam), kCamOff);
    protect_everything();
    EXPECT_FALSE(click(cam, &player()));
    EXPECT_EQ(node(cam), kCamOff);
    // Only a player activates it.
    EXPECT_FALSE(t->activate(cam, nullptr));
}

class EletricCamTargetTest : public EletricCamTest {
protected:
    static constexpr Vec3 kCam{0, kGround + 1, 0};
    void SetUp() override {
        EletricCamTest::SetUp();
        if (HasFatalFailure()) return;
        place_cam({0, kGround, 0}, kCam);
        ASSERT_TRUE(click(kCam, &player()));
        player().set_pos({-20, kGround + 0.5, -20});  // out of range
    }
};

TEST_F(EletricCamTargetTest, OnlyTheFirstEligibleTargetIsStruck) {
    // Skipped, in the engine's order: a dropped item, an animal, the camera's team, a dead body,
    // a dying bot, one behind a wall. Then two that qualify: only the first is struck.
    ObjectRef item = game.objects().add_item({4, kGround + 1, 0}, engine::ItemStack("default:dirt"));
    ObjectRef animal = dummy({-4, kGround + 1.5, 0}, "animal");
    ObjectRef friend_ = dummy({0, kGround + 1.5, 4}, o->default_team);
    ObjectRef dead = dummy({0, kGround + 1.5, -4});
    dead.entity_as<Dummy>()->dead = true;
    ObjectRef wounded = add("orvik:bot", {3, kGround + 1.5, 3});
    bot(wounded).controlled = 1;
    bot(wounded).dying = orvik::Dying{10, 10};
    for (int y = 1; y <= 8; ++y)
        for (int z = -3; z <= 3; ++z) set({-8, double(y), double(z)}, "default:stone");
    ObjectRef hidden = dummy({-11, kGround + 1.5, 0});
    ObjectRef first = dummy({5, kGround + 1.5, -5});
    ObjectRef second = dummy({-5, kGround + 1.5, 5});

    EXPECT_TRUE(t->cam_timer(kCam));
    EXPECT_TRUE(item.valid());
    for (ObjectRef spared : {animal, friend_, dead, hidden, second}) EXPECT_EQ(spared.get_hp(), 1000);
    EXPECT_EQ(wounded.get_hp(), 20);
    // The bolt: 15 damage, then its shock.
    EXPECT_EQ(first.get_hp(), 985);
}

TEST_F(EletricCamTargetTest, ItStrikesOncePerSecond) {
    ObjectRef target = dummy({5, kGround + 1.5, 0});
    run(1.0);
    EXPECT_EQ(target.get_hp(), 985);
    run(0.5);
    EXPECT_GE(target.get_hp().value_or(0), 980);  // shock zaps only
    run(0.6);
    EXPECT_LE(target.get_hp().value_or(1000), 970);
}

TEST_F(EletricCamTest, ANukePlayersCameraSparesTheTerminators) {
    engine::Player& ann = player();
    o->team(ann.object(), engine::Value("nuke"));
    const Vec3 cam = place_cam({0, kGround, 0}, {0, kGround + 1, 0});
    ASSERT_TRUE(click(cam, &ann));
    EXPECT_EQ(meta(cam, "team"), "nuke");
    ann.set_pos({-20, kGround + 0.5, -20});
    Bot& term = terminator(kTerminator, {4, kGround + 1.5, 0});
    ObjectRef enemy = dummy({0, kGround + 1.5, 5}, "x");
    t->cam_timer(cam);
    EXPECT_EQ(term.object.get_hp(), 200);
    EXPECT_EQ(enemy.get_hp(), 985);
    // Its own player, of team "nuke" now, is spared too.
    ann.set_pos({0, kGround + 0.5, -4});
    enemy.remove();
    t->cam_timer(cam);
    EXPECT_EQ(ann.get_hp(), 20);
}

TEST_F(EletricCamTest, ACameraWithoutYStartsItsBoltAtItself) {
    struct Case {
        const char* y;  // "": none
        Vec3 first_point;
    };
    // The bolt towards a target 6 along x at the camera's height leaves lightning along its way.
    // Whatever offset another package wrote is used as it is.
    for (const Case& c : {Case{"", {1, kGround + 1, 0}}, Case{"1", {1, kGround + 2, 0}}, Case{"2", {1, kGround + 3, 0}}}) {
        SCOPED_TRACE(*c.y ? c.y : "none");
        const Vec3 cam{0, kGround + 1, 0};
        set(cam, kCam);
        engine::NodeMeta* m = game.map().get_meta(cam);
        m->set_string("team", "other");
        if (*c.y) m->set_string("y", c.y);
        ObjectRef target = dummy({6, kGround + 2, 0});
        t->cam_timer(cam);
        EXPECT_EQ(node(c.first_point), orvik_electric::kLightning);
        target.remove();
        run(1);
    }
}

}  // namespace
}  // namespace orvik_threat_eletric::test
