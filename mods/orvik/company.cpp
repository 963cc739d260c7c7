#include "mods/orvik/files.hpp"

namespace orvik {

void load_company(engine::Game&, Orvik&) {}

}  // namespace orvik
