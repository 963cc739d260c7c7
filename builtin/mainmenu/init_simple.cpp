/*
 * Sets the platform name first, so that init() already sees it.
 */
#include "builtin/mainmenu/mainmenu.hpp"

namespace mainmenu {

void init_simple(engine::Menu& menu) {
    menu.PLATFORM = "Android";
    menu.init();
}

}  // namespace mainmenu
