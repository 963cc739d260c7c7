#pragma once
// (being built)
#include "engine/types.hpp"

namespace engine {

class Objects {
public:
    explicit Objects(Game& game) : game_(game) {}
    void step(double) {}
    void update_active_area() {}
    void flush_removals() {}
    void save_all() {}
    void unload_all() {}

private:
    [[maybe_unused]] Game& game_;
};

}  // namespace engine
