// The bots' senses and the position arithmetic every behaviour uses: distance, line of sight,
// field of view, the point in front, the direction to a target, comparing and rounding positions.
#include <cmath>
#include <optional>

#include "engine/map.hpp"
#include "engine/registry.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik {

using engine::Vec3;

namespace {

// floor(v + 0.5) for a v well inside the int range.
int nearest(double v) {
    const double h = v + 0.5;
    const int i = int(h);
    return i > h ? i - 1 : i;
}

}  // namespace

std::optional<Vec3> Where::pos() const {
    switch (kind_) {
        case Kind::Position: return pos_;
        case Kind::Bot: return bot_->object.get_pos();
        case Kind::Object: return obj_.get_pos();
        case Kind::None: break;
    }
    return std::nullopt;
}

double Orvik::distance(const Where& from, const Where& to) const {
    // Only a position counts as the second point: an object there is "far away".
    if (to.kind() != Where::Kind::Position) return 99;
    const std::optional<Vec3> a = from.pos();
    if (!a) return 99;
    return engine::distance(*a, *to.pos());
}

std::optional<bool> Orvik::visiable(const Where& from, const Where& target) const {
    const std::optional<Vec3> b = target.pos();
    if (!b) return std::nullopt;
    const std::optional<Vec3> a = from.pos();
    if (!a) return std::nullopt;
    // Aimed at a point above the target's feet, so low cover does not hide it.
    const Vec3 u = engine::normalize(*b + Vec3{0, 2, 0} - *a);
    const double d = engine::distance(*a, *b);
    const engine::Registry& reg = game.registry();
    const engine::Map& map = game.map();
    // Every point lies within d of the start: when that box is inside the map (the usual case),
    // the points need no range check. This runs for every object a bot looks at, so the definition
    // is looked up again only when the content changes along the line.
    const double lim = engine::Map::kLimit - d - 1;
    const bool inside = std::fabs(a->x) < lim && std::fabs(a->y) < lim && std::fabs(a->z) < lim;
    engine::content_t last_content = engine::CONTENT_IGNORE;
    bool last_blocks = false, known = false;
    const Vec3 start = *a;
    for (int i = 1; i <= d; ++i) {
        // Component by component what *a + u * i gives.
        const double t = i;
        const Vec3 p{start.x + u.x * t, start.y + u.y * t, start.z + u.z * t};
        engine::content_t c = engine::CONTENT_IGNORE;
        if (inside) {
            c = map.get_raw({nearest(p.x), nearest(p.y), nearest(p.z)}).content;
        } else if (const std::optional<engine::IVec3> q = engine::Map::node_pos(p)) {
            c = map.get_raw(*q).content;
        }
        if (!known || c != last_content) {
            const engine::NodeDef* def = reg.registered_node(c);
            last_blocks = def && def->walkable;
            last_content = c;
            known = true;
        }
        if (last_blocks) return false;
    }
    return true;
}

namespace {

// The point d in front of a bot at p.
Vec3 ahead(const Bot& bot, Vec3 p, double d) {
    double yaw = bot.object.get_yaw().value_or(0);
    if (!std::isfinite(yaw)) yaw = 0;
    return Vec3{p.x - std::sin(yaw) * d, p.y, p.z + std::cos(yaw) * d};
}

}  // namespace

std::optional<Vec3> Orvik::pointat(const Bot& bot, double d) const {
    const std::optional<Vec3> p = bot.object.get_pos();
    if (!p) return std::nullopt;
    return ahead(bot, *p, d);
}

bool Orvik::viewfield(const Bot& bot, const Where& target) const {
    const std::optional<Vec3> p = bot.object.get_pos();
    const std::optional<Vec3> q = target.pos();
    if (!p || !q) return false;
    return engine::distance(*p, *q) > engine::distance(ahead(bot, *p, 0.1), *q);
}

bool Orvik::samepos(const std::optional<Vec3>& a, const std::optional<Vec3>& b) { return a && b && *a == *b; }

Vec3& Orvik::roundpos(Vec3& p) {
    p = engine::round(p);
    return p;
}

Vec3 Orvik::get_dir(const Where& from, const Where& target) const {
    const std::optional<Vec3> a = from.pos();
    const std::optional<Vec3> b = target.pos();
    if (!a || !b) return {};
    const double d = engine::round_coord(engine::distance(*a, *b));
    if (d == 0) return {};
    return (*b - *a) / d;
}

}  // namespace orvik
