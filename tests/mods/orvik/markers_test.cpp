/*
 * Checks when showpath places marker entities and how long they last, by counting entities by name
 * around a fixed point. One test switches the status display and passes kinds inside and outside 1
 * to 3; the other steps the game until a marker is gone, at two step lengths.
 */
#include <gtest/gtest.h>

#include "tests/mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

class MarkersTest : public OrvikTest {
protected:
    int markers(const std::string& name) {
        int n = 0;
        for (ObjectRef obj : game.objects().get_objects_inside_radius({0, 5, 0}, 40))
            if (obj.entity() && obj.entity()->name() == name) ++n;
        return n;
    }
    const std::vector<Vec3> cells{{0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
};

TEST_F(MarkersTest, OnlyWithTheStatusDisplayAndAKnownKind) {
    o->status = false;
    o->showpath(cells, 1);
    o->showpath(Vec3{0, 2, 0}, 3);
    EXPECT_EQ(markers("orvik:path1") + markers("orvik:path3"), 0);

    o->status = true;
    o->showpath(cells, 4);
    o->showpath(Vec3{0, 2, 0}, 0);
    o->showpath(std::nullopt, 2);
    EXPECT_EQ(markers("orvik:path1") + markers("orvik:path2") + markers("orvik:path3"), 0);

    o->showpath(cells, 2);
    o->showpath(Vec3{0, 2, 0}, 3);
    EXPECT_EQ(markers("orvik:path2"), 3);
    EXPECT_EQ(markers("orvik:path3"), 1);
}

// A marker's life grows by one step's time for each 0.1 s gathered: about 4 s with 0.09 s
// steps, about 2 s with 0.2 s steps.
TEST_F(MarkersTest, LifetimeCountsOneStepPerTenthOfASecond) {
    o->status = true;
    for (const auto& [step, gone_after] : {std::pair{0.09, 4.0}, std::pair{0.2, 2.2}}) {
        o->showpath(Vec3{0, 2, 0}, 1);
        double t = 0;
        // The 10 s bound ends the loop if the marker stays. At 0.09 s it takes two steps to gather
        // 0.1 s, yet they add just 0.09 s of life, hence about twice the time of the 0.2 s run.
        while (markers("orvik:path1") > 0 && t < 10) {
            game.step(step);
            t += step;
        }
        EXPECT_NEAR(t, gone_after, 0.25) << "step " << step;
    }
}

}  // namespace
}  // namespace orvik::test
