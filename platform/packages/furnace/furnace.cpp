/*
 * Cooks items on a node timer and keeps all progress in the node's metadata. Inventory changes
 * start the timer; each run calls furnace_step, which loads the stored times, moves through the
 * elapsed time, then writes back the display, the node variant and the times. Its return value
 * keeps the timer going while fuel burns, so an idle furnace costs nothing until somebody touches
 * its inventory. Idle and active furnace are two nodes with the same callbacks, swapped as the
 * fire starts and stops.
 */
#include "platform/packages/furnace/furnace.hpp"

#include <algorithm>
#include <cmath>

#include "engine/actor.hpp"
#include "engine/crafting.hpp"
#include "engine/inventory.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/protection.hpp"
#include "engine/registry.hpp"
#include "engine/value.hpp"
#include "platform/packages/default_base/default_base.hpp"

namespace furnace {

namespace {

constexpr double kTimerInterval = 1.0;

// Builds the form for the given percentages. The form is a plain string without live values, so it
// has to be rebuilt whenever a percentage changes.
std::string formspec(int fuel_percent, int item_percent) {
    // The lit picture covers the lowest fuel_percent of the dark one; at 0 the overlay is left out
    // entirely.
    const std::string fire =
        fuel_percent > 0 ? "default_furnace_fire_bg.png^[lowpart:" + std::to_string(fuel_percent) +
                               ":default_furnace_fire_fg.png"
                         : "default_furnace_fire_bg.png";
    const std::string arrow = item_percent > 0 ? "gui_furnace_arrow_bg.png^[lowpart:" + std::to_string(item_percent) +
                                                     ":gui_furnace_arrow_fg.png^[transformR270"
                                               : "gui_furnace_arrow_bg.png^[transformR270";
    // The dst grid is 2 by 2 and must match kDstSlots. The listrings lead from the output to the
    // player, and from the player to src before fuel.
    return "size[8,8.5]" + default_base::gui_bg + default_base::gui_bg_img + default_base::gui_slots +
           "list[context;src;2.75,0.5;1,1;]" + "list[context;fuel;2.75,2.5;1,1;]" + "image[2.75,1.5;1,1;" + fire +
           "]" + "image[3.75,1.5;1,1;" + arrow + "]" + "list[context;dst;4.75,0.96;2,2;]" +
           "list[current_player;main;0,4.25;8,1;]" + "list[current_player;main;0,5.5;8,3;8]" +
           "listring[context;dst]" + "listring[current_player;main]" + "listring[context;src]" +
           "listring[current_player;main]" + "listring[context;fuel]" + "listring[current_player;main]" +
           default_base::get_hotbar_bg(0, 4.25);
}

// Looks up what one source item cooks into without touching the inventory. What remains of the
// source goes into `after`, and the caller stores it only once the output has found room.
engine::CraftOutput cook_result(engine::Game& game, const engine::ItemStack& src, engine::ItemStack* after) {
    engine::CraftInput in;
    in.method = "cooking";
    in.width = 1;
    in.items = {src};
    auto [out, rest] = game.crafting().get_craft_result(in);
    if (after) *after = rest.items.empty() ? engine::ItemStack() : rest.items[0];
    return out;
}

// The same lookup for fuel: a time above 0 means that the item burns, and `after` is the stack
// left once one piece is used.
engine::CraftOutput fuel_result(engine::Game& game, const engine::ItemStack& fuel, engine::ItemStack* after) {
    engine::CraftInput in;
    in.method = "fuel";
    in.width = 1;
    in.items = {fuel};
    auto [out, rest] = game.crafting().get_craft_result(in);
    if (after) *after = rest.items.empty() ? engine::ItemStack() : rest.items[0];
    return out;
}

// Checks protection for any inventory action and records a violation when it refuses.
bool may_use(engine::Game& game, engine::Vec3 pos, engine::Actor* player) {
    const std::string name = player ? player->get_player_name() : "";
    if (game.protection().is_protected(pos, name)) {
        game.protection().record_protection_violation(pos, name);
        return false;
    }
    return true;
}

// Returns how many items may go in, either the whole stack or 0. Fuel must have a burning time,
// src takes anything, and every other list, including dst, refuses, so players can only take from
// the output.
int allow_put(engine::Game& game, engine::Vec3 pos, const std::string& list, const engine::ItemStack& stack,
              engine::Actor* player) {
    if (!may_use(game, pos, player)) return 0;
    if (list == "fuel") return fuel_result(game, stack, nullptr).time > 0 ? stack.count : 0;
    if (list == "src") return stack.count;
    return 0;
}

void start_timer(engine::Game& game, engine::Vec3 pos) {
    engine::NodeTimer t = game.map().get_timer(pos);
    // A running timer is left alone; restarting it at each click would keep pushing the next step
    // back.
    if (!t.is_started()) t.start(kTimerInterval);
}

// Updates the form, the info text and the node variant together. The node is swapped only when its
// name differs, and param1 and param2 are carried over so that the furnace keeps its facing.
void set_state(engine::Game& game, engine::Vec3 pos, bool active, int fuel_percent, int item_percent,
               const std::string& infotext) {
    engine::NodeMeta* meta = game.map().get_meta(pos);
    if (!meta) return;
    meta->set_string("formspec", formspec(fuel_percent, item_percent));
    meta->set_string("infotext", infotext);
    const engine::Node node = game.map().get_node(pos);
    const std::string want = active ? "default:furnace_active" : "default:furnace";
    if (node.name != want) game.map().swap_node(pos, engine::Node{want, node.param1, node.param2});
}

}  // namespace

// Three times drive this: fuel_time of fuel_totaltime seconds are burned, and src_time seconds of
// the current item are cooked. The loop can finish many items and use many pieces of fuel in a
// single call.
bool furnace_step(engine::Game& game, engine::Vec3 pos, double elapsed) {
    engine::NodeMeta* meta = game.map().get_meta(pos);
    if (!meta) return false;
    engine::Inventory& inv = meta->inventory();
    double fuel_time = meta->get_float("fuel_time");
    double fuel_totaltime = meta->get_float("fuel_totaltime");
    double src_time = meta->get_float("src_time");
    // A negative or non-finite time would run the counters backwards or break the loop's
    // arithmetic, so it counts as no time passed.
    if (!std::isfinite(elapsed) || elapsed < 0) elapsed = 0;

    engine::CraftOutput cooked;
    bool cookable = false;
    bool dst_full = false;
    bool update = true;
    // A long absence is caught up in steps that each end at a fuel or cooking boundary.
    for (int guard = 0; elapsed > 0 && update && guard < 100000; ++guard) {
        // Each pass must earn the next one by setting this again; a pass with nothing more to do
        // leaves it false and ends the loop.
        update = false;
        engine::ItemStack after_src;
        cooked = cook_result(game, inv.get_stack("src", 1), &after_src);
        cookable = cooked.time > 0 && !cooked.item.empty();
        // Stops at whichever comes first: the time left, the end of the fuel or the end of the
        // item. With 100 seconds, fuel of 40 and a cook time of 15, the burning passes last 15, 15
        // and 10 seconds; new fuel is then lit and the third item needs 5 more.
        double el = std::min(elapsed, fuel_totaltime - fuel_time);
        if (cookable) el = std::min(el, cooked.time - src_time);

        if (fuel_time < fuel_totaltime) {
            // The source may have been changed for one that cooks faster than src_time already
            // shows, which makes the difference negative; time must not run back.
            el = std::max(el, 0.0);
            fuel_time += el;
            if (cookable) {
                src_time += el;
                if (src_time >= cooked.time) {
                    // The source is reduced only when the result fits, so nothing is lost to a
                    // full output.
                    if (inv.room_for_item("dst", cooked.item)) {
                        inv.add_item("dst", cooked.item);
                        inv.set_stack("src", 1, after_src);
                        for (const engine::ItemStack& r : cooked.replacements) {
                            engine::ItemStack left = inv.add_item("dst", r);
                            // Replacements that do not fit into dst are dropped into the world
                            // above the furnace.
                            if (!left.empty()) game.objects().add_item(pos + engine::Vec3(0, 1, 0), left);
                        }
                        // Subtracting instead of zeroing keeps any surplus for the next item.
                        src_time -= cooked.time;
                        update = true;
                    } else {
                        // The loop ends here with src_time kept, so the finished item is delivered
                        // on a later run as soon as there is room.
                        dst_full = true;
                    }
                } else {
                    update = true;
                }
            }
        } else {
            // The fire is out: new fuel is used only when there is something to cook.
            if (cookable) {
                engine::ItemStack after_fuel;
                engine::CraftOutput fuel = fuel_result(game, inv.get_stack("fuel", 1), &after_fuel);
                // Without usable fuel the item loses its partial progress.
                if (fuel.time <= 0) {
                    fuel_totaltime = 0;
                    src_time = 0;
                } else {
                    inv.set_stack("fuel", 1, after_fuel);
                    for (const engine::ItemStack& r : fuel.replacements) {
                        engine::ItemStack left = inv.add_item("dst", r);
                        if (!left.empty()) game.objects().add_item(pos + engine::Vec3(0, 1, 0), left);
                    }
                    update = true;
                    // Any overshoot of the old fuel is taken off the new: a fuel of 40 after
                    // burning 41 of 40 lasts 39.
                    fuel_totaltime = fuel.time + (fuel_totaltime - fuel_time);
                }
            } else {
                fuel_totaltime = 0;
                src_time = 0;
            }
            // Lighting takes no time, so this pass uses up none of the elapsed seconds.
            fuel_time = 0;
            el = 0;
        }
        elapsed -= el;
    }

    if (fuel_totaltime > 0 && fuel_time >= fuel_totaltime && !cookable) {
        fuel_time = 0;
        fuel_totaltime = 0;
    }
    // Progress belongs to the item being cooked and is dropped when there is none.
    if (!cookable) src_time = 0;

    // Burning is worked out from the times, not stored. The fuel share counts down, so 10 of 40
    // seconds burned shows 75 percent.
    const bool burning = fuel_time < fuel_totaltime;
    // The times come from the node's stored metadata: a damaged one must not make the shares UB.
    const int fuel_percent =
        burning ? engine::to_int(std::floor(100 - fuel_time / fuel_totaltime * 100)).value_or(0) : 0;
    // The cooking share counts up: 5 of 15 seconds shows 33 percent.
    const int item_percent = cookable ? engine::to_int(std::floor(src_time / cooked.time * 100)).value_or(0) : 0;
    std::string info = "Furnace ";
    if (burning)
        info += dst_full ? "active (output full)" : cookable ? "active" : "active (nothing to cook)";
    else
        info += inv.is_empty("fuel") ? "out of fuel" : "inactive";
    set_state(game, pos, burning, fuel_percent, item_percent, info);

    // Fetched again because set_state may have swapped the node since the first lookup.
    meta = game.map().get_meta(pos);
    if (!meta) return false;
    // Zeros in both fuel fields make the next run begin by looking for fuel.
    meta->set_float("fuel_time", burning ? fuel_time : 0);
    meta->set_float("fuel_totaltime", burning ? fuel_totaltime : 0);
    meta->set_float("src_time", src_time);
    return burning;
}

// Fills one definition with everything the two variants share, then copies it for the active one.
void register_furnace(engine::Game& game) {
    engine::Game* g = &game;
    engine::NodeDef d;
    d.description = "Furnace";
    d.tiles = {"default_furnace_top.png", "default_furnace_bottom.png", "default_furnace_side.png",
               "default_furnace_side.png", "default_furnace_side.png", "default_furnace_front.png"};
    d.paramtype2 = "facedir";
    d.legacy_facedir_simple = true;
    d.is_ground_content = false;
    d.groups = {{"cracky", 2}};
    d.sounds = default_base::node_sound_stone_defaults();
    d.on_construct = [g](engine::Vec3 pos) {
        engine::NodeMeta* meta = g->map().get_meta(pos);
        if (!meta) return;
        meta->inventory().set_size("src", kSrcSlots);
        meta->inventory().set_size("fuel", kFuelSlots);
        meta->inventory().set_size("dst", kDstSlots);
        meta->inventory().set_width("dst", 2);
        meta->set_string("formspec", formspec(0, 0));
        meta->set_string("infotext", "Furnace out of fuel");
    };
    // The furnace can be dug only when all three lists are empty, so digging cannot destroy its
    // contents.
    d.can_dig = [g](engine::Vec3 pos, engine::Actor*) {
        const engine::NodeMeta* meta = g->map().find_meta(pos);
        if (!meta) return true;
        const engine::Inventory& inv = meta->inventory();
        return inv.is_empty("src") && inv.is_empty("fuel") && inv.is_empty("dst");
    };
    d.allow_metadata_inventory_put = [g](engine::Vec3 pos, const std::string& list, int, const engine::ItemStack& stack,
                                         engine::Actor* player) { return allow_put(*g, pos, list, stack, player); };
    // A move is judged as a put of `count` items into the target list, so dragging cannot get
    // around the fuel and output rules.
    d.allow_metadata_inventory_move = [g](engine::Vec3 pos, const std::string& from_list, int from_index,
                                          const std::string& to_list, int, int count, engine::Actor* player) {
        engine::NodeMeta* meta = g->map().get_meta(pos);
        if (!meta) return 0;
        engine::ItemStack stack = meta->inventory().get_stack(from_list, from_index);
        stack.count = count;
        return allow_put(*g, pos, to_list, stack, player);
    };
    d.allow_metadata_inventory_take = [g](engine::Vec3 pos, const std::string&, int, const engine::ItemStack& stack,
                                          engine::Actor* player) { return may_use(*g, pos, player) ? stack.count : 0; };
    d.on_metadata_inventory_move = [g](engine::Vec3 pos, const std::string&, int, const std::string&, int, int,
                                       engine::Actor*) { start_timer(*g, pos); };
    d.on_metadata_inventory_put = [g](engine::Vec3 pos, const std::string&, int, const engine::ItemStack&,
                                      engine::Actor*) { start_timer(*g, pos); };
    // Taking matters too: clearing a full output lets cooking go on.
    d.on_metadata_inventory_take = d.on_metadata_inventory_put;
    d.on_timer = [g](engine::Vec3 pos, double elapsed) { return furnace_step(*g, pos, elapsed); };
    // The contents are collected before the node is removed, because its inventory goes with it.
    d.on_blast = [g](engine::Vec3 pos, double) {
        std::vector<engine::ItemStack> drops;
        for (const char* list : {"src", "fuel", "dst"}) default_base::get_inventory_drops(*g, pos, list, drops);
        drops.emplace_back("default:furnace");
        g->map().remove_node(pos);
        return drops;
    };

    // The copy must come after the last shared callback is set and before d is moved away; a
    // callback added later would be missing from the active furnace.
    engine::NodeDef active = d;
    active.name = "default:furnace_active";
    active.tiles[5] = "default_furnace_front_active.png";
    active.light_source = 8;
    active.groups["not_in_creative_inventory"] = 1;
    engine::Drop drop;
    // An active furnace drops the idle one, so the burning variant never becomes an item by
    // digging.
    drop.text = "default:furnace";
    active.drop = drop;

    d.name = "default:furnace";
    game.registry().register_node(std::move(d));
    game.registry().register_node(std::move(active));
}

}  // namespace furnace
