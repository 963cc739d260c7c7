// Where the generator puts flowers and mushrooms: flowers scattered over grassland, mushrooms
// rarer on the same ground.
#include <string>
#include <utility>

#include "engine/mapgen.hpp"
#include "mods/flowers/flowers.hpp"

namespace flowers {

namespace {

// Hands the map generator one decoration per table row, so that a plant is added or made rarer by
// editing its row alone.
struct DecorationRow {
    const char* plant;
    const char* biome;
    double fill_ratio;
};

// The ratio is plants per surface node: 0.002 gives about 2 in 1000, and a mushroom's 0.0005 is a
// quarter of that. The six flowers together come to about 12 in 1000.
const DecorationRow kDecorations[] = {
    {"flowers:rose", "grassland", 0.002},
    {"flowers:tulip", "grassland", 0.002},
    {"flowers:dandelion_yellow", "grassland", 0.002},
    {"flowers:geranium", "grassland", 0.002},
    {"flowers:viola", "grassland", 0.002},
    {"flowers:dandelion_white", "grassland", 0.002},
    {kMushroomBrown, "grassland", 0.0005},
    {kMushroomRed, "grassland", 0.0005},
};

}  // namespace

void register_decorations(engine::Game& game) {
    for (const DecorationRow& row : kDecorations) {
        engine::DecorationDef deco;
        deco.deco_type = "simple";
        deco.place_on = {"default:dirt_with_grass"};
        deco.biomes = {row.biome};
        deco.fill_ratio = row.fill_ratio;
        deco.decoration = {row.plant};
        // Keeps the plants off grass below height 1.
        deco.y_min = 1;
        game.mapgen().register_decoration(std::move(deco));
    }
}

}  // namespace flowers
