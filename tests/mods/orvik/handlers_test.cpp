// Bots sitting on the chair, riding boats, carts and other vehicles, and buying at shops.
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/effects.hpp"
#include "engine/inventory.hpp"
#include "engine/scheduler.hpp"
#include "tests/mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

using engine::ItemStack;
using engine::PlayerControls;

// What the stand-in vehicles share with a test.
struct VehicleState {
    Vec3 velocity{};      // set every step; its x and z change sign every 2 s, so it stays near
    int clicks = 0;       // right-clicks by a stand-in player
    bool driven = false;  // has a driver now
    // Holds distinct control states as bits, so its size tells how many different ones the driver
    // pressed.
    std::set<uint32_t> controls_seen{};
};

// A vehicle as the boats, carts and horse packages give one: a right-click by a stand-in makes it
// the driver, a second one lets it go; its step reads the driver's controls. Carts keep the
// fields a ride writes.
class StandInVehicle : public engine::Entity, public Orvik::Vehicle {
public:
    explicit StandInVehicle(std::shared_ptr<VehicleState> s) : state(std::move(s)) {}
    void on_rightclick_by(std::shared_ptr<engine::Actor> clicker) override {
        ++state->clicks;
        // A click by anyone ends the ride while there is a driver. The vehicle shares ownership of
        // the driver, so the actor lives at least as long as it is seated.
        if (driver) {
            driver.reset();
        } else {
            driver = std::move(clicker);
        }
        // Kept in the shared state because the vehicle itself may be gone by the time a test asks.
        state->driven = bool(driver);
    }
    void stop_stepping() override { stopped = true; }
    void on_step(double dtime, const engine::MoveResult&) override {
        // Taken at the first step and not in the constructor, so it is the place where the entity
        // was really put.
        if (!home) home = object.get_pos();
        // Returns before the velocity is set below, so what a test or a ride gave the object
        // survives. The position is put back because that velocity would otherwise carry it away.
        if (stopped) {
            // Keeps the velocity it was given, and its place.
            object.set_pos(*home);
            return;
        }
        age += dtime;
        if (driver) state->controls_seen.insert(driver->get_player_control().bits());
        // age / 2 cut to a whole number counts the 2 s spans: at 3.1 s it is 1, which is odd, so
        // the sign is -1; at 4.5 s it is 2 and the sign is +1 again.
        const double sign = int(age / 2) % 2 == 0 ? 1 : -1;
        // Overwrites the object's velocity at each step, so a velocity set from outside lasts only
        // on a stopped vehicle.
        object.set_velocity(state->velocity * sign);
    }
    engine::Value field(std::string_view name) const override {
        // An empty value until something writes the field, which lets a ride tell "never pushed"
        // from a push.
        if (name == "velocity") return velocity_field ? engine::Value(*velocity_field) : engine::Value();
        if (name == "punched") return engine::Value(punched);
        return {};
    }
    bool set_field(std::string_view name, engine::Value value) override {
        if (name == "velocity") velocity_field = value.as_vec();
        else if (name == "punched") punched = value.truthy();
        else return false;
        // Reached for the two known names; any other name has already returned false.
        return true;
    }

    // Shared by the vehicles a fixture makes, and it outlives them, so tests can read it after the
    // ride has removed its vehicle.
    std::shared_ptr<VehicleState> state;
    std::shared_ptr<engine::Actor> driver;
    std::optional<Vec3> velocity_field;
    bool punched = false, stopped = false;
    double age = 0;
    std::optional<Vec3> home;
};

// Gives the rides something to place: each vehicle item puts down an entity of the same name, and
// the tests follow the ride from both ends, through the bot's fields and inventory and through the
// shared VehicleState.
class HandlersTest : public OrvikTest {
protected:
    void SetUp() override {
        OrvikTest::SetUp();
        vehicle_item("boats:boat", [](const engine::PointedThing& p) { return p.under + Vec3(0, 0.5, 0); });
        vehicle_item("t:horse", [](const engine::PointedThing& p) { return p.above + Vec3(0, 1, 0); });
        // Carts stand on their rail.
        vehicle_item("carts:cart", [](const engine::PointedThing& p) { return engine::round(p.under - Vec3(0, 0.5, 0)); });
        // Placing it puts nothing anywhere.
        engine::ItemDef ghost;
        ghost.name = "t:ghost";
        // Hands the stack back whole and adds no entity, so a ride finds neither a vehicle nor an
        // item used up.
        ghost.on_place = [](ItemStack stack, engine::Actor*, const engine::PointedThing&) { return stack; };
        game.registry().register_craftitem(ghost);
        engine::NodeDef rail;
        rail.name = "t:rail";
        rail.walkable = false;
        rail.groups = {{"connect_to_raillike", 1}};
        game.registry().register_node(rail);
        engine::NodeDef shop;
        shop.name = "t:shop";
        game.registry().register_node(shop);
    }

    // Registers an entity and an item under one name. where turns the pointed place into the spot
    // at which the entity appears, since the kinds of vehicle differ in that.
    void vehicle_item(const std::string& name, std::function<Vec3(const engine::PointedThing&)> where) {
        engine::EntityKind kind;
        // The pointer is copied at registration, so a test must assign through *state to reset it.
        // Putting a new pointer into state would cut the test off from the vehicles.
        kind.make = [s = state] { return std::make_unique<StandInVehicle>(s); };
        game.objects().register_entity(name, kind);
        engine::ItemDef def;
        def.name = name;
        // name and where are captured by value because the item outlives this call.
        def.on_place = [this, name, where](ItemStack stack, engine::Actor*, const engine::PointedThing& p) {
            game.objects().add_entity(where(p), name);
            // Takes the placed item off the stack, so a bot that held one holds none while it
            // rides.
            stack.take(1);
            return stack;
        };
        game.registry().register_craftitem(def);
    }

    ObjectRef vehicle(const std::string& name) {
        // The first match is returned, or an invalid handle if there is none. Tests therefore
        // remove or use up a vehicle before they place another of the same name.
        for (ObjectRef obj : game.objects().entities())
            if (obj.get_entity_name() == name) return obj;
        return {};
    }
    int count(Bot& b, const std::string& item) {
        // Looks the item up with find, because operator[] would add an entry with a count of 0 to
        // the bot's inventory.
        auto it = b.inv.find(item);
        return it == b.inv.end() ? 0 : it->second;
    }
    // The bot's behaviours off: only what a test calls acts on it.
    Bot& quiet_bot(Vec3 pos = {0, kGround + 1.5, 0}) {
        Bot& b = bot(add("orvik:bot", pos));
        b.step = [](Bot&, double) { return true; };
        return b;
    }
    StandInVehicle* stand_in(ObjectRef obj) { return obj.entity_as<StandInVehicle>(); }

    // Made together with the fixture, so it exists before SetUp hands it to the entity makers.
    std::shared_ptr<VehicleState> state = std::make_shared<VehicleState>();
};

TEST_F(HandlersTest, WithoutTheItemNothingIsPlacedOrRidden) {
    Bot& b = quiet_bot();
    // Water is there for the boat, so the item missing from the inventory is the reason nothing
    // happens.
    game.map().set_node({2, kGround, 0}, {"default:water_source"});
    o->boat(b, {2, kGround, 0});
    o->drive(b, {2, kGround, 0}, "t:horse");
    EXPECT_FALSE(vehicle("boats:boat").valid());
    EXPECT_FALSE(vehicle("t:horse").valid());
    EXPECT_EQ(b.controlled, 0);
}

// The ride lasts until the first end check that finds the vehicle standing, or the tenth round.
// The first end check comes 6 to 15 s in, the tenth 51 to 105 s in.
TEST_F(HandlersTest, BoatRideEndsWhenStandingOrAfterTheTenthRound) {
    // riding_at lies just before the earliest possible end and ended_by just after the latest: 5.5
    // and 15.5 around 6 to 15 s, 50 and 106 around 51 to 105 s. The random length of the rounds
    // cannot upset either check.
    struct Case {
        const char* name;
        Vec3 velocity;
        double riding_at, ended_by;
    };
    // A speed of 0.6 rounds to 1, and to -1 after the vehicle turns, so the moving cases do not
    // count as standing in either direction.
    const Case cases[] = {
        {"standing", {0, 0, 0}, 5.5, 15.5},
        {"moving", {0.6, 0, 0}, 50, 106},
        // Rounded (1, 0, -1): a sum of 0, yet moving.
        {"diagonal", {0.6, 0, -0.6}, 50, 106},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *state = VehicleState{.velocity = c.velocity};
        game.map().set_node({2, kGround, 0}, {"default:water_source"});
        Bot& b = quiet_bot();
        // A handle of its own for the checks after the ride, which first make sure that the bot is
        // still there.
        const ObjectRef obj = b.object;
        b.inv["boats:boat"] = 1;
        o->boat(b, {2, kGround, 0});

        const ObjectRef boat = vehicle("boats:boat");
        ASSERT_TRUE(boat.valid());
        EXPECT_EQ(count(b, "boats:boat"), 0);
        EXPECT_EQ(b.controlled, 1);
        EXPECT_TRUE(state->driven);
        const std::optional<engine::Attachment> seat = obj.get_attach();
        ASSERT_TRUE(seat);
        EXPECT_EQ(seat->parent, boat);
        EXPECT_EQ(seat->position, Vec3(0, 11, -3));

        game.run(c.riding_at);
        EXPECT_EQ(b.controlled, 1);
        EXPECT_TRUE(boat.valid());
        // Runs the rest of the time, so ended_by counts from the start of the ride.
        game.run(c.ended_by - c.riding_at);
        ASSERT_TRUE(obj.valid());
        EXPECT_EQ(b.controlled, 0);
        EXPECT_FALSE(obj.get_attach());
        // The vehicle is taken off the map and turns back into the item, so the two must change
        // together: a boat left behind along with a returned item would double it.
        EXPECT_FALSE(boat.valid());
        EXPECT_EQ(count(b, "boats:boat"), 1);
        EXPECT_EQ(state->clicks, 2);  // got in, got out
        EXPECT_FALSE(state->driven);
        obj.remove();
    }
}

TEST_F(HandlersTest, RidingSteersAtRandomTimes) {
    // Keeps the vehicle moving, so the ride goes through all ten rounds and has many chances to
    // steer.
    state->velocity = {0.6, 0, 0};
    Bot& b = quiet_bot();
    b.inv["t:horse"] = 1;
    // pos is used here as the seat's offset from the vehicle and not as a place on the map, as the
    // check on the attachment shows.
    o->drive_vehicle(b, {2, kGround, 0}, NodeHandler{.item = "t:horse", .pos = Vec3(0, 20, 0)});
    ASSERT_TRUE(b.object.get_attach());
    EXPECT_EQ(b.object.get_attach()->position, Vec3(0, 20, 0));
    // Longer than the latest possible end at 105 s, so the item is back in the inventory when it
    // is counted below.
    game.run(106);
    PlayerControls ahead;
    ahead.up = true;
    EXPECT_TRUE(state->controls_seen.count(ahead.bits()));
    // Turns: at least one round of the ten drew a left or a right.
    EXPECT_GT(state->controls_seen.size(), 1u);
    // Steering is added to driving ahead and does not replace it, and this includes the state the
    // vehicle read in its first step with a driver.
    for (uint32_t bits : state->controls_seen) EXPECT_TRUE(PlayerControls::from_bits(bits).up);
    EXPECT_EQ(count(b, "t:horse"), 1);
}

TEST_F(HandlersTest, RidesThatGoWrongLoseNothingAndLeaveNoBotStuck) {
    {
        SCOPED_TRACE("nothing placed");
        Bot& b = quiet_bot();
        b.inv["t:ghost"] = 1;
        // The item comes back from placing unchanged and no entity appears, so the ride must give
        // up at once, with the item kept and the bot neither attached nor marked as controlled.
        o->drive(b, {2, kGround, 0}, "t:ghost");
        EXPECT_EQ(count(b, "t:ghost"), 1);
        EXPECT_EQ(b.controlled, 0);
        EXPECT_FALSE(b.object.get_attach());
        b.object.remove();
    }
    {
        SCOPED_TRACE("vehicle taken away mid-ride");
        Bot& b = quiet_bot();
        b.inv["t:horse"] = 1;
        o->drive(b, {2, kGround, 0}, "t:horse");
        ASSERT_EQ(b.controlled, 1);
        vehicle("t:horse").remove();
        // Rounds already scheduled still come due with the vehicle gone. They must release the
        // bot, or it would stay controlled for good.
        game.run(106);
        EXPECT_EQ(b.controlled, 0);
        EXPECT_FALSE(b.object.get_attach());
        EXPECT_EQ(count(b, "t:horse"), 0);  // whoever took the vehicle has it
        b.object.remove();
    }
    {
        SCOPED_TRACE("bot gone mid-ride");
        Bot& b = quiet_bot();
        b.inv["t:horse"] = 1;
        o->drive(b, {2, kGround, 0}, "t:horse");
        // From here on b refers to a removed bot and must not be used. The ride's rounds come due
        // during the run below and have to cope with that too.
        b.object.remove();
        game.run(106);
        // With no bot to give the item to, the vehicle stays where it is and is not lost. The
        // horse of the block before was removed, so this one is from this ride.
        EXPECT_TRUE(vehicle("t:horse").valid());
    }
}

TEST_F(HandlersTest, CartRideEndsNoEarlierThanTheThirdRound) {
    const Vec3 rail(2, kGround + 1, 0);
    game.map().set_node(rail, {"t:rail"});
    Bot& b = quiet_bot();
    const ObjectRef obj = b.object;
    b.inv["carts:cart"] = 1;
    o->cart(b, rail);
    const ObjectRef cart = vehicle("carts:cart");
    ASSERT_TRUE(cart.valid());
    EXPECT_EQ(obj.get_attach()->position, Vec3(0, 5, -2));
    // Rounds 1 and 2 (by 10 s) find it standing and push it; round 3 comes 6 to 15 s in.
    game.run(5.9);
    EXPECT_EQ(b.controlled, 1);
    EXPECT_TRUE(stand_in(cart)->punched);
    double t = 5.9;
    // Moves on in steps of 0.05 s so that the height is read right after the ride ends, before the
    // bot has had time to fall out of the 0.1 tolerance.
    for (; t < 15.5 && b.controlled == 1; t += 0.05) game.run(0.05);
    EXPECT_LT(t, 15.5);
    EXPECT_FALSE(cart.valid());
    EXPECT_EQ(b.controlled, 0);
    EXPECT_FALSE(obj.get_attach());
    EXPECT_EQ(count(b, "carts:cart"), 1);
    EXPECT_NEAR(obj.get_pos()->y, rail.y + 2, 0.1);  // 2 above the cart
}

TEST_F(HandlersTest, CartIsPushedAlongTheRailBesideIt) {
    // push is the value expected in the cart's velocity field. An empty one means the field was
    // not written at all, although the cart still counts as punched.
    struct Case {
        const char* name;
        Vec3 velocity;
        std::vector<Vec3> rails;  // beside the cart's rail
        std::optional<Vec3> push;
    };
    // With rail on both sides a standing cart goes to +x, while one already moving keeps its
    // direction: a velocity of -2 along x gives a push of -10 along x.
    const Case cases[] = {
        {"ahead in +x", {0, 0, 0}, {{1, 0, 0}, {-1, 0, 0}}, Vec3(10, 0, 0)},
        {"going -x", {-2, 0, 0}, {{1, 0, 0}, {-1, 0, 0}}, Vec3(-10, 0, 0)},
        {"only +z", {0, 0, 0}, {{0, 0, 1}}, Vec3(0, 0, 10)},
        {"going -z", {0, 0, -2}, {{0, 0, 1}, {0, 0, -1}}, Vec3(0, 0, -10)},
        {"no rail", {0, 0, 0}, {}, std::nullopt},
    };
    const Vec3 rail(2, kGround + 1, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case lays its own rails, and ones left by the case before would offer further
        // directions to go.
        lay_ground();
        game.map().set_node(rail, {"t:rail"});
        for (const Vec3& d : c.rails) game.map().set_node(rail + d, {"t:rail"});
        *state = VehicleState{.velocity = c.velocity};
        Bot& b = quiet_bot();
        b.inv["carts:cart"] = 1;
        o->cart(b, rail);
        const ObjectRef cart = vehicle("carts:cart");
        ASSERT_TRUE(cart.valid());
        // Must come before the velocity is set. A cart that still steps would write its own
        // velocity over this one, and it would leave the rail whose neighbours are being tested.
        stand_in(cart)->stopped = true;  // keeps still where it stands
        cart.set_velocity(c.velocity);
        game.run(5.05);  // round 1 has run, and maybe round 2, never later ones
        StandInVehicle* v = stand_in(cart);
        EXPECT_TRUE(v->punched);
        EXPECT_EQ(v->velocity_field, c.push);
        // Later rounds of this ride may come due while the next case runs. With the bot and the
        // cart gone they have nothing left to push.
        b.object.remove();
        cart.remove();
    }
}

TEST_F(HandlersTest, ChairSeatsOneBotFacingTheChair) {
    const Vec3 chair(3, kGround + 1, 0);
    // The last number is the node's facing. At yaw 0 a bot looks along +z, and at about three
    // quarters of a turn along +x, which is why the yaw expected below is 4.71.
    game.map().set_node(chair, {"orvik:chair", 0, 3});  // facing +x
    Bot& sitter = quiet_bot({5, kGround + 1.5, 5});
    ASSERT_EQ(o->sitchair(sitter, chair), &sitter);
    EXPECT_EQ(sitter.sleeping, 1);
    EXPECT_EQ(sitter.anim, "sit");
    ASSERT_TRUE(sitter.sleeptimer);
    EXPECT_GE(*sitter.sleeptimer, 20);
    EXPECT_LE(*sitter.sleeptimer, 200);
    // The seat is 0.05 off the node's centre, against the direction the chair faces.
    EXPECT_EQ(*sitter.object.get_pos(), Vec3(chair.x - 0.05, chair.y, chair.z));
    // Compared with the short constant 4.71. Three halves of pi, about 4.71239, would fail this
    // tolerance.
    EXPECT_NEAR(*sitter.object.get_yaw(), 4.71, 1e-9);

    Bot& late = quiet_bot({-5, kGround + 1.5, -5});
    // The chair is taken, so the call returns null and must leave the second bot as it was,
    // without the sitting state half set.
    EXPECT_EQ(o->sitchair(late, chair), nullptr);
    EXPECT_EQ(late.sleeping, 0);
    EXPECT_NE(late.anim, "sit");
}

TEST_F(HandlersTest, RowsJoinTheNodeHandlerASecondAfterLoad) {
    // The rows are added by a delayed job, so they are absent until the game has run; 1.05 s is
    // just past that delay.
    EXPECT_FALSE(o->nodes_handler.count("orvik:chair"));
    game.run(1.05);
    ASSERT_TRUE(o->nodes_handler.count("orvik:chair"));
    EXPECT_TRUE(o->nodes_handler["orvik:chair"].func);
    // The settings file's rows stay beside it.
    EXPECT_EQ(o->nodes_handler["default:apple"].action, "dig");
    // Neither the carts nor the boats package is there.
    EXPECT_FALSE(o->nodes_handler.count("carts:rail"));
    EXPECT_FALSE(o->nodes_handler.count("default:water_source"));
}

// Puts a shop node near the bot and replaces the shop hooks with ones that read offers and refuse,
// so a test sets the stock and the outcome by changing members, even while the game runs.
class ShopTest : public HandlersTest {
protected:
    void SetUp() override {
        HandlersTest::SetUp();
        game.map().set_node(shop, {"t:shop"});
        o->shops.node = "t:shop";
        o->shops.offers = [this](Vec3 pos) {
            // Checks on each call that the bot asks about the shop that was placed and not about
            // some other position.
            EXPECT_EQ(pos, shop);
            return offers;
        };
        // Pays from the player's inventory and hands the goods into it.
        o->shops.use_offer = [this](Vec3, engine::Actor& player, int index) {
            // Counted before the refusal, so a refused trade also ends the wait in
            // shop_until_bought.
            ++trades;
            if (refuse) return;
            // Offers are numbered from 1: index 2 is offers[1]. at() throws for a number out of
            // range.
            const Orvik::ShopOffer& offer = offers.at(size_t(index - 1));
            engine::Inventory* inv = player.get_inventory();
            ASSERT_NE(inv, nullptr);
            ItemStack paid = inv->remove_item("main", ItemStack(offer.pay, offer.pay_count));
            // remove_item may take less than asked for, so the count is checked before the goods
            // are handed over.
            ASSERT_EQ(paid.count, offer.pay_count);
            inv->add_item("main", ItemStack(offer.give, 1));
        };
    }
    // Runs the buyer as the bot's step until it has bought, or the time is up.
    void shop_until_bought(Bot& b, double seconds) {
        b.step = [this](Bot& bot, double) {
            o->shop_step(bot);
            return true;
        };
        // Looks at the counter every half second and stops after the first trade, which leaves the
        // bot little time to buy again.
        for (double t = 0; t < seconds && trades == 0; t += 0.5) game.run(0.5);
    }

    const Vec3 shop{4, kGround + 1, 0};
    std::vector<Orvik::ShopOffer> offers{{"default:apple", "default:gold_ingot", 5}};
    bool refuse = false;
    int trades = 0;
};

TEST_F(ShopTest, BotPaysAndKeepsWhatItBought) {
    struct Case {
        const char* name;
        bool refuse;
        int gold, apples;
    };
    const Case cases[] = {{"trade made", false, 5, 1}, {"trade refused", true, 10, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The trade hook reads the member when it is called, so setting it here is enough to
        // change the outcome.
        refuse = c.refuse;
        trades = 0;
        Bot& b = quiet_bot();
        b.inv["default:gold_ingot"] = 10;
        shop_until_bought(b, 120);
        ASSERT_EQ(trades, 1);
        // The gold goes into the player's inventory for the trade and what is left must come back:
        // 10 - 5 = 5 after a trade, and the full 10 after a refusal.
        EXPECT_EQ(count(b, "default:gold_ingot"), c.gold);
        EXPECT_EQ(count(b, "default:apple"), c.apples);
        EXPECT_FALSE(b.shop_target);
        b.object.remove();
    }
}

TEST_F(ShopTest, NeedyBotTakesTheLastOfferItWantsAndCanPay) {
    // The first offer can be paid but is not needed, the second is both, and the third is neither.
    // That leaves the second, whose number is 2 because offers count from 1.
    offers = {{"default:stick", "default:gold_ingot", 5},
              {"default:apple", "default:gold_ingot", 5},
              {"default:stick", "default:diamond", 1}};
    Bot& b = quiet_bot();
    // Exactly the price, so having just enough must count as being able to pay.
    b.inv["default:gold_ingot"] = 5;
    Need apple;
    apple.item = "default:apple";
    b.need = std::map<std::string, Need>{{"default:apple", apple}};
    // Whether a call looks for a shop is left to chance, so it is repeated until a target is set.
    for (int i = 0; i < 2000 && !b.shop_target; ++i) o->shop_step(b);
    ASSERT_TRUE(b.shop_target);
    EXPECT_EQ(b.shop_target->i, 2);
    EXPECT_EQ(b.shop_target->pos, shop);
    EXPECT_EQ(b.shop_target->pay, "default:gold_ingot");
    EXPECT_EQ(b.shop_target->count, 5);
    EXPECT_FALSE(b.path.empty());

    // A walk cut short (here taken over by another behaviour) frees the bot to shop again.
    o->exitpath(b);
    // The target is still set but its path is gone. This call has to notice that and drop the
    // target, or the bot would wait for an arrival that cannot come.
    o->shop_step(b);
    EXPECT_FALSE(b.shop_target);
}

TEST_F(ShopTest, BotThatCannotPayGoesNowhere) {
    Bot& b = quiet_bot();
    // One ingot short of the price of 5.
    b.inv["default:gold_ingot"] = 4;
    for (int i = 0; i < 2000; ++i) ASSERT_FALSE(o->shop_step(b));
    EXPECT_FALSE(b.shop_target);
}

}  // namespace
}  // namespace orvik::test
