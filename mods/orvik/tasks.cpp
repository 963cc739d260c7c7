// Tasks: building a home, staying at home, farming. They set the table's task behaviours.
#include "mods/orvik/files.hpp"

namespace orvik {

void load_tasks(engine::Game&, Orvik&) {}

}  // namespace orvik
