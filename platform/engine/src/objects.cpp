/*
 * Keeps the live objects of a world, players and entities alike, and moves entities between memory
 * and storage. One table owns the records; pages by id, a list in order of creation and a grid of
 * cells by position point into it, and insert and removal keep them in step. While a CallbackScope
 * is open, removed records stay allocated with their flag set, so loops that run callbacks go by
 * index and test that flag. Entities away from the players are filed by block in stored_, come
 * back through take_stored and activate, and reach storage through write_dirty. Those still loaded
 * at a save get snapshots, which load_store files with the others at the next start.
 */
#include "engine/objects.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <numbers>

#include "engine/effects.hpp"
#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/node_actions.hpp"
#include "engine/players.hpp"
#include "engine/settings.hpp"
#include "engine/storage.hpp"
#include "engine/value.hpp"
#include "object_boxes.hpp"

namespace engine {

namespace {

constexpr const char* kStoreNs = "objects";            // unloaded entities, a record per block
constexpr const char* kSnapshotNs = "objects_active";  // loaded entities as of the last save
constexpr const char* kDamagedNs = "objects_damaged";  // records that could not be read, kept aside
constexpr const char* kMetaNs = "objects_meta";
constexpr double kCellSize = 16;

// Needed before a position reaches cell_coord: clamp lets a NaN through, and converting one to an
// integer is undefined.
bool finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Rounds down rather than towards zero, so cells keep one size across the origin: 15.9 is in cell
// 0, 16 in cell 1 and -0.5 in cell -1. The clamp keeps the conversion in range; far positions
// share the outermost cell, and queries still test the exact place.
int32_t cell_coord(double v) {
    double c = std::floor(v / kCellSize);
    return int32_t(std::clamp(c, -1e6, 1e6));
}

IVec3 cell_of(const Vec3& p) {
    return {cell_coord(p.x), cell_coord(p.y), cell_coord(p.z)};
}

// Positions outside the map are all filed under one made-up block. Its number leaves room to add
// an active range without overflow.
IVec3 block_at(const Vec3& p) {
    auto np = Map::node_pos(p);
    if (np) return Map::block_of(*np);
    // Far outside the map: a block no player is near.
    return {INT32_MAX / 32, INT32_MAX / 32, INT32_MAX / 32};
}

// Used as the storage key of a block, such as "-1,0,3", so parse_block_key has to accept the same
// form.
std::string block_key(IVec3 b) {
    return std::to_string(b.x) + "," + std::to_string(b.y) + "," + std::to_string(b.z);
}

// Three whole numbers joined by ","; nothing for anything else (a number beyond int too).
std::optional<IVec3> parse_block_key(const std::string& key) {
    IVec3 b;
    const char* p = key.data();
    const char* const end = p + key.size();
    int32_t* parts[] = {&b.x, &b.y, &b.z};
    for (size_t i = 0; i < 3; ++i) {
        // The end is tested before the character is read, so a key that stops early, such as
        // "1,2", is refused without reading past it.
        if (i > 0 && (p == end || *p++ != ',')) return std::nullopt;
        auto [next, ec] = std::from_chars(p, end, *parts[i]);
        if (ec != std::errc()) return std::nullopt;
        p = next;
    }
    // Text after the third number makes the key invalid: "1,2,3x" is not taken for 1,2,3.
    if (p != end) return std::nullopt;
    return b;
}

// A cube, not a ball: r = 3 covers 7 blocks along each axis. The difference is taken in 64 bits
// because two distant 32-bit coordinates could overflow it.
bool within(IVec3 b, IVec3 c, int r) {
    return std::abs(int64_t(b.x) - c.x) <= r && std::abs(int64_t(b.y) - c.y) <= r &&
           std::abs(int64_t(b.z) - c.z) <= r;
}

Vec3 box_min(Vec3 a, Vec3 b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}
Vec3 box_max(Vec3 a, Vec3 b) {
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}
// Both faces count as inside, so an object exactly on the border of two touching areas is found in
// both.
bool in_box(const Vec3& p, const Vec3& lo, const Vec3& hi) {
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

// Callbacks the engine itself drives (activation, steps, saving): a failing one is logged and the
// server goes on; the entity stays as it is.
template <class F>
bool guarded(Log& log, const std::string& kind, const char* what, F&& f) {
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        log.error("", "Entity \"" + kind + "\" failed in " + what + ": " + e.what());
    } catch (...) {
        // Something thrown that is not a std::exception has no text to log but must not stop the
        // server either.
        log.error("", "Entity \"" + kind + "\" failed in " + what);
    }
    return false;
}

}  // namespace

// --- construction -----------------------------------------------------------------------------

Objects::Objects(Game& game) : game_(game) {
    // No kind is registered yet at this point, so the entries are read as plain data; take_stored
    // and activate make entities of them later.
    load_store();
    NodeActions& na = game_.node_actions();
    // With nobody online, all loaded blocks count as active. Both functions set here hold this
    // object's address, which is why the destructor takes them back.
    na.set_active_blocks_provider([this] {
        // The pass leaves out the blocks that are not loaded.
        return game_.players().count() == 0 ? game_.map().loaded_blocks() : active_blocks();
    });
    na.set_object_counter(
        [this](Vec3 pos, double radius) { return int(count_objects_inside_radius(pos, radius)); });
}

Objects::~Objects() {
    NodeActions& na = game_.node_actions();
    na.set_active_blocks_provider(nullptr);
    na.set_object_counter(nullptr);
    // Entity destructors may still ask their handles: by then every handle finds nothing.
    order_.clear();
    grid_.clear();
    pages_.clear();
    // The owners move to a local before an entity is destroyed. A moved-from map may still hold
    // something, hence the clear; after it the destructors run against an empty table.
    auto dead = std::move(objects_);
    objects_.clear();
    dead.clear();
}

// --- kinds --------------------------------------------------------------------------------------

bool Objects::register_entity(std::string name, EntityKind kind) {
    // ":pkg:kind" and "pkg:kind" are the same name. What remains needs exactly one colon with text
    // on both sides, so "pkg:", "kind" and "a:b:c" are refused.
    if (!name.empty() && name[0] == ':') name.erase(0, 1);
    auto colon = name.find(':');
    bool ok = colon != std::string::npos && colon > 0 && colon + 1 < name.size() &&
              name.find(':', colon + 1) == std::string::npos;
    if (!ok) {
        game_.log().warning("", "Entity name \"" + name + "\" is not \"package:kind\"; not registered");
        return false;
    }
    if (!kind.make) {
        game_.log().warning("", "Entity \"" + name + "\" has no constructor; not registered");
        return false;
    }
    // A name registered again replaces the definition but keeps its place in the order. Objects
    // already made keep the properties copied into their records.
    if (!kinds_.count(name)) kind_order_.push_back(name);
    kinds_[name] = std::move(kind);
    return true;
}

const EntityKind* Objects::entity_kind(std::string_view name) const {
    if (!name.empty() && name[0] == ':') name.remove_prefix(1);
    auto it = kinds_.find(std::string(name));
    return it == kinds_.end() ? nullptr : &it->second;
}

// --- records and the spatial index ---------------------------------------------------------------

void Objects::page_set(uint32_t id, ServerObject* o) {
    // The upper bits of the id choose the page and the lower ones the slot, so kPageSize has to be
    // the power of two that kPageBits stands for.
    const size_t page = id >> kPageBits;
    if (page >= pages_.size()) pages_.resize(page + 1);
    std::unique_ptr<Page>& p = pages_[page];
    if (!p) p = std::make_unique<Page>();
    ServerObject*& s = p->slot[id & (kPageSize - 1)];
    // Only a change between empty and filled counts, so setting the same slot twice does not upset
    // the number of live entries.
    if (!s && o) ++p->live;
    if (s && !o) --p->live;
    s = o;
    // Ids come from a rising counter, so the pages of long-gone objects empty out and are given
    // back; their place in pages_ stays as a null pointer.
    if (p->live == 0) p.reset();
}

ServerObject& Objects::insert(std::unique_ptr<ServerObject> obj) {
    obj->id = next_id_++;
    // The record itself does not move when its owner goes into the table, so the plain pointers
    // kept by the pages, the order and the grid stay good until free_removed.
    ServerObject& o = *obj;
    objects_.emplace(o.id, std::move(obj));
    page_set(o.id, &o);
    order_.push_back(&o);
    index_add(o);
    return o;
}

// The object remembers its cell and its slot there, so that taking it out needs no search.
void Objects::index_add(ServerObject& o) {
    o.cell = cell_of(o.pos);
    auto& v = grid_[o.cell];
    o.cell_slot = v.size();
    v.push_back(&o);
}

void Objects::index_remove(ServerObject& o) {
    auto it = grid_.find(o.cell);
    if (it == grid_.end()) return;
    auto& v = it->second;
    if (o.cell_slot < v.size() && v[o.cell_slot] == &o) {
        // The last entry fills the gap: with A, B, C and A removed, C goes to slot 0 and must be
        // told so. Cells therefore do not stay in id order, which is why query results are sorted.
        v[o.cell_slot] = v.back();
        v[o.cell_slot]->cell_slot = o.cell_slot;
        v.pop_back();
    }
    // Empty cells go, as each_inside_radius takes the size of the grid for the cost of walking it.
    if (v.empty()) grid_.erase(it);
}

void Objects::index_move(ServerObject& o) {
    IVec3 c = cell_of(o.pos);
    if (c == o.cell) return;
    // The removal goes by the old cell kept in the object, so it has to come before index_add
    // overwrites that.
    index_remove(o);
    index_add(o);
}

// Changes the position, the grid and the children together. Writing pos alone would leave the
// object in its old cell, where queries could miss it.
void Objects::set_position(ServerObject& o, Vec3 pos) {
    o.pos = pos;
    if (o.removed) return;  // out of the index for good
    index_move(o);
    carry_children(o);
}

// Places the children from the parent's position and yaw. As set_position calls this again for
// each child, whole chains follow; that ends only because set_attach refuses rings.
void Objects::carry_children(ServerObject& o) {
    if (o.children.empty()) return;
    double s = std::sin(o.rotation.y), c = std::cos(o.rotation.y);
    for (uint32_t cid : o.children) {
        ServerObject* ch = get(cid);
        if (!ch) continue;
        // Attachment offsets are in tenths. With a yaw of a quarter turn, sine 1 and cosine 0, the
        // offset {10, 0, 0} becomes {1, 0, 0} and is turned to {0, 0, 1}.
        Vec3 off = ch->attach_position / 10.0;
        Vec3 turned{off.x * c - off.z * s, off.y, off.x * s + off.z * c};
        set_position(*ch, o.pos + turned);
    }
}

// A null parent only detaches. Rings are not looked for here, so a caller with a parent must have
// ruled them out, as ObjectRef::set_attach does.
void Objects::attach(ServerObject& child, ServerObject* parent, const std::string& bone, Vec3 position,
                     Vec3 rotation, bool forced_visible) {
    // The old parent's list is cleaned first; otherwise the child would be listed by two parents
    // and be placed by both.
    if (child.parent) {
        if (ServerObject* old = get(child.parent)) {
            auto& ch = old->children;
            ch.erase(std::remove(ch.begin(), ch.end(), child.id), ch.end());
        }
        child.parent = 0;
    }
    child.bone = bone;
    child.attach_position = position;
    child.attach_rotation = rotation;
    child.forced_visible = forced_visible;
    if (!parent) return;
    child.parent = parent->id;
    // The parent places it from now on; the old speed would otherwise take effect again on
    // detaching.
    child.velocity = {};
    parent->children.push_back(child.id);
    carry_children(*parent);
}

void Objects::mark_removed(ServerObject& o) {
    // Removing twice is allowed: callbacks may remove an object that is already on its way out.
    if (o.removed) return;
    if (o.parent) attach(o, nullptr, "", {}, {}, false);
    // Children stay where they are.
    for (uint32_t cid : o.children)
        if (ServerObject* ch = get(cid)) ch->parent = 0;
    o.children.clear();
    // A snapshot left in storage would bring the entity back at the next start.
    drop_snapshot(o);
    index_remove(o);
    o.removed = true;
    // Looping sounds and particle spawners attached to it end with it.
    game_.effects().object_removed(o.id);
    pending_free_ = true;
    // Outside a callback the record is freed here, so a caller must not touch the object after
    // this call unless it holds a scope.
    if (depth_ == 0) free_removed();
}

void Objects::free_removed() {
    // Cleared first, so that a removal made by a destructor further down can set it again.
    pending_free_ = false;
    std::vector<std::unique_ptr<ServerObject>> dead;
    order_.erase(std::remove_if(order_.begin(), order_.end(),
                                [&](ServerObject* o) {
                                    if (!o->removed) return false;
                                    auto it = objects_.find(o->id);
                                    page_set(o->id, nullptr);
                                    // Only collected here. Destroying it in the middle of
                                    // remove_if would run entity code while order_ is half
                                    // rearranged.
                                    dead.push_back(std::move(it->second));
                                    objects_.erase(it);
                                    return true;
                                }),
                 order_.end());
    // Destructors of entities may touch handles; the records are out of every table by now.
    ++depth_;
    // With the depth raised, an object removed by one of these destructors is only marked and
    // waits for a later round, instead of starting this function again inside itself.
    dead.clear();
    --depth_;
}

void Objects::flush_removals() {
    if (depth_ == 0 && pending_free_) free_removed();
}

// --- adding ---------------------------------------------------------------------------------------

ObjectRef Objects::add_entity(Vec3 pos, const std::string& name_in, const std::string& staticdata) {
    std::string name = name_in;
    if (!name.empty() && name[0] == ':') name.erase(0, 1);
    auto it = kinds_.find(name);
    if (it == kinds_.end()) {
        game_.log().warning("", "add_entity: unknown entity \"" + name + "\"");
        return {};
    }
    if (!finite(pos)) {
        game_.log().warning("", "add_entity: \"" + name + "\" at a position that is not a number; not added");
        return {};
    }
    auto np = Map::node_pos(pos);
    // The area is not loaded for the entity's sake: the caller gets an empty handle, and this is
    // logged as information only.
    if (!np || !game_.map().is_block_loaded(Map::block_of(*np))) {
        game_.log().info("", "add_entity: \"" + name + "\" at " + to_string(pos) + ": area not loaded");
        return {};
    }
    const EntityKind& kind = it->second;  // stays valid if make() registers kinds
    std::unique_ptr<Entity> ent = kind.make();
    if (!ent) {
        game_.log().warning("", "add_entity: \"" + name + "\" could not be made");
        return {};
    }
    auto rec = std::make_unique<ServerObject>();
    rec->kind = name;
    rec->props = kind.initial_properties;
    rec->hp = rec->props.hp_max;
    rec->pos = pos;
    // Kept as the fallback for saving, should get_staticdata fail before it has succeeded once.
    rec->last_staticdata = staticdata;
    rec->entity = std::move(ent);
    rec->entity->name_ = name;
    ServerObject& o = insert(std::move(rec));
    ObjectRef ref(this, o.id);
    // Set before on_activate runs, so that the entity can already use its own handle there.
    o.entity->object = ref;
    {
        // If on_activate removes the object, the record may be freed once this scope closes; after
        // it only the handle is used, which then finds nothing. A failing on_activate leaves the
        // object in the world.
        CallbackScope scope(*this);
        guarded(game_.log(), name, "on_activate", [&] { o.entity->on_activate(staticdata, 0); });
    }
    return ref;
}

ObjectRef Objects::add_item(Vec3 pos, const ItemStack& item) {
    if (item.empty()) return {};
    if (!kinds_.count("__builtin:item")) {
        game_.log().warning("", "add_item: the dropped-item entity \"__builtin:item\" is not registered");
        return {};
    }
    // The stack travels as the entity's static data, in text form.
    return add_entity(pos, "__builtin:item", item.to_string());
}

// The record has no entity, so stepping calls no on_step for it and storing passes it over. A
// position that is not a number becomes the origin. The player is only pointed to and stays owned
// elsewhere.
ObjectRef Objects::add_player_object(Player* player, Vec3 pos, const ObjectProperties& props) {
    auto rec = std::make_unique<ServerObject>();
    rec->player = player;
    rec->props = props;
    rec->hp = props.hp_max;
    rec->pos = finite(pos) ? pos : Vec3{};
    ServerObject& o = insert(std::move(rec));
    return ObjectRef(this, o.id);
}

void Objects::remove_player_object(uint32_t id) {
    auto it = objects_.find(id);
    if (it == objects_.end() || it->second->removed) return;
    // The record can outlast this call while a callback is running, so it must stop pointing at
    // the player now.
    it->second->player = nullptr;
    mark_removed(*it->second);
}

// --- queries --------------------------------------------------------------------------------------

template <class Fn>
void Objects::each_inside_radius(Vec3 pos, double radius, Fn&& fn) const {
    // Written as a negation so that a NaN radius is refused too. The grid is walked while fn runs,
    // so fn must not add, move or remove objects.
    if (!finite(pos) || !(radius >= 0)) return;
    double r2 = radius * radius;
    IVec3 lo = cell_of(pos - Vec3{radius, radius, radius});
    IVec3 hi = cell_of(pos + Vec3{radius, radius, radius});
    // Counted in floating point, as a huge radius spans about two million cells on each axis and
    // the product would overflow 32 bits.
    double cells = (double(hi.x) - lo.x + 1) * (double(hi.y) - lo.y + 1) * (double(hi.z) - lo.z + 1);
    auto consider = [&](const ServerObject* o) {
        Vec3 d = o->pos - pos;
        // The cells only narrow the choice; the exact distance decides, and an object right on the
        // radius counts.
        if (!o->removed && dot(d, d) <= r2) fn(o);
    };
    // Takes the shorter walk. Radius 20 around the origin spans cells -2 to 1, 64 in all; with 50
    // occupied cells it is cheaper to go through those.
    if (cells > double(grid_.size())) {
        for (const auto& [c, v] : grid_)
            if (c.x >= lo.x && c.x <= hi.x && c.y >= lo.y && c.y <= hi.y && c.z >= lo.z && c.z <= hi.z)
                for (const ServerObject* o : v) consider(o);
    } else {
        for (int32_t z = lo.z; z <= hi.z; ++z)
            for (int32_t y = lo.y; y <= hi.y; ++y)
                for (int32_t x = lo.x; x <= hi.x; ++x) {
                    auto it = grid_.find(IVec3{x, y, z});
                    if (it == grid_.end()) continue;
                    for (const ServerObject* o : it->second) consider(o);
                }
    }
}

namespace {

// Into ascending order. A cell keeps its objects mostly in id order, so the ids of a few cells
// come as a few ascending runs: merging them into the sorted start costs less than sorting.
void sort_ids(std::vector<uint32_t>& ids, std::vector<uint32_t>& tmp) {
    // Each drop starts a new run: 3 7 9 2 5 has one drop, so two runs. An empty list counts as one
    // run and returns just below, before the code that needs an element.
    size_t runs = 1;
    for (size_t i = 1; i < ids.size(); ++i) runs += ids[i] < ids[i - 1];
    if (runs == 1) return;
    // Each merge goes over the sorted start again, so with many runs a plain sort is the better
    // choice.
    if (runs > 8) {
        std::sort(ids.begin(), ids.end());
        return;
    }
    size_t sorted = 1;
    while (sorted < ids.size() && ids[sorted - 1] <= ids[sorted]) ++sorted;
    while (sorted < ids.size()) {
        size_t end = sorted + 1;
        while (end < ids.size() && ids[end - 1] <= ids[end]) ++end;
        tmp.resize(end);
        // merge must not write over its input, hence the second buffer and the copy back. For 3 7
        // 9 2 5 the start has length 3 and end is 5, giving 2 3 5 7 9.
        std::merge(ids.begin(), ids.begin() + long(sorted), ids.begin() + long(sorted), ids.begin() + long(end),
                   tmp.begin());
        std::copy(tmp.begin(), tmp.end(), ids.begin());
        sorted = end;
    }
}

}  // namespace

// The result is in id order, which is the order of creation, and does not depend on how the grid
// happens to be laid out. Handles are returned, so the caller may remove objects while going
// through them.
std::vector<ObjectRef> Objects::get_objects_inside_radius(Vec3 pos, double radius) const {
    // The id lists are kept from call to call; nothing called from here lists objects.
    std::vector<uint32_t>& ids = found_ids_;
    ids.clear();
    each_inside_radius(pos, radius, [&](const ServerObject* o) { ids.push_back(o->id); });
    sort_ids(ids, merge_ids_);
    std::vector<ObjectRef> out;
    out.reserve(ids.size());
    for (uint32_t id : ids) out.emplace_back(const_cast<Objects*>(this), id);
    return out;
}

size_t Objects::count_objects_inside_radius(Vec3 pos, double radius) const {
    size_t n = 0;
    each_inside_radius(pos, radius, [&](const ServerObject*) { ++n; });
    return n;
}

// The corners may come in any order. This looks at all objects rather than at the grid, and the
// result follows the order of creation.
std::vector<ObjectRef> Objects::get_objects_in_area(Vec3 a, Vec3 b) const {
    std::vector<ObjectRef> out;
    if (!finite(a) || !finite(b)) return out;
    Vec3 lo = box_min(a, b), hi = box_max(a, b);
    for (ServerObject* o : order_)
        if (!o->removed && in_box(o->pos, lo, hi)) out.emplace_back(const_cast<Objects*>(this), o->id);
    return out;
}

ObjectRef Objects::find(uint32_t id) const {
    return get(id) ? ObjectRef(const_cast<Objects*>(this), id) : ObjectRef();
}

std::vector<ObjectRef> Objects::all() const {
    std::vector<ObjectRef> out;
    for (ServerObject* o : order_)
        if (!o->removed) out.emplace_back(const_cast<Objects*>(this), o->id);
    return out;
}

std::vector<ObjectRef> Objects::entities() const {
    std::vector<ObjectRef> out;
    for (ServerObject* o : order_)
        if (!o->removed && !o->player) out.emplace_back(const_cast<Objects*>(this), o->id);
    return out;
}

// Removed records stay in order_ until they are freed, so its size alone would count too many.
size_t Objects::count() const {
    size_t n = 0;
    for (ServerObject* o : order_) n += !o->removed;
    return n;
}

std::map<std::string, int> Objects::count_by_kind() const {
    std::map<std::string, int> out;
    for (ServerObject* o : order_)
        if (!o->removed && !o->player) ++out[o->kind];
    return out;
}

// --- punches and health --------------------------------------------------------------------------

int Objects::punch_damage(const ToolCapabilities& caps, const Groups& armor, double t) {
    if (group_rating(armor, "immortal") > 0) return 0;
    double fpi = caps.full_punch_interval;
    double scale = 1;
    // A punch before the interval is over counts in part: 5 damage after 0.5 of an interval of 1
    // gives 2.5, rounded to 3. Without a positive interval, or with a time that is not a number,
    // the punch counts in full.
    if (fpi > 0 && !std::isnan(t)) scale = t < 0 ? 0 : std::min(1.0, t / fpi);
    double sum = 0;
    // The armour rating is a percentage: 5 damage against a rating of 80 adds 4.
    for (const auto& [group, value] : caps.damage_groups)
        sum += double(value) * group_rating(armor, group) / 100.0;
    double d = std::floor(sum * scale + 0.5);
    return int(std::clamp(d, -1e9, 1e9));
}

// Has to be asked before punch(), which sets the time anew. Without a puncher, or before its first
// punch, the answer is so large that usual intervals count as over.
double Objects::time_from_last_punch(ObjectRef puncher) const {
    ServerObject* p = puncher.record();
    if (!p || p->last_punch_time < -1e299) return 1e9;
    return game_.game_time() - p->last_punch_time;
}

int Objects::punch(ServerObject& target, ObjectRef puncher, double t, const ToolCapabilities& caps,
                   std::optional<Vec3> dir) {
    if (target.removed) return 0;
    // on_punch may punch back, and that may come round to the same target again; the limit ends
    // such a chain before the stack runs out.
    if (target.punch_depth >= kMaxPunchDepth) {
        game_.log().warning(
            "", "punch: punches nested more than " + std::to_string(kMaxPunchDepth) + " deep are refused");
        return 0;
    }
    ServerObject* p = puncher.record();
    if (!dir && p) dir = normalize(target.pos - p->pos);
    // Noted before the callbacks, so a further punch by the same object from inside them is
    // measured from this one.
    if (p) p->last_punch_time = game_.game_time();
    int damage = punch_damage(caps, target.armor_groups, t);

    CallbackScope scope(*this);  // keeps `target` alive whatever the callbacks remove
    ++target.punch_depth;
    if (target.player) {
        game_.players().punched(*target.player, puncher, t, caps, dir, damage);
    } else if (target.entity) {
        bool handled = target.entity->on_punch(puncher, t, caps, dir, damage);
        // True from on_punch means that the entity dealt with the damage itself. Damage below zero
        // does not heal here.
        if (!handled && damage > 0 && !target.removed) target.hp = std::max(0, target.hp - damage);
        // Also tested after a handled punch, so an entity that lowers its own health to 0 in
        // on_punch dies as well.
        if (!target.removed && target.hp <= 0) {
            target.entity->on_death(puncher);
            // Tested again because on_death may have removed the entity or given it health, and in
            // the latter case it lives on.
            if (!target.removed && target.hp <= 0) mark_removed(target);
        }
    }
    --target.punch_depth;
    return damage;
}

void Objects::set_hp(ServerObject& o, int hp) {
    if (o.player) {
        if (o.player->is_dead()) return;  // only a respawn brings it back
        int old = o.hp;
        o.hp = std::clamp(hp, 0, std::max(o.props.hp_max, 1));
        // Only the step from above 0 down to 0 is a death, so setting 0 twice does not report two.
        // The upper limit is at least 1, as a maximum of 0 would let no player live.
        if (o.hp == 0 && old > 0) game_.players().die(*o.player, HpChangeReason{});
        return;
    }
    // Health of 0 does not remove an entity here; the test for that is in punch(). The range is
    // the one load_store accepts.
    o.hp = std::clamp(hp, 0, 65535);
}

// --- stepping ---------------------------------------------------------------------------------

double Objects::player_gravity() const {
    Settings& s = game_.settings();
    // The setting is read again only when the settings have changed, so a bad value is logged once
    // for each change and not at each step.
    if (s.revision() != gravity_revision_) {
        gravity_revision_ = s.revision();
        gravity_ = 9.81;
        if (s.exists("movement_gravity")) {
            auto v = s.get_number("movement_gravity");
            if (v && std::isfinite(*v))
                gravity_ = *v;
            else
                game_.log().warning("", "Setting \"movement_gravity\" is not a number; 9.81 used");
        }
    }
    return gravity_;
}

void Objects::step(double dtime) {
    // Keeps removed objects in order_ until the loop is over. Without it a removal in on_step
    // would shift the list, and the index would skip an object.
    CallbackScope scope(*this);
    if (boxes_) boxes_->reset();
    size_t n = order_.size();  // objects added meanwhile step from the next step on
    for (size_t i = 0; i < n; ++i) {
        // Fetched by index each time, since an object added by a callback can make the list move
        // in memory.
        ServerObject* o = order_[i];
        if (!o->removed) step_object(*o, dtime);
    }
    game_.players().step(dtime);
}

void Objects::step_object(ServerObject& o, double dtime) {
    MoveResult mr;
    // An attached object is placed by its parent, so its own speed and acceleration have no
    // effect.
    if (!o.parent && dtime > 0) {
        if (o.props.physical || o.player) {
            mr = move(o, dtime);
        } else {
            Vec3 v0 = o.velocity;
            o.velocity += o.acceleration * dtime;
            // Uses the speed from before the step plus half the gain: from rest with acceleration
            // -10 and a step of 0.1, the speed becomes -1 and the way is -0.05. The result thus
            // depends little on the length of a step.
            set_position(o, o.pos + (v0 + o.acceleration * (dtime / 2)) * dtime);
        }
        if (o.props.automatic_face_movement_dir && o.entity) {
            Vec3 v = o.velocity;
            // Below a thousandth of a unit per second sideways the direction means nothing, so the
            // last yaw stays.
            if (v.x * v.x + v.z * v.z > 1e-6)
                o.rotation.y =
                    dir_to_yaw(v) + o.props.automatic_face_movement_dir_offset * std::numbers::pi / 180.0;
        }
    }
    // Runs for attached objects and for a step of no length too; they get an empty MoveResult.
    if (o.entity && !o.removed) {
        CallbackScope scope(*this);
        guarded(game_.log(), o.kind, "on_step", [&] { o.entity->on_step(dtime, mr); });
    }
}

// --- the active area ------------------------------------------------------------------------------

int Objects::active_block_range() const {
    // Read again only after a settings change. The cap of 16 matters because the area grows with
    // the cube: range 3 is 343 blocks for a player, range 16 is 35937. Fractions are cut off, so
    // 2.7 counts as 2.
    Settings& s = game_.settings();
    if (s.revision() != range_revision_) {
        range_revision_ = s.revision();
        range_ = 3;
        if (s.exists("active_block_range")) {
            auto v = s.get_number("active_block_range");  // logs a text that is not a number
            if (v && std::isfinite(*v) && *v >= 0)
                range_ = int(std::min(*v, 16.0));
            else if (v)
                game_.log().warning("", "Setting \"active_block_range\" must be 0 or more; 3 used");
        }
    }
    return range_;
}

std::vector<Objects::Centre> Objects::centres() const {
    std::vector<Centre> out;
    int r = active_block_range();
    for (Player* p : game_.players().players()) {
        ServerObject* o = p->object().record();
        // A player without a live record keeps no area active.
        if (o) out.push_back({block_at(o->pos), r});
    }
    return out;
}

std::vector<IVec3> Objects::active_blocks() const {
    std::vector<IVec3> out;
    const auto cs = centres();
    for (const Centre& c : cs)
        for (int x = -c.range; x <= c.range; ++x)
            for (int y = -c.range; y <= c.range; ++y)
                for (int z = -c.range; z <= c.range; ++z) out.push_back(c.block + IVec3{x, y, z});
    // One player's area comes out sorted already.
    if (cs.size() > 1) {
        // Areas of players near each other overlap, and unique drops only equal neighbours, so the
        // sort has to come first.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }
    return out;
}

bool Objects::is_block_active(IVec3 b) const {
    for (const Centre& c : centres())
        if (within(b, c.block, c.range)) return true;
    return false;
}

void Objects::keep_map_loaded(const std::vector<Centre>& cs, bool spread) {
    std::vector<std::pair<IVec3, int>> now;
    for (const Centre& c : cs) now.emplace_back(c.block, c.range);
    // Once the area is complete and no player has come into another block, the calls end here
    // without asking the map. A change of range counts as a change too.
    if (now != emerged_centres_) {
        emerged_centres_ = now;
        emerge_left_ = true;
    }
    if (!emerge_left_) return;
    Map& map = game_.map();
    auto nodes_lo = [](IVec3 b) { return to_vec(b) * double(Map::kBlockSize); };
    // The last node of the block and not the first of the next, since the upper corner belongs to
    // the area.
    auto nodes_hi = [](IVec3 b) { return to_vec(b + IVec3{1, 1, 1}) * double(Map::kBlockSize) - Vec3{1, 1, 1}; };
    // Top down: a block made under one not made yet is lit as if open to the sky, and lit again
    // when the one above comes.
    auto emerge_top_down = [&](IVec3 lo, IVec3 hi) {
        for (int y = hi.y; y >= lo.y; --y) map.emerge_area(nodes_lo({lo.x, y, lo.z}), nodes_hi({hi.x, y, hi.z}));
    };
    // Shared by all players in one call. Without spread there is no limit, and the whole area is
    // loaded before the call returns.
    int budget = spread ? kChunksPerStep : std::numeric_limits<int>::max();
    bool left = false;
    for (const Centre& c : cs) {
        // What the player stands in and on, at once.
        emerge_top_down(c.block - IVec3{1, 1, 1}, c.block + IVec3{1, 1, 1});
        // The rest a chunk at a time: the chunks' parts of the area, top down, nearest first.
        const IVec3 r{c.range, c.range, c.range}, lo = c.block - r, hi = c.block + r;
        const IVec3 first = Map::chunk_of(lo), last = Map::chunk_of(hi);
        std::vector<IVec3> chunks;
        for (int z = first.z; z <= last.z; z += Map::kChunkBlocks)
            for (int y = first.y; y <= last.y; y += Map::kChunkBlocks)
                for (int x = first.x; x <= last.x; x += Map::kChunkBlocks) chunks.push_back({x, y, z});
        auto distance = [&](IVec3 ch) {
            const IVec3 d = ch + IVec3{2, 2, 2} - c.block;
            // Height is left out because the sort has already put higher chunks first; this only
            // orders chunks of one layer.
            return int64_t(d.x) * d.x + int64_t(d.z) * d.z;
        };
        std::stable_sort(chunks.begin(), chunks.end(),
                         [&](IVec3 a, IVec3 b) { return a.y != b.y ? a.y > b.y : distance(a) < distance(b); });
        for (IVec3 ch : chunks) {
            const IVec3 end = ch + IVec3{Map::kChunkBlocks - 1, Map::kChunkBlocks - 1, Map::kChunkBlocks - 1};
            // Only the part of the chunk that lies in the active area is asked for.
            const IVec3 a{std::max(lo.x, ch.x), std::max(lo.y, ch.y), std::max(lo.z, ch.z)};
            const IVec3 b{std::min(hi.x, end.x), std::min(hi.y, end.y), std::min(hi.z, end.z)};
            if (map.is_area_loaded(nodes_lo(a), nodes_hi(b))) continue;
            // Comes after the test for loaded chunks, so those cost nothing and left is set only
            // when something is missing. The break ends this player's turn; the next one still
            // gets the blocks right around it.
            if (budget == 0) {
                left = true;
                break;
            }
            emerge_top_down(a, b);
            --budget;
        }
    }
    emerge_left_ = left;
}

void Objects::update_active_area(bool spread) {
    auto cs = centres();
    // With no players nothing is stored and nothing comes back.
    if (cs.empty()) return;
    // The map comes first, as take_stored passes over blocks that are not loaded.
    keep_map_loaded(cs, spread);
    auto active = [&](IVec3 b) {
        for (const Centre& c : cs)
            if (within(b, c.block, c.range)) return true;
        return false;
    };
    {
        CallbackScope scope(*this);
        size_t n = order_.size();
        for (size_t i = 0; i < n; ++i) {
            ServerObject* o = order_[i];
            // Judged by the same centres as the return below, so an entity stored here is not
            // brought back in the same call.
            if (o->removed || o->player || active(block_at(o->pos))) continue;
            store_entity(*o);
        }
        auto back = take_stored([&](IVec3 b, const StoredObject&) { return active(b); });
        for (const StoredObject& s : back) activate(s);
    }
    // After both passes, so that a block with many changes is written once.
    write_dirty();
}

size_t Objects::unload_area(Vec3 a, Vec3 b) {
    if (!finite(a) || !finite(b)) return 0;
    Vec3 lo = box_min(a, b), hi = box_max(a, b);
    size_t n = 0;
    {
        CallbackScope scope(*this);
        size_t count = order_.size();
        for (size_t i = 0; i < count; ++i) {
            ServerObject* o = order_[i];
            if (o->removed || o->player || !in_box(o->pos, lo, hi)) continue;
            // Adds 1 for an entity that was stored. One whose static_save is off is removed as
            // well but not counted.
            n += store_entity(*o);
        }
    }
    write_dirty();
    return n;
}

size_t Objects::reload_area(Vec3 a, Vec3 b) {
    if (!finite(a) || !finite(b)) return 0;
    Vec3 lo = box_min(a, b), hi = box_max(a, b);
    // Goes by the exact position, so other entities of the same block stay stored.
    auto back = take_stored([&](IVec3, const StoredObject& s) { return in_box(s.pos, lo, hi); });
    size_t made = 0;
    {
        CallbackScope scope(*this);
        for (const StoredObject& s : back) made += activate(s);
    }
    write_dirty();
    return made;
}

// Moves out the stored entities that pick accepts, as long as their block is loaded and their kind
// is registered. They are then no longer in stored_, so the caller has to activate them, and
// follow with write_dirty for the blocks changed here.
std::vector<Objects::StoredObject> Objects::take_stored(
    const std::function<bool(IVec3, const StoredObject&)>& pick) {
    std::vector<StoredObject> out;
    for (auto it = stored_.begin(); it != stored_.end();) {
        IVec3 b = it->first;
        auto& list = it->second;
        if (!game_.map().is_block_loaded(b)) {
            ++it;
            continue;
        }
        // True means that the entry stays, so those to be handed out gather at the back, with the
        // order kept in both parts.
        auto moved = std::stable_partition(list.begin(), list.end(), [&](const StoredObject& s) {
            if (!pick(b, s)) return true;
            if (kinds_.count(s.name)) return false;
            // Left stored: its package may come back.
            if (warned_kinds_.insert(s.name).second)
                game_.log().warning("", "Stored entity \"" + s.name + "\" is not registered; left stored");
            return true;
        });
        if (moved != list.end()) {
            dirty_blocks_.insert(b);
            for (auto j = moved; j != list.end(); ++j) out.push_back(std::move(*j));
            list.erase(moved, list.end());
        }
        it = list.empty() ? stored_.erase(it) : std::next(it);
    }
    stored_count_ -= out.size();
    return out;
}

size_t Objects::stored_count() const {
    return stored_count_;
}

double Objects::world_time() const {
    return game_.game_time();
}

// Files the entity under its block and takes it out of the world. Writing is left to the caller's
// write_dirty, so that many entities of one block cost one write.
bool Objects::store_entity(ServerObject& o) {
    if (o.removed || !o.entity) return false;
    if (!o.props.static_save) {
        // Not meant to be kept: it goes for good, and false tells the caller that nothing was
        // stored.
        mark_removed(o);
        return false;
    }
    std::string data;
    {
        CallbackScope scope(*this);
        // A failed save stores what the entity was activated with rather than losing it.
        if (guarded(game_.log(), o.kind, "get_staticdata", [&] { data = o.entity->get_staticdata(); }))
            o.last_staticdata = data;
        else
            data = o.last_staticdata;
    }
    if (o.removed) return false;  // it removed itself while being saved
    // Properties and attachment are not part of it: activate takes the properties from the kind's
    // definition, and the entity comes back detached. The time lets it learn how long it was away.
    StoredObject s{o.kind, o.pos, o.velocity, o.rotation, o.hp, std::move(data), world_time()};
    IVec3 b = block_at(o.pos);
    stored_[b].push_back(std::move(s));
    ++stored_count_;
    dirty_blocks_.insert(b);
    // Last, because outside a callback the record is freed here.
    mark_removed(o);
    return true;
}

// Differs from add_entity in that health, speed and rotation come from the stored entry and
// on_activate is told the time away. True means that the entity was made, even if on_activate
// failed.
bool Objects::activate(const StoredObject& s) {
    auto it = kinds_.find(s.name);
    if (it == kinds_.end()) return false;  // take_stored keeps those
    const EntityKind& kind = it->second;
    std::unique_ptr<Entity> ent = kind.make();
    if (!ent) {
        game_.log().warning("", "Stored entity \"" + s.name + "\" could not be made; dropped");
        return false;
    }
    auto rec = std::make_unique<ServerObject>();
    rec->kind = s.name;
    rec->props = kind.initial_properties;
    rec->last_staticdata = s.staticdata;
    rec->hp = s.hp;
    rec->pos = s.pos;
    rec->velocity = s.velocity;
    rec->rotation = s.rotation;
    rec->entity = std::move(ent);
    rec->entity->name_ = s.name;
    ServerObject& o = insert(std::move(rec));
    ObjectRef ref(this, o.id);
    o.entity->object = ref;
    // Stored at 100 and brought back at 160 gives 60. A clock behind the stored time gives 0,
    // never a negative time.
    double away = std::max(0.0, world_time() - s.time);
    CallbackScope scope(*this);
    guarded(game_.log(), s.name, "on_activate", [&] { o.entity->on_activate(s.staticdata, away); });
    return true;
}

// --- storage --------------------------------------------------------------------------------------

void Objects::write_dirty() {
    if (dirty_blocks_.empty()) return;
    TimedPart timed(game_, StepTiming::saving);
    Storage& st = game_.storage();
    for (IVec3 b : dirty_blocks_) {
        auto it = stored_.find(b);
        // The old record has to go too, or the entities that left the block would be there again
        // after a restart.
        if (it == stored_.end() || it->second.empty()) {
            st.erase(kStoreNs, block_key(b));
            continue;
        }
        auto list = Table::make();
        for (const StoredObject& s : it->second) {
            auto t = Table::make();
            // The field names have to match those in load_store and save_all, as all three share
            // one form of entry.
            t->set("name", s.name);
            t->set("pos", s.pos);
            t->set("vel", s.velocity);
            t->set("rot", s.rotation);
            t->set("hp", s.hp);
            t->set("data", s.staticdata);
            t->set("time", s.time);
            list->push(t);
        }
        st.put(kStoreNs, block_key(b), serialize(Value(list)));
    }
    dirty_blocks_.clear();
}

void Objects::drop_snapshot(ServerObject& o) {
    // An empty key means that no snapshot of this object is in storage.
    if (o.snapshot_key.empty()) return;
    game_.storage().erase(kSnapshotNs, o.snapshot_key);
    o.snapshot_key.clear();
}

void Objects::save_time() {
    // The clock is the game's, kept with the world by Game (which reads an old world's record
    // here once); the record goes so that it never overrides a later game time.
    game_.storage().erase(kMetaNs, "time");
}

void Objects::load_store() {
    Storage& st = game_.storage();
    std::set<IVec3> touched;
    // False means that the blob as a whole is not a list. A single bad entry is skipped and the
    // others are still taken, so the result stays true.
    auto read_entries = [&](const std::string& ns, const std::string& key, const std::string& blob) -> bool {
        std::string err;
        auto v = deserialize(blob, &err);
        const Table* list = v ? v->table() : nullptr;
        if (!list) return false;
        bool kept = false;
        for (const auto& [k, e] : *list) {
            const Table* t = e.table();
            std::optional<Vec3> pos = t ? t->get("pos").as_vec() : std::nullopt;
            Value name = t ? t->get("name") : Value();
            if (!t || !pos || !name.is_string() || !finite(*pos)) {
                // The record is written again without it: the whole of it is kept first.
                if (!kept) {
                    kept = true;
                    const std::string aside = st.keep_aside(kDamagedNs, ns + ":" + key, blob);
                    game_.log().warning("", "Stored entity in " + ns + " \"" + key +
                                                "\" is damaged; skipped, the whole record kept in \"" + kDamagedNs +
                                                "\" as \"" + aside + "\"");
                }
                continue;
            }
            StoredObject s;
            s.name = *name.string();
            s.pos = *pos;
            s.velocity = t->get("vel").as_vec().value_or(Vec3{});
            s.rotation = t->get("rot").as_vec().value_or(Vec3{});
            if (!finite(s.velocity)) s.velocity = {};
            if (!finite(s.rotation)) s.rotation = {};
            // An entry without health gets 1, so that it does not come back dead.
            s.hp = std::clamp(t->get("hp").as_int(1), 0, 65535);
            s.staticdata = t->get("data").as_string();
            double time = t->get("time").as_number(0);
            s.time = std::isfinite(time) ? time : 0;
            // Filed by its position and not by the key, since a snapshot's key is only a number.
            IVec3 b = block_at(s.pos);
            stored_[b].push_back(std::move(s));
            ++stored_count_;
            touched.insert(b);
        }
        return true;
    };
    auto set_aside = [&](const std::string& ns, const std::string& key, const std::string& blob) {
        const std::string aside = st.keep_aside(kDamagedNs, ns + ":" + key, blob);
        game_.log().error("", "Stored entities in " + ns + " \"" + key + "\" cannot be read; kept aside in \"" +
                                  kDamagedNs + "\" as \"" + aside + "\"");
        // Erased only once a copy has been kept; otherwise the unreadable record stays where it
        // is.
        if (!aside.empty()) st.erase(ns, key);
    };
    for (const std::string& key : st.keys(kStoreNs)) {
        auto blob = st.get(kStoreNs, key);
        if (!blob) continue;
        auto b = parse_block_key(key);
        // With a bad key the contents are not read at all, so nothing from a record that is set
        // aside gets filed.
        if (!b || !read_entries(kStoreNs, key, *blob)) set_aside(kStoreNs, key, *blob);
    }
    // The entities read so far already have their block records; only those from snapshots need
    // writing.
    touched.clear();
    // Entities that were loaded at the last save: the world stopped without unloading them.
    for (const std::string& key : st.keys(kSnapshotNs)) {
        auto blob = st.get(kSnapshotNs, key);
        if (!blob) continue;
        if (!read_entries(kSnapshotNs, key, *blob)) {
            set_aside(kSnapshotNs, key, *blob);
            continue;
        }
        // Filed with the unloaded ones before its own record goes.
        for (IVec3 b : touched) dirty_blocks_.insert(b);
        touched.clear();
        // Written for each snapshot before it is erased: a stop in between leaves the entity in
        // both places rather than in neither.
        write_dirty();
        st.erase(kSnapshotNs, key);
    }
}

// Writes a snapshot of each loaded entity and leaves it in the world, so that a server that stops
// without unloading can still bring it back.
void Objects::save_all() {
    Storage& st = game_.storage();
    {
        CallbackScope scope(*this);
        size_t n = order_.size();
        for (size_t i = 0; i < n; ++i) {
            ServerObject& o = *order_[i];
            if (o.removed || !o.entity) continue;
            if (!o.props.static_save) {
                // static_save may have been switched off since an earlier save, whose snapshot
                // would otherwise return at the next start.
                drop_snapshot(o);
                continue;
            }
            std::string data;
            {
                CallbackScope inner(*this);
                if (guarded(game_.log(), o.kind, "get_staticdata",
                            [&] { data = o.entity->get_staticdata(); }))
                    o.last_staticdata = data;
                else
                    data = o.last_staticdata;
            }
            // get_staticdata may have removed the entity; a snapshot written now would bring it
            // back.
            if (o.removed) continue;
            auto t = Table::make();
            t->set("name", o.kind);
            t->set("pos", o.pos);
            t->set("vel", o.velocity);
            t->set("rot", o.rotation);
            t->set("hp", o.hp);
            t->set("data", data);
            t->set("time", world_time());
            // A list with one entry, so that load_store reads snapshots and block records with the
            // same code.
            auto list = Table::make();
            list->push(t);
            // Keys of earlier runs were all filed away at start, so a counter cannot meet them.
            if (o.snapshot_key.empty()) o.snapshot_key = std::to_string(++snapshot_seq_);
            st.put(kSnapshotNs, o.snapshot_key, serialize(Value(list)));
        }
    }
    write_dirty();
    save_time();
}

// Unlike save_all, takes the entities out of the world: they are filed by block and their
// snapshots are dropped. Players' records stay.
void Objects::unload_all() {
    {
        CallbackScope scope(*this);
        size_t n = order_.size();
        for (size_t i = 0; i < n; ++i) {
            ServerObject& o = *order_[i];
            if (!o.removed && o.entity) store_entity(o);
        }
    }
    write_dirty();
    save_time();
}

}  // namespace engine
