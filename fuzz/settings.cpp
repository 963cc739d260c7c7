// Settings files: what a file sets reads the same after the store writes the file back, and a
// value the game stores reads back from the written file as it was given.
#include <fuzzer/FuzzedDataProvider.h>

#include <map>
#include <optional>
#include <string>

#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/settings.hpp"
#include "fuzz/check.hpp"

namespace {

engine::Game& game() {
    static engine::Game* g = [] {
        auto* made = new engine::Game();
        made->log().set_stderr_level(std::nullopt);
        return made;
    }();
    return *g;
}

// The keys and values of a store.
std::map<std::string, std::string> content(const engine::Settings& s) {
    std::map<std::string, std::string> out;
    for (const std::string& k : s.keys()) out[k] = s.get(k).value_or("(none)");
    return out;
}

void check_written(const engine::Settings& s, const std::map<std::string, std::string>& expected) {
    const std::string text = s.to_text();
    engine::Settings again(game());
    again.parse(text);
    for (const auto& [k, v] : expected) {
        const std::optional<std::string> got = again.get(k);
        FUZZ_CHECK(got && *got == v, "\"" + fuzz::shown(k) + "\" reads back as " + (got ? fuzz::shown(*got) : "nothing") +
                                         ", not " + fuzz::shown(v) + ", from:\n" + fuzz::shown(text));
    }
    FUZZ_CHECK(content(again) == expected, "the written file holds other keys:\n" + fuzz::shown(text));
    FUZZ_CHECK(again.to_text() == text, "written differently the second time");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::Settings read(game());
    read.parse(fuzz::as_text(data, size));
    std::map<std::string, std::string> expected = content(read);
    check_written(read, expected);

    // Values the game sets over what the file held.
    FuzzedDataProvider in(data, size);
    while (in.remaining_bytes() > 0) {
        const std::string key = in.ConsumeRandomLengthString(24);
        const std::string value = in.ConsumeRandomLengthString(64);
        if (read.set(key, value)) expected[key] = value;
    }
    check_written(read, expected);
    return 0;
}
