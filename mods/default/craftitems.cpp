// The craft items: materials from ores, trees and cooking, the stick and paper, books and the
// skeleton key. What books and keys do when used is added by register_books_and_keys.
#include <string>

#include "engine/game.hpp"
#include "engine/registry.hpp"
#include "mods/default/default.hpp"

namespace default_ {

namespace {

struct CraftItemRow {
    const char* name;
    const char* description;
    engine::Groups groups;
    int stack_max = 0;          // 0: the engine's default
    const char* image = nullptr;  // null: "default_" + the name after the colon + ".png"
};

// In the order of registration.
const CraftItemRow kCraftItems[] = {
    {"default:stick", "Stick", {{"stick", 1}, {"flammable", 2}}},
    {"default:paper", "Paper", {{"flammable", 3}}},
    {"default:book", "Book", {{"book", 1}, {"flammable", 3}}},
    {"default:book_written", "Book With Text", {{"book", 1}, {"not_in_creative_inventory", 1}, {"flammable", 3}}, 1},
    {"default:skeleton_key", "Skeleton Key", {{"key", 1}}, 0, "default_key_skeleton.png"},
    {"default:coal_lump", "Coal Lump", {{"coal", 1}, {"flammable", 1}}},
    {"default:iron_lump", "Iron Lump", {}},
    {"default:copper_lump", "Copper Lump", {}},
    {"default:tin_lump", "Tin Lump", {}},
    {"default:mese_crystal", "Mese Crystal", {}},
    {"default:gold_lump", "Gold Lump", {}},
    {"default:diamond", "Diamond", {}},
    {"default:clay_lump", "Clay Lump", {}},
    {"default:steel_ingot", "Steel Ingot", {}},
    {"default:copper_ingot", "Copper Ingot", {}},
    {"default:tin_ingot", "Tin Ingot", {}},
    {"default:bronze_ingot", "Bronze Ingot", {}},
    {"default:gold_ingot", "Gold Ingot", {}},
    {"default:mese_crystal_fragment", "Mese Crystal Fragment", {}},
    {"default:clay_brick", "Clay Brick", {}},
    {"default:obsidian_shard", "Obsidian Shard", {}},
    {"default:flint", "Flint", {}},
};

}  // namespace

void register_craftitems(engine::Game& game, Default&) {
    for (const CraftItemRow& row : kCraftItems) {
        engine::ItemDef def;
        def.name = row.name;
        def.description = row.description;
        def.groups = row.groups;
        if (row.stack_max > 0) def.stack_max = row.stack_max;
        const std::string name = row.name;
        def.inventory_image = row.image ? row.image : "default_" + name.substr(name.find(':') + 1) + ".png";
        game.registry().register_craftitem(def);
    }
}

}  // namespace default_
