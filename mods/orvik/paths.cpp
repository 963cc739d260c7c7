// Path planning: the engine's search under a per-second budget, the ladder, tower and bridge
// routes a bot can make walkable itself, and the goal pickers built on them.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/clock.hpp"
#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/pathfind.hpp"
#include "engine/protection.hpp"
#include "engine/registry.hpp"
#include "engine/value.hpp"
#include "engine/vec.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik {

using engine::Vec3;

namespace {

constexpr const char* kAlgorithm = "Dijkstra";

// Falls back to the origin when the object has no position, so callers need no check of their own.
Vec3 bot_pos(const Bot& bot) { return bot.object.get_pos().value_or(Vec3{}); }

}  // namespace

// Null covers three cases: a position that cannot be converted, a cell that reads as ignore, and
// an unregistered node. Callers must treat null as neither solid nor open.
const engine::NodeDef* Orvik::known_node(Vec3 pos) const {
    const std::optional<engine::IVec3> q = engine::Map::node_pos(pos);
    const engine::content_t id = q ? game.map().get_raw(*q).content : engine::CONTENT_IGNORE;
    return id == engine::CONTENT_IGNORE ? nullptr : game.registry().registered_node(id);
}

// False also means unknown, so it does not prove that a cell is free.
bool Orvik::walkable_at(Vec3 pos) const {
    const engine::NodeDef* d = known_node(pos);
    return d && d->walkable;
}

// For a cell at y 5, the node at 4 must be solid and those at 5 and 6 open. All three must be
// known, so the edge of the loaded map never qualifies.
bool Orvik::standing_cell(Vec3 pos) const {
    const engine::NodeDef* here = known_node(pos);
    const engine::NodeDef* below = known_node(pos - Vec3(0, 1, 0));
    const engine::NodeDef* above = known_node(pos + Vec3(0, 1, 0));
    return here && !here->walkable && below && below->walkable && above && !above->walkable;
}

// The result has three states: an item name when one of the basics alone covers n, an empty string
// when walkable nodes of mixed kinds do so together, and no value when the bot holds too few. For
// n = 5, 3 of one and 2 of another give the empty string.
std::optional<std::string> Orvik::path_material(const Bot& bot, int n) const {
    for (const std::string& item : basics) {
        auto it = bot.inv.find(item);
        if (it != bot.inv.end() && it->second >= n) return item;
    }
    long held = 0;
    for (const auto& [item, count] : bot.inv) {
        const engine::NodeDef* d = game.registry().node(item);
        if (d && d->walkable && count > 0) held += count;
    }
    if (held >= n) return std::string();
    return std::nullopt;
}

// Charges the time since start to the shared budget and to the bot. A non-null result tells the
// caller to give up; use it as a flag only, since the bot may have been killed.
Bot* Orvik::pathdelays(Bot& bot, double start) {
    // This counts calls, not searches. creatpath calls here twice for a completed search, so from
    // 0 a sixth one still starts at 10 and leaves 12, after which creatpath refuses.
    max_path_s += 1;
    double delay = game.clock().now() - start;
    max_path_delay += delay;
    if (delay > 2 || bot.max_path_delay > 2) {
        // When the old debt and not this search crossed the limit, the debt is what gets logged.
        if (delay <= 2) delay = bot.max_path_delay;
        bot.step = nullptr;
        // Killing may free the bot when no callback holds it; log with what it was.
        game.log().action("orvik", "delay: " + engine::format_number(delay) + " destroyed " + bot.botname);
        kill(bot);
        return &bot;
    }
    const double debt = std::max(0.0, bot.max_path_delay);
    // Each call forgives 0.1 seconds: a search of 0.5 leaves a debt of 0.4, and a following one of
    // 0.05 lowers it to 0.35. Negative debt is read as 0, so quick searches build up no credit.
    bot.max_path_delay = debt + delay - 0.1;
    // Between 1 and 2 seconds the bot survives but its path is thrown away.
    return delay > 1 ? &bot : nullptr;
}

// Rounds from and to in the caller's own variables. The distance d reaches only the ladder route,
// and notadvanced limits the bot to the engine's search.
std::optional<Path> Orvik::creatpath(Bot& bot, Vec3& from, Vec3& to, std::optional<double> d, bool notadvanced) {
    if (max_path_delay > max_path_delay_time) {
        game.log().action("orvik", "Pathfinding delay: " + engine::format_number(max_path_delay));
        return std::nullopt;
    }
    if (max_path_s > 10) return std::nullopt;
    from = engine::round(from);
    to = engine::round(to);

    if (bot.floating == 1) {
        // A floating bot needs no ground, so a clear line of sight replaces the search.
        if (!visiable(from, to).value_or(false)) return std::nullopt;
        const double dist = engine::distance(from, to);
        Path line;
        // Points lie one node apart and leave out the start: a distance of 5 gives five points,
        // the last on the goal. A distance of 0 skips the loop, so nothing is divided by zero.
        for (int i = 1; i <= dist; ++i) line.push_back(engine::round(from + (to - from) * (i / dist)));
        showpath(line, 1);
        return line;
    }

    const double start = game.clock().now();
    std::optional<Path> found =
        engine::find_path(game, from, to, int(bot.distance), 2, int(bot.avoidy), kAlgorithm);
    // This comes before the fallbacks because the bot may have been killed, and they would still
    // use it.
    if (pathdelays(bot, start)) return std::nullopt;
    if (!found && !notadvanced) {
        // The fallbacks run from least to most building: a ladder needs no blocks, while tower and
        // bridge choose a material and record it on the bot.
        found = createpathbyladder(bot, from, to, d.value_or(bot.distance));
        if (!found) found = createpathbytower(bot, from, to);
        if (!found) found = createpathbybridge(bot, from, to);
    }
    if (found) showpath(*found, 1);
    // The start time is the same as for the first check, so this delay covers the engine's search
    // and the fallbacks together.
    if (!bot.object.valid() || pathdelays(bot, start)) return std::nullopt;
    return found;
}

// Serves goals at least the bot's arm length above the start. It walks to a ladder near the start,
// then climbs that ladder's column to the height of a standing cell beside the ladder near the
// goal.
std::optional<Path> Orvik::createpathbyladder(Bot& bot, Vec3 from, Vec3 to, double d) {
    if (to.y - from.y < bot.arm) return std::nullopt;
    const std::optional<Vec3> top_ladder = game.map().find_node_near(to, d, ladders);
    if (!top_ladder) return std::nullopt;
    const std::optional<Vec3> top = neartarget(bot, *top_ladder, 1, 0);
    if (!top) return std::nullopt;
    showstatus(bot, "ladder path");
    showpath(*top, 3);
    const std::optional<Vec3> ladder = game.map().find_node_near(from, d, ladders);
    if (!ladder || !visiable(bot, *ladder).value_or(false)) return std::nullopt;
    showpath(*ladder, 2);
    std::optional<Path> way = engine::find_path(game, from, *ladder, int(d), 2, int(bot.avoidy), kAlgorithm);
    if (!way) return std::nullopt;
    // The climb adds one point per node: from y 10 to a top at 13 it adds 10, 11, 12 and 13, and
    // then the step off to the side.
    for (double y = std::floor(from.y + 0.5); y <= top->y; ++y) way->push_back(Vec3(ladder->x, y, ladder->z));
    way->push_back(*top);
    return way;
}

// Works in two passes: first a rough route to a foot below the goal and on to the goal, then each
// rise in it is turned into a column of single steps.
std::optional<Path> Orvik::createpathbytower(Bot& bot, Vec3 from, Vec3 to) {
    showstatus(bot, "tower path");
    const int dist = int(bot.distance);
    const std::optional<Vec3> foot = neartarget(bot, to, -1, -dist);
    Path route;
    // A visible foot is used directly and saves a search. Otherwise the engine looks for a way to
    // the foot, or to the goal itself if there is no foot, passing dist - 1 where the other
    // searches pass 2.
    if (foot && visiable(bot, *foot).value_or(false)) {
        route.push_back(*foot);
        if (std::optional<Vec3> side = neartarget(bot, to, -1, 2, 1)) route.push_back(*side);
        route.push_back(to);
    } else {
        std::optional<Path> way =
            foot ? engine::find_path(game, from, *foot, dist, 2, int(bot.avoidy), kAlgorithm)
                 : engine::find_path(game, from, to, dist, dist - 1, int(bot.avoidy), kAlgorithm);
        if (!way) return std::nullopt;
        route = std::move(*way);
        // If the way already ends at the goal, the repeated point has no rise and so costs no
        // block.
        route.push_back(to);
    }

    Path tower;
    int needed = 0;
    for (size_t i = 0; i < route.size(); ++i) {
        const Vec3& p = route[i];
        if (i > 0 && p.y > route[i - 1].y) {
            const Vec3& r = route[i - 1];
            const int rise = int(p.y - r.y);
            // The column stands at the lower point and stops one short of the higher: from y 5 to
            // 9 it adds 6, 7 and 8, three blocks. A rise of 1 adds none.
            for (int k = 1; k <= rise - 1; ++k) {
                tower.push_back(Vec3(r.x, r.y + k, r.z));
                showpath(tower.back(), 2);
                ++needed;
            }
        } else {
            tower.push_back(p);
            showpath(p, 1);
        }
    }
    // A route that needs no block is a plain path: marking it as a tower would make the follower
    // wait below every higher point.
    bot.path_tower = needed > 0 ? path_material(bot, needed) : std::nullopt;
    return tower;
}

// Lays a level row of cells under the straight line to the goal and returns those that need a
// block. It requires sight of the goal and enough material for every gap.
std::optional<Path> Orvik::createpathbybridge(Bot& bot, Vec3 from, Vec3 to) {
    if (!visiable(from, to).value_or(false)) return std::nullopt;
    showstatus(bot, "bridge path");
    const double a = engine::length(from - to - Vec3(0, 1, 0));
    const int d = int(std::floor(engine::length(from - to)));
    // This happens when the start is exactly one node above the goal, and the next line would
    // divide by zero.
    if (a == 0) return std::nullopt;
    const Vec3 u = (to - from + Vec3(0, 2, 0)) / a;
    const int reach = int(std::floor(bot.arm));
    const int limit = (reach - 1) * d;
    int count = 0;
    Path gaps;
    for (int i = 0; i <= d; ++i) {
        // The height does not depend on i, so the row is level. From (0,5,0) to (10,5,0), a is
        // about 10.05 and the height 4.2, which rounds to 4, the floor under the bot's feet.
        const Vec3 c(from.x + u.x * i, from.y + u.y - 1, from.z + u.z * i);
        const engine::NodeDef* here = known_node(c);
        // Solid cells already carry the bot, and unknown cells are not taken for gaps.
        if (!here || here->walkable) continue;
        gaps.push_back(engine::round(c));
        showpath(gaps.back(), 1);
        for (int j = 1; j <= reach; ++j) {
            const engine::NodeDef* below = known_node(c - Vec3(0, j, 0));
            // Counts solid ground within reach below the gaps, leaving out nodes that hurt. With
            // reach 5 and d 10, a count of 40 means the ground is close enough that no bridge is
            // built.
            if (below && below->walkable && below->damage_per_second == 0) ++count;
        }
        if (count >= limit) return std::nullopt;
    }
    // Without a gap there is nothing to build: no bridge.
    if (gaps.empty()) return std::nullopt;
    std::optional<std::string> material = path_material(bot, int(gaps.size()));
    if (!material) return std::nullopt;
    bot.path_bridge = material;
    return gaps;
}

// Looks for a standing cell among the eight neighbours of p, level by level. One at the bot's own
// height wins at once; otherwise the last one found is returned, so later levels replace earlier
// ones.
std::optional<Vec3> Orvik::neartarget(Bot& bot, Vec3 p, int starty, int endy, int stepy) {
    static constexpr int kSides[8][2] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {-1, 1}, {1, -1}};
    // A step of 0 would never leave the loop.
    if (stepy == 0) return std::nullopt;
    showstatus(bot, "check neartarget");
    p = engine::round(p);
    const Vec3 own = engine::round(bot_pos(bot));
    std::optional<Vec3> last;
    for (int y = starty; stepy < 0 ? y >= endy : y <= endy; y += stepy) {
        bool closed = true;
        for (const auto& s : kSides) {
            const Vec3 c = p + Vec3(s[0], y, s[1]);
            const engine::NodeDef* here = known_node(c);
            if (here && !here->walkable) closed = false;
            if (standing_cell(c)) {
                last = c;
                if (c.y == own.y) {
                    showpath(c, 3);
                    return c;
                }
            }
        }
        // A level at or below the target with no known open side ends the search, since what lies
        // beyond is cut off. Levels above the target may be closed and are passed over.
        if (closed && y <= 0) break;
    }
    showpath(last, 3);
    return last;
}

// Tries one candidate per call. An empty result means nothing usable was found, and Ignores means
// the node is on the list or was just put there because no path led to it.
FoundNode Orvik::findnode(Bot& bot, const std::string& name, std::vector<Vec3>& ignores) {
    showstatus(bot, "find node");
    const Vec3 low = bot_pos(bot) - Vec3(0, 1, 0);
    const std::optional<Vec3> node = game.map().find_node_near(low, bot.distance, {name});
    if (!node) return {};
    if (std::find(ignores.begin(), ignores.end(), *node) != ignores.end()) return {FoundNode::Kind::Ignores};
    if (game.protection().is_protected(*node, "")) return {};
    std::optional<Vec3> approach = neartarget(bot, *node);
    if (!approach) approach = game.map().find_node_near(*node, 2, {"air"});
    if (!approach) return {};
    // A cell from neartarget has open space above and so is always the goal itself. Only the air
    // fallback can lie between solid floor and ceiling, and then the node becomes the goal.
    Vec3 goal = !walkable_at(*approach - Vec3(0, 1, 0)) || !walkable_at(*approach + Vec3(0, 1, 0)) ? *approach : *node;
    showpath(*node, 3);
    Vec3 from = low;
    if (std::optional<Path> way = creatpath(bot, from, goal)) return {FoundNode::Kind::Found, *node, std::move(*way)};
    // Any failure of creatpath lands here, including a refusal because the budget is spent.
    ignores.push_back(*node);
    return {FoundNode::Kind::Ignores};
}

// Returns null when the bot has no mining job to hold the list; the list itself is created on
// first use.
Bot* Orvik::ignorenode(Bot& bot, Vec3 pos) {
    engine::Table* job = bot.mine.table();
    if (!job) return nullptr;
    engine::Value list = job->get("ignore");
    if (!list.table()) {
        list = engine::Value(engine::Table::make());
        job->set("ignore", list);
    }
    list.table()->push(pos);
    return &bot;
}

std::pair<std::optional<Vec3>, double> Orvik::random_pos(Bot& bot, int min, int max) {
    // A local copy takes the rounding that the other overload applies to its argument.
    Vec3 centre = bot_pos(bot);
    return random_pos(centre, min, max);
}

// Picks a far standing place around centre and returns it with its distance, or no value and 0.
// The centre is rounded in the caller's variable.
std::pair<std::optional<Vec3>, double> Orvik::random_pos(Vec3& centre, int min, int max) {
    centre = engine::round(centre);
    if (min < 0 || max < 0) return {std::nullopt, 0};
    const Vec3 m = centre;
    engine::Registry& reg = game.registry();
    engine::VoxelManip vm(game.map());
    vm.read_from_map(m - Vec3(min, min, min), m + Vec3(max, max, max));
    const engine::VoxelArea& area = vm.area();
    const std::vector<engine::content_t>& data = vm.data();

    // Per content id: 0 not a registered node, 1 open, 2 walkable.
    std::vector<int8_t> kinds;
    // Caches the answer per content id, with -1 for ids not asked about yet, so a large volume
    // costs one registry lookup per distinct node.
    auto kind_of = [&](engine::content_t id) -> int {
        if (id >= kinds.size()) kinds.resize(size_t(id) + 1, -1);
        if (kinds[id] < 0) {
            const std::string& name = reg.name_of(id);
            const engine::NodeDef* d = id == engine::CONTENT_IGNORE ? nullptr : reg.node(name);
            kinds[id] = int8_t(!d ? 0 : d->walkable ? 2 : 1);
        }
        return kinds[id];
    };
    auto at = [&](int x, int y, int z) -> int {
        const engine::IVec3 p{x, y, z};
        if (area.contains(p)) return kind_of(data[area.index(p)]);
        // Headroom and floor cells may lie just outside the volume read, so those come straight
        // from the map.
        return kind_of(game.map().get_raw(p).content);
    };

    std::optional<Vec3> best;
    double best_e = 0;
    const int mx = int(m.x), my = int(m.y), mz = int(m.z);
    for (int z = -max; z <= max; ++z)
        for (int y = -max; y <= max; ++y)
            for (int x = -max; x <= max; ++x) {
                const int cx = mx + x, cy = my + y, cz = mz + z;
                // The whole blocks the read covered count, beyond the box asked for too.
                if (!area.contains(cx, cy, cz) || data[area.index(cx, cy, cz)] != engine::CONTENT_AIR)
                    continue;
                if (at(cx, cy - 1, cz) != 2) continue;
                // Keeps about one floored cell in ten, so repeated calls vary instead of ending at
                // the same farthest spot. It precedes the headroom tests to spare most of their
                // lookups.
                if (!chance(10)) continue;
                if (at(cx, cy + 1, cz) != 1 || at(cx, cy + 2, cz) != 1 || at(cx, cy + 3, cz) != 1) continue;
                const Vec3 ground(cx, cy - 1, cz);
                const double e = engine::distance(m, ground);
                // Keeps the farthest cell, the first one on a tie. The upper bound cuts the cube
                // to a sphere: with max 10, a corner offset of 10 in x and z is about 14.1 away
                // and is dropped.
                if (e > best_e && e <= max) {
                    // The point returned is one above the air cell: ground at y 4 gives y 6, while
                    // the distance is still measured to the ground.
                    best = ground + Vec3(0, 2, 0);
                    best_e = e;
                }
            }
    if (!best) return {std::nullopt, 0};
    return {best, best_e};
}

}  // namespace orvik
