#pragma once
// (being built)
#include "engine/types.hpp"

namespace engine {

class Mapgen {
public:
    explicit Mapgen(Game& game) : game_(game) {}

private:
    [[maybe_unused]] Game& game_;
};

}  // namespace engine
