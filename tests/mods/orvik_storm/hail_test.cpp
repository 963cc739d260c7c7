// Hail showers: the cores' use, the limit and the count's expiry; hailstones falling, hurting
// and breaking soft nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "engine/map.hpp"
#include "engine/pointed.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "mods/orvik_storm/storm_fixture.hpp"

namespace orvik_storm::test {
namespace {

// Tests hail from three sides: single stones made by hand, whole showers started by using a core,
// and a bot firing its own core. A stone made by hand gets its type through st->new_, the slot a
// hailstone reads while it is being added. Showers are followed through st->hails, which goes up
// at the start and comes down when the shower's time is over, and through the scheduler's pending
// tasks.
class StormHailTest : public StormTest {
protected:
    // A hailstone of the type, handed off as a shower does.
    ObjectRef stone(int type, Vec3 at) {
        // The type has to be in the slot before add_entity, since the stone takes it during that
        // call. It is emptied afterwards, so a later add without a hand-off finds nothing.
        st->new_ = type;
        ObjectRef obj = game.objects().add_entity(at, kHailstone);
        st->new_.reset();
        return obj;
    }
    std::optional<engine::ItemStack> use(const char* core, engine::Actor& user) {
        return game.registry().item(core)->on_use(engine::ItemStack(core), &user, engine::PointedThing::nothing());
    }
};

TEST_F(StormHailTest, StonesOfEachType) {
    struct Case {
        int type;
        const char* texture;
        double size, fall, spread;
        bool footsteps;
    };
    for (const Case& k : {Case{1, "default_cloud.png", 0.1, -30, 5, false},
                          Case{2, "default_ice.png", 0.5, -3, 1, true}}) {
        SCOPED_TRACE(k.type);
        ObjectRef obj = stone(k.type, kAt + Vec3(0, 10, 0));
        ASSERT_TRUE(obj.valid());
        EXPECT_EQ(obj.entity_as<Hailstone>()->hail, k.type);
        const engine::ObjectProperties p = *obj.get_properties();
        EXPECT_EQ(p.textures.front(), k.texture);
        EXPECT_DOUBLE_EQ(p.visual_size.x, k.size);
        EXPECT_DOUBLE_EQ(p.collisionbox.maxx, k.size == 0.1 ? 0.1 : 0.5);
        EXPECT_TRUE(p.physical);
        EXPECT_EQ(p.makes_footstep_sound, k.footsteps);
        EXPECT_EQ(*obj.get_hp(), 1);
        const Vec3 v = *obj.get_velocity();
        EXPECT_DOUBLE_EQ(v.y, k.fall);
        // Sideways speed is a whole number, up to 5 either way for hail and 1 for ice, so range
        // and wholeness are checked instead of a value.
        for (double side : {v.x, v.z}) {
            EXPECT_EQ(side, std::floor(side));
            EXPECT_LE(std::fabs(side), k.spread);
        }
        EXPECT_EQ(*obj.get_acceleration(), Vec3(0, -10, 0));
        EXPECT_EQ(o->team(obj), "storm");
        obj.remove();
    }
    // Only the two types are handed off.
    EXPECT_FALSE(stone(3, kAt + Vec3(0, 10, 0)).valid());
}

TEST_F(StormHailTest, LandingHurtsOutsidersAndIceBreaksSoftNodes) {
    struct Case {
        const char* name;
        int type;
        const char* below;
        bool protect;
        int damage;
        const char* after;
    };
    const Case cases[] = {
        {"hail on dirt", 1, "default:dirt", false, 2, "default:dirt"},
        {"hail on wood", 1, "default:wood", false, 2, "default:wood"},
        {"ice on dirt", 2, "default:dirt", false, 4, "air"},
        {"ice on wood", 2, "default:wood", false, 4, "air"},
        {"ice on stone", 2, "default:stone", false, 4, "default:stone"},
        {"ice on protected dirt", 2, "default:dirt", true, 4, "default:dirt"},
    };
    // The callback holds this flag by reference, so one registration serves all the cases; each
    // case sets it before its stone lands.
    bool protecting = false;
    game.protection().register_protection([&protecting](Vec3, const std::string&) -> std::optional<bool> {
        return protecting ? std::optional<bool>(true) : std::nullopt;
    });
    Bot& kin = still(kHail1Kind, kAt + Vec3(-1, 0, 0));
    const Vec3 cell{0, kGround + 1, 0};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        protecting = k.protect;
        game.map().set_node(cell, {k.below});
        engine::Player& p = player();
        // Health is refilled for each case, so the loss stands alone: 20 - 2 = 18 for hail, 20 - 4
        // = 16 for ice.
        p.object().set_hp(20);
        p.set_pos(kAt + Vec3(1, 0, 0));
        const double kin_hp = *kin.object.get_hp();
        ObjectRef obj = stone(k.type, cell + Vec3(0, 1, 0));
        ObjectRef other = stone(k.type, cell + Vec3(0, 1, 1));
        obj.entity_as<Hailstone>()->land();
        EXPECT_FALSE(obj.valid());
        EXPECT_EQ(*p.object().get_hp(), 20 - k.damage);
        // The storm's own team is spared: its bots and other hailstones.
        EXPECT_EQ(*kin.object.get_hp(), kin_hp);
        EXPECT_TRUE(other.valid());
        EXPECT_EQ(game.map().get_node(cell).name, k.after);
        other.remove();
    }
}

TEST_F(StormHailTest, StoneLandsOrRunsOutOfFuse) {
    // Falling onto the ground it lands within a second.
    ObjectRef falling = stone(1, kAt + Vec3(0, 8, 0));
    run(1);
    EXPECT_FALSE(falling.valid());
    // Kept falling slowly, it goes when its 3 s fuse is used up.
    ObjectRef slow = stone(2, kAt + Vec3(0, 20, 0));
    slow.set_velocity({0, -2, 0});
    // With its gravity left on, the stone would cover the 20 nodes in under 2 s and land first. At
    // 2 nodes a second it sinks 6.4 nodes in 3.2 s, so the fuse is what ends it.
    slow.set_acceleration({0, 0, 0});
    run(2.8);
    EXPECT_TRUE(slow.valid());
    run(0.4);
    EXPECT_FALSE(slow.valid());
}

TEST_F(StormHailTest, ShowerDropsItsStonesOverTheUserAndEndsAfter50s) {
    engine::Player& p = player();
    const Vec3 at{3, kGround + 0.5, -2};
    p.set_pos(at);
    // The core is not changed by its use.
    EXPECT_FALSE(use(kHailCore2, p));
    EXPECT_EQ(st->hails, 1);
    std::set<uint32_t> seen;
    bool inside = true, typed = true;
    for (int i = 0; i < 500; ++i) {
        // Position and health are restored at each step: the bounds below are measured from this
        // spot, and each ice stone that lands nearby costs 4 health.
        p.set_pos(at);
        p.object().set_hp(20);
        game.step(0.1);
        for (ObjectRef obj : all(kHailstone)) {
            if (!seen.insert(obj.id()).second) continue;
            const Vec3 q = *obj.get_pos();
            // Seen one step after it was added: it moved a little.
            inside = inside && std::fabs(q.x - at.x) <= 10.5 && std::fabs(q.z - at.z) <= 10.5 &&
                     q.y <= at.y + 20.5;
            typed = typed && obj.entity_as<Hailstone>()->hail == 2;
        }
        // 498 steps of 0.1 s are done here, 49.8 s in all, so the shower still counts as running.
        if (i == 497) {
            EXPECT_EQ(st->hails, 1);
        }
    }
    // Two more steps, because 500 additions of 0.1 need not come to exactly 50 s and the count's
    // end could fall just after the loop.
    run(0.2, 0.1);
    EXPECT_EQ(seen.size(), 501u);
    EXPECT_TRUE(inside);
    EXPECT_TRUE(typed);
    EXPECT_EQ(st->hails, 0);
}

TEST_F(StormHailTest, AtMost21ShowersRun) {
    engine::Player& p = player();
    struct Case {
        int running;
        bool starts;
    };
    // The running count is compared before the new shower is added: with max_hails at 20, a use at
    // 20 still starts and makes 21, and a use at 21 is refused.
    for (const Case& k : {Case{0, true}, Case{20, true}, Case{21, false}, Case{30, false}}) {
        SCOPED_TRACE(k.running);
        st->hails = k.running;
        // Taken as a difference, because no step runs between the cases and earlier showers' tasks
        // stay queued. A start queues its work at once: 502 tasks, which fits 501 stones plus the
        // end of the count.
        const size_t pending = game.scheduler().pending();
        use(kHailCore, p);
        EXPECT_EQ(st->hails, k.running + (k.starts ? 1 : 0));
        EXPECT_EQ(game.scheduler().pending() - pending, k.starts ? 502u : 0u);
    }
}

TEST_F(StormHailTest, RefusedUsersStartNothing) {
    EXPECT_FALSE(st->shower(nullptr, 1));
    engine::ScriptActor nowhere;
    // One NaN coordinate is enough to be turned away, and neither refusal touches the count.
    nowhere.get_pos_fn = [] { return Vec3(std::nan(""), 0, 0); };
    EXPECT_FALSE(st->shower(&nowhere, 1));
    EXPECT_EQ(st->hails, 0);
}

TEST_F(StormHailTest, HailBotFiresItsCoreThroughTheProxy) {
    Bot& b = still(kHail1Kind);
    ASSERT_EQ(b.tools, std::vector<std::string>{kHailCore});
    ASSERT_TRUE(o->use);
    game.step(0.05);  // the proxy's shared inventory is made at the first step
    EXPECT_TRUE(o->use(b));
    EXPECT_EQ(st->hails, 1);
    // The first stone comes at once, 15 above the bot give or take 5.
    game.step(0.05);
    const std::vector<ObjectRef> stones = all(kHailstone);
    ASSERT_FALSE(stones.empty());
    for (ObjectRef s : stones) {
        const Vec3 q = *s.get_pos();
        EXPECT_LE(std::fabs(q.x - kAt.x), 11);
        EXPECT_LE(std::fabs(q.z - kAt.z), 11);
        // The lowest start is 15 - 5 = 10 above the bot. At 30 nodes a second a stone falls 1.5 in
        // this 0.05 s step, which leaves about 8.5, just over the bound.
        EXPECT_GT(q.y, kAt.y + 8);
        EXPECT_EQ(s.entity_as<Hailstone>()->hail, 1);
    }
    // Its own shower never hurts it.
    const int hp = *b.object.get_hp();
    run(10);
    EXPECT_EQ(*b.object.get_hp(), hp);
}

}  // namespace
}  // namespace orvik_storm::test
