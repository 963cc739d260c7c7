#pragma once
// The package `orvik_minecontroller`: the "Mind manipulator", with which a player takes over a
// bot or a creature of the creature framework and drives it while a standing body keeps the
// player's place and takes the player's damage, and the "Take tool", whose form takes items from
// a bot's inventory or a creature's drops. A bot using the manipulator through its player proxy
// freezes its target instead.
//
// Reached with game.table<orvik_minecontroller::OrvikMinecontroller>("orvik_minecontroller").
// Possessions and take records are not saved. The standing body takes its player's name from the
// hand-off field `usersname` inside the call that adds it (or from its static data when loaded
// again) and removes itself once the possession is gone.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/actor.hpp"
#include "engine/entity.hpp"
#include "engine/game.hpp"
#include "engine/item.hpp"
#include "engine/object.hpp"
#include "engine/pointed.hpp"
#include "engine/types.hpp"
#include "engine/vec.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik_minecontroller {

inline constexpr const char* kPackage = "orvik_minecontroller";
inline constexpr const char* kController = "orvik_minecontroller:controller";
inline constexpr const char* kTake = "orvik_minecontroller:take";
inline constexpr const char* kBody = "orvik_minecontroller:standing_player";
inline constexpr const char* kUseForm = "orvik_minecontroller.use";
inline constexpr const char* kTakeForm = "orvik_minecontroller.take";
inline constexpr const char* kFull = "Your inventory are full";

// A creature's own `type` and `team` before its possessor set it on a target.
struct MobRestore {
    std::string type, team;
};

struct Possession {
    std::string username;
    engine::ObjectRef user;
    engine::Vec3 pos;  // the standing body's place, where the player returns
    std::vector<std::string> texture;
    engine::ObjectRef ob;
    double hp = 0;  // the possessed one's health last reported to the player
    bool orvik = false;
    bool mobs = false;
    std::string type;  // "inv" for a bot, "table" for a creature
    std::string selected;
    bool punch = false;  // the next weapon use is skipped once
    std::optional<MobRestore> mob_restore;
    // Set by exit while its deferred half is pending: the control step leaves it alone.
    bool ending = false;
};

struct TakeRecord {
    engine::ObjectRef ob;
    std::string username;
    std::string type;  // "inv" or "table"
};

class OrvikMinecontroller : public engine::PackageTable {
public:
    OrvikMinecontroller(engine::Game& game, orvik::Orvik& orvik);
    engine::Game& game;
    orvik::Orvik& orvik;

    double timer = 0;  // seconds since the control step last ran
    std::map<std::string, std::shared_ptr<Possession>> users;  // by player name
    std::map<std::string, TakeRecord> userss;                 // by player name
    // The hand-off to a standing body being added: its player's name.
    std::optional<std::string> usersname;

    static constexpr double kStepTime = 0.2;
    static constexpr double kFormDelay = 0.1;
    static constexpr double kExitDelay = 0.1;
    static constexpr int kColumns = 20;
    static constexpr int kMaxButtons = 200;

    // Builds the use form (take false) or the take form of the record and shows it to the
    // record's player 0.1 s later.
    void show_inventory(const TakeRecord& rec, bool take);
    void show_inventory(const Possession& p, bool take);
    // The form's text (what show_inventory shows); "" when the object is gone or is neither.
    std::string inventory_form(const TakeRecord& rec, bool take) const;
    // Moves a creature at speed v along its facing (its yaw plus its `rotate`).
    void mob_walk(engine::ObjectRef creature, double v);
    // Sets the creature on the object unless it is attacking already.
    void mob_attack(engine::ObjectRef creature, engine::ObjectRef obj);
    // Ends a possession: the player is detached at once and restored 0.1 s later.
    void exit(const std::shared_ptr<Possession>& p);

    // The tools' actions.
    void controller_use(engine::Actor* user, const engine::PointedThing& pointed);
    void controller_place(engine::Actor* user, const engine::PointedThing& pointed);
    void take_use(engine::Actor* user, const engine::PointedThing& pointed);
    // The global step: counts time and runs the control step every 0.2 s.
    void globalstep(double dtime);
    void control_step();
    // The forms' handler; true when the submission was one of this package's forms.
    bool receive_fields(engine::Actor& player, const std::string& formname, const engine::FormFields& fields);

private:
    void start(engine::Actor& user, engine::ObjectRef ob);
    void on_object(Possession& p, engine::ObjectRef obj);
    void on_nothing(Possession& p);
    // One possession's turn of the control step; false when it ended the possession.
    bool control(const std::shared_ptr<Possession>& p);
    bool use_fields(engine::Actor& player, const engine::FormFields& fields);
    bool take_fields(engine::Actor& player, const engine::FormFields& fields);
    // The number c of the pressed button "<prefix><c>"; nothing for any other field.
    static std::optional<int> pressed(const engine::FormFields& fields, const std::string& prefix);
    void tell(const std::string& player, const std::string& text);
    std::string name_of(engine::ObjectRef ob) const;
};

// The standing body "orvik_minecontroller:standing_player".
class StandingBody : public engine::Entity {
public:
    explicit StandingBody(OrvikMinecontroller& mc) : mc_(mc) {}

    std::string type = "npc";
    std::string team = "Dav";
    double time = 0;
    std::string username;

    void on_activate(const std::string& staticdata, double dtime_s) override;
    void on_step(double dtime, const engine::MoveResult& moveresult) override;
    bool on_punch(engine::ObjectRef puncher, double time_from_last_punch, const engine::ToolCapabilities& caps,
                  std::optional<engine::Vec3> dir, int damage) override;
    std::string get_staticdata() override { return username; }
    engine::Value field(std::string_view name) const override;

private:
    std::shared_ptr<Possession> possession() const;
    OrvikMinecontroller& mc_;
};

}  // namespace orvik_minecontroller
