#include "mods/orvik/files.hpp"

namespace orvik {

void load_house(engine::Game&, Orvik&) {}

}  // namespace orvik
