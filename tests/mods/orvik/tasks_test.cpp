// The default tasks: building a home through its stages, staying near it, farming; and the build
// state kept over a reload.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

using Kind = Orvik::BuildPathResult::Kind;

class TasksTest : public OrvikTest {
protected:
    void SetUp() override {
        OrvikTest::SetUp();
        o->buildpath = [this](Bot& b, bool need, const std::optional<Vec3>&) {
            reads.push_back(need);
            if (reset) b.task = ".";
            return Orvik::BuildPathResult{reset ? Kind::Reset : Kind::Bot, {}};
        };
        o->haveneed = [this](Bot&, bool) { return needs; };
    }

    std::vector<bool> reads;
    bool needs = false, reset = false;
};

TEST_F(TasksTest, HomeBuildingRunsItsStagesAndEndsWithAHome) {
    Bot& b = bot(add());
    b.house = "default:stone 1!+default:stone 1!";
    ASSERT_TRUE(o->task_build(b));  // set-up, then gathering: nothing needed
    EXPECT_EQ(b.task, "build");
    EXPECT_EQ(b.taskstep, 1);
    EXPECT_EQ(b.build_step, 1);
    EXPECT_EQ(b.ignoreminetimer, 200);
    EXPECT_EQ(b.ignoreminetime, 0);
    EXPECT_EQ(b.ignoremineitem, "");
    EXPECT_EQ(reads, std::vector<bool>{true});

    ASSERT_TRUE(o->task_build(b));
    EXPECT_TRUE(b.findspace.truthy());
    b.findspace = engine::Value();
    b.taskstep = 2;
    ASSERT_TRUE(o->task_build(b));
    ASSERT_TRUE(b.build.is_table());
    EXPECT_TRUE(b.build.table()->empty());

    b.build = engine::Value();
    b.taskstep = 3;
    b.build_x = 4;
    b.build_pos = Vec3(0, 1, 0);
    b.ignore_item["default:wood"] = 1;
    ASSERT_TRUE(o->task_build(b));
    EXPECT_EQ(b.home, Vec3(0, kGround + 2.5, 0));
    EXPECT_EQ(b.task, "");
    EXPECT_EQ(b.taskstep, 0);
    EXPECT_EQ(b.house, "");
    EXPECT_FALSE(b.build_x || b.build_pos);
    EXPECT_TRUE(b.ignore_item.empty());
    // With a home it never builds again.
    EXPECT_FALSE(o->task_build(b));
    EXPECT_EQ(b.task, "");
}

TEST_F(TasksTest, GatheringStartsMiningWhileNeedsRemain) {
    needs = true;
    Bot& b = bot(add());
    ASSERT_TRUE(o->task_build(b));
    EXPECT_EQ(b.taskstep, 0);
    ASSERT_TRUE(b.mine.is_table());
    EXPECT_EQ(b.mine.table()->get("status"), engine::Value("search"));

    // A remembered place: the bot walks there in mining's walking status.
    Bot& w = bot(add());
    w.resources = Vec3(6, kGround + 1, 0);
    ASSERT_TRUE(o->task_build(w));
    ASSERT_FALSE(w.path.empty());
    EXPECT_EQ(w.mine.table()->get("status"), engine::Value("goto"));
    EXPECT_EQ(w.mine.table()->get("target"), engine::Value(Vec3(6, kGround + 1, 0)));
}

TEST_F(TasksTest, BotsThatDoNotBuild) {
    struct Case {
        const char* what;
        int building;
        bool home;
        bool enable;
    } cases[] = {{"kind without building", 0, false, true},
                 {"has a home", 1, true, true},
                 {"building switched off", 1, false, false}};
    for (const Case& c : cases) {
        o->enable_build = c.enable;
        Bot& b = bot(add());
        b.building = c.building;
        if (c.home) b.home = Vec3(0, 1, 0);
        EXPECT_FALSE(o->task_build(b)) << c.what;
        EXPECT_EQ(b.task, "") << c.what;
    }
    EXPECT_TRUE(reads.empty());
}

TEST_F(TasksTest, MalformedPlanHeaderDoesNotStrandTheBot) {
    reset = true;
    Bot& b = bot(add());
    b.house = "1 x 1+++a 1!+a 1!";
    ASSERT_TRUE(o->task_build(b));
    // Not left in the task "." (no row of the tick would ever take it up): it random-walks and
    // sets up again with a generated plan.
    EXPECT_EQ(b.task, "");
    EXPECT_EQ(b.taskstep, 0);
}

TEST_F(TasksTest, BuildStateSurvivesAReload) {
    Bot& b = bot(add());
    b.task = "build";
    b.taskstep = 2;
    b.house = "default:stone 2!+default:stone 1!air 2!default:stone:x 1!";
    b.build_step = 17;
    b.build_x = 10;
    b.build_y = 4;
    b.build_z = 12;
    b.build_pos = Vec3(3, -2, 7);
    b.build_origin = Vec3(2.7, -1.5, 6.75);
    b.ignoremineitem = "default:wood";
    b.ignoreminetime = 12;
    b.ignoreminetimer = 200;
    b.ignoreminechange = 3;
    Bot& r = bot(add("orvik:bot", {2, kGround + 1.5, 2}, b.get_staticdata()));
    EXPECT_EQ(r.task, "build");
    EXPECT_EQ(r.taskstep, 2);
    EXPECT_EQ(r.house, b.house);
    EXPECT_EQ(r.build_step, 17);
    EXPECT_EQ(r.build_x, 10);
    EXPECT_EQ(r.build_y, 4);
    EXPECT_EQ(r.build_z, 12);
    EXPECT_EQ(r.build_pos, Vec3(3, -2, 7));
    EXPECT_EQ(r.build_origin, Vec3(2.7, -1.5, 6.75));  // exactly: the box goes on where it was begun
    EXPECT_EQ(r.ignoremineitem, "default:wood");
    EXPECT_EQ(r.ignoreminetime, 12);
    EXPECT_EQ(r.ignoreminetimer, 200);
    EXPECT_EQ(r.ignoreminechange, 3);

    // Saved without the exact site: the rounded one, raised back to where the bot stood.
    b.build_origin.reset();
    EXPECT_EQ(bot(add("orvik:bot", {2, kGround + 1.5, 2}, b.get_staticdata())).build_origin, Vec3(3, -1.5, 7));

    // Not building: nothing of it is saved.
    Bot& idle = bot(add());
    idle.build_x = 5;
    EXPECT_EQ(Orvik::convertdata(std::string_view(idle.get_staticdata()))->get("build_x"), engine::Value());
}

// Numbers beyond int's range in a saved record read as absent: the kind's own values stay.
TEST_F(TasksTest, HugeSavedNumbersReadAsAbsent) {
    const int initial = bot(add()).build_step;
    Bot& r = bot(add("orvik:bot", {2, kGround + 1.5, 2},
                     "task=build?build_step=1.3e51?old=1?hp=1e300?floating=-1e99?"
                     "inv=default:stick 1e40*default:apple 2*?"));
    EXPECT_EQ(r.task, "build");
    EXPECT_EQ(r.build_step, initial);
    EXPECT_EQ(r.old, 1);
    EXPECT_EQ(r.object.get_hp(), r.hp_max);
    EXPECT_EQ(r.inv.count("default:stick"), 0u);
    EXPECT_EQ(r.inv.at("default:apple"), 2);
}

TEST_F(TasksTest, StayingAtHome) {
    Bot& far = bot(add());
    far.distance = 5;
    far.home = Vec3(20, kGround + 1.5, 0);  // beyond 3 x distance
    for (int i = 0; i < 200 && far.object.get_pos() != far.home; ++i) o->task_stay_at_home(far);
    EXPECT_EQ(far.object.get_pos(), far.home);

    Bot& near = bot(add("orvik:bot", {0, kGround + 1.5, 4}));
    near.distance = 10;
    near.home = Vec3(20, kGround + 1, 4);  // beyond 1.5 x distance: walks
    for (int i = 0; i < 200 && near.path.empty(); ++i) o->task_stay_at_home(near);
    ASSERT_FALSE(near.path.empty());
    EXPECT_TRUE(o->task_stay_at_home(near));  // follows it

    Bot& home = bot(add("orvik:bot", {0, kGround + 1.5, -4}));
    home.home = Vec3(3, kGround + 1.5, -4);
    for (int i = 0; i < 50; ++i) EXPECT_FALSE(o->task_stay_at_home(home));
    Bot& none = bot(add());
    EXPECT_FALSE(o->task_stay_at_home(none));
}

class FarmingTest : public OrvikTest {
protected:
    void SetUp() override {
        OrvikTest::SetUp();
        o->farming = std::map<std::string, Crop>{
            {"tree", Crop{.seed = "default:sapling",
                          .ground = "default:dirt",
                          .ground_group = "soil",
                          .area = 2,
                          .source = "default:water_source",
                          .dig = {"default:leaves"}}}};
        for (int x = -3; x <= 3; ++x)
            for (int z = -3; z <= 3; ++z) set(Vec3(x, kGround, z), "default:dirt_with_grass");
    }
    void set(Vec3 p, const std::string& name) { game.map().set_node(p, engine::Node{name}); }
    std::string at(Vec3 p) { return game.map().get_node(p).name; }

    Bot& farmer(int seeds) {
        Bot& b = bot(add());
        b.home = Vec3(0, kGround + 1, 0);
        if (seeds > 0) b.inv["default:sapling"] = seeds;
        return b;
    }
};

TEST_F(FarmingTest, SowsTheSquareAndWatersTheCentre) {
    Bot& b = farmer(30);
    int calls = 0;
    StepFn own = [&calls](Bot&, double) { return ++calls, false; };
    b.step = own;
    ASSERT_TRUE(o->task_farming(b));
    EXPECT_EQ(b.farming.size(), 25u);
    EXPECT_EQ(b.time, 0.5);
    b.controlled = 1;  // riding meanwhile: farming does not release it
    for (int i = 0; i < 40 && !b.farming_name.empty(); ++i) EXPECT_TRUE(b.step(b, 0.1));
    EXPECT_TRUE(b.farming_name.empty());
    EXPECT_EQ(b.controlled, 1);
    b.step(b, 0.1);
    EXPECT_EQ(calls, 1);  // its own step is back

    int sown = 0;
    for (int x = -2; x <= 2; ++x)
        for (int z = -2; z <= 2; ++z) {
            const Vec3 cell(x, kGround + 1, z);
            if (at(cell) != "default:sapling") continue;
            ++sown;
            EXPECT_EQ(at(cell - Vec3(0, 1, 0)), "default:dirt");
            EXPECT_EQ(game.map().get_node(cell).param2, 1);
            const double timeout = game.map().get_timer(cell).get_timeout();
            EXPECT_TRUE(timeout >= 166 && timeout <= 286) << timeout;
        }
    EXPECT_EQ(sown, 24);
    EXPECT_EQ(at({0, kGround, 0}), "default:water_source");
    EXPECT_EQ(b.inv["default:sapling"], 6);
}

TEST_F(FarmingTest, SeedsThatCannotBePlacedAreNotSown) {
    Bot& b = farmer(25);
    ASSERT_TRUE(o->task_farming(b));
    b.inv.clear();  // gone before sowing
    for (int i = 0; i < 40 && !b.farming_name.empty(); ++i) b.step(b, 0.1);
    for (int x = -2; x <= 2; ++x)
        for (int z = -2; z <= 2; ++z) {
            EXPECT_EQ(at(Vec3(x, kGround + 1, z)), "air");
            if (x || z) {
                EXPECT_EQ(at(Vec3(x, kGround, z)), "default:dirt_with_grass");
            }
        }
}

TEST_F(FarmingTest, DoesNotStartWithoutSeedsOrOnPoorGround) {
    std::vector<std::string> mined;
    o->add_mine = [&mined](Bot& b, const std::vector<std::string>& nodes, int count, const Orvik::MineWant& want) -> Bot& {
        mined.push_back(nodes.front() + " " + std::to_string(count) + " " + std::get<std::string>(want));
        return b;
    };
    Bot& poor = farmer(3);
    EXPECT_FALSE(o->task_farming(poor));
    EXPECT_EQ(mined, std::vector<std::string>{"default:leaves 25 default:sapling"});

    // 13 of the 25 cells unusable (stone in them): no start.
    Bot& b = farmer(30);
    int blocked = 0;
    for (int x = -2; x <= 2 && blocked < 13; ++x)
        for (int z = -2; z <= 2 && blocked < 13; ++z, ++blocked) set(Vec3(x, kGround + 1, z), "default:stone");
    EXPECT_FALSE(o->task_farming(b));
    EXPECT_TRUE(b.farming_name.empty());
    set({-2, kGround + 1, -2}, "air");  // 12 left: starts
    EXPECT_TRUE(o->task_farming(b));

    Bot& homeless = farmer(30);
    homeless.home.reset();
    EXPECT_FALSE(o->task_farming(homeless));
}

}  // namespace
}  // namespace orvik::test

namespace orvik::test {
namespace {

// The whole task through the bot's tick: a creative bot needs nothing, finds its site where it
// stands, builds a small hut of a plan around itself and moves in.
class TaskWorldTest : public OrvikTest {};

TEST_F(TaskWorldTest, CreativeBotBuildsItsPlanOnTheGroundAndMovesIn) {
    Bot& b = bot(add("orvik:bot", {0.7, kGround + 1.5, 0.2}));
    b.creative = 1;
    b.superbuild = 1;
    // A box of 3 x 3 x 3: a wooden floor, stone walls with a door (west side, middle), a glass roof.
    const std::string floor = "default:wood 9!";
    const std::string walls = "default:stone 1!orvik:door_wood 1!default:stone 2!air 1!default:stone 4!";
    b.house = "2 2 2+++default:wood 9!default:stone 7!orvik:door_wood 1!default:glass 9!+" + floor + walls +
              "default:glass 9!";
    std::optional<Vec3> site;  // where the bot stood when it began to build
    for (int i = 0; i < 4000 && !b.home; ++i) {
        game.step();
        if (!site && b.build.truthy()) site = b.object.get_pos();
    }
    ASSERT_TRUE(b.home);
    ASSERT_TRUE(site);
    EXPECT_EQ(b.task, "");
    EXPECT_EQ(b.taskstep, 0);

    // Where the box stands: the placed nodes, and the lowest corner of them.
    const std::vector<Vec3> placed =
        game.map()
            .find_nodes_in_area(Vec3(-20, kGround - 2, -20), Vec3(20, kGround + 6, 20),
                                {"default:wood", "default:stone", "default:glass", "orvik:door_wood"})
            .positions;
    ASSERT_EQ(placed.size(), 26u);
    Vec3 low = placed.front();
    for (const Vec3& p : placed) low = Vec3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
    EXPECT_EQ(low.y, kGround + 1);  // the floor lies on the ground, not in it
    // Centred on the site in x and z, rounded per cell: extent 2 reaches one node either side.
    EXPECT_EQ(low, engine::round(Vec3(site->x - 1, kGround + 1, site->z - 1)));
    auto count = [&](int layer, const std::string& name) {
        return game.map().find_nodes_in_area(low + Vec3(0, layer, 0), low + Vec3(2, layer, 2), {name}).positions.size();
    };
    EXPECT_EQ(count(0, "default:wood"), 9u);
    EXPECT_EQ(count(1, "default:stone"), 7u);
    EXPECT_EQ(game.map().get_node(low + Vec3(0, 1, 1)).name, "orvik:door_wood");
    EXPECT_EQ(game.map().get_node(low + Vec3(1, 1, 1)).name, "air");
    EXPECT_EQ(count(2, "default:glass"), 9u);
    for (int x = 0; x <= 2; ++x)
        for (int z = 0; z <= 2; ++z) EXPECT_EQ(game.map().get_node(low + Vec3(x, -1, z)).name, "default:dirt");
}

}  // namespace
}  // namespace orvik::test
