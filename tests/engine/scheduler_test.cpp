/*
 * Checks when, and in what order, the scheduler runs its calls as game time is stepped forward.
 * The fixture uses the scheduler of a whole Game, so game.step, game.run and game.shutdown drive
 * it and errors thrown by calls can be looked up in the game's log. Callbacks mostly append a word
 * to one shared list, which the tests compare after stepping.
 */
#include "engine/scheduler.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "engine/game.hpp"
#include "engine/log.hpp"

namespace engine {
namespace {

class SchedulerTest : public testing::Test {
protected:
    Game game;
    // Bound to the scheduler inside game, so game has to be declared first.
    Scheduler& sched = game.scheduler();
    std::vector<std::string> ran;
    // The text is captured by value because the call runs long after the argument is gone.
    auto note(std::string s) {
        return [this, s] { ran.push_back(s); };
    }
};

TEST_F(SchedulerTest, DueOrderThenFirstAddedFirst) {
    sched.after(0.3, note("late"));
    sched.after(0.1, note("a"));
    sched.after(0.2, note("mid"));
    sched.after(0.1, note("b"));
    sched.after(-4, note("now"));  // a negative delay is no delay
    sched.after(0.1, note("c"));
    game.step(0.5);
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "a", "b", "c", "mid", "late"}));
    EXPECT_EQ(sched.pending(), 0u);
}

TEST_F(SchedulerTest, RunsAtTheFirstStepReachingItsTime) {
    // Ten steps of 0.1 sum to a hair under 1; the call is still due at the tenth.
    sched.after(1.0, note("one second"));
    // Nine steps come to about 0.9, so whatever slack the due check allows must stay well under
    // one step.
    for (int i = 0; i < 9; ++i) game.step(0.1);
    EXPECT_TRUE(ran.empty());
    game.step(0.1);
    EXPECT_EQ(ran.size(), 1u);
}

TEST_F(SchedulerTest, CallsAddedByCallsWaitForALaterStep) {
    int chain = 0;
    // Needs a named std::function, captured by reference, so that the body can pass itself on; it
    // must outlive both steps.
    std::function<void()> again = [&] {
        ++chain;
        if (chain < 1000) sched.after(0, again);  // re-adds itself: must not hold up a step
    };
    sched.after(0, again);
    sched.after(0, [&] { sched.after(0, note("inner")); });
    game.step();
    EXPECT_EQ(chain, 1);
    EXPECT_TRUE(ran.empty());
    game.step();
    EXPECT_EQ(chain, 2);
    EXPECT_EQ(ran, std::vector<std::string>{"inner"});
    EXPECT_EQ(sched.pending(), 1u);
}

TEST_F(SchedulerTest, CancelledCallsDoNotRun) {
    auto keep = sched.after(0.1, note("kept"));
    auto drop = sched.after(0.1, note("dropped"));
    Scheduler::Job none;
    EXPECT_TRUE(drop.pending());
    EXPECT_EQ(sched.pending(), 2u);
    drop.cancel();
    none.cancel();  // an empty handle is harmless
    EXPECT_FALSE(drop.pending());
    EXPECT_FALSE(none.pending());
    EXPECT_EQ(sched.pending(), 1u);
    game.step(0.2);
    EXPECT_EQ(ran, std::vector<std::string>{"kept"});
    EXPECT_FALSE(keep.pending());
}

TEST_F(SchedulerTest, AThrowingCallIsLoggedAndTheOthersRun) {
    sched.after(0, note("before"));
    sched.after(0, [] { throw std::runtime_error("bad bot"); });
    sched.after(0, note("after"));
    sched.register_globalstep([](double) { throw std::runtime_error("bad step"); });
    sched.register_globalstep([&](double) { ran.push_back("step"); });
    game.step();
    // Timed calls run before the global steps, and a throw in either group stops only the call
    // that threw.
    EXPECT_EQ(ran, (std::vector<std::string>{"before", "after", "step"}));
    EXPECT_TRUE(game.log().contains("bad bot"));
    EXPECT_TRUE(game.log().contains("bad step"));
}

TEST_F(SchedulerTest, CapturedStateMayBeGone) {
    auto bot = std::make_shared<int>(5);
    // The waiting call holds only a weak pointer, so the reset below destroys the value before
    // second 1 is reached.
    std::weak_ptr<int> weak = bot;
    bool saw_gone = false;
    sched.after(1, [weak, &saw_gone] { saw_gone = weak.expired(); });
    bot.reset();
    game.run(1.5);
    EXPECT_TRUE(saw_gone);
}

TEST_F(SchedulerTest, GlobalStepsInRegistrationOrderWithTheStepLength) {
    std::vector<double> dtimes;
    sched.register_globalstep([&](double d) {
        ran.push_back("first");
        dtimes.push_back(d);
        // The list has one entry only during the very first run, so the extra step is registered
        // once. It joins in from the next step, after the two older ones.
        if (ran.size() == 1) sched.register_globalstep([&](double) { ran.push_back("added"); });
    });
    sched.register_globalstep([&](double) { ran.push_back("second"); });
    game.step(0.2);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    game.step(0.3);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "first", "second", "added"}));
    EXPECT_EQ(dtimes, (std::vector<double>{0.2, 0.3}));
}

TEST_F(SchedulerTest, ShutdownDropsWaitingCalls) {
    sched.after(5, note("never"));
    game.shutdown();
    EXPECT_EQ(sched.pending(), 0u);
    game.step(0.5);
    EXPECT_TRUE(ran.empty());
}

}  // namespace
}  // namespace engine
