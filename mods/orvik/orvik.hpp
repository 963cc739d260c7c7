#pragma once
// The bot framework `orvik`: its table (settings, registries, shared lists and functions), bot
// kinds and their definitions, the bot entity with its saved state, the framework's own text
// encoding, teams, the tick with its load limiter, the base helpers and the bot spawner node.
//
// Other packages reach the table with game.table<orvik::Orvik>("orvik") (null when the package is
// absent). Every public function of the framework is a member named by its field name.
//
// Behaviours of later work (walking, fighting, speech, inventory, building, ...) are members of
// std::function type that stay empty until their file sets them; the framework calls them only
// when set. The tick's chain is built once the framework's files have loaded: a behaviour that is
// empty then is absent from the chain (see TickRow).
#include <any>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/actor.hpp"
#include "engine/entity.hpp"
#include "engine/game.hpp"
#include "engine/object.hpp"
#include "engine/value.hpp"
#include "engine/vec.hpp"
#include "platform/packages/armor/armor.hpp"

namespace orvik {

class Bot;
class Orvik;

// --- callback types. A behaviour returns true when it used the tick.
using BotFn = std::function<bool(Bot&)>;
using BotObjFn = std::function<bool(Bot&, engine::ObjectRef)>;
using StepFn = std::function<bool(Bot&, double dtime)>;
using DeathFn = std::function<bool(Bot&, engine::ObjectRef puncher, engine::Vec3 pos)>;
using PunchedFn = std::function<bool(Bot&, engine::ObjectRef puncher, double damage)>;
using MeetFn = std::function<bool(Bot&, double zeal)>;
using DigFn = std::function<bool(Bot&, engine::Vec3 pos, const std::string& item, int count)>;
using SpokenFn =
    std::function<bool(Bot&, const std::string& botname, const std::string& speaker, const std::string& text)>;

// The definition passed to create_bot. Every member left out takes the framework's default when
// the kind is registered; 0 and "" count as given. Every member has an initializer, so designated
// initializers may leave any of them out.
struct BotDef {
    std::optional<std::string> name{};      // kind name, "bot"
    std::optional<std::string> mod_name{};  // replaced by the registering package
    std::optional<double> spawn_y{};        // 1
    std::optional<std::vector<std::string>> texture{};  // {"character.png"}; one name is a list of one
    std::optional<std::string> visual{};    // "mesh"; given: the kind keeps its own box and textures
    std::optional<engine::Vec3> visual_size{};  // x 1, y 1
    std::optional<engine::Box> collisionbox{};
    std::optional<double> basey{};
    std::optional<int> hp{};                // maximum health, 20
    std::optional<std::string> botname{};   // "": each bot gets a random name
    std::optional<std::string> name_color{};  // "ffffff"; "": no name tag
    std::optional<std::string> team{};      // default_team
    std::optional<std::string> type{};      // "npc"
    std::optional<double> arm{};            // 5
    std::optional<double> dmg{};            // 1
    std::optional<int> dropbones{};         // 1; 0 when `type` is given and this is not 1
    std::optional<int> superbuild{};        // 0
    std::optional<std::string> house{};     // ""
    std::optional<int> creative{};          // 0 (the empty text)
    std::optional<int> leader{};            // 0
    std::optional<int> damage_by_blocks{};  // 1
    std::optional<int> kill_deep_falling{};  // 1
    std::optional<int> crafting{};          // 1
    std::optional<double> avoid_height{};   // 6
    std::optional<int> drop_dead_body{};    // 1
    std::optional<double> distance{};       // 15
    std::optional<std::vector<std::string>> tools{};  // none
    std::optional<int> tool_index{};        // 1
    std::optional<int> tool_reuse{};        // 0
    std::optional<int> tool_chance{};       // 5
    std::optional<int> tool_see{};          // 1
    std::optional<int> tool_near{};         // 0
    std::optional<int> escape{};            // 1
    std::optional<int> fighting{};          // 1
    std::optional<int> attack_players{};    // 0
    std::optional<int> attack_chance{};     // 10
    std::optional<int> smartfight{};        // 1
    std::optional<int> usearmor{};          // 1
    std::optional<int> building{};          // 1
    std::optional<int> pickuping{};         // 1
    std::optional<int> attacking{};         // 0
    std::optional<int> coming{};            // 1
    std::optional<int> work_helper{};       // 0
    std::optional<int> coming_players{};    // 1
    std::optional<int> talking{};           // 1
    std::optional<int> stealing{};          // 0
    std::optional<int> steal_chance{};      // 0
    std::optional<std::map<std::string, int>> start_with_items{};  // none
    std::optional<int> light{};             // 1: at least lowest_light; -1: at most; 0: any
    std::optional<double> lowest_light{};   // 10
    std::optional<int> hurts_by_light{};    // 1
    std::optional<int> annoyed_by_staring{};  // 1
    std::optional<int> drowning{};          // 1
    std::optional<int> floating{};          // 0
    // Further entity fields, copied into each bot at activation where the bot has none (or false).
    engine::TablePtr self{};
    std::optional<std::vector<std::string>> spawn_on{};  // grass, dry grass, group:sand, snow
    std::optional<double> spawn_interval{};  // 30
    std::optional<int> spawn_chance{};       // 1000
    std::optional<std::string> spawn_in{};   // "air"

    // Callbacks; each missing one does nothing unless noted.
    SpokenFn on_spoken_to{};  // the framework's interpreter of spoken requests
    BotObjFn on_fighting{}, on_escaping{}, on_punching{}, on_detect_enemy{};
    BotFn on_detecting_enemy{};
    DeathFn death{};
    BotFn spawn{}, on_load{}, on_random_walk{};
    BotObjFn click{};  // give_to_bot
    PunchedFn on_punched{};
    MeetFn on_meet{};
    StepFn on_step{};  // use_shop with the shop package
    DigFn on_dig{};
    BotFn task1{}, task2{}, task3{}, task4{}, task5{};  // task_build, task_stay_at_home, task_farming
};

// The entry of registered_bots for a kind.
struct RegisteredBot {
    std::string name{};      // kind name
    std::string mod_name{};  // registering package
    std::string bot{};       // entity name "package:kind"
    std::string type{};
    std::string item{};      // spawner item: the entity name and "_spawner"
    std::string dead{};      // ""
    double spawn_y = 1;
    std::string team{};
};

// A registered kind: its definition with every default filled, and what was derived from it.
struct BotKind {
    BotDef def;
    std::string entity_name;
    engine::ObjectProperties properties;
    double basey = 0.7;
};

// Movement record: direction of the last walk times its speed factor, and the walking speed.
struct Move {
    double x = 0, y = 0, z = 0;
    double speed = 1;
};

// Lying wounded: ticks left and the recovery score.
struct Dying {
    double step = 0;
    double try_ = 0;  // saved as "try"
};

// A smooth turn in progress.
struct TurnLook {
    bool turn = false;  // stepping towards smaller yaws
    double cur = 0, yaw = 0, add = 0;
    bool walk = false;
    double timer = 0;
    int times = 10;
};

// --- senses, body and surroundings ---
// The edge-avoidance record: the safe yaws found around a drop, and how many ticks it lasts.
struct FallLook {
    bool ignore = false;       // no safe direction was found
    std::vector<double> yaws;  // entries 1..n
    int n = 0;
    int times = 10;
};
// --- end of senses ---

// --- path planning and goal walks (paths.cpp, follower.cpp, goals.cpp)
using Path = std::vector<engine::Vec3>;
struct NodeHandler;
// A node job in progress: the node's name, its handler and its position.
struct NodeJob {
    std::string name;
    std::shared_ptr<const NodeHandler> handler;
    engine::Vec3 pos;
};
// What findnode gives: the node and a path to it, the ignore list (extended or not), or nothing.
struct FoundNode {
    enum class Kind { None, Found, Ignores } kind = Kind::None;
    engine::Vec3 pos{};
    Path path{};
};
// One step of the follower: still walking or ended normally, stopped at a door it opened, or blocked.
enum class PathStep { Going, Door, Blocked };
// Installs the follower's and the goal walks' behaviours (called by the package's load).
void load_paths(engine::Game& game, Orvik& o);
void load_goals(engine::Game& game, Orvik& o);
// --- end of path planning

// --- targets, fighting, fleeing, idle acts, company, speech (targets.cpp, fight.cpp, flee.cpp,
// idle.cpp, company.cpp, chat.cpp)
// Being stared at: by whom, and how often it was seen since.
struct Staring {
    std::string name;
    int step = 1;
};
// A message waiting in a bot's slot: who spoke and the text (beginning with the bot's name).
struct Message {
    std::string name;
    std::string msg;
};
// An item named in a spoken text, and the count that followed it (1 without one).
struct ItemWord {
    std::string name;
    int count = 1;
};
// A bot's place and the point just in front of it, taken once for many viewfield questions.
struct Sight {
    engine::Vec3 at, front;
    // viewfield's answer for a target at q.
    bool in_view(engine::Vec3 q) const { return engine::distance(at, q) > engine::distance(front, q); }
};
// --- end of targets

// --- inventory, digging and placing (inventory.cpp, digging.cpp)
// An item a bot wants, and what to look for in the world to get it.
struct Need {
    int num = 1;
    std::string item;
    std::string search;  // a node name, "group:" and a group, or "" for nothing to search
    std::string type;    // "node" or "item"
};
// What a node yields when dug.
struct Drop {
    std::string name;
    int n = 1;
};
// What a dig gave: refused or nothing taken, the node would not go (now ignored), dug (or air).
enum class DigResult { Failed, Stayed, Dug };
// --- end of inventory

class Bot : public engine::Entity {
public:
    Bot(Orvik& orvik, std::shared_ptr<const BotKind> kind);

    Orvik& orvik;
    engine::Game& game;
    std::shared_ptr<const BotKind> kind;

    // --- initial fields, the same for every kind
    std::string botname;
    std::string namecolor;
    double timerfalling = 0;
    int old = 0;  // 1 once restored from a saved state
    double temper = 0;
    double mood = 10;
    double rnd = 0;
    bool isrnd = false;
    std::string done;
    double taskstep = 0;
    std::string task;
    int pathn = 1;
    std::string anim;
    double timer = 0;  // seconds since the last tick
    double time = 1;   // seconds between ticks
    double otime = 1;  // the normal `time`
    double timer3 = 0;

    // --- from the definition
    std::string visual;
    double basey = 0.7;
    std::string team;
    std::string type;
    double arm = 5, dmg = 1;
    int dropbones = 1, superbuild = 0;
    std::string house;
    int creative = 0, leader = 0, damage_by_blocks = 1, kill_deep_falling = 1, crafting = 1;
    double avoidy = 6;
    int drop_dead_body = 1;
    double distance = 15;
    std::vector<std::string> tools;
    int tool_index = 1, tool_reuse = 0, tool_chance = 5, tool_see = 1, tool_near = 0;
    int escape = 1, fighting = 1, attack_players = 0, attack_chance = 10, smartfight = 1, usearmor = 1;
    int building = 1, pickuping = 1, attacking = 0, coming = 1, work_helper = 0, coming_players = 1;
    int talking = 1, stealing = 0, steal_chance = 0;
    std::optional<std::map<std::string, int>> start_with_items;  // given once, then cleared
    int light = 1;
    double lowestlight = 10;
    int lightdamage = 1, annoyed_by_staring = 1, drowning = 1;
    int floating = 0;
    int hp_max = 20;

    // --- the kind's callbacks (a behaviour may replace them at run time)
    SpokenFn on_spoken_to;
    BotObjFn on_fighting, on_escaping, on_punching, on_detect_enemy;
    BotFn on_detecting_enemy;
    DeathFn death;
    BotFn spawn, on_load, on_random_walk;
    BotObjFn click;
    PunchedFn punched;
    MeetFn on_meet;
    StepFn step;
    DigFn on_dig;
    BotFn task1, task2, task3, task4, task5;

    // --- run-time fields
    double hp = 0;  // the framework's health count; may go below 0
    Move move;
    std::map<std::string, int> inv;
    std::map<std::string, int> ignore_item;
    std::map<std::string, std::string> known;  // name -> relation
    std::string lastitem_name;
    int lastitem_count = 1;
    int onpunch_r = 0;
    int sleeping = 0;
    engine::ObjectRef fight, fly, come, folow;
    int destroy = 0;  // 1: removed at its next punch without any death handling
    int delstatus = 0;
    std::optional<double> dead;  // ticks left as a dead body
    std::optional<Dying> dying;
    int isfalling = 0;
    std::optional<engine::Vec3> home, resources;
    int savetool = 0;
    std::vector<engine::Vec3> path;
    int controlled = 0;  // 1 while riding, sitting or possessed
    std::optional<TurnLook> turnlook;
    bool pickupgoto = false;
    engine::Value mine, findspace, build;  // work in progress
    // --- body and surroundings ---
    std::optional<engine::Vec3> lookat;  // the last position the bot was turned towards
    bool in_liquid = false;              // in a liquid or on a ladder
    std::optional<double> air;           // drowning counter; unset out of danger
    bool drown = false;
    std::optional<double> climb;        // height at the last ladder step
    std::optional<double> fallingfrom;  // highest height seen in the current fall
    int told_flying = 0;
    std::optional<FallLook> falllook;
    // --- end of senses ---
    // Fields of the kind's `self` and any other field set by name that the bot does not type.
    engine::TablePtr vars = engine::Table::make();
    // An add-on's own fields: a struct of that package, by the package's name.
    std::map<std::string, std::any> parts;
    // --- path planning and goal walks: the bot's path state beyond `path`, `pathn` and `done`
    std::optional<std::string> path_bridge, path_tower;  // block to build with; "" any walkable node
    std::optional<int> path_timer;                       // follower steps since the last point
    double max_path_delay = 0;                           // search debt in seconds
    std::optional<engine::Vec3> openddoor;               // a door it opened and has not closed yet
    std::optional<NodeJob> nodehandler;
    std::optional<engine::Vec3> rndgoal;
    std::optional<int> lifetimer;
    // Who stored the current path, and who saw its last point reached: the follower may be run
    // by the environment step and clear `done` before the behaviour that asked looks again.
    std::string path_owner, arrived;
    // --- end of path planning
    // --- targets, fighting, fleeing, idle acts, company
    std::optional<double> fight_hp;   // runs away below this health
    bool seen = false;                // kept its fight target in sight
    int backup = 0;                   // 1 once help was called in this fight
    std::optional<int> pathwait;      // path index at which a chase path is given up
    std::optional<double> zeal;       // eagerness to come; unset when not coming
    std::optional<Staring> staring;
    std::string come_give;            // item to hand over on arrival
    int come_give_num = 0;
    engine::ObjectRef help_need;      // the bot to give goods to
    // --- end of targets
    // --- inventory (inventory.cpp); not saved
    std::optional<std::map<std::string, Need>> need;
    // --- end of inventory
    // --- tool use (proxy.cpp); not saved
    bool using_tool = false;
    // --- end of tool use
    // --- sleeping and dying (sleep.cpp)
    std::optional<int> sleeptimer;        // ticks left before the next waking check
    std::optional<engine::Vec3> bedpath;  // the spot above the bed it walks to
    // `talking` before it fell; unset in a bot restored while lying wounded (then kept at once).
    std::optional<int> talking_restore;
    // --- end of sleeping and dying
    // --- light seeking (seeklight.cpp)
    bool gotolight = false;  // walking to a better lit (or darker) spot it found; not saved
    // --- end of light seeking
    // --- spoken requests (requests.cpp)
    // --- end of spoken requests
    // --- self-crafting (crafting.cpp)
    // --- end of self-crafting
    // --- gifts (gifts.cpp)
    // --- end of gifts
    // --- doors, beds and chair (doors.cpp, beds.cpp)
    // --- end of doors, beds and chair
    // --- riding, sitting and shop handlers (handlers.cpp)
    // The shop offer being walked to: the shop, the offer's index (from 1), and what it costs.
    struct ShopTarget {
        engine::Vec3 pos{};
        int i = 1;
        std::string pay;
        int count = 0;
    };
    std::optional<ShopTarget> shop_target;  // not saved
    // --- end of riding, sitting and shop handlers
    // --- optional package hooks and the chat command (extras.cpp)
    // Armour worn: the value per slot, their sum, the best heal value, and the hit points the
    // armour keeps the bot at.
    struct Armor {
        double level = 0, head = 0, torso = 0, legs = 0, feet = 0, shield = 0, heal = 0, hp = 0;
    };
    std::optional<Armor> armor;              // set once the bot wore armour
    std::vector<std::string> armor_textures;  // six: one per slot, then a spare
    std::string skin_texture, item_texture;
    std::optional<int> ohp_max;  // hp_max without armour
    bool addedarmor = false;     // the next wielded-item display is skipped once
    // --- end of optional package hooks and the chat command
    // --- building plans and building tools (buildplan.cpp, buildtools.cpp)
    // The extents of the box `house` describes (cells 0..build_x and so on); unset until a plan
    // was generated or its header read.
    std::optional<double> build_x, build_y, build_z;
    // --- end of building plans and building tools
    // --- house generator (house.cpp)
    // --- end of house generator
    // --- mining work (mining.cpp)
    // The give-up watch over mining progress. Unset while no mining set them up; the home-building
    // task saves and restores them with its build state.
    std::optional<std::string> ignoremineitem;  // the watched item; "" when none
    std::optional<double> ignoreminetime;       // searches since the watch began
    std::optional<double> ignoreminechange;     // how many of the item were held then
    std::optional<double> ignoreminetimer;      // searches allowed without progress (200)
    // --- end of mining work
    // --- building work and tasks (building.cpp, tasks.cpp)
    // The construction: the build path while it has one (an Orvik::BuildPath), the entry put off
    // for later and the step to return to after it.
    std::any build_path;
    std::optional<int> skiptolater, skiptolatercurr;
    int build_step = 1;                  // the build-path entry to place next, from 1
    std::optional<engine::Vec3> build_pos;  // where the construction began; unset: not yet
    // The bot's position (not rounded) when the construction first read its path: the box is laid
    // out around it on every reading. Unset: not yet.
    std::optional<engine::Vec3> build_origin;
    // Farming: the cells still to sow, the crop, and the step callback put aside meanwhile.
    std::vector<engine::Vec3> farming;
    std::string farming_name;
    std::optional<StepFn> tmpfunc;
    // --- end of building work and tasks

    template <class T>
    T& part(const std::string& package) {
        auto it = parts.find(package);
        if (it == parts.end() || !std::any_cast<T>(&it->second)) it = parts.insert_or_assign(package, T{}).first;
        return *std::any_cast<T>(&it->second);
    }
    template <class T>
    T* find_part(const std::string& package) {
        auto it = parts.find(package);
        return it == parts.end() ? nullptr : std::any_cast<T>(&it->second);
    }

    // --- the entity's callbacks
    void on_activate(const std::string& staticdata, double dtime_s) override;
    void on_step(double dtime, const engine::MoveResult& moveresult) override;
    bool on_punch(engine::ObjectRef puncher, double time_from_last_punch, const engine::ToolCapabilities& caps,
                  std::optional<engine::Vec3> dir, int damage) override;
    void on_rightclick(engine::ObjectRef clicker) override;
    std::string get_staticdata() override;
    // Fields by name: the typed ones above, "orvik" (true), then `vars`.
    engine::Value field(std::string_view name) const override;
    bool set_field(std::string_view name, engine::Value value) override;

    // The record saved for this bot (before encoding), hooks merged.
    engine::TablePtr saved_record();
    // Restores the keys of a decoded record.
    void restore(const engine::Table& record);
};

// One row of the tick's chain.
struct TickRow {
    enum class Rule {
        EndsOnTrue,   // a true result ends the tick
        EndsOnFalse,  // the tick ends when it returns false
        Ignored,      // its result is not looked at
        Ends,         // it runs when `when` holds, and then the tick ends
    };
    std::string name;
    Rule rule = Rule::EndsOnTrue;
    std::function<bool(const Bot&)> when;         // empty: always
    std::function<bool(Bot&, double dtime)> run;  // empty: not built, the row is skipped
    bool live() const { return bool(run); }
};

// Hooks adding fields to a bot's saved record, and reading them back.
using SaveHook = std::function<engine::TablePtr(Bot&, engine::Table& record)>;
using LoadHook = std::function<void(Bot&, const engine::Table& record)>;

// A tool family bots may craft and use.
// Every member has an initializer, so designated initializers may leave any of them out.
struct ToolsHandlerRow {
    bool try_to_craft = false;
    bool use = false;
    std::vector<std::string> tools{};  // short names (or full names for the armour row)
    std::string tool_group{}, amo{}, amo_group{};
    std::optional<int> amo_index{}, tool_index{}, tool_reuse{}, tool_near{}, tool_see{}, tool_chance{};
};

// What a bot does with a node it comes to: "dig", "signal_on", "signal_off", "punch", or the
// function (with the record's item and position for riding handlers).
struct NodeHandler {
    std::string action{};
    std::function<bool(Bot&, engine::Vec3 node_pos, const NodeHandler& row)> func{};
    std::string item{};
    std::optional<engine::Vec3> pos{};
};

// A crop bots can farm.
struct Crop {
    std::string seed{}, ground{}, ground_group{};
    int area = 2;
    std::string source{};
    std::vector<std::string> dig{};
};

// The signal-wiring package's calls, set at load when that package is present.
struct Signals {
    std::function<void(engine::Vec3 pos)> receptor_on, receptor_off;
};

// Facing value and direction tables of the base helpers.
struct XzYaw {
    engine::Vec3 dir;
    double yaw = 0;
};
struct Param2Yaw {
    int param2 = 0;
    double yaw = 0;
};

// Optional packages the framework detects by name.
inline constexpr const char* kShopPackage = "shop";
inline constexpr const char* kBonesPackage = "bones";
inline constexpr const char* kHorsePackage = "horse";
inline constexpr const char* kSpawnerNode = "orvik:spawner";
inline constexpr const char* kSpawnerForm = "orvik.spawnerform";
inline constexpr const char* kDestroyOnLoad = "destroy_on_load";

// --- senses ---
// What the senses take as "a bot or a position" and as "a position or an object": nothing, a
// position, a bot (its object's current position) or an object (its current position). A gone
// object has no position.
class Where {
public:
    enum class Kind { None, Position, Bot, Object };
    Where() = default;
    Where(std::nullopt_t) {}
    Where(engine::Vec3 p) : kind_(Kind::Position), pos_(p) {}
    Where(const std::optional<engine::Vec3>& p) : kind_(p ? Kind::Position : Kind::None), pos_(p.value_or(engine::Vec3{})) {}
    Where(const Bot& b) : kind_(Kind::Bot), bot_(&b) {}
    Where(engine::ObjectRef obj) : kind_(Kind::Object), obj_(obj) {}
    Kind kind() const { return kind_; }
    std::optional<engine::Vec3> pos() const;

private:
    Kind kind_ = Kind::None;
    engine::Vec3 pos_{};
    const Bot* bot_ = nullptr;
    engine::ObjectRef obj_{};
};
// --- end of senses ---

class Orvik : public engine::PackageTable {
public:
    explicit Orvik(engine::Game& game);
    engine::Game& game;

    // --- the table's fields, in the entry file's order
    int version = 13;
    bool use_playerapi = true;
    bool spawning = true;
    std::string character_model = "character.b3d";
    bool set_bones = true;
    std::optional<std::string> bones;     // the bones package's directory when it is installed
    std::optional<std::string> creative;  // the text of the setting "creative_mode" at load
    std::string default_team = "Dav";
    double gravity = 10;
    bool check_spawn_space = true;
    bool enable_build = true;
    bool status = false;
    int tools = 0;
    double max_path_delay_time = 1;
    int get_everything_to_build_chance = 50;
    int get_random_stuff_chance = 50;
    double max_delay = 100;
    double bots_delay = 0;
    double bots_delay2 = 0;
    int max_path_s = 0;
    int max_new_bots = 10;
    bool team_fight = true;
    std::string last_spoken_to;
    int lifetimer = 60;
    std::map<std::string, Message> msg;  // bot name -> its one pending message
    std::map<std::string, RegisteredBot> registered_bots;  // by kind name
    std::vector<engine::ObjectRef> active;
    int active_num = 0;
    bool has_shops = false;
    bool has_signals = false;
    std::map<std::string, LoadHook> loaddata;
    std::map<std::string, SaveHook> savedata;
    std::map<std::string, std::string> team_player;
    std::optional<std::map<std::string, Crop>> farming = std::map<std::string, Crop>{};
    std::map<std::string, double> staplefood;
    std::vector<std::string> furnishings;
    std::vector<std::string> basics;
    std::map<std::string, std::string> wood;
    std::vector<std::string> windows;
    std::vector<std::string> ladders;
    std::vector<std::string> beds;
    std::vector<std::string> doors;
    std::map<std::string, std::string> doors_material;
    std::map<std::string, ToolsHandlerRow> tools_handler;
    std::map<std::string, NodeHandler> nodes_handler;

    // --- set after the table
    std::array<double, 3> engine_version{0, 0, 0};
    double max_path_timer = 0;
    double max_path_delay = 0;
    bool constant_node_testing = false;
    bool newbot = false;
    std::optional<int> loaded_objects;
    std::map<std::string, engine::Vec3> spawneruser;  // player -> spawner whose form is open
    bool use_armor_model = false;
    // Whether team_player holds the stored entries yet (a change before that loads them first).
    bool team_loaded = false;
    Signals signals;
    // Registered kinds by entity name.
    std::map<std::string, std::shared_ptr<const BotKind>> kinds;
    // The tick's chain, in the framework's order (built when the framework's files have loaded).
    std::vector<TickRow> chain;

    // "5.4.0" -> {5, 0.4, 0}; a suffix after the numbers is ignored, a missing piece is 0.
    static std::array<double, 3> parse_engine_version(std::string_view text);
    // The global step closing the per-second budgets.
    void globalstep(double dtime);

    // --- kinds
    // A missing package name (a call outside a package's load) takes def.mod_name; without one the
    // kind is refused with a log line.
    void create_bot(BotDef def = {});
    void loaded(const std::string& name);
    const BotKind* kind_of(const std::string& entity_name) const;

    // --- text encoding, world file, teams
    static engine::TablePtr convertdata(std::string_view text);
    // An empty map is written "*", which reads back as an empty map (not as an absent key).
    static std::string convertdata(engine::Table& record);
    // Text -> record, record -> text, anything else -> "".
    static engine::Value convertdata(const engine::Value& v);
    // to_position: a position text to a position (nothing with fewer than three parts); else a
    // position to its text (nothing when a coordinate is missing); nothing given: "".
    static engine::Value strpos(const engine::Value& v, bool to_position);
    // The encoding's separators, blanks and control characters taken out of a text a player typed.
    static std::string clean_text(std::string_view text);
    // A saved number or number text rounded to a whole one (floor of v + 0.5); nothing when there
    // is none or it lies beyond int's range, so that the field reads as absent.
    static std::optional<int> whole_of(const engine::Value& v);
    bool save(const engine::Value& key, const engine::Value& map);
    engine::Value load(const engine::Value& key);
    // The world file's text: "" when there is none; nothing when it cannot be read (or is damaged
    // and no copy of it can be kept), and then it is not written. A damaged text is used for what
    // can be read, and kept whole in "orvik.damaged" (reported once).
    std::optional<std::string> read_world_file();
    void team_load();
    // Reads (new_team nothing) or changes a player's or an entity's team. Nothing for a gone
    // object and after a change; "" for anything that is not an object or a new team not a text.
    std::optional<std::string> team(engine::ObjectRef obj, const engine::Value& new_team = {});
    std::string genname();

    // --- tick and limiter
    bool bot(Bot& bot, double dtime);
    static bool do_nothing(Bot&) { return false; }
    // False when it removed the bot.
    bool max(Bot& bot, bool update = false);
    // Builds `chain` from the behaviours set now (the entry file calls it once the framework's
    // files have loaded); a behaviour set later joins at the next call.
    void build_chain();
    // Runs the chain for a bot (the part of `bot` after the timers and the load check).
    void run_chain(Bot& bot, double dtime);

    // --- base helpers
    static double nan(const engine::Value& v);
    int group(engine::Vec3 pos, const std::string& name) const;
    XzYaw param2_to_xzyaw(int param2) const;
    XzYaw param2_to_xzyaw(engine::Vec3 pos) const;
    static Param2Yaw xz_to_param2yaw(double x, double z);
    // Nothing for an unregistered node or a key the definition lacks; false for an empty key or a
    // position that is not a number.
    engine::Value def(engine::Vec3 pos, const std::string& key) const;
    Bot& floating(Bot& bot, bool on);
    // Both may remove the bot: a caller outside the bot's own callbacks keeps an ObjectRef to
    // know whether it is still there, and does not use the Bot afterwards.
    Bot& die(Bot& bot);
    Bot& kill(Bot& bot);
    // A whole number from a to b; 0 or 1 when a bound is not a number; a when a is not below b.
    int random(double a, double b);
    // 1 in n (a bound below 2 always succeeds).
    bool chance(double n) { return random(1, n) == 1; }
    static Bot* is_bot(engine::ObjectRef obj);
    static std::string get_bot_name(engine::ObjectRef obj);
    static bool same_bot(const Bot& bot, engine::ObjectRef obj);
    engine::ObjectRef get_bot_by_name(const std::string& name) const;
    static double gethp(engine::ObjectRef obj, bool even_dead = false);
    Bot& showtext(Bot& bot, const std::string& text, const std::string& color = "ff0000");
    Bot& showhp(Bot& bot, bool positive = false);
    Bot& showstatus(Bot& bot, const std::string& text = "", int color = 2);
    // Restores the bot's own name tag: botname in namecolor, none when namecolor is "".
    void show_name(Bot& bot);

    // --- relation memory: the name an object is remembered by ("" for none)
    static std::string object_name(engine::ObjectRef obj);
    void known(Bot& bot, engine::ObjectRef obj, const std::string& relation);
    std::string getknown(const Bot& bot, engine::ObjectRef obj) const;
    // True when the relation stored for the object is exactly `relation`.
    bool getknown(const Bot& bot, engine::ObjectRef obj, const std::string& relation) const;

    // --- the spawner node
    void spawnerform(const std::string& player, engine::Vec3 pos);
    // The form's text for a player and a spawner (what spawnerform shows).
    std::string spawnerform_text(engine::Vec3 pos) const;
    // The signal-wiring package's "on" action.
    void spawner_signal_on(engine::Vec3 pos);
    // The spawner's timer.
    bool spawner_timer(engine::Vec3 pos);

    // --- behaviours and helpers of later work; empty until built
    BotFn stand;
    std::function<bool(Bot&, const std::string& name)> anim;
    StepFn turnlook;  // one smooth-turn step; true while still turning
    BotFn falling;    // the fall check
    BotFn exitpath;
    std::function<bool(Bot&, const std::string& item)> eat;
    std::function<bool(Bot&, const std::string& text)> say;
    std::function<bool(Bot&, const std::string& key, const std::string& name, bool force)> sayrnd;
    std::function<bool(Bot&, const std::string& item, int count, bool quiet)> invadd;
    BotFn invdropall;
    std::function<void(Bot&, double damage)> armor;  // the armour facility's damage notice
    BotObjFn give_to_bot;
    StepFn use_shop;
    SpokenFn on_spoken_to;
    BotFn task_build, task_stay_at_home, task_farming;
    std::function<bool(Bot&, engine::Vec3 node_pos, const NodeHandler& row)> drive_vehicle;
    // The chain's behaviours.
    std::function<bool(Bot&, int mode)> dying;  // mode 0: one step
    BotFn dmgbynode;
    std::function<bool(Bot&, int mode)> sleep;
    BotFn jumping, fight, fly, come, folowing, searchobjects, need_helper, light, node_handler, timer, rndgoal,
        msghandler;
    std::function<bool(Bot&, bool forced)> pickup;
    BotFn mine, findspace, build;
    std::function<bool(Bot&, bool on)> rndwalk;

    // --- senses, body and surroundings ---
    // Straight-line distance; 99 when the second point is not a position (an object there too) or
    // the first has no position.
    double distance(const Where& from, const Where& to) const;
    // Line of sight towards the point 2 above the target; nothing when either has no position.
    std::optional<bool> visiable(const Where& from, const Where& target) const;
    // The target lies in the half-space in front of the bot.
    bool viewfield(const Bot& bot, const Where& target) const;
    // The point d nodes in front at the bot's height; nothing when its object is gone.
    std::optional<engine::Vec3> pointat(const Bot& bot, double d = 1) const;
    static bool samepos(const std::optional<engine::Vec3>& a, const std::optional<engine::Vec3>& b);
    // Rounds p itself to its node and returns it.
    static engine::Vec3& roundpos(engine::Vec3& p);
    // Axis differences over the rounded distance (about a unit vector); zero without positions or
    // when the rounded distance is 0.
    engine::Vec3 get_dir(const Where& from, const Where& target) const;
    // Walks along the yaw at (move.speed + 1) * sp; false (nothing changed) for a yaw that is not a
    // valid number.
    bool walk(Bot& bot, double sp = 1);
    // Turns to a position or a yaw, at once or (advanced) smoothly; true when a smooth turn started.
    bool lookat(Bot& bot, engine::Vec3 target, bool advanced = false, bool then_walk = false);
    bool lookat(Bot& bot, double yaw, bool advanced = false, bool then_walk = false);
    // Jumps along the last walk's direction, only while the vertical speed is exactly 0.
    bool jump(Bot& bot, double vy = 5.2);
    // Hurts an object without an attacker (it punches itself, damage group "fleshy"); true when it
    // still exists with health above 0.
    bool punchdmg(engine::ObjectRef obj, double damage = 1);
    // The bare-hand hit of `damage` every punch of the framework deals: group "fleshy" rounded to
    // whole points (a damage that is not a number hits with 0), full punch interval 1.
    static engine::ToolCapabilities hit_caps(double damage);
    // `puncher` (a bot, or an entity of an add-on such as a carrier) hits obj with hit_caps; a
    // dropped item is removed instead. True when a punch was dealt.
    bool punch_by(engine::ObjectRef puncher, engine::ObjectRef obj, double damage);
    // --- end of senses ---

    // --- path planning, the path follower and goal walks (paths.cpp, follower.cpp, goals.cpp)
    // Both ends are rounded in place; d is the ladder fallback's radius (the bot's `distance`).
    std::optional<Path> creatpath(Bot& bot, engine::Vec3& from, engine::Vec3& to, std::optional<double> d = {},
                                  bool notadvanced = false);
    // Accounts one search begun at processor time start; the bot when the planning must stop.
    Bot* pathdelays(Bot& bot, double start);
    std::optional<Path> createpathbyladder(Bot& bot, engine::Vec3 from, engine::Vec3 to, double d);
    std::optional<Path> createpathbytower(Bot& bot, engine::Vec3 from, engine::Vec3 to);
    std::optional<Path> createpathbybridge(Bot& bot, engine::Vec3 from, engine::Vec3 to);
    std::optional<engine::Vec3> neartarget(Bot& bot, engine::Vec3 p, int starty = 1, int endy = -4, int stepy = -1);
    FoundNode findnode(Bot& bot, const std::string& name, std::vector<engine::Vec3>& ignores);
    Bot* ignorenode(Bot& bot, engine::Vec3 pos);
    // A far standing spot (2 above its ground) and its distance; the centre is rounded in place.
    std::pair<std::optional<engine::Vec3>, double> random_pos(engine::Vec3& centre, int min = 10, int max = 25);
    std::pair<std::optional<engine::Vec3>, double> random_pos(Bot& bot, int min = 10, int max = 25);
    // A registered node (not "ignore") at pos, or null.
    const engine::NodeDef* known_node(engine::Vec3 pos) const;
    bool walkable_at(engine::Vec3 pos) const;
    // Registered and open, with registered ground below and a registered open node above.
    bool standing_cell(engine::Vec3 pos) const;
    // The item to build a tower or bridge of n blocks with: the first basic block held n times,
    // else "" when the walkable nodes held reach n, else nothing.
    std::optional<std::string> path_material(const Bot& bot, int n) const;
    // One step of the path follower.
    PathStep path(Bot& bot);
    // Set at load: true when it toggled the door.
    std::function<bool(Bot&, std::optional<engine::Vec3> pos)> open_door;
    BotFn stuckinblock;
    // Digging and placing of later work; empty until built (a missing one fails).
    std::function<DigResult(Bot&, engine::Vec3 pos)> dig;
    std::function<bool(Bot&, engine::Vec3 pos, const std::string& item)> place;
    // --- end of path planning

    // --- targets, fighting, fleeing, idle acts, company, speech. Empty until their files set them.
    // The bot hits an object with a bare-hand punch of `damage`; false when nothing was punched (a
    // dropped item is removed instead) or the bot's own health is gone afterwards.
    std::function<bool(Bot&, engine::ObjectRef obj, double damage)> punch;
    BotFn searchhelp;   // calls the team for help; true when `coming` is 1
    BotObjFn steal;     // true when it stole or refused; false when the pocket held nothing to take
    // The chat router: a line said at pos by a player or a bot.
    std::function<void(engine::Vec3 pos, const std::string& speaker, const std::string& text)> on_chat;
    BotObjFn rnd_talk_to;
    // Every word occurs in the text, as a part of a word too; a "?" after a character makes that
    // character optional, a "?" alone is a question mark. Then the bot, when given, says the reply.
    // False for no text; an empty word list is met by any text.
    bool find(std::optional<std::string_view> text, const std::vector<std::string>& words, Bot* bot = nullptr,
              const std::optional<std::string>& reply = std::nullopt);
    // The first registered item named among the words of the text (with in_inventory: the first
    // the bot holds), and the whole number above 0 that follows it as the count.
    std::optional<ItemWord> find_item(const Bot& bot, std::string_view text, bool in_inventory) const;
    // One idle act (idle.cpp): turn, stand, wander, look at people, chat, start following, play
    // back the edge record; true when the act says the tick is used. The social look is one of them.
    bool idle_act(Bot& bot);
    bool social_look(Bot& bot);
    // team() and gethp() of an object already looked up, for searches reading many in a row.
    std::optional<std::string> team(const engine::ObjectState& st) const;
    static double gethp(const engine::ObjectState& st, bool even_dead = false);
    // The entity as a bot, or null: is_bot for an entity at hand, cheap for the few kinds met
    // over and over.
    static const Bot* bot_of(const engine::Entity* e);
    // Nothing when the bot's object is gone.
    std::optional<Sight> sight(const Bot& bot) const;
    // Which cells stop a line of sight, kept by block (senses.cpp).
    struct SightCells;
    mutable std::shared_ptr<SightCells> sight_cells;
    // --- end of targets

    // --- inventory, digging, placing, eating, bones. Empty until their files set them.
    // With want_number: the number held; else 1 when at least count are held, 0 otherwise.
    std::function<int(Bot&, const std::string& item, int count, bool want_number)> invhave;
    std::function<bool(Bot&, const std::string& item, int count, const std::string& search,
                       const std::string& type)>
        newneed;
    std::function<bool(Bot&, bool try_craft)> haveneed;  // true while needs remain
    // Drops count of item at pos, marked as dropped by the bot when one is given.
    std::function<void(engine::Vec3 pos, const std::string& item, int count, Bot* bot)> spawnpickup;
    std::function<void(Bot&)> spawnbones;
    // What digging yields: of a node name, or of the node at a position; nothing when it drops
    // nothing (an unregistered node, an empty or lost rarity roll, an unbreakable text drop).
    std::optional<Drop> digdrop(const std::string& node);
    std::optional<Drop> digdrop(engine::Vec3 pos);
    // The item's registered stack maximum; 1 for "" or an unregistered name.
    int getmaxstack(const std::string& item) const;
    // Self-crafting and the optional display hooks the inventory calls when they are set.
    // crafting: crafts one of item (depth as passed on, count wanted); true when it acted.
    std::function<bool(Bot&, const std::string& item, int depth, int count)> crafting;
    // crafttoneed with group_only: the item a "group:" name stands for (nothing: unresolved).
    std::function<std::optional<std::string>(Bot&, const std::string& item, bool group_only, int count)>
        crafttoneed;
    std::function<bool(Bot&, const std::string& item)> crafttools;
    std::function<bool(Bot&, const std::string& item)> armor_item;  // putting on an item that arrived
    std::function<bool(Bot&, const std::string& item)> glimbarr;    // shows the item in the bot's hand
    // --- end of inventory

    // --- path markers (markers.cpp): short-lived sprites of kind 1 (blue), 2 (yellow) or 3
    // (green), shown only while the status display is on; another kind adds nothing.
    void showpath(const std::optional<engine::Vec3>& pos, int kind);
    void showpath(const std::vector<engine::Vec3>& list, int kind);
    // --- end of path markers

    // --- tool use through a player proxy (proxy.cpp). Empty until its file sets them.
    // A constant answer: a function that ignores its arguments and gives the value. Every answer
    // of a player proxy is one, so a caller may swap a single answer for another (riding steers by
    // replacing get_player_control_fn).
    template <class T>
    static auto re(T value) {
        return [value](auto&&...) { return value; };
    }
    // The controls record with every control released.
    engine::PlayerControls controls{};
    // The shared tool inventory (detached "main", one list "main" of 16 slots); null before the
    // first server step.
    engine::Inventory* inventory = nullptr;
    std::function<engine::Inventory*()> inventorycreate;
    // A player proxy for the bot wielding slot `index` (callers pass 1 when they have none).
    std::function<std::shared_ptr<engine::ScriptActor>(Bot&, int index)> createuser;
    // Empties the shared tool inventory; with a bot, stacks that are not its tools drop at it.
    std::function<void(Bot*)> clearinventory;
    // Once per activation, pairs a single tool with ammunition; true when the package has no
    // ammunition rule (the bot is left as it was).
    std::function<bool(Bot&, const std::string& tool)> tool_handler;
    // Uses the bot's current tool; false when the entry at tool_index is not a registered tool.
    BotFn use;
    // --- end of tool use

    // --- sleeping and dying (sleep.cpp)
    // --- end of sleeping and dying
    // --- light seeking (seeklight.cpp)
    // What the search for a standing spot in liked light found: the spot (none when nothing
    // better), its light level (the start level without one), how many spots were accepted on
    // the way, and whether the search ended the check early (an unloaded or unknown node, or the
    // bot gone).
    struct LightSpot {
        std::optional<engine::Vec3> spot;
        int best = 0;
        int accepted = 0;
        bool ended = false;
    };
    // Searches the cube of half-width `distance` around p (the node below the bot, of light level
    // l) shell by shell; a walled-in bot on the wrong side of height 0 tries once to escape from
    // the blocks. unseen_draw decides whether a spot out of sight may cost a path search.
    LightSpot lightsearch(Bot& bot, engine::Vec3 p, int l, const std::function<bool()>& unseen_draw);
    // The check of `light` past its guards; true when it used the tick.
    bool lightcheck(Bot& bot);
    // --- end of light seeking
    // --- spoken requests (requests.cpp)
    // --- end of spoken requests
    // --- self-crafting (crafting.cpp)
    // --- end of self-crafting
    // --- gifts (gifts.cpp)
    // --- end of gifts
    // --- doors, beds and chair (doors.cpp, beds.cpp)
    // A framework door: the node "orvik:door_" + name, one texture on every face, belonging to the
    // building material `material`, crafted by the grid `craft`.
    struct DoorDef {
        std::string name{}, description{}, texture{}, material{};
        std::vector<std::vector<std::string>> craft{};
    };
    // Registers the door node and its recipe, and adds it to `doors` and `doors_material`. A
    // definition without a name is refused with a log line.
    void make_door(const DoorDef& def);
    // The bed package's lie-down; without it a bed's right-click does nothing.
    std::function<void(engine::Vec3 pos, engine::Actor& player)> lay_down;
    // Players seated on a chair, with the chair's position. A seat ends when they stand up, the
    // chair goes or is blasted, they move away from it or leave the game.
    std::map<std::string, engine::Vec3> chair_sitters;
    // --- end of doors, beds and chair
    // --- riding, sitting and shop handlers (handlers.cpp)
    // What a vehicle entity (boat, cart, horse) offers bots beside its fields. Right-clicked by a
    // stand-in player, it takes that one as its driver and steers by its controls answer; clicked
    // again by its driver, it lets go. An entity without it is right-clicked by the bot's object.
    class Vehicle {
    public:
        virtual ~Vehicle() = default;
        virtual void on_rightclick_by(std::shared_ptr<engine::Actor> clicker) = 0;
        // Its own step taken away (a cart at the end of a bot's ride).
        virtual void stop_stepping() {}
    };
    // A shop's offer: `give` for `pay_count` of `pay`.
    struct ShopOffer {
        std::string give{}, pay{};
        int pay_count = 0;
    };
    // The shop package's side, filled in by that package when it is present.
    struct Shops {
        std::string node{};  // the shop node's name
        std::function<std::vector<ShopOffer>(engine::Vec3 pos)> offers{};
        // Trades offer `index` (from 1) of the shop at pos through the player's inventory "main".
        std::function<void(engine::Vec3 pos, engine::Actor& player, int index)> use_offer{};
    };
    Shops shops;
    // Sits the bot on the chair at pos; null when the seat is taken.
    Bot* sitchair(Bot& bot, engine::Vec3 pos);
    // Rides: each places the vehicle from the bot's inventory and goes on in deferred calls.
    void drive(Bot& bot, engine::Vec3 node_pos, const std::string& item, engine::Vec3 seat = {0, 10, 0});
    void cart(Bot& bot, engine::Vec3 rail);
    void boat(Bot& bot, engine::Vec3 water);
    // The shop buyer past its presence check (use_shop runs it when the shop package is present).
    bool shop_step(Bot& bot);
    // --- end of riding, sitting and shop handlers
    // --- optional package hooks and the chat command (extras.cpp)
    // Optional packages the hooks look for, and what they rely on of them.
    static constexpr const char* kPlayerApiPackage = "player_api";
    static constexpr const char* kArmorPackage = armor::kPackage;
    static constexpr const char* kArmorModel = armor::kModel;  // skin, armour, wielded item
    static constexpr const char* kArmorTransparent = armor::kTransparent;
    static constexpr const char* kGlimbarPackage = "glimbar";
    static constexpr const char* kFarmingPackage = "farming";
    static constexpr const char* kBowsPackage = "bows";
    static constexpr const char* kForceFarming = "orvik:force_farming";
    // The directory of a present package; nothing when it is absent.
    using PackageDirFn = std::function<std::optional<std::string>(const std::string& package)>;
    // Chooses character_model (and use_armor_model) among the packages present; false when none
    // of the candidates exists.
    bool find_model(const PackageDirFn& dir_of);
    // Adapts the framework to the packages present: model, crops, tools, handler rows, hooks.
    void package_hooks(const PackageDirFn& dir_of);
    // Shows the armour model with the bot's skin, worn armour and held item.
    void armor_look(Bot& bot);
    // The "orvik" chat command's reply to a parameter text ("" for none).
    std::string orvik_command(const std::string& param);
    // --- end of optional package hooks and the chat command
    // --- building plans and building tools (buildplan.cpp, buildtools.cpp)
    // One placement of a build path: a whole-numbered world position and the node to set there.
    struct BuildEntry {
        engine::Vec3 pos;
        std::string node;
    };
    using BuildPath = std::vector<BuildEntry>;
    // What buildpath gives. None: refused (logged; a protected cell logs nothing). Bot: the needs
    // were registered. Reset: the plan's header was malformed and the bot was reset (needs
    // dropped, extents 1, 1, 1, `house` "", `task` "."); in path mode this is no path. Path: the
    // build path (empty for a box of air only).
    struct BuildPathResult {
        enum class Kind { None, Bot, Reset, Path };
        Kind kind = Kind::None;
        BuildPath path{};
        bool has_path() const { return kind == Kind::Path; }
    };
    // Largest extent a plan may give on any axis; a bigger box is refused. The biggest generated
    // house has 25, 25, 25.
    static constexpr double kMaxBuildExtent = 64;
    // Reads the bot's plan: with need, registers its materials as needs; else gives the build
    // path of the box centred in x and z on `origin` (the construction's site: the bot's position
    // when it began) or, without one, on the bot's position, its layer 0 one node lower. An empty
    // `house` is generated first (generate_house, when set).
    std::function<BuildPathResult(Bot&, bool need, const std::optional<engine::Vec3>& origin)> buildpath;
    // The pieces of text between the separators, empty ones dropped (views into text).
    static std::vector<std::string_view> plan_pieces(std::string_view text, char sep);

    // The copy tool's box size, shared by every player; unset until the size form gave one.
    std::optional<engine::Vec3> buildingtool;
    // Largest size the size form takes on any axis (the copy scans size + 1 cells per axis).
    static constexpr int kMaxCopySize = 50;
    // Players the size form was shown to, until they submit it.
    std::map<std::string, bool> buildtool_users;
    // Shows the size form (no text) or the plan form holding the text, 0.1 s later.
    void form(const std::string& player, const std::optional<std::string>& text = std::nullopt);
    // The size form's submission; true when it took the size.
    bool buildxy_fields(engine::Actor& player, const engine::FormFields& fields);
    // The plan text of the box of size `buildingtool` from corner, scanned along the signs that
    // facing (0 +z, 1 +x, 2 -z, 3 -x) gives; nothing (and `why` set) when it cannot be copied.
    std::optional<std::string> copy_plan(engine::Vec3 corner, int facing, std::string* why = nullptr);
    // The copy tool placed on a node, and the generate tool used on one.
    void copy_tool(engine::Actor& player, engine::Vec3 under);
    void generate_tool(engine::Actor& player, engine::Vec3 under);
    // --- end of building plans and building tools
    // --- house generator (house.cpp)
    // Where a house goes: a bot that needs a plan (it gets the plan in `house` and the extents in
    // build_x, build_y, build_z), or the lowest corner of a house set into the world at once, with
    // the player asking (no cell protected against that name may be overwritten).
    struct HouseSite {
        HouseSite(Bot& b) : bot(&b) {}
        HouseSite(engine::Vec3 p, std::string who = "") : pos(p), player(std::move(who)) {}
        Bot* bot = nullptr;
        engine::Vec3 pos{};
        std::string player{};
    };
    // True when the bot has its plan, or the house stands. A bot left without a plan (none could
    // be written) is removed at once; one for which no material was found is kept.
    std::function<bool(const HouseSite&)> generate_house;
    // The values drawn once per house: width rx and depth rz (odd, 11 to 25), storey height ry
    // (4 or 5), storeys above the ground storey, the stair side (-1 or 1).
    struct HouseShape {
        int rx = 11, ry = 4, rz = 11, extra = 0, side = 1;
    };
    HouseShape house_shape();
    struct HouseMaterials {
        std::string wall{}, floor{}, window{}, door{};
    };
    // The materials found near the site (within `distance` of it); nothing when `basics` is empty.
    std::optional<HouseMaterials> house_materials(const std::optional<engine::Vec3>& site, double distance);
    // The door for a floor and a wall material: the door of either (1 in 2 when both have one),
    // else any framework door, else "air".
    std::string house_door(const std::string& floor, const std::string& wall);
    // The node of every cell, one list per storey in scan order: the ground storey's layers 0 to
    // ry, each further storey's layers 1 to ry; within a layer x rows, z fastest. Furnishing
    // cells draw their furnishing as they come.
    std::vector<std::vector<std::string>> house_layout(const HouseShape& shape, const HouseMaterials& m);
    // --- end of house generator
    // --- mining work (mining.cpp). `mine` (above) is the state machine the tick runs while the
    // bot's `mine` record (a table: status, target, ignore, delay) is set.
    // What add_mine wants of each node: absent (the node itself), one item for every node, or the
    // item at the node's place in the list.
    using MineWant = std::variant<std::monostate, std::string, std::vector<std::string>>;
    // Starts (or extends) mining for count of the wanted items from the listed nodes.
    std::function<Bot&(Bot&, const std::vector<std::string>& nodes, int count, const MineWant& want)> add_mine;
    // Ends mining at once.
    std::function<Bot&(Bot&)> exit_mine;
    // The give-up timer, run once per search. A missing watch starts afresh, so it gives the bot.
    Bot* mineproblem(Bot& bot);
    // --- end of mining work
    // --- building work and tasks (building.cpp, tasks.cpp)
    // Every cell of the box (extent+1) x (height+1) x (extent+1) centred on pos in x and z is
    // present and unprotected, and with name "air" also buildable_to (or air); nothing without an
    // extent.
    std::optional<bool> checkarea(engine::Vec3 pos, const std::string& name, std::optional<double> extent,
                                  double height) const;
    // A free site at distance first..last on the axes through pos (+x, -x, +z, -z in turn).
    std::optional<engine::Vec3> lookforfreespace(engine::Vec3 pos, double first, double last, double extent,
                                                 double height);
    // The construction's recovery after a failed try to reach the current entry.
    Bot& buildproblem(Bot& bot);
    // The build path a bot's construction works through; null without one.
    static const BuildPath* build_path_of(const Bot& bot);
    // --- end of building work and tasks

private:
    // The spawner's kind choice: the record and the extra height.
    std::optional<std::pair<RegisteredBot, double>> spawner_kind(const std::string& stored);
    void spawner_spawn(engine::Vec3 pos, const RegisteredBot& kind, double extra_y);
};

}  // namespace orvik
