#pragma once
// (being built)
#include "engine/types.hpp"

namespace engine {

class NodeActions {
public:
    explicit NodeActions(Game& game) : game_(game) {}
    void step(double) {}

private:
    [[maybe_unused]] Game& game_;
};

}  // namespace engine
