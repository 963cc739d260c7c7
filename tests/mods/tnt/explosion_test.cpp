// The explosion: radius growth, the carved sphere, the voxel decisions, drops, objects, effects.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/effects.hpp"
#include "engine/entity.hpp"
#include "engine/objects.hpp"
#include "engine/protection.hpp"
#include "engine/random.hpp"
#include "mods/tnt/tnt_fixture.hpp"

namespace tnt::test {
namespace {

using engine::ItemStack;
using engine::Vec3;

// The rows pin base times the cube root of count, cut down to a whole number: 3 x 12 is 6.87 and
// gives 6, 3 x 13 is 7.05 and gives 7. At 64 and 125 the table expects one less than the exact
// product (3 x 64 gives 11, 5 x 125 gives 24), while 8 and 27 hit it exactly, so a change in the
// rounding or in how the root is taken shows up here.
TEST(TntExplosionRadius, GrowsWithTheCubeRootOfTheCount) {
    struct Row {
        int base, count, radius;
    };
    for (const Row& r : std::vector<Row>{{3, 1, 3},   {3, 2, 3},   {3, 3, 4},   {3, 4, 4},   {3, 5, 5},   {3, 7, 5},
                                         {3, 8, 6},   {3, 12, 6},  {3, 13, 7},  {3, 18, 7},  {3, 19, 8},  {3, 26, 8},
                                         {3, 27, 9},  {3, 37, 9},  {3, 38, 10}, {3, 49, 10}, {3, 50, 11}, {3, 64, 11},
                                         {3, 65, 12}, {3, 81, 12}, {3, 82, 13}, {3, 101, 13}, {3, 102, 14},
                                         {3, 125, 14}, {5, 1, 5},  {5, 2, 6},   {5, 8, 10},  {5, 27, 15},
                                         {5, 64, 19}, {5, 125, 24}})
        EXPECT_EQ(Tnt::grown_radius(r.base, r.count), r.radius) << r.base << " x " << r.count;
}

// Adds nothing to the shared fixture; the separate name puts these tests in a suite of their own.
class TntExplosion : public TntTest {};

// Both blasts must leave the same hole cell for cell, because the draws that roughen the edge
// start again from the same seed. The test replays those draws to predict the edge cells.
TEST_F(TntExplosion, CarvesTheSameSeededSphereWhereverItGoesOff) {
    const int R = 3;
    BoomDef d = def(R, 6);
    d.disable_drops = true;
    // The centres are 10 apart in x and z and the cubes checked reach 3 nodes out, so neither
    // crater can touch the cells compared for the other.
    const Vec3 a(0, -15, 0), b(10, -15, 10);
    t->boom(a, d);
    t->boom(b, d);
    // The cells at distance exactly R are taken only for a draw of at most 100: the draws follow
    // z, then y, then x, one per cell, air or not.
    engine::PseudoRandom rng(1700000000);
    int inner = 0, edge_taken = 0, edge_kept = 0;
    for (int z = -R; z <= R; ++z)
        for (int y = -R; y <= R; ++y)
            for (int x = -R; x <= R; ++x) {
                // Drawn before any branch, even where the value goes unused: skipping one cell
                // would shift the stream for all cells after it.
                const int n = rng.next(80, 125);
                const int r2 = x * x + y * y + z * z;
                const std::string at_a = at(a + Vec3(x, y, z));
                EXPECT_EQ(at_a, at(b + Vec3(x, y, z))) << x << "," << y << "," << z;
                // The draw scales the squared distance by 80 to 125 percent, so cells up to 0.8
                // R^2 go whatever is drawn and cells beyond 1.25 R^2 stay. For R = 3 that is r2 up
                // to 7 and from 12 on; r2 = 9 hangs on the draw, and 8, 10 and 11 are only
                // compared between the two craters.
                if (r2 * 10 <= 8 * R * R) {
                    EXPECT_EQ(at_a, "air");
                    ++inner;
                } else if (r2 * 100 > 125 * R * R) {
                    EXPECT_EQ(at_a, "default:stone");
                } else if (r2 == R * R) {
                    EXPECT_EQ(at_a, n <= 100 ? "air" : "default:stone") << x << "," << y << "," << z;
                    (n <= 100 ? edge_taken : edge_kept)++;
                }
            }
    // Without these three counts a seed that never reached a branch would let the loop pass
    // without testing it; the edge needs both outcomes.
    EXPECT_GT(inner, 0);
    EXPECT_GT(edge_taken, 0);
    EXPECT_GT(edge_kept, 0);
    EXPECT_EQ(explosions().size(), 2u);
}

TEST_F(TntExplosion, LogsTheGrownRadiusAndThePositionAsGiven) {
    // The fractional x must come out in the log unrounded.
    t->boom(Vec3(0.5, 10, -2), def(3, 6));
    ASSERT_EQ(explosions().size(), 1u);
    EXPECT_EQ(explosions()[0], "[tnt] A TNT explosion occurred at (0.5,10,-2) with radius 3");
    EXPECT_EQ(game.effects().journal_count("sound", "tnt_explode"), 1u);
}

TEST_F(TntExplosion, SwallowsNearbyTntAndGrows) {
    // Eight blocks in a 2 x 2 x 2 cube, the one at the centre included, so the radius is 3 times
    // the cube root of 8, which is 6. Were the centre left out, 7 blocks would give 5. The damage
    // radius doubles with it, from 6 to 12.
    fill(Vec3(0, 10, 0), Vec3(1, 11, 1), kTnt);
    engine::Player& near = player("near");
    engine::Player& far = player("far");
    near.set_pos(Vec3(0, 10, 11));
    far.set_pos(Vec3(0, 10, 13));
    t->boom(Vec3(0, 10, 0), t->kinds.at(kTnt));
    ASSERT_EQ(explosions().size(), 1u);
    EXPECT_NE(explosions()[0].find("with radius 6"), std::string::npos);
    // The three low bits of i are the x, y and z offsets, which visits each corner of the cube
    // once: i = 6 is binary 110 and gives (0, 11, 1).
    for (int i = 0; i < 8; ++i) EXPECT_EQ(at(Vec3(i & 1, 10 + (i >> 1 & 1), i >> 2 & 1)), "air");
    // Damage radius 12: 4 * 12 / 11 at 11 nodes, nothing at 13.
    EXPECT_EQ(near.get_hp(), 20 - 4);
    EXPECT_EQ(far.get_hp(), 20);
    game.run(1);
    EXPECT_EQ(explosions().size(), 1u) << "swallowed TNT does not go off again";
}

TEST_F(TntExplosion, ThrowsPlayersOutAndHurtsThem) {
    engine::Player& p = player();
    p.set_pos(Vec3(3, 10, 0));
    engine::Player& centre = player("bob");
    centre.set_pos(Vec3(20, 10, 20));
    t->boom(Vec3(0, 10, 0), def(3, 6));
    // Damage is 4 * 6 / 3 = 8 at 3 nodes, taken from 20. The push moves the player one node
    // outwards along x and 0.2 up. The second player is some 28 nodes off and keeps full health
    // for the blast that follows.
    EXPECT_EQ(p.get_hp(), 12);
    const Vec3 pos = p.get_pos();
    EXPECT_NEAR(pos.x, 4, 1e-9);
    EXPECT_NEAR(pos.y, 10.2, 1e-9);
    EXPECT_NEAR(pos.z, 0, 1e-9);
    // At the centre there is no way out but up (d counts as 1: damage 4 * 2 / 1).
    t->boom(Vec3(20, 10, 20), def(1, 2));
    EXPECT_EQ(centre.get_hp(), 12);
    const Vec3 c = centre.get_pos();
    EXPECT_NEAR(c.x, 20, 1e-9);
    EXPECT_NEAR(c.y, 12.2, 1e-9);
    EXPECT_NEAR(c.z, 20, 1e-9);
}

// Stands in for an entity with a blast callback: it notes each damage value it is offered and
// answers with whatever the test has put in result. With result left empty the blast treats it in
// the default way, with both damage and knock-back.
struct Target : engine::Entity {
    std::optional<engine::BlastResult> result;
    std::vector<double> blasts;
    std::optional<engine::BlastResult> on_blast(double damage) override {
        blasts.push_back(damage);
        return result;
    }
};

TEST_F(TntExplosion, EntitiesDecideAboutDamageAndKnockBack) {
    engine::EntityKind kind;
    kind.initial_properties.hp_max = 20;
    kind.initial_properties.physical = false;
    // Called for each new object, so every target has its own record and its own answer.
    kind.make = [] { return std::make_unique<Target>(); };
    ASSERT_TRUE(game.objects().register_entity("t:target", std::move(kind)));
    auto add = [&](Vec3 p) { return game.objects().add_entity(p, "t:target"); };
    const Vec3 c(0, 10, 0);
    engine::ObjectRef plain = add(c + Vec3(2, 0, 0));
    engine::ObjectRef shielded = add(c + Vec3(-2, 0, 0));
    // The fields are damage, knock-back and extra drops, in that order. This one refuses the
    // damage, accepts the push and hands over a stack to be thrown out.
    shielded.entity_as<Target>()->result = engine::BlastResult{false, true, {ItemStack("default:glass 2")}};
    engine::ObjectRef immortal = add(c + Vec3(0, 0, 2));
    immortal.set_armor_groups({{"immortal", 1}});
    engine::ObjectRef still = add(c + Vec3(0, 0, -2));
    // The reverse of the shielded target: hurt, but not moved.
    still.entity_as<Target>()->result = engine::BlastResult{true, false, {}};

    // The answers have to be set before this call, since the callbacks run inside it. All four
    // targets sit 2 nodes out, so each is offered 4 * 6 / 2 = 12, and they lie on different sides
    // so that the sign of the velocity shows the direction of the push.
    t->boom(c, def(3, 6));
    EXPECT_EQ(plain.entity_as<Target>()->blasts, std::vector<double>{12});
    EXPECT_EQ(plain.get_hp(), 20 - 12);
    EXPECT_GT(plain.get_velocity()->x, 20);
    EXPECT_EQ(shielded.get_hp(), 20);
    EXPECT_LT(shielded.get_velocity()->x, -20);
    // The armor group stops the damage only; the knock-back still applies.
    EXPECT_EQ(immortal.get_hp(), 20);
    EXPECT_GT(immortal.get_velocity()->z, 20);
    EXPECT_EQ(still.get_hp(), 8);
    EXPECT_EQ(*still.get_velocity(), Vec3());
    // The exact match also shows that the blast itself dropped nothing here.
    EXPECT_EQ(dropped(), std::vector<std::string>{"default:glass 2"});
}

// An enormous power must be cut to a speed of 250, with the small margin for rounding. When both
// points coincide there is no direction to push in, and the old velocity comes back unchanged
// instead of a division by zero.
TEST_F(TntExplosion, KnockBackIsCappedAndNeedsADirection) {
    const Vec3 v = t->calc_velocity(Vec3(), Vec3(1, 0, 0), Vec3(), 1e6);
    EXPECT_LE(engine::length(v), 250 + 1e-9);
    EXPECT_GT(v.x, 249);
    EXPECT_EQ(t->calc_velocity(Vec3(1, 2, 3), Vec3(1, 2, 3), Vec3(4, 5, 6), 100), Vec3(4, 5, 6));
}

// A node that records how the blast treated it.
struct Probe {
    std::vector<double> intensities;
    std::string neighbour_then;  // the node next to it when its callback ran
};

TEST_F(TntExplosion, VoxelDecisions) {
    // Shared ownership, because the callback is stored in the registered definition and copied
    // with it, and each copy has to write to the record the test reads.
    auto probe = std::make_shared<Probe>();
    engine::NodeDef box;
    box.name = "t:box";
    box.tiles = {"t_box.png"};
    engine::Game* g = &game;
    // The callback returns drops but leaves the node alone. A node with a blast callback is not
    // removed by the blast, which is why the box is still there in the cases that run it.
    box.on_blast = [g, probe](Vec3 pos, double intensity) {
        probe->intensities.push_back(intensity);
        probe->neighbour_then = g->map().get_node(pos + Vec3(0, 0, 1)).name;
        return std::vector<ItemStack>{ItemStack("default:mese_crystal 2")};
    };
    game.registry().register_node(box);
    // The nodes under test are at most r2 = 5 from the centre, below the 7.2 at which the random
    // edge begins for radius 3, so no draw can spare them.
    const Vec3 c(0, 10, 0);
    const Vec3 guarded = c + Vec3(1, 0, 0), boxed = c + Vec3(2, 0, 0), plank = c + Vec3(-1, 0, 0),
               glass = c + Vec3(0, 0, -1), beside_box = boxed + Vec3(0, 0, 1);
    // Answers only for the empty name, the one this blast asks with, and passes on every other
    // question by returning no value.
    game.protection().register_protection([guarded](Vec3 pos, const std::string& name) -> std::optional<bool> {
        if (pos == guarded && name.empty()) return true;
        return std::nullopt;
    });
    struct Case {
        const char* what;
        bool ignore_protection, ignore_on_blast;
        const char *guarded_after, *box_after, *plank_after;
        std::vector<std::string> drops;  // sorted
    };
    // The plain case yields two glass, from the node beside the box and the one at z - 1; the
    // guarded one makes three once protection is ignored. With callbacks ignored the box is dug
    // like any node and drops itself rather than crystals. The wood turns into a flame and never
    // shows up as a drop.
    for (const Case& k : {
             Case{"plain", false, false, "default:glass", "t:box", "fire:basic_flame",
                  {"default:glass", "default:glass", "default:mese_crystal 2"}},
             Case{"ignoring protection", true, false, "air", "t:box", "fire:basic_flame",
                  {"default:glass 2", "default:glass", "default:mese_crystal 2"}},
             Case{"ignoring callbacks", false, true, "default:glass", "air", "fire:basic_flame",
                  {"default:glass", "default:glass", "t:box"}},
         }) {
        SCOPED_TRACE(k.what);
        // Stacks thrown out by the case before would otherwise be added to the totals of this one.
        for (const auto& obj : game.objects().entities()) obj.remove();
        probe->intensities.clear();
        set(guarded, "default:glass");
        set(boxed, "t:box");
        set(beside_box, "default:glass");
        set(plank, "default:wood");
        set(glass, "default:glass");
        BoomDef d = def(3, 6);
        d.ignore_protection = k.ignore_protection;
        d.ignore_on_blast = k.ignore_on_blast;
        t->boom(c, d);
        EXPECT_EQ(at(guarded), k.guarded_after);
        EXPECT_EQ(at(boxed), k.box_after);
        EXPECT_EQ(at(plank), k.plank_after);
        EXPECT_EQ(at(glass), "air");
        if (!k.ignore_on_blast) {
            // After the write-back, with intensity R^2 / d^2.
            EXPECT_EQ(probe->intensities, std::vector<double>{9.0 / 4});
            EXPECT_EQ(probe->neighbour_then, "air");
        } else {
            EXPECT_TRUE(probe->intensities.empty());
        }
        // The flame was started by its own construct after the blast.
        EXPECT_TRUE(game.map().get_timer(plank).is_started());
        std::vector<std::string> got = dropped();
        std::sort(got.begin(), got.end());
        std::vector<std::string> want = k.drops;
        std::sort(want.begin(), want.end());
        // Portions land wherever rand_pos puts them; only the totals matter here.
        int got_glass = 0, want_glass = 0;
        // Adds up the glass by item name, so "default:glass 2" and two single pieces count the
        // same. All other items are then compared stack by stack.
        for (const auto& s : got) got_glass += ItemStack(s).name == "default:glass" ? ItemStack(s).count : 0;
        for (const auto& s : want) want_glass += ItemStack(s).name == "default:glass" ? ItemStack(s).count : 0;
        EXPECT_EQ(got_glass, want_glass);
        auto others = [](std::vector<std::string> v) {
            std::erase_if(v, [](const std::string& s) { return ItemStack(s).name == "default:glass"; });
            return v;
        };
        EXPECT_EQ(others(got), others(want));
        set(plank, "air");
    }
}

TEST_F(TntExplosion, ABlastedChestThrowsItsContentsOut) {
    const Vec3 chest(2, 10, 0);
    set(chest, "default:chest");
    game.map().get_meta(chest)->inventory().add_item("main", ItemStack("default:apple 7"));
    t->boom(Vec3(0, 10, 0), def(3, 6));
    EXPECT_EQ(at(chest), "air");
    // Sorted, since the order in which the stacks are thrown out is not part of the contract.
    std::vector<std::string> got = dropped();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"default:apple 7", "default:chest"}));
}

TEST_F(TntExplosion, TheMarkerTakesTheCentreButNotAChestOrAProtectedNode) {
    // A plain node at the centre becomes the marker and goes without a drop.
    const Vec3 glass(-20, 10, -20);
    set(glass, "default:glass");
    // Far enough from the two later blasts that none of the three craters reaches another.
    t->boom(glass, def(3, 6));
    EXPECT_EQ(at(glass), "air");
    EXPECT_TRUE(dropped().empty());
    for (const engine::ObjectRef& o : game.objects().entities()) o.remove();
    game.step(0);
    // A chest at the centre still gets its callback: its contents are not lost.
    const Vec3 chest(0, 10, 0);
    set(chest, "default:chest");
    game.map().get_meta(chest)->inventory().add_item("main", ItemStack("default:apple 3"));
    t->boom(chest, def(3, 6));
    std::vector<std::string> got = dropped();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"default:apple 3", "default:chest"}));
    // A protected centre stays.
    const Vec3 guarded(10, 10, 10);
    set(guarded, "default:glass");
    // This callback ignores the name, so the node is guarded against everyone. The blast still
    // happens and is logged, hence three explosions at the end, but the centre keeps its node.
    game.protection().register_protection([guarded](Vec3 pos, const std::string&) -> std::optional<bool> {
        return pos == guarded ? std::optional<bool>(true) : std::nullopt;
    });
    t->boom(guarded, def(3, 6));
    EXPECT_EQ(at(guarded), "default:glass");
    EXPECT_EQ(explosions().size(), 3u);
}

TEST_F(TntExplosion, MarkerVanishes) {
    set(Vec3(5, 5, 5), kBoom);
    // Checked at 0.3 s and again at 0.5 s, so the marker has to last beyond the first moment and
    // be gone by the second.
    game.run(0.3);
    EXPECT_EQ(at(Vec3(5, 5, 5)), kBoom);
    game.run(0.2);
    EXPECT_EQ(at(Vec3(5, 5, 5)), "air");
}

TEST_F(TntExplosion, DropsLoseCobbleAndDirtAndMerge) {
    std::map<std::string, ItemStack> drops;
    // Cobble is expected to survive two times in three and dirt three times in four, while glass
    // is never lost. Over 3000 tries the spread is about 26 and 24, so a margin of 100 is roughly
    // four standard deviations. The merged counts may pass a normal stack size; the limit comes
    // only when drops are ejected.
    for (int i = 0; i < 3000; ++i) {
        t->add_drop(drops, ItemStack("default:cobble"));
        t->add_drop(drops, ItemStack("default:dirt"));
        t->add_drop(drops, ItemStack("default:glass"));
    }
    EXPECT_NEAR(drops.at("default:cobble").count, 2000, 100);
    EXPECT_NEAR(drops.at("default:dirt").count, 2250, 100);
    EXPECT_EQ(drops.at("default:glass").count, 3000);

    std::map<std::string, ItemStack> tools;
    // The numbers after the name are count and wear. Merging adds the counts and keeps the wear of
    // the first tool, so 100 and 900 give two at 100.
    t->add_drop(tools, ItemStack("default:pick_wood 1 100"));
    t->add_drop(tools, ItemStack("default:pick_wood 1 900"));
    EXPECT_EQ(tools.at("default:pick_wood"), ItemStack("default:pick_wood 2 100"));
}

TEST_F(TntExplosion, EjectsAtMostOneStackInPortions) {
    std::map<std::string, ItemStack> drops{{"default:glass", ItemStack("default:glass", 150)},
                                           {"default:apple", ItemStack("default:apple", 4)}};
    // The 150 glass are cut to one stack of 99 and split into portions of at most 9, which makes
    // 11 full pieces. The 4 apples fit into a single portion, for 12 objects in all.
    t->eject_drops(drops, Vec3(0, 10, 0), 3);
    int glass = 0, pieces = 0;
    for (const auto& obj : game.objects().entities()) {
        const ItemStack s(obj.field("itemstring").as_string());
        if (s.name == "default:glass") {
            glass += s.count;
            ++pieces;
            EXPECT_LE(s.count, 9);
        }
        EXPECT_EQ(obj.field("collect"), engine::Value(true));
        EXPECT_EQ(*obj.get_acceleration(), Vec3(0, -10, 0));
    }
    EXPECT_EQ(glass, 99);
    EXPECT_EQ(pieces, 11);
    EXPECT_EQ(dropped().size(), 12u);
}

TEST_F(TntExplosion, DebrisTextureComesFromTheLargestNodeStack) {
    struct Case {
        std::map<std::string, int> drops;
        std::string texture;
    };
    // On a tie the first name in map order wins, so brick beats glass at 5 each: a later stack has
    // to be strictly larger to take over.
    for (const Case& k : std::vector<Case>{
             {{}, "tnt_blast.png"},
             {{{"default:glass", 5}}, "default_glass.png"},
             {{{"default:brick", 3}, {"default:glass", 5}}, "default_glass.png"},
             {{{"default:brick", 5}, {"default:glass", 5}}, "default_brick.png"},
             // A craft item raises the maximum but gives no texture.
             {{{"default:coal_lump", 9}, {"default:glass", 5}}, "tnt_blast.png"},
         }) {
        std::map<std::string, ItemStack> drops;
        for (const auto& [name, n] : k.drops) drops.emplace(name, ItemStack(name, n));
        // The counts below are for one call, so effects from the previous case must be gone.
        game.effects().clear_journal();
        t->add_effects(Vec3(0, 10, 0), 3, drops);
        EXPECT_EQ(game.effects().journal_count("particle", "tnt_boom.png"), 1u);
        EXPECT_EQ(game.effects().journal_count("spawner", "tnt_smoke.png"), 1u);
        EXPECT_EQ(game.effects().journal_count("spawner", k.texture), 1u) << k.texture;
    }
}

// Three separate reasons to refuse: a radius of zero, a damage radius that was never set
// (registration fills that in, the blast does not) and a position that is not a number. A refusal
// must leave no explosion and no sound, only a line in the log.
TEST_F(TntExplosion, RefusesBadDefinitions) {
    t->boom(Vec3(0, 10, 0), def(0, 6));
    BoomDef no_damage;
    no_damage.radius = 3;
    t->boom(Vec3(0, 10, 0), no_damage);
    t->boom(Vec3(NAN, 10, 0), def(3, 6));
    EXPECT_TRUE(explosions().empty());
    EXPECT_EQ(game.effects().count("sound"), 0u);
    EXPECT_TRUE(game.log().contains("explosion refused"));
}

}  // namespace
}  // namespace tnt::test
