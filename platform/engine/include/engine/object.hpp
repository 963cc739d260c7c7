#pragma once
// Object handles and the properties every object (player or entity) carries.
//
// An ObjectRef is a small value: the object's id and the Objects that owns it. It stays safe after
// the object is removed or the player has left: valid() turns false, every setter does nothing
// (and answers false) and every reader answers nothing (an empty std::optional, "", an empty list,
// a null pointer or 0). Handles compare by id. A handle must not outlive its Game.
//
// Positions are an object's base position (a player's feet). Angles are radians, stored as set
// (6.78 stays 6.78); an object with yaw Y faces (-sin Y, 0, cos Y). Health is a whole number.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/item.hpp"
#include "engine/registry.hpp"
#include "engine/types.hpp"
#include "engine/value.hpp"
#include "engine/vec.hpp"

namespace engine {

class Objects;
class Entity;
class Player;
class Inventory;
struct ServerObject;

// A colour with alpha. Texts: "#RGB", "#RGBA", "#RRGGBB" or "#RRGGBBAA" (any case).
struct Color {
    uint8_t r = 255, g = 255, b = 255, a = 255;
    constexpr bool operator==(const Color&) const = default;
    static std::optional<Color> parse(std::string_view text);
    // "#rrggbb", or "#rrggbbaa" when not opaque.
    std::string to_string() const;
};

struct ObjectProperties {
    int hp_max = 10;
    int breath_max = 0;
    // Physical objects are moved by the engine against walkable nodes' collision boxes.
    bool physical = false;
    // Stored only: the engine collides objects with nodes, not with each other.
    bool collide_with_objects = true;
    double weight = 5;
    Box collisionbox{-0.5, -0.5, -0.5, 0.5, 0.5, 0.5};
    // Nothing: the collision box.
    std::optional<Box> selectionbox;
    bool pointable = true;
    std::string visual = "cube";  // "cube", "sprite", "upright_sprite", "mesh", "wielditem", "item"
    std::string mesh;
    Vec3 visual_size{1, 1, 1};
    std::vector<std::string> textures;
    std::vector<std::string> colors;
    bool use_texture_alpha = false;
    std::pair<int, int> spritediv{1, 1};
    std::pair<int, int> initial_sprite_basepos{0, 0};
    bool is_visible = true;
    bool makes_footstep_sound = false;
    // Visual spin in radians per second; the stored yaw does not change.
    double automatic_rotate = 0;
    // Highest ledge a physical object walks up without jumping.
    double stepheight = 0;
    // When set, a moving object's yaw turns to face its horizontal velocity (plus the offset,
    // in degrees as scripts give it).
    bool automatic_face_movement_dir = false;
    double automatic_face_movement_dir_offset = 0;
    double automatic_face_movement_max_rotation_per_sec = -1;  // -1: no limit
    bool backface_culling = true;
    int glow = 0;
    std::string nametag;
    Color nametag_color;
    std::optional<Color> nametag_bgcolor;
    std::string infotext;
    // False: the object is dropped, not stored, when its area is unloaded.
    bool static_save = true;
    std::string damage_texture_modifier = "^[brighten";
    bool shaded = true;
    bool show_on_minimap = false;
    std::string wield_item;
    double eye_height = 1.625;
    double zoom_fov = 0;

    Box selection_box() const { return selectionbox ? *selectionbox : collisionbox; }
    bool operator==(const ObjectProperties&) const = default;
};

struct Animation {
    double frame_start = 1, frame_end = 1;
    double speed = 15;  // frames per second
    double blend = 0;
    bool loop = true;
    bool operator==(const Animation&) const = default;
};

struct NametagAttributes {
    std::string text;
    Color color;
    std::optional<Color> bgcolor;
    bool operator==(const NametagAttributes&) const = default;
};

class ObjectRef;

// What an object is attached to. The offset is in tenths of a node (10 = one node) in the
// parent's frame, turned by the parent's yaw; rotation in degrees, as scripts give them.
struct Attachment;

// What is read of an object most often, taken with one look-up: a copy that does not follow
// later changes. For code that reads several of these of many objects in a row.
struct ObjectState {
    Entity* entity = nullptr;  // null for players
    Player* player = nullptr;  // null for entities
    Vec3 pos;
    Vec3 rotation;  // pitch, yaw, roll
    int hp = 0;
};

class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(Objects* objects, uint32_t id) : objects_(objects), id_(id) {}

    uint32_t id() const { return id_; }
    // The object still exists: not removed, not unloaded, the player still connected.
    bool valid() const;
    explicit operator bool() const { return valid(); }
    bool operator==(const ObjectRef& o) const { return id_ == o.id_; }
    bool operator<(const ObjectRef& o) const { return id_ < o.id_; }

    // --- identity
    bool is_player() const;
    std::string get_player_name() const;  // "" for entities
    std::string get_entity_name() const;  // the kind name; "" for players
    Entity* entity() const;
    template <class T>
    T* entity_as() const {
        return dynamic_cast<T*>(entity());
    }
    Player* player() const;
    // Nothing when the object is gone.
    std::optional<ObjectState> state() const;
    // A script field of the entity (Entity::field); nothing for players and removed objects.
    Value field(std::string_view name) const;
    bool set_field(std::string_view name, Value value) const;

    // --- position and movement. set_pos moves at once; move_to moves smoothly for viewers (the
    // same position headless). Both are ignored while the object is attached.
    std::optional<Vec3> get_pos() const;
    bool set_pos(Vec3 pos) const;
    bool move_to(Vec3 pos, bool continuous = false) const;
    std::optional<Vec3> get_velocity() const;
    bool set_velocity(Vec3 v) const;
    bool add_velocity(Vec3 v) const;
    std::optional<Vec3> get_acceleration() const;
    bool set_acceleration(Vec3 a) const;
    std::optional<double> get_yaw() const;
    bool set_yaw(double yaw) const;
    // (pitch, yaw, roll), radians.
    std::optional<Vec3> get_rotation() const;
    bool set_rotation(Vec3 rotation) const;

    // --- health. Players: clamped to 0..hp_max; 0 kills, and a dead player's health stays 0
    // until it respawns (players.hpp). Entities: clamped
    // to 0..65535 and never removed by set_hp itself, only when a punch leaves them at 0 or less.
    std::optional<int> get_hp() const;
    bool set_hp(int hp) const;
    // The target's punch: damage by the standard formula (see Objects), the target's punch
    // callback first. `dir` nothing: from the puncher towards the target. An invalid puncher is
    // allowed (a punch from nowhere); a self-punch is allowed. Returns the damage computed.
    int punch(ObjectRef puncher, double time_from_last_punch, const ToolCapabilities& caps,
              std::optional<Vec3> dir = std::nullopt) const;
    // The target entity's right-click callback (players: nothing).
    bool right_click(ObjectRef clicker) const;
    // Entities: gone at once for every handle, freed when the callbacks on the stack return.
    // Players cannot be removed (logged).
    bool remove() const;

    // --- look
    std::optional<ObjectProperties> get_properties() const;
    bool set_properties(const ObjectProperties& props) const;
    bool set_animation(Animation animation) const;
    bool set_animation(double frame_start, double frame_end, double speed = 15, double blend = 0,
                       bool loop = true) const {
        return set_animation(Animation{frame_start, frame_end, speed, blend, loop});
    }
    std::optional<Animation> get_animation() const;
    // The colour text as Color::parse reads it; "" keeps the colour. A bad colour text is refused
    // (logged) and nothing changes.
    bool set_nametag_attributes(const std::string& text, const std::string& color = "") const;
    bool set_nametag_attributes(const NametagAttributes& attrs) const;
    std::optional<NametagAttributes> get_nametag_attributes() const;
    bool set_texture_mod(const std::string& mod) const;
    std::string get_texture_mod() const;

    // --- armour: ratings per damage group (a missing group rates 0); "immortal" > 0 takes no damage.
    Groups get_armor_groups() const;
    bool set_armor_groups(const Groups& groups) const;

    // --- attachment. A new attach replaces the old one; attaching to itself, to a removed
    // object or so that a loop forms is refused (logged). When a parent goes, its children are
    // detached where they are.
    bool set_attach(ObjectRef parent, const std::string& bone = "", Vec3 position = {}, Vec3 rotation = {},
                    bool forced_visible = false) const;
    bool set_detach() const;
    std::optional<Attachment> get_attach() const;
    std::vector<ObjectRef> get_children() const;

    // --- players' inventory and hand (entities: nothing, false)
    Inventory* get_inventory() const;
    ItemStack get_wielded_item() const;
    bool set_wielded_item(const ItemStack& item) const;
    std::string get_wield_list() const;  // "main" for players, "" otherwise
    int get_wield_index() const;         // 1-based; 0 for entities

    // The engine's record of the object (internal: game code uses the methods above).
    ServerObject* record() const;

private:
    Objects* objects_ = nullptr;
    uint32_t id_ = 0;
};

struct Attachment {
    ObjectRef parent;
    std::string bone;
    Vec3 position;
    Vec3 rotation;
    bool forced_visible = false;
};

}  // namespace engine

template <>
struct std::hash<engine::ObjectRef> {
    size_t operator()(const engine::ObjectRef& r) const noexcept { return std::hash<uint32_t>()(r.id()); }
};
