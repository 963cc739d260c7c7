// The special kinds' main behaviour and their once-only death effects.
#include <gtest/gtest.h>

#include <string>

#include "engine/effects.hpp"
#include "engine/interact.hpp"
#include "engine/inventory.hpp"
#include "engine/map.hpp"
#include "engine/players.hpp"
#include "engine/pointed.hpp"
#include "engine/registry.hpp"
#include "mods/orvik_nitroglycerine/nitroglycerine.hpp"
#include "tests/mods/orvik_threats/threat_fixture.hpp"

namespace orvik_threats::test {
namespace {

// Spawns one special kind per scene and drives it in one of two ways: by calling its hooks (step,
// on_punching, on_fighting, death, click) directly, which passes no game time, or through real
// punches, item uses and engine steps. The outcome is read from health, map nodes and the bot's
// Fields. Where a kind draws random numbers, script or low fixes the draws first.
class ThreatKindsTest : public ThreatTest {
protected:
    // Fits kinds that are still there after spawning. Tests whose creature removes itself at once
    // call add instead and check the ObjectRef.
    Bot& threat(const std::string& kind, double x = 0, double z = 0) {
        Bot& b = bot(add(entity(kind), ground(x, z)));
        return b;
    }
    // A punch from a player for `damage`.
    void hit(ObjectRef target, double damage, const std::string& by = "ann") {
        target.punch(player(by).object(), 1, orvik::Orvik::hit_caps(damage));
    }
    std::string node(Vec3 p) { return game.map().get_node(p).name; }
    static Fields& fields(Bot& b) { return b.part<Fields>(kPackage); }
    // Uses the wielded item of the player on the pointed thing.
    void use(engine::Player& p, const std::string& item, const engine::PointedThing& pointed) {
        // Replaces the stack in the wielded slot, so each call starts with a fresh item and
        // whatever was held before is lost.
        p.inventory().set_stack("main", p.get_wield_index(), engine::ItemStack(item));
        game.interact().use_item(p, pointed);
    }
};

TEST_F(ThreatKindsTest, WeakHitShieldOfTerminatorsAndOnlyReloadedLava) {
    Bot& term = threat("terminator");
    ObjectRef obj = term.object;
    // Three hits of 1 leave the full 200, while the hit of 5 below counts in full and gives 195.
    for (int i = 0; i < 3; ++i) hit(obj, 1);
    EXPECT_EQ(hp(obj), 200);
    hit(obj, 5);
    EXPECT_EQ(hp(obj), 195);

    Bot& lava = threat("lava", 6, 6);
    hit(lava.object, 1);
    EXPECT_EQ(hp(lava.object), 49) << "a new lava bot has no shield";
    // Spawning with saved data takes the reload path. The copy starts from the saved 49, and the
    // next hit of 1 must leave it there.
    ObjectRef again = add(entity("lava"), ground(-6, 6), lava.get_staticdata());
    hit(again, 1);
    EXPECT_EQ(hp(again), hp(lava.object)) << "a reloaded one has";
}

TEST_F(ThreatKindsTest, GassmanCountdownBlastsAtTheHundredthCloseFightTick) {
    Bot& g = threat("gassman");
    // The ObjectRef is kept apart because the bot behind g is gone after the blast, and only the
    // reference can still be asked whether it is valid.
    ObjectRef obj = g.object, target = player("ann").object();
    // Stops one tick short of the blast, so the state of the countdown can be checked while the
    // bot still exists.
    for (int i = 0; i < 99; ++i) g.on_fighting(g, target);
    EXPECT_TRUE(obj.valid());
    EXPECT_EQ(g.temper, 10);
    EXPECT_EQ(fields(g).ti->first, 0);
    EXPECT_EQ(fields(g).ti->second, 1);
    EXPECT_EQ(node({0, kGround, 0}), "default:dirt");
    g.on_fighting(g, target);
    game.step();
    EXPECT_FALSE(obj.valid());
    EXPECT_EQ(node({0, kGround, 0}), "air");
    // Eight nodes away is inside a radius of 10 but would be untouched by the radius of 2 that a
    // death by damage gives.
    EXPECT_EQ(node({8, kGround, 0}), "air") << "radius 10";
}

TEST_F(ThreatKindsTest, GassmanDeathByDamageBlastsOnceWithRadiusTwo) {
    ObjectRef g = threat("gassman").object;
    hit(g, 100);
    game.step();
    EXPECT_FALSE(g.valid());
    EXPECT_EQ(node({0, kGround, 0}), "air");
    // Four nodes away lies outside this smaller blast, so the ground there has to survive.
    EXPECT_EQ(node({4, kGround, 0}), "default:dirt") << "radius 2";

    // A gassman whose effect already ran (its countdown blast) makes no second one.
    Bot& done = threat("gassman", 10, 10);
    fields(done).ex = true;
    ObjectRef d = done.object;
    hit(d, 100);
    game.step();
    EXPECT_FALSE(d.valid());
    EXPECT_EQ(node({10, kGround, 10}), "default:dirt");
}

TEST_F(ThreatKindsTest, HeavyGassmanLeavesAPitOfGasButAirStaysAir) {
    Bot& g = threat("heavygassman");
    ObjectRef obj = g.object, target = player("ann").object();
    for (int i = 0; i < 20; ++i) g.on_fighting(g, target);
    EXPECT_TRUE(obj.valid());
    // The 21st tick sets it off; the 20 before it must leave the bot alive.
    g.on_fighting(g, target);
    game.step();
    EXPECT_FALSE(obj.valid());
    EXPECT_EQ(node({0, kGround, 0}), "orvik_threats:gass");
    // The blast turns solid ground into gas, but a cell that was already air does not fill up.
    EXPECT_EQ(node({0, kGround + 3, 0}), "air");
}

TEST_F(ThreatKindsTest, NitrogenFreezesWeakTargetsAndHurtsStrongOnes) {
    Bot& n = threat("nitrogen", 5, 5);
    engine::Player& p = player("ann");
    p.set_pos({0, kGround + 0.5, 0});
    // The limit lies between 7 and 6: at 7 the first punch only takes one point, and at 6 the
    // second one encloses the player in an icebox.
    p.set_hp(7);
    n.on_punching(n, p.object());
    EXPECT_EQ(p.get_hp(), 6);
    EXPECT_NE(node({0, kGround + 1, 0}), orvik_nitroglycerine::kIcebox);
    n.on_punching(n, p.object());
    EXPECT_EQ(node({0, kGround + 1, 0}), orvik_nitroglycerine::kIcebox);
}

TEST_F(ThreatKindsTest, MimicTakesTheDropOfItsBlockOrIsRemoved) {
    // Stone drops cobble, so the team and material expected below are the node's drop and not the
    // node's own name.
    game.map().set_node({0, kGround, 0}, {"default:stone"});
    Bot& m = threat("natural_monster");
    EXPECT_EQ(m.team, "default:cobble");
    EXPECT_EQ(fields(m).consists, "default:cobble");
    EXPECT_EQ(fields(m).natural_monster, 1);

    // On a spawner it looks one node further down.
    game.map().set_node({4, kGround, 4}, {orvik::kSpawnerNode});
    game.map().set_node({4, kGround - 1, 4}, {"default:stone"});
    EXPECT_EQ(threat("jumper", 4, 4).team, "default:cobble");

    game.map().set_node({-4, kGround, -4}, {"air"});
    ObjectRef lost = add(entity("natural_monster"), ground(-4, -4));
    EXPECT_FALSE(lost.valid()) << "a mimic over a node that is not walkable";

    // Reloaded, it keeps look and team; saved before it had a material, it goes.
    ObjectRef again = add(entity("natural_monster"), ground(8, 8), m.get_staticdata());
    ASSERT_TRUE(again.valid());
    // The ground at (8, 8) was not turned to stone here, so cobble can only come from the saved
    // data and not from a new look at the ground.
    EXPECT_EQ(bot(again).team, "default:cobble");
}

TEST_F(ThreatKindsTest, NaturalMonsterThrowsItsMaterialOnlyAtFarTargets) {
    Bot& m = threat("natural_monster");
    engine::Player& p = player("ann");
    p.set_pos({0, kGround + 0.5, 3});
    m.fight = p.object();
    // Yaw 0 faces +z, the side on which the player stands at both distances.
    m.object.set_yaw(0);
    EXPECT_FALSE(m.step(m, 0.1));
    EXPECT_TRUE(t->debris.empty()) << "3 away is too near";
    p.set_pos({0, kGround + 0.5, 8});
    // The step returns true when it throws and false when the target is too near, as at distance 3
    // above.
    EXPECT_TRUE(m.step(m, 0.1));
    ASSERT_EQ(t->debris.size(), 1u);
    EXPECT_EQ(t->debris[0].n, m.botname);
    // This bot stands on the plain dirt ground, so dirt is its material and the item it throws.
    EXPECT_EQ(t->debris[0].ob.field("itemstring").as_string(), "default:dirt");
}

TEST_F(ThreatKindsTest, StubbornMonsterFirstDeathCostsAPartAndMakesItHostile) {
    Bot& s = threat("stubborn_monster");
    ObjectRef obj = s.object;
    // The draws are used in order: 3 avoids the fall, then 2 picks the second entry of {1, 2, 3,
    // 4}, which leaves {1, 3, 4}.
    script = {3, 2};  // no fall; the second part goes
    // Calling the hook directly, with no puncher, leaves the object in the world, so its health
    // and fields can be read afterwards and a second death can follow.
    s.death(s, ObjectRef(), *obj.get_pos());
    const Fields& f = fields(s);
    EXPECT_EQ(*f.body, (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(f.killed, 1);
    EXPECT_EQ(s.team, "stubborn");
    EXPECT_EQ(s.type, "monster");
    EXPECT_EQ(s.hp_max, 18);
    EXPECT_EQ(hp(obj), 18);

    script = {1, 1};  // the first part goes: down for good
    s.death(s, ObjectRef(), *obj.get_pos());
    EXPECT_TRUE(fields(s).dead1);

    // Reloaded after losing parts 3 and 4: small, headless, hostile.
    Bot& r = threat("stubborn_monster", 6, 6);
    // Earlier losses are written in by hand, then carried over by get_staticdata; the new bot must
    // rebuild its size, team and missing head from them.
    Fields& rf = fields(r);
    rf.killed = 1;
    rf.body = std::vector<int>{1, 2};
    r.hp_max = 14;
    Bot& back = bot(add(entity("stubborn_monster"), ground(-6, -6), r.get_staticdata()));
    EXPECT_EQ(back.hp_max, 14);
    EXPECT_EQ(back.team, "stubborn");
    EXPECT_EQ(back.basey, -0.5);
    EXPECT_TRUE(fields(back).nhead);
}

TEST_F(ThreatKindsTest, CockroachBiteAndCopiesThatDoNotSurvive) {
    Bot& c = threat("cockroach");
    engine::Player& p = player("ann");
    p.set_pos({2, kGround + 0.5, 0});
    c.click(c, p.object());
    // One bite takes 8 of the player's 20 points, which leaves 12.
    EXPECT_EQ(p.get_hp(), 20 - 8);

    c.fight = p.object();
    c.step(c, 0.1);
    int copies = 0;
    // Only bots carrying the clone mark are counted. The original has none, so 9 copies make a
    // swarm of 10.
    for (Bot* b : bots(entity("cockroach")))
        if (const Fields* f = b->find_part<Fields>(kPackage); f && f->clone) ++copies;
    EXPECT_EQ(copies, 9) << "the swarm stops at ten";
    Bot* copy = nullptr;
    for (Bot* b : bots(entity("cockroach")))
        if (b != &c) copy = b;
    ASSERT_NE(copy, nullptr);
    // The clone mark travels in the saved data, and a bot loaded with it is removed while it is
    // being added.
    ObjectRef reloaded = add(entity("cockroach"), ground(6, 6), copy->get_staticdata());
    EXPECT_FALSE(reloaded.valid()) << "a copy never survives a reload";
}

TEST_F(ThreatKindsTest, AcidToolSparesTeamNukeAndWearsOnOthers) {
    engine::Player& p = player("ann");
    Bot& nuke = threat("terminator", 1, 0);
    use(p, "orvik_threats:acid", engine::PointedThing::object(nuke.object));
    EXPECT_EQ(p.get_wielded_item().wear, 0);
    EXPECT_EQ(hp(nuke.object), 200);
    ObjectRef th = thing(2, 0);
    use(p, "orvik_threats:acid", engine::PointedThing::object(th));
    // The wear comes from a single use, since the helper put a fresh tool in the hand just before.
    // The earlier use on team nuke cost nothing.
    EXPECT_EQ(p.get_wielded_item().wear, 6000);
    EXPECT_EQ(hp(th), 19);
}

TEST_F(ThreatKindsTest, KillerPlantIsPlantedOnTheGroundOnlyAndDragsDown) {
    // The entity only serves to plant: it is gone at once and leaves a node with an owner in its
    // metadata.
    ObjectRef k = add(entity("killerplant"), ground(0, 0));
    EXPECT_FALSE(k.valid());
    EXPECT_EQ(node({0, kGround + 1, 0}), "orvik_threats:killerplant");
    EXPECT_FALSE(game.map().find_meta({0, kGround + 1, 0})->get_string("owner").empty());

    ObjectRef high = add(entity("killerplant"), {6, kGround + 13.5, 6});
    EXPECT_FALSE(high.valid());
    // Checks the whole column from the first cell above the ground up to the spawn height, so a
    // plant set anywhere along the way would show.
    for (int y = kGround + 1; y <= kGround + 14; ++y) EXPECT_EQ(node({6, double(y), 6}), "air");

    ObjectRef victim = thing(1, 0);
    game.run(3.2);
    // The victim began at kGround + 1, one node beside the plant, and has been dragged three nodes
    // down.
    EXPECT_EQ(victim.get_pos()->y, kGround + 1 - 3);
}

TEST_F(ThreatKindsTest, SlimeBreedsWhereItsLostTargetStood) {
    Bot& s = threat("slime");
    ObjectRef target = thing(1, 1);
    s.on_punching(s, target);
    s.fight = target;
    // While the target is still there, the step must not breed; only the step after fight is
    // cleared below does.
    s.step(s, 0.1);
    EXPECT_EQ(bots(entity("slime")).size(), 1u);
    s.fight = ObjectRef();
    s.step(s, 0.1);
    EXPECT_EQ(bots(entity("slime")).size(), 2u);
    s.step(s, 0.1);
    EXPECT_EQ(bots(entity("slime")).size(), 2u) << "one new slime per lost target";
}

TEST_F(ThreatKindsTest, QuakeOpensLevelColumnsAndClosesThemAgain) {
    // The end point lies 10 below ground level, yet the columns open at the height of the ground,
    // so the line is not followed downwards.
    t->quake({0, kGround + 1.5, 0}, {5, kGround - 10, 0});
    EXPECT_EQ(t->n, 1);
    game.run(1);
    EXPECT_EQ(node({2, kGround, 0}), "air");
    EXPECT_EQ(node({2, kGround - 3, 0}), "air");
    game.run(10.5);
    EXPECT_EQ(node({2, kGround, 0}), "default:dirt");
    // n counts the running fissures: it is 1 while this one is open and falls back to 0 once the
    // ground is closed, here 11.5 s after the start.
    EXPECT_EQ(t->n, 0);

    // Set by hand above the limit of running fissures, so the next quake must leave the ground as
    // it is.
    t->n = 21;
    t->quake({0, kGround + 1.5, 0}, {5, kGround + 1.5, 0});
    game.run(1);
    EXPECT_EQ(node({2, kGround, 0}), "default:dirt") << "too many fissures run";

    // The count has to go back to 0 first, or the quake would be refused for the number of
    // fissures and not for the length of its line.
    t->n = 0;
    t->quake({0, kGround + 1.5, 0}, {1e9, kGround + 1.5, 0});
    EXPECT_EQ(t->n, 0) << "a line no tool can reach is refused";
}

TEST_F(ThreatKindsTest, C4ChargeBlowsItsTargetOrComesBack) {
    engine::Player& p = player("ann");
    ObjectRef a = thing(4, 4);
    use(p, "orvik_threats:c4", engine::PointedThing::object(a));
    ASSERT_EQ(t->c4.count("ann"), 1u);
    EXPECT_TRUE(p.inventory().contains_item("main", engine::ItemStack("orvik_threats:c4_controler")));
    ObjectRef b = thing(-4, -4);
    // The second charge goes into another slot by hand, because the use helper would overwrite the
    // wielded slot, where the controller may be.
    p.inventory().set_stack("main", 2, engine::ItemStack("orvik_threats:c4"));
    p.set_wield_index(2);
    game.interact().use_item(p, engine::PointedThing::object(b));
    EXPECT_EQ(p.get_wielded_item().count, 1) << "a second charge is refused";

    a.remove();
    // This replaces the refused charge in slot 2, so the charge found in the inventory afterwards
    // is the one that came back from the removed target.
    use(p, "orvik_threats:c4_controler", engine::PointedThing::nothing());
    EXPECT_EQ(t->c4.count("ann"), 0u);
    EXPECT_TRUE(p.inventory().contains_item("main", engine::ItemStack("orvik_threats:c4")));
    EXPECT_FALSE(p.inventory().contains_item("main", engine::ItemStack("orvik_threats:c4_controler")));
}

TEST_F(ThreatKindsTest, MindManipulatorOnAMonsterChangesOnlyItsTeam) {
    engine::Player& p = player("ann");
    Bot& g = threat("toxic_gassman", 2, 0);
    use(p, "orvik_threats:mind_manipulator", engine::PointedThing::object(g.object));
    // A result of 0 from rfind with start 0 means that the team name begins with this text;
    // whatever follows it is left open.
    EXPECT_EQ(g.team.rfind("mind_manipulator", 0), 0u);
    // A bot that is already a monster keeps its chance of 5, while the animal below is turned into
    // a monster with a chance of 2.
    EXPECT_EQ(g.attack_chance, 5);
    ObjectRef a = thing(3, 0);
    use(p, "orvik_threats:mind_manipulator", engine::PointedThing::object(a));
    EXPECT_EQ(a.field("type").as_string(), "monster");
    EXPECT_EQ(a.field("attack_chance").as_number(), 2);
}

TEST_F(ThreatKindsTest, TerminatorShockWaveSparesItsTeamAndThrowsPlayers) {
    Bot& term = threat("terminator");
    ObjectRef mate = threat("toxic_gassman", 1, 0).object;
    ObjectRef animal = thing(-1, 0);
    ObjectRef body = thing(0, 1);
    // An empty type marks the object as a body: the wave pushes it but takes no health.
    body.set_field("type", "");
    engine::Player& p = player("ann");
    p.set_pos({0, kGround + 0.5, -1});
    term.on_punching(term, p.object());
    EXPECT_EQ(hp(mate), 100);
    EXPECT_LT(hp(animal), 20);
    // Each object is checked along the axis on which it stands from the terminator: the animal on
    // x, the body on z.
    EXPECT_NE(animal.get_velocity()->x, 0) << "flung";
    EXPECT_EQ(hp(body), 20) << "a body of empty type is only flung";
    EXPECT_NE(body.get_velocity()->z, 0);
    // No engine step runs between the punch and this check, so the player's position itself is
    // moved, from z = -1 outwards.
    EXPECT_LT(p.get_pos().z, -5) << "thrown far away";
}

TEST_F(ThreatKindsTest, ToxicGassmanPoisonsAndItsDeathCloudRunsOnce) {
    Bot& g = threat("toxic_gassman");
    ObjectRef a = thing(3, 0), b = thing(-3, 0);
    g.on_punching(g, a);
    EXPECT_TRUE(t->poisoned(a));
    // Called directly, so the bot stays in the world and the same death can be run again below.
    g.death(g, ObjectRef(), *g.object.get_pos());
    EXPECT_TRUE(t->poisoned(b));
    EXPECT_EQ(hp(b), 19);
    g.death(g, ObjectRef(), *g.object.get_pos());
    // One dose took b from 20 to 19; a second cloud would have brought it to 18.
    EXPECT_EQ(hp(b), 19) << "the cloud ran once";
}

TEST_F(ThreatKindsTest, PullMonsterDragsItsVictimDownUnlessACaveIsBelow) {
    Bot& pm = threat("pull_monster");
    ObjectRef cave_victim = thing(6, 0);
    // An open cell two below the ground surface counts as a cave and keeps the monster from
    // starting its pull.
    game.map().set_node({6, kGround - 2, 0}, {"air"});
    pm.on_punching(pm, cave_victim);
    EXPECT_FALSE(fields(pm).pull_down) << "a free cell below: no pull";

    ObjectRef victim = thing(2, 0);
    pm.on_punching(pm, victim);
    ASSERT_TRUE(fields(pm).pull_down);
    EXPECT_TRUE(pm.step(pm, 0.1)) << "it goes under";
    // Together with the step above, these four steps bring the victim from kGround + 1 down to
    // kGround - 2; only the step after them punches it.
    for (int i = 0; i < 3; ++i) pm.step(pm, 0.1);
    EXPECT_EQ(victim.get_pos()->y, kGround - 2);
    // Its ground cell is the one below its rounded position; it sinks three cells from there.
    EXPECT_EQ(pm.object.get_pos()->y, kGround - 1);
    pm.step(pm, 0.1);
    EXPECT_EQ(hp(victim), 19) << "punched while buried";
}

TEST_F(ThreatKindsTest, NinjaHidesInAFightAndShowsWhenHit) {
    Bot& n = threat("ninja");
    n.fight = thing(3, 0);
    n.step(n, 0.1);
    EXPECT_FALSE(n.object.get_properties()->is_visible);
    hit(n.object, 1);
    EXPECT_TRUE(n.object.get_properties()->is_visible);
    EXPECT_FALSE(fields(n).finvist);
}

TEST_F(ThreatKindsTest, QuantumCoreMovesItsUserOntoThePointedNode) {
    engine::Player& p = player("ann");
    p.set_pos({0, kGround + 0.5, 0});
    use(p, "orvik_threats:quantumcore", engine::PointedThing::node({3, kGround, 0}, {3, kGround + 1, 0}));
    // The pointed free cell is at kGround + 1, and the user ends one node above that.
    EXPECT_EQ(p.get_pos(), Vec3(3, kGround + 2, 0));
}

TEST_F(ThreatKindsTest, BronzeTerminatorGrabsOnlyStandingStill) {
    Bot& b = threat("bronze_terminator");
    ObjectRef victim = thing(1, 0);
    // Any vertical speed shows that the bot is not standing still, so the same punch that grabs
    // below does nothing here.
    b.object.set_velocity({0, -2, 0});
    b.on_punching(b, victim);
    EXPECT_FALSE(fields(b).att.valid());
    b.object.set_velocity({0, 0, 0});
    b.on_punching(b, victim);
    EXPECT_EQ(fields(b).att, victim);
    EXPECT_EQ(b.controlled, 1);
}

TEST_F(ThreatKindsTest, LavaSetsFiresOnlyOnFreeCellsWithGroundBelow) {
    Bot& l = threat("lava");
    game.map().set_node({1, kGround + 1, 1}, {"default:lava_source"});
    // With luck taken out, a cell that stays without fire does so because of the rules for its
    // content and its ground.
    low = true;  // every draw succeeds
    l.step(l, 0.1);
    EXPECT_EQ(node({-1, kGround + 1, 1}), "fire:basic_flame");
    EXPECT_EQ(node({1, kGround + 1, 1}), "default:lava_source") << "an igniter is left alone";
    EXPECT_EQ(node({-1, kGround + 2, 1}), "air") << "no walkable ground below";
}

TEST_F(ThreatKindsTest, NitrogenblowDeathFreezesAroundButNotIceStatues) {
    Bot& nb = threat("nitrogenblow");
    auto* n = game.table<orvik_nitroglycerine::OrvikNitroglycerine>("orvik_nitroglycerine");
    // The flag is raised only while the statue is added and lowered right after, before the blast
    // places any ice of its own.
    n->newice = true;
    ObjectRef statue = game.objects().add_entity({5, kGround + 0.5, 0}, orvik_nitroglycerine::kIce);
    n->newice = false;
    ASSERT_TRUE(statue.valid());
    ObjectRef victim = thing(0, 5);
    // The statue and the victim are both 5 away, so what they are decides their fate and not the
    // distance.
    nb.death(nb, ObjectRef(), *nb.object.get_pos());
    EXPECT_TRUE(statue.valid());
    EXPECT_FALSE(victim.valid()) << "frozen";
    EXPECT_TRUE(nb.field("orvik_ice").truthy());
}

}  // namespace
}  // namespace orvik_threats::test
