// Bot kinds: the defaults create_bot fills, the registered record, the collision box by engine
// version, the load counter, the three spawners' heights and natural spawning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/light.hpp"
#include "engine/log.hpp"
#include "engine/node_actions.hpp"
#include "engine/registry.hpp"
#include "mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

using KindsTest = OrvikTest;

TEST_F(KindsTest, EmptyDefinitionTakesEveryDefault) {
    kind({.name = "plain"});
    const RegisteredBot& rec = o->registered_bots.at("plain");
    EXPECT_EQ(rec.name, "plain");
    EXPECT_EQ(rec.mod_name, "t");
    EXPECT_EQ(rec.bot, "t:plain");
    EXPECT_EQ(rec.type, "npc");
    EXPECT_EQ(rec.item, "t:plain_spawner");
    EXPECT_EQ(rec.dead, "");
    EXPECT_EQ(rec.spawn_y, 1);
    EXPECT_EQ(rec.team, "Dav");

    Bot& b = bot(add("t:plain"));
    EXPECT_EQ(b.type, "npc");
    EXPECT_EQ(b.team, "Dav");
    EXPECT_EQ(b.namecolor, "ffffff");
    EXPECT_EQ(b.arm, 5);
    EXPECT_EQ(b.dmg, 1);
    EXPECT_EQ(b.dropbones, 1);
    EXPECT_EQ(b.distance, 15);
    EXPECT_EQ(b.attack_chance, 10);
    EXPECT_EQ(b.tool_chance, 5);
    EXPECT_EQ(b.avoidy, 6);
    EXPECT_EQ(b.light, 1);
    EXPECT_EQ(b.lowestlight, 10);
    EXPECT_EQ(b.hp_max, 20);
    EXPECT_EQ(b.escape, 1);
    EXPECT_EQ(b.fighting, 1);
    EXPECT_EQ(b.attacking, 0);
    EXPECT_TRUE(b.tools.empty());
    EXPECT_EQ(b.visual, "mesh");

    auto props = b.object.get_properties();
    ASSERT_TRUE(props);
    EXPECT_EQ(props->hp_max, 20);
    EXPECT_TRUE(props->physical);
    EXPECT_EQ(props->weight, 5);
    // The game's one character model is the armour framework's: skin, two empty slots, skin.
    EXPECT_EQ(props->mesh, Orvik::kArmorModel);
    EXPECT_EQ(props->textures,
              (std::vector<std::string>{"character.png", "orvik_air.png", "orvik_air.png", "character.png"}));
    EXPECT_TRUE(props->makes_footstep_sound);
    EXPECT_EQ(game.registry().item("t:plain_spawner")->description, "plain spawner");
    EXPECT_EQ(game.registry().item("t:plain_spawner")->inventory_image, "character.png");
}

TEST_F(KindsTest, ZeroAndEmptyTextCountAsGiven) {
    kind({.name = "given", .name_color = "", .team = "", .arm = 0, .dmg = 0, .attack_chance = 0});
    Bot& b = bot(add("t:given"));
    EXPECT_EQ(b.namecolor, "");
    EXPECT_EQ(b.team, "");
    EXPECT_EQ(b.arm, 0);
    EXPECT_EQ(b.dmg, 0);
    EXPECT_EQ(b.attack_chance, 0);
    EXPECT_EQ(o->registered_bots.at("given").team, "");
}

TEST_F(KindsTest, BonesDependOnWhetherTheTypeIsGiven) {
    struct Case {
        std::optional<std::string> type;
        std::optional<int> dropbones;
        int want;
    } cases[] = {
        {std::nullopt, std::nullopt, 1}, {"npc", std::nullopt, 0}, {"monster", 1, 1},
        {"monster", 2, 0},               {std::nullopt, 0, 0},
    };
    int i = 0;
    for (const Case& c : cases) {
        const std::string name = "bones" + std::to_string(i++);
        kind({.name = name, .type = c.type, .dropbones = c.dropbones});
        EXPECT_EQ(bot(add("t:" + name)).dropbones, c.want) << name;
    }
}

TEST_F(KindsTest, CollisionBoxAndFeetByEngineVersion) {
    using engine::Box;
    struct Case {
        double minor;
        std::optional<Box> box;
        std::optional<double> basey;
        std::optional<std::string> visual;
        bool armor_model;
        Box want;
        double want_basey;
    } cases[] = {
        // The engine's own version (minor 0.4): the box one node above the feet.
        {0.4, std::nullopt, std::nullopt, std::nullopt, false, {-0.35, -1.0, -0.35, 0.35, 0.8, 0.35}, 0.7},
        {0.4, Box{-0.3, -0.8, -0.3, 0.3, 0.65, 0.3}, 0.5, std::nullopt, false, {-0.3, -0.8, -0.3, 0.3, 0.65, 0.3}, 0.5},
        // Newer engines: the box stands on the position.
        {0.5, std::nullopt, std::nullopt, std::nullopt, false, {-0.35, -0.01, -0.35, 0.35, 1.8, 0.35}, -0.3},
        {0.5, Box{-0.3, -0.8, -0.3, 0.3, 0.65, 0.3}, 0.2, std::nullopt, false, {-0.3, 0, -0.3, 0.3, 1.45, 0.3}, 0.7},
        {0.5, std::nullopt, std::nullopt, "cube", false, {-0.35, -1.0, -0.35, 0.35, 0.8, 0.35}, 0.7},
        {0.5, std::nullopt, std::nullopt, std::nullopt, true, {-0.35, -1.0, -0.35, 0.35, 0.8, 0.35}, 0.7},
    };
    int i = 0;
    for (const Case& c : cases) {
        o->engine_version[1] = c.minor;
        o->use_armor_model = c.armor_model;
        const std::string name = "box" + std::to_string(i++);
        kind({.name = name, .visual = c.visual, .collisionbox = c.box, .basey = c.basey});
        const BotKind* k = o->kind_of("t:" + name);
        ASSERT_NE(k, nullptr);
        const Box& got = k->properties.collisionbox;
        EXPECT_NEAR(got.miny, c.want.miny, 1e-9) << name;
        EXPECT_NEAR(got.maxy, c.want.maxy, 1e-9) << name;
        EXPECT_NEAR(got.minx, c.want.minx, 1e-9) << name;
        EXPECT_NEAR(got.maxz, c.want.maxz, 1e-9) << name;
        EXPECT_NEAR(k->basey, c.want_basey, 1e-9) << name;
        const size_t textures = k->properties.textures.size();
        EXPECT_EQ(textures, c.armor_model ? 4u : 1u) << name;
    }
}

TEST_F(KindsTest, LoadCounterNumbersABurstAndStartsAgainAfterFiveSeconds) {
    kind({.name = "a"});  // the plain bot of the load was the first of this burst
    EXPECT_TRUE(game.log().contains("[orvik] loaded 2: t:a"));
    game.run(5.1);
    EXPECT_FALSE(o->loaded_objects);
    kind({.name = "b"});
    EXPECT_TRUE(game.log().contains("[orvik] loaded 1: t:b"));
}

// The kind's own spawner adds 0.5 + spawn_y above the pointed face, the random spawners spawn_y.
TEST_F(KindsTest, SpawnerItemsPlaceAtTheirHeights) {
    kind({.name = "tall", .spawn_y = 2});
    engine::Player& p = player();
    const Vec3 under{3, kGround, 3};
    struct Case {
        const char* item;
        double extra;  // over the pointed face's outer cell, besides spawn_y
    } cases[] = {{"t:tall_spawner", 0.5}, {"orvik:npcspawner", 0}, {"orvik:teampawner", 0}};
    for (const Case& c : cases) {
        const size_t before = bots().size();
        place(p, c.item, under);
        std::vector<Bot*> now = bots();
        ASSERT_EQ(now.size(), before + 1) << c.item;
        Bot* b = now.back();
        const double spawn_y = o->registered_bots.at(b->kind->def.name.value()).spawn_y;
        EXPECT_DOUBLE_EQ(b->object.get_pos()->y, under.y + 1 + c.extra + spawn_y) << c.item;
        EXPECT_TRUE(p.get_wielded_item().empty()) << c.item << ": one item is used up";
    }
    // Pointing at an object spawns nothing: the click is the bot's (it takes the item as a gift).
    p.inventory().set_stack("main", p.get_wield_index(), engine::ItemStack("t:tall_spawner"));
    const size_t before = bots().size();
    Bot* clicked = bots().front();
    game.interact().place_item(p, engine::PointedThing::object(clicked->object));
    EXPECT_EQ(bots().size(), before);
    const bool kept = p.get_wielded_item().name == "t:tall_spawner";
    EXPECT_NE(kept, clicked->inv.count("t:tall_spawner") == 1) << "the item is in one place";
}

TEST_F(KindsTest, RandomSpawnersWithoutAMatchingKindKeepTheItem) {
    engine::Player& p = player();
    o->default_team = "Nobody";  // no kind is of that team
    place(p, "orvik:teampawner", {0, kGround, 0});
    EXPECT_TRUE(bots().empty());
    EXPECT_EQ(p.get_wielded_item().name, "orvik:teampawner");
    for (auto& [name, rec] : o->registered_bots) rec.type = "monster";
    place(p, "orvik:npcspawner", {0, kGround, 0});
    EXPECT_TRUE(bots().empty());
    EXPECT_EQ(p.get_wielded_item().name, "orvik:npcspawner");
}

// A ground node of its own for each kind, so each case's action runs on its ground alone.
class NaturalSpawnTest : public OrvikTest {
protected:
    std::string ground(int i, Vec3 at) {
        engine::NodeDef d;
        d.name = "t:ground" + std::to_string(i);
        game.registry().register_node(d);
        EXPECT_TRUE(game.map().set_node(at, engine::Node{d.name}));
        return d.name;
    }
    // A time of day whose sunlight under open sky gives this level.
    static double time_for_level(int level) {
        for (double t = 0.5; t >= 0; t -= 0.0001)
            if (engine::Lighting::blend(engine::Lighting::kSunLight, 0, t) == level) return t;
        return -1;
    }
};

TEST_F(NaturalSpawnTest, LightDecidesWhereAKindAppears) {
    struct Case {
        int light;
        double lowest;
        int level;
        bool spawns;
    } cases[] = {
        {1, 10, 15, true}, {1, 10, 9, false}, {0, 10, 0, true},
        {-1, 5, 4, true},  {-1, 5, 5, true},  {-1, 5, 6, false},
    };
    int i = 0;
    for (const Case& c : cases) {
        const Vec3 at{double(2 * i - 10), kGround, 5};
        const std::string name = "light" + std::to_string(i);
        kind({.name = name, .light = c.light, .lowest_light = c.lowest, .spawn_on = std::vector{ground(i, at)},
              .spawn_chance = 1});
        ++i;
        const double t = time_for_level(c.level);
        ASSERT_GE(t, 0) << c.level;
        game.set_time_of_day(t);
        ASSERT_EQ(game.lighting().get_node_light(at + Vec3{0, 1, 0}), c.level);
        game.node_actions().run_abms_now();
        std::vector<Bot*> got = bots("t:" + name);
        ASSERT_EQ(got.size(), c.spawns ? 1u : 0u) << name << " at level " << c.level;
        // The natural spawn stands 1 + spawn_y above the ground node.
        if (c.spawns) {
            EXPECT_DOUBLE_EQ(got[0]->object.get_pos()->y, at.y + 2);
        }
    }
}

TEST_F(NaturalSpawnTest, SpaceCheckNeedsTwoFreeCellsUnlessSwitchedOff) {
    const Vec3 at{4, kGround, 4};
    kind({.name = "space", .spawn_on = std::vector{ground(0, at)}, .spawn_chance = 1});
    ASSERT_TRUE(game.map().set_node(at + Vec3{0, 2, 0}, engine::Node{"default:glass"}));
    game.node_actions().run_abms_now();
    EXPECT_TRUE(bots("t:space").empty());
    o->check_spawn_space = false;
    game.node_actions().run_abms_now();
    EXPECT_EQ(bots("t:space").size(), 1u);
}

// The cap on naturally spawned bots: one survives while at most 9 others are active.
TEST_F(NaturalSpawnTest, CapRemovesNaturalBotsBeyondItButNotPlacedOnes) {
    const Vec3 at{6, kGround, 6};
    int spawned = 0;
    kind({.name = "wild", .spawn_on = std::vector{ground(0, at)}, .spawn_chance = 1,
          .spawn = [&spawned](Bot&) { return ++spawned, false; }});
    for (int i = 0; i < 9; ++i) add("orvik:bot", {double(i) - 5, kGround + 1.5, -5});
    game.node_actions().run_abms_now();
    EXPECT_EQ(bots("t:wild").size(), 1u);
    game.node_actions().run_abms_now();  // now 10 others
    EXPECT_EQ(bots("t:wild").size(), 1u);
    EXPECT_EQ(spawned, 1);  // the removed one does nothing more
    EXPECT_FALSE(o->newbot);
    // A bot placed by its spawner is not capped.
    place(player(), "orvik:bot_spawner", {0, kGround, 0});
    EXPECT_EQ(bots().size(), 11u);
}

// An add that fails must not leave the new-bot mark set for the next bot that activates.
TEST_F(NaturalSpawnTest, FailedNaturalAddDoesNotCapTheNextBot) {
    const Vec3 at{6, kGround, 6};
    kind({.name = "lost", .spawn_y = 100, .spawn_on = std::vector{ground(0, at)}, .spawn_chance = 1});
    for (int i = 0; i < 10; ++i) add("orvik:bot", {double(i) - 5, kGround + 1.5, -5});
    game.node_actions().run_abms_now();  // the spot 101 nodes up is not loaded
    EXPECT_TRUE(bots("t:lost").empty());
    EXPECT_FALSE(o->newbot);
    EXPECT_TRUE(add().valid());
}

}  // namespace
}  // namespace orvik::test
