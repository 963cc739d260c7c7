/*
 * Converts between direction vectors and the small integers that store a node's facing, using the
 * largest component of the vector. On a tie between x and z, z wins, and y has to be strictly
 * largest to count.
 */
#include "engine/facedir.hpp"

#include <cmath>

namespace engine {

namespace {

// The six directions facedir values point to, and which one each value uses.
constexpr Vec3 kFacedirDirs[6] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
// Row is value / 4, column is value % 4. Value 13 is row 3, column 1, which gives entry 4,
// straight down.
constexpr int kFacedirToDir[24] = {
    0, 1, 2, 3,  // upright
    4, 1, 5, 3,  // top +z
    5, 1, 4, 3,  // top -z
    0, 4, 2, 5,  // top +x
    0, 5, 2, 4,  // top -x
    0, 3, 2, 1,  // upside down
};

// The last two entries repeat the first two, so any index masked with 7 is in range.
constexpr Vec3 kWallmountedDirs[8] = {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0},
                                      {0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}};

}  // namespace

int dir_to_facedir(const Vec3& dir, bool is6d) {
    double ax = std::abs(dir.x), ay = std::abs(dir.y), az = std::abs(dir.z);
    if (is6d && ay > ax && ay > az) {
        if (dir.y < 0) {
            if (ax > az) return dir.x < 0 ? 19 : 13;
            return dir.z < 0 ? 10 : 4;
        }
        if (ax > az) return dir.x < 0 ? 15 : 17;
        return dir.z < 0 ? 6 : 8;
    }
    if (ax > az) return dir.x < 0 ? 3 : 1;
    return dir.z < 0 ? 2 : 0;
}

Vec3 facedir_to_dir(int facedir) {
    // Higher bits are ignored: 36 reads as 4. Values 24 to 31 have no table entry and fall back to
    // +z.
    int v = facedir & 31;
    if (v >= 24) return kFacedirDirs[0];
    return kFacedirDirs[kFacedirToDir[v]];
}

int dir_to_wallmounted(const Vec3& dir) {
    double ax = std::abs(dir.x), ay = std::abs(dir.y), az = std::abs(dir.z);
    if (ay > ax && ay > az) return dir.y < 0 ? 1 : 0;
    if (ax > az) return dir.x < 0 ? 3 : 2;
    return dir.z < 0 ? 5 : 4;
}

Vec3 wallmounted_to_dir(int wallmounted) { return kWallmountedDirs[wallmounted & 7]; }

}  // namespace engine
