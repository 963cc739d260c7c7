#pragma once
// (being built)
#include "engine/types.hpp"

namespace engine {

class Crafting {
public:
    explicit Crafting(Game& game) : game_(game) {}

private:
    [[maybe_unused]] Game& game_;
};

}  // namespace engine
