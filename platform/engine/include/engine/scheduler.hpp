#pragma once
// (being built)
#include "engine/types.hpp"

namespace engine {

class Scheduler {
public:
    explicit Scheduler(Game& game) : game_(game) {}
    void run_due(double) {}
    void run_globalsteps(double) {}

private:
    [[maybe_unused]] Game& game_;
};

}  // namespace engine
