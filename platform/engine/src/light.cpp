#include "engine/light.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/registry.hpp"

namespace engine {

namespace {

// Per content id: what light does with the node.
constexpr uint8_t kStore = 1;      // keeps light in param1 (paramtype "light")
constexpr uint8_t kSun = 2;        // sunlight passes down without loss
constexpr uint8_t kNotLoaded = 4;  // "ignore"
inline int source_of(uint8_t props) { return props >> 4; }

constexpr int kDay = 0;
constexpr int kNight = 1;
constexpr int kDown = 1;
constexpr IVec3 kDirs[6] = {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};

inline int nibble(uint8_t p1, int bank) { return bank == kDay ? (p1 & 15) : (p1 >> 4); }
inline uint8_t with_nibble(uint8_t p1, int bank, int v) {
    return bank == kDay ? uint8_t((p1 & 0xF0) | v) : uint8_t((p1 & 0x0F) | (v << 4));
}
inline int light_of(const MapNode& n, uint8_t props, int bank) {
    return (props & kStore) ? nibble(n.param1, bank) : source_of(props);
}

}  // namespace

struct Lighting::State {
    std::vector<uint8_t> props;
    int node_listener = 0, area_listener = 0, unload_listener = 0;
    bool busy = false;
    std::vector<std::tuple<IVec3, MapNode, MapNode>> deferred_nodes;
    std::vector<std::pair<IVec3, IVec3>> deferred_areas;
    // Scratch kept between updates so a small update allocates nothing.
    std::vector<std::pair<IVec3, uint8_t>> unlight;
    std::vector<IVec3> relight;
    std::array<std::vector<IVec3>, 16> buckets;
    // Loaded blocks already lit or known to hold their light.
    std::unordered_set<IVec3, IVec3Hash> seen;

    uint8_t prop(const Registry& reg, content_t c) {
        if (c >= props.size()) refresh(reg);
        return c < props.size() ? props[c] : uint8_t(0);
    }
    void refresh(const Registry& reg) {
        size_t n = reg.content_count();
        props.resize(n);
        for (size_t c = 0; c < n; ++c) {
            if (c == CONTENT_IGNORE) {
                props[c] = kNotLoaded;
                continue;
            }
            const NodeDef& def = reg.node_by_id(content_t(c));
            uint8_t p = 0;
            if (def.paramtype == "light") p |= kStore;
            if (def.sunlight_propagates) p |= kSun;
            p |= uint8_t(std::clamp(def.light_source, 0, kMaxLight) << 4);
            props[c] = p;
        }
    }
};

// One update. Reads and writes go straight to the blocks' nodes through a small cache of block
// pointers: a flood fill touches each cell several times, and a map lookup per touch would cost
// more than the fill itself. No callback runs during a pass, so the pointers stay valid.
class Lighting::Pass {
public:
    Pass(Game& game, State& st) : map_(game.map()), reg_(game.registry()), st_(st) {
        // Every content id the map may hold has an entry: no callback runs during a pass, so no
        // new id can appear.
        if (st_.props.size() != reg_.content_count()) st_.refresh(reg_);
        props_ = st_.props.data();
    }

    void node(IVec3 p, const MapNode& oldn, const MapNode& newn);
    void area(IVec3 minp, IVec3 maxp);
    size_t changed() const { return changed_; }

private:
    struct Slot {
        IVec3 bp{INT32_MIN, INT32_MIN, INT32_MIN};
        const MapNode* nodes = nullptr;
        MapNode* writable = nullptr;  // set at the pass's first write to the block
    };
    static int local(IVec3 p) { return (p.x & 15) | ((p.y & 15) << 4) | ((p.z & 15) << 8); }
    Slot& slot(IVec3 p) {
        IVec3 bp = Map::block_of(p);
        Slot& s = cache_[(bp.x & 3) | ((bp.y & 3) << 2) | ((bp.z & 3) << 4)];
        if (s.bp != bp) {
            s.bp = bp;
            // Read-only until the first write, so blocks only looked at are not saved again.
            s.nodes = map_.block_nodes(bp);
            s.writable = nullptr;
        }
        return s;
    }
    uint8_t prop(content_t c) const { return props_[c]; }
    MapNode get(IVec3 p) {
        Slot& s = slot(p);
        return s.nodes ? s.nodes[local(p)] : MapNode{CONTENT_IGNORE, 0, 0};
    }
    void write(Slot& s, IVec3 p, uint8_t param1) {
        ++changed_;
        if (!s.writable) s.writable = map_.block_nodes_for_write(s.bp);
        s.writable[local(p)].param1 = param1;
    }
    void write_param1(IVec3 p, uint8_t param1) {
        Slot& s = slot(p);
        if (s.nodes) write(s, p, param1);
    }
    // fn(direction, position, node, its block's slot) for each loaded neighbour of a loaded cell.
    // Most neighbours lie in the cell's own block and are reached without a lookup.
    template <class F>
    void neighbours(IVec3 c, F&& fn) {
        neighbours(c, slot(c), fn);
    }
    template <class F>
    void neighbours(IVec3 c, Slot& s, F&& fn) {
        static constexpr int kOffset[6] = {16, -16, 1, -1, 256, -256};
        const MapNode* base = s.nodes + local(c);
        int lx = c.x & 15, ly = c.y & 15, lz = c.z & 15;
        const bool inside[6] = {ly < 15, ly > 0, lx < 15, lx > 0, lz < 15, lz > 0};
        for (int d = 0; d < 6; ++d) {
            IVec3 n = c + kDirs[d];
            if (inside[d]) {
                fn(d, n, base[kOffset[d]], s);
                continue;
            }
            Slot& ns = slot(n);  // a neighbouring block never shares the cell's cache slot
            if (ns.nodes) fn(d, n, ns.nodes[local(n)], ns);
        }
    }
    void put(IVec3 p, int bank, int v) { write_param1(p, with_nibble(get(p).param1, bank, v)); }
    // The light a node gives itself: its source, and for the day the open sky when nothing
    // above it is loaded.
    int intrinsic(IVec3 p, uint8_t props, int bank) {
        int v = source_of(props);
        if (bank == kDay && (props & kSun) && (prop(get(p + kDirs[0]).content) & kNotLoaded)) v = kSunLight;
        return v;
    }
    // fn(position, node, its block's slot) for every loaded cell of a box, block by block.
    template <class F>
    void each(IVec3 minp, IVec3 maxp, F&& fn) {
        IVec3 b0 = Map::block_of(minp), b1 = Map::block_of(maxp);
        for (int bz = b0.z; bz <= b1.z; ++bz)
            for (int by = b0.y; by <= b1.y; ++by)
                for (int bx = b0.x; bx <= b1.x; ++bx) {
                    Slot& s = slot({bx * 16, by * 16, bz * 16});
                    if (!s.nodes) continue;
                    int x0 = std::max(minp.x, bx * 16), x1 = std::min(maxp.x, bx * 16 + 15);
                    int y0 = std::max(minp.y, by * 16), y1 = std::min(maxp.y, by * 16 + 15);
                    int z0 = std::max(minp.z, bz * 16), z1 = std::min(maxp.z, bz * 16 + 15);
                    for (int z = z0; z <= z1; ++z)
                        for (int y = y0; y <= y1; ++y)
                            for (int x = x0; x <= x1; ++x) {
                                IVec3 p{x, y, z};
                                fn(p, s.nodes[local(p)], s);
                            }
                }
    }
    void unlight(int bank);
    void relight(int bank);

    Map& map_;
    const Registry& reg_;
    State& st_;
    size_t changed_ = 0;
    const uint8_t* props_ = nullptr;
    std::array<Slot, 64> cache_;
};

// Removes light that came from the cells in st_.unlight (with their former levels), collecting
// in st_.relight the cells that still shine into the darkened part.
void Lighting::Pass::unlight(int bank) {
    auto& q = st_.unlight;
    for (size_t i = 0; i < q.size(); ++i) {
        auto [c, level] = q[i];
        neighbours(c, [&](int d, IVec3 n, const MapNode& m, Slot& ns) {
            uint8_t np = prop(m.content);
            int nl = light_of(m, np, bank);
            if (nl == 0) return;
            if (!(np & kStore)) {  // a light source that stores nothing shines again
                st_.relight.push_back(n);
                return;
            }
            bool fed = nl < level || (bank == kDay && level == kSunLight && d == kDown && nl == kSunLight);
            if (fed) {
                write(ns, n, with_nibble(m.param1, bank, 0));
                q.push_back({n, uint8_t(nl)});
                if (source_of(np) > 0 || (bank == kDay && (np & kSun))) st_.relight.push_back(n);
            } else {
                st_.relight.push_back(n);
            }
        });
    }
    q.clear();
}

// Spreads light from st_.relight, brightest first, so each cell is settled once.
void Lighting::Pass::relight(int bank) {
    auto& buckets = st_.buckets;
    for (IVec3 s : st_.relight) {
        MapNode n = get(s);
        uint8_t sp = prop(n.content);
        if (sp & kNotLoaded) continue;
        int cur = light_of(n, sp, bank);
        if (sp & kStore) {
            int in = intrinsic(s, sp, bank);
            if (in > cur) {
                put(s, bank, in);
                cur = in;
            }
        }
        if (cur > 1) buckets[cur].push_back(s);
    }
    st_.relight.clear();
    for (int level = kSunLight; level >= 2; --level) {
        auto& bucket = buckets[level];
        for (size_t i = 0; i < bucket.size(); ++i) {
            IVec3 c = bucket[i];
            Slot& cs = slot(c);
            const MapNode& cn = cs.nodes[local(c)];
            if (light_of(cn, prop(cn.content), bank) != level) continue;  // settled brighter since
            neighbours(c, cs, [&](int d, IVec3 n, const MapNode& m, Slot& ns) {
                uint8_t np = prop(m.content);
                if (!(np & kStore)) return;
                int cand = (bank == kDay && level == kSunLight && d == kDown && (np & kSun)) ? kSunLight : level - 1;
                if (cand > nibble(m.param1, bank)) {
                    write(ns, n, with_nibble(m.param1, bank, cand));
                    if (cand > 1) buckets[cand].push_back(n);
                }
            });
        }
        bucket.clear();
    }
}

void Lighting::Pass::node(IVec3 p, const MapNode& oldn, const MapNode& newn) {
    uint8_t op = prop(oldn.content);
    uint8_t np = prop(newn.content);
    if (np & kNotLoaded) return;
    if (op == np) {
        // Same behaviour towards light: the light here is what it was.
        if ((np & kStore) && newn.param1 != oldn.param1 && get(p).content == newn.content)
            write_param1(p, oldn.param1);
        return;
    }
    if ((np & kStore) && get(p).param1 != 0) write_param1(p, 0);
    for (int bank : {kDay, kNight}) {
        int old_level = (op & kNotLoaded) ? 0 : light_of(oldn, op, bank);
        if (old_level > 0) st_.unlight.push_back({p, uint8_t(old_level)});
        unlight(bank);
        st_.relight.push_back(p);
        for (const IVec3& d : kDirs) st_.relight.push_back(p + d);
        relight(bank);
    }
}

void Lighting::Pass::area(IVec3 minp, IVec3 maxp) {
    const VoxelArea box(minp, maxp);
    auto on_face = [&](int x, int y, int z) {
        return x == minp.x || x == maxp.x || y == minp.y || y == maxp.y || z == minp.z || z == maxp.z;
    };
    // 1. Clear the box. Light it gave to the outside can only have left through its faces, so
    // the face cells' former levels are enough to take that light back.
    std::vector<std::pair<IVec3, uint8_t>> night_seeds;
    std::vector<IVec3> sources;
    each(minp, maxp, [&](IVec3 p, const MapNode& n, Slot& s) {
        uint8_t pr = prop(n.content);
        if (source_of(pr) > 0) sources.push_back(p);
        if (n.param1 == 0 || !(pr & kStore)) return;
        if (on_face(p.x, p.y, p.z)) {
            if (int d = nibble(n.param1, kDay)) st_.unlight.push_back({p, uint8_t(d)});
            if (int nt = nibble(n.param1, kNight)) night_seeds.push_back({p, uint8_t(nt)});
        }
        write(s, p, 0);
    });
    for (int bank : {kDay, kNight}) {
        if (bank == kNight) st_.unlight = std::move(night_seeds);
        unlight(bank);
        for (IVec3 p : sources) st_.relight.push_back(p);
        if (bank == kDay) {
            // 2. Sunlight straight down each column, from open sky or a sunlit node above the
            // box; an unloaded node counts as open sky for what lies under it.
            std::vector<uint8_t> sunlit(box.volume(), 0);
            for (int z = minp.z; z <= maxp.z; ++z)
                for (int x = minp.x; x <= maxp.x; ++x) {
                    MapNode above = get({x, maxp.y + 1, z});
                    uint8_t ap = prop(above.content);
                    bool sun = (ap & kNotLoaded) || ((ap & kStore) && nibble(above.param1, kDay) == kSunLight);
                    for (int y = maxp.y; y >= minp.y; --y) {
                        IVec3 p{x, y, z};
                        uint8_t pr = prop(get(p).content);
                        if (pr & kNotLoaded) {
                            sun = true;
                        } else if (sun && (pr & kStore) && (pr & kSun)) {
                            put(p, kDay, kSunLight);
                            sunlit[box.index(p)] = 1;
                        } else {
                            sun = false;
                        }
                    }
                }
            // Only sunlit nodes next to one that is not spread any further.
            auto dark = [&](IVec3 n) {
                if (box.contains(n)) return !sunlit[box.index(n)];
                MapNode m = get(n);
                uint8_t pr = prop(m.content);
                return (pr & kStore) && nibble(m.param1, kDay) < kSunLight - 1;
            };
            const size_t ys = box.ystride(), zs = box.zstride();
            size_t i = 0;
            for (int z = minp.z; z <= maxp.z; ++z)
                for (int y = minp.y; y <= maxp.y; ++y)
                    for (int x = minp.x; x <= maxp.x; ++x, ++i) {
                        if (!sunlit[i]) continue;
                        IVec3 p{x, y, z};
                        bool edge;
                        if (on_face(x, y, z)) {
                            edge = false;
                            for (int d = 1; d < 6 && !edge; ++d) edge = dark(p + kDirs[d]);
                        } else {
                            edge = !sunlit[i - ys] || !sunlit[i + 1] || !sunlit[i - 1] || !sunlit[i + zs] ||
                                   !sunlit[i - zs];
                        }
                        if (edge) st_.relight.push_back(p);
                    }
        }
        // 3. Whatever shines in from just outside.
        IVec3 lo = minp - IVec3{1, 1, 1}, hi = maxp + IVec3{1, 1, 1};
        for (int z = lo.z; z <= hi.z; ++z)
            for (int y = lo.y; y <= hi.y; ++y) {
                bool inner_row = z >= minp.z && z <= maxp.z && y >= minp.y && y <= maxp.y;
                for (int x = lo.x; x <= hi.x; x = (inner_row && x == lo.x) ? hi.x : x + 1) {
                    IVec3 p{x, y, z};
                    MapNode m = get(p);
                    uint8_t pr = prop(m.content);
                    if (!(pr & kNotLoaded) && light_of(m, pr, bank) > 1) st_.relight.push_back(p);
                }
            }
        relight(bank);
    }
}

Lighting::Lighting(Game& game) : game_(game), st_(std::make_unique<State>()) {
    Map& map = game_.map();
    st_->node_listener = map.on_node_changed([this](IVec3 p, MapNode o, MapNode n) { node_changed(p, o, n); });
    st_->area_listener = map.on_area_written([this](IVec3 a, IVec3 b) { update_area(a, b); });
    st_->unload_listener = map.on_block_unloaded([this](IVec3 bp) { st_->seen.erase(bp); });
}

Lighting::~Lighting() {
    game_.map().remove_listener(st_->node_listener);
    game_.map().remove_listener(st_->area_listener);
    game_.map().remove_listener(st_->unload_listener);
}

// Runs every waiting update; updates asked for while one runs (our own param1 writes, or changes
// made by other listeners meanwhile) join the queue instead of nesting.
size_t Lighting::drain() {
    Game& game = game_;
    State& st = *st_;
    st.busy = true;
    size_t total = 0;
    while (!st.deferred_nodes.empty() || !st.deferred_areas.empty()) {
        auto nodes = std::move(st.deferred_nodes);
        auto areas = std::move(st.deferred_areas);
        st.deferred_nodes.clear();
        st.deferred_areas.clear();
        for (auto& [a, b] : areas) {
            Pass pass(game, st);
            pass.area(a, b);
            total += pass.changed();
        }
        for (auto& [p, o, n] : nodes) {
            Pass pass(game, st);
            pass.node(p, o, n);
            total += pass.changed();
        }
    }
    st.busy = false;
    return total;
}

void Lighting::ensure_lit(IVec3 pos) {
    State& st = *st_;
    Map& map = game_.map();
    IVec3 bp = Map::block_of(pos);
    if (st.busy || st.seen.count(bp) || !map.is_block_loaded(bp)) return;
    const Registry& reg = game_.registry();
    if (st.props.size() != reg.content_count()) st.refresh(reg);
    std::unordered_set<IVec3, IVec3Hash> seen;
    std::vector<IVec3> dark;
    for (IVec3 b : map.loaded_blocks()) {
        seen.insert(b);
        if (st.seen.count(b)) continue;
        const MapNode* nodes = map.block_nodes(b);
        bool lit = false;
        for (int i = 0; i < Map::kBlockVolume && !lit; ++i)
            lit = (st.props[nodes[i].content] & kStore) && nodes[i].param1 != 0;
        if (!lit) dark.push_back(b);
    }
    st.seen = std::move(seen);  // forgets blocks that were unloaded meanwhile
    if (dark.empty()) return;
    // Usually one box of blocks (an emerged area): lit in one go. Scattered ones go one by one
    // from the top down, so each block sees the sunlight of the one above it.
    IVec3 lo = dark.front(), hi = dark.front();
    for (IVec3 b : dark) {
        lo = {std::min(lo.x, b.x), std::min(lo.y, b.y), std::min(lo.z, b.z)};
        hi = {std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z)};
    }
    size_t span = size_t(hi.x - lo.x + 1) * size_t(hi.y - lo.y + 1) * size_t(hi.z - lo.z + 1);
    auto box = [](IVec3 a, IVec3 b) {
        return std::pair<IVec3, IVec3>{{a.x * 16, a.y * 16, a.z * 16}, {b.x * 16 + 15, b.y * 16 + 15, b.z * 16 + 15}};
    };
    if (span <= 2 * dark.size() && span <= Map::kMaxAreaBlocks) {
        st.deferred_areas.push_back(box(lo, hi));
    } else {
        std::sort(dark.begin(), dark.end(), [](IVec3 a, IVec3 b) {
            return a.y != b.y ? a.y > b.y : (a.z != b.z ? a.z < b.z : a.x < b.x);
        });
        for (IVec3 b : dark) st.deferred_areas.push_back(box(b, b));
    }
    drain();
}

void Lighting::node_changed(IVec3 pos, const MapNode& oldn, const MapNode& newn) {
    // Our own param1 writes come back here while busy: only real changes are kept.
    if (st_->busy && oldn.content == newn.content) return;
    ensure_lit(pos);
    st_->deferred_nodes.emplace_back(pos, oldn, newn);
    if (!st_->busy) last_update_size_ = drain();
}

void Lighting::update_area(IVec3 minp, IVec3 maxp) {
    IVec3 lo{std::min(minp.x, maxp.x), std::min(minp.y, maxp.y), std::min(minp.z, maxp.z)};
    IVec3 hi{std::max(minp.x, maxp.x), std::max(minp.y, maxp.y), std::max(minp.z, maxp.z)};
    // Same bounds as the map's own bulk reads.
    bool inside = lo.x >= -Map::kLimit && hi.x <= Map::kLimit && lo.y >= -Map::kLimit && hi.y <= Map::kLimit &&
                  lo.z >= -Map::kLimit && hi.z <= Map::kLimit;
    size_t blocks = inside ? size_t((hi.x >> 4) - (lo.x >> 4) + 1) * size_t((hi.y >> 4) - (lo.y >> 4) + 1) *
                                 size_t((hi.z >> 4) - (lo.z >> 4) + 1)
                           : 0;
    if (!inside || blocks > Map::kMaxAreaBlocks) {
        game_.log().warning("light", "light update of a box beyond the map or too large refused");
        return;
    }
    st_->refresh(game_.registry());
    // The box's own blocks are lit by this update; plain air blocks around it are lit first, so
    // that light comes in from them.
    Map& map = game_.map();
    for (int z = lo.z >> 4; z <= hi.z >> 4; ++z)
        for (int y = lo.y >> 4; y <= hi.y >> 4; ++y)
            for (int x = lo.x >> 4; x <= hi.x >> 4; ++x)
                if (map.is_block_loaded({x, y, z})) st_->seen.insert({x, y, z});
    bool done = false;
    for (int z = (lo.z >> 4) - 1; z <= (hi.z >> 4) + 1 && !done; ++z)
        for (int y = (lo.y >> 4) - 1; y <= (hi.y >> 4) + 1 && !done; ++y)
            for (int x = (lo.x >> 4) - 1; x <= (hi.x >> 4) + 1 && !done; ++x)
                if (!st_->seen.count({x, y, z}) && map.is_block_loaded({x, y, z})) {
                    ensure_lit({x * 16, y * 16, z * 16});
                    done = true;
                }
    st_->deferred_areas.emplace_back(lo, hi);
    if (!st_->busy) last_update_size_ = drain();
}

double Lighting::daylight(double t) {
    if (!std::isfinite(t)) return 0;
    t = std::fmod(t, 1.0);
    if (t < 0) t += 1.0;
    if (t >= 0.25 && t <= 0.75) return 1.0;
    double away = t < 0.25 ? 0.25 - t : t - 0.75;
    return std::max(0.0, 1.0 - away / kTwilight);
}

int Lighting::blend(int day, int night, double timeofday) {
    int sun = int(std::floor(day * daylight(timeofday) + 0.5));
    return std::clamp(std::max(night, sun), 0, kSunLight);
}

std::optional<int> Lighting::get_node_light(Vec3 pos, std::optional<double> timeofday) const {
    double t = timeofday ? *timeofday : game_.time_of_day();
    if (!std::isfinite(t)) return std::nullopt;
    auto day = get_day_light(pos);
    if (!day) return std::nullopt;
    return blend(*day, *get_night_light(pos), t);
}

std::optional<int> Lighting::get_day_light(Vec3 pos) const {
    auto p = Map::node_pos(pos);
    if (!p) return std::nullopt;
    // Lighting a block met for the first time completes the state rather than changing it.
    const_cast<Lighting*>(this)->ensure_lit(*p);
    MapNode n = game_.map().get_raw(*p);
    uint8_t props = st_->prop(game_.registry(), n.content);
    if (props & kNotLoaded) return std::nullopt;
    return light_of(n, props, kDay);
}

std::optional<int> Lighting::get_night_light(Vec3 pos) const {
    auto p = Map::node_pos(pos);
    if (!p) return std::nullopt;
    const_cast<Lighting*>(this)->ensure_lit(*p);
    MapNode n = game_.map().get_raw(*p);
    uint8_t props = st_->prop(game_.registry(), n.content);
    if (props & kNotLoaded) return std::nullopt;
    return light_of(n, props, kNight);
}

}  // namespace engine
