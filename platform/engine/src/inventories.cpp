/*
 * Finds inventories of players, nodes and detached stores, and moves items between them at a
 * player's request. do_inventory_action wraps apply, which resolves both ends, checks lists and
 * slots, asks the allow callbacks, and only then writes the stacks and notifies the owners. Both
 * ends are held as a Side, which hides whose callbacks apply. Reading from a craft output list
 * leads to crafting instead of a move. A refused request is logged with its reason and returns
 * false.
 */
#include "engine/inventories.hpp"

#include <algorithm>
#include <cmath>

#include "engine/actor.hpp"
#include "engine/crafting.hpp"
#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/registry.hpp"
#include "engine/value.hpp"
#include "world_access.hpp"

namespace engine {

bool InventoryLocation::operator==(const InventoryLocation& o) const {
    if (kind != o.kind) return false;
    // Node positions are compared by cell, so two points inside the same node count as one
    // inventory. apply relies on this to tell a move within one inventory from a transfer.
    if (kind == Node) return to_node(pos) == to_node(o.pos);
    return name == o.name;
}

// Writes the form that parse_inventory_location reads, with node positions rounded first, for
// example "nodemeta:1,2,3".
std::string InventoryLocation::to_string() const {
    switch (kind) {
        case Player: return "player:" + name;
        case Detached: return "detached:" + name;
        case Node: break;
    }
    Vec3 p = round(pos);
    return "nodemeta:" + format_number(p.x) + "," + format_number(p.y) + "," + format_number(p.z);
}

// Turns a location text into a location, or nothing if it is malformed. "current_player" and
// "context" depend on the caller and fail when the matching argument is empty.
std::optional<InventoryLocation> parse_inventory_location(std::string_view text, const std::string& current_player,
                                                          std::optional<Vec3> context) {
    auto after = [&](std::string_view prefix) -> std::optional<std::string_view> {
        if (text.substr(0, prefix.size()) != prefix) return std::nullopt;
        return text.substr(prefix.size());
    };
    if (text == "current_player") {
        if (current_player.empty()) return std::nullopt;
        return InventoryLocation::player(current_player);
    }
    if (text == "context") {
        if (!context) return std::nullopt;
        return InventoryLocation::node(*context);
    }
    // A prefix without a name after it is not accepted here and falls through to the final
    // failure.
    if (auto rest = after("player:"); rest && !rest->empty()) return InventoryLocation::player(std::string(*rest));
    if (auto rest = after("detached:"); rest && !rest->empty()) return InventoryLocation::detached(std::string(*rest));
    if (auto rest = after("nodemeta:")) {
        double c[3];
        std::string_view r = *rest;
        for (int i = 0; i < 3; ++i) {
            // The first two numbers end at a comma and the last takes all the remaining text. From
            // "1,2,3" the loop reads 1, leaves "2,3", reads 2, and leaves "3".
            size_t comma = i < 2 ? r.find(',') : r.size();
            if (comma == std::string_view::npos) return std::nullopt;
            auto v = parse_number(r.substr(0, comma));
            // Infinity and NaN are refused because they cannot name a cell.
            if (!v || !std::isfinite(*v)) return std::nullopt;
            c[i] = *v;
            r = i < 2 ? r.substr(comma + 1) : std::string_view();
        }
        return InventoryLocation::node({c[0], c[1], c[2]});
    }
    return std::nullopt;
}

// A put is an ordinary move with the player's own inventory as its source; take below has it as
// the destination. Both go through the same checks in apply.
InventoryAction InventoryAction::put(const std::string& player, const std::string& player_list, int player_index,
                                     InventoryLocation to, const std::string& to_list, int to_index, int count) {
    return {InventoryLocation::player(player), player_list, player_index, std::move(to), to_list, to_index, count};
}

InventoryAction InventoryAction::take(InventoryLocation from, const std::string& from_list, int from_index,
                                      const std::string& player, const std::string& player_list, int player_index,
                                      int count) {
    return {std::move(from), from_list, from_index, InventoryLocation::player(player), player_list, player_index, count};
}

// One end of an action: the inventory and whose rules apply to it.
struct Inventories::Side {
    InventoryLocation loc;
    Inventory* inv = nullptr;
    // At most one of node and detached is set, by resolve. Both stay null for a player's
    // inventory, and node also does for an unregistered node; the allow methods then permit the
    // full count.
    const NodeDef* node = nullptr;   // node inventories
    Detached* detached = nullptr;    // detached inventories
    Vec3 pos;

    int allow_move(const std::string& fl, int fi, const std::string& tl, int ti, int count, Actor* p) const {
        if (node && node->allow_metadata_inventory_move)
            return node->allow_metadata_inventory_move(pos, fl, fi, tl, ti, count, p);
        if (detached && detached->cbs.allow_move) return detached->cbs.allow_move(*inv, fl, fi, tl, ti, count, p);
        return count;
    }
    int allow_put(const std::string& l, int i, const ItemStack& s, Actor* p) const {
        if (node && node->allow_metadata_inventory_put) return node->allow_metadata_inventory_put(pos, l, i, s, p);
        if (detached && detached->cbs.allow_put) return detached->cbs.allow_put(*inv, l, i, s, p);
        return s.count;
    }
    int allow_take(const std::string& l, int i, const ItemStack& s, Actor* p) const {
        if (node && node->allow_metadata_inventory_take) return node->allow_metadata_inventory_take(pos, l, i, s, p);
        if (detached && detached->cbs.allow_take) return detached->cbs.allow_take(*inv, l, i, s, p);
        return s.count;
    }
    // The on_ methods report a finished move and have no answer, so they cannot stop it.
    void on_move(const std::string& fl, int fi, const std::string& tl, int ti, int count, Actor* p) const {
        if (node && node->on_metadata_inventory_move) node->on_metadata_inventory_move(pos, fl, fi, tl, ti, count, p);
        if (detached && detached->cbs.on_move) detached->cbs.on_move(*inv, fl, fi, tl, ti, count, p);
    }
    void on_put(const std::string& l, int i, const ItemStack& s, Actor* p) const {
        if (node && node->on_metadata_inventory_put) node->on_metadata_inventory_put(pos, l, i, s, p);
        if (detached && detached->cbs.on_put) detached->cbs.on_put(*inv, l, i, s, p);
    }
    void on_take(const std::string& l, int i, const ItemStack& s, Actor* p) const {
        if (node && node->on_metadata_inventory_take) node->on_metadata_inventory_take(pos, l, i, s, p);
        if (detached && detached->cbs.on_take) detached->cbs.on_take(*inv, l, i, s, p);
    }
};

Inventories::Inventories(Game& game) : game_(game) {}
Inventories::~Inventories() = default;

Inventory* Inventories::create_detached(const std::string& name, DetachedCallbacks cbs, const std::string& player_name) {
    if (name.empty()) {
        game_.log().warning("inventory", "A detached inventory needs a name; none created");
        return nullptr;
    }
    auto& d = detached_[name];
    // Creating a name again keeps the same Inventory with its contents, so pointers handed out
    // earlier stay valid. Only the callbacks and the player name are replaced.
    if (!d.inv) d.inv = std::make_unique<Inventory>(&game_.registry());
    d.cbs = std::move(cbs);
    d.player = player_name;
    // The pointer stays owned by this object and is valid until remove_detached or destruction.
    return d.inv.get();
}

Inventory* Inventories::get_detached(const std::string& name) {
    auto it = detached_.find(name);
    return it == detached_.end() ? nullptr : it->second.inv.get();
}

const Inventory* Inventories::get_detached(const std::string& name) const {
    auto it = detached_.find(name);
    return it == detached_.end() ? nullptr : it->second.inv.get();
}

// A null result means there is no such inventory. An empty name means it exists and is open to
// every player.
const std::string* Inventories::detached_player(const std::string& name) const {
    auto it = detached_.find(name);
    return it == detached_.end() ? nullptr : &it->second.player;
}

// Destroys the inventory too, so pointers from create_detached or get_detached must not be used
// afterwards.
bool Inventories::remove_detached(const std::string& name) { return detached_.erase(name) != 0; }

std::vector<std::string> Inventories::detached_names() const {
    std::vector<std::string> out;
    for (auto& [n, d] : detached_) out.push_back(n);
    return out;
}

// A plain lookup for engine code. Ownership, distance and loading are judged in resolve, which
// player actions go through.
Inventory* Inventories::get_inventory(const InventoryLocation& loc) {
    switch (loc.kind) {
        case InventoryLocation::Player: return world::player_inventory(game_, loc.name);
        case InventoryLocation::Node: return world::node_inventory(game_, loc.pos);
        case InventoryLocation::Detached: return get_detached(loc.name);
    }
    return nullptr;
}

// Always returns false, so a caller can log the reason and leave in one statement.
bool Inventories::refuse(Actor& player, const InventoryAction& a, const std::string& why) {
    game_.log().info("inventory", "Inventory action of " + player.get_player_name() + " from " + a.from.to_string() +
                                      " \"" + a.from_list + "\" " + std::to_string(a.from_index) + " to " +
                                      a.to.to_string() + " \"" + a.to_list + "\" " + std::to_string(a.to_index) +
                                      " refused: " + why);
    return false;
}

// Fills side for one end of an action, or sets why and returns false. A side may be half filled
// after a failure and must not be used then.
bool Inventories::resolve(Actor& player, const InventoryLocation& loc, Side& side, std::string& why) {
    side.loc = loc;
    std::string me = player.get_player_name();
    switch (loc.kind) {
        case InventoryLocation::Player:
            if (loc.name != me) {
                why = "a player acts only on their own inventory";
                return false;
            }
            side.inv = player.get_inventory();
            break;
        case InventoryLocation::Node: {
            // Rounded once, so the lookup, the distance test and the callbacks all use the same
            // cell.
            side.pos = round(loc.pos);
            auto name = world::node_name(game_, side.pos);
            if (!name) {
                why = "the node is not loaded";
                return false;
            }
            if (distance(player.get_pos(), side.pos) > kMaxNodeDistance) {
                why = "the node is too far away";
                return false;
            }
            side.node = game_.registry().node(*name);
            side.inv = world::node_inventory(game_, side.pos);
            break;
        }
        case InventoryLocation::Detached: {
            auto it = detached_.find(loc.name);
            if (it == detached_.end()) {
                why = "no detached inventory \"" + loc.name + "\"";
                return false;
            }
            // An inventory without a player name is shared; one with a name serves that player
            // alone.
            if (!it->second.player.empty() && it->second.player != me) {
                why = "the detached inventory is for another player";
                return false;
            }
            side.detached = &it->second;
            side.inv = it->second.inv.get();
            break;
        }
    }
    // A node may be loaded and near yet have no inventory. This test also lets the Side methods
    // use inv without checking it.
    if (!side.inv) {
        why = "there is no inventory at " + loc.to_string();
        return false;
    }
    return true;
}

namespace {

// These two lists are special only in a player's inventory. A node list that happens to be called
// "craftresult" is an ordinary list.
bool output_list(const InventoryLocation& loc, const std::string& list) {
    return loc.kind == InventoryLocation::Player && (list == "craftpreview" || list == "craftresult");
}

// Reads an allow callback's answer: -1 endless, 0 refused, else the count (cut to `asked`).
int allowed(int answer, int asked) {
    // Must come before the test for zero or less, which would turn endless into refused. With 10
    // asked, an answer of 25 gives 10, 4 gives 4 and -5 gives 0.
    if (answer == -1) return -1;
    if (answer <= 0) return 0;
    return std::min(answer, asked);
}

}  // namespace

// Keeps an exception from a callback out of the caller. Changes made before the exception stay in
// place, although the result is false.
bool Inventories::do_inventory_action(Actor& player, const InventoryAction& action) {
    try {
        return apply(player, action);
    } catch (const std::exception& e) {
        game_.log().error("inventory", std::string("An inventory callback failed: ") + e.what());
        return false;
    }
}

// Slots count from 1. A count of 0 asks for the whole stack, or for one craft when taking from an
// output list, and a to_index of 0 asks for a suitable slot to be found.
bool Inventories::apply(Actor& player, const InventoryAction& a) {
    if (a.count < 0) return refuse(player, a, "a negative count");
    Side from, to;
    std::string why;
    // Both ends must resolve before either inventory is read, since the pointers are filled in
    // there.
    if (!resolve(player, a.from, from, why) || !resolve(player, a.to, to, why)) return refuse(player, a, why);
    if (!from.inv->has_list(a.from_list)) return refuse(player, a, "no list \"" + a.from_list + "\"");
    if (!to.inv->has_list(a.to_list)) return refuse(player, a, "no list \"" + a.to_list + "\"");
    if (a.from_index < 1 || a.from_index > from.inv->get_size(a.from_list))
        return refuse(player, a, "no such source slot");
    if (a.to_index < 0 || a.to_index > to.inv->get_size(a.to_list)) return refuse(player, a, "no such destination slot");
    if (output_list(a.to, a.to_list)) return refuse(player, a, "nothing can be put into \"" + a.to_list + "\"");

    const Registry& reg = game_.registry();
    ItemStack src = from.inv->get_stack(a.from_list, a.from_index);
    if (src.empty()) return refuse(player, a, "the source slot is empty");

    if (output_list(a.from, a.from_list)) {
        // Taking the craft result is crafting.
        if (a.to.kind != InventoryLocation::Player) return refuse(player, a, "a craft result goes to the player's own lists");
        // Rounds the wanted count up to whole crafts. If one craft gives 4 and 10 are asked for,
        // (10 + 3) / 4 makes 3 crafts.
        int per = std::max(1, src.count);
        int times = a.count == 0 ? 1 : std::max(1, (a.count + per - 1) / per);
        ItemStack made = game_.crafting().craft(player, times);
        // Crafting changes the grid, so the preview is renewed whether or not something was made.
        game_.crafting().update_craftpreview(player);
        return !made.empty() || refuse(player, a, "nothing was crafted");
    }

    int to_index = a.to_index;
    if (to_index == 0) {
        int size = to.inv->get_size(a.to_list);
        // The source slot must be left out of the search, otherwise a stack could be chosen as its
        // own destination.
        bool same_list = from.loc == to.loc && a.from_list == a.to_list;
        // Looks first for a matching stack with room and only then for an empty slot. With slot 1
        // empty and slot 2 partly filled with the same item, slot 2 is chosen. Only one slot is
        // picked; what does not fit there stays in the source.
        for (int i = 1; i <= size && !to_index; ++i) {
            ItemStack d = to.inv->get_stack(a.to_list, i);
            if (!(same_list && i == a.from_index) && !d.empty() && d.stacks_with(src) && d.free_space(reg) > 0)
                to_index = i;
        }
        for (int i = 1; i <= size && !to_index; ++i)
            if (!(same_list && i == a.from_index) && to.inv->get_stack(a.to_list, i).empty()) to_index = i;
        if (!to_index) return refuse(player, a, "no room in \"" + a.to_list + "\"");
    }
    bool same_inv = from.loc == to.loc;
    if (same_inv && a.from_list == a.to_list && a.from_index == to_index) return refuse(player, a, "the same slot");

    // Asking for more than the slot holds means all of it, so asking for 50 from a stack of 20
    // moves 20.
    int count = a.count == 0 || a.count > src.count ? src.count : a.count;
    bool endless_src = false, endless_dst = false;
    Actor* p = &player;
    if (same_inv) {
        // Inside one inventory a single allow_move replaces the take and put questions. An endless
        // answer has no special effect here and leaves the count as asked.
        int n = allowed(from.allow_move(a.from_list, a.from_index, a.to_list, to_index, count, p), count);
        if (n == 0) return refuse(player, a, "the move is not allowed");
        if (n > 0) count = n;
    } else {
        // Between inventories both owners must agree and the smaller answer wins: with 10 asked, 6
        // from the source and 4 from the destination, 4 are moved.
        int t = allowed(from.allow_take(a.from_list, a.from_index, src.peek(count), p), count);
        if (t == 0) return refuse(player, a, "taking is not allowed");
        int u = allowed(to.allow_put(a.to_list, to_index, src.peek(count), p), count);
        if (u == 0) return refuse(player, a, "putting is not allowed");
        // An endless source keeps its stack after giving, and an endless destination takes items
        // without storing them.
        endless_src = t == -1;
        endless_dst = u == -1;
        if (t > 0) count = std::min(count, t);
        if (u > 0) count = std::min(count, u);
    }

    // The callbacks may have changed either inventory.
    src = from.inv->get_stack(a.from_list, a.from_index);
    if (src.empty()) return refuse(player, a, "the source slot emptied");
    // A callback may have shrunk the source stack, so the agreed count is cut again to what is
    // there now.
    count = std::min(count, src.count);
    ItemStack dst = to.inv->get_stack(a.to_list, to_index);

    ItemStack moved;
    bool swapped = false;
    // Nothing is written to the destination slot, so its contents do not matter. The items simply
    // leave the source, unless that is endless as well.
    if (endless_dst) {
        moved = src.peek(count);
        if (!endless_src) {
            src.take(count);
            from.inv->set_stack(a.from_list, a.from_index, src);
        }
    } else if (dst.empty() || dst.stacks_with(src)) {
        ItemStack leftover = dst.add(src.peek(count), reg);
        // Only what fitted is moved. Adding 10 to a stack of 95 with a limit of 99 leaves 6 over,
        // so n is 4 and the source loses 4.
        int n = count - (leftover.empty() ? 0 : leftover.count);
        if (n <= 0) return refuse(player, a, "the destination slot is full");
        moved = src.peek(n);
        to.inv->set_stack(a.to_list, to_index, dst);
        if (!endless_src) {
            src.take(n);
            from.inv->set_stack(a.from_list, a.from_index, src);
        }
    } else {
        // From here on the slots hold different items and can only be exchanged. An endless source
        // keeps its stack, so its slot cannot take the other one.
        if (endless_src) return refuse(player, a, "the destination slot holds another item");
        // After a partial move the rest would still fill the source slot, leaving no place for the
        // returning stack.
        if (count != src.count) return refuse(player, a, "only a whole stack swaps with another item");
        // The returning stack is a second transfer in the other direction, so both owners are
        // asked again and must accept all of it. Within one inventory allow_move has already
        // settled the matter.
        if (!same_inv) {
            int back_take = to.allow_take(a.to_list, to_index, dst, p);
            int back_put = from.allow_put(a.from_list, a.from_index, dst, p);
            if (back_take < dst.count || back_put < dst.count)
                return refuse(player, a, "the other stack may not come back");
        }
        moved = src;
        swapped = true;
        from.inv->set_stack(a.from_list, a.from_index, dst);
        to.inv->set_stack(a.to_list, to_index, src);
    }

    game_.log().verbose("inventory", player.get_player_name() + " moved " + moved.to_string() + " from " +
                                         a.from.to_string() + " to " + a.to.to_string());
    // Owners are told only after both slots are written, so their callbacks see the final
    // contents.
    if (same_inv) {
        from.on_move(a.from_list, a.from_index, a.to_list, to_index, moved.count, p);
    } else {
        to.on_put(a.to_list, to_index, moved, p);
        from.on_take(a.from_list, a.from_index, moved, p);
        // A swap is reported as two transfers. dst still holds the stack that was in the
        // destination before, because the swap branch does not change it.
        if (swapped) {
            from.on_put(a.from_list, a.from_index, dst, p);
            to.on_take(a.to_list, to_index, dst, p);
        }
    }
    // The preview depends on the player's "craft" list, so it is renewed when either end touched
    // that list. This comes last, to include changes made by the callbacks above.
    auto touches_grid = [&](const InventoryLocation& loc, const std::string& list) {
        return loc.kind == InventoryLocation::Player && list == "craft";
    };
    if (touches_grid(a.from, a.from_list) || touches_grid(a.to, a.to_list)) game_.crafting().update_craftpreview(player);
    return true;
}

}  // namespace engine
