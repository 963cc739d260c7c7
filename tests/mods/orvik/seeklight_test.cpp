// Light seeking: the guards, liked light, the search for a spot in sight or out of sight, what a
// bot does without a spot, and the walk there.
#include <optional>
#include <string>
#include <vector>

#include "engine/light.hpp"
#include "tests/mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

using engine::Node;

class SeekLightTest : public OrvikTest {
protected:
    static constexpr double kDeep = -10;

    void fill(Vec3 a, Vec3 b, const std::string& name) {
        for (double x = a.x; x <= b.x; ++x)
            for (double y = a.y; y <= b.y; ++y)
                for (double z = a.z; z <= b.z; ++z) ASSERT_TRUE(game.map().set_node({x, y, z}, Node{name}));
    }
    // A closed pocket two nodes tall around the feet cell, in stone.
    void pocket(Vec3 feet) {
        fill(feet - Vec3(1, 1, 1), feet + Vec3(1, 2, 1), "default:stone");
        fill(feet, feet + Vec3(0, 1, 0), "air");
    }
    Bot& at(Vec3 feet) {
        Bot& b = bot(add());
        put(b, feet);
        b.isrnd = true;
        return b;
    }
    static void put(Bot& b, Vec3 feet) { b.object.set_pos(feet + Vec3(0, b.basey, 0)); }
    std::optional<int> light(Vec3 p) { return game.lighting().get_node_light(p); }
    int hp(Bot& b) { return int(b.object.get_hp().value_or(-1)); }
    std::string node(Vec3 p) { return game.map().get_node(p).name; }
};

TEST_F(SeekLightTest, GuardsKeepTheCheckFromRunning) {
    struct Case {
        const char* what;
        int light = 1;
        bool isrnd = true;
        bool has_path = false;
        double spent = 0;  // path time used in this second
        bool acts = false;
    };
    const Case cases[] = {
        {.what = "every guard passes", .acts = true},
        {.what = "indifferent to light", .light = 0},
        {.what = "idling switched off", .isrnd = false},
        {.what = "already has a path", .has_path = true},
        {.what = "path budget spent", .spent = 2},
    };
    const Vec3 feet(0, kDeep, 0);
    pocket(feet);
    for (const Case& c : cases) {
        Bot& b = at(feet);
        b.light = c.light;
        b.isrnd = c.isrnd;
        if (c.has_path) b.path = {feet};
        o->max_path_delay = c.spent;
        const int before = hp(b);
        for (int i = 0; i < 100; ++i) EXPECT_FALSE(o->light(b)) << c.what << ": it holds no light to place";
        // A day bot in a closed pocket underground is hurt by each check that runs, on about one
        // idle tick in ten: 100 ticks leave it alive.
        const int damage = before - hp(b);
        EXPECT_EQ(damage > 0, c.acts) << c.what;
        EXPECT_LT(damage, 20) << c.what;
        b.object.remove();
    }
}

TEST_F(SeekLightTest, LikedLightIsLeftAlone) {
    struct Case {
        const char* what;
        int light;
        double lowest;
        bool deep;  // in the dark pocket (0) rather than in the noon sun (15)
        bool liked;
    };
    const Case cases[] = {
        {"day bot in the sun", 1, 10, false, true},
        {"day bot at exactly its lowest light", 1, 15, false, true},
        {"night bot in the dark", -1, 10, true, true},
        {"night bot at exactly its limit", -1, 0, true, true},
        {"night bot in the sun", -1, 14, false, false},
        {"day bot in the dark", 1, 1, true, false},
    };
    const Vec3 deep(0, kDeep, 0), sun(5, kGround + 1, 5);
    pocket(deep);
    ASSERT_EQ(light(deep), 0);
    ASSERT_EQ(light(sun), engine::Lighting::kSunLight);
    for (const Case& c : cases) {
        Bot& b = at(c.deep ? deep : sun);
        b.light = c.light;
        b.lowestlight = c.lowest;
        b.lightdamage = 0;  // a check that runs then uses the tick without harm
        EXPECT_EQ(o->lightcheck(b), !c.liked) << c.what;
        EXPECT_TRUE(b.path.empty()) << c.what;
        b.object.remove();
    }
}

TEST_F(SeekLightTest, WithoutASpotTheBotIsHurtOrLightsItsPlace) {
    struct Case {
        const char* what;
        Vec3 feet;
        int light = 1;
        int lightdamage = 1;
        bool build = true;
        std::string held = "default:torch";
        bool used;
        int damage;
        bool placed;
    };
    const Case cases[] = {
        {.what = "day bot below 0 places its torch", .feet = {0, kDeep, 0}, .used = true, .damage = 1, .placed = true},
        {.what = "day bot below 0 without a light node", .feet = {0, kDeep, 0}, .held = "default:dirt", .used = false,
         .damage = 1, .placed = false},
        {.what = "building disabled", .feet = {0, kDeep, 0}, .build = false, .used = true, .damage = 1, .placed = false},
        {.what = "not hurt by light", .feet = {0, kDeep, 0}, .lightdamage = 0, .used = true, .damage = 0,
         .placed = false},
        {.what = "day bot above 0 is not hurt", .feet = {0, kGround + 5, 0}, .used = true, .damage = 0, .placed = true},
        {.what = "night bot in the sun never lights its place", .feet = {0, kGround + 1, 0}, .light = -1, .used = false,
         .damage = 1, .placed = false},
        {.what = "search reaching unloaded nodes ends quietly", .feet = {0, -25, 0}, .used = false, .damage = 0,
         .placed = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lay_ground();
        if (c.light > 0) pocket(c.feet);
        Bot& b = at(c.feet);
        b.light = c.light;
        b.lowestlight = c.light > 0 ? 10 : 5;
        b.lightdamage = c.lightdamage;
        b.inv = {{c.held, 1}};
        o->enable_build = c.build;
        o->max_path_s = 0;
        o->max_path_delay = 0;
        const int before = hp(b);
        EXPECT_EQ(o->lightcheck(b), c.used);
        EXPECT_EQ(before - hp(b), c.damage);
        EXPECT_EQ(node(c.feet) == c.held, c.placed);
        EXPECT_EQ(b.inv[c.held], c.placed ? 0 : 1);
        EXPECT_TRUE(b.path.empty());
        b.object.remove();
    }
}

TEST_F(SeekLightTest, BuriedBotTriesToEscapeAtEveryShellAfterASolidOne) {
    int escapes = 0;
    o->stuckinblock = [&escapes](Bot&) {
        ++escapes;
        return false;
    };
    const Vec3 feet(0, -15, 0);  // inside the stone
    Bot& b = at(feet);
    b.distance = 5;  // every shell is solid stone
    b.inv = {{"default:torch", 1}};
    const int before = hp(b);
    EXPECT_TRUE(o->lightcheck(b));
    EXPECT_EQ(escapes, 4);  // before shells 2 to 5
    EXPECT_EQ(before - hp(b), 1);

    // A night bot deep underground is where it wants to be, buried or not.
    b.light = -1;
    b.lowestlight = -1;  // not liked, so the search runs
    escapes = 0;
    o->lightcheck(b);
    EXPECT_EQ(escapes, 0);
}

// A dark cave: the bot's cell, a short passage and a corner, then a long tunnel towards a torch.
// Round the corner every spot is out of sight and a node brighter than the one before.
class UnseenSpotTest : public SeekLightTest {
protected:
    // Deep enough that the sunlit surface lies beyond the search.
    static constexpr double kDeep = -17;
    void SetUp() override {
        SeekLightTest::SetUp();
        fill({0, kDeep, 0}, {0, kDeep + 2, 2}, "air");
        fill({1, kDeep, 2}, {15, kDeep + 2, 2}, "air");
        ASSERT_TRUE(game.map().set_node(torch, Node{"default:torch"}));
    }
    const Vec3 feet{0, kDeep, 0};
    const Vec3 torch{15, kDeep, 2};
};

TEST_F(UnseenSpotTest, OutOfSightSpotsNeedTheDrawAPathAndFewerThanNineAccepted) {
    struct Case {
        const char* what;
        bool draw;
        bool walled;
        std::optional<Vec3> spot;
        int accepted;
    };
    const Case cases[] = {
        // Shell r holds the tunnel node (r, -17, 2) of light r - 2: the ninth is found at r = 11.
        {"draw won, tunnel open", true, false, Vec3(11, kDeep, 2), 9},
        {"draw lost", false, false, std::nullopt, 0},
        {"draw won, no path", true, true, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill({1, kDeep, 2}, {1, kDeep + 2, 2}, c.walled ? "default:stone" : "air");
        ASSERT_EQ(light({10, kDeep, 2}), 8);
        ASSERT_EQ(light(feet), 0);
        Bot& b = at(feet);
        int draws = 0;
        const Orvik::LightSpot found = o->lightsearch(b, feet, 0, [&] {
            ++draws;
            // Each search as if in a new second: the per-second budget would stop them otherwise.
            o->max_path_s = 0;
            o->max_path_delay = 0;
            return c.draw;
        });
        EXPECT_FALSE(found.ended);
        EXPECT_EQ(found.spot, c.spot);
        EXPECT_EQ(found.accepted, c.accepted);
        EXPECT_EQ(found.best, c.spot ? int(c.spot->x) - 2 : 0);
        // Asked for each brighter node up to the torch's own (x 3 to 15), and never again once
        // nine spots are in.
        EXPECT_EQ(draws, c.draw && !c.walled ? 9 : 13);
        b.object.remove();
    }
}

class WalkToLightTest : public SeekLightTest {
protected:
    // Night on the surface with a torch 6 nodes away: the bot's cell has light 7.
    void SetUp() override {
        SeekLightTest::SetUp();
        game.set_time_of_day(0);
        ASSERT_TRUE(game.map().set_node(torch, Node{"default:torch"}));
    }
    Bot& seeker(double lowest) {
        Bot& b = at(start);
        b.lowestlight = lowest;
        EXPECT_EQ(light(start), 7);
        EXPECT_TRUE(o->lightcheck(b));
        return b;
    }
    const Vec3 start{0, kGround + 1, 0};
    const Vec3 torch{6, kGround + 1, 0};
};

TEST_F(WalkToLightTest, SpotInSightIsChosenAndWalked) {
    Bot& b = seeker(14);  // nowhere bright enough: the walk goes to its end
    EXPECT_TRUE(b.gotolight);
    EXPECT_FALSE(b.isrnd) << "idling is off during the walk";
    ASSERT_FALSE(b.path.empty());
    EXPECT_EQ(b.path.back(), torch) << "the brightest standing spot in sight";

    bool arrived = false;
    for (int i = 0; i < 20 && !arrived; ++i) {
        if (size_t(b.pathn) <= b.path.size()) put(b, b.path[size_t(b.pathn) - 1]);
        EXPECT_TRUE(o->light(b));
        arrived = !b.gotolight;
    }
    ASSERT_TRUE(arrived);
    EXPECT_TRUE(b.path.empty());
    EXPECT_EQ(b.done, "");
    EXPECT_TRUE(b.isrnd) << "idling again on arrival";
}

TEST_F(WalkToLightTest, LikedLightOnTheWayEndsTheWalkEarly) {
    Bot& b = seeker(10);
    ASSERT_EQ(light({3, kGround + 1, 0}), 10);
    put(b, {3, kGround + 1, 0});
    EXPECT_TRUE(o->light(b));
    EXPECT_TRUE(b.path.empty());
    EXPECT_FALSE(b.gotolight);
}

TEST_F(WalkToLightTest, ADroppedOrTakenOverWalkIsNotWalked) {
    Bot& b = seeker(14);
    const Path way = b.path;
    b.path_owner = "fight";  // another behaviour's path now
    b.isrnd = false;
    EXPECT_FALSE(o->light(b));
    EXPECT_FALSE(b.gotolight);
    EXPECT_EQ(b.path, way) << "left to its owner";

    Bot& c = seeker(14);
    o->exitpath(c);  // dropped on the way, as by a punch
    c.isrnd = false;
    EXPECT_FALSE(o->light(c));
    EXPECT_FALSE(c.gotolight);
}

}  // namespace
}  // namespace orvik::test
