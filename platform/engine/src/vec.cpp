/*
 * Joins the three formatted coordinates inside parentheses, with commas and no spaces.
 */
#include "engine/vec.hpp"

#include "engine/value.hpp"

namespace engine {

std::string to_string(const Vec3& v) {
    return "(" + format_number(v.x) + "," + format_number(v.y) + "," + format_number(v.z) + ")";
}

}  // namespace engine
