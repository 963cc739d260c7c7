#pragma once
// (being built)
#include "engine/types.hpp"

namespace engine {

class Chat {
public:
    explicit Chat(Game& game) : game_(game) {}

private:
    [[maybe_unused]] Game& game_;
};

}  // namespace engine
