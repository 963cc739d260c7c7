#pragma once
// The armour framework (a stand-in for what others ask of it): the armour elements and materials,
// the level multiplier, the registration of armour items, the texture record of each player and
// its redraw. Wearing, protection, healing, wear and physics are not modelled: a registered
// armour item is a tool carrying its groups, and its definition (callbacks included) is kept in
// `armors` for whoever applies it. Not in the game's catalogue: a game that wants it adds
// package_def() before loading.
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
#include "engine/registry.hpp"
#include "engine/types.hpp"

namespace armor {

inline constexpr const char* kPackage = "armor";
// The fully transparent image, for empty texture slots.
inline constexpr const char* kTransparent = "armor_trans.png";

struct PlayerTextures {
    std::string skin, armor, wielditem;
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
    // Its wearer was punched; the result is the framework's to read.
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
    std::vector<std::string> elements{"head", "torso", "legs", "feet"};
    struct Config {
        std::optional<double> level_multiplier;
    } config;
    // Material key -> the craft item armour of it is made from.
    std::map<std::string, std::string> materials;
    // Descriptions pass through it.
    std::function<std::string(const std::string&)> translator = [](const std::string& s) { return s; };

    // Registers the armour item (a tool; a leading ":" registers into another prefix) and keeps
    // its definition. False, with a log line, for a name the registry refuses.
    bool register_armor(const std::string& name, ArmorDef def);
    std::map<std::string, ArmorDef> armors;

    // Redraws the player's model from its texture record (headless: counted).
    void update_player_visuals(const std::string& player);
    std::map<std::string, int> visual_updates;

    // The materials of the base game's items.
    static std::map<std::string, std::string> base_materials();
};

inline engine::PackageDef package_def() {
    return engine::PackageDef{
        .name = kPackage,
        .dir = "platform/packages/armor",
        .load =
            [](engine::Game& game) {
                auto a = std::make_shared<Armor>(&game);
                a->materials = Armor::base_materials();
                game.set_table(kPackage, a);
            },
    };
}

}  // namespace armor
