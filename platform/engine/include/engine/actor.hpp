#pragma once
// The one interface behind every placer, clicker, puncher, digger and user a callback receives:
// real players (engine::Player) and stand-ins made by scripts (ScriptActor, e.g. the bots' player
// proxy). Callbacks must not assume a real player: a stand-in's object() may be invalid, its
// inventory null.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/item.hpp"
#include "engine/object.hpp"
#include "engine/vec.hpp"

namespace engine {

class Inventory;

struct PlayerControls {
    bool up = false, down = false, left = false, right = false;
    bool jump = false, aux1 = false, sneak = false;
    bool dig = false;    // left mouse button
    bool place = false;  // right mouse button
    bool zoom = false;
    bool operator==(const PlayerControls&) const = default;

    // Bits: up 1, down 2, left 4, right 8, jump 16, aux1 32, sneak 64, dig 128, place 256, zoom 512.
    uint32_t bits() const;
    static PlayerControls from_bits(uint32_t bits);
};

class Actor {
public:
    virtual ~Actor() = default;

    virtual bool is_player() const = 0;
    virtual std::string get_player_name() const = 0;
    virtual Vec3 get_pos() const = 0;
    virtual Vec3 get_velocity() const { return {}; }
    // Unit vector of the look: yaw as for objects, pitch positive looking down.
    virtual Vec3 get_look_dir() const = 0;
    virtual double get_look_horizontal() const = 0;
    virtual double get_look_vertical() const = 0;
    virtual void set_look_horizontal(double radians) {}
    virtual void set_look_vertical(double radians) {}
    // The older conventions: yaw = horizontal + pi/2; pitch = -vertical.
    double get_look_yaw() const;
    double get_look_pitch() const { return -get_look_vertical(); }

    virtual PlayerControls get_player_control() const = 0;
    uint32_t get_player_control_bits() const { return get_player_control().bits(); }

    virtual Inventory* get_inventory() = 0;
    virtual ItemStack get_wielded_item() const = 0;
    virtual bool set_wielded_item(const ItemStack& item) = 0;
    virtual int get_wield_index() const = 0;  // 1-based
    virtual std::string get_wield_list() const { return "main"; }

    // The object behind the actor; invalid for a stand-in without one.
    virtual ObjectRef object() const = 0;
    virtual int get_hp() const = 0;
    virtual void set_hp(int hp) = 0;
    virtual int get_breath() const { return 0; }
    virtual void set_breath(int breath) {}
    virtual std::string get_inventory_formspec() const { return ""; }
    virtual void set_inventory_formspec(const std::string& formspec) {}
};

// A stand-in made by scripts. Every answer is a replaceable function; an empty one gives the
// neutral answer noted beside it.
class ScriptActor : public Actor {
public:
    std::function<bool()> is_player_fn;                                 // true: it stands in for a player
    std::function<std::string()> get_player_name_fn;                    // ""
    std::function<Vec3()> get_pos_fn;                                   // origin
    std::function<Vec3()> get_velocity_fn;                              // zero
    std::function<Vec3()> get_look_dir_fn;                              // from the look angles
    std::function<double()> get_look_horizontal_fn;                     // 0
    std::function<double()> get_look_vertical_fn;                       // 0
    std::function<void(double)> set_look_horizontal_fn;                 // nothing
    std::function<void(double)> set_look_vertical_fn;                   // nothing
    std::function<PlayerControls()> get_player_control_fn;              // nothing pressed
    std::function<Inventory*()> get_inventory_fn;                       // null
    std::function<ItemStack()> get_wielded_item_fn;                     // the wield list's slot, else empty
    std::function<bool(const ItemStack&)> set_wielded_item_fn;          // into the wield slot, else false
    std::function<int()> get_wield_index_fn;                            // 1
    std::function<std::string()> get_wield_list_fn;                     // "main"
    std::function<ObjectRef()> object_fn;                               // invalid
    std::function<int()> get_hp_fn;                                     // 20
    std::function<void(int)> set_hp_fn;                                 // nothing
    std::function<int()> get_breath_fn;                                 // 10
    std::function<void(int)> set_breath_fn;                             // nothing
    std::function<std::string()> get_inventory_formspec_fn;             // ""
    std::function<void(const std::string&)> set_inventory_formspec_fn;  // nothing

    bool is_player() const override;
    std::string get_player_name() const override;
    Vec3 get_pos() const override;
    Vec3 get_velocity() const override;
    Vec3 get_look_dir() const override;
    double get_look_horizontal() const override;
    double get_look_vertical() const override;
    void set_look_horizontal(double radians) override;
    void set_look_vertical(double radians) override;
    PlayerControls get_player_control() const override;
    Inventory* get_inventory() override;
    ItemStack get_wielded_item() const override;
    bool set_wielded_item(const ItemStack& item) override;
    int get_wield_index() const override;
    std::string get_wield_list() const override;
    ObjectRef object() const override;
    int get_hp() const override;
    void set_hp(int hp) override;
    int get_breath() const override;
    void set_breath(int breath) override;
    std::string get_inventory_formspec() const override;
    void set_inventory_formspec(const std::string& formspec) override;
};

// The look direction for a horizontal angle (yaw) and a vertical one (pitch, positive down).
Vec3 look_dir(double horizontal, double vertical);

}  // namespace engine
