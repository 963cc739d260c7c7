// The storm package's entry: the table, the hail cores, the carrier and hailstone entities and
// the three bot kinds.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "builtin/game/item_entity.hpp"
#include "engine/log.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "engine/registry.hpp"
#include "engine/settings.hpp"
#include "mods/orvik_storm/orvik_storm.hpp"

namespace orvik_storm {

using engine::ObjectRef;
using engine::Vec3;

OrvikStorm::OrvikStorm(engine::Game& g, orvik::Orvik& o) : game(g), orvik(o) {}

// The framework is looked up at each call, and nothing is hurt when it is missing. The result also
// tells whether `by` survived, so an object punching itself to death gets false although the punch
// was dealt.
bool OrvikStorm::punch(ObjectRef by, ObjectRef obj, double damage) {
    orvik::Orvik* o = game.table<orvik::Orvik>("orvik");
    if (!o || !o->punch_by(by, obj, damage)) return false;
    return by.valid() && by.get_hp().value_or(0) > 0;
}

namespace {

void register_cores(engine::Game& game, OrvikStorm& t) {
    struct Core {
        const char* name;
        const char* description;
        const char* image;
        int type;
    };
    for (const Core& c : {Core{kHailCore, "Hail core", "default_cloud.png", 1},
                          Core{kHailCore2, "Hail core 2", "default_ice.png", 2}}) {
        engine::ItemDef def;
        def.name = c.name;
        def.description = c.description;
        // Copied out of the loop's temporary list, because the callback runs long after that list
        // is gone.
        def.inventory_image = c.image;
        // No tool capabilities: a bot holding it takes it as its tool, not as a weapon.
        const int type = c.type;
        OrvikStorm* table = &t;
        def.on_use = [table, type](engine::ItemStack, engine::Actor* user,
                                   const engine::PointedThing&) -> std::optional<engine::ItemStack> {
            // The result of the shower is dropped: a refused use looks the same to the caller as a
            // successful one.
            table->shower(user, type);
            return std::nullopt;
        };
        game.registry().register_tool(std::move(def));
    }
}

void register_entities(engine::Game& game, OrvikStorm& t) {
    OrvikStorm* table = &t;

    engine::EntityKind carrier;
    engine::ObjectProperties& cp = carrier.initial_properties;
    cp.hp_max = 100;
    // Not physical while it circles: act() places the carrier itself and tests for walkable nodes.
    // It is switched to physical at the throw, so that the ground can stop it.
    cp.physical = false;
    cp.visual = "sprite";
    cp.visual_size = {1, 1, 1};
    cp.textures = {"orvik_air.png"};
    carrier.make = [table] { return std::make_unique<Carrier>(*table); };
    game.objects().register_entity(kCarrier, std::move(carrier));

    engine::EntityKind hail;
    engine::ObjectProperties& hp = hail.initial_properties;
    hp.hp_max = 1;
    // Physical, so that the ground stops it; Hailstone::on_step recognises a landing by that loss
    // of falling speed.
    hp.physical = true;
    hp.visual = "sprite";
    // This look is the one of type 1. Activation overwrites it for type 2.
    hp.visual_size = {0.1, 0.1, 0.1};
    hp.collisionbox = {-0.1, -0.1, -0.1, 0.1, 0.1, 0.1};
    hp.textures = {"default_cloud.png"};
    hail.make = [table] { return std::make_unique<Hailstone>(*table); };
    game.objects().register_entity(kHailstone, std::move(hail));
}

// The part the three kinds share; register_kinds adds what differs. The team given here is the one
// that hailstones and whirlwinds compare against to spare their own side. Designated initializers
// must keep the order in which BotDef declares its members, so a new one has to go in at its
// place.
orvik::BotDef common_kind(const char* name, const char* texture) {
    return orvik::BotDef{
        .name = std::string(name),
        .texture = std::vector<std::string>{texture},
        .hp = 40,
        .name_color = std::string(),
        .team = std::string(kTeam),
        .type = std::string("monster"),
        .dmg = 1.0,
        .drop_dead_body = 0,
        .escape = 0,
        .attack_players = 1,
        .building = 0,
        .attacking = 1,
        .talking = 0,
        .stealing = 1,
        .light = 0,
    };
}

void register_kinds(orvik::Orvik& o, OrvikStorm& t) {
    OrvikStorm* table = &t;
    orvik::BotDef storm = common_kind("storm", "orvik_storm.png");
    storm.spawn_on = std::vector<std::string>{"group:sand", "default:dirt_with_grass", "default:stone"};
    // Only this kind gets callbacks. The two hail kinds differ from the common part just by the
    // core they start with.
    storm.on_step = [table](orvik::Bot& b, double dtime) { return table->whirlwind(b, dtime); };
    storm.on_punching = [table](orvik::Bot& b, ObjectRef target) { return table->on_punching(b, target); };
    o.create_bot(std::move(storm));

    orvik::BotDef hail1 = common_kind("hail1", "default_cloud.png");
    hail1.start_with_items = std::map<std::string, int>{{kHailCore, 1}};
    o.create_bot(std::move(hail1));

    orvik::BotDef hail2 = common_kind("hail2", "default_ice.png");
    hail2.start_with_items = std::map<std::string, int>{{kHailCore2, 1}};
    o.create_bot(std::move(hail2));
}

void load(engine::Game& game) {
    // OrvikStorm keeps a reference to the framework's table, so without that table it cannot be
    // built and the package registers nothing.
    orvik::Orvik* o = game.table<orvik::Orvik>("orvik");
    if (!o) {
        game.log().error(kPackage, "the bot framework is not loaded; nothing registered");
        return;
    }
    auto table = std::make_shared<OrvikStorm>(game, *o);
    // The callbacks and factories registered below keep a bare pointer to the table. The shared
    // pointer given to the game has to keep it alive after this function ends.
    game.set_table(kPackage, table);
    // The dropped item's own default lifetime when the setting is absent or not a number.
    table->time = game.settings().get_number("item_entity_ttl").value_or(builtin::kDefaultItemTtl);
    // Tools first: a hail bot takes its core as its tool when the item is registered.
    register_cores(game, *table);
    register_entities(game, *table);
    register_kinds(*o, *table);
}

const engine::PackageRegistration registration{{
    .name = kPackage,
    .depends = {"orvik", "default"},
    .dir = "mods/orvik_storm",
    .load = load,
}};

}  // namespace

}  // namespace orvik_storm
