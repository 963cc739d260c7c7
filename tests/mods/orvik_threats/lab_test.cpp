// The laboratory: a generated laboratory inside its box, its rooms, stairs and staircase, the
// generator's refusals, and the behaviours of the laboratory nodes.
#include <gtest/gtest.h>

#include <string>

#include "builtin/game/item_entity.hpp"
#include "engine/interact.hpp"
#include "engine/mapgen.hpp"
#include "engine/node_actions.hpp"
#include "engine/players.hpp"
#include "mods/orvik_threats/lab.hpp"
#include "tests/mods/orvik_threats/lab_fixture.hpp"

namespace orvik_threats::world_test {
namespace {

// The ore sits deep enough that the 20 cells above it are ground; the laboratory's origin.
const Vec3 kOre{0, -20, 0};
const Vec3 kO = kOre + Vec3(-20, -3, -20);
// Corner of room n (1..9) of floor k.
Vec3 room(int k, int n) { return kO + Vec3(12 * ((n - 1) / 3), 6 * k, 12 * ((n - 1) % 3)); }

class LabTest : public WorldTest {};

TEST_F(LabTest, OneFloorLaboratoryStaysInItsBoxWithItsRooms) {
    script = {4, 1};  // height 4, one floor; then every door, every half wall, steady lights
    lab->spawning(kOre, true);
    // Nothing outside the block of rooms was touched (its stairs come a second later).
    const Vec3 lo = room(1, 1), hi = room(1, 9) + Vec3(12, 4, 12);
    for (int y = int(lo.y) - 1; y <= int(hi.y) + 1; ++y)
        for (int x = int(lo.x) - 1; x <= int(hi.x) + 1; ++x)
            for (int z = int(lo.z) - 1; z <= int(hi.z) + 1; ++z)
                if (x < lo.x || x > hi.x || y < lo.y || y > hi.y || z < lo.z || z > hi.z) {
                    ASSERT_EQ(at({double(x), double(y), double(z)}), "default:stone") << x << "," << y << "," << z;
                }
    const Vec3 r1 = room(1, 1), r2 = room(1, 2), r9 = room(1, 9);
    struct Cell {
        Vec3 pos;
        const char* node;
    };
    const Cell cells[] = {
        {r1 + Vec3(0, 1, 3), kLabBrick},    // the block's outer wall meets stone: no door
        {r2 + Vec3(3, 1, 0), kLabDoor},     // the wall room 2 shares with room 1
        {r2 + Vec3(3, 2, 0), "air"},
        {r2 + Vec3(9, 1, 0), kLabDoor},
        {r2 + Vec3(5, 1, 0), kLabBrick},
        {r1 + Vec3(6, 1, 6), kLabBrick},    // centre column
        {r1 + Vec3(3, 1, 6), kLabDoor},     // inner wall with its doorway
        {r1 + Vec3(3, 2, 6), "air"},
        {r1 + Vec3(2, 1, 6), kLabBrick},
        {r1 + Vec3(3, 3, 3), kLabLight},    // a ceiling fixture
        {r1 + Vec3(1, 1, 2), kLabTable},    // the table ring
        {r1 + Vec3(1, 1, 1), kLabTable},    // a stair cell left to the ring
        {r1 + Vec3(7, 1, 7), "air"},        // the other one left empty
        {r1 + Vec3(5, 2, 5), "air"},
        {r9 + Vec3(1, 1, 1), "default:stone"},  // the staircase's cell, built a second later
    };
    for (const Cell& c : cells) EXPECT_EQ(at(c.pos), c.node) << engine::to_string(c.pos);
    EXPECT_TRUE(timer_on(r1 + Vec3(1, 1, 2)));
    EXPECT_FALSE(timer_on(r1 + Vec3(3, 3, 3)));

    game.run(1.2);
    // The one-floor laboratory's staircase starts in room 9; a table beside a door is gone.
    EXPECT_EQ(at(r9 + Vec3(1, 1, 1)), kLabStep);
    EXPECT_EQ(param2(r9 + Vec3(1, 1, 1)), 2);
    EXPECT_EQ(at(r2 + Vec3(3, 1, 1)), "air");
    EXPECT_EQ(at(r1 + Vec3(1, 1, 2)), kLabTable);
}

TEST_F(LabTest, TwoFloorsGetStairsFlickeringLightsAndATopStaircase) {
    high = false;   // no doors, no half walls, every chance taken
    script = {4, 2};
    lab->spawning(kOre, true);
    high = true;    // the tables then stay bare
    const Vec3 r1 = room(1, 1), r10 = room(2, 1);
    EXPECT_EQ(at(r1 + Vec3(3, 3, 3)), kLabLight2);
    EXPECT_TRUE(timer_on(r1 + Vec3(3, 3, 3)));
    EXPECT_EQ(at(r1 + Vec3(6, 1, 6)), "air");  // no inner walls
    EXPECT_EQ(at(r1 + Vec3(1, 1, 1)), "default:stone");  // marked for a stair
    game.run(1.2);
    // The short stair from floor 1 reaches the floor layer of the room above.
    const Vec3 s = r1 + Vec3(1, 1, 1);
    EXPECT_EQ(at(s), kLabStep);
    EXPECT_EQ(param2(s), 2);
    EXPECT_EQ(at(s + Vec3(4, 4, 0)), kLabStep);
    EXPECT_EQ(at(s + Vec3(4, 5, 1)), kLabStep);
    EXPECT_EQ(param2(s + Vec3(4, 5, 1)), 0);
    // The top floor's first room took the staircase.
    EXPECT_EQ(at(r10 + Vec3(1, 1, 1)), kLabStep);
}

TEST_F(LabTest, SpawningRefusesBrightProtectedAndUnloadedPlaces) {
    struct Case {
        const char* what;
        Vec3 ore;
        bool guard;
        bool forced;
    };
    const Case cases[] = {
        {"light above", {0, -10, 0}, false, true},
        {"protected above", kOre, true, true},
        {"not loaded above", {0, 20, 0}, false, true},
        {"the 1 in 100 roll", kOre, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        guarded.clear();
        if (c.guard) guarded.insert(engine::to_node(c.ore + Vec3(0, 15, 0)));
        script = {4, 1};
        lab->spawning(c.ore, c.forced);
        const Vec3 o = c.ore + Vec3(-20, 3, -20);
        EXPECT_NE(at(o + Vec3(0, 1, 3)), kLabBrick);
        EXPECT_NE(at(o + Vec3(1, 1, 2)), kLabTable);
        script.clear();
    }
}

TEST_F(LabTest, AnAbandonedRoomLosesTheStaircaseItChose) {
    // A protected cell in room 9, scanned after the stair cell where it takes the staircase.
    guarded.insert(engine::to_node(room(1, 9) + Vec3(6, 2, 3)));
    script = {4, 1};
    lab->spawning(kOre, true);
    EXPECT_EQ(at(room(1, 9) + Vec3(1, 1, 2)), "default:stone");  // left out entirely
    EXPECT_EQ(at(room(1, 8) + Vec3(1, 1, 2)), kLabTable);        // the others stand
    game.run(1.2);
    // No staircase: neither from room 9 nor from the centre room of the top floor.
    EXPECT_EQ(at(room(1, 9) + Vec3(1, 1, 1)), "default:stone");
    EXPECT_EQ(at(kO + Vec3(13, 7, 13)), kLabTable);
    EXPECT_FALSE(lab->gen_stairs2.has_value());
}

TEST_F(LabTest, ARoomIsBuiltWholeOrNotAtAll) {
    struct Case {
        const char* what;
        Vec3 origin;
        bool lamp;
        bool built;
    };
    const Case cases[] = {
        {"dark ground", {-6, -15, -6}, false, true},
        {"a bright cell", {-6, -25, -6}, true, false},
        {"partly unloaded", {24, -15, 24}, false, true},  // built where the map holds it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.lamp) set(c.origin + Vec3(6, 2, 6), kLabLight);
        EXPECT_EQ(lab->gen_room(c.origin, 12, 4, 12, 1, 1, 1), c.built);
        EXPECT_EQ(at(c.origin + Vec3(0, 1, 3)) == kLabBrick, c.built);
        EXPECT_EQ(at(c.origin + Vec3(1, 1, 2)) == kLabTable, c.built);
    }
    EXPECT_EQ(at({36, -14, 36}), "ignore");  // the unloaded corner is not written
}

TEST_F(LabTest, TheOreTurnsIntoStone) {
    int ores = 0;
    for (const engine::OreDef& ore : game.mapgen().registered_ores())
        if (ore.ore == kLabSpawner) {
            ++ores;
            EXPECT_EQ(ore.clust_scarcity, 36 * 36 * 36);
            EXPECT_EQ(ore.y_min, -100);
            EXPECT_EQ(ore.y_max, 20);
        }
    EXPECT_EQ(ores, 2);
    const Vec3 p = kOre;
    set(p, kLabSpawner);
    for (int i = 0; i < 200 && at(p) == kLabSpawner; ++i) game.node_actions().run_abms_now();
    EXPECT_EQ(at(p), "default:stone");
    EXPECT_NE(at(p + Vec3(-20, 3, -17)), kLabBrick);  // the 1 in 100 roll failed: no laboratory
    fill(p - Vec3(1, 1, 1), p + Vec3(1, 1, 1), "default:desert_stone");
    set(p, kLabSpawner);
    for (int i = 0; i < 200 && at(p) == kLabSpawner; ++i) game.node_actions().run_abms_now();
    EXPECT_EQ(at(p), "default:stone");  // in desert stone too
}

TEST_F(LabTest, ShortStairGeometry) {
    const Vec3 s{0, -15, 0};
    guarded.insert(engine::to_node(s + Vec3(0, 1, 3)));
    ASSERT_TRUE(lab->gen_stair(s));
    const struct {
        Vec3 rel;
        int param2;
    } steps[] = {{{0, 0, 0}, 2}, {{1, 1, 0}, 1}, {{2, 2, 0}, 1}, {{3, 3, 0}, 1}, {{4, 4, 0}, 1}, {{4, 5, 1}, 0}};
    for (const auto& st : steps) {
        EXPECT_EQ(at(s + st.rel), kLabStep) << engine::to_string(st.rel);
        EXPECT_EQ(param2(s + st.rel), st.param2) << engine::to_string(st.rel);
    }
    EXPECT_EQ(at(s + Vec3(1, 5, 0)), kLabTable2);
    EXPECT_EQ(at(s + Vec3(2, 5, 0)), kLabTable2);
    EXPECT_EQ(at(s + Vec3(3, 5, 0)), "air");        // head room
    EXPECT_EQ(at(s + Vec3(4, 6, 1)), "air");
    EXPECT_EQ(at(s + Vec3(0, 4, 2)), "default:stone");  // above 2, off the way up: untouched
    EXPECT_EQ(at(s + Vec3(2, 2, 4)), "air");
    EXPECT_EQ(at(s + Vec3(0, 1, 3)), "default:stone");  // protected
}

TEST_F(LabTest, SpiralStaircaseAndHut) {
    const Vec3 p{0, -20, 0};
    ASSERT_TRUE(lab->gen_stair2(p));
    // The exit is the first sunlit buildable cell above height 7 (y 8): the hut stands on the
    // layer below it.
    const int ys = 27;
    const struct {
        Vec3 rel;
        int param2;
    } steps[] = {{{0, 0, 0}, 2},  {{1, 1, 0}, 1},  {{4, 4, 0}, 1},  {{4, 5, 1}, 0},  {{4, 8, 4}, 0},
                 {{3, 9, 4}, 3},  {{0, 12, 4}, 3}, {{0, 13, 3}, 2}, {{0, 15, 1}, 2}, {{0, 16, 0}, 2},
                 {{1, 17, 0}, 1}};
    for (const auto& st : steps) {
        EXPECT_EQ(at(p + st.rel), kLabStep) << engine::to_string(st.rel);
        EXPECT_EQ(param2(p + st.rel), st.param2) << engine::to_string(st.rel);
    }
    EXPECT_EQ(at(p + Vec3(4, 4, 4)), kLabLight2);  // the lamp of the turn's fifth step
    EXPECT_EQ(param2(p + Vec3(4, 4, 4)), kWallLampParam2);
    EXPECT_EQ(at(p + Vec3(-1, 4, 0)), kLabBrick);
    EXPECT_EQ(at(p + Vec3(-1, 3, 0)), "default:stone");
    EXPECT_EQ(at(p + Vec3(2, 6, 2)), "air");
    EXPECT_EQ(at(p + Vec3(2, ys, 2)), kLabTable2);
    const Vec3 hc = p + Vec3(2, ys, 2);
    EXPECT_EQ(at(hc + Vec3(6, 3, 2)), kLabBrick);
    EXPECT_EQ(at(hc + Vec3(6, 1, 0)), "air");  // a doorway
    EXPECT_EQ(at(hc + Vec3(6, 6, 0)), kLabBrick);
    EXPECT_EQ(at(hc + Vec3(4, 5, 4)), kLabLight2);
    // Cover slabs above the last steps take themselves away; the rest is the hut's floor.
    game.run(1.2);
    EXPECT_EQ(at(p + Vec3(3, ys, 4)), "air");
    EXPECT_EQ(at(p + Vec3(2, ys, 2)), kLabTable2);
}

TEST_F(LabTest, SpiralStaircaseStopsAtUnloadedSpace) {
    // From 26 the way up leaves the loaded world before any exit: nothing is built.
    EXPECT_FALSE(lab->gen_stair2({0, 26, 0}));
    EXPECT_EQ(at({0, 26, 0}), "air");
    // From 20 the exit lies in loaded land: the staircase stands, the hut only where the map holds it.
    const Vec3 p{0, 20, 0};
    EXPECT_TRUE(lab->gen_stair2(p));
    EXPECT_EQ(at(p), kLabStep);
    EXPECT_EQ(at(p + Vec3(2, 6, -4)), kLabBrick);  // the hut's floor
    EXPECT_EQ(at(p + Vec3(2, 12, -4)), "ignore");  // its roof lies beyond the loaded world
}

// --- the laboratory's nodes

TEST_F(LabTest, LightsBreakAndFlicker) {
    const Vec3 p{0, 3, 0};
    set(p, kLabLight, 5);
    engine::Player& ann = player();
    game.interact().punch_node(p, &ann, engine::PointedThing::node(p, p + Vec3(0, -1, 0)));
    EXPECT_EQ(at(p), kLabLight2);
    EXPECT_EQ(param2(p), 5);
    EXPECT_TRUE(timer_on(p));
    EXPECT_EQ(sounds("default_break_glass"), 1u);
    // A timer tick turns it with 1 in 3.
    script = {1};
    game.run(1.05);
    EXPECT_EQ(at(p), kLabLight);
    EXPECT_EQ(param2(p), 5);
    // A dark light punched stays dark.
    set(p, kLabLight2);
    EXPECT_TRUE(timer_on(p));
    game.interact().punch_node(p, &ann, engine::PointedThing::node(p, p + Vec3(0, -1, 0)));
    EXPECT_FALSE(timer_on(p));
    // In a protected place a punch does nothing.
    set(p, kLabLight);
    guarded.insert(engine::to_node(p));
    game.interact().punch_node(p, &ann, engine::PointedThing::node(p, p + Vec3(0, -1, 0)));
    EXPECT_EQ(at(p), kLabLight);
    EXPECT_FALSE(timer_on(p));
}

TEST_F(LabTest, LabTablesFurnishThemselvesOnce) {
    struct Case {
        const char* what;
        std::deque<int> draws;
        bool door;
        const char* table;
        const char* above;
    };
    const Case cases[] = {
        {"beside a door", {}, true, "air", "air"},
        {"a tank on top", {4, 4, 40}, false, kLabTable, kToxicTank},
        {"nothing on top", {5, 9}, false, kLabTable, "air"},
        {"becomes a plate", {3, 1, 7}, false, kDeadlock, "air"},
        {"stays bare", {3, 2}, false, kLabTable, "air"},
        {"taken away", {2, 2}, false, "air", "air"},
    };
    const Vec3 p{0, 1, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set(p, kLabTable);
        set(p + Vec3(1, 0, 0), c.door ? kLabDoor : "air");
        set(p + Vec3(0, 1, 0), "air");
        script = c.draws;
        game.map().get_timer(p).start(1);
        game.run(1.05);
        EXPECT_EQ(at(p), c.table);
        EXPECT_EQ(at(p + Vec3(0, 1, 0)), c.above);
        script.clear();
    }
    // The tank drew its own level when it was placed.
    set(p + Vec3(0, 1, 0), "air");
    script = {45};
    set(p + Vec3(0, 1, 0), kToxicTank);
    EXPECT_EQ(game.map().get_meta(p + Vec3(0, 1, 0))->get_int("v"), 45);
    EXPECT_EQ(param2(p + Vec3(0, 1, 0)), 45);
}

TEST_F(LabTest, CoverSlabGoesWhereAStepLiesBelow) {
    set({0, 4, 0}, kLabTable2);
    set({0, 2, 0}, "default:stone");
    set({3, 4, 0}, kLabTable2);
    game.map().get_timer({0, 4, 0}).start(1);
    game.map().get_timer({3, 4, 0}).start(1);
    game.run(1.05);
    EXPECT_EQ(at({0, 4, 0}), "air");
    EXPECT_EQ(at({3, 4, 0}), kLabTable2);  // ground lies 4 below: too far
}

TEST_F(LabTest, DeadlockHoldsOneBotASecond) {
    set({0, 1, 0}, kDeadlock);
    ObjectRef a = add("orvik:bot", {0, 1.5, 0});
    ObjectRef b = add("orvik:bot", {0.3, 1.5, 0});
    for (int i = 0; i < 30 && bot(a).timer >= 0; ++i) game.step();
    EXPECT_EQ(bot(a).timer, -1);
    EXPECT_GE(bot(b).timer, 0);
}

TEST_F(LabTest, ToxicTankLeaksItsLevelThenTurnsToGlass) {
    const Vec3 p{0, 1, 0};
    script = {1};
    set(p, kToxicTank);
    ObjectRef victim = thing({2, 1, 0});
    engine::Player& ann = player();
    game.interact().punch_node(p, &ann, engine::PointedThing::node(p, p + Vec3(0, 1, 0)));
    t->random = [](int a, int) { return a == 1 ? 2 : a; };  // no recovery from the poison
    game.run(1.05);
    EXPECT_EQ(at(p), kToxicTank);
    EXPECT_TRUE(t->poisoned(victim));
    EXPECT_LT(*victim.get_hp(), 100);
    game.run(1.1);
    EXPECT_EQ(at(p), "default:glass");
    // Damaged metadata reads as an empty tank.
    set(p, kToxicTank);
    game.map().get_meta(p)->set_string("v", "not a number");
    game.map().get_timer(p).start(1);
    game.run(1.05);
    EXPECT_EQ(at(p), "default:glass");
}

TEST_F(LabTest, ThrownBottleFliesAndHurts) {
    engine::Player& ann = player();
    ann.inventory().set_stack("main", ann.get_wield_index(), engine::ItemStack(std::string(kLabBottle) + " 3"));
    game.interact().use_item(ann, engine::PointedThing::nothing());
    EXPECT_EQ(ann.inventory().get_stack("main", ann.get_wield_index()).count, 2);
    ASSERT_EQ(t->debris.size(), 1u);
    EXPECT_EQ(t->debris[0].n, "ann");
    const ObjectRef item = t->debris[0].ob;
    EXPECT_EQ(item.field("itemstring").as_string(), kLabBottle);
    EXPECT_NEAR(engine::length(*item.get_velocity()), 15, 1e-6);
    EXPECT_NEAR(item.field("age").as_number(), builtin::kDefaultItemTtl - 10, 0.5);
    // The two vessels throw too; the filled bottle drops at most two things, the bottle first.
    EXPECT_TRUE(bool(game.registry().item("vessels:drinking_glass")->on_use));
    EXPECT_TRUE(bool(game.registry().item("vessels:glass_bottle")->on_use));
    const engine::Drop& loot = *def(kLabBottleContaining).drop;
    EXPECT_EQ(loot.max_items, 2);
    ASSERT_EQ(loot.items.size(), 6u);
    EXPECT_EQ(loot.items[0].items[0], kLabBottle);
    EXPECT_EQ(loot.items[0].rarity, 1);
    EXPECT_EQ(loot.items[5].rarity, 2);
}

TEST_F(LabTest, LabBotsComeFromTheNukeAndAlienTeams) {
    const ObjectRef b = lab->spawn({0, 1.5, 0});
    ASSERT_TRUE(b.valid());
    const std::string team = bot(b).team;
    EXPECT_TRUE(team == "nuke" || team == "alien") << team;
}

}  // namespace
}  // namespace orvik_threats::world_test
