#pragma once
// What every fuzz target shares: a failed check prints what it expected and aborts, which
// libFuzzer reports (and keeps) with the input that caused it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

// A text with its control and non-ASCII bytes as \xHH, for failure messages.
inline std::string shown(std::string_view s, size_t max = 400) {
    std::string out;
    for (size_t i = 0; i < s.size() && i < max; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += char(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    if (s.size() > max) out += "...";
    return out;
}

[[noreturn]] inline void fail(const char* check, const char* file, int line, const std::string& detail) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n%s\n", file, line, check, detail.c_str());
    std::abort();
}

inline std::string_view as_text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz

#define FUZZ_CHECK(cond, detail)                                          \
    do {                                                                  \
        if (!(cond)) ::fuzz::fail(#cond, __FILE__, __LINE__, (detail));   \
    } while (0)
