// Item metadata texts: what is read is written back to a text that reads the same, and any
// fields the game sets (any bytes in keys and values) survive the text form.
#include <fuzzer/FuzzedDataProvider.h>

#include <optional>
#include <string>

#include "engine/item.hpp"
#include "fuzz/check.hpp"

namespace {

void round_trip(const engine::ItemMeta& m) {
    const std::string once = m.serialize();
    for (char c : once)
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f, "the text is not one printable line: " + fuzz::shown(once));
    const std::optional<engine::ItemMeta> again = engine::ItemMeta::deserialize(once);
    FUZZ_CHECK(again, "the written text is refused: " + fuzz::shown(once));
    FUZZ_CHECK(*again == m, "read back with other fields: " + fuzz::shown(once));
    FUZZ_CHECK(again->serialize() == once, "written differently the second time: " + fuzz::shown(once));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (const std::optional<engine::ItemMeta> m = engine::ItemMeta::deserialize(fuzz::as_text(data, size)))
        round_trip(*m);

    FuzzedDataProvider in(data, size);
    engine::ItemMeta built;
    while (in.remaining_bytes() > 0) {
        const std::string key = in.ConsumeRandomLengthString(32);
        const std::string value = in.ConsumeRandomLengthString(128);
        built.set_string(key, value);
        FUZZ_CHECK(built.get_string(key) == value, "a set field reads back");
    }
    round_trip(built);
    return 0;
}
