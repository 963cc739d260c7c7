#include "mods/orvik/files.hpp"

namespace orvik {

void load_inventory(engine::Game&, Orvik&) {}

}  // namespace orvik
