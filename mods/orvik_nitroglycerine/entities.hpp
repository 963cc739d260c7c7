#pragma once
// The package's entities. Each takes its value from its hand-off field in on_activate and removes
// itself when the field is empty; none of them is saved.
#include <optional>
#include <string>
#include <string_view>

#include "engine/entity.hpp"
#include "engine/game.hpp"
#include "engine/registry.hpp"
#include "engine/value.hpp"

namespace orvik_nitroglycerine {

// The sound of breaking ice at pos.
void break_glass(engine::Game& game, engine::Vec3 pos);

// "orvik_nitroglycerine:ice": falls, and breaks into shards once 0.8 s of single step lengths,
// one taken per second, have added up, or at a damaging punch (1 health point).
class IceStatue : public engine::Entity {
public:
    explicit IceStatue(engine::Game& g) : game(g) {}
    engine::Game& game;
    double timer = 0, timer2 = 0;

    void on_activate(const std::string& staticdata, double dtime_s) override;
    void on_step(double dtime, const engine::MoveResult& moveresult) override;
    bool on_punch(engine::ObjectRef puncher, double time_from_last_punch, const engine::ToolCapabilities& caps,
                  std::optional<engine::Vec3> dir, int damage) override;
    engine::Value field(std::string_view name) const override;
};

// "orvik_nitroglycerine:dust": a falling block that lands as its node or crumbles into its item.
class Dust : public engine::Entity {
public:
    explicit Dust(engine::Game& g) : game(g) {}
    engine::Game& game;
    double time = 0, timer = 2, timer2 = 10;
    int nitroglycerine_dust = 1;  // 2 once a blast threw it
    std::string drop;

    void on_activate(const std::string& staticdata, double dtime_s) override;
    void on_step(double dtime, const engine::MoveResult& moveresult) override;
    engine::Value field(std::string_view name) const override;
    bool set_field(std::string_view name, engine::Value value) override;
    // Leaves the drop as an item and goes.
    void crumble();
};

// "orvik_nitroglycerine:playerp": carries a thrown player until it lands; the fall is paid at the
// end, one point per two nodes between the highest point and the landing.
class Carrier : public engine::Entity {
public:
    explicit Carrier(engine::Game& g) : game(g) {}
    engine::Game& game;
    double time = 0, timer = 0.5, timer2 = 100;
    int attachplayer = 1;
    engine::ObjectRef ob;  // the player carried
    double y = 0;          // highest height reached

    void on_activate(const std::string& staticdata, double dtime_s) override;
    void on_step(double dtime, const engine::MoveResult& moveresult) override;
    bool on_punch(engine::ObjectRef puncher, double time_from_last_punch, const engine::ToolCapabilities& caps,
                  std::optional<engine::Vec3> dir, int damage) override;
    engine::Value field(std::string_view name) const override;
    // The player is still attached to this carrier (not to another one, a boat, ...).
    bool carrying() const;
    // The definition of the node below; null when it has none.
    const engine::NodeDef* below() const;
    // Ends the flight: detaches the player, deals the fall (none into a liquid), removes itself.
    void land();
};

}  // namespace orvik_nitroglycerine
