#pragma once
// (being built)
#include "engine/types.hpp"

namespace engine {

class ProcessorClock {
public:
    explicit ProcessorClock(Game& game) : game_(game) {}

private:
    [[maybe_unused]] Game& game_;
};

}  // namespace engine
