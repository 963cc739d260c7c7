#pragma once
// Dig time and wear of a tool against a node's groups.
//
// For each group capability of the tool whose group the node rates above 0:
// - the node's level (group "level", 0 when absent) must not exceed the capability's maxlevel;
// - the time is times[rating]; a rating without an entry cannot be dug by that capability;
// - a capability more than one level above the node digs faster: time / (maxlevel - level)
//   when that difference exceeds 1;
// - the uses grow threefold per level of difference: uses * 3^(maxlevel - level) (capped at
//   65535); 0 uses never wear the tool.
// The fastest capability wins (the first in group name order among equal times).
// "dig_immediate" 2 digs in at most 0.5 s and 3 in 0 s with any tool, the hand included.
//
// Wear per dig: a tool good for N uses breaks on its N-th dig exactly. The 65536 wear units
// are spread over the N digs: each dig adds wear_per_use(N) (65536 / N), one more once the
// tool's wear has reached (N - 65536 % N) * (65536 / N), so N digs add exactly 65536.
#include "engine/registry.hpp"

namespace engine {

DigParams get_dig_params(const Groups& node_groups, const ToolCapabilities& tool, int wear = 0);

// The wear one dig adds to a tool with `wear` whose capability lasts `uses` digs.
int dig_wear(int uses, int wear);

// The hand used when the game registers none (item ""): crumbly 2/3, snappy 3 and
// oddly_breakable_by_hand 1/2/3, never wearing; fleshy 1 per punch every 0.9 s.
const ToolCapabilities& default_hand_capabilities();

}  // namespace engine
