// The weapons in a player's hand and in a bot's, and the two projectiles.
#include <gtest/gtest.h>

#include <string>

#include "builtin/game/item_entity.hpp"
#include "engine/inventory.hpp"
#include "engine/pointed.hpp"
#include "engine/registry.hpp"
#include "tests/mods/orvik_aliens/aliens_fixture.hpp"

namespace orvik_aliens::test {
namespace {

using engine::PointedThing;

class AlienWeaponTest : public AliensTest {
protected:
    // The player's eye is at y 2; a target there along +z.
    static constexpr double kEye = kGround + 2;
    // Counts from the dummy's 1000 health. An object that is gone has no health and counts as 1000
    // lost, so a target that vanished cannot pass for an unhurt one.
    int lost(ObjectRef obj) { return 1000 - obj.get_hp().value_or(0); }
};

TEST_F(AlienWeaponTest, TheSwordDigsOnlyNodesThatDropSomething) {
    engine::NodeDef nodrop;
    nodrop.name = "t:nodrop";
    nodrop.groups = {{"crumbly", 3}};
    // An explicitly empty drop, unlike t:hard below, which sets no drop and is refused for its
    // unbreakable group. Both are crumbly like ordinary soil, so the group does not decide the
    // result.
    nodrop.drop = engine::Drop{};
    game.registry().register_node(nodrop);
    engine::NodeDef hard;
    hard.name = "t:hard";
    hard.groups = {{"crumbly", 3}, {"unbreakable", 1}};
    game.registry().register_node(hard);
    struct Case {
        const char* node;
        bool dug;
    };
    for (const Case& c : {Case{"default:dirt", true}, Case{"t:nodrop", false}, Case{"t:hard", false}}) {
        SCOPED_TRACE(c.node);
        const Vec3 at{1, kGround, 1};
        set(at, c.node);
        engine::Player& p = shooter();
        fire(p, kSword, PointedThing::node(at, at + Vec3(0, 1, 0)));
        EXPECT_EQ(node(at) == "air", c.dug);
        // The sword is the same afterwards, with no wear from digging.
        EXPECT_EQ(p.get_wielded_item(), engine::ItemStack(kSword));
    }
}

TEST_F(AlienWeaponTest, ASwordSwingOfABotHitsOthersForNineButNeverTheBot) {
    ObjectRef obj = add(entity("alien4"), kAt);
    Bot& b = bot(obj);
    b.controlled = 1;
    ObjectRef target = dummy(kAt + Vec3(0, 0, 2));
    // One node to the side and one further than the target. It is not the bot's fight, so its loss
    // shows that the swing hits an area.
    ObjectRef side = dummy(kAt + Vec3(1, 0, 3));
    b.fight = target;
    ASSERT_TRUE(o->use);
    // Called directly, with no game step before the checks, so the nine points come from a single
    // swing.
    o->use(b);
    EXPECT_EQ(lost(target), 9);
    EXPECT_EQ(lost(side), 9);
    EXPECT_EQ(as_dummy(target)->puncher, obj);
    EXPECT_EQ(as_dummy(side)->puncher, obj);
    // Still the full 25 of its kind, although the bot stands next to its own swing.
    EXPECT_EQ(obj.get_hp(), 25);
    EXPECT_EQ(journal("sound", kSwordSound), 1u);
        }

TEST_F(AlienWeaponTest, RifleBulletsHitTypedTargetsAfterTheGracePeriod) {
    struct Case {
        const char* what;
        double distance;  // of the target ahead of the eye
        bool item_between;
        int lost;
    };
    // Three bullets of 2 make 6. At distance 1 they pass the target within the grace period and
    // take nothing. The dropped item at z 5 lies on the line to z 8 and must neither stop a bullet
    // nor be removed.
    for (const Case& c : {Case{"three bullets of 2", 8, false, 6}, Case{"point blank", 1, false, 0},
                          Case{"through a dropped item", 8, true, 6}}) {
        SCOPED_TRACE(c.what);
        engine::Player& p = shooter();
        ObjectRef target = dummy({0, kEye, c.distance});
        ObjectRef item;
        if (c.item_between) item = game.objects().add_item({0, kEye, 5}, engine::ItemStack("default:dirt"));
        fire(p, kRifle);
        EXPECT_EQ(journal("sound", kLazerSound) > 0, true);
        // Longer than the two seconds a bullet lives, so none is left even where the target was
        // missed.
        run(2.5);
        EXPECT_EQ(lost(target), c.lost);
        if (c.lost) {
            EXPECT_EQ(as_dummy(target)->puncher, p.object());
        }
        if (c.item_between) {
            EXPECT_TRUE(item.valid());
        }
        EXPECT_EQ(count(kBullet), 0u);
        // The user is handed to a new bullet through the table. It must be empty after firing, or
        // a later bullet could take the wrong shooter.
        EXPECT_FALSE(t->user);
        target.remove();
        item.remove();
        run(0.1);
    }
}

TEST_F(AlienWeaponTest, ABulletEndsInASolidNodeOrAfterTwoSeconds) {
    engine::Player& p = shooter();
    set({0, kEye, 6}, "default:stone");
    fire(p, kNrifle);
    ASSERT_EQ(count(kBullet), 1u);
    run(0.6);
    EXPECT_EQ(count(kBullet), 0u);
    set({0, kEye, 6}, "air");
    fire(p, kNrifle);
    // The way is free again, so only the time limit ends this one: still flying at 1.9 s, gone at
    // 2.2 s.
    run(1.9);
    EXPECT_EQ(count(kBullet), 1u);
    run(0.3);
    EXPECT_EQ(count(kBullet), 0u);
        }

TEST_F(AlienWeaponTest, AFreezingBulletFreezesOnlyTheWeak) {
    struct Case {
        int hp;
        bool frozen;
    };
    // The bullet takes 5. A target with 5 health is frozen, which removes the object, while one
    // with 20 stays with 15.
    for (const Case& c : {Case{5, true}, Case{20, false}}) {
        SCOPED_TRACE(c.hp);
        engine::Player& p = shooter();
        ObjectRef target = dummy({0, kEye, 6});
        target.set_hp(c.hp);
        fire(p, kNrifle);
        run(1);
        EXPECT_EQ(!target.valid(), c.frozen);
        if (!c.frozen) {
            EXPECT_EQ(target.get_hp(), c.hp - 5);
        }
        target.remove();
        run(1);
    }
}

TEST_F(AlienWeaponTest, ProjectilesWithoutAHandOffRemoveThemselves) {
    for (const char* name : {kBullet, kBullet2}) {
        SCOPED_TRACE(name);
        // Added directly, without a weapon filling the table's hand-off first, so the returned
        // reference is already invalid.
        EXPECT_FALSE(game.objects().add_entity({0, kEye, 3}, name).valid());
    }
}

TEST_F(AlienWeaponTest, TheHomingBulletWaitsBehindAWallAndHitsOnceInSight) {
    engine::Player& p = shooter();
    ObjectRef target = dummy({0, kEye, 10});
    fire(p, kHomingRifle);
    ASSERT_EQ(count(kBullet2), 1u);
    // User and target are both cleared once the bullet has taken them over.
    EXPECT_FALSE(t->user);
    EXPECT_FALSE(t->target.valid());
    // The sound belongs to the bullet's flight: it plays while the bullet waits and has to end
    // with it.
    EXPECT_EQ(game.effects().sounds_playing(), 1u);
    // A wall between them: the bullet keeps still (it was added without a velocity).
    for (int y = -1; y <= 4; ++y) set({0, kEye + y, 7}, "default:stone");
    run(1);
    EXPECT_EQ(count(kBullet2), 1u);
    EXPECT_EQ(lost(target), 0);
    for (int y = -1; y <= 4; ++y) set({0, kEye + y, 7}, "air");
    run(1);
    // One hit of 4, made only after the wall was taken away.
    EXPECT_EQ(lost(target), 4);
    EXPECT_EQ(as_dummy(target)->puncher, p.object());
    EXPECT_EQ(count(kBullet2), 0u);
    EXPECT_EQ(game.effects().sounds_playing(), 0u);
        }

TEST_F(AlienWeaponTest, TheHomingBulletGivesUpAfterEightSecondsOrWithoutATarget) {
    engine::Player& p = shooter();
    ObjectRef target = dummy({0, kEye, 10});
    fire(p, kHomingRifle);
    for (int y = -1; y <= 4; ++y) set({0, kEye + y, 7}, "default:stone");
    // The wall keeps the bullet from hitting, so only its age can end it: present at 7.9 s, gone
    // at 8.2 s.
    run(7.9);
    EXPECT_EQ(count(kBullet2), 1u);
    run(0.3);
    EXPECT_EQ(count(kBullet2), 0u);

    // The wall comes down before the next shot, which needs its target in the line of fire.
    for (int y = -1; y <= 4; ++y) set({0, kEye + y, 7}, "air");
    fire(p, kHomingRifle);
    ASSERT_EQ(count(kBullet2), 1u);
    // The target goes while the bullet is in flight, and the bullet must follow within two steps
    // instead of waiting out the eight seconds.
    target.remove();
    run(0.1);
    EXPECT_EQ(count(kBullet2), 0u);
    // Nothing on the line: nothing fired.
    fire(p, kHomingRifle);
    EXPECT_EQ(count(kBullet2), 0u);
        }

TEST_F(AlienWeaponTest, TheVexcazerLaysABeamThatStopsAtSolidNodesAndVanishes) {
    struct Case {
        const char* what;
        int wall;  // z of a stone in the beam's way; 0 none
        int length;
    };
    // The beam starts 2 ahead and 2 above the feet (y 2.5, rounded up): z 2, y 3.
    for (const Case& c : {Case{"open", 0, 10}, Case{"wall", 6, 4}}) {
        SCOPED_TRACE(c.what);
        engine::Player& p = shooter();
        if (c.wall) set({0, kGround + 3, double(c.wall)}, "default:stone");
        // At z 4 the target stands inside the beam in both cases, ahead of the wall at z 6.
        ObjectRef target = dummy({0, kGround + 3, 4});
        fire(p, kVexcazer);
        int lasers = 0;
        // The open beam fills z 2 to 11 and the walled one z 2 to 5. Counting up to 13 would also
        // catch a beam that is too long.
        for (int z = 2; z < 14; ++z) lasers += node({0, kGround + 3, double(z)}) == kLazer;
        EXPECT_EQ(lasers, c.length);
        EXPECT_GT(lost(target), 0);
        // The loss must be a multiple of 5, which leaves open how often the beam hits.
        EXPECT_EQ(lost(target) % 5, 0);
        EXPECT_EQ(p.get_hp(), 20);
        run(1.2);
        // Asks only that no beam node is left, since the stone of the wall case still stands in
        // this row.
        for (int z = 2; z < 14; ++z) EXPECT_NE(node({0, kGround + 3, double(z)}), kLazer);
        target.remove();
        if (c.wall) set({0, kGround + 3, double(c.wall)}, "air");
    }
}

}  // namespace
}  // namespace orvik_aliens::test
