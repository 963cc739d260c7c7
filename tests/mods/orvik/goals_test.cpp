// Goal walks: node jobs, the idle lifetime of monsters, random far walks, and escaping blocks.
#include <string>
#include <vector>

#include "engine/protection.hpp"
#include "platform/packages/signals/signals.hpp"
#include "tests/mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

// Replaces the dig hook with one that records positions, so the tests can tell which nodes a goal
// tried to remove without depending on the mod's own digging.
class GoalsTest : public OrvikTest {
protected:
    void SetUp() override {
        OrvikTest::SetUp();
        o->dig = [this](Bot&, Vec3 pos) {
            // The place is recorded before the removal is tried, so a dig that fails still shows
            // up in dug.
            dug.push_back(pos);
            return game.map().remove_node(pos) ? DigResult::Dug : DigResult::Failed;
        };
    }
    Bot& walker(Vec3 cell = {0, kGround + 1.0, 0}, const std::string& entity = "orvik:bot") {
        Bot& b = bot(add(entity));
        put(b, cell);
        return b;
    }
    // The object's origin sits basey above its cell, so callers can pass path cells as they are.
    static void put(Bot& b, Vec3 cell) { b.object.set_pos(cell + Vec3(0, b.basey, 0)); }
    // Walks the bot's path to its end by hand, as the environment step would.
    void walk_to_end(Bot& b) {
        for (int i = 0; i < 100 && !b.path.empty(); ++i) {
            // pathn counts from 1, so a pathn of 1 reads path[0]. Once it is past the end the bot
            // stays put and path() alone has to finish the walk; the cap of 100 rounds keeps a
            // walk that does not end from hanging the test.
            if (size_t(b.pathn) <= b.path.size()) put(b, b.path[size_t(b.pathn) - 1]);
            o->path(b);
        }
    }
    std::vector<Vec3> dug;
};

TEST_F(GoalsTest, AppleBelowIsDugAtTheNextTurnThenTheSearchGoesOn) {
    o->constant_node_testing = true;
    game.map().set_node({0, 1, 0}, engine::Node{"default:apple"});
    game.map().set_node({3, 1, 0}, engine::Node{"default:apple"});
    Bot& b = walker({0, 1, 0});
    b.object.set_pos({0, 2.0, 0});  // standing on the apple
    ASSERT_TRUE(o->node_handler(b));
    // The bot already stands on the node it wants, so the path is that single cell and the call
    // that starts the job also reports the walk as done.
    EXPECT_EQ(b.path, (Path{{0, 1, 0}}));
    EXPECT_EQ(b.done, "path");

    EXPECT_TRUE(o->node_handler(b)) << "dug, and at once found the next apple";
    EXPECT_EQ(dug, (std::vector<Vec3>{{0, 1, 0}}));
    EXPECT_EQ(b.mood, 11);
    ASSERT_TRUE(b.nodehandler);
    EXPECT_EQ(b.nodehandler->pos, Vec3(3, 1, 0));
    // The second apple is three cells away, so this job has a real way to walk.
    EXPECT_FALSE(b.path.empty());
}

TEST_F(GoalsTest, JobArrivalIsSeenAfterAnotherWalkerTookTheLastStep) {
    o->constant_node_testing = true;
    std::vector<Vec3> used;
    o->nodes_handler.clear();
    o->nodes_handler["default:apple"] = NodeHandler{
        .func = [&used](Bot&, Vec3 pos, const NodeHandler&) {
            // The handler leaves the apple in place, so used would grow if the job ran twice.
            used.push_back(pos);
            return true;
        }};
    game.map().set_node({3, 1, 0}, engine::Node{"default:apple"});
    Bot& b = walker();
    b.isrnd = true;
    ASSERT_TRUE(o->node_handler(b));
    walk_to_end(b);
    b.done = "";  // the idle environment step clears what it finished
    // Arrival cannot be read from done, which was just cleared. This call has to run func, close
    // the job and return false, without taking the same apple as a new job.
    EXPECT_FALSE(o->node_handler(b));
    EXPECT_EQ(used, (std::vector<Vec3>{{3, 1, 0}}));
    EXPECT_FALSE(b.nodehandler);
    EXPECT_EQ(b.mood, 11);
}

// The signal handlers switch the wiring's receptor at the node: a door beside it is locked by
// "signal_on" and unlocked by "signal_off".
TEST_F(GoalsTest, SignalHandlersSwitchTheReceptorAtTheNode) {
    ASSERT_TRUE(o->has_signals);
    o->constant_node_testing = true;
    const Vec3 lever{0, 1, 0}, door{1, 1, 0};
    game.map().set_node(lever, engine::Node{signals::kSwitchOff});
    game.map().set_node(door, engine::Node{"orvik:door_wood"});
    // The order matters: the door starts unlocked and is locked by the first round, so the second
    // round really has to change it from 1 back to 0.
    for (const char* action : {"signal_on", "signal_off"}) {
        o->nodes_handler.clear();
        o->nodes_handler[signals::kSwitchOff] = NodeHandler{.action = action};
        Bot& b = walker(lever);
        b.object.set_pos({0, 2.0, 0});  // standing on it
        // The first call takes the job, the second one carries out the action and returns false.
        ASSERT_TRUE(o->node_handler(b)) << action;
        EXPECT_FALSE(o->node_handler(b)) << action;
        EXPECT_EQ(game.map().get_meta(door)->get_int("locked"), std::string(action) == "signal_on") << action;
        b.object.remove();
    }
}

TEST_F(GoalsTest, BadMoodStartsNoJob) {
    o->constant_node_testing = true;
    game.map().set_node({2, 1, 0}, engine::Node{"default:apple"});
    Bot& b = walker();
    // The apple two cells away would otherwise be a job to take, so the mood is what holds the bot
    // back.
    b.mood = 9;
    EXPECT_FALSE(o->node_handler(b));
    EXPECT_FALSE(b.nodehandler);
}

TEST_F(GoalsTest, IdleLifetimeRemovesLonelyMonsters) {
    kind({.name = "monster", .type = "monster"});
    struct Case {
        std::string entity;
        bool player_near, fight;
        bool removed;
    } cases[] = {
        {"t:monster", false, false, true},
        {"t:monster", true, false, false},
        {"orvik:bot", false, false, false},  // an npc stays
    };
    for (const Case& c : cases) {
        Bot& b = walker({0, 1, 0}, c.entity);
        // A copy of the handle, because b must not be touched once the bot is removed; the loop
        // below asks obj before it passes b on.
        engine::ObjectRef obj = b.object;
        if (c.player_near) player();
        int removed_at = 0;
        for (int t = 1; t <= 60 && obj.valid(); ++t)
            if (o->timer(b)) removed_at = t;
        // Compares the exact tick: a monster removed at tick 59 fails here. An early removal of a
        // bot that should stay is caught by the next check.
        EXPECT_EQ(removed_at == 60, c.removed) << c.entity;
        EXPECT_EQ(!obj.valid() || !Orvik::is_bot(obj), c.removed);
        if (c.player_near) {
            EXPECT_FALSE(b.lifetimer) << "restarts at 60 next tick";
            // Leaves again so that the next case starts without a player nearby.
            game.players().leave("ann");
        }
        if (obj.valid()) obj.remove();
    }
}

TEST_F(GoalsTest, RandomGoalWalkStartsAndSucceeds) {
    Bot& b = walker();
    b.isrnd = true;
    bool started = false;
    // Starting is a matter of chance, hence up to 2000 tries, stopping at the first that succeeds.
    for (int i = 0; i < 2000 && !started; ++i) started = o->rndgoal(b);
    ASSERT_TRUE(started);
    ASSERT_TRUE(b.rndgoal);
    ASSERT_FALSE(b.path.empty());
    walk_to_end(b);
    b.done = "";
    bool ended = false;
    // rndgoal() returns true for a start as well as for an arrival, so the emptied b.rndgoal below
    // is what proves that the walk ended.
    for (int i = 0; i < 2000 && !ended; ++i) ended = o->rndgoal(b);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(b.rndgoal) << "random goal success";
}

TEST_F(GoalsTest, EscapingFromInsideBlocks) {
    struct Case {
        int depth;        // nodes of dirt from the bot's cell up
        bool protect;
        size_t dug;
        bool hurt;
    } cases[] = {
        {3, false, 2, false},  // its own cell and two above: both above dug
        {7, false, 0, true},   // deeper than its reach
        {3, true, 0, true},
    };
    bool protect = false;
    // Registered once and reads protect by reference, so a case switches protection by setting the
    // variable. An empty answer leaves the decision to others.
    game.protection().register_protection([&protect](Vec3, const std::string&) -> std::optional<bool> {
        return protect ? std::optional<bool>(true) : std::nullopt;
    });
    for (const Case& c : cases) {
        protect = c.protect;
        dug.clear();
        const Vec3 cell(5, 10, 5);
        for (int i = 0; i < c.depth; ++i) game.map().set_node(cell + Vec3(0, i, 0), engine::Node{"default:dirt"});
        Bot& b = walker();
        // Set without basey, so the object's origin lies in the lowest dirt node itself.
        b.object.set_pos(cell);
        const double hp = b.object.get_hp().value_or(0);
        EXPECT_FALSE(o->stuckinblock(b));
        EXPECT_EQ(dug.size(), c.dug) << c.depth;
        EXPECT_EQ(b.object.get_hp().value_or(0) < hp, c.hurt) << c.depth;
        // Clears 8 nodes, more than the deepest column of 7, so no dirt is left over for the next
        // case.
        for (int i = 0; i < 8; ++i) game.map().remove_node(cell + Vec3(0, i, 0));
        b.object.remove();
    }
}

}  // namespace
}  // namespace orvik::test
