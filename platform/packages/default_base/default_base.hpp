#pragma once
// Shared helpers of the base content package: node sound sets, the locked-node interaction check,
// the inventory-drops collector, form pieces, fence and leaf-decay registration, leaf placement,
// dig-up, the protection-volume test, the attached-player table and player animations.
//
// Helpers that keep state (leaf-decay registrations, attached players, animations) keep it in the
// game's table "default_base", made on first use, so every Game has its own.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/item.hpp"
#include "engine/registry.hpp"
#include "engine/types.hpp"
#include "engine/vec.hpp"

namespace default_base {

// The brightest a node may glow (torches, lava).
inline constexpr int LIGHT_MAX = 14;

// ---- Node sound sets ---------------------------------------------------------------------------
// Each set starts from the plain default set; an entry given here replaces the set's own sound.
struct SoundOverrides {
    std::optional<engine::SimpleSound> footstep, dig, dug, place, place_failed, fall;
};

engine::NodeSounds node_sound_defaults(const SoundOverrides& over = {});
engine::NodeSounds node_sound_stone_defaults(const SoundOverrides& over = {});
engine::NodeSounds node_sound_dirt_defaults(const SoundOverrides& over = {});
engine::NodeSounds node_sound_sand_defaults(const SoundOverrides& over = {});
engine::NodeSounds node_sound_gravel_defaults(const SoundOverrides& over = {});
engine::NodeSounds node_sound_wood_defaults(const SoundOverrides& over = {});
engine::NodeSounds node_sound_leaves_defaults(const SoundOverrides& over = {});
engine::NodeSounds node_sound_glass_defaults(const SoundOverrides& over = {});
engine::NodeSounds node_sound_metal_defaults(const SoundOverrides& over = {});
engine::NodeSounds node_sound_water_defaults(const SoundOverrides& over = {});

// ---- Form pieces -------------------------------------------------------------------------------
// Background colour, background image and slot colours prepended to the base package's forms.
extern const std::string gui_bg;
extern const std::string gui_bg_img;
extern const std::string gui_slots;
// The darker backgrounds behind the eight hotbar slots of a player inventory drawn at (x, y).
std::string get_hotbar_bg(double x, double y);

// ---- Locked nodes ------------------------------------------------------------------------------
// Whether the player may use the owned node at pos: the owner (metadata "owner"), a player with
// the "protection_bypass" privilege, an unowned node, or a player wielding a key whose secret
// matches the node's "key_lock_secret". Null player or a player without a name: false.
bool can_interact_with_node(engine::Game& game, engine::Actor* player, engine::Vec3 pos);

// A key's secret: its "secret" field, else the "secret" of an older key whose single metadata
// text is a JSON object; "" when it has neither (a damaged text counts as none).
std::string key_secret(const engine::ItemStack& key);

// Appends the stacks of the node inventory list at pos to drops (empty slots skipped).
void get_inventory_drops(engine::Game& game, engine::Vec3 pos, const std::string& listname,
                         std::vector<engine::ItemStack>& drops);

// ---- Fences ------------------------------------------------------------------------------------
struct FenceDef {
    std::string description;
    std::string texture;
    std::string inventory_image;  // "" : the material's texture between two fence overlays
    std::string wield_image;      // "" : as the inventory image
    std::string material;         // the node it is crafted from; "" : no recipe
    engine::Groups groups;
    engine::NodeSounds sounds;
};
// Registers a connecting fence post (joins fences, walls and solid nodes beside it) and, when a
// material is given, its recipe: 4 fences from material, stick, material twice over.
engine::NodeDef& register_fence(engine::Game& game, const std::string& name, FenceDef def);

// ---- Leaves ------------------------------------------------------------------------------------
struct LeafDecayDef {
    std::vector<std::string> trunks;  // any of them within radius keeps the leaves
    std::vector<std::string> leaves;  // the leaves and fruit that decay
    int radius = 4;
};
// Once a listed trunk is dug, the listed leaves and fruit around it with no listed trunk left
// within the radius decay: they vanish and leave their drops. Leaves placed by players (param2 1)
// never decay.
void register_leafdecay(engine::Game& game, const LeafDecayDef& def);
// The after_place_node action of leaves: marks leaves placed by a player so they never decay.
bool after_place_leaves(engine::Game& game, engine::Vec3 pos, engine::Actor* placer, engine::ItemStack& stack,
                        const engine::PointedThing& pointed);
// Digs the node above pos when it has the same name as the dug one (papyrus, cactus columns).
void dig_up(engine::Game& game, engine::Vec3 pos, const engine::Node& node, engine::Actor* digger);

// ---- Protection --------------------------------------------------------------------------------
// Whether any node of the box minp..maxp, sampled at most interval apart, is protected against
// player_name.
bool intersects_protection(engine::Game& game, engine::Vec3 minp, engine::Vec3 maxp,
                           const std::string& player_name, double interval = 4);

// ---- Players -----------------------------------------------------------------------------------
// Player name -> true while the player sits on something (a boat, a cart).
std::map<std::string, bool>& player_attached(engine::Game& game);
// Sets a named animation ("stand", "lay", "walk", "mine", "walk_mine", "sit") on the player's
// object at the given frames per second (30 when none); unknown names are refused (false).
bool player_set_animation(engine::Game& game, engine::Actor& player, const std::string& anim,
                          double speed = 30);
// The last animation name set for a player ("" when none).
std::string player_animation(engine::Game& game, const std::string& player_name);

}  // namespace default_base
