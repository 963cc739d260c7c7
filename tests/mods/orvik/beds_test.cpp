// Beds and chair: turning towards free space, the countdown, a player's placing, the bed's
// lie-down, and sitting on the chair with its dig and blast rules.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "engine/crafting.hpp"
#include "engine/scheduler.hpp"
#include "platform/packages/default_base/default_base.hpp"
#include "tests/mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

using engine::Node;

const Vec3 kAt(0, 1, 0);
const Vec3 kPx(1, 0, 0), kNx(-1, 0, 0), kPz(0, 0, 1), kNz(0, 0, -1);

// Shorthand for nodes that turn by themselves: walls to steer them, and readers for their facing,
// metadata, timer and dropped items. Most helpers default to kAt.
class BedsTest : public OrvikTest {
protected:
    // Stone on every side of `at` except the free ones.
    void enclose(Vec3 at, const std::vector<Vec3>& free) {
        // Only the four horizontal neighbours are set. Open sides are written as air, so a second
        // call with another list replaces the earlier walls.
        for (Vec3 s : {kPx, kNx, kPz, kNz}) {
            const bool open = std::find(free.begin(), free.end(), s) != free.end();
            ASSERT_TRUE(game.map().set_node(at + s, Node{open ? "air" : "default:stone"}));
        }
    }
    int facing(Vec3 at = kAt) { return game.map().get_node(at).param2; }
    engine::NodeMeta& meta(Vec3 at = kAt) { return *game.map().get_meta(at); }
    bool timer_on(Vec3 at = kAt) { return game.map().get_timer(at).is_started(); }
    // Calls the node's registered handler directly, so the player's distance and held item play no
    // part, and `who` may be null.
    void click(engine::Actor* who, Vec3 at = kAt) {
        const Node n = game.map().get_node(at);
        game.registry().node(n.name)->on_rightclick(at, n, who, engine::ItemStack(), nullptr);
    }
    std::vector<std::string> items_at(Vec3 at) {
        std::vector<std::string> out;
        // 0.6 reaches items inside this node but not one at the centre of a neighbour, which is 1
        // away.
        for (ObjectRef obj : game.objects().get_objects_inside_radius(at, 0.6))
            if (obj.get_entity_name() == "__builtin:item") out.push_back(obj.field("itemstring").as_string());
        return out;
    }
};

TEST_F(BedsTest, TurnsTowardsTheFirstFreeSide) {
    struct Case {
        const char* node;
        std::vector<Vec3> free;
        int after;  // -1: removed and dropped
    };
    // With several sides free a fixed order decides: +x goes before -z, and -x before +z. For the
    // same side a chair's facing is 2 away from a bed's, so a free +z gives 0 for a bed and 2 for
    // a chair. With no free side a bed becomes an item, while a chair keeps the facing of 1 it was
    // set with.
    const Case cases[] = {
        {"orvik:bed", {kNz}, 2},
        {"orvik:bed", {kNz, kPx}, 1},
        {"orvik:bed_blue", {kPz, kNx}, 3},
        {"orvik:bed", {kPz}, 0},
        {"orvik:bed", {}, -1},
        {"orvik:chair", {kPz}, 2},
        {"orvik:chair", {kPx, kPz}, 3},
        {"orvik:chair", {kNx}, 1},
        {"orvik:chair", {kNz}, 0},
        {"orvik:chair", {}, 1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Ten spots 4 apart, from x = -20 to 16, so the walls at distance 1 never touch the next
        // case's.
        const Vec3 at(4 * double(i) - 20, 1, 0);
        enclose(at, c.free);
        ASSERT_TRUE(game.map().set_node(at, Node{c.node, 0, 1}));
        EXPECT_EQ(meta(at).get_int("n"), 20);
    }
    // Just over one second lets the timer run exactly once, which is why `n` is 19 afterwards.
    game.run(1.05);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const Vec3 at(4 * double(i) - 20, 1, 0);
        const std::string where = std::string(c.node) + " case " + std::to_string(i);
        if (c.after < 0) {
            EXPECT_EQ(game.map().get_node(at).name, "air") << where;
            EXPECT_EQ(items_at(at), std::vector<std::string>{c.node}) << where;
            continue;
        }
        EXPECT_EQ(game.map().get_node(at).name, c.node) << where;
        EXPECT_EQ(facing(at), c.after) << where;
        EXPECT_EQ(meta(at).get_int("n"), 19) << where;
        EXPECT_TRUE(timer_on(at)) << where;
    }
}

TEST_F(BedsTest, CountsDownTwentyOneTurnsAndStopsWhenPlaced) {
    enclose(kAt, {kNz});
    ASSERT_TRUE(game.map().set_node(kAt, Node{"orvik:bed"}));
    // Runs fire on the first step past each second, so 21 runs take a little more than 21 s.
    game.run(20.5);
    // At 20.5 s at most 20 of the 21 runs can have happened, so the timer must still be on. The 3
    // s that follow cover the last run with time to spare.
    EXPECT_TRUE(timer_on());
    EXPECT_GE(meta().get_int("n"), 0);
    game.run(3);
    EXPECT_FALSE(timer_on());
    EXPECT_EQ(meta().get_int("n"), 0);
    EXPECT_EQ(facing(), 2);

    // Walled in while it still turns, even after it had a place: it goes back to being an item.
    const Vec3 b(8, 1, 8);
    enclose(b, {kNz});
    ASSERT_TRUE(game.map().set_node(b, Node{"orvik:bed", 0, 0}));
    game.run(1.05);
    ASSERT_EQ(facing(b), 2);
    // Closes the side the bed has already turned to, so the next run finds no free side at all.
    enclose(b, {});
    game.run(1);
    EXPECT_EQ(game.map().get_node(b).name, "air");
    EXPECT_EQ(items_at(b).size(), 1u);

    // "placed" settles it at the next run.
    const Vec3 c(-8, 1, 8);
    enclose(c, {kPx});
    // Starts at facing 2 although the only free side is +x, which would give 1. Keeping 2 shows
    // that "placed" skips the turning, and the same run sets `n` to 0 and stops the timer.
    ASSERT_TRUE(game.map().set_node(c, Node{"orvik:bed", 0, 2}));
    meta(c).set_int("placed", 1);
    game.run(1.05);
    EXPECT_EQ(facing(c), 2);
    EXPECT_EQ(meta(c).get_int("n"), 0);
    EXPECT_FALSE(timer_on(c));
}

TEST_F(BedsTest, PlayerPlacedBedTurnsOnlyAwayFromAWall) {
    engine::Player& p = player();
    // The two passes are 10 nodes apart, so the stone of the first cannot affect the second.
    for (bool against_wall : {true, false}) {
        const Vec3 at = against_wall ? kAt : Vec3(0, 1, 10);
        p.set_pos(at + Vec3(0, -0.5, -2));
        p.set_look_horizontal(0);
        // Where the player's facing points the bed's long part.
        place(p, "orvik:bed", at - Vec3(0, 1, 0));
        ASSERT_EQ(game.map().get_node(at).name, "orvik:bed");
        const int placed = facing(at);
        // Turns a facing into the side it points at: 0 is +z, 1 is +x, 2 is -z and 3 is -x,
        // matching the bed cases above.
        const Vec3 side = placed == 1 ? kPx : placed == 3 ? kNx : placed == 0 ? kPz : kNz;
        // The first placing only finds out which way the bed will point. It is then taken away, a
        // stone is put on that side, and the same placing is repeated.
        if (against_wall) {
            // Place again with a wall where the long part reaches.
            game.map().remove_node(at);
            ASSERT_TRUE(game.map().set_node(at + side, Node{"default:stone"}));
            place(p, "orvik:bed", at - Vec3(0, 1, 0));
            ASSERT_EQ(facing(at), placed);
        }
        // "placed" is set only when the long part has room. Without it the timer goes on looking
        // for a free side, which is what the next run shows.
        EXPECT_EQ(meta(at).get_int("placed"), against_wall ? 0 : 1);
        game.run(1.05);
        if (against_wall) {
            EXPECT_NE(facing(at), placed) << "turned away from the wall";
        } else {
            EXPECT_EQ(facing(at), placed);
        }
    }
}

TEST_F(BedsTest, BedRightClickLiesDownThroughTheBedPackage) {
    ASSERT_TRUE(game.map().set_node(kAt, Node{"orvik:bed"}));
    engine::Player& p = player();
    // Clicked before lay_down is set, to show that the handler copes with having no callback.
    click(&p);  // no bed package: nothing
    std::vector<std::pair<Vec3, std::string>> laid;
    o->lay_down = [&laid](Vec3 pos, engine::Actor& who) { laid.push_back({pos, who.get_player_name()}); };
    click(nullptr);
    click(&p);
    // Of three clicks only the last may count: the first came before the callback was set and the
    // second had nobody clicking.
    ASSERT_EQ(laid.size(), 1u);
    EXPECT_EQ(laid[0].first, kAt);
    EXPECT_EQ(laid[0].second, "ann");
}

TEST_F(BedsTest, RecipesAndFuel) {
    struct Case {
        const char* node;
        double burn;
    };
    for (const Case& c : {Case{"orvik:bed", 10}, Case{"orvik:bed_blue", 10}, Case{"orvik:chair", 5}}) {
        EXPECT_NE(game.crafting().get_craft_recipe(c.node), nullptr) << c.node;
        // Burn time is looked up as a craft with the method "fuel", and the result's `time` holds
        // the seconds.
        engine::CraftInput in;
        in.method = "fuel";
        in.width = 1;
        in.items = {engine::ItemStack(c.node)};
        EXPECT_EQ(game.crafting().get_craft_result(in).first.time, c.burn) << c.node;
    }
    EXPECT_EQ(game.registry().node("orvik:bed")->stack_max, 1);
    EXPECT_EQ(game.crafting().get_craft_recipe("orvik:chair")->recipe,
              (std::vector<std::vector<std::string>>{{"group:stick", "", ""}, {"group:wood", "", ""}, {"group:stick", "", ""}}));
}

// Starts each test with a chair at kAt and ann 2 nodes away, so that being moved onto the chair
// shows in her position.
class ChairTest : public BedsTest {
protected:
    void SetUp() override {
        BedsTest::SetUp();
        ASSERT_TRUE(game.map().set_node(kAt, Node{"orvik:chair"}));
        ann = &player();
        ann->set_pos({2, 0.5, 0});
    }
    bool attached() { return default_base::player_attached(game)["ann"]; }
    // Asks on behalf of ann, so the answer also covers the case where the digger is the one
    // sitting there.
    bool can_dig() { return game.registry().node("orvik:chair")->can_dig(kAt, ann); }
    double speed() { return ann->get_physics_override().speed; }
    engine::Player* ann = nullptr;
};

TEST_F(ChairTest, SitsAndStandsUpStillPlayersOnly) {
    ann->object().set_velocity({1, 0, 0});
    click(ann);
    EXPECT_EQ(ann->get_pos(), Vec3(2, 0.5, 0)) << "moving: nothing";
    ann->object().set_velocity({0, 0, 0});

    click(ann);
    EXPECT_EQ(ann->get_pos(), kAt);
    EXPECT_EQ(ann->get_physics_override().gravity, 0);
    EXPECT_EQ(speed(), 0);
    // Sitting down happens in two parts: the position and physics change with the click, while the
    // attachment, eye offset and animation follow after a short delay that the 0.35 s run covers.
    EXPECT_FALSE(attached()) << "seated a moment later";
    game.run(0.35);
    EXPECT_TRUE(attached());
    EXPECT_EQ(ann->get_eye_offset().first, Vec3(0, -7, 2));
    EXPECT_EQ(default_base::player_animation(game, "ann"), "sit");
    EXPECT_FALSE(can_dig()) << "someone sits on it";

    // The second click stands her up in the same two parts: she can walk at once, and the
    // attachment ends after the delay.
    click(ann);
    EXPECT_EQ(speed(), 1);
    EXPECT_EQ(ann->get_physics_override().jump, 1);
    game.run(0.35);
    EXPECT_FALSE(attached());
    EXPECT_EQ(ann->get_eye_offset().first, Vec3());
    EXPECT_EQ(default_base::player_animation(game, "ann"), "stand");
    // ann is still at the chair's position here, so the rule has to depend on sitting, not on
    // being near.
    EXPECT_TRUE(can_dig()) << "a digger standing at it does not hold it";
    game.objects().add_item(kAt, engine::ItemStack("default:dirt"));
    EXPECT_TRUE(can_dig()) << "nor an item lying there";
    Bot& b = bot(add("orvik:bot", kAt + Vec3(0, 0.5, 0)));
    EXPECT_TRUE(can_dig()) << "nor a bot standing by";
    // The bot hasn't moved since the previous check; this field alone makes it count as a sitter.
    b.sleeping = 1;
    EXPECT_FALSE(can_dig()) << "a bot sitting on it";
}

TEST_F(ChairTest, SeatsEndWhenBlastedMovedAwayOrTheChairGoes) {
    const engine::NodeDef* chair = game.registry().node("orvik:chair");
    click(ann);
    game.run(0.35);
    ASSERT_TRUE(attached());
    // An empty result means that the blast yields no drops. The call also frees the sitter's
    // movement straight away, before any step runs.
    EXPECT_TRUE(chair->on_blast(kAt, 1).empty());
    EXPECT_EQ(game.map().get_node(kAt).name, "orvik:chair") << "the chair stays";
    EXPECT_EQ(speed(), 1);
    game.run(0.35);
    EXPECT_FALSE(attached());
    EXPECT_EQ(default_base::player_animation(game, "ann"), "stand");

    // Moved away (a teleport): free to walk again.
    ann->object().set_velocity({0, 0, 0});
    click(ann);
    game.run(0.35);
    ASSERT_EQ(speed(), 0);
    ann->set_pos({10, 0.5, 10});
    // Nothing is called when a player is moved, so the seat can end only once game time passes,
    // unlike with the blast.
    game.run(0.5);
    EXPECT_EQ(speed(), 1);
    EXPECT_FALSE(attached());

    // The chair removed under a sitter.
    ann->set_pos({2, 0.5, 0});
    click(ann);
    game.run(0.35);
    ASSERT_EQ(speed(), 0);
    game.map().remove_node(kAt);
    // Checked without a step in between: removing the node must itself give the sitter her speed
    // back, and only the attachment waits for the delay.
    EXPECT_EQ(speed(), 1);
    game.run(0.35);
    EXPECT_FALSE(attached());
}

}  // namespace
}  // namespace orvik::test
