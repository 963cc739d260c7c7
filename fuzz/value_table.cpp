// The data-only table reader (saved records, "shooter.conf" literals, metadata): whatever it reads
// is written back in a text that reads again to the same value, and that text is stable.
#include <optional>
#include <string>

#include "engine/value.hpp"
#include "fuzz/check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    std::string error;
    const std::optional<engine::Value> v = engine::deserialize(text, &error);
    if (!v) {
        FUZZ_CHECK(!error.empty(), "a refused text gives its reason");
        return 0;
    }
    const std::string once = engine::serialize(*v);
    const std::optional<engine::Value> again = engine::deserialize(once, &error);
    FUZZ_CHECK(again, "the written text does not read back (" + error + "): " + fuzz::shown(once));
    FUZZ_CHECK(*again == *v, "read back differently: " + fuzz::shown(once));
    const std::string twice = engine::serialize(*again);
    FUZZ_CHECK(twice == once, "written differently the second time:\n" + fuzz::shown(once) + "\n" + fuzz::shown(twice));
    return 0;
}
