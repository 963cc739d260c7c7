// The bot framework's text encoding (bots' saved state, the world file "orvik"): a decoded record
// is written without losing a field, and from then on writing and reading change nothing (the
// first write may round positions and print numbers as the scripts print them, by design).
#include <string>

#include "engine/value.hpp"
#include "fuzz/check.hpp"
#include "mods/orvik/orvik.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const engine::TablePtr first = orvik::Orvik::convertdata(text);
    FUZZ_CHECK(first, "a text always decodes to a record");
    const std::string once = orvik::Orvik::convertdata(*first);
    const engine::TablePtr second = orvik::Orvik::convertdata(std::string_view(once));
    for (const auto& [key, value] : *first)
        FUZZ_CHECK(second->has(key), "the field \"" + fuzz::shown(key.as_string()) + "\" (" + fuzz::shown(engine::serialize(value)) +
                                         ") is lost by a write: " + fuzz::shown(once));
    FUZZ_CHECK(second->size() == first->size(), "a write adds fields: " + fuzz::shown(once));
    const std::string twice = orvik::Orvik::convertdata(*second);
    FUZZ_CHECK(twice == once, "written differently the second time:\n" + fuzz::shown(once) + "\n" + fuzz::shown(twice));
    const engine::TablePtr third = orvik::Orvik::convertdata(std::string_view(twice));
    FUZZ_CHECK(engine::Value(third) == engine::Value(second), "read differently the second time: " + fuzz::shown(twice));

    // Texts a player typed lose the separators, so they stay one value.
    const std::string clean = orvik::Orvik::clean_text(text);
    auto record = engine::Table::make();
    record->set("name", clean);
    const std::string named = orvik::Orvik::convertdata(*record);
    const engine::Value back = orvik::Orvik::convertdata(std::string_view(named))->get("name");
    FUZZ_CHECK(clean.empty() || back.as_string() == clean || back.is_number(),
               "a cleaned text reads back as " + fuzz::shown(back.as_string()) + ", not " + fuzz::shown(clean));
    return 0;
}
