#include "mods/orvik/files.hpp"

namespace orvik {

void load_flee(engine::Game&, Orvik&) {}

}  // namespace orvik
