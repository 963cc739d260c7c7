// The worker kind: a bot that takes a standing order to fetch and deliver through its order form.
#include "mods/orvik_trader/orvik_trader.hpp"

namespace orvik_trader {

// Until the worker's order handling is in, the package registers traders only: form2 and
// worker_fields stay empty, so a worker form submission just frees the bot.
void load_worker(engine::Game&, OrvikTrader&) {}

}  // namespace orvik_trader
