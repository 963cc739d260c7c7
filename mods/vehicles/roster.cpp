// The 32 vehicles: one row each, and the behaviour single vehicles add to the common frame.
#include <cmath>
#include <memory>

#include "engine/actor.hpp"
#include "engine/effects.hpp"
#include "engine/objects.hpp"
#include "engine/players.hpp"
#include "engine/scheduler.hpp"
#include "mods/vehicles/internal.hpp"
#include "mods/vehicles/vehicles.hpp"

namespace vehicles {

using engine::Box;
using engine::ObjectRef;
using engine::Vec3;

namespace {

// Positional order is min x, y, z, then max x, y, z. The box is not centred in x: it runs from -1
// to 1.3, so it is 2.3 wide, 1 high and 2 deep.
constexpr Box kCarBox{-1, 0, -1, 1.3, 1, 1};
// Driver seat and eye offsets that road_car fills in. The lightcycles and the boat use the same
// pair without going through road_car, so a change here moves their drivers too.
const Vec3 kSeat{0, 5, 4};
const Vec3 kEye{0, 2, 4};

// Engine sound, brakes and, when given, a nitro boost of `nitro_s` seconds.
DriveDef car(double speed, double decell, std::optional<double> nitro_s) {
    // Fields not set here keep the DriveDef defaults. Without nitro_s the three boost fields stay
    // untouched: car(13, 0.6, std::nullopt) gives the ambulance engine sound and brakes but no
    // boost.
    DriveDef d;
    d.speed = speed;
    d.decell = decell;
    d.driving_sound = "engine";
    d.sound_duration = 11;
    d.brakes = true;
    if (nitro_s) {
        d.boost = true;
        d.boost_duration = *nitro_s;
        d.boost_effect = "vehicles_nitro.png";
    }
    return d;
}

// The bare start for vehicles that are not ordinary cars. It sets no sound, brakes or boost, so a
// row that wants one of these must add it itself, as the fire truck does with its engine sound.
DriveDef base(double speed, double decell) {
    DriveDef d;
    d.speed = speed;
    d.decell = decell;
    return d;
}

// Fills only the columns that every row has. Seating stays Plain, callback None and acceleration
// -5 until the caller changes them. An empty stepheight is registered as 0.
VehicleDef row(const char* name, const char* description, const char* mesh, const char* texture,
               const char* image, Box box, int hp, std::optional<double> stepheight, double velocity) {
    VehicleDef v;
    v.name = name;
    v.description = description;
    v.mesh = mesh;
    v.texture = texture;
    v.spawner_image = image;
    v.collisionbox = box;
    v.hp_max = hp;
    v.stepheight = stepheight;
    v.velocity = velocity;
    return v;
}

// A road car: engine start, seat (0, 5, 4), nitro on activation.
VehicleDef road_car(VehicleDef v, DriveDef d) {
    // Overwrites seating, both seat offsets, nitro and the whole drive definition. A row with its
    // own values must therefore set them after this call, as the geep does, or they are lost.
    v.seating = Seating::Engine;
    v.seat = kSeat;
    v.seat_eye = kEye;
    // Set for each row passed in, even one whose drive has no boost, such as the ambulance or the
    // fourd. Whether there is a boost at all is recorded in drive.boost.
    v.nitro = true;
    v.drive = std::move(d);
    return v;
}

// The order of the push_back calls is the registration order, because register_vehicles walks the
// finished vector from front to back. Moving a block moves its vehicles in that order.
std::vector<VehicleDef> build_roster() {
    std::vector<VehicleDef> r;

    // One drive definition is copied into both tanks, so a change here affects the two alike; they
    // differ only in name, description, texture and image.
    DriveDef tank = base(6, 0.5);
    tank.shoots = true;
    tank.arrow = kMissile2;
    tank.reload_time = 1;
    tank.shoot_y = 2;
    tank.moving_anim = Frames{3, 8};
    tank.stand_anim = Frames{1, 1};
    // A braced list in a range-for needs one element type throughout. std::tuple deduces each
    // string literal as const char*, so names of different lengths still give the same tuple type.
    for (auto [name, desc, tex, img] :
         {std::tuple{"vehicles:tank", "Tank", "vehicles_tank.png", "vehicles_tank_inv.png"},
          std::tuple{"vehicles:tank2", "Desert Tank", "vehicles_tank2.png", "vehicles_tank2_inv.png"}}) {
        VehicleDef v = row(name, desc, "tank.b3d", tex, img, {-1, 0, -0.9, 1, 1.5, 0.9}, 200, 1.5, 15);
        v.seat = {0, 25, -3};
        v.seat_flag = true;
        v.seat_eye = {0, 6, -2};
        v.drive = tank;
        // Giving the optional a value is what makes Vehicle::field answer "owner" from the
        // definition. Rows that leave it unset pass the question on to VehicleBase::field.
        v.owner = "";
        r.push_back(v);
    }

    {
        VehicleDef v = row("vehicles:turret", "Gun turret", "turret_gun.b3d", "vehicles_turret.png",
                           "vehicles_turret_inv.png", {-0.6, 0, -0.6, 0.6, 0.9, 0.6}, 50, 1.5, 15);
        v.seat = {0, 5, 4};
        v.seat_flag = true;
        v.seat_eye = {0, 2, 4};
        // Sends Vehicle::on_step down its short branch, which holds the turret in place and
        // returns before any movement callback is chosen. Speed and decell are left at their
        // defaults here.
        v.drive.fixed = true;
        v.drive.shoot_y = 1.5;
        v.drive.arrow = kBullet;
        v.drive.shoots = true;
        v.drive.reload_time = 0.2;
        v.groups = {{"fleshy", 3}, {"level", 5}};
        r.push_back(v);
    }
    {
        VehicleDef v = row("vehicles:assaultsuit", "Assault Suit", "assaultsuit.b3d", "vehicles_assaultsuit.png",
                           "vehicles_assaultsuit_inv.png", {-0.8, 0, -0.8, 0.8, 3, 0.8}, 200, 1.5, 15);
        v.seat = {0, 5, 4};
        v.seat_eye = {0, 20, 8};
        DriveDef d = base(8, 0.5);
        d.shoots = true;
        d.arrow = kBullet;
        d.reload_time = 0.2;
        d.shoot_y = 3.5;
        // Fields ending in 2 describe a second weapon with its own projectile, reload time and
        // height: bullets with 0.2 at height 3.5, missiles with 1 at height 4.
        d.shoots2 = true;
        d.arrow2 = kMissile2;
        d.reload_time2 = 1;
        d.shoot_y2 = 4;
        d.moving_anim = Frames{120, 140};
        d.stand_anim = Frames{1, 1};
        d.jump_type = "hover";
        d.jump_anim = Frames{60, 70};
        d.shoot_anim = Frames{40, 51};
        d.shoot_anim2 = Frames{40, 51};
        v.drive = d;
        // Selects the callback pair in Vehicle::on_step that puts the suit back into its standing
        // frame once after each movement.
        v.callback = MoveCallback::Suit;
        v.owner = "";
        r.push_back(v);
    }
    {
        VehicleDef v = row("vehicles:firetruck", "Fire truck", "firetruck.b3d", "vehicles_firetruck.png",
                           "vehicles_firetruck_inv.png", {-1.1, 0, -1.1, 1.1, 1.9, 1.1}, 200, 1.5, 15);
        v.seat = {0, 5, 5};
        v.seat_eye = {0, 2, 5};
        DriveDef d = base(10, 0.5);
        d.shoots = true;
        d.arrow = kWater;
        d.infinite_arrow = true;
        d.reload_time = 0.2;
        d.driving_sound = "engine";
        d.sound_duration = 11;
        d.handling = Handling{1.3, 2};
        v.drive = d;
        r.push_back(v);
    }
    {
        VehicleDef v = row("vehicles:tractor", "Tractor", "tractor.b3d", "vehicles_tractor.png",
                           "vehicles_tractor_inv.png", {-0.8, 0, -0.8, 0.8, 1.4, 0.8}, 200, 1.5, 15);
        v.seat = {0, 14, -10};
        v.seat_flag = true;
        v.seat_eye = {0, 2, -5};
        DriveDef d = base(8, 0.5);
        d.driving_sound = "engine";
        d.sound_duration = 11;
        d.destroy_node = "farming:wheat_8";
        d.moving_anim = Frames{3, 18};
        d.stand_anim = Frames{1, 1};
        d.handling = Handling{1.3, 2};
        v.drive = d;
        r.push_back(v);
    }
    {
        VehicleDef v = row("vehicles:geep", "Geep", "geep.b3d", "vehicles_geep.png", "vehicles_geep_inv.png",
                           {-1.1, 0, -1.1, 1.1, 1, 1.1}, 200, 1.5, 15);
        // road_car comes first because the lines below replace its seating, seat and eye offsets.
        // Passenger seating still gets the engine start sound, since on_rightclick withholds it
        // only from Plain and Cycle.
        v = road_car(v, car(14, 0.6, 6));
        v.seating = Seating::Passenger;
        v.seat = {-2, 15, -1};
        v.seat_flag = true;
        v.seat_eye = {0, 2, 4};
        // Offset at which on_rightclick attaches the second player. It is read only for Passenger
        // seating.
        v.passenger = {0, 5, -5};
        v.callback = MoveCallback::Dust;
        // Positional order is amount, minexp, maxexp, minsize, maxsize: 4 particles living 0.5 to
        // 1 seconds, sized 10 to 15. The utes use the same ranges with 15 particles.
        v.dust = {4, 0.5, 1, 10, 15};
        r.push_back(v);
    }
    {
        VehicleDef v = row("vehicles:ambulance", "Ambulance", "ambulance.b3d", "vehicles_ambulance.png",
                           "vehicles_ambulance_inv.png", {-1.4, 0, -1.4, 1.4, 2, 1.4}, 200, 1.5, 15);
        // The drive is built as a local first because car() sets no animations or handling. Frames
        // and handling have to be in place before road_car takes the definition.
        DriveDef d = car(13, 0.6, std::nullopt);
        d.moving_anim = Frames{1, 3};
        d.stand_anim = Frames{1, 1};
        d.handling = Handling{1.3, 2};
        v = road_car(v, d);
        v.seating = Seating::Passenger;
        v.seat_eye = {0, 7, 14};
        v.passenger = {0, 5, 4};
        // Besides the siren sound, this value makes on_rightclick set a boarding passenger's hp to
        // 20.
        v.callback = MoveCallback::Siren;
        r.push_back(v);
    }
    // Both utes share mesh, spawner image and drive. Only the one with the true flag gets the dust
    // callback; the other keeps MoveCallback::None and moves without particles.
    for (auto [name, desc, tex, dust] : {std::tuple{"vehicles:ute", "Ute (dirty)", "vehicles_ute.png", true},
                                         std::tuple{"vehicles:ute2", "Ute (clean)", "vehicles_ute2.png", false}}) {
        VehicleDef v = road_car(row(name, desc, "ute.b3d", tex, "vehicles_ute_inv.png",
                                    {-1.4, 0, -1.4, 1.4, 1, 1.4}, 200, 1.5, 17),
                                car(17, 0.95, 6));
        v.seating = Seating::Passenger;
        v.passenger = {0, 5, -5};
        if (dust) {
            v.callback = MoveCallback::Dust;
            v.dust = {15, 0.5, 1, 10, 15};
        }
        r.push_back(v);
    }
    r.push_back(road_car(row("vehicles:astonmaaton", "Aston Maaton (white)", "astonmaaton.b3d",
                             "vehicles_astonmaaton.png", "vehicles_astonmaaton_inv.png", kCarBox, 200, 1.1, 19),
                         car(19, 0.99, 5)));
    // The last tuple member is spelled Dust{...} so that both tuples deduce the same type. The
    // second car's particles are larger, 20 to 25, but live only 0.2 to 0.5 seconds.
    for (auto [name, desc, tex, img, dust] :
         {std::tuple{"vehicles:nizzan", "Nizzan (brown)", "vehicles_nizzan.png", "vehicles_nizzan_inv.png",
                     Dust{15, 0.5, 1, 10, 15}},
          std::tuple{"vehicles:nizzan2", "Nizzan (green)", "vehicles_nizzan2.png", "vehicles_nizzan_inv2.png",
                     Dust{15, 0.2, 0.5, 20, 25}}}) {
        VehicleDef v = road_car(row(name, desc, "nizzan.b3d", tex, img, kCarBox, 200, 1.1, 20), car(18, 0.99, 5));
        v.callback = MoveCallback::Dust;
        v.dust = dust;
        r.push_back(v);
    }
    // Rows are filled by position, and velocity comes before speed. Both are double, so swapping
    // them still compiles. Velocity is what Vehicle::field reports, speed goes into the drive
    // definition: Masda (orange) reports 15 but drives with 21.
    struct Car {
        const char* name;
        const char* desc;
        const char* mesh;
        const char* tex;
        const char* img;
        int hp;
        double velocity;
        double speed;
        std::optional<double> nitro;
    };
    // Table rows of the plain road cars, in registration order around the special ones.
    const Car cars1[] = {
        {"vehicles:lambogoni", "Lambogoni (grey)", "lambogoni.b3d", "vehicles_lambogoni.png",
         "vehicles_lambogoni_inv.png", 200, 19, 19, 4},
        {"vehicles:lambogoni2", "Lambogoni (yellow)", "lambogoni.b3d", "vehicles_lambogoni2.png",
         "vehicles_lambogoni2_inv.png", 200, 19, 19, 4},
        {"vehicles:masda", "Masda (pink)", "masda.b3d", "vehicles_masda.png", "vehicles_masda_inv.png", 200, 21,
         21, 4},
        {"vehicles:masda2", "Masda (orange)", "masda.b3d", "vehicles_masda2.png", "vehicles_masda_inv2.png", 200,
         15, 21, 4},
        {"vehicles:policecar", "Police Car (US)", "policecar.b3d", "vehicles_policecar.png",
         "vehicles_policecar_inv.png", 190, 15, 20, 8},
        {"vehicles:musting", "Musting (purple)", "musting.b3d", "vehicles_musting.png", "vehicles_musting_inv2.png",
         200, 15, 17, 4},
        {"vehicles:musting2", "Musting (white)", "musting.b3d", "vehicles_musting2.png", "vehicles_musting_inv.png",
         200, 15, 17, 4},
    };
    // What the table leaves out is the same for each of its cars: kCarBox, step height 1.1 and
    // decell 0.99. A car that needs another value for one of these, or extra drive fields, needs a
    // block of its own.
    for (const Car& c : cars1)
        r.push_back(road_car(row(c.name, c.desc, c.mesh, c.tex, c.img, kCarBox, c.hp, 1.1, c.velocity),
                             car(c.speed, 0.99, c.nitro)));
    {
        // Kept out of the tables because it has animation frames, which Car has no columns for. It
        // also has no boost.
        DriveDef d = car(15, 0.99, std::nullopt);
        d.moving_anim = Frames{3, 18};
        d.stand_anim = Frames{1, 1};
        r.push_back(road_car(row("vehicles:fourd", "Fourd", "fourd.b3d", "vehicles_fourd.png",
                                 "vehicles_fourd_inv.png", kCarBox, 200, 1.1, 15),
                             d));
    }
    // The lit texture must match the body colour of its row, since on_rightclick swaps the entire
    // texture for it and back again.
    for (auto [name, desc, tex, img, lit] :
         {std::tuple{"vehicles:fewawi", "Fewawi (red)", "vehicles_fewawi.png", "vehicles_fewawi_inv.png",
                     "vehicles_fewawi_lights.png"},
          std::tuple{"vehicles:fewawi2", "Fewawi (blue)", "vehicles_fewawi2.png", "vehicles_fewawi_inv2.png",
                     "vehicles_fewawi_lights2.png"}}) {
        VehicleDef v = road_car(row(name, desc, "fewawi.b3d", tex, img, kCarBox, 200, 1.1, 15), car(20, 0.99, 4));
        v.seating = Seating::Headlights;
        v.lit_texture = lit;
        r.push_back(v);
    }
    const Car cars2[] = {
        {"vehicles:pooshe", "Pooshe (red)", "pooshe.b3d", "vehicles_pooshe.png", "vehicles_pooshe_inv.png", 200, 15,
         15, 4},
        {"vehicles:pooshe2", "Pooshe (yellow)", "pooshe.b3d", "vehicles_pooshe2.png", "vehicles_pooshe_inv2.png",
         200, 15, 20, 4},
    };
    for (const Car& c : cars2)
        r.push_back(road_car(row(c.name, c.desc, c.mesh, c.tex, c.img, kCarBox, c.hp, 1.1, c.velocity),
                             car(c.speed, 0.99, c.nitro)));
    // The barrier names are crossed between the two rows: the node one cycle places is the
    // death_node of the other. Swapping them in one row only would give both cycles the same pair.
    for (auto [name, desc, tex, img, own, other] :
         {std::tuple{"vehicles:lightcycle", "Lightcycle", "vehicles_lightcycle.png", "vehicles_lightcycle_inv.png",
                     "vehicles:light_barrier", "vehicles:light_barrier2"},
          std::tuple{"vehicles:lightcycle2", "Lightcycle 2", "vehicles_lightcycle2.png",
                     "vehicles_lightcycle_inv2.png", "vehicles:light_barrier2", "vehicles:light_barrier"}}) {
        // Built without road_car and car(), so there is no driving sound or brakes, and Cycle
        // seating skips the engine start. Seat, nitro and boost are therefore set by hand.
        VehicleDef v = row(name, desc, "lightcycle.b3d", tex, img, kCarBox, 200, 1.1, 15);
        v.seating = Seating::Cycle;
        v.seat = kSeat;
        v.seat_eye = kEye;
        v.nitro = true;
        DriveDef d = base(20, 0.85);
        d.boost = true;
        d.boost_duration = 4;
        d.boost_effect = "vehicles_nitro.png";
        d.place_node = own;
        d.place_trigger = true;
        d.death_node = other;
        d.handling = Handling{3, 2.2};
        v.drive = d;
        r.push_back(v);
    }
    {
        VehicleDef v = row("vehicles:boat", "Speedboat", "boat.b3d", "vehicles_boat.png", "vehicles_boat_inv.png",
                           {-1, 0.2, -1, 1.3, 1, 1}, 200, 0, 15);
        v.seat = kSeat;
        v.seat_eye = kEye;
        DriveDef d = base(10, 0.85);
        d.is_watercraft = true;
        // An explicit 0 that replaces the DriveDef default. The apache is the other row that sets
        // gravity, to 0.2.
        d.gravity = 0;
        d.boost = true;
        d.boost_duration = 10;
        d.boost_effect = "vehicles_splash.png";
        d.brakes = true;
        d.braking_effect = "vehicles_splash.png";
        d.handling = Handling{1.8, 2.3};
        v.drive = d;
        // Passed by register_vehicles as the last argument of register_spawner. It is separate
        // from drive.is_watercraft, which goes to the driving functions, so a new boat needs both.
        v.on_water = true;
        r.push_back(v);
    }
    {
        // The aircraft pass no step height. The definition keeps it empty, and registration turns
        // it into 0, the same number the boat states outright.
        VehicleDef v = row("vehicles:jet", "Jet", "jet.b3d", "vehicles_jet.png", "vehicles_jet_inv.png",
                           {-1, -0.9, -0.9, 1, 0.9, 0.9}, 200, std::nullopt, 15);
        v.seat = {0, 4, 3};
        v.seat_eye = {0, 4, 3};
        DriveDef d = base(20, 0.95);
        d.shoots = true;
        d.arrow = kMissile2;
        d.reload_time = 1;
        d.moving_anim = Frames{10, 10};
        d.stand_anim = Frames{1, 1};
        d.fly = true;
        d.fly_mode = "rise";
        d.braking_effect = "vehicles_trans.png";
        v.drive = d;
        v.animation_speed = 5;
        v.gear_animations = true;
        r.push_back(v);
    }
    {
        VehicleDef v = row("vehicles:apache", "Apache Helicopter", "apache.b3d", "vehicles_helicopter2.png",
                           "vehicles_helicopter2_inv.png", {-1.8, 0, -1.8, 1.8, 1.5, 1.8}, 200, std::nullopt, 15);
        v.seat = {0, 20, 17};
        v.seat_flag = true;
        v.seat_eye = {0, 10, 14};
        DriveDef d = base(16, 0.95);
        d.shoots = true;
        d.arrow = kMissile2;
        d.reload_time = 1;
        d.shoot_y = 3;
        d.shoots2 = true;
        d.arrow2 = kBullet;
        d.reload_time2 = 0.1;
        d.shoot_y2 = 1.5;
        d.moving_anim = Frames{2, 18};
        d.stand_anim = Frames{25, 25};
        // Not the same as v.animation_speed below. This 40 travels with the drive definition into
        // the driving functions, while the 5 is what Vehicle::field answers for "animation_speed".
        d.animation_speed = 40;
        d.fly = true;
        d.fly_mode = "rise";
        d.gravity = 0.2;
        v.drive = d;
        v.animation_speed = 5;
        r.push_back(v);
    }
    {
        VehicleDef v = row("vehicles:helicopter", "Helicopter", "helicopter.b3d", "vehicles_helicopter.png",
                           "vehicles_helicopter_inv.png", {-1.2, 0, -1.2, 1.2, 2, 1.2}, 100, std::nullopt, 15);
        v.seat = {0, 4, 1};
        v.seat_eye = {0, 2, 13};
        DriveDef d = base(10, 0.95);
        d.moving_anim = Frames{1, 20};
        d.stand_anim = Frames{1, 1};
        d.animation_speed = 35;
        d.fly = true;
        d.fly_mode = "rise";
        v.drive = d;
        v.animation_speed = 5;
        v.gear_animations = true;
        r.push_back(v);
    }
    {
        VehicleDef v = row("vehicles:plane", "Plane", "plane.b3d", "vehicles_plane.png", "vehicles_plane_inv.png",
                           {-1.1, 0, -1, 1, 1.9, 1.1}, 200, std::nullopt, 15);
        v.seat = {0, 8, 3};
        v.seat_eye = {0, 9, 0};
        DriveDef d = base(14, 0.95);
        d.fly = true;
        // The jet and both helicopters use "rise"; the plane is the one row with "hold".
        d.fly_mode = "hold";
        v.drive = d;
        // The drive definition sets no animation frames; the callback in Vehicle::on_step plays
        // them on the entity instead.
        v.callback = MoveCallback::Plane;
        v.animation_speed = 5;
        r.push_back(v);
    }
    return r;
}

}  // namespace

// Built on the first call and never changed afterwards. Vehicles hold references to these rows and
// the entity factories hold pointers to them, so the vector must not grow or be reordered once it
// is handed out.
const std::vector<VehicleDef>& roster() {
    static const std::vector<VehicleDef> r = build_roster();
    return r;
}

// Compares the full name, prefix included, row by row. An unknown name gives nullptr; a pointer
// that is returned stays valid as long as the roster itself.
const VehicleDef* find_vehicle(const std::string& name) {
    for (const VehicleDef& v : roster())
        if (v.name == name) return &v;
    return nullptr;
}

// --- the vehicle entity

void Vehicle::on_activate(const std::string&, double) {
    // Lights start off; nothing else survives unloading.
    lights = false;
    // Only ever switches nitro on. For a definition without it, the value inherited from
    // VehicleBase is left as it is.
    if (def.nitro) nitro = true;
}

// Lets other code read state by name. Live flags of this entity come first, then values from its
// definition, and any other name goes to VehicleBase::field. The two optional values are answered
// only where the row sets them.
engine::Value Vehicle::field(std::string_view name) const {
    if (name == "rider") return rider;
    if (name == "lights") return lights;
    if (name == "standing") return standing;
    if (name == "anim") return anim;
    if (name == "siren_ready") return siren_ready;
    if (name == "owner" && def.owner) return *def.owner;
    if (name == "velocity") return def.velocity;
    if (name == "acceleration") return def.acceleration;
    if (name == "animation_speed" && def.animation_speed) return *def.animation_speed;
    return VehicleBase::field(name);
}

bool Vehicle::on_punch(ObjectRef puncher, double time_from_last_punch, const engine::ToolCapabilities& caps,
                       std::optional<Vec3> dir, int damage) {
    Vehicles* t = table(game);
    // Without a package table the punch is reported as not handled. Otherwise the driving
    // interface decides, and its answer is returned unchanged.
    return t && t->on_punch(*this, puncher, time_from_last_punch, caps, dir, damage);
}

namespace {

// Plays the start sound to the driver alone and holds sound_ready false for 14 seconds. The driver
// must already be attached, because the sound is addressed by player name.
void engine_start(engine::Game& game, Vehicle& v, ObjectRef driver) {
    engine::SoundParams sp;
    sp.to_player = driver.get_player_name();
    sp.gain = 4;
    sp.max_hear_distance = 3;
    game.effects().sound_play({"engine_start", 1.0, 1.0}, sp);
    v.sound_ready = false;
    // The handle tells whether the vehicle is still there when the call runs.
    const ObjectRef self = v.object;
    game.scheduler().after(14, [self] {
        if (auto* veh = self.entity_as<Vehicle>()) veh->sound_ready = true;
    });
}

}  // namespace

// The order of the checks decides the outcome: lights, then the driver leaving, then the passenger
// seat, and only for an empty vehicle the driver seat. Clicks from anything but a player are
// ignored.
void Vehicle::on_rightclick(ObjectRef clicker) {
    Vehicles* t = table(game);
    if (!t || !clicker.is_player()) return;
    engine::Player* p = clicker.player();
    // Tested before the driver check, so a driver who sneak-clicks toggles the lights and stays
    // seated. Someone standing outside can toggle them as well.
    if (def.seating == Seating::Headlights && p && p->get_player_control().sneak) {
        lights = !lights;
        if (auto props = object.get_properties()) {
            // Replaces the texture list on this one object. Other vehicles of the kind keep
            // theirs, as the shared definition is only read.
            props->textures = {lights ? def.lit_texture : def.texture};
            object.set_properties(*props);
        }
        return;
    }
    // The valid() test comes first so that an empty driver handle is never compared with the
    // clicker.
    const bool is_driver = driver.valid() && driver == clicker;
    if (is_driver) {
        t->object_detach(*this, clicker, Vec3(1, 0, 1));
        return;
    }
    if (driver.valid()) {
        // An occupied vehicle without a passenger seat ignores further players. Returning here
        // also keeps object_attach below from running while there is a driver.
        if (def.seating != Seating::Passenger) return;
        if (!rider) {
            clicker.set_attach(object, "", def.passenger, Vec3());
            rider = true;
            if (def.callback == MoveCallback::Siren) clicker.set_hp(20);
        } else {
            clicker.set_detach();
            rider = false;
        }
        return;
    }
    // A refused attach ends the click, so no start sound plays and sound_ready keeps its value.
    if (!t->object_attach(*this, clicker, def.seat, def.seat_flag, def.seat_eye)) return;
    if (def.seating == Seating::Cycle) {
        // A cycle skips the 14 second wait that engine_start imposes. Plain seating changes
        // sound_ready in neither direction here.
        sound_ready = true;
    } else if (def.seating != Seating::Plain) {
        engine_start(game, *this, driver);
    }
}

// Picks the movement callbacks for the kind and hands them to the driving interface with the drive
// definition. The lambdas are rebuilt on each step, so whatever must last between steps is kept in
// members such as standing, anim and siren_ready.
void Vehicle::on_step(double dtime, const engine::MoveResult&) {
    Vehicles* t = table(game);
    if (!t) return;
    if (def.drive.fixed) {
        // Repeated on each step, so sideways motion from a push does not last, while the -1 keeps
        // the turret settling onto the ground. The driving function runs only while someone is
        // seated.
        object.set_velocity(Vec3(0, -1, 0));
        if (driver.valid()) t->object_drive(*this, dtime, def.drive);
        return;
    }
    vehicles_api::MoveFn moving, standing_cb;
    switch (def.callback) {
        case MoveCallback::None:
            break;
        case MoveCallback::Suit:
            moving = [this] { standing = false; };
            standing_cb = [this] {
                // The flag limits the animation call to the first standing step; the moving
                // callback clears it, so the next stop sets the frame again.
                if (standing) return;
                object.set_animation(1, 1, 20, 0);
                standing = true;
            };
            break;
        case MoveCallback::Plane:
            if (anim && !driver.valid()) object.set_animation(1, 1, 5);
            moving = [this] {
                // Starts frames 1 to 9 once per movement. Without this test the animation would be
                // set again on each moving step; the standing callback clears the flag.
                if (anim) return;
                object.set_animation(1, 9, 20);
                anim = true;
            };
            standing_cb = [this] { anim = false; };
            break;
        case MoveCallback::Siren:
            moving = [this] {
                // Here true means the siren is held back, not that it may sound. The flag starts
                // false, so the first moving step plays at once; later ones are skipped until the
                // timer clears it after 4 seconds.
                if (siren_ready) return;
                engine::SoundParams sp;
                sp.pos = object.get_pos();
                sp.gain = 0.1;
                sp.max_hear_distance = 3;
                game.effects().sound_play({"ambulance", 1.0, 1.0}, sp);
                siren_ready = true;
                const ObjectRef self = object;
                game.scheduler().after(4, [self] {
                    if (auto* veh = self.entity_as<Vehicle>()) veh->siren_ready = false;
                });
            };
            break;
        case MoveCallback::Dust:
            moving = [this] {
                const auto pos = object.get_pos();
                if (!pos) return;
                engine::ParticleSpawnerDef s;
                s.amount = def.dust.amount;
                s.time = 1;
                // Equal minimum and maximum make the particles start at a single point, the
                // vehicle's position at this step. Each call adds a new spawner lasting one
                // second.
                s.minpos = s.maxpos = *pos;
                s.minexptime = def.dust.minexp;
                s.maxexptime = def.dust.maxexp;
                s.minsize = def.dust.minsize;
                s.maxsize = def.dust.maxsize;
                s.texture = "vehicles_dust.png";
                game.effects().add_particlespawner(s);
            };
            break;
    }
    t->on_step(*this, dtime, def.drive, moving, standing_cb);
}

// Registers an entity and a spawner under the same name for each roster row, in roster order.
void register_vehicles(engine::Game& game, Vehicles& t) {
    engine::Game* g = &game;
    for (const VehicleDef& v : roster()) {
        engine::EntityKind kind;
        engine::ObjectProperties& p = kind.initial_properties;
        p.visual = "mesh";
        p.mesh = v.mesh;
        p.textures = {v.texture};
        p.physical = true;
        p.collisionbox = v.collisionbox;
        // The engine property is a plain number, so rows without a step height get 0 and cannot
        // climb edges.
        p.stepheight = v.stepheight.value_or(0);
        p.hp_max = v.hp_max;
        // Vehicles write nothing when unloaded: they come back empty.
        const VehicleDef* def = &v;
        // Captures two pointers by value, because the factory runs long after this function has
        // returned. The row pointer stays good since the roster is static; capturing the loop
        // reference or the local g by reference would not.
        kind.make = [g, def] { return std::make_unique<Vehicle>(*g, *def); };
        game.objects().register_entity(v.name, std::move(kind));
        // The assault suit's description is passed on as written, while the other rows go through
        // the translator. t.S must therefore be set before this function is called.
        const std::string description = v.name == "vehicles:assaultsuit" ? v.description : t.S(v.description);
        t.register_spawner(v.name, description, v.spawner_image, v.on_water);
    }
}

}  // namespace vehicles
