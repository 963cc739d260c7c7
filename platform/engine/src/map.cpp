/*
 * Keeps the voxel world as blocks of 16x16x16 nodes, keyed by block position. Callers name nodes
 * by real positions, which node_pos rounds to a node and block_of assigns to a block. emerge_block
 * brings blocks in from storage, from the generator or as air, and unload_block saves them and
 * lets them go. Writes set a modified flag that decides saving, and content changes move a
 * revision that validates the search filter. set_node, swap_node and bulk writes also tell the
 * listeners; VoxelManip copies whole boxes out and back.
 */
#include "engine/map.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/node_actions.hpp"
#include "engine/storage.hpp"
#include "engine/value.hpp"

namespace engine {

namespace {

std::string pos_text(IVec3 p) { return to_string(to_vec(p)); }

bool valid_block(IVec3 bp) {
    IVec3 lo = Map::block_of({-Map::kLimit, -Map::kLimit, -Map::kLimit});
    IVec3 hi = Map::block_of({Map::kLimit, Map::kLimit, Map::kLimit});
    return bp.x >= lo.x && bp.y >= lo.y && bp.z >= lo.z && bp.x <= hi.x && bp.y <= hi.y && bp.z <= hi.z;
}

// Undoes the node index, which packs x in bits 0-3, y in bits 4-7 and z in bits 8-11: index 291
// (0x123) gives x 3, y 2, z 1.
IVec3 local_pos(int idx) { return {idx & 15, (idx >> 4) & 15, (idx >> 8) & 15}; }

IVec3 block_origin(IVec3 bp) { return {bp.x * Map::kBlockSize, bp.y * Map::kBlockSize, bp.z * Map::kBlockSize}; }

// Sorted corners of the box named by two real positions; nothing when either names no node.
std::optional<std::pair<IVec3, IVec3>> node_box(const Vec3& a, const Vec3& b) {
    auto p = Map::node_pos(a), q = Map::node_pos(b);
    if (!p || !q) return std::nullopt;
    IVec3 lo{std::min(p->x, q->x), std::min(p->y, q->y), std::min(p->z, q->z)};
    IVec3 hi{std::max(p->x, q->x), std::max(p->y, q->y), std::max(p->z, q->z)};
    return std::pair{lo, hi};
}

uint64_t box_count(IVec3 lo, IVec3 hi) {
    return uint64_t(hi.x - lo.x + 1) * uint64_t(hi.y - lo.y + 1) * uint64_t(hi.z - lo.z + 1);
}

// The box of a node search; nothing (with a log line when too large) when it cannot be searched.
std::optional<std::pair<IVec3, IVec3>> search_box(Log& log, const Vec3& a, const Vec3& b) {
    auto box = node_box(a, b);
    if (box && box_count(box->first, box->second) > Map::kMaxSearchVolume) {
        log.warning("", "Refused node search in " + pos_text(box->first) + ".." + pos_text(box->second) +
                            ": the box is too large");
        return std::nullopt;
    }
    return box;
}

// --- block data: little-endian binary with a checksum at the end

constexpr char kMagic[4] = {'V', 'X', 'M', 'B'};
constexpr uint8_t kVersion = 1;

// Builds the larger values from u8, low part first, so the output does not depend on the machine's
// byte order: u16(0x1234) appends 0x34, then 0x12.
struct Writer {
    std::string out;
    void u8(uint8_t v) { out.push_back(char(v)); }
    void u16(uint16_t v) {
        u8(uint8_t(v));
        u8(uint8_t(v >> 8));
    }
    void u32(uint32_t v) {
        u16(uint16_t(v));
        u16(uint16_t(v >> 16));
    }
    void f64(double d) {
        uint64_t v;
        std::memcpy(&v, &d, 8);
        u32(uint32_t(v));
        u32(uint32_t(v >> 32));
    }
    void str16(std::string_view s) {
        u16(uint16_t(s.size()));
        out.append(s);
    }
    void str32(std::string_view s) {
        u32(uint32_t(s.size()));
        out.append(s);
    }
};

// Mirror of Writer with a sticky failure flag. The first read past the end clears ok, and from
// then on reads give zero or an empty view, so a caller can read several fields and test ok once
// afterwards.
struct Reader {
    std::string_view in;
    size_t at = 0;
    bool ok = true;
    bool need(size_t n) {
        if (!ok || in.size() - at < n) ok = false;
        return ok;
    }
    uint8_t u8() { return need(1) ? uint8_t(in[at++]) : 0; }
    uint16_t u16() {
        uint16_t lo = u8();
        return uint16_t(lo | (uint16_t(u8()) << 8));
    }
    uint32_t u32() {
        // The low half is read in its own statement: two reads in one expression would have no
        // fixed order and could swap the halves.
        uint32_t lo = u16();
        return lo | (uint32_t(u16()) << 16);
    }
    double f64() {
        uint64_t lo = u32();
        uint64_t v = lo | (uint64_t(u32()) << 32);
        double d;
        std::memcpy(&d, &v, 8);
        return d;
    }
    std::string_view bytes(size_t n) {
        if (!need(n)) return {};
        auto s = in.substr(at, n);
        at += n;
        return s;
    }
    std::string_view str16() { return bytes(u16()); }
    std::string_view str32() { return bytes(u32()); }
};

}  // namespace

// ---------------------------------------------------------------- NodeMeta

NodeMeta& NodeMeta::operator=(const NodeMeta& o) {
    if (this == &o) return *this;
    fields_ = o.fields_;
    // The hook belongs to the place this metadata sits in, so it is set aside and put back:
    // assignment brings over the contents but keeps reporting to its own block. dirty_ is left
    // alone for the same reason.
    auto hook = std::move(inv_.on_change);
    inv_ = o.inv_;
    inv_.on_change = std::move(hook);
    touch();
    return *this;
}

// Keeps the flag's address both here and in the inventory's hook, so the flag must outlive this
// object. Map passes the modified flag of the block that holds the metadata.
void NodeMeta::attach(bool* dirty) {
    dirty_ = dirty;
    inv_.on_change = [dirty] { *dirty = true; };
}

void NodeMeta::set_string(const std::string& key, const std::string& value) {
    fields_.set_string(key, value);
    touch();
}

void NodeMeta::set_int(const std::string& key, int value) {
    fields_.set_int(key, value);
    touch();
}

void NodeMeta::set_float(const std::string& key, double value) {
    fields_.set_float(key, value);
    touch();
}

bool NodeMeta::empty() const { return fields_.empty() && inv_.list_names().empty(); }

void NodeMeta::clear() {
    fields_.clear();
    inv_.clear();
    touch();
}

std::string NodeMeta::serialize() const {
    auto t = Table::make();
    auto f = Table::make();
    for (auto& [k, v] : fields_.fields()) f->set(k, v);
    t->set("fields", f);
    if (!inv_.list_names().empty()) t->set("inventory", inv_.serialize());
    return engine::serialize(Value(t));
}

// Parses into local objects and moves them in at the end, so a false return leaves the present
// fields and inventory untouched.
bool NodeMeta::deserialize(std::string_view text) {
    auto v = engine::deserialize(text);
    if (!v || !v->table()) return false;
    const Table& t = *v->table();
    ItemMeta fields;
    Value f = t.get("fields");
    if (!f.is_nil()) {
        if (!f.table()) return false;
        for (auto& [k, val] : *f.table()) {
            if (!k.string() || !(val.is_string() || val.is_number())) return false;
            fields.set_string(*k.string(), val.as_string());
        }
    }
    Inventory inv(inv_.registry());
    Value i = t.get("inventory");
    if (!i.is_nil()) {
        if (!i.string() || !inv.deserialize(*i.string())) return false;
    }
    fields_ = std::move(fields);
    auto hook = std::move(inv_.on_change);
    inv_ = std::move(inv);
    inv_.on_change = std::move(hook);
    touch();
    return true;
}

// ---------------------------------------------------------------- NodeTimer

void NodeTimer::start(double timeout) { map_->timer_set(pos_, timeout, 0); }
// A handle holds a map and a position, not a pointer to timer data, so each call looks the timer
// up afresh and finds none once the block is unloaded.
void NodeTimer::set(double timeout, double elapsed) { map_->timer_set(pos_, timeout, elapsed); }
void NodeTimer::stop() { map_->timer_stop(pos_); }
double NodeTimer::get_timeout() const {
    auto t = map_->timer_get(pos_);
    return t ? t->timeout : 0;
}
double NodeTimer::get_elapsed() const {
    auto t = map_->timer_get(pos_);
    return t ? t->elapsed : 0;
}
bool NodeTimer::is_started() const { return map_->timer_get(pos_) != nullptr; }

// ---------------------------------------------------------------- VoxelArea

VoxelArea::VoxelArea(IVec3 emin_, IVec3 emax_) : emin(emin_), emax(emax_) {
    // A reversed corner on one axis makes the area empty: strides and volume keep their defaults.
    // Otherwise x runs fastest: a 32x16x16 box has a y stride of 32, a z stride of 512 and a
    // volume of 8192.
    if (emax.x < emin.x || emax.y < emin.y || emax.z < emin.z) return;
    ystride_ = size_t(emax.x - emin.x + 1);
    zstride_ = ystride_ * size_t(emax.y - emin.y + 1);
    volume_ = zstride_ * size_t(emax.z - emin.z + 1);
}

// Undoes the index by dividing out z, then y. In a 16-cube from the origin, i = 300 gives z 1 with
// 44 left, then y 2 and x 12. Needs i below the volume of a non-empty area.
IVec3 VoxelArea::position(size_t i) const {
    auto z = int32_t(i / zstride_);
    size_t r = i % zstride_;
    return {emin.x + int32_t(r % ystride_), emin.y + int32_t(r / ystride_), emin.z + z};
}

// ---------------------------------------------------------------- Map

namespace {
std::atomic<uint64_t> next_map_serial{1};
}  // namespace

Map::Map(Game& game) : game_(game), reg_(game.registry()), serial_(next_map_serial++) {
    reg_.set_warning_sink([&game](const std::string& text) { game.log().warning("", text); });
}

Map::~Map() = default;

IVec3 Map::chunk_of(IVec3 bp) {
    auto first = [](int b) {
        int s = b - kChunkOffset;
        // The division must round down, while C++ rounds toward zero, so negative values take a
        // ceiling of the positive amount: s = -1 and s = -kChunkBlocks both give q = -1, the chunk
        // just below the offset.
        int q = s >= 0 ? s / kChunkBlocks : -((-s + kChunkBlocks - 1) / kChunkBlocks);
        return q * kChunkBlocks + kChunkOffset;
    };
    return {first(bp.x), first(bp.y), first(bp.z)};
}

std::optional<IVec3> Map::node_pos(const Vec3& p) {
    // floor(v + 0.5) lands in [-kLimit, kLimit] exactly when v is in [-kLimit - 0.5, kLimit + 0.5);
    // not-a-number fails every comparison. Whole-number arithmetic instead of a floor call: this
    // is on the path of every node read.
    auto one = [](double v, int32_t& out) {
        if (!(v >= -kLimit - 0.5 && v < kLimit + 0.5)) return false;
        // The cast drops the fraction toward zero and the next step corrects negatives: v = -1.7
        // gives t = -1.2, i = -1, then -2, while v = -1.5 gives exactly -1 and stays.
        double t = v + 0.5;
        auto i = int32_t(t);
        out = i > t ? i - 1 : i;
        return true;
    };
    IVec3 r;
    if (!one(p.x, r.x) || !one(p.y, r.y) || !one(p.z, r.z)) return std::nullopt;
    return r;
}

// Fills a cache entry from the full table. A miss is stored as well, as a null block, so code that
// adds or removes blocks must drop the cached entry or lookups would keep giving the old answer.
Map::Block* Map::lookup(IVec3 bp) const {
    auto it = blocks_.find(bp);
    CacheEntry& e = cache_[cache_slot(bp)];
    e.pos = bp;
    e.block = it == blocks_.end() ? nullptr : it->second.get();
    return e.block;
}

const MapNode* Map::block_nodes(IVec3 bp) const {
    const Block* b = block(bp);
    return b ? b->nodes.data() : nullptr;
}

MapNode* Map::block_nodes_for_write(IVec3 bp) {
    Block* b = block(bp);
    if (!b) return nullptr;
    b->modified = true;
    return b->nodes.data();
}

double Map::block_timestamp(IVec3 bp) const {
    const Block* b = block(bp);
    return b ? b->timestamp : 0;
}

std::vector<std::string> Map::applied_lbms(IVec3 bp) const {
    const Block* b = block(bp);
    return b ? b->lbms : std::vector<std::string>{};
}

// Sorting and dropping duplicates gives one form for a set of names, so {b, a, b} equals a stored
// {a, b} and does not mark the block for saving.
void Map::set_applied_lbms(IVec3 bp, std::vector<std::string> names) {
    Block* b = block(bp);
    if (!b) return;
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    if (names != b->lbms) {
        b->lbms = std::move(names);
        b->modified = true;
    }
}

content_t Map::content_of(const std::string& name) {
    std::string r = reg_.resolve(name);
    if (!reg_.node(r) && warned_names_.insert(r).second)
        game_.log().warning("", "Node \"" + r + "\" is not registered; it is kept by name and acts as an unknown node");
    return reg_.id_of(r);
}

// Calls the listeners in id order and tolerates changes they make. Removal during a round is put
// off, so a std::function is not destroyed while it runs; a listener added to the same map
// meanwhile has a higher id and is still reached.
template <class Fn, class... Args>
void Map::call_listeners(std::map<int, Fn>& listeners, Args... args) {
    if (listeners.empty()) return;
    ++notifying_;
    for (auto it = listeners.begin(); it != listeners.end();) {
        int id = it->first;
        if (std::find(removed_listeners_.begin(), removed_listeners_.end(), id) == removed_listeners_.end())
            it->second(args...);
        it = listeners.upper_bound(id);
    }
    // Rounds can nest, as a listener may change nodes itself; the outermost one does the erasing.
    // Ids come from one counter, so erasing an id from all three maps hits no other listener.
    if (--notifying_ == 0 && !removed_listeners_.empty()) {
        for (int id : removed_listeners_) {
            node_listeners_.erase(id);
            area_listeners_.erase(id);
            unload_listeners_.erase(id);
        }
        removed_listeners_.clear();
    }
}

// Checks a name before it may enter the map and gives CONTENT_IGNORE as the sign of refusal, which
// set_node and swap_node turn into false.
content_t Map::writable_content(const std::string& name, IVec3 p) {
    // Names are stored with a 16-bit length; real ones are short.
    if (name.empty() || name.size() > 256 || name == "ignore") {
        game_.log().warning("", "Refused to set node \"" + name.substr(0, 64) + "\" at " + pos_text(p));
        return CONTENT_IGNORE;
    }
    return content_of(name);
}

void Map::notify(IVec3 p, MapNode oldn, MapNode newn) {
    ++nodes_changed_;
    ++told_;  // each single change moved its block's revision once
    call_listeners(node_listeners_, p, oldn, newn);
}

int Map::on_node_changed(std::function<void(IVec3, MapNode, MapNode)> fn) {
    int id = next_listener_++;
    node_listeners_[id] = std::move(fn);
    return id;
}

int Map::on_area_written(std::function<void(IVec3, IVec3)> fn) {
    int id = next_listener_++;
    area_listeners_[id] = std::move(fn);
    return id;
}

int Map::on_block_unloaded(std::function<void(IVec3)> fn) {
    int id = next_listener_++;
    unload_listeners_[id] = std::move(fn);
    return id;
}

// Remembers when a told box covers the entire chunk being generated; generate_chunk then skips its
// own message, so listeners do not hear of that chunk twice.
void Map::notify_area(IVec3 minp, IVec3 maxp) {
    if (generating_ && minp.x <= generating_->first.x && minp.y <= generating_->first.y &&
        minp.z <= generating_->first.z && maxp.x >= generating_->second.x && maxp.y >= generating_->second.y &&
        maxp.z >= generating_->second.z)
        generated_told_ = true;
    call_listeners(area_listeners_, minp, maxp);
}

void Map::tell_made_blocks() {
    if (made_blocks_.empty()) return;
    // The list is taken away first: listeners may bring in more blocks, and those must collect in
    // a fresh list instead of the one being walked.
    auto made = std::move(made_blocks_);
    made_blocks_.clear();
    IVec3 lo = made.front(), hi = made.front();
    for (IVec3 b : made) {
        lo = {std::min(lo.x, b.x), std::min(lo.y, b.y), std::min(lo.z, b.z)};
        hi = {std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z)};
    }
    // As many blocks as the box has room for means one message will do. Blocks (0,0,0) and (1,0,0)
    // fill a box of 2 and are told as nodes x 0..31; with (2,0,0) instead the box holds 3, so each
    // is told alone.
    if (box_count(lo, hi) == made.size()) {
        notify_area(block_origin(lo), block_origin(hi) + IVec3{15, 15, 15});
        return;
    }
    // Top down, so that each block sees the one above it already told.
    std::sort(made.begin(), made.end(), [](IVec3 a, IVec3 b) {
        return a.y != b.y ? a.y > b.y : (a.z != b.z ? a.z < b.z : a.x < b.x);
    });
    made.erase(std::unique(made.begin(), made.end()), made.end());
    for (IVec3 b : made)
        if (is_block_loaded(b)) notify_area(block_origin(b), block_origin(b) + IVec3{15, 15, 15});
}

void Map::remove_listener(int id) {
    if (notifying_ > 0) {
        removed_listeners_.push_back(id);
        return;
    }
    node_listeners_.erase(id);
    area_listeners_.erase(id);
    unload_listeners_.erase(id);
}

Node Map::get_node(Vec3 pos) const {
    auto p = node_pos(pos);
    MapNode n = p ? get_raw(*p) : MapNode{CONTENT_IGNORE, 0, 0};
    return Node{reg_.name_of(n.content), n.param1, n.param2};
}

std::optional<Node> Map::get_node_or_nil(Vec3 pos) const {
    auto p = node_pos(pos);
    if (!p) return std::nullopt;
    MapNode n = get_raw(*p);
    // Nothing writes "ignore" into a loaded block, so it always means not loaded.
    if (n.content == CONTENT_IGNORE) return std::nullopt;
    return Node{reg_.name_of(n.content), n.param1, n.param2};
}

// The quiet write: no callbacks, no listeners, and metadata and timers stay. The revision moves
// just when the content differs, as the presence filter depends on contents and not on params.
bool Map::set_raw(IVec3 p, MapNode n) {
    if (n.content == CONTENT_IGNORE) return false;
    Block* b = block(block_of(p));
    if (!b) return false;
    if (b->nodes[local_index(p)].content != n.content) b->revision = ++revisions_;
    b->nodes[local_index(p)] = n;
    b->modified = true;
    return true;
}

// Drops what was attached to the old node at this place. timer_blocks_ lists the blocks that have
// timers, so it loses this one when its last timer goes. A timer callback running for this very
// place is marked as cleared, which stops step_timers from restarting it.
void Map::clear_meta_timer(Block& b, int idx, IVec3 p) {
    b.meta.erase(uint16_t(idx));
    if (b.timers.erase(uint16_t(idx)) && b.timers.empty()) timer_blocks_.erase(block_of(p));
    if (firing_ && firing_->pos == p) firing_->cleared = true;
}

// Replaces a node with the full sequence: on_destruct while the old node still stands, then
// metadata and timer dropped, the write, the listeners, on_construct of the new node, and last
// after_destruct for the old one. False means this call wrote nothing, though on_destruct has
// already run if that callback unloaded the block.
bool Map::set_node(Vec3 pos, const Node& node) {
    auto p = node_pos(pos);
    if (!p) return false;
    IVec3 bp = block_of(*p);
    if (!block(bp)) return false;
    content_t c = writable_content(node.name, *p);
    if (c == CONTENT_IGNORE) return false;
    int idx = local_index(*p);
    MapNode old = block(bp)->nodes[idx];
    // Taken before on_destruct: after_destruct receives the node as it was at the start, while the
    // listeners get prev, read again after the callback in case it changed the node.
    Node oldnode{reg_.name_of(old.content), old.param1, old.param2};
    const NodeDef& olddef = reg_.node_by_id(old.content);
    // Copies: a callback may register definitions again.
    auto destruct = olddef.on_destruct;
    auto after = olddef.after_destruct;
    Vec3 fpos = to_vec(*p);
    if (destruct) destruct(fpos);
    Block* b = block(bp);  // the callback may have unloaded it
    if (!b) return false;
    clear_meta_timer(*b, idx, *p);
    MapNode prev = b->nodes[idx];
    MapNode n{c, node.param1, node.param2};
    b->nodes[idx] = n;
    b->modified = true;
    b->revision = ++revisions_;
    notify(*p, prev, n);
    auto construct = reg_.node_by_id(c).on_construct;
    if (construct) construct(fpos);
    if (after) after(fpos, oldnode);
    return true;
}

// Changes the node and tells the listeners, but runs no node callbacks and keeps metadata and
// timer, unlike set_node.
bool Map::swap_node(Vec3 pos, const Node& node) {
    auto p = node_pos(pos);
    if (!p) return false;
    Block* b = block(block_of(*p));
    if (!b) return false;
    content_t c = writable_content(node.name, *p);
    if (c == CONTENT_IGNORE) return false;
    int idx = local_index(*p);
    MapNode prev = b->nodes[idx];
    MapNode n{c, node.param1, node.param2};
    b->nodes[idx] = n;
    b->modified = true;
    b->revision = ++revisions_;
    notify(*p, prev, n);
    return true;
}

bool Map::remove_node(Vec3 pos) { return set_node(pos, Node{"air", 0, 0}); }

// Creates an entry on first use and hooks it to its block's modified flag. Asking alone does not
// mark the block, and serialize skips entries that stay empty. Null means the position is off the
// map or not loaded.
NodeMeta* Map::get_meta(Vec3 pos) {
    auto p = node_pos(pos);
    if (!p) return nullptr;
    Block* b = block(block_of(*p));
    if (!b) return nullptr;
    auto [it, inserted] = b->meta.try_emplace(uint16_t(local_index(*p)), &reg_);
    if (inserted) it->second.attach(&b->modified);
    return &it->second;
}

const NodeMeta* Map::find_meta(Vec3 pos) const {
    auto p = node_pos(pos);
    if (!p) return nullptr;
    const Block* b = block(block_of(*p));
    if (!b) return nullptr;
    auto it = b->meta.find(uint16_t(local_index(*p)));
    return it == b->meta.end() ? nullptr : &it->second;
}

NodeTimer Map::get_timer(Vec3 pos) {
    // A position naming no node gets a handle on a place that is never loaded.
    auto p = node_pos(pos);
    return NodeTimer(*this, p ? *p : IVec3{INT32_MAX, INT32_MAX, INT32_MAX});
}

// ---------------------------------------------------------------- timers

void Map::timer_set(IVec3 p, double timeout, double elapsed) {
    IVec3 bp = block_of(p);
    Block* b = block(bp);
    if (!b) return;
    // A timeout of 0 is allowed and falls due at the next step. A bad timeout refuses the timer
    // and leaves a running one as it is, while a bad elapsed time just becomes 0.
    if (!std::isfinite(timeout) || timeout < 0) {
        game_.log().warning("", "Refused node timer at " + pos_text(p) + ": the timeout must be a number of 0 or more");
        return;
    }
    if (!std::isfinite(elapsed) || elapsed < 0) elapsed = 0;
    b->timers[uint16_t(local_index(p))] = TimerState{timeout, elapsed};
    b->modified = true;
    timer_blocks_.insert(bp);
    if (firing_ && firing_->pos == p) firing_->started = true;
}

void Map::timer_stop(IVec3 p) {
    IVec3 bp = block_of(p);
    Block* b = block(bp);
    if (!b) return;
    if (b->timers.erase(uint16_t(local_index(p)))) {
        b->modified = true;
        if (b->timers.empty()) timer_blocks_.erase(bp);
    }
    if (firing_ && firing_->pos == p) firing_->started = false;
}

const Map::TimerState* Map::timer_get(IVec3 p) const {
    const Block* b = block(block_of(p));
    if (!b) return nullptr;
    auto it = b->timers.find(uint16_t(local_index(p)));
    return it == b->timers.end() ? nullptr : &it->second;
}

// Works in two passes: first time is added everywhere and due places are collected, then the
// callbacks run. Callbacks may set or stop timers or unload blocks, so they must not run while the
// timer containers are being walked.
void Map::step_timers(double dtime) {
    if (firing_) return;  // not from inside a timer callback
    if (!(dtime > 0)) dtime = 0;
    std::vector<IVec3> due;
    for (IVec3 bp : timer_blocks_) {
        Block* b = block(bp);
        if (!b) continue;
        IVec3 o = block_origin(bp);
        for (auto& [idx, t] : b->timers) {
            // With timeout 1.0, elapsed 0.9 and a step of 0.25 the timer reaches 1.15 and is due.
            // The callback gets 1.15, and a restart begins at 0, so the extra 0.15 is not carried
            // over.
            t.elapsed += dtime;
            if (t.elapsed >= t.timeout) due.push_back(o + local_pos(idx));
        }
        // Elapsed time is stored with the block, so a block with running timers has to be saved
        // again.
        if (dtime > 0) b->modified = true;
    }
    for (IVec3 p : due) {
        IVec3 bp = block_of(p);
        Block* b = block(bp);
        if (!b) continue;
        auto idx = uint16_t(local_index(p));
        auto it = b->timers.find(idx);
        // An earlier callback this step may have stopped or restarted it.
        if (it == b->timers.end() || it->second.elapsed < it->second.timeout) continue;
        TimerState t = it->second;
        // Removed before the call, so the callback finds no timer running and may start a new one.
        // A node without on_timer loses its timer here.
        b->timers.erase(it);
        if (b->timers.empty()) timer_blocks_.erase(bp);
        b->modified = true;
        auto fn = reg_.node_by_id(b->nodes[idx].content).on_timer;
        if (!fn) continue;
        firing_ = Firing{p};
        // Clears firing_ on the way out even when the callback throws; otherwise the check at the
        // top of this method would stop later steps.
        struct Reset {
            std::optional<Firing>& f;
            ~Reset() { f.reset(); }
        };
        bool again;
        Firing f;
        {
            Reset reset{firing_};
            again = fn(to_vec(p), t.elapsed);
            // Copied while firing_ still holds a value, since Reset empties it at the closing
            // brace.
            f = *firing_;
        }
        // A callback that returned true gets the old timeout again, unless it set a timer or the
        // node was replaced meanwhile. timer_set looks the block up itself, so one unloaded by the
        // callback gets no timer.
        if (again && !f.started && !f.cleared) timer_set(p, t.timeout, 0);
    }
}

// ---------------------------------------------------------------- searches

const std::array<uint64_t, 4>& Map::presence(Block& b) {
    // A filter of 256 bits over the contents of a block, rebuilt when the revision has moved since
    // the last build. A clear bit proves that a content is absent; a set bit may stem from another
    // id.
    if (b.present_revision != b.revision) {
        b.present = {};
        // The lowest 8 bits of the id choose the bit: 300 lands in word (300 >> 6) & 3 = 0 at bit
        // 300 & 63 = 44, the same one as id 44.
        for (const MapNode& n : b.nodes) b.present[(n.content >> 6) & 3] |= uint64_t(1) << (n.content & 63);
        b.present_revision = b.revision;
    }
    return b.present;
}

// Turns names into a table indexed by content id, so a search tests a cell with one access.
// Results are kept per list of names and dropped when the registry's revision changes. Callers
// compare an id with the table's size before they index.
std::vector<bool> Map::match_table(const std::vector<std::string>& names) const {
    if (match_revision_ != reg_.revision()) {
        match_cache_.clear();
        match_revision_ = reg_.revision();
    }
    auto it = match_cache_.find(names);
    if (it != match_cache_.end()) return it->second;
    std::vector<bool> table(reg_.content_count(), false);
    for (const std::string& n : names) {
        if (n.rfind("group:", 0) == 0) {
            std::string g = n.substr(6);
            for (size_t id = 0; id < table.size(); ++id) {
                // Unregistered names share the "unknown" definition; they are in no group.
                const NodeDef* d = reg_.node(reg_.name_of(content_t(id)));
                if (d && d->group(g) > 0) table[id] = true;
            }
        } else if (auto id = reg_.find_id(n)) {
            table[*id] = true;
        }
    }
    if (match_cache_.size() >= 256) match_cache_.clear();
    match_cache_.emplace(names, table);
    return table;
}

std::optional<Vec3> Map::find_node_near(Vec3 pos, double radius, const std::vector<std::string>& names,
                                        bool search_center) const {
    auto c = node_pos(pos);
    if (!c || !(radius >= 0) || names.empty()) return std::nullopt;
    // The cap lets an infinite radius fit an int; 2 * kLimit already spans the map from side to
    // side. Not-a-number was refused above.
    int r = int(std::min(std::floor(radius), double(2 * kLimit)));
    auto table = match_table(names);
    // A search that finds nothing is the common case: decide it per block where no block in
    // reach holds any of the names. Unloaded space reads "ignore", so a search for it scans.
    if (!(table.size() > CONTENT_IGNORE && table[CONTENT_IGNORE])) {
        std::array<uint64_t, 4> want{};
        for (size_t id = 0; id < table.size(); ++id)
            if (table[id]) want[(id >> 6) & 3] |= uint64_t(1) << (id & 63);
        // Radius 16 makes a cube 33 nodes wide, which touches 3 blocks on each axis: 27 filter
        // tests can replace 35937 node reads.
        const IVec3 lo = block_of({c->x - r, c->y - r, c->z - r}), hi = block_of({c->x + r, c->y + r, c->z + r});
        const int64_t count = int64_t(hi.x - lo.x + 1) * (hi.y - lo.y + 1) * (hi.z - lo.z + 1);
        if (count <= 512) {
            bool any = false;
            for (int bz = lo.z; bz <= hi.z && !any; ++bz)
                for (int by = lo.y; by <= hi.y && !any; ++by)
                    for (int bx = lo.x; bx <= hi.x && !any; ++bx) {
                        Block* b = block({bx, by, bz});
                        if (!b) continue;
                        const std::array<uint64_t, 4>& p = presence(*b);
                        any = (p[0] & want[0]) | (p[1] & want[1]) | (p[2] & want[2]) | (p[3] & want[3]);
                    }
            // No shared bit proves that there is no match. A shared bit may be chance, so the scan
            // must still confirm it.
            if (!any) return std::nullopt;
        }
    }
    auto match = [&](IVec3 q) {
        content_t id = get_raw(q).content;
        return id < table.size() && table[id];
    };
    // Cube shells by growing Chebyshev distance d: every cell of shell d is at least d away, so
    // once d*d passes the best squared distance nothing nearer remains.
    std::optional<IVec3> best;
    int64_t best_d2 = 0;
    auto consider = [&](int dx, int dy, int dz) {
        int64_t d2 = int64_t(dx) * dx + int64_t(dy) * dy + int64_t(dz) * dz;
        if (best && d2 > best_d2) return;
        IVec3 q{c->x + dx, c->y + dy, c->z + dz};
        if (best && d2 == best_d2 && !(q < *best)) return;  // ties: x, then y, then z
        if (!match(q)) return;
        best = q;
        best_d2 = d2;
    };
    for (int d = search_center ? 0 : 1; d <= r; ++d) {
        // With a hit at offset (2,2,2) the squared distance is 12. Shell 3 starts at 9 and may
        // hold something nearer, such as (3,0,0), so it is searched; shell 4 starts at 16 and ends
        // the search. Equal distance does not stop it, because a tie can win by position.
        if (best && int64_t(d) * d > best_d2) break;
        for (int dz = -d; dz <= d; ++dz) {
            for (int dy = -d; dy <= d; ++dy) {
                // On the z and y faces of the cube the whole row belongs to the shell; in between
                // just its two ends do, as the inner cells belong to smaller shells.
                if (std::abs(dz) == d || std::abs(dy) == d) {
                    for (int dx = -d; dx <= d; ++dx) consider(dx, dy, dz);
                } else {
                    consider(-d, dy, dz);
                    if (d != 0) consider(d, dy, dz);
                }
            }
        }
    }
    if (!best) return std::nullopt;
    return to_vec(*best);
}

Map::AreaResult Map::find_nodes_in_area(Vec3 minp, Vec3 maxp, const std::vector<std::string>& names) const {
    AreaResult res;
    // Plain names start with a count of 0, so the caller finds an entry even when nothing matches
    // or the search is refused. Groups get none, because counts are kept per node name.
    for (const std::string& n : names)
        if (n.rfind("group:", 0) != 0) res.counts.emplace(reg_.resolve(n), 0);
    auto box = search_box(game_.log(), minp, maxp);
    if (!box) return res;
    auto [lo, hi] = *box;
    auto table = match_table(names);
    std::vector<int> found(table.size(), 0);
    for (int z = lo.z; z <= hi.z; ++z)
        for (int y = lo.y; y <= hi.y; ++y)
            for (int x = lo.x; x <= hi.x; ++x) {
                content_t id = get_raw({x, y, z}).content;
                if (id < table.size() && table[id]) {
                    res.positions.push_back({double(x), double(y), double(z)});
                    ++found[id];
                }
            }
    for (size_t id = 0; id < found.size(); ++id)
        if (found[id]) res.counts[reg_.name_of(content_t(id))] += found[id];
    return res;
}

// The air test may look one layer above the box. Unloaded space there reads "ignore", not air, so
// a node below it is left out.
std::vector<Vec3> Map::find_nodes_in_area_under_air(Vec3 minp, Vec3 maxp, const std::vector<std::string>& names) const {
    std::vector<Vec3> out;
    auto box = search_box(game_.log(), minp, maxp);
    if (!box) return out;
    auto [lo, hi] = *box;
    auto table = match_table(names);
    for (int z = lo.z; z <= hi.z; ++z)
        for (int y = lo.y; y <= hi.y; ++y)
            for (int x = lo.x; x <= hi.x; ++x) {
                content_t id = get_raw({x, y, z}).content;
                if (id < table.size() && table[id] && get_raw({x, y + 1, z}).content == CONTENT_AIR)
                    out.push_back({double(x), double(y), double(z)});
            }
    return out;
}

// ---------------------------------------------------------------- blocks

std::unique_ptr<Map::Block> Map::new_block() const {
    // Value-initialised: all zero, which is air with no light.
    static_assert(CONTENT_AIR == 0);
    return std::make_unique<Block>();
}

// Puts a block in the map and makes it known to the rest: cache entry, fresh revision and timer
// list. Metadata read by deserialize has no hook yet, so it is attached here.
Map::Block& Map::insert_block(IVec3 bp, std::unique_ptr<Block> b) {
    invalidate_cache(bp);
    for (auto& [idx, m] : b->meta) m.attach(&b->modified);
    b->revision = ++revisions_;
    if (!b->timers.empty()) timer_blocks_.insert(bp);
    auto& slot = blocks_[bp];
    slot = std::move(b);
    // A new block is used right away (generated, lit): no lookup needed for it.
    cache_[cache_slot(bp)] = CacheEntry{bp, slot.get()};
    // The flag moved with the block (it lives on the heap), so the metadata hooks stay valid.
    return *slot;
}

// This is 32-bit FNV-1a, with the multiplication wrapping as unsigned arithmetic does. The result
// is stored in each block, so any change here would make blocks already in storage count as
// damaged.
uint32_t Map::block_checksum(std::string_view data) {
    uint32_t h = 2166136261u;
    for (unsigned char c : data) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

// Writes magic, version, name table, runs of nodes, metadata, timers, applied LBM names, timestamp
// and checksum. Map::deserialize reads the same order, so the two must change together.
std::string Map::serialize(const Block& b) const {
    Writer w;
    w.out.reserve(1024);
    w.out.append(kMagic, 4);
    w.u8(kVersion);
    // Names through a table local to the block, so content ids may differ between runs.
    std::vector<int> local(reg_.content_count() + 1, -1);
    std::vector<content_t> names;
    for (const MapNode& n : b.nodes) {
        // Ids at or above the registry's count are written as CONTENT_UNKNOWN. local has one slot
        // more than that count, so its size minus one is the count.
        size_t c = n.content < local.size() - 1 ? n.content : CONTENT_UNKNOWN;
        if (local[c] < 0) {
            local[c] = int(names.size());
            names.push_back(content_t(c));
        }
    }
    w.u32(uint32_t(names.size()));
    for (content_t c : names) w.str16(reg_.name_of(c));
    std::vector<std::pair<uint16_t, MapNode>> runs;
    // Equal neighbours in index order share a run: a block of one node becomes a single run of
    // 4096, which also fits the 16-bit count.
    for (const MapNode& n : b.nodes) {
        MapNode m{content_t(local[n.content < local.size() - 1 ? n.content : CONTENT_UNKNOWN]), n.param1, n.param2};
        if (!runs.empty() && runs.back().second == m)
            ++runs.back().first;
        else
            runs.push_back({1, m});
    }
    w.u32(uint32_t(runs.size()));
    for (auto& [count, m] : runs) {
        w.u16(count);
        w.u16(m.content);
        w.u8(m.param1);
        w.u8(m.param2);
    }
    // The reader needs the number before the entries, so empty metadata is left out of the count
    // as well as of the loop below.
    uint32_t metas = 0;
    for (auto& [idx, m] : b.meta) metas += m.empty() ? 0 : 1;
    w.u32(metas);
    for (auto& [idx, m] : b.meta) {
        if (m.empty()) continue;
        w.u16(idx);
        w.str32(m.serialize());
    }
    w.u32(uint32_t(b.timers.size()));
    for (auto& [idx, t] : b.timers) {
        w.u16(idx);
        w.f64(t.timeout);
        w.f64(t.elapsed);
    }
    w.u32(uint32_t(b.lbms.size()));
    for (auto& n : b.lbms) w.str16(n);
    w.f64(b.timestamp);
    w.u32(block_checksum(w.out));
    return std::move(w.out);
}

// Reads into b, which must be a fresh block. On false, error holds the reason and b may be partly
// filled, so the caller has to throw it away, as load_stored does.
bool Map::deserialize(std::string_view data, Block& b, std::string& error) {
    if (data.size() < 4 + 1 + 4 || std::memcmp(data.data(), kMagic, 4) != 0) {
        error = "not block data";
        return false;
    }
    std::string_view body = data.substr(0, data.size() - 4);
    Reader tail{data.substr(data.size() - 4)};
    if (tail.u32() != block_checksum(body)) {
        error = "checksum mismatch";
        return false;
    }
    Reader r{body, 4};
    if (uint8_t v = r.u8(); v != kVersion) {
        error = "unknown version " + std::to_string(v);
        return false;
    }
    uint32_t nnames = r.u32();
    if (nnames == 0 || nnames > kBlockVolume) {
        error = "bad name table";
        return false;
    }
    std::vector<std::string> names;
    for (uint32_t i = 0; i < nnames && r.ok; ++i) names.emplace_back(r.str16());
    uint32_t nruns = r.u32();
    if (!r.ok || nruns > kBlockVolume) {
        error = "bad node runs";
        return false;
    }
    struct Run {
        uint16_t count;
        MapNode n;
    };
    std::vector<Run> runs;
    size_t total = 0;
    for (uint32_t i = 0; i < nruns && r.ok; ++i) {
        Run run;
        run.count = r.u16();
        run.n.content = r.u16();
        run.n.param1 = r.u8();
        run.n.param2 = r.u8();
        // content is an index into names at this stage, not yet a content id.
        if (run.n.content >= nnames || run.count == 0) r.ok = false;
        total += run.count;
        runs.push_back(run);
    }
    // Runs must fill the block exactly: std::fill_n below writes total cells without further
    // checks, so a larger sum would run past the node array.
    if (!r.ok || total != size_t(kBlockVolume)) {
        error = "bad node runs";
        return false;
    }
    std::vector<std::pair<uint16_t, std::string_view>> metas;
    uint32_t nmeta = r.u32();
    if (nmeta > kBlockVolume) r.ok = false;
    for (uint32_t i = 0; i < nmeta && r.ok; ++i) {
        uint16_t idx = r.u16();
        auto text = r.str32();
        if (idx >= kBlockVolume) r.ok = false;
        metas.push_back({idx, text});
    }
    uint32_t ntimers = r.u32();
    if (ntimers > kBlockVolume) r.ok = false;
    std::map<uint16_t, TimerState> timers;
    for (uint32_t i = 0; i < ntimers && r.ok; ++i) {
        uint16_t idx = r.u16();
        // Braces fix the order of evaluation from left to right, so the timeout is read before the
        // elapsed time.
        TimerState t{r.f64(), r.f64()};
        if (idx >= kBlockVolume || !std::isfinite(t.timeout) || t.timeout < 0 || !std::isfinite(t.elapsed) ||
            t.elapsed < 0)
            r.ok = false;
        timers[idx] = t;
    }
    uint32_t nlbms = r.u32();
    if (nlbms > 65536) r.ok = false;
    std::vector<std::string> lbms;
    for (uint32_t i = 0; i < nlbms && r.ok; ++i) lbms.emplace_back(r.str16());
    double timestamp = r.f64();
    // r.at must reach the end exactly, so extra bytes ahead of the checksum count as damage too.
    if (!r.ok || r.at != body.size() || !std::isfinite(timestamp)) {
        error = "bad or truncated sections";
        return false;
    }
    for (auto& [idx, text] : metas) {
        NodeMeta m(&reg_);
        if (!m.deserialize(text)) {
            error = "damaged metadata at index " + std::to_string(idx);
            return false;
        }
        b.meta.emplace(idx, std::move(m));
    }
    // All checks passed: only now are names given content ids.
    std::vector<content_t> ids;
    for (auto& n : names) {
        content_t c = content_of(n);
        // Keeps the rule that a loaded block holds no "ignore", on which get_node_or_nil depends.
        ids.push_back(c == CONTENT_IGNORE ? CONTENT_AIR : c);
    }
    size_t at = 0;
    for (auto& run : runs) {
        MapNode n{ids[run.n.content], run.n.param1, run.n.param2};
        std::fill_n(b.nodes.begin() + at, run.count, n);
        at += run.count;
    }
    b.timers = std::move(timers);
    std::sort(lbms.begin(), lbms.end());
    b.lbms = std::move(lbms);
    b.timestamp = timestamp;
    b.modified = false;
    return true;
}

bool Map::save_block(IVec3 bp, Block& b) {
    TimedPart timed(game_, StepTiming::saving);
    // The timestamp is part of the serialized bytes, so it must be set before serialize runs. If
    // storage refuses, the old value returns, and modified stays as it was for a later attempt.
    double keep = b.timestamp;
    b.timestamp = game_.game_time();
    if (!game_.storage().save_block(bp, serialize(b))) {
        b.timestamp = keep;
        game_.log().error("", "Map block " + pos_text(bp) + " could not be saved; it stays loaded");
        return false;
    }
    b.modified = false;
    return true;
}

// Gives 0 when the block is now loaded, 1 when storage has none and -1 when its data is damaged.
// emerge_block and generate_chunk check damaged_, so such a place is not read again and no new
// block is made over it.
int Map::load_stored(IVec3 bp) {
    auto blob = game_.storage().load_block(bp);
    if (!blob) return 1;
    auto b = new_block();
    std::string error;
    if (!deserialize(*blob, *b, error)) {
        damaged_.insert(bp);
        game_.log().error("", "Map block " + pos_text(bp) + " in storage is damaged (" + error +
                                  "); it is left unloaded and its stored data kept as it is");
        return -1;
    }
    insert_block(bp, std::move(b));
    game_.node_actions().apply_lbms(bp);
    return 0;
}

// Tries in order: already loaded, storage, the generator, a block of air. It holds back its
// message about new blocks while emerge_area is collecting them.
bool Map::emerge_block(IVec3 bp) {
    if (is_block_loaded(bp)) return true;
    if (!valid_block(bp) || damaged_.count(bp)) return false;
    int r = load_stored(bp);
    if (r == 0) return true;
    if (r < 0) return false;
    if (generator_) {
        generate_chunk(chunk_of(bp));
        if (emerging_ == 0) tell_made_blocks();
        return is_block_loaded(bp);
    }
    auto b = new_block();
    b->lbms = game_.node_actions().lbm_names();
    insert_block(bp, std::move(b));
    made_blocks_.push_back(bp);
    if (emerging_ == 0) tell_made_blocks();
    return true;
}

void Map::generate_chunk(IVec3 chunk) {
    TimedPart timed(game_, StepTiming::mapgen);
    std::vector<IVec3> missing;
    bool existing = false;
    for (int z = 0; z < kChunkBlocks; ++z)
        for (int y = 0; y < kChunkBlocks; ++y)
            for (int x = 0; x < kChunkBlocks; ++x) {
                IVec3 bp = chunk + IVec3{x, y, z};
                if (!valid_block(bp)) continue;
                // The order matters: load_stored is reached just for blocks neither loaded nor
                // damaged, and it loads stored ones as a side effect. A result other than 1 means
                // the chunk has something to protect.
                if (is_block_loaded(bp) || damaged_.count(bp) || load_stored(bp) != 1)
                    existing = true;
                else
                    missing.push_back(bp);
            }
    auto names = game_.node_actions().lbm_names();
    // The blocks go in as air before the generator runs, because writes reach loaded blocks alone.
    for (IVec3 bp : missing) {
        auto b = new_block();
        b->lbms = names;
        // Marked so that the block is saved even if the generator writes nothing to it; it can
        // then come from storage next time instead of being generated again.
        b->modified = true;
        insert_block(bp, std::move(b));
    }
    if (existing) {
        made_blocks_.insert(made_blocks_.end(), missing.begin(), missing.end());
        // Generating over blocks already there would overwrite them.
        if (!missing.empty())
            game_.log().info("", "Chunk at block " + pos_text(chunk) + " is partly stored; its missing blocks are made as air");
        return;
    }
    IVec3 minp = block_origin(chunk);
    IVec3 maxp = block_origin(chunk + IVec3{kChunkBlocks, kChunkBlocks, kChunkBlocks}) - IVec3{1, 1, 1};
    auto gen = generator_;  // it may be replaced while running
    // A generator may load blocks and so start another chunk from within. The outer state is put
    // aside and put back, like a stack, so each level learns just about its own box.
    auto outer = generating_;
    bool outer_told = generated_told_;
    generating_ = {minp, maxp};
    generated_told_ = false;
    gen(minp, maxp);
    bool told = generated_told_;
    generating_ = outer;
    generated_told_ = outer_told;
    // A chunk left as it was made (all air, or a write that changed nothing) is still new.
    if (!told) notify_area(minp, maxp);
}

bool Map::load_block(IVec3 blockpos) { return emerge_block(blockpos); }

bool Map::emerge_area(Vec3 minp, Vec3 maxp) {
    auto box = node_box(minp, maxp);
    if (!box) {
        game_.log().warning("", "Refused to load an area outside the map");
        return false;
    }
    IVec3 lo = block_of(box->first), hi = block_of(box->second);
    if (box_count(lo, hi) > kMaxAreaBlocks) {
        game_.log().warning("", "Refused to load " + pos_text(box->first) + ".." + pos_text(box->second) +
                                    ": more than " + std::to_string(kMaxAreaBlocks) + " blocks");
        return false;
    }
    // One failure makes the result false, but emerge_block stands left of the && so the remaining
    // blocks are still tried.
    bool ok = true;
    // While the count is above 0, new blocks collect in made_blocks_, so they are told together at
    // the end, in one box if they fill it.
    ++emerging_;
    for (int z = lo.z; z <= hi.z; ++z)
        for (int y = lo.y; y <= hi.y; ++y)
            for (int x = lo.x; x <= hi.x; ++x) ok = emerge_block({x, y, z}) && ok;
    if (--emerging_ == 0) tell_made_blocks();
    return ok;
}

bool Map::is_area_loaded(Vec3 minp, Vec3 maxp) const {
    auto box = node_box(minp, maxp);
    if (!box) return false;
    IVec3 lo = block_of(box->first), hi = block_of(box->second);
    // A box with more blocks than are loaded at all cannot be complete; this also spares the loop
    // for huge boxes.
    if (box_count(lo, hi) > blocks_.size()) return false;
    for (int z = lo.z; z <= hi.z; ++z)
        for (int y = lo.y; y <= hi.y; ++y)
            for (int x = lo.x; x <= hi.x; ++x)
                if (!is_block_loaded({x, y, z})) return false;
    return true;
}

// Here a changed block leaves only after a successful save; when that fails it stays loaded, so
// its changes are kept. Listeners hear last, when the block is already gone from lookups.
void Map::unload_block(IVec3 bp) {
    auto it = blocks_.find(bp);
    if (it == blocks_.end()) return;
    if (it->second->modified && !save_block(bp, *it->second)) return;
    blocks_.erase(it);
    timer_blocks_.erase(bp);
    invalidate_cache(bp);
    call_listeners(unload_listeners_, bp);
}

// A sorted copy: callers can load or unload blocks while walking it, and the order does not depend
// on the container.
std::vector<IVec3> Map::loaded_blocks() const {
    std::vector<IVec3> out;
    out.reserve(blocks_.size());
    for (auto& [bp, b] : blocks_) out.push_back(bp);
    std::sort(out.begin(), out.end());
    return out;
}

void Map::save_all() {
    for (IVec3 bp : loaded_blocks()) {
        Block* b = block(bp);
        if (b && b->modified) save_block(bp, *b);
    }
}

void Map::unload_all() {
    for (IVec3 bp : loaded_blocks()) {
        Block* b = block(bp);
        if (b && b->modified) save_block(bp, *b);
    }
    // Everything goes, saved or not: the game is shutting down.
    auto gone = loaded_blocks();
    // The positions were copied before clearing, so that listeners can be told of each block once
    // the map is already empty.
    blocks_.clear();
    timer_blocks_.clear();
    invalidate_cache();
    made_blocks_.clear();
    for (IVec3 bp : gone) call_listeners(unload_listeners_, bp);
}

// ---------------------------------------------------------------- VoxelManip

namespace {

// A node as the four bytes it is stored in (content, param1, param2).
static_assert(sizeof(MapNode) == 4 && std::endian::native == std::endian::little);

// Whether every node of a block is the same (a block just made, or one of solid stone).
bool uniform(const MapNode* nodes) {
    // Each node equal to the next one.
    return std::memcmp(nodes, nodes + 1, (Map::kBlockVolume - 1) * sizeof(MapNode)) == 0;
}

// Packs a row of 16 buffer cells into nodes; false when one holds "ignore" or an id never given
// (below `known`), which the caller then handles cell by cell.
bool pack_row(const content_t* cs, const uint8_t* p1s, const uint8_t* p2s, size_t known, uint32_t out[16]) {
#if defined(__SSE2__)
    const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cs));
    const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cs + 8));
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1s));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p2s));
    // Interleaving pairs each param1 with its param2 as 16 bits; interleaving those with the
    // contents gives 32-bit words laid out like MapNode, four per store.
    const __m128i ab0 = _mm_unpacklo_epi8(a, b), ab1 = _mm_unpackhi_epi8(a, b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(c0, ab0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(c0, ab0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpacklo_epi16(c1, ab1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm_unpackhi_epi16(c1, ab1));
    const __m128i ignore = _mm_set1_epi16(short(CONTENT_IGNORE));
    // last is the highest known id; with all 65536 given it becomes 0xFFFF and nothing can exceed
    // it. For known = 10 it is 9: id 9 leaves a difference of 0, id 10 leaves 1 and marks the row.
    const __m128i last = _mm_set1_epi16(short(uint16_t(std::min<size_t>(known, 0x10000) - 1)));
    // Unsigned c > last shows as a non-zero saturated difference.
    const __m128i over = _mm_or_si128(_mm_subs_epu16(c0, last), _mm_subs_epu16(c1, last));
    const __m128i ign = _mm_or_si128(_mm_cmpeq_epi16(c0, ignore), _mm_cmpeq_epi16(c1, ignore));
    // The two halves of the row were merged lane by lane, so a lane is fine when both contents in
    // it are. All sixteen mask bits set means the whole row may be copied.
    const __m128i fine = _mm_andnot_si128(ign, _mm_cmpeq_epi16(over, _mm_setzero_si128()));
    return _mm_movemask_epi8(fine) == 0xFFFF;
#else
    bool ok = true;
    for (int x = 0; x < 16; ++x) {
        // Content takes the low 16 bits, param1 the next 8 and param2 the top 8: 5, 6, 7 becomes
        // 0x07060005. On a little-endian machine these are the bytes of MapNode in order.
        out[x] = uint32_t(cs[x]) | uint32_t(p1s[x]) << 16 | uint32_t(p2s[x]) << 24;
        ok &= cs[x] != CONTENT_IGNORE && cs[x] < known;
    }
    return ok;
#endif
}

// How many of 16 nodes differ, and whether a content among them does.
size_t row_changes(const MapNode* cur, const uint32_t* next, bool& content_changed) {
    uint32_t old[16];
    std::memcpy(old, cur, sizeof old);
#if defined(__SSE2__)
    unsigned same = 0;  // a bit per node left as it is
    __m128i cdiff = _mm_setzero_si128();
    // Masks the content half of each word, so a change in params alone does not count as a content
    // change.
    const __m128i low = _mm_set1_epi32(0xFFFF);
    for (int k = 0; k < 16; k += 4) {
        const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(old + k));
        const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next + k));
        same |= unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(o, n)))) << k;
        cdiff = _mm_or_si128(cdiff, _mm_and_si128(_mm_xor_si128(o, n), low));
    }
    if (same == 0xFFFF) return 0;
    // Joined with |= because the caller passes the same flag for the rows of a block; a row must
    // not reset what an earlier one found.
    content_changed |= _mm_movemask_epi8(_mm_cmpeq_epi32(cdiff, _mm_setzero_si128())) != 0xFFFF;
    // Counted by hand: without a popcount instruction in the target, std::popcount is a call.
    unsigned v = 0xFFFF & ~same;
    // Adds neighbouring bits in groups of 2, 4, 8 and 16. With same = 0xFFFC, v starts as 3: the
    // first step gives 2 and the others keep it, so two nodes differ. 0x1F leaves room for the
    // maximum of 16.
    v = v - ((v >> 1) & 0x5555);
    v = (v & 0x3333) + ((v >> 2) & 0x3333);
    v = (v + (v >> 4)) & 0x0F0F;
    return (v + (v >> 8)) & 0x1F;
#else
    size_t n = 0;
    for (int x = 0; x < 16; ++x) {
        n += old[x] != next[x];
        content_changed |= ((old[x] ^ next[x]) & 0xFFFF) != 0;
    }
    return n;
#endif
}

}  // namespace

// Reads whole blocks: nodes (3,0,0) to (20,0,0) give the area (0,0,0) to (31,15,15). The returned
// corners, not the requested ones, describe the buffers.
std::pair<IVec3, IVec3> VoxelManip::read_from_map(Vec3 p1, Vec3 p2) {
    area_ = VoxelArea();
    uniform_.reset();
    auto box = node_box(p1, p2);
    IVec3 lo = box ? Map::block_of(box->first) : IVec3{};
    IVec3 hi = box ? Map::block_of(box->second) : IVec3{};
    if (!box || box_count(lo, hi) > Map::kMaxAreaBlocks) {
        data_.clear();
        param1_.clear();
        param2_.clear();
        map_.game_.log().warning("", "Refused bulk read: the box is outside the map or larger than " +
                                         std::to_string(Map::kMaxAreaBlocks) + " blocks");
        return {area_.emin, area_.emax};
    }
    area_ = VoxelArea(block_origin(lo), block_origin(hi) + IVec3{15, 15, 15});
    // A box of blocks all holding one node (a chunk about to be generated) is filled at once.
    bool all_loaded = true, all_same = true;
    std::optional<MapNode> same;
    for (int bz = lo.z; bz <= hi.z && all_loaded; ++bz)
        for (int by = lo.y; by <= hi.y && all_loaded; ++by)
            for (int bx = lo.x; bx <= hi.x && all_loaded; ++bx) {
                // This pass ends at the first unloaded block. Once two nodes have differed it just
                // goes on checking that blocks are loaded, which the choice between resize and
                // assign below relies on.
                const MapNode* nodes = map_.block_nodes({bx, by, bz});
                all_loaded = nodes != nullptr;
                if (!all_loaded || !all_same) continue;
                if (!same) same = nodes[0];
                all_same = nodes[0] == *same && uniform(nodes);
            }
    if (all_loaded && all_same && same) {
        const size_t vol = area_.volume();
        data_.resize(vol);
        param1_.resize(vol);
        param2_.resize(vol);
        if (same->content == CONTENT_AIR)
            std::memset(data_.data(), 0, vol * sizeof(content_t));
        else
            std::fill(data_.begin(), data_.end(), same->content);
        // The params are single bytes, so memset works for each value; contents are two bytes wide
        // and get std::fill unless they are 0.
        std::memset(param1_.data(), same->param1, vol);
        std::memset(param2_.data(), same->param2, vol);
        uniform_ = same;
        return {area_.emin, area_.emax};
    }
    if (all_loaded) {
        // Every cell is copied below: a buffer kept from an earlier read of this size needs no
        // filling first.
        data_.resize(area_.volume());
        param1_.resize(area_.volume());
        param2_.resize(area_.volume());
    } else {
        // Cells of unloaded blocks keep "ignore", which write_to_map skips.
        data_.assign(area_.volume(), CONTENT_IGNORE);
        param1_.assign(area_.volume(), 0);
        param2_.assign(area_.volume(), 0);
    }
    for (int bz = lo.z; bz <= hi.z; ++bz)
        for (int by = lo.y; by <= hi.y; ++by)
            for (int bx = lo.x; bx <= hi.x; ++bx) {
                const MapNode* nodes = map_.block_nodes({bx, by, bz});
                if (!nodes) continue;
                IVec3 o = block_origin({bx, by, bz});
                // Raw pointers: byte stores through the vectors would make the compiler reload
                // their buffers at every cell.
                content_t* cs = data_.data();
                uint8_t* p1s = param1_.data();
                uint8_t* p2s = param2_.data();
                for (int z = 0; z < 16; ++z)
                    for (int y = 0; y < 16; ++y) {
                        // A row of 16 along x is contiguous in the block and in the buffers, so
                        // one start index serves the whole row.
                        const size_t i = area_.index(o.x, o.y + y, o.z + z);
                        uint32_t row[16];
                        std::memcpy(row, nodes + (y << 4) + (z << 8), sizeof row);
                        content_t c[16];
                        uint8_t a[16], b[16];
                        for (int x = 0; x < 16; ++x) {
                            c[x] = content_t(row[x]);
                            a[x] = uint8_t(row[x] >> 16);
                            b[x] = uint8_t(row[x] >> 24);
                        }
                        std::memcpy(cs + i, c, sizeof c);
                        std::memcpy(p1s + i, a, sizeof a);
                        std::memcpy(p2s + i, b, sizeof b);
                    }
            }
    return {area_.emin, area_.emax};
}

MapNode VoxelManip::get_node_at(IVec3 p) const {
    if (!area_.contains(p) || data_.size() != area_.volume()) return {CONTENT_IGNORE, 0, 0};
    size_t i = area_.index(p);
    return {data_[i], param1_[i], param2_[i]};
}

// Changes the buffers alone; the map follows at write_to_map. A param buffer of another length is
// left as it is.
void VoxelManip::set_node_at(IVec3 p, MapNode n) {
    if (!area_.contains(p) || data_.size() != area_.volume()) return;
    size_t i = area_.index(p);
    data_[i] = n.content;
    if (param1_.size() == data_.size()) param1_[i] = n.param1;
    if (param2_.size() == data_.size()) param2_[i] = n.param2;
}

// Copies the buffers into the loaded blocks and returns how many nodes changed. No node callbacks
// run; metadata and timers go where the content changes, and the area listeners get one message
// for the whole box.
size_t VoxelManip::write_to_map() {
    size_t vol = area_.volume();
    if (vol == 0) return 0;
    // Rows are read by raw pointer below, so each of the three buffers must cover the whole area.
    if (data_.size() != vol || param1_.size() != vol || param2_.size() != vol) {
        map_.game_.log().warning("", "Refused bulk write: the buffers no longer match the area read");
        return 0;
    }
    size_t known = map_.reg_.content_count();
    bool bad_id = false;
    size_t changed = 0;
    IVec3 lo = Map::block_of(area_.emin), hi = Map::block_of(area_.emax);
    for (int bz = lo.z; bz <= hi.z; ++bz)
        for (int by = lo.y; by <= hi.y; ++by)
            for (int bx = lo.x; bx <= hi.x; ++bx) {
                IVec3 bp{bx, by, bz};
                Map::Block* b = map_.block(bp);
                if (!b) continue;
                IVec3 o = block_origin(bp);
                // Metadata and timers are rare: a block without either (and whose cells hold no
                // timer being fired) needs no per-cell bookkeeping when content changes.
                const bool plain = b->meta.empty() && b->timers.empty() &&
                                   !(map_.firing_ && Map::block_of(map_.firing_->pos) == bp);
                bool content_changed = false;
                size_t block_changed = 0;
                for (int z = 0; z < 16; ++z)
                    for (int y = 0; y < 16; ++y) {
                        const size_t row = area_.index(o.x, o.y + y, o.z + z);
                        const content_t* cs = data_.data() + row;
                        const uint8_t* p1s = param1_.data() + row;
                        const uint8_t* p2s = param2_.data() + row;
                        MapNode* cur = b->nodes.data() + (y << 4) + (z << 8);
                        // A row of known ids in a block without metadata is compared and copied
                        // whole; the others cell by cell.
                        uint32_t next[16];
                        if (plain && pack_row(cs, p1s, p2s, known, next)) {
                            const size_t n = row_changes(cur, next, content_changed);
                            // n counts param changes as well; an unchanged row needs no copy and
                            // leaves the block unmarked.
                            if (n == 0) continue;
                            block_changed += n;
                            std::memcpy(cur, next, sizeof next);
                            continue;
                        }
                        for (int x = 0; x < 16; ++x) {
                            const content_t c = cs[x];
                            if (c == CONTENT_IGNORE) continue;
                            if (c >= known) {
                                bad_id = true;
                                continue;
                            }
                            const MapNode n{c, p1s[x], p2s[x]};
                            if (cur[x] == n) continue;
                            if (cur[x].content != c) {
                                content_changed = true;
                                // Metadata and timer belong to the old content, so they go just
                                // when the content changes; new params on the same content keep
                                // them.
                                if (!plain) map_.clear_meta_timer(*b, (y << 4) | (z << 8) | x, o + IVec3{x, y, z});
                            }
                            cur[x] = n;
                            ++block_changed;
                        }
                    }
                // One step per block is enough, as the revision just has to differ from the one
                // the presence filter was built for.
                if (content_changed) b->revision = ++map_.revisions_;
                if (block_changed) b->modified = true;
                changed += block_changed;
            }
    if (bad_id) map_.game_.log().warning("", "Bulk write skipped cells holding content ids that were never given");
    // Counted before the listeners run, as in notify. A write that changed nothing tells nobody,
    // which is why generate_chunk has a message of its own.
    map_.nodes_changed_ += changed;
    if (changed) map_.notify_area(area_.emin, area_.emax);
    return changed;
}

}  // namespace engine
