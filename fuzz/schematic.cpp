// Schematic files: a file that reads is a valid schematic whose written text reads to the same
// schematic and is stable.
#include <optional>
#include <string>

#include "engine/schematic.hpp"
#include "fuzz/check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    const std::optional<engine::Schematic> s = engine::parse_schematic(fuzz::as_text(data, size), &error);
    if (!s) {
        FUZZ_CHECK(!error.empty(), "a refused file gives its reason");
        return 0;
    }
    FUZZ_CHECK(s->valid(&error), "a read schematic is invalid: " + error);
    const std::string once = engine::serialize_schematic(*s);
    FUZZ_CHECK(!once.empty(), "a valid schematic is written");
    const std::optional<engine::Schematic> again = engine::parse_schematic(once, &error);
    FUZZ_CHECK(again, "the written file is refused (" + error + "): " + fuzz::shown(once));
    FUZZ_CHECK(*again == *s, "read back as another schematic: " + fuzz::shown(once));
    FUZZ_CHECK(engine::serialize_schematic(*again) == once, "written differently the second time");
    return 0;
}
