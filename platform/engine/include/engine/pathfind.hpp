#pragma once
// Path search over standing cells, for creatures and bots that walk.
//
// Cells. A node counts as ground when it is a registered walkable node, as open when it is a
// registered node that is not walkable (air, plants, liquids, ladders: one cannot stand on a
// liquid or a ladder, only walk through it); unloaded cells ("ignore") and unregistered names are
// neither, so a path never leans on or passes through what is not loaded. A standing cell is an
// open cell with ground below and an open cell above (a walker is two nodes tall).
//
// Steps. From a standing cell c a step goes to a standing cell n in one of the four horizontal
// neighbour columns (x+1, x-1, z+1, z-1), at
//   - the same height;
//   - h higher, 1 <= h <= max_jump, when the column above c is open up to c.y + h + 1 (room to
//     rise before moving over);
//   - h lower, 1 <= h <= max_drop, when the neighbour column is open from n.y up to c.y + 1
//     (the walker moves over, then falls to n: the first ground below stops it).
// Every step costs 1, whatever the height change, so a path's length is its number of steps.
// "A*" (and "A*_noprefetch", the same search) and "Dijkstra" both return a path of the fewest
// steps, so their paths are equally long (they may differ where several are); an unknown
// algorithm name is searched as "A*" with a log line.
//
// Ends. Start and goal are rounded (floor(v + 0.5)). start == goal gives {start} without looking at
// the map. Otherwise each end must be a standing cell, after this adjustment: an end that is ground
// with a standing cell right above moves up to it; an end in an open cell that is not standing
// moves down to the first standing cell below, at most max_drop below (a walker in mid-jump, a
// target hovering over the ground). An end that is still not standing, or not loaded, gives
// nothing (with a log line for unloaded ends). The result lists one cell per step from the adjusted
// start to the adjusted goal, both included; a jump or drop is one step, without the cells passed
// in the air.
//
// Bounds. The search never leaves the box spanned by start and goal grown by searchdistance on
// every axis. searchdistance is clamped to 1..kMaxSearchDistance, max_jump and max_drop to
// 0..kMaxClimb. A box of more than kMaxSearchCells cells is refused with a log line, and so the
// work of one call is bounded by that box.
//
// What a search learns of a map block (which cells are ground or open) is kept between calls on
// the same thread and read again once the block's revision (Map::block_revision) or the
// registry's changes.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/types.hpp"

namespace engine {

struct PathSearchStats {
    size_t expanded = 0;    // cells taken from the open list
    size_t cells_read = 0;  // map cells read
    bool refused = false;   // bad input or a box over the limit
};

constexpr int kMaxSearchDistance = 128;
constexpr int kMaxClimb = 60;
constexpr size_t kMaxSearchCells = size_t(1) << 22;

std::optional<std::vector<Vec3>> find_path(Game& game, Vec3 start, Vec3 goal, int searchdistance, int max_jump,
                                           int max_drop, const std::string& algorithm = "A*_noprefetch",
                                           PathSearchStats* stats = nullptr);

}  // namespace engine
