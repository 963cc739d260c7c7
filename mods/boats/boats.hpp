#pragma once
// The boats package `boats`: the rowing boat. The item "boats:boat" places the entity
// "boats:boat" on water; one player at a time boards it (right-click), steers it with up, down,
// left and right, leaves it (right-click again) and picks it up (punch).
//
// Reached with game.table<boats::Boats>("boats"). A bot rides through the item's place callback
// and the entity's on_rightclick_by with its stand-in player, whose controls then steer.
// Entity fields: "driver" (the driver's name, nothing when free; writing nothing lets the driver
// go) and "v" (the signed speed along the heading).
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/entity.hpp"
#include "engine/game.hpp"
#include "engine/item.hpp"
#include "engine/vec.hpp"
#include "mods/orvik/orvik.hpp"

namespace boats {

inline constexpr const char* kPackage = "boats";
inline constexpr const char* kBoat = "boats:boat";

class Boats;

class Boat : public engine::Entity, public orvik::Orvik::Vehicle {
public:
    static constexpr double kMaxSpeed = 5;
    static constexpr double kPush = 0.1;       // per step while up or down is held
    static constexpr double kFriction = 0.02;  // per step
    static constexpr double kTurn = 0.03;
    static const engine::Vec3 kSeat;  // (0, 11, -3), tenths of a node

    explicit Boat(engine::Game& game) : game(game) {}

    void on_activate(const std::string& staticdata, double dtime_s) override;
    std::string get_staticdata() override;
    void on_step(double dtime, const engine::MoveResult& moveresult) override;
    bool on_punch(engine::ObjectRef puncher, double time_from_last_punch, const engine::ToolCapabilities& caps,
                  std::optional<engine::Vec3> dir, int damage) override;
    void on_rightclick(engine::ObjectRef clicker) override;
    void on_rightclick_by(std::shared_ptr<engine::Actor> clicker) override;
    engine::Value field(std::string_view name) const override;
    bool set_field(std::string_view name, engine::Value value) override;

    engine::Game& game;
    engine::ObjectRef driver;
    std::string driver_name;
    // The stand-in behind a driver that is no player of the game (a bot); null for players.
    std::shared_ptr<engine::Actor> driver_actor;
    double v = 0;
    bool removed = false;

private:
    void click(engine::ObjectRef obj, engine::Actor& actor, std::shared_ptr<engine::Actor> keep);
    void let_go();
    // The driver's controls; clears a driver who has gone or no longer sits in the boat.
    std::optional<engine::PlayerControls> driver_controls();
};

class Boats : public engine::PackageTable {
public:
    explicit Boats(engine::Game& game) : game(game) {}
    engine::Game& game;

    // The item's place callback.
    engine::ItemStack place(engine::ItemStack stack, engine::Actor* placer, const engine::PointedThing& pointed);
};

}  // namespace boats
