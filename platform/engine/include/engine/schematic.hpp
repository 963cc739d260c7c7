#pragma once
// (being built)
#include "engine/types.hpp"

namespace engine {

class Schematics {
public:
    explicit Schematics(Game& game) : game_(game) {}

private:
    [[maybe_unused]] Game& game_;
};

}  // namespace engine
