#pragma once
// (being built)
#include "engine/types.hpp"

namespace engine {

class Storage {
public:
    explicit Storage(Game& game) : game_(game) {}
    void flush() {}

private:
    [[maybe_unused]] Game& game_;
};

}  // namespace engine
