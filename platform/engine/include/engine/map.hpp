#pragma once
// The map: nodes {content, param1, param2} in blocks of 16^3, node metadata, node timers,
// searches and bulk access.
//
// Rules the map keeps everywhere:
// - A real position names the node found by floor(v + 0.5) per axis. A position that is not a
//   finite number or lies beyond kLimit names no node: reads give "ignore", writes are refused.
// - A node in a block that is not loaded reads as "ignore" (CONTENT_IGNORE); writes to it are
//   refused (false). Blocks are loaded by emerge_area / load_block.
// - set_node runs the old node's on_destruct, clears its metadata and node timer, writes the
//   node, tells the change listeners, runs the new node's on_construct, then the old node's
//   after_destruct. A caller must not run on_construct again after set_node.
//   A name that is not a registered node is stored as given (with one log line per name) and
//   behaves as the "unknown" node; aliases are resolved first.
// - swap_node writes the node only: no callbacks, metadata and timer kept.
// - remove_node is set_node with "air".
// - A bulk write (VoxelManip::write_to_map) runs no callbacks. A cell whose content changed loses
//   its metadata and timer; a cell whose content is unchanged keeps them (a changed param2 alone
//   keeps them too). It writes what the buffer holds at the time of the write, so changes made
//   to the map inside the box after the read are overwritten.
// - Node timers: see NodeTimer.
// - Searches: find_node_near ranks the cells of the cube |dx|,|dy|,|dz| <= floor(radius) around
//   the rounded centre by straight distance, ties by x, then y, then z ascending. Searches in a
//   box list positions with x innermost, then y, then z. Names may be "group:x" (any rating > 0).
// - Blocks are saved when unloaded and at save_all. A stored block that cannot be read (damaged)
//   is logged, stays unloaded and is never overwritten; the rest of the map is unaffected. Unknown
//   node names in the store are kept as they are.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/inventory.hpp"
#include "engine/item.hpp"
#include "engine/registry.hpp"
#include "engine/types.hpp"
#include "engine/vec.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

struct MapNode {
    content_t content = CONTENT_AIR;
    uint8_t param1 = 0;
    uint8_t param2 = 0;
    bool operator==(const MapNode&) const = default;
};

// Whether the 16 nodes from row[0] (a block's row along x) hold one content. Generated ground is
// mostly such rows: the passes over a new chunk then look at one node for all 16.
inline bool row_one_content(const MapNode* row) {
    static_assert(sizeof(MapNode) == 4 && offsetof(MapNode, content) == 0);
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi32(0xFFFF), first = _mm_set1_epi32(row[0].content);
    __m128i eq = _mm_set1_epi32(-1);
    for (int i = 0; i < 16; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        eq = _mm_and_si128(eq, _mm_cmpeq_epi32(_mm_and_si128(v, low), first));
    }
    return _mm_movemask_epi8(eq) == 0xFFFF;
#else
    for (int i = 1; i < 16; ++i)
        if (row[i].content != row[0].content) return false;
    return true;
#endif
}

// Key-value texts of one node and its inventory.
class NodeMeta {
public:
    explicit NodeMeta(const Registry* reg = nullptr) : inv_(reg) {}
    // Copies hold the content only; they are not tied to a place in the map.
    NodeMeta(const NodeMeta& o) : fields_(o.fields_), inv_(o.inv_) { inv_.on_change = nullptr; }
    NodeMeta& operator=(const NodeMeta& o);

    std::string get_string(const std::string& key) const { return fields_.get_string(key); }
    void set_string(const std::string& key, const std::string& value);  // "" removes the key
    int get_int(const std::string& key) const { return fields_.get_int(key); }  // 0 if absent
    void set_int(const std::string& key, int value);
    double get_float(const std::string& key) const { return fields_.get_float(key); }
    void set_float(const std::string& key, double value);
    bool contains(const std::string& key) const { return fields_.contains(key); }
    const std::map<std::string, std::string>& fields() const { return fields_.fields(); }
    Inventory& inventory() { return inv_; }
    const Inventory& inventory() const { return inv_; }
    // No fields and no inventory lists.
    bool empty() const;
    void clear();

    // A "return {fields = {...}, inventory = "..."}" text.
    std::string serialize() const;
    // Replaces the content; false (content unchanged) when the text is damaged.
    bool deserialize(std::string_view text);

    bool operator==(const NodeMeta& o) const { return fields_ == o.fields_ && inv_ == o.inv_; }

private:
    friend class Map;
    void touch() {
        if (dirty_) *dirty_ = true;
    }
    void attach(bool* dirty);

    ItemMeta fields_;
    Inventory inv_;
    bool* dirty_ = nullptr;  // the owning block's "modified" flag
};

// A node's timer, by position. It fires in the server step once `elapsed` reaches `timeout`: the
// timer is stopped, then the node's on_timer(pos, elapsed) runs, `elapsed` being the time since it
// was started (it may pass the timeout on a long step). A timer started (start or set) inside its
// own callback stays in force whatever the callback returns; otherwise a true result starts it
// again with the same timeout, unless the node was set (replaced) during the callback. A node
// without on_timer just has its timer stopped. Timers are saved with their block.
// On a node that is not loaded, writes do nothing and reads give 0 / false.
class NodeTimer {
public:
    NodeTimer(Map& map, IVec3 pos) : map_(&map), pos_(pos) {}
    void start(double timeout);                  // elapsed 0
    void set(double timeout, double elapsed);
    void stop();
    double get_timeout() const;
    double get_elapsed() const;
    bool is_started() const;
    IVec3 pos() const { return pos_; }

private:
    Map* map_;
    IVec3 pos_;
};

// Indexing of a box of cells: x innermost, then y, then z.
class VoxelArea {
public:
    VoxelArea() : emin{0, 0, 0}, emax{-1, -1, -1} {}
    VoxelArea(IVec3 emin_, IVec3 emax_);
    size_t index(int x, int y, int z) const {
        return size_t(z - emin.z) * zstride_ + size_t(y - emin.y) * ystride_ + size_t(x - emin.x);
    }
    size_t index(IVec3 p) const { return index(p.x, p.y, p.z); }
    IVec3 position(size_t i) const;
    bool contains(int x, int y, int z) const {
        return x >= emin.x && x <= emax.x && y >= emin.y && y <= emax.y && z >= emin.z && z <= emax.z;
    }
    bool contains(IVec3 p) const { return contains(p.x, p.y, p.z); }
    bool contains_index(size_t i) const { return i < volume_; }
    size_t volume() const { return volume_; }
    size_t ystride() const { return ystride_; }
    size_t zstride() const { return zstride_; }

    IVec3 emin, emax;

private:
    size_t ystride_ = 0, zstride_ = 0, volume_ = 0;
};

class Map {
public:
    static constexpr int kBlockSize = 16;
    static constexpr int kBlockVolume = kBlockSize * kBlockSize * kBlockSize;
    // Map generation works in chunks of kChunkBlocks^3 blocks (80^3 nodes). Chunks are aligned so
    // that chunk 0 spans blocks -2..2 (nodes -32..47): the chunk of block b starts at block
    // floor((b + 2) / 5) * 5 - 2 on each axis.
    static constexpr int kChunkBlocks = 5;
    static constexpr int kChunkOffset = -2;
    // Nodes beyond +-kLimit on any axis do not exist.
    static constexpr int kLimit = 31000;
    // Most blocks one emerge_area or VoxelManip read may cover (64 MiB of nodes).
    static constexpr size_t kMaxAreaBlocks = 4096;
    // A stored block's text ends with this checksum of the rest (4 bytes, little-endian): FNV-1a.
    static uint32_t block_checksum(std::string_view data);

    explicit Map(Game& game);
    ~Map();
    Map(const Map&) = delete;
    Map& operator=(const Map&) = delete;

    static IVec3 block_of(IVec3 nodepos) { return {nodepos.x >> 4, nodepos.y >> 4, nodepos.z >> 4}; }
    static IVec3 chunk_of(IVec3 blockpos);  // first block of the chunk holding blockpos
    // The node a real position names; nothing when not finite or beyond kLimit.
    static std::optional<IVec3> node_pos(const Vec3& p);

    // --- nodes
    Node get_node(Vec3 pos) const;  // "ignore" when not loaded
    std::optional<Node> get_node_or_nil(Vec3 pos) const;
    // The fast path: CONTENT_IGNORE when not loaded.
    MapNode get_raw(IVec3 p) const {
        const Block* b = block(block_of(p));
        if (!b) return {CONTENT_IGNORE, 0, 0};
        return b->nodes[local_index(p)];
    }
    // Writes one node with no callbacks, no metadata change and no listener told; false when not
    // loaded or for CONTENT_IGNORE. For engine parts keeping their own data in the nodes (light in
    // param1); others use swap_node, which tells the listeners.
    bool set_raw(IVec3 p, MapNode n);
    bool set_node(Vec3 pos, const Node& node);
    bool swap_node(Vec3 pos, const Node& node);
    bool remove_node(Vec3 pos);

    // --- metadata and timers
    // Creates empty metadata if there is none; null when the node is not loaded. The pointer is
    // valid until the node is set (or bulk-written to another content) or its block unloads.
    NodeMeta* get_meta(Vec3 pos);
    // Null when there is none (or not loaded).
    const NodeMeta* find_meta(Vec3 pos) const;
    NodeTimer get_timer(Vec3 pos);

    // --- searches
    std::optional<Vec3> find_node_near(Vec3 pos, double radius, const std::vector<std::string>& names,
                                       bool search_center = true) const;
    struct AreaResult {
        std::vector<Vec3> positions;
        // Each matched node name with its count, and each plain name asked for (0 if none).
        std::map<std::string, int> counts;
    };
    // Boxes larger than kMaxSearchVolume cells are refused (empty result, log line).
    static constexpr size_t kMaxSearchVolume = 4096000;
    AreaResult find_nodes_in_area(Vec3 minp, Vec3 maxp, const std::vector<std::string>& names) const;
    // Matching nodes with "air" directly above (the cell above may lie outside the box).
    std::vector<Vec3> find_nodes_in_area_under_air(Vec3 minp, Vec3 maxp,
                                                   const std::vector<std::string>& names) const;
    // Content ids named by a list of names and "group:x" texts, as a table by content id.
    std::vector<bool> match_table(const std::vector<std::string>& names) const;

    // --- blocks
    bool is_block_loaded(IVec3 blockpos) const { return block(blockpos) != nullptr; }
    // Loads one block as emerge_area does; false when it is damaged in storage or beyond kLimit.
    bool load_block(IVec3 blockpos);
    // Saves the block when it changed, then drops it; it stays loaded when saving fails (logged).
    void unload_block(IVec3 blockpos);
    std::vector<IVec3> loaded_blocks() const;  // sorted
    bool is_area_loaded(Vec3 minp, Vec3 maxp) const;
    // Loads every block of the box: from storage, else by the generator in whole chunks, else as
    // air. False when the box is refused (not finite, beyond kLimit, more than kMaxAreaBlocks
    // blocks) or some block of it is damaged in storage (the others are still loaded).
    bool emerge_area(Vec3 minp, Vec3 maxp);
    // Called with the min and max node positions of a chunk whose blocks exist, as air, and are
    // loaded; it fills them (normally through a VoxelManip). A chunk is generated only when none
    // of its blocks exists (loaded, stored or damaged); the missing blocks of a partly stored chunk
    // are made as air. Even a generator doing nothing loads whole chunks: to load just the blocks
    // of a box (as air), set none (set_generator({})).
    using Generator = std::function<void(IVec3 chunk_minp, IVec3 chunk_maxp)>;
    void set_generator(Generator gen) { generator_ = std::move(gen); }
    bool has_generator() const { return bool(generator_); }
    // Blocks whose stored data could not be read this run.
    const std::set<IVec3>& damaged_blocks() const { return damaged_; }
    // The block's nodes (index x + 16 y + 256 z), valid until the block unloads; null if not loaded.
    const MapNode* block_nodes(IVec3 blockpos) const;
    // The same nodes to write in place, for engine parts keeping their own data in them (light):
    // the block is marked modified (saved at unload) and, as with set_raw, no listener is told.
    MapNode* block_nodes_for_write(IVec3 blockpos);
    // For caches of what blocks hold: a number that changes whenever a node's content in the
    // block may have changed (set, swap, bulk write, set_raw) or the block was loaded again; 0 when
    // not loaded. Unique within this map; serial() tells maps apart within the process.
    // Changes through block_nodes_for_write must keep the content (they are param1 and param2
    // data), so they do not change it.
    uint64_t block_revision(IVec3 blockpos) const {
        const Block* b = block(blockpos);
        return b ? b->revision : 0;
    }
    uint64_t serial() const { return serial_; }
    // Grows whenever any block's revision changes: while it stays, no node's content changed.
    uint64_t revision_count() const { return revisions_; }
    // Grows whenever a block's revision changes without the node listeners being told (bulk
    // writes, set_raw, blocks loaded or made): while it stays, every change was told.
    uint64_t untold_revisions() const { return revisions_ - told_; }
    // Game time when the block was last saved (0 for a new block).
    double block_timestamp(IVec3 blockpos) const;

    // Load-time node actions already applied to a block (sorted names), and their update.
    std::vector<std::string> applied_lbms(IVec3 blockpos) const;
    void set_applied_lbms(IVec3 blockpos, std::vector<std::string> names);

    // --- change listeners (light, liquids, falling nodes, caches)
    // A listener may remove itself (or another) while called.
    // Single changes by set_node, swap_node and remove_node: after the write, before on_construct.
    // set_raw and block_nodes_for_write tell no one.
    int on_node_changed(std::function<void(IVec3 pos, MapNode oldn, MapNode newn)> fn);
    // Bulk writes that changed a node, and blocks the map makes: a generated chunk (the
    // generator's own bulk write covering the chunk, else the map once generation is done, even
    // when nothing changed) and blocks made as plain air (no generator, or the missing blocks of
    // a partly stored chunk). Blocks made by one emerge_area are told together once it has loaded
    // everything: as one box when they fill one, else block by block from the top down.
    // Blocks loaded from storage are not told: they hold what was saved.
    int on_area_written(std::function<void(IVec3 minp, IVec3 maxp)> fn);
    // A block was dropped from memory (unload_block, unload_all), after it was saved.
    int on_block_unloaded(std::function<void(IVec3 blockpos)> fn);
    void remove_listener(int id);
    uint64_t nodes_changed() const { return nodes_changed_; }

    // --- server
    void step_timers(double dtime);
    void save_all();
    void unload_all();

private:
    friend class NodeTimer;
    friend class VoxelManip;
    struct TimerState {
        double timeout = 0;
        double elapsed = 0;
    };
    struct Block {
        std::array<MapNode, kBlockVolume> nodes;
        std::map<uint16_t, NodeMeta> meta;
        std::map<uint16_t, TimerState> timers;
        std::vector<std::string> lbms;  // sorted
        double timestamp = 0;
        bool modified = false;
        uint64_t revision = 0;
        // The content ids it holds, as bits of id % 256, so a search can pass over it; valid
        // while present_revision equals revision.
        std::array<uint64_t, 4> present{};
        uint64_t present_revision = ~uint64_t(0);
    };
    static const std::array<uint64_t, 4>& presence(Block& b);
    static int local_index(IVec3 p) { return (p.x & 15) | ((p.y & 15) << 4) | ((p.z & 15) << 8); }

    // Blocks looked up lately (or their absence), direct-mapped by the low bits of the block
    // position: an 8x8x8-block neighbourhood (a chunk and its rim) never collides, so most lookups
    // skip the hash table. A block position has one slot only, so adding or dropping a block
    // forgets just that slot.
    struct CacheEntry {
        IVec3 pos{INT32_MIN, INT32_MIN, INT32_MIN};
        Block* block = nullptr;
    };
    static constexpr size_t kCacheSize = 512;
    static size_t cache_slot(IVec3 bp) { return size_t((bp.x & 7) | ((bp.y & 7) << 3) | ((bp.z & 7) << 6)); }
    Block* lookup(IVec3 bp) const;
    Block* block(IVec3 bp) const {
        const CacheEntry& e = cache_[cache_slot(bp)];
        return e.pos == bp ? e.block : lookup(bp);
    }
    void invalidate_cache() const { cache_.fill(CacheEntry{}); }
    void invalidate_cache(IVec3 bp) const { cache_[cache_slot(bp)] = CacheEntry{}; }
    Block& insert_block(IVec3 bp, std::unique_ptr<Block> b);
    std::unique_ptr<Block> new_block() const;
    std::string serialize(const Block& b) const;
    bool deserialize(std::string_view data, Block& b, std::string& error);
    bool save_block(IVec3 bp, Block& b);
    // 0 loaded, 1 not there, -1 damaged.
    int load_stored(IVec3 bp);
    bool emerge_block(IVec3 bp);
    void generate_chunk(IVec3 chunk);
    content_t content_of(const std::string& name);
    // CONTENT_IGNORE (with a log line) for names that cannot be set: empty, too long, "ignore".
    content_t writable_content(const std::string& name, IVec3 p);
    void clear_meta_timer(Block& b, int idx, IVec3 p);
    void notify(IVec3 p, MapNode oldn, MapNode newn);
    void notify_area(IVec3 minp, IVec3 maxp);
    // Tells the area listeners of the blocks made since the last call.
    void tell_made_blocks();
    template <class Fn, class... Args>
    void call_listeners(std::map<int, Fn>& listeners, Args... args);

    // timers
    void timer_set(IVec3 p, double timeout, double elapsed);
    void timer_stop(IVec3 p);
    const TimerState* timer_get(IVec3 p) const;

    Game& game_;
    Registry& reg_;
    std::unordered_map<IVec3, std::unique_ptr<Block>, IVec3Hash> blocks_;
    mutable std::array<CacheEntry, kCacheSize> cache_{};
    std::set<IVec3> timer_blocks_;  // loaded blocks holding timers
    std::set<IVec3> damaged_;
    std::set<std::string> warned_names_;
    Generator generator_;
    std::map<int, std::function<void(IVec3, MapNode, MapNode)>> node_listeners_;
    std::map<int, std::function<void(IVec3, IVec3)>> area_listeners_;
    std::map<int, std::function<void(IVec3)>> unload_listeners_;
    std::vector<IVec3> made_blocks_;  // made as air, not yet told
    int emerging_ = 0;                // emerge_area calls running
    // The chunk being generated, and whether a bulk write covering it told the listeners.
    std::optional<std::pair<IVec3, IVec3>> generating_;
    bool generated_told_ = false;
    int next_listener_ = 1;
    int notifying_ = 0;
    std::vector<int> removed_listeners_;
    // match_table results by name list, valid for one registry revision.
    mutable std::map<std::vector<std::string>, std::vector<bool>> match_cache_;
    mutable uint64_t match_revision_ = ~uint64_t(0);
    uint64_t nodes_changed_ = 0;
    uint64_t revisions_ = 0;
    uint64_t told_ = 0;  // revision changes the node listeners were told of
    uint64_t serial_;
    // The timer whose callback is running, and what happened to it meanwhile.
    struct Firing {
        IVec3 pos;
        bool started = false;
        bool cleared = false;
    };
    std::optional<Firing> firing_;
};

// A copy of a box of the map (whole blocks) to read and change cell by cell, then write back.
// Content ids come from Registry::id_of / find_id; CONTENT_IGNORE marks cells that are not loaded
// and is never written.
class VoxelManip {
public:
    explicit VoxelManip(Map& map) : map_(map) {}
    // Reads the blocks covering the box; returns the box read (emin, emax). A refused box (not
    // finite, or more than Map::kMaxAreaBlocks blocks) reads nothing (an empty area).
    std::pair<IVec3, IVec3> read_from_map(Vec3 p1, Vec3 p2);
    const VoxelArea& area() const { return area_; }
    std::vector<content_t>& data() { return data_; }
    std::vector<uint8_t>& param1_data() { return param1_; }
    std::vector<uint8_t>& param2_data() { return param2_; }
    // After a read that found one node in every cell (blocks just made): that node.
    const std::optional<MapNode>& read_uniform() const { return uniform_; }
    // The cell at a position inside the area; CONTENT_IGNORE outside it.
    MapNode get_node_at(IVec3 p) const;
    void set_node_at(IVec3 p, MapNode n);
    // Writes the buffer back (see the rules at the top). Cells of blocks unloaded since the read
    // are skipped. Buffers resized by the caller are refused with a log line. Returns the number
    // of cells whose node changed.
    size_t write_to_map();

private:
    Map& map_;
    VoxelArea area_;
    std::vector<content_t> data_;
    std::vector<uint8_t> param1_, param2_;
    std::optional<MapNode> uniform_;
};

}  // namespace engine
