// The framework table: what the settings file changes, the engine version, the global step that
// closes the per-second budgets, the chain's rows and the load lines.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/crafting.hpp"
#include "engine/log.hpp"
#include "engine/registry.hpp"
#include "mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

using TableTest = OrvikTest;

TEST_F(TableTest, SettingsKeepTheEntryValuesButTheFoodTableAndTheFrameworkToolRow) {
    const Orvik entry(game);  // the values the entry file gives
    EXPECT_EQ(o->set_bones, entry.set_bones);
    EXPECT_EQ(o->default_team, entry.default_team);
    EXPECT_EQ(o->check_spawn_space, entry.check_spawn_space);
    EXPECT_EQ(o->enable_build, entry.enable_build);
    EXPECT_EQ(o->status, entry.status);
    EXPECT_EQ(o->tools, entry.tools);
    EXPECT_EQ(o->get_everything_to_build_chance, entry.get_everything_to_build_chance);
    EXPECT_EQ(o->get_random_stuff_chance, entry.get_random_stuff_chance);
    EXPECT_EQ(o->max_delay, entry.max_delay);
    EXPECT_EQ(o->max_new_bots, entry.max_new_bots);
    EXPECT_EQ(o->team_fight, entry.team_fight);
    EXPECT_EQ(o->lifetimer, entry.lifetimer);
    EXPECT_EQ(o->windows, entry.windows);
    EXPECT_EQ(o->ladders, entry.ladders);
    EXPECT_EQ(o->beds, entry.beds);
    ASSERT_EQ(o->nodes_handler.size(), entry.nodes_handler.size());
    for (const auto& [node, row] : entry.nodes_handler) EXPECT_EQ(o->nodes_handler.at(node).action, row.action) << node;
    EXPECT_EQ(o->tools_handler.at("default").tools, entry.tools_handler.at("default").tools);

    std::map<std::string, double> gained;
    for (const auto& [item, heal] : o->staplefood)
        if (!entry.staplefood.count(item) || entry.staplefood.at(item) != heal) gained[item] = heal;
    EXPECT_EQ(gained, (std::map<std::string, double>{{"mobs:pork_cooked", 8}, {"mobs:pork_raw", 4}}));
    EXPECT_EQ(entry.staplefood.size() + 2, o->staplefood.size());
    EXPECT_EQ(entry.tools_handler.at("orvik").tools, (std::vector<std::string>{"cudgel", "relive"}));
    EXPECT_EQ(o->tools_handler.at("orvik").tools, std::vector<std::string>{"cudgel"});
    EXPECT_EQ(o->furnishings.size(), 12u);
    EXPECT_EQ(o->basics.size(), 15u);
    EXPECT_EQ(o->wood.at("default:jungletree"), "default:junglewood");
}

// A default team changed after load reaches new kinds and players without an entry, but the team
// spawner's description keeps the team it was registered with.
TEST_F(TableTest, ChangedDefaultTeamReachesNewKindsButNotTheTeamSpawnerText) {
    o->default_team = "Zed";
    kind({.name = "late"});
    EXPECT_EQ(o->registered_bots.at("late").team, "Zed");
    EXPECT_EQ(bot(add("t:late")).team, "Zed");
    EXPECT_EQ(o->team(player().object()), "Zed");
    // White on purple.
    EXPECT_EQ(game.registry().item("orvik:teampawner")->description,
              "\x1b(c@white)\x1b(b@purple)Random team Dav spawner\x1b(c@#FFFFFF)");
}

TEST_F(TableTest, RandomNpcSpawnerIsBlackOnPink) {
    EXPECT_EQ(game.registry().item("orvik:npcspawner")->description,
              "\x1b(c@black)\x1b(b@pink)Random npc spawner\x1b(c@#FFFFFF)");
}

TEST_F(TableTest, EngineVersionTexts) {
    struct Case {
        const char* text;
        std::array<double, 3> want;
    } cases[] = {
        {"0.4.16", {0, 0.4, 0.16}}, {"5.5.0", {5, 0.5, 0}},  {"5.4.0", {5, 0.4, 0}},
        {"5.10.0", {5, 1.0, 0}},    {"5.6.0-dev", {5, 0.6, 0}}, {"5.7-rc1", {5, 0.7, 0}},
        {"", {0, 0, 0}},            {"x.y.z", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        auto v = Orvik::parse_engine_version(c.text);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[i], c.want[i], 1e-12) << c.text << " #" << i;
    }
    EXPECT_NEAR(o->engine_version[1], 0.4, 1e-12);
}

// The window closes at the first step after more than 1 s, handing the bot load over.
TEST_F(TableTest, GlobalStepClosesTheWindowAtTheFirstStepAfterMoreThanOneSecond) {
    o->bots_delay = 7;
    o->max_path_s = 3;
    for (int i = 0; i < 4; ++i) game.step(0.25);  // exactly 1 s is not more than 1 s
    EXPECT_EQ(o->bots_delay2, 0);
    EXPECT_EQ(o->max_path_s, 3);
    game.step(0.25);
    EXPECT_EQ(o->bots_delay2, 7);
    EXPECT_EQ(o->bots_delay, 0);
    EXPECT_EQ(o->max_path_timer, 0);
    EXPECT_EQ(o->max_path_s, 0);
}

// A row is live exactly when its behaviour is built; the kind's step, the walk to an item and the
// kind's tasks always are.
TEST_F(TableTest, ChainHasEveryRowInOrderAndOnlyBuiltRowsAreLive) {
    std::vector<std::string> names;
    for (const TickRow& row : o->chain) names.push_back(row.name);
    EXPECT_EQ(names, (std::vector<std::string>{"dying", "dmgbynode", "step", "sleep", "jumping", "fight", "fly",
                                               "come", "folowing", "searchobjects", "need_helper", "light",
                                               "node_handler", "timer", "rndgoal", "msghandler", "pickup",
                                               "pickupgoto", "mine", "findspace", "build", "task_build", "tasks",
                                               "rndwalk"}));
    const std::map<std::string, bool> built = {
        {"dying", bool(o->dying)},           {"dmgbynode", bool(o->dmgbynode)},
        {"step", true},                      {"sleep", bool(o->sleep)},
        {"jumping", bool(o->jumping)},       {"fight", bool(o->fight)},
        {"fly", bool(o->fly)},               {"come", bool(o->come)},
        {"folowing", bool(o->folowing)},     {"searchobjects", bool(o->searchobjects)},
        {"need_helper", bool(o->need_helper)}, {"light", bool(o->light)},
        {"node_handler", bool(o->node_handler)}, {"timer", bool(o->timer)},
        {"rndgoal", bool(o->rndgoal)},       {"msghandler", bool(o->msghandler)},
        {"pickup", bool(o->pickup)},         {"pickupgoto", true},
        {"mine", bool(o->mine)},             {"findspace", bool(o->findspace)},
        {"build", bool(o->build)},           {"task_build", bool(o->task_build)},
        {"tasks", true},                     {"rndwalk", bool(o->rndwalk)},
    };
    for (const TickRow& row : o->chain) EXPECT_EQ(row.live(), built.at(row.name)) << row.name;
    for (const char* name : {"dying", "dmgbynode", "sleep", "jumping", "fight", "fly", "come", "folowing",
                             "searchobjects", "need_helper", "light", "node_handler", "timer", "rndgoal",
                             "msghandler", "pickup", "rndwalk"})
        EXPECT_TRUE(built.at(name)) << name << " is built";
    // A behaviour set after the chain was built joins it at the next build.
    o->mine = {};
    o->build_chain();
    ASSERT_FALSE(o->chain[18].live());
    o->mine = [](Bot&) { return false; };
    o->build_chain();
    EXPECT_TRUE(o->chain[18].live());
}

TEST_F(TableTest, LoadWritesItsLinesAndRegistersThePlainBot) {
    EXPECT_TRUE(game.log().contains("[orvik] api Loaded"));
    EXPECT_TRUE(game.log().contains("[orvik] loaded 1: orvik:bot"));
    ASSERT_TRUE(o->registered_bots.count("bot"));
    EXPECT_EQ(o->registered_bots.at("bot").bot, "orvik:bot");
    EXPECT_NE(game.registry().item("orvik:bot_spawner"), nullptr);
    EXPECT_NE(game.registry().node("orvik:spawner"), nullptr);
}

// The alien package is not loaded here: its weapons' fuel recipes wait for its items all the same.
TEST_F(TableTest, TheAlienWeaponsBurnForTenSeconds) {
    for (const char* weapon : {"orvik_aliens:ozer_sword", "orvik_aliens:alien_nrifle", "orvik_aliens:alien_rifle",
                               "orvik_aliens:alien_homing_rifle", "orvik_aliens:vexcazer"}) {
        SCOPED_TRACE(weapon);
        engine::ItemDef def;
        def.name = weapon;
        game.registry().register_tool(def);
        engine::CraftInput fuel;
        fuel.method = "fuel";
        fuel.width = 1;
        fuel.items = {engine::ItemStack(weapon)};
        EXPECT_DOUBLE_EQ(game.crafting().get_craft_result(fuel).first.time, 10);
    }
}

}  // namespace
}  // namespace orvik::test
