// Speech: chat routing to bots, messages, phrase tables and spoken requests.
#include "mods/orvik/files.hpp"

namespace orvik {

void load_chat(engine::Game&, Orvik&) {}

}  // namespace orvik
