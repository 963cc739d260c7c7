#pragma once
// (being built)
#include "engine/types.hpp"

namespace engine {

class Falling {
public:
    explicit Falling(Game& game) : game_(game) {}

private:
    [[maybe_unused]] Game& game_;
};

}  // namespace engine
