// The items, nodes and ores of the package, one row per entry, and the periodic action on the
// event nodes.
#include <string>

#include "engine/interact.hpp"
#include "engine/map.hpp"
#include "engine/mapgen.hpp"
#include "engine/node_actions.hpp"
#include "engine/registry.hpp"
#include "mods/orvik_aliens/items.hpp"
#include "mods/orvik_aliens/orvik_aliens.hpp"
#include "platform/packages/default_base/default_base.hpp"

namespace orvik_aliens {

using engine::Vec3;

namespace {

// Registers what the aliens carry and the nodes that set off events in the sky. Map generation
// scatters UFO and asteroid nodes through the air, and a periodic action hands each one it meets,
// along with alien spawner nodes, to OrvikAliens::event, which turns the node to air before
// acting, so it fires once. Weapons hold no logic of their own: their use callback picks the
// matching method of the table. The table must outlive these registrations, since the callbacks
// keep a plain pointer to it.
constexpr const char* kAirTile = "orvik_air.png";

void register_weapons(engine::Game& game, OrvikAliens& t) {
    OrvikAliens* table = &t;
    // The enum lets one callback body serve all the rows. A new weapon needs an entry here, a row
    // below and a case in the switch.
    enum class W { Sword, Nrifle, Rifle, Homing, Vexcazer };
    struct Row {
        const char* name;
        const char* description;
        const char* image;
        double range;
        W weapon;
    };
    const Row rows[] = {
        {kSword, "Ozer Sword", "orveik_aliens_ozersword.png", 2, W::Sword},
        {kNrifle, "Alien nitrorifle", "orvik_alien_nrifle.png", 1, W::Nrifle},
        {kRifle, "Alien rifle", "orvik_alien_rifle1.png", 1, W::Rifle},
        {kHomingRifle, "Alien homing rifle", "orvik_alien_rifle2.png", 1, W::Homing},
        {kVexcazer, "Vexcazer", "orvik_alien_vexcazer.png", 1, W::Vexcazer},
    };
    for (const Row& r : rows) {
        engine::ItemDef def;
        def.name = r.name;
        def.description = r.description;
        def.inventory_image = r.image;
        def.range = r.range;
        def.groups = {{"not_in_creative_inventory", 1}};
        // No tool capabilities: bots use it through its use action. Nothing wears or runs out.
        const W w = r.weapon;
        def.on_use = [table, w](engine::ItemStack, engine::Actor* user,
                                const engine::PointedThing& pointed) -> std::optional<engine::ItemStack> {
            // A use without a user has no position or aim to work from, so it ends here.
            if (!user) return std::nullopt;
            switch (w) {
                // The sword is the one weapon that needs what was pointed at; the others work from
                // the user alone.
                case W::Sword: table->ozer_sword(*user, pointed); break;
                case W::Nrifle: table->nrifle(*user); break;
                case W::Rifle: table->rifle(*user); break;
                case W::Homing: table->homing_rifle(*user); break;
                case W::Vexcazer: table->vexcazer(*user); break;
            }
            // No replacement stack is given back, whichever weapon was used.
            return std::nullopt;
        };
        game.registry().register_tool(std::move(def));
    }
}

void register_nodes(engine::Game& game) {
    engine::Registry& reg = game.registry();

    engine::NodeDef lazer;
    lazer.name = kLazer;
    lazer.description = "Lazer";
    lazer.tiles = {"gui_hb_bg.png^[colorize:#ffffff"};
    lazer.drawtype = "glasslike";
    lazer.use_texture_alpha = "blend";
    lazer.fields["alpha"] = 50;
    lazer.drop = engine::Drop{};
    lazer.light_source = default_base::LIGHT_MAX - 1;
    lazer.paramtype = "light";
    lazer.sunlight_propagates = true;
    lazer.walkable = false;
    lazer.pointable = false;
    // A beam cell can be built over, so it does not block placing a node there while it lasts.
    lazer.buildable_to = true;
    lazer.liquid_viscosity = 1;
    lazer.damage_per_second = 2;
    lazer.post_effect_color = "#ffffffff";
    lazer.groups = {{"not_in_creative_inventory", 1}};
    engine::Game* g = &game;
    // Each beam node starts its own one-second timer when it is set, so the code that fires need
    // not keep track of the cells to clean up.
    lazer.on_construct = [g](Vec3 pos) { g->map().get_timer(pos).start(1); };
    lazer.on_timer = [g](Vec3 pos, double) {
        g->map().set_node(pos, engine::Node{"air"});
        // The node is already air at this point, so the timer is not asked to run again.
        return false;
    };
    reg.register_node(std::move(lazer));

    engine::NodeDef steel;
    steel.name = kSteel;
    steel.description = "Hardened steel block";
    steel.tiles = {"default_steel_block.png"};
    steel.groups = {{"cracky", 1}, {"level", 2}, {"not_in_creative_inventory", 1}};
    steel.is_ground_content = false;
    steel.sounds = default_base::node_sound_metal_defaults();
    reg.register_node(std::move(steel));

    // The two event nodes differ only in name and description, so one body registers both.
    for (const char* name : {kUfoSpawner, kAsteroid}) {
        engine::NodeDef ev;
        ev.name = name;
        // Converting to std::string makes this compare the text; two plain character pointers
        // would be compared by address.
        ev.description = name == std::string(kAsteroid) ? "Asteroid" : "";
        ev.tiles = {kAirTile};
        ev.drawtype = "glasslike_framed_optional";
        ev.paramtype = "light";
        ev.paramtype2 = "glasslikeliquidlevel";
        ev.sunlight_propagates = true;
        ev.is_ground_content = false;
        ev.groups = {{"not_in_creative_inventory", 1}};
        reg.register_node(std::move(ev));
    }

    // Unlike the nodes above, this one is not kept out of the creative inventory.
    engine::NodeDef spawner;
    spawner.name = kAlienSpawner;
    spawner.description = "Alien group spawner";
    spawner.tiles = {"default_diamond_block.png"};
    reg.register_node(std::move(spawner));
}

}  // namespace

void register_items(engine::Game& game, OrvikAliens& t) {
    engine::ItemDef food;
    food.name = kFood;
    food.description = "Alien food";
    food.inventory_image = "default_iron_lump.png^[colorize:#00883344";
    food.groups = {{"not_in_creative_inventory", 1}};
    // Eating is left to the engine's standard handler with a value of 8; an alien starts with ten
    // of these.
    food.on_use = game.interact().item_eat_fn(8);
    game.registry().register_craftitem(std::move(food));

    register_weapons(game, t);
    register_projectiles(game, t);
    register_nodes(game);

    // Ore placement serves here to scatter event nodes in the sky. They replace air only, between
    // heights 30 and 100, as single nodes, on average one per 64 * 64 * 64 = 262144 nodes.
    for (const char* ore : {kUfoSpawner, kAsteroid}) {
        engine::OreDef def;
        def.ore_type = "scatter";
        def.ore = ore;
        def.wherein = {"air"};
        def.clust_scarcity = 64 * 64 * 64;
        def.clust_num_ores = 1;
        def.clust_size = 1;
        def.y_min = 30;
        def.y_max = 100;
        game.mapgen().register_ore(std::move(def));
    }

    OrvikAliens* table = &t;
    engine::NodeActions::Abm abm;
    abm.label = "orvik_aliens events";
    // The names must match the cases in event: a node that is neither the spawner nor an asteroid
    // is treated there as a UFO.
    abm.nodenames = {kUfoSpawner, kAlienSpawner, kAsteroid};
    abm.interval = kEventInterval;
    // A chance of 1 means no node is passed over at random; whether a strike or a UFO follows is
    // rolled inside event.
    abm.chance = 1;
    abm.action = [table](Vec3 pos, const engine::Node& node, int, int) { table->event(pos, node.name); };
    game.node_actions().register_abm(std::move(abm));
}

}  // namespace orvik_aliens
