// The ant itself: its step (work, biting, carrying home), the carrier, clicks and death, and what
// it keeps across an unload.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "builtin/game/item_entity.hpp"
#include "engine/effects.hpp"
#include "engine/inventory.hpp"
#include "mods/orvik_ants/ants_fixture.hpp"

namespace orvik_ants::test {
namespace {

// Drives single ants by hand through their step, their search for work, carrying, death and a
// save, and checks what becomes of the targets, the carrier and the base's metadata. A carrier
// learns its ant and cargo from two slots, t->ant and t->carry, which must be filled before the
// carrier entity is spawned and are empty again once it has taken them. While a load is under way
// the ant's fields hold the carrier and the cargo is attached to the carrier, not to the ant.
// Feeding shows up in the base's metadata as rises of count and s.
class AntsStepTest : public AntsTest {
protected:
    // A colony at kBase and its founder standing beside it.
    Bot& founder(Vec3 at = {2, kFeet, 0}) {
        // The colony is founded while the ant spawns, at the spot below its spawn point, so the
        // ant may be moved only afterwards.
        Bot& a = ant();
        a.object.set_pos(at);
        return a;
    }
    // Steps the ant's own callback as the tick would, until done() or the tries run out.
    bool step_until(Bot& a, const std::function<bool()>& done, int tries = 400) {
        // 400 tries of 0.1 are 40 seconds of game time. done() is asked before a step, so a
        // condition that already holds steps nothing.
        for (int i = 0; i < tries && !done(); ++i) {
            a.step(a, 0.1);
            game.step(0.1);
        }
        // Asked once more, so that a condition met by the very last try still counts as reached.
        return done();
    }
};

TEST_F(AntsStepTest, WeakTargetInReachIsCarriedHomeAndFed) {
    Bot& a = founder();
    ObjectRef loot = item(Vec3(3, kFeet, 0));
    // Giving the target directly skips the search for work, so the very next step already deals
    // with it.
    a.fight = loot;
    // The step returns true when it lifts its target; the bite in StrongTargetIsBitten returns
    // false.
    EXPECT_TRUE(a.step(a, 1));
    ObjectRef carrier = fields(a).carry;
    ASSERT_TRUE(carrier.valid());
    EXPECT_EQ(carrier.get_entity_name(), kCarrier);
    ASSERT_TRUE(loot.get_attach());
    EXPECT_EQ(loot.get_attach()->parent, carrier);
    EXPECT_FALSE(a.path.empty());
    EXPECT_FALSE(t->ant.valid());
    EXPECT_FALSE(t->carry.valid());

    // Waits for id 0, which means the ant has cleared the field. valid() would also turn false for
    // a carrier that is merely gone while the ant still refers to it.
    ASSERT_TRUE(step_until(a, [&] { return fields(a).carry.id() == 0; }));
    // The loot and the carrier beside the base are both fed to it.
    EXPECT_FALSE(loot.valid());
    EXPECT_FALSE(carrier.valid());
    // Founding leaves count at 1 and the two fed things add one each: 1 + 2 = 3, and s goes from 0
    // to 2.
    EXPECT_EQ(meta(kBase).get_int("count"), 3);
    EXPECT_EQ(meta(kBase).get_int("s"), 2);
    EXPECT_FALSE(a.fight.valid());
}

TEST_F(AntsStepTest, ColonyLeftToItselfFeedsOnLooseLoot) {
    ant();
    ObjectRef loot = item(Vec3(3, kFeet, 2));
    // No callback is called by hand here: the ant has to find, lift and deliver the item on the
    // world's own ticks.
    run(60, 0.1);
    EXPECT_FALSE(loot.valid());
    // The loot and its carrier; the ant never digs its own base.
    EXPECT_EQ(node(kBase), kAntBase);
    EXPECT_EQ(meta(kBase).get_int("count"), 3);
}

TEST_F(AntsStepTest, LostWalkKeepsTheCargoHangingUntilTheAntDies) {
    // Six nodes from the base, so the load is still on its way when the path is taken from the
    // ant.
    Bot& a = founder({6, kFeet, 0});
    ObjectRef loot = item(Vec3(7, kFeet, 0));
    a.fight = loot;
    ASSERT_TRUE(a.step(a, 1));
    ObjectRef carrier = fields(a).carry;
    ASSERT_TRUE(carrier.valid());
    o->exitpath(a);  // as a punch does
    // Without a path the carrying phase does not run: the carry stays as it is.
    a.step(a, 1);
    run(0.3);
    EXPECT_EQ(fields(a).carry, carrier);
    EXPECT_TRUE(carrier.valid());
    ASSERT_TRUE(loot.get_attach());
    EXPECT_EQ(loot.get_attach()->parent, carrier);
    // Still the founding value: nothing has been fed.
    EXPECT_EQ(meta(kBase).get_int("count"), 1);
    // Far more than the ant's 4 hp, so it dies at once. The cargo must survive as a loose item,
    // while the carrier goes.
    o->punchdmg(a.object, 20);
    run(0.2);
    EXPECT_FALSE(carrier.valid());
    EXPECT_TRUE(loot.valid());
    EXPECT_FALSE(loot.get_attach());
}

TEST_F(AntsStepTest, StrongTargetIsBitten) {
    Bot& a = founder();
    engine::Player& p = player();
    p.set_pos(Vec3(3, kFeet, 0));
    a.fight = p.object();
    EXPECT_FALSE(a.step(a, 1));
    EXPECT_EQ(p.object().get_hp(), 19);
    // Id 0 means no carrier was ever made: a target too strong to lift is bitten where it stands.
    EXPECT_EQ(fields(a).carry.id(), 0u);
}

TEST_F(AntsStepTest, LooseItemBecomesTheTarget) {
    Bot& a = member("red", {0, kFeet, 0});
    // At distance 1 this item is nearer than the loose one at 3, so it is passed over for being
    // attached and not for its distance.
    ObjectRef ridden = item(Vec3(1, kFeet, 0));
    ASSERT_TRUE(ridden.set_attach(player().object()));
    ObjectRef loose = item(Vec3(-3, kFeet, 0));
    EXPECT_TRUE(t->look_for_work(a, fields(a)));
    EXPECT_EQ(a.fight, loose);
    EXPECT_EQ(a.temper, 1);
}

TEST_F(AntsStepTest, DigTargetsSpareWhatMustNotBeDug) {
    // One spot on the ground, three nodes from the ant, serves all the cases, so distance cannot
    // decide between them.
    const Vec3 at{3, kGround + 1, 0};
    struct Case {
        const char* what;
        std::string node;
        // Runs after the node is set and the ant exists, because it changes the node's metadata or
        // the ant's home. An empty function means there is nothing to prepare.
        std::function<void(engine::Map&, Bot&)> prepare;
        bool chosen;
    };
    // Leaves and the base each appear once as a good target and once with a single condition
    // changed, so a refusal can only come from that condition.
    const Case cases[] = {
        {"leaves", "default:leaves", {}, true},
        {"other colony's base", kAntBase, {}, true},
        {"own base", kAntBase, [at](engine::Map&, Bot& b) { b.home = at; }, false},
        {"owned", "default:leaves", [at](engine::Map& m, Bot&) { m.get_meta(at)->set_string("owner", "ann"); }, false},
        {"chest with items", "default:chest",
         [at](engine::Map& m, Bot&) { m.get_meta(at)->inventory().add_item("main", engine::ItemStack("default:dirt")); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The ant of the case before must be gone before the next one is spawned. The removals are
        // flushed at once, since no game step runs in this loop.
        for (ObjectRef obj : game.objects().entities()) obj.remove();
        game.objects().flush_removals();
        game.map().set_node(at, engine::Node{c.node});
        Bot& a = member("red", {0, kFeet, 0});
        if (c.prepare) c.prepare(game.map(), a);
        EXPECT_EQ(t->look_for_work(a, fields(a)), c.chosen);
        if (c.chosen) {
            ASSERT_TRUE(fields(a).antdig);
            // pos is itself optional inside antdig: a plain walk, such as a hatchling's, sets
            // antdig without a pos.
            EXPECT_EQ(fields(a).antdig->pos, at);
            EXPECT_FALSE(a.path.empty());
        } else {
            EXPECT_FALSE(fields(a).antdig);
        }
    }
    // Protected: never.
    game.map().set_node(at, engine::Node{"default:leaves"});
    // The protection stays registered for the rest of the test, so this case has to come after the
    // table. The same leaves were accepted there.
    protect([at](Vec3 p) { return p == at; });
    Bot& a = member("red", {0, kFeet, 0});
    EXPECT_FALSE(t->look_for_work(a, fields(a)));
}

TEST_F(AntsStepTest, DigWalkDigsTheNodeItChose) {
    const Vec3 at{3, kGround + 1, 0};
    game.map().set_node(at, engine::Node{"default:leaves"});
    Bot& a = member("red", {0, kFeet, 0});
    ASSERT_TRUE(t->look_for_work(a, fields(a)));
    ASSERT_TRUE(step_until(a, [&] { return !fields(a).antdig; }));
    EXPECT_EQ(node(at), "air");
    // What the dug node dropped has become the ant's target, so its next steps can carry it off.
    ASSERT_TRUE(a.fight.valid());
    EXPECT_EQ(a.fight.get_entity_name(), builtin::kItemEntity);

    // A node that changed on the way is left as it is.
    for (ObjectRef obj : game.objects().entities()) obj.remove();
    game.objects().flush_removals();
    game.map().set_node(at, engine::Node{"default:leaves"});
    Bot& b = member("red", {0, kFeet, 0});
    ASSERT_TRUE(t->look_for_work(b, fields(b)));
    // Swapped after the choice was made: the ant has to compare the node again on arrival instead
    // of trusting what it chose.
    game.map().set_node(at, engine::Node{"default:stone"});
    // The walk must end here too. An antdig that stayed set would use up the tries and fail the
    // test.
    ASSERT_TRUE(step_until(b, [&] { return !fields(b).antdig; }));
    EXPECT_EQ(node(at), "default:stone");
    EXPECT_FALSE(b.fight.valid());
}

class AntsCarrierTest : public AntsTest {
protected:
    void SetUp() override {
        AntsTest::SetUp();
        // A failed ASSERT in the parent's SetUp returns from that function alone, so without this
        // check t could be used while still null.
        if (HasFatalFailure()) return;
        carrier_ant = &member("red", {3, kFeet, 0});
        cargo = item(Vec3(3, kFeet + 1, 0));
        // Both slots come before add_entity, because the carrier reads them as it is activated and
        // does not stay without them.
        t->ant = carrier_ant->object;
        t->carry = cargo;
        carrier = game.objects().add_entity(Vec3(3, kFeet + 1, 0), kCarrier);
        // Must happen before the first game step, since a carrier whose cargo is not attached
        // removes itself.
        ASSERT_TRUE(cargo.set_attach(carrier));
    }
    Bot* carrier_ant = nullptr;
    ObjectRef cargo, carrier;
};

TEST_F(AntsCarrierTest, TakesItsHandOffAndHangsAboveTheAnt) {
    EXPECT_FALSE(t->ant.valid());
    EXPECT_FALSE(t->carry.valid());
    Carrier* c = carrier.entity_as<Carrier>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ant, carrier_ant->object);
    EXPECT_EQ(c->carry, cargo);
    // Called directly so that nothing has moved yet and the velocity can be worked out from the
    // starting positions.
    c->act();
    // Four times the way to a point 0.5 above the ant. The carrier starts 1 above the ant, so the
    // difference is (0, -0.5, 0) and the velocity (0, -2, 0).
    const Vec3 want = (*carrier_ant->object.get_pos() + Vec3(0, 0.5, 0) - *carrier.get_pos()) * 4;
    EXPECT_EQ(*carrier.get_velocity(), want);
    // Without a hand-off it does not stay.
    EXPECT_FALSE(game.objects().add_entity(Vec3(0, kFeet, 0), kCarrier).valid());
}

TEST_F(AntsCarrierTest, DropsItsCargoWithinATenthOfTheAntDying) {
    o->punchdmg(carrier_ant->object, 20);
    game.step(0.1);
    EXPECT_FALSE(carrier.valid());
    ASSERT_TRUE(cargo.valid());
    EXPECT_FALSE(cargo.get_attach());
}

TEST_F(AntsCarrierTest, GoesWhenTheCargoIsDetached) {
    // Ant and cargo are both still there, so the broken attachment alone has to end the carrier.
    cargo.set_detach();
    game.step(0.1);
    EXPECT_FALSE(carrier.valid());
}

TEST_F(AntsCarrierTest, DoesNotComeBackAfterAnUnload) {
    const Vec3 lo{-10, -5, -10}, hi{10, 10, 10};
    // A count above zero shows that the box really held objects to unload.
    EXPECT_GT(game.objects().unload_area(lo, hi), 0u);
    game.objects().reload_area(lo, hi);
    EXPECT_TRUE(all(kCarrier).empty());
}

TEST_F(AntsStepTest, SecondClickKillsWithOneBurstOfDirt) {
    Bot& a = founder();
    ObjectRef obj = a.object;
    // Built before the clicks, since the colour is read from the ant's fields and the ant will be
    // gone.
    const std::string texture = "default_dirt.png^[colorize:#" + fields(a).antcolor;
    engine::Player& p = player();
    obj.right_click(p.object());
    EXPECT_TRUE(obj.valid());
    // A click takes 2 of the 4 hp, so the second one brings it to zero.
    EXPECT_EQ(obj.get_hp(), 2);
    obj.right_click(p.object());
    EXPECT_FALSE(obj.valid());
    EXPECT_EQ(game.effects().journal_count("spawner", texture), 1u);
    // The reference outlives the ant; a click through it must not raise a second burst.
    obj.right_click(p.object());
    EXPECT_EQ(game.effects().journal_count("spawner", texture), 1u);
}

class AntsSavedTest : public AntsTest {
protected:
    // The ant saved and activated again from what it saved.
    Bot& reload(Bot& a) {
        // Data and position are both read before remove(), as the old object cannot be asked for
        // them afterwards.
        const std::string data = a.get_staticdata();
        const Vec3 at = *a.object.get_pos();
        a.object.remove();
        game.objects().flush_removals();
        return bot(game.objects().add_entity(at, kAnt, data));
    }
};

TEST_F(AntsSavedTest, BaseRecordWinsOverSavedCopies) {
    Bot& a = ant();
    const std::string colour = fields(a).antcolor;
    // The ant's own copy still says 1 from the founding, so the 7 expected below can only have
    // been read from the base.
    meta(kBase).set_int("count", 7);
    Bot& back = reload(a);
    EXPECT_EQ(fields(back).orvik_ant, 1);
    EXPECT_EQ(back.team, "0_2_0");
    EXPECT_EQ(fields(back).antcolor, colour);
    EXPECT_EQ(fields(back).antcount, 7);
    // The new entity starts with the kind's plain texture, so the colouring has to be applied
    // again on activation.
    EXPECT_EQ(back.object.get_properties()->textures.front(), "orvik_ant.png^[colorize:#" + colour);
}

TEST_F(AntsSavedTest, CopiesSurviveWithoutTheBase) {
    // Colours that could be mistaken for numbers: digits with leading zeros, digits around an E as
    // in exponent form, and one that is plainly text. Each has to come back character for
    // character.
    for (const char* colour : {"00012355", "1E000055", "ABCDEF55"}) {
        SCOPED_TRACE(colour);
        // Spawned in the sky, so it has no base, and the saved copies are the sole source for the
        // values checked below.
        Bot& a = member("7_1_3", {4, kFeet, 4});
        fields(a).antcolor = colour;
        fields(a).antcount = 12;
        fields(a).antsize = 1;
        Bot& back = reload(a);
        EXPECT_EQ(back.team, "7_1_3");
        EXPECT_EQ(fields(back).antcolor, colour);
        EXPECT_EQ(fields(back).antcount, 12);
        EXPECT_EQ(fields(back).antsize, 1);
    }
}

TEST_F(AntsSavedTest, OtherBotsGetNoAntKeys) {
    Bot& b = bot(add("orvik:bot"));
    // A null result means the hook has nothing to add, and the bot's record is then saved without
    // the ant marker.
    EXPECT_EQ(t->save_hook(b), nullptr);
    EXPECT_FALSE(b.saved_record()->get("orvik_ant").truthy());
}

}  // namespace
}  // namespace orvik_ants::test
