// The package's entry: settings, the marker, the explosives, the ignition action and the recipes.
#include <cmath>
#include <limits>
#include <memory>

#include "engine/crafting.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/node_actions.hpp"
#include "engine/packages.hpp"
#include "engine/settings.hpp"
#include "mods/tnt/tnt.hpp"
#include "platform/packages/default_base/default_base.hpp"

namespace tnt {

// Loads the package: it reads the settings, registers the marker, gunpowder, the ignition action,
// the recipes and the package's own TNT kind, and leaves the content table for when all packages
// have loaded. One Tnt object, held in the game's package table, carries the settings and is
// shared by the callbacks. The settings must be read first, since the later steps depend on them.
void register_gunpowder(engine::Game& game, Tnt& t);

namespace {

using engine::Vec3;

// With "enable_tnt" unset, TNT is on in single-player only. The radius starts at 3 and is replaced
// only by a valid value: 5 is taken, while 0, 3.5 or infinity logs a warning and keeps 3. The
// upper bound is tested before the cast because converting a double outside int's range is
// undefined.
void read_settings(engine::Game& game, Tnt& t) {
    engine::Settings& s = game.settings();
    t.enable_tnt = s.get_bool("enable_tnt").value_or(game.is_singleplayer());
    t.tnt_radius = 3;
    if (std::optional<double> r = s.get_number("tnt_radius")) {
        // A kind's radius is a whole number of at least 1 (0 would divide the damage radius by zero).
        if (std::isfinite(*r) && *r >= 1 && *r <= std::numeric_limits<int>::max() && std::floor(*r) == *r)
            t.tnt_radius = int(*r);
        else
            game.log().warning(kPackage, "tnt_radius " + engine::format_number(*r) +
                                             " is not a whole number of at least 1; 3 is used");
    }
}

void register_marker(engine::Game& game) {
    engine::Game* g = &game;
    engine::NodeDef d;
    d.name = kBoom;
    d.drawtype = "airlike";
    d.paramtype = "light";
    d.sunlight_propagates = true;
    d.walkable = false;
    d.pointable = false;
    d.light_source = default_base::LIGHT_MAX;
    d.drop = engine::Drop{};
    d.groups = {{"dig_immediate", 3}};
    // The marker clears itself: placing it starts a short timer, and on_timer removes the node.
    d.on_construct = [g](Vec3 pos) { g->map().get_timer(pos).start(0.4); };
    d.on_timer = [g](Vec3 pos, double) {
        g->map().remove_node(pos);
        return false;
    };
    d.on_blast = [](Vec3, double) { return std::vector<engine::ItemStack>{}; };
    game.registry().register_node(std::move(d));
}

void register_ignition(engine::Game& game, Tnt& t) {
    Tnt* self = &t;
    engine::NodeActions::Abm abm;
    abm.label = "TNT ignition";
    abm.nodenames = {"group:tnt", kGunpowder};
    abm.neighbors = {kFlame, "default:lava_source", "default:lava_flowing"};
    abm.interval = 4;
    abm.chance = 1;
    // Lit forms have neither the group "tnt" nor the gunpowder name, so the action does not match
    // them again.
    abm.action = [self](Vec3 pos, const engine::Node& node, int, int) { self->burn(pos, node.name); };
    game.node_actions().register_abm(std::move(abm));
}

void register_recipes(engine::Game& game, const Tnt& t) {
    engine::Crafting& c = game.crafting();
    engine::CraftRecipe powder;
    powder.type = "shapeless";
    powder.output = "tnt:gunpowder 5";
    powder.items = {"default:coal_lump", "default:gravel"};
    c.register_craft(powder);
    // The block is registered only when TNT is enabled, so its recipe is too. It takes 5
    // gunpowder, exactly what one powder craft yields.
    if (!t.enable_tnt) return;
    engine::CraftRecipe block;
    block.output = kTnt;
    block.recipe = {{"group:wood", kGunpowder, "group:wood"},
                    {kGunpowder, kGunpowder, kGunpowder},
                    {"group:wood", kGunpowder, "group:wood"}};
    c.register_craft(block);
}

void load(engine::Game& game) {
    auto t = std::make_shared<Tnt>(game);
    // The node callbacks keep raw pointers to this object, so the table's shared ownership must
    // last as long as they can run.
    game.set_table(kPackage, t);
    read_settings(game, *t);
    register_marker(game);
    register_gunpowder(game, *t);
    if (t->enable_tnt) register_ignition(game, *t);
    register_recipes(game, *t);
    // damage_radius is left unset, so register_tnt derives it: 6 for the default radius of 3.
    BoomDef own;
    own.name = kTnt;
    own.description = "TNT";
    own.radius = t->tnt_radius;
    t->register_tnt(own);
    // Once every package has registered its nodes.
    Tnt* self = t.get();
    game.packages().register_on_loaded([self] { self->build_cid_data(); });
}

const engine::PackageRegistration registration{{
    .name = kPackage,
    .depends = {"default"},
    .optional_depends = {"fire"},
    .dir = "mods/tnt",
    .load = load,
}};

}  // namespace

}  // namespace tnt
