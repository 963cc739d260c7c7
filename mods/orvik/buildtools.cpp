#include "mods/orvik/files.hpp"

namespace orvik {

void load_buildtools(engine::Game&, Orvik&) {}

}  // namespace orvik
