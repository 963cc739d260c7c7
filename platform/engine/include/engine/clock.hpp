#pragma once
// Processor time, for budgets such as "at most this much work per second". Tests replace the
// source so that budgets behave the same on every machine.
#include <functional>

#include "engine/types.hpp"

namespace engine {

class ProcessorClock {
public:
    explicit ProcessorClock(Game& game) : game_(game) {}

    // Seconds of processor time used by this process (from the replaced source in tests).
    double now() const;
    void set_source(std::function<double()> source) { source_ = std::move(source); }
    void reset_source() { source_ = nullptr; }

private:
    [[maybe_unused]] Game& game_;
    std::function<double()> source_;
};

}  // namespace engine
