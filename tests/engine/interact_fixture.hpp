/*
 * Gives each test a Game with its map, items and player already wired together. SetUp loads the
 * map, registers the entity, nodes and tool, and then ties the player's callbacks to the fixture's
 * own fields. A test changes pos, look, controls or the inventory directly, and the next question
 * put to the player sees the new value. The small helpers set up nodes and the tool in hand, and
 * read the results back.
 */
#pragma once
// A loaded patch of map, a few test nodes and tools, a stand-in player with an inventory, and a
// bare dropped-item entity so that dropped items can be counted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor.hpp"
#include "engine/entity.hpp"
#include "engine/game.hpp"
#include "engine/interact.hpp"
#include "engine/inventory.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/pointed.hpp"
#include "engine/registry.hpp"

namespace engine::test {

// Keeps the staticdata it was activated with as its item text, which dropped() reads back through
// field.
class DroppedItem : public Entity {
public:
    void on_activate(const std::string& staticdata, double) override { itemstring = staticdata; }
    Value field(std::string_view name) const override {
        return name == "itemstring" ? Value(itemstring) : Value();
    }
    std::string itemstring;
};

class InteractTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the box is loaded (no generator), so cells beyond it read as unloaded.
        game.map().set_generator({});
        ASSERT_TRUE(game.map().emerge_area({-20, -20, -20}, {20, 20, 20}));
        EntityKind kind;
        kind.make = [] { return std::make_unique<DroppedItem>(); };
        game.objects().register_entity("__builtin:item", kind);

        // Drops another item than itself, so a test can tell the defined drop from the node.
        node("t:stone", [](NodeDef& d) { d.groups = {{"cracky", 3}}; d.drop = Drop{true, "t:cobble", 0, {}}; });
        node("t:cobble", [](NodeDef& d) { d.groups = {{"cracky", 3}}; });
        node("t:dirt", [](NodeDef& d) { d.groups = {{"crumbly", 3}}; });
        node("t:grass", [](NodeDef& d) {
            d.walkable = false;
            d.buildable_to = true;
            d.groups = {{"snappy", 3}, {"attached_node", 1}};
        });
        node("t:torch", [](NodeDef& d) {
            d.walkable = false;
            d.paramtype2 = "wallmounted";
            d.groups = {{"dig_immediate", 3}, {"attached_node", 1}};
        });
        node("t:furnace", [](NodeDef& d) { d.paramtype2 = "facedir"; d.groups = {{"cracky", 2}}; });

        ItemDef pick;
        pick.name = "t:pick";
        pick.tool_capabilities = ToolCapabilities{};
        // Covers cracky ratings 2 and 3, those of the furnace and of stone and cobble. It has no
        // entry for crumbly or snappy, so dirt and grass are outside its groups.
        pick.tool_capabilities->groupcaps["cracky"] = GroupCap{{{2, 2.0}, {3, 1.0}}, 10, 0};
        pick.sound.breaks.name = "t_tool_breaks";
        game.registry().register_tool(pick);

        inv.set_size("main", 8);
        player.is_player_fn = [] { return true; };
        player.get_player_name_fn = [] { return std::string("ann"); };
        player.get_inventory_fn = [this] { return &inv; };
        player.get_pos_fn = [this] { return pos; };
        player.get_look_dir_fn = [this] { return look; };
        player.get_player_control_fn = [this] { return controls; };
    }

    void node(const std::string& name, const std::function<void(NodeDef&)>& edit) {
        NodeDef d;
        d.name = name;
        edit(d);
        game.registry().register_node(d);
    }
    // A failed assertion leaves just this helper, and the test itself goes on. param2 is cut to 8
    // bits, so it must stay within 0 to 255; 256 would become 0.
    void set(Vec3 p, const std::string& name, int param2 = 0) {
        ASSERT_TRUE(game.map().set_node(p, Node{name, 0, uint8_t(param2)}));
    }
    std::string at(Vec3 p) { return game.map().get_node(p).name; }
    // Item texts of the dropped items in the world, in id order.
    std::vector<std::string> dropped() {
        std::vector<std::string> out;
        for (const auto& obj : game.objects().entities()) out.push_back(obj.field("itemstring").as_string());
        return out;
    }
    // Slots count from 1, and the first slot of "main" stands for the hand here.
    void wield(const std::string& item) { inv.set_stack("main", 1, ItemStack(item)); }
    ItemStack wielded() { return inv.get_stack("main", 1); }
    Interact& interact() { return game.interact(); }

    Game game;
    // Needs the game's registry, so it must stay declared after game: built later and destroyed
    // earlier.
    Inventory inv{&game.registry()};
    ScriptActor player;
    // With the look direction below, the player faces +z from z = -3, so nodes placed around z = 0
    // lie ahead.
    Vec3 pos{0, 1, -3};
    Vec3 look{0, 0, 1};
    PlayerControls controls;
};

}  // namespace engine::test
