#include "mods/orvik/files.hpp"

namespace orvik {

void load_beds(engine::Game&, Orvik&) {}

}  // namespace orvik
