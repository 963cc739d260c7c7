#include "mods/orvik/files.hpp"

namespace orvik {

void load_doors(engine::Game&, Orvik&) {}

}  // namespace orvik
