// The vehicle package: registration, seating, driving, projectiles, the remote, parachute and
// wings, recipes and the decorative nodes.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/effects.hpp"
#include "engine/scheduler.hpp"
#include "mods/vehicles/vehicles.hpp"
#include "tests/mods/default/fixture.hpp"

namespace vehicles::test {

using engine::ObjectRef;
using engine::Vec3;

// Runs the vehicle package inside a live game and checks it from the outside. A test spawns an
// entity, joins players, seats them with right_click, sets their controls and advances the game in
// fixed steps of 0.1 s. It then reads the outcome from the entity's fields, the players'
// attachments, the entity counts and the effects journal. Order matters throughout: controls and
// looks act only on the steps that follow them, and a driver must be seated before steering
// counts. Timed behaviour is pinned by one look just before the moment and another just after it.
class VehiclesTest : public default_::test::DefaultTest {
protected:
    // Loads tnt only when the binary has registered it, so the suite also runs without explosives.
    // GuidedMissileExplodesOnANode asks the game for the same package and skips itself when it is
    // absent.
    std::vector<std::string> packages() const override {
        std::vector<std::string> p{"default", "vehicles"};
        for (const engine::PackageDef& d : engine::registered_packages())
            if (d.name == "tnt") p.push_back("tnt");
        return p;
    }
    // The base set-up goes first because the table is looked up in the game it prepares. A failed
    // assertion here is fatal, so GoogleTest does not run the test body and no test meets a null
    // t.
    void SetUp() override {
        DefaultTest::SetUp();
        t = game.table<Vehicles>(kPackage);
        ASSERT_NE(t, nullptr);
    }

    // Uses EXPECT because GoogleTest's ASSERT macros return without a value and cannot be used in
    // a function that returns one. The test therefore goes on after a failed add, with an invalid
    // reference.
    ObjectRef spawn(const std::string& name, Vec3 pos = Vec3(0, kGround + 0.5, 0)) {
        ObjectRef o = game.objects().add_entity(pos, name);
        EXPECT_TRUE(o.valid()) << name;
        return o;
    }
    // Dereferences without a check, so pass only a live object whose entity is a Vehicle.
    // Projectiles are read through entity_as<Projectile> instead.
    Vehicle& veh(ObjectRef o) { return *o.entity_as<Vehicle>(); }
    // The default place is three nodes off on x and z from where spawn() puts a vehicle. Tests
    // that loop call this again with the same name, so player() has to accept a name that has
    // already joined.
    engine::Player& join(const std::string& name, Vec3 pos = Vec3(3, kGround + 0.5, 3)) {
        engine::Player& p = player(name);
        p.set_pos(pos);
        return p;
    }
    // Asks the player's side of the attachment. The vehicle's own driver and rider state is
    // separate and can disagree with it, as PassengerSeatStates shows, so tests check both.
    bool attached_to(engine::Player& p, ObjectRef parent) {
        auto a = p.object().get_attach();
        return a && a->parent == parent;
    }
    // Ten steps make one second. The fixed length lets tests count events per step and turn speeds
    // into distances, for example 1 node/s into 0.1 node a step.
    void steps(int n) {
        for (int i = 0; i < n; ++i) game.step(0.1);
    }

    Vehicles* t = nullptr;
};

// The table covers the roster from both sides: the size check catches a vehicle without a row, and
// the lookup inside the loop catches a row without a vehicle.
TEST_F(VehiclesTest, RegistersEveryVehicleWithItsSpawner) {
    struct Row {
        const char* name;
        const char* description;
        const char* mesh;
        const char* texture;
        const char* spawner_image;
        engine::Box collisionbox;
        int hp_max;
        double stepheight;  // 0: none (the aircraft)
        // This is the entity's velocity field, not the drive's top speed. The two can differ:
        // vehicles:masda2 has 15 here and 21 as its drive speed.
        double velocity;
        bool nitro;
    };
    const Row rows[] = {
        {"vehicles:tank", "Tank", "tank.b3d", "vehicles_tank.png", "vehicles_tank_inv.png", {-1, 0, -0.9, 1, 1.5, 0.9}, 200, 1.5, 15, false},
        {"vehicles:tank2", "Desert Tank", "tank.b3d", "vehicles_tank2.png", "vehicles_tank2_inv.png", {-1, 0, -0.9, 1, 1.5, 0.9}, 200, 1.5, 15, false},
        {"vehicles:turret", "Gun turret", "turret_gun.b3d", "vehicles_turret.png", "vehicles_turret_inv.png", {-0.6, 0, -0.6, 0.6, 0.9, 0.6}, 50, 1.5, 15, false},
        {"vehicles:assaultsuit", "Assault Suit", "assaultsuit.b3d", "vehicles_assaultsuit.png", "vehicles_assaultsuit_inv.png", {-0.8, 0, -0.8, 0.8, 3, 0.8}, 200, 1.5, 15, false},
        {"vehicles:firetruck", "Fire truck", "firetruck.b3d", "vehicles_firetruck.png", "vehicles_firetruck_inv.png", {-1.1, 0, -1.1, 1.1, 1.9, 1.1}, 200, 1.5, 15, false},
        {"vehicles:tractor", "Tractor", "tractor.b3d", "vehicles_tractor.png", "vehicles_tractor_inv.png", {-0.8, 0, -0.8, 0.8, 1.4, 0.8}, 200, 1.5, 15, false},
        {"vehicles:geep", "Geep", "geep.b3d", "vehicles_geep.png", "vehicles_geep_inv.png", {-1.1, 0, -1.1, 1.1, 1, 1.1}, 200, 1.5, 15, true},
        {"vehicles:ambulance", "Ambulance", "ambulance.b3d", "vehicles_ambulance.png", "vehicles_ambulance_inv.png", {-1.4, 0, -1.4, 1.4, 2, 1.4}, 200, 1.5, 15, true},
        {"vehicles:ute", "Ute (dirty)", "ute.b3d", "vehicles_ute.png", "vehicles_ute_inv.png", {-1.4, 0, -1.4, 1.4, 1, 1.4}, 200, 1.5, 17, true},
        {"vehicles:ute2", "Ute (clean)", "ute.b3d", "vehicles_ute2.png", "vehicles_ute_inv.png", {-1.4, 0, -1.4, 1.4, 1, 1.4}, 200, 1.5, 17, true},
        {"vehicles:astonmaaton", "Aston Maaton (white)", "astonmaaton.b3d", "vehicles_astonmaaton.png", "vehicles_astonmaaton_inv.png", {-1, 0, -1, 1.3, 1, 1}, 200, 1.1, 19, true},
        {"vehicles:nizzan", "Nizzan (brown)", "nizzan.b3d", "vehicles_nizzan.png", "vehicles_nizzan_inv.png", {-1, 0, -1, 1.3, 1, 1}, 200, 1.1, 20, true},
        {"vehicles:nizzan2", "Nizzan (green)", "nizzan.b3d", "vehicles_nizzan2.png", "vehicles_nizzan_inv2.png", {-1, 0, -1, 1.3, 1, 1}, 200, 1.1, 20, true},
        {"vehicles:lambogoni", "Lambogoni (grey)", "lambogoni.b3d", "vehicles_lambogoni.png", "vehicles_lambogoni_inv.png", {-1, 0, -1, 1.3, 1, 1}, 200, 1.1, 19, true},
        {"vehicles:lambogoni2", "Lambogoni (yellow)", "lambogoni.b3d", "vehicles_lambogoni2.png", "vehicles_lambogoni2_inv.png", {-1, 0, -1, 1.3, 1, 1}, 200, 1.1, 19, true},
        {"vehicles:masda", "Masda (pink)", "masda.b3d", "vehicles_masda.png", "vehicles_masda_inv.png", {-1, 0, -1, 1.3, 1, 1}, 200, 1.1, 21, true},
        {"vehicles:masda2", "Masda (orange)", "masda.b3d", "vehicles_masda2.png", "vehicles_masda_inv2.png", {-1, 0, -1, 1.3, 1, 1}, 200, 1.1, 15, true},
        {"vehicles:policecar", "Police Car (US)", "policecar.b3d", "vehicles_policecar.png", "vehicles_policecar_inv.png", {-1, 0, -1, 1.3, 1, 1}, 190, 1.1, 15, true},
        {"vehicles:musting", "Musting (purple)", "musting.b3d", "vehicles_musting.png", "vehicles_musting_inv2.png", {-1, 0, -1, 1.3, 1, 1}, 200, 1.1, 15, true},
        {"vehicles:musting2", "Musting (white)", "musting.b3d", "vehicles_musting2.png", "vehicles_musting_inv.png", {-1, 0, -1, 1.3, 1, 1}, 200, 1.1, 15, true},
        {"vehicles:fourd", "Fourd", "fourd.b3d", "vehicles_fourd.png", "vehicles_fourd_inv.png", {-1, 0, -1, 1.3, 1, 1}, 200, 1.1, 15, true},
        {"vehicles:fewawi", "Fewawi (red)", "fewawi.b3d", "vehicles_fewawi.png", "vehicles_fewawi_inv.png", {-1, 0, -1, 1.3, 1, 1}, 200, 1.1, 15, true},
        {"vehicles:fewawi2", "Fewawi (blue)", "fewawi.b3d", "vehicles_fewawi2.png", "vehicles_fewawi_inv2.png", {-1, 0, -1, 1.3, 1, 1}, 200, 1.1, 15, true},
        {"vehicles:pooshe", "Pooshe (red)", "pooshe.b3d", "vehicles_pooshe.png", "vehicles_pooshe_inv.png", {-1, 0, -1, 1.3, 1, 1}, 200, 1.1, 15, true},
        {"vehicles:pooshe2", "Pooshe (yellow)", "pooshe.b3d", "vehicles_pooshe2.png", "vehicles_pooshe_inv2.png", {-1, 0, -1, 1.3, 1, 1}, 200, 1.1, 15, true},
        {"vehicles:lightcycle", "Lightcycle", "lightcycle.b3d", "vehicles_lightcycle.png", "vehicles_lightcycle_inv.png", {-1, 0, -1, 1.3, 1, 1}, 200, 1.1, 15, true},
        {"vehicles:lightcycle2", "Lightcycle 2", "lightcycle.b3d", "vehicles_lightcycle2.png", "vehicles_lightcycle_inv2.png", {-1, 0, -1, 1.3, 1, 1}, 200, 1.1, 15, true},
        {"vehicles:boat", "Speedboat", "boat.b3d", "vehicles_boat.png", "vehicles_boat_inv.png", {-1, 0.2, -1, 1.3, 1, 1}, 200, 0, 15, false},
        {"vehicles:jet", "Jet", "jet.b3d", "vehicles_jet.png", "vehicles_jet_inv.png", {-1, -0.9, -0.9, 1, 0.9, 0.9}, 200, 0, 15, false},
        {"vehicles:apache", "Apache Helicopter", "apache.b3d", "vehicles_helicopter2.png", "vehicles_helicopter2_inv.png", {-1.8, 0, -1.8, 1.8, 1.5, 1.8}, 200, 0, 15, false},
        {"vehicles:helicopter", "Helicopter", "helicopter.b3d", "vehicles_helicopter.png", "vehicles_helicopter_inv.png", {-1.2, 0, -1.2, 1.2, 2, 1.2}, 100, 0, 15, false},
        {"vehicles:plane", "Plane", "plane.b3d", "vehicles_plane.png", "vehicles_plane_inv.png", {-1.1, 0, -1, 1, 1.9, 1.1}, 200, 0, 15, false},
    };
    // A new vehicle fails here until it gets a row, so no vehicle can join the roster unchecked.
    EXPECT_EQ(roster().size(), std::size(rows));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const engine::EntityKind* kind = game.objects().entity_kind(r.name);
        ASSERT_NE(kind, nullptr);
        const engine::ObjectProperties& p = kind->initial_properties;
        EXPECT_EQ(p.visual, "mesh");
        EXPECT_EQ(p.mesh, r.mesh);
        EXPECT_EQ(p.textures, std::vector<std::string>{r.texture});
        EXPECT_TRUE(p.physical);
        EXPECT_EQ(p.collisionbox, r.collisionbox);
        EXPECT_EQ(p.hp_max, r.hp_max);
        EXPECT_EQ(p.stepheight, r.stepheight);
        // The spawner's name is derived from the entity's, so vehicles:tank needs the item
        // vehicles:tank_spawner.
        const engine::ItemDef* spawner = item_def(std::string(r.name) + "_spawner");
        ASSERT_NE(spawner, nullptr);
        EXPECT_EQ(spawner->description, r.description);
        EXPECT_EQ(spawner->inventory_image, r.spawner_image);
        ObjectRef v = spawn(r.name);
        ASSERT_TRUE(v.valid());
        // The fallbacks, -1 here and 0 for the acceleration, differ from every expected value, so
        // a missing field fails instead of passing by chance.
        EXPECT_EQ(v.field("velocity").as_number(-1), r.velocity);
        EXPECT_EQ(v.field("acceleration").as_number(0), -5);
        EXPECT_EQ(veh(v).nitro, r.nitro);
        // Every row spawns at the same default place, so each vehicle goes before the next one
        // arrives.
        v.remove();
    }
    // Rows that differ from their neighbours on purpose.
    EXPECT_EQ(find_vehicle("vehicles:masda2")->drive.speed, 21);
    // The entity's nitro and the drive's boost are independent. The fourd has nitro true in its
    // row but no boost, and the boat is the other way round.
    EXPECT_FALSE(find_vehicle("vehicles:fourd")->drive.boost);
    EXPECT_TRUE(find_vehicle("vehicles:boat")->drive.boost);
    EXPECT_FALSE(find_vehicle("vehicles:jet")->drive.shoot_y.has_value());
    // No line of this test sets the option, so it must read true by default. VehiclesNodesOffTest
    // covers the explicit false.
    EXPECT_EQ(game.settings().get("vehicles_nodes"), "true");
}

TEST_F(VehiclesTest, RecipesMakeEveryCraftableThing) {
    struct Case {
        // Nine cells, three to a row, with an empty string for an empty cell. The first case is a
        // plus of coal lumps around a steel ingot.
        std::vector<std::string> grid;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{"", "default:coal_lump", "", "default:coal_lump", "default:steel_ingot", "default:coal_lump", "",
          "default:coal_lump", ""},
         "vehicles:wheel"},
        {{"default:coal_lump", "default:iron_lump", "", "", "", "", "", "", ""}, "vehicles:bullet_item 5"},
        {{"", "dye:magenta", "", "", "vehicles:body", "", "vehicles:wheel", "vehicles:engine", "vehicles:wheel"},
         "vehicles:masda_spawner"},
        {{"", "vehicles:gun", "", "vehicles:armor", "vehicles:engine", "vehicles:armor", "", "", ""},
         "vehicles:turret_spawner"},
    };
    // Compares the whole stack string, so the yield counts too: the bullet recipe must give 5, not
    // just the right item.
    for (const Case& c : cases) EXPECT_EQ(craft(c.grid).item.to_string(), c.out);
    for (const VehicleDef& v : roster()) {
        const bool has = game.crafting().get_craft_recipe(v.name + "_spawner") != nullptr;
        // Checks both directions at once: each vehicle needs a recipe for its spawner, except the
        // fourd, which must have none.
        EXPECT_EQ(has, v.name != "vehicles:fourd") << v.name;
    }
    for (const char* item : {"vehicles:propeller", "vehicles:jet_engine", "vehicles:gun", "vehicles:backpack",
                             "vehicles:missile_2_item"})
        EXPECT_NE(game.crafting().get_craft_recipe(item), nullptr) << item;
    // The remote and the wings exist as items, but no recipe may make them.
    for (const char* none : {kRemote, kWings}) EXPECT_EQ(game.crafting().get_craft_recipe(none), nullptr);
}

TEST_F(VehiclesTest, SpawnerPlacesTheVehicleAndIsSpent) {
    engine::Player& ann = join("ann");
    // Two spawners in hand make the cost visible: exactly one must be left after one placement.
    wield(ann, engine::ItemStack("vehicles:tank_spawner", 2));
    place_on(ann, Vec3(5, kGround, 5));
    ASSERT_EQ(game.objects().count_by_kind()["vehicles:tank"], 1);
    EXPECT_EQ(ann.get_wielded_item().count, 1);
}

TEST_F(VehiclesTest, DrivingForwardTurningAndStopping) {
    ObjectRef car = spawn("vehicles:astonmaaton");
    engine::Player& ann = join("ann");
    car.right_click(ann.object());
    ASSERT_TRUE(veh(car).driver == ann.object());
    ann.set_look_horizontal(0);
    ann.set_controls({.up = true});
    // Six seconds are long enough to reach the car's top speed of 19, and the tight tolerance
    // shows that it is held without overshooting.
    steps(60);
    Vec3 v = *car.get_velocity();
    EXPECT_NEAR(v.z, 19, 1e-6);  // top speed along the facing (yaw 0 faces +z)
    EXPECT_NEAR(v.x, 0, 1e-6);
    EXPECT_GT(car.get_pos()->z, 20);

    ann.set_look_horizontal(M_PI / 2);  // facing -x
    // One step is enough for the whole velocity to swing from +z to -x, so the car does not drift
    // sideways. The bound of -18 leaves room for a small loss of speed in the turn.
    steps(1);
    v = *car.get_velocity();
    EXPECT_NEAR(*car.get_yaw(), M_PI / 2, 1e-9);
    EXPECT_LT(v.x, -18);
    EXPECT_NEAR(v.z, 0, 1e-6);

    ann.set_controls({.down = true});
    // Each step takes off 1.2 nodes/s. From 19, fifteen steps leave 1, and the sixteenth would
    // give -0.2, so braking has to stop at zero instead of running into reverse.
    steps(16);  // 19 nodes/s at 12 nodes/s^2 of braking
    EXPECT_NEAR(std::hypot(car.get_velocity()->x, car.get_velocity()->z), 0, 1e-9) << "brakes stop it";
    // With the keys released, the car must stay at rest and not creep off again.
    ann.set_controls({});
    steps(5);
    EXPECT_EQ(car.get_velocity()->x, 0);
}

TEST_F(VehiclesTest, PlainSeatDriverLeavesAndOthersCannotTakeIt) {
    ObjectRef tank = spawn("vehicles:tank");
    engine::Player& ann = join("ann");
    engine::Player& bob = join("bob");
    tank.right_click(ann.object());
    EXPECT_TRUE(attached_to(ann, tank));
    // A click on a taken driver's seat neither replaces the driver nor attaches the newcomer.
    tank.right_click(bob.object());  // somebody else drives
    EXPECT_TRUE(veh(tank).driver == ann.object());
    EXPECT_FALSE(bob.object().get_attach());
    // The driver's second click is the way out, so the same call seats and unseats, depending on
    // who clicks.
    tank.right_click(ann.object());
    EXPECT_FALSE(veh(tank).driver.valid());
    EXPECT_FALSE(ann.object().get_attach());
    // The leaving driver is set down one node off on both x and z, clear of the vehicle's centre.
    const Vec3 put = *ann.object().get_pos() - *tank.get_pos();
    EXPECT_NEAR(put.x, 1, 1e-9);
    EXPECT_NEAR(put.z, 1, 1e-9);
    // Proves that leaving really freed the seat: bob, who was turned away before, now gets it.
    tank.right_click(bob.object());
    EXPECT_TRUE(veh(tank).driver == bob.object());
    // The tank starts without the engine-start sound.
    EXPECT_EQ(game.effects().count("sound"), 0u);
}

TEST_F(VehiclesTest, WritingNoDriverLetsTheDriverGo) {
    // What a boat does to the vehicle a boarding player leaves.
    ObjectRef tank = spawn("vehicles:tank");
    engine::Player& ann = join("ann");
    tank.right_click(ann.object());
    // The field gives the driver's name as a string, while veh().driver holds the object itself.
    ASSERT_EQ(tank.field("driver").as_string(), "ann");
    // Only nil may be written to the driver field. A name is refused, and so is a write to nitro,
    // even with nil; a refusal shows as a false return value.
    EXPECT_FALSE(tank.set_field("driver", engine::Value("bob")));
    EXPECT_FALSE(tank.set_field("nitro", engine::Value()));
    EXPECT_TRUE(tank.set_field("driver", engine::Value()));
    EXPECT_TRUE(tank.field("driver").is_nil());
}

// The order of the clicks is the test. The rider mark and the attachments are separate state: a
// third player's click clears the mark while bob stays attached, and this lets dee board as well.
TEST_F(VehiclesTest, PassengerSeatStates) {
    ObjectRef amb = spawn("vehicles:ambulance");
    engine::Player& ann = join("ann");
    engine::Player& bob = join("bob");
    engine::Player& cy = join("cy");
    engine::Player& dee = join("dee");
    // Starts bob well below full health, so the healing on boarding shows.
    bob.set_hp(5);
    amb.right_click(ann.object());  // driver
    amb.right_click(bob.object());  // passenger, healed to 20
    EXPECT_TRUE(attached_to(bob, amb));
    EXPECT_TRUE(veh(amb).rider);
    EXPECT_EQ(bob.get_hp(), 20);
    amb.right_click(cy.object());  // seat taken: cy is only detached and the seat marked free
    EXPECT_FALSE(cy.object().get_attach());
    EXPECT_FALSE(veh(amb).rider);
    EXPECT_TRUE(attached_to(bob, amb));
    amb.right_click(dee.object());  // a further passenger
    EXPECT_TRUE(attached_to(dee, amb));
    amb.right_click(ann.object());  // driver leaves, passengers stay
    EXPECT_FALSE(veh(amb).driver.valid());
    EXPECT_TRUE(attached_to(bob, amb));
    // The mark is set again because dee boarded after cy's click had cleared it. The driver's
    // leaving does not touch it.
    EXPECT_TRUE(veh(amb).rider);
    // A free driver's seat comes before passenger handling, so bob's click moves him to the front
    // instead of letting him out.
    amb.right_click(bob.object());  // the passenger becomes the driver
    EXPECT_TRUE(veh(amb).driver == bob.object());
}

TEST_F(VehiclesTest, EngineStartIsHeardByTheDriverAloneAndReadiesAfter14s) {
    ObjectRef car = spawn("vehicles:pooshe");
    engine::Player& ann = join("ann");
    car.right_click(ann.object());
    ASSERT_EQ(game.effects().journal_count("sound", "engine_start"), 1u);
    // The journal entry names one player, which is how the effect is known to be played for ann
    // alone.
    EXPECT_EQ(game.effects().journal().back().player, "ann");
    EXPECT_FALSE(veh(car).sound_ready);
    // Leaving does not cancel the start: the engine still becomes ready on time with nobody
    // aboard.
    car.right_click(ann.object());  // leaves at once
    // 13.5 s and then 14.5 s enclose the 14 s mark, so a delay that is clearly shorter or longer
    // fails one of the two checks.
    game.run(13.5, 0.5);
    EXPECT_FALSE(veh(car).sound_ready);
    game.run(1, 0.5);
    EXPECT_TRUE(veh(car).sound_ready);

    // A light cycle is ready at once and silent.
    ObjectRef cycle = spawn("vehicles:lightcycle", Vec3(8, kGround + 0.5, 8));
    // Cleared by hand first, so the true read below can only come from the click.
    veh(cycle).sound_ready = false;
    cycle.right_click(ann.object());
    EXPECT_TRUE(veh(cycle).sound_ready);
    // The one sound is the pooshe's start. The total would be 2 if the light cycle had made one.
    EXPECT_EQ(game.effects().count("sound"), 1u);
}

// Boarding schedules a call for about 14 s later. The car is removed before then, and the 15 s run
// carries the game past the moment when the call finds its object gone.
TEST_F(VehiclesTest, StartCallOnARemovedVehicleIsHarmless) {
    ObjectRef car = spawn("vehicles:masda");
    car.right_click(join("ann").object());
    car.remove();
    game.run(15, 0.5);  // the deferred call finds nothing and does nothing
    EXPECT_FALSE(car.valid());
}

// While sneak is held, a click switches the lights by swapping the texture list, and the driver's
// seat stays empty. The second click must restore the first texture exactly.
TEST_F(VehiclesTest, HeadlightsToggleOnSneakClickWithoutSeating) {
    ObjectRef car = spawn("vehicles:fewawi2");
    engine::Player& ann = join("ann");
    ann.set_controls({.sneak = true});
    car.right_click(ann.object());
    EXPECT_TRUE(veh(car).lights);
    EXPECT_EQ(car.get_properties()->textures, std::vector<std::string>{"vehicles_fewawi_lights2.png"});
    EXPECT_FALSE(veh(car).driver.valid());
    car.right_click(ann.object());
    EXPECT_FALSE(veh(car).lights);
    EXPECT_EQ(car.get_properties()->textures, std::vector<std::string>{"vehicles_fewawi2.png"});
}

TEST_F(VehiclesTest, TurretOnlySinksWithoutAGunner) {
    ObjectRef turret = spawn("vehicles:turret", Vec3(0, kGround + 3, 0));
    steps(1);
    EXPECT_EQ(*turret.get_velocity(), Vec3(0, -1, 0));
    // From kGround + 3 it has 2.5 nodes to sink. At 1 node/s that takes 25 steps, so 40 leave a
    // margin. It rests at kGround + 0.5, the top face of the ground node, because its collision
    // box starts at height 0.
    steps(40);
    EXPECT_NEAR(turret.get_pos()->y, kGround + 0.5, 1e-6);  // came to rest on the ground
}

TEST_F(VehiclesTest, TankFiresMissilesFromAmmunition) {
    ObjectRef tank = spawn("vehicles:tank");
    engine::Player& ann = join("ann");
    tank.right_click(ann.object());
    // The dig control is the trigger and stays held from here on, so the only thing that changes
    // later is the ammunition.
    ann.set_controls({.dig = true});
    steps(3);
    EXPECT_EQ(game.objects().count_by_kind()[kMissile2], 0) << "no ammunition, no shot";
    ann.inventory().add_item("main", engine::ItemStack(kMissileItem, 1));
    // One step must be enough: the dry attempts above may not have started a reload that delays
    // this shot.
    steps(1);
    ObjectRef missile;
    for (const ObjectRef& o : game.objects().entities())
        if (o.get_entity_name() == kMissile2) missile = o;
    ASSERT_TRUE(missile.valid());
    // The shot carries both its launcher and its vehicle. The hit check needs the vehicle to spare
    // the tank that fired, since the shot starts close to it.
    auto* p = missile.entity_as<Projectile>();
    EXPECT_TRUE(p->launcher == ann.object());
    EXPECT_TRUE(p->vehicle == tank);
    EXPECT_FALSE(ann.inventory().contains_item("main", engine::ItemStack(kMissileItem, 1)));
}

// Crowds one shot with a target, its own vehicle and a player. The target and ann are equally
// near, about 0.71 away, and the own tank about 0.87, so distance alone cannot explain why only
// the geep is hurt.
TEST_F(VehiclesTest, ProjectileEntityHits) {
    struct Case {
        const char* projectile;
        int damage;
    };
    for (const Case& c : {Case{kBullet, 5}, Case{kMissile2, 12}}) {
        ObjectRef target = spawn("vehicles:geep", Vec3(0, kGround + 5, 0));
        ObjectRef own = spawn("vehicles:tank", Vec3(0.5, kGround + 5, 0));
        engine::Player& ann = join("ann", Vec3(0, kGround + 5, 1));
        game.objects().add_item(Vec3(0, kGround + 5, -1), engine::ItemStack("default:dirt"));
        ObjectRef shot = spawn(c.projectile, Vec3(0, kGround + 5.5, 0.5));
        // Set before the first step, because the shot looks for hits during that step and would
        // not yet know which tank to spare.
        shot.entity_as<Projectile>()->vehicle = own;
        shot.entity_as<Projectile>()->launcher = ann.object();
        const int hp = *target.get_hp();
        steps(1);
        EXPECT_FALSE(shot.valid()) << c.projectile;
        // The geep starts with 200 hp, so a bullet leaves 195 and the larger missile 188.
        EXPECT_EQ(*target.get_hp(), hp - c.damage) << c.projectile;
        EXPECT_EQ(*own.get_hp(), 200) << "its own vehicle is never hit";
        EXPECT_EQ(ann.get_hp(), 20) << "players are never punched";
        // Clears both vehicles so that the second round starts with fresh ones at full health in
        // the same places.
        target.remove();
        own.remove();
    }
}

// A projectile reacts to nodes beside it at its own height and not to the one below. The bullet at
// (0,5,0) has stone at (1,5,0) and goes; the bullet at (0,6,3) has stone only at (0,5,3) and
// stays.
TEST_F(VehiclesTest, ProjectileNodeRingAtItsOwnHeight) {
    set(Vec3(1, 5, 0), "default:stone");
    ObjectRef beside = spawn(kBullet, Vec3(0, 5, 0));
    ObjectRef above = spawn(kBullet, Vec3(0, 6, 3));  // stone (0,5,3) right under it
    set(Vec3(0, 5, 3), "default:stone");
    steps(1);
    EXPECT_FALSE(beside.valid());
    EXPECT_TRUE(above.valid());
    // Together with the first step this makes 10.6 s, just past the lifetime.
    game.run(10.5, 0.5);
    EXPECT_FALSE(above.valid()) << "lifetime of 10 s";
}

TEST_F(VehiclesTest, RemoteLaunchesAGuidedMissile) {
    engine::Player& ann = join("ann", Vec3(0, kGround + 10.5, 0));
    wield(ann, engine::ItemStack(kRemote));
    auto use = [&] { game.interact().use_item(ann, engine::PointedThing::nothing()); };
    // Without a missile item in the inventory, the remote does nothing.
    use();
    EXPECT_EQ(game.objects().count_by_kind()[kMissile], 0);
    ann.inventory().add_item("main", engine::ItemStack(kMissileItem, 2));
    use();
    ASSERT_EQ(game.objects().count_by_kind()[kMissile], 1);
    // One item is still there but two are not, so exactly one was spent.
    EXPECT_TRUE(ann.inventory().contains_item("main", engine::ItemStack(kMissileItem, 1)));
    EXPECT_FALSE(ann.inventory().contains_item("main", engine::ItemStack(kMissileItem, 2)));
    ObjectRef m;
    for (const ObjectRef& o : game.objects().entities())
        if (o.get_entity_name() == kMissile) m = o;
    // Turned after the launch on purpose: the missile must follow where its launcher looks now,
    // not where he looked when firing. It then flies at 16 nodes/s along that direction.
    ann.set_look_vertical(-0.5);  // looking up, away from the ground
    game.step(0.1);
    ASSERT_TRUE(m.valid());
    EXPECT_NEAR(engine::length(*m.get_velocity()), 16, 1e-9);
    EXPECT_NEAR(engine::distance(normalize(*m.get_velocity()), ann.get_look_dir()), 0, 1e-9);
    // The missile needs its launcher for guidance, so it is gone one step after he leaves the
    // game.
    game.players().leave("ann");
    game.step(0.1);
    EXPECT_FALSE(m.valid());
}

TEST_F(VehiclesTest, ParachuteSinksSteadilyAndLands) {
    engine::Player& ann = join("ann", Vec3(0, kGround + 20.5, 0));
    wield(ann, engine::ItemStack(kBackpack));
    game.interact().use_item(ann, engine::PointedThing::nothing());
    EXPECT_TRUE(ann.get_wielded_item().empty()) << "one parachute per tool";
    ObjectRef chute;
    for (const ObjectRef& o : game.objects().entities())
        if (o.get_entity_name() == kParachute) chute = o;
    ASSERT_TRUE(chute.valid());
    EXPECT_TRUE(attached_to(ann, chute));
    steps(2);
    EXPECT_NEAR(chute.get_velocity()->y, -2, 1e-9);
    // About 20 nodes at 2 nodes/s take 10 s, so 20 s leave plenty of time to land.
    game.run(20, 0.1);
    EXPECT_FALSE(ann.object().get_attach()) << "landed";
}

TEST_F(VehiclesTest, WingsTakeOffWearAndLand) {
    engine::Player& ann = join("ann", Vec3(0, kGround + 10.5, 0));
    wield(ann, engine::ItemStack(kWings));
    game.interact().use_item(ann, engine::PointedThing::nothing());
    // Taking off costs 500 wear, charged once. The landing below must leave the number unchanged.
    EXPECT_EQ(ann.get_wielded_item().wear, 500);
    ASSERT_EQ(game.objects().count_by_kind()[kGlider], 1);
    // The player's model is turned over on y during the flight. Landing has to restore (1,1,1), or
    // the player would stay upside down.
    EXPECT_EQ(ann.object().get_properties()->visual_size, Vec3(1, -1, 1));
    ann.set_look_vertical(0);
    game.step(0.1);
    ObjectRef glider = ann.object().get_attach()->parent;
    EXPECT_NEAR(glider.get_velocity()->y, 1, 1e-9) << "level look keeps rising slowly";
    // The same tool lands a flying player, so a second use removes the glider instead of adding
    // another.
    game.interact().use_item(ann, engine::PointedThing::nothing());
    EXPECT_FALSE(glider.valid());
    EXPECT_EQ(ann.get_wielded_item().wear, 500) << "landing costs nothing";
    EXPECT_EQ(ann.object().get_properties()->visual_size, Vec3(1, 1, 1));
}

TEST_F(VehiclesTest, LightBarriersVanishAfterFourSeconds) {
    set(Vec3(2, 1, 2), "vehicles:light_barrier");
    EXPECT_EQ(node_def("vehicles:light_barrier")->group("not_in_creative_inventory"), 1);
    EXPECT_EQ(node_def("vehicles:light_barrier")->field("connects_to").as_string(), "vehicles:light_barrier");
    // The barrier still stands after 3.8 s and is gone after 4.2 s, which encloses the 4 s
    // lifetime with a margin for the step length.
    game.run(3.8, 0.1);
    EXPECT_EQ(at(Vec3(2, 1, 2)), "vehicles:light_barrier");
    game.run(0.4, 0.1);
    EXPECT_EQ(at(Vec3(2, 1, 2)), "air");
}

TEST_F(VehiclesTest, LightCycleLeavesATrailAndDiesOnTheOther) {
    ObjectRef cycle = spawn("vehicles:lightcycle");
    engine::Player& ann = join("ann");
    cycle.right_click(ann.object());
    ann.set_controls({.up = true});
    // Only 1.5 s, well inside the barriers' 4 s lifetime, so no part of the trail has vanished
    // when it is counted.
    steps(15);
    int trail = 0;
    // Each comparison adds 0 or 1. The range covers the start and the stretch ahead, and only a
    // lower bound is checked, so the exact spacing of the trail is left open.
    for (int z = -2; z < 31; ++z) trail += at(Vec3(0, 1, z)) == "vehicles:light_barrier";
    EXPECT_GT(trail, 3);
    // Rounds to the node the cycle is in and goes one further along +z, the way it is heading. The
    // node placed there is the other barrier kind, not the one this cycle lays.
    const Vec3 ahead = engine::round(*cycle.get_pos()) + Vec3(0, 0, 1);
    set(ahead, "vehicles:light_barrier2");
    steps(3);
    EXPECT_FALSE(cycle.valid());
    EXPECT_FALSE(ann.object().get_attach());
}

TEST_F(VehiclesTest, DecorativeNodes) {
    for (const char* n : {"vehicles:road", "vehicles:stripes", "vehicles:lights", "vehicles:flag", "vehicles:tyres",
                          "vehicles:neon_arrow_flp", "vehicles:light_barrier2"})
        EXPECT_NE(node_def(n), nullptr) << n;
    EXPECT_EQ(node_def("vehicles:arrows")->light_source, 10);
    // No stairs package here: no road stair.
    EXPECT_EQ(node_def("stairs:stair_road_surface") != nullptr, game.packages().has("stairs"));
    set(Vec3(4, 5, 4), "vehicles:tyres");
    game.run(3, 0.1);
    EXPECT_EQ(at(Vec3(4, 1, 4)), "vehicles:tyres") << "falls when unsupported";
}

TEST_F(VehiclesTest, PunchedToPiecesGivesTheSpawnerBack) {
    ObjectRef heli = spawn("vehicles:helicopter");
    engine::Player& ann = join("ann");
    engine::Player& bob = join("bob");
    heli.right_click(bob.object());
    engine::ToolCapabilities caps;
    // The helicopter has 100 hp, so the first punch of 60 leaves 40 and the second destroys it.
    caps.damage_groups = {{"fleshy", 60}};
    heli.punch(ann.object(), 1.0, caps);
    EXPECT_EQ(*heli.get_hp(), 40);
    heli.punch(ann.object(), 1.0, caps);
    EXPECT_FALSE(heli.valid());
    EXPECT_FALSE(bob.object().get_attach());
    // The spawner goes to ann, who struck the last blow, and not to the driver, who is only let
    // go.
    EXPECT_TRUE(ann.inventory().contains_item("main", engine::ItemStack("vehicles:helicopter_spawner")));
}

TEST_F(VehiclesTest, UnloadedVehicleComesBackEmpty) {
    ObjectRef amb = spawn("vehicles:ambulance", Vec3(20, kGround + 0.5, 20));
    engine::Player& ann = join("ann");
    engine::Player& bob = join("bob");
    amb.right_click(ann.object());
    amb.right_click(bob.object());
    // Changed from its starting value, so the true read after the reload shows that a fresh state
    // was built and the old one not kept.
    veh(amb).nitro = false;
    ASSERT_EQ(game.objects().unload_area(Vec3(16, -16, 16), Vec3(31, 31, 31)), 1u);
    // Unloading must free the players as well, or they would stay tied to an object that is no
    // longer there.
    EXPECT_FALSE(ann.object().get_attach());
    ASSERT_EQ(game.objects().reload_area(Vec3(16, -16, 16), Vec3(31, 31, 31)), 1u);
    // The reloaded vehicle is looked up among the entities instead of through amb, which was taken
    // before the unload.
    ObjectRef back;
    for (const ObjectRef& o : game.objects().entities())
        if (o.get_entity_name() == "vehicles:ambulance") back = o;
    ASSERT_TRUE(back.valid());
    EXPECT_FALSE(veh(back).driver.valid());
    EXPECT_FALSE(veh(back).rider);
    EXPECT_TRUE(veh(back).nitro);
}

TEST_F(VehiclesTest, MovingCallbacksOfSingleVehicles) {
    engine::Player& ann = join("ann");
    ann.set_look_horizontal(0);
    // Seats ann, holds forward, lets go and lets her out again. Steps with nobody aboard are thus
    // left to the caller.
    auto drive = [&](ObjectRef v, int moving, int standing) {
        v.right_click(ann.object());
        ann.set_controls({.up = true});
        steps(moving);
        ann.set_controls({});
        steps(standing);
        v.right_click(ann.object());
    };

    // Siren: at most once in 4 s while moving.
    ObjectRef amb = spawn("vehicles:ambulance", Vec3(-20, kGround + 0.5, -20));
    // 4.5 s of driving has room for two sirens, one near the start and one 4 s later. The engine
    // sounds are taken off the total below, so only the sirens are counted.
    drive(amb, 45, 0);
    EXPECT_EQ(game.effects().count("sound") - game.effects().journal_count("sound", "engine_start") -
                  game.effects().journal_count("sound", "engine"),
              2u);

    // Dust: a cloud at every moving step; each lasts a second, so they do not pile up.
    ObjectRef geep = spawn("vehicles:geep", Vec3(-10, kGround + 0.5, -20));
    geep.right_click(ann.object());
    ann.set_controls({.up = true});
    steps(5);
    // The count so far is the baseline, so the next 30 steps must add exactly 30 clouds, whatever
    // the first steps did.
    const size_t clouds = game.effects().journal_count("spawner", "vehicles_dust.png");
    steps(30);
    EXPECT_EQ(game.effects().journal_count("spawner", "vehicles_dust.png") - clouds, 30u);
    // A cloud runs for 1 s, or ten steps, so ten overlap, plus one that may be just about to end.
    EXPECT_LE(game.effects().spawners_active(), 11u);
    const engine::ParticleSpawnerDef* cloud = nullptr;
    // Goes through the whole journal and keeps the last match, so the definition read is that of
    // the newest cloud, which is still running.
    for (const engine::Effect& e : game.effects().journal())
        if (e.kind == "spawner" && e.name == "vehicles_dust.png") cloud = game.effects().spawner(e.id);
    ASSERT_NE(cloud, nullptr);
    EXPECT_EQ(cloud->amount, 4);
    EXPECT_EQ(cloud->time, 1);
    EXPECT_EQ(cloud->minexptime, 0.5);
    EXPECT_EQ(cloud->maxexptime, 1);
    EXPECT_EQ(cloud->minsize, 10);
    EXPECT_EQ(cloud->maxsize, 15);
    ann.set_controls({});
    geep.right_click(ann.object());

    // Assault suit: the stand frame once per stop.
    ObjectRef suit = spawn("vehicles:assaultsuit", Vec3(0, kGround + 0.5, -20));
    drive(suit, 5, 15);
    EXPECT_TRUE(veh(suit).standing);
    // A marker frame: if the standing callback ran again, it would overwrite the 7.
    suit.set_animation(7, 7);
    steps(3);
    EXPECT_EQ(suit.get_animation()->frame_start, 7) << "not set again while it stands";
}

TEST_F(VehiclesTest, DriverlessPlaneShowsFrameOneWhileAnimStaysSet) {
    ObjectRef plane = spawn("vehicles:plane", Vec3(0, kGround + 0.5, 10));
    Vehicle& p = veh(plane);
    p.anim = true;
    // Starts from a frame other than 1, so the value read after the step must have been set during
    // that step.
    plane.set_animation(5, 9);
    // With nobody aboard it falls and stands: the frame is set before the hand-off.
    game.step(0.1);
    EXPECT_EQ(plane.get_animation()->frame_start, 1);
    EXPECT_EQ(plane.get_animation()->speed, 5);
}

TEST_F(VehiclesTest, WaterDropPutsOutFireAndFallsThrough) {
    // The fixture does not ask for the fire package, so the flame is registered here only if
    // nothing else has brought it in. It is not walkable.
    if (!game.registry().node("fire:basic_flame")) {
        engine::NodeDef flame;
        flame.type = engine::ItemType::Node;
        flame.name = "fire:basic_flame";
        flame.walkable = false;
        game.registry().register_node(flame);
    }
    set(Vec3(6, 3, 6), "fire:basic_flame");
    ObjectRef drop = spawn(kWater, Vec3(6, 4, 6));
    game.run(1.5, 0.1);
    EXPECT_EQ(at(Vec3(6, 3, 6)), "air");
    // 3.5 s in all: the drop has passed the flame and the ground and is still alive. The last run
    // brings it to 5.3 s, beyond its lifetime.
    game.run(2, 0.1);
    EXPECT_TRUE(drop.valid()) << "never stops at nodes";
    EXPECT_LT(drop.get_pos()->y, 0.5) << "falls through the ground";
    game.run(1.8, 0.1);
    EXPECT_FALSE(drop.valid()) << "gone after 5 s";
}

TEST_F(VehiclesTest, GuidedMissileExplodesOnANode) {
    if (!game.packages().has("tnt")) GTEST_SKIP() << "no explosives package";
    engine::Player& ann = join("ann", Vec3(0, kGround + 0.5, 0));
    ObjectRef m = spawn(kMissile, Vec3(10, kGround + 1, 10));
    // A guided missile vanishes without its launcher, so this must be set before the step.
    // Otherwise it could disappear without any explosion.
    m.entity_as<Projectile>()->launcher = ann.object();
    set(Vec3(11, kGround + 1, 10), "default:stone");
    game.step(0.1);
    EXPECT_FALSE(m.valid());
    EXPECT_NE(at(Vec3(11, kGround + 1, 10)), "default:stone");
}

TEST_F(VehiclesTest, RemoteGivesTheMissileBackWhenNoneCanFly) {
    engine::Player& ann = join("ann", Vec3(0, 200, 0));  // nothing loaded up there
    wield(ann, engine::ItemStack(kRemote));
    ann.inventory().add_item("main", engine::ItemStack(kMissileItem, 1));
    // The entity cannot be added at this height, and the item must be back in the inventory
    // afterwards, so a failed launch costs nothing.
    game.interact().use_item(ann, engine::PointedThing::nothing());
    EXPECT_EQ(game.objects().count_by_kind()[kMissile], 0);
    EXPECT_TRUE(ann.inventory().contains_item("main", engine::ItemStack(kMissileItem, 1)));
}

TEST_F(VehiclesTest, WingsNearAnotherGliderLandItWithoutTakingOff) {
    engine::Player& ann = join("ann", Vec3(0, kGround + 10.5, 0));
    engine::Player& bob = join("bob", Vec3(0, kGround + 10.5, 0));
    wield(ann, engine::ItemStack(kWings));
    wield(bob, engine::ItemStack(kWings));
    game.interact().use_item(ann, engine::PointedThing::nothing());
    ASSERT_EQ(game.objects().count_by_kind()[kGlider], 1);
    // Bob's use lands ann instead of lifting him: her glider goes, her model is restored, and his
    // own wings take no wear.
    game.interact().use_item(bob, engine::PointedThing::nothing());  // ann's glider is within 2
    EXPECT_EQ(game.objects().count_by_kind()[kGlider], 0);
    EXPECT_EQ(bob.get_wielded_item().wear, 0);
    EXPECT_FALSE(ann.object().get_attach());
    EXPECT_EQ(ann.object().get_properties()->visual_size, Vec3(1, 1, 1));
}

TEST_F(VehiclesTest, ToolsThatCannotAddTheirEntityAreNotSpent) {
    for (const char* tool : {kBackpack, kWings}) {
        engine::Player& ann = join("ann", Vec3(0, 200, 0));  // nothing loaded up there
        wield(ann, engine::ItemStack(tool));
        game.interact().use_item(ann, engine::PointedThing::nothing());
        // The string is the bare item name, which means one item without wear, so neither the
        // backpack was used up nor the wings worn.
        EXPECT_EQ(ann.get_wielded_item().to_string(), tool);
        EXPECT_FALSE(ann.object().get_attach()) << tool;
        EXPECT_EQ(ann.object().get_properties()->visual_size, Vec3(1, 1, 1)) << tool;
    }
}

TEST_F(VehiclesTest, StepHandsItsDriveDefToTheInterface) {
    std::vector<std::pair<std::string, DriveDef>> stepped;
    int drives = 0;
    // Both hooks replace the interface's work with recording. They hold references to local
    // variables, so the game must not be stepped after the test body ends.
    t->on_step = [&](vehicles_api::VehicleBase& v, double, const DriveDef& def, const vehicles_api::MoveFn& moving,
                     const vehicles_api::MoveFn& standing) {
        stepped.emplace_back(v.name(), def);
        EXPECT_EQ(bool(moving), v.name() == "vehicles:geep");
        EXPECT_FALSE(standing);
        return true;
    };
    t->object_drive = [&](vehicles_api::VehicleBase&, double, const DriveDef& def) {
        EXPECT_TRUE(def.fixed);
        ++drives;
    };
    spawn("vehicles:geep");
    ObjectRef turret = spawn("vehicles:turret", Vec3(5, kGround + 0.5, 5));
    steps(2);
    // Two entries for two steps, both from the geep. The turret never takes this path, since its
    // drive is fixed and goes through object_drive, and only with a gunner.
    ASSERT_EQ(stepped.size(), 2u);
    EXPECT_EQ(stepped[0].second, find_vehicle("vehicles:geep")->drive);
    EXPECT_EQ(stepped[0].second.boost_duration, 6);
    EXPECT_EQ(drives, 0) << "no gunner, no aiming";
    turret.right_click(join("ann").object());
    steps(1);
    EXPECT_EQ(drives, 1);
}

TEST_F(VehiclesTest, FireTruckSpraysWithoutAmmunition) {
    ObjectRef truck = spawn("vehicles:firetruck");
    engine::Player& ann = join("ann");
    truck.right_click(ann.object());
    ann.set_controls({.dig = true});
    // No ammunition is in the inventory, yet the first step sprays a drop. The second comes 0.1 s
    // later, inside the reload time, so the count stays at 1.
    steps(1);
    EXPECT_EQ(game.objects().count_by_kind()[kWater], 1);
    steps(1);
    EXPECT_EQ(game.objects().count_by_kind()[kWater], 1) << "reload time 0.2 s";
}

class VehiclesNodesOffTest : public VehiclesTest {
    // Sets the option through the fixture's hook, so it has to take effect before the package
    // reads it for its nodes.
    void configure() override { game.settings().set("vehicles_nodes", "false"); }
};

TEST_F(VehiclesNodesOffTest, FalseStillRegistersTheNodes) {
    // The explicit false must survive the package's own default of true, while the nodes below are
    // registered all the same.
    EXPECT_EQ(game.settings().get("vehicles_nodes"), "false");
    EXPECT_NE(node_def("vehicles:road"), nullptr);
    EXPECT_NE(node_def("vehicles:light_barrier"), nullptr);
}

}  // namespace vehicles::test
