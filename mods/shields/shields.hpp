#pragma once
// The shields package `shields`: shields as a worn armour element of the armour framework
// (platform/packages/armor): an admin shield and a shield for each framework material it knows,
// with their recipes. Without the framework it registers nothing.
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/object.hpp"

namespace shields {

inline constexpr const char* kPackage = "shields";
inline constexpr const char* kAdminShield = "shields:shield_admin";

// One material shield, as the framework gets it.
struct ShieldRow {
    const char* name;      // "shields:shield_" + name
    const char* material;  // key of armor.materials that must exist
    const char* description;
    int heal, use;
    double physics_speed, physics_gravity;  // 0: none
    int fire, flammable;                    // 0: none
    int fleshy;
    int cracky, snappy, choppy, crumbly, level;  // 0: none
    const char* damage_sound;
    const char* destroy_sound;
};
const std::vector<ShieldRow>& shield_rows();

class Shields : public engine::PackageTable {
public:
    explicit Shields(engine::Game& game) : game(game) {}
    engine::Game& game;
    // The shields registered, in registration order.
    std::vector<std::string> registered;
};

// The named sound at the player's position, heard within 10, gain 0.5; nothing without a player.
void play_sound_effect(engine::Game& game, engine::ObjectRef player, const std::string& sound);

}  // namespace shields
