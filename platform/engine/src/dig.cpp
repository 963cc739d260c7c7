/*
 * Works out whether a tool can dig a node, how long it takes and how much wear one dig adds. Each
 * tool group that also rates the node is tried, and the fastest usable one sets both time and
 * wear. A dig_immediate rating then overrides the time, and default_hand_capabilities supplies one
 * shared set of bare-hand values.
 */
#include "engine/dig.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

// With a total of 10, 3 uses and a base of 3, extra is 1 and the threshold is 6: the digs add 3, 3
// and 4.
int dig_wear(int uses, int wear) {
    if (uses <= 0) return 0;
    const int total = kMaxWear + 1;
    int base = wear_per_use(uses);
    int extra = total % uses;
    // The last `extra` digs add one more, so `uses` digs add exactly `total`.
    return wear >= (uses - extra) * base ? base + 1 : base;
}

DigParams get_dig_params(const Groups& node_groups, const ToolCapabilities& tool, int wear) {
    DigParams result;
    const int level = group_rating(node_groups, "level");
    for (const auto& [group, cap] : tool.groupcaps) {
        int rating = group_rating(node_groups, group);
        if (rating <= 0) continue;
        int leveldiff = cap.maxlevel - level;
        if (leveldiff < 0) continue;
        auto t = cap.times.find(rating);
        if (t == cap.times.end()) continue;
        double time = t->second;
        // A leveldiff of 2 halves the time and, further down, turns 10 uses into 90; a leveldiff
        // of 1 leaves the time alone but still triples the uses.
        if (leveldiff > 1) time /= leveldiff;
        if (result.diggable && time >= result.time) continue;
        result.diggable = true;
        result.time = time;
        double real_uses = cap.uses * std::pow(3.0, leveldiff);
        // Capped while still a double, since converting an out-of-range value to int is undefined.
        int uses = int(std::min(real_uses, double(kMaxWear)));
        result.wear = dig_wear(uses, wear);
    }
    switch (group_rating(node_groups, "dig_immediate")) {
    case 2:
        // Keeps a faster group time and the wear that came with it.
        if (!result.diggable || result.time > 0.5) result.time = 0.5;
        result.diggable = true;
        break;
    case 3:
        result.time = 0;
        result.diggable = true;
        break;
    default:
        break;
    }
    return result;
}

const ToolCapabilities& default_hand_capabilities() {
    static const ToolCapabilities hand = [] {
        ToolCapabilities c;
        c.full_punch_interval = 0.9;
        c.max_drop_level = 0;
        c.groupcaps["crumbly"] = GroupCap{{{2, 3.0}, {3, 0.7}}, 0, 1};
        c.groupcaps["snappy"] = GroupCap{{{3, 0.4}}, 0, 1};
        c.groupcaps["oddly_breakable_by_hand"] = GroupCap{{{1, 3.5}, {2, 2.0}, {3, 0.7}}, 0, 0};
        c.damage_groups["fleshy"] = 1;
        return c;
    }();
    return hand;
}

}  // namespace engine
