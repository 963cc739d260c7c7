// The inventory browser's home file: every line is read as a home or kept aside as it was, and
// what the browser writes back reads to the same homes and the same kept lines.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/storage.hpp"
#include "fuzz/check.hpp"
#include "fuzz/game.hpp"
#include "worlds/freeworld/mods/tindrel/tindrel.hpp"

namespace {

engine::Game* game;
tindrel::Tindrel* browser;

// Positions are written as the scripts print numbers (14 digits); homes set in the game are whole.
bool near(engine::Vec3 a, engine::Vec3 b) {
    auto close = [](double x, double y) { return std::fabs(x - y) <= 1e-12 * std::max(1.0, std::fabs(x)); };
    return close(a.x, b.x) && close(a.y, b.y) && close(a.z, b.z);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    game = fuzz::make_game({.world = "freeworld", .players = false}).release();
    browser = fuzz::table<tindrel::Tindrel>(*game, "tindrel");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(fuzz::as_text(data, size));
    engine::Storage& storage = game->storage();
    FUZZ_CHECK(storage.write_world_file(tindrel::Tindrel::kHomeFile, text), "the home file is written");
    browser->load_homes();
    const auto homes = browser->home_pos;
    const auto kept = browser->damaged_home_lines;
    for (const std::string& line : kept)
        FUZZ_CHECK(text.find(line) != std::string::npos, "a kept line is not in the file: " + fuzz::shown(line));
    const std::string once = browser->homes_text();

    FUZZ_CHECK(storage.write_world_file(tindrel::Tindrel::kHomeFile, once), "the home file is written");
    browser->load_homes();
    for (const auto& [name, pos] : homes) {
        auto it = browser->home_pos.find(name);
        FUZZ_CHECK(it != browser->home_pos.end(), "the home of " + fuzz::shown(name) + " is lost: " + fuzz::shown(once));
        FUZZ_CHECK(near(it->second, pos), "the home of " + fuzz::shown(name) + " moved: " + fuzz::shown(once));
    }
    FUZZ_CHECK(browser->home_pos.size() == homes.size(), "homes were added: " + fuzz::shown(once));
    FUZZ_CHECK(browser->damaged_home_lines == kept, "the kept lines changed: " + fuzz::shown(once));
    FUZZ_CHECK(browser->homes_text() == once, "written differently the second time");
    return 0;
}
