// Decorative road nodes: plain surfaces, tunnel lights, the road stair and slab, wall signs, the
// flag, the tyre stack and the light barriers the light cycles leave behind.
#include <string>
#include <vector>

#include "engine/map.hpp"
#include "engine/registry.hpp"
#include "mods/stairs/stairs.hpp"
#include "mods/vehicles/internal.hpp"
#include "platform/packages/default_base/default_base.hpp"

namespace vehicles {

using engine::Box;

namespace {

// Registers the decorative nodes, mostly from constant tables. Rows of kSimple go through the
// register_simplenode callback kept in the shared table, rows of kSigns through sign_common, and
// the lights, flag and tyres are filled in by hand. The road node is registered before the stair
// and slab that name it as their base. Light barriers are the only nodes here given callbacks:
// each starts a timer when placed and removes itself when that runs out.
struct Simple {
    const char* name;
    const char* description;
    const char* texture;
    int light;
};

const Simple kSimple[] = {
    {"road", "Road surface", "vehicles_road.png", 0},
    {"concrete", "Concrete", "vehicles_concrete.png", 0},
    {"arrows", "Turning Arrows(left)", "vehicles_arrows.png", 10},
    {"arrows_flp", "Turning Arrows(right)", "vehicles_arrows_flp.png", 10},
    {"checker", "Checkered surface", "vehicles_checker.png", 0},
    {"stripe", "Road surface (stripe)", "vehicles_road_stripe.png", 0},
    {"stripe2", "Road surface (double stripe)", "vehicles_road_stripe2.png", 0},
    {"stripe3", "Road surface (white stripes)", "vehicles_road_stripes3.png", 0},
    {"stripe4", "Road surface (yellow stripes)", "vehicles_road_stripe4.png", 0},
    {"window", "Building glass", "vehicles_window.png", 0},
    {"stripes", "Hazard stipes", "vehicles_stripes.png", 10},
};

// One sign_common call per row. The name is complete here, whereas names in kSimple get their
// "vehicles:" prefix from register_simplenode.
struct Sign {
    const char* name;
    const char* description;
    double scale;
    // The tile is drawn on the placed node and the image in the inventory. The animated rows name
    // a different picture for each; the still ones use the same picture twice.
    const char* tile;
    const char* image;
    int light;
    const char* animation;  // "" still; else "vertical_frames WxH 1.00"
};

// The right-hand neon arrow has no picture of its own: the ^[transformFX modifier mirrors the left
// one.
const Sign kSigns[] = {
    {"vehicles:neon_arrow", "neon arrows (left)", 2, "vehicles_neon_arrow.png", "vehicles_neon_arrow_inv.png", 14,
     "vertical_frames 32x32 1.00"},
    {"vehicles:neon_arrow_flp", "neon arrows (right)", 2, "vehicles_neon_arrow.png^[transformFX",
     "vehicles_neon_arrow_inv.png^[transformFX", 14, "vertical_frames 32x32 1.00"},
    {"vehicles:add_arrow", "arrows(left)", 2, "vehicles_arrows.png", "vehicles_arrows.png", 14, ""},
    {"vehicles:add_arrow_flp", "arrows(right)", 2, "vehicles_arrows_flp.png", "vehicles_arrows_flp.png", 14, ""},
    {"vehicles:starvane_ad", "starvane sign", 3, "vehicles_starvane.png", "vehicles_starvane_inv.png", 14,
     "vertical_frames 58x58 1.00"},
    {"vehicles:vx_sign", "vx sign", 3, "vehicles_neonvx.png", "vehicles_neonvx.png", 14, ""},
    {"vehicles:quibbo_sign", "quibbo sign", 2, "vehicles_quibbo.png", "vehicles_quibbo.png", 14, ""},
    {"vehicles:whee_sign", "whee sign", 3, "vehicles_whee.png", "vehicles_whee.png", 14, ""},
    {"vehicles:checker_sign", "Checkered sign", 3, "vehicles_checker2.png", "vehicles_checker2.png", 5, ""},
    {"vehicles:car_sign", "Car sign", 3, "vehicles_sign1.png", "vehicles_sign1.png", 5, ""},
    {"vehicles:flurrik_sign", "Flurrik sign", 2, "vehicles_sign2.png", "vehicles_sign2.png", 5, ""},
};

// A full-width slab 0.1 thick, from y -0.5 to -0.4, shared by the signs and the flag.
constexpr Box kSignBox{-0.5, -0.5, -0.5, 0.5, -0.4, 0.5};

// Returns the definition unregistered so that callers can still change it: the sign loop may add
// an animation, and the flag swaps the drawtype and the selection box.
engine::NodeDef sign_common(const std::string& name, const std::string& description, double scale,
                            const std::string& tile, const std::string& image, int light) {
    engine::NodeDef d;
    d.type = engine::ItemType::Node;
    d.name = name;
    d.description = description;
    d.drawtype = "signlike";
    d.visual_scale = scale;
    d.tiles = {tile};
    d.inventory_image = image;
    d.use_texture_alpha = "blend";
    d.paramtype = "light";
    d.paramtype2 = "wallmounted";
    d.sunlight_propagates = true;
    d.walkable = false;
    d.is_ground_content = true;
    d.light_source = light;
    engine::NodeBox sel;
    sel.type = "wallmounted";
    sel.fixed = {kSignBox};
    // The same slab serves floor, ceiling and wall mounting.
    sel.wall_top = sel.wall_bottom = sel.wall_side = {kSignBox};
    d.selection_box = sel;
    d.groups = {{"cracky", 3}, {"dig_immediate", 3}};
    return d;
}

// Registers a thin wall that joins up with its neighbours and vanishes by itself. The name does
// double duty, as the node's name and as the only kind it connects to.
void register_light_barrier(engine::Game& game, const std::string& name, const std::string& description,
                            const std::string& texture) {
    engine::Game* g = &game;
    engine::NodeDef d;
    d.type = engine::ItemType::Node;
    d.name = name;
    d.description = description;
    d.tiles = {texture + "^[transformR90", texture + "^[transformR90", texture};
    d.use_texture_alpha = "blend";
    d.drawtype = "nodebox";
    // Half sizes: t makes the wall 1/16 of a node thick, and h reaches the node's border.
    const double t = 1.0 / 32, h = 0.5;
    d.node_box.type = "connected";
    d.node_box.fixed = {Box{-t, -h, -t, t, h, t}};
    // Each arm runs from the node's border to the face of the post. The front arm covers z -0.5 to
    // -0.03125, the post goes on to 0.03125 and the back arm to 0.5, so a straight trail has
    // neither gaps nor overlaps.
    d.node_box.connect_front = {Box{-t, -h, -h, t, h, -t}};
    d.node_box.connect_left = {Box{-h, -h, -t, -t, h, t}};
    d.node_box.connect_back = {Box{-t, -h, t, t, h, h}};
    d.node_box.connect_right = {Box{t, -h, -t, h, h, t}};
    // Its own kind only: two crossing trails stay two walls.
    d.fields["connects_to"] = name;
    d.paramtype = "light";
    d.paramtype2 = "facedir";
    d.sunlight_propagates = true;
    d.walkable = false;
    d.light_source = 9;
    d.groups = {{"cracky", 3}, {"dig_immediate", 3}, {"not_in_creative_inventory", 1}};
    // Each barrier counts its own 4 seconds from the moment it is placed, so a trail fades in the
    // order it was laid.
    d.on_construct = [g](engine::Vec3 pos) { g->map().get_timer(pos).start(4); };
    d.on_timer = [g](engine::Vec3 pos, double) {
        g->map().remove_node(pos);
        // False keeps the timer from running again; its node is already gone.
        return false;
    };
    game.registry().register_node(std::move(d));
}

}  // namespace

void register_nodes(engine::Game& game, Vehicles& t) {
    engine::Game* g = &game;
    Vehicles* tp = &t;
    // Kept in the shared table and callable after this function returns, so it captures pointers
    // and not the reference parameters. It calls S at each registration, which means the
    // translator has to be in place before the first call; load sees to that.
    t.register_simplenode = [g, tp](const std::string& name, const std::string& description,
                                    const std::string& texture, int light) {
        engine::NodeDef d;
        d.type = engine::ItemType::Node;
        d.name = "vehicles:" + name;
        d.description = tp->S(description);
        d.tiles = {texture};
        d.groups = {{"cracky", 1}};
        d.paramtype2 = "facedir";
        d.light_source = light;
        d.sounds = default_base::node_sound_stone_defaults();
        g->registry().register_node(std::move(d));
    };
    for (const Simple& s : kSimple) t.register_simplenode(s.name, s.description, s.texture, s.light);

    {
        // Built by hand because the top and sides differ, while register_simplenode takes a single
        // texture.
        engine::NodeDef d;
        d.type = engine::ItemType::Node;
        d.name = "vehicles:lights";
        d.description = t.S("Tunnel Lights");
        d.tiles = {"vehicles_lights_top.png", "vehicles_lights_top.png", "vehicles_lights.png"};
        d.groups = {{"cracky", 1}};
        d.paramtype2 = "facedir";
        d.light_source = 14;
        game.registry().register_node(std::move(d));
    }

    // The stairs package is optional: without it the table is null and only the plain road node
    // exists.
    if (auto* st = game.table<stairs::Stairs>(stairs::kPackage))
        st->register_stair_and_slab("road_surface", "vehicles:road", {{"cracky", 1}}, {"vehicles_road.png"},
                                    t.S("Road Surface Stair"), t.S("Road Surface Slab"),
                                    default_base::node_sound_stone_defaults());

    for (const Sign& s : kSigns) {
        engine::NodeDef d = sign_common(s.name, t.S(s.description), s.scale, s.tile, s.image, s.light);
        // Tests the first character, so a row without animation text gets no tile_animation field
        // at all.
        if (*s.animation) d.fields["tile_animation"] = s.animation;
        game.registry().register_node(std::move(d));
    }
    {
        // Starts from the sign definition and keeps its light, groups and wallmounted placement.
        // The selection box is replaced as a whole, so the wall boxes from sign_common do not
        // linger beside the fixed one.
        engine::NodeDef d = sign_common("vehicles:flag", t.S("Flag"), 3, "vehicles_flag.png", "vehicles_flag.png", 5);
        d.drawtype = "torchlike";
        engine::NodeBox sel;
        sel.type = "fixed";
        sel.fixed = {kSignBox};
        d.selection_box = sel;
        game.registry().register_node(std::move(d));
    }
    {
        engine::NodeDef d;
        d.type = engine::ItemType::Node;
        d.name = "vehicles:tyres";
        d.description = t.S("tyre stack");
        d.drawtype = "nodebox";
        d.paramtype = "light";
        d.tiles = {"vehicles_tyre.png", "vehicles_tyre.png", "vehicles_tyre_side.png"};
        // As a falling_node the stack drops when the node under it is taken away.
        d.groups = {{"cracky", 1}, {"falling_node", 1}};
        d.node_box.type = "fixed";
        // A full-height core 0.875 wide, then two rings of two crossed boxes each that stick out
        // 0.0625 further. The lower ring ends at -0.0625 and the upper starts at 0, which leaves a
        // groove between the tyres.
        d.node_box.fixed = {
            Box{-0.4375, -0.5, -0.4375, 0.4375, 0.5, 0.4375},
            Box{-0.5, -0.4375, -0.4375, 0.5, -0.0625, 0.4375},
            Box{-0.5, 0, -0.4375, 0.5, 0.4375, 0.4375},
            Box{-0.4375, 0, -0.5, 0.4375, 0.4375, 0.5},
            Box{-0.4375, -0.4375, -0.5, 0.4375, -0.0625, 0.5},
        };
        game.registry().register_node(std::move(d));
    }
    register_light_barrier(game, "vehicles:light_barrier", t.S("Light Barrier"), "vehicles_lightblock.png");
    register_light_barrier(game, "vehicles:light_barrier2", t.S("Light Barrier 2"), "vehicles_lightblock2.png");
}

}  // namespace vehicles
