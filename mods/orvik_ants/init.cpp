// The ants package's entry: the table, the two hill nodes, the carrier entity, the ant kind and
// its save and load hooks.
#include <memory>
#include <string>
#include <vector>

#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "engine/registry.hpp"
#include "mods/orvik_ants/orvik_ants.hpp"
#include "platform/packages/default_base/default_base.hpp"

namespace orvik_ants {

using engine::ObjectRef;
using engine::Vec3;

namespace {

// The two nodes share one group list and differ in behaviour: the hill is a plain block, while the
// base also carries the callbacks that run a colony. The callbacks outlive this call, so they
// capture plain pointers to the game and the table, and both must stay alive as long as the
// registered nodes do.
void register_nodes(engine::Game& game, OrvikAnts& t) {
    const engine::Groups groups{{"crumbly", 1}, {"soil", 1}, {"not_in_creative_inventory", 1}};

    engine::NodeDef hill;
    hill.name = kAntHill;
    hill.description = "Ant base";
    hill.tiles = {"orvik_anthill.png"};
    hill.groups = groups;
    hill.sounds = default_base::node_sound_dirt_defaults();
    game.registry().register_node(std::move(hill));

    engine::NodeDef base;
    base.name = kAntBase;
    base.description = "Ant base";
    base.tiles = {"orvik_ant_base.png"};
    base.groups = groups;
    base.sounds = default_base::node_sound_dirt_defaults();
    base.paramtype = "light";
    base.sunlight_propagates = true;
    base.drawtype = "glasslike";
    base.walkable = false;
    engine::Game* g = &game;
    // A newly built base starts with a count of 1 and a running timer. Without the start here the
    // first on_timer call would not come, and the colony would never hatch anything.
    base.on_construct = [g](Vec3 pos) {
        if (engine::NodeMeta* meta = g->map().get_meta(pos)) meta->set_int("count", 1);
        g->map().get_timer(pos).start(OrvikAnts::kTimer);
    };
    OrvikAnts* table = &t;
    base.on_timer = [table](Vec3 pos, double) { return table->base_timer(pos); };
    game.registry().register_node(std::move(base));
}

// The factory hands every carrier the same table, which is where a new carrier finds its ant and
// cargo, so the hand-off fields have to be set before the entity is added.
void register_carrier(engine::Game& game, OrvikAnts& t) {
    engine::EntityKind carrier;
    engine::ObjectProperties& p = carrier.initial_properties;
    p.hp_max = 5;
    p.physical = false;
    p.weight = 5;
    p.collisionbox = {-0.35, -0.35, -0.35, 0.35, 0.35, 0.35};
    p.visual = "cube";
    p.textures = std::vector<std::string>(6, "orvik_air.png");
    p.makes_footstep_sound = false;
    OrvikAnts* table = &t;
    carrier.make = [table] { return std::make_unique<Carrier>(*table); };
    game.objects().register_entity(kCarrier, std::move(carrier));
}

void register_kind(orvik::Orvik& o, OrvikAnts& t) {
    OrvikAnts* table = &t;
    // The designated initializers must keep the order in which BotDef declares its members, or the
    // code does not compile. The five callbacks hold no state of their own and forward to the
    // table.
    o.create_bot(orvik::BotDef{
        .name = std::string("ant"),
        .texture = std::vector<std::string>(6, kAntTexture),
        .visual = std::string("cube"),
        .visual_size = Vec3{0.4, 0.001, 0.4},
        .collisionbox = engine::Box{-0.1, 0, -0.1, 0.2, 0.3, 0.2},
        .basey = 0.0,
        .hp = 4,
        .name_color = std::string(),
        .team = std::string("bug"),
        .type = std::string("monster"),
        .arm = 1.0,
        .dmg = 0.0,
        .drop_dead_body = 0,
        .distance = 10.0,
        .escape = 0,
        .attack_players = 1,
        .attack_chance = 2,
        .smartfight = 0,
        .building = 0,
        .pickuping = 0,
        .attacking = 1,
        .talking = 0,
        .light = 0,
        .annoyed_by_staring = 0,
        .spawn_on = std::vector<std::string>{"group:sand", "default:dirt_with_grass", "default:dirt_with_dry_grass",
                                             "default:gravel"},
        .death = [table](orvik::Bot& b, ObjectRef puncher, Vec3 pos) { return table->death(b, puncher, pos); },
        .spawn = [table](orvik::Bot& b) { return table->spawn(b); },
        .on_load = [table](orvik::Bot& b) { return table->on_load(b); },
        .click = [table](orvik::Bot& b, ObjectRef clicker) { return table->click(b, clicker); },
        .on_step = [table](orvik::Bot& b, double dtime) { return table->on_step(b, dtime); },
    });
}

// The table has to exist before the register calls, because their callbacks capture its raw
// pointer. The local shared_ptr ends with this function, so those pointers rely on the reference
// handed over by set_table.
void load(engine::Game& game) {
    orvik::Orvik* o = game.table<orvik::Orvik>("orvik");
    if (!o) {
        game.log().error(kPackage, "the bot framework is not loaded; nothing registered");
        return;
    }
    auto table = std::make_shared<OrvikAnts>(game, *o);
    game.set_table(kPackage, table);
    OrvikAnts* t = table.get();
    register_kind(*o, *t);
    register_nodes(game, *t);
    // Both hooks use the same key, so what save_hook returns can be matched with load_hook later.
    // Assigning through the key replaces a hook already stored under it.
    o->savedata[kHook] = [t](orvik::Bot& b, engine::Table&) { return t->save_hook(b); };
    o->loaddata[kHook] = [t](orvik::Bot& b, const engine::Table& record) { t->load_hook(b, record); };
    register_carrier(game, *t);
}

// The framework must load first, since load looks up its table and registers nothing without it.
// The default package supplies the dirt sounds and the node names in spawn_on.
const engine::PackageRegistration registration{{
    .name = kPackage,
    .depends = {"orvik", "default"},
    .dir = "mods/orvik_ants",
    .load = load,
}};

}  // namespace

}  // namespace orvik_ants
