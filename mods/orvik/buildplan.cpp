#include "mods/orvik/files.hpp"

namespace orvik {

void load_buildplan(engine::Game&, Orvik&) {}

}  // namespace orvik
