#pragma once
// Inventories beyond a player's own: detached inventories (by name, optionally for one player
// only) and node inventories; and the one function that carries out a player's inventory action.
//
// Rules of an inventory action (a move of `count` items, 0 meaning the whole stack, from one
// slot to another; slots are 1-based):
//   - the player may act on their own lists, on node inventories within kMaxNodeDistance of them,
//     and on detached inventories that are for everyone or for them; "craftpreview" and
//     "craftresult" never take items put into them;
//   - between two lists of one inventory the owner's allow-move decides; between two inventories
//     the source's allow-take and the destination's allow-put decide (a player's own lists allow
//     everything). An allow callback returns the count it allows: 0 (or any negative value but -1)
//     refuses, a count above the one asked is cut to it, -1 is unlimited: from allow-take the
//     taker gets the items and the source keeps its stack (an endless source), from allow-put the
//     source gives the items and the destination stays as it was (an endless sink);
//   - onto an empty slot or a stack of the same item, as many as fit move and the rest stays;
//   - onto a different item, the two stacks swap when the whole source stack moves, the source
//     list may take the other stack back (its allow-put and the destination's allow-take allow
//     all of it) and neither side is endless; otherwise nothing moves;
//   - a move out of the player's "craftpreview" is a craft (Crafting::craft, as many times as
//     the count asks, the result going where crafting puts it); a move into or out of "craft"
//     updates the preview;
//   - to_index 0 picks the destination slot: the first stack of the same item with room, else
//     the first empty slot;
//   - afterwards the owner's on-move runs (one inventory), or the destination's on-put and then
//     the source's on-take (two inventories; a swap also reports the other stack both ways).
// A refused action changes nothing, writes a log line saying why, and returns false.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/inventory.hpp"
#include "engine/item.hpp"
#include "engine/types.hpp"

namespace engine {

// Callbacks of a detached inventory; empty ones allow everything and do nothing.
struct DetachedCallbacks {
    std::function<int(Inventory& inv, const std::string& from_list, int from_index, const std::string& to_list,
                      int to_index, int count, Actor* player)>
        allow_move;
    std::function<int(Inventory& inv, const std::string& listname, int index, const ItemStack& stack, Actor* player)>
        allow_put;
    std::function<int(Inventory& inv, const std::string& listname, int index, const ItemStack& stack, Actor* player)>
        allow_take;
    std::function<void(Inventory& inv, const std::string& from_list, int from_index, const std::string& to_list,
                       int to_index, int count, Actor* player)>
        on_move;
    std::function<void(Inventory& inv, const std::string& listname, int index, const ItemStack& stack, Actor* player)>
        on_put;
    std::function<void(Inventory& inv, const std::string& listname, int index, const ItemStack& stack, Actor* player)>
        on_take;
};

struct InventoryLocation {
    enum Kind { Player, Node, Detached };
    Kind kind = Player;
    std::string name;  // player or detached inventory name
    Vec3 pos;          // node position

    static InventoryLocation player(std::string name) { return {Player, std::move(name), {}}; }
    static InventoryLocation node(Vec3 pos) { return {Node, "", pos}; }
    static InventoryLocation detached(std::string name) { return {Detached, std::move(name), {}}; }
    bool operator==(const InventoryLocation& o) const;
    // "player:NAME", "nodemeta:X,Y,Z" or "detached:NAME".
    std::string to_string() const;
};

// Reads a form's list location: "current_player", "player:NAME", "nodemeta:X,Y,Z",
// "detached:NAME", or "context" (the node a node form belongs to). Nothing when it cannot be read
// ("context" without a node included).
std::optional<InventoryLocation> parse_inventory_location(std::string_view text, const std::string& current_player,
                                                          std::optional<Vec3> context = std::nullopt);

struct InventoryAction {
    InventoryLocation from;
    std::string from_list;
    int from_index = 1;
    InventoryLocation to;
    std::string to_list;
    int to_index = 1;  // 0: the first slot that can take the items
    int count = 0;     // 0: the whole stack

    // Moving a stack from one of the player's lists to another inventory, and back.
    static InventoryAction put(const std::string& player, const std::string& player_list, int player_index,
                               InventoryLocation to, const std::string& to_list, int to_index, int count = 0);
    static InventoryAction take(InventoryLocation from, const std::string& from_list, int from_index,
                                const std::string& player, const std::string& player_list, int player_index,
                                int count = 0);
};

class Inventories {
public:
    static constexpr double kMaxNodeDistance = 10;

    explicit Inventories(Game& game);
    ~Inventories();

    // Creates the detached inventory, or, when the name exists, gives it the new callbacks and
    // player and keeps its content. An empty name is refused (null). player_name "" is for everyone.
    Inventory* create_detached(const std::string& name, DetachedCallbacks cbs, const std::string& player_name = "");
    Inventory* get_detached(const std::string& name);
    const Inventory* get_detached(const std::string& name) const;
    const std::string* detached_player(const std::string& name) const;  // null when none of that name
    bool remove_detached(const std::string& name);
    std::vector<std::string> detached_names() const;

    // The inventory at a location: the player's own (found by name), a node's (its metadata; null
    // where not loaded), or a detached one. Null when there is none.
    Inventory* get_inventory(const InventoryLocation& loc);

    // Carries out the player's action under the rules at the top; true when items moved.
    bool do_inventory_action(Actor& player, const InventoryAction& action);

private:
    struct Detached {
        std::unique_ptr<Inventory> inv;
        DetachedCallbacks cbs;
        std::string player;
    };
    struct Side;
    bool refuse(Actor& player, const InventoryAction& action, const std::string& why);
    bool resolve(Actor& player, const InventoryLocation& loc, Side& side, std::string& why);
    bool apply(Actor& player, const InventoryAction& action);

    Game& game_;
    std::map<std::string, Detached> detached_;
};

}  // namespace engine
