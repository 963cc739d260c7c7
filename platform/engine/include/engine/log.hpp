#pragma once
// (being built)
#include "engine/types.hpp"

namespace engine {

class Log {
public:
    explicit Log(Game& game) : game_(game) {}

private:
    [[maybe_unused]] Game& game_;
};

}  // namespace engine
