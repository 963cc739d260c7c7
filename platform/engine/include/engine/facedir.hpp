#pragma once
// Node orientations held in param2.
//
// facedir (0..23) = axis * 4 + quarter turn. Axis 0 stands upright (top +y), 1 has its top
// towards +z, 2 towards -z, 3 towards +x, 4 towards -x, 5 is upside down. Upright values face
// 0 +z, 1 +x, 2 -z, 3 -x. facedir_to_dir gives the direction the node's back points to.
//
// wallmounted (0..7) names the side the node hangs on: 0 ceiling (+y), 1 floor (-y), 2 +x,
// 3 -x, 4 +z, 5 -z; 6 is the ceiling and 7 the floor turned a quarter. wallmounted_to_dir points
// from the node to what holds it.
#include "engine/vec.hpp"

namespace engine {

// Horizontal by default (y ignored; ties between x and z go to z). With is6d a direction that is
// mostly vertical gives a lying value (4..19): from above (y < 0) 4, 10, 13 or 19, from below
// 6, 8, 15 or 17, by the larger horizontal part.
int dir_to_facedir(const Vec3& dir, bool is6d = false);
// Values outside 0..23 use their low five bits; 24..31 give +z.
Vec3 facedir_to_dir(int facedir);
// y when its part is strictly the largest, else x when larger than z, else z.
int dir_to_wallmounted(const Vec3& dir);
// Values outside 0..7 use their low three bits.
Vec3 wallmounted_to_dir(int wallmounted);

}  // namespace engine
