#include "platform/packages/armor/armor.hpp"

#include "engine/log.hpp"

namespace armor {

std::map<std::string, std::string> Armor::base_materials() {
    return {{"wood", "group:wood"},           {"cactus", "default:cactus"},   {"steel", "default:steel_ingot"},
            {"bronze", "default:bronze_ingot"}, {"diamond", "default:diamond"}, {"gold", "default:gold_ingot"}};
}

bool Armor::register_armor(const std::string& name, ArmorDef def) {
    if (!game) return false;
    engine::ItemDef item;
    item.type = engine::ItemType::Tool;
    item.name = name;
    item.description = def.description;
    item.inventory_image = def.inventory_image;
    item.groups = def.groups;
    const engine::ItemDef& stored = game->registry().register_tool(std::move(item));
    if (game->registry().item(stored.name) != &stored) {
        game->log().warning(kPackage, "armour \"" + name + "\" refused");
        return false;
    }
    armors[stored.name] = std::move(def);
    return true;
}

void Armor::update_player_visuals(const std::string& player) { ++visual_updates[player]; }

}  // namespace armor
