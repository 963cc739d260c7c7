// Freezing, debris blocks, the player carrier, the ice box and the fires.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/node_actions.hpp"
#include "engine/players.hpp"
#include "engine/scheduler.hpp"
#include "tests/mods/orvik_nitroglycerine/fixture.hpp"

namespace orvik_nitroglycerine::test {
namespace {

class NitroEffectsTest : public NitroTest {};

// ---- hand-offs

TEST_F(NitroEffectsTest, EntitiesWithoutTheirHandOffRemoveThemselves) {
    // The entities are added with none of the plugin's hand-off fields set. Elsewhere in these
    // tests newice and new_player are raised just around the add; without that, the entity has to
    // be gone by the time add returns.
    for (const char* kind : {kIce, kDust, kPlayerp}) {
        SCOPED_TRACE(kind);
        EXPECT_FALSE(add(kind, {0, 5, 0}).valid());
    }
    EXPECT_TRUE(game.objects().entities().empty());
}

// ---- freeze

TEST_F(NitroEffectsTest, FreezeByKindOfEntity) {
    struct Case {
        const char* kind;
        size_t statues;  // statues left besides the one frozen
        size_t ice_items;
    };
    // A mesh leaves a statue, an entity without one leaves an ice item, and a statue frozen again
    // leaves nothing, so ice can't be multiplied by freezing it twice.
    for (const Case& c : {Case{"t:mesh", 1, 0}, Case{"t:dummy", 0, 1}, Case{kIce, 0, 0}}) {
        SCOPED_TRACE(c.kind);
        // The cases share one world, so the statue or ice item of the case before has to go first,
        // or it would be counted in this one.
        for (ObjectRef obj : game.objects().entities()) obj.remove();
        game.step(0);
        ObjectRef target;
        if (std::string(c.kind) == kIce) {
            // A statue survives being added only while newice is up. It is lowered again straight
            // away so that freeze has to raise it for itself.
            n->newice = true;
            target = add(kIce, {0, 5, 0});
            n->newice = false;
        } else {
            target = add(c.kind, {0, 5, 0});
        }
        ASSERT_TRUE(target.valid());
        // A yaw other than zero, so that the check below tells a copied facing from a default one.
        target.set_yaw(1.25);
        n->freeze(target);
        EXPECT_FALSE(target.valid());
        const std::vector<ObjectRef> statues = of_kind(kIce);
        EXPECT_EQ(statues.size(), c.statues);
        EXPECT_EQ(items().count("default:ice"), c.ice_items);
        if (!statues.empty()) {
            const engine::ObjectProperties p = *statues[0].get_properties();
            EXPECT_EQ(p.visual, "mesh");
            EXPECT_EQ(p.mesh, "t_creature.b3d");
            EXPECT_EQ(p.visual_size, Vec3(2, 3, 2));
            EXPECT_EQ(p.textures, std::vector<std::string>(6, "default_ice.png"));
            EXPECT_EQ(p.collisionbox, (engine::Box{-0.4, 0, -0.4, 0.4, 1.8, 0.4}));
            EXPECT_EQ(statues[0].get_yaw(), 1.25);
            // Were the flag left up, the next statue added without a hand-off would be kept.
            EXPECT_FALSE(n->newice);
        }
    }
}

// 0.09 s steps: one step's length counts each second, so 0.8 is passed at the ninth (about 9.7 s).
TEST_F(NitroEffectsTest, IceStatueBreaksAfterItsTimers) {
    n->freeze(add("t:mesh", {0, 3, 0}));
    ASSERT_EQ(of_kind(kIce).size(), 1u);
    ObjectRef statue = of_kind(kIce).front();
    // A second is counted off after 12 steps, 1.08 s. Eight counts of 0.09 give 0.72 and nine give
    // 0.81, so the break comes at about 9 * 1.08 = 9.72 s: after this run, and within the next
    // one, which ends at 10 s.
    game.run(9.5);
    EXPECT_TRUE(statue.valid());
    game.effects().clear_journal();
    game.run(0.5);
    EXPECT_FALSE(statue.valid());
    EXPECT_EQ(game.effects().journal_count("sound", "default_break_glass"), 1u);
    EXPECT_EQ(spawners("default_ice.png"), 1u);
    EXPECT_TRUE(items().empty());
}

TEST_F(NitroEffectsTest, FreezingABotTakesItAndTheBodiesBesideIt) {
    ObjectRef b = add();
    ASSERT_TRUE(b.valid());
    const Vec3 at = *b.get_pos();
    ObjectRef body = add("t:body", at + Vec3(0.5, 0, 0));
    ObjectRef far_body = add("t:body", at + Vec3(3, 0, 0));
    // As close to the bot as the body that goes, so nearness alone must not be enough to be taken.
    ObjectRef animal = add("t:dummy", at + Vec3(0, 0, 0.5));
    n->freeze(b);
    EXPECT_FALSE(b.valid());
    EXPECT_FALSE(body.valid());
    EXPECT_TRUE(far_body.valid());
    EXPECT_TRUE(animal.valid());
    EXPECT_EQ(of_kind(kIce).size(), 1u);  // the bot is drawn as a mesh
    EXPECT_TRUE(items().empty());
}

TEST_F(NitroEffectsTest, FreezeShutsAPlayerIn) {
    engine::Player& p = player("ann");
    p.set_pos({3, 0.6, 3});
    n->freeze(p.object());
    // A height of 0.6 rounds to node 1, which spans 0.5 to 1.5. The box goes there at once, while
    // the player is moved down to its floor only a little later.
    EXPECT_EQ(node({3, 1, 3}), kIcebox);
    EXPECT_EQ(p.get_pos(), Vec3(3, 0.6, 3));
    game.run(0.6);
    EXPECT_EQ(p.get_pos(), Vec3(3, 0.5, 3));  // on the box's floor
    game.run(2);
    EXPECT_LT(p.get_hp(), 20);  // the box hurts and drowns
}

TEST_F(NitroEffectsTest, IceBoxMeltsOnceEmpty) {
    engine::Player& p = player("ann");
    p.set_pos({3, 0.5, 3});
    n->freeze(p.object());
    // Lets the delayed move to the box's floor pass, so that it can't pull the player back after
    // the next line.
    game.run(0.6);
    p.set_pos({10, 0.5, 10});
    ObjectRef inside = add("t:dummy", {3, 1, 3});
    // Something inside when the timer fires: the box holds.
    game.run(25);
    EXPECT_EQ(node({3, 1, 3}), kIcebox);
    // Empty: it melts at the next firing, with a sound and shards.
    inside.remove();
    game.effects().clear_journal();
    // One more firing has to fall within this run, which shows that a firing that finds the box
    // occupied does not end the timer.
    game.run(20.5);
    EXPECT_EQ(node({3, 1, 3}), "air");
    EXPECT_EQ(game.effects().journal_count("sound", "default_break_glass"), 1u);
    EXPECT_EQ(spawners("default_ice.png"), 1u);
}

TEST_F(NitroEffectsTest, FreezeWhereNoBoxCanGo) {
    engine::Player& p = player("ann");
    struct Case {
        const char* name;
        std::string node;
        bool guard;
    };
    // Neither node can be built into, so freeze must leave it as it is instead of overwriting it
    // with a box.
    for (const Case& c : {Case{"stone", "default:stone", false}, Case{"unknown", "t:gone", false}}) {
        SCOPED_TRACE(c.name);
        game.map().set_node({5, 1, 5}, engine::Node{c.node});
        if (c.guard) guarded.insert({5, 1, 5});
        p.set_pos({5, 0.6, 5});
        n->freeze(p.object());
        EXPECT_EQ(node({5, 1, 5}), c.node);
    }
}

// Any buildable-to node takes the box, protected or not.
TEST_F(NitroEffectsTest, IceBoxTakesWaterAndProtectedPlaces) {
    fill({-1, 0, -1}, {1, 0, 1}, "default:water_source");
    guarded.insert({0, 0, 0});
    engine::Player& p = player("ann");
    // -0.4 rounds to node 0, the guarded water cell in the middle of the pool.
    p.set_pos({0, -0.4, 0});
    n->freeze(p.object());
    EXPECT_EQ(node({0, 0, 0}), kIcebox);
}

// ---- debris

TEST_F(NitroEffectsTest, DebrisLandsAsItsNodeOrItsItem) {
    struct Case {
        const char* name;
        std::string block;
        bool guard_landing;
        std::string node_after;  // at the landing spot
        std::string item;        // left lying
    };
    const std::vector<Case> cases = {
        {"its node", "default:stone", false, "default:cobble", ""},
        {"an item that is no node", "default:stone_with_coal", false, "air", "default:coal_lump"},
        {"a protected spot all the same", "default:stone", true, "default:cobble", ""},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // x is -4, 0 and 4 for the three cases, so that no landing spot is touched by another
        // case's debris.
        const Vec3 at{double(i) * 4 - 4, 5, 4};
        const Vec3 landing{at.x, 1, at.z};
        if (c.guard_landing) guarded.insert(engine::to_node(landing));
        game.map().set_node(at, engine::Node{c.block});
        // The node must still stand when spawn_dust is called, since the debris is made from it;
        // air gives none. It is cleared afterwards so that the block has free space to fall
        // through.
        n->spawn_dust(at);
        EXPECT_FALSE(n->new_dust);
        game.map().set_node(at, engine::Node{"air"});
        ASSERT_TRUE(run_until(5, [&] { return of_kind(kDust).empty(); }));
        EXPECT_EQ(node(landing), c.node_after);
        EXPECT_EQ(items().count(c.item), c.item.empty() ? 0u : 1u);
        for (ObjectRef obj : of_kind("__builtin:item")) obj.remove();
    }
}

TEST_F(NitroEffectsTest, DebrisThatNeverLandsCrumbles) {
    game.map().set_node({0, 10, 0}, engine::Node{"default:stone"});
    n->spawn_dust(Vec3(0, 10, 0));
    game.map().set_node({0, 10, 0}, engine::Node{"air"});
    ObjectRef dust = of_kind(kDust).at(0);
    dust.set_acceleration({0, 0, 0});  // held up in the air
    // The two runs bracket the debris's lifetime: still there after 21 s, gone by 23 s. What it
    // leaves is the stone's drop, cobble, as an item.
    game.run(21);
    EXPECT_TRUE(dust.valid());
    game.run(2);
    EXPECT_FALSE(dust.valid());
    EXPECT_EQ(items().count("default:cobble"), 1u);
}

TEST_F(NitroEffectsTest, NoDebrisOfWhatCannotFly) {
    game.map().set_node({0, 5, 0}, engine::Node{"t:plant"});  // not walkable
    n->spawn_dust(Vec3(0, 5, 0));
    n->spawn_dust(Vec3(0, 8, 0));  // air
    n->spawn_dust(std::nullopt);
    EXPECT_TRUE(of_kind(kDust).empty());
}

// ---- the player carrier

class NitroCarrierTest : public NitroTest {
protected:
    // The carrier takes its passenger from new_player while it is being added, so the field is set
    // just before and emptied just after. The velocity is set last, to replace any the carrier was
    // given on creation.
    ObjectRef throw_up(engine::Player& p, double vy) {
        n->new_player = p.object();
        ObjectRef c = add(kPlayerp, p.get_pos() + Vec3(0, 1, 0));
        n->new_player = {};
        c.set_velocity({0, vy, 0});
        return c;
    }
};

TEST_F(NitroCarrierTest, FallDamageByHeight) {
    struct Case {
        const char* name;
        std::string ground;
        int depth;
        int damage;
    };
    // 12.65 up at a gravity of 10 rises about 8 nodes.
    const std::vector<Case> cases = {
        {"eight up, down where it started", "default:dirt", 1, 4},
        {"into water", "default:water_source", 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The top layer is node 0 in both cases, its surface at 0.5 where the player stands. A
        // depth of 1 fills that layer alone, a depth of 4 fills -3 to 0.
        fill({-2, 1.0 - c.depth, -2}, {2, 0, 2}, c.ground);
        engine::Player& p = player("ann");
        // The same player flies in both cases, so the damage of the first must not carry over.
        p.set_hp(20);
        p.set_pos({0, 0.5, 0});
        ObjectRef carrier = throw_up(p, 12.65);
        ASSERT_TRUE(carrier.valid());
        ASSERT_TRUE(run_until(10, [&] { return !carrier.valid(); }));
        EXPECT_FALSE(p.object().get_attach());
        EXPECT_EQ(p.get_hp(), 20 - c.damage);
    }
}

TEST_F(NitroCarrierTest, LosingThePlayerEndsTheFlight) {
    engine::Player& p = player("ann");
    p.set_pos({0, 10, 0});
    ObjectRef carrier = throw_up(p, 0);
    // Without gravity the carrier hangs still, so only the lost passenger can end the flight, not
    // a landing.
    carrier.set_acceleration({0, 0, 0});
    p.object().set_detach();
    game.run(0.6);
    EXPECT_FALSE(carrier.valid());
    EXPECT_EQ(p.get_hp(), 20);
}

TEST_F(NitroCarrierTest, PunchAtRestSetsDown) {
    engine::Player& p = player("ann");
    p.set_pos({0, 10, 0});
    ObjectRef carrier = throw_up(p, 0);
    carrier.set_acceleration({0, 0, 0});
    carrier.set_velocity({0, 3, 0});
    // The carrier, at height 11, is 9 nodes from the centre and within the blast's reach of twice
    // its radius. With velocity and blow_nodes at 0 only the hurt pass acts on it, and that is the
    // punch.
    n->explode(Vec3(0, 20, 0), {.radius = 10, .velocity = 0, .blow_nodes = 0});  // moving: flies on
    EXPECT_TRUE(carrier.valid());
    carrier.set_velocity({0, 0.1, 0});
    n->explode(Vec3(0, 20, 0), {.radius = 10, .velocity = 0, .blow_nodes = 0});
    EXPECT_FALSE(carrier.valid());
    EXPECT_FALSE(p.object().get_attach());
}

// ---- fires

TEST_F(NitroEffectsTest, FiresGoOutAtTheirOwnChance) {
    game.map().set_node({0, 1, 0}, engine::Node{kFire});
    game.map().set_node({2, 1, 0}, engine::Node{kFire2});
    game.node_actions().run_abms_now();
    EXPECT_EQ(node({0, 1, 0}), kFire);
    EXPECT_EQ(node({2, 1, 0}), kFire2);
    std::vector<int> bounds;
    for (const auto& d : draws) bounds.push_back(d.second);
    // Only the odds matter here, not which fire is drawn for first, so the bounds are sorted
    // before comparing.
    std::sort(bounds.begin(), bounds.end());
    EXPECT_EQ(bounds, (std::vector<int>{5, 20}));
    // The same two fires, now with every draw succeeding, go out in a single pass.
    low = true;
    game.node_actions().run_abms_now();
    EXPECT_EQ(node({0, 1, 0}), "air");
    EXPECT_EQ(node({2, 1, 0}), "air");
}

TEST_F(NitroEffectsTest, CrushIsShardsOnly) {
    n->crush(Vec3(1, 2, 3));
    n->crush(std::nullopt);
    // Exactly one spawner for two calls: the one without a position must do nothing.
    ASSERT_EQ(spawners("default_ice.png"), 1u);
    int id = 0;
    for (const engine::Effect& e : game.effects().journal())
        if (e.kind == "spawner") id = e.id;
    const engine::ParticleSpawnerDef* s = game.effects().spawner(id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->amount, 15);
    EXPECT_EQ(s->minpos, Vec3(1, 2, 3));
    EXPECT_TRUE(game.objects().entities().empty());
}

}  // namespace
}  // namespace orvik_nitroglycerine::test
