// The bots' senses: distance, line of sight, field of view, the point in front, directions and
// position rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string_view>
#include <vector>

#include "mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

using engine::Node;

// Checks the bots' geometric senses call by call and pins down what each answers when one end is
// absent. Ends are given as a plain position, a bot, an object or std::nullopt, and the calls
// differ in which of these they accept. The world comes from OrvikTest, and lay_ground takes away
// the walls of the case before, so the sight cases do not depend on each other. Computed vectors
// go through expect_near, while rounded positions are compared exactly.
constexpr double kPi = std::numbers::pi;

void expect_near(Vec3 got, Vec3 want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-9) << what;
    EXPECT_NEAR(got.y, want.y, 1e-9) << what;
    EXPECT_NEAR(got.z, want.z, 1e-9) << what;
}

class SensesTest : public OrvikTest {};

TEST_F(SensesTest, DistanceAndDirectionTakeBotsPositionsAndObjects) {
    ObjectRef obj = add("orvik:bot", {0, 1.5, 0});
    Bot& b = bot(obj);
    ObjectRef other = add("orvik:bot", {3, 1.5, 4});
    // Distance: only a position counts as the second point.
    EXPECT_DOUBLE_EQ(o->distance(Vec3{0, 0, 0}, Vec3{3, 0, 4}), 5);
    EXPECT_DOUBLE_EQ(o->distance(b, Vec3{3, 1.5, 4}), 5);
    // The other bot stands exactly 5 away, but it is passed as an object, so the answer is 99: the
    // value for a pair that cannot be measured, not a length.
    EXPECT_DOUBLE_EQ(o->distance(b, other), 99);
    EXPECT_DOUBLE_EQ(o->distance(b, std::nullopt), 99);
    EXPECT_DOUBLE_EQ(o->distance(std::nullopt, Vec3{1, 1, 1}), 99);

    // Direction: differences over the rounded distance.
    expect_near(o->get_dir(Vec3{0, 0, 0}, Vec3{3, 0, 4}), {0.6, 0, 0.8}, "3-4-5");
    // The length is about 0.28 and rounds to 0; the result is then a zero vector instead of a
    // division by 0.
    expect_near(o->get_dir(Vec3{0, 0, 0}, Vec3{0.2, 0, 0.2}), {0, 0, 0}, "rounds to 0");
    // 1.2 rounds to 1 and 1.2 / 1 stays 1.2, so callers cannot count on a length of 1.
    expect_near(o->get_dir(Vec3{0, 0, 0}, Vec3{1.2, 0, 0}), {1.2, 0, 0}, "not a unit vector");
    expect_near(o->get_dir(b, other), {0.6, 0, 0.8}, "bot to object");
    expect_near(o->get_dir(std::nullopt, Vec3{3, 0, 4}), {0, 0, 0}, "no first point");

    // A gone bot has no position.
    other.remove();
    EXPECT_DOUBLE_EQ(o->distance(bot(obj), Vec3{0, 1.5, 0}), 0);
    expect_near(o->get_dir(b, other), {0, 0, 0}, "gone target");
}

TEST_F(SensesTest, LineOfSightAimsAboveTheTarget) {
    const Vec3 from{0, 1.5, 0}, target{10, 1.5, 0};
    struct Case {
        const char* what;
        std::vector<Vec3> walls;
        Vec3 target;
        std::optional<bool> seen;
    } cases[] = {
        {"open field", {}, target, true},
        {"a wall on the raised line", {{5, 2, 0}, {5, 3, 0}}, target, false},
        {"a low wall at the target's feet", {{9, 1, 0}}, target, true},
        {"a target nearer than 1 is never hidden", {{0, 2, 0}, {0, 3, 0}, {1, 2, 0}}, {0.5, 1.5, 0}, true},
        {"water on the line does not hide", {{5, 2, 0}, {5, 3, 0}}, target, true},
    };
    for (const Case& c : cases) {
        lay_ground();
        // The wall's material hangs on the first word of the case's name: renaming the water case
        // would build it of stone and turn its expected result around.
        const char* wall = std::string_view(c.what).starts_with("water") ? "default:water_source" : "default:stone";
        for (Vec3 w : c.walls) ASSERT_TRUE(game.map().set_node(w, Node{wall}));
        EXPECT_EQ(o->visiable(from, c.target), c.seen) << c.what;
    }
    // Nothing to look at, or nobody looking.
    EXPECT_EQ(o->visiable(from, std::nullopt), std::nullopt);
    EXPECT_EQ(o->visiable(std::nullopt, target), std::nullopt);
    // A bot and a player as the two ends.
    lay_ground();
    Bot& b = bot(add("orvik:bot", from));
    engine::Player& p = player();
    p.set_pos(target);
    EXPECT_EQ(o->visiable(b, p.object()), true);
    ASSERT_TRUE(game.map().set_node({5, 2, 0}, Node{"default:stone"}));
    EXPECT_EQ(o->visiable(b, p.object()), false);
}

TEST_F(SensesTest, PointInFrontAndFieldOfView) {
    ObjectRef obj = add("orvik:bot", {0, 5, 0});
    Bot& b = bot(obj);
    obj.set_yaw(0);
    // Forward is (-sin yaw, cos yaw) in x and z: yaw 0 looks along +z, yaw pi/2 along -x.
    expect_near(*o->pointat(b, 2), {0, 5, 2}, "yaw 0");
    expect_near(*o->pointat(b), {0, 5, 1}, "default distance 1");
    obj.set_yaw(kPi / 2);
    expect_near(*o->pointat(b, 2), {-2, 5, 0}, "yaw pi/2");

    obj.set_yaw(0);
    struct Case {
        Vec3 target;
        bool in_view;
    } cases[] = {
        {{0, 5, 3}, true}, {{2, 9, 1}, true}, {{0, 5, -3}, false}, {{3, 5, 0}, false} /* exactly beside */,
    };
    // Being ahead is what counts: (2, 9, 1) is 2 aside and 4 up but still 1 ahead, while (3, 5, 0)
    // is 0 ahead and falls outside.
    for (const Case& c : cases) EXPECT_EQ(o->viewfield(b, c.target), c.in_view) << engine::to_string(c.target);
    EXPECT_FALSE(o->viewfield(b, std::nullopt));
    // As inside the bot's own callback: the entity outlives its removal until the callback returns.
    engine::Objects::CallbackScope in_callback(game.objects());
    obj.remove();
    EXPECT_FALSE(o->viewfield(b, Vec3{0, 5, 3}));
    EXPECT_EQ(o->pointat(b), std::nullopt);
}

TEST_F(SensesTest, RoundingChangesThePositionItselfAndComparingNeedsBoth) {
    // Halves go up, not away from zero: 1.5 becomes 2 but -1.5 becomes -1, where std::round would
    // give -2.
    Vec3 p{1.5, -1.5, 2.49};
    Vec3& r = Orvik::roundpos(p);
    EXPECT_EQ(&r, &p);
    EXPECT_EQ(p, (Vec3{2, -1, 2}));

    EXPECT_TRUE(Orvik::samepos(Vec3{1, 2, 3}, Vec3{1, 2, 3.0}));
    // There is no tolerance: a difference of 0.01 already makes two places.
    EXPECT_FALSE(Orvik::samepos(Vec3{1, 2, 3}, Vec3{1, 2, 3.01}));
    EXPECT_FALSE(Orvik::samepos(std::nullopt, Vec3{1, 2, 3}));
    EXPECT_FALSE(Orvik::samepos(Vec3{1, 2, 3}, std::nullopt));
}

}  // namespace
}  // namespace orvik::test
