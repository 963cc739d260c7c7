#pragma once
// The start screen: the tab "main" of the phone menu (my_simple_main.cpp) and the desktop loader
// that makes the phone menu run on a desktop (init_simple.cpp).
#include <string>

#include "engine/menu.hpp"

namespace mainmenu {

// The worlds the buttons play.
inline constexpr const char* kSurvivalWorld = "adventure";
inline constexpr const char* kCreativeWorld = "freeworld";

// The tab definition: name "main", its caption, get_formspec and main_button_handler.
engine::Tab my_simple_main();

// Three image buttons: btn_adventure, btn_creative, btn_reset.
std::string get_formspec(engine::TabView& view, const std::string& tabname, engine::Table& tabdata);
// True when one of the three buttons was pressed; every submission sets "node_highlighting".
bool main_button_handler(engine::TabView& view, const engine::FormFields& fields, const std::string& tabname,
                         engine::Table& tabdata);

// Selects the first world of that name, creating it (with a new "fixed_map_seed") when there is
// none. When the world cannot be created the selection is 0, so the start is refused instead of
// starting some other world.
void play_world(engine::Menu& menu, const std::string& name);
// Deletes the first world of that name, if any.
void reset_world(engine::Menu& menu, const std::string& name);

// The desktop loader: PLATFORM = "Android", then the menu's init.
void init_simple(engine::Menu& menu);

}  // namespace mainmenu
