#pragma once
// The creature framework (a stand-in): creature kinds registered by entity name and named in
// `spawning_mobs`, each creature an entity carrying the framework's fields; spawning rules run as
// periodic node actions; spawn eggs, old-name aliases, projectiles ("arrows"), and the feeding,
// protection and capture operations the creature packages call from their right-click callbacks.
//
// What a creature does each step, in order: its `do_custom`; damage from water, lava and light
// once a second; fall damage on landing; eating nodes by the replace rules; then one behaviour:
// standing on its owner's order, attacking (close combat or shooting), running away, following
// (its owner on order "follow", or a player holding a follow item), or wandering. It never walks
// over a drop of `fear_height` or more: a wanderer turns back there, the others stop.
// A dying creature gives its drops (each one in `chance`, a count drawn in min..max), then its
// `on_die` runs.
//
// The framework is a platform package in the catalogue under "mobs"; tests may add package_def()
// again, which replaces the entry.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/actor.hpp"
#include "engine/entity.hpp"
#include "engine/game.hpp"
#include "engine/packages.hpp"
#include "engine/value.hpp"

namespace mobs {

inline constexpr const char* kPackage = "mobs";
// The framework's own tools: the protector and the two capture tools.
inline constexpr const char* kProtector = "mobs:protector";
inline constexpr const char* kNet = "mobs:net";
inline constexpr const char* kLasso = "mobs:lasso";
// Seconds between two spawning checks of a rule.
inline constexpr double kSpawnInterval = 30;
// Health a follow item heals.
inline constexpr int kFeedHeal = 4;

// One drop: a missing count reads as 1 where it is used; chance is one in N.
struct MobDrop {
    std::string name{};
    std::optional<int> min{}, max{};
    int chance = 1;
};
using Drops = std::vector<MobDrop>;

struct MobSounds {
    std::string random{}, attack{}, war_cry{}, shoot_attack{};
    double distance = 10;
};

// Frame ranges; a range not given falls back to the stand (walk, punch, shoot) or walk (run) range.
struct MobAnimation {
    double speed_normal = 15;
    std::optional<double> speed_run{};
    std::optional<int> stand_start{}, stand_end{}, walk_start{}, walk_end{}, run_start{}, run_end{},
        punch_start{}, punch_end{}, shoot_start{}, shoot_end{};
};

// A `replace_what` entry: a node name (or "group:x"), with its own replacement and vertical offset
// when given as a triple.
struct ReplaceEntry {
    std::string what{};
    std::optional<std::string> with{};
    double y_offset = 0;
};

class Creature;

// Called every step with the step's seconds; also callable with the creature alone (seconds 0),
// and settable from a callable that takes the creature alone.
class DoCustom {
public:
    using Fn = std::function<void(Creature&, double)>;
    DoCustom() = default;
    template <class F>
        requires std::is_invocable_v<F&, Creature&, double> && (!std::is_same_v<std::decay_t<F>, DoCustom>)
    DoCustom(F f) : fn_(std::move(f)) {}  // NOLINT: callables convert as std::function does
    template <class F>
        requires(!std::is_invocable_v<F&, Creature&, double>) && std::is_invocable_v<F&, Creature&>
    DoCustom(F f) : fn_([g = std::move(f)](Creature& c, double) mutable { g(c); }) {}  // NOLINT
    explicit operator bool() const { return bool(fn_); }
    void operator()(Creature& c, double dtime = 0) const {
        if (fn_) fn_(c, dtime);
    }

private:
    Fn fn_;
};

// A kind; every member has an initializer, so designated initializers may leave any out.
struct MobDef {
    // Kind and body.
    std::string type = "animal";
    std::string team{};
    bool passive = false;
    int hp_min = 5;
    int hp_max = 10;
    int armor = 100;
    engine::Box collisionbox{-0.4, -1, -0.4, 0.4, 0.8, 0.4};
    double stepheight = 0.6;
    // Looks.
    std::string visual = "mesh";
    std::string mesh{};
    engine::Vec3 visual_size{1, 1, 1};
    std::string drawtype{};
    std::vector<std::vector<std::string>> textures{};
    std::vector<std::vector<std::string>> child_texture{};
    std::string blood_texture = "mobs_blood.png";
    bool makes_footstep_sound = false;
    // Fighting (close combat first).
    std::optional<std::string> attack_type{};
    double reach = 3;
    std::optional<double> damage{};
    // Movement and senses.
    double view_range = 5;
    std::optional<double> walk_velocity{}, run_velocity{};
    double rotate = 0;  // model rotation, radians
    bool jump = true;
    double jump_height = 4;
    double fear_height = 0;
    bool fall_damage = true;
    double fall_speed = -10;
    bool floats = true;
    bool runaway = false;
    std::vector<std::string> runaway_from{};
    std::vector<std::string> follow{};
    MobSounds sounds{};
    DoCustom do_custom{};
    Drops drops{};
    // Damage from the world, per second.
    double water_damage = 0, lava_damage = 0, light_damage = 0;
    // Fighting, the rest.
    bool group_attack = false;
    bool owner_loyal = false;
    bool attack_animals = false;
    bool attacks_monsters = false;
    bool docile_by_day = false;
    bool pathfinding = false;
    std::string arrow{};
    double shoot_interval = 1;
    double shoot_offset = 0;
    int dogshoot_switch = 0;
    int dogshoot_count_max = 5;
    int dogshoot_count2_max = 5;
    // Ownership.
    std::string owner{};
    std::string order{};
    // Eating the world: one try in `replace_rate` each second.
    int replace_rate = 0;
    std::vector<ReplaceEntry> replace_what{};
    std::string replace_with = "air";
    MobAnimation animation{};
    // Callbacks.
    std::function<void(Creature&, engine::Actor& clicker)> on_rightclick{};
    // True: done; not run again at later activations.
    std::function<bool(Creature&)> on_spawn{};
    std::function<void(Creature&, engine::Vec3 pos)> on_die{};
};

// A spawning rule.
struct SpawnDef {
    std::string name{};
    std::vector<std::string> nodes{};
    std::vector<std::string> neighbors{"air"};
    int min_light = 0, max_light = 15;
    int chance = 1000;
    int active_object_count = 1;
    int min_height = -31000, max_height = 31000;
    // Nothing: any time of day; true: by day only; false: by night only.
    std::optional<bool> day_toggle{};
};

class Arrow;

// A projectile kind.
struct ArrowDef {
    std::string visual = "sprite";
    engine::Vec3 visual_size{1, 1, 1};
    std::vector<std::string> textures{};
    double velocity = 6;
    bool tail = false;
    std::string tail_texture{};
    double tail_size = 5;
    int glow = 0;
    double expire = 0.25;
    std::function<void(Arrow&, engine::ObjectRef player)> hit_player{};
    std::function<void(Arrow&, engine::ObjectRef object)> hit_mob{};
    std::function<void(Arrow&, engine::Vec3 pos, const engine::Node& node)> hit_node{};
};

class Mobs : public engine::PackageTable {
public:
    explicit Mobs(engine::Game& g);
    engine::Game& game;

    // Entity names of the kinds registered for spawning.
    std::map<std::string, bool> spawning_mobs;
    // Definitions by entity name, as registered.
    std::map<std::string, std::shared_ptr<const MobDef>> registered_mobs;
    std::vector<SpawnDef> spawn_rules;
    std::map<std::string, std::shared_ptr<const ArrowDef>> arrows;
    // The translator the creature packages read; the identity headless.
    std::function<std::string(const std::string&)> translator = [](const std::string& s) { return s; };
    // Trade lists of the NPC package, read at every trade.
    std::vector<std::string> igor_drops, npc_drops;

    // Registers the entity kind "pkg:name" and names it among the spawning kinds; false (logged)
    // when the engine refuses the name.
    bool register_mob(const std::string& name, MobDef def);
    // A periodic action over the rule's nodes; false (logged) for an unknown creature or no nodes.
    bool register_spawn(SpawnDef rule);
    // What a spawning check does at a node the rule names, the chance aside: height, room above,
    // light, day or night, and the limit of creatures of the kind near. The creature added, or an
    // invalid handle.
    engine::ObjectRef try_spawn(const SpawnDef& rule, engine::Vec3 pos);
    // The item named after the creature: placed on a node it adds the creature above it (one egg
    // used unless creative). Flag 1: the image is a block texture, drawn with the egg overlay.
    // no_creative: the egg is left out of the creative inventory.
    bool register_egg(const std::string& mob, const std::string& description, const std::string& image,
                      int addegg, bool no_creative = false);
    // Creatures stored under the old name come back as the new kind; the old egg name is an alias.
    void alias_mob(const std::string& old_name, const std::string& new_name);
    bool register_arrow(const std::string& name, ArrowDef def);
    // The clicker holds a follow item: it is eaten (one taken unless creative), the creature heals;
    // every `feed_count` feedings a young one grows up (breed) and an untamed one is tamed by the
    // clicker (tame). True when the click was a feeding.
    bool feed_tame(Creature& c, engine::Actor& clicker, int feed_count, bool breed, bool tame);
    // The owner holds the protector: the tamed creature is protected (one protector used). True
    // when the clicker held the protector.
    bool protect(Creature& c, engine::Actor& clicker);
    // The clicker holds a net or a lasso, or the bare hand while sneaking: with that tool's chance
    // in percent the creature goes into the clicker's inventory as its egg. A tamed creature only
    // for its owner (or anyone when force_take). True when the click was a capture attempt.
    bool capture_mob(Creature& c, engine::Actor& clicker, int chance_hand, int chance_net, int chance_lasso,
                     bool force_take, const std::optional<std::string>& replacewith);
    bool is_creative(const std::string& name) const;
    // An explosion: unprotected diggable nodes within the radius go, objects near are hurt.
    void boom(engine::Vec3 pos, double radius);

private:
    std::vector<std::string> old_names_;
};

class Creature : public engine::Entity {
public:
    Creature(Mobs& mobs, std::shared_ptr<const MobDef> def);

    const MobDef& def() const { return *def_; }
    Mobs& mobs() const { return mobs_; }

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
    DoCustom do_custom;
    // Shared by every creature of the kind, as the framework keeps it: a package changing one
    // creature's drops gives it its own list first.
    std::shared_ptr<Drops> drops;
    // Kept with the creature.
    std::vector<std::string> base_texture;
    bool child = false;
    bool tamed = false;
    bool gotten = false;
    bool protected_ = false;
    std::string owner;
    engine::Vec3 base_size;
    engine::Box base_colbox;
    std::vector<std::vector<std::string>> child_texture;
    int food = 0;
    // Fields other packages set by name that the creature does not type.
    engine::TablePtr vars = engine::Table::make();

    int health() const { return object.get_hp().value_or(0); }
    void set_health(int hp) { object.set_hp(hp); }
    // Shows these textures (and keeps them as `base_texture`).
    void set_texture(std::vector<std::string> textures);
    // Makes it young: the first young texture set, half size and half collision box.
    void make_child();
    void grow_up();

    void on_activate(const std::string& staticdata, double dtime_s) override;
    void on_step(double dtime, const engine::MoveResult& moveresult) override;
    bool on_punch(engine::ObjectRef puncher, double time_from_last_punch, const engine::ToolCapabilities& caps,
                  std::optional<engine::Vec3> dir, int damage) override;
    void on_death(engine::ObjectRef killer) override;
    void on_rightclick(engine::ObjectRef clicker) override;
    std::string get_staticdata() override;
    engine::Value field(std::string_view name) const override;
    bool set_field(std::string_view name, engine::Value value) override;

private:
    void world_damage(engine::Vec3 pos);
    void replace_nodes(engine::Vec3 pos);
    void do_attack(double dtime, engine::Vec3 pos);
    void find_target(engine::Vec3 pos);
    bool do_follow(engine::Vec3 pos);
    bool do_runaway(engine::Vec3 pos);
    void wander(double dtime);
    void walk_towards(engine::Vec3 pos, engine::Vec3 target, double speed);
    // A step from pos along dir would lead over a drop of fear_height or more.
    bool at_cliff(engine::Vec3 pos, engine::Vec3 dir) const;
    void set_anim(const std::string& name);
    void shoot(engine::Vec3 pos, engine::Vec3 target);

    Mobs& mobs_;
    std::shared_ptr<const MobDef> def_;
    double punch_timer_ = 0;
    double env_timer_ = 0;
    double replace_timer_ = 0;
    double wander_timer_ = 0;
    double shoot_timer_ = 0;
    double runaway_timer_ = 0;
    double dogshoot_count_ = 0;
    bool shooting_ = true;
    bool spawned_ = false;  // on_spawn answered true
    std::optional<double> fall_from_;
    engine::ObjectRef runaway_from_;
    std::string anim_;
};

// A projectile in flight: it needs `switch` 1 to fly, keeps `velocity`, and remembers the
// thrower's name (`playername`) and the object that shot it (`owner_id`).
class Arrow : public engine::Entity {
public:
    Arrow(Mobs& mobs, std::shared_ptr<const ArrowDef> def);
    const ArrowDef& def() const { return *def_; }

    double velocity = 6;
    int switch_ = 0;
    std::string playername;
    engine::ObjectRef owner_id;
    double timer = 0;
    // Seconds it flies before it goes by itself.
    static constexpr double kLifetime = 10;

    void on_step(double dtime, const engine::MoveResult& moveresult) override;
    engine::Value field(std::string_view name) const override;
    bool set_field(std::string_view name, engine::Value value) override;

private:
    Mobs& mobs_;
    std::shared_ptr<const ArrowDef> def_;
    std::optional<engine::Vec3> last_pos_;
};

// The catalogue entry of the framework (no dependencies; its load makes the table "mobs").
engine::PackageDef package_def();

}  // namespace mobs
