#pragma once
// Registries of nodes, craft items and tools. Registering fills a default for every key a package
// leaves out; 0 and "" count as given (a tool left at the default stack_max of 99 gets 1). Names
// resolve through aliases. "air", "ignore" and "unknown" are built in with content ids 0, 1, 2:
// - "air": drawtype "airlike", not walkable, pointable or diggable, buildable_to, floodable,
//   sunlight_propagates, paramtype "light";
// - "ignore" (not loaded): as air but not buildable_to nor floodable, so nothing builds or flows
//   into unloaded space;
// - "unknown": a solid, walkable "normal" node in groups dig_immediate 2 (dug by hand at once)
//   and not_in_creative_inventory 1, dropping nothing.
// An unregistered name is observable (item()/node() give null) and the map treats such nodes with
// the "unknown" definition. A name that is empty or holds blanks is refused (logged through the
// warning sink), and the built-in names cannot be registered again.
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/item.hpp"
#include "engine/types.hpp"
#include "engine/value.hpp"

namespace engine {

using content_t = uint16_t;
constexpr content_t CONTENT_AIR = 0;
constexpr content_t CONTENT_IGNORE = 1;
constexpr content_t CONTENT_UNKNOWN = 2;

struct GroupCap {
    std::map<int, double> times;  // rating -> seconds
    int uses = 20;
    int maxlevel = 0;
    bool operator==(const GroupCap&) const = default;
};

struct ToolCapabilities {
    double full_punch_interval = 1.0;
    int max_drop_level = 0;
    std::map<std::string, GroupCap> groupcaps;
    std::map<std::string, int> damage_groups;
    int punch_attack_uses = 0;
    bool operator==(const ToolCapabilities&) const = default;
};

struct SimpleSound {
    std::string name;
    double gain = 1.0;
    double pitch = 1.0;
    bool operator==(const SimpleSound&) const = default;
};

struct NodeSounds {
    SimpleSound footstep, dig, dug, place, place_failed, fall;
};

struct ItemSounds {
    SimpleSound breaks, eat, punch_use;
};

// A node's drop: the text form ("name count", "" for nothing), or up to max_items entries each
// taken with a chance of 1 in rarity. No drop at all (std::nullopt) means the node itself.
struct DropItem {
    std::vector<std::string> items;
    int rarity = 1;
    std::vector<std::string> tools;  // only dropped when dug with one of these ("~" prefix: pattern)
    bool inherit_color = false;
};
struct Drop {
    bool is_text = true;
    std::string text;
    int max_items = 0;  // 0: no limit
    std::vector<DropItem> items;
};

struct NodeBox {
    std::string type = "regular";  // "regular", "fixed", "wallmounted", "leveled", "connected"
    std::vector<Box> fixed;
    std::vector<Box> wall_top, wall_bottom, wall_side;
    std::vector<Box> connect_top, connect_bottom, connect_front, connect_left, connect_back,
        connect_right;
};

enum class ItemType { None, Node, Craft, Tool };

struct ItemDef;
struct NodeDef;

// Item callbacks. A result replaces the wielded stack; nothing leaves it as it is. An empty
// on_place/on_drop/on_secondary_use means the engine's default for that action.
using ItemPlaceFn =
    std::function<std::optional<ItemStack>(ItemStack stack, Actor* placer, const PointedThing& pointed)>;
using ItemUseFn =
    std::function<std::optional<ItemStack>(ItemStack stack, Actor* user, const PointedThing& pointed)>;
using ItemDropFn = std::function<std::optional<ItemStack>(ItemStack stack, Actor* dropper, Vec3 pos)>;
struct DigParams {
    bool diggable = false;
    double time = 0;
    int wear = 0;
};
using ItemAfterUseFn = std::function<std::optional<ItemStack>(ItemStack stack, Actor* user, const Node& node,
                                                              const DigParams& digparams)>;

struct ItemDef {
    ItemType type = ItemType::None;
    std::string name;
    std::string description;
    std::string short_description;
    Groups groups;
    std::string inventory_image;
    std::string inventory_overlay;
    std::string wield_image;
    std::string wield_overlay;
    Vec3 wield_scale{1, 1, 1};
    std::string palette;
    std::string color;
    int stack_max = 99;  // tools: 1
    double range = 4.0;
    bool liquids_pointable = false;
    std::optional<ToolCapabilities> tool_capabilities;
    std::optional<std::string> node_placement_prediction;  // nullopt: the item's own name for nodes
    std::optional<std::string> node_dig_prediction;
    ItemSounds sound;
    int light_source = 0;  // for wielded light

    ItemPlaceFn on_place;
    ItemUseFn on_secondary_use;
    ItemDropFn on_drop;
    ItemUseFn on_use;
    ItemAfterUseFn after_use;

    // Fields packages add to definitions of others (read back by name).
    std::map<std::string, Value> fields;
    // Callbacks packages add to definitions (kept as std::function of the package's own type).
    std::map<std::string, std::any> extra_callbacks;

    virtual ~ItemDef() = default;
    bool is_node() const { return type == ItemType::Node; }
    bool is_tool() const { return type == ItemType::Tool; }
    int group(const std::string& g) const { return group_rating(groups, g); }
    Value field(const std::string& key) const {
        auto it = fields.find(key);
        return it == fields.end() ? Value() : it->second;
    }
    template <class F>
    const F* extra_callback(const std::string& key) const {
        auto it = extra_callbacks.find(key);
        return it == extra_callbacks.end() ? nullptr : std::any_cast<F>(&it->second);
    }
};

struct NodeDef : ItemDef {
    std::string drawtype = "normal";
    double visual_scale = 1.0;
    std::vector<std::string> tiles;
    std::vector<std::string> overlay_tiles;
    std::vector<std::string> special_tiles;
    std::string use_texture_alpha;
    std::string mesh;
    std::string paramtype = "none";   // "light"
    std::string paramtype2 = "none";  // "facedir", "wallmounted", "flowingliquid", "leveled", ...
    std::optional<int> place_param2;
    bool is_ground_content = true;
    bool sunlight_propagates = false;
    bool walkable = true;
    bool pointable = true;
    bool diggable = true;
    bool climbable = false;
    bool buildable_to = false;
    bool floodable = false;
    bool legacy_facedir_simple = false;
    bool legacy_wallmounted = false;
    int waving = 0;
    std::string liquidtype = "none";  // "source", "flowing"
    std::string liquid_alternative_flowing;
    std::string liquid_alternative_source;
    int liquid_viscosity = 0;
    bool liquid_renewable = true;
    int liquid_range = 8;
    int leveled = 0;
    int drowning = 0;
    int damage_per_second = 0;
    std::string post_effect_color;
    NodeBox node_box;
    std::optional<NodeBox> selection_box;  // nullopt: as node_box
    std::optional<NodeBox> collision_box;  // nullopt: as node_box
    NodeSounds sounds;
    std::optional<Drop> drop;

    std::function<void(Vec3 pos)> on_construct;
    std::function<void(Vec3 pos)> on_destruct;
    std::function<void(Vec3 pos, const Node& oldnode)> after_destruct;
    std::function<bool(Vec3 pos, const Node& oldnode, const Node& newnode)> on_flood;  // true: no flood
    std::function<void(Vec3 pos, const Node& oldnode, const std::map<std::string, std::string>& oldmeta,
                       std::vector<ItemStack>& drops)>
        preserve_metadata;
    // True: the placed item is not taken from the placer.
    std::function<bool(Vec3 pos, Actor* placer, ItemStack& itemstack, const PointedThing& pointed)>
        after_place_node;
    std::function<void(Vec3 pos, const Node& oldnode, const std::map<std::string, std::string>& oldmeta,
                       Actor* digger)>
        after_dig_node;
    std::function<bool(Vec3 pos, Actor* player)> can_dig;
    std::function<void(Vec3 pos, const Node& node, Actor* puncher, const PointedThing& pointed)> on_punch;
    std::function<std::optional<ItemStack>(Vec3 pos, const Node& node, Actor* clicker, ItemStack itemstack,
                                           const PointedThing* pointed)>
        on_rightclick;
    // Replaces the engine's dig of this node; true when it dug.
    std::function<bool(Vec3 pos, const Node& node, Actor* digger)> on_dig;
    // True: run again with the same timeout.
    std::function<bool(Vec3 pos, double elapsed)> on_timer;
    std::function<void(Vec3 pos, const std::string& formname, const FormFields& fields, Actor* sender)>
        on_receive_fields;
    // Inventory rules for the node's own inventory: the count allowed, 0 refuses, -1 means
    // unlimited (the taker gets the stack and the source keeps it). Empty: everything allowed.
    std::function<int(Vec3 pos, const std::string& from_list, int from_index, const std::string& to_list,
                      int to_index, int count, Actor* player)>
        allow_metadata_inventory_move;
    std::function<int(Vec3 pos, const std::string& listname, int index, const ItemStack& stack, Actor* player)>
        allow_metadata_inventory_put;
    std::function<int(Vec3 pos, const std::string& listname, int index, const ItemStack& stack, Actor* player)>
        allow_metadata_inventory_take;
    std::function<void(Vec3 pos, const std::string& from_list, int from_index, const std::string& to_list,
                       int to_index, int count, Actor* player)>
        on_metadata_inventory_move;
    std::function<void(Vec3 pos, const std::string& listname, int index, const ItemStack& stack, Actor* player)>
        on_metadata_inventory_put;
    std::function<void(Vec3 pos, const std::string& listname, int index, const ItemStack& stack, Actor* player)>
        on_metadata_inventory_take;
    // Called by explosions; returns the drops. Empty: the explosion's own handling.
    std::function<std::vector<ItemStack>(Vec3 pos, double intensity)> on_blast;
    // Screwdriver: true handled, false refused, nothing: the screwdriver's own rotation.
    std::function<std::optional<bool>(Vec3 pos, const Node& node, Actor* user, int mode, int new_param2)>
        on_rotate;
    // Keys: a key or skeleton key used on the node.
    std::function<void(Vec3 pos, Actor* player)> on_key_use;
    struct SkeletonKeyResult {
        std::string secret, description, owner;
    };
    std::function<std::optional<SkeletonKeyResult>(Vec3 pos, Actor* player, const std::string& newsecret)>
        on_skeleton_key_use;
};

class Registry {
public:
    Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // Registering a name again replaces the earlier definition. The name may start with ":" to
    // register under another package's prefix (the ":" is dropped). Returns the stored definition.
    NodeDef& register_node(NodeDef def);
    ItemDef& register_craftitem(ItemDef def);
    ItemDef& register_tool(ItemDef def);
    // Alias ignored when the name is registered itself (as the engine does); force replaces.
    void register_alias(const std::string& alias, const std::string& target);
    void register_alias_force(const std::string& alias, const std::string& target);
    // Edits a registered definition in place; false for unknown names.
    bool override_item(const std::string& name, const std::function<void(ItemDef&)>& edit);
    bool override_node(const std::string& name, const std::function<void(NodeDef&)>& edit);
    bool unregister_item(const std::string& name);

    std::string resolve(std::string_view name) const;  // through aliases; the name itself otherwise
    const ItemDef* item(std::string_view name) const;  // resolves aliases; null if unknown
    const NodeDef* node(std::string_view name) const;  // null unless a registered node
    // Never null: the "unknown" definition for names that are not registered nodes.
    const NodeDef& node_or_unknown(std::string_view name) const;
    bool is_registered(std::string_view name) const { return item(name) != nullptr; }
    bool is_alias(std::string_view name) const;
    int item_group(std::string_view name, const std::string& group) const;
    const std::map<std::string, std::string>& aliases() const { return aliases_; }

    // Every registered item (nodes, craft items, tools, "air", "ignore" and "unknown"), by name.
    std::vector<const ItemDef*> items() const;
    std::vector<const NodeDef*> nodes() const;

    // Content ids, for the map's storage; stable for the run. Names resolve through aliases. An
    // unknown name gets an id too, so stored unknown nodes keep their names; node_by_id then gives
    // the "unknown" definition. When all ids are taken, id_of gives CONTENT_UNKNOWN.
    content_t id_of(std::string_view name);
    std::optional<content_t> find_id(std::string_view name) const;
    const std::string& name_of(content_t id) const;  // "unknown" for an id never given
    const NodeDef& node_by_id(content_t id) const { return id < id_defs_.size() ? *id_defs_[id] : *unknown_; }
    // What node(name_of(id)) gives, without the name: null for an id of a name that is not a
    // registered node.
    const NodeDef* registered_node(content_t id) const {
        const NodeDef* d = &node_by_id(id);
        return d == unknown_.get() && id != CONTENT_UNKNOWN ? nullptr : d;
    }
    size_t content_count() const { return id_names_.size(); }
    // Changes whenever a definition or id changes (caches keyed by content id check it).
    uint64_t revision() const { return revision_; }

    // Where refusals are reported (the map points it at the game's log).
    void set_warning_sink(std::function<void(const std::string&)> sink) { warn_ = std::move(sink); }

private:
    ItemDef& store(std::shared_ptr<ItemDef> def);
    void refresh_id(const std::string& name);
    bool check_name(std::string& name, const char* what, bool may_be_hand = false);
    void warn(const std::string& text) const {
        if (warn_) warn_(text);
    }
    std::map<std::string, std::shared_ptr<ItemDef>, std::less<>> items_;
    std::map<std::string, std::string> aliases_;
    std::vector<std::string> id_names_;
    std::vector<const NodeDef*> id_defs_;
    std::unordered_map<std::string, content_t> ids_;
    std::shared_ptr<NodeDef> unknown_;
    std::shared_ptr<NodeDef> refused_;  // handed back for refused registrations, never stored
    std::function<void(const std::string&)> warn_;
    uint64_t revision_ = 0;
};

}  // namespace engine
