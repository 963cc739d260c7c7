#pragma once
// Players: joining and leaving, their inventory, hand, controls, look, privileges, health and
// breath, and their saved state.
//
// Names are 1 to 20 letters, digits, "_" and "-"; join refuses others (logged).
// Join: the player object is made (at the saved position, else the spawn point), the saved state
// restored, then the new-player callbacks (first join in this world only), then the join
// callbacks, each list in registration order. Leave: the leave callbacks (registration order),
// then the state is saved and the object removed; handles to it turn invalid.
// Inventory lists: "main" 32 (the hot bar is slots 1-8), "craft" 9 (width 3), "craftpreview" 1,
// "craftresult" 1. The wield index runs 1..8.
// Saved state that cannot be read whole is kept in "players_damaged" (Storage::keep_aside) before
// the next save writes less: a record without a usable position whole, the player starting
// afresh; one whose inventory is damaged too, the player keeping what of it can be read. A saved
// number beyond int's range reads as absent.
// Health: hp_max 20, breath_max 10. Each second a player takes the highest damage_per_second of
// the nodes at its feet and head. Every 0.5 s with the head in a node with drowning > 0, breath
// drops by 1, and at breath 0 health drops by that drowning value; out of it, breath rises by 1
// per 0.5 s. Node damage and drowning need the setting "enable_damage" (default true) and spare
// players with "immortal" armour.
// Death: at 0 health a player dies (the die callbacks run, in registration order) and stays dead
// until it respawns: its health reads 0, setting it is ignored, it takes no punches (no punch
// callbacks either), node damage and drowning pass it by, its controls read as nothing pressed,
// and it cannot dig, place or use items (interact.hpp). It still stands in the world where it
// died. respawn() brings it back with full health and breath: the respawn callbacks, and unless
// one answers true, a move to the spawn point. A client asks for the respawn (the console's
// "respawn"); with a respawn delay set (headless runs) the engine respawns a player dead for that
// long. A player saved dead joins dead; its die callbacks do not run again.
// Spawn point: the setting "static_spawnpoint" ("x, y, z" or "(x,y,z)"). Else, with a map
// generator, dry ground near the origin: columns are tried from the origin outwards in square
// rings kSpawnStep apart, up to kSpawnSearchRadius; a column the generator puts above water is
// loaded and the feet go on its first walkable node, from the top down, with two free nodes
// above (not walkable, no drowning, no damage) at or above the water level. The column found is
// remembered and checked first next time. Else (no generator, or nothing found) the top of the
// ground at the origin (the highest walkable node with two free nodes above), else the origin.
// Players fall with gravity "movement_gravity" (default 9.81) times the physics override and
// collide with walkable nodes like physical entities.
// Saved with the world (storage namespace "players", a record per name): position, look, health,
// breath, wield index, inventory, metadata; on leave and at save_all. Privileges are kept per name
// (namespace "auth"), also for players who are not connected.
// Privileges: a new player gets the setting "default_privs" (default "interact, shout"); the
// single player (setting "name", default "singleplayer") gets, at each join, every registered
// privilege with give_to_singleplayer or give_to_admin.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/actor.hpp"
#include "engine/inventory.hpp"
#include "engine/item.hpp"
#include "engine/object.hpp"
#include "engine/types.hpp"

namespace engine {

class Players;

struct PhysicsOverride {
    double speed = 1, jump = 1, gravity = 1;
    bool sneak = true, sneak_glitch = false, new_move = true;
    bool operator==(const PhysicsOverride&) const = default;
};

// Why a player's health changed: "set_hp", "punch", "node_damage", "drown", "fall", "respawn".
struct HpChangeReason {
    std::string type = "set_hp";
    ObjectRef object;  // the puncher, for "punch"
    std::string node;  // for "node_damage" and "drown"
};

struct PrivilegeDef {
    std::string description;
    bool give_to_singleplayer = true;
    bool give_to_admin = true;
};

struct PrivCheck {
    bool ok = true;
    std::vector<std::string> missing;  // in the order asked
    explicit operator bool() const { return ok; }
};

class Player : public Actor {
public:
    static constexpr int kMainSize = 32;
    static constexpr int kHotbarSize = 8;

    Player(Players& players, std::string name);
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    const std::string& name() const { return name_; }

    // --- Actor
    bool is_player() const override { return true; }
    std::string get_player_name() const override { return name_; }
    Vec3 get_pos() const override;
    Vec3 get_velocity() const override;
    Vec3 get_look_dir() const override;
    double get_look_horizontal() const override;
    double get_look_vertical() const override { return look_vertical_; }
    void set_look_horizontal(double radians) override;
    // Clamped to -pi/2..pi/2.
    void set_look_vertical(double radians) override;
    // Nothing pressed while dead.
    PlayerControls get_player_control() const override { return dead_ ? PlayerControls{} : controls_; }
    Inventory* get_inventory() override { return &inventory_; }
    ItemStack get_wielded_item() const override;
    bool set_wielded_item(const ItemStack& item) override;
    int get_wield_index() const override { return wield_index_; }
    ObjectRef object() const override { return object_; }
    int get_hp() const override;
    void set_hp(int hp) override;
    int get_breath() const override { return breath_; }
    // Clamped to 0..breath_max.
    void set_breath(int breath) override;
    std::string get_inventory_formspec() const override { return inventory_formspec_; }
    void set_inventory_formspec(const std::string& formspec) override { inventory_formspec_ = formspec; }

    // --- player state
    Inventory& inventory() { return inventory_; }
    const Inventory& inventory() const { return inventory_; }
    // 1..8; others refused.
    bool set_wield_index(int index);
    // What the console and tests press.
    void set_controls(const PlayerControls& controls) { controls_ = controls; }
    PhysicsOverride get_physics_override() const { return physics_; }
    void set_physics_override(const PhysicsOverride& p) { physics_ = p; }
    // First and third person, in tenths of a node.
    std::pair<Vec3, Vec3> get_eye_offset() const { return {eye_first_, eye_third_}; }
    void set_eye_offset(Vec3 first, Vec3 third = {});
    // Per-player key-value texts, saved with the player.
    ItemMeta& meta() { return meta_; }
    const ItemMeta& meta() const { return meta_; }
    void set_pos(Vec3 pos) const { object_.set_pos(pos); }
    // Dead since its health reached 0, until it respawns.
    bool is_dead() const { return dead_; }

private:
    friend class Players;
    std::string name_;
    ObjectRef object_;
    Inventory inventory_;
    int wield_index_ = 1;
    PlayerControls controls_;
    double look_vertical_ = 0;
    int breath_ = 10;
    PhysicsOverride physics_;
    Vec3 eye_first_, eye_third_;
    ItemMeta meta_;
    std::string inventory_formspec_;
    double damage_timer_ = 0;
    double breath_timer_ = 0;
    bool dead_ = false;
    double dead_time_ = 0;  // seconds dead
};

class Players {
public:
    using PlayerFn = std::function<void(Player& player)>;
    using DieFn = std::function<void(Player& player, const HpChangeReason& reason)>;
    // True: the callback placed the player itself (no move to the spawn point).
    using RespawnFn = std::function<bool(Player& player)>;
    // True: the callback dealt with the damage (the engine takes no health).
    using PunchPlayerFn =
        std::function<bool(Player& player, ObjectRef hitter, double time_from_last_punch,
                           const ToolCapabilities& caps, std::optional<Vec3> dir, int damage)>;

    explicit Players(Game& game);
    ~Players();
    Players(const Players&) = delete;
    Players& operator=(const Players&) = delete;

    static bool valid_name(std::string_view name);

    // Invalid handle (logged) for a name that is not valid; the existing object when already connected.
    ObjectRef join(const std::string& name);
    // False when that player is not connected.
    bool leave(const std::string& name);
    // Null when not connected. Do not keep the pointer past the player's leave.
    Player* get(const std::string& name) const;
    ObjectRef get_player_by_name(const std::string& name) const;
    bool is_connected(const std::string& name) const { return get(name) != nullptr; }
    // In join order.
    std::vector<ObjectRef> connected() const;
    std::vector<Player*> players() const;
    size_t count() const { return order_.size(); }

    void register_on_newplayer(PlayerFn fn) { on_newplayer_.push_back(std::move(fn)); }
    void register_on_joinplayer(PlayerFn fn) { on_joinplayer_.push_back(std::move(fn)); }
    void register_on_leaveplayer(PlayerFn fn) { on_leaveplayer_.push_back(std::move(fn)); }
    void register_on_dieplayer(DieFn fn) { on_dieplayer_.push_back(std::move(fn)); }
    void register_on_respawnplayer(RespawnFn fn) { on_respawnplayer_.push_back(std::move(fn)); }
    void register_on_punchplayer(PunchPlayerFn fn) { on_punchplayer_.push_back(std::move(fn)); }

    // --- privileges. Registering a name again is refused (logged): the first one stays.
    bool register_privilege(const std::string& name, PrivilegeDef def);
    const std::map<std::string, PrivilegeDef>& registered_privileges() const { return privileges_; }
    std::set<std::string> get_player_privs(const std::string& name) const;
    bool set_player_privs(const std::string& name, const std::set<std::string>& privs);
    bool grant(const std::string& name, const std::string& priv);
    bool revoke(const std::string& name, const std::string& priv);
    PrivCheck check_player_privs(const std::string& name, const std::vector<std::string>& privs) const;
    bool has_priv(const std::string& name, const std::string& priv) const;
    // Setting "name", default "singleplayer".
    std::string singleplayer_name() const;

    static constexpr int kSpawnStep = 16;
    static constexpr int kSpawnSearchRadius = 2048;
    // Columns loaded and checked in the map per search, at most (the generator's guess is cheap,
    // loading is not).
    static constexpr int kSpawnMaxChecks = 16;
    Vec3 spawn_point();
    // Brings a dead player back (see Death above); false when it is not dead.
    bool respawn(Player& player);
    // Seconds after which a dead player respawns by itself; nothing (the default): it waits for
    // respawn(). A value that is not a number above or at 0 is refused (false).
    bool set_respawn_delay(std::optional<double> seconds);
    std::optional<double> respawn_delay() const { return respawn_delay_; }
    // Saves every connected player.
    void save_all();
    // Node damage and breath, and the respawn delay; Objects::step calls it after the entity steps.
    void step(double dtime);

    // --- engine internal (Objects)
    // A punch on a player: the punch callbacks, then the damage.
    void punched(Player& player, ObjectRef hitter, double time_from_last_punch, const ToolCapabilities& caps,
                 std::optional<Vec3> dir, int damage);
    // Health reached 0: the player is dead.
    void die(Player& player, const HpChangeReason& reason);
    Game& game() const { return game_; }

private:
    void save(Player& p);
    void restore(Player& p, bool& found);
    void save_privs(const std::string& name);
    void load_privs(const std::string& name) const;
    void damage_step(Player& p, double dtime);
    std::optional<Vec3> ground_spawn();
    // The feet on the first standing place from top down to bottom in a loaded column.
    std::optional<Vec3> stand_in_column(int x, int z, int top, int bottom, bool dry_only);

    Game& game_;
    std::map<std::string, std::unique_ptr<Player>> players_;
    std::vector<Player*> order_;
    std::vector<PlayerFn> on_newplayer_, on_joinplayer_, on_leaveplayer_;
    std::vector<DieFn> on_dieplayer_;
    std::vector<RespawnFn> on_respawnplayer_;
    std::vector<PunchPlayerFn> on_punchplayer_;
    std::map<std::string, PrivilegeDef> privileges_;
    mutable std::map<std::string, std::set<std::string>> privs_;  // loaded entries
    std::optional<std::pair<int, int>> spawn_column_;
    std::optional<double> respawn_delay_;
};

}  // namespace engine
