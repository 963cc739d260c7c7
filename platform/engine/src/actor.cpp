/*
 * Packs player controls into a bit mask and back, turns look angles into directions, and
 * implements an actor driven by optional callbacks. Each ScriptActor method calls its callback
 * when one is set; otherwise a read gives a default and a write does nothing or falls back on the
 * inventory. Some defaults build on other methods: the look direction comes from the two angles,
 * and the wielded item from the inventory, wield list and wield index.
 */
#include "engine/actor.hpp"

#include <cmath>
#include <numbers>

#include "engine/inventory.hpp"

namespace engine {

// from_bits reads the same layout, so a bit moved here must move there too. Up with jump gives 1 +
// 16 = 17.
uint32_t PlayerControls::bits() const {
    return uint32_t(up) | uint32_t(down) << 1 | uint32_t(left) << 2 | uint32_t(right) << 3 |
           uint32_t(jump) << 4 | uint32_t(aux1) << 5 | uint32_t(sneak) << 6 | uint32_t(dig) << 7 |
           uint32_t(place) << 8 | uint32_t(zoom) << 9;
}

// Any nonzero masked bit becomes true; bits above 512 are ignored.
PlayerControls PlayerControls::from_bits(uint32_t b) {
    PlayerControls c;
    c.up = b & 1;
    c.down = b & 2;
    c.left = b & 4;
    c.right = b & 8;
    c.jump = b & 16;
    c.aux1 = b & 32;
    c.sneak = b & 64;
    c.dig = b & 128;
    c.place = b & 256;
    c.zoom = b & 512;
    return c;
}

// The cosine shrinks the horizontal part so that the result has length 1. A positive vertical
// angle looks down: pi/2 gives y = -1.
Vec3 look_dir(double horizontal, double vertical) {
    double c = std::cos(vertical);
    return {-std::sin(horizontal) * c, -std::sin(vertical), std::cos(horizontal) * c};
}

double Actor::get_look_yaw() const {
    return get_look_horizontal() + std::numbers::pi / 2;
}

bool ScriptActor::is_player() const {
    return is_player_fn ? is_player_fn() : true;
}
std::string ScriptActor::get_player_name() const {
    return get_player_name_fn ? get_player_name_fn() : "";
}
Vec3 ScriptActor::get_pos() const {
    return get_pos_fn ? get_pos_fn() : Vec3{};
}
Vec3 ScriptActor::get_velocity() const {
    return get_velocity_fn ? get_velocity_fn() : Vec3{};
}
Vec3 ScriptActor::get_look_dir() const {
    return get_look_dir_fn ? get_look_dir_fn() : look_dir(get_look_horizontal(), get_look_vertical());
}
double ScriptActor::get_look_horizontal() const {
    return get_look_horizontal_fn ? get_look_horizontal_fn() : 0;
}
double ScriptActor::get_look_vertical() const {
    return get_look_vertical_fn ? get_look_vertical_fn() : 0;
}
void ScriptActor::set_look_horizontal(double r) {
    if (set_look_horizontal_fn) set_look_horizontal_fn(r);
}
void ScriptActor::set_look_vertical(double r) {
    if (set_look_vertical_fn) set_look_vertical_fn(r);
}
PlayerControls ScriptActor::get_player_control() const {
    return get_player_control_fn ? get_player_control_fn() : PlayerControls{};
}
// Null without a callback, so callers must check it.
Inventory* ScriptActor::get_inventory() {
    return get_inventory_fn ? get_inventory_fn() : nullptr;
}
// The cast is needed because get_inventory() is not const; the inventory is only read here.
ItemStack ScriptActor::get_wielded_item() const {
    if (get_wielded_item_fn) return get_wielded_item_fn();
    Inventory* inv = const_cast<ScriptActor*>(this)->get_inventory();
    return inv ? inv->get_stack(get_wield_list(), get_wield_index()) : ItemStack();
}
// A callback replaces the inventory write entirely. Without one, false means there was no
// inventory or it refused the stack.
bool ScriptActor::set_wielded_item(const ItemStack& item) {
    if (set_wielded_item_fn) return set_wielded_item_fn(item);
    Inventory* inv = get_inventory();
    return inv && inv->set_stack(get_wield_list(), get_wield_index(), item);
}
int ScriptActor::get_wield_index() const {
    return get_wield_index_fn ? get_wield_index_fn() : 1;
}
std::string ScriptActor::get_wield_list() const {
    return get_wield_list_fn ? get_wield_list_fn() : "main";
}
ObjectRef ScriptActor::object() const {
    return object_fn ? object_fn() : ObjectRef();
}
int ScriptActor::get_hp() const {
    return get_hp_fn ? get_hp_fn() : 20;
}
void ScriptActor::set_hp(int hp) {
    if (set_hp_fn) set_hp_fn(hp);
}
int ScriptActor::get_breath() const {
    return get_breath_fn ? get_breath_fn() : 10;
}
void ScriptActor::set_breath(int b) {
    if (set_breath_fn) set_breath_fn(b);
}
std::string ScriptActor::get_inventory_formspec() const {
    return get_inventory_formspec_fn ? get_inventory_formspec_fn() : "";
}
void ScriptActor::set_inventory_formspec(const std::string& f) {
    if (set_inventory_formspec_fn) set_inventory_formspec_fn(f);
}

}  // namespace engine
