// The bots' senses and the position arithmetic every behaviour uses: distance, line of sight,
// field of view, the point in front, the direction to a target, comparing and rounding positions.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/map.hpp"
#include "engine/registry.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik {

using engine::Vec3;

namespace {

// The nodes of the points start + u * i for i = first .. first + n - 1, each coordinate
// floor(start + u * i + 0.5), for points well inside the int range. The arrays have room for n
// rounded up to even.
void cells_along(const Vec3& start, const Vec3& u, int first, int n, int32_t* xs, int32_t* ys, int32_t* zs) {
#if defined(__SSE2__)
    // Two steps at a time, rounded as the scalar code below rounds: the same cells.
    const __m128d half = _mm_set1_pd(0.5);
    auto axis = [&](double s, double v, __m128d t) {
        const __m128d h = _mm_add_pd(_mm_add_pd(_mm_set1_pd(s), _mm_mul_pd(_mm_set1_pd(v), t)), half);
        const __m128i i = _mm_cvttpd_epi32(h);
        // Where the truncation lies above h, one less: the comparison's all-ones lanes are -1.
        const __m128i above = _mm_castpd_si128(_mm_cmpgt_pd(_mm_cvtepi32_pd(i), h));
        return _mm_add_epi32(i, _mm_shuffle_epi32(above, _MM_SHUFFLE(3, 1, 2, 0)));
    };
    for (int k = 0; k < n; k += 2) {
        const __m128d t = _mm_set_pd(first + k + 1, first + k);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(xs + k), axis(start.x, u.x, t));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(ys + k), axis(start.y, u.y, t));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(zs + k), axis(start.z, u.z, t));
    }
#else
    auto nearest = [](double v) {
        const double h = v + 0.5;
        const int i = int(h);
        return i > h ? i - 1 : i;
    };
    for (int k = 0; k < n; ++k) {
        const double t = first + k;
        xs[k] = nearest(start.x + u.x * t);
        ys[k] = nearest(start.y + u.y * t);
        zs[k] = nearest(start.z + u.z * t);
    }
#endif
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

// A bit per cell: the cell stops a line of sight (its node is walkable). Kept for a few blocks
// and taken anew when a block's nodes or the registry change; a row of 16 cells along x is filled
// on its first use, so a block seen through only once costs little more than reading its nodes.
struct Orvik::SightCells {
    // A row's word: bit x for its cells, and this bit once it is filled.
    static constexpr uint32_t kFilled = 1u << 16;
    struct Block {
        engine::IVec3 pos{INT32_MIN, INT32_MIN, INT32_MIN};  // no block lies there
        uint64_t revision = 0;
        std::array<uint32_t, 256> rows{};  // by y + 16 z
    };
    uint64_t map_serial = 0;
    uint64_t registry_revision = ~uint64_t(0);
    std::vector<uint8_t> stops;  // by content id
    // Direct-mapped by the low bits of the block position: a bot's sight spans at most three
    // blocks on an axis, which never share a slot.
    std::array<Block, 64> blocks;

    bool stops_sight(const engine::Registry& reg, engine::content_t c) const {
        if (c < stops.size()) return stops[c];
        const engine::NodeDef* def = reg.registered_node(c);
        return def && def->walkable;
    }
    // Forgets everything when the map or the registry is not the one the bits were taken from.
    void check(const engine::Map& map, const engine::Registry& reg) {
        if (map_serial == map.serial() && registry_revision == reg.revision()) return;
        map_serial = map.serial();
        registry_revision = reg.revision();
        stops.assign(reg.content_count(), 0);
        for (size_t c = 0; c < stops.size(); ++c) {
            const engine::NodeDef* def = reg.registered_node(engine::content_t(c));
            stops[c] = def && def->walkable;
        }
        for (Block& b : blocks) b = Block{};
    }
    Block& block(const engine::Map& map, engine::IVec3 bp) {
        Block& b = blocks[size_t((bp.x & 3) | ((bp.y & 3) << 2) | ((bp.z & 3) << 4))];
        const uint64_t revision = map.block_revision(bp);
        if (!(b.pos == bp) || b.revision != revision) {
            b.pos = bp;
            b.revision = revision;
            b.rows.fill(0);
        }
        return b;
    }
    uint32_t fill(const engine::Map& map, const engine::Registry& reg, Block& b, int r) {
        uint32_t bits = kFilled;
        if (const engine::MapNode* nodes = map.block_nodes(b.pos)) {
            const engine::MapNode* cell = nodes + 16 * r;
            for (int x = 0; x < 16; ++x)
                if (stops_sight(reg, cell[x].content)) bits |= 1u << x;
        } else if (stops_sight(reg, engine::CONTENT_IGNORE)) {
            bits |= 0xffff;  // not loaded: every cell reads as "ignore"
        }
        return b.rows[size_t(r)] = bits;
    }
};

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
    if (!sight_cells) sight_cells = std::make_shared<SightCells>();
    SightCells& cells = *sight_cells;
    cells.check(map, reg);
    const Vec3 start = *a;
    // Every point lies within d of the start: when that box is inside the map (the usual case),
    // the points need no range check and the steps are counted once. Each point is component by
    // component what *a + u * i gives.
    const double lim = engine::Map::kLimit - d - 1;
    if (std::fabs(a->x) < lim && std::fabs(a->y) < lim && std::fabs(a->z) < lim) {
        const int steps = int(d);
        // The cells are worked out a stretch at a time with no call in between, then looked up.
        constexpr int kStretch = 16;
        int32_t xs[kStretch], ys[kStretch], zs[kStretch];
        SightCells::Block* in = nullptr;
        for (int first = 1; first <= steps; first += kStretch) {
            const int n = std::min(kStretch, steps - first + 1);
            cells_along(start, u, first, n, xs, ys, zs);
            for (int k = 0; k < n; ++k) {
                const engine::IVec3 bp{xs[k] >> 4, ys[k] >> 4, zs[k] >> 4};
                if (!in || !(in->pos == bp)) in = &cells.block(map, bp);
                const int r = (ys[k] & 15) | ((zs[k] & 15) << 4);
                uint32_t row = in->rows[size_t(r)];
                if (!(row & SightCells::kFilled)) row = cells.fill(map, reg, *in, r);
                if (row >> (xs[k] & 15) & 1) return false;
            }
        }
        return true;
    }
    for (int i = 1; i <= d; ++i) {
        const double t = i;
        const Vec3 p{start.x + u.x * t, start.y + u.y * t, start.z + u.z * t};
        engine::content_t c = engine::CONTENT_IGNORE;
        if (const std::optional<engine::IVec3> q = engine::Map::node_pos(p)) c = map.get_raw(*q).content;
        if (cells.stops_sight(reg, c)) return false;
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

std::optional<Sight> Orvik::sight(const Bot& bot) const {
    const std::optional<Vec3> p = bot.object.get_pos();
    if (!p) return std::nullopt;
    return Sight{*p, ahead(bot, *p, 0.1)};
}

bool Orvik::viewfield(const Bot& bot, const Where& target) const {
    const std::optional<Sight> s = sight(bot);
    const std::optional<Vec3> q = target.pos();
    return s && q && s->in_view(*q);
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
