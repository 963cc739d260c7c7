#pragma once
// (being built)
#include "engine/types.hpp"

namespace engine {

class Liquids {
public:
    explicit Liquids(Game& game) : game_(game) {}
    void step(double) {}

private:
    [[maybe_unused]] Game& game_;
};

}  // namespace engine
