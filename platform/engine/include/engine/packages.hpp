#pragma once
// (being built)
#include "engine/types.hpp"

namespace engine {

class Packages {
public:
    explicit Packages(Game& game) : game_(game) {}

private:
    [[maybe_unused]] Game& game_;
};

}  // namespace engine
