#include "engine/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <vector>

namespace engine {

namespace {
constexpr uint64_t kMultiplier = 6364136223846793005ull;
constexpr uint64_t kIncrement = 1442695040888963407ull;
}  // namespace

void PseudoRandom::seed_with(uint64_t seed) {
    seed_ = seed;
    // PCG32 seeding: neighbouring seeds give unrelated sequences.
    state_ = 0;
    next_u32();
    state_ += seed;
    next_u32();
}

uint32_t PseudoRandom::next_u32() {
    uint64_t old = state_;
    state_ = old * kMultiplier + kIncrement;
    uint32_t xorshifted = uint32_t(((old >> 18u) ^ old) >> 27u);
    uint32_t rot = uint32_t(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

int PseudoRandom::next(int a, int b) {
    if (a > b) std::swap(a, b);
    // Up to 2^32 values; rejection keeps every value equally likely.
    uint64_t range = uint64_t(int64_t(b) - int64_t(a)) + 1;
    if (range > 0xFFFFFFFFull) return int(int64_t(a) + int64_t(next_u32()));
    uint32_t r32 = uint32_t(range);
    uint32_t limit = uint32_t(0x100000000ull - (0x100000000ull % r32));  // 0 when r32 divides 2^32
    uint32_t v;
    do {
        v = next_u32();
    } while (limit != 0 && v >= limit);
    return int(int64_t(a) + int64_t(v % r32));
}

double PseudoRandom::next_real() {
    // 53 random bits: every result is a multiple of 2^-53 below 1.
    uint64_t hi = next_u32(), lo = next_u32();
    uint64_t bits = ((hi << 32) | lo) >> 11;
    return double(bits) * (1.0 / 9007199254740992.0);
}

Random::Random(Game& game) : game_(game), gen_(0) {}

std::string secure_random_token(size_t bytes) {
    std::vector<unsigned char> buf(bytes);
    size_t got = 0;
    while (got < bytes) {
        ssize_t n = getrandom(buf.data() + got, bytes - got, 0);
        if (n > 0) {
            got += size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    if (got < bytes) {
        if (FILE* f = std::fopen("/dev/urandom", "rb")) {
            got += std::fread(buf.data() + got, 1, bytes - got, f);
            std::fclose(f);
        }
    }
    if (got < bytes) {
        std::random_device rd;
        for (; got < bytes; ++got) buf[got] = static_cast<unsigned char>(rd());
    }
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(bytes * 2);
    for (unsigned char c : buf) {
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
    return out;
}

}  // namespace engine
