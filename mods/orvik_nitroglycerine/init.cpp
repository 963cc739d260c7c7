// The package's entry: its table, entities, the ice box and fire nodes, and the action that puts
// the fires out.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "engine/effects.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/node_actions.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "engine/value.hpp"
#include "mods/orvik_nitroglycerine/entities.hpp"
#include "mods/orvik_nitroglycerine/nitroglycerine.hpp"
#include "platform/packages/default_base/default_base.hpp"

namespace orvik_nitroglycerine {

OrvikNitroglycerine::OrvikNitroglycerine(engine::Game& g) : game(g) {
    // Kept in a member so that the source of the draws can be replaced. The lambda holds a
    // reference, so the game must outlive the table.
    random = [&g](int a, int b) { return g.random().next(a, b); };
}

namespace {

using engine::Vec3;

// Seconds from the building of an ice box until its timer first fires.
constexpr double kIceboxTimer = 20;

engine::Drop text_drop(const std::string& text) {
    engine::Drop d;
    d.text = text;
    return d;
}

engine::ObjectProperties physical(int hp, engine::Box box) {
    engine::ObjectProperties p;
    p.hp_max = hp;
    p.physical = true;
    p.collisionbox = box;
    // Each carries a value it only has inside the call that added it.
    p.static_save = false;
    return p;
}

void register_entities(engine::Game& game) {
    // The factories run long after this function has returned, so they capture a copy of this
    // pointer.
    engine::Game* g = &game;
    engine::Objects& objects = game.objects();

    engine::EntityKind ice;
    // One health point, so a single damaging punch is enough. The sprite set here is a default
    // that freeze replaces with the mesh of its victim.
    ice.initial_properties = physical(1, {-0.3, -0.3, -0.3, 0.3, 0.3, 0.3});
    ice.initial_properties.visual = "sprite";
    ice.initial_properties.visual_size = {0.7, 0.7, 0.7};
    ice.initial_properties.textures = {"default_ice.png"};
    ice.initial_properties.weight = 5;
    ice.initial_properties.makes_footstep_sound = true;
    ice.make = [g] { return std::make_unique<IceStatue>(*g); };
    objects.register_entity(kIce, std::move(ice));

    engine::EntityKind dust;
    // No textures are given here: Dust::on_activate sets the six faces from the node that was
    // blasted.
    dust.initial_properties = physical(1000, {-0.5, -0.5, -0.5, 0.5, 0.5, 0.5});
    dust.initial_properties.visual = "cube";
    dust.initial_properties.visual_size = {1, 1, 1};
    dust.initial_properties.weight = 0;
    dust.initial_properties.makes_footstep_sound = true;
    dust.make = [g] { return std::make_unique<Dust>(*g); };
    objects.register_entity(kDust, std::move(dust));

    engine::EntityKind carrier;
    // Two nodes tall, from -0.5 to 1.5, to leave room for the player attached to it.
    carrier.initial_properties = physical(1000, {-0.5, -0.5, -0.5, 0.5, 1.5, 0.5});
    carrier.initial_properties.visual = "sprite";
    carrier.initial_properties.textures = {"orvik_air.png"};
    carrier.initial_properties.pointable = false;
    carrier.make = [g] { return std::make_unique<Carrier>(*g); };
    objects.register_entity(kPlayerp, std::move(carrier));
}

// The ice box melts into air once nothing is left inside it.
bool icebox_timer(engine::Game& game, Vec3 pos) {
    // Anything within one node keeps the box standing, not only the player it was made for.
    if (!game.objects().get_objects_inside_radius(pos, 1).empty()) return true;
    break_glass(game, pos);
    game.map().set_node(pos, engine::Node{"air"});
    if (auto* t = game.table<OrvikNitroglycerine>(kPackage)) t->crush(pos);
    return false;
}

void register_nodes(engine::Game& game) {
    engine::Game* g = &game;
    engine::Registry& reg = game.registry();

    engine::NodeDef box;
    box.name = kIcebox;
    box.description = "Ice box";
    box.drawtype = "nodebox";
    box.paramtype = "light";
    box.sunlight_propagates = true;
    box.use_texture_alpha = "blend";
    box.fields["alpha"] = 30;
    box.walkable = true;
    box.damage_per_second = 2;
    box.drowning = 1;
    box.drop = text_drop("default:ice");
    box.tiles = {"default_ice.png"};
    box.groups = {{"cracky", 1}, {"level", 2}, {"not_in_creative_inventory", 1}};
    box.sounds = default_base::node_sound_glass_defaults();
    box.is_ground_content = false;
    box.wield_scale = {2, 2, 2};
    // Walls at 0.4375 leave an inside 0.875 wide and 1.875 high. The box reaches up to 1.5, so it
    // fills the node above as well and can hold a standing player.
    constexpr double t = 0.4375;  // a wall 1/16 thick
    box.node_box.type = "fixed";
    box.node_box.fixed = {
        {-0.5, -0.5, -0.5, 0.5, -t, 0.5},     // floor
        {-0.5, 1.4375, -0.5, 0.5, 1.5, 0.5},  // roof
        {-0.5, -0.5, -0.5, 0.5, 1.5, -t},     // the z sides, full width
        {-0.5, -0.5, t, 0.5, 1.5, 0.5},
        {-0.5, -0.5, -t, -t, 1.5, t},  // the x sides, between them
        {t, -0.5, -t, 0.5, 1.5, t},
    };
    box.on_construct = [g](Vec3 pos) { g->map().get_timer(pos).start(kIceboxTimer); };
    box.on_timer = [g](Vec3 pos, double) { return icebox_timer(*g, pos); };
    reg.register_node(std::move(box));

    // The two fires differ only in name and light.
    for (const auto& [name, light] : {std::pair{kFire, 10}, std::pair{kFire2, 5}}) {
        engine::NodeDef fire;
        fire.name = name;
        fire.description = "fire";
        fire.drawtype = "firelike";
        fire.light_source = light;
        fire.walkable = false;
        fire.damage_per_second = 4;
        fire.inventory_image = "fire_basic_flame.png";
        fire.tiles = {"fire_basic_flame_animated.png"};
        fire.fields["animation"] = "vertical_frames 16 16 1";
        fire.paramtype = "light";
        // Because fire can be built over, debris can land in it and a player standing in it can
        // still be boxed in.
        fire.buildable_to = true;
        fire.sunlight_propagates = true;
        fire.groups = {{"dig_immediate", 2}, {"not_in_creative_inventory", 1}};
        fire.drop = text_drop("");
        reg.register_node(std::move(fire));
    }
}

void register_fire_out(engine::Game& game) {
    engine::Game* g = &game;
    engine::NodeActions::Abm abm;
    abm.label = "orvik_nitroglycerine fire goes out";
    abm.nodenames = {kFire, kFire2};
    abm.interval = 1;
    abm.chance = 1;
    abm.action = [g](Vec3 pos, const engine::Node& node, int, int) {
        OrvikNitroglycerine* t = g->table<OrvikNitroglycerine>(kPackage);
        // The action itself runs on every fire each second; this roll decides whether the fire
        // goes out. kFire rolls with 20 and kFire2 with 5. Without the table, fires stay lit.
        if (t && t->chance(node.name == kFire ? 20 : 5)) g->map().remove_node(pos);
    };
    game.node_actions().register_abm(std::move(abm));
}

void load(engine::Game& game) {
    // Set before the registrations, because the callbacks they install look the table up by
    // package name.
    game.set_table(kPackage, std::make_shared<OrvikNitroglycerine>(game));
    register_entities(game);
    register_nodes(game);
    register_fire_out(game);
}

// Constructing this object at static initialisation announces the package; load is only reached
// through it. The dependencies supply the default:ice item and the table that Carrier::land uses
// for fall damage.
const engine::PackageRegistration registration{{
    .name = kPackage,
    .depends = {"default", "orvik"},
    .dir = "mods/orvik_nitroglycerine",
    .load = load,
}};

}  // namespace

}  // namespace orvik_nitroglycerine
