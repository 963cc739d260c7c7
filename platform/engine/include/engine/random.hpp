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
    void set_range(uint32_t range);

    uint64_t seed_ = 0;
    uint64_t state_ = 0;
    // The last range that is not a power of two and its reciprocal, so a run of draws from one
    // range takes no division.
    uint32_t range_ = 0;
    uint64_t range_inverse_ = 0;
};

// Drawn in every cell of map generation: kept inline.
inline uint32_t PseudoRandom::next_u32() {
    const uint64_t old = state_;
    state_ = old * 6364136223846793005ull + 1442695040888963407ull;
    const uint32_t xorshifted = uint32_t(((old >> 18u) ^ old) >> 27u);
    const uint32_t rot = uint32_t(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

inline int PseudoRandom::next(int a, int b) {
    if (a > b) {
        const int t = a;
        a = b;
        b = t;
    }
    // Up to 2^32 values; rejection keeps every value equally likely.
    const uint64_t range = uint64_t(int64_t(b) - int64_t(a)) + 1;
    if (range > 0xFFFFFFFFull) return int(int64_t(a) + int64_t(next_u32()));
    const uint32_t r32 = uint32_t(range);
    if ((r32 & (r32 - 1)) == 0) return int(int64_t(a) + int64_t(next_u32() & (r32 - 1)));
    if (r32 != range_) set_range(r32);
    // v % r32 by the reciprocal: exact for every 32-bit v and r32 > 1.
    auto mod = [this, r32](uint32_t v) {
        const uint64_t f = range_inverse_ * v;  // the fraction v / r32, 64 bits below the point
        return uint32_t(((f >> 32) * r32 + (((f & 0xFFFFFFFFull) * r32) >> 32)) >> 32);
    };
    // Values from 2^32 - (2^32 % r32) up are refused; below 2^32 - r32 none is, so the cut is
    // worked out only for draws near the top.
    uint32_t v;
    for (;;) {
        v = next_u32();
        if (v < uint32_t(0u - r32)) break;
        if (v < uint32_t(0u - mod(0u - r32))) break;
    }
    return int(int64_t(a) + int64_t(mod(v)));
}

class Random {
public:
    explicit Random(Game& game);

    int next(int a, int b) { return gen_.next(a, b); }
    double next_real() { return gen_.next_real(); }
    uint32_t next_u32() { return gen_.next_u32(); }
    // 64 raw random bits (a seed for something else).
    uint64_t next_u64() {
        const uint64_t high = next_u32();
        return high << 32 | next_u32();
    }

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
