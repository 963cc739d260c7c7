/*
 * Seeds and draws from a repeatable generator, and separately makes hex tokens from the operating
 * system's randomness.
 */
#include "engine/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <vector>

namespace engine {

void PseudoRandom::set_range(uint32_t range) {
    range_ = range;
    // This is 2^64 / range rounded up, so 10 gives 1844674407370955162; a range of 1 wraps to 0.
    // The range must not be zero, as it divides.
    range_inverse_ = ~uint64_t(0) / range + 1;
}

void PseudoRandom::seed_with(uint64_t seed) {
    seed_ = seed;
    // PCG32 seeding: neighbouring seeds give unrelated sequences.
    state_ = 0;
    next_u32();
    state_ += seed;
    next_u32();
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
        // One call may deliver fewer bytes than asked, so the loop continues from what it has.
        ssize_t n = getrandom(buf.data() + got, bytes - got, 0);
        if (n > 0) {
            got += size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    // Each fallback fills just the bytes still lacking.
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
