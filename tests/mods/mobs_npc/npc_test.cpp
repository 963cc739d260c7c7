// The NPCs: their gold trade, their owner's orders and feeding first.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/players.hpp"
#include "mods/mobs_animal/mobs_fixture.hpp"
#include "mods/mobs_npc/mobs_npc.hpp"

namespace mobs_test {
namespace {

using namespace mobs_npc;

class NpcTest : public MobsTest {};

TEST_F(NpcTest, GoldBuysAnItemOfTheTradeList) {
    engine::Player& ann = player();
    for (const char* kind : {kIgor, kNpc}) {
        SCOPED_TRACE(kind);
        // Each kind trades from its own list. This is a reference to the framework's live list,
        // not a copy.
        const std::vector<std::string>& list = std::string(kind) == kIgor ? m->igor_drops : m->npc_drops;
        ObjectRef o = add(kind, 3, 3);
        wield(ann, engine::ItemStack(kGold, 40));
        // Drops add up over both kinds, so only the entries past this index belong to the current
        // pass.
        const size_t before = dropped().size();
        for (int i = 0; i < 30; ++i) click(ann, o);
        // One lump per click: 40 - 30 = 10. The size check below pairs this with exactly one
        // dropped item per click.
        EXPECT_EQ(held_count(ann), 10);
        const std::vector<std::string> all = dropped();
        ASSERT_EQ(all.size(), before + 30);
        for (size_t i = before; i < all.size(); ++i)
            EXPECT_NE(std::find(list.begin(), list.end(), engine::ItemStack(all[i]).name), list.end()) << all[i];
        EXPECT_EQ(creature(o).order, "follow") << "a trade never switches the order";
    }
    EXPECT_TRUE(told("ann", "NPC dropped you an item for gold!"));
    EXPECT_EQ(std::count(m->igor_drops.begin(), m->igor_drops.end(), "default:pick_steel"), 0);
    EXPECT_EQ(std::count(m->npc_drops.begin(), m->npc_drops.end(), "vessels:glass_bottle"), 0);

    // Creative keeps the lump; a list changed by another package is used at the next trade.
    creative(true);
    // A list of one entry makes the random pick certain, so the drop can be compared by name.
    m->npc_drops = {"default:torch"};
    ObjectRef npc = add(kNpc, -3, -3);
    wield(ann, engine::ItemStack(kGold, 1));
    click(ann, npc);
    EXPECT_EQ(held_count(ann), 1);
    EXPECT_EQ(dropped().back(), "default:torch");
    // Relies on the newest entity being last in entities(), so nothing else may be added between
    // the click and this line.
    const Vec3 item_pos = game.objects().entities().back().get_pos().value();
    EXPECT_NEAR(item_pos.y, npc.get_pos()->y + 0.5, 1e-9);
}

TEST_F(NpcTest, TheOwnerSwitchesFollowAndStand) {
    engine::Player& ann = player();
    engine::Player& bob = player("bob");
    ObjectRef o = add(kNpc, 3, 3);
    // The reference is kept across all the clicks, so the creature must not be removed during the
    // test.
    mobs::Creature& c = creature(o);
    EXPECT_EQ(c.order, "follow");
    EXPECT_EQ(c.owner, "");
    click(ann, o);
    EXPECT_EQ(c.order, "follow") << "nobody owns a new NPC";
    // Sets ownership directly instead of feeding the NPC, so that this test depends only on how
    // clicks are handled.
    c.tamed = true;
    c.owner = "ann";
    // bob clicks while ann is the owner: the order has to stay as it is, and the last check shows
    // that he isn't told of the change either.
    click(bob, o);
    EXPECT_EQ(c.order, "follow");
    click(ann, o);
    EXPECT_EQ(c.order, "stand");
    EXPECT_TRUE(told("ann", "NPC stands still."));
    click(ann, o);
    EXPECT_EQ(c.order, "follow");
    EXPECT_TRUE(told("ann", "NPC will follow you."));
    EXPECT_FALSE(told("bob", "NPC stands still."));
}

TEST_F(NpcTest, AFollowItemIsFoodBeforeATradeAndTamesAtEight) {
    engine::Player& ann = player();
    ObjectRef o = add(kIgor, 3, 3);
    mobs::Creature& c = creature(o);
    wield(ann, engine::ItemStack("default:diamond", 8));
    // Each click feeds one diamond. The eighth uses up the stack, tames Igor and makes ann his
    // owner, yet that same click must not count as an owner's order.
    for (int i = 0; i < 8; ++i) click(ann, o);
    EXPECT_EQ(held_count(ann), 0);
    EXPECT_TRUE(c.tamed);
    EXPECT_EQ(c.owner, "ann");
    EXPECT_EQ(c.order, "follow") << "feeding is not an order";
    EXPECT_FALSE(told("ann", "NPC dropped you an item for gold!"));
}

TEST_F(NpcTest, AnOwnedNpcFollowsItsOwnerUnlessToldToStand) {
    engine::Player& ann = player();
    ann.set_pos(Vec3(0, kGround + 0.5, 0));
    ObjectRef o = add(kNpc, 10, 0);
    mobs::Creature& c = creature(o);
    c.tamed = true;
    c.owner = "ann";
    game.run(4);
    // It starts at x = 10 with ann at x = 0, so it has to cover more than 4 nodes in the 4
    // seconds.
    EXPECT_LT(o.get_pos()->x, 6);
    c.order = "stand";
    const Vec3 stood = *o.get_pos();
    game.run(3);
    // The same creature now gets 3 seconds with its owner still far off; 0.3 leaves room for a
    // little drift but not for walking.
    EXPECT_NEAR(o.get_pos()->x, stood.x, 0.3);

    // Spawning: on brick next to tall grass only.
    const mobs::SpawnDef& rule = m->spawn_rules.back();
    // back() expects the NPC's rule to be the last one registered, so a package that adds a rule
    // after it would break this check.
    EXPECT_EQ(rule.name, kNpc);
    EXPECT_EQ(rule.neighbors, std::vector<std::string>{"default:grass_3"});
    EXPECT_EQ(rule.chance, 10000);
    // Igor has no spawn rule at all.
    for (const mobs::SpawnDef& r : m->spawn_rules) EXPECT_NE(r.name, kIgor);
}

TEST_F(NpcTest, ALoyalNpcTurnsOnWhoeverHurtsItsOwnerAndFightsMonsters) {
    engine::Player& ann = player();
    engine::Player& bob = player("bob");
    bob.set_pos(Vec3(1, kGround + 0.5, 0));
    ObjectRef igor = add(kIgor, 3, 3);
    mobs::Creature& c = creature(igor);
    c.tamed = true;
    c.owner = "ann";
    engine::ToolCapabilities caps;
    caps.damage_groups["fleshy"] = 1;
    // The object punched is the one the call is made on, so here bob hits ann for 1 damage. No
    // step follows: Igor has to take up the attack during the punch itself.
    ann.object().punch(bob.object(), 1, caps);
    EXPECT_EQ(c.state, "attack");
    EXPECT_EQ(c.attack, bob.object());

    // This pair stands well away from the first fight, with the spider 3 nodes from the NPC, and a
    // single step must be enough for it to choose its target.
    ObjectRef npc = add(kNpc, -12, -12);
    ObjectRef spider = add("mobs_monster:spider", -9, -12);
    game.step(0.05);
    EXPECT_EQ(creature(npc).attack, spider);
}

}  // namespace
}  // namespace mobs_test
