// The monsters: the smelting pickaxe, the fireball, the lava flan's death, fights and drops.
#include <gtest/gtest.h>

#include "engine/effects.hpp"
#include "engine/players.hpp"
#include "mods/mobs_animal/mobs_fixture.hpp"
#include "mods/mobs_monster/mobs_monster.hpp"

namespace mobs_test {
namespace {

using namespace mobs_monster;

class MonsterTest : public MobsTest {
protected:
    void SetUp() override {
        MobsTest::SetUp();
        if (HasFatalFailure()) return;
        t = game.table<MobsMonster>(kPackage);
        ASSERT_NE(t, nullptr);
    }
    MobsMonster* t = nullptr;
};

// The table calls smelt_drops() directly with one drop per case. Comparing the whole item string
// checks the count as well as the name: four clay lumps have to give a single brick, not four.
TEST_F(MonsterTest, TheLavaPickaxeSmeltsWhatItDigs) {
    engine::Player& ann = player();
    struct Case {
        const char* tool;
        const char* drop;
        const char* expected;
    };
    const Case cases[] = {
        {kPickLava, "default:iron_lump", "default:steel_ingot"},
        {kPickLava, "default:cobble", "default:stone"},
        {kPickLava, "default:dirt", "default:dirt"},  // no cooking recipe
        {kPickLava, "default:clay_lump 4", "default:clay_brick"},  // one result for the whole drop
        {"default:pick_steel", "default:iron_lump", "default:iron_lump"},
        {"", "default:iron_lump", "default:iron_lump"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.tool) + " " + k.drop);
        wield(ann, engine::ItemStack(k.tool));
        const std::vector<engine::ItemStack> out = t->smelt_drops({engine::ItemStack(k.drop)}, &ann);
        // ASSERT, because the next line reads out[0].
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].to_string(), k.expected);
    }
    EXPECT_EQ(t->smelt_drops({engine::ItemStack("default:iron_lump")}, nullptr)[0].name, "default:iron_lump")
        << "no digger: unchanged";

    // A real dig goes through the wrapper and on to the previous hand-over.
    ann.inventory().set_list("main", std::vector<engine::ItemStack>(32));
    // Wielding comes after the main list is replaced by 32 empty stacks, so an ingot found there
    // afterwards can only come from this dig.
    wield(ann, engine::ItemStack(kPickLava));
    set(Vec3(1, kGround, 1), "default:stone_with_iron");
    ASSERT_TRUE(dig(ann, Vec3(1, kGround, 1)));
    EXPECT_TRUE(ann.inventory().contains_item("main", engine::ItemStack("default:steel_ingot", 1)));
    // The ingot has to replace the lump, not come on top of it.
    EXPECT_FALSE(ann.inventory().contains_item("main", engine::ItemStack("default:iron_lump", 1)));
}

// First calls the two hit callbacks by hand on a ball that is never stepped, which separates what
// a hit does from how a ball flies. Only then is a second ball launched, to show that flight leads
// to the same node hit.
TEST_F(MonsterTest, FireballHits) {
    engine::Player& ann = player();
    ann.set_hp(20);
    const mobs::ArrowDef& fb = *m->arrows.at(kFireball);
    ObjectRef ball = game.objects().add_entity(Vec3(0, 5, 0), kFireball);
    mobs::Arrow& a = *ball.entity_as<mobs::Arrow>();
    set(Vec3(3, kGround + 1, 3), "default:stone");
    fb.hit_player(a, ann.object());
    // 20 - 8 = 12: the hit takes the full damage from a player without protection.
    EXPECT_EQ(ann.get_hp(), 12) << "fleshy 8";
    EXPECT_EQ(at(Vec3(3, kGround + 1, 3)), "default:stone") << "a player hit does not explode";
    fb.hit_node(a, Vec3(3, kGround + 1, 3), game.map().get_node(Vec3(3, kGround + 1, 3)));
    EXPECT_EQ(at(Vec3(3, kGround + 1, 3)), "air");
    EXPECT_EQ(at(Vec3(3, kGround + 1, 5)), "air");
    // The ball hit at kGround + 1, so this dirt is two nodes below the centre and a blast of
    // radius 1 ends at kGround, just above it.
    EXPECT_EQ(at(Vec3(3, kGround - 1, 3)), "default:dirt") << "radius 1 only";

    // Flying: launched at a wall it hits the wall.
    for (int y = 1; y <= 3; ++y) set(Vec3(8, kGround + y, 0), "default:stone");
    ObjectRef flying = game.objects().add_entity(Vec3(4, kGround + 2, 0), kFireball);
    // Has to be set before the first step, since that step is when an unlaunched ball is removed.
    flying.set_field("switch", 1);
    flying.set_velocity(Vec3(6, 0, 0));
    // The wall is 4 ahead and the ball covers 6 a second, so it arrives after about 0.6 s. It
    // flies at the middle of the three rows.
    game.run(2);
    EXPECT_FALSE(flying.valid());
    EXPECT_EQ(at(Vec3(8, kGround + 2, 0)), "air");
    // Without `switch` a projectile nobody launched goes at once.
    ObjectRef idle = game.objects().add_entity(Vec3(-4, kGround + 2, 0), kFireball);
    game.step(0.05);
    EXPECT_FALSE(idle.valid());
}

TEST_F(MonsterTest, ALavaFlanDiesInFireWhateverStoodThere) {
    ObjectRef flan = add(kLavaFlan, 2, 2);
    // Read before the kill, because the reference is no longer valid afterwards. Rounding turns
    // the creature's position into that of the node the flame should replace.
    const Vec3 where = engine::round(*flan.get_pos());
    kill(flan);
    EXPECT_FALSE(flan.valid());
    EXPECT_EQ(at(where), kFlame);
    const engine::ParticleSpawnerDef* burst = nullptr;
    // The test doesn't know the spawner's id, so it tries the first 64 and takes the lowest one in
    // use. Another spawner with a lower id would be picked up instead and fail the checks below.
    for (int id = 0; id < 64 && !burst; ++id) burst = game.effects().spawner(id);
    ASSERT_NE(burst, nullptr);
    EXPECT_EQ(burst->amount, 20);
    EXPECT_EQ(burst->time, 0.25);
    EXPECT_EQ(burst->minacc, Vec3(0, -10, 0));
    EXPECT_EQ(burst->texture, "fire_basic_flame.png");

    // Whatever node is there burns, but a chest keeps its contents.
    ObjectRef walled = add(kLavaFlan, 6, 6);
    // The node is set around the flan once it is there, and no step runs before the kill, so the
    // flan cannot have moved off the rounded position.
    const Vec3 stone = engine::round(*walled.get_pos());
    set(stone, "default:stone");
    kill(walled);
    EXPECT_EQ(at(stone), kFlame);
    ObjectRef boxed = add(kLavaFlan, -6, -6);
    const Vec3 spot = engine::round(*boxed.get_pos());
    set(spot, "default:chest");
    game.map().get_meta(spot)->inventory().add_item("main", engine::ItemStack("default:apple 3"));
    kill(boxed);
    EXPECT_EQ(at(spot), "default:chest") << "a chest holding items is never burnt over";
}

TEST_F(MonsterTest, ASpiderDropsSandstoneForTheMissingCrystalSpike) {
    // The spike's name resolves to sandstone, which is why counting sandstone below counts the
    // spike drops.
    EXPECT_EQ(game.registry().resolve(kCrystalSpike), "default:sandstone");
    int sandstone = 0;
    // The drop is a matter of chance, so one kill proves nothing. Over 150 kills the bounds accept
    // 3 to 24 drops, that is 2 to 16 in a hundred.
    for (int i = 0; i < 150; ++i) {
        kill(add(kSpider, -10, 10));
    }
    // The comparison adds 1 or 0, so this counts dropped stacks and not the items in them.
    for (const std::string& s : dropped()) sandstone += engine::ItemStack(s).name == "default:sandstone";
    EXPECT_GT(sandstone, 2);
    EXPECT_LT(sandstone, 25);
}

TEST_F(MonsterTest, ASpiderAttacksAPlayerByNightOnly) {
    // Day runs first. Each pass has its own player and place, bob at x = 20 and ann at x = 0, with
    // the spider 5 away both times, so only the hour differs between the two.
    for (bool night : {false, true}) {
        SCOPED_TRACE(night ? "night" : "day");
        game.set_time_of_day(night ? 0.0 : 0.5);
        engine::Player& ann = player(night ? "ann" : "bob");
        ann.set_pos(Vec3(night ? 0 : 20, kGround + 0.5, 0));
        ann.set_hp(20);
        ObjectRef spider = add(kSpider, night ? 5 : 25, 0);
        // It closes in within two seconds and bites 3 a second: ann is hurt, not yet dead.
        game.run(4);
        // Compares two truth values: the player must be hurt at night and must be unhurt by day.
        EXPECT_EQ(ann.get_hp() < 20, night);
        if (night) {
            EXPECT_EQ(creature(spider).state, "attack");
        }
        // Taken out before the next pass, or the day's spider would still be around when night
        // falls and could join the fight.
        spider.remove();
        game.objects().flush_removals();
    }
}

TEST_F(MonsterTest, TheDungeonMasterShootsFromAfar) {
    game.set_time_of_day(0.0);
    engine::Player& ann = player();
    ann.set_pos(Vec3(0, kGround + 0.5, 0));
    add(kDungeonMaster, 10, 0);
    bool shot = false;
    // At most 200 steps of 0.05, or 10 s of game time. It looks after every step because a
    // fireball disappears once it hits, so a single look at the end could miss the shot.
    for (int i = 0; i < 200 && !shot; ++i) {
        game.step(0.05);
        shot = !of_kind(kFireball).empty();
    }
    EXPECT_TRUE(shot);
}

TEST_F(MonsterTest, ItemsAndRecipes) {
    EXPECT_EQ(burn_time(kLavaOrb), 80);
    EXPECT_EQ(game.registry().resolve("krelt:lava_orb"), kLavaOrb);
    const engine::ItemDef* pick = item_def(kPickLava);
    // Both pointers are followed below, so the test has to stop here if either is null.
    ASSERT_TRUE(pick && pick->tool_capabilities);
    EXPECT_EQ(pick->tool_capabilities->groupcaps.at("cracky").times.at(1), 1.80);
    EXPECT_EQ(pick->tool_capabilities->groupcaps.at("cracky").uses, 40);
    EXPECT_EQ(pick->tool_capabilities->damage_groups.at("fleshy"), 6);
    const std::string o = kLavaOrb, sh = "default:obsidian_shard", st = "farming:string";
    // The nine cells are read row by row: three orbs on top and a shard in the middle of each row
    // below. The cobweb's five strings form an X in the same way.
    EXPECT_EQ(craft({o, o, o, "", sh, "", "", sh, ""}).item.name, kPickLava);
    EXPECT_EQ(craft({st, "", st, "", st, "", st, "", st}).item.name, kCobweb);
    const engine::NodeDef* web = node_def(kCobweb);
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->liquid_viscosity, 11);
    EXPECT_EQ(web->liquid_range, 0);
    EXPECT_EQ(web->group("disable_jump"), 1);
    EXPECT_EQ(game.interact().get_node_drops(engine::Node{kCobweb}, "")[0].name, "farming:cotton");
    // The creature's name is also registered as an item, and this group marks that item as left
    // out of the creative inventory.
    EXPECT_EQ(item_def(kDungeonMaster)->group("not_in_creative_inventory"), 1);
}

}  // namespace
}  // namespace mobs_test
