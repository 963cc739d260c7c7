#include "mods/orvik/files.hpp"

namespace orvik {

void load_sleep(engine::Game&, Orvik&) {}

}  // namespace orvik
