#pragma once
// Positions and vector helpers. Node positions are whole-numbered Vec3s; every rounding of a real
// position to a node uses floor(v + 0.5) on each axis (-2.5 gives -2, 2.5 gives 3).
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

namespace engine {

struct Vec3 {
    double x = 0, y = 0, z = 0;

    constexpr Vec3() = default;
    constexpr Vec3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

    constexpr Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(double s) const { return {x / s, y / s, z / s}; }
    Vec3& operator+=(const Vec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vec3& operator-=(const Vec3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    Vec3& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
    constexpr bool operator==(const Vec3& o) const = default;
};

inline double round_coord(double v) { return std::floor(v + 0.5); }
inline Vec3 round(const Vec3& v) { return {round_coord(v.x), round_coord(v.y), round_coord(v.z)}; }
inline Vec3 floor(const Vec3& v) { return {std::floor(v.x), std::floor(v.y), std::floor(v.z)}; }
inline double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(const Vec3& v) { return std::sqrt(dot(v, v)); }
inline double distance(const Vec3& a, const Vec3& b) { return length(a - b); }
inline Vec3 normalize(const Vec3& v) {
    double l = length(v);
    return l == 0 ? Vec3{} : v / l;
}
// The direction an object with this yaw faces: (-sin Y, 0, cos Y).
inline Vec3 yaw_to_dir(double yaw) { return {-std::sin(yaw), 0, std::cos(yaw)}; }
inline double dir_to_yaw(const Vec3& d) { return std::atan2(-d.x, d.z); }
std::string to_string(const Vec3& v);  // "(x,y,z)" with %.14g numbers

// Whole-number position, used where a node address is a key (map storage, searches).
struct IVec3 {
    int32_t x = 0, y = 0, z = 0;
    constexpr bool operator==(const IVec3& o) const = default;
    constexpr auto operator<=>(const IVec3& o) const = default;
    constexpr IVec3 operator+(const IVec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr IVec3 operator-(const IVec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
};
// A coordinate beyond +-2^30 (a saved position can hold any number) is taken as 2^30 on its side,
// far outside the map, so that the cast stays defined; not a number is taken as +2^30.
inline int32_t to_node_coord(double v) {
    constexpr double kFar = 1073741824.0;
    const double r = round_coord(v);
    return static_cast<int32_t>(r >= -kFar ? (r <= kFar ? r : kFar) : (r < -kFar ? -kFar : kFar));
}
inline IVec3 to_node(const Vec3& v) { return {to_node_coord(v.x), to_node_coord(v.y), to_node_coord(v.z)}; }
inline Vec3 to_vec(const IVec3& p) { return {double(p.x), double(p.y), double(p.z)}; }

struct IVec3Hash {
    size_t operator()(const IVec3& p) const noexcept {
        uint64_t h = uint32_t(p.x) * 0x9E3779B97F4A7C15ull;
        h ^= (uint64_t(uint32_t(p.y)) + 0x7F4A7C15ull + (h << 6) + (h >> 2)) * 0xBF58476D1CE4E5B9ull;
        h ^= (uint64_t(uint32_t(p.z)) + 0x94D049BBull + (h << 6) + (h >> 2)) * 0x94D049BB133111EBull;
        return size_t(h ^ (h >> 31));
    }
};

// Axis-aligned box relative to a position (minx, miny, minz, maxx, maxy, maxz).
struct Box {
    double minx = -0.5, miny = -0.5, minz = -0.5, maxx = 0.5, maxy = 0.5, maxz = 0.5;
    constexpr bool operator==(const Box& o) const = default;
};

}  // namespace engine
