// How the world acts on a bot: node damage, liquids and drowning, ladders, falls, being carried
// and keeping away from drops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

using engine::Node;

// The bot stands at (0, 1.5, 0): its head in the node (0, 2, 0), its feet in (0, 1, 0), the
// ground below at (0, 0, 0).
class SurroundingsTest : public OrvikTest {
protected:
    // b points at the bot behind obj, so fresh() replaces both together; a pointer kept across a
    // respawn would refer to the old bot.
    ObjectRef obj;
    Bot* b = nullptr;
    // said and forced grow by one entry per call of sayrnd, in step. A test that clears only said
    // can still use forced.back() for the latest line.
    std::vector<std::string> said;
    std::vector<bool> forced;

    void SetUp() override {
        OrvikTest::SetUp();
        // Speech is replaced by a recorder that reports success, so a test sees which key was
        // asked for and whether it was forced.
        o->sayrnd = [this](Bot&, const std::string& key, const std::string&, bool force) {
            said.push_back(key);
            forced.push_back(force);
            return true;
        };
        fresh();
    }
    // Swaps the current bot for a new one at rest. The nodes stay as they are, so a test can build
    // its surroundings before or after the call.
    void fresh(const std::string& entity = "orvik:bot", Vec3 at = {0, kGround + 1.5, 0}) {
        if (obj.valid()) obj.remove();
        obj = add(entity, at);
        b = &bot(obj);
        obj.set_velocity({0, 0, 0});
    }
    Vec3 v() const { return obj.get_velocity().value_or(Vec3{}); }
    // A removed object reads as -1, which no expected health value in these tests matches; v()
    // reads it as standing still.
    int hp() const { return obj.get_hp().value_or(-1); }
    // A failed ASSERT in this helper leaves only the helper: the calling test is marked failed but
    // runs on.
    void set(Vec3 p, const char* name) { ASSERT_TRUE(game.map().set_node(p, Node{name})); }
    // Both ends are included: dig(0, 1, 0, -2) clears y 0, -1 and -2, a ditch three nodes deep.
    void dig(int x, int z, int top, int bottom) {
        for (int y = top; y >= bottom; --y) set({double(x), double(y), double(z)}, "air");
    }
    // Walking towards +z on the ground, not moving vertically.
    void walk_north() {
        obj.set_pos({0, kGround + 1.5, 0});
        obj.set_yaw(0);
        o->walk(*b);
        // Set after walk(), so the speed the edge cases compare with is exactly (0, 0, 2),
        // whatever walk() gave.
        obj.set_velocity({0, 0, 2});
    }
};

// Calls the row directly, one call standing for one tick. Lava takes 8 of the 20 health, leaving
// 12, whether at the feet or the head; only the speed of the escape differs, 4 against 2. The row
// returns true as long as the bot is still there, even for a kind that takes no harm.
TEST_F(SurroundingsTest, HarmfulNodesHurtOncePerTickAndDriveTheBotAway) {
    kind({.name = "tough", .damage_by_blocks = 0});
    struct Case {
        const char* what;
        std::string entity;
        Vec3 lava;
        bool dead;
        int hp;
        double speed;  // horizontal speed afterwards
    } cases[] = {
        {"lava at the feet", "orvik:bot", {0, 1, 0}, false, 12, 4},
        {"lava at the head", "orvik:bot", {0, 2, 0}, false, 12, 2},
        {"a dead body is hurt but stays", "orvik:bot", {0, 1, 0}, true, 12, 0},
        {"a kind not hurt by nodes", "t:tough", {0, 1, 0}, false, 20, 0},
    };
    for (const Case& c : cases) {
        // Lays the floor anew so that the lava of the case before does not count in this one.
        lay_ground();
        set(c.lava, "default:lava_source");
        fresh(c.entity);
        if (c.dead) b->dead = 10;
        EXPECT_TRUE(o->dmgbynode(*b)) << c.what;
        EXPECT_EQ(hp(), c.hp) << c.what;
        EXPECT_NEAR(std::hypot(v().x, v().z), c.speed, 1e-9) << c.what;
    }
    // Killed by the node (a kind that leaves no body, so it is gone): the tick ends.
    kind({.name = "frail", .drop_dead_body = 0});
    lay_ground();
    set({0, 1, 0}, "default:lava_source");
    fresh("t:frail");
    // Health is held both by the bot and by its object, so both are lowered to 5, less than the 8
    // one lava hit takes.
    b->hp = 5;
    obj.set_hp(5);
    EXPECT_FALSE(o->dmgbynode(*b));
    // The bot went with its object, so b must not be used from here on; only the reference is
    // asked.
    EXPECT_FALSE(obj.valid());
}

// The tick's own row: once a tick, not on every server step.
TEST_F(SurroundingsTest, LavaHurtsThroughTheTickOncePerTick) {
    set({0, 1, 0}, "default:lava_source");
    fresh();
    o->rndwalk = {};  // an idle act at the tick's end may make it stand
    for (int i = 0; i < 12; ++i) game.step(0.09);  // 1.08 s: the first tick
    // 20 - 8 is a single hit. A hit on each of the twelve server steps would have killed the bot.
    EXPECT_EQ(hp(), 12);
    EXPECT_GT(std::hypot(v().x, v().z), 0) << "walks off";
}

// No engine step runs here: position and velocity are set by hand between calls of falling(). From
// 6 nodes on the harm equals the height: a start at y 7.5 and a landing at 1.5 cost 6 and leave
// 14, while a fall of 5 costs nothing.
TEST_F(SurroundingsTest, FallsHurtByTheirWholeHeightFromTheKindsLimit) {
    struct Case {
        int height;
        int hp;
        bool cries;
    } cases[] = {{5, 20, false}, {6, 14, true}, {9, 11, true}};
    for (const Case& c : cases) {
        said.clear();
        fresh("orvik:bot", {0, kGround + 1.5 + c.height, 0});
        // A slight downward speed is enough for falling() to note the height the fall starts from.
        obj.set_velocity({0, -0.1, 0});
        o->falling(*b);
        ASSERT_TRUE(b->fallingfrom) << c.height;
        // Near the ground, still falling.
        obj.set_pos({0, kGround + 1.5, 0});
        obj.set_velocity({0, -8, 0});
        o->falling(*b);
        // The second call shows that the cry comes once per fall, not once per call.
        o->falling(*b);
        EXPECT_EQ(b->isfalling, c.cries ? 1 : 0) << c.height;
        EXPECT_EQ(said, c.cries ? std::vector<std::string>{"AHHH"} : std::vector<std::string>{}) << c.height;
        if (c.cries) {
            EXPECT_TRUE(forced.back());
        }
        // Landed.
        obj.set_velocity({0, 0, 0});
        // No vertical speed means landed: the harm is dealt, and the start height and the cry flag
        // are cleared for the next fall.
        EXPECT_TRUE(o->falling(*b));
        EXPECT_EQ(hp(), c.hp) << c.height;
        EXPECT_FALSE(b->fallingfrom);
        EXPECT_EQ(b->isfalling, 0);
    }
}

// Through the tick and the engine's physics: sampled every 0.2 s, the fall counts from the
// highest height seen.
TEST_F(SurroundingsTest, ABotDroppedFromHighIsHurtOnLanding) {
    fresh("orvik:bot", {0, kGround + 13.5, 0});
    for (int i = 0; i < 40; ++i) game.step(0.09);
    EXPECT_EQ(obj.get_pos()->y, kGround + 1.5);
    // The drop is 12 nodes, but the first sample may come after the bot has begun to sink, so a
    // range is accepted: at least 7 and at most 12 health lost.
    EXPECT_LT(hp(), 20 - 6);
    EXPECT_GE(hp(), 20 - 12);
    // The landing hit may also draw an "ouch".
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.front(), "AHHH");
    EXPECT_EQ(std::count(said.begin(), said.end(), "AHHH"), 1);
    EXPECT_FALSE(b->fallingfrom);
    EXPECT_EQ(b->isfalling, 0);
}

// The drop from y 10.5 to 1.5 is 9 nodes, which on dry ground would cost 9 health. Touching water
// must forget the start height, or the later step onto land would still charge for it.
TEST_F(SurroundingsTest, WaterEndsAFallWithoutHarm) {
    fresh("orvik:bot", {0, kGround + 10.5, 0});
    obj.set_velocity({0, -0.1, 0});
    o->falling(*b);
    set({0, 2, 0}, "default:water_source");
    obj.set_pos({0, kGround + 1.5, 0});
    obj.set_velocity({0, -8, 0});
    o->falling(*b);
    // Half of -8, the same halving as the plunge case of the swimmers' test.
    EXPECT_EQ(v().y, -4) << "the plunge is braked";
    EXPECT_NE(obj.entity()->get_staticdata(), kDestroyOnLoad) << "a swimmer is kept when unloaded";
    // Climbs out onto dry ground later.
    set({0, 2, 0}, "air");
    obj.set_velocity({0, 0, 0});
    o->falling(*b);
    EXPECT_FALSE(b->in_liquid);
    EXPECT_EQ(hp(), 20);
}

TEST_F(SurroundingsTest, SwimmersRiseSleepersSinkAndEveryoneDrownsInTime) {
    struct Case {
        const char* what;
        const char* liquid;
        int sleeping;
        // Vertical speed before the call, then the vertical speed and acceleration expected after
        // a single call.
        double vy_before, vy, ay;
    } cases[] = {
        {"water", "default:water_source", 0, 0, 0.9, 0.1},
        {"lava is thicker", "default:lava_source", 0, 0, 0.3, 0.1},
        {"a sleeper sinks", "default:water_source", 1, 0, -1.1, -0.1},
        {"a plunge is halved", "default:water_source", 0, -3, -1.5, 0.1},
    };
    for (const Case& c : cases) {
        lay_ground();
        set({0, 2, 0}, c.liquid);
        fresh();
        b->sleeping = c.sleeping;
        obj.set_velocity({0, c.vy_before, 0});
        EXPECT_TRUE(o->falling(*b)) << c.what;
        EXPECT_NEAR(v().y, c.vy, 1e-12) << c.what;
        EXPECT_NEAR(obj.get_acceleration()->y, c.ay, 1e-12) << c.what;
        EXPECT_TRUE(b->in_liquid) << c.what;
    }
    // 40 s under water (200 steps of 0.2 s) before the first damage, then 1 a step.
    lay_ground();
    set({0, 2, 0}, "default:water_source");
    fresh();
    int steps = 0;
    // Nothing moves the bot, so its head stays in the water. The cap of 300 makes a bot that never
    // drowns fail the test instead of looping forever.
    while (hp() == 20 && steps < 300) {
        o->falling(*b);
        ++steps;
    }
    EXPECT_GE(steps, 202);
    EXPECT_LE(steps, 203);
    o->falling(*b);
    // The loop ended on the first lost point, at 19, so one more call gives 18.
    EXPECT_EQ(hp(), 18);
    // Out of the water the counter is gone.
    set({0, 2, 0}, "air");
    o->falling(*b);
    o->falling(*b);
    EXPECT_FALSE(b->air);
    EXPECT_FALSE(b->drown);
}

TEST_F(SurroundingsTest, DrowningNodesCountByTheNodeTheHeadIsIn) {
    // Not walkable and not declared a liquid, so only its drowning value can start the counter.
    engine::NodeDef smoke;
    smoke.name = "t:smoke";
    smoke.walkable = false;
    smoke.drowning = 2;
    game.registry().register_node(smoke);
    kind({.name = "diver", .drowning = 0});
    set({0, 2, 0}, "t:smoke");
    for (int i = 0; i < 3; ++i) o->falling(*b);
    ASSERT_TRUE(b->air);
    // Each call adds 0.2 s, so three calls give 0.6.
    EXPECT_NEAR(*b->air, 0.6, 1e-12);
    EXPECT_TRUE(b->drown);
    // Out of it the counter is cleared.
    set({0, 2, 0}, "air");
    o->falling(*b);
    EXPECT_FALSE(b->air);
    EXPECT_FALSE(b->drown);
    // A kind that never drowns outside liquids.
    set({0, 2, 0}, "t:smoke");
    fresh("t:diver");
    for (int i = 0; i < 3; ++i) o->falling(*b);
    EXPECT_FALSE(b->air);
}

TEST_F(SurroundingsTest, LaddersLiftTheBotAndAStuckClimberGivesUp) {
    set({0, 1, 0}, "default:ladder_wood");
    // Gives the bot a walking direction first; the later check that move.z is 0 then shows that
    // climbing cleared it.
    o->walk(*b);
    obj.set_velocity({0, 0, 0});
    o->falling(*b);
    // The flag covers ladders as well as liquids.
    EXPECT_TRUE(b->in_liquid);
    EXPECT_EQ(v(), (Vec3{0, 1, 0})) << "climbs straight up";
    EXPECT_EQ(b->move.z, 0);
    // Never getting higher.
    int steps = 1;
    // The position never changes and the speed is zeroed before each call, so the climber makes no
    // progress. After some 50 calls it gives up, seen by the downward speed of -2. The count
    // starts at 1 for the call already made above.
    while (v().y != -2 && steps < 100) {
        obj.set_velocity({0, 0, 0});
        o->falling(*b);
        ++steps;
    }
    EXPECT_GE(steps, 51);
    EXPECT_LE(steps, 53);
    EXPECT_EQ(obj.get_acceleration()->y, -0.2);
    EXPECT_NE(b->move.x == 0 && b->move.z == 0, true) << "walks away from the ladder";
    // Off the ladder, in the open air, it falls again.
    set({0, 1, 0}, "air");
    obj.set_pos({0, kGround + 5.5, 0});
    o->falling(*b);
    EXPECT_FALSE(b->in_liquid);
    // Full gravity is back, in place of the ladder's slight pull of -0.2.
    EXPECT_EQ(obj.get_acceleration()->y, -10);
}

TEST_F(SurroundingsTest, ACarriedBotSaysItIsFlyingOnce) {
    ObjectRef carrier = add("orvik:bot", {0, kGround + 10.5, 0});
    fresh();
    ASSERT_TRUE(obj.set_attach(carrier));
    obj.set_velocity({0, 0, 0});
    o->falling(*b);
    o->falling(*b);
    // Two calls while attached, yet one line: told_flying holds back the repeat, and the first
    // call after detaching resets it.
    EXPECT_EQ(said, std::vector<std::string>{"Hey, im flying!"});
    EXPECT_TRUE(forced.back());
    obj.set_detach();
    o->falling(*b);
    EXPECT_EQ(b->told_flying, 0);
}

// One call takes an upward speed of 1 to 0.79 and leaves the sideways speed alone. A small rest
// such as 0.01 becomes exactly 0, and no gravity acts.
TEST_F(SurroundingsTest, FloatingBotsDriftToAStop) {
    b->floating = 1;
    obj.set_velocity({1, 1, 0});
    o->falling(*b);
    EXPECT_NEAR(v().y, 0.79, 1e-12);
    EXPECT_EQ(v().x, 1);
    obj.set_velocity({1, 0.01, 0});
    o->falling(*b);
    EXPECT_EQ(v().y, 0);
    EXPECT_EQ(obj.get_acceleration(), (Vec3{0, 0, 0}));
}

// Walking towards +z from (0, 1.5, 0): the column ahead is x 0, z 1.
TEST_F(SurroundingsTest, EdgesAheadAreAvoidedOrLeapt) {
    struct Case {
        const char* what;
        std::function<void()> build;
        bool fighting;
        bool leaps;
        // No value means no look round is made; an empty list means one was made but found no safe
        // way, which also sets ignore. Yaw 0, straight ahead, is missing from the lists because
        // the danger lies there.
        std::optional<std::vector<double>> safe;  // the falllook's yaws, when one is made
    } cases[] = {
        {"flat floor", [] {}, false, false, std::nullopt},
        {"a one-deep dip is walked down", [this] { dig(0, 1, 0, 0); }, false, false, std::nullopt},
        {"a three-deep ditch is leapt", [this] { dig(0, 1, 0, -2); }, false, true, std::nullopt},
        {"a deep drop with ground beside", [this] { dig(0, 1, 0, -9); }, false, false,
         std::vector<double>{4.71, 1.57, 3.14}},
        {"lava ahead", [this] { set({0, 0, 1}, "default:lava_source"); }, false, false,
         std::vector<double>{4.71, 1.57, 3.14}},
        {"a pillar with drops all round", [this] {
             // Clears the eight columns around the bot and skips its own, which becomes the
             // pillar.
             for (int x = -1; x <= 1; ++x)
                 for (int z = -1; z <= 1; ++z)
                     if (x || z) dig(x, z, 0, -9);
         }, false, false, std::vector<double>{}},
        {"a fighter near its target leaps the drop", [this] { dig(0, 1, 0, -9); }, true, true, std::nullopt},
    };
    for (const Case& c : cases) {
        lay_ground();
        c.build();
        fresh();
        if (c.fighting) {
            // The target stands two nodes behind the bot, so being near it is enough for the leap;
            // it need not lie across the drop.
            player().set_pos({0, kGround + 0.5, -2});
            b->fight = player().object();
        }
        walk_north();
        EXPECT_TRUE(o->falling(*b)) << c.what;
        // A leap adds an upward 5.2 and keeps the forward speed. When the edge is avoided, this
        // call leaves the velocity unchanged and only records the yaws.
        EXPECT_EQ(v(), c.leaps ? Vec3(0, 5.2, 2) : Vec3(0, 0, 2)) << c.what;
        // Must be an ASSERT, since the lines below dereference falllook.
        ASSERT_EQ(b->falllook.has_value(), c.safe.has_value()) << c.what;
        if (!c.safe) continue;
        EXPECT_EQ(b->falllook->yaws, *c.safe) << c.what;
        EXPECT_EQ(b->falllook->n, int(c.safe->size())) << c.what;
        EXPECT_EQ(b->falllook->ignore, c.safe->empty()) << c.what;
        EXPECT_EQ(b->falllook->times, 10) << c.what;
    }
}

}  // namespace
}  // namespace orvik::test
