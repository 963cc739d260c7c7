#pragma once
// The generator's noise and terrain shape, kept apart from the chunk pipeline in mapgen.cpp.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/mapgen.hpp"

namespace noise::module {
class Perlin;
}

namespace engine::mapgen_detail {

inline uint64_t mix64(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}
uint64_t hash_column(uint64_t seed, uint64_t salt, int x, int z);
// hash_column in two steps, for loops over many columns with one seed and salt.
inline uint64_t column_base(uint64_t seed, uint64_t salt) { return mix64(seed ^ mix64(salt)); }
inline uint64_t hash_column_from(uint64_t base, int x, int z) {
    return mix64(mix64(base ^ uint64_t(uint32_t(x))) ^ (uint64_t(uint32_t(z)) << 32));
}
uint64_t hash_pos(uint64_t seed, uint64_t salt, IVec3 p);
// 53 bits of a hash as a real in [0, 1).
inline double unit_real(uint64_t h) { return double(h >> 11) * (1.0 / 9007199254740992.0); }
inline int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Whether the parameters make a usable noise; the reason otherwise.
bool valid_noise(const NoiseParams& np, std::string* why);

// 2D Perlin noise over (x, z), seeded from the world seed, a salt and the parameters' own seed.
class Noise2D {
public:
    Noise2D(const NoiseParams& np, uint64_t world_seed, uint64_t salt);
    ~Noise2D();
    Noise2D(const Noise2D&) = delete;
    Noise2D& operator=(const Noise2D&) = delete;
    double at(double x, double z) const;

private:
    NoiseParams np_;
    double y_;  // the plane through the 3D noise, off its lattice
    std::unique_ptr<noise::module::Perlin> perlin_;
};

// One column of the terrain generator before biomes are chosen.
struct Shape {
    int ground = 0;      // height of the top node
    bool river = false;  // a river's bed: water above it is river water
    double heat = 50, humidity = 50;
};

// The terrain's noises are sampled on a grid of kGrid nodes aligned to the world and blended in
// between, so any column gives the same shape whichever chunk asks.
class Terrain {
public:
    static constexpr int kGrid = 4;
    explicit Terrain(uint64_t seed);
    ~Terrain();

    Shape column(int x, int z) const;
    // Columns x0..x0+w-1, z0..z0+d-1 (x innermost) into out.
    void columns(int x0, int z0, int w, int d, std::vector<Shape>& out) const;

private:
    struct Sample {
        double terrain, hills, heat, humidity, river;
    };
    Sample sample(int gx, int gz) const;
    static Shape shape(const Sample& a00, const Sample& a10, const Sample& a01, const Sample& a11, double fx,
                       double fz);
    std::unique_ptr<Noise2D> terrain_, hills_, heat_, humidity_, river_;
};

// The biomes used when no package registered any, and their trees and plants (alias names).
std::vector<BiomeDef> builtin_biomes();
std::vector<DecorationDef> builtin_decorations();

}  // namespace engine::mapgen_detail
