// The boat: placing, boarding and leaving, picking it up, its motion, its saved speed, and a bot
// riding it.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/objects.hpp"
#include "engine/scheduler.hpp"
#include "mods/boats/boats.hpp"
#include "platform/packages/default_base/default_base.hpp"
#include "tests/mods/default/fixture.hpp"
#include "tests/mods/orvik/fixture.hpp"

namespace boats::test {
namespace {

using engine::ItemStack;
using engine::ObjectRef;
using engine::PointedThing;
using engine::Vec3;

// Adds a pool of still water to the default test world and helpers to make, find, steer and punch
// boats. Motion tests call a boat's on_step directly, which fixes the number and length of the
// steps.
class BoatsTest : public default_::test::DefaultTest {
protected:
    std::vector<std::string> packages() const override { return {"default", "boats", "creative"}; }

    void SetUp() override {
        DefaultTest::SetUp();
        // The pool covers x and z from -6 to 6 at y = 0, so a boat at y = 0.5 sits on its surface
        // and anything further out is on land.
        for (int x = -6; x <= 6; ++x)
            for (int z = -6; z <= 6; ++z) set({double(x), 0, double(z)}, "default:water_source");
    }
    // The text is what get_staticdata() saved earlier; empty text stands for a new boat.
    ObjectRef add_boat(Vec3 pos = {0, 0.5, 0}, const std::string& data = "") {
        return game.objects().add_entity(pos, kBoat, data);
    }
    // Dereferences without a check, so the object must be a live boat.
    Boat& boat(ObjectRef obj) { return *obj.entity_as<Boat>(); }
    // Gathers the boats into a list of its own, so callers can remove them while going through it.
    std::vector<ObjectRef> boats() {
        std::vector<ObjectRef> out;
        for (ObjectRef o : game.objects().entities())
            if (o.get_entity_name() == kBoat) out.push_back(o);
        return out;
    }
    // Replaces the whole set of keys, so whatever is not passed is released; press(p, false,
    // false) lets go of everything.
    void press(engine::Player& p, bool up, bool down, bool left = false, bool right = false) {
        engine::PlayerControls c;
        c.up = up;
        c.down = down;
        c.left = left;
        c.right = right;
        p.set_controls(c);
    }
    void punch(ObjectRef boat_obj, engine::Player& p) { boat_obj.punch(p.object(), 1, {}); }
    int boats_held(engine::Player& p) {
        int n = 0;
        for (const ItemStack& s : p.inventory().get_list("main"))
            if (s.name == kBoat) n += s.count;
        return n;
    }
};

TEST_F(BoatsTest, PlacingOnWaterOnly) {
    game.players().grant("bob", "creative");
    set({9, 0, 0}, "default:water_flowing");
    set({12, 1, 0}, "default:chest");
    struct Case {
        const char* name;
        Vec3 under;
        std::string who;
        bool added;
        int left;
    };
    // The hand starts with two boats, so 1 left means one was used and 2 means none was, or that
    // the player is creative.
    const Case cases[] = {
        {"still water", {0, 0, 0}, "ann", true, 1},  {"flowing water", {9, 0, 0}, "ann", true, 1},
        {"creative", {3, 0, 3}, "bob", true, 2},     {"land", {10, 0, 10}, "ann", false, 2},
        {"a chest opens first", {12, 1, 0}, "ann", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Boats of earlier cases go first, so the count below belongs to this case alone.
        for (ObjectRef o : boats()) o.remove();
        engine::Player& p = player(c.who);
        p.set_look_horizontal(0.75);
        wield(p, ItemStack(kBoat, 2));
        game.interact().place_item(p, PointedThing::node(c.under, c.under + Vec3(0, 1, 0)));
        EXPECT_EQ(p.get_wielded_item().count, c.left);
        const std::vector<ObjectRef> placed = boats();
        ASSERT_EQ(placed.size(), c.added ? 1u : 0u);
        if (c.added) {
            // The boat lands half a node above the middle of the water node, facing the way the
            // player looks.
            EXPECT_EQ(placed[0].get_pos(), c.under + Vec3(0, 0.5, 0));
            EXPECT_DOUBLE_EQ(placed[0].get_yaw().value_or(0), 0.75);
        }
    }
}

TEST_F(BoatsTest, BoardingAndLeaving) {
    engine::Player& ann = player("ann");
    engine::Player& bob = player("bob");
    const ObjectRef b = add_boat();
    // A yaw other than the player's own, so the check on the look below proves that boarding turns
    // the player to face along the boat.
    b.set_yaw(1.25);
    ASSERT_TRUE(b.right_click(ann.object()));
    EXPECT_EQ(b.field("driver").as_string(), "ann");
    std::optional<engine::Attachment> seat = ann.object().get_attach();
    ASSERT_TRUE(seat);
    EXPECT_EQ(seat->parent, b);
    EXPECT_EQ(seat->position, Vec3(0, 11, -3));
    EXPECT_DOUBLE_EQ(ann.get_look_horizontal(), 1.25);
    EXPECT_TRUE(default_base::player_attached(game)["ann"]);
    // Time runs before the pose is checked, which leaves room for it to be set shortly after
    // boarding.
    game.run(0.3);
    EXPECT_EQ(default_base::player_animation(game, "ann"), "sit");

    b.right_click(bob.object());  // someone else drives: nothing
    EXPECT_EQ(b.field("driver").as_string(), "ann");
    EXPECT_FALSE(bob.object().get_attach());

    // Taken before leaving, because getting out lifts the player by 0.2 a moment later.
    const Vec3 at = ann.get_pos();
    b.right_click(ann.object());
    EXPECT_TRUE(b.field("driver").is_nil());
    EXPECT_FALSE(ann.object().get_attach());
    EXPECT_FALSE(default_base::player_attached(game)["ann"]);
    EXPECT_EQ(default_base::player_animation(game, "ann"), "stand");
    // Runs only the scheduler's due work rather than the whole game, so the lift can be compared
    // to within 1e-9.
    game.scheduler().run_due(game.game_time() + 0.15);
    EXPECT_NEAR(ann.get_pos().y, at.y + 0.2, 1e-9);

    // Boarding from another boat takes the player out of it.
    const ObjectRef other = add_boat({3, 0.5, 3});
    other.right_click(bob.object());
    b.right_click(bob.object());
    EXPECT_TRUE(other.field("driver").is_nil());
    EXPECT_EQ(b.field("driver").as_string(), "bob");
    EXPECT_EQ(bob.object().get_attach()->parent, b);
}

TEST_F(BoatsTest, SpeedUpSlowDownAndTurn) {
    engine::Player& ann = player();
    const ObjectRef obj = add_boat();
    Boat& b = boat(obj);
    obj.right_click(ann.object());
    // The step length used throughout. Going by the numbers below, the speed changes by a fixed
    // amount per step, and the turn is where dt comes in.
    const double dt = 0.09;

    press(ann, true, false);
    for (int i = 1; i <= 10; ++i) b.on_step(dt, {});
    // A held key adds 0.1 per step and drag takes 0.02, so ten steps give 10 * 0.08 = 0.8.
    EXPECT_NEAR(b.v, 0.8, 1e-9);
    for (int i = 0; i < 100; ++i) b.on_step(dt, {});
    // At 0.08 per step the limit of 5 is reached after 63 steps; the remaining steps must not push
    // past it.
    EXPECT_DOUBLE_EQ(b.v, 5);

    press(ann, false, false);
    b.on_step(dt, {});
    EXPECT_NEAR(b.v, 4.98, 1e-9);
    double lowest = b.v;
    // From 4.98 at 0.02 per step the boat needs 249 steps to stop. The rest check that drag ends
    // at exactly 0 and does not swing over into going backwards.
    for (int i = 0; i < 300; ++i) {
        b.on_step(dt, {});
        lowest = std::min(lowest, b.v);
    }
    EXPECT_EQ(b.v, 0);
    EXPECT_GE(lowest, 0);
    EXPECT_EQ(obj.get_velocity(), Vec3(0, 0, 0));

    // Backwards from rest, and steering turns the other way then.
    press(ann, false, true, true);
    const double yaw = obj.get_yaw().value_or(0);
    b.on_step(dt, {});
    EXPECT_NEAR(b.v, -0.08, 1e-9);
    // One step turns by (1 + 0.09) * 0.03 = 0.0327. Going backwards, left lowers the yaw, where
    // right raises it.
    EXPECT_NEAR(obj.get_yaw().value_or(0), yaw - (1 + dt) * 0.03, 1e-12);
    for (int i = 0; i < 200; ++i) b.on_step(dt, {});
    EXPECT_DOUBLE_EQ(b.v, -5);
    press(ann, true, false, false, true);
    const double yaw2 = obj.get_yaw().value_or(0);
    b.on_step(dt, {});
    // The key now says forwards, but one step brings the speed only from -5 to about -4.88.
    // Steering follows the sign of the speed, not the key.
    EXPECT_NEAR(obj.get_yaw().value_or(0), yaw2 + (1 + dt) * 0.03, 1e-12);  // still going backwards
}

TEST_F(BoatsTest, FloatingSinkingAndLanding) {
    set({0, 1, 0}, "default:water_source");  // (0, 0.5, 0) is under water now
    set({20, 1, 20}, "default:stone");
    struct Case {
        const char* name;
        Vec3 pos;
        double vy;
        Vec3 expect_pos, expect_vel, expect_acc;
        double expect_v;
    };
    // Drag takes the starting speed of 1 down to 0.98 except on the ground, which stops the boat.
    // Under water a sinking boat is pushed up harder (20) than a rising one (5), and a rise of 6
    // is cut to 5. At the surface a slow rise of 0.5 ends with the boat set to y = 0.5 and at rest
    // vertically, while a rise of 2 carries on.
    const Case cases[] = {
        {"on ground", {20, 1.5, 20}, 0, {20, 1.5, 20}, {0, 0, 0}, {0, 1, 0}, 0},
        {"over air", {20, 5.5, 20}, -1, {20, 5.5, 20}, {0, -1, 0.98}, {0, -9.8, 0}, 0.98},
        {"sinking under water", {0, 0.5, 0}, -1, {0, 0.5, 0}, {0, -1, 0.98}, {0, 20, 0}, 0.98},
        {"rising under water", {0, 0.5, 0}, 2, {0, 0.5, 0}, {0, 2, 0.98}, {0, 5, 0}, 0.98},
        {"rising fast", {0, 0.5, 0}, 6, {0, 0.5, 0}, {0, 5, 0.98}, {0, 0, 0}, 0.98},
        {"settles at the surface", {4, 0.8, 4}, 0.5, {4, 0.5, 4}, {0, 0, 0.98}, {0, 0, 0}, 0.98},
        {"bobs through the surface", {4, 0.8, 4}, 2, {4, 0.8, 4}, {0, 2, 0.98}, {0, 0, 0}, 0.98},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ObjectRef obj = add_boat(c.pos);
        Boat& b = boat(obj);
        // At yaw 0 the boat faces +z, so v = 1 and a velocity of 1 along z agree before the step.
        b.v = 1;
        obj.set_yaw(0);
        obj.set_velocity({0, c.vy, 1});
        b.on_step(0.09, {});
        EXPECT_DOUBLE_EQ(b.v, c.expect_v);
        const Vec3 pos = *obj.get_pos(), vel = *obj.get_velocity(), acc = *obj.get_acceleration();
        EXPECT_NEAR(pos.y, c.expect_pos.y, 1e-9);
        EXPECT_NEAR(vel.x, c.expect_vel.x, 1e-9);
        EXPECT_NEAR(vel.y, c.expect_vel.y, 1e-9);
        EXPECT_NEAR(vel.z, c.expect_vel.z, 1e-9);
        EXPECT_EQ(acc, c.expect_acc);
        // Several cases share a position, so the boat is taken out before the next one is added
        // there.
        obj.remove();
    }
}

TEST_F(BoatsTest, PickingUp) {
    engine::Player& ann = player("ann");
    engine::Player& bob = player("bob");

    // The driver's punch gets out and takes the boat.
    ObjectRef b = add_boat();
    b.right_click(ann.object());
    punch(b, ann);
    EXPECT_FALSE(ann.object().get_attach());
    EXPECT_EQ(boats_held(ann), 1);
    EXPECT_FALSE(default_base::player_attached(game)["ann"]);
    // The object stays for a moment after the pickup, so a second punch can still reach it and
    // must not give a second boat.
    punch(b, ann);  // picked up already
    EXPECT_EQ(boats_held(ann), 1);
    // The removal comes late, so time has to pass before the object is gone.
    game.run(0.2);
    EXPECT_FALSE(b.valid());

    // Someone else drives: nothing.
    b = add_boat();
    b.right_click(ann.object());
    punch(b, bob);
    EXPECT_EQ(boats_held(bob), 0);
    EXPECT_EQ(b.field("driver").as_string(), "ann");
    // Ann gets out, which leaves this boat free for bob to pick up next.
    b.right_click(ann.object());

    // Creative with a boat in the list: no second one.
    game.players().grant("bob", "creative");
    bob.inventory().set_stack("main", 5, ItemStack(kBoat));
    punch(b, bob);
    // Bob keeps the single boat he already had, yet the one in the world still goes.
    EXPECT_EQ(boats_held(bob), 1);
    game.run(0.2);
    EXPECT_FALSE(b.valid());

    // No room: dropped where the boat was.
    engine::Player& cy = player("cy");
    // Slots count from 1, and a stack of 99 dirt in each leaves no space for the boat.
    for (int i = 1; i <= cy.inventory().get_size("main"); ++i) cy.inventory().set_stack("main", i, ItemStack("default:dirt 99"));
    b = add_boat({2, 0.5, 2});
    punch(b, cy);
    EXPECT_EQ(dropped(), std::vector<std::string>{kBoat});
}

TEST_F(BoatsTest, SpeedIsSavedDriverAndPickupAreNot) {
    const ObjectRef a = add_boat({0, 0.5, 0}, "3.25");
    EXPECT_DOUBLE_EQ(boat(a).v, 3.25);
    EXPECT_EQ(boat(a).get_staticdata(), "3.25");
    EXPECT_EQ(a.get_armor_groups(), (engine::Groups{{"immortal", 1}}));
    EXPECT_EQ(boat(add_boat({2, 0.5, 0}, "abc")).v, 0);
    // "nan" may read as a number, but it must not reach v, as the speed would then stay NaN
    // through later sums.
    EXPECT_EQ(boat(add_boat({4, 0.5, 0}, "nan")).v, 0);

    engine::Player& ann = player();
    a.right_click(ann.object());
    // The box holds just the boat at x = 0; those at x = 2 and 4 lie outside, hence the count of 1
    // on unloading and reloading.
    const Vec3 lo{-1, -1, -1}, hi{1, 2, 1};
    ASSERT_EQ(game.objects().unload_area(lo, hi), 1u);
    ASSERT_EQ(game.objects().reload_area(lo, hi), 1u);
    // The reloaded boat is looked up again by its place and used through that new reference
    // instead of the one from before unloading.
    ObjectRef back;
    for (ObjectRef o : boats())
        if (o.get_pos()->x == 0) back = o;
    ASSERT_TRUE(back.valid());
    EXPECT_DOUBLE_EQ(boat(back).v, 3.25);
    EXPECT_TRUE(back.field("driver").is_nil());

    // Picked up and unloaded before it is gone: it does not come back beside the item.
    punch(back, ann);
    // Unloading comes before the late removal has had time to run. If the boat were saved here,
    // the player would have both the item and the boat.
    game.objects().unload_area(lo, hi);
    game.objects().reload_area(lo, hi);
    game.run(0.2);
    for (ObjectRef o : boats()) EXPECT_NE(o.get_pos()->x, 0);
    EXPECT_EQ(boats_held(ann), 1);
}

TEST_F(BoatsTest, ADriverWhoLeftFreesTheSeat) {
    engine::Player& ann = player("ann");
    const ObjectRef b = add_boat();
    b.right_click(ann.object());
    game.players().leave("ann");
    // The player left the game without getting out; the boat finds this out on its next step and
    // clears the seat.
    boat(b).on_step(0.09, {});
    EXPECT_TRUE(b.field("driver").is_nil());
    EXPECT_FALSE(default_base::player_attached(game).count("ann"));
    engine::Player& bob = player("bob");
    b.right_click(bob.object());
    EXPECT_EQ(b.field("driver").as_string(), "bob");
}

TEST_F(BoatsTest, RecipeAndFuel) {
    const std::string W = "default:wood";
    // The grid is given row by row: an empty row, then wood at both sides, then a full row of
    // wood.
    EXPECT_EQ(craft({"", "", "", W, "", W, W, W, W}).item, ItemStack(kBoat));
    EXPECT_EQ(burn_time(kBoat), 20);
}

// A bot rides the boat through the item and the stand-in player, then gives it back.
class BoatsBotTest : public orvik::test::OrvikTest {
protected:
    void SetUp() override {
        OrvikTest::SetUp();
        // Boats are loaded on top of what the bot fixture already set up, and before the water is
        // laid.
        ASSERT_TRUE(game.packages().load({"boats"}));
        for (int x = -8; x <= 8; ++x)
            for (int z = -8; z <= 8; ++z) game.map().set_node({double(x), kGround, double(z)}, {"default:water_source"});
    }
};

TEST_F(BoatsBotTest, ABotRidesAndReturnsTheBoat) {
    orvik::Bot& b = bot(add("orvik:bot", {0, kGround + 1.5, 0}));
    // Replaces the bot's step with one that does nothing, so its own behaviour does not get mixed
    // into the ride.
    b.step = [](orvik::Bot&, double) { return true; };
    const ObjectRef me = b.object;
    // Exactly one boat to start with, so the count at the end shows whether it was lost or
    // doubled.
    b.inv[kBoat] = 1;
    o->boat(b, {0, kGround, 0});
    ObjectRef vehicle;
    for (ObjectRef obj : game.objects().entities())
        if (obj.get_entity_name() == kBoat) vehicle = obj;
    ASSERT_TRUE(vehicle.valid());
    // The seat is held under the bot's name, as a player's would be.
    EXPECT_EQ(vehicle.field("driver").as_string(), b.botname);
    ASSERT_TRUE(me.get_attach());
    EXPECT_EQ(me.get_attach()->parent, vehicle);

    game.run(3);
    // Only the size of the speed matters here, since its sign depends on the direction of travel.
    EXPECT_GT(std::abs(vehicle.field("v").as_number()), 0.5);  // the stand-in holds "up"

    // Long enough for the ride to end by itself; the boat must then be gone from the world and the
    // item back with the bot.
    game.run(150);
    EXPECT_FALSE(vehicle.valid());
    ASSERT_TRUE(me.valid());
    EXPECT_FALSE(me.get_attach());
    EXPECT_EQ(b.inv[kBoat], 1);
    EXPECT_FALSE(default_base::player_attached(game)[b.botname]);
}

}  // namespace
}  // namespace boats::test
