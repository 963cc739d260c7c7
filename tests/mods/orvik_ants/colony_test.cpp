// Colonies: the kind and nodes as registered, founding, hatching, the hill, feeding and
// rebuilding a lost base.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/registry.hpp"
#include "mods/orvik_ants/ants_fixture.hpp"

namespace orvik_ants::test {
namespace {

using AntsColonyTest = AntsTest;

// Cells as a set that tells a difference cell by cell.
using Cells = std::set<std::tuple<double, double, double>>;
// Follows a colony from its registration through founding, hatching, hill building and feeding to
// the rebuilding of a lost base. The colony's record lives in the metadata of the base node as
// team, color, count, size and s, and ants hold copies of most of it. count is the quota
// base_timer hatches up to, deliver raises count and s with what it feeds, and a full s raises
// size, the radius from which hill_cells lists the cells that gen_hill fills over time. Many tests
// write that record by hand with base() and then call one of these methods directly. Cell lists
// are compared as sets where their order does not matter.
Cells cell_set(const std::vector<Vec3>& v) {
    Cells out;
    for (Vec3 p : v) out.insert({p.x, p.y, p.z});
    return out;
}
// Exact comparison of doubles is fine here, because cells have whole coordinates.
bool has(const Cells& c, Vec3 p) { return c.count({p.x, p.y, p.z}) > 0; }

TEST_F(AntsColonyTest, KindNodesAndCarrierAsRegistered) {
    const orvik::BotKind* kind = o->kind_of(kAnt);
    // Fatal, because everything below reads through this pointer.
    ASSERT_NE(kind, nullptr);
    const orvik::BotDef& d = kind->def;
    EXPECT_EQ(*d.hp, 4);
    EXPECT_EQ(*d.dmg, 0);
    EXPECT_EQ(*d.arm, 1);
    EXPECT_EQ(*d.distance, 10);
    EXPECT_EQ(*d.attack_chance, 2);
    // Merely the kind's default: founding or joining a colony replaces it with the colony's own
    // team.
    EXPECT_EQ(*d.team, "bug");
    EXPECT_EQ(*d.type, "monster");
    EXPECT_EQ(*d.name_color, "");
    EXPECT_EQ(*d.light, 0);
    EXPECT_EQ(*d.pickuping, 0);
    EXPECT_EQ(*d.drop_dead_body, 0);
    EXPECT_EQ(kind->properties.visual, "cube");
    EXPECT_EQ(kind->properties.textures, std::vector<std::string>(6, "orvik_ant.png"));
    // Lower corner first, then the upper one: 0.3 along each axis, but not centred on x and z. It
    // starts at y 0, so the ant's position is at its feet.
    EXPECT_EQ(kind->properties.collisionbox, (engine::Box{-0.1, 0, -0.1, 0.2, 0.3, 0.2}));
    EXPECT_DOUBLE_EQ(kind->basey, 0);
    EXPECT_EQ(*d.spawn_on, (std::vector<std::string>{"group:sand", "default:dirt_with_grass",
                                                      "default:dirt_with_dry_grass", "default:gravel"}));
    // The cap that TimerHatchesUpToQuotaAndCap works against.
    EXPECT_EQ(t->max, 20);

    const engine::NodeDef* hill = game.registry().node(kAntHill);
    const engine::NodeDef* base = game.registry().node(kAntBase);
    ASSERT_TRUE(hill && base);
    for (const engine::NodeDef* n : {hill, base}) {
        EXPECT_EQ(n->description, "Ant base");
        EXPECT_EQ(n->group("crumbly"), 1);
        EXPECT_EQ(n->group("soil"), 1);
        EXPECT_EQ(n->group("not_in_creative_inventory"), 1);
    }
    EXPECT_TRUE(hill->walkable);
    // Ants hatch inside the base's own node, so it must not block them, while the hill around it
    // is solid.
    EXPECT_FALSE(base->walkable);
    EXPECT_EQ(base->drawtype, "glasslike");
    EXPECT_TRUE(base->sunlight_propagates);

    const engine::EntityKind* carrier = game.objects().entity_kind(kCarrier);
    ASSERT_NE(carrier, nullptr);
    EXPECT_EQ(carrier->initial_properties.hp_max, 5);
    // Not physical, so nodes do not stop it as it follows its ant by velocity.
    EXPECT_FALSE(carrier->initial_properties.physical);
    EXPECT_EQ(carrier->initial_properties.textures, std::vector<std::string>(6, "orvik_air.png"));
}

TEST_F(AntsColonyTest, WildAntFoundsColonyOnGroundBelow) {
    Bot& a = ant();
    ASSERT_EQ(node(kBase), kAntBase);
    engine::NodeMeta& m = meta(kBase);
    EXPECT_EQ(m.get_int("count"), 1);
    EXPECT_EQ(m.get_int("size"), 0);
    EXPECT_EQ(m.get_string("team"), "0_2_0");
    // Six hex digits that may differ from colony to colony, then a fixed 55; base() writes a
    // colour of the same shape.
    EXPECT_TRUE(std::regex_match(m.get_string("color"), std::regex("[0-9A-F]{6}55")));
    // Hatching hangs on this timer, so a founded base without it would never raise another ant.
    EXPECT_TRUE(game.map().get_timer(kBase).is_started());
    EXPECT_EQ(a.team, "0_2_0");
    EXPECT_EQ(*a.home, kBase);
    const AntFields& f = fields(a);
    EXPECT_EQ(f.antcolor, m.get_string("color"));
    EXPECT_EQ(f.antcount, 1);
    EXPECT_EQ(f.antsize, 0);
    EXPECT_EQ(a.object.get_properties()->textures.front(), "orvik_ant.png^[colorize:#" + f.antcolor);
}

TEST_F(AntsColonyTest, FoundsNothingWithoutGroundProtectionOrRoom) {
    // Each case at its own corner of the world, more than 20 from the others.
    const Vec3 sky{-25, kSky, -25}, guarded{-25, kGround + 2, 25}, crowded{25, kGround + 2, 25},
        taken{25, kGround + 2, -25};
    // Protects the cell one below the spawn point, where the base would go, and not the cell of
    // the ant itself.
    protect([guarded](Vec3 p) { return p == guarded - Vec3(0, 1, 0); });
    // Stands 12 from the crowded spot, near enough to forbid a colony there, but 38 from the taken
    // one, so it cannot be the reason for that refusal.
    member("x", crowded + Vec3(0, 0, -12));
    // A plant in the very cell the base would need, with good ground still beneath it.
    game.map().set_node(taken - Vec3(0, 1, 0), engine::Node{"default:sapling"});
    for (Vec3 at : {sky, guarded, crowded, taken}) {
        SCOPED_TRACE(testing::Message() << at.x << "," << at.z);
        Bot& a = ant(at);
        // An ant that founds nothing is still set up as an ant and keeps its fields.
        EXPECT_EQ(fields(a).orvik_ant, 1);
    }
    EXPECT_TRUE(game.map().find_nodes_in_area({kMin, kMin, kMin}, {kMax, kMax, kMax}, {kAntBase}).positions.empty());
}

TEST_F(AntsColonyTest, HatchlingJoinsItsColony) {
    base(kBase, "red", 5, 2);
    // Spawning in the base's own node makes it a hatchling: it takes over the record found there
    // instead of founding a colony.
    Bot& h = ant(kBase);
    EXPECT_EQ(h.team, "red");
    EXPECT_EQ(*h.home, kBase);
    EXPECT_EQ(fields(h).antcolor, "12AB0F55");
    EXPECT_EQ(fields(h).antcount, 5);
    EXPECT_EQ(fields(h).antsize, 2);
    // It sets off on a plain walk.
    ASSERT_TRUE(fields(h).antdig);
    EXPECT_FALSE(fields(h).antdig->pos);
    EXPECT_FALSE(h.path.empty());
}

TEST_F(AntsColonyTest, TimerHatchesUpToQuotaAndCap) {
    struct Case {
        int count, live;
        bool hatches;
    };
    const Vec3 at{0, kGround + 1, 8};
    // An ant hatches while fewer live than the quota and no more than 20 live. With quota 30, 20
    // live ants still allow one more, while 21 do not.
    for (const Case& c : {Case{1, 1, false}, Case{1, 0, true}, Case{3, 2, true}, Case{30, 21, false},
                          Case{30, 20, true}}) {
        SCOPED_TRACE(testing::Message() << "quota " << c.count << ", live " << c.live);
        for (ObjectRef obj : all(kAnt)) obj.remove();
        game.objects().flush_removals();
        // Writes the whole record anew, so a quota from the case before cannot leak into this one.
        base(at, "blue", c.count);
        for (int i = 0; i < c.live; ++i) member("blue");
        // Ants of another colony do not count.
        for (int i = 0; i < 3; ++i) member("green");
        // Counted after the strangers are in place, so the difference below is the hatchling
        // alone.
        const size_t before = all(kAnt).size();
        // True whether or not an ant hatched, so the answer does not depend on the quota.
        EXPECT_TRUE(t->base_timer(at));
        EXPECT_EQ(all(kAnt).size(), before + (c.hatches ? 1 : 0));
    }
}

TEST_F(AntsColonyTest, NextHatchingFollowsTheDeathOfTheOnlyAnt) {
    Bot& a = ant();
    ObjectRef first = a.object;
    a.controlled = 1;  // it stays put
    // Long enough for the base's timer to fire, yet with quota 1 and one live ant nothing may
    // hatch.
    run(10.5);
    EXPECT_EQ(all(kAnt).size(), 1u);
    o->punchdmg(first, 20);
    EXPECT_FALSE(first.valid());
    run(10);
    // Exactly one: the first hatchling fills the quota of 1 again.
    ASSERT_EQ(all(kAnt).size(), 1u);
    EXPECT_EQ(bot(all(kAnt).front()).team, "0_2_0");
}

TEST_F(AntsColonyTest, HillCellsKeepTunnelsAndSpareTheBase) {
    const Vec3 b{0, 10, 0};  // in open air
    game.map().set_node(b, engine::Node{kAntBase});
    auto cells = [&](int r) { return cell_set(t->hill_cells(b, r)); };
    // Radius 1: the base layer is all tunnel; the cell above is the first of its layer.
    EXPECT_EQ(cells(1), cell_set({b + Vec3(0, 1, 0), b + Vec3(0, -1, 0)}));

    const Cells two = cells(2);
    // 33 whole-numbered cells lie within distance 2 of the base. The tunnel cross in the base
    // layer, 9 cells with the base itself, is left out: 33 - 9 = 24.
    EXPECT_EQ(two.size(), 24u);
    for (Vec3 cross : {Vec3(1, 0, 0), Vec3(-2, 0, 0), Vec3(0, 0, 1), Vec3(0, 0, -2), Vec3(0, 0, 0)})
        EXPECT_FALSE(has(two, b + cross));
    EXPECT_TRUE(has(two, b + Vec3(1, 0, 1)));

    // Kept as a list as well, because a set would lose the filling order checked at the end.
    const std::vector<Vec3> order = t->hill_cells(b, 3);
    const Cells three = cell_set(order);
    // The first layer above: openings at 2 and 3 on the axis lines, its first cell filled anyway.
    for (Vec3 open : {Vec3(-2, 1, 0), Vec3(2, 1, 0), Vec3(0, 1, 2), Vec3(0, 1, -2)}) EXPECT_FALSE(has(three, b + open));
    // On the very rim: 4 + 1 + 4 = 9, which is 3 squared, so a cell at exactly the radius still
    // belongs to the hill.
    EXPECT_TRUE(has(three, b + Vec3(-2, 1, -2)));
    EXPECT_TRUE(has(three, b + Vec3(0, 1, 1)));
    EXPECT_FALSE(has(three, b + Vec3(3, 0, 0)));
    // Filled layer by layer from the bottom.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end(), [](Vec3 p, Vec3 q) { return p.y < q.y; }));
}

TEST_F(AntsColonyTest, HillGrowsAroundSolidCellsOverProtectionAndKeepsLaterNodes) {
    // gen_hill is given the position alone and takes the radius, here 2, from this record.
    base(kBase, "red", 1, 2);
    // All three lie off the axis lines, so none of them is left out for being a tunnel.
    const Vec3 stone = kBase + Vec3(1, 0, 1), guarded = kBase + Vec3(-1, 0, -1), later = kBase + Vec3(1, 1, 1);
    game.map().set_node(stone, engine::Node{"default:stone"});
    protect([guarded](Vec3 p) { return p == guarded; });
    const std::vector<Vec3> cells = t->hill_cells(kBase, 2);
    EXPECT_FALSE(cells.empty());
    EXPECT_EQ(std::count(cells.begin(), cells.end(), stone), 0);
    // Protection does not keep a cell off the list, unlike the stone.
    EXPECT_EQ(std::count(cells.begin(), cells.end(), guarded), 1);
    t->gen_hill(kBase);
    // A chest placed before its turn stays.
    game.map().set_node(later, engine::Node{"default:chest"});
    // A cell falls due every 0.01 seconds, so this covers the whole list with 0.2 to spare.
    run(cells.size() * 0.01 + 0.2);
    EXPECT_EQ(node(later), "default:chest");
    EXPECT_EQ(node(kBase), kAntBase);
    EXPECT_EQ(node(stone), "default:stone");
    EXPECT_EQ(node(guarded), kAntHill);
    EXPECT_EQ(node(kBase + Vec3(-1, 1, -1)), kAntHill);
    EXPECT_EQ(node(kBase + Vec3(0, 2, 0)), kAntHill);
    EXPECT_EQ(node(kBase + Vec3(2, 0, 0)), "air");  // tunnel
}

TEST_F(AntsColonyTest, HillGrowsToTheWholeSizeOneCellEveryHundredthOfASecond) {
    // The n-th cell is due n hundredths of a second after the call.
    base(kBase, "red", 1, 3);
    // Listed before gen_hill, while the cells are still free to be filled.
    std::vector<Vec3> cells = t->hill_cells(kBase, 3);
    t->gen_hill(kBase);
    // The fifth cell is due at 0.05 and the sixth at 0.06, so a single step of 0.055 must fill
    // indices 0 to 4 and no more.
    game.step(0.055);
    for (size_t n = 0; n < cells.size(); ++n) ASSERT_EQ(node(cells[n]) == kAntHill, n < 5) << n;

    // However big the colony grew.
    meta(kBase).set_int("size", 20);
    cells = t->hill_cells(kBase, 20);
    // Radius 20 over flat ground: the upper half ball less the tunnels and openings.
    ASSERT_GT(cells.size(), 15000u);
    t->gen_hill(kBase);
    // Over 150 seconds of game time, run in steps of half a second to keep their number low. Many
    // cells fall due within one step and all of them have to be filled.
    run(cells.size() * 0.01 + 0.5, 0.5);
    for (const Vec3& c : cells) ASSERT_EQ(node(c), kAntHill) << engine::to_string(c);
    EXPECT_EQ(node(kBase + Vec3(0, 20, 0)), kAntHill);
    EXPECT_EQ(node(kBase + Vec3(20, 0, 0)), "air");  // the tunnel's end
    EXPECT_EQ(node(kBase + Vec3(0, 21, 0)), "air");
}

class AntsFeedingTest : public AntsTest {
protected:
    // An ant of the colony "red" at home, standing beside its base.
    Bot& feeder(int s, int count = 1, int size = 0) {
        base(kBase, "red", count, size, s);
        Bot& a = member("red", kBase + Vec3(1, 0, 0));
        // Set by hand, since member() joins no base and deliver looks for the base at the ant's
        // home.
        a.home = kBase;
        return a;
    }
};

TEST_F(AntsFeedingTest, TenUnitsGrowTheHillOnce) {
    struct Case {
        int s, units, size, s_after;
    };
    // Growth is checked once, after everything has been fed, and it sets s to 0. Twelve units from
    // 0 therefore give size 1 and s 0: the two above ten are not kept, and size does not rise
    // twice.
    for (const Case& c : {Case{0, 9, 0, 9}, Case{8, 1, 0, 9}, Case{9, 1, 1, 0}, Case{0, 12, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << "s " << c.s << ", units " << c.units);
        for (ObjectRef obj : game.objects().entities()) obj.remove();
        game.objects().flush_removals();
        Bot& a = feeder(c.s, 4);
        std::vector<ObjectRef> items;
        for (int i = 0; i < c.units; ++i) items.push_back(item(kBase + Vec3(0, 0.2, 0)));
        t->deliver(a, fields(a));
        // count takes in every unit, also those past the tenth: 4 + 12 = 16 in the last case.
        EXPECT_EQ(meta(kBase).get_int("count"), 4 + c.units);
        EXPECT_EQ(meta(kBase).get_int("size"), c.size);
        EXPECT_EQ(meta(kBase).get_int("s"), c.s_after);
        // The ant's copy has to follow the record when the hill grows.
        EXPECT_EQ(fields(a).antsize, c.size);
        for (ObjectRef i : items) EXPECT_FALSE(i.valid());
        EXPECT_TRUE(a.object.valid());
    }
}

TEST_F(AntsFeedingTest, PlayersAndStrangersAreFedOwnAntsSpared) {
    Bot& a = feeder(0);
    engine::Player& p = player();
    p.set_pos(kBase + Vec3(0, 0, 1.5));
    Bot& kin = member("red", kBase + Vec3(-1, 0, 0));
    Bot& stranger = member("blue", kBase + Vec3(0, 0, -1));
    // Taken before deliver, because the stranger does not outlive it and must not be reached
    // through its Bot afterwards.
    ObjectRef stranger_obj = stranger.object;
    ObjectRef kin_obj = kin.object;
    t->deliver(a, fields(a));
    // The player is hurt but survives, and still counts as one unit of food.
    EXPECT_EQ(p.object().get_hp(), 10);
    EXPECT_FALSE(stranger_obj.valid());
    ASSERT_TRUE(kin_obj.valid());
    EXPECT_EQ(kin_obj.get_hp(), 4);
    // 1 + 2 = 3: the player and the stranger count, the ant of the same team and the feeder itself
    // do not.
    EXPECT_EQ(meta(kBase).get_int("count"), 3);
    EXPECT_EQ(meta(kBase).get_int("s"), 2);
}

TEST_F(AntsFeedingTest, LostBaseIsRebuiltWithItsTeam) {
    Bot& a = feeder(0, 6, 1);
    // Different from the colour feeder() wrote into the base, so the rebuilt record can only come
    // from the ant's copies.
    fields(a).antcolor = "00FF0055";
    fields(a).antcount = 6;
    fields(a).antsize = 1;
    game.map().set_node(kBase, engine::Node{"air"});
    t->deliver(a, fields(a));
    ASSERT_EQ(node(kBase), kAntBase);
    EXPECT_EQ(meta(kBase).get_string("color"), "00FF0055");
    // Equal to the ant's copy: the delivery that rebuilds the base adds nothing to the count.
    EXPECT_EQ(meta(kBase).get_int("count"), 6);
    EXPECT_EQ(meta(kBase).get_int("size"), 1);
    EXPECT_EQ(meta(kBase).get_string("team"), "red");
    // Its hatchlings are of the colony, so feeding spares them.
    Bot& h = ant(kBase);
    EXPECT_EQ(h.team, "red");
}

TEST_F(AntsFeedingTest, AntWithNowhereToRebuildDies) {
    Bot& a = feeder(0);
    ObjectRef obj = a.object;
    // The ant itself still stands on good ground. The place to rebuild is sought at its home,
    // where there is no ground below.
    a.home = Vec3(0, kSky, 0);
    t->deliver(a, fields(a));
    EXPECT_FALSE(obj.valid());
    // The colony's old base at kBase is the one found, so no second one was placed.
    EXPECT_TRUE(game.map().find_nodes_in_area({-5, kGround, -5}, {5, 20, 5}, {kAntBase}).positions.size() == 1);
}

}  // namespace
}  // namespace orvik_ants::test
