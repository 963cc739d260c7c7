#include "mods/orvik/files.hpp"

namespace orvik {

void load_mining(engine::Game&, Orvik&) {}

}  // namespace orvik
