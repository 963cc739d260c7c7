#pragma once
// The dye package (a stand-in): "dye:<colour>" items in groups `dye` and `color_<colour>`, made
// from flowers of that colour where a flower has it (and black from coal), and the colour lists
// other packages read.
#include <string>
#include <vector>

#include "engine/game.hpp"

namespace dye {

class Dye : public engine::PackageTable {
public:
    // The nine base colours.
    std::vector<std::string> basecolors{"white", "grey", "black", "red", "yellow", "green", "cyan", "blue", "magenta"};
    // Every dye colour, with its description.
    struct Colour {
        std::string name, description;
    };
    std::vector<Colour> dyes{
        {"white", "White Dye"},   {"grey", "Grey Dye"},   {"dark_grey", "Dark Grey Dye"},
        {"black", "Black Dye"},   {"violet", "Violet Dye"}, {"blue", "Blue Dye"},
        {"cyan", "Cyan Dye"},     {"dark_green", "Dark Green Dye"}, {"green", "Green Dye"},
        {"yellow", "Yellow Dye"}, {"brown", "Brown Dye"}, {"orange", "Orange Dye"},
        {"red", "Red Dye"},       {"magenta", "Magenta Dye"}, {"pink", "Pink Dye"},
    };
};

}  // namespace dye
