// Item texts (inventories, drops, recipes, saved bots): a stack read from a text is written back
// as a text that reads to the same stack; and a stack the game builds (any name of the registry's
// form, count, wear and metadata bytes) survives being written and read.
#include <fuzzer/FuzzedDataProvider.h>

#include <optional>
#include <string>

#include "engine/item.hpp"
#include "fuzz/check.hpp"

namespace {

void round_trip(const engine::ItemStack& s, const std::string& from) {
    const std::string once = s.to_string();
    const std::optional<engine::ItemStack> again = engine::ItemStack::parse(once);
    FUZZ_CHECK(again, "the written text is refused: " + fuzz::shown(once) + " (from " + fuzz::shown(from) + ")");
    FUZZ_CHECK((s.empty() && again->empty()) || *again == s,
               "read back as another stack: " + fuzz::shown(once) + " (from " + fuzz::shown(from) + ")");
    FUZZ_CHECK(again->to_string() == once, "written differently the second time: " + fuzz::shown(once));
}

std::string item_name(FuzzedDataProvider& in) {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz_0123456789:ABZ";
    std::string name;
    const size_t n = in.ConsumeIntegralInRange<size_t>(1, 24);
    for (size_t i = 0; i < n; ++i) name += kChars[in.ConsumeIntegralInRange<size_t>(0, sizeof kChars - 2)];
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(fuzz::as_text(data, size));
    if (const std::optional<engine::ItemStack> s = engine::ItemStack::parse(text)) {
        round_trip(*s, text);
        FUZZ_CHECK(engine::ItemStack(text) == *s, "the constructor and parse differ: " + fuzz::shown(text));
    } else {
        FUZZ_CHECK(engine::ItemStack(text).empty(), "an unreadable text gives the empty stack");
    }

    FuzzedDataProvider in(data, size);
    engine::ItemStack built(item_name(in), in.ConsumeIntegralInRange<int>(1, engine::kMaxCount),
                            in.ConsumeIntegralInRange<int>(0, engine::kMaxWear));
    const int fields = in.ConsumeIntegralInRange<int>(0, 4);
    for (int i = 0; i < fields; ++i) {
        const std::string key = in.ConsumeRandomLengthString(16);
        built.meta.set_string(key, in.ConsumeRandomLengthString(64));
    }
    round_trip(built, "a built stack");
    return 0;
}
