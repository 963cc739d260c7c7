// Security cameras, their bullets, landmines and timed bombs.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "builtin/game/item_entity.hpp"
#include "engine/crafting.hpp"
#include "engine/players.hpp"
#include "mods/orvik_nitroglycerine/nitroglycerine.hpp"
#include "mods/orvik_threats/sec.hpp"
#include "platform/packages/fire/fire.hpp"
#include "platform/packages/signals/signals.hpp"
#include "tests/mods/orvik_threats/lab_fixture.hpp"

namespace orvik_threats::world_test {
namespace {

// Most tests call the pack's own functions with the table t, which skips the wait for a camera's
// timer or a bomb's fuse. Game time is run only where flight, delay or damage matters.
class SecTest : public WorldTest {
protected:
    // A switched-on camera of a team at c.
    void camera(Vec3 c, const std::string& team, const char* kind = kSecam) {
        set(c, kind);
        // Stores the team where a right click would put it, so no player is needed and a camera
        // can belong to any team.
        game.map().get_meta(c)->set_string("team", team);
    }
    // Looks for both bullet kinds, so it serves the plain and the nitro camera alike.
    std::vector<ObjectRef> bullets() {
        std::vector<ObjectRef> out;
        for (ObjectRef obj : game.objects().entities())
            if (obj.get_entity_name() == kBullet1 || obj.get_entity_name() == kBullet2) out.push_back(obj);
        return out;
    }
    // Explosions are counted by their sound.
    size_t blasts() { return sounds("orvik_nitroglycerine_explode"); }
};

TEST_F(SecTest, RightClickSwitchesACameraOnForTheClickersTeam) {
    const Vec3 c{0, 3, 0};
    set(c, kSecamOff, 3);
    EXPECT_EQ(game.map().get_meta(c)->get_string("infotext"), kCamInfotext);
    engine::Player& ann = player();
    def(kSecamOff).on_rightclick(c, game.map().get_node(c), &ann, engine::ItemStack(), nullptr);
    EXPECT_EQ(at(c), kSecam);
    // The switched-on node is a different node, so param2 has to be carried over from the old one.
    EXPECT_EQ(param2(c), 3);
    EXPECT_EQ(game.map().get_meta(c)->get_string("team"), "Dav");  // a player with no team of their own
    EXPECT_EQ(game.map().get_meta(c)->get_string("infotext"), "");
    EXPECT_TRUE(timer_on(c));
    EXPECT_EQ(sounds(kOnSound), 1u);
    // Digging a running camera gives back the switched-off one.
    EXPECT_EQ(def(kSecam).drop->text, kSecamOff);
    // Nobody claims a camera, arms a mine or lights a bomb where the place is protected.
    for (const char* device : {kSecamOff, kLandmine, kTimedBumb}) {
        SCOPED_TRACE(device);
        const Vec3 p{2, 1, 0};
        set(p, device);
        // The device is placed first and guarded afterwards. The click must then leave both the
        // node and its timer as they were.
        guarded.insert(engine::to_node(p));
        def(device).on_rightclick(p, game.map().get_node(p), &ann, engine::ItemStack(), nullptr);
        EXPECT_EQ(at(p), device);
        EXPECT_FALSE(timer_on(p));
        guarded.clear();
    }
}

TEST_F(SecTest, ShootsTheFirstVisibleStranger) {
    const Vec3 c{0, 3, 0};
    camera(c, "Dav");
    set({3, 3, 0}, "default:stone");
    thing({5, 1, 0});                       // a stranger, but behind the wall
    thing({0, 1, -3}, "Dav");               // the camera's own team
    thing({-3, 1, 0}, "animal");            // animals are left alone
    builtin::spawn_item(game, {0, 1, -2}, engine::ItemStack("default:dirt"));
    const ObjectRef target = thing({0, 1, 5});
    ASSERT_TRUE(camera_shoot(*t, c, false));
    std::vector<ObjectRef> shot = bullets();
    ASSERT_EQ(shot.size(), 1u);
    // Velocity and acceleration are both three times the offset to the target. From (0, 3, 0) to
    // (0, 1, 5) the offset is (0, -2, 5), which gives (0, -6, 15). A bullet thus covers the offset
    // in about 0.29 seconds at any distance. No game step has run yet, so these are the launch
    // values.
    EXPECT_EQ(*shot[0].get_velocity(), (*target.get_pos() - c) * 3);
    EXPECT_EQ(*shot[0].get_acceleration(), (*target.get_pos() - c) * 3);
    EXPECT_EQ(sounds(kBulletSound), 1u);
    // A bullet is no target for a camera of another team.
    for (ObjectRef obj : game.objects().entities())
        if (obj.get_entity_name() == "t:thing") obj.remove();
    camera({0, 3, 3}, "nuke");
    // The bullet from the first shot is still in the world, and the camera must report that it
    // found nothing to shoot.
    EXPECT_FALSE(camera_shoot(*t, {0, 3, 3}, false));
}

TEST_F(SecTest, BurstSparesTheTeamAndHitsStrangersTwice) {
    engine::Player& ann = player();
    ann.set_pos({0, 0.5, 1});  // within reach of every bullet the camera fires
    const ObjectRef stranger = thing({0, 1, 6});
    camera({0, 2, 0}, "Dav");
    ASSERT_TRUE(camera_shoot(*t, {0, 2, 0}, false));
    // Two seconds leave room for the whole burst and for the one-second life of its bullets, so
    // none may remain afterwards.
    game.run(2);
    EXPECT_EQ(ann.get_hp(), 20);
    // Two hits of 3 each: 100 - 6 = 94.
    EXPECT_EQ(*stranger.get_hp(), 94);
    EXPECT_TRUE(bullets().empty());
    // A laboratory camera shoots everybody but its own team: ann takes both bullets.
    stranger.remove();
    // Placing the camera again with another team makes ann a stranger to it, as a player without a
    // team counts as "Dav".
    camera({0, 2, 0}, "nuke");
    ASSERT_TRUE(camera_shoot(*t, {0, 2, 0}, false));
    game.run(2);
    EXPECT_EQ(ann.get_hp(), 14);
}

TEST_F(SecTest, NitroBulletFreezesTheWeak) {
    struct Case {
        int hp;
        bool frozen;
        int left;
    };
    // The two cases sit on either side of the limit. The bullet takes 5: a target with 5 is
    // frozen, and one with 6 is left with 1.
    for (const Case& c : {Case{5, true, 0}, Case{6, false, 1}}) {
        SCOPED_TRACE(c.hp);
        const ObjectRef target = thing({0, 1, 6}, "monster", c.hp);
        camera({0, 3, 0}, "Dav", kSecam2);
        ASSERT_TRUE(camera_shoot(*t, {0, 3, 0}, true));
        EXPECT_EQ(bullets().size(), 1u);  // a single bullet
        game.run(1.5);
        // Freezing removes the entity, so a frozen target's reference is no longer valid.
        EXPECT_EQ(target.valid(), !c.frozen);
        if (!c.frozen) {
            EXPECT_EQ(*target.get_hp(), c.left);
        }
        if (target.valid()) target.remove();
    }
}

TEST_F(SecTest, BulletsEndAfterASecondOrInsideStone) {
    // The test gives neither bullet a velocity, so only age and surroundings can end them: a hangs
    // in the air, b starts inside the ground and is gone after one short step.
    const ObjectRef a = game.objects().add_entity({0, 5, 0}, kBullet1);
    const ObjectRef b = game.objects().add_entity({0, -5, 0}, kBullet1);
    game.step(0.05);
    EXPECT_TRUE(a.valid());
    EXPECT_FALSE(b.valid());
    game.run(1.1);
    EXPECT_FALSE(a.valid());
}

// --- mines and bombs

TEST_F(SecTest, ArmedMineWaitsThreeSecondsThenGoesOff) {
    const Vec3 p{0, 1, 0};
    set(p, kLandmine);
    const ObjectRef victim = thing({0, 1, 1});
    def(kLandmine).on_rightclick(p, game.map().get_node(p), nullptr, engine::ItemStack(), nullptr);
    EXPECT_EQ(at(p), kLandmineOn);
    // Stops just before the three seconds are over. The next run reaches 4.2 seconds, enough for
    // the mine to arm and go off.
    game.run(2.9);
    EXPECT_TRUE(victim.valid());
    EXPECT_EQ(at(p), kLandmineOn);
    game.run(1.3);
    EXPECT_FALSE(victim.valid());
    EXPECT_EQ(at(p), "air");
    EXPECT_GE(blasts(), 1u);
    EXPECT_EQ(def(kLandmineOn).drop->text, kLandmine);
}

TEST_F(SecTest, AMineDugBeforeItArmsStartsNothingInItsPlace) {
    const Vec3 p{0, 1, 0};
    set(p, kLandmine);
    // Arming is delayed, so the node may have changed by the time the delay ends. The mine's code
    // has to look again then, or it would act on whatever stands there.
    mine_arm(*t, p);
    set(p, kTimedBumb);
    // Longer than the 4.2 seconds in which the mine of the previous test had armed and exploded.
    game.run(4.5);
    EXPECT_EQ(at(p), kTimedBumb);
    EXPECT_FALSE(timer_on(p));
}

TEST_F(SecTest, EveryWayOfLightingABombLightsItOnce) {
    const Vec3 p{0, 1, 0};
    // The four ways are a right click, a signal, burning and being ignited. Each one looks up the
    // definition when it is called, and two of them pass no player.
    const std::function<void()> ways[] = {
        [&] { def(kTimedBumb).on_rightclick(p, game.map().get_node(p), nullptr, engine::ItemStack(), nullptr); },
        [&] { signals::effector(def(kTimedBumb))->action_on(p); },
        [&] { (*def(kTimedBumb).extra_callback<fire::BurnFn>(fire::kOnBurn))(p); },
        [&] { (*def(kTimedBumb).extra_callback<fire::IgniteFn>(fire::kOnIgnite))(p, nullptr); },
    };
    EXPECT_EQ(def(kTimedBumb).groups.at(signals::kGroup), 2);
    for (const auto& light : ways) {
        set(p, kTimedBumb);
        light();
        // The metadata mark b tells a lit bomb from an unlit one, as both are the same node.
        EXPECT_EQ(game.map().get_meta(p)->get_int("b"), 1);
        game.run(3);
        // The bomb is lit at 0 and again at 3 seconds, and must be gone at 5.2. A restarted fuse
        // of five seconds would last until 8.
        light();  // a second light does not restart the fuse
        game.run(2.2);
        EXPECT_EQ(at(p), "air");
        game.run(0.5);
    }
}

TEST_F(SecTest, TimedBombKillsWithoutABody) {
    const Vec3 p{0, 1, 0};
    set(p, kTimedBumb);
    const ObjectRef b = add("orvik:bot", {3, 1.5, 0});
    ASSERT_TRUE(bomb_light(*t, p));
    // The return value tells whether this call lit the bomb, so a second call on a burning fuse
    // gives false.
    EXPECT_FALSE(bomb_light(*t, p));
    game.run(5.3);
    EXPECT_FALSE(b.valid());
    // The dead bot must not leave another bot behind as its body.
    EXPECT_TRUE(bots().empty());
}

TEST_F(SecTest, NitroBombFreezesWhatItWouldNearlyKill) {
    const Vec3 p{0, 2, 0};
    set(p, kTimedNitrobumb);
    const ObjectRef weak = thing(p + Vec3(1, 0, 0), "monster", 45);   // 45 is not above 40 + 5
    const ObjectRef strong = thing(p + Vec3(-1, 0, 0), "monster", 46);
    const ObjectRef iced = thing(p + Vec3(0, 0, 1), "monster", 30);
    iced.entity_as<WorldThing>()->ice = true;
    const ObjectRef item = builtin::spawn_item(game, p + Vec3(0, 0, -1), engine::ItemStack("default:dirt"));
    // Sets off the blast directly, without lighting the fuse. The node is gone at once, but the
    // entities are checked after a short run.
    bomb_blast(*t, p, true);
    EXPECT_EQ(at(p), "air");
    game.run(0.2);
    EXPECT_FALSE(weak.valid());
    ASSERT_TRUE(strong.valid());
    // The blast takes 40, so 46 becomes 6, while 45 falls within the freezing limit.
    EXPECT_EQ(*strong.get_hp(), 6);
    // The ice mark spares this one entirely, although its 30 is below both the damage and the
    // freezing limit.
    EXPECT_EQ(*iced.get_hp(), 30);
    // A dropped item is no exception: it freezes into ice.
    EXPECT_FALSE(item.valid());
    bool ice = false;
    // The frozen item is replaced by a new entity, so the search goes by place and item name, not
    // by the old reference.
    for (ObjectRef o : game.objects().get_objects_inside_radius(p + Vec3(0, 0, -1), 1))
        ice = ice || o.field("itemstring").as_string() == "default:ice";
    EXPECT_TRUE(ice);
}

// Runs the same set-up with a blast package whose load throws.
class SecWithoutBlastTest : public SecTest {
protected:
    bool with_blast() const override { return false; }
};

TEST_F(SecWithoutBlastTest, NoExplosivesButTheirRecipesCraftNothing) {
    for (const char* name : {kLandmine, kLandmineOn, kTimedBumb, kTimedNitrobumb, kSecam2Off, kSecam2})
        EXPECT_EQ(game.registry().node(name), nullptr) << name;
    // These recipes are registered even though the nodes they would make do not exist. The nitro
    // camera has neither a node nor a recipe.
    for (const char* name : {kLandmine, kTimedBumb, kTimedNitrobumb}) EXPECT_TRUE(game.crafting().has_recipe(name)) << name;
    EXPECT_FALSE(game.crafting().has_recipe(kSecam2Off));
    engine::CraftInput in;
    // The nine slots are the grid row by row: coal in the top middle, steel and a mese fragment in
    // the second row, steel in the bottom middle.
    in.items = {engine::ItemStack(""), engine::ItemStack("default:coal_lump"), engine::ItemStack(""),
                engine::ItemStack("default:steel_ingot"), engine::ItemStack("default:mese_crystal_fragment"),
                engine::ItemStack(""), engine::ItemStack(""), engine::ItemStack("default:steel_ingot"),
                engine::ItemStack("")};
    // The result is empty because the output of the recipe is not a registered item here.
    EXPECT_TRUE(game.crafting().get_craft_result(in).first.item.empty());
    // The plain camera needs no blast package, which also shows that the rest of the pack did
    // load.
    EXPECT_NE(game.registry().node(kSecamOff), nullptr);
    EXPECT_TRUE(game.crafting().has_recipe(kSecamOff));
}

}  // namespace
}  // namespace orvik_threats::world_test
