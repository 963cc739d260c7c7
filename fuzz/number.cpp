// The number reader: what it takes is finite, written exactly it reads back to the very same
// double (the sign of zero too), and the tables' reader takes the same texts as numbers.
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "engine/value.hpp"
#include "fuzz/check.hpp"

namespace {

void exact_round_trip(double d) {
    const std::string text = engine::format_number_exact(d);
    const std::optional<double> back = engine::parse_number(text);
    FUZZ_CHECK(back, "the exact text of a number is refused: " + text);
    FUZZ_CHECK(std::bit_cast<uint64_t>(*back) == std::bit_cast<uint64_t>(d), "read back as another number: " + text);
    const std::optional<engine::Value> v = engine::deserialize("return " + text);
    FUZZ_CHECK(v && v->number() && std::bit_cast<uint64_t>(*v->number()) == std::bit_cast<uint64_t>(d),
               "the table reader reads the exact text differently: " + text);
    // The shorter form the scripts print reads back too (not always to the same double).
    FUZZ_CHECK(engine::parse_number(engine::format_number(d)), "the printed form is refused: " + text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    if (const std::optional<double> d = engine::parse_number(text)) {
        FUZZ_CHECK(std::isfinite(*d), "a number text gave " + engine::format_number_exact(*d) + ": " + fuzz::shown(text));
        exact_round_trip(*d);
        FUZZ_CHECK(engine::Value(std::string(text)).as_number(-1) == *d, "as_number reads the text differently");
    }
    // Any finite double the game computes is stored exactly.
    if (size >= sizeof(double)) {
        double d;
        std::memcpy(&d, data, sizeof d);
        if (std::isfinite(d)) exact_round_trip(d);
    }
    return 0;
}
