#include "mods/orvik/files.hpp"

namespace orvik {

void load_digging(engine::Game&, Orvik&) {}

}  // namespace orvik
