/*
 * Carries out what players and the engine do to nodes and items: digging, placing, punching, using
 * and eating. The entry points dig, use_item and place_item turn away dead players, then let a
 * callback of the node or item definition take over, and run the default behaviour here when there
 * is none. node_dig and item_place_node test the loaded node, its definition and protection before
 * they change the map, and run the registered callbacks afterwards. The placing and eating methods
 * take a stack by value and return what the actor should hold next, so the caller has to store the
 * result. Map changes also feed a shared queue that drops attached nodes whose support has gone.
 */
#include "engine/interact.hpp"

#include <cmath>

#include "engine/actor.hpp"
#include "engine/dig.hpp"
#include "engine/effects.hpp"
#include "engine/facedir.hpp"
#include "engine/forms.hpp"
#include "engine/game.hpp"
#include "engine/inventory.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/players.hpp"
#include "engine/pointed.hpp"
#include "engine/protection.hpp"
#include "engine/random.hpp"
#include "engine/settings.hpp"

namespace engine {

namespace {

// For log text only, so a missing actor and an empty name both get a readable placeholder. Checks
// that need the real name use name_of, which leaves both cases empty.
std::string actor_name(const Actor* a) {
    if (!a) return "(nobody)";
    std::string n = a->get_player_name();
    return n.empty() ? "(unnamed)" : n;
}

std::string name_of(const Actor* a) { return a ? a->get_player_name() : std::string(); }

// A dead player does nothing until it respawns.
bool dead(const Actor* a) {
    // A null actor, or one that is not a player, counts as alive, so actions without a player pass
    // this test.
    const Player* p = a ? a->object().player() : nullptr;
    return p && p->is_dead();
}

// Both forms, with and without colour, keep a direction in param2. For other types the placing and
// support code takes no direction from param2.
bool is_wallmounted_type(const std::string& p2) { return p2 == "wallmounted" || p2 == "colorwallmounted"; }
bool is_facedir_type(const std::string& p2) { return p2 == "facedir" || p2 == "colorfacedir"; }

// "~text" matches a tool name containing text; anything else the name itself.
bool tool_matches(const std::string& pattern, const std::string& tool) {
    // For example "~pick" matches "tools:pick_stone", while "pick" matches only a tool named
    // exactly "pick". A lone "~" leaves an empty text to search for, which is found in every name.
    if (!pattern.empty() && pattern[0] == '~') return tool.find(pattern.substr(1)) != std::string::npos;
    return pattern == tool;
}

// The six cells that share a face. An attached node can lean in any of these directions, so all
// six must be looked at when a cell changes; diagonal cells never give support.
constexpr IVec3 kNeighbours[6] = {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};

}  // namespace

// Passes the stored values on to Interact::item_eat. Without a user or an Interact it returns no
// stack, which use_item takes as "leave the wielded item as it is".
std::optional<ItemStack> ItemEat::operator()(ItemStack stack, Actor* user, const PointedThing&) const {
    if (!user || !interact) return std::nullopt;
    return interact->item_eat(hp_change, replace_with, std::move(stack), *user);
}

// Installs the default drop handler and creative test, then starts listening to the map. The
// lambdas capture this, so the object must stay at one address while they are in use.
Interact::Interact(Game& game) : game_(game) {
    handle_node_drops = [this](Vec3 pos, const std::vector<ItemStack>& drops, Actor* digger) {
        default_handle_node_drops(pos, drops, digger);
    };
    // The default ignores the player name and gives everyone the same answer; a missing setting
    // counts as not creative.
    is_creative = [this](const std::string&) {
        return game_.settings().get_bool("creative_mode").value_or(false);
    };
    listener_ = game_.map().on_node_changed([this](IVec3 pos, MapNode oldn, MapNode newn) {
        // A change of param1 or param2 alone leaves the support as it was, and a cell that turns
        // into CONTENT_IGNORE is unloaded rather than emptied. Neither may make neighbours fall.
        if (oldn.content == newn.content || newn.content == CONTENT_IGNORE) return;
        // A walkable replacement still holds its neighbours up, so nothing needs checking.
        // Swapping stone for dirt stops here, while swapping stone for air goes on to the queue.
        if (game_.registry().node_by_id(newn.content).walkable) return;
        attached_queue_.push_back(pos);
        process_attached_queue();
    });
}

// The listener holds a pointer to this object, so it has to go before the object does.
Interact::~Interact() { game_.map().remove_listener(listener_); }

void Interact::log_action(const std::string& text) { game_.log().action("", text); }

// A sound without a name is silently skipped, so callers can pass a definition's sound without
// testing it first.
void Interact::play_sound(const SimpleSound& sound, Vec3 pos, const std::string& to_player) {
    if (sound.name.empty()) return;
    SoundParams params;
    params.pos = pos;
    params.to_player = to_player;
    params.max_hear_distance = 10;
    game_.effects().sound_play(sound, params);
}

// ---- digging ----

ToolCapabilities Interact::hand_capabilities() const {
    // Uses the registered hand if it has capabilities, otherwise the built-in ones, so digging
    // without a tool has a result in both cases.
    const ItemDef* hand = game_.registry().item("");
    if (hand && hand->tool_capabilities) return *hand->tool_capabilities;
    return default_hand_capabilities();
}

// An item without capabilities of its own, such as a plain block, digs like the hand.
ToolCapabilities Interact::get_tool_capabilities(const ItemStack& stack) const {
    if (!stack.empty()) {
        const ItemDef* def = game_.registry().item(stack.name);
        if (def && def->tool_capabilities) return *def->tool_capabilities;
    }
    return hand_capabilities();
}

// Works out the drops without changing the map or any inventory. The tool name filters entries,
// and rarity draws from the game's random source, so two calls for the same node can differ.
std::vector<ItemStack> Interact::get_node_drops(const Node& node, const std::string& toolname) const {
    std::vector<ItemStack> out;
    const NodeDef& def = game_.registry().node_or_unknown(node.name);
    // Parses one drop text. A text that cannot be parsed is logged and skipped, so one bad entry
    // does not lose the rest of the drops.
    auto add = [&](const std::string& text) {
        auto stack = ItemStack::parse(text);
        if (!stack) {
            game_.log().warning("", "node \"" + node.name + "\" has a drop that is not an item text: \"" + text + "\"");
            return;
        }
        // Empty stacks and the two placeholder nodes are not items anyone should receive.
        if (stack->empty() || stack->name == "air" || stack->name == "ignore") return;
        out.push_back(*stack);
    };
    // Without a drop definition the node drops itself. This differs from a drop whose text is
    // empty, which goes through the text branch below.
    if (!def.drop) {
        add(node.name);
        return out;
    }
    const Drop& drop = *def.drop;
    if (drop.is_text) {
        add(drop.text);
        return out;
    }
    // Counts the entries that were granted, not the items in them. With max_items 1, an entry
    // listing two items gives both, and the loop then stops.
    int got = 0;
    for (const DropItem& entry : drop.items) {
        if (drop.max_items > 0 && got >= drop.max_items) break;
        // An entry with a tool list needs at least one match; an entry without one accepts every
        // tool. A skipped entry does not count towards max_items.
        if (!entry.tools.empty()) {
            bool ok = false;
            for (const auto& t : entry.tools) ok = ok || tool_matches(t, toolname);
            if (!ok) continue;
        }
        // With rarity 5 the entry is kept only when a draw from 1 to 5 gives 1. A rarity of 1 or
        // less makes no draw and always passes.
        if (entry.rarity > 1 && game_.random().next(1, entry.rarity) != 1) continue;
        for (const auto& item : entry.items) add(item);
        ++got;
    }
    return out;
}

// Fills the digger's "main" list first and puts on the ground whatever does not fit. With no
// digger, or a digger without an inventory, everything lands at pos.
void Interact::default_handle_node_drops(Vec3 pos, const std::vector<ItemStack>& drops, Actor* digger) {
    Inventory* inv = digger ? digger->get_inventory() : nullptr;
    for (const ItemStack& item : drops) {
        ItemStack left = inv ? inv->add_item("main", item) : item;
        if (!left.empty()) game_.objects().add_item(pos, left);
    }
}

// The default dig. It returns false before any change if a check fails; after the checks it wears
// the tool, hands out drops, removes the node and tells the callbacks, in that order.
bool Interact::node_dig(Vec3 pos, const Node& node, Actor* digger) {
    pos = round(pos);
    const std::string who = actor_name(digger);
    const std::string name = name_of(digger);
    Map& map = game_.map();
    const Registry& reg = game_.registry();

    // A stale node (the cell changed or is not loaded) is not dug: its drops would be made up.
    Node current = map.get_node(pos);
    if (current.name != node.name || node.name == "ignore" || node.name == "air") {
        log_action(who + " tried to dig " + node.name + " at " + to_string(pos) + " which holds " + current.name);
        return false;
    }
    const NodeDef& def = reg.node_or_unknown(node.name);
    if (!def.diggable) {
        log_action(who + " tried to dig " + node.name + " which is not diggable " + to_string(pos));
        return false;
    }
    // The node's own veto comes before protection, so a dig refused here is not recorded as a
    // protection violation.
    if (def.can_dig && !def.can_dig(pos, digger)) {
        log_action(who + " tried to dig " + node.name + " at " + to_string(pos) + " and was refused");
        return false;
    }
    if (game_.protection().is_protected(pos, name)) {
        log_action(who + " tried to dig " + node.name + " at protected position " + to_string(pos));
        game_.protection().record_protection_violation(pos, name);
        return false;
    }

    ItemStack wielded = digger ? digger->get_wielded_item() : ItemStack();
    const ItemDef* wdef = wielded.empty() ? nullptr : reg.item(wielded.name);
    bool tool_used = wdef && wdef->tool_capabilities;
    // Works from the node's groups and the wielded item's capabilities. An item without
    // capabilities has already been replaced by the hand in get_tool_capabilities.
    DigParams dp = get_dig_params(def.groups, get_tool_capabilities(wielded), wielded.wear);
    // A tool that cannot dig this node gets a second chance as a bare hand. Clearing tool_used
    // keeps the tool from wearing for work the hand did.
    if (!dp.diggable && tool_used) {
        tool_used = false;
        dp = get_dig_params(def.groups, hand_capabilities(), 0);
    }
    if (!dp.diggable) {
        log_action(who + " cannot dig " + node.name + " at " + to_string(pos) + " with " +
                   (wielded.empty() ? std::string("the hand") : wielded.name));
        return false;
    }
    log_action(who + " digs " + node.name + " at " + to_string(pos));

    // Saved before after_use or wear can alter the stack, because get_node_drops below must see
    // the tool that did the digging.
    const std::string toolname = wielded.name;
    if (digger && wdef) {
        // after_use replaces the normal wear completely, creative or not. If it returns no stack,
        // the wielded item is left alone.
        if (wdef->after_use) {
            if (auto r = wdef->after_use(wielded, digger, node, dp)) digger->set_wielded_item(*r);
        } else if (tool_used && dp.wear > 0 && !is_creative(name)) {
            // add_wear returns true when the tool breaks. The sound goes only to the digger, and
            // the changed stack must be written back because wielded is a local copy.
            if (wielded.add_wear(dp.wear)) play_sound(wdef->sound.breaks, digger->get_pos(), name);
            digger->set_wielded_item(wielded);
        }
    }

    // Copied now because preserve_metadata and after_dig_node both need the fields, and the latter
    // runs once the node is gone.
    std::map<std::string, std::string> oldmeta;
    if (const NodeMeta* meta = map.find_meta(pos)) oldmeta = meta->fields();
    std::vector<ItemStack> drops = get_node_drops(node, toolname);
    // Runs before the drops are handed out, while the node is still in the map.
    if (def.preserve_metadata) def.preserve_metadata(pos, node, oldmeta, drops);
    if (handle_node_drops) handle_node_drops(pos, drops, digger);

    map.remove_node(pos);
    play_sound(def.sounds.dug, pos, "");
    // Called with the saved node and metadata, since the map no longer holds them at this point.
    if (def.after_dig_node) def.after_dig_node(pos, node, oldmeta, digger);
    // Iterates over a copy, so a callback that registers another one cannot invalidate the loop;
    // the new one first runs on the next dig. The other callback lists here are handled the same
    // way.
    auto callbacks = on_dignode_;
    for (const auto& fn : callbacks) {
        if (fn) fn(pos, node, digger);
    }
    return true;
}

// Entry point for a dig by an actor. An on_dig handler decides the result alone, and node_dig runs
// only when there is none.
bool Interact::dig(Vec3 pos, Actor* digger) {
    if (dead(digger)) return false;
    pos = round(pos);
    Node node = game_.map().get_node(pos);
    const NodeDef* def = game_.registry().node(node.name);
    if (def && def->on_dig) return def->on_dig(pos, node, digger);
    return node_dig(pos, node, digger);
}

// Removes a node on behalf of the engine, with no actor. Unlike node_dig it needs no tool, does
// not ask about protection, and makes no drops or sound. Callbacks receive a null digger and must
// cope with it.
bool Interact::dig_node(Vec3 pos) {
    pos = round(pos);
    Map& map = game_.map();
    Node node = map.get_node(pos);
    if (node.name == "air" || node.name == "ignore") return false;
    const NodeDef* reg_def = game_.registry().node(node.name);
    if (reg_def && reg_def->on_dig) return reg_def->on_dig(pos, node, nullptr);
    const NodeDef& def = game_.registry().node_or_unknown(node.name);
    if (!def.diggable) return false;
    if (def.can_dig && !def.can_dig(pos, nullptr)) return false;
    std::map<std::string, std::string> oldmeta;
    if (const NodeMeta* meta = map.find_meta(pos)) oldmeta = meta->fields();
    // If the map refuses the removal, neither after_dig_node nor the dig callbacks may hear of a
    // dig that did not happen.
    if (!map.remove_node(pos)) return false;
    if (def.after_dig_node) def.after_dig_node(pos, node, oldmeta, nullptr);
    auto callbacks = on_dignode_;
    for (const auto& fn : callbacks) {
        if (fn) fn(pos, node, nullptr);
    }
    return true;
}

// ---- attached nodes ----

bool Interact::check_attached_node(Vec3 pos, const Node& node) const {
    // Finds the one cell that must carry the node and tests whether it can. Unknown nodes and
    // nodes outside the attached_node group count as attached.
    const Registry& reg = game_.registry();
    const NodeDef* def = reg.node(node.name);
    if (!def) return true;
    int rating = def->group("attached_node");
    if (rating <= 0) return true;
    // Straight down is the default for ratings whose param2 gives no direction. A node of rating 1
    // at y 5 that is not wallmounted therefore needs support at y 4.
    Vec3 d{0, -1, 0};
    if (rating == 3) {
        d = {0, -1, 0};
    } else if (rating == 4) {
        d = {0, 1, 0};
    } else if (rating == 2) {
        // Rating 2 leans the way its facedir points. With another paramtype2 it keeps the downward
        // default.
        if (is_facedir_type(def->paramtype2)) d = facedir_to_dir(node.param2);
    } else if (is_wallmounted_type(def->paramtype2)) {
        d = wallmounted_to_dir(node.param2);
    }
    Node support = game_.map().get_node(round(pos) + d);
    // An unloaded support cell proves nothing, so the node stays rather than falling at the edge
    // of the loaded map.
    if (support.name == "ignore") return true;
    const NodeDef* sdef = reg.node(support.name);
    // An unregistered node counts as support; a registered one must be walkable.
    return !sdef || sdef->walkable;
}

// Removes an unsupported node and lays its drops on the ground. The drops are worked out first but
// spawned only after the removal succeeds, so a failed removal does not duplicate items.
void Interact::drop_attached_node(Vec3 pos, const Node& node) {
    Map& map = game_.map();
    std::map<std::string, std::string> oldmeta;
    if (const NodeMeta* meta = map.find_meta(pos)) oldmeta = meta->fields();
    std::vector<ItemStack> drops = get_node_drops(node, "");
    const NodeDef& def = game_.registry().node_or_unknown(node.name);
    if (def.preserve_metadata) def.preserve_metadata(pos, node, oldmeta, drops);
    if (!map.remove_node(pos)) return;
    // check_for_attached compares this counter before and after to learn whether something fell.
    ++attached_dropped_;
    for (const ItemStack& item : drops) game_.objects().add_item(pos, item);
}

void Interact::process_attached_queue() {
    // Removing a node calls the map listener, which calls this method again. The inner call
    // returns here and leaves its new entry to the loop already running, so a long chain does not
    // recurse.
    if (processing_attached_) return;
    processing_attached_ = true;
    const Registry& reg = game_.registry();
    Map& map = game_.map();
    // Dropping a node changes the map again, which queues its own neighbours: a chain.
    for (size_t i = 0; i < attached_queue_.size(); ++i) {
        // Copied by value, because dropping a node can append to the queue and move its storage.
        // For the same reason the loop uses an index and reads the size again on each turn.
        IVec3 p = attached_queue_[i];
        for (const IVec3& d : kNeighbours) {
            IVec3 n = p + d;
            MapNode mn = map.get_raw(n);
            if (mn.content == CONTENT_IGNORE || mn.content == CONTENT_AIR) continue;
            // A cheap group test on the raw node, so that a full Node is built only for neighbours
            // that could fall.
            if (reg.node_by_id(mn.content).group("attached_node") <= 0) continue;
            Node node{reg.name_of(mn.content), mn.param1, mn.param2};
            if (!check_attached_node(to_vec(n), node)) drop_attached_node(to_vec(n), node);
        }
    }
    attached_queue_.clear();
    processing_attached_ = false;
}

// Checks the node at pos, then its neighbours, and reports whether anything was dropped. When
// called while the queue is being processed, the neighbours wait for the outer loop and are not
// part of the result.
bool Interact::check_for_attached(Vec3 pos) {
    pos = round(pos);
    uint64_t before = attached_dropped_;
    bool outer = !processing_attached_;
    Node node = game_.map().get_node(pos);
    if (node.name != "air" && node.name != "ignore" && !check_attached_node(pos, node)) {
        drop_attached_node(pos, node);
    }
    if (auto p = Map::node_pos(pos)) attached_queue_.push_back(*p);
    if (outer) process_attached_queue();
    return attached_dropped_ != before;
}

// ---- placing ----

bool Interact::run_placenode_callbacks(Vec3 pos, const Node& newnode, Actor* placer, const Node& oldnode,
                                       const ItemStack& itemstack, const PointedThing& pointed) {
    // One true answer is enough to keep the item, but the loop does not stop there: every callback
    // must hear about the placement.
    bool keep = false;
    auto callbacks = on_placenode_;
    for (const auto& fn : callbacks) {
        if (fn && fn(pos, newnode, placer, oldnode, itemstack, pointed)) keep = true;
    }
    return keep;
}

ItemStack Interact::item_place_node(ItemStack stack, Actor* placer, const PointedThing& pointed,
                                    std::optional<int> param2, std::optional<Vec3>* placed_at,
                                    bool prevent_after_place) {
    // Reset first, so the caller can tell success from failure on every return path. The returned
    // stack cannot show it, as it stays the same in creative mode.
    if (placed_at) placed_at->reset();
    const Registry& reg = game_.registry();
    const NodeDef* def = stack.empty() ? nullptr : reg.node(stack.name);
    if (!def || !pointed.is_node()) return stack;
    Map& map = game_.map();
    const std::string who = actor_name(placer);
    const std::string name = name_of(placer);

    const Vec3 under = round(pointed.under), above = round(pointed.above);
    // Both cells must be loaded, even though only one will be filled, because the choice between
    // them depends on both.
    auto node_under = map.get_node_or_nil(under);
    auto node_above = map.get_node_or_nil(above);
    if (!node_under || !node_above || node_under->name == "ignore" || node_above->name == "ignore") {
        log_action(who + " tried to place " + def->name + " in an unloaded position " + to_string(above));
        return stack;
    }
    const bool under_buildable = reg.node_or_unknown(node_under->name).buildable_to;
    const bool above_buildable = reg.node_or_unknown(node_above->name).buildable_to;
    if (!under_buildable && !above_buildable) {
        log_action(who + " tried to place " + def->name + " at " + to_string(above) + " which is occupied");
        return stack;
    }
    // A replaceable node that is pointed at gets replaced itself. Pointing at tall grass at y 4,
    // with above at y 5, puts the new node at y 4.
    const Vec3 place_to = under_buildable ? under : above;
    if (game_.protection().is_protected(place_to, name)) {
        log_action(who + " tried to place " + def->name + " at protected position " + to_string(place_to));
        game_.protection().record_protection_violation(place_to, name);
        return stack;
    }

    // Kept for the callbacks, because set_node overwrites it.
    const Node oldnode = under_buildable ? *node_under : *node_above;
    // param2 is one byte, so larger values are cut to their low eight bits: 300 becomes 44.
    Node newnode{def->name, 0, uint8_t(param2.value_or(0) & 0xff)};
    // The definition's fixed value wins even over a param2 given by the caller. Directions are
    // derived only when the caller gave none.
    if (def->place_param2) {
        newnode.param2 = uint8_t(*def->place_param2 & 0xff);
    } else if (!param2 && is_wallmounted_type(def->paramtype2)) {
        // The vector runs from the new node towards the surface clicked on. With under at y 4 and
        // above at y 5 it is (0, -1, 0), so the node sits on the floor.
        newnode.param2 = uint8_t(dir_to_wallmounted(under - above));
    } else if (!param2 && is_facedir_type(def->paramtype2) && placer) {
        Vec3 look = placer->get_look_dir();
        Vec3 dir{look.x, 0, look.z};
        // Looking straight up or down has no horizontal part to turn into a facing, so the
        // direction from the placer to the target cell stands in.
        if (std::abs(dir.x) < 1e-9 && std::abs(dir.z) < 1e-9) dir = above - placer->get_pos();
        newnode.param2 = uint8_t(dir_to_facedir(dir));
    }
    // Tested with the final param2, since that decides which cell has to carry the node. Placing
    // first would make the node drop at once.
    if (def->group("attached_node") > 0 && !check_attached_node(place_to, newnode)) {
        log_action(who + " tried to place " + def->name + " at " + to_string(place_to) + " without support");
        return stack;
    }

    log_action(who + " places node " + def->name + " at " + to_string(place_to));
    if (!map.set_node(place_to, newnode)) return stack;
    if (placed_at) *placed_at = place_to;
    play_sound(def->sounds.place, place_to, "");

    // Either callback can return true to keep the item. prevent_after_place skips the node's own
    // callback but not the registered ones.
    bool take = true;
    if (def->after_place_node && !prevent_after_place) {
        if (def->after_place_node(place_to, placer, stack, pointed)) take = false;
    }
    if (run_placenode_callbacks(place_to, newnode, placer, oldnode, stack, pointed)) take = false;
    if (take && !is_creative(name)) stack.take(1);
    return stack;
}

// A node's on_rightclick comes before placing, unless the placer sneaks or there is no placer.
// Items that are not nodes come back unchanged.
ItemStack Interact::item_place(ItemStack stack, Actor* placer, const PointedThing& pointed, std::optional<int> param2) {
    if (pointed.is_node() && placer && !placer->get_player_control().sneak) {
        Vec3 under = round(pointed.under);
        Node n = game_.map().get_node(under);
        const NodeDef* def = game_.registry().node(n.name);
        if (def && def->on_rightclick) {
            // No returned stack means the handler left the item alone, so the given stack is
            // handed back.
            auto r = def->on_rightclick(under, n, placer, stack, &pointed);
            return r ? *r : stack;
        }
    }
    const ItemDef* def = stack.empty() ? nullptr : game_.registry().item(stack.name);
    if (def && def->is_node()) return item_place_node(std::move(stack), placer, pointed, param2);
    return stack;
}

ItemStack Interact::rotate_and_place(ItemStack stack, Actor* placer, const PointedThing& pointed,
                                     bool infinitestacks, OrientFlags flags, bool prevent_after_place) {
    // Places a node turned to suit the surface clicked on and the way the placer looks. It always
    // passes a param2, so item_place_node derives none itself.
    if (!pointed.is_node()) return stack;
    const Vec3 under = round(pointed.under), above = round(pointed.above);
    auto unode = game_.map().get_node_or_nil(under);
    if (!unode) return stack;
    const NodeDef* undef = game_.registry().node(unode->name);
    const bool sneaking = placer && placer->get_player_control().sneak;
    if (undef && undef->on_rightclick && !sneaking) {
        auto r = undef->on_rightclick(under, *unode, placer, stack, &pointed);
        return r ? *r : stack;
    }
    const int fdir = placer ? dir_to_facedir(placer->get_look_dir()) : 0;
    // Compares heights: the same height means a side face was clicked, and above lying lower means
    // the underside. With under at y 5 and above at y 4, the node goes on a ceiling.
    bool iswall = above.y == under.y;
    bool isceiling = !iswall && above.y < under.y;
    // The new node will take the place of a replaceable one, so there is no side face to lean on.
    if (undef && undef->buildable_to) iswall = false;
    // The first flag set wins, in the order floor, ceiling, wall, invert.
    if (flags.force_floor) {
        iswall = false;
        isceiling = false;
    } else if (flags.force_ceiling) {
        iswall = false;
        isceiling = true;
    } else if (flags.force_wall) {
        iswall = true;
        isceiling = false;
    } else if (flags.invert_wall) {
        // isceiling is left as it is, but the wall case is tested first below, so an inverted
        // ceiling becomes a wall.
        iswall = !iswall;
    }
    // Indexed by fdir, which must be 0 to 3. With fdir 1 a wall gets 18 and a ceiling 23.
    static constexpr int kWall[4] = {9, 18, 7, 12};
    static constexpr int kCeiling[4] = {20, 23, 22, 21};
    int param2 = fdir;
    if (iswall) {
        param2 = kWall[fdir];
    } else if (isceiling) {
        // force_facedir drops the placer's direction, giving 20 on a ceiling and 0 on a floor. It
        // has no effect on walls.
        param2 = flags.force_facedir ? 20 : kCeiling[fdir];
    } else if (flags.force_facedir) {
        param2 = 0;
    }
    // Copied because the next call moves the stack away. With infinitestacks this untouched copy
    // is returned, whatever the placing used up.
    ItemStack original = stack;
    ItemStack left = item_place_node(std::move(stack), placer, pointed, param2, nullptr, prevent_after_place);
    return infinitestacks ? original : left;
}

// ---- use dispatch ----

void Interact::punch_node(Vec3 pos, Actor* puncher, const PointedThing& pointed) {
    // The node's own on_punch runs before the registered callbacks. They all receive the node as
    // read here, even if on_punch has changed it in the map.
    pos = round(pos);
    Node node = game_.map().get_node(pos);
    if (node.name == "ignore") return;
    const NodeDef* def = game_.registry().node(node.name);
    if (def && def->on_punch) def->on_punch(pos, node, puncher, pointed);
    auto callbacks = on_punchnode_;
    for (const auto& fn : callbacks) {
        if (fn) fn(pos, node, puncher, pointed);
    }
}

void Interact::use_item(Actor& user, const PointedThing& pointed) {
    if (dead(&user)) return;
    ItemStack stack = user.get_wielded_item();
    const ItemDef* def = game_.registry().item(stack.empty() ? std::string() : stack.name);
    // An on_use handler takes the whole click: neither the node nor the object is punched
    // afterwards, even if it returns no stack.
    if (def && def->on_use) {
        if (auto r = def->on_use(stack, &user, pointed)) user.set_wielded_item(*r);
        return;
    }
    if (pointed.is_node()) {
        punch_node(pointed.under, &user, pointed);
    } else if (pointed.is_object() && pointed.ref.valid()) {
        ObjectRef self = user.object();
        // The time since the user's last punch is passed along with the capabilities of the held
        // item, or those of the hand if it has none.
        pointed.ref.punch(self, game_.objects().time_from_last_punch(self), get_tool_capabilities(stack));
    }
}

// Sorts a place click by target: objects are right-clicked, empty space becomes secondary_use, and
// nodes go through the form check and then the item's placing code.
void Interact::place_item(Actor& placer, const PointedThing& pointed) {
    if (dead(&placer)) return;
    if (pointed.is_object()) {
        if (pointed.ref.valid()) pointed.ref.right_click(placer.object());
        return;
    }
    if (!pointed.is_node()) {
        secondary_use(placer);
        return;
    }
    ItemStack stack = placer.get_wielded_item();
    if (!placer.get_player_control().sneak) {
        Vec3 under = round(pointed.under);
        Node n = game_.map().get_node(under);
        const NodeDef* ndef = game_.registry().node(n.name);
        const NodeMeta* meta = game_.map().find_meta(under);
        // Shows a form stored in the node's metadata, but only if the node has no on_rightclick of
        // its own. The click ends here even for an actor that is not a player, so nothing is
        // placed against the node.
        if ((!ndef || !ndef->on_rightclick) && meta && !meta->get_string("formspec").empty()) {
            if (placer.is_player()) game_.forms().show_node_formspec(placer.get_player_name(), under);
            return;
        }
    }
    const ItemDef* def = stack.empty() ? nullptr : game_.registry().item(stack.name);
    std::optional<ItemStack> result;
    // An item's own on_place replaces item_place, including the on_rightclick check made there.
    if (def && def->on_place) {
        result = def->on_place(stack, &placer, pointed);
    } else {
        result = item_place(stack, &placer, pointed);
    }
    // An unchanged result is not written back, so it cannot overwrite a wielded item that a
    // callback set directly.
    if (result && !(*result == stack)) placer.set_wielded_item(*result);
}

void Interact::secondary_use(Actor& user) {
    if (dead(&user)) return;
    ItemStack stack = user.get_wielded_item();
    const ItemDef* def = stack.empty() ? nullptr : game_.registry().item(stack.name);
    if (!def || !def->on_secondary_use) return;
    if (auto r = def->on_secondary_use(stack, &user, PointedThing::nothing())) user.set_wielded_item(*r);
}

// ---- eating ----

ItemStack Interact::item_eat(int hp_change, const std::string& replace_with, ItemStack stack, Actor& user) {
    if (stack.empty()) return stack;
    // The first hook that returns a stack takes over the meal. Health, sound and replacement below
    // are then skipped, and its stack is the result.
    auto callbacks = on_item_eat_;
    for (const auto& fn : callbacks) {
        if (!fn) continue;
        if (auto r = fn(hp_change, replace_with, stack, user)) return *r;
    }
    const ItemDef* def = game_.registry().item(stack.name);
    log_action(actor_name(&user) + " eats " + stack.name);
    if (def) play_sound(def->sound.eat, user.get_pos(), "");
    // hp_change is added with its sign, so a negative value makes the food harmful.
    user.set_hp(user.get_hp() + hp_change);
    stack.take(1);
    if (!replace_with.empty()) {
        // With one pie held, the replacement bowl goes into the emptied hand. With five, four pies
        // stay in hand and the bowl goes to "main", or to the ground when there is no room.
        ItemStack repl(replace_with);
        if (repl.empty()) {
            game_.log().warning("", "eating " + stack.name + ": the replacement \"" + replace_with +
                                        "\" is not an item text");
        } else if (stack.empty()) {
            stack = repl;
        } else {
            Inventory* inv = user.get_inventory();
            ItemStack left = inv ? inv->add_item("main", repl) : repl;
            if (!left.empty()) game_.objects().add_item(user.get_pos() + Vec3{0, 0.5, 0}, left);
        }
    }
    return stack;
}

// Returns a named type rather than a lambda, so item_eat_hp can recognise it inside an on_use
// function. It keeps a plain pointer to this object and must not be called after it is destroyed.
ItemUseFn Interact::item_eat_fn(int hp_change, const std::string& replace_with) {
    return ItemEat{hp_change, replace_with, this};
}

// Reads the health change without eating. A handler made by item_eat_fn is asked first, then the
// numeric field "on_use_eat"; with neither, the item is not known to be food.
std::optional<int> Interact::item_eat_hp(const ItemDef& def) {
    if (const ItemEat* eat = def.on_use.target<ItemEat>()) return eat->hp_change;
    if (auto n = def.field("on_use_eat").number()) return int(*n);
    return std::nullopt;
}

}  // namespace engine
