// The armour framework: wearing by use, what worn pieces give, wear and healing on punches, and
// taking pieces off on its inventory page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/forms.hpp"
#include "mods/default/fixture.hpp"
#include "platform/packages/armor/armor.hpp"
#include "platform/packages/inventory_pages/inventory_pages.hpp"

namespace armor::test {
namespace {

using engine::ItemStack;
using engine::ObjectRef;

// Drives the armour package through a live game: each test puts pieces on as a player would, then
// reads back the worn slots, armour groups, physics and formspec. SetUp registers three small
// pieces whose numbers make the sums easy to follow, and their callbacks write to a shared event
// list. Fleshy armour is the percentage of damage let through, so it starts at 100 and falls as
// pieces are worn. Pieces go on through the wielded stack, so use() overwrites what the hand held
// before.
class ArmorTest : public default_::test::DefaultTest {
protected:
    std::vector<std::string> packages() const override { return {"default", "inventory_pages", kPackage}; }
    void SetUp() override {
        DefaultTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so this one has to
        // stop by itself before it touches the game.
        if (HasFatalFailure()) return;
        a = game.table<Armor>(kPackage);
        ASSERT_NE(a, nullptr);
        // Adds a fifth kind of piece to the elements, which is why the worn list is expected to
        // have five slots and the shield to sit in slot 5.
        a->elements.push_back("shield");
        piece("t:helmet", {{"armor_head", 1}, {"armor_use", 30000}}, 10, -0.1, 0.05);
        piece("t:crown", {{"armor_head", 1}, {"armor_heal", 100}}, 0);
        piece("t:shield", {{"armor_shield", 1}, {"armor_use", 0}}, 20);
    }
    void piece(const std::string& name, engine::Groups groups, int fleshy, double speed = 0, double gravity = 0) {
        ArmorDef d;
        // Drops the "t:" prefix, so "t:shield" is described as "shield", the word the page shows
        // after "Take off".
        d.description = name.substr(2);
        d.groups = std::move(groups);
        // With 0 the piece gets no armour group at all, as for the crown.
        if (fleshy) d.armor_groups = {{"fleshy", fleshy}};
        d.physics_speed = speed;
        d.physics_gravity = gravity;
        d.on_damage = [this](ObjectRef, int index, const ItemStack& s) {
            events.push_back("damage " + std::to_string(index) + " " + s.name);
        };
        d.on_destroy = [this](ObjectRef, int index, const ItemStack& s) {
            events.push_back("destroy " + std::to_string(index) + " " + s.name);
        };
        ASSERT_TRUE(a->register_armor(name, std::move(d)));
    }
    // Uses the wielded item into the air, as a right-click at nothing does.
    void use(engine::Player& p, const ItemStack& stack) {
        wield(p, stack);
        game.interact().place_item(p, engine::PointedThing::nothing());
    }
    ItemStack worn(engine::Player& p, int slot) { return p.inventory().get_stack(kList, slot); }
    // Percentage of fleshy damage that still gets through; at() throws if the group is missing.
    int fleshy(engine::Player& p) { return p.object().get_armor_groups().at("fleshy"); }
    // A punch of 10 fleshy damage at full strength.
    void punch(engine::Player& p) {
        engine::ToolCapabilities caps;
        caps.full_punch_interval = 1;
        caps.damage_groups = {{"fleshy", 10}};
        // The punch has no puncher, and 10 seconds since the last one is well over the interval of
        // 1, so the damage is not scaled down.
        p.object().punch(ObjectRef(), 10, caps);
    }

    Armor* a = nullptr;
    std::vector<std::string> events;
};

TEST_F(ArmorTest, UsingAPiecePutsItOnAndThePieceItReplacesComesBackToHand) {
    engine::Player& p = player();
    EXPECT_EQ(p.inventory().get_size(kList), 5);
    EXPECT_EQ(a->textures.at("ann").armor, kTransparent);

    use(p, ItemStack("t:helmet"));
    EXPECT_TRUE(p.get_wielded_item().empty());
    EXPECT_EQ(worn(p, 1).name, "t:helmet");
    // 100 - 10 for the helmet; the shield below takes off another 20 and leaves 70.
    EXPECT_EQ(fleshy(p), 90);
    EXPECT_DOUBLE_EQ(p.get_physics_override().speed, 0.9);
    EXPECT_DOUBLE_EQ(p.get_physics_override().gravity, 1.05);
    use(p, ItemStack("t:shield"));
    EXPECT_EQ(worn(p, 5).name, "t:shield");
    EXPECT_EQ(fleshy(p), 70);
    const auto props = p.object().get_properties();
    EXPECT_EQ(props->mesh, kModel);
    // Worn pieces are joined with ^ into one overlay in slot order, each texture named after its
    // item with the colon turned into an underscore.
    EXPECT_EQ(props->textures, (std::vector<std::string>{kSkin, "t_helmet.png^t_shield.png", kTransparent}));

    // Another head piece swaps with the worn one; something that is no armour is not worn.
    use(p, ItemStack("t:crown"));
    EXPECT_EQ(worn(p, 1).name, "t:crown");
    EXPECT_EQ(p.get_wielded_item().name, "t:helmet");
    // Only the shield's 20 counts now, as the crown has no fleshy value; the helmet's speed
    // penalty has gone with it.
    EXPECT_EQ(fleshy(p), 80);
    EXPECT_DOUBLE_EQ(p.get_physics_override().speed, 1);
    use(p, ItemStack("default:stone 3"));
    EXPECT_EQ(p.get_wielded_item(), ItemStack("default:stone 3"));

    // The level multiplier weighs every level.
    a->config.level_multiplier = 0.5;
    // Recomputes the player's values with the new setting: 100 - 20 * 0.5 = 90.
    a->set_player_armor(p);
    EXPECT_EQ(fleshy(p), 90);
}

TEST_F(ArmorTest, PunchesWearPiecesDownAndHealingArmourCanTakeThePunch) {
    engine::Player& p = player();
    use(p, ItemStack("t:helmet"));
    use(p, ItemStack("t:shield"));
    punch(p);  // 10 at 70 %: 7
    EXPECT_EQ(p.get_hp(), 13);
    EXPECT_EQ(worn(p, 1).wear, 30000);
    EXPECT_EQ(worn(p, 5).wear, 0);  // no wear rating
    for (int i = 0; i < 2; ++i) {  // the third breaks the helmet
        // Health is refilled before each punch, since three punches of 7 make 21, more than the 20
        // a player has.
        p.set_hp(20);
        punch(p);
    }
    // Wear goes 30000, 60000, then past the 65535 an item can bear, so the third punch destroys
    // instead of damaging. The shield has the same callbacks but takes no wear, so it reports
    // nothing.
    EXPECT_EQ(events, (std::vector<std::string>{"damage 1 t:helmet", "damage 1 t:helmet", "destroy 1 t:helmet"}));
    EXPECT_TRUE(worn(p, 1).empty());
    EXPECT_EQ(fleshy(p), 80);

    // Healing 100 in 100: no punch takes health.
    p.set_hp(20);
    // The broken helmet left the head slot empty, so the crown goes straight on. Without its
    // healing the punch would cost 8, at 80 %.
    use(p, ItemStack("t:crown"));
    punch(p);
    EXPECT_EQ(p.get_hp(), 20);
}

TEST_F(ArmorTest, ThePageTakesPiecesOffIntoTheInventory) {
    engine::Player& p = player();
    use(p, ItemStack("t:shield"));
    auto* pages = game.table<inventory_pages::InventoryPages>("inventory_pages");
    ASSERT_TRUE(pages->set_page(p, kPage));
    EXPECT_NE(p.get_inventory_formspec().find("Take off shield"), std::string::npos);
    // The number at the end of the field name is the worn slot, here the shield's.
    EXPECT_TRUE(pages->receive_fields(p, {{"armor_take_off_5", "Take off shield"}}));
    EXPECT_TRUE(worn(p, 5).empty());
    EXPECT_TRUE(p.inventory().contains_item("main", ItemStack("t:shield")));
    EXPECT_EQ(fleshy(p), 100);
    // The formspec has already been rebuilt without the button, with no further set_page call.
    EXPECT_EQ(p.get_inventory_formspec().find("Take off"), std::string::npos);
}

}  // namespace
}  // namespace armor::test
