// The bots' senses and the position arithmetic every behaviour uses: distance, line of sight,
// field of view, the point in front, the direction to a target, comparing and rounding positions.
#include <cmath>
#include <optional>

#include "engine/map.hpp"
#include "engine/registry.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik {

using engine::Vec3;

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
    // the points need no range check. This runs for every object a bot looks at.
    const double lim = engine::Map::kLimit - d - 1;
    const bool inside = std::fabs(a->x) < lim && std::fabs(a->y) < lim && std::fabs(a->z) < lim;
    for (int i = 1; i <= d; ++i) {
        const Vec3 p = *a + u * i;
        std::optional<engine::IVec3> q;
        if (inside)
            q = engine::IVec3{int(std::floor(p.x + 0.5)), int(std::floor(p.y + 0.5)), int(std::floor(p.z + 0.5))};
        else
            q = engine::Map::node_pos(p);
        const engine::NodeDef* def = reg.registered_node(q ? map.get_raw(*q).content : engine::CONTENT_IGNORE);
        if (def && def->walkable) return false;
    }
    return true;
}

std::optional<Vec3> Orvik::pointat(const Bot& bot, double d) const {
    const std::optional<Vec3> p = bot.object.get_pos();
    if (!p) return std::nullopt;
    double yaw = bot.object.get_yaw().value_or(0);
    if (!std::isfinite(yaw)) yaw = 0;
    return Vec3{p->x - std::sin(yaw) * d, p->y, p->z + std::cos(yaw) * d};
}

bool Orvik::viewfield(const Bot& bot, const Where& target) const {
    const std::optional<Vec3> p = bot.object.get_pos();
    const std::optional<Vec3> q = target.pos();
    if (!p || !q) return false;
    const std::optional<Vec3> front = pointat(bot, 0.1);
    if (!front) return false;
    return engine::distance(*p, *q) > engine::distance(*front, *q);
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
