#pragma once
// Chance. One seedable random source for the whole game (Game::random()), a small seeded value
// generator for local use (map generation, trees), and secure tokens for secrets.
//
// The sequence is the engine's own (a PCG32 generator), so one seed gives the same numbers on
// every machine and build. next(a, b) with a > b takes the bounds the other way round.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/types.hpp"

namespace engine {

class PseudoRandom {
public:
    explicit PseudoRandom(uint64_t seed = 0) { seed_with(seed); }

    // A whole number in [a, b], both included; a > b is read as [b, a].
    int next(int a, int b);
    // A real number in [0, 1).
    double next_real();
    // 32 raw random bits.
    uint32_t next_u32();

    void seed_with(uint64_t seed);
    uint64_t seed() const { return seed_; }

private:
    uint64_t seed_ = 0;
    uint64_t state_ = 0;
};

class Random {
public:
    explicit Random(Game& game);

    int next(int a, int b) { return gen_.next(a, b); }
    double next_real() { return gen_.next_real(); }
    uint32_t next_u32() { return gen_.next_u32(); }

    // Restarts the sequence.
    void seed(uint64_t s) { gen_.seed_with(s); }
    uint64_t seed() const { return gen_.seed(); }

private:
    [[maybe_unused]] Game& game_;
    PseudoRandom gen_;
};

// `bytes` random bytes from the operating system as 2 * bytes lower-case hex digits.
std::string secure_random_token(size_t bytes);

}  // namespace engine
