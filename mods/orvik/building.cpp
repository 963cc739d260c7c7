#include "mods/orvik/files.hpp"

namespace orvik {

void load_building(engine::Game&, Orvik&) {}

}  // namespace orvik
