// The furnace cooking by the recipes, and the torch.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "engine/inventories.hpp"
#include "engine/light.hpp"
#include "engine/map.hpp"
#include "engine/protection.hpp"
#include "mods/default/fixture.hpp"
#include "platform/packages/furnace/furnace.hpp"
#include "platform/packages/torch/torch.hpp"

namespace default_::test {
namespace {

using engine::ItemStack;
using engine::Vec3;

// Places one furnace and works it in two ways: through player inventory actions, which pass the
// checks on who may put what where, and by filling its inventory directly, which skips them. Time
// passes either with game.run or with a direct furnace_step call that is told how many seconds
// went by. Results are read from the inventory, the info text and the node name, which changes
// while fuel burns. The last test uses the same fixture for the torch.
class FurnaceTest : public DefaultTest {
protected:
    const Vec3 kFurnace{2, 1, 0};
    void SetUp() override {
        DefaultTest::SetUp();
        set(kFurnace, "default:furnace");
    }
    engine::Inventory& inv() { return game.map().get_meta(kFurnace)->inventory(); }
    // Lays the item in the player's main slot 9, replacing whatever was there, and moves it to
    // slot 1 of the furnace list. Returns whether the move was allowed.
    bool put(engine::Player& p, const std::string& item, const std::string& list) {
        p.inventory().set_stack("main", 9, ItemStack(item));
        return game.inventories().do_inventory_action(
            p, engine::InventoryAction::put(p.name(), "main", 9, engine::InventoryLocation::node(kFurnace), list, 1));
    }
    std::string infotext() { return game.map().find_meta(kFurnace)->get_string("infotext"); }
};

TEST_F(FurnaceTest, CooksWhileTheFuelBurnsThenGoesOut) {
    engine::Player& ann = player("ann");
    EXPECT_EQ(infotext(), "Furnace out of fuel");
    const double cook_time = cook("default:iron_lump").time;
    ASSERT_GT(cook_time, 0);
    const double burn = burn_time("default:coal_lump");
    // Cooking three lumps must end well before the coal does, or the furnace would already be out
    // at the first check.
    ASSERT_GT(burn, 4 * cook_time);

    ASSERT_TRUE(put(ann, "default:iron_lump 3", "src"));
    ASSERT_TRUE(put(ann, "default:coal_lump", "fuel"));
    // Three cooking times and a little over, so the last ingot is surely finished.
    game.run(1.5 + 3 * cook_time);
    EXPECT_EQ(inv().get_stack("dst", 1).to_string(), "default:steel_ingot 3");
    EXPECT_TRUE(inv().is_empty("src"));
    // Fuel leaves its slot when it is lit, not when it has burnt up.
    EXPECT_TRUE(inv().is_empty("fuel")) << "the coal is burning";
    EXPECT_EQ(at(kFurnace), "default:furnace_active");
    EXPECT_EQ(infotext(), "Furnace active (nothing to cook)");

    // Another whole burning time from here outlasts what is left of the coal.
    game.run(burn);
    EXPECT_EQ(at(kFurnace), "default:furnace");
    EXPECT_EQ(infotext(), "Furnace out of fuel");
    // Changing to the burning node and back has kept param2.
    EXPECT_EQ(game.map().get_node(kFurnace).param2, 0);
}

TEST_F(FurnaceTest, CatchesUpALongAbsenceInOneRun) {
    inv().set_stack("src", 1, ItemStack("default:iron_lump 20"));
    inv().set_stack("fuel", 1, ItemStack("default:coal_lump 1"));
    const double cook_time = cook("default:iron_lump").time, burn = burn_time("default:coal_lump");
    // One call stands for 1000 seconds, so the step must work through many cooking cycles by
    // itself and stop when the fuel ends.
    furnace::furnace_step(game, kFurnace, 1000);
    // Only whole cycles count. With a burn of 40 and a cooking time of 3, for example, 13 lumps
    // would be cooked and 7 left over.
    const int cooked = std::min(20, int(burn / cook_time));
    EXPECT_EQ(inv().get_stack("dst", 1).count, cooked);
    EXPECT_EQ(inv().get_stack("src", 1).count, 20 - cooked);
    EXPECT_EQ(at(kFurnace), "default:furnace") << "the one coal lump is spent";
}

TEST_F(FurnaceTest, RefusesWhatDoesNotBelongAndStrangersOnProtectedGround) {
    engine::Player& ann = player("ann");
    engine::Player& bob = player("bob");
    EXPECT_FALSE(put(ann, "default:dirt", "fuel"));
    EXPECT_FALSE(put(ann, "default:iron_lump", "dst"));
    // This dirt stays in the source slot, and the checks below rely on it: digging, bob's attempt
    // to take it, and the step without fuel.
    EXPECT_TRUE(put(ann, "default:dirt", "src")) << "anything may wait to cook";
    EXPECT_FALSE(dig(ann, kFurnace)) << "not while it holds items";

    // Protects every position from bob alone; ann is not affected.
    game.protection().register_protection([](Vec3, const std::string& name) -> std::optional<bool> {
        return name == "bob";
    });
    // Coal is proper fuel and the slot is empty, so the refusal comes from the protection.
    EXPECT_FALSE(put(bob, "default:coal_lump", "fuel"));
    EXPECT_FALSE(game.inventories().do_inventory_action(
        bob, engine::InventoryAction::take(engine::InventoryLocation::node(kFurnace), "src", 1, "bob", "main", 1)));
    EXPECT_EQ(inv().get_stack("src", 1).to_string(), "default:dirt");

    furnace::furnace_step(game, kFurnace, 60);
    EXPECT_EQ(at(kFurnace), "default:furnace") << "dirt does not cook, nothing burns";
    EXPECT_EQ(inv().get_stack("src", 1).to_string(), "default:dirt");
}

TEST_F(FurnaceTest, BlastDropsTheContentsAndTheFurnace) {
    inv().set_stack("src", 1, ItemStack("default:iron_lump 2"));
    inv().set_stack("dst", 3, ItemStack("default:steel_ingot"));
    const std::vector<ItemStack> drops = node_def("default:furnace")->on_blast(kFurnace, 1);
    // The source list comes first, then the output, then the furnace itself; empty slots add
    // nothing.
    ASSERT_EQ(drops.size(), 3u);
    EXPECT_EQ(drops[0].to_string(), "default:iron_lump 2");
    EXPECT_EQ(drops[1].to_string(), "default:steel_ingot");
    EXPECT_EQ(drops[2].to_string(), "default:furnace");
    EXPECT_EQ(at(kFurnace), "air");
    // A burning furnace also drops the unlit one, so nobody ends up carrying an active node.
    EXPECT_EQ(node_def("default:furnace_active")->drop->text, "default:furnace");
}

TEST_F(FurnaceTest, TorchLightsTheDarkAndHangsOnItsWall) {
    engine::Player& ann = player("ann");
    set(Vec3(-5, 1, 0), "default:stone");
    wield(ann, ItemStack("default:torch"));
    // Points at the stone's +x face: the first position is the node clicked, the second the free
    // one in front that receives the torch.
    game.interact().place_item(ann, engine::PointedThing::node(Vec3(-5, 1, 0), Vec3(-4, 1, 0)));
    ASSERT_EQ(at(Vec3(-4, 1, 0)), "default:torch");
    EXPECT_EQ(game.map().get_node(Vec3(-4, 1, 0)).param2, 3) << "on the wall at -x";
    // The 0.0 is the time of day, so daylight adds nothing and the reading comes from the torch,
    // less one for the single step away.
    const std::optional<int> light = game.lighting().get_node_light(Vec3(-3, 1, 0), 0.0);
    ASSERT_TRUE(light);
    EXPECT_EQ(*light, torch::kTorchLight - 1) << "at midnight, one node away";
    set(Vec3(-5, 1, 0), "air");
    EXPECT_EQ(at(Vec3(-4, 1, 0)), "air") << "it falls with its wall";
}

}  // namespace
}  // namespace default_::test
