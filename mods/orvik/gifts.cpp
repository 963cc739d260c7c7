#include "mods/orvik/files.hpp"

namespace orvik {

void load_gifts(engine::Game&, Orvik&) {}

}  // namespace orvik
