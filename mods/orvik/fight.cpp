#include "mods/orvik/files.hpp"

namespace orvik {

void load_fight(engine::Game&, Orvik&) {}

}  // namespace orvik
