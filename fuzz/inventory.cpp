// Saved inventories: a text that reads is written back to one that reads to the same lists; a
// damaged text leaves the inventory as it was.
#include <optional>
#include <string>

#include "engine/inventory.hpp"
#include "fuzz/check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    engine::Inventory inv;
    inv.set_size("main", 2);
    inv.set_stack("main", 1, engine::ItemStack("default:stone 5"));
    const engine::Inventory before = inv;
    std::string error;
    if (!inv.deserialize(text, &error)) {
        FUZZ_CHECK(inv == before, "a refused text changed the inventory");
        FUZZ_CHECK(!error.empty(), "a refused text gives its reason");
        return 0;
    }
    const std::string once = inv.serialize();
    engine::Inventory again;
    FUZZ_CHECK(again.deserialize(once, &error), "the written text is refused (" + error + "): " + fuzz::shown(once));
    FUZZ_CHECK(again == inv, "read back with other lists: " + fuzz::shown(once));
    FUZZ_CHECK(again.serialize() == once, "written differently the second time: " + fuzz::shown(once));
    return 0;
}
