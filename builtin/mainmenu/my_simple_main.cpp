/*
 * Draws three image buttons and acts on the one pressed. A play button selects its world, creating
 * it if needed, then writes the settings for that mode and starts the game; the reset button
 * deletes both worlds. Settings and the world selection live in the menu and must be in place
 * before start_game().
 */
#include <cmath>

#include "builtin/mainmenu/mainmenu.hpp"
#include "engine/form_parser.hpp"
#include "engine/random.hpp"
#include "engine/settings.hpp"

namespace mainmenu {

namespace {

// The button name does three jobs: it is the field the handler looks for and the stem of both
// pictures, "_def.png" at rest and "_put.png" while pressed.
std::string image_button(const engine::Menu& menu, const char* pos, const char* size, const std::string& name) {
    std::string dir = menu.default_texture_dir();
    return std::string("image_button[") + pos + ";" + size + ";" + engine::formspec_escape(dir + name + "_def.png") +
           ";" + name + ";;false;false;" + engine::formspec_escape(dir + name + "_put.png") + "]";
}

// Damage and creative mode are always set as opposites, so nothing carries over from the mode
// played before.
void play_settings(engine::Menu& menu, bool survival) {
    auto& settings = menu.settings();
    settings.set("texture_path", menu.get_texturepath_share() + engine::Menu::DIR_DELIM + "tpack");
    settings.set("enable_damage", survival ? "true" : "false");
    settings.set("creative_mode", survival ? "false" : "true");
}

}  // namespace

void play_world(engine::Menu& menu, const std::string& name) {
    auto& data = menu.gamedata();
    // An index of 0 means no such world.
    if (int index = menu.find_world(name)) {
        data.worldindex = index;
    } else {
        // A draw of 0.5 gives the seed 50001. It is stored before create_world() so that the new
        // world is made with it.
        double seed = std::floor(menu.random().next_real() * 100000 + 1);
        menu.settings().set_number("fixed_map_seed", seed);
        menu.create_world(name, 1);
        // 0 when the creation failed: the start is then refused rather than given another world.
        data.worldindex = menu.find_world(name);
    }
    data.singleplayer = true;
    data.selected_world = data.worldindex;
}

void reset_world(engine::Menu& menu, const std::string& name) {
    // A missing world is no error: there is simply nothing to delete.
    if (int index = menu.find_world(name)) menu.delete_world(index);
}

std::string get_formspec(engine::TabView& view, const std::string&, engine::Table&) {
    const engine::Menu& menu = view.menu();
    return image_button(menu, "5,1.5", "6,2.5", "btn_adventure") + image_button(menu, "5,4.5", "6,2.5", "btn_creative") +
           image_button(menu, "6,7.5", "4,1.5", "btn_reset");
}

bool main_button_handler(engine::TabView& view, const engine::FormFields& fields, const std::string&, engine::Table&) {
    engine::Menu& menu = view.menu();
    // Set before any button is checked, so it also applies when the handler returns false.
    menu.settings().set("node_highlighting", "halo");
    if (fields.count("btn_adventure")) {
        play_world(menu, kSurvivalWorld);
        play_settings(menu, true);
        menu.start_game();
        return true;
    }
    if (fields.count("btn_creative")) {
        play_world(menu, kCreativeWorld);
        play_settings(menu, false);
        menu.start_game();
        return true;
    }
    if (fields.count("btn_reset")) {
        reset_world(menu, kCreativeWorld);
        reset_world(menu, kSurvivalWorld);
        return true;
    }
    return false;
}

engine::Tab my_simple_main() {
    return engine::Tab{
        .name = "main",
        .caption = engine::fgettext("main"),
        .cbf_formspec = get_formspec,
        .cbf_button_handler = main_button_handler,
    };
}

namespace {
// Constructed at program start, which adds the tab without a call from elsewhere.
engine::MenuTabRegistration registration{my_simple_main};
}  // namespace

}  // namespace mainmenu
