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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// back: the direction to the cell that queued this one (kNoDir for none). A fill has nothing to
// do there (that cell is darker, or brighter, already), so it is passed over.
constexpr uint8_t kNoDir = 6;
struct Darken {
    Cell cell;
    uint8_t day, night;  // the levels taken away; 0 for a value not darkened
    uint8_t back = kNoDir;
};
struct Spread {
    Cell cell;
    uint8_t mask;
    uint8_t back = kNoDir;
};

// A growable list whose push stays inline in the fill loops (std::vector's is not inlined there).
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

// Bit rows: one bit per x of a box's row of nodes, in 64-bit words. Sunlight goes down a row
// of 16 nodes at a time as masks, not node by node down each column.
inline uint32_t row_bits(const uint64_t* w, int k, int n) {
    uint64_t v = w[k >> 6] >> (k & 63);
    if ((k & 63) + n > 64) v |= w[(k >> 6) + 1] << (64 - (k & 63));
    return uint32_t(v) & ((1u << n) - 1);
}
// Bits past the word spill into the next only when there are any: a row's last word has no next.
inline void or_row_bits(uint64_t* w, int k, uint32_t bits) {
    w[k >> 6] |= uint64_t(bits) << (k & 63);
    if ((k & 63) > 48)
        if (const uint64_t spill = uint64_t(bits) >> (64 - (k & 63))) w[(k >> 6) + 1] |= spill;
}
inline void put_row_bits(uint64_t* w, int k, int n, uint32_t bits) {
    const uint64_t mask = (uint64_t(1) << n) - 1;
    w[k >> 6] = (w[k >> 6] & ~(mask << (k & 63))) | (uint64_t(bits) << (k & 63));
    if ((k & 63) + n > 64) {
        const int shift = 64 - (k & 63);
        w[(k >> 6) + 1] = (w[(k >> 6) + 1] & ~(mask >> shift)) | (uint64_t(bits) >> shift);
    }
}

// What the nodes of a row (n <= 16 from row[0], x ascending) do with light, one bit per node.
struct RowKinds {
    uint32_t store = 0, sun = 0, ignore = 0, source = 0;  // sun: stores light and lets the sun through
    bool same = false;  // all n nodes of one content
};

// A node's kinds as the bits of a row's first node: each kind in a 16-bit lane of its own, so a
// row's four masks are made by one shift and or per node.
inline uint64_t kind_bits(uint8_t pr) {
    return uint64_t((pr & kStore) != 0) | (uint64_t((pr & (kStore | kSun)) == (kStore | kSun)) << 16) |
           (uint64_t((pr & kNotLoaded) != 0) << 32) | (uint64_t(source_of(pr) > 0) << 48);
}

inline RowKinds row_kinds(const MapNode* row, int n, const uint64_t* kinds) {
    // Generated ground is mostly long runs of one node: one look at the table for all 16.
    const bool same = n == 16 && row_one_content(row);
    uint64_t bits = 0;
    if (same) {
        bits = kinds[row[0].content] * 0xFFFF;  // every lane's bit copied to all 16 places
    } else {
        for (int i = 0; i < n; ++i) bits |= kinds[row[i].content] << i;
    }
    RowKinds k;
    k.store = uint32_t(bits & 0xFFFF);
    k.sun = uint32_t((bits >> 16) & 0xFFFF);
    k.ignore = uint32_t((bits >> 32) & 0xFFFF);
    k.source = uint32_t(bits >> 48);
    k.same = same;
    return k;
}

// Gives the nodes of a row of 16 whose bit is in store the param1 kSunLight where their bit in
// sun is set and 0 elsewhere; returns how many changed. out() gives the row to write, asked for
// only when something changes.
template <class Out>
inline int write_row_sun(const MapNode* row, uint32_t store, uint32_t sun, Out&& out) {
#if defined(__SSE2__)
    // Lane masks for 4 bits at a time.
    static const auto lanes = [] {
        std::array<std::array<uint32_t, 4>, 16> t{};
        for (int b = 0; b < 16; ++b)
            for (int i = 0; i < 4; ++i) t[size_t(b)][size_t(i)] = ((b >> i) & 1) ? ~0u : 0u;
        return t;
    }();
    const __m128i p1 = _mm_set1_epi32(0xFF0000), sunlit = _mm_set1_epi32(Lighting::kSunLight << 16);
    int changed = 0;
    for (int i = 0; i < 16; i += 4) {
        const __m128i st = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes[(store >> i) & 15].data()));
        const __m128i su = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes[(sun >> i) & 15].data()));
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i w = _mm_or_si128(_mm_andnot_si128(_mm_and_si128(st, p1), v), _mm_and_si128(su, sunlit));
        const int same = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(v, w)));
        if (same != 15) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out() + i), w);
            constexpr int kUnchanged[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};  // no popcnt here
            changed += 4 - kUnchanged[same];
        }
    }
    return changed;
#else
    int changed = 0;
    for (int i = 0; i < 16; ++i) {
        if (!((store >> i) & 1)) continue;
        const uint8_t want = ((sun >> i) & 1) ? uint8_t(Lighting::kSunLight) : uint8_t(0);
        if (row[i].param1 != want) {
            out()[i].param1 = want;
            ++changed;
        }
    }
    return changed;
#endif
}

// Whether every node of a block holds the same content and param1; they are then in value
// (content | param1 << 16).
inline bool block_uniform(const MapNode* nodes, uint32_t& value) {
    uint32_t first;
    std::memcpy(&first, nodes, sizeof first);
    first &= 0xFFFFFF;
    value = first;
#if defined(__SSE2__)
    const __m128i mask = _mm_set1_epi32(0xFFFFFF), want = _mm_set1_epi32(int(first));
    for (int part = 0; part < Map::kBlockVolume; part += 256) {  // a layer at a time: most differ soon
        __m128i eq = _mm_set1_epi32(-1);
        for (int i = part; i < part + 256; i += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(nodes + i));
            eq = _mm_and_si128(eq, _mm_cmpeq_epi32(_mm_and_si128(v, mask), want));
        }
        if (_mm_movemask_epi8(eq) != 0xFFFF) return false;
    }
    return true;
#else
    for (int i = 1; i < Map::kBlockVolume; ++i)
        if (nodes[i].content != nodes[0].content || nodes[i].param1 != nodes[0].param1) return false;
    return true;
#endif
}

// Whether every node of a row of 16 holds param1 p.
inline bool row_param1_all(const MapNode* row, uint8_t p) {
#if defined(__SSE2__)
    const __m128i mask = _mm_set1_epi32(0xFF0000), want = _mm_set1_epi32(int(uint32_t(p) << 16));
    __m128i eq = _mm_set1_epi32(-1);
    for (int i = 0; i < 16; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        eq = _mm_and_si128(eq, _mm_cmpeq_epi32(_mm_and_si128(v, mask), want));
    }
    return _mm_movemask_epi8(eq) == 0xFFFF;
#else
    for (int i = 0; i < 16; ++i)
        if (row[i].param1 != p) return false;
    return true;
#endif
}

}  // namespace

struct Lighting::State {
    std::vector<uint8_t> props;
    std::vector<uint64_t> kinds;  // kind_bits of props, per content id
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
    // An area update's bit rows (see row_bits), (y, z) rows of the box: its sunlit nodes, its
    // nodes that store light; and per z, whether sunlight goes on down each column.
    std::vector<uint64_t> sunlit, stores, lit;
    // Loaded blocks already lit or known to hold their light; a block stays in until it unloads.
    std::unordered_set<IVec3, IVec3Hash> seen;
    // Blocks found in `seen` lately, direct-mapped: reads of light ask for the same few blocks.
    std::array<IVec3, 64> seen_lately;
    static size_t lately_slot(IVec3 bp) { return size_t((bp.x & 3) | ((bp.y & 3) << 2) | ((bp.z & 3) << 4)); }

    uint8_t prop(const Registry& reg, content_t c) {
        if (c >= props.size()) refresh(reg);
        return c < props.size() ? props[c] : uint8_t(0);
    }
    void refresh(const Registry& reg) {
        size_t n = reg.content_count();
        props.resize(n);
        kinds.resize(n);
        for (size_t c = 0; c < n; ++c) {
            if (c == CONTENT_IGNORE) {
                props[c] = kNotLoaded;
                kinds[c] = kind_bits(kNotLoaded);
                continue;
            }
            const NodeDef& def = reg.node_by_id(content_t(c));
            uint8_t p = 0;
            if (def.paramtype == "light") p |= kStore;
            if (def.sunlight_propagates) p |= kSun;
            p |= uint8_t(std::clamp(def.light_source, 0, kMaxLight) << 4);
            props[c] = p;
            kinds[c] = kind_bits(p);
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
        kinds_ = st_.kinds.data();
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
    // Whether the neighbour in direction D of local index l lies in the same block.
    template <int D>
    static bool inside(int l) {
        if constexpr (D == 0) return ((l >> 4) & 15) < 15;
        if constexpr (D == 1) return ((l >> 4) & 15) > 0;
        if constexpr (D == 2) return (l & 15) < 15;
        if constexpr (D == 3) return (l & 15) > 0;
        if constexpr (D == 4) return (l >> 8) < 15;
        return (l >> 8) > 0;
    }
    static constexpr int kOffset[6] = {16, -16, 1, -1, 256, -256};
    // The neighbour in direction D; kNoCell when its block is not loaded.
    template <int D>
    [[gnu::always_inline]] Cell step(Cell c) {
        if (inside<D>(local_index(c))) return c + Cell(kOffset[D]);
        return step_across<D>(c);
    }
    // Into the next block: its slot is known after the first step there.
    template <int D>
    [[gnu::always_inline]] Cell step_across(Cell c) {
        const int n = sd_[slot_index(c)].next[D];
        if (__builtin_expect(n >= 0, 1)) return make_cell(n, local_index(c) + kWrap[D]);
        return step_out(c, D);
    }
    // The same with the neighbour's node, for the fill loops: here is c's node, so a step
    // within the block needs no look at the slots.
    template <int D>
    [[gnu::always_inline]] const MapNode* neighbour(Cell c, const MapNode* here, Cell& n) {
        if (inside<D>(local_index(c))) {
            n = c + Cell(kOffset[D]);
            return here + kOffset[D];
        }
        n = step_across<D>(c);
        return n == kNoCell ? nullptr : &at(n);
    }
    static constexpr int kWrap[6] = {-240, 240, -15, 15, -3840, 3840};
    [[gnu::noinline]] Cell step_out(Cell c, int d) {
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
    void queue(int day, int night, Cell c, uint8_t back = kNoDir) {
        auto& b = st_.buckets;
        if (day == night) {
            if (day > 1) b[day].push_back({c, kBoth, back});
            return;
        }
        if (day > 1) b[day].push_back({c, kDayBit, back});
        if (night > 1) b[night].push_back({c, kNightBit, back});
    }
    // kBox: an area pass, whose box (box_lo_..box_hi_) holds its new light already; the light
    // taken back stops at the box, as it would at the cleared cells there.
    template <bool kBox>
    void unlight();
    void relight();
    void take_back_shell();
    template <class F>
    void each_beside(int d, F&& fn);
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
    const uint64_t* kinds_ = nullptr;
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
        const MapNode* here = &at(e.cell);
        each_dir([&](auto dir) {
            constexpr int d = decltype(dir)::value;
            if (d == e.back) return;
            Cell n;
            const MapNode* mp = neighbour<d>(e.cell, here, n);
            if (!mp) return;
            const MapNode& m = *mp;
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
                    q.push_back({n, uint8_t(nl), uint8_t(nl), uint8_t(d ^ 1)});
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
            if (took_day | took_night) q.push_back({n, took_day, took_night, uint8_t(d ^ 1)});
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
                if (d == s.back) return;
                Cell n;
                const MapNode* mp = neighbour<d>(s.cell, &cn, n);
                if (!mp) return;
                const MapNode& m = *mp;
                const uint8_t np = fill_prop(m.content);
                if (!(np & kStore)) return;
                const uint8_t p1 = m.param1;
                if (mask == kBoth && day_of(p1) == night_of(p1)) {
                    // Both values alike (no sunlight at this level: night values stop at 14).
                    if (level - 1 > day_of(p1)) {
                        store(n, uint8_t((level - 1) * 17));
                        ++written;
                        if (level - 1 > 1) st_.buckets[level - 1].push_back({n, kBoth, uint8_t(d ^ 1)});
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
                queue(day, night, n, uint8_t(d ^ 1));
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
    for (int d = 0; d < 6; ++d) each_beside(d, [&](Cell out, Cell) { take_back(out, d ^ 1); });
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
    const int W = (nx + 63) / 64;  // words per bit row
    auto row_of = [&](int y, int z) { return (size_t(y - minp.y) * size_t(nz) + size_t(z - minp.z)) * size_t(W); };
    std::vector<uint64_t>& sunlit = st_.sunlit;
    std::vector<uint64_t>& stores = st_.stores;
    std::vector<uint64_t>& lit = st_.lit;
    sunlit.assign(size_t(ny) * size_t(nz) * size_t(W), 0);
    stores.assign(sunlit.size(), 0);
    lit.assign(size_t(nz) * size_t(W), 0);
    // 1. Where sunlight enters each column: open sky or a sunlit node above the box; an
    // unloaded node counts as open sky for what lies under it. Taking light back (below) never
    // dims a sunlit node above the box, so this may come first.
    for (int z = minp.z; z <= maxp.z; ++z)
        for (int x = minp.x; x <= maxp.x; ++x) {
            MapNode above = get({x, maxp.y + 1, z});
            uint8_t ap = prop(above.content);
            if ((ap & kNotLoaded) || ((ap & kStore) && day_of(above.param1) == kSunLight))
                or_row_bits(&lit[size_t(z - minp.z) * size_t(W)], x - minp.x, 1);
        }
    // 2. One pass over the box, block by block from the top and row by row, carrying each
    // column's sunlight down: every node is read once to clear it, note it as a source and give
    // it its sunlight. What the box gave to the outside is taken back afterwards, from the nodes
    // around it.
    const IVec3 b0 = Map::block_of(minp), b1 = Map::block_of(maxp);
    std::vector<IVec3> order;
    for (int by = b1.y; by >= b0.y; --by)
        for (int bz = b0.z; bz <= b1.z; ++bz)
            for (int bx = b0.x; bx <= b1.x; ++bx) order.push_back({bx, by, bz});
    int next_si = order.empty() ? kNoSlot : slot_of_block(order[0]);
    for (size_t o = 0; o < order.size(); ++o) {
        const IVec3 bp = order[o];
        const int si = next_si;
        // The next block's nodes are asked for row by row while this one is worked on: reading
        // the box waits on memory more than it computes.
        next_si = o + 1 < order.size() ? slot_of_block(order[o + 1]) : kNoSlot;
        const char* ahead = next_si == kNoSlot ? nullptr : reinterpret_cast<const char*>(slots_[next_si].nodes);
        const int x0 = std::max(minp.x, bp.x * 16), x1 = std::min(maxp.x, bp.x * 16 + 15);
        const int y0 = std::max(minp.y, bp.y * 16), y1 = std::min(maxp.y, bp.y * 16 + 15);
        const int z0 = std::max(minp.z, bp.z * 16), z1 = std::min(maxp.z, bp.z * 16 + 15);
        const int n = x1 - x0 + 1, k = x0 - minp.x;
        if (si == kNoSlot) {  // not loaded: open sky for what lies under it
            for (int z = z0; z <= z1; ++z) put_row_bits(&lit[size_t(z - minp.z) * size_t(W)], k, n, (1u << n) - 1);
            continue;
        }
        const MapNode* nodes = slots_[si].nodes;
        size_t written = 0;
        uint32_t same = 0;
        if (n == 16 && y1 - y0 == 15 && z1 - z0 == 15 && block_uniform(nodes, same) &&
            source_of(props_[same & 0xFFFF]) == 0) {
            // One node all through, as most of generated ground and sky: the rows need no look.
            const uint8_t pr = props_[same & 0xFFFF];
            const uint8_t p1 = uint8_t(same >> 16);
            for (int z = z0; z <= z1; ++z) {
                uint64_t* lit_row = &lit[size_t(z - minp.z) * size_t(W)];
                if (pr & kNotLoaded) {
                    put_row_bits(lit_row, k, 16, 0xFFFF);
                    continue;
                }
                if (!(pr & kStore)) {
                    put_row_bits(lit_row, k, 16, 0);
                    continue;
                }
                const uint32_t sun = (pr & kSun) ? row_bits(lit_row, k, 16) : 0;
                put_row_bits(lit_row, k, 16, sun);
                const bool as_is = sun == 0 ? p1 == 0 : (sun == 0xFFFF && p1 == kSunLight);
                for (int y = y1; y >= y0; --y) {
                    const size_t r = row_of(y, z);
                    or_row_bits(&stores[r], k, 0xFFFF);
                    if (sun) or_row_bits(&sunlit[r], k, sun);
                    if (as_is) continue;
                    const int first = ((y & 15) << 4) | ((z & 15) << 8);
                    written += size_t(write_row_sun(nodes + first, 0xFFFF, sun, [&] {
                        MapNode* out = slots_[si].writable;
                        if (!out) out = slots_[si].writable = map_.block_nodes_for_write(slots_[si].bp);
                        return out + first;
                    }));
                }
            }
            changed_ += written;
            continue;
        }
        // Columns of different z are apart: each z's rows from the top down, in memory order.
        for (int z = z0; z <= z1; ++z) {
            uint64_t* lit_row = &lit[size_t(z - minp.z) * size_t(W)];
            uint32_t lit_bits = row_bits(lit_row, k, n);
            for (int y = y1; y >= y0; --y) {
                const int first = (x0 & 15) | ((y & 15) << 4) | ((z & 15) << 8);
                if (ahead) __builtin_prefetch(ahead + size_t(first) * sizeof(MapNode));
                const MapNode* row = nodes + first;
                const RowKinds kinds = row_kinds(row, n, kinds_);
                const uint32_t sun = lit_bits & kinds.sun;
                lit_bits = sun | kinds.ignore;
                for (uint32_t b = kinds.source; b; b &= b - 1)
                    spread_from(make_cell(si, first + __builtin_ctz(b)), kBoth);
                if (!kinds.store) continue;
                const size_t r = row_of(y, z);
                or_row_bits(&stores[r], k, kinds.store);
                if (sun) or_row_bits(&sunlit[r], k, sun);
                if (kinds.same && (sun == 0 || sun == kinds.store) &&
                    row_param1_all(row, sun ? uint8_t(kSunLight) : uint8_t(0)))
                    continue;
                if (n == 16) {
                    written += size_t(write_row_sun(row, kinds.store, sun, [&] {
                        MapNode* out = slots_[si].writable;
                        if (!out) out = slots_[si].writable = map_.block_nodes_for_write(slots_[si].bp);
                        return out + first;
                    }));
                    continue;
                }
                for (uint32_t b = kinds.store; b; b &= b - 1) {
                    const int i = __builtin_ctz(b);
                    const uint8_t want = ((sun >> i) & 1) ? kSunLight : 0;
                    if (row[i].param1 == want) continue;
                    MapNode* out = slots_[si].writable;
                    if (!out) out = slots_[si].writable = map_.block_nodes_for_write(slots_[si].bp);
                    out[first + i].param1 = want;
                    ++written;
                }
            }
            put_row_bits(lit_row, k, n, lit_bits);
        }
        changed_ += written;
    }
    take_back_shell();
    unlight<true>();
    // 3. Sunlit nodes next to a darker node that stores light: only they spread further. Inside
    // the box that is a node not sunlit; outside, one below kSunLight - 1.
    auto dark_out = [&](int x, int y, int z) {
        MapNode m = get({x, y, z});
        uint8_t pr = prop(m.content);
        return (pr & kStore) && day_of(m.param1) < kSunLight - 1;
    };
    auto dark_word = [&](size_t r, int w) { return stores[r + size_t(w)] & ~sunlit[r + size_t(w)]; };
    for (int y = minp.y; y <= maxp.y; ++y)
        for (int z = minp.z; z <= maxp.z; ++z) {
            const size_t r = row_of(y, z);
            for (int w = 0; w < W; ++w) {
                const uint64_t s = sunlit[r + size_t(w)];
                if (!s) continue;
                uint64_t edge = 0;
                // Along the row, then the rows below and beside.
                const uint64_t here = dark_word(r, w);
                edge |= s & ((here >> 1) | (w + 1 < W ? dark_word(r, w + 1) << 63 : 0));
                edge |= s & ((here << 1) | (w > 0 ? dark_word(r, w - 1) >> 63 : 0));
                if (y > minp.y) edge |= s & dark_word(row_of(y - 1, z), w);
                if (z > minp.z) edge |= s & dark_word(row_of(y, z - 1), w);
                if (z < maxp.z) edge |= s & dark_word(row_of(y, z + 1), w);
                // Nodes beside the box.
                if (w == 0 && (s & 1) && dark_out(minp.x - 1, y, z)) edge |= 1;
                if (w == (nx - 1) / 64 && ((s >> ((nx - 1) & 63)) & 1) && dark_out(maxp.x + 1, y, z))
                    edge |= uint64_t(1) << ((nx - 1) & 63);
                if (y == minp.y || z == minp.z || z == maxp.z)
                    for (uint64_t b = s & ~edge; b; b &= b - 1) {
                        const int x = minp.x + w * 64 + __builtin_ctzll(b);
                        if ((y == minp.y && dark_out(x, y - 1, z)) || (z == minp.z && dark_out(x, y, z - 1)) ||
                            (z == maxp.z && dark_out(x, y, z + 1)))
                            edge |= b & -b;
                    }
                for (uint64_t b = edge; b; b &= b - 1)
                    spread_from(cell({minp.x + w * 64 + __builtin_ctzll(b), y, z}), kDayBit);
            }
        }
    // 4. Whatever shines in from just outside: the nodes beside the faces that can brighten the
    // node inside next to them (what they give each other outside is as it was).
    for (int d = 0; d < 6; ++d)
        each_beside(d, [&](Cell out, Cell in) {
            if (in == kNoCell) return;
            const MapNode& m = at(out);
            const uint8_t pr = prop(m.content);
            if (pr & kNotLoaded) return;
            const MapNode& mi = at(in);
            const uint8_t pi = prop(mi.content);
            if (!(pi & kStore)) return;
            const int day = day_light(m, pr), night = night_light(m, pr);
            const int gives_day = (d == kUp && day == kSunLight && (pi & kSun)) ? kSunLight : day - 1;
            if (gives_day <= day_of(mi.param1) && night - 1 <= night_of(mi.param1)) return;
            uint8_t mask = uint8_t((day > 1 ? kDayBit : 0) | (night > 1 ? kNightBit : 0));
            if (mask) spread_from(out, mask);
        });
    relight();
}

// fn(outside, inside) for the nodes just beside face d of the box (d: the direction out of it)
// and the box's nodes next to them, inside as kNoCell where not loaded. A block's part of the
// face at a time: a lookup per block, not per node.
template <class F>
void Lighting::Pass::each_beside(int d, F&& fn) {
    const int axis = d < 2 ? 1 : (d < 4 ? 0 : 2);
    const int u = axis == 0 ? 1 : 0, v = axis == 2 ? 1 : 2;  // the face's own two axes
    const int lo[3] = {box_lo_.x, box_lo_.y, box_lo_.z}, hi[3] = {box_hi_.x, box_hi_.y, box_hi_.z};
    const int inner = (d % 2 == 0) ? hi[axis] : lo[axis];
    const int outer = (d % 2 == 0) ? inner + 1 : inner - 1;
    auto block = [&](int a, int bu, int bv) {
        int b[3];
        b[axis] = a >> 4;
        b[u] = bu;
        b[v] = bv;
        return slot_of_block({b[0], b[1], b[2]});
    };
    constexpr int kShift[3] = {0, 4, 8};
    for (int bu = lo[u] >> 4; bu <= hi[u] >> 4; ++bu)
        for (int bv = lo[v] >> 4; bv <= hi[v] >> 4; ++bv) {
            const int so = block(outer, bu, bv);
            if (so == kNoSlot) continue;
            const int sn = block(inner, bu, bv);
            const int u0 = std::max(lo[u], bu * 16), u1 = std::min(hi[u], bu * 16 + 15);
            const int v0 = std::max(lo[v], bv * 16), v1 = std::min(hi[v], bv * 16 + 15);
            const int out_local = (outer & 15) << kShift[axis], in_local = (inner & 15) << kShift[axis];
            for (int pu = u0; pu <= u1; ++pu)
                for (int pv = v0; pv <= v1; ++pv) {
                    const int rest = ((pu & 15) << kShift[u]) | ((pv & 15) << kShift[v]);
                    fn(make_cell(so, rest | out_local), sn == kNoSlot ? kNoCell : make_cell(sn, rest | in_local));
                }
        }
}

Lighting::Lighting(Game& game) : game_(game), st_(std::make_unique<State>()) {
    Map& map = game_.map();
    st_->node_listener = map.on_node_changed([this](IVec3 p, MapNode o, MapNode n) { node_changed(p, o, n); });
    st_->area_listener = map.on_area_written([this](IVec3 a, IVec3 b) { update_area(a, b); });
    st_->seen_lately.fill(IVec3{INT32_MIN, INT32_MIN, INT32_MIN});
    st_->unload_listener = map.on_block_unloaded([this](IVec3 bp) {
        st_->seen.erase(bp);
        IVec3& lately = st_->seen_lately[State::lately_slot(bp)];
        if (lately == bp) lately = IVec3{INT32_MIN, INT32_MIN, INT32_MIN};
    });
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
    TimedPart timed(game, StepTiming::light);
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
    if (st.busy) return;
    IVec3& lately = st.seen_lately[State::lately_slot(bp)];
    if (lately == bp) return;
    if (st.seen.count(bp)) {
        lately = bp;
        return;
    }
    if (!map.is_block_loaded(bp)) return;
    TimedPart timed(game_, StepTiming::light);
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
    if (!(t >= 0 && t < 1)) {
        t = std::fmod(t, 1.0);
        if (t < 0) t += 1.0;
    }
    if (t >= 0.25 && t <= 0.75) return 1.0;
    double away = t < 0.25 ? 0.25 - t : t - 0.75;
    return std::max(0.0, 1.0 - away / kTwilight);
}

int Lighting::blend(int day, int night, double timeofday) {
    int sun = int(std::floor(day * daylight(timeofday) + 0.5));
    return std::clamp(std::max(night, sun), 0, kSunLight);
}

// The day and the night light of the node at `pos`; nothing where no block is loaded.
std::optional<std::pair<int, int>> Lighting::day_and_night(Vec3 pos) const {
    auto p = Map::node_pos(pos);
    if (!p) return std::nullopt;
    // Lighting a block met for the first time completes the state rather than changing it.
    const_cast<Lighting*>(this)->ensure_lit(*p);
    MapNode n = game_.map().get_raw(*p);
    uint8_t props = st_->prop(game_.registry(), n.content);
    if (props & kNotLoaded) return std::nullopt;
    return std::pair{day_light(n, props), night_light(n, props)};
}

std::optional<int> Lighting::get_node_light(Vec3 pos, std::optional<double> timeofday) const {
    double t = timeofday ? *timeofday : game_.time_of_day();
    if (!std::isfinite(t)) return std::nullopt;
    const auto light = day_and_night(pos);
    if (!light) return std::nullopt;
    return blend(light->first, light->second, t);
}

std::optional<int> Lighting::get_day_light(Vec3 pos) const {
    const auto light = day_and_night(pos);
    return light ? std::optional<int>(light->first) : std::nullopt;
}

std::optional<int> Lighting::get_night_light(Vec3 pos) const {
    const auto light = day_and_night(pos);
    return light ? std::optional<int>(light->second) : std::nullopt;
}

}  // namespace engine
