// Building work: the area tests, the site search and the construction's placing and recovery.
#include <optional>
#include <string>
#include <vector>

#include "engine/protection.hpp"
#include "tests/mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

class BuildingTest : public OrvikTest {
protected:
    void SetUp() override {
        OrvikTest::SetUp();
        o->rndwalk = [this](Bot&, bool on) { return idle += on ? 1 : 0, true; };
        o->invhave = [this](Bot&, const std::string& item, int, bool) { return lacking.contains(item) ? 0 : 1; };
        o->place = [this](Bot&, Vec3 pos, const std::string& node) {
            placed.push_back(node + "@" + std::to_string(int(pos.x)));
            return true;
        };
        game.protection().register_protection([this](Vec3 pos, const std::string&) -> std::optional<bool> {
            return engine::round(pos) == protect ? std::optional<bool>(true) : std::nullopt;
        });
    }

    void set(Vec3 p, const std::string& name) { game.map().set_node(p, engine::Node{name}); }

    // A bot building the entries (node, x) in a row at the height of its feet.
    Bot& builder(const std::vector<std::pair<std::string, int>>& entries) {
        Bot& b = bot(add());
        Orvik::BuildPath path;
        for (const auto& [node, x] : entries) path.push_back({Vec3(x, kGround + 1, 0), node});
        o->buildpath = [path](Bot&, bool, const std::optional<Vec3>&) {
            return Orvik::BuildPathResult{Orvik::BuildPathResult::Kind::Path, path};
        };
        b.task = "build";
        b.build = engine::Table::make();
        b.build_step = 1;
        EXPECT_TRUE(o->build(b));  // reads the path
        EXPECT_NE(Orvik::build_path_of(b), nullptr);
        return b;
    }

    std::vector<std::string> placed;
    std::map<std::string, int> lacking;
    std::optional<Vec3> protect;
    int idle = 0;
};

TEST_F(BuildingTest, CheckareaTestsEveryCellOfTheBox) {
    const Vec3 at(0, kGround + 1, 0);
    struct Case {
        const char* what;
        Vec3 solid;  // a stone put here
        std::optional<Vec3> protected_cell;
        std::string name;
        std::optional<double> extent;
        std::optional<bool> free;
    } cases[] = {
        {"open box", {0, 20, 0}, {}, "air", 4, true},
        {"stone on the top layer corner", {2, kGround + 3, -2}, {}, "air", 4, false},
        {"stone just outside", {3, kGround + 1, 0}, {}, "air", 4, true},
        {"protected cell", {0, 20, 0}, Vec3(-2, kGround + 2, 2), "air", 4, false},
        {"other name tests only protection", {1, kGround + 1, 1}, {}, "default:stone", 4, true},
        {"other name and protection", {0, 20, 0}, Vec3(1, kGround + 1, 1), "default:stone", 4, false},
        {"no extent", {0, 20, 0}, {}, "air", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        set(c.solid, "default:stone");
        protect = c.protected_cell;
        EXPECT_EQ(o->checkarea(at, c.name, c.extent, 2), c.free) << c.what;
        set(c.solid, "air");
    }
    // Unloaded cells fail; a grass plant (buildable_to) does not.
    EXPECT_EQ(o->checkarea(Vec3(kMax, kGround + 1, 0), "air", 4, 1), false);
    set(at, "default:grass_1");
    EXPECT_EQ(o->checkarea(at, "air", 2, 1), true);
}

TEST_F(BuildingTest, LookforfreespaceTriesAxesInOrderAndDistancesUpwards) {
    const Vec3 at(0, kGround + 1, 0);
    EXPECT_EQ(o->lookforfreespace(at, 4, 14, 4, 2), at + Vec3(4, 0, 0));
    set(at + Vec3(4, 0, 0), "default:stone");  // +x blocked at the first distance
    EXPECT_EQ(o->lookforfreespace(at, 4, 14, 4, 2), at + Vec3(-4, 0, 0));
    set(at + Vec3(-4, 0, 0), "default:stone");
    set(at + Vec3(0, 0, 4), "default:stone");
    EXPECT_EQ(o->lookforfreespace(at, 4, 14, 4, 2), at + Vec3(0, 0, -4));
    set(at + Vec3(0, 0, -4), "default:stone");
    // Each point's box reaches the stones of the first distance until 3 nodes further out.
    EXPECT_EQ(o->lookforfreespace(at, 4, 14, 4, 2), at + Vec3(7, 0, 0));
    EXPECT_EQ(o->lookforfreespace(at, 4, 6, 4, 2), std::nullopt);
}

TEST_F(BuildingTest, SiteSearchAcceptsSolidGroundOnlyAndRecoversFromAShortWalk) {
    // A walk that ended short of its site left "findspace": the search goes on and, on open
    // ground, takes the place where the bot stands (whatever the axis draws gave meanwhile).
    Bot& b = bot(add());
    b.task = "build";
    b.build_x = 4;
    b.build_y = 2;
    b.findspace = true;
    b.done = "findspace";
    for (int i = 0; i < 40 && b.findspace.truthy(); ++i) {
        o->findspace(b);
        b.path.clear();
    }
    EXPECT_FALSE(b.findspace.truthy());
    EXPECT_EQ(b.taskstep, 1);
    EXPECT_EQ(b.done, "findspace");

    // Over a drop there is no ground under the box: never accepted.
    Bot& ledge = bot(add("orvik:bot", {0, 15.5, 8}));
    ledge.task = "build";
    ledge.build_x = 4;
    ledge.build_y = 2;
    ledge.findspace = true;
    for (int i = 0; i < 40; ++i) {
        o->findspace(ledge);
        ledge.path.clear();
        ledge.done.clear();
    }
    EXPECT_TRUE(ledge.findspace.truthy());
    EXPECT_EQ(ledge.taskstep, 0);
}

TEST_F(BuildingTest, SiteSearchOutsideTheTaskOrWithoutExtents) {
    Bot& idle_bot = bot(add());
    idle_bot.findspace = true;
    EXPECT_TRUE(o->findspace(idle_bot));
    EXPECT_EQ(idle, 0);  // not building: nothing happens

    ObjectRef obj = add();
    Bot& b = bot(obj);
    b.task = "build";
    b.findspace = true;
    for (int i = 0; i < 60 && obj.valid(); ++i) o->findspace(b);
    EXPECT_FALSE(obj.valid());  // removed on the first axis draw
}

TEST_F(BuildingTest, SuperbuildPlacesEveryEntryFromWhereItStands) {
    Bot& b = builder({{"default:stone", 20}, {"default:wood", 25}, {"default:stone", 29}});
    b.superbuild = 1;
    b.arm = 0;
    std::vector<double> times;
    for (int i = 0; i < 10 && b.build.truthy(); ++i) {
        o->build(b);
        times.push_back(b.time);
    }
    EXPECT_EQ(placed, (std::vector<std::string>{"default:stone@20", "default:wood@25", "default:stone@29"}));
    EXPECT_EQ(times, (std::vector<double>{0.2, 0.2, 0.2, b.otime}));
    EXPECT_FALSE(b.build.truthy());
    EXPECT_EQ(b.done, "build");
    EXPECT_EQ(b.taskstep, 1);
    EXPECT_EQ(Orvik::build_path_of(b), nullptr);
}

TEST_F(BuildingTest, MissingItemIsGivenUpAndItsEntriesPassedOver) {
    lacking = {{"default:wood", 1}};
    Bot& b = builder({{"default:wood", 1}, {"default:stone", 2}, {"default:wood", 20}, {"default:wood", 21},
                      {"default:stone", 1}});
    b.arm = 3;
    o->build(b);  // within reach: next tick places
    ASSERT_EQ(b.done, "path");
    o->build(b);  // lacks wood: given up, that tick ends
    EXPECT_EQ(b.ignore_item, (std::map<std::string, int>{{"default:wood", 1}}));
    EXPECT_EQ(b.build_step, 2);
    EXPECT_TRUE(placed.empty());
    o->build(b);
    o->build(b);  // stone placed; the look-ahead then passes both far wood entries
    EXPECT_EQ(placed, std::vector<std::string>{"default:stone@2"});
    EXPECT_EQ(b.build_step, 5);
    for (int i = 0; i < 4; ++i) o->build(b);
    EXPECT_EQ(placed, (std::vector<std::string>{"default:stone@2", "default:stone@1"}));
    EXPECT_EQ(b.done, "build");
}

TEST_F(BuildingTest, UnreachableEntryWaitsForTheNextOneThenIsGivenUp) {
    Bot& b = builder({{"default:stone", 25}, {"default:stone", 26}, {"default:stone", 27}});
    b.arm = 1;
    const double mood = b.mood;
    for (int i = 1; i <= 3; ++i) {
        o->buildproblem(b);
        EXPECT_EQ(b.rnd, i);
    }
    EXPECT_EQ(idle, 3);
    o->buildproblem(b);  // fourth failure: put off
    EXPECT_EQ(b.skiptolater, 1);
    EXPECT_EQ(b.build_step, 2);
    EXPECT_EQ(b.rnd, 0);
    EXPECT_EQ(b.mood, mood - 1);

    // Entry 2 placed: the put-off entry comes next, and then the step returns.
    b.done = "path";
    o->build(b);
    EXPECT_EQ(placed.back(), "default:stone@26");
    EXPECT_EQ(b.build_step, 1);
    EXPECT_EQ(b.skiptolatercurr, 2);
    EXPECT_FALSE(b.skiptolater);

    // A second put-off while one waits gives the waiting one up.
    b.skiptolater = 1;
    b.build_step = 2;
    b.rnd = 3;
    o->buildproblem(b);
    EXPECT_EQ(b.build_step, 3);
    EXPECT_FALSE(b.skiptolater);
    EXPECT_EQ(b.rnd, 0);

    // Within reach the recovery places from where the bot is.
    b.arm = 100;
    o->buildproblem(b);
    EXPECT_EQ(b.done, "path");
}

TEST_F(BuildingTest, NoBuildPathRetriesAndKeepsTheSite) {
    Bot& b = bot(add());
    int reads = 0;
    std::optional<Vec3> origin;
    o->buildpath = [&](Bot&, bool need, const std::optional<Vec3>& at) {
        EXPECT_FALSE(need);
        ++reads;
        origin = at;
        return Orvik::BuildPathResult{};
    };
    b.build = engine::Table::make();
    b.build_step = 7;
    o->build(b);
    b.object.set_pos({5, kGround + 1.5, 5});
    o->build(b);
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(b.build_step, 1);
    EXPECT_EQ(origin, Vec3(0, kGround + 1.5, 0));  // where it stood first, not where it went since
    EXPECT_TRUE(b.build.truthy());
}

}  // namespace
}  // namespace orvik::test
