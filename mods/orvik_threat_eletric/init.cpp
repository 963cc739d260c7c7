// The package's entry: the table, the devices, the weapons with their recipes, and the three
// terminator kinds, in that order.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/crafting.hpp"
#include "engine/log.hpp"
#include "engine/packages.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "mods/orvik/orvik.hpp"
#include "mods/orvik_electric/electric.hpp"
#include "mods/orvik_nitroglycerine/nitroglycerine.hpp"
#include "mods/orvik_threat_eletric/devices.hpp"
#include "mods/orvik_threat_eletric/orvik_threat_eletric.hpp"

namespace orvik_threat_eletric {

using engine::ObjectRef;
using engine::Vec3;
using orvik::Bot;

// Sets up the package's content from load, the function handed to the registration object at the
// end: load gives up unless the bot framework and the electric library have their tables, then
// publishes one shared OrvikThreatEletric and registers devices, recipes, tools and bot kinds
// against it. The tools and kinds capture a raw pointer to that table and merely forward to its
// methods, so the table must live as long as they do. The accessors look the two library tables up
// anew on each call, and fields hands out the package's own state of a bot.
OrvikThreatEletric::OrvikThreatEletric(engine::Game& g) : game(g) {
    // Holds the game by reference, so the game must outlive the table. chance(n) draws through
    // this function: chance(3) succeeds when random(1, 3) gives 1.
    random = [&g](int a, int b) { return g.random().next(a, b); };
}

// Null when no such table is set; explode tests for that before it does anything.
orvik::Orvik* OrvikThreatEletric::framework() const { return game.table<orvik::Orvik>("orvik"); }

orvik_electric::OrvikElectric* OrvikThreatEletric::electric() const {
    return game.table<orvik_electric::OrvikElectric>(kElectricPackage);
}

// Returns a reference into the bot's own part, so what record writes to hp2 is what punched reads
// later.
Fields& fields(Bot& bot) { return bot.part<Fields>(kPackage); }

namespace {

// The output string is passed on as it is, so a count may follow the name: the timed bomb's recipe
// appends " 2".
void craft(engine::Game& game, const std::string& output, std::vector<std::vector<std::string>> rows) {
    engine::CraftRecipe r;
    r.output = output;
    r.recipe = std::move(rows);
    game.crafting().register_craft(std::move(r));
}

void register_tools(engine::Game& game, OrvikThreatEletric& t) {
    OrvikThreatEletric* table = &t;
    struct Core {
        const char* name;
        const char* description;
        const char* image;
        bool bolt;
        double radius;
    };
    // The two cores share this code and differ by data: the first fires lightning1 and blasts with
    // radius 20, the second fires lightning2 and blasts with radius 30.
    for (const Core& c : {Core{kCore, "High voltage core", "orvik_threat_eletric_core.png", false, kCoreRadius},
                          Core{kCore2, "Lightning core", "orvik_threat_eletric_core2.png", true, kCore2Radius}}) {
        engine::ItemDef def;
        def.name = c.name;
        def.description = c.description;
        def.inventory_image = c.image;
        // No tool capabilities: a bot holding it takes it as its tool, not as a weapon.
        const bool bolt = c.bolt;
        // Copied into a local, like bolt, because the callbacks outlive this temporary list;
        // capturing c by reference would leave them dangling.
        const double radius = c.radius;
        def.on_use = [table, bolt](engine::ItemStack, engine::Actor* user, const engine::PointedThing& pointed) {
            return table->core_use(user, pointed, bolt);
        };
        def.on_place = [table, radius](engine::ItemStack stack, engine::Actor* user, const engine::PointedThing&) {
            return table->core_place(std::move(stack), user, radius);
        };
        game.registry().register_tool(std::move(def));
    }

    engine::ItemDef gun;
    gun.name = kStungun;
    gun.description = "Stungun";
    gun.inventory_image = "orvik_threat_eletric_stungun.png";
    gun.on_use = [table](engine::ItemStack, engine::Actor*, const engine::PointedThing& pointed) {
        return table->stungun_use(pointed);
    };
    game.registry().register_tool(std::move(gun));
}

// Common base of the three kinds. The weapon is given as a starting item beside four steel ingots,
// and the 200 hit points become the first armour record when the bot spawns.
orvik::BotDef terminator(const char* name, const char* texture, const char* weapon, double dmg) {
    return orvik::BotDef{
        .name = std::string(name),
        .texture = std::vector<std::string>{texture},
        .hp = 200,
        .name_color = std::string(),
        .team = std::string(kTeam),
        .type = std::string("monster"),
        .dmg = dmg,
        .damage_by_blocks = 0,
        .drop_dead_body = 0,
        .escape = 0,
        .attack_players = 1,
        .attack_chance = 3,
        .building = 0,
        .attacking = 1,
        .talking = 0,
        .start_with_items = std::map<std::string, int>{{"default:steel_ingot", 4}, {weapon, 1}},
        .light = 0,
    };
}

void register_kinds(orvik::Orvik& o, OrvikThreatEletric& t) {
    OrvikThreatEletric* table = &t;
    orvik::BotDef t3 = terminator(kTerminator3, "orvik_threat_eletric_terminator.png^[colorize:#00ff0033", kStungun, 5);
    t3.arm = 4;
    orvik::BotDef t1 = terminator(kTerminator, "orvik_threat_eletric_terminator.png", kCore, 9);
    orvik::BotDef t2 =
        terminator(kTerminator2, "orvik_threat_eletric_terminator.png^[colorize:#fa7fff44", kCore2, 9);
    t2.floating = 1;
    // Goes through pointers so that the definitions are changed in place and can then be moved
    // from; a braced list of the objects themselves would hold constant copies.
    for (orvik::BotDef* def : {&t3, &t1, &t2}) {
        // Spawning and loading share record, since hp2 has to be taken afresh in both cases.
        def->spawn = [table](Bot& b) { return table->record(b); };
        def->on_load = [table](Bot& b) { return table->record(b); };
        def->on_step = [table](Bot& b, double) { return table->step(b); };
        def->on_punching = [table](Bot& b, ObjectRef target) { return table->punching(b, target); };
        // The damage argument is dropped: punched works out the loss by comparing the hit points
        // with hp2.
        def->on_punched = [table](Bot& b, ObjectRef puncher, double) { return table->punched(b, puncher); };
        def->death = [table](Bot& b, ObjectRef, Vec3 pos) { return table->death(b, pos); };
        o.create_bot(std::move(*def));
    }
}

void load(engine::Game& game) {
    orvik::Orvik* o = game.table<orvik::Orvik>("orvik");
    // Tested before set_table, so after a failure no half-built package table can be found by
    // others.
    if (!o || !game.table<orvik_electric::OrvikElectric>(kElectricPackage)) {
        game.log().error(kPackage, "the bot framework or the electric library is not loaded; nothing registered");
        return;
    }
    auto table = std::make_shared<OrvikThreatEletric>(game);
    game.set_table(kPackage, table);

    // Tested once, and the same answer decides both the bomb's registration and its recipe, so
    // neither appears without the other.
    const bool blast = game.table<orvik_nitroglycerine::OrvikNitroglycerine>(kBlastPackage) != nullptr;
    register_devices(game, *table, blast);
    craft(game, kCamOff,
          {{"default:steel_ingot", "dye:black", "default:steel_ingot"},
           {"default:glass", kCore2, "default:glass"},
           {"default:steel_ingot", "dye:black", "default:steel_ingot"}});
    if (blast)
        craft(game, std::string(kTimedBomb) + " 2",
              {{"default:steel_ingot", "default:coal_lump", "default:steel_ingot"},
               {"default:steel_ingot", "default:mese_crystal", "default:steel_ingot"},
               {"", "", ""}});
    register_tools(game, *table);
    craft(game, kStungun,
          {{"default:steel_ingot", "default:mese_crystal_fragment", "default:steel_ingot"},
           {"default:steel_ingot", "default:mese_crystal", "default:steel_ingot"},
           {"default:steel_ingot", "dye:black", "default:steel_ingot"}});
    // Comes after register_tools because the kinds name those weapons among their starting items.
    register_kinds(*o, *table);
}

const engine::PackageRegistration registration{{
    .name = kPackage,
    .depends = {"default", "orvik", kElectricPackage},
    .optional_depends = {kBlastPackage, "dye", "fire"},
    .dir = "mods/orvik_threat_eletric",
    .load = load,
}};

}  // namespace

}  // namespace orvik_threat_eletric
