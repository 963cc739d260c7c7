// Earthquake fissures and the quake core that starts them.
#include <cmath>
#include <string>
#include <vector>

#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/pointed.hpp"
#include "engine/protection.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "mods/orvik_threats/kinds.hpp"

namespace orvik_threats {

using engine::ObjectRef;
using engine::Vec3;
using orvik::Bot;
using orvik::Orvik;

namespace {

constexpr const char* kQuakeCore = "orvik_threats:quake_core";
constexpr int kMaxFissures = 20;
constexpr double kMaxLength = 200;

// Protected cells and cells whose node has no definition stay closed. A cracky node opens only
// when it is ground content, so one registered otherwise stays standing, while soil opens either
// way.
bool opens(engine::Game& game, Vec3 p) {
    if (game.protection().is_protected(p, "")) return false;
    const engine::NodeDef* def = def_at(game, p);
    if (!def) return false;
    return (def->group("cracky") > 0 && def->is_ground_content) || def->group("soil") > 0;
}

// A pointed object or node decides the end first, even for a bot in a fight. With nothing pointed
// at, the end lies 15 nodes away: towards a bot's fight target, by pointat for a bot without one,
// along the yaw for other non-players and along the look direction for players. No value means no
// quake.
std::optional<Vec3> core_end(OrvikThreats& t, engine::Actor& user, Vec3 start, const engine::PointedThing& pointed) {
    if (pointed.is_object()) return pointed.ref.get_pos();
    if (pointed.is_node()) return pointed.under;
    if (!pointed.is_nothing()) return std::nullopt;
    ObjectRef obj = user.object();
    if (Bot* b = Orvik::is_bot(obj); b && b->fight.valid()) return start + t.orvik().get_dir(*b, b->fight) * 15;
    if (!user.is_player()) {
        if (Bot* b = Orvik::is_bot(obj)) return t.orvik().pointat(*b, 15);
        const std::optional<Vec3> p = obj.get_pos();
        const std::optional<double> yaw = obj.get_yaw();
        if (!p || !yaw) return std::nullopt;
        // Yaw 0 gives 15 nodes along +z, and a quarter turn gives 15 along -x.
        return *p + Vec3(-std::sin(*yaw), 0, std::cos(*yaw)) * 15;
    }
    return start + user.get_look_dir() * 15;
}

void register_core(engine::Game& game, OrvikThreats& t) {
    // The tool's callback outlives this call, so it keeps plain pointers; the game and t must live
    // as long as the registered tool.
    OrvikThreats* tp = &t;
    engine::Game* g = &game;
    engine::ItemDef core;
    core.name = kQuakeCore;
    core.description = "Quake core";
    core.inventory_image = "default_dirt.png";
    core.on_use = [tp, g](engine::ItemStack, engine::Actor* user,
                          const engine::PointedThing& pointed) -> std::optional<engine::ItemStack> {
        if (!user) return std::nullopt;
        const Vec3 start = user->get_pos() + Vec3(0, 1.5, 0);
        const std::optional<Vec3> end = core_end(*tp, *user, start, pointed);
        if (!end) return std::nullopt;
        const engine::NodeDef* head = def_at(*g, start);
        if (head && head->walkable) return std::nullopt;
        tp->quake(start, *end);
        return std::nullopt;
    };
    // A tool without a place action: right-click does nothing.
    core.on_place = [](engine::ItemStack, engine::Actor*, const engine::PointedThing&) {
        return std::optional<engine::ItemStack>();
    };
    game.registry().register_tool(std::move(core));
}

}  // namespace

void OrvikThreats::quake(Vec3 start, Vec3 end) {
    if (n > kMaxFissures) return;
    const double d = std::floor(engine::distance(start, end) + 0.5);
    // Tools reach a few nodes; a line this long can only come from a bad call and would stall
    // the server.
    if (d > kMaxLength) {
        game.log().warning(kPackage, "earthquake line of " + engine::format_number(d) + " nodes refused");
        return;
    }
    // The timer at the end of this function takes this count back, so a return added between the
    // two would use up a slot for good.
    ++n;
    if (d >= 1 && std::isfinite(d)) {
        // d includes the height difference, yet the columns keep start.y. With an end 3 along x
        // and 4 down, d is 5 and step.x is 0.6, so five closer columns still finish 3 along x.
        const Vec3 step = (end - start) / d;
        int group = 1;
        for (int i = 1; i <= int(d); ++i) {
            const Vec3 p(start.x + step.x * i, start.y, start.z + step.z * i);
            if (!std::isfinite(p.x) || !std::isfinite(p.z)) break;
            const Vec3 beside = p + Vec3(random(-1, 1), 0, random(-1, 1));
            quaking(beside, i, group);
            quaking(p, i, group);
            group = group % 3 + 1;
        }
    }
    // The slot is freed when the last column closes: a line of 20 nodes ends at 20 * 0.1 + 10 = 12
    // seconds. A NaN distance passes the length check, opens nothing and gets the fixed 11.5.
    const double life = d >= 1 && std::isfinite(d) ? d * 0.1 + 10 : 11.5;
    game.scheduler().after(life, [this] { --n; });
}

// Scans up to 31 cells downwards. Cells that do not open are skipped until the first that does,
// which becomes the surface; after that the first refusal ends the column, so it has no gaps.
// Deeper cells turn to air at once and stay hidden until the surface opens i * 0.1 seconds later.
void OrvikThreats::quaking(Vec3 pos, int i, int group) {
    const Vec3 top = engine::round(pos);
    std::vector<Cell> column;
    for (int y = 0; y >= -30; --y) {
        const Vec3 p = top + Vec3(0, y, 0);
        if (!opens(game, p)) {
            if (column.empty()) continue;
            break;
        }
        const std::string name = game.map().get_node(p).name;
        if (column.empty()) {
            // The surface opens as a wave along the line; a cell changed meanwhile is left alone.
            game.scheduler().after(i * 0.1, [this, p, name] {
                if (game.map().get_node(p).name == name) game.map().set_node(p, {"air"});
            });
        } else {
            game.map().set_node(p, {"air"});
        }
        column.push_back({name, p});
    }
    if (column.empty()) return;
    // The depth leaves out the surface cell, so a full column of 31 cells has depth 30.
    const int depth = int(column.size()) - 1;
    game.scheduler().after(i * 0.1 + 10, [this, column, group, depth] { close(column, group, depth); });
}

void OrvikThreats::close(const std::vector<Cell>& column, int group, int depth) {
    for (const Cell& c : column) {
        const engine::NodeDef* now = def_at(game, c.pos);
        // A cell that now holds something solid, such as a block placed in the open fissure, keeps
        // it; only a node that may be built over is replaced.
        if (now && now->buildable_to) game.map().set_node(c.pos, {c.name});
    }
    // The last cell is the deepest, so the punch lands at the bottom. Depth 7 or less hurts
    // nobody, 8 to 24 punches for each group, and from 25 on only group 1, a third of the steps,
    // does.
    if (depth > 7 && !column.empty() && (group == 1 || depth < 25))
        for (ObjectRef obj : game.objects().get_objects_inside_radius(column.back().pos, 3))
            orvik().punchdmg(obj, 9000);
}

// The definitions are left untouched here; the quake row only needs its core to exist as an item.
void quake_kinds(engine::Game& game, OrvikThreats& t, Defs&) { register_core(game, t); }

}  // namespace orvik_threats
