// The animals package's entry: the translator, then the creature files in their order.
#include <memory>

#include "engine/log.hpp"
#include "engine/packages.hpp"
#include "mods/mobs_animal/mobs_animal.hpp"

namespace mobs_animal {

namespace {

void load(engine::Game& game) {
    mobs::Mobs* m = game.table<mobs::Mobs>(mobs::kPackage);
    // Returning before set_table leaves no table under this package's name, and no animal is
    // registered.
    if (!m) {
        game.log().error(kPackage, "the creature framework is not loaded");
        return;
    }
    // Must come before the loaders, which call the translator while building their descriptions.
    m->translator = [](const std::string& s) { return s; };
    auto t = std::make_shared<MobsAnimal>(game, *m);
    game.set_table(kPackage, t);
    load_chicken(*t);
    load_cow(*t);
    load_pumba(*t);
    load_bunny(*t);
    load_kitten(*t);
    game.log().action(kPackage, "animals loaded");
}

// The biome package is listed as optional because the cow, kitten and warthog loaders ask whether
// it is present when choosing spawn ground.
const engine::PackageRegistration registration{{
    .name = kPackage,
    .depends = {"default", mobs::kPackage},
    .optional_depends = {"farming", "bucket", "wool", "creative", kBiomePackage},
    .dir = "mods/mobs_animal",
    .load = load,
}};

}  // namespace

}  // namespace mobs_animal
