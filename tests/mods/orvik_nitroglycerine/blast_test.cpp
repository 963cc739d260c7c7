// The blast: its node pass, the hurt and knock-back passes, and its effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/inventory.hpp"
#include "engine/players.hpp"
#include "tests/mods/orvik_nitroglycerine/fixture.hpp"

namespace orvik_nitroglycerine::test {
namespace {

// A 3 x 3 x 3 cube of one node around kCentre, up in the air; a blast of radius 1 there reaches
// the centre and its six face neighbours, one of which (kGuarded) is protected.
constexpr Vec3 kCentre{0, 10, 0};
constexpr Vec3 kGuarded{1, 10, 0};

class NitroBlastTest : public NitroTest {
protected:
    void cube(const std::string& name) {
        fill(kCentre - Vec3(1, 1, 1), kCentre + Vec3(1, 1, 1), name);
        guarded.insert(engine::to_node(kGuarded));
    }
    // The six unprotected cells of the ball, in the blast's visiting order (z, then y, then x).
    static std::vector<Vec3> ball() {
        return {{0, 10, -1}, {0, 9, 0}, {-1, 10, 0}, {0, 10, 0}, {0, 11, 0}, {0, 10, 1}};
    }
};

struct NodeCase {
    const char* name;
    std::string cube;
    BlastOptions opts;
    bool low;                  // every draw succeeds, or none does
    std::string ball_becomes;  // "" : the cube's node stays
    size_t callbacks;          // blast callbacks called ("t:bomb" only)
    size_t debris;
    size_t items;
};

TEST_F(NitroBlastTest, NodePassByOptions) {
    const std::vector<NodeCase> cases = {
        {"set air with place air", "t:bomb", {.radius = 1, .set = "air", .place = {"air", "air"}, .drops = 0}, false,
         "air", 6, 0, 0},
        {"defaults, no draw succeeds", "t:bomb", {.radius = 1}, false, "", 6, 0, 0},
        {"defaults, every draw succeeds", "t:bomb", {.radius = 1, .drops = 0}, true, kFire, 6, 0, 0},
        {"walkable nodes fly off as debris", "t:bomb", {.radius = 1, .set = "air", .place = {"air", "air"}}, true,
         "air", 6, 6, 0},
        {"other nodes leave their drops", "t:plant", {.radius = 1, .set = "air", .place = {"air", "air"}}, true,
         "air", 0, 0, 6},
        {"drops only 1 time in 4", "t:plant", {.radius = 1, .set = "air", .place = {"air", "air"}}, false, "air", 0,
         0, 0},
        {"blow_nodes 0", "t:bomb", {.radius = 1, .set = "air", .blow_nodes = 0}, true, "", 0, 0, 0},
        {"radius 0", "t:bomb", {.radius = 0, .set = "air"}, true, "", 0, 0, 0},
        {"an unknown set node writes nothing", "t:bomb",
         {.radius = 1, .set = "t:nothing", .place = {"t:nothing", "t:nothing"}}, true, "", 6, 0, 0},
    };
    for (const NodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (ObjectRef obj : game.objects().entities()) obj.remove();
        game.step(0);
        blasted.clear();
        cube(c.cube);
        low = c.low;
        n->explode(kCentre, c.opts);
        const std::string becomes = c.ball_becomes.empty() ? c.cube : c.ball_becomes;
        for (const Vec3& p : ball()) EXPECT_EQ(node(p), becomes) << engine::to_string(p);
        EXPECT_EQ(node(kGuarded), c.cube);
        EXPECT_EQ(node(kCentre + Vec3(1, 1, 0)), c.cube);  // an edge of the cube: outside the ball
        EXPECT_EQ(blasted.size(), c.callbacks);
        EXPECT_EQ(of_kind(kDust).size(), c.debris);
        EXPECT_EQ(items().size(), c.items);
        EXPECT_EQ(game.registry().node("t:nothing"), nullptr);
    }
}

TEST_F(NitroBlastTest, CallbacksInVisitingOrderWithTheRadius) {
    cube("t:bomb");
    fill(kCentre + Vec3(0, 1, 0), kCentre + Vec3(0, 1, 0), "air");  // air is skipped
    n->explode(kCentre + Vec3(0.4, -0.3, 0.2), {.radius = 1});
    std::vector<Vec3> want = ball();
    want.erase(std::find(want.begin(), want.end(), Vec3(0, 11, 0)));
    EXPECT_EQ(blasted, want);
    EXPECT_EQ(blast_radius, 1);
}

TEST_F(NitroBlastTest, PlaceChanceOfOneCountsAsTwo) {
    cube("t:bomb");
    n->explode(kCentre, {.radius = 1, .place_chance = 1, .drops = 0});
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.front(), std::make_pair(1, 2));
}

TEST_F(NitroBlastTest, DebrisShowsTheNodesFaces) {
    cube("t:bomb");
    low = true;
    n->explode(kCentre, {.radius = 1, .set = "air", .place = {"air", "air"}, .velocity = 0});
    const std::vector<ObjectRef> dust = of_kind(kDust);
    ASSERT_EQ(dust.size(), 6u);
    EXPECT_EQ(dust.front().get_properties()->textures,
              (std::vector<std::string>{"t_top.png", "t_bottom.png", "t_side.png", "t_side.png", "t_side.png",
                                        "t_side.png"}));
    EXPECT_EQ(dust.front().field("drop").as_string(), "t:bomb");
}

// What the node pass leaves lies within the object passes' reach: flung outward, and set to expire.
TEST_F(NitroBlastTest, DropsAreFlungAndAged) {
    cube("t:plant");
    low = true;
    n->explode(kCentre, {.radius = 1, .set = "air", .place = {"air", "air"}, .hurt = 1});
    const std::vector<ObjectRef> dropped = of_kind("__builtin:item");
    ASSERT_EQ(dropped.size(), 6u);
    for (ObjectRef item : dropped) {
        const Vec3 out = *item.get_pos() - kCentre;
        EXPECT_EQ(item.field("age").as_number(), 890);
        if (engine::length(out) > 0) {
            EXPECT_GT(engine::dot(*item.get_velocity(), out), 0);
        }
    }
}

// A chest's callback empties it and removes it: its contents come out as items, and the chest is
// not put back empty by the blast's write.
TEST_F(NitroBlastTest, ChestContentsAreDroppedNotLost) {
    game.map().set_node(kCentre, engine::Node{"default:chest"});
    game.map().get_meta(kCentre)->inventory().set_stack("main", 1, engine::ItemStack("default:apple 5"));
    n->explode(kCentre, {.radius = 1, .velocity = 0});
    EXPECT_EQ(node(kCentre), "air");
    EXPECT_EQ(items(), (std::multiset<std::string>{"default:apple 5", "default:chest"}));
}

// A locked chest's callback leaves it standing: a blast that would replace it keeps it, items and all.
TEST_F(NitroBlastTest, LockedChestWithItemsStays) {
    game.map().set_node(kCentre, engine::Node{"default:chest_locked"});
    game.map().get_meta(kCentre)->inventory().set_stack("main", 3, engine::ItemStack("default:diamond 2"));
    n->explode(kCentre, {.radius = 1, .set = "air", .place = {"air", "air"}});
    EXPECT_EQ(node(kCentre), "default:chest_locked");
    const engine::NodeMeta* meta = game.map().find_meta(kCentre);
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->inventory().get_stack("main", 3).to_string(), "default:diamond 2");
}

// A callback that sets off another blast: the inner blast's work inside the outer ball stays done.
TEST_F(NitroBlastTest, NestedBlastIsNotUndone) {
    engine::NodeDef nested;
    nested.name = "t:nested";
    bool inside = false;
    nested.on_blast = [this, &inside](Vec3 p, double) {
        if (!inside) {
            inside = true;
            n->explode(p + Vec3(0, 3, 0), {.radius = 1, .set = "air", .place = {"air", "air"}, .drops = 0});
        }
        return std::vector<engine::ItemStack>{};
    };
    game.registry().register_node(nested);
    fill(kCentre - Vec3(2, 2, 2), kCentre + Vec3(2, 5, 2), "default:stone");
    game.map().set_node(kCentre, engine::Node{"t:nested"});
    n->explode(kCentre, {.radius = 3, .drops = 0, .velocity = 0, .hurt = 0});  // replaces nothing
    EXPECT_TRUE(inside);
    EXPECT_EQ(node(kCentre + Vec3(0, 3, 0)), "air");
    EXPECT_EQ(node(kCentre + Vec3(0, 2, 0)), "air");
    EXPECT_EQ(node(kCentre + Vec3(0, 1, 0)), "default:stone");
    EXPECT_EQ(node(kCentre), "t:nested");
}

TEST_F(NitroBlastTest, BadPositionsAndRadiiDoNothing) {
    cube("t:bomb");
    n->explode(std::nullopt, {.radius = 1, .set = "air"});
    n->explode(Vec3(NAN, 10, 0), {.radius = 1, .set = "air"});
    n->explode(kCentre, {.radius = NAN, .set = "air"});
    n->explode(kCentre, {.radius = INFINITY, .set = "air"});
    EXPECT_EQ(node(kCentre), "t:bomb");
    EXPECT_EQ(game.effects().count("sound"), 0u);
    // A radius whose box the engine cannot read in bulk changes no node, but the blast goes off.
    n->explode(kCentre, {.radius = 1e9, .set = "air", .velocity = 0, .hurt = 0});
    EXPECT_EQ(node(kCentre), "t:bomb");
    EXPECT_GT(game.effects().count("sound"), 0u);
}

// ---- hurt and knock-back

struct HurtCase {
    double d;
    int damage;
};

TEST_F(NitroBlastTest, HurtByDistance) {
    // radius 3: 8 * 3 / max(1, d), whole points; nothing beyond 6.
    const std::vector<HurtCase> cases = {{0.5, 24}, {1, 24}, {2, 12}, {5, 5}, {6, 4}, {6.5, 0}};
    std::vector<ObjectRef> dummies;
    for (size_t i = 0; i < cases.size(); ++i) {
        const double angle = double(i);  // spread around the centre, each at its distance
        dummies.push_back(
            add("t:dummy", kCentre + Vec3(std::cos(angle) * cases[i].d, 0, std::sin(angle) * cases[i].d)));
    }
    ObjectRef item = game.objects().add_item(kCentre + Vec3(0, 1, 0), engine::ItemStack("default:apple"));
    n->explode(kCentre, {.radius = 3, .velocity = 0, .blow_nodes = 0});
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(dummies[i].get_hp(), 100 - cases[i].damage) << "at " << cases[i].d;
    ASSERT_TRUE(item.valid());
    EXPECT_EQ(item.field("age").as_number(), 890);
}

TEST_F(NitroBlastTest, KnockBackAwayFromTheCentre) {
    ObjectRef far = add("t:dummy", kCentre + Vec3(3, 0, 0));
    ObjectRef near = add("t:dummy", kCentre + Vec3(0, 0, -0.5));
    fill(kCentre + Vec3(0, 0, 2), kCentre + Vec3(0, 0, 2), "default:stone");
    n->spawn_dust(kCentre + Vec3(0, 0, 2));
    ASSERT_EQ(of_kind(kDust).size(), 1u);
    ObjectRef dust = of_kind(kDust).front();
    dust.set_acceleration({0, 0, 0});

    n->explode(kCentre, {.radius = 2, .hurt = 0, .blow_nodes = 0});
    // f = 8 * 2 / max(1, d): 16 nodes per second away at d >= 1, d * 16 within 1.
    const auto near_to = [](Vec3 a, Vec3 b) { return engine::distance(a, b) < 1e-9; };
    EXPECT_PRED2(near_to, *far.get_velocity(), Vec3(16, 0, 0));
    EXPECT_PRED2(near_to, *near.get_velocity(), Vec3(0, 0, -8));
    EXPECT_PRED2(near_to, *dust.get_velocity(), Vec3(0, 0, 16));
    EXPECT_EQ(dust.field("nitroglycerine_dust").as_number(), 2);

    // Thrown debris keeps its motion in the next blast.
    dust.set_velocity({0, 0, 1});
    n->explode(kCentre + Vec3(0, 0, 1), {.radius = 2, .hurt = 0, .blow_nodes = 0});
    EXPECT_EQ(*dust.get_velocity(), Vec3(0, 0, 1));
}

TEST_F(NitroBlastTest, ObjectPassesUseTheRoundedCentreOnlyWithTheNodePass) {
    const Vec3 given{0.4, 10.3, 0.2};
    n->explode(given, {.radius = 1, .blow_nodes = 0});
    n->explode(given, {.radius = 1});
    std::vector<Vec3> at;
    for (const engine::Effect& e : game.effects().journal())
        if (e.kind == "sound") at.push_back(e.pos);
    EXPECT_EQ(at, (std::vector<Vec3>{given, Vec3(0, 10, 0)}));
}

TEST_F(NitroBlastTest, EffectsAndTheFarSound) {
    for (double radius : {3.0, 9.0, 10.0}) {
        SCOPED_TRACE(radius);
        game.effects().clear_journal();
        n->explode(kCentre, {.radius = radius, .velocity = 0, .hurt = 0, .blow_nodes = 0});
        EXPECT_EQ(game.effects().journal_count("sound", "orvik_nitroglycerine_explode"), 1u);
        EXPECT_EQ(game.effects().journal_count("sound", "orvik_nitroglycerine_nuke"), radius > 9 ? 1u : 0u);
        EXPECT_EQ(spawners("default_item_smoke.png"), 1u);
    }
}

// ---- players: thrown in a carrier

class NitroThrowTest : public NitroBlastTest {
protected:
    engine::Player& ann() { return player("ann"); }
    ObjectRef carrier_of(const engine::Player& p) {
        const std::optional<engine::Attachment> a = p.object().get_attach();
        return a && a->parent.get_entity_name() == kPlayerp ? a->parent : ObjectRef{};
    }
};

TEST_F(NitroThrowTest, PlayerIsCarriedAndSetDown) {
    engine::Player& p = ann();
    p.set_pos({0, 0.5, 0});
    n->explode(Vec3(-2, 0.5, 0), {.radius = 2, .hurt = 0, .blow_nodes = 0});
    ObjectRef carrier = carrier_of(p);
    ASSERT_TRUE(carrier.valid());
    EXPECT_TRUE(n->new_player.valid() == false);
    EXPECT_GT(carrier.get_velocity()->x, 0);
    ASSERT_TRUE(run_until(60, [&] { return !carrier.valid(); }));
    EXPECT_FALSE(p.object().get_attach());
    EXPECT_GT(p.get_pos().x, 2);
}

TEST_F(NitroThrowTest, PlayerWithFlyIsOnlyHurt) {
    engine::Player& p = ann();
    game.players().grant("ann", "fly");
    p.set_pos({0, 0.5, 0});
    n->explode(Vec3(-2, 0.5, 0), {.radius = 2, .blow_nodes = 0});
    EXPECT_FALSE(p.object().get_attach());
    EXPECT_TRUE(of_kind(kPlayerp).empty());
    EXPECT_EQ(p.get_hp(), 20 - 8);  // 16 / 2
}

}  // namespace
}  // namespace orvik_nitroglycerine::test
