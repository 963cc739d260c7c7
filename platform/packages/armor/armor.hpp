#pragma once
// The armour framework (a stand-in for what others ask of it): the armour elements and materials,
// the level multiplier, the registration of armour items, and the armour players wear. A player
// puts on the armour item in hand by using it (right-click into the air); the piece worn as that
// element goes back into the hand. Worn pieces stay in the player's inventory list "armor", one
// slot per element, and give protection (the fleshy armour group lowered by their levels), a
// chance to heal a punch away, wear per punch (with the item's damage and destroy callbacks),
// changes to speed and gravity, and the look: a model of three textures (skin, armour, wielded
// item), kept per player in `textures`. Without the inventory pages, worn armour comes off only by
// putting on another piece; with them, the page "Armor" takes pieces off.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/item.hpp"
#include "engine/object.hpp"
#include "engine/packages.hpp"
#include "engine/players.hpp"
#include "engine/registry.hpp"
#include "engine/types.hpp"

namespace armor {

inline constexpr const char* kPackage = "armor";
// The fully transparent image, for empty texture slots.
inline constexpr const char* kTransparent = "armor_trans.png";
// The character model, in the package's "models" folder: textures skin, armour, wielded item.
inline constexpr const char* kModel = "armor_character.b3d";
inline constexpr const char* kSkin = "character.png";
// The player's inventory list of worn pieces: slot i holds the piece of element i.
inline constexpr const char* kList = "armor";
inline constexpr const char* kPage = "armor:armor";

struct PlayerTextures {
    std::string skin = kSkin, armor = kTransparent, wielditem = kTransparent;
};

// What a player's worn pieces add up to.
struct Worn {
    double level = 0;  // protection: the pieces' fleshy ratings times the level multiplier
    int heal = 0;      // chance in 100 that a punch is healed away
    int fire = 0;      // fire protection
    double speed = 0, gravity = 0;  // changes to the wearer's physics
};

// An armour item's definition, as register_armor takes it.
struct ArmorDef {
    std::string description;
    std::string inventory_image;
    // armor_<element> (level), armor_heal, armor_use, armor_fire, flammable,
    // not_in_creative_inventory, ...
    engine::Groups groups;
    // Changes to the wearer's speed and gravity: fractions, which whole group ratings cannot hold.
    double physics_speed = 0, physics_gravity = 0;
    engine::Groups armor_groups;   // the protection given (fleshy)
    engine::Groups damage_groups;  // what it does to what it hits (dig groups and level)
    bool reciprocate_damage = false;
    // The worn item at `index` of the wearer took wear / broke.
    std::function<void(engine::ObjectRef player, int index, const engine::ItemStack& stack)> on_damage, on_destroy;
    // Its wearer was punched; false: this piece takes no wear from that punch.
    std::function<bool(engine::ObjectRef player, engine::ObjectRef hitter, double time_from_last_punch,
                       const engine::ToolCapabilities& caps)>
        on_punched;
};

class Armor : public engine::PackageTable {
public:
    explicit Armor(engine::Game* game = nullptr) : game(game) {}
    engine::Game* game;

    // By player name.
    std::map<std::string, PlayerTextures> textures;
    std::map<std::string, Worn> worn;
    std::vector<std::string> elements{"head", "torso", "legs", "feet"};
    struct Config {
        std::optional<double> level_multiplier;
    } config;
    // Material key -> the craft item armour of it is made from.
    std::map<std::string, std::string> materials;
    // Descriptions pass through it.
    std::function<std::string(const std::string&)> translator = [](const std::string& s) { return s; };

    // Registers the armour item (a tool, worn by using it; a leading ":" registers into another
    // prefix) and keeps its definition. False, with a log line, for a name the registry refuses.
    bool register_armor(const std::string& name, ArmorDef def);
    std::map<std::string, ArmorDef> armors;

    // The element index the item is worn as: the first element whose "armor_<element>" group the
    // registered armour item has; nothing for anything else.
    std::optional<size_t> element_of(const std::string& item) const;
    // Puts on the player's wielded armour piece; the piece it replaces goes into the hand. False
    // (nothing changed) when the hand holds no armour.
    bool wear(engine::Player& player);
    // Takes the piece of element `slot` (0-based) off into the main list; false when there is none
    // or it does not fit.
    bool take_off(engine::Player& player, size_t slot);
    // Applies what the player wears: protection, physics, the armour texture and a redraw.
    void set_player_armor(engine::Player& player);
    // A punch on a wearer: each piece's punch callback, then its wear, then the heal chance. True
    // when the punch was healed away.
    bool punched(engine::Player& player, engine::ObjectRef hitter, double time_from_last_punch,
                 const engine::ToolCapabilities& caps, int damage);

    // Redraws the player's model from its texture record (counted per player).
    void update_player_visuals(const std::string& player);
    std::map<std::string, int> visual_updates;

    // The materials of the base game's items.
    static std::map<std::string, std::string> base_materials();
    // The texture of a worn piece: its name with ":" as "_", and ".png".
    static std::string worn_texture(const std::string& item);
};

// The package as the catalogue holds it.
engine::PackageDef package_def();

}  // namespace armor
