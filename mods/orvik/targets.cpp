#include "mods/orvik/files.hpp"

namespace orvik {

void load_targets(engine::Game&, Orvik&) {}

}  // namespace orvik
