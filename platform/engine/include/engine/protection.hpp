#pragma once
// (being built)
#include "engine/types.hpp"

namespace engine {

class Protection {
public:
    explicit Protection(Game& game) : game_(game) {}

private:
    [[maybe_unused]] Game& game_;
};

}  // namespace engine
