// Mining work: starting and ending it, the search, walk and dig states, and giving items up.
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/map.hpp"
#include "tests/mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

const std::string kOre = "t:ore", kGem = "t:gem", kPlant = "t:plant", kApple = "default:apple",
                  kStick = "default:stick", kStone = "default:stone";

// Drives mining mostly by calling mine or mineproblem directly, one call standing for one tick
// without any game time passing. Tests that need the bot to move replace its step and run the game
// instead.
class MiningTest : public OrvikTest {
protected:
    void SetUp() override {
        OrvikTest::SetUp();
        for (const std::string& name : {kOre, kGem, kPlant}) {
            engine::NodeDef d;
            d.name = name;
            d.groups = {{"dig_immediate", 2}};
            // A bot can stand inside a node that is not walkable; the test that puts a plant in
            // the bot's own cell relies on this.
            if (name == kPlant) d.walkable = false;
            game.registry().register_node(std::move(d));
        }
        // These three are callables that may be empty. A fatal failure here keeps the test body
        // from running and calling one of them.
        ASSERT_TRUE(o->mine && o->add_mine && o->exit_mine);
    }

    Bot& miner() {
        Bot& b = bot(add());
        b.task = "x";  // no idle walking from the tick
        return b;
    }
    void set(Vec3 p, const std::string& name) { game.map().set_node(p, {name}); }
    std::string node(Vec3 p) { return game.map().get_node(p).name; }
    // Valid only while mine holds a table. status() tests for that first and gives "" once mining
    // has ended, so loops waiting on a status can stop there.
    static engine::Table& job(Bot& b) { return *b.mine.table(); }
    static std::string status(Bot& b) { return b.mine.is_table() ? job(b).get("status").as_string() : ""; }
    // Reads the job's ignore list, a table array counted from 1. A job without the list gives an
    // empty vector.
    static std::vector<Vec3> ignored(Bot& b) {
        std::vector<Vec3> out;
        if (const engine::Table* t = job(b).get("ignore").table())
            for (size_t i = 1; i <= t->array_length(); ++i)
                if (auto p = t->get(int(i)).as_vec()) out.push_back(*p);
        return out;
    }
    // Ticks mining until the status leaves "search" (the search runs on a draw of 1 in 5).
    void search_until_chosen(Bot& b, int bound = 200) {
        // At 1 in 5, 200 ticks without a single search have a chance of about 4e-20, so reaching
        // the bound means that no choice was made. Callers must still check the status.
        for (int i = 0; i < bound && status(b) == "search"; ++i) o->mine(b);
    }
    // Game steps with mining as the bot's only behaviour.
    void run(Bot& b, double seconds) {
        b.step = [this](Bot& self, double) {
            if (self.mine.truthy()) o->mine(self);
            return true;
        };
        ObjectRef obj = b.object;
        for (double t = 0; t < seconds && obj.valid() && b.mine.truthy(); t += engine::Game::kDefaultStep) game.step();
    }
};

TEST_F(MiningTest, StartTakesTheWantedItemOfEachNode) {
    using Want = Orvik::MineWant;
    // Covers the three forms of Want: nothing, one item for all nodes, and a list matched by
    // position. In the last case kOre is paired with kApple, kGem has no partner and stands for
    // itself, and t:none adds no need.
    struct Case {
        const char* what;
        std::vector<std::string> nodes;
        Want want;
        std::map<std::string, std::string> needs;  // item -> what it searches for
    } cases[] = {
        {"the nodes themselves; an unregistered one is passed over", {kOre, "t:none"}, Want{},
         {{kOre, kOre}}},
        {"one item from every node", {kOre}, Want{kApple}, {{kApple, kOre}}},
        {"the item at the same place, else the node", {kOre, kGem, "t:none"}, Want{std::vector<std::string>{kApple}},
         {{kApple, kOre}, {kGem, kGem}}},
    };
    for (const Case& c : cases) {
        Bot& b = miner();
        // A value other than 0, so that the check below proves add_mine resets the step.
        b.taskstep = 3;
        o->add_mine(b, c.nodes, 2, c.want);
        EXPECT_EQ(status(b), "search") << c.what;
        EXPECT_FALSE(job(b).has("target")) << c.what;
        EXPECT_EQ(b.taskstep, 0) << c.what;
        EXPECT_FALSE(b.isrnd) << c.what;
        EXPECT_EQ(b.ignoremineitem, "") << c.what;
        EXPECT_EQ(b.ignoreminetime, 0) << c.what;
        EXPECT_EQ(b.ignoreminechange, 0) << c.what;
        EXPECT_EQ(b.ignoreminetimer, 200) << c.what;
        std::map<std::string, std::string> got;
        // value_or gives an empty map when no need was recorded, so the comparison with c.needs
        // fails cleanly instead of reading an empty optional.
        for (const auto& [item, need] : b.need.value_or(std::map<std::string, Need>{})) {
            got[item] = need.search;
            EXPECT_EQ(need.num, 2) << c.what;
            EXPECT_EQ(need.type, "node") << c.what;
        }
        EXPECT_EQ(got, c.needs) << c.what;
    }

    // A bot already mining keeps its record, watch and step; the needs are added.
    Bot& b = miner();
    o->add_mine(b, {kOre}, 1, {});
    // Each value set here differs from what a fresh start writes ("search", 0 and 0), so a second
    // add_mine that began the job anew would show up.
    job(b).set("status", "goto");
    b.ignoreminetime = 7;
    b.taskstep = 2;
    o->add_mine(b, {kGem}, 1, {});
    EXPECT_EQ(status(b), "goto");
    EXPECT_EQ(b.ignoreminetime, 7);
    EXPECT_EQ(b.taskstep, 2);
    EXPECT_EQ(b.need->size(), 2u);

    o->exit_mine(b);
    EXPECT_FALSE(b.mine.truthy());
    EXPECT_FALSE(b.need);
    // Tests that the fields are unset, not that they are zero: ignoremineitem and ignoreminechange
    // are optionals, and the "" and 0 that add_mine stores in them would count as true here.
    EXPECT_FALSE(b.ignoremineitem || b.ignoreminetime || b.ignoreminechange || b.ignoreminetimer);
    EXPECT_EQ(b.taskstep, 0);
    // exit_mine by itself reports nothing. Work that finishes leaves "mine" in done, as the tests
    // below check.
    EXPECT_EQ(b.done, "");
    EXPECT_TRUE(b.isrnd);
}

TEST_F(MiningTest, NodeWithinReachAndInSightIsDugOnTheSecondTickAfterTheChoice) {
    const Vec3 ore(2, kGround + 1, 0);
    set(ore, kOre);
    Bot& b = miner();
    const Vec3 start = *b.object.get_pos();
    o->add_mine(b, {kOre}, 1, {});
    // An item given up earlier; finishing the job has to clear it.
    b.ignore_item["t:old"] = 1;

    search_until_chosen(b);
    ASSERT_EQ(status(b), "dig");
    EXPECT_EQ(job(b).get("target").as_vec(), ore);
    // The ore is close enough to dig from where the bot stands, so the choice goes straight to
    // "dig" with no walk planned.
    EXPECT_TRUE(b.path.empty());
    o->mine(b);
    EXPECT_EQ(node(ore), kOre) << "still pacing";
    // Read after the pacing tick, so the difference of 5 belongs to the tick that digs and
    // finishes.
    const double mood = b.mood;
    o->mine(b);
    EXPECT_EQ(node(ore), "air");
    EXPECT_EQ(b.inv[kOre], 1);
    EXPECT_FALSE(b.mine.truthy());
    EXPECT_EQ(b.done, "mine");
    EXPECT_EQ(b.taskstep, 1);
    EXPECT_EQ(b.mood, mood + 5);
    EXPECT_EQ(b.resources, ore);
    EXPECT_TRUE(b.ignore_item.empty()) << "given-up items are forgiven";
    EXPECT_EQ(*b.object.get_pos(), start);
}

TEST_F(MiningTest, FarNodeIsWalkedToAndDugWithoutCountingTheArrivalAsAFailure) {
    const Vec3 ore(9, kGround + 1, 0);
    set(ore, kOre);
    Bot& b = miner();
    o->add_mine(b, {kOre}, 1, {});
    std::vector<std::string> seen;
    // Takes the place of the bot's own step. The status is noted before mine runs and repeats are
    // dropped, so seen lists each change of state once, in order; a walk that failed and went back
    // to "search" would add entries.
    b.step = [&](Bot& self, double) {
        if (!self.mine.truthy()) return true;
        if (seen.empty() || seen.back() != status(self)) seen.push_back(status(self));
        o->mine(self);
        return true;
    };
    const double mood = b.mood;
    for (double t = 0; t < 120 && b.mine.truthy(); t += engine::Game::kDefaultStep) game.step();
    ASSERT_FALSE(b.mine.truthy()) << "still " << status(b);
    EXPECT_EQ(seen, (std::vector<std::string>{"search", "goto", "dig"}));
    EXPECT_EQ(node(ore), "air");
    EXPECT_EQ(b.inv[kOre], 1);
    EXPECT_EQ(b.done, "mine");
    EXPECT_EQ(b.mood, mood + 1 + 5);  // arrived near the target, then finished
}

// The follower drops the path when it arrives, as when the walk is given up: only an arrival
// near the target goes on to the dig.
TEST_F(MiningTest, WalkEndsInADigOnlyWhenItArrivedNearTheTarget) {
    // Each case starts at the end of a walk. The first differs from the others in one respect at a
    // time: who arrived, or how far away the target is. A failed walk costs 1 mood and returns to
    // the search, an arrival near the target earns 1.
    struct Case {
        const char* what;
        std::string arrived;  // who saw the last point reached
        Vec3 target;
        std::string status;
        double mood;
    } cases[] = {
        {"arrived near", "mine", Vec3(2, kGround + 1, 0), "dig", 1},
        {"path dropped", "", Vec3(2, kGround + 1, 0), "search", -1},
        {"arrived, target out of reach", "mine", Vec3(12, kGround + 1, 0), "search", -1},
        {"another walk's arrival", "rndgoal", Vec3(2, kGround + 1, 0), "search", -1},
    };
    for (const Case& c : cases) {
        set(c.target, kOre);
        Bot& b = miner();
        o->add_mine(b, {kOre}, 1, {});
        // The walking state is written by hand, so one call to mine decides the outcome without a
        // random search. done is "path" in all cases, so it cannot tell an arrival from a dropped
        // path; arrived must.
        job(b).set("status", "goto");
        job(b).set("target", c.target);
        b.done = "path";
        b.arrived = c.arrived;
        const double mood = b.mood;
        o->mine(b);
        EXPECT_EQ(status(b), c.status) << c.what;
        EXPECT_EQ(b.mood, mood + c.mood) << c.what;
        EXPECT_EQ(node(c.target), kOre) << c.what << ": the dig is paced";
        set(c.target, "air");
        // The bot and its ore are both removed, so the next case has nothing left over from this
        // one to meet or find.
        b.object.remove();
    }
}

TEST_F(MiningTest, UnreachableNearestNodeIsIgnoredWhileItStaysTheNearest) {
    // A sealed hut of stone with the ore inside.
    for (int x = 3; x <= 7; ++x)
        for (int y = kGround + 1; y <= kGround + 4; ++y)
            for (int z = -2; z <= 2; ++z) {
                // Walls and roof are stone and the space between is air; the ground closes the hut
                // from below. The bot starts outside at x = 0.
                const bool shell = x == 3 || x == 7 || z == -2 || z == 2 || y == kGround + 4;
                set({double(x), double(y), double(z)}, shell ? kStone : "air");
            }
    const Vec3 ore(5, kGround + 1, 0);
    set(ore, kOre);
    Bot& b = miner();
    o->add_mine(b, {kOre}, 1, {});
    // Stops as soon as a failed path has put a node on the ignore list.
    for (int i = 0; i < 200 && ignored(b).empty(); ++i) o->mine(b);
    ASSERT_EQ(ignored(b), std::vector<Vec3>{ore});
    // About 10 more searches at 1 in 5. They meet the same nearest node again and must neither
    // list it twice nor drop it from the list.
    for (int i = 0; i < 50; ++i) o->mine(b);
    EXPECT_EQ(status(b), "search");
    EXPECT_EQ(ignored(b), std::vector<Vec3>{ore});
    EXPECT_TRUE(b.path.empty());
    EXPECT_EQ(node(ore), kOre);
}

// Finishing without digging: everything is held, or nothing is needed at all. The bot never
// digs the node it stands in.
TEST_F(MiningTest, BotWithNothingLeftToGetFinishesWithoutDigging) {
    // The ore is within reach and the plant fills the bot's own cell, so a dig made by mistake
    // would change one of the two nodes checked below.
    const Vec3 ore(2, kGround + 1, 0), feet(0, kGround + 1, 0);
    set(ore, kOre);
    set(feet, kPlant);
    struct Case {
        const char* what;
        bool holds;  // the need stays recorded, and the item is held already
    } cases[] = {{"holds what it needs", true}, {"needs nothing", false}};
    for (const Case& c : cases) {
        Bot& b = miner();
        o->add_mine(b, {kOre}, 1, {});
        // One is needed and one is held, so the need is met although it is still recorded. The
        // other case removes the whole map of needs.
        if (c.holds)
            b.inv[kOre] = 1;
        else
            b.need.reset();
        const Vec3 start = *b.object.get_pos();
        for (int i = 0; i < 200 && b.mine.truthy(); ++i) o->mine(b);
        EXPECT_FALSE(b.mine.truthy()) << c.what;
        EXPECT_EQ(b.done, "mine") << c.what;
        EXPECT_EQ(b.taskstep, 1) << c.what;
        EXPECT_EQ(node(ore), kOre) << c.what;
        EXPECT_EQ(node(feet), kPlant) << c.what;
        // A dig records its position in resources, so an unset value is further proof that none
        // took place.
        EXPECT_FALSE(b.resources) << c.what;
        EXPECT_EQ(*b.object.get_pos(), start) << c.what;
        b.object.remove();
    }
}

// Needs recorded without mining's set-up (as self-crafting records them) leave the watch unset:
// the bot keeps mining with a fresh watch instead of being removed.
TEST_F(MiningTest, NeedsRecordedDirectlyGetAFreshWatch) {
    Bot& b = miner();
    // A separate reference, so that removal can be tested through obj without touching b, which
    // may be gone by then.
    ObjectRef obj = b.object;
    // newneed starts mining by itself but, unlike add_mine, leaves the watch fields unset.
    ASSERT_TRUE(o->newneed(b, kOre, 1, kOre, "node"));
    ASSERT_TRUE(b.mine.truthy());
    ASSERT_FALSE(b.ignoreminetime);
    o->mine(b);
    ASSERT_TRUE(obj.valid());
    EXPECT_EQ(b.ignoreminetimer, 200);
    EXPECT_TRUE(b.mine.truthy());

    // Now a single field of the watch is missing. mineproblem must fill it with 0, keep the bot,
    // and pick the one recorded need as the item to watch.
    b.ignoreminechange.reset();
    EXPECT_EQ(o->mineproblem(b), &b);
    EXPECT_EQ(b.ignoreminechange, 0);
    EXPECT_EQ(b.ignoremineitem, kOre);
}

TEST_F(MiningTest, ItemWithoutProgressIsGivenUpAfterTwoHundredSearches) {
    struct Case {
        const char* what;
        int progress_at;  // search after which one of the watched item arrives; 0 for none
        bool given_up;
    } cases[] = {{"no progress", 0, true}, {"progress restarts nothing but keeps the item", 100, false}};
    for (const Case& c : cases) {
        Bot& b = miner();
        // An empty node list sets up the job and the watch without adding a need. The two needs
        // recorded next have nothing to search for, so mineproblem has two items to choose from.
        o->add_mine(b, {}, 1, {});
        ASSERT_TRUE(o->newneed(b, kApple, 5, "", "item"));
        ASSERT_TRUE(o->newneed(b, kStick, 3, "", "item"));
        const double mood = b.mood;
        o->mineproblem(b);
        // Which of the two items gets watched is left open, so the checks follow the one that was
        // picked.
        const std::string watched = *b.ignoremineitem;
        ASSERT_FALSE(watched.empty()) << c.what;
        EXPECT_EQ(b.ignoreminetime, 1) << c.what;
        // With the call above this makes 200 in all. The single item that arrives at call 100 is
        // progress, but it does not meet a need of 5 or 3, so the need has to stay recorded.
        for (int i = 2; i <= 200; ++i) {
            if (i == c.progress_at) b.inv[watched] = 1;
            o->mineproblem(b);
        }
        EXPECT_EQ(b.ignoremineitem, watched) << c.what;
        EXPECT_TRUE(b.ignore_item.empty()) << c.what;
        // The watch ends on this call in both cases: item and count are cleared. Without progress
        // the item also moves from need to ignore_item and costs 1 mood.
        o->mineproblem(b);  // the 201st
        EXPECT_EQ(b.ignoremineitem, "") << c.what;
        EXPECT_EQ(b.ignoreminetime, 0) << c.what;
        EXPECT_EQ(b.ignore_item.contains(watched), c.given_up) << c.what;
        EXPECT_EQ(b.need->contains(watched), !c.given_up) << c.what;
        EXPECT_EQ(b.need->size(), c.given_up ? 1u : 2u) << c.what << ": the other need stays";
        EXPECT_EQ(b.mood, mood - (c.given_up ? 1 : 0)) << c.what;
    }

    // A watched item that is no longer needed gives way to another at once.
    Bot& b = miner();
    o->add_mine(b, {}, 1, {});
    ASSERT_TRUE(o->newneed(b, kApple, 1, "", "item"));
    ASSERT_TRUE(o->newneed(b, kStick, 1, "", "item"));
    o->mineproblem(b);
    // Brings the count to 2, so the 1 expected at the end shows a new count for the new item
    // rather than the old one carried on.
    o->mineproblem(b);
    const std::string first = *b.ignoremineitem;
    b.need->erase(first);
    o->mineproblem(b);
    EXPECT_NE(b.ignoremineitem, first);
    EXPECT_EQ(b.ignoreminetime, 1);
}

// A need with nothing to search for is never searched; the give-up ends it, and then mining
// (which forgives the item again as it finishes).
TEST_F(MiningTest, NeedWithNothingToSearchEndsThroughTheGiveUp) {
    Bot& b = miner();
    o->add_mine(b, {}, 1, {});
    ASSERT_TRUE(o->newneed(b, kApple, 1, "", "item"));
    const double mood = b.mood;
    int ticks = 0;
    // The give-up takes 201 searches, about 1005 ticks at 1 in 5. The bound of 3000 leaves ample
    // room for bad luck, and the lower limit of 500 below catches an end that comes too early.
    for (; ticks < 3000 && b.mine.truthy(); ++ticks) {
        o->mine(b);
        if (b.mine.truthy()) {
            ASSERT_EQ(status(b), "search");
            ASSERT_FALSE(job(b).has("target"));
        }
    }
    EXPECT_FALSE(b.mine.truthy());
    EXPECT_GT(ticks, 500) << "about 1000 ticks: the search runs on 1 tick in 5";
    EXPECT_FALSE(b.need);
    EXPECT_EQ(b.done, "mine");
    EXPECT_EQ(b.taskstep, 1);
    // The give-up takes 1 and finishing adds 5.
    EXPECT_EQ(b.mood, mood - 1 + 5);
}

// Now and then a bot that finds nothing says what it is after.
TEST_F(MiningTest, BotThatFindsNothingSometimesSaysWhatItNeeds) {
    std::vector<std::string> said;
    // Replaces the bot's speech, so lines are collected here instead of being spoken.
    o->say = [&said](Bot&, const std::string& text) {
        if (text.starts_with("i need")) said.push_back(text);  // idle acts talk too
        return true;
    };
    Bot& b = miner();
    b.distance = 2;
    o->add_mine(b, {kGem}, 2, {});
    ASSERT_TRUE(o->newneed(b, kApple, 1, "", "item"));
    for (int i = 0; i < 60000 && said.size() < 2; ++i) {
        // Put back before every tick, so the count never gets near 200 and both needs last for the
        // whole loop.
        b.ignoreminetime = 0;  // no giving up
        o->mine(b);
    }
    std::sort(said.begin(), said.end());
    // unique drops equal neighbours only, hence the sort before it. The loop may have stopped on
    // the same line said twice, so one distinct line is enough to pass.
    said.erase(std::unique(said.begin(), said.end()), said.end());
    ASSERT_FALSE(said.empty());
    // The text gives the item and the number, then what is searched for. The apple's search is
    // empty, so its line has no "or" part.
    for (const std::string& line : said)
        EXPECT_TRUE(line == "i need t:gem 2  or t:gem" || line == "i need default:apple 1") << line;
}

}  // namespace
}  // namespace orvik::test
