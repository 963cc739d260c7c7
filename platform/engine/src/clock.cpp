/*
 * Reads the process's used processor time in seconds, preferring a set source and falling back to
 * a steady clock.
 */
#include "engine/clock.hpp"

#include <chrono>
#include <ctime>

namespace engine {

double ProcessorClock::now() const {
    if (source_) return source_();
    timespec ts{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) == 0) return double(ts.tv_sec) + ts.tv_nsec * 1e-9;
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace engine
