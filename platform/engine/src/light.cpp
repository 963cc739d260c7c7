#include "engine/light.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <unordered_map>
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

// The two values of a node, as bits of a mask: both spread in one pass, since they mostly
// travel together (a torch in the dark lights both alike).
constexpr uint8_t kDayBit = 1;
constexpr uint8_t kNightBit = 2;
constexpr uint8_t kBoth = kDayBit | kNightBit;
constexpr int kUp = 0;
constexpr int kDown = 1;
constexpr IVec3 kDirs[6] = {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};

inline int day_of(uint8_t p1) { return p1 & 15; }
inline int night_of(uint8_t p1) { return p1 >> 4; }
inline int day_light(const MapNode& n, uint8_t props) { return (props & kStore) ? day_of(n.param1) : source_of(props); }
inline int night_light(const MapNode& n, uint8_t props) { return (props & kStore) ? night_of(n.param1) : source_of(props); }

// A cell during a pass: its block's slot in the pass (high bits) and its index in the block.
using Cell = uint32_t;
constexpr Cell kNoCell = ~Cell(0);
constexpr int kNoSlot = -1;
constexpr int kUnknownSlot = -2;
inline int slot_index(Cell c) { return int(c >> 12); }
inline int local_index(Cell c) { return int(c & 4095); }
inline Cell make_cell(int slot, int local) { return (Cell(slot) << 12) | Cell(local); }

struct Darken {
    Cell cell;
    uint8_t day, night;  // the levels taken away; 0 for a value not darkened
};
struct Spread {
    Cell cell;
    uint8_t mask;
};

// A growable list whose push stays inline in the fill loops (std::vector's is not inlined there).
inline uint64_t load8(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
class Queue {
public:
    void push_back(const T& x) {
        if (size_ == cap_) grow();
        data_[size_++] = x;
    }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }
    const T& operator[](size_t i) const { return data_[i]; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

private:
    [[gnu::noinline]] void grow() {
        buf_.resize(std::max<size_t>(256, buf_.size() * 2));
        data_ = buf_.data();
        cap_ = buf_.size();
    }
    std::vector<T> buf_;
    T* data_ = nullptr;
    size_t size_ = 0, cap_ = 0;
};

// One column's cells within one block, from the top down (cell i is i nodes below the first):
// each bit i tells of cell i.
struct Column {
    uint32_t sunlit = 0;   // sunlit now (day value kSunLight; every other stored value is 0)
    uint32_t differ = 0;   // whose stored value is not that
    uint32_t sources = 0;  // light sources
    bool lit = false;      // whether sunlight goes on below
};

inline Column column_part(const MapNode* top, int count, const uint8_t* props, bool lit) {
    Column c;
    for (int i = 0; i < count; ++i) {
        const MapNode n = top[-16 * i];
        const uint8_t pr = props[n.content];
        if (__builtin_expect(pr == (kStore | kSun), 1)) {  // air and the like: the common case
            const uint8_t now = lit ? uint8_t(Lighting::kSunLight) : uint8_t(0);
            c.sunlit |= uint32_t(lit) << i;
            c.differ |= uint32_t(n.param1 != now) << i;
            continue;
        }
        if (pr & kNotLoaded) {
            lit = true;
            continue;
        }
        if (source_of(pr) > 0) c.sources |= 1u << i;
        if (!(pr & kStore)) {
            lit = false;
            continue;
        }
        lit = lit && (pr & kSun);
        const uint8_t now = lit ? uint8_t(Lighting::kSunLight) : uint8_t(0);
        c.sunlit |= uint32_t(lit) << i;
        c.differ |= uint32_t(n.param1 != now) << i;
    }
    c.lit = lit;
    return c;
}

// Sets the bits of a column's sunlit heights: cell i of mask is height top - i above the box's
// bottom.
inline void mark_sunlit(uint64_t* bits, int top, uint32_t mask) {
    if ((mask & (mask + 1)) == 0) {  // one run from the top, the usual sky: word by word
        for (int lo = top - std::popcount(mask) + 1; lo <= top;) {
            const int n = std::min(top - lo + 1, 64 - (lo & 63));
            bits[lo >> 6] |= (n == 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1) << (lo & 63);
            lo += n;
        }
        return;
    }
    for (uint32_t b = mask; b; b &= b - 1) {
        const int k = top - __builtin_ctz(b);
        bits[k >> 6] |= uint64_t(1) << (k & 63);
    }
}

}  // namespace

struct Lighting::State {
    std::vector<uint8_t> props;
    int node_listener = 0, area_listener = 0, unload_listener = 0;
    bool busy = false;
    std::vector<std::tuple<IVec3, MapNode, MapNode>> deferred_nodes;
    std::vector<std::pair<IVec3, IVec3>> deferred_areas;
    // Scratch kept between updates so a small update allocates nothing.
    Queue<Darken> unlight;
    Queue<Spread> relight;
    std::array<Queue<Spread>, 16> buckets;
    struct alignas(64) Slot {  // a power of two in size: a cell's block is one shift away
        IVec3 bp;
        const MapNode* nodes;
        MapNode* writable;        // set at the pass's first write to the block
        std::array<int, 6> next;  // the neighbouring blocks' slots, kUnknownSlot until looked up
    };
    std::vector<Slot> slots;
    std::unordered_map<IVec3, int, IVec3Hash> slot_by_block;  // one slot per block and pass
    // Slots of blocks looked up lately, direct-mapped by the low bits of the block position (an
    // 8^3-block neighbourhood never collides); entries of earlier passes have an older stamp.
    struct CacheEntry {
        IVec3 bp;
        int slot = kNoSlot;
        uint32_t stamp = 0;
    };
    std::array<CacheEntry, 512> cache{};
    uint32_t stamp = 0;
    std::vector<uint64_t> sunlit;  // per column of an area update's box, one bit per height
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

// One update. Reads and writes go straight to the blocks' nodes: a flood fill touches each cell
// several times, and a map lookup per touch would cost more than the fill itself. Cells are
// named by their block's slot in the pass and their index in the block, so a step to a
// neighbour is an addition, and a step out of the block one look at the slot's neighbours. No
// callback runs during a pass, so the blocks stay where they are.
class Lighting::Pass {
public:
    Pass(Game& game, State& st) : map_(game.map()), reg_(game.registry()), st_(st), slots_(st.slots) {
        // Every content id the map may hold has an entry: no callback runs during a pass, so no
        // new id can appear.
        if (st_.props.size() != reg_.content_count()) st_.refresh(reg_);
        props_ = st_.props.data();
        air_props_ = props_[CONTENT_AIR];
        slots_.clear();
        sd_ = slots_.data();
        if (!st_.slot_by_block.empty()) {
            // Clearing costs the table's size: a big one from a large update goes.
            if (st_.slot_by_block.bucket_count() > 1024)
                st_.slot_by_block = {};
            else
                st_.slot_by_block.clear();
        }
        if (++st_.stamp == 0) {  // wrapped: entries of old passes would look new
            st_.cache.fill({});
            st_.stamp = 1;
        }
    }

    void node(IVec3 p, const MapNode& oldn, const MapNode& newn);
    void area(IVec3 minp, IVec3 maxp);
    size_t changed() const { return changed_; }

private:
    using Slot = State::Slot;
    uint8_t prop(content_t c) const { return props_[c]; }
    // The same, sparing the table look for air, which most cells a fill meets hold: the look
    // would wait on the node's load before the fill could decide anything.
    uint8_t fill_prop(content_t c) const {
        if (__builtin_expect(c == CONTENT_AIR, 1)) return air_props_;
        return props_[c];
    }

    [[gnu::always_inline]] int slot_of_block(IVec3 bp) {
        const auto& e = st_.cache[size_t((bp.x & 7) | ((bp.y & 7) << 3) | ((bp.z & 7) << 6))];
        if (e.stamp == st_.stamp && e.bp == bp) return e.slot;
        return find_slot(bp);
    }
    [[gnu::noinline]] int find_slot(IVec3 bp) {
        auto& e = st_.cache[size_t((bp.x & 7) | ((bp.y & 7) << 3) | ((bp.z & 7) << 6))];
        e.bp = bp;
        e.stamp = st_.stamp;
        auto [it, added] = st_.slot_by_block.try_emplace(bp, kNoSlot);
        if (added) {
            if (const MapNode* nodes = map_.block_nodes(bp)) {
                slots_.push_back(Slot{bp, nodes, nullptr, {kUnknownSlot, kUnknownSlot, kUnknownSlot, kUnknownSlot,
                                                            kUnknownSlot, kUnknownSlot}});
                it->second = int(slots_.size() - 1);
                sd_ = slots_.data();
            }
        }
        return e.slot = it->second;
    }
    int next_slot(int si, int d) {
        int n = slots_[si].next[d];
        if (n != kUnknownSlot) return n;
        n = slot_of_block(slots_[si].bp + kDirs[d]);  // may grow slots_
        slots_[si].next[d] = n;
        return n;
    }
    Cell cell(IVec3 p) {
        int si = slot_of_block(Map::block_of(p));
        return si == kNoSlot ? kNoCell : make_cell(si, (p.x & 15) | ((p.y & 15) << 4) | ((p.z & 15) << 8));
    }
    // The neighbour in direction D; kNoCell when its block is not loaded.
    template <int D>
    [[gnu::always_inline]] Cell step(Cell c) {
        const int l = local_index(c);
        if constexpr (D == 0) {
            if (((l >> 4) & 15) < 15) return c + 16;
        } else if constexpr (D == 1) {
            if (((l >> 4) & 15) > 0) return c - 16;
        } else if constexpr (D == 2) {
            if ((l & 15) < 15) return c + 1;
        } else if constexpr (D == 3) {
            if ((l & 15) > 0) return c - 1;
        } else if constexpr (D == 4) {
            if ((l >> 8) < 15) return c + 256;
        } else {
            if ((l >> 8) > 0) return c - 256;
        }
        return step_out(c, D);
    }
    [[gnu::noinline]] Cell step_out(Cell c, int d) {
        static constexpr int kWrap[6] = {-240, 240, -15, 15, -3840, 3840};
        int n = next_slot(slot_index(c), d);
        return n == kNoSlot ? kNoCell : make_cell(n, local_index(c) + kWrap[d]);
    }
    // fn(std::integral_constant<int, D>) for the six directions, unrolled: each direction gets
    // branches of its own, which a flood spreading outwards makes easy to predict.
    template <class F>
    [[gnu::always_inline]] static void each_dir(F&& fn) {
        fn(std::integral_constant<int, 0>{});
        fn(std::integral_constant<int, 1>{});
        fn(std::integral_constant<int, 2>{});
        fn(std::integral_constant<int, 3>{});
        fn(std::integral_constant<int, 4>{});
        fn(std::integral_constant<int, 5>{});
    }
    Cell step(Cell c, int d) {
        switch (d) {
            case 0: return step<0>(c);
            case 1: return step<1>(c);
            case 2: return step<2>(c);
            case 3: return step<3>(c);
            case 4: return step<4>(c);
            default: return step<5>(c);
        }
    }
    const MapNode& at(Cell c) const { return sd_[slot_index(c)].nodes[local_index(c)]; }
    // Asks for the nodes around a cell the fill will reach soon: its neighbours a row and a layer
    // away lie outside the cache lines at hand, and a fill waits on them more than it computes.
    void prefetch_around(Cell c) const {
        const uintptr_t p = reinterpret_cast<uintptr_t>(&at(c));
        constexpr uintptr_t kRow = 16 * sizeof(MapNode), kLayer = 256 * sizeof(MapNode);
        __builtin_prefetch(reinterpret_cast<const void*>(p + kLayer));
        __builtin_prefetch(reinterpret_cast<const void*>(p - kLayer));
        __builtin_prefetch(reinterpret_cast<const void*>(p + kRow));
        __builtin_prefetch(reinterpret_cast<const void*>(p - kRow));
    }
    static constexpr size_t kPrefetchAhead = 8;
    MapNode get(IVec3 p) {
        Cell c = cell(p);
        return c == kNoCell ? MapNode{CONTENT_IGNORE, 0, 0} : at(c);
    }
    void write(Cell c, uint8_t param1) {
        ++changed_;
        store(c, param1);
    }
    // write() for the fill loops, which count their writes in a local of their own (a member
    // would be read back after every byte stored).
    void store(Cell c, uint8_t param1) {
        Slot& s = sd_[slot_index(c)];
        if (!s.writable) s.writable = map_.block_nodes_for_write(s.bp);
        s.writable[local_index(c)].param1 = param1;
    }
    // Nothing above is loaded: the open sky, for sunlight.
    bool open_above(Cell c) {
        return ((local_index(c) >> 4) & 15) == 15 && next_slot(slot_index(c), kUp) == kNoSlot;
    }
    // The day value a node gives itself: its source, or the open sky when nothing above it is
    // loaded.
    int intrinsic_day(Cell c, uint8_t props) {
        return ((props & kSun) && open_above(c)) ? kSunLight : source_of(props);
    }
    void spread_from(Cell c, uint8_t mask) { st_.relight.push_back({c, mask}); }
    void queue(int day, int night, Cell c) {
        auto& b = st_.buckets;
        if (day == night) {
            if (day > 1) b[day].push_back({c, kBoth});
            return;
        }
        if (day > 1) b[day].push_back({c, kDayBit});
        if (night > 1) b[night].push_back({c, kNightBit});
    }
    // kBox: an area pass, whose box (box_lo_..box_hi_) holds its new light already; the light
    // taken back stops at the box, as it would at the cleared cells there.
    template <bool kBox>
    void unlight();
    void relight();
    void take_back_shell();
    void take_back(Cell c, int inward);
    bool in_box(Cell c) const {
        const IVec3 bp = slots_[slot_index(c)].bp;
        const int l = local_index(c);
        const int x = bp.x * 16 + (l & 15), y = bp.y * 16 + ((l >> 4) & 15), z = bp.z * 16 + (l >> 8);
        return x >= box_lo_.x && x <= box_hi_.x && y >= box_lo_.y && y <= box_hi_.y && z >= box_lo_.z &&
               z <= box_hi_.z;
    }

    Map& map_;
    const Registry& reg_;
    State& st_;
    std::vector<Slot>& slots_;
    Slot* sd_ = nullptr;  // slots_.data(), kept at hand: the fill loops read it at every step
    size_t changed_ = 0;
    const uint8_t* props_ = nullptr;
    uint8_t air_props_ = 0;
    IVec3 box_lo_{}, box_hi_{};
};

// Removes light that came from the cells in st_.unlight (with their former levels), collecting
// in st_.relight the cells that still shine into the darkened part.
template <bool kBox>
void Lighting::Pass::unlight() {
    auto& q = st_.unlight;
    size_t written = 0;
    for (size_t i = 0; i < q.size(); ++i) {
        if (i + kPrefetchAhead < q.size()) prefetch_around(q[i + kPrefetchAhead].cell);
        const Darken e = q[i];
        each_dir([&](auto dir) {
            constexpr int d = decltype(dir)::value;
            Cell n = step<d>(e.cell);
            if (n == kNoCell) return;
            const MapNode& m = at(n);
            const uint8_t np = fill_prop(m.content);
            if constexpr (kBox) {
                if (in_box(n)) {
                    if (!(np & kStore) && source_of(np) > 0)
                        spread_from(n, uint8_t((e.day ? kDayBit : 0) | (e.night ? kNightBit : 0)));
                    return;
                }
            }
            if (!(np & kStore)) {  // a light source that stores nothing shines again
                if (source_of(np) > 0) spread_from(n, uint8_t((e.day ? kDayBit : 0) | (e.night ? kNightBit : 0)));
                return;
            }
            const uint8_t p1 = m.param1;
            if (e.day == e.night && day_of(p1) == night_of(p1)) {
                // Both values alike on both sides (no sunlight: night values stop at 14).
                const int nl = day_of(p1);
                if (nl == 0) return;
                if (nl < e.day) {
                    store(n, 0);
                    ++written;
                    q.push_back({n, uint8_t(nl), uint8_t(nl)});
                    if (source_of(np) > 0)
                        spread_from(n, kBoth);
                    else if ((np & kSun) && open_above(n))
                        spread_from(n, kDayBit);
                } else {
                    spread_from(n, kBoth);
                }
                return;
            }
            uint8_t cleared = p1, again = 0;
            uint8_t took_day = 0, took_night = 0;
            if (e.day) {
                const int nl = day_of(p1);
                if (nl > 0) {
                    if (nl < e.day || (e.day == kSunLight && d == kDown && nl == kSunLight)) {
                        cleared &= 0xF0;
                        took_day = uint8_t(nl);
                        // Only a source or the open sky can light it again by itself.
                        if (source_of(np) > 0 || ((np & kSun) && open_above(n))) again |= kDayBit;
                    } else {
                        again |= kDayBit;
                    }
                }
            }
            if (e.night) {
                const int nl = night_of(p1);
                if (nl > 0) {
                    if (nl < e.night) {
                        cleared &= 0x0F;
                        took_night = uint8_t(nl);
                        if (source_of(np) > 0) again |= kNightBit;
                    } else {
                        again |= kNightBit;
                    }
                }
            }
            if (cleared != p1) {
                store(n, cleared);
                ++written;
            }
            if (took_day | took_night) q.push_back({n, took_day, took_night});
            if (again) spread_from(n, again);
        });
    }
    q.clear();
    changed_ += written;
}

// Spreads light from st_.relight, brightest first, so each cell is settled once.
void Lighting::Pass::relight() {
    auto& buckets = st_.buckets;
    for (const Spread s : st_.relight) {
        const MapNode& n = at(s.cell);
        const uint8_t sp = prop(n.content);
        if (sp & kNotLoaded) continue;
        int day = -1, night = -1;
        if (s.mask & kDayBit) {
            day = day_light(n, sp);
            if (sp & kStore) {
                int in = intrinsic_day(s.cell, sp);
                if (in > day) {
                    write(s.cell, uint8_t((n.param1 & 0xF0) | in));
                    day = in;
                }
            }
        }
        if (s.mask & kNightBit) {
            night = night_light(n, sp);
            if (sp & kStore) {
                int in = source_of(sp);
                if (in > night) {
                    write(s.cell, uint8_t((n.param1 & 0x0F) | (in << 4)));
                    night = in;
                }
            }
        }
        queue(day, night, s.cell);
    }
    st_.relight.clear();
    size_t written = 0;
    for (int level = kSunLight; level >= 2; --level) {
        auto& bucket = buckets[level];
        for (size_t i = 0; i < bucket.size(); ++i) {
            if (i + kPrefetchAhead < bucket.size()) prefetch_around(bucket[i + kPrefetchAhead].cell);
            const Spread s = bucket[i];
            const MapNode& cn = at(s.cell);
            const uint8_t cp = fill_prop(cn.content);
            uint8_t mask = 0;  // the values still at this level (not settled brighter since)
            if ((s.mask & kDayBit) && day_light(cn, cp) == level) mask |= kDayBit;
            if ((s.mask & kNightBit) && night_light(cn, cp) == level) mask |= kNightBit;
            if (!mask) continue;
            each_dir([&](auto dir) {
                constexpr int d = decltype(dir)::value;
                Cell n = step<d>(s.cell);
                if (n == kNoCell) return;
                const MapNode& m = at(n);
                const uint8_t np = fill_prop(m.content);
                if (!(np & kStore)) return;
                const uint8_t p1 = m.param1;
                if (mask == kBoth && day_of(p1) == night_of(p1)) {
                    // Both values alike (no sunlight at this level: night values stop at 14).
                    if (level - 1 > day_of(p1)) {
                        store(n, uint8_t((level - 1) * 17));
                        ++written;
                        if (level - 1 > 1) st_.buckets[level - 1].push_back({n, kBoth});
                    }
                    return;
                }
                uint8_t lit = p1;
                int day = 0, night = 0;
                if (mask & kDayBit) {
                    int cand = (level == kSunLight && d == kDown && (np & kSun)) ? kSunLight : level - 1;
                    if (cand > day_of(p1)) {
                        lit = uint8_t((lit & 0xF0) | cand);
                        day = cand;
                    }
                }
                if ((mask & kNightBit) && level - 1 > night_of(p1)) {
                    night = level - 1;
                    lit = uint8_t((lit & 0x0F) | (night << 4));
                }
                if (lit == p1) return;
                store(n, lit);
                ++written;
                queue(day, night, n);
            });
        }
        bucket.clear();
    }
    changed_ += written;
}

// The nodes just outside the box's faces: a value that nothing outside the box accounts for
// came from the box, whose former light (raw writes may have replaced it) is unknown, so it is
// taken back, and with it whatever it lit further out.
void Lighting::Pass::take_back_shell() {
    const IVec3 a = box_lo_, b = box_hi_;
    for (int z = a.z; z <= b.z; ++z)
        for (int y = a.y; y <= b.y; ++y) {
            if (Cell c = cell({a.x - 1, y, z}); c != kNoCell) take_back(c, 2);
            if (Cell c = cell({b.x + 1, y, z}); c != kNoCell) take_back(c, 3);
        }
    for (int z = a.z; z <= b.z; ++z)
        for (int x = a.x; x <= b.x; ++x) {
            if (Cell c = cell({x, a.y - 1, z}); c != kNoCell) take_back(c, kUp);
            if (Cell c = cell({x, b.y + 1, z}); c != kNoCell) take_back(c, kDown);
        }
    for (int y = a.y; y <= b.y; ++y)
        for (int x = a.x; x <= b.x; ++x) {
            if (Cell c = cell({x, y, a.z - 1}); c != kNoCell) take_back(c, 4);
            if (Cell c = cell({x, y, b.z + 1}); c != kNoCell) take_back(c, 5);
        }
}

// Takes back the values of a node beside the box (inward: the direction to the box) that neither
// the node itself nor a neighbour outside the box gives it.
void Lighting::Pass::take_back(Cell c, int inward) {
    const MapNode& m = at(c);
    const uint8_t pr = prop(m.content);
    if (!(pr & kStore) || !m.param1) return;
    const int day = day_of(m.param1), night = night_of(m.param1);
    bool day_kept = day <= intrinsic_day(c, pr), night_kept = night <= source_of(pr);
    for (int d = 0; d < 6 && !(day_kept && night_kept); ++d) {
        if (d == inward) continue;
        const Cell n = step(c, d);
        if (n == kNoCell) continue;
        const MapNode& nm = at(n);
        const uint8_t np = prop(nm.content);
        if (np & kNotLoaded) {
            // An unloaded node above counts as the open sky.
            day_kept = day_kept || (d == kUp && day == kSunLight && (pr & kSun));
            continue;
        }
        const int nd = day_light(nm, np);
        day_kept = day_kept || nd > day || (d == kUp && day == kSunLight && nd == kSunLight && (pr & kSun));
        night_kept = night_kept || night_light(nm, np) > night;
    }
    const uint8_t took_day = day_kept ? 0 : uint8_t(day), took_night = night_kept ? 0 : uint8_t(night);
    if (!(took_day | took_night)) return;
    write(c, uint8_t((took_day ? 0 : day) | ((took_night ? 0 : night) << 4)));
    st_.unlight.push_back({c, took_day, took_night});
}

void Lighting::Pass::node(IVec3 p, const MapNode& oldn, const MapNode& newn) {
    uint8_t op = prop(oldn.content);
    uint8_t np = prop(newn.content);
    if (np & kNotLoaded) return;
    Cell c = cell(p);
    if (c == kNoCell) return;
    if (op == np) {
        // Same behaviour towards light: the light here is what it was.
        if ((np & kStore) && newn.param1 != oldn.param1 && at(c).content == newn.content) write(c, oldn.param1);
        return;
    }
    if ((np & kStore) && at(c).param1 != 0) write(c, 0);
    int old_day = (op & kNotLoaded) ? 0 : day_light(oldn, op);
    int old_night = (op & kNotLoaded) ? 0 : night_light(oldn, op);
    if (old_day > 0 || old_night > 0) st_.unlight.push_back({c, uint8_t(old_day), uint8_t(old_night)});
    unlight<false>();
    spread_from(c, kBoth);
    for (int d = 0; d < 6; ++d)
        if (Cell n = step(c, d); n != kNoCell) spread_from(n, kBoth);
    relight();
}

void Lighting::Pass::area(IVec3 minp, IVec3 maxp) {
    box_lo_ = minp;
    box_hi_ = maxp;
    const int nx = maxp.x - minp.x + 1, ny = maxp.y - minp.y + 1, nz = maxp.z - minp.z + 1;
    // Sunlit cells of the box, one bit per height for each column (x innermost, then z).
    const int W = (ny + 63) / 64;
    std::vector<uint64_t>& sunlit = st_.sunlit;
    sunlit.assign(size_t(nx) * size_t(nz) * size_t(W), 0);
    auto col_of = [&](int x, int z) { return size_t(z - minp.z) * size_t(nx) + size_t(x - minp.x); };
    // 1. Where sunlight enters each column: open sky or a sunlit node above the box; an
    // unloaded node counts as open sky for what lies under it. Taking light back (below) never
    // dims a sunlit node above the box, so this may come first.
    std::vector<uint8_t> sun(size_t(nx) * size_t(nz));
    for (int z = minp.z; z <= maxp.z; ++z)
        for (int x = minp.x; x <= maxp.x; ++x) {
            MapNode above = get({x, maxp.y + 1, z});
            uint8_t ap = prop(above.content);
            sun[col_of(x, z)] = (ap & kNotLoaded) || ((ap & kStore) && day_of(above.param1) == kSunLight);
        }
    // 2. One pass over the box, block by block from the top, carrying each column's sunlight
    // down: every node is read once to clear it, note it as a source and give it its sunlight.
    // What the box gave to the outside is taken back afterwards, from the nodes around it.
    const IVec3 b0 = Map::block_of(minp), b1 = Map::block_of(maxp);
    for (int by = b1.y; by >= b0.y; --by)
        for (int bz = b0.z; bz <= b1.z; ++bz)
            for (int bx = b0.x; bx <= b1.x; ++bx) {
                const int x0 = std::max(minp.x, bx * 16), x1 = std::min(maxp.x, bx * 16 + 15);
                const int y0 = std::max(minp.y, by * 16), y1 = std::min(maxp.y, by * 16 + 15);
                const int z0 = std::max(minp.z, bz * 16), z1 = std::min(maxp.z, bz * 16 + 15);
                const int si = slot_of_block({bx, by, bz});
                if (si == kNoSlot) {  // not loaded: open sky for what lies under it
                    for (int z = z0; z <= z1; ++z)
                        for (int x = x0; x <= x1; ++x) sun[col_of(x, z)] = 1;
                    continue;
                }
                const MapNode* nodes = slots_[si].nodes;
                size_t written = 0;
                for (int z = z0; z <= z1; ++z)
                    for (int x = x0; x <= x1; ++x) {
                        const size_t col = col_of(x, z);
                        const int top = (x & 15) | ((y1 & 15) << 4) | ((z & 15) << 8);
                        const Column c = column_part(nodes + top, y1 - y0 + 1, props_, sun[col]);
                        sun[col] = c.lit;
                        for (uint32_t b = c.sources; b; b &= b - 1)
                            spread_from(make_cell(si, top - 16 * __builtin_ctz(b)), kBoth);
                        if (c.sunlit) mark_sunlit(&sunlit[col * size_t(W)], y1 - minp.y, c.sunlit);
                        if (!c.differ) continue;
                        MapNode* out = slots_[si].writable;
                        if (!out) out = slots_[si].writable = map_.block_nodes_for_write(slots_[si].bp);
                        for (uint32_t b = c.differ; b; b &= b - 1) {
                            const int i = __builtin_ctz(b);
                            out[top - 16 * i].param1 = ((c.sunlit >> i) & 1) ? kSunLight : 0;
                            ++written;
                        }
                    }
                changed_ += written;
            }
    take_back_shell();
    unlight<true>();
    // 3. Sunlit nodes next to one that is not: only they spread further. Inside the box that is a
    // node not sunlit; outside, one that stores light below kSunLight - 1.
    auto dark_out = [&](int x, int y, int z) {
        MapNode m = get({x, y, z});
        uint8_t pr = prop(m.content);
        return (pr & kStore) && day_of(m.param1) < kSunLight - 1;
    };
    // A column's dark cells as bits, for a column beside the box.
    std::vector<uint64_t> outside(static_cast<size_t>(W));
    auto dark_column = [&](int x, int z, const uint64_t* want) {
        for (int w = 0; w < W; ++w) {
            uint64_t d = 0;
            for (uint64_t b = want[w]; b; b &= b - 1) {
                const int k = w * 64 + __builtin_ctzll(b);
                if (dark_out(x, minp.y + k, z)) d |= uint64_t(1) << (k & 63);
            }
            outside[size_t(w)] = d;
        }
        return outside.data();
    };
    const uint64_t top_mask = (ny & 63) ? (uint64_t(1) << (ny & 63)) - 1 : ~uint64_t(0);
    std::vector<uint64_t> edge(static_cast<size_t>(W));
    for (int z = minp.z; z <= maxp.z; ++z)
        for (int x = minp.x; x <= maxp.x; ++x) {
            const uint64_t* s = &sunlit[col_of(x, z) * size_t(W)];
            bool any = false;
            for (int w = 0; w < W; ++w) any = any || s[w];
            if (!any) continue;
            // Below: the bit under each, the box's bottom node against the node under the box.
            for (int w = 0; w < W; ++w) {
                const uint64_t below = (s[w] << 1) | (w ? s[w - 1] >> 63 : 0);
                edge[size_t(w)] = s[w] & ~below;
            }
            if (s[0] & 1) edge[0] = (edge[0] & ~uint64_t(1)) | uint64_t(dark_out(x, minp.y - 1, z));
            auto side = [&](int sx, int sz) {
                if (sx < minp.x || sx > maxp.x || sz < minp.z || sz > maxp.z) {
                    const uint64_t* d = dark_column(sx, sz, s);
                    for (int w = 0; w < W; ++w) edge[size_t(w)] |= s[w] & d[w];
                } else {
                    const uint64_t* o = &sunlit[col_of(sx, sz) * size_t(W)];
                    for (int w = 0; w < W; ++w) edge[size_t(w)] |= s[w] & ~o[w];
                }
            };
            side(x + 1, z);
            side(x - 1, z);
            side(x, z + 1);
            side(x, z - 1);
            edge[size_t(W - 1)] &= top_mask;
            for (int w = 0; w < W; ++w)
                for (uint64_t b = edge[size_t(w)]; b; b &= b - 1)
                    spread_from(cell({x, minp.y + w * 64 + __builtin_ctzll(b), z}), kDayBit);
        }
    // 4. Whatever shines in from just outside.
    IVec3 lo = minp - IVec3{1, 1, 1}, hi = maxp + IVec3{1, 1, 1};
    for (int z = lo.z; z <= hi.z; ++z)
        for (int y = lo.y; y <= hi.y; ++y) {
            bool inner_row = z >= minp.z && z <= maxp.z && y >= minp.y && y <= maxp.y;
            for (int x = lo.x; x <= hi.x; x = (inner_row && x == lo.x) ? hi.x : x + 1) {
                Cell c = cell({x, y, z});
                if (c == kNoCell) continue;
                const MapNode& m = at(c);
                uint8_t pr = prop(m.content);
                if (pr & kNotLoaded) continue;
                uint8_t mask = uint8_t((day_light(m, pr) > 1 ? kDayBit : 0) | (night_light(m, pr) > 1 ? kNightBit : 0));
                if (mask) spread_from(c, mask);
            }
        }
    relight();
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
    return day_light(n, props);
}

std::optional<int> Lighting::get_night_light(Vec3 pos) const {
    auto p = Map::node_pos(pos);
    if (!p) return std::nullopt;
    const_cast<Lighting*>(this)->ensure_lit(*p);
    MapNode n = game_.map().get_raw(*p);
    uint8_t props = st_->prop(game_.registry(), n.content);
    if (props & kNotLoaded) return std::nullopt;
    return night_light(n, props);
}

}  // namespace engine
