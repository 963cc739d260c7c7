// Optional package hooks (armour, bows, farming, bones, signals), the bot model search and the
// framework's chat command.
#include "mods/orvik/files.hpp"

namespace orvik {

void load_extras(engine::Game&, Orvik&) {}

}  // namespace orvik
