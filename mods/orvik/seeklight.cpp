#include "mods/orvik/files.hpp"

namespace orvik {

void load_seeklight(engine::Game&, Orvik&) {}

}  // namespace orvik
