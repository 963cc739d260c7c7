// Bots' saved records, with every package's load and save hooks: a bot of any kind activated from
// a saved text saves a record that keeps its fields through the next activation, and from then on
// is saved as it was read.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/objects.hpp"
#include "fuzz/check.hpp"
#include "fuzz/game.hpp"
#include "mods/orvik/orvik.hpp"

namespace {

engine::Game* game;
orvik::Orvik* framework;
std::vector<std::string> kinds;

// Each input's bot somewhere else on the flat world, so what one changed (an ant's colony) is
// seldom where the next stands.
engine::Vec3 spot{0, fuzz::kGround + 1.5, 0};

std::optional<std::string> activate_and_save(const std::string& kind, const std::string& staticdata) {
    engine::ObjectRef obj = game->objects().add_entity(spot, kind, staticdata);
    orvik::Bot* bot = orvik::Orvik::is_bot(obj);
    std::optional<std::string> saved;
    if (bot) saved = bot->get_staticdata();
    for (engine::ObjectRef o : game->objects().entities()) o.remove();
    return saved;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    game = fuzz::make_game({.players = false}).release();
    framework = fuzz::table<orvik::Orvik>(*game, "orvik");
    for (const auto& [name, kind] : framework->kinds) kinds.push_back(name);
    FUZZ_CHECK(!kinds.empty(), "bot kinds are registered");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static long inputs = 0;
    ++inputs;
    spot = {double(inputs % 49 - 24), fuzz::kGround + 1.5, double(inputs / 49 % 49 - 24)};
    const std::string& kind = kinds[data[0] % kinds.size()];
    const std::string staticdata(fuzz::as_text(data + 1, size - 1));
    const std::optional<std::string> first = activate_and_save(kind, staticdata);
    if (!first || *first == "destroy_on_load") return 0;
    const engine::TablePtr before = orvik::Orvik::convertdata(std::string_view(*first));
    const std::optional<std::string> second = activate_and_save(kind, *first);
    // A record saved as a copy ("clone", mimic fields or not) holds that alone, and copies never
    // survive a reload.
    if (!second && before->has("clone")) return 0;
    FUZZ_CHECK(second, "a bot saved is activated again from its record (" + kind + ")");
    const engine::TablePtr after = orvik::Orvik::convertdata(std::string_view(*second));
    for (const auto& [key, value] : *before)
        FUZZ_CHECK(after->has(key), kind + " lost \"" + key.as_string() + "\" between two activations:\n" +
                                        fuzz::shown(*first, 2000) + "\n" + fuzz::shown(*second, 2000));
    // The first activation of a record may take from the world (an ant from its colony); from
    // then on a record is saved as it was read.
    const std::optional<std::string> third = activate_and_save(kind, *second);
    FUZZ_CHECK(third && *third == *second, kind + " saved another record after an activation:\n" +
                                               fuzz::shown(*second, 2000) + "\n" + fuzz::shown(third.value_or(""), 2000));
    return 0;
}
