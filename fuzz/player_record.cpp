// Saved players: a player joining with any stored record leaves with a record that, from the
// next join on, is read and saved again as it was.
#include <optional>
#include <string>

#include "engine/storage.hpp"
#include "fuzz/check.hpp"
#include "fuzz/game.hpp"

namespace {

engine::Game* game;

// The record the player leaves with, after joining with `stored`.
std::optional<std::string> join_and_leave(const std::string& stored) {
    engine::Storage& storage = game->storage();
    FUZZ_CHECK(storage.put("players", fuzz::kOwner, stored), "the record is stored");
    FUZZ_CHECK(game->players().join(fuzz::kOwner).valid(), "the player joins");
    FUZZ_CHECK(game->players().leave(fuzz::kOwner), "the player leaves");
    return storage.get("players", fuzz::kOwner);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    game = fuzz::make_game({.players = false}).release();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string stored(fuzz::as_text(data, size));
    const std::optional<std::string> first = join_and_leave(stored);
    FUZZ_CHECK(first, "the player is saved");
    const std::optional<std::string> second = join_and_leave(*first);
    const std::optional<std::string> third = join_and_leave(*second);
    FUZZ_CHECK(second && third && *third == *second,
               "a player's record changes at every join:\n" + fuzz::shown(*second, 2000) + "\n" + fuzz::shown(third.value_or(""), 2000));
    return 0;
}
