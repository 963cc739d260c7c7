#pragma once
// The creature framework (a stand-in): creature kinds registered by entity name and named in
// `spawning_mobs`, each creature an entity carrying the framework's fields. What others rely on:
// a creature whose `state` is "attack" goes for its `attack` object, one whose `order` is "stand"
// stops, and a dying creature drops the entries of its `drops`.
//
// The framework is an outside package the game does not carry: it is not in the catalogue, and a
// game that wants it adds package_def() (game.packages().add) before loading.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/entity.hpp"
#include "engine/game.hpp"
#include "engine/packages.hpp"
#include "engine/value.hpp"

namespace mobs {

inline constexpr const char* kPackage = "mobs";

// One drop: a missing count reads as 1 where it is used.
struct MobDrop {
    std::string name;
    std::optional<int> min, max;
};
using Drops = std::vector<MobDrop>;

struct MobSounds {
    std::string random;
    double distance = 10;
};

class Creature;

// A kind; every member has an initializer, so designated initializers may leave any out.
struct MobDef {
    std::string type = "animal";
    std::string team{};
    std::optional<std::string> attack_type{};
    double reach = 3;
    std::optional<double> damage{};
    double view_range = 5;
    std::optional<double> walk_velocity{}, run_velocity{};
    double rotate = 0;  // model rotation, radians
    bool jump = true;
    double jump_height = 4;
    MobSounds sounds{};
    std::function<void(Creature&)> do_custom{};
    Drops drops{};
    int hp_max = 10;
    engine::Box collisionbox{-0.4, -1, -0.4, 0.4, 0.8, 0.4};
};

class Mobs : public engine::PackageTable {
public:
    explicit Mobs(engine::Game& g) : game(g) {}
    engine::Game& game;
    // Entity names of the kinds registered for spawning.
    std::map<std::string, bool> spawning_mobs;
    // Registers the entity kind "pkg:name" and names it among the spawning kinds; false (logged)
    // when the engine refuses the name.
    bool register_mob(const std::string& name, MobDef def);
};

class Creature : public engine::Entity {
public:
    Creature(Mobs& mobs, std::shared_ptr<const MobDef> def);

    std::string type, team;
    std::optional<std::string> attack_type;
    double reach = 3;
    std::optional<double> damage;
    double view_range = 5;
    std::optional<double> walk_velocity, run_velocity;
    std::string state = "stand";
    engine::ObjectRef attack;
    std::string order;
    double rotate = 0;
    bool jump = true;
    double jump_height = 4;
    MobSounds sounds;
    std::function<void(Creature&)> do_custom;
    // Shared by every creature of the kind, as the framework keeps it: a package changing one
    // creature's drops gives it its own list first.
    std::shared_ptr<Drops> drops;
    // Fields other packages set by name that the creature does not type.
    engine::TablePtr vars = engine::Table::make();

    void on_step(double dtime, const engine::MoveResult& moveresult) override;
    void on_death(engine::ObjectRef killer) override;
    engine::Value field(std::string_view name) const override;
    bool set_field(std::string_view name, engine::Value value) override;

private:
    Mobs& mobs_;
    double punch_timer_ = 0;
};

// The catalogue entry of the framework (no dependencies; its load makes the table "mobs").
engine::PackageDef package_def();

}  // namespace mobs
