#include "mods/orvik/files.hpp"

namespace orvik {

void load_crafting(engine::Game&, Orvik&) {}

}  // namespace orvik
