#pragma once
// (being built)
#include "engine/types.hpp"

namespace engine {

class Inventories {
public:
    explicit Inventories(Game& game) : game_(game) {}

private:
    [[maybe_unused]] Game& game_;
};

}  // namespace engine
