#include "mods/orvik/files.hpp"

namespace orvik {

void load_proxy(engine::Game&, Orvik&) {}

}  // namespace orvik
