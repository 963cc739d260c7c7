#pragma once
// The tree and bush shapes the saplings grow and the map generator scatters, built in code so the
// files in mods/default/schematics are made, not hand-written (see the README there).
//
// Every shape stands on its bottom layer, which lies at the soil under the sapling and is left
// untouched (chance 0). The sapling's cell (2, 1, 2 for the five-wide trees, 4, 1, 4 for the
// acacia tree, 1, 1, 1 for the bushes) holds the trunk or stem, on the vertical centre line so a
// turned shape keeps it there, and is the only forced cell: it replaces the sapling, while every
// other cell fills only free space.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/schematic.hpp"

namespace default_ {

struct TreeSchematic {
    std::string file;  // e.g. "bush.vxs"
    engine::IVec3 trunk;  // the sapling's cell
    engine::Schematic schematic;
};

// The eight shapes, in a fixed order.
std::vector<TreeSchematic> tree_schematics();

// Writes the eight files into dir (made when missing); false, with the reason in *error, when a
// file cannot be written.
bool make_tree_schematics(const std::filesystem::path& dir, std::string* error = nullptr);

}  // namespace default_
