#include "engine/vec.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace engine {
namespace {

TEST(Vec, NodeRoundingIsFloorOfHalfUp) {
    struct Case {
        double in, out;
    } cases[] = {{-2.5, -2}, {2.5, 3}, {-0.4, 0}, {-0.6, -1}, {0.49, 0}, {7, 7}};
    for (auto c : cases) EXPECT_EQ(round_coord(c.in), c.out) << c.in;
    EXPECT_EQ(to_node({-2.5, 0.5, 1.49}), (IVec3{-2, 1, 1}));
    // A saved position may hold any number: far beyond the map it is a node far beyond the map.
    EXPECT_EQ(to_node({1.3e51, -1e300, std::nan("")}), (IVec3{1 << 30, -(1 << 30), 1 << 30}));
}

TEST(Vec, YawFacing) {
    Vec3 d = yaw_to_dir(0);
    EXPECT_DOUBLE_EQ(d.z, 1);
    EXPECT_NEAR(dir_to_yaw(yaw_to_dir(1.2)), 1.2, 1e-12);
}

}  // namespace
}  // namespace engine
