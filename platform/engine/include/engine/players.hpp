#pragma once
// (being built)
#include "engine/types.hpp"

namespace engine {

class Players {
public:
    explicit Players(Game& game) : game_(game) {}
    void save_all() {}

private:
    [[maybe_unused]] Game& game_;
};

}  // namespace engine
