// The framework's settings: plain assignments to the table, in one place for an administrator.
// Loaded after every other framework file and before any add-on package, so what is set here is in
// force for every kind the add-ons register and for everything read at run time.
#include "engine/crafting.hpp"
#include "engine/packages.hpp"
#include "mods/orvik/files.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik {

void load_settings(engine::Game& game, Orvik& o) {
    o.set_bones = true;
    o.default_team = "Dav";
    o.check_spawn_space = true;
    o.enable_build = true;
    o.status = false;
    o.tools = 0;
    o.get_everything_to_build_chance = 50;
    o.get_random_stuff_chance = 50;
    o.max_delay = 100;
    o.max_new_bots = 10;
    o.team_fight = true;
    o.lifetimer = 60;
    o.constant_node_testing = false;

    o.staplefood = {
        {"default:apple", 2},        {"farming:bread", 5},     {"mobs:meat", 8},
        {"mobs:meat_raw", 3},        {"mobs:chicken_raw", 2},  {"mobs:chicken_cooked", 6},
        {"mobs:chicken_egg_fried", 2}, {"mobs:pork_raw", 4},   {"mobs:pork_cooked", 8},
        {"orvik_aliens:alien_food", 8},
    };
    o.windows = {"default:glass", "default:glass"};
    o.ladders = {"default:ladder_wood", "default:ladder_steel"};
    o.beds = {"orvik:bed", "orvik:bed_blue", "beds:bed", "beds:fancy_bed"};
    o.tools_handler["default"] = ToolsHandlerRow{
        .try_to_craft = true,
        .tools = {"pick_wood", "pick_stone", "pick_steel", "pick_mese", "pick_diamond", "sword_steel",
                  "sword_mese", "sword_diamond"}};
    o.tools_handler["orvik"] = ToolsHandlerRow{.try_to_craft = true, .tools = {"cudgel"}};

    o.nodes_handler.clear();
    for (const char* node : {"default:apple", "orvik_ants:antbase", "tnt:tnt", "tnt:tnt_burning", "fire:basic_flame"})
        o.nodes_handler[node] = NodeHandler{.action = "dig"};
    // Bots ride the horse package's horses from tall grass.
    if (game.packages().has(kHorsePackage) && o.drive_vehicle) {
        const char* grass[] = {"default:grass_1", "default:grass_2", "default:grass_3"};
        const char* horses[] = {"horse:horse_white", "horse:horse_brown", "horse:horse_black"};
        for (int i = 0; i < 3; ++i)
            o.nodes_handler[grass[i]] = NodeHandler{.func = o.drive_vehicle, .item = horses[i], .pos = engine::Vec3{0, 20, 0}};
    }

    // The alien package's weapons burn. That package loads later: recipes may name its items now.
    for (const char* weapon : {"orvik_aliens:ozer_sword", "orvik_aliens:alien_nrifle", "orvik_aliens:alien_rifle",
                               "orvik_aliens:alien_homing_rifle", "orvik_aliens:vexcazer"}) {
        engine::CraftRecipe fuel;
        fuel.type = "fuel";
        fuel.items = {weapon};
        fuel.burntime = 10;
        game.crafting().register_craft(fuel);
    }
}

}  // namespace orvik
