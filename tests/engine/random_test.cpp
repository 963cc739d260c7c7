#include "engine/random.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <map>
#include <set>
#include <utility>

#include "engine/game.hpp"

namespace engine {
namespace {

std::vector<int> draws(PseudoRandom& r, int n, int a, int b) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(r.next(a, b));
    return out;
}

TEST(Random, SameSeedSameSequenceAndReseedRestarts) {
    PseudoRandom a(42), b(42), c(43);
    auto sa = draws(a, 50, 1, 1000);
    EXPECT_EQ(sa, draws(b, 50, 1, 1000));
    EXPECT_NE(sa, draws(c, 50, 1, 1000));
    a.seed_with(42);
    EXPECT_EQ(sa, draws(a, 50, 1, 1000));
    EXPECT_EQ(a.seed(), 42u);

    // The game's source follows the same sequence as a local one of that seed.
    Game game(GameOptions{.seed = 42});
    EXPECT_EQ(game.random().seed(), 42u);
    game.random().seed(42);
    PseudoRandom local(42);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(game.random().next(-5, 5), local.next(-5, 5));
}

TEST(Random, WholeNumbersStayInTheirBounds) {
    struct Case {
        int a, b, lo, hi;
    } cases[] = {
        {1, 6, 1, 6},       {-3, 3, -3, 3},           {7, 7, 7, 7},
        {6, 1, 1, 6},  // bounds the other way round
        {INT_MIN, INT_MAX, INT_MIN, INT_MAX},  {INT_MAX - 1, INT_MAX, INT_MAX - 1, INT_MAX},
        {INT_MIN, INT_MIN + 2, INT_MIN, INT_MIN + 2},
    };
    PseudoRandom r(7);
    for (const auto& c : cases) {
        std::set<int> seen;
        for (int i = 0; i < 2000; ++i) {
            int v = r.next(c.a, c.b);
            ASSERT_GE(v, c.lo) << c.a << ".." << c.b;
            ASSERT_LE(v, c.hi) << c.a << ".." << c.b;
            seen.insert(v);
        }
        // Small ranges are covered whole, both ends included.
        if (int64_t(c.hi) - c.lo < 20) {
            EXPECT_EQ(int64_t(seen.size()), int64_t(c.hi) - c.lo + 1) << c.a << ".." << c.b;
        }
    }
}

TEST(Random, DrawsAreEvenlySpread) {
    PseudoRandom r(123);
    std::map<int, int> count;
    const int n = 60000;
    for (int i = 0; i < n; ++i) ++count[r.next(1, 6)];
    for (auto [v, k] : count) EXPECT_NEAR(k, n / 6, n / 60) << v;

    double sum = 0, lo = 1, hi = 0;
    for (int i = 0; i < n; ++i) {
        double x = r.next_real();
        ASSERT_GE(x, 0.0);
        ASSERT_LT(x, 1.0);
        sum += x;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    EXPECT_NEAR(sum / n, 0.5, 0.01);
    EXPECT_LT(lo, 0.001);
    EXPECT_GT(hi, 0.999);
}

// The plain way to draw from the raw bits (rejecting the top 2^32 % range values, then taking the
// remainder): worlds made with a seed depend on every draw coming out as this gives it.
int reference_draw(PseudoRandom& raw, int a, int b) {
    if (a > b) std::swap(a, b);
    const uint64_t range = uint64_t(int64_t(b) - int64_t(a)) + 1;
    if (range > 0xFFFFFFFFull) return int(int64_t(a) + int64_t(raw.next_u32()));
    const uint64_t limit = 0x100000000ull - 0x100000000ull % range;
    uint64_t v;
    do {
        v = raw.next_u32();
    } while (v >= limit);
    return int(int64_t(a) + int64_t(v % range));
}

TEST(Random, WholeNumbersAreTheRejectedRemainderOfTheRawBits) {
    struct Range {
        int a, b;
    } ranges[] = {
        {1, 255},  {0, 3},  {1, 6},  {7, 7},  {5, -5},  {0, 1 << 20},  {0, (1 << 30) - 1},
        {INT_MIN, INT_MAX},      // every 32-bit value
        {INT_MIN, INT_MAX - 1},  // only the top value refused
        {INT_MIN, 0x3FFFFFFF},   // 3 * 2^30 values: a quarter of the draws refused
        {0, INT_MAX},            // 2^31 values
        {-1, INT_MAX},           // 2^31 + 1: almost half refused
    };
    for (uint64_t seed : {uint64_t(0), uint64_t(99), ~uint64_t(0)}) {
        PseudoRandom r(seed), raw(seed);
        // Each range on its own, then all of them in turn (the range changes at every draw).
        for (const auto& c : ranges)
            for (int i = 0; i < 300; ++i) ASSERT_EQ(r.next(c.a, c.b), reference_draw(raw, c.a, c.b)) << c.a << ".." << c.b;
        for (int i = 0; i < 300; ++i)
            for (const auto& c : ranges) ASSERT_EQ(r.next(c.a, c.b), reference_draw(raw, c.a, c.b)) << c.a << ".." << c.b;
        EXPECT_EQ(r.next_u32(), raw.next_u32());
    }
}

TEST(Random, SecureTokensAreHexAndDiffer) {
    std::string a = secure_random_token(16), b = secure_random_token(16);
    EXPECT_EQ(a.size(), 32u);
    for (char ch : a) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(ch)) && !std::isupper(ch)) << a;
    EXPECT_NE(a, b);
    EXPECT_EQ(secure_random_token(0), "");
}

}  // namespace
}  // namespace engine
