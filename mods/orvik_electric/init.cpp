// The package's entry: the table and the three short-lived nodes.
#include <cstdio>
#include <memory>
#include <string>

#include "engine/game.hpp"
#include "engine/map.hpp"
#include "engine/packages.hpp"
#include "engine/registry.hpp"
#include "mods/orvik_electric/electric.hpp"
#include "platform/packages/default_base/default_base.hpp"

namespace orvik_electric {

namespace {

// "#RRGGBBAA" from the view tint's alpha and colour.
std::string view_color(int a, int r, int g, int b) {
    char text[10];
    std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", r & 255, g & 255, b & 255, a & 255);
    return text;
}

// What the three nodes share: they glow through, nothing stands on or points at them, and
// they leave nothing behind.
engine::NodeDef flash_node(const char* name) {
    engine::NodeDef d;
    d.name = name;
    d.paramtype = "light";
    d.sunlight_propagates = true;
    d.walkable = false;
    d.pointable = false;
    d.drop = engine::Drop{true, "", 0, {}};
    d.groups = {{"not_in_creative_inventory", 1}};
    return d;
}

void register_nodes(engine::Game& game, OrvikElectric& e) {
    engine::Registry& reg = game.registry();
    engine::Map* map = &game.map();
    auto start_timer = [map](double timeout) {
        return [map, timeout](engine::Vec3 pos) { map->get_timer(pos).start(timeout); };
    };
    auto to_air = [map](engine::Vec3 pos, double) {
        map->set_node(pos, engine::Node{"air"});
        return false;
    };

    engine::NodeDef clump = flash_node(kClump);
    clump.description = "Lightning clump";
    clump.drawtype = "plantlike";
    clump.tiles = {"orvik_electric_clump.png"};
    // Vertical frames of 16 x 16; the engine draws nothing, so the animation is data only.
    clump.fields["tile_animation_type"] = std::string("vertical_frames");
    clump.fields["tile_animation_aspect_w"] = 16;
    clump.fields["tile_animation_aspect_h"] = 16;
    clump.fields["tile_animation_length"] = 0.4;
    clump.fields["alpha"] = 50;
    clump.post_effect_color = view_color(210, 10, 80, 230);
    clump.light_source = 8;
    clump.is_ground_content = false;
    // A source that is its own flowing form, of range 0 and not renewing: it never flows, and
    // moving through it is slow.
    clump.liquidtype = "source";
    clump.liquid_alternative_flowing = kClump;
    clump.liquid_alternative_source = kClump;
    clump.liquid_viscosity = 8;
    clump.liquid_range = 0;
    clump.liquid_renewable = false;
    clump.on_construct = start_timer(kClumpTime);
    OrvikElectric* table = &e;
    clump.on_timer = [table](engine::Vec3 pos, double) { return table->clump_timer(pos); };
    reg.register_node(std::move(clump));

    engine::NodeDef lightning = flash_node(kLightning);
    lightning.description = "lightning";
    lightning.drawtype = "glasslike";
    lightning.tiles = {"default_cloud.png^[colorize:#ff3fd7ff"};
    lightning.post_effect_color = view_color(255, 255, 255, 255);
    lightning.light_source = default_base::LIGHT_MAX - 1;
    lightning.buildable_to = true;
    lightning.damage_per_second = 10;
    lightning.on_construct = start_timer(kLightningTime);
    lightning.on_timer = to_air;
    reg.register_node(std::move(lightning));

    engine::NodeDef chock = flash_node(kChock);
    chock.drawtype = "airlike";
    chock.tiles = {"orvik_air.png"};
    chock.post_effect_color = view_color(200, 255, 255, 255);
    chock.light_source = default_base::LIGHT_MAX - 1;
    chock.buildable_to = true;
    chock.on_construct = start_timer(kChockTime);
    chock.on_timer = to_air;
    reg.register_node(std::move(chock));
}

void load(engine::Game& game) {
    auto table = std::make_shared<OrvikElectric>(game);
    game.set_table(kPackage, table);
    register_nodes(game, *table);
}

const engine::PackageRegistration registration{{
    .name = kPackage,
    .depends = {"orvik"},
    .optional_depends = {kBlastPackage},
    .dir = "mods/orvik_electric",
    .load = load,
}};

}  // namespace

}  // namespace orvik_electric
