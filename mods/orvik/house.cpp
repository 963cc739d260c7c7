// The house generator: a random house of one to five storeys from materials found near the site,
// as a bot's building plan or set straight into the world. One layout decides every cell; the two
// modes only differ in what they do with it.
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/protection.hpp"
#include "mods/orvik/files.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik {

using engine::Vec3;

namespace {

// How far to look for building material when there is no bot whose own distance could be used.
constexpr double kDirectSearch = 15;

// An odd size from 11 to 25: even draws are raised by one.
int odd_size(Orvik& o) {
    // Each odd size comes from two draws, 11 from 10 and 11, 25 from 24 and 25, so all eight are
    // equally likely. With odd sizes the middle (n + 1) / 2 in house_layout comes out without a
    // remainder.
    const int n = o.random(10, 25);
    return n % 2 == 0 ? n + 1 : n;
}

// The sequence must not be empty, as there would be no element to return. The result refers into
// the sequence, so it must not be a temporary. Stepping with advance lets maps be used as well as
// vectors.
template <class Seq>
const auto& pick(Orvik& o, const Seq& seq) {
    auto it = seq.begin();
    std::advance(it, o.random(1, double(seq.size())) - 1);
    return *it;
}

// The plan of a layout: needs, "+", the runs. A run also ends at the last cell of every storey.
struct Plan {
    std::map<std::string, int> needs;
    std::string text;
};

// One storey of wall, wall, air, wall becomes "wall 3!+wall 2!air 1!wall 1!". The needs stand in
// name order, and air appears only among the runs, as no material is needed for it.
Plan write_plan(const std::vector<std::vector<std::string>>& storeys) {
    Plan plan;
    std::string runs;
    for (const std::vector<std::string>& cells : storeys) {
        // Starts afresh for each storey, which is what ends the run there: wall at the end of one
        // storey and at the start of the next gives two runs.
        const std::string* cur = nullptr;
        int n = 0;
        for (const std::string& name : cells) {
            if (name != "air") ++plan.needs[name];
            if (cur && *cur == name) {
                ++n;
                continue;
            }
            if (cur) runs += *cur + " " + std::to_string(n) + "!";
            cur = &name;
            n = 1;
        }
        if (cur) runs += *cur + " " + std::to_string(n) + "!";
    }
    for (const auto& [name, count] : plan.needs) plan.text += name + " " + std::to_string(count) + "!";
    plan.text += "+" + runs;
    return plan;
}

}  // namespace

// rx, ry and rz are the highest cell indices, so a storey is rx + 1 cells wide. extra counts the
// storeys above the first, and side says on which side of the corridor's middle the stairs run.
Orvik::HouseShape Orvik::house_shape() {
    HouseShape s;
    s.rx = odd_size(*this);
    s.ry = random(4, 5);
    s.rz = odd_size(*this);
    s.extra = random(0, 4);
    s.side = chance(2) ? -1 : 1;
    return s;
}

// Prefers a door that matches the floor or the wall, with a draw between them if both have one,
// then takes any door; with no doors known the doorway stays open as air.
std::string Orvik::house_door(const std::string& floor, const std::string& wall) {
    const auto f = doors_material.find(floor), w = doors_material.find(wall);
    const bool fd = f != doors_material.end(), wd = w != doors_material.end();
    if (fd && wd) return chance(2) ? f->second : w->second;
    if (fd) return f->second;
    if (wd) return w->second;
    if (doors_material.empty()) return "air";
    return pick(*this, doors_material).second;
}

// Fails only when basics is empty; any other missing material has a substitute.
std::optional<Orvik::HouseMaterials> Orvik::house_materials(const std::optional<Vec3>& site, double dist) {
    if (basics.empty()) return std::nullopt;
    HouseMaterials m;
    if (!windows.empty()) m.window = pick(*this, windows);
    std::optional<Vec3> found;
    if (site) found = game.map().find_node_near(*site, dist, basics);
    if (found) {
        // A node found near the site serves for both wall and floor, whereas without one the two
        // are drawn apart and may differ.
        m.wall = m.floor = game.map().get_node(*found).name;
    } else {
        m.wall = pick(*this, basics);
        m.floor = pick(*this, basics);
    }
    if (auto it = wood.find(m.wall); it != wood.end()) m.wall = it->second;
    if (auto it = wood.find(m.floor); it != wood.end()) m.floor = it->second;
    // Without window nodes the window cells stay closed wall.
    if (m.window.empty()) m.window = m.wall;
    // Chosen last, because the door is looked up by the final names, after the exchange through
    // wood.
    m.door = house_door(m.floor, m.wall);
    return m;
}

std::vector<std::vector<std::string>> Orvik::house_layout(const HouseShape& s, const HouseMaterials& m) {
    const int rx = s.rx, ry = s.ry, rz = s.rz;
    // For rx = 15 the middle is 8, with 7 cells between it and either outer wall.
    const int rxc = (rx + 1) / 2, rzc = (rz + 1) / 2;
    // With dir1 the corridor runs along z, between x = rxc - 2 and rxc + 2; otherwise x and z
    // change places. Both cases must stay mirror images in every condition below.
    const bool dir1 = rx >= rz;
    // Smaller houses get no inner walls or inner doors, just one open room.
    const bool inner = rx >= 14 && rz >= 14;
    const int c = dir1 ? rzc : rxc;
    // The positions of the inner doors, about a quarter and three quarters along the corridor: c =
    // 8 gives 4 and 12.
    const int d1 = int(c * 0.5), d2 = int(c * 1.5);
    const int n = int(furnishings.size());

    // The stair cursor: a flight along the corridor, then the hole above it in the ceiling.
    const int sx = dir1 ? rxc + s.side : rxc, sz = dir1 ? rzc : rzc + s.side;
    int cx = sx, cy = 1, cz = sz, holes = 0;
    auto advance = [&] { (dir1 ? cz : cx) += 1; };
    auto restart = [&](int layer) {
        cx = sx;
        cz = sz;
        cy = layer;
    };

    std::vector<std::vector<std::string>> storeys;
    for (int f = 0; f <= s.extra; ++f) {
        std::vector<std::string>& cells = storeys.emplace_back();
        cells.reserve(size_t(rx + 1) * size_t(rz + 1) * size_t(ry + 1));
        // The top storey has no flight, as it would lead through the roof, and so a house of one
        // storey has none at all.
        const bool stairs = s.extra > 0 && f < s.extra;
        // Only the ground storey has layer 0; above it, the ceiling layer ry of the storey below
        // is the floor. The order y, x, z is shared with set_house, and the stair cursor needs it
        // too, since each step must come up after the one before.
        for (int y = f == 0 ? 0 : 1; y <= ry; ++y)
            for (int x = 0; x <= rx; ++x)
                for (int z = 0; z <= rz; ++z) {
                    const bool a = x == 0 || x == rx, b = z == 0 || z == rz;
                    const bool low = y == 1 || y == 2;
                    // The branches are tried in order and the first match decides the cell.
                    // Windows keep 2 cells from the corners and 4 from the middle, where the doors
                    // are: for rx = 15 they take x = 2 to 4 and 12 to 13.
                    if (y >= 2 && y <= ry - 1 &&
                        ((a && z >= 2 && z <= rz - 2 && (z <= rzc - 4 || z >= rzc + 4)) ||
                         (b && x >= 2 && x <= rx - 2 && (x <= rxc - 4 || x >= rxc + 4)))) {
                        cells.push_back(m.window);
                    } else if (stairs && y == cy && x == cx && z == cz) {
                        // With ry = 4 and dir1, steps go at heights 1, 2 and 3 while z goes from
                        // rzc to rzc + 2. The cursor then returns to the start at layer 4, opens
                        // three cells of the ceiling above the steps, closes the fourth with wall
                        // and is reset for the next storey.
                        cells.push_back(m.wall);
                        if (cy == ry) {
                            if (holes < ry - 1) {
                                cells.back() = "air";
                                ++holes;
                                advance();
                            } else {
                                restart(1);
                            }
                        } else if (advance(); cy == ry - 1) {
                            restart(ry);
                            holes = 0;
                        } else {
                            ++cy;
                        }
                    } else if (low && (dir1 ? b && x == rxc : a && z == rzc)) {
                        // Both ends of the corridor get an outside door on the ground, with air
                        // above it; higher up the same cells are windows, since a door there would
                        // open on a drop.
                        cells.push_back(f > 0 ? m.window : y == 1 ? m.door : "air");
                    } else if (inner && low && !a && !b &&
                               (dir1 ? (z == d1 || z == d2) && (x == rxc - 2 || x == rxc + 2)
                                     : (x == d1 || x == d2) && (z == rzc - 2 || z == rzc + 2))) {
                        cells.push_back(y == 1 ? m.door : "air");
                    } else if ((y == 0 || y == ry) && x > 0 && x < rx && z > 0 && z < rz) {
                        cells.push_back(m.floor);
                    } else if (a || b ||
                               (inner && (dir1 ? x == rxc - 2 || x == rxc + 2 ||
                                                     (z == rzc && (x < rxc - 2 || x > rxc + 2))
                                               : z == rzc - 2 || z == rzc + 2 ||
                                                     (x == rxc && (z < rzc - 2 || z > rzc + 2))))) {
                        // Apart from the outer walls, large houses get the two corridor walls and
                        // a wall across the middle outside the corridor, which makes four rooms.
                        cells.push_back(m.wall);
                    } else if (y == 1 && (dir1 ? (x < rxc - 2 || x > rxc + 2) &&
                                                     (z == 1 || z == rzc - 1 || z == rzc + 1 || z == rz - 1 ||
                                                      x == 1 || x == rx - 1)
                                               : (z < rzc - 2 || z > rzc + 2) &&
                                                     (x == 1 || x == rxc - 1 || x == rxc + 1 || x == rx - 1 ||
                                                      z == 1 || z == rz - 1))) {
                        // One cell in four is furnished, every furnishing alike.
                        const int r = random(1, 4.0 * n);
                        // With 2 furnishings r runs from 1 to 8 and only 1 and 2 place something.
                        // With none the test r <= n cannot hold, so the empty list is never
                        // indexed.
                        cells.push_back(r >= 1 && r <= n ? furnishings[size_t(r - 1)] : "air");
                    } else {
                        cells.push_back("air");
                    }
                }
    }
    return storeys;
}

namespace {

bool plan_house(Orvik& o, Bot& bot) {
    o.showstatus(bot, "generate house");
    // Drawn once for the whole house: the bot is given either all the materials in needs or none.
    const bool full = o.chance(o.get_everything_to_build_chance);
    const std::optional<Orvik::HouseMaterials> m = o.house_materials(bot.object.get_pos(), bot.distance);
    if (!m) {
        o.showstatus(bot, "failed to generate build instructions (step 1)");
        o.game.log().action("orvik", bot.botname + " Failed to generate build instructions (step 1)");
        return false;
    }
    const Orvik::HouseShape s = o.house_shape();
    const Plan plan = write_plan(o.house_layout(s, *m));
    if (full && o.invadd)
        for (const auto& [name, count] : plan.needs) o.invadd(bot, name, count, true);
    bot.house = plan.text;
    bot.build_x = s.rx;
    // Neighbouring storeys share a layer, so 3 storeys of ry = 4 reach up to layer 12, not 14.
    bot.build_y = s.ry * (s.extra + 1);
    bot.build_z = s.rz;
    // Failing here also kills the bot, while a lack of materials above only gives up the plan.
    if (!bot.build_x || !bot.build_y || !bot.build_z || bot.house.empty()) {
        o.showstatus(bot, "Error: failed to generate build instructions (step 2)");
        o.game.log().action("orvik", bot.botname + " Failed to generate build instructions (step 2)");
        o.kill(bot);
        return false;
    }
    return true;
}

// Sets the house with its lowest corner at `corner`, air included. Nothing is set when any cell
// of the box is protected against the player: a house must not cut into someone's build.
bool set_house(Orvik& o, Vec3 corner, const std::string& player) {
    const std::optional<Orvik::HouseMaterials> m = o.house_materials(corner, kDirectSearch);
    if (!m) {
        o.game.log().action("orvik", "Failed to generate build instructions (step 1)");
        return false;
    }
    const Orvik::HouseShape s = o.house_shape();
    const std::vector<std::vector<std::string>> storeys = o.house_layout(s, *m);
    engine::Map& map = o.game.map();
    // The box includes its far corner, as the layout's cells run from 0 up to and including rx, ry
    // and rz.
    const Vec3 top = corner + Vec3(s.rx, double(s.ry) * double(storeys.size()), s.rz);
    if (o.game.protection().is_area_protected(corner, top, player, 0)) {
        o.game.log().action("orvik", "house not built at " + engine::to_string(corner) + ": protected");
        return false;
    }
    // Each storey above the ground one starts ry higher. The map runs each node's construct as it
    // sets it.
    for (size_t f = 0; f < storeys.size(); ++f) {
        // With corner.y = 10 and ry = 4 the second storey has its base at 14. That layer is
        // already the ceiling below, so its own cells start at 15.
        const double base = corner.y + double(f) * s.ry;
        size_t i = 0;
        for (int y = f == 0 ? 0 : 1; y <= s.ry; ++y)
            for (int x = 0; x <= s.rx; ++x)
                for (int z = 0; z <= s.rz; ++z)
                    map.set_node(Vec3(corner.x + x, base + y, corner.z + z), engine::Node{storeys[f][i++]});
    }
    return true;
}

}  // namespace

void load_house(engine::Game&, Orvik& o) {
    // A site with a bot only stores a plan on it and ignores pos and player. Otherwise the house
    // is set at once, from a rounded corner so that its cells fall on whole nodes.
    o.generate_house = [&o](const Orvik::HouseSite& site) {
        if (site.bot) return plan_house(o, *site.bot);
        return set_house(o, engine::round(site.pos), site.player);
    };
}

}  // namespace orvik
