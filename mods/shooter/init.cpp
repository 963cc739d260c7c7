// The package's start: the table, the settings and configuration files, then the weapon files.
#include <memory>

#include "engine/log.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "engine/scheduler.hpp"
#include "engine/storage.hpp"
#include "mods/shooter/files.hpp"
#include "mods/shooter/shooter.hpp"
#include "platform/packages/dye/dye.hpp"

namespace shooter {

namespace {

// A file that cannot be read leaves the settings as they are, so both configuration files are
// optional.
void read_conf(engine::Game& game, Shooter& sh, const std::filesystem::path& path) {
    if (std::optional<std::string> text = engine::read_file(path)) sh.config.parse(game, *text, path.string());
}

void load(engine::Game& game) {
    auto sh = std::make_shared<Shooter>(game);
    game.set_table(kPackage, sh);
    // The entity names are matched by prefix, so "mobs_animal:cow" is taken and "my_mobs:cow" is
    // not. They go in before the files are read, so parse starts from a filled list.
    Config& c = sh->config;
    // The creature packages are optional dependencies, so their kinds are registered by now.
    for (const std::string& name : game.objects().entity_names())
        if (name.starts_with("mobs")) c.SHOOTER_ENTITIES.push_back(name);
    if (game.is_singleplayer()) c.apply_singleplayer();
    if (std::optional<std::filesystem::path> dir = game.packages().dir(kPackage)) read_conf(game, *sh, *dir / kConfFile);
    // The world's file is read last, so for a setting given in both files its value wins over the
    // package's.
    if (!game.options().world_dir.empty()) read_conf(game, *sh, game.options().world_dir / kConfFile);
    // Copied only now that both files are read; later changes to the setting do not reach this
    // list.
    sh->allowed_entities = c.SHOOTER_ENTITIES;
    if (const dye::Dye* d = game.table<dye::Dye>("dye"))
        sh->colors = d->basecolors;
    else
        sh->colors = {"white", "grey", "black", "red", "yellow", "green", "cyan", "blue", "magenta"};
    if (!game.is_singleplayer() && c.SHOOTER_ADMIN_WEAPONS) {
        Shooter* self = sh.get();
        game.scheduler().register_globalstep([self](double dtime) { self->admin_step(dtime); });
    }
    // The loaders read the settings once, while they register things, so they must come after the
    // configuration files. A disabled weapon gets no items, entities or recipes from its loader.
    if (c.SHOOTER_ENABLE_CROSSBOW) load_crossbow(game, *sh);
    if (c.SHOOTER_ENABLE_GUNS) load_guns(game, *sh);
    if (c.SHOOTER_ENABLE_FLARES) load_flaregun(game, *sh);
    if (c.SHOOTER_ENABLE_HOOK) load_grapple(game, *sh);
    if (c.SHOOTER_ENABLE_GRENADES) load_grenade(game, *sh);
    if (c.SHOOTER_ENABLE_ROCKETS) load_rocket(game, *sh);
    if (c.SHOOTER_ENABLE_TURRETS) load_turret(game, *sh);
}

const engine::PackageRegistration registration{{
    .name = kPackage,
    .depends = {"default"},
    .optional_depends = {"tnt", "dye", "wool", "mobs", "mobs_animal", "mobs_monster", "mobs_npc"},
    .dir = "mods/shooter",
    .load = load,
}};

}  // namespace

}  // namespace shooter
