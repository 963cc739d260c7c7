// The monsters package's entry.
#include <memory>

#include "engine/log.hpp"
#include "engine/packages.hpp"
#include "mods/mobs_monster/mobs_monster.hpp"

namespace mobs_monster {

namespace {

void load(engine::Game& game) {
    mobs::Mobs* m = game.table<mobs::Mobs>(mobs::kPackage);
    if (!m) {
        game.log().error(kPackage, "the creature framework is not loaded");
        return;
    }
    auto t = std::make_shared<MobsMonster>(game, *m);
    // The item and monster loaders store raw pointers to this table in callbacks, so it has to
    // live as long as they can run.
    game.set_table(kPackage, t);
    // Registers the lava orb and the crystal spike's fallback alias, both of which are named in
    // monster drops.
    load_items(*t);
    load_monsters(*t);
    game.log().action(kPackage, "monsters loaded");
}

// The tool rank package is optional because load_items checks for it before overriding the
// pickaxe.
const engine::PackageRegistration registration{{
    .name = kPackage,
    .depends = {"default", mobs::kPackage},
    .optional_depends = {"fire", "farming", "creative", kBiomePackage, kToolRankPackage},
    .dir = "mods/mobs_monster",
    .load = load,
}};

}  // namespace

}  // namespace mobs_monster
