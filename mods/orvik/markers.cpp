#include "mods/orvik/files.hpp"

namespace orvik {

void load_markers(engine::Game&, Orvik&) {}

}  // namespace orvik
