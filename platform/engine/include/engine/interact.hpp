#pragma once
// Digging, placing, item use and eating: what happens when a player (or a stand-in such as a
// bot's proxy) digs, places, punches, right-clicks or uses an item. Dig-time maths: dig.hpp;
// orientations: facedir.hpp; protection: protection.hpp. A dead player (players.hpp) does none of
// it: dig, use_item, place_item and secondary_use do nothing for it (dig answers false).
//
// The full dig of a node by an actor (node_dig), in order:
//   1. the node must be diggable (definition flag) and can_dig must agree; else refused;
//   2. the position must not be protected against the digger's name; else a violation is
//      recorded and the dig refused;
//   3. the wielded item's capabilities (the hand's when it has none, or when they cannot dig
//      the node) must dig the node's groups; else refused;
//   4. the wielded tool: its after_use replaces it when defined; otherwise it takes the dig's
//      wear (not in creative) and, when that breaks it, its sound.breaks plays at the digger;
//      the hand never wears;
//   5. the drops (get_node_drops with the wielded item's name, then preserve_metadata) go
//      through handle_node_drops;
//   6. the node becomes "air"; after_dig_node(pos, oldnode, oldmeta, digger) runs; then the
//      global dig callbacks in registration order.
// Refusals leave the node and the tool as they were, with an action-log line.
//
// Attached nodes (group "attached_node"): rating 1 hangs on the side its wallmounted param2
// names (paramtype2 "wallmounted"/"colorwallmounted") or else on the node below; 2 on the side
// facedir_to_dir(param2) names (paramtype2 "facedir"/"colorfacedir") or else below; 3 always
// on the node below; 4 always on the node above. A node is supported unless the node it hangs
// on is a registered node that is not walkable ("ignore" and unknown names support it). When a
// node changes into one that is not walkable, the attached nodes around it that lost their
// support are removed and their hand-dig drops spawned as items, in a chain (handled through
// the map's change listener, so any set, dig or swap triggers it).
//
// The ordinary placement of a node item (item_place_node): the pointed node (under) when it is
// buildable_to, else the node above it when that is buildable_to; refused when neither is, when
// either is not loaded, when the target is protected against the placer (violation recorded),
// or for an attached node without support. param2: the given one, else place_param2, else for
// "wallmounted" the clicked face (dir_to_wallmounted(under - above)), for "facedir" the
// placer's horizontal look (dir_to_facedir), else 0. Then the node is set; after_place_node
// true keeps the item; the global place callbacks run (any true keeps it); otherwise one item
// is taken unless is_creative says the placer is creative.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/item.hpp"
#include "engine/registry.hpp"
#include "engine/types.hpp"

namespace engine {

class Interact;

// The standard eat callback's state; item_eat_hp reads it back from a definition.
struct ItemEat {
    int hp_change = 0;
    std::string replace_with;
    Interact* interact = nullptr;
    std::optional<ItemStack> operator()(ItemStack stack, Actor* user, const PointedThing& pointed) const;
};

// Orientation choices of rotate_and_place.
struct OrientFlags {
    bool invert_wall = false;
    bool force_wall = false;
    bool force_ceiling = false;
    bool force_floor = false;
    bool force_facedir = false;  // upright and upside down only, not turned by the look
};

class Interact {
public:
    using DigNodeFn = std::function<void(Vec3 pos, const Node& oldnode, Actor* digger)>;
    using PlaceNodeFn = std::function<bool(Vec3 pos, const Node& newnode, Actor* placer, const Node& oldnode,
                                           const ItemStack& itemstack, const PointedThing& pointed)>;
    using PunchNodeFn = std::function<void(Vec3 pos, const Node& node, Actor* puncher, const PointedThing& pointed)>;
    using DropsFn = std::function<void(Vec3 pos, const std::vector<ItemStack>& drops, Actor* digger)>;
    using ItemEatFn = std::function<std::optional<ItemStack>(int hp_change, const std::string& replace_with,
                                                             const ItemStack& stack, Actor& user)>;

    explicit Interact(Game& game);
    ~Interact();
    Interact(const Interact&) = delete;
    Interact& operator=(const Interact&) = delete;

    // --- Digging ---
    // The capabilities an item digs and punches with: its own, else the hand's.
    ToolCapabilities get_tool_capabilities(const ItemStack& stack) const;
    // The hand: the tool capabilities of item "" when the game registers one, else
    // default_hand_capabilities().
    ToolCapabilities hand_capabilities() const;
    // What digging the node with that tool drops: the definition's drop (text "name count", ""
    // for nothing, or a table of at most max_items entries in order, each taken at 1 in rarity,
    // an entry with tools only for those tools, "~text" meaning a tool name containing text);
    // no drop at all means the node itself. Names that are not registered nodes drop as the
    // "unknown" definition says.
    std::vector<ItemStack> get_node_drops(const Node& node, const std::string& toolname) const;
    // Gives the drops to the digger: replaceable and chainable (keep the old value and call it).
    // The default is default_handle_node_drops.
    DropsFn handle_node_drops;
    // Into the digger's "main"; what does not fit, and everything when there is no digger
    // inventory, is dropped as items at pos.
    void default_handle_node_drops(Vec3 pos, const std::vector<ItemStack>& drops, Actor* digger);
    // The full dig by an actor (see the top of this file). True when dug.
    bool node_dig(Vec3 pos, const Node& node, Actor* digger);
    // What a dig request does: the node's on_dig when it has one, else node_dig.
    bool dig(Vec3 pos, Actor* digger);
    // Dig without a digger (bots and machines): the node's on_dig(pos, node, nullptr) when it
    // has one; else honours diggable and can_dig(pos, nullptr), sets "air", runs after_dig_node
    // and the global dig callbacks with no digger. Gives no drops (callers add their own).
    // False for "air", "ignore" and refusals.
    bool dig_node(Vec3 pos);
    void register_on_dignode(DigNodeFn fn) { on_dignode_.push_back(std::move(fn)); }

    // Attached nodes: whether the node at pos (as `node`) has its support.
    bool check_attached_node(Vec3 pos, const Node& node) const;
    // Drops the node at pos when it is attached and unsupported, then checks its neighbours
    // likewise. True when anything dropped.
    bool check_for_attached(Vec3 pos);

    // --- Placing ---
    // The ordinary placement of a node item (see the top of this file). Returns the stack left;
    // *placed_at gets the position when a node was placed. Nothing happens for non-node items
    // or a pointed thing that is not a node.
    ItemStack item_place_node(ItemStack stack, Actor* placer, const PointedThing& pointed,
                              std::optional<int> param2 = {}, std::optional<Vec3>* placed_at = nullptr,
                              bool prevent_after_place = false);
    // The default on_place: the pointed node's on_rightclick first unless the placer sneaks (its
    // result, or the stack, is returned); then item_place_node for node items.
    ItemStack item_place(ItemStack stack, Actor* placer, const PointedThing& pointed,
                         std::optional<int> param2 = {});
    // The orienting placement (trunks, cactus, cameras): on a wall the node lies with its top
    // towards the placer (facedir 9, 18, 7, 12 for looks +z, +x, -z, -x), under a ceiling it
    // stands upside down (20, 23, 22, 21), on a floor upright as the look gives (0..3). A
    // buildable_to pointed node counts as floor. infinitestacks returns the stack unchanged.
    ItemStack rotate_and_place(ItemStack stack, Actor* placer, const PointedThing& pointed,
                               bool infinitestacks = false, OrientFlags flags = {},
                               bool prevent_after_place = false);
    void register_on_placenode(PlaceNodeFn fn) { on_placenode_.push_back(std::move(fn)); }
    // Runs the global place callbacks (for packages with their own placement); true when any
    // asked to keep the item.
    bool run_placenode_callbacks(Vec3 pos, const Node& newnode, Actor* placer, const Node& oldnode,
                                 const ItemStack& itemstack, const PointedThing& pointed);
    // Whether the named player plays in creative mode (placed items are not used up, tools do not
    // wear). Packages replace it; the default reads the setting "creative_mode" at each call.
    std::function<bool(const std::string& name)> is_creative;

    // --- Use dispatch (the console, bots, tests); results replace the wielded stack ---
    // Left click: the wielded item's on_use; without one, punch the pointed node or object.
    void use_item(Actor& user, const PointedThing& pointed);
    // Right click: on a node, its metadata "formspec" is shown when the node has no
    // on_rightclick and the actor does not sneak; else the item's on_place (default:
    // item_place). On an object, its right-click. On nothing, secondary_use.
    void place_item(Actor& placer, const PointedThing& pointed);
    // The wielded item's on_secondary_use with nothing pointed.
    void secondary_use(Actor& user);
    // Punching a node: its on_punch, then the global punch callbacks.
    void punch_node(Vec3 pos, Actor* puncher, const PointedThing& pointed);
    void register_on_punchnode(PunchNodeFn fn) { on_punchnode_.push_back(std::move(fn)); }

    // --- Eating ---
    // Changes the user's health by hp_change (negative hurts), takes one item and, when
    // replace_with is given, puts it in the emptied stack or else into the user's "main"
    // (dropped at the user when full). The eat callbacks run first; one returning a stack ends
    // the eating with that stack. An empty stack is returned as it is.
    ItemStack item_eat(int hp_change, const std::string& replace_with, ItemStack stack, Actor& user);
    // The standard eat callback for an item definition's on_use.
    ItemUseFn item_eat_fn(int hp_change, const std::string& replace_with = "");
    // The heal amount of a definition whose on_use is the standard eat callback (or whose field
    // "on_use_eat" holds a number); nothing otherwise.
    static std::optional<int> item_eat_hp(const ItemDef& def);
    void register_on_item_eat(ItemEatFn fn) { on_item_eat_.push_back(std::move(fn)); }

private:
    void process_attached_queue();
    void drop_attached_node(Vec3 pos, const Node& node);
    void play_sound(const SimpleSound& sound, Vec3 pos, const std::string& to_player);
    void log_action(const std::string& text);

    Game& game_;
    int listener_ = 0;
    std::vector<DigNodeFn> on_dignode_;
    std::vector<PlaceNodeFn> on_placenode_;
    std::vector<PunchNodeFn> on_punchnode_;
    std::vector<ItemEatFn> on_item_eat_;
    std::vector<IVec3> attached_queue_;
    bool processing_attached_ = false;
    uint64_t attached_dropped_ = 0;
};

}  // namespace engine
