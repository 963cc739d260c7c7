#include "mods/orvik/files.hpp"

namespace orvik {

void load_requests(engine::Game&, Orvik&) {}

}  // namespace orvik
