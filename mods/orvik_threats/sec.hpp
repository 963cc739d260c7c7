#pragma once
// Security cameras and their bullets, landmines and timed bombs.
//
// Cameras: a switched-off camera is placed by a player and switched on by a right-click; a
// switched-on one shoots once a second at the first visible object within 15 of another team.
// Bullets keep the team they spare in their own field, so no camera ever takes a bullet for a
// target. Mines and bombs exist only with the blast package; their recipes are there in any case.
#include <optional>
#include <string>

#include "engine/entity.hpp"
#include "engine/game.hpp"
#include "engine/object.hpp"
#include "engine/vec.hpp"

namespace orvik_threats {

struct OrvikThreats;

inline constexpr const char* kSecamOff = "orvik_threats:secam_off";
inline constexpr const char* kSecam = "orvik_threats:secam";
inline constexpr const char* kSecam2Off = "orvik_threats:secam2_off";
inline constexpr const char* kSecam2 = "orvik_threats:secam2";
inline constexpr const char* kBullet1 = "orvik_threats:bullet1";
inline constexpr const char* kBullet2 = "orvik_threats:bullet2";
inline constexpr const char* kLandmine = "orvik_threats:landmine";
inline constexpr const char* kLandmineOn = "orvik_threats:landmine_on";
inline constexpr const char* kTimedBumb = "orvik_threats:timed_bumb";
inline constexpr const char* kTimedNitrobumb = "orvik_threats:timed_nitrobumb";
inline constexpr const char* kBulletSound = "orvik_threats_bullet1";
inline constexpr const char* kCamInfotext = "click to activate and secure";

// A camera's or a bullet's rule: objects of these teams are never shot at.
bool spared_team(const std::string& team, const std::string& own);

// A switched-on camera's shot at c: the first visible object of another team within 15.
// True when it fired.
bool camera_shoot(OrvikThreats& t, engine::Vec3 c, bool nitro);
// Switches the camera at pos on for the clicker's team.
void camera_activate(OrvikThreats& t, engine::Vec3 pos, engine::ObjectRef clicker);

class Bullet : public engine::Entity {
public:
    Bullet(OrvikThreats& t, bool nitro) : t_(t), nitro_(nitro) {}
    double timer = 0;
    std::string team;  // the team it spares (not the object's own team: bullets have none)

    void on_step(double dtime, const engine::MoveResult& moveresult) override;
    engine::Value field(std::string_view name) const override;

private:
    OrvikThreats& t_;
    bool nitro_;
    bool hit_ = false;
};

// Mines and bombs.
void mine_arm(OrvikThreats& t, engine::Vec3 pos);
bool mine_timer(OrvikThreats& t, engine::Vec3 pos);
void mine_blast(OrvikThreats& t, engine::Vec3 pos);
// Lights a timed bomb; false when it was lit already (or is no bomb).
bool bomb_light(OrvikThreats& t, engine::Vec3 pos);
void bomb_blast(OrvikThreats& t, engine::Vec3 pos, bool nitro);

}  // namespace orvik_threats
