// A user's beam: where it starts and aims, what the ray meets, and the beam and the bolt drawn
// over it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/players.hpp"
#include "engine/pointed.hpp"
#include "engine/protection.hpp"
#include "tests/mods/orvik_electric/electric_fixture.hpp"

namespace orvik_electric::test {
namespace {

using engine::PointedThing;

// Takes a beam through its three stages: dir turns a user and a pointed thing into a start and an
// aim, getobjects walks that line and lists its free points, the node that stopped it and the
// objects it met, and lightning1 or lightning2 draws nodes along the points and strikes. The
// stages pass optionals on, so a beam that could not be made yields no ray, and lightning1 does
// nothing without one. What is drawn is temporary and shocks are scheduled for later, so the tests
// look once right after the call and again after game.run.
constexpr const char* kBlastSound = "orvik_nitroglycerine_explode";

// Looks and directions go through rotations and normalising, so points are compared within a small
// tolerance.
void expect_near(const Vec3& a, const Vec3& b, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, 1e-9) << what;
    EXPECT_NEAR(a.y, b.y, 1e-9) << what;
    EXPECT_NEAR(a.z, b.z, 1e-9) << what;
}

using ElectricDirTest = ElectricTest;

TEST_F(ElectricDirTest, StartIsAtTheEyesAndTheAimFollowsWhatIsPointedAt) {
    engine::Player& ann = player();
    ann.set_pos({1, 0.5, 1});
    // Both angles are off the axes, so an aim that ignored the look or swapped its parts would
    // miss the expected point.
    ann.set_look_horizontal(0.3);
    ann.set_look_vertical(0.2);
    ObjectRef mark = dummy({6, 2, 3});
    ObjectRef fighter = add("orvik:bot", {-5, 1.5, -5});
    Bot& f = bot(fighter);
    f.fight = mark;
    ObjectRef idler = add("orvik:bot", {-5, 1.5, 5});
    Bot& idle = bot(idler);
    idle.object.set_yaw(1.0);
    // The player's position raised by 1.5, the same height as is used for the bots below.
    const Vec3 eyes{1, 2, 1};
    const Vec3 fighter_eyes = *fighter.get_pos() + Vec3(0, 1.5, 0);

    struct Case {
        const char* what;
        std::function<std::shared_ptr<engine::Actor>()> user;  // null: the player
        PointedThing pointed;
        Vec3 start, aim;
    };
    const std::vector<Case> cases = {
        {"an object", nullptr, PointedThing::object(mark), eyes, *mark.get_pos()},
        {"a node: the node itself", nullptr, PointedThing::node({4, 0, 4}, {4, 1, 4}), eyes, {4, 0, 4}},
        {"nothing: along the look", nullptr, PointedThing::nothing(), eyes,
         eyes + ann.get_look_dir() * 30},
        {"a bot fighting: towards its target", [&] { return o->createuser(f, 1); }, PointedThing::nothing(),
         fighter_eyes, fighter_eyes + o->get_dir(f, mark) * 30},
        {"an idle bot: ahead of it", [&] { return o->createuser(idle, 1); }, PointedThing::nothing(),
         *idler.get_pos() + Vec3(0, 1.5, 0), *o->pointat(idle, 30)},
    };
    for (const Case& c : cases) {
        // Held here for the whole case, because the raw pointer below merely borrows from it.
        std::shared_ptr<engine::Actor> proxy = c.user ? c.user() : nullptr;
        engine::Actor* user = proxy ? proxy.get() : &ann;
        const std::optional<Beam> beam = e->dir(user, c.pointed);
        ASSERT_TRUE(beam) << c.what;
        expect_near(beam->start, c.start, c.what);
        expect_near(beam->aim, c.aim, c.what);
    }
}

TEST_F(ElectricDirTest, NoBeamFromInsideAWallAtAGoneObjectOrWithoutAUser) {
    engine::Player& ann = player();
    ObjectRef gone = dummy({3, 2, 3});
    // The reference stays usable after the removal, so dir has to notice for itself that the
    // object is gone.
    gone.remove();
    EXPECT_FALSE(e->dir(nullptr, PointedThing::nothing()));
    EXPECT_FALSE(e->dir(&ann, PointedThing::object(gone)));
    // Moved only now, so that the refusal before it can come from nothing but the gone object.
    ann.set_pos({0, -2, 0});  // eyes in the dirt
    EXPECT_FALSE(e->dir(&ann, PointedThing::nothing()));
}

using ElectricRayTest = ElectricTest;

TEST_F(ElectricRayTest, TheRayStepsTowardsOneAboveTheAimUntilSomethingSolid) {
    set({5, 5, 0}, "default:stone");
    struct Case {
        const char* what;
        Vec3 start, aim;
        size_t points;
        std::optional<Vec3> block;
    };
    // Aims lie one below the start, and the ray heads one above the aim, so the long lines run
    // level with a point every 1 along x. The wall at x 5 leaves the points 1 to 4. The short aim
    // becomes (0.5, 5.5, 0), just 0.71 away, so not even one step fits. Unloaded space stops the
    // ray like a solid node: 31 points, blocked at x 32.
    const std::vector<Case> cases = {
        {"open line", {0, 5, 2}, {10, 4, 2}, 10, std::nullopt},
        {"wall", {0, 5, 0}, {10, 4, 0}, 4, Vec3(5, 5, 0)},
        {"shorter than a step", {0, 5, 0}, {0.5, 4.5, 0}, 0, std::nullopt},
        {"into unloaded space", {0, 5, 4}, {100, 4, 4}, 31, Vec3(32, 5, 4)},
    };
    for (const Case& c : cases) {
        const std::optional<Ray> ray = e->getobjects(c.start, c.aim);
        ASSERT_TRUE(ray) << c.what;
        EXPECT_EQ(ray->points.size(), c.points) << c.what;
        for (size_t i = 0; i < ray->points.size(); ++i)
            expect_near(ray->points[i], c.start + Vec3(double(i + 1), 0, 0), c.what);
        EXPECT_EQ(ray->block, c.block) << c.what;
        EXPECT_TRUE(ray->objects.empty()) << c.what;
    }
    const double nan = std::nan("");
    EXPECT_FALSE(e->getobjects(std::nullopt, Vec3(1, 1, 1)));
    // An aim that is not a number is refused before the walk starts.
    EXPECT_FALSE(e->getobjects(Vec3(0, 5, 0), Vec3(nan, 1, 1)));
    // The form that takes dir's result directly: no beam gives no ray.
    EXPECT_FALSE(e->getobjects(std::optional<Beam>()));
}

TEST_F(ElectricRayTest, AnObjectIsListedForEveryPointInItsNode) {
    // Off the line, but it rounds to the node (3, 5, 0) that the third point falls in.
    ObjectRef on_line = dummy({3.2, 5.1, 0});
    // One node above the line, so it must not be listed although it stands right beside the ray.
    ObjectRef beside = dummy({3, 6, 0});
    const std::optional<Ray> straight = e->getobjects(Vec3(0, 5, 0), Vec3(10, 4, 0));
    ASSERT_TRUE(straight);
    EXPECT_EQ(straight->objects, std::vector<ObjectRef>{on_line});

    // Diagonal steps of 0.71: the first two points both round to the node (1, 6, 0).
    ObjectRef twice = dummy({1, 6, 0});
    const std::optional<Ray> diagonal = e->getobjects(Vec3(0, 5, 0), Vec3(10, 14, 0));
    ASSERT_TRUE(diagonal);
    // Duplicates are kept, so whoever goes through the list can meet the same object twice.
    EXPECT_EQ(diagonal->objects, (std::vector<ObjectRef>{twice, twice}));
    (void)beside;
}

using ElectricBeamTest = ElectricTest;

TEST_F(ElectricBeamTest, TheCracklingBeamClumpsAndShocksWhatItMetAndFlashesTheRest) {
    set({6, 5, 0}, "default:stone");
    ObjectRef target = dummy({3, 5, 0});
    const std::optional<Ray> ray = e->getobjects(Vec3(0, 5, 0), Vec3(10, 4, 0));
    ASSERT_TRUE(ray);
    // The stone at x 6 ends the ray after the points 1 to 5, which the checks below count on.
    ASSERT_EQ(ray->points.size(), 5u);
    ASSERT_EQ(ray->objects.size(), 1u);
    // Taken before the beam, so that the difference counts just the tasks the beam adds.
    const size_t pending = game.scheduler().pending();
    e->lightning1(ray);
    EXPECT_EQ(node({3, 5, 0}), kClump) << "at the object";
    EXPECT_EQ(node({5, 5, 0}), kClump) << "before the wall";
    // The points that are neither at an object nor last before the wall get the short-lived flash.
    for (int x : {1, 2, 4}) EXPECT_EQ(node({double(x), 5, 0}), kChock) << x;
    EXPECT_GE(game.scheduler().pending() - pending, 3u) << "a shock of level 2 or more";
    EXPECT_EQ(sounds(kLightningSound), 3u) << "both ends and the object";
    EXPECT_EQ(game.effects().journal_count("spawner", kSparkTexture), 5u) << "sparks at every free point";
    game.run(0.2);
    for (int x : {1, 2, 4}) EXPECT_EQ(node({double(x), 5, 0}), "air") << x;
    // A target without hp reads as 100 here and fails, so it has to be hurt and still there.
    EXPECT_LT(target.get_hp().value_or(100), 100);

    game.map().set_node({3, 5, 0}, engine::Node{"air"});
    const size_t before = game.scheduler().pending();
    e->lightning1(std::nullopt);
    // A ray without points has no last point either, so this must end before anything is looked up
    // or scheduled.
    e->lightning1(Ray{});
    EXPECT_EQ(game.scheduler().pending(), before);
}

TEST_F(ElectricBeamTest, TheBoltStrikesWhatItMetOrWhatStandsNearItsEnd) {
    ObjectRef target = dummy({3, 5, 0});
    ObjectRef downed = add("orvik:bot", {4, 5, 0});
    // 1.41 from the ray's last point (9, 5, 0), well within 2, so it is spared solely because the
    // ray met objects.
    ObjectRef near_end = dummy({9, 6, 1});
    const std::optional<Ray> ray = e->getobjects(Vec3(0, 5, 0), Vec3(9, 4, 0));
    ASSERT_TRUE(ray);
    ASSERT_EQ(ray->objects.size(), 2u);
    e->lightning2(ray);
    // The bolt's own damage falls at once; the shock follows by the scheduler and has not run yet.
    EXPECT_EQ(target.get_hp(), 100 - 15) << "15 before the shock";
    // Null once the bot is no longer there, which the check below accepts as well.
    const Bot* b = Orvik::is_bot(downed);
    EXPECT_TRUE(!b || b->dying || b->dead) << "a bot falls wounded first";
    EXPECT_EQ(near_end.get_hp(), 100) << "objects were met, so the end strikes nobody";
    for (int x = 1; x <= 9; ++x) EXPECT_EQ(node({double(x), 5, 0}), kLightning) << x;
    // Both ends and the two objects met.
    EXPECT_EQ(sounds(kLightningSound), 4u);
    game.run(0.4);
    // Where the shocked stand, a later zap's flash may be showing.
    for (int x = 1; x <= 9; ++x)
        if (x != 3 && x != 4) {
            EXPECT_EQ(node({double(x), 5, 0}), "air") << x;
        }

    // Nothing on the ray: what stands within 2 of its last point is struck instead.
    game.run(3);
    const int hp = *near_end.get_hp();
    const std::optional<Ray> empty = e->getobjects(Vec3(0, 5, 4), Vec3(9, 4, 4));
    ASSERT_TRUE(empty);
    ASSERT_TRUE(empty->objects.empty());
    // One node from the new last point (9, 5, 4). The older dummy at (9, 6, 1) is 3.16 away and
    // keeps its hp.
    ObjectRef by_end = dummy({9, 5, 5});
    e->lightning2(empty);
    EXPECT_EQ(by_end.get_hp(), 100 - 15);
    EXPECT_EQ(near_end.get_hp(), hp) << "too far from the end";
}

TEST_F(ElectricBeamTest, TheBoltClearsWaterProtectedOrNot) {
    // A trench of water in the ground, its far end protected.
    for (int x = 1; x <= 6; ++x) set({double(x), 0, 0}, "default:water_source");
    game.protection().register_protection([](Vec3 pos, const std::string&) -> std::optional<bool> {
        // Covers the nodes at x 5 and 6. For the rest it gives no opinion, which leaves them
        // unprotected.
        return pos.x >= 4.5 ? std::optional<bool>(true) : std::nullopt;
    });
    // Level again: the aim at y -1 is raised to 0. The start lies in the ground, but the walk
    // begins one step on, so it does not stop the ray.
    const std::optional<Ray> ray = e->getobjects(Vec3(0, 0, 0), Vec3(6, -1, 0));
    ASSERT_TRUE(ray);
    ASSERT_EQ(ray->points.size(), 6u) << "water is buildable-to";
    e->lightning2(ray);
    for (int x = 1; x <= 6; ++x) EXPECT_EQ(node({double(x), 0, 0}), kLightning) << x;
    game.run(0.5);
    // Holds for the protected nodes 5 and 6 as well as for the open ones.
    for (int x = 1; x <= 6; ++x) EXPECT_NE(node({double(x), 0, 0}), "default:water_source") << x;
    EXPECT_EQ(node({1, 0, 0}), "air") << "the bolt's node went, the water with it";
}

TEST_F(ElectricBeamTest, WithoutTheBlastLibraryTheWallStays) {
    set({5, 5, 0}, "default:stone");
    e->lightning2(e->getobjects(Vec3(0, 5, 0), Vec3(10, 4, 0)));
    EXPECT_EQ(node({5, 5, 0}), "default:stone");
    // The ray did end at a wall here, so the silence is due to the missing library alone.
    EXPECT_EQ(sounds(kBlastSound), 0u);
}

class ElectricBlastBeamTest : public ElectricTest {
protected:
    // Switches on the library that the plain fixture leaves out; the tests above depend on it
    // being absent.
    bool with_blast() const override { return true; }
};

TEST_F(ElectricBlastBeamTest, ABoltStoppedByAWallBlastsIt) {
    set({5, 5, 0}, "default:stone");
    // Two nodes past the wall, where the bolt itself cannot reach, so any damage must come from
    // the blast.
    ObjectRef behind = dummy({7, 5, 0});
    e->lightning2(e->getobjects(Vec3(0, 5, 0), Vec3(10, 4, 0)));
    EXPECT_EQ(sounds(kBlastSound), 1u);
    for (const engine::Effect& fx : game.effects().journal())
        if (fx.kind == "sound" && fx.name == kBlastSound) {
            // The blast sits on the node that stopped the ray, not on its last free point (4, 5,
            // 0).
            EXPECT_EQ(fx.pos, Vec3(5, 5, 0));
        }
    EXPECT_LT(behind.get_hp().value_or(100), 100) << "hurt within twice the radius, behind the wall too";

    // A bolt that ends in the open does not blast.
    e->lightning2(e->getobjects(Vec3(0, 5, 8), Vec3(10, 4, 8)));
    // The journal keeps the first blast, so an unchanged 1 means that this bolt added none.
    EXPECT_EQ(sounds(kBlastSound), 1u);
}

}  // namespace
}  // namespace orvik_electric::test
