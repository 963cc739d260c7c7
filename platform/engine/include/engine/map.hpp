#pragma once
// (being built)
#include "engine/types.hpp"

namespace engine {

class Map {
public:
    explicit Map(Game& game) : game_(game) {}
    void step_timers(double) {}
    void save_all() {}
    void unload_all() {}

private:
    [[maybe_unused]] Game& game_;
};

}  // namespace engine
