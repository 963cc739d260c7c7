#include "engine/pathfind.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/registry.hpp"

namespace engine {

namespace {

enum CellClass : uint8_t { kUnread = 0, kGround, kOpen, kBlocked, kUnloaded };

// An open cell waiting in its bucket; buckets are lists threaded through one array.
struct OpenCell {
    uint32_t index;
    int32_t x, y, z;
    uint32_t next;
};
constexpr uint32_t kNone = UINT32_MAX;

// Search state of one cell, valid when its stamp is the running search's.
struct CellState {
    uint32_t stamp;
    int32_t g;
    uint32_t parent;  // top bit: closed
};
constexpr uint32_t kClosedBit = 0x80000000u;

// What a map block's columns hold for walking: per column, one bit per height for ground and one
// for open (unloaded and unregistered cells are neither). Kept between searches and checked
// against the block's revision, so a node change or a reload makes the block's columns be read
// again; a column is read when a search first needs it.
struct BlockColumns {
    uint64_t revision = 0;
    std::array<uint64_t, 4> known{};
    std::array<uint16_t, 256> ground{}, open{};
};
struct WalkCache {
    uint64_t map_serial = 0;
    uint64_t registry_revision = ~uint64_t(0);
    std::unordered_map<IVec3, std::unique_ptr<BlockColumns>, IVec3Hash> blocks;
    // Blocks found lately, direct-mapped by the low bits of their position: a search meets each of
    // its blocks once, and a hash lookup for each would cost as much as the search's steps.
    struct Recent {
        IVec3 bp{INT32_MIN, INT32_MIN, INT32_MIN};
        BlockColumns* columns = nullptr;
    };
    std::array<Recent, 1024> recent{};
    uint64_t generation = 0;  // changes whenever the blocks above are dropped

    void clear() {
        blocks.clear();
        recent.fill(Recent{});
        ++generation;
    }
    BlockColumns& at(IVec3 bp) {
        Recent& r = recent[size_t((bp.x & 15) | ((bp.y & 3) << 4) | ((bp.z & 15) << 6))];
        if (r.columns && r.bp == bp) return *r.columns;
        auto& slot = blocks[bp];
        if (!slot) slot = std::make_unique<BlockColumns>();
        r = Recent{bp, slot.get()};
        return *slot;
    }
};
constexpr size_t kMaxCachedBlocks = 4096;

// Buffers kept between calls (per thread); stamps spare clearing them. Each column keeps, one
// bit per cell from the bottom of the box, which cells are ground and which open, filled from the
// block cache when the search first reaches the column, so that a step's checks are a few bit
// operations.
struct Scratch {
    std::vector<uint64_t> masks;  // per column: ground, open, each `words` long
    std::vector<uint32_t> column_stamp;
    std::vector<CellState> cells;
    std::vector<const MapNode*> blocks;
    std::vector<BlockColumns*> block_columns;
    WalkCache walk;
    std::vector<uint32_t> block_stamp;
    std::vector<OpenCell> open;     // every push of the search (its size is kept by the search)
    std::vector<uint32_t> buckets;  // per f (from the start's): the last cell pushed, kNone for none
    std::vector<uint8_t> classes;   // per content id: its CellClass, read when first met
    uint32_t stamp = 0;
    // The columns and blocks found by the last search stay valid for the next one in the same
    // box while none of the box's blocks changed (a bot searching again from where it stands):
    // they carry view_stamp, which moves on when anything differs.
    uint32_t view_stamp = 0;
    struct View {
        bool valid = false;
        uint64_t map_serial = 0, registry_revision = 0, walk_generation = 0;
        IVec3 bmin, bmax;
        std::vector<uint64_t> revisions;  // of the box's blocks, by block slot
    } view;

    // Starts a search of the box whose blocks have these revisions; returns the view stamp.
    uint32_t begin_view(const View& now) {
        const bool same = view.valid && now.map_serial == view.map_serial &&
                          now.registry_revision == view.registry_revision &&
                          now.walk_generation == view.walk_generation && now.bmin == view.bmin &&
                          now.bmax == view.bmax && now.revisions == view.revisions;
        if (!same) {
            view = now;
            view.valid = true;
            if (++view_stamp == 0) {
                std::fill(column_stamp.begin(), column_stamp.end(), 0);
                std::fill(block_stamp.begin(), block_stamp.end(), 0);
                view_stamp = 1;
            }
        }
        return view_stamp;
    }

    uint32_t begin(size_t volume, size_t columns, size_t words, size_t block_count) {
        if (cells.size() < volume) cells.resize(volume, CellState{0, 0, 0});
        if (masks.size() < columns * words * 2) masks.resize(columns * words * 2);
        if (column_stamp.size() < columns) column_stamp.resize(columns, 0);
        if (blocks.size() < block_count) {
            blocks.resize(block_count);
            block_columns.resize(block_count);
            block_stamp.resize(block_count, 0);
        }
        if (open.size() < 1024) open.resize(1024);
        if (++stamp == 0) {
            for (auto& c : cells) c.stamp = 0;
            stamp = 1;
        }
        return stamp;
    }
};

Scratch& scratch() {
    static thread_local Scratch s;
    return s;
}

inline uint64_t low_bits(int n) { return n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1; }

// kW: words per column set when known at compile time (boxes up to 64 or 128 high), 0 otherwise.
template <int kW>
class Search {
public:
    Search(Game& game, IVec3 bmin, IVec3 bmax, int max_jump, int max_drop, PathSearchStats& stats)
        : map_(game.map()), reg_(game.registry()), bmin_(bmin), bmax_(bmax), jump_(max_jump),
          drop_(max_drop), stats_(stats), sc_(scratch()) {
        nx_ = bmax.x - bmin.x + 1;
        ny_ = bmax.y - bmin.y + 1;
        nz_ = bmax.z - bmin.z + 1;
        words_ = kW ? kW : (ny_ + 63) / 64;
        bb_min_ = Map::block_of(bmin);
        const IVec3 bb_max = Map::block_of(bmax);
        bny_ = bb_max.y - bb_min_.y + 1;
        bnz_ = bb_max.z - bb_min_.z + 1;
        const size_t block_count = size_t(bb_max.x - bb_min_.x + 1) * bny_ * bnz_;
        stamp_ = sc_.begin(size_t(nx_) * ny_ * nz_, size_t(nx_) * nz_, size_t(words_), block_count);
        sc_.classes.assign(reg_.content_count(), kUnread);
        unknown_ = &reg_.node_or_unknown("");
        WalkCache& wc = sc_.walk;
        if (wc.map_serial != map_.serial() || wc.registry_revision != reg_.revision() ||
            wc.blocks.size() > kMaxCachedBlocks) {
            wc.clear();
            wc.map_serial = map_.serial();
            wc.registry_revision = reg_.revision();
        }
        Scratch::View& now = view_;
        now.map_serial = map_.serial();
        now.registry_revision = reg_.revision();
        now.walk_generation = wc.generation;
        now.bmin = bmin;
        now.bmax = bmax;
        now.revisions.resize(block_count);
        for (int bx = bb_min_.x; bx <= bb_max.x; ++bx)
            for (int bz = bb_min_.z; bz <= bb_max.z; ++bz)
                for (int by = bb_min_.y; by <= bb_max.y; ++by)
                    now.revisions[block_slot({bx, by, bz})] = map_.block_revision({bx, by, bz});
        view_stamp_ = sc_.begin_view(now);
    }
    ~Search() {
        sc_.buckets.clear();
        // A rare huge box should not keep its buffers for the life of the thread.
        if (sc_.cells.size() > (size_t(1) << 20)) {
            WalkCache keep = std::move(sc_.walk);
            sc_ = Scratch{};
            sc_.walk = std::move(keep);
        }
    }

    bool inside(int x, int y, int z) const {
        return x >= bmin_.x && x <= bmax_.x && y >= bmin_.y && y <= bmax_.y && z >= bmin_.z && z <= bmax_.z;
    }
    uint32_t column(int x, int z) const { return uint32_t(size_t(x - bmin_.x) * nz_ + (z - bmin_.z)); }
    uint32_t index(int x, int y, int z) const { return uint32_t(size_t(column(x, z)) * ny_ + (y - bmin_.y)); }
    IVec3 pos(uint32_t i) const {
        int y = int(i % ny_);
        uint32_t col = i / ny_;
        return {bmin_.x + int(col / nz_), bmin_.y + y, bmin_.z + int(col % nz_)};
    }

    uint8_t content_class(content_t id) {
        if (id < content_cls_.size() && content_cls_[id] != kUnread) return content_cls_[id];
        uint8_t cls;
        if (id == CONTENT_IGNORE) cls = kUnloaded;
        else if (&reg_.node_by_id(id) == unknown_) cls = kBlocked;  // not a registered node
        else cls = reg_.node_by_id(id).walkable ? kGround : kOpen;
        if (id < content_cls_.size()) content_cls_[id] = cls;
        return cls;
    }
    size_t block_slot(IVec3 bp) const {
        return (size_t(bp.x - bb_min_.x) * bnz_ + (bp.z - bb_min_.z)) * bny_ + (bp.y - bb_min_.y);
    }
    // The nodes of a block of the box, null when it is not loaded.
    const MapNode* block_nodes(IVec3 bp) {
        const size_t bi = block_slot(bp);
        if (sc_.block_stamp[bi] != view_stamp_) {
            sc_.block_stamp[bi] = view_stamp_;
            const MapNode* nodes = map_.block_nodes(bp);
            sc_.blocks[bi] = nodes;
            sc_.block_columns[bi] = nullptr;
            if (nodes) {
                BlockColumns& bc = sc_.walk.at(bp);
                const uint64_t rev = map_.block_revision(bp);
                if (bc.revision != rev) {
                    bc.revision = rev;
                    bc.known.fill(0);
                }
                sc_.block_columns[bi] = &bc;
            }
        }
        return sc_.blocks[bi];
    }
    const MapNode* block_at(int x, int y, int z) { return block_nodes(Map::block_of({x, y, z})); }

    // The column's sets (ground, open), filled for this search when first reached.
    uint64_t* masks(uint32_t col, int x, int z) {
        const int w = words();
        uint64_t* m = &sc_.masks[size_t(col) * w * 2];
        if (sc_.column_stamp[col] != view_stamp_) fill(m, col, x, z);
        return m;
    }
    [[gnu::noinline]] void fill(uint64_t* m, uint32_t col, int x, int z) {
        sc_.column_stamp[col] = view_stamp_;
        const int W = words();
        for (int i = 0; i < 2 * W; ++i) m[i] = 0;
        const int column_offset = (x & 15) | ((z & 15) << 8);
        const int ci = (x & 15) | ((z & 15) << 4);
        const IVec3 bp0{x >> 4, bb_min_.y, z >> 4};
        size_t reads = 0;
        // Bits of one block's column at box height `at` (negative: the block starts below the box).
        auto put = [&](uint64_t* set, int at, uint64_t v) {
            if (at < 0) {
                set[0] |= v >> -at;
                return;
            }
            const int w = at >> 6, o = at & 63;
            set[w] |= v << o;
            if (o > 48 && w + 1 < W) set[w + 1] |= v >> (64 - o);
        };
        for (int by = 0; by < bny_; ++by) {
            const IVec3 bp{bp0.x, bp0.y + by, bp0.z};
            const MapNode* nodes = block_nodes(bp);
            if (!nodes) continue;
            BlockColumns& bc = *sc_.block_columns[block_slot(bp)];
            if (!((bc.known[ci >> 6] >> (ci & 63)) & 1)) {
                uint16_t g = 0, o = 0;
                for (int ly = 0; ly < 16; ++ly) {
                    const uint8_t c = content_class(nodes[column_offset | (ly << 4)].content);
                    g |= uint16_t(c == kGround) << ly;
                    o |= uint16_t(c == kOpen) << ly;
                }
                bc.ground[ci] = g;
                bc.open[ci] = o;
                bc.known[ci >> 6] |= uint64_t(1) << (ci & 63);
                reads += 16;
            }
            const int at = bp.y * 16 - bmin_.y;
            put(m, at, bc.ground[ci]);
            put(m + W, at, bc.open[ci]);
        }
        // Heights above the box read as neither.
        const int top = ny_ & 63;
        if (top) {
            const int w = (ny_ - 1) >> 6;
            m[w] &= low_bits(top);
            m[W + w] &= low_bits(top);
        }
        stats_.cells_read += reads;
    }
    int words() const { return kW ? kW : words_; }
    // Bits lo .. lo+len-1 (len < 64) of one of a column's sets; heights outside the box read 0.
    uint64_t bits(const uint64_t* set, int lo, int len) const {
        if (len <= 0) return 0;
        const int W = words();
        uint64_t r;
        if (lo >= 0) {
            const int w = lo >> 6, o = lo & 63;
            if (W == 1) {
                r = w == 0 ? set[0] >> o : 0;
            } else {
                r = w < W ? set[w] >> o : 0;
                if (o && w + 1 < W) r |= set[w + 1] << (64 - o);
            }
        } else {
            if (-lo >= 64) return 0;
            r = set[0] << -lo;
        }
        return r & low_bits(len);
    }
    bool bit(const uint64_t* set, int y) const {
        if (y < 0 || y >= ny_) return false;
        return (set[y >> 6] >> (y & 63)) & 1;
    }

    uint8_t cls(int x, int y, int z) {
        if (!inside(x, y, z)) return kBlocked;
        const int yy = y - bmin_.y;
        const uint64_t* m = masks(column(x, z), x, z);
        if (bit(m, yy)) return kGround;
        if (bit(m + words(), yy)) return kOpen;
        return kBlocked;
    }
    bool standing(int x, int y, int z) {
        return cls(x, y, z) == kOpen && cls(x, y - 1, z) == kGround && cls(x, y + 1, z) == kOpen;
    }

    // Moves an end onto a standing cell as the header tells; nothing when none fits.
    std::optional<IVec3> settle(IVec3 p) {
        if (standing(p.x, p.y, p.z)) return p;
        uint8_t here = cls(p.x, p.y, p.z);
        if (here == kGround && standing(p.x, p.y + 1, p.z)) return IVec3{p.x, p.y + 1, p.z};
        if (here != kOpen) return std::nullopt;
        for (int k = 1; k <= drop_; ++k) {
            int y = p.y - k;
            if (cls(p.x, y, p.z) != kOpen) break;
            if (standing(p.x, y, p.z)) return IVec3{p.x, y, p.z};
        }
        return std::nullopt;
    }

    std::optional<std::vector<Vec3>> run(IVec3 start, IVec3 goal, bool use_heuristic) {
        auto h = [&](int x, int z) { return use_heuristic ? std::abs(x - goal.x) + std::abs(z - goal.z) : 0; };
        const uint32_t si = index(start.x, start.y, start.z), gi = index(goal.x, goal.y, goal.z);
        auto& buckets = sc_.buckets;
        // The open list by hand: entries are written in place (a pushed temporary would be
        // stored piecewise and read back whole, which stalls).
        OpenCell* open_list = sc_.open.data();
        size_t open_size = 0, open_cap = sc_.open.size();
        CellState* cells = sc_.cells.data();
        // f never falls below the start's (the estimate is consistent), so buckets count from it.
        const int f0 = h(start.x, start.z);
        auto push = [&](uint32_t i, int x, int y, int z, int f) __attribute__((always_inline)) {
            const size_t b = size_t(f - f0);
            if (b >= buckets.size()) buckets.resize(b + 1, kNone);
            if (open_size == open_cap) {
                sc_.open.resize(open_cap * 2);
                open_list = sc_.open.data();
                open_cap = sc_.open.size();
            }
            OpenCell& o = open_list[open_size];
            o.index = i;
            o.x = x;
            o.y = y;
            o.z = z;
            o.next = buckets[b];
            buckets[b] = uint32_t(open_size++);
        };
        cells[si] = CellState{stamp_, 0, 0};
        push(si, start.x, start.y, start.z, f0);
        static constexpr int kDirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        const int W = words();

        for (size_t b = 0; b < buckets.size(); ++b) {
            while (buckets[b] != kNone) {
                const OpenCell e = open_list[buckets[b]];
                buckets[b] = e.next;
                const uint32_t ci = e.index;
                CellState& cs = cells[ci];
                // Stale entries: closed already, or pushed again with a better cost since.
                if ((cs.parent & kClosedBit) || cs.g + h(e.x, e.z) != f0 + int(b)) continue;
                cs.parent |= kClosedBit;
                ++stats_.expanded;
                if (ci == gi) return trace(si, gi);
                const int cg = cs.g;
                const int yy = e.y - bmin_.y;

                auto relax = [&](uint32_t col, int x, int ny, int z) __attribute__((always_inline)) {
                    const uint32_t ni = col * uint32_t(ny_) + uint32_t(ny);
                    CellState& n = cells[ni];
                    if (n.stamp == stamp_ && ((n.parent & kClosedBit) || n.g <= cg + 1)) return;
                    n = CellState{stamp_, cg + 1, ci};
                    push(ni, x, bmin_.y + ny, z, cg + 1 + h(x, z));
                };

                // Room to rise in this column (open cells from yy + 2 up), found when first needed.
                int rise = -1;
                auto room = [&]() {
                    if (rise < 0) {
                        rise = 0;
                        if (jump_ > 0) {
                            const uint64_t* own = masks(column(e.x, e.z), e.x, e.z);
                            const uint64_t free = bits(own + W, yy + 2, jump_);
                            rise = free == low_bits(jump_) ? jump_ : __builtin_ctzll(~free);
                        }
                    }
                    return rise;
                };
                for (const auto& d : kDirs) {
                    const int x = e.x + d[0], z = e.z + d[1];
                    if (x < bmin_.x || x > bmax_.x || z < bmin_.z || z > bmax_.z) continue;
                    const uint32_t col = column(x, z);
                    const uint64_t* ground = masks(col, x, z);
                    const uint64_t* open = ground + W;
                    // Over at the same height, then falling to the first ground: the highest cell
                    // below that is not open must be ground, at most drop_ below.
                    const bool passable = bit(open, yy) && bit(open, yy + 1);
                    if (passable) {
                        if (bit(ground, yy - 1)) {
                            relax(col, x, yy, z);
                        } else if (drop_ > 0 && bit(open, yy - 1)) {
                            const int lo = yy - drop_ - 1;
                            const uint64_t closed = ~bits(open, lo, drop_ + 1) & low_bits(drop_ + 1);
                            if (closed) {
                                const int at = lo + 63 - __builtin_clzll(closed);
                                if (bit(ground, at)) relax(col, x, at + 1, z);
                            }
                        }
                    }
                    // Up by 1..rise onto standing cells. Over a passable neighbour the nearest
                    // ground to stand on above is at yy + 2, three up.
                    if (jump_ >= (passable ? 3 : 1) && room() >= (passable ? 3 : 1)) {
                        uint64_t up = bits(open, yy + 1, rise) & bits(open, yy + 2, rise) & bits(ground, yy, rise);
                        while (up) {
                            const int k = __builtin_ctzll(up) + 1;
                            up &= up - 1;
                            relax(col, x, yy + k, z);
                        }
                    }
                }
            }
        }
        return std::nullopt;
    }

private:
    std::vector<Vec3> trace(uint32_t si, uint32_t gi) {
        std::vector<Vec3> path;
        path.reserve(size_t(sc_.cells[gi].g) + 1);
        for (uint32_t i = gi;; i = sc_.cells[i].parent & ~kClosedBit) {
            path.push_back(to_vec(pos(i)));
            if (i == si) break;
        }
        std::reverse(path.begin(), path.end());
        return path;
    }

    Map& map_;
    const Registry& reg_;
    IVec3 bmin_, bmax_, bb_min_;
    int nx_, ny_, nz_, words_, bny_, bnz_;
    int jump_, drop_;
    PathSearchStats& stats_;
    Scratch& sc_;
    uint32_t stamp_, view_stamp_ = 0;
    static thread_local Scratch::View view_;  // the box being searched, filled anew each time
    std::vector<uint8_t>& content_cls_ = sc_.classes;
    const NodeDef* unknown_ = nullptr;
};

template <int kW>
thread_local Scratch::View Search<kW>::view_;

// Settles both ends and searches; `unloaded` names an end that is not loaded.
template <int kW>
std::optional<std::vector<Vec3>> search_box(Game& game, IVec3 s, IVec3 g, IVec3 bmin, IVec3 bmax, int jump, int drop,
                                            bool heuristic, PathSearchStats& st, const char** unloaded) {
    Search<kW> search(game, bmin, bmax, jump, drop, st);
    for (auto [p, name] : {std::pair{s, "start"}, std::pair{g, "goal"}}) {
        const MapNode* nodes = search.block_at(p.x, p.y, p.z);
        if (!nodes || nodes[(p.x & 15) | ((p.y & 15) << 4) | ((p.z & 15) << 8)].content == CONTENT_IGNORE) {
            *unloaded = name;
            return std::nullopt;
        }
    }
    auto from = search.settle(s);
    auto to = search.settle(g);
    if (!from || !to) return std::nullopt;
    if (*from == *to) return std::vector<Vec3>{to_vec(*from)};
    return search.run(*from, *to, heuristic);
}

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

std::optional<std::vector<Vec3>> find_path(Game& game, Vec3 start, Vec3 goal, int searchdistance, int max_jump,
                                           int max_drop, const std::string& algorithm, PathSearchStats* stats) {
    PathSearchStats local;
    PathSearchStats& st = stats ? *stats : local;
    st = PathSearchStats{};
    auto refuse = [&](const std::string& why) -> std::optional<std::vector<Vec3>> {
        st.refused = true;
        game.log().warning("", "Path search refused: " + why);
        return std::nullopt;
    };
    // Far beyond any box the search could take, and within int range after growing the box.
    constexpr double kCoordLimit = 1 << 30;
    if (!finite(start) || !finite(goal) || std::abs(start.x) > kCoordLimit || std::abs(start.y) > kCoordLimit ||
        std::abs(start.z) > kCoordLimit || std::abs(goal.x) > kCoordLimit || std::abs(goal.y) > kCoordLimit ||
        std::abs(goal.z) > kCoordLimit)
        return refuse("position out of range");

    const IVec3 s = to_node(start), g = to_node(goal);
    if (s == g) return std::vector<Vec3>{to_vec(s)};

    bool heuristic = true;
    if (algorithm == "Dijkstra") heuristic = false;
    else if (algorithm != "A*" && algorithm != "A*_noprefetch")
        game.log().warning("", "Path search: unknown algorithm \"" + algorithm + "\", using A*");

    const int d = std::clamp(searchdistance, 1, kMaxSearchDistance);
    const int jump = std::clamp(max_jump, 0, kMaxClimb), drop = std::clamp(max_drop, 0, kMaxClimb);
    const IVec3 bmin{std::min(s.x, g.x) - d, std::min(s.y, g.y) - d, std::min(s.z, g.z) - d};
    const IVec3 bmax{std::max(s.x, g.x) + d, std::max(s.y, g.y) + d, std::max(s.z, g.z) + d};
    const double volume = double(bmax.x - bmin.x + 1) * (bmax.y - bmin.y + 1) * (bmax.z - bmin.z + 1);
    if (volume > double(kMaxSearchCells))
        return refuse("search box of " + std::to_string(uint64_t(volume)) + " cells from " + to_string(to_vec(s)) +
                      " to " + to_string(to_vec(g)) + " is over " + std::to_string(kMaxSearchCells));

    const char* unloaded = nullptr;
    const int ny = bmax.y - bmin.y + 1;
    auto path = ny <= 64    ? search_box<1>(game, s, g, bmin, bmax, jump, drop, heuristic, st, &unloaded)
                : ny <= 128 ? search_box<2>(game, s, g, bmin, bmax, jump, drop, heuristic, st, &unloaded)
                            : search_box<0>(game, s, g, bmin, bmax, jump, drop, heuristic, st, &unloaded);
    if (unloaded) {
        game.log().info("", std::string("Path search: ") + unloaded + " " + to_string(to_vec(unloaded[0] == 's' ? s : g)) +
                                " is not loaded");
    }
    return path;
}

}  // namespace engine
