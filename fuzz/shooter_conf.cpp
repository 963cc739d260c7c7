// "shooter.conf": any file is read line by line into the settings it can take (nothing in it is
// ever run), and the guns and blasts then work with whatever it set.
#include <string>

#include "engine/objects.hpp"
#include "fuzz/check.hpp"
#include "fuzz/game.hpp"
#include "mods/shooter/shooter.hpp"

namespace {

// Parses each input into a fresh Config, installs it in the long-lived Shooter table, then has one
// player shoot at another player and at a node and sets off a blast. The game and the table are
// made once and shared by the inputs, so a run replaces the config, places both players again and
// clears the entities at its end.
engine::Game* game;
shooter::Shooter* sh;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    game = fuzz::make_game({}).release();
    sh = fuzz::table<shooter::Shooter>(*game, "shooter");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    shooter::Config config;
    const int taken = config.parse(*game, text, "shooter.conf");
    // The sign is tested before the cast, because a negative count turned into size_t would become
    // a huge number.
    FUZZ_CHECK(taken >= 0 && size_t(taken) <= size, "no more assignments than lines");
    sh->config = config;
    // The table holds this list beside its config, so assigning config alone would leave the list
    // of the input before.
    sh->allowed_entities = config.SHOOTER_ENTITIES;

    engine::Player& ann = *game->players().get(fuzz::kOwner);
    engine::Player& bob = *game->players().get(fuzz::kStranger);
    ann.set_pos({0, fuzz::kGround + 0.5, 0});
    ann.set_look_horizontal(0);
    ann.set_look_vertical(0);
    bob.set_pos({0, fuzz::kGround + 0.5, 4});
    bob.set_hp(20);
    game->objects().add_entity({2, fuzz::kGround + 1, 4}, "mobs_animal:cow");
    for (const char* gun : {"shooter:pistol", "shooter:shotgun"}) {
        ann.set_wielded_item(engine::ItemStack(gun));
        game->interact().use_item(ann, engine::PointedThing::object(bob.object()));
        game->interact().use_item(ann, engine::PointedThing::node({0, fuzz::kGround, 6}, {0, fuzz::kGround + 1, 6}));
        game->run(0.5);
    }
    sh->blast({3, fuzz::kGround + 1, 3}, 2, 5, 3, ann.object());
    game->run(0.3);
    for (engine::ObjectRef o : game->objects().entities()) o.remove();
    return 0;
}
