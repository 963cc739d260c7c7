// Path planning: the straight line of floating bots, the search budget and debt, the ladder,
// tower and bridge routes with and without material, and the goal pickers.
#include <string>
#include <vector>

#include "engine/clock.hpp"
#include "tests/mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

class PathsTest : public OrvikTest {
protected:
    void SetUp() override {
        OrvikTest::SetUp();
        game.clock().set_source([this] { return cpu; });
    }
    // Solid stone over x in [x0, x1] for every z, from the ground up to height top.
    void cliff(int x0, int x1, int top) {
        fill({double(x0), kGround + 1.0, double(kMin)}, {double(x1), double(top), double(kMax)}, "default:stone");
    }
    void fill(Vec3 a, Vec3 b, const std::string& name) {
        for (double z = a.z; z <= b.z; ++z)
            for (double y = a.y; y <= b.y; ++y)
                for (double x = a.x; x <= b.x; ++x) game.map().set_node({x, y, z}, engine::Node{name});
    }
    Bot& walker(Vec3 cell = {0, kGround + 1.0, 0}) {
        Bot& b = bot(add("orvik:bot", cell + Vec3(0, 0.7, 0)));
        b.object.set_pos(cell + Vec3(0, b.basey, 0));
        return b;
    }
    double cpu = 0;
};

TEST_F(PathsTest, FloatingBotGetsAStraightLineWithoutSearch) {
    Bot& b = walker();
    b.floating = 1;
    Vec3 from(0.2, 1.4, -0.3), to(4, 1, 3);
    std::optional<Path> p = o->creatpath(b, from, to);
    ASSERT_TRUE(p);
    EXPECT_EQ(from, Vec3(0, 1, 0));  // rounded in place
    ASSERT_EQ(p->size(), 5u);
    EXPECT_EQ(p->back(), to);
    for (const Vec3& v : *p) EXPECT_EQ(v, engine::round(v));
    EXPECT_EQ(o->max_path_s, 0);

    game.map().set_node({2, 2, 2}, engine::Node{"default:stone"});
    Vec3 f2(0, 1, 0), t2(4, 1, 3);
    EXPECT_FALSE(o->creatpath(b, f2, t2)) << "no line of sight, no path";
}

TEST_F(PathsTest, BudgetIsSpentUntilTheNextSecond) {
    Bot& b = walker();
    auto plan = [&] {
        Vec3 from(0, 1, 0), to(3, 1, 0);
        return o->creatpath(b, from, to).has_value();
    };
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(plan()) << i;
    EXPECT_EQ(o->max_path_s, 12);
    EXPECT_FALSE(plan()) << "seventh planning in the same second";
    o->globalstep(0.5);
    EXPECT_FALSE(plan());
    o->globalstep(0.6);
    EXPECT_TRUE(plan()) << "the global step reset the budget";

    o->max_path_delay = 1.2;
    EXPECT_FALSE(plan()) << "search time of this second spent";
}

TEST_F(PathsTest, SearchAccountingAbandonsAndDestroys) {
    struct Case {
        double delay, debt;
        bool abandon, destroyed;
        double new_debt;
    } cases[] = {
        {0.05, 0, false, false, -0.05},  // paid back below zero, taken as 0 next time
        {0.3, -1, false, false, 0.2},    // a debt below zero counts as 0
        {0.5, 1.0, false, false, 1.4},
        {1.5, 0, true, false, 1.4},   // too slow: abandoned
        {2.5, 0, true, true, 0},      // one search above 2 s
        {0.1, 2.5, true, true, 2.5},  // debt above 2
    };
    for (const Case& c : cases) {
        Bot& b = walker();
        // Searches run inside the bot's step, which keeps a destroyed bot readable until it returns.
        engine::Objects::CallbackScope in_step(game.objects());
        engine::ObjectRef obj = b.object;
        b.max_path_delay = c.debt;
        const int before = o->max_path_s;
        cpu = 10;
        const double start = cpu;
        cpu += c.delay;
        Bot* r = o->pathdelays(b, start);
        EXPECT_EQ(r != nullptr, c.abandon) << c.delay << " " << c.debt;
        EXPECT_EQ(o->max_path_s, before + 1);
        if (c.destroyed) {
            EXPECT_EQ(b.destroy, 1);
            EXPECT_FALSE(bool(b.step));
        } else {
            EXPECT_NEAR(b.max_path_delay, c.new_debt, 1e-9);
            obj.remove();
        }
    }
}

TEST_F(PathsTest, LadderRouteClimbsToTheCellBesideTheTop) {
    cliff(3, 10, kGround + 6);
    for (int y = 1; y <= 6; ++y) game.map().set_node({2, double(y), 0}, engine::Node{"default:ladder_wood"});
    Bot& b = walker();
    Vec3 from(0, 1, 0), to(5, 7, 0);
    std::optional<Path> p = o->creatpath(b, from, to);
    ASSERT_TRUE(p);
    // The search to the ladder's foot, the column from the bot's height up to the top, the cell.
    ASSERT_GE(p->size(), 10u);
    const Vec3 top = p->back();
    EXPECT_EQ(top.y, 7);
    EXPECT_EQ(top.x, 3);
    EXPECT_TRUE(o->standing_cell(top));
    for (int y = 1; y <= 7; ++y) EXPECT_EQ((*p)[p->size() - 9 + size_t(y)], Vec3(2, y, 0)) << y;
    EXPECT_EQ((*p)[p->size() - 9], Vec3(2, 1, 0)) << "the search ends at the ladder";
    EXPECT_FALSE(b.path_tower);
}

TEST_F(PathsTest, TowerRouteStacksPointsAndTakesMaterial) {
    struct Case {
        std::map<std::string, int> inv;
        std::optional<std::string> material;
    } cases[] = {
        {{{"default:stone", 5}}, "default:stone"},
        {{{"default:dirt", 2}, {"default:cobble", 1}}, ""},
        {{{"default:dirt", 2}}, std::nullopt},  // walked as a plain path
    };
    cliff(3, 10, kGround + 4);
    for (const Case& c : cases) {
        Bot& b = walker();
        b.inv = c.inv;
        Vec3 from(0, 1, 0), to(5, 5, 0);
        std::optional<Path> p = o->creatpath(b, from, to);
        ASSERT_TRUE(p);
        EXPECT_EQ(b.path_tower, c.material);
        // A rise of 4 gives three stacked points over the lower point; the upper one is left out.
        int stacked = 0;
        for (size_t i = 1; i < p->size(); ++i) {
            const Vec3 &a = (*p)[i - 1], &n = (*p)[i];
            if (n.y > a.y && n.x == a.x && n.z == a.z) {
                EXPECT_EQ(n.y, a.y + 1);
                ++stacked;
            }
            EXPECT_NE(n, Vec3(3, 5, 0)) << "the upper point of the rise is left out";
        }
        EXPECT_EQ(stacked, 3);
        EXPECT_EQ(p->back(), Vec3(5, 5, 0));
        b.object.remove();
    }
}

TEST_F(PathsTest, BridgeRouteListsTheGapsAndNeedsMaterial) {
    // A trench too deep to climb out of, across the whole world.
    fill({2, double(kMin + 1), double(kMin)}, {4, kGround, double(kMax)}, "air");
    struct Case {
        std::map<std::string, int> inv;
        std::optional<std::string> material;
    } cases[] = {
        {{{"default:stone", 5}}, "default:stone"},
        {{{"default:dirt", 2}, {"default:cobble", 1}}, ""},
        {{{"default:dirt", 2}}, std::nullopt},
    };
    for (const Case& c : cases) {
        Bot& b = walker();
        b.inv = c.inv;
        Vec3 from(0, 1, 0), to(6, 1, 0);
        std::optional<Path> p = o->creatpath(b, from, to);
        if (!c.material) {
            EXPECT_FALSE(p) << "no bridge without material";
            EXPECT_FALSE(b.path_bridge);
        } else {
            ASSERT_TRUE(p);
            EXPECT_EQ(*p, (Path{{2, 0, 0}, {3, 0, 0}, {4, 0, 0}}));
            EXPECT_EQ(b.path_bridge, c.material);
        }
        b.object.remove();
    }
}

TEST_F(PathsTest, NoRouteAtAllGivesNothing) {
    // A closed box of stone around the target.
    fill({9, 1, -1}, {11, 3, 1}, "default:stone");
    game.map().set_node({10, 1, 0}, engine::Node{"air"});
    game.map().set_node({10, 2, 0}, engine::Node{"air"});
    Bot& b = walker();
    Vec3 from(0, 1, 0), to(10, 1, 0);
    EXPECT_FALSE(o->creatpath(b, from, to, {}, true));
}

TEST_F(PathsTest, FindnodeGivesThePathOrTheIgnoreList) {
    game.map().set_node({4, 1, 0}, engine::Node{"default:apple"});
    Bot& b = walker();
    std::vector<Vec3> ignores;
    FoundNode found = o->findnode(b, "default:apple", ignores);
    ASSERT_EQ(found.kind, FoundNode::Kind::Found);
    EXPECT_EQ(found.pos, Vec3(4, 1, 0));
    EXPECT_FALSE(found.path.empty());

    ignores = {{4, 1, 0}};
    EXPECT_EQ(o->findnode(b, "default:apple", ignores).kind, FoundNode::Kind::Ignores);
    EXPECT_EQ(ignores.size(), 1u) << "already ignored: the list comes back unchanged";

    // Walled in: no path, so the node joins the ignore list.
    fill({3, 1, -1}, {5, 3, 1}, "default:stone");
    game.map().set_node({4, 1, 0}, engine::Node{"default:apple"});
    game.map().set_node({4, 2, 0}, engine::Node{"air"});
    std::vector<Vec3> fresh;
    EXPECT_EQ(o->findnode(b, "default:apple", fresh).kind, FoundNode::Kind::Ignores);
    EXPECT_EQ(fresh, (std::vector<Vec3>{{4, 1, 0}}));

    std::vector<Vec3> none;
    EXPECT_EQ(o->findnode(b, "default:mese", none).kind, FoundNode::Kind::None);
}

TEST_F(PathsTest, RandomSpotIsFarStandingGroundOrNothing) {
    // High enough that no block the read covers holds the ground.
    Vec3 sky(0.4, 28.2, 0);
    auto [nothing, zero] = o->random_pos(sky);
    EXPECT_FALSE(nothing);
    EXPECT_EQ(zero, 0);
    EXPECT_EQ(sky, Vec3(0, 28, 0));

    Vec3 plain(0, 1, 0);
    auto [spot, e] = o->random_pos(plain);
    ASSERT_TRUE(spot);
    EXPECT_GE(e, 1);
    EXPECT_LE(e, 25);
    EXPECT_TRUE(o->walkable_at(*spot - Vec3(0, 2, 0)));
    EXPECT_TRUE(o->standing_cell(*spot - Vec3(0, 1, 0)));

    // The read asks for min below the centre and max above it, but the cells of every block it
    // covered are looked at: a ledge 11 to 16 below the centre's x is found.
    for (int x = -16; x <= -11; ++x)
        for (int z = -5; z <= 5; ++z) game.map().set_node({double(x), 27, double(z)}, engine::Node{"default:stone"});
    Vec3 high(0, 28, 0);
    auto [ledge, far] = o->random_pos(high);
    ASSERT_TRUE(ledge);
    EXPECT_LE(ledge->x, -11);
    EXPECT_EQ(ledge->y, 29);
    EXPECT_LE(far, 25);
}

}  // namespace
}  // namespace orvik::test
