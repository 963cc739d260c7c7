/*
 * Turns a world seed into the shape and climate of terrain columns, and builds the default biomes
 * and decorations. Five noise fields are sampled at the corners of a coarse grid, blended for each
 * column, and only then turned into ground height, river flag, heat and humidity. Single columns
 * and whole rectangles go through the same shaping step, so they agree on every column. Each noise
 * field gets its own generator seed from the world seed, a salt and the seed in its parameters.
 */
#include "mapgen_terrain.hpp"

#include <libnoise/noise.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/map.hpp"

namespace engine::mapgen_detail {

uint64_t hash_column(uint64_t seed, uint64_t salt, int x, int z) {
    return hash_column_from(column_base(seed, salt), x, z);
}

uint64_t hash_pos(uint64_t seed, uint64_t salt, IVec3 p) {
    // The cast through uint32_t stops a negative y from sign-extending: y = -1 changes only the
    // low 32 bits of the column hash.
    return mix64(hash_column(seed, salt, p.x, p.z) ^ uint64_t(uint32_t(p.y)));
}

// Stops at the first failed check and writes its text to why, which may be null and is left alone
// on success.
bool valid_noise(const NoiseParams& np, std::string* why) {
    auto fail = [&](const char* text) {
        if (why) *why = text;
        return false;
    };
    // NaN compares false with everything, so the <= 0 test alone would let it through.
    if (!std::isfinite(np.spread) || np.spread <= 0) return fail("noise spread must be a number above 0");
    if (np.octaves < 1 || np.octaves > 16) return fail("noise octaves must be 1 to 16");
    if (!std::isfinite(np.offset) || !std::isfinite(np.scale) || !std::isfinite(np.persistence) ||
        !std::isfinite(np.lacunarity))
        return fail("noise offset, scale, persistence and lacunarity must be numbers");
    return true;
}

Noise2D::Noise2D(const NoiseParams& np, uint64_t world_seed, uint64_t salt)
    : np_(np), perlin_(std::make_unique<noise::module::Perlin>()) {
    uint64_t h = mix64(world_seed ^ mix64(salt) ^ (uint64_t(uint32_t(np.seed)) << 17));
    // Keeping 31 bits makes the value fit a non-negative int.
    perlin_->SetSeed(int(h & 0x7FFFFFFF));
    // The first octave's lattice cells are spread nodes wide. Only the octave count is clamped
    // here, so a spread of 0 has to be rejected beforehand, as valid_noise does.
    perlin_->SetFrequency(1.0 / np.spread);
    perlin_->SetOctaveCount(std::clamp(np.octaves, 1, 16));
    perlin_->SetPersistence(np.persistence);
    perlin_->SetLacunarity(np.lacunarity);
    perlin_->SetNoiseQuality(noise::QUALITY_STD);
    // Gradient noise is 0 on its lattice; keep the sampling plane between lattice planes.
    y_ = 0.37 * np.spread;
}

Noise2D::~Noise2D() = default;

// A flat slice at fixed y_ through 3D noise. Perlin values can go somewhat beyond -1 to 1, so
// offset plus or minus scale is not a hard bound.
double Noise2D::at(double x, double z) const { return np_.offset + np_.scale * perlin_->GetValue(x, y_, z); }

namespace {

// Half widths of a river's channel and valley, in river-noise units.
constexpr double kChannelWidth = 0.012, kValleyWidth = 0.05;
constexpr int kRiverBed = Mapgen::kWaterLevel - 3;

NoiseParams params(double spread, int octaves, double persistence) {
    NoiseParams np;
    np.spread = spread;
    np.octaves = octaves;
    np.persistence = persistence;
    return np;
}

}  // namespace

// Heat and humidity use equal parameters, so only their salts make them differ. Changing a salt or
// a parameter changes the terrain of existing seeds.
Terrain::Terrain(uint64_t seed)
    : terrain_(std::make_unique<Noise2D>(params(250, 5, 0.5), seed, 1)),
      hills_(std::make_unique<Noise2D>(params(600, 2, 0.5), seed, 2)),
      heat_(std::make_unique<Noise2D>(params(700, 3, 0.5), seed, 3)),
      humidity_(std::make_unique<Noise2D>(params(700, 3, 0.5), seed, 4)),
      river_(std::make_unique<Noise2D>(params(500, 2, 0.4), seed, 5)) {}

Terrain::~Terrain() = default;

Terrain::Sample Terrain::sample(int gx, int gz) const {
    double x = double(gx) * kGrid, z = double(gz) * kGrid;
    return {terrain_->at(x, z), hills_->at(x, z), heat_->at(x, z), humidity_->at(x, z), river_->at(x, z)};
}

// Blends the noise of four corners bilinearly, with fx and fz as the position inside the cell. For
// fx = 0.25, fz = 0.5 the weights are 0.375, 0.125, 0.375 and 0.125. Shaping after the blend lets
// a narrow river channel be cut per column instead of being smeared between corner heights.
Shape Terrain::shape(const Sample& a00, const Sample& a10, const Sample& a01, const Sample& a11, double fx,
                     double fz) {
    const double w00 = (1 - fx) * (1 - fz), w10 = fx * (1 - fz), w01 = (1 - fx) * fz, w11 = fx * fz;
    auto blend = [&](double Sample::*m) { return a00.*m * w00 + a10.*m * w10 + a01.*m * w01 + a11.*m * w11; };
    const double t = blend(&Sample::terrain), hl = blend(&Sample::hills), river = blend(&Sample::river);
    // Squared below, this sets the relief: hill noise 0 gives 0.45 and a factor of 14 + 40 *
    // 0.2025 = 22.1; the limits are 14 and 54.
    const double hill = std::clamp(0.45 + 0.6 * hl, 0.0, 1.0);
    double h = Mapgen::kWaterLevel + 4 + t * (14 + 40 * hill * hill);
    Shape s;
    // Through land a river runs in a channel at its bed, between banks that rise to the land
    // around over the valley's width; the sea needs none.
    const double r = std::fabs(river);
    // Rivers follow the lines where the river noise crosses zero.
    const bool valley = h >= Mapgen::kWaterLevel && r < kValleyWidth;
    if (valley) {
        if (r < kChannelWidth) {
            double f = r / kChannelWidth;
            // A parabola from the bed at the centre line to water level at the channel's edge;
            // halfway out it is 2.25 below water level.
            h = kRiverBed + (Mapgen::kWaterLevel - kRiverBed) * f * f;
        } else {
            double f = (r - kChannelWidth) / (kValleyWidth - kChannelWidth);
            // Smoothstep from water level to the untouched land height, so neither edge of the
            // valley has a jump. At r = 0.031, f is 0.5 and the ground keeps half its height above
            // water.
            h = Mapgen::kWaterLevel + (h - Mapgen::kWaterLevel) * f * f * (3 - 2 * f);
        }
    }
    // Must come before the cast, since converting an out-of-range double to int is undefined.
    h = std::clamp(h, double(-Map::kLimit), double(Map::kLimit));
    // Rounds to nearest with halves going up, below zero too: -2.5 becomes -2.
    s.ground = int(std::floor(h + 0.5));
    // The outer rim of the channel, from f of about 0.92, rounds up to water level and so does not
    // count as river.
    s.river = valley && s.ground < Mapgen::kWaterLevel;
    // Heat falls with height, so mountain tops get snow whatever the climate below.
    s.heat = 50 + 75 * blend(&Sample::heat) - std::max(0, s.ground - (Mapgen::kWaterLevel + 20)) * 1.2;
    // Centred on 50 like heat, but with no height term.
    s.humidity = 50 + 75 * blend(&Sample::humidity);
    return s;
}

// The fractions must stay in 0 to 1 for negative coordinates too, which relies on floor_div
// rounding down.
Shape Terrain::column(int x, int z) const {
    int gx = floor_div(x, kGrid), gz = floor_div(z, kGrid);
    double fx = double(x - gx * kGrid) / kGrid, fz = double(z - gz * kGrid) / kGrid;
    return shape(sample(gx, gz), sample(gx + 1, gz), sample(gx, gz + 1), sample(gx + 1, gz + 1), fx, fz);
}

// Fills out row by row, x fastest, with what column() would give. Corners are sampled once and
// shared between neighbouring columns, which saves most of the noise calls on large areas.
void Terrain::columns(int x0, int z0, int w, int d, std::vector<Shape>& out) const {
    out.resize(size_t(w) * size_t(d));
    if (w <= 0 || d <= 0) return;
    const int gx0 = floor_div(x0, kGrid), gz0 = floor_div(z0, kGrid);
    // The extra 1 adds the far corners of the last cell, which at(gx + 1, gz + 1) reads.
    const int gx1 = floor_div(x0 + w - 1, kGrid) + 1, gz1 = floor_div(z0 + d - 1, kGrid) + 1;
    const int gw = gx1 - gx0 + 1;
    std::vector<Sample> grid(size_t(gw) * size_t(gz1 - gz0 + 1));
    for (int gz = gz0; gz <= gz1; ++gz)
        for (int gx = gx0; gx <= gx1; ++gx) grid[size_t(gz - gz0) * gw + (gx - gx0)] = sample(gx, gz);
    auto at = [&](int gx, int gz) -> const Sample& { return grid[size_t(gz - gz0) * gw + (gx - gx0)]; };
    for (int z = z0; z < z0 + d; ++z) {
        int gz = floor_div(z, kGrid);
        double fz = double(z - gz * kGrid) / kGrid;
        for (int x = x0; x < x0 + w; ++x) {
            int gx = floor_div(x, kGrid);
            double fx = double(x - gx * kGrid) / kGrid;
            out[size_t(z - z0) * w + (x - x0)] =
                shape(at(gx, gz), at(gx + 1, gz), at(gx, gz + 1), at(gx + 1, gz + 1), fx, fz);
        }
    }
}

// ---- built-in content ------------------------------------------------------------------------

namespace {

constexpr int kShoreTop = Mapgen::kWaterLevel + 1;  // highest ground of a beach

// Starts one node above the beaches, so land biomes never overlap the sand biomes in height.
BiomeDef land(std::string name, double heat, double humidity) {
    BiomeDef b;
    b.name = std::move(name);
    b.y_min = kShoreTop + 1;
    b.heat_point = heat;
    b.humidity_point = humidity;
    return b;
}

// Leaves in a disc of radius r around the trunk; the outer ring only sometimes.
void leaf_layer(Schematic& s, int y, double r, const std::string& leaves) {
    const int cx = s.size.x / 2, cz = s.size.z / 2;
    for (int z = 0; z < s.size.z; ++z)
        for (int x = 0; x < s.size.x; ++x) {
            double d2 = double((x - cx) * (x - cx) + (z - cz) * (z - cz));
            if (d2 > r * r) continue;
            // Keeps the trunk and anything else already placed.
            if (s.name_at(x, y, z) != "air") continue;
            // For r = 2.3 the full-value leaves end at d2 = 1.69, so just the centre and its four
            // direct neighbours get 255; the rest, up to 5.29, get 170.
            s.set(x, y, z, leaves, d2 > (r - 1) * (r - 1) ? 170 : 255);
        }
}

Schematic tree(IVec3 size, int trunk_height, const std::string& trunk, const std::string& leaves,
               const std::vector<std::pair<int, double>>& layers) {
    Schematic s = *Schematic::make(size);
    // The trunk goes in before the leaves because leaf_layer fills only air. Layers above
    // trunk_height get a leaf at the centre instead.
    for (int y = 0; y < trunk_height; ++y) s.set(size.x / 2, y, size.z / 2, trunk, 255, 0, true);
    for (auto [y, r] : layers) leaf_layer(s, y, r, leaves);
    return s;
}

DecorationDef tree_deco(Schematic s, std::string place_on, std::string biome, double fill) {
    DecorationDef d;
    d.deco_type = "schematic";
    d.place_on = {std::move(place_on)};
    d.biomes = {std::move(biome)};
    d.fill_ratio = fill;
    d.schematic_data = std::move(s);
    d.rotation = "random";
    d.flags = "place_center_x,place_center_z";
    return d;
}

}  // namespace

// Heat and humidity points are on the scale of Terrain::shape, where heat noise of -0.8 on low
// ground gives -10, the glacier's point.
std::vector<BiomeDef> builtin_biomes() {
    std::vector<BiomeDef> out;
    BiomeDef grass = land("grassland", 50, 50);
    grass.node_top = "mapgen_dirt_with_grass";
    grass.node_filler = "mapgen_dirt";
    out.push_back(grass);

    BiomeDef dry = land("dry_grassland", 70, 30);
    dry.node_top = "mapgen_dirt_with_grass";
    dry.node_filler = "mapgen_dirt";
    dry.depth_filler = 2;
    out.push_back(dry);

    BiomeDef rain = land("rainforest", 80, 85);
    rain.node_top = "mapgen_dirt_with_grass";
    rain.node_filler = "mapgen_dirt";
    out.push_back(rain);

    BiomeDef desert = land("desert", 88, 12);
    desert.node_top = "mapgen_desert_sand";
    desert.depth_top = 2;
    desert.node_filler = "mapgen_sandstone";
    desert.depth_filler = 2;
    desert.node_stone = "mapgen_desert_stone";
    out.push_back(desert);

    BiomeDef snow = land("snow", 15, 50);
    snow.node_dust = "mapgen_snow";
    snow.node_top = "mapgen_dirt_with_snow";
    snow.node_filler = "mapgen_dirt";
    snow.depth_filler = 2;
    snow.node_water_top = "mapgen_ice";
    snow.depth_water_top = 1;
    out.push_back(snow);

    BiomeDef glacier = land("glacier", -10, 50);
    glacier.node_top = "mapgen_snowblock";
    glacier.node_filler = "mapgen_snowblock";
    glacier.depth_filler = 2;
    glacier.node_water_top = "mapgen_ice";
    glacier.depth_water_top = 2;
    out.push_back(glacier);

    // Not built with land(), as it must reach down from the beach top rather than start above it.
    BiomeDef sand;
    sand.name = "sand";
    sand.y_max = kShoreTop;
    sand.node_top = "mapgen_sand";
    sand.node_filler = "mapgen_sand";
    sand.depth_filler = 2;
    out.push_back(sand);

    // Copies the finished sand biome, so later changes to sand carry over unless overridden here.
    BiomeDef cold = sand;
    cold.name = "cold_sand";
    cold.heat_point = 5;
    cold.node_water_top = "mapgen_ice";
    cold.depth_water_top = 1;
    out.push_back(cold);
    return out;
}

std::vector<DecorationDef> builtin_decorations() {
    std::vector<DecorationDef> out;
    Schematic apple = tree({5, 7, 5}, 5, "mapgen_tree", "mapgen_leaves", {{3, 2.3}, {4, 2.3}, {5, 1.5}, {6, 1.0}});
    // Replaces the four leaves touching the trunk in the lowest leaf layer, so this has to follow
    // tree().
    for (auto [x, z] : {std::pair{1, 2}, {3, 2}, {2, 1}, {2, 3}}) apple.set(x, 3, z, "mapgen_apple", 40);
    out.push_back(tree_deco(apple, "mapgen_dirt_with_grass", "grassland", 0.012));
    // tree_deco takes its schematic by value, so one tree serves both biomes, here twelve times
    // sparser.
    out.push_back(tree_deco(apple, "mapgen_dirt_with_grass", "dry_grassland", 0.001));

    // Leaf layers must stay below the schematic's height: the top one is 14 of 15. The trunk ends
    // at 11, leaving three layers of leaves alone.
    Schematic jungle = tree({7, 15, 7}, 12, "mapgen_jungletree", "mapgen_jungleleaves",
                            {{9, 3.2}, {10, 3.2}, {11, 2.6}, {12, 2.2}, {13, 1.5}, {14, 1.0}});
    out.push_back(tree_deco(jungle, "mapgen_dirt_with_grass", "rainforest", 0.035));

    Schematic pine = tree({5, 12, 5}, 10, "mapgen_pine_tree", "mapgen_pine_needles",
                          {{3, 2.3}, {4, 1.5}, {5, 2.0}, {6, 1.5}, {7, 1.5}, {8, 1.0}, {9, 1.0}, {10, 1.0}, {11, 1.0}});
    out.push_back(tree_deco(pine, "mapgen_dirt_with_snow", "snow", 0.02));

    // A plain node decoration, so it names its node in decoration and skips tree_deco.
    DecorationDef grass;
    grass.place_on = {"mapgen_dirt_with_grass"};
    grass.biomes = {"rainforest"};
    grass.fill_ratio = 0.12;
    grass.decoration = {"mapgen_junglegrass"};
    grass.height_max = 1;
    out.push_back(grass);
    return out;
}

}  // namespace engine::mapgen_detail
