#include "mods/orvik/files.hpp"

namespace orvik {

void load_idle(engine::Game&, Orvik&) {}

}  // namespace orvik
