#pragma once
// The armour framework (a stand-in for what others read of it): the texture record of each
// player. Not in the game's catalogue: a game that wants it adds package_def() before loading.
#include <map>
#include <memory>
#include <string>

#include "engine/game.hpp"
#include "engine/packages.hpp"

namespace armor {

inline constexpr const char* kPackage = "armor";

struct PlayerTextures {
    std::string skin, armor, wielditem;
};

class Armor : public engine::PackageTable {
public:
    // By player name.
    std::map<std::string, PlayerTextures> textures;
};

inline engine::PackageDef package_def() {
    return engine::PackageDef{
        .name = kPackage,
        .load = [](engine::Game& game) { game.set_table(kPackage, std::make_shared<Armor>()); },
    };
}

}  // namespace armor
