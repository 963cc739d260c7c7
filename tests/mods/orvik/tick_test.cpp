// The tick: its timing, the rules of its chain, the load limiter and the active list.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/log.hpp"
#include "mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

class TickTest : public OrvikTest {
protected:
    int ticks = 0;
    void SetUp() override {
        OrvikTest::SetUp();
        kind({.name = "counter", .on_step = [this](Bot&, double) { return ++ticks, false; }});
    }
};

// With `time` 1 a bot ticks at the first step after more than 1 s; no remainder is carried.
TEST_F(TickTest, TicksAtTheFirstStepAfterItsInterval) {
    Bot& b = bot(add("t:counter"));
    for (int i = 0; i < 4; ++i) o->bot(b, 0.25);  // 1.0 s: not more than 1
    EXPECT_EQ(ticks, 0);
    o->bot(b, 0.25);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(b.timer, 0);
    for (int i = 0; i < 4; ++i) o->bot(b, 0.25);
    EXPECT_EQ(ticks, 1);
    o->bot(b, 0.25);
    EXPECT_EQ(ticks, 2);
    EXPECT_DOUBLE_EQ(o->bots_delay, 2.5);
    // A smooth turn in progress holds the tick back while the timer keeps counting.
    o->turnlook = [](Bot&, double) { return true; };
    b.turnlook = TurnLook{};
    for (int i = 0; i < 8; ++i) o->bot(b, 0.25);
    EXPECT_EQ(ticks, 2);
    EXPECT_DOUBLE_EQ(b.timer, 2);
    b.turnlook.reset();
    o->bot(b, 0.25);
    EXPECT_EQ(ticks, 3);
}

// Each row's rule, with every row replaced by a stub that records its run.
TEST_F(TickTest, ChainRulesDecideWhereTheTickEnds) {
    struct Case {
        const char* what;
        std::function<void(Bot&)> setup;
        std::map<std::string, bool> results;  // rows returning true (every other returns false)
        std::vector<std::string> ran;
    } cases[] = {
        {"fighting ends the tick", [](Bot&) {}, {{"dmgbynode", true}, {"fight", true}},
         {"dying", "dmgbynode", "step", "sleep", "jumping", "fight"}},
        {"damage by nodes ends it by returning nothing", [](Bot&) {}, {}, {"dying", "dmgbynode"}},
        {"ignored rows never end it", [](Bot& b) { b.task = "x"; },
         {{"dmgbynode", true}, {"jumping", true}, {"searchobjects", true}, {"msghandler", true}, {"pickup", true}},
         {"dying", "dmgbynode", "step", "sleep", "jumping", "fight", "fly", "come", "folowing", "searchobjects",
          "need_helper", "light", "node_handler", "timer", "rndgoal", "msghandler", "pickup", "pickupgoto", "tasks"}},
        {"a controlled bot runs the first three rows", [](Bot& b) { b.controlled = 1; }, {{"dmgbynode", true}},
         {"dying", "dmgbynode", "step"}},
        {"mining comes before the other work and ends it", [](Bot& b) { b.mine = 1; b.build = 1; },
         {{"dmgbynode", true}}, {"dying", "dmgbynode", "step", "sleep", "jumping", "fight", "fly", "come",
                                 "folowing", "searchobjects", "need_helper", "light", "node_handler", "timer",
                                 "rndgoal", "msghandler", "pickup", "pickupgoto", "mine"}},
        {"walking to an item ends it", [](Bot& b) { b.isrnd = true; b.pickupgoto = true; },
         {{"dmgbynode", true}}, {"dying", "dmgbynode", "step", "sleep", "jumping", "fight", "fly", "come",
                                 "folowing", "searchobjects", "need_helper", "light", "node_handler", "timer",
                                 "rndgoal", "msghandler", "pickup", "pickupgoto"}},
        {"an idle bot walks at random", [](Bot& b) { b.task = ""; },
         {{"dmgbynode", true}}, {"dying", "dmgbynode", "step", "sleep", "jumping", "fight", "fly", "come",
                                 "folowing", "searchobjects", "need_helper", "light", "node_handler", "timer",
                                 "rndgoal", "msghandler", "pickup", "pickupgoto", "tasks", "rndwalk"}},
        {"the build task ends it", [](Bot& b) { b.task = "build"; },
         {{"dmgbynode", true}}, {"dying", "dmgbynode", "step", "sleep", "jumping", "fight", "fly", "come",
                                 "folowing", "searchobjects", "need_helper", "light", "node_handler", "timer",
                                 "rndgoal", "msghandler", "pickup", "pickupgoto", "task_build"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> ran;
        for (TickRow& row : o->chain) {
            const std::string name = row.name;
            auto real = row.run;
            const bool result = c.results.count(name) && c.results.at(name);
            row.run = [&ran, name, result, real](Bot& b, double dt) {
                ran.push_back(name);
                // The kind's step and the task rows keep their own conditions.
                if (name == "step" || name == "pickupgoto") return real(b, dt) || result;
                return result;
            };
        }
        Bot& b = bot(add());
        c.setup(b);
        o->run_chain(b, 1.1);
        EXPECT_EQ(ran, c.ran) << c.what;
        o->build_chain();
    }
}

TEST_F(TickTest, BotRemovedByABehaviourDoesNoMoreWork) {
    std::vector<std::string> ran;
    for (TickRow& row : o->chain) {
        const std::string name = row.name;
        row.run = [&ran, name](Bot& b, double) {
            ran.push_back(name);
            if (name == "fight") b.object.remove();
            return name == "dmgbynode";
        };
        row.rule = row.name == "fight" ? TickRow::Rule::Ignored : row.rule;
    }
    ObjectRef obj = add();
    o->run_chain(bot(obj), 1.1);
    EXPECT_FALSE(obj.valid());
    EXPECT_EQ(ran.back(), "fight");
}

// Above the limit bots skip their ticks and new ones go; above 1.2 times it restored ones go too.
TEST_F(TickTest, LoadLimiterThresholds) {
    struct Case {
        double delay;
        int old;
        bool removed, ticked;
    } cases[] = {
        {99, 0, false, true}, {110, 0, true, false}, {110, 1, false, false}, {121, 1, true, false}, {121, 0, true, false},
    };
    for (const Case& c : cases) {
        ticks = 0;
        o->bots_delay2 = 0;
        ObjectRef obj = add("t:counter");
        bot(obj).old = c.old;
        o->bots_delay2 = c.delay;
        game.log().clear_journal();
        o->bot(bot(obj), 1.01);
        const std::string what = std::to_string(c.delay) + "/" + std::to_string(c.old);
        EXPECT_EQ(!obj.valid(), c.removed) << what;
        EXPECT_EQ(ticks, c.ticked ? 1 : 0) << what;
        EXPECT_DOUBLE_EQ(o->bots_delay2, c.removed ? c.delay * 0.99 : c.delay) << what;
        EXPECT_EQ(game.log().contains("orvik: removed\tdelay: " + engine::format_number(c.delay)), c.removed) << what;
        obj.remove();
    }
}

// The active count is one more than the others listed, and 0 for the first bot.
TEST_F(TickTest, ActiveListCountsLiveBotsOnce) {
    Bot& first = bot(add());
    EXPECT_EQ(o->active_num, 0);
    std::vector<ObjectRef> others;
    for (int i = 0; i < 3; ++i) others.push_back(add("orvik:bot", {double(i) + 2, kGround + 1.5, 0}));
    Bot& fifth = bot(add("orvik:bot", {-3, kGround + 1.5, 0}));
    EXPECT_EQ(o->active_num, 5);
    EXPECT_EQ(o->active.size(), 5u);
    fifth.get_staticdata();  // saving a listed bot does not list it twice
    EXPECT_EQ(o->active.size(), 5u);
    others[0].remove();
    first.object.set_hp(0);
    o->max(fifth, true);  // pruning only
    EXPECT_EQ(o->active, (std::vector<ObjectRef>{others[1], others[2], fifth.object}));
    EXPECT_EQ(o->active_num, 4);
}

// A long server step is capped by the engine, so one stall cannot push the bot load past the limit.
TEST_F(TickTest, StalledStepsDoNotMakeTheLimiterRemoveBots) {
    for (int i = 0; i < 60; ++i) add("orvik:bot", {double(i % 10) * 2 - 10, kGround + 1.5, double(i / 10) * 2 - 6});
    ASSERT_EQ(bots().size(), 60u);
    for (int i = 0; i < 6; ++i) {
        game.step(30);  // the machine stalled for half a minute
        game.run(1);
    }
    EXPECT_EQ(bots().size(), 60u);
    EXPECT_LT(o->bots_delay2, o->max_delay);
    EXPECT_GT(o->bots_delay2, 50);
}

// Enough bots to pass the limit: the new ones go, one by one, until the load is down again.
TEST_F(TickTest, OverloadRemovesBotsThatWereNeverRestored) {
    for (int i = 0; i < 120; ++i) add("orvik:bot", {double(i % 12) * 2 - 12, kGround + 1.5, double(i / 12) * 2 - 10});
    game.run(8);
    const size_t left = bots().size();
    EXPECT_LT(left, 120u);
    EXPECT_GT(left, 60u);
    EXPECT_TRUE(game.log().contains("orvik: removed"));
}

}  // namespace
}  // namespace orvik::test
