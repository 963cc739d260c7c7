// Node and tool handlers: what bots do with the nodes they come to and the tools they hold.
#include "mods/orvik/files.hpp"

namespace orvik {

void load_handlers(engine::Game&, Orvik&) {}

}  // namespace orvik
