// The package's entry: recipes, items, nodes, entities, periodic actions and the two bot kinds.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/crafting.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/node_actions.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "engine/registry.hpp"
#include "mods/orvik/orvik.hpp"
#include "mods/orvik_electric/electric.hpp"
#include "mods/orvik_massdestruction/orvik_massdestruction.hpp"
#include "platform/packages/default_base/default_base.hpp"
#include "platform/packages/fire/fire.hpp"
#include "platform/packages/signals/signals.hpp"

namespace orvik_massdestruction {

using engine::Vec3;

namespace {

// "#RRGGBBAA" from the view tint's alpha and colour.
std::string view_color(int a, int r, int g, int b) {
    // Ten characters hold the hash sign, eight hex digits and the terminator. The mask keeps each
    // part to two digits, so nothing is cut off. Alpha comes first as an argument but last in the
    // text: view_color(150, 150, 50, 190) gives "#9632BE96".
    char text[10];
    std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", r & 255, g & 255, b & 255, a & 255);
    return text;
}

// An explicit drop of nothing, used by the uranium liquids and the uranium fire.
engine::Drop no_drop() { return engine::Drop{true, "", 0, {}}; }

// A box 0.8 wide standing on the node's floor. The top may pass the node's own upper face at 0.5:
// the full barrel's 0.9 makes it 1.4 high, the empty one's 0.8 makes it 1.3.
engine::NodeBox box(double top) {
    engine::NodeBox b;
    b.type = "fixed";
    b.fixed = {engine::Box{-0.4, -0.5, -0.4, 0.4, top, 0.4}};
    return b;
}

void register_recipes(engine::Game& game) {
    struct Recipe {
        const char* output;
        std::vector<std::vector<std::string>> rows;
    };
    // The number after an output's name is the stack size, so one fragment and one coal lump side
    // by side give three walking bombs.
    const Recipe recipes[] = {
        {"orvik_massdestruction:walking_bomb 3", {{"default:mese_crystal_fragment", "default:coal_lump"}}},
        {"orvik_massdestruction:timed_nuke",
         {{"default:steel_ingot", "default:coalblock", "default:steel_ingot"},
          {"default:steel_ingot", "default:mese_crystal", "default:steel_ingot"},
          {"", "", ""}}},
    };
    for (const Recipe& r : recipes) {
        engine::CraftRecipe c;
        c.output = r.output;
        c.recipe = r.rows;
        game.crafting().register_craft(std::move(c));
    }
}

// The walking bomb item exists in any case, the core only with the electric package. The callbacks
// here and in the functions below capture a bare pointer to the table, which therefore has to
// outlive the registered definitions.
void register_items(engine::Game& game, OrvikMassdestruction& t, bool electric) {
    OrvikMassdestruction* table = &t;
    engine::ItemDef bomb;
    bomb.name = kWalkingBombItem;
    bomb.description = "Walking bomb";
    bomb.inventory_image = "orvik_massdestruction_bomb.png";
    bomb.on_use = [table](engine::ItemStack stack, engine::Actor* user, const engine::PointedThing&) {
        return table->throw_bomb(std::move(stack), user);
    };
    game.registry().register_craftitem(std::move(bomb));

    if (!electric) return;
    engine::ItemDef core;
    core.name = kCore;
    core.description = "Uranium core";
    core.inventory_image = "orvik_massdestruction_core.png";
    // A longer reach than the hand's, so use_core can be given things pointed at from up to 15
    // nodes away.
    core.range = 15;
    core.on_use = [table](engine::ItemStack stack, engine::Actor* user, const engine::PointedThing& pointed) {
        return table->use_core(std::move(stack), user, pointed);
    };
    game.registry().register_tool(std::move(core));
}

// Builds both forms of the liquid, so that what they share can't drift apart. Each form names both
// kSource and kFlowing, itself included, as the engine needs the pair to turn one into the other;
// the two names must therefore both be registered.
engine::NodeDef uranium_liquid(const char* name, bool source) {
    engine::NodeDef d;
    d.name = name;
    d.description = source ? "Uranium source" : "Uranium flowing";
    d.drawtype = source ? "liquid" : "flowingliquid";
    d.tiles = {"orvik_massdestruction_uran.png"};
    // Vertical frames of 16 x 16, 2 s a cycle; the engine draws nothing, so this is data only.
    d.special_tiles = source ? std::vector<std::string>{"orvik_massdestruction_uran.png"}
                             : std::vector<std::string>{"orvik_massdestruction_uran.png",
                                                        "orvik_massdestruction_uran.png"};
    d.fields["tile_animation_type"] = std::string("vertical_frames");
    d.fields["tile_animation_aspect_w"] = 16;
    d.fields["tile_animation_aspect_h"] = 16;
    d.fields["tile_animation_length"] = 2;
    d.fields["special_tile_backface_culling"] = "false";
    d.fields["alpha"] = source ? 220 : 190;
    d.paramtype = "light";
    // The flowing form keeps its level in the node's second parameter; a source is always full and
    // has no need of it.
    if (!source) d.paramtype2 = "flowingliquid";
    d.light_source = 13;
    d.damage_per_second = 19;
    d.walkable = false;
    // Not pointable or diggable, so a player can't dig the liquid away. The barrels get round this
    // with liquids_pointable, and buildable_to below still lets a node be placed into it.
    d.pointable = false;
    d.diggable = false;
    d.buildable_to = true;
    d.is_ground_content = false;
    d.drop = no_drop();
    d.drowning = 1;
    d.liquidtype = source ? "source" : "flowing";
    d.liquid_alternative_source = kSource;
    d.liquid_alternative_flowing = kFlowing;
    d.liquid_viscosity = source ? 0 : 2;
    d.post_effect_color = view_color(150, 150, 50, 190);
    // kUranGroup is the link to register_actions: contamination looks for it in a node's
    // neighbours and radiation starts from the nodes that carry it. Without it on both forms, the
    // liquid would neither spread contamination nor radiate.
    d.groups = {{kUranGroup, 1}, {"igniter", 1}, {"liquid", 3}, {"puts_out_fire", 1}, {"not_in_creative_inventory", 1}};
    return d;
}

// The liquids, barrels and timed nuke are registered in any case; only the uranium fire depends on
// the electric package, in step with the core and the actions, which are held back by the same
// flag.
void register_nodes(engine::Game& game, OrvikMassdestruction& t, bool electric) {
    engine::Registry& reg = game.registry();
    OrvikMassdestruction* table = &t;
    engine::Map* map = &game.map();

    reg.register_node(uranium_liquid(kSource, true));
    reg.register_node(uranium_liquid(kFlowing, false));

    if (electric) {
        engine::NodeDef fire;
        fire.name = kFire;
        fire.description = "Uranium fire";
        fire.drawtype = "firelike";
        fire.tiles = {"fire_basic_flame_animated.png^[colorize:#aaff00aa"};
        fire.fields["tile_animation_type"] = std::string("vertical_frames");
        fire.fields["tile_animation_aspect_w"] = 16;
        fire.fields["tile_animation_aspect_h"] = 16;
        fire.fields["tile_animation_length"] = 1;
        fire.inventory_image = "fire_basic_flame.png^[colorize:#aaff00aa";
        fire.paramtype = "light";
        fire.light_source = 13;
        fire.damage_per_second = 7;
        fire.walkable = false;
        fire.buildable_to = true;
        fire.sunlight_propagates = true;
        fire.drop = no_drop();
        // The fire is not in kUranGroup, so it neither radiates nor contaminates its neighbours.
        // Being in dig_immediate, though, it is itself among the nodes the contamination action
        // picks when uranium liquid is next to it.
        fire.groups = {{"dig_immediate", 2}, {"igniter", 1}, {"puts_out_fire", 1}};
        // The timer starts when the node is constructed, so a fire written in a way that skips the
        // construct callback would have no timer running. What fire_timer returns decides whether
        // the timer runs again.
        fire.on_construct = [map](Vec3 pos) { map->get_timer(pos).start(kFireTime); };
        fire.on_timer = [table](Vec3 pos, double) { return table->fire_timer(pos); };
        fire.on_punch = [table](Vec3, const engine::Node&, engine::Actor* puncher, const engine::PointedThing&) {
            table->fire_punched(puncher);
        };
        reg.register_node(std::move(fire));
    }

    // Both barrels: a mesh turned by facing, used with a left click.
    auto barrel = [](const char* name, const char* description, double top) {
        // Only the name, the description and the height of the boxes differ; the callbacks are
        // added after the call, since the two barrels react differently.
        engine::NodeDef d;
        d.name = name;
        d.description = description;
        d.drawtype = "mesh";
        d.mesh = "orvik_massdestruction_barrel.obj";
        d.paramtype = "light";
        d.paramtype2 = "facedir";
        d.tiles = {"default_cloud.png^[colorize:#ffee00ff^orvik_massdestruction_log.png"};
        d.selection_box = box(top);
        d.collision_box = box(top);
        d.groups = {{"barrel", 1}, {"cracky", 1}, {"level", 2}, {"not_in_creative_inventory", 1}};
        d.sounds = default_base::node_sound_stone_defaults();
        d.is_ground_content = false;
        // While a barrel is in hand the pointer stops at liquids, so both use callbacks can be
        // given a liquid node as the pointed thing.
        d.liquids_pointable = true;
        return d;
    };
    engine::NodeDef full = barrel(kBarrel, "Uranium barrel", 0.9);
    full.on_use = [table](engine::ItemStack stack, engine::Actor* user, const engine::PointedThing& pointed) {
        return std::optional<engine::ItemStack>(table->use_full_barrel(std::move(stack), user, pointed));
    };
    // One action for a signal, for burning and for being ignited: the full barrel goes off at
    // once, with no arming in between. The ignite hook also receives who lit it, which is dropped
    // here.
    auto go_off = [table](Vec3 pos) { table->detonate(pos); };
    // The empty list tells the blast that the barrel leaves no items. The blast's strength is
    // ignored, so any blast that reaches the barrel sets it off.
    full.on_blast = [table](Vec3 pos, double) {
        table->detonate(pos);
        return std::vector<engine::ItemStack>{};
    };
    signals::declare(full, signals::Effector{.action_on = go_off});
    full.extra_callbacks[fire::kOnBurn] = fire::BurnFn(go_off);
    full.extra_callbacks[fire::kOnIgnite] = fire::IgniteFn([go_off](Vec3 pos, engine::Actor*) { go_off(pos); });
    reg.register_node(std::move(full));

    // It gets no blast, signal or fire callback, so unlike the full barrel it can't be set off.
    engine::NodeDef empty = barrel(kBarrelEmpty, "Uranium barrel (empty)", 0.8);
    empty.on_use = [table](engine::ItemStack stack, engine::Actor* user, const engine::PointedThing& pointed) {
        return std::optional<engine::ItemStack>(table->use_empty_barrel(std::move(stack), user, pointed));
    };
    reg.register_node(std::move(empty));

    engine::NodeDef nuke;
    nuke.name = kTimedNuke;
    nuke.description = "Timed nuke";
    nuke.tiles = {"orvik_massdestruction_nuke.png"};
    // Both dig_immediate and flammable are on the contamination action's list, so a nuke next to
    // uranium liquid can be picked by it.
    nuke.groups = {{"dig_immediate", 2}, {"flammable", 5}, {signals::kGroup, 2}};
    nuke.sounds = default_base::node_sound_wood_defaults();
    // Two ways lead to the explosion. A right click, a signal and fire go through arm_nuke, while
    // the timer running out and another blast go straight to detonate.
    auto arm = [table](Vec3 pos) { table->arm_nuke(pos); };
    nuke.on_rightclick = [table](Vec3 pos, const engine::Node&, engine::Actor*, engine::ItemStack,
                                 const engine::PointedThing*) -> std::optional<engine::ItemStack> {
        table->arm_nuke(pos);
        return std::nullopt;
    };
    nuke.on_timer = [table](Vec3 pos, double) {
        table->detonate(pos);
        // False keeps the timer from being started again for a nuke that has gone off.
        return false;
    };
    // A blast skips the arming, so nukes within reach of one another go off as a chain without
    // waiting for their timers.
    nuke.on_blast = [table](Vec3 pos, double) {
        table->detonate(pos);
        return std::vector<engine::ItemStack>{};
    };
    signals::declare(nuke, signals::Effector{.action_on = arm});
    nuke.extra_callbacks[fire::kOnBurn] = fire::BurnFn(arm);
    nuke.extra_callbacks[fire::kOnIgnite] = fire::IgniteFn([arm](Vec3 pos, engine::Actor*) { arm(pos); });
    reg.register_node(std::move(nuke));
}

void register_entities(engine::Game& game, OrvikMassdestruction& t) {
    OrvikMassdestruction* table = &t;
    // The box is a cube around the object's position, given by half its side: 0.15 makes the
    // bomblet 0.3 wide, 0.2 the walking bomb 0.4. The sprite is 0.5 for both and doesn't follow
    // the box.
    auto props = [](int hp, double half) {
        engine::ObjectProperties p;
        p.hp_max = hp;
        p.physical = true;
        p.weight = 1;
        p.collisionbox = {-half, -half, -half, half, half, half};
        p.visual = "sprite";
        p.visual_size = {0.5, 0.5, 0.5};
        p.textures = {"orvik_massdestruction_bomb.png"};
        return p;
    };
    engine::EntityKind bomblet;
    // With 9000 hit points a bomblet outlasts ordinary damage, such as that of its neighbours'
    // blasts, and ends through its own check instead.
    bomblet.initial_properties = props(9000, 0.15);
    bomblet.make = [table] { return std::make_unique<Bomblet>(*table); };
    game.objects().register_entity(kBomblet, std::move(bomblet));

    engine::EntityKind walking;
    walking.initial_properties = props(10, 0.2);
    walking.initial_properties.makes_footstep_sound = true;
    // A new object for each entity, all of them sharing the one table by reference; what belongs
    // to a single bomb, such as its clock or target, has to be a field of the entity.
    walking.make = [table] { return std::make_unique<WalkingBomb>(*table); };
    game.objects().register_entity(kWalkingBomb, std::move(walking));
}

// The two flags are read once, at load. An action held back here is never registered, so turning
// spawning on later has no effect on the walking bombs.
void register_actions(engine::Game& game, OrvikMassdestruction& t, bool electric, bool spawning) {
    OrvikMassdestruction* table = &t;
    engine::NodeActions& actions = game.node_actions();
    if (spawning) {
        engine::NodeActions::Abm spawn;
        spawn.label = "orvik_massdestruction walking bomb spawn";
        spawn.nodenames = {"group:sand", "default:snow"};
        // Each matching node in the active area has one chance in 1000 every 30 seconds, so 5000
        // nodes of sand give about five calls a round. The rate thus grows with the amount of sand
        // and snow around the players.
        spawn.interval = 30;
        spawn.chance = 1000;
        spawn.action = [table](Vec3 pos, const engine::Node&, int, int) { table->spawn_walking_bomb(pos); };
        actions.register_abm(std::move(spawn));
    }
    if (!electric) return;
    const std::string uran = std::string("group:") + kUranGroup;

    // Works on the ordinary node and not on the uranium: one on the list that touches uranium
    // liquid is picked after 40 seconds on average, at one chance in 4 every 10 seconds.
    engine::NodeActions::Abm contamination;
    contamination.label = "orvik_massdestruction contamination";
    contamination.nodenames = {"group:soil", "group:sand", "group:flammable", "group:dig_immediate",
                               "group:water", "group:flowers", "group:oddly_breakable_by_hand"};
    contamination.neighbors = {uran};
    contamination.interval = 10;
    contamination.chance = 4;
    contamination.action = [table](Vec3 pos, const engine::Node&, int, int) { table->contaminate(pos); };
    actions.register_abm(std::move(contamination));

    // Takes the same interval and chance as contamination, so growth and decay keep pace; raising
    // only one of them would shift that balance. The flowing form is not listed: it drains by the
    // engine's own rules once its source is gone.
    engine::NodeActions::Abm decay;
    decay.label = "orvik_massdestruction decay";
    decay.nodenames = {kFire, kSource};
    decay.interval = 10;
    decay.chance = 4;
    decay.action = [table](Vec3 pos, const engine::Node&, int, int) { table->decay(pos); };
    actions.register_abm(std::move(decay));

    // Both forms of the liquid match, flowing as well as source, through the group.
    engine::NodeActions::Abm radiation;
    radiation.label = "orvik_massdestruction radiation";
    radiation.nodenames = {uran};
    radiation.interval = 10;
    radiation.chance = 10;
    radiation.action = [table](Vec3 pos, const engine::Node&, int, int) {
        // A second roll on top of the action's own one in 10, which alone would pick a node every
        // 100 seconds on average; this makes radiation rarer still, without a longer interval.
        if (table->orvik.chance(10)) table->radiate(pos);
    };
    actions.register_abm(std::move(radiation));
}

// Shared by both bot kinds, so a change here moves the two together. The walking bomb has its own
// list in register_actions.
const std::vector<std::string> kSpawnOn = {"group:sand", "default:dirt_with_grass", "default:dirt_with_dry_grass",
                                           "default:gravel"};

void register_kinds(orvik::Orvik& o, OrvikMassdestruction& t, bool electric) {
    OrvikMassdestruction* table = &t;
    if (electric) {
        // The box is 1.4 wide and 2.7 high, reaching 1.5 below the bot's position. uranium_spawn
        // serves both a new bot and one loaded again, so it has to cope with a bot that was
        // already set up. The kind starts with the core, which exists only under the same flag.
        orvik::BotDef uranium{
            .name = std::string("uranium"),
            .texture = std::vector<std::string>{"orvik_massdestruction_uranium.png"},
            .visual_size = Vec3{2, 1.5, 1},
            .collisionbox = engine::Box{-0.7, -1.5, -0.7, 0.7, 1.2, 0.7},
            .hp = 1000,
            .name_color = std::string(),
            .team = std::string(kNukeTeam),
            .type = std::string("monster"),
            .dmg = 19.0,
            .drop_dead_body = 0,
            .escape = 0,
            .attack_players = 1,
            .attack_chance = 5,
            .smartfight = 0,
            .building = 0,
            .attacking = 1,
            .coming = 0,
            .talking = 0,
            .start_with_items = std::map<std::string, int>{{"default:mese_crystal", 4}, {kCore, 1}},
            .light = 0,
            .spawn_on = kSpawnOn,
            .death = [table](orvik::Bot& b, engine::ObjectRef, Vec3 pos) { return table->uranium_death(b, pos); },
            .spawn = [table](orvik::Bot& b) { return table->uranium_spawn(b); },
            .on_load = [table](orvik::Bot& b) { return table->uranium_spawn(b); },
            .on_punched = [table](orvik::Bot& b, engine::ObjectRef puncher,
                                  double) { return table->uranium_punched(b, puncher); },
            .on_step = [table](orvik::Bot& b, double) { return table->uranium_step(b); },
        };
        o.create_bot(std::move(uranium));
    }
    // Registered with or without the electric package. Its own hits do no damage, as dmg is 0;
    // what it does in a fight and on its death is left to nuker_fighting and nuker_death.
    orvik::BotDef nuker{
        .name = std::string("nuker"),
        .texture = std::vector<std::string>{"orvik_massdestruction_nuker.png"},
        .hp = 20,
        .name_color = std::string(),
        .team = std::string(kNukeTeam),
        .type = std::string("monster"),
        .arm = 2.0,
        .dmg = 0.0,
        .drop_dead_body = 0,
        .escape = 0,
        .attack_players = 1,
        .attack_chance = 5,
        .smartfight = 0,
        .building = 0,
        .attacking = 1,
        .coming = 0,
        .talking = 0,
        .light = 0,
        .spawn_on = kSpawnOn,
        .on_fighting = [table](orvik::Bot& b, engine::ObjectRef) { return table->nuker_fighting(b); },
        .death = [table](orvik::Bot& b, engine::ObjectRef, Vec3 pos) { return table->nuker_death(b, pos); },
    };
    o.create_bot(std::move(nuker));
}

// If the framework is missing, it returns before anything is registered or the table is set, so
// the package is either there with its table or leaves nothing behind. The table has to exist
// before the register calls, as each callback they create points to it.
void load(engine::Game& game) {
    orvik::Orvik* o = game.table<orvik::Orvik>("orvik");
    if (!o) {
        game.log().error(kPackage, "the bot framework is not loaded; nothing registered");
        return;
    }
    // Asked once and passed on to the items, nodes, actions and kinds, so they can't disagree:
    // either all the parts that need the electric package are registered or none is.
    const bool electric = game.table<orvik_electric::OrvikElectric>(kElectricPackage) != nullptr;
    if (!electric)
        game.log().info(kPackage, "without \"orvik_electric\": no uranium monster, core, uranium fire or radiation");
    auto table = std::make_shared<OrvikMassdestruction>(game, *o);
    game.set_table(kPackage, table);
    register_recipes(game);
    // The core first: the monster starts with it.
    register_items(game, *table, electric);
    register_nodes(game, *table, electric);
    register_entities(game, *table);
    register_actions(game, *table, electric, o->spawning);
    register_kinds(*o, *table, electric);
    o->loaded(kWalkingBombItem);
}

// The electric package is optional, yet it has to be listed: load looks for its table, and being
// named here is what puts it earlier in the load order when it is present.
const engine::PackageRegistration registration{{
    .name = kPackage,
    .depends = {"orvik", "default", kBlastPackage},
    .optional_depends = {kElectricPackage, "fire"},
    .dir = "mods/orvik_massdestruction",
    .load = load,
}};

}  // namespace

}  // namespace orvik_massdestruction
