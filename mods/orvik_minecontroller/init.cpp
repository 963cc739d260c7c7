// The package's entry: the table, the two recipes and tools, the form handler, the control step
// and the standing body entity.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/crafting.hpp"
#include "engine/forms.hpp"
#include "engine/log.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "engine/players.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "mods/orvik_minecontroller/orvik_minecontroller.hpp"

namespace orvik_minecontroller {

using engine::ItemStack;

// Both are held by reference, so the game and the bot framework's table must outlive this object.
OrvikMinecontroller::OrvikMinecontroller(engine::Game& g, orvik::Orvik& o) : game(g), orvik(o) {}

namespace {

void register_recipes(engine::Game& game) {
    const char* steel = "default:steel_ingot";
    const char* shard = "default:obsidian_shard";
    // Each inner vector is one row of the grid, from top to bottom.
    auto shaped = [&game](const char* output, std::vector<std::vector<std::string>> rows) {
        engine::CraftRecipe r;
        r.output = output;
        r.recipe = std::move(rows);
        game.crafting().register_craft(std::move(r));
    };
    // The recipes share the steel sides and the shard at the bottom centre; only the upper two
    // centre cells tell them apart.
    shaped(kController, {{steel, "default:diamond", steel}, {steel, "default:mese", steel}, {steel, shard, steel}});
    shaped(kTake, {{steel, "default:gold_ingot", steel}, {steel, "default:goldblock", steel}, {steel, shard, steel}});
}

void register_tools(engine::Game& game, OrvikMinecontroller& t) {
    // The callbacks outlive this call and so capture a plain pointer to the table, not this
    // function's parameter. The table must exist for as long as the tools can be used.
    OrvikMinecontroller* mc = &t;
    // Both give nothing back: the wielded stack stays as it is, unworn.
    engine::ItemDef controller;
    controller.name = kController;
    controller.description = "Mind manipulator";
    controller.inventory_image = "orvik_minecontroller.png";
    controller.on_use = [mc](ItemStack, engine::Actor* user,
                             const engine::PointedThing& pointed) -> std::optional<ItemStack> {
        mc->controller_use(user, pointed);
        return std::nullopt;
    };
    controller.on_place = [mc](ItemStack, engine::Actor* user,
                               const engine::PointedThing& pointed) -> std::optional<ItemStack> {
        mc->controller_place(user, pointed);
        return std::nullopt;
    };
    game.registry().register_tool(std::move(controller));

    engine::ItemDef take;
    take.name = kTake;
    take.description = "Take tool";
    take.inventory_image = "orvik_minecontroller.png^[colorize:#aaaa00aa";
    take.on_use = [mc](ItemStack, engine::Actor* user,
                       const engine::PointedThing& pointed) -> std::optional<ItemStack> {
        mc->take_use(user, pointed);
        return std::nullopt;
    };
    game.registry().register_tool(std::move(take));
}

void register_body(engine::Game& game, OrvikMinecontroller& t) {
    engine::EntityKind kind;
    engine::ObjectProperties& p = kind.initial_properties;
    p.hp_max = 20;
    p.physical = true;
    p.weight = 5;
    // The box reaches 1.0 below the object's position. A body added one node above the player's
    // position therefore stands with its base exactly there.
    p.collisionbox = {-0.35, -1.0, -0.35, 0.35, 0.8, 0.35};
    p.visual = "mesh";
    p.mesh = t.orvik.character_model;
    p.makes_footstep_sound = false;
    OrvikMinecontroller* mc = &t;
    // Each body is a new object bound to the same table, through which it finds its possession.
    kind.make = [mc] { return std::make_unique<StandingBody>(*mc); };
    game.objects().register_entity(kBody, std::move(kind));
}

void load(engine::Game& game) {
    // Everything here works through the bot framework's table, so without it the load stops before
    // any recipe, tool or handler exists.
    orvik::Orvik* o = game.table<orvik::Orvik>("orvik");
    if (!o) {
        game.log().error(kPackage, "the bot framework is not loaded; nothing registered");
        return;
    }
    auto table = std::make_shared<OrvikMinecontroller>(game, *o);
    // The game shares ownership of the table from here on, which keeps the raw pointer in the
    // callbacks below valid after `table` goes out of scope.
    game.set_table(kPackage, table);
    OrvikMinecontroller* mc = table.get();
    register_recipes(game);
    register_tools(game, *mc);
    game.forms().register_on_player_receive_fields(
        [mc](engine::Actor& player, const std::string& formname, const engine::FormFields& fields) {
            return mc->receive_fields(player, formname, fields);
        });
    game.scheduler().register_globalstep([mc](double dtime) { mc->globalstep(dtime); });
    // A player who leaves takes neither a possession nor an open take form along.
    game.players().register_on_leaveplayer([mc](engine::Player& player) {
        mc->userss.erase(player.name());
        // exit detaches the player at once but erases the entry only in its delayed half, so `it`
        // stays valid during the call. If the player is still away by then, the delayed half just
        // drops the entry.
        if (auto it = mc->users.find(player.name()); it != mc->users.end()) mc->exit(it->second);
    });
    register_body(game, *mc);
}

// The required packages supply the bot table and the recipe ingredients. The optional ones are
// looked up at the moment of use, and the lookup may give null.
const engine::PackageRegistration registration{{
    .name = kPackage,
    .depends = {"orvik", "default"},
    .optional_depends = {"mobs", "armor"},
    .dir = "mods/orvik_minecontroller",
    .load = load,
}};

}  // namespace

}  // namespace orvik_minecontroller
