// The bot spawner's form: its owner's submissions (any field, any text) keep the spawner's
// settings storable and shown back as they are stored; a stranger changes nothing.
#include <string>

#include "engine/form_parser.hpp"
#include "fuzz/check.hpp"
#include "fuzz/game.hpp"
#include "mods/orvik/orvik.hpp"

namespace {

// These pointers are set once in LLVMFuzzerInitialize and stay valid for the whole process, so all
// inputs share one game.
engine::Game* game;
orvik::Orvik* framework;
fuzz::FormDriver* driver;
const engine::Vec3 kSpawner{3, fuzz::kGround + 1, 3};

// The metadata text after the latest action. It is seeded after the spawner is placed and before
// play, so the first comparison is with this input's own spawner.
std::string last_meta;

void check_spawner(engine::Player& p, fuzz::FormDriver::Action a) {
    const engine::NodeMeta* meta = game->map().find_meta(kSpawner);
    if (!meta || game->map().get_node(kSpawner).name != orvik::kSpawnerNode) return;
    const std::string now = meta->serialize();
    // Run is exempt because the driver draws a player for it too, though the game's own step may
    // be what changed the metadata.
    if (p.name() == fuzz::kStranger && a != fuzz::FormDriver::Action::Run)
        FUZZ_CHECK(now == last_meta, "a stranger changed the spawner");
    last_meta = now;
    FUZZ_CHECK(meta->get_string("owner") == fuzz::kOwner, "the spawner keeps its owner");
    const std::string team = meta->get_string("team");
    FUZZ_CHECK(orvik::Orvik::clean_text(team) == team, "a stored team holds no separators: " + fuzz::shown(team));
    // Built and parsed anew after each action, so a stored text holding ";" or "]" must survive
    // the escaping.
    const std::vector<engine::FormElement> form = engine::parse_formspec(framework->spawnerform_text(kSpawner));
    for (const char* key : {"team", "color"}) {
        const engine::FormElement* f = engine::find_element(form, key);
        FUZZ_CHECK(f && f->default_text == meta->get_string(key),
                   std::string("the form shows the stored ") + key + " " + fuzz::shown(meta->get_string(key)));
    }
    // Outside the loop because the element is named "time" but the metadata key is "t".
    const engine::FormElement* t = engine::find_element(form, "time");
    FUZZ_CHECK(t && t->default_text == meta->get_string("t"), "the form shows the stored time");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    game = fuzz::make_game({}).release();
    framework = fuzz::table<orvik::Orvik>(*game, "orvik");
    driver = new fuzz::FormDriver(*game);
    driver->open = [](engine::Player& p, FuzzedDataProvider&) { fuzz::rightclick(*game, p, kSpawner); };
    driver->after_each = check_spawner;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::fresh_start(*game);
    // fresh_start resets players and entities but not nodes, so the last input's spawner may still
    // stand here.
    game->map().set_node(kSpawner, engine::Node{"air", 0, 0});
    // Aims at the grass node (3, 0, 3), whose top is kSpawner at (3, 1, 3).
    fuzz::place(*game, *game->players().get(fuzz::kOwner), orvik::kSpawnerNode, kSpawner - engine::Vec3(0, 1, 0));
    FUZZ_CHECK(game->map().get_node(kSpawner).name == orvik::kSpawnerNode, "the spawner is placed");
    last_meta = game->map().find_meta(kSpawner)->serialize();
    FuzzedDataProvider in(data, size);
    driver->play(in);
    return 0;
}
