#pragma once
// Objects: players and scripted entities, their physics, punches and the active area.
//
// Ids grow from 1 in the order objects are added (an entity loaded again gets a new id).
// Everything that lists objects lists them in id order, removed ones excluded.
//
// Punch damage: the real sum over the tool's damage groups of value * armour rating / 100, times
// min(1, time_from_last_punch / full_punch_interval) (a full interval of 0 or less, or a time that
// is not a number, counts as 1; a negative time as 0), rounded to the nearest whole number with
// halves up (floor(x + 0.5)). An "immortal" armour rating above 0 makes it 0. The target's punch
// callback runs first with that damage; unless it answers true, the health drops by the damage
// (only a positive one). An entity left at 0 health or less dies: on_death, then removal unless
// on_death raised its health again. A player at 0 dies and is dead until it respawns; a dead
// player takes no punches (players.hpp). Punches may nest (a punch callback punching its own
// object) up to kMaxPunchDepth deep; deeper ones are refused (logged).
//
// Physics, for objects with `physical` set (players always): velocity += acceleration * dt, the
// position moving by the exact average (v + a*dt/2)*dt, per axis (y, then x, then z) against the
// collision boxes of walkable nodes (node box "regular": the full cube; "fixed", "leveled" and
// "connected": the fixed boxes; "wallmounted" and facedir nodes turned by param2). Nodes not
// loaded count as solid. A blocked axis has its velocity set to exactly 0, so a landed object has
// vertical speed 0. Touching the ground: a walkable top within 0.01 under the box. With a step
// height, an object on the ground walks up ledges that high. Objects do not collide with each
// other; speeds are capped at 1000 nodes per second on each axis. Non-physical entities just
// integrate. Attached objects are carried by their parent
// (position = parent position + offset / 10 turned by the parent's yaw) and not moved otherwise.
//
// The active area: blocks (16 nodes) within "active_block_range" blocks (default 3) of a
// player's block, on each axis. At each update, entities outside every player's area are saved
// (get_staticdata) with the time and removed; stored entities whose block is in a player's area
// come back (a new object, activated with their static data and the seconds they were away).
// With no players connected nothing is unloaded or loaded. An entity is stored with its kind,
// position, velocity, rotation, health and static data; with static_save off it is dropped
// instead. A kind that is no longer registered stays stored (logged) until it is again.
// Storage (the world's, or memory for in-memory games): namespace "objects" holds the unloaded
// entities, a record per block ("x,y,z"); "objects_active" the loaded ones as of the last save,
// each record dropped once its entity is unloaded or removed (so nothing comes back twice), and
// filed with the unloaded ones at the next start. The game time is the game's own: a record an
// older world left in "objects_meta" is dropped at save. A record that cannot be read is logged
// and moved to "objects_damaged", never overwritten; one with a damaged entity is copied there
// whole and its other entities are loaded.
// Activation, step and get_staticdata callbacks that throw are logged and the server goes on; a
// failed get_staticdata stores what the entity was last activated or saved with.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/entity.hpp"
#include "engine/object.hpp"
#include "engine/types.hpp"

namespace engine {

class Player;

// The engine's record of one object. Game code uses ObjectRef; only the engine touches this.
struct ServerObject {
    uint32_t id = 0;
    // Gone for every handle; freed once no callback is running.
    bool removed = false;
    // What most handle calls read comes first, together.
    std::unique_ptr<Entity> entity;
    Player* player = nullptr;
    Vec3 pos, velocity, acceleration;
    Vec3 rotation;  // pitch, yaw, roll
    int hp = 0;
    std::string kind;  // entity kind; "" for players
    ObjectProperties props;
    Groups armor_groups{{"fleshy", 100}};
    std::optional<Animation> animation;
    std::string texture_mod;
    // Attachment.
    uint32_t parent = 0;
    std::string bone;
    Vec3 attach_position, attach_rotation;
    bool forced_visible = false;
    std::vector<uint32_t> children;
    double last_punch_time = -1e300;  // game time of its last punch as a puncher
    int punch_depth = 0;
    // What it was activated with: stored instead when get_staticdata fails.
    std::string last_staticdata;
    // Spatial index.
    IVec3 cell;
    size_t cell_slot = 0;
    // Its record among the loaded entities written by the last save ("" none).
    std::string snapshot_key;

    bool is_player() const { return player != nullptr; }
};

class Objects {
public:
    static constexpr int kMaxPunchDepth = 32;

    explicit Objects(Game& game);
    ~Objects();
    Objects(const Objects&) = delete;
    Objects& operator=(const Objects&) = delete;

    // --- kinds. The name is "pkg:kind" or "__builtin:kind" (a leading ":" is dropped); anything
    // else, or a kind without `make`, is refused (logged). Registering a name again replaces it.
    bool register_entity(std::string name, EntityKind kind);
    const EntityKind* entity_kind(std::string_view name) const;
    // In registration order.
    const std::vector<std::string>& entity_names() const { return kind_order_; }

    // --- adding. The entity's on_activate runs inside the call. Invalid handle (logged) for an
    // unknown kind, a position that is not a number, or a block the map has not loaded. The
    // handle is returned even when the entity removed itself during activation (then invalid).
    ObjectRef add_entity(Vec3 pos, const std::string& name, const std::string& staticdata = "");
    // The dropped item: "__builtin:item" with the item text as static data (the game registers
    // that kind; without it: logged, invalid handle). An empty stack adds nothing.
    ObjectRef add_item(Vec3 pos, const ItemStack& item);

    // --- queries
    // Objects whose position is at most `radius` away, attached ones included, in id order.
    std::vector<ObjectRef> get_objects_inside_radius(Vec3 pos, double radius) const;
    // How many get_objects_inside_radius would list.
    size_t count_objects_inside_radius(Vec3 pos, double radius) const;
    // Objects whose position lies in the box (corners in any order), in id order.
    std::vector<ObjectRef> get_objects_in_area(Vec3 minp, Vec3 maxp) const;
    ObjectRef find(uint32_t id) const;
    std::vector<ObjectRef> all() const;
    std::vector<ObjectRef> entities() const;  // players left out
    size_t count() const;
    std::map<std::string, int> count_by_kind() const;  // entities only
    // Engine internal: the live record, null when removed or unknown. Every handle call asks.
    ServerObject* get(uint32_t id) const {
        const size_t page = id >> kPageBits;
        if (page >= pages_.size() || !pages_[page]) return nullptr;
        ServerObject* o = pages_[page]->slot[id & (kPageSize - 1)];
        return o && !o->removed ? o : nullptr;
    }

    // The damage a punch would deal (the formula above); no callbacks run.
    static int punch_damage(const ToolCapabilities& caps, const Groups& armor, double time_from_last_punch);
    // Seconds since this object last punched (a very large number when never); for callers that
    // have no time of their own.
    double time_from_last_punch(ObjectRef puncher) const;

    // --- physics (also used by tests): moves the object by dt against the nodes.
    MoveResult move(ServerObject& obj, double dtime);

    // --- the active area
    int active_block_range() const;
    // Blocks within a player's area (sorted); empty with no players.
    std::vector<IVec3> active_blocks() const;
    bool is_block_active(IVec3 blockpos) const;
    // Loads the area around each player, saves and removes the entities that left every area and
    // brings back the stored ones that are in one. The blocks within 1 of a player's block are
    // loaded at once; with `spread` (the server step) the rest of the area is loaded
    // kChunksPerStep chunks (its part of them) a step, those nearest the top first, so that a
    // player walking onto new ground does not stall the server while it is made.
    void update_active_area(bool spread = false);
    static constexpr int kChunksPerStep = 1;
    // Tests and tools: save and remove the entities whose position lies in the box; load again
    // the stored ones whose position lies in it. Return how many.
    size_t unload_area(Vec3 minp, Vec3 maxp);
    size_t reload_area(Vec3 minp, Vec3 maxp);
    // Entities stored and not loaded.
    size_t stored_count() const;
    // The world's time on the objects' clock: game time plus the time of earlier runs.
    double world_time() const;

    // --- game.cpp
    // Entity steps in id order: physics, then on_step; then the players' node damage and breath.
    void step(double dtime);
    void flush_removals();
    // Writes every entity (loaded ones too) to the storage; the loaded ones stay.
    void save_all();
    // Saves and removes every entity (players stay).
    void unload_all();

    // --- engine internal (Players)
    ObjectRef add_player_object(Player* player, Vec3 pos, const ObjectProperties& props);
    void remove_player_object(uint32_t id);
    // Moves an object and everything attached to it (keeps the spatial index right).
    void set_position(ServerObject& obj, Vec3 pos);
    void attach(ServerObject& child, ServerObject* parent, const std::string& bone, Vec3 position,
                Vec3 rotation, bool forced_visible);
    void mark_removed(ServerObject& obj);
    int punch(ServerObject& target, ObjectRef puncher, double time_from_last_punch,
              const ToolCapabilities& caps, std::optional<Vec3> dir);
    void set_hp(ServerObject& obj, int hp);
    Game& game() const { return game_; }

    // Guards a callback: removals wait until the outermost guard ends.
    class CallbackScope {
    public:
        explicit CallbackScope(Objects& o) : o_(o) { ++o_.depth_; }
        ~CallbackScope() {
            if (--o_.depth_ == 0 && o_.pending_free_) o_.free_removed();
        }
        CallbackScope(const CallbackScope&) = delete;
        CallbackScope& operator=(const CallbackScope&) = delete;

    private:
        Objects& o_;
    };

private:
    struct StoredObject {
        std::string name;
        Vec3 pos, velocity, rotation;
        int hp = 0;
        std::string staticdata;
        double time = 0;  // world time when stored
    };
    struct BoxCache;
    struct Centre {
        IVec3 block;
        int range;
    };

    template <class Fn>
    void each_inside_radius(Vec3 pos, double radius, Fn&& fn) const;
    ServerObject& insert(std::unique_ptr<ServerObject> obj);
    void free_removed();
    void index_add(ServerObject& obj);
    void index_remove(ServerObject& obj);
    void index_move(ServerObject& obj);
    void carry_children(ServerObject& obj);
    void drop_snapshot(ServerObject& obj);
    // Takes the static data and stores the entity, removing it; false when it was not stored.
    bool store_entity(ServerObject& obj);
    // False when no object could be made.
    bool activate(const StoredObject& s);
    // Takes out of the store the picked entries of loaded blocks whose kind is registered.
    std::vector<StoredObject> take_stored(const std::function<bool(IVec3, const StoredObject&)>& pick);
    void write_dirty();
    void load_store();
    void save_time();
    std::vector<Centre> centres() const;
    void keep_map_loaded(const std::vector<Centre>& centres, bool spread);
    void step_object(ServerObject& obj, double dtime);
    double player_gravity() const;

    // Records by id, in pages of consecutive ids; a page goes when its last record does.
    static constexpr uint32_t kPageBits = 10;
    static constexpr uint32_t kPageSize = 1u << kPageBits;
    struct Page {
        ServerObject* slot[kPageSize] = {};
        uint32_t live = 0;
    };
    void page_set(uint32_t id, ServerObject* o);

    Game& game_;
    std::vector<std::unique_ptr<Page>> pages_;
    std::unordered_map<std::string, EntityKind> kinds_;
    std::vector<std::string> kind_order_;
    std::unordered_map<uint32_t, std::unique_ptr<ServerObject>> objects_;
    std::vector<ServerObject*> order_;  // by id; removed ones dropped at free_removed
    uint32_t next_id_ = 1;
    int depth_ = 0;
    bool pending_free_ = false;
    std::unordered_map<IVec3, std::vector<ServerObject*>, IVec3Hash> grid_;
    // Stored entities by block; authoritative, mirrored to the storage.
    std::map<IVec3, std::vector<StoredObject>> stored_;
    size_t stored_count_ = 0;
    std::set<IVec3> dirty_blocks_;
    std::set<std::string> warned_kinds_;
    uint64_t snapshot_seq_ = 0;
    std::vector<std::pair<IVec3, int>> emerged_centres_;
    bool emerge_left_ = false;  // parts of the areas of emerged_centres_ still to load
    std::unique_ptr<BoxCache> boxes_;
    mutable uint64_t gravity_revision_ = ~uint64_t(0);
    mutable double gravity_ = 9.81;
    mutable uint64_t range_revision_ = ~uint64_t(0);
    mutable int range_ = 3;
    // Scratch lists of the radius query.
    mutable std::vector<uint32_t> found_ids_, merge_ids_;
};

}  // namespace engine
