#pragma once
// Map generation: the engine's own generator, called by the map for every chunk it makes (80^3
// nodes, Map::kChunkBlocks blocks a side), on demand around players and when something loads an
// area (Map::emerge_area).
//
// Generators, by the world's "mg_name" (the setting; the world's config keeps it once created):
// - "terrain" (the default): ground height from 2D noise, biomes by heat, humidity and height,
//   water up to kWaterLevel, rivers;
// - "flat": ground at kFlatGround: "mapgen_dirt_with_grass" on top, "mapgen_dirt" for 3 nodes,
//   "mapgen_stone" below; no water.
// An unknown name is logged once and "terrain" used.
//
// A chunk is made in this order: terrain (top, filler and stone of each column's biome, water,
// rivers), ores (registration order), then pockets of "mapgen_lava_source" below y = -128 and
// small rooms walled with "mapgen_cobble" and "mapgen_mossycobble" deep in the ground (neither in
// the flat world), decorations (registration order), biome dust, one bulk write (which updates
// light and queues liquid that can flow: resting water stays static), then the generation
// callbacks with the box and the chunk's seed.
//
// Content comes from aliases only ("mapgen_stone", "mapgen_water_source", ...), so the engine
// names no package; a node named in a registered biome, ore or decoration resolves through
// aliases too. A name that is not a registered node is left out with one log line. Without a
// stone node (no "mapgen_stone" and no biome stone) chunks stay air, logged once; the callbacks
// still run.
//
// Biomes: when none is registered the built-in set is used: "grassland", "dry_grassland",
// "rainforest", "desert", "snow", "glacier" on land, "sand" and "cold_sand" at the shore and under
// water, with the trees of the "mapgen_tree", "mapgen_jungletree" and "mapgen_pine_tree" aliases.
// A column's biome is the one nearest in (heat, humidity) among those whose y range holds the
// column's ground height; heat falls with height, so high ground is cold.
//
// Repeatable: one seed gives the same nodes for a chunk whatever else was generated before.
// Terrain and decorations are functions of the world position (a tree near a chunk's edge is
// completed by the neighbouring chunk, up to kMaxDecorationReach); ores and chunk-wide chances
// draw from a PseudoRandom seeded by the world seed and the chunk's position.
//
// Bad definitions are refused at registration with a log line; work per chunk is bounded
// (kMaxOreDrawsPerNode ore draws a node per ore, decorations of at most kMaxDecorationReach).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/schematic.hpp"
#include "engine/types.hpp"

namespace engine {

// 2D noise: offset + scale * a Perlin sum of `octaves` octaves over (x, z) / spread.
struct NoiseParams {
    double offset = 0;
    double scale = 1;
    double spread = 100;  // nodes per largest feature; > 0
    int seed = 0;         // mixed with the world seed
    int octaves = 3;      // 1..16
    double persistence = 0.6;
    double lacunarity = 2.0;
};

struct OreDef {
    // "scatter": clusters of clust_size^3 cubes, clust_num_ores ores drawn in each, one cluster
    //   per clust_scarcity nodes of the chunk's part of the y range;
    // "blob": such clusters filled as rounded lumps;
    // "sheet": a layer column_height_min..column_height_max thick around the middle of the y range
    //   wherever noise_params (default: spread 100) reaches noise_threshold.
    std::string ore_type = "scatter";
    std::string ore;
    std::vector<std::string> wherein;  // names and "group:x"; what the ore may replace
    int clust_scarcity = 8 * 8 * 8;    // >= 1
    int clust_num_ores = 8;            // >= 0, at most clust_size^3
    int clust_size = 3;                // 1..16
    int y_min = -31000, y_max = 31000;
    int ore_param2 = 0;                // 0..255
    std::optional<NoiseParams> noise_params;
    double noise_threshold = 0;
    int column_height_min = 1, column_height_max = 0;  // 0 max: as min
};

struct BiomeDef {
    std::string name;
    std::string node_dust;      // one node laid on the ground's top (snow)
    std::string node_top;       // empty: the filler
    int depth_top = 1;
    std::string node_filler;    // empty: the stone
    int depth_filler = 3;
    std::string node_stone;     // empty: "mapgen_stone"
    std::string node_water;     // empty: "mapgen_water_source"
    std::string node_water_top; // the top depth_water_top nodes of the water (ice)
    int depth_water_top = 0;
    std::string node_riverbed;  // top of a river's bed; empty: "mapgen_gravel", else the top
    int y_min = -31000, y_max = 31000;  // ground heights the biome covers
    double heat_point = 50, humidity_point = 50;
};

struct DecorationDef {
    std::string deco_type = "simple";  // "simple" or "schematic"
    std::vector<std::string> place_on; // names and "group:x" of the ground it stands on
    // Chance per ground column; noise_params, when given, gives the chance instead.
    double fill_ratio = 0.02;
    std::optional<NoiseParams> noise_params;
    std::vector<std::string> biomes;   // empty: any (and the flat generator)
    int y_min = -31000, y_max = 31000; // of the ground node
    // "simple": one of `decoration` stacked height..height_max (0: height) high, 1..16.
    std::vector<std::string> decoration;
    int height = 1, height_max = 0;
    int param2 = 0, param2_max = 0;    // a param2 drawn in param2..param2_max (0 max: param2)
    // "schematic": a file (read at registration), or schematic_data when set.
    std::string schematic;
    std::optional<Schematic> schematic_data;
    NodeReplacements replacements;
    std::string rotation = "0";        // "0", "90", "180", "270", "random"
    // "place_center_x", "place_center_y", "place_center_z", "force_placement", comma separated.
    std::string flags;
    int place_offset_y = 0;            // schematics: their bottom relative to the node above ground
};

class Mapgen {
public:
    static constexpr int kWaterLevel = 1;
    static constexpr int kFlatGround = 8;
    // Widest a decoration may reach from its column into a neighbouring chunk; larger ones are
    // cut at the chunk's edge.
    static constexpr int kMaxDecorationReach = 16;
    static constexpr int kMaxOreDrawsPerNode = 2;

    // Installs generate_chunk as the map's generator.
    explicit Mapgen(Game& game);
    ~Mapgen();
    Mapgen(const Mapgen&) = delete;
    Mapgen& operator=(const Mapgen&) = delete;

    // Each false (with a log line) for a definition that breaks the rules of its struct.
    bool register_ore(OreDef def);
    bool register_biome(BiomeDef def);  // a name registered again is refused
    bool register_decoration(DecorationDef def);
    void clear_registered_ores();
    void clear_registered_biomes();     // back to the built-in set
    void clear_registered_decorations();
    const std::vector<OreDef>& registered_ores() const { return ores_; }
    const std::vector<BiomeDef>& registered_biomes() const { return biomes_; }
    const std::vector<DecorationDef>& registered_decorations() const { return decorations_; }

    // Called after a chunk is written, in registration order; a callback that throws is logged.
    using GeneratedFn = std::function<void(Vec3 minp, Vec3 maxp, uint64_t blockseed)>;
    void register_on_generated(GeneratedFn fn) { on_generated_.push_back(std::move(fn)); }

    // The generator in use ("terrain" or "flat") and the world's seed.
    std::string name() const;
    uint64_t seed() const;

    // Fills a chunk whose blocks are loaded as air (the map calls it); the box must be one whole
    // chunk, anything else is refused with a log line.
    void generate_chunk(IVec3 chunk_minp, IVec3 chunk_maxp);

    // The height of the ground's top node at a column, before ores and decorations (positions
    // round as everywhere; not-finite ones count as 0).
    int get_ground_level(double x, double z);
    // Where a player would stand on that ground (feet on its top face); nothing under water.
    std::optional<Vec3> get_spawn_level(double x, double z);
    // The biome of a column; nothing for the flat generator or a column no biome covers.
    std::optional<std::string> get_biome_name(double x, double z);

private:
    struct State;
    void log_once(const std::string& key, const std::string& text);

    Game& game_;
    std::vector<OreDef> ores_;
    std::vector<BiomeDef> biomes_;
    std::vector<DecorationDef> decorations_;
    std::vector<GeneratedFn> on_generated_;
    uint64_t defs_revision_ = 0;  // grows with every registration change
    std::unique_ptr<State> st_;
};

}  // namespace engine
