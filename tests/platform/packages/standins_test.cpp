// The small stand-in packages: fire, bucket, farming, dye and wool, vessels, doors.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/light.hpp"
#include "engine/map.hpp"
#include "engine/protection.hpp"
#include "mods/default/fixture.hpp"
#include "platform/packages/dye/dye.hpp"
#include "platform/packages/farming/farming.hpp"
#include "platform/packages/fire/fire.hpp"

namespace default_::test {
namespace {

using engine::ItemStack;
using engine::PointedThing;
using engine::Vec3;

// Loads the small packages together and tries each one the way a player meets it: using an item on
// a node, placing it, crafting, or waiting. Where waiting would be slow or random, the test calls
// the node's timer or the package's table directly. Protection is added in the middle of a test
// and stays until its end, so the unprotected steps come first. Refused actions are also checked
// for what they must leave untouched, the node and the stack in hand.
class StandInTest : public DefaultTest {
protected:
    std::vector<std::string> packages() const override {
        return {"default", "fire", "bucket", "farming", "dye", "wool", "vessels", "doors"};
    }
    // Shuts one name out of every position. The name is captured by value because the callback
    // outlives this call.
    void protect_from(const std::string& who) {
        game.protection().register_protection([who](Vec3, const std::string& name) -> std::optional<bool> {
            return name == who;
        });
    }
    // Uses the wielded item on the top face of the node.
    void use_on(engine::Player& p, Vec3 under) {
        game.interact().use_item(p, PointedThing::node(under, under + Vec3(0, 1, 0)));
    }
};

TEST_F(StandInTest, FlameBurnsItsFlammableNeighboursThenGoesOut) {
    fire::Fire* f = game.table<fire::Fire>("fire");
    ASSERT_NE(f, nullptr);
    set(Vec3(3, 1, 3), "default:wood");
    set(Vec3(3, 1, 4), "default:wood");
    set(Vec3(3, 2, 3), "fire:basic_flame");
    EXPECT_EQ(node_def("fire:basic_flame")->group("igniter"), 2);
    // Long enough for the flame to burn the wood under it and then go out for want of fuel.
    game.run(3 * fire::kBurnMax);
    EXPECT_EQ(at(Vec3(3, 1, 3)), "air") << "burnt";
    // It lies diagonally below the flame and shares no face with it, so it is spared.
    EXPECT_EQ(at(Vec3(3, 1, 4)), "default:wood") << "not next to the flame";
    EXPECT_EQ(at(Vec3(3, 2, 3)), "air") << "nothing left to burn";

    // A node with its own burn action decides for itself.
    int burnt = 0;
    game.registry().override_node("default:bookshelf", [&burnt](engine::NodeDef& d) {
        // Wrapped as BurnFn so that the stored callback has the type the fire package uses, not
        // the lambda's own.
        d.extra_callbacks[fire::kOnBurn] = fire::BurnFn([&burnt](Vec3) { ++burnt; });
    });
    set(Vec3(5, 1, 5), "default:bookshelf");
    // True although the bookshelf still stands: its own action counts as burning and replaces the
    // usual removal.
    EXPECT_TRUE(f->burn(Vec3(5, 1, 5)));
    EXPECT_EQ(burnt, 1);
    EXPECT_EQ(at(Vec3(5, 1, 5)), "default:bookshelf");
    EXPECT_FALSE(f->burn(Vec3(5, 0, 5))) << "grass does not burn";

    // Lighting respects protection.
    protect_from("bob");
    engine::Player& bob = player("bob");
    // ignite takes the node clicked and puts the flame on top of it, so y 0 here means a flame at
    // y 1.
    EXPECT_FALSE(f->ignite(Vec3(7, 0, 7), &bob));
    EXPECT_EQ(at(Vec3(7, 1, 7)), "air");
    // The same spot lights for ann, so only the protection stopped bob.
    EXPECT_TRUE(f->ignite(Vec3(7, 0, 7), &player("ann")));
    EXPECT_EQ(at(Vec3(7, 1, 7)), "fire:basic_flame");
}

TEST_F(StandInTest, BucketScoopsAndPoursWater) {
    engine::Player& ann = player("ann");
    set(Vec3(3, 0, 3), "default:water_source");
    // Two buckets, so the filled one cannot take over the hand slot: one empty stays there and the
    // full one goes to the next slot.
    wield(ann, ItemStack("bucket:bucket_empty 2"));
    use_on(ann, Vec3(3, 0, 3));
    EXPECT_EQ(at(Vec3(3, 0, 3)), "air");
    EXPECT_EQ(ann.get_wielded_item().to_string(), "bucket:bucket_empty");
    EXPECT_EQ(ann.inventory().get_stack("main", 2).to_string(), "bucket:bucket_water");

    use_on(ann, Vec3(4, 0, 4));  // not water
    EXPECT_EQ(ann.get_wielded_item().to_string(), "bucket:bucket_empty");

    wield(ann, ItemStack("bucket:bucket_water"));
    place_on(ann, Vec3(6, 0, 6));
    EXPECT_EQ(at(Vec3(6, 1, 6)), "default:water_source");
    // A single bucket is exchanged in the hand itself.
    EXPECT_EQ(ann.get_wielded_item().to_string(), "bucket:bucket_empty");

    protect_from("bob");
    engine::Player& bob = player("bob");
    wield(bob, ItemStack("bucket:bucket_water"));
    place_on(bob, Vec3(8, 0, 8));
    EXPECT_EQ(at(Vec3(8, 1, 8)), "air");
    EXPECT_EQ(bob.get_wielded_item().to_string(), "bucket:bucket_water") << "nothing poured, nothing lost";
}

TEST_F(StandInTest, WheatIsSownOnTilledSoilAndGrowsInTheLight) {
    engine::Player& ann = player("ann");
    set(Vec3(3, 0, 5), "default:water_source");
    wield(ann, ItemStack("farming:hoe_steel"));
    // The water at z 5 is close enough to wet this soil; the next spot is 9 nodes further along x
    // and stays dry.
    use_on(ann, Vec3(3, 0, 3));   // water two nodes away
    use_on(ann, Vec3(12, 0, 3));  // dry
    EXPECT_EQ(at(Vec3(3, 0, 3)), "farming:soil_wet");
    EXPECT_EQ(at(Vec3(12, 0, 3)), "farming:soil");
    // Tilling costs the hoe wear.
    EXPECT_GT(ann.get_wielded_item().wear, 0);

    wield(ann, ItemStack("farming:seed_wheat 3"));
    place_on(ann, Vec3(4, 0, 4));  // grass, not soil
    EXPECT_EQ(at(Vec3(4, 1, 4)), "air");
    place_on(ann, Vec3(3, 0, 3));
    EXPECT_EQ(at(Vec3(3, 1, 3)), "farming:wheat_1");
    // One seed of the three is gone, for the sowing that worked; the try on grass cost nothing.
    EXPECT_EQ(ann.get_wielded_item().to_string(), "farming:seed_wheat 2");

    const Vec3 plant(3, 1, 3);
    for (int stage = 2; stage <= farming::kStages; ++stage) {
        // Each call moves the plant on by exactly one stage. The definition is fetched anew every
        // time because the plant is a different node after each step.
        node_def(at(plant))->on_timer(plant, farming::kGrowMax);
        EXPECT_EQ(at(plant), "farming:wheat_" + std::to_string(stage));
    }
    EXPECT_FALSE(node_def("farming:wheat_8")->on_timer) << "ripe wheat grows no more";
    const std::vector<ItemStack> drops = game.interact().get_node_drops(engine::Node{"farming:wheat_8"}, "");
    // The wheat comes first, with at least one more drop beside it; the rest is not fixed here.
    ASSERT_GE(drops.size(), 2u);
    EXPECT_EQ(drops[0].name, "farming:wheat");

    // Under a roof at night it waits.
    set(Vec3(3, 1, 3), "farming:wheat_1");
    set(Vec3(3, 2, 3), "default:stone");
    // Midnight and the stone above together leave the plant without enough light.
    game.set_time_of_day(0);
    // True keeps the node timer going, so the plant tries again later instead of stopping for
    // good.
    EXPECT_TRUE(node_def("farming:wheat_1")->on_timer(plant, farming::kGrowMax));
    EXPECT_EQ(at(plant), "farming:wheat_1");
}

TEST_F(StandInTest, DyesWoolAndVesselsComeWithTheirRecipes) {
    const dye::Dye* dyes = game.table<dye::Dye>("dye");
    ASSERT_NE(dyes, nullptr);
    EXPECT_EQ(dyes->basecolors.size(), 9u);
    // Each colour needs all three: a dye item, its color_ group, which recipes can match on, and a
    // wool node of the same name.
    for (const dye::Dye::Colour& c : dyes->dyes) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(item_def("dye:" + c.name), nullptr);
        EXPECT_EQ(item_def("dye:" + c.name)->group("color_" + c.name), 1);
        ASSERT_NE(node_def("wool:" + c.name), nullptr);
    }
    // The number after the items is the width of the grid, so two cotton rows of two make the wool
    // recipe below.
    EXPECT_EQ(craft({"default:coal_lump"}, 1).item.to_string(), "dye:black 4");
    EXPECT_EQ(craft({"wool:white", "dye:red"}, 2).item.to_string(), "wool:red");
    EXPECT_EQ(craft({"farming:cotton", "farming:cotton", "farming:cotton", "farming:cotton"}, 2).item.to_string(),
              "wool:white");
    const std::string g = "default:glass";
    // Rows of three again: glass down both sides and one piece at the bottom middle, open at the
    // top.
    EXPECT_EQ(craft({g, "", g, g, "", g, "", g, ""}).item.to_string(), "vessels:glass_bottle 10");
    for (const char* name : {"vessels:shelf", "vessels:steel_bottle", "vessels:drinking_glass",
                             "vessels:glass_fragments", "farming:bread", "farming:string", "farming:straw",
                             "farming:seed_cotton", "farming:cotton_8", "bucket:bucket_water"})
        EXPECT_NE(item_def(name), nullptr) << name;
    EXPECT_TRUE(game.packages().has("doors"));
}

}  // namespace
}  // namespace default_::test
