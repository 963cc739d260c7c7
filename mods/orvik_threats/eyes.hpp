#pragma once
// Tree eyes: a pair of eyes on the bark of a free-standing trunk that follows what stands in
// front of it, sweats when it is stared at from close by and throws sticks when angered.
//
// The global `orvik_threats_eyes` is the table game.table<Eyes>("orvik_threats_eyes").
#include <optional>
#include <string>
#include <vector>

#include "engine/entity.hpp"
#include "engine/game.hpp"
#include "engine/object.hpp"
#include "engine/vec.hpp"

namespace orvik_threats {

struct OrvikThreats;
class EyesEntity;

inline constexpr const char* kEyesTable = "orvik_threats_eyes";
inline constexpr const char* kEyes = "orvik_threats:eyes";
inline constexpr const char* kEyesSpawner = "orvik_threats:tree_eyes";
inline constexpr const char* kEyesTexture = "orvik_threats_eyes.png";
inline constexpr const char* kEyesMadTexture = "orvik_threats_eyes_mad.png";

struct Eyes : engine::PackageTable {
    Eyes(engine::Game& game, OrvikThreats& t) : game(game), t(t) {}
    engine::Game& game;
    OrvikThreats& t;
    std::vector<engine::ObjectRef> active;

    // Every horizontal neighbour at distances 1 to 4 is air.
    bool checkspace(engine::Vec3 trunk) const;
    // Opens eyes beside the trunk node; false when none were added.
    bool spawn(engine::Vec3 trunk);
    void sweating(EyesEntity& eyes, engine::Vec3 pos);
    // One stick thrown at the eyes' enemy, by chance (1 in 20).
    void shoot(EyesEntity& eyes);
};

class EyesEntity : public engine::Entity {
public:
    explicit EyesEntity(Eyes& eyes) : eyes_(eyes) {}

    int side = 1;                     // 1 +x, 2 -x, 3 +z, 4 -z of the trunk
    std::optional<engine::Vec3> stat; // the trunk node
    engine::Vec3 opos;                // the resting point on the bark
    int hp = 10;
    std::string botname;
    double time = 0, timer = 2, time2 = 0;
    std::optional<engine::Vec3> lookat;
    engine::ObjectRef fight;
    std::string type;  // "monster" while angry

    void on_activate(const std::string& staticdata, double dtime_s) override;
    void on_step(double dtime, const engine::MoveResult& moveresult) override;
    bool on_punch(engine::ObjectRef puncher, double time_from_last_punch, const engine::ToolCapabilities& caps,
                  std::optional<engine::Vec3> dir, int damage) override;
    std::string get_staticdata() override;
    engine::Value field(std::string_view name) const override;
    bool set_field(std::string_view name, engine::Value value) override;

    bool angry() const { return !type.empty(); }
    void think();
    void calm();

private:
    Eyes& eyes_;
};

}  // namespace orvik_threats
