// What the map generator builds from: the aliases it reads, the ores in stone and the trees and
// plants on the ground of each biome.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/game.hpp"
#include "engine/mapgen.hpp"
#include "engine/registry.hpp"
#include "engine/schematic.hpp"
#include "mods/default/default.hpp"

namespace default_ {

namespace {

const std::pair<const char*, const char*> kAliases[] = {
    {"mapgen_stone", "default:stone"},
    {"mapgen_water_source", "default:water_source"},
    {"mapgen_river_water_source", "default:river_water_source"},
    {"mapgen_lava_source", "default:lava_source"},
    {"mapgen_dirt", "default:dirt"},
    {"mapgen_dirt_with_grass", "default:dirt_with_grass"},
    {"mapgen_sand", "default:sand"},
    {"mapgen_gravel", "default:gravel"},
    {"mapgen_desert_stone", "default:desert_stone"},
    {"mapgen_desert_sand", "default:desert_sand"},
    {"mapgen_dirt_with_snow", "default:dirt_with_snow"},
    {"mapgen_snowblock", "default:snowblock"},
    {"mapgen_snow", "default:snow"},
    {"mapgen_ice", "default:ice"},
    {"mapgen_sandstone", "default:sandstone"},
    {"mapgen_tree", "default:tree"},
    {"mapgen_leaves", "default:leaves"},
    {"mapgen_apple", "default:apple"},
    {"mapgen_jungletree", "default:jungletree"},
    {"mapgen_jungleleaves", "default:jungleleaves"},
    {"mapgen_junglegrass", "default:junglegrass"},
    {"mapgen_pine_tree", "default:pine_tree"},
    {"mapgen_pine_needles", "default:pine_needles"},
    {"mapgen_cobble", "default:cobble"},
    {"mapgen_stair_cobble", "stairs:stair_cobble"},
    {"mapgen_mossycobble", "default:mossycobble"},
    {"mapgen_stair_desert_stone", "stairs:stair_desert_stone"},
};

// Scattered ores in stone: the richer and rarer the deeper. Scarcity is the volume of stone per
// cluster; a cluster of size^3 nodes holds `num` ores.
struct OreRow {
    const char* ore;
    int scarcity_side;  // scarcity = side^3
    int num;
    int size;
    int y_min, y_max;
};
const OreRow kOres[] = {
    // ore                          side  num size  y_min    y_max
    {"default:stone_with_coal",      8,   8,  3,  -31000,     64},
    {"default:stone_with_iron",     12,   3,  2,     -63,    -16},
    {"default:stone_with_iron",      9,  12,  3,  -31000,    -64},
    {"default:stone_with_copper",   12,   4,  3,     -63,    -16},
    {"default:stone_with_copper",    9,   5,  3,  -31000,    -64},
    {"default:stone_with_tin",      13,   4,  3,     -63,    -32},
    {"default:stone_with_tin",      10,   5,  3,  -31000,    -64},
    {"default:stone_with_gold",     15,   3,  2,    -255,    -64},
    {"default:stone_with_gold",     13,   5,  3,  -31000,   -256},
    {"default:stone_with_mese",     18,   3,  2,    -255,   -128},
    {"default:stone_with_mese",     14,   5,  3,  -31000,   -256},
    {"default:mese",                36,   3,  2,  -31000,  -1024},
    {"default:stone_with_diamond",  17,   4,  3,    -255,   -128},
    {"default:stone_with_diamond",  15,   4,  3,  -31000,   -256},
};

// Trees and bushes from the schematic files the saplings grow, their bottom layer at the level of
// the ground node, centred on the column. The engine's own biomes come with apple, jungle and pine
// trees and jungle grass already; these are the others.
struct TreeRow {
    const char* file;
    const char* place_on;
    const char* biome;
    double fill_ratio;
    const char* rotation;
};
const TreeRow kTrees[] = {
    {"aspen_tree_from_sapling.vxs", "default:dirt_with_grass", "grassland", 0.003, "0"},
    {"bush.vxs", "default:dirt_with_grass", "grassland", 0.004, "0"},
    {"acacia_tree_from_sapling.vxs", "default:dirt_with_grass", "dry_grassland", 0.003, "random"},
    {"acacia_bush.vxs", "default:dirt_with_grass", "dry_grassland", 0.003, "0"},
    {"snowy_pine_tree_from_sapling.vxs", "default:dirt_with_snow", "snow", 0.005, "random"},
};

// Single plants (a column of `height` to `height_max` nodes for the tall ones).
struct PlantRow {
    const char* plant;
    const char* place_on;
    const char* biome;  // "" any
    double fill_ratio;
    int height = 1, height_max = 0;
    int y_min = -31000, y_max = 31000;  // of the ground node
};
const PlantRow kPlants[] = {
    {"default:grass_1", "default:dirt_with_grass", "grassland", 0.02},
    {"default:grass_2", "default:dirt_with_grass", "grassland", 0.02},
    {"default:grass_3", "default:dirt_with_grass", "grassland", 0.02},
    {"default:grass_4", "default:dirt_with_grass", "grassland", 0.015},
    {"default:grass_5", "default:dirt_with_grass", "grassland", 0.01},
    {"default:dry_grass_1", "default:dirt_with_grass", "dry_grassland", 0.02},
    {"default:dry_grass_2", "default:dirt_with_grass", "dry_grassland", 0.02},
    {"default:dry_grass_3", "default:dirt_with_grass", "dry_grassland", 0.02},
    {"default:dry_grass_4", "default:dirt_with_grass", "dry_grassland", 0.015},
    {"default:dry_grass_5", "default:dirt_with_grass", "dry_grassland", 0.01},
    {"default:dry_shrub", "default:desert_sand", "desert", 0.005},
    {"default:cactus", "default:desert_sand", "desert", 0.002, 2, 4},
    // Papyrus on the beach just above the water.
    {"default:papyrus", "default:sand", "sand", 0.03, 2, 4, 1, 2},
};

}  // namespace

void register_mapgen(engine::Game& game, Default&) {
    engine::Registry& reg = game.registry();
    for (const auto& [alias, target] : kAliases) reg.register_alias(alias, target);

    engine::Mapgen& mapgen = game.mapgen();
    for (const OreRow& row : kOres) {
        engine::OreDef ore;
        ore.ore_type = "scatter";
        ore.ore = row.ore;
        ore.wherein = {"default:stone"};
        ore.clust_scarcity = row.scarcity_side * row.scarcity_side * row.scarcity_side;
        ore.clust_num_ores = row.num;
        ore.clust_size = row.size;
        ore.y_min = row.y_min;
        ore.y_max = row.y_max;
        mapgen.register_ore(std::move(ore));
    }

    for (const TreeRow& row : kTrees) {
        const engine::Schematic* s = game.schematics().load_from_package("default", std::string("schematics/") + row.file);
        if (!s) continue;  // the engine logged why
        engine::DecorationDef deco;
        deco.deco_type = "schematic";
        deco.place_on = {row.place_on};
        deco.biomes = {row.biome};
        deco.fill_ratio = row.fill_ratio;
        deco.schematic_data = *s;
        deco.rotation = row.rotation;
        deco.flags = "place_center_x,place_center_z";
        deco.place_offset_y = -1;
        mapgen.register_decoration(std::move(deco));
    }

    for (const PlantRow& row : kPlants) {
        engine::DecorationDef deco;
        deco.deco_type = "simple";
        deco.place_on = {row.place_on};
        if (*row.biome) deco.biomes = {row.biome};
        deco.fill_ratio = row.fill_ratio;
        deco.decoration = {row.plant};
        deco.height = row.height;
        deco.height_max = row.height_max;
        deco.y_min = row.y_min;
        deco.y_max = row.y_max;
        mapgen.register_decoration(std::move(deco));
    }
}

}  // namespace default_
