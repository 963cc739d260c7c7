// Entities' saved texts (creatures, boats, vehicles, dropped items, projectiles...): an entity of
// any kind activated from any saved text saves one that, from the next activation on, is saved as
// it was read.
#include <optional>
#include <string>
#include <vector>

#include "engine/entity.hpp"
#include "engine/objects.hpp"
#include "fuzz/check.hpp"
#include "fuzz/game.hpp"

namespace {

engine::Game* game;
std::vector<std::string> kinds;
engine::Vec3 spot{0, fuzz::kGround + 1.5, 0};

std::optional<std::string> activate_and_save(const std::string& kind, const std::string& staticdata) {
    const engine::ObjectRef obj = game->objects().add_entity(spot, kind, staticdata);
    std::optional<std::string> saved;
    if (engine::Entity* e = obj.entity()) saved = e->get_staticdata();
    if (!obj.entity()) saved.reset();  // removed itself while saving
    for (engine::ObjectRef o : game->objects().entities()) o.remove();
    return saved;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    game = fuzz::make_game({.world = "freeworld", .players = false}).release();
    kinds = game->objects().entity_names();
    FUZZ_CHECK(!kinds.empty(), "entity kinds are registered");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static long inputs = 0;
    ++inputs;
    spot = {double(inputs % 49 - 24), fuzz::kGround + 1.5, double(inputs / 49 % 49 - 24)};
    const std::string& kind = kinds[(size_t(data[0]) << 8 | data[1]) % kinds.size()];
    const std::string staticdata(fuzz::as_text(data + 2, size - 2));
    const std::optional<std::string> first = activate_and_save(kind, staticdata);
    if (!first) return 0;
    const std::optional<std::string> second = activate_and_save(kind, *first);
    if (!second) return 0;  // a kind may decline what it saved (a bot's "destroy_on_load")
    const std::optional<std::string> third = activate_and_save(kind, *second);
    FUZZ_CHECK(third && *third == *second, kind + " saved another text after an activation:\n" + fuzz::shown(*second, 2000) +
                                               "\n" + fuzz::shown(third.value_or("(removed)"), 2000));
    return 0;
}
