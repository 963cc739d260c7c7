// Stair and slab nodes, their placement and their recipes.
#include "mods/stairs/stairs.hpp"

#include <cmath>
#include <string>
#include <utility>

#include "engine/actor.hpp"
#include "engine/crafting.hpp"
#include "engine/facedir.hpp"
#include "engine/interact.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/players.hpp"
#include "engine/pointed.hpp"
#include "engine/protection.hpp"
#include "mods/creative/creative.hpp"

namespace stairs {

using engine::ItemStack;
using engine::Vec3;

namespace {

// Builds the stair and slab nodes, chooses their orientation when they are placed, and registers
// their recipes and fuel values. Each node's on_place handler leads to place_stair or place_slab,
// and place_slab passes on to place_stair unless the pointed node is itself a slab. Orientation is
// a param2 value whose low two bits are the facing and whose quotient by 4 is the axis: 0 for
// upright, 5 for upside down. The handlers refer back to the Stairs object, which must therefore
// outlive the nodes.
constexpr const char* kSlabPrefix = "stairs:slab_";
constexpr int kUp = 8, kDown = 4;
// Used only when the placer's object yields no properties to read the height from.
constexpr double kEyeHeight = 1.625;

// Without a placer or without the creative package the answer is no, and placing then uses up
// items.
bool creative_for(engine::Game& game, engine::Actor* who) {
    const creative::Creative* c = game.table<creative::Creative>("creative");
    return who && c && c->is_enabled_for(who->get_player_name());
}

std::string name_of(engine::Actor* who) { return who ? who->get_player_name() : std::string(); }

// The six-direction code of a unit step between neighbours: 8 up, 4 down, 0..3 horizontal.
int six_dir(Vec3 d) {
    if (d.y > 0 && d.x == 0 && d.z == 0) return kUp;
    if (d.y < 0 && d.x == 0 && d.z == 0) return kDown;
    return engine::dir_to_facedir(d);
}

// Where the placer's view meets the pointed face. The pointer may know it; else the ray from the
// placer's eyes along its look is met with the face's plane; nothing when it never meets it.
std::optional<Vec3> hit_point(engine::Actor* placer, const engine::PointedThing& pointed) {
    if (pointed.intersection_point) return pointed.intersection_point;
    if (!placer) return std::nullopt;
    const Vec3 step = pointed.above - pointed.under;
    // The step from under to above is the face's normal, and its first non-zero component names
    // the axis. Equal positions leave no face, hence -1.
    const int axis = step.x != 0 ? 0 : step.y != 0 ? 1 : step.z != 0 ? 2 : -1;
    if (axis < 0) return std::nullopt;
    double eye_height = kEyeHeight;
    if (auto props = placer->object().get_properties()) eye_height = props->eye_height;
    const Vec3 eye = placer->get_pos() + Vec3(0, eye_height, 0);
    const Vec3 dir = placer->get_look_dir();
    auto comp = [](const Vec3& v, int a) { return a == 0 ? v.x : a == 1 ? v.y : v.z; };
    // Nodes are centred on whole numbers, so the shared face lies halfway: under at y 4 and above
    // at y 5 give a plane at 4.5.
    const double plane = (comp(pointed.under, axis) + comp(pointed.above, axis)) / 2;
    const double along = comp(dir, axis);
    // A look parallel to the face never meets it, and dividing by zero would follow.
    if (along == 0 || !std::isfinite(along)) return std::nullopt;
    const double t = (plane - comp(eye, axis)) / along;
    // Negated so that a NaN is refused as well; a negative t puts the plane behind the eyes. With
    // the eyes at y 6.625, a look of -0.5 and the plane at 4.5, t is 4.25.
    if (!(t >= 0) || !std::isfinite(t)) return std::nullopt;
    return eye + dir * t;
}

engine::NodeBox fixed(std::vector<engine::Box> boxes) {
    engine::NodeBox b;
    b.type = "fixed";
    b.fixed = std::move(boxes);
    return b;
}

// Asks the crafting system as a furnace would, with the item alone in a one-wide fuel grid.
double burn_time(engine::Game& game, const std::string& item) {
    engine::CraftInput in;
    in.method = "fuel";
    in.width = 1;
    in.items.emplace_back(item);
    return game.crafting().get_craft_result(in).first.time;
}

// A piece burns for its share of the material it is cut from; nothing when that does not burn.
void register_fuel(engine::Game& game, const std::string& item, const std::string& material, double share) {
    // Whole seconds only: 7 seconds at a share of 0.75 become 5. A share that rounds down to 0
    // registers no fuel at all.
    const double seconds = std::floor(share * burn_time(game, material));
    if (!(seconds > 0)) return;
    engine::CraftRecipe r;
    r.type = "fuel";
    r.items = {item};
    r.burntime = seconds;
    game.crafting().register_craft(std::move(r));
}

// Such a node carries just what the replace action needs: the group it is found by and the name it
// turns into.
void register_legacy(engine::Game& game, const std::string& legacy, const std::string& replace) {
    engine::NodeDef def;
    def.name = ":" + legacy;
    def.fields["replace_name"] = engine::Value(replace);
    def.groups = {{"slabs_replace", 1}};
    game.registry().register_node(std::move(def));
}

// The fields every stair and slab node shares.
engine::NodeDef piece_def(const std::string& name, const std::string& description, const char* drawtype,
                          std::vector<std::string> images, engine::Groups groups, const engine::NodeSounds& sounds) {
    engine::NodeDef def;
    // The leading colon lets a package register a node under the "stairs:" prefix although that is
    // not its own name.
    def.name = ":" + name;
    def.description = description;
    def.drawtype = drawtype;
    def.tiles = std::move(images);
    def.paramtype = "light";
    def.paramtype2 = "facedir";
    def.is_ground_content = false;
    def.groups = std::move(groups);
    def.sounds = sounds;
    return def;
}

}  // namespace

int upside_down_param2(int facing) {
    // Any axis in the value is dropped first. Turning a piece over mirrors its sense of rotation,
    // so facings 1 and 3 trade places to keep it looking the same way: 0, 1, 2, 3 become 20, 23,
    // 22, 21.
    const int f = facing & 3;
    return f == 1 ? 23 : f == 3 ? 21 : 20 + f;
}

int slab_open_side(int axis) {
    // Axis 0 lies on the floor and is open upwards (8); axis 5 hangs from the ceiling and is open
    // downwards (4). A param2 of 24 or more gives -1, which equals no direction code, so such a
    // slab never fuses.
    static constexpr int kOpen[6] = {8, 0, 2, 1, 3, 4};
    return axis >= 0 && axis < 6 ? kOpen[axis] : -1;
}

std::optional<ItemStack> Stairs::place_stair(ItemStack stack, engine::Actor* placer,
                                             const engine::PointedThing& pointed) {
    if (!pointed.is_node()) return stack;
    int facing = 0;
    // The facing points from the placer towards the new node; without a placer it stays 0.
    if (placer) facing = engine::dir_to_facedir(pointed.above - placer->get_pos());
    // No known hit point counts as the middle line: upright.
    double f = 0;
    // Nodes are centred on whole heights, so the upper half of a side face has fractions below
    // 0.5. A hit at 4.25 is in the upper half of node 4 and turns the stair over; 3.75 is in its
    // lower half and leaves it upright. Using floor keeps this true below zero: -0.2 gives 0.8.
    if (std::optional<Vec3> hit = hit_point(placer, pointed)) f = hit->y - std::floor(hit->y);
    const Vec3 step = pointed.above - pointed.under;
    // A hit on the underside has a fraction of 0.5, just like one on the top, so it has to be told
    // apart by the face.
    const bool underside = step.y < 0 && step.x == 0 && step.z == 0;
    const int param2 = underside || (f > 0 && f < 0.5) ? upside_down_param2(facing) : facing;
    return game.interact().item_place(std::move(stack), placer, pointed, param2);
}

std::optional<ItemStack> Stairs::place_slab(const std::string& recipeitem, ItemStack stack, engine::Actor* placer,
                                            const engine::PointedThing& pointed) {
    if (!pointed.is_node()) return stack;
    const engine::Node under = game.map().get_node(pointed.under);
    // Against anything but a slab, a slab is oriented by the same rules as a stair.
    if (under.name.find(kSlabPrefix) == std::string::npos) return place_stair(std::move(stack), placer, pointed);

    const int d = six_dir(pointed.above - pointed.under);
    int p = under.param2;
    // Resolved first, so that a stack still named by an alias compares equal to the node's real
    // name.
    const std::string wielded = game.registry().resolve(stack.name);
    // Fusing needs the same slab in hand and a click on the open side. With param2 2 the axis is 0
    // and the open side is 8, so a click on top fuses.
    if (slab_open_side(p / 4) == d && wielded == under.name) {
        // Without a full block to turn into, the click does nothing: no slab is placed and the
        // stack comes back whole.
        if (recipeitem.empty()) return stack;
        const std::string who = name_of(placer);
        // Fusing writes to the map directly instead of going through item placement, so the
        // protection of the slab's own position has to be tested here.
        if (game.protection().is_protected(pointed.under, who) && !game.players().has_priv(who, "protection_bypass")) {
            game.protection().record_protection_violation(pointed.under, who);
            return stack;
        }
        game.map().set_node(pointed.under, engine::Node{recipeitem, 0, uint8_t(p)});
        if (!creative_for(game, placer)) stack.take(1);
        return stack;
    }
    // On the closed side of a lying or hanging slab the new one is turned over, so that the two
    // touch: 22 clicked from above gives 2, and 1 clicked from below gives 21. In other cases the
    // neighbour's orientation is copied.
    if (p >= 20 && d == kUp)
        p -= 20;
    else if (p <= 3 && d == kDown)
        p += 20;
    // A single item goes to the placement, and the real stack shrinks only if a position came
    // back, so a refused placement costs nothing.
    ItemStack one = stack;
    one.count = 1;
    std::optional<Vec3> placed;
    game.interact().item_place_node(one, placer, pointed, p, &placed);
    if (placed && !creative_for(game, placer)) stack.take(1);
    return stack;
}

void Stairs::register_stair(const std::string& subname, const std::string& recipeitem, engine::Groups groups,
                            std::vector<std::string> images, const std::string& description,
                            const engine::NodeSounds& sounds) {
    const std::string name = "stairs:stair_" + subname;
    groups["stair"] = 1;
    engine::NodeDef def = piece_def(name, description, "mesh", std::move(images), std::move(groups), sounds);
    def.mesh = "stairs_stair.obj";
    // The lower half plus the upper half towards positive z. The visible shape comes from the
    // mesh, so these boxes have to match it for pointing and walking.
    const engine::NodeBox shape = fixed({{-0.5, -0.5, -0.5, 0.5, 0, 0.5}, {-0.5, 0, 0, 0.5, 0.5, 0.5}});
    def.node_box = shape;
    def.selection_box = shape;
    def.collision_box = shape;
    def.on_place = [this](ItemStack stack, engine::Actor* placer, const engine::PointedThing& pointed) {
        return place_stair(std::move(stack), placer, pointed);
    };
    game.registry().register_node(std::move(def));

    if (replace_abm) register_legacy(game, name + "upside_down", name);
    if (recipeitem.empty()) return;

    // The same staircase leaning left and right, so that either arrangement in the grid works.
    for (const auto& rows : {std::vector<std::vector<std::string>>{{recipeitem, "", ""},
                                                                   {recipeitem, recipeitem, ""},
                                                                   {recipeitem, recipeitem, recipeitem}},
                             std::vector<std::vector<std::string>>{{"", "", recipeitem},
                                                                   {"", recipeitem, recipeitem},
                                                                   {recipeitem, recipeitem, recipeitem}}}) {
        engine::CraftRecipe r;
        r.output = name + " 8";
        r.recipe = rows;
        game.crafting().register_craft(std::move(r));
    }
    // Six blocks make eight stairs, so each holds 6/8 of a block; a change to the recipe should
    // change this share too.
    register_fuel(game, name, recipeitem, 0.75);
}

void Stairs::register_slab(const std::string& subname, const std::string& recipeitem, engine::Groups groups,
                           std::vector<std::string> images, const std::string& description,
                           const engine::NodeSounds& sounds) {
    const std::string name = "stairs:slab_" + subname;
    groups["slab"] = 1;
    engine::NodeDef def = piece_def(name, description, "nodebox", std::move(images), std::move(groups), sounds);
    def.node_box = fixed({{-0.5, -0.5, -0.5, 0.5, 0, 0.5}});
    // The handler keeps its own copy of recipeitem, since it is called long after the argument is
    // gone. place_slab reads it to know what to fuse into.
    def.on_place = [this, recipeitem](ItemStack stack, engine::Actor* placer, const engine::PointedThing& pointed) {
        return place_slab(recipeitem, std::move(stack), placer, pointed);
    };
    game.registry().register_node(std::move(def));

    if (replace_abm) register_legacy(game, name + "upside_down", name);
    if (recipeitem.empty()) return;

    engine::CraftRecipe r;
    r.output = name + " 6";
    r.recipe = {{recipeitem, recipeitem, recipeitem}};
    game.crafting().register_craft(std::move(r));
    // Three blocks make six slabs, hence half a block's burning time each.
    register_fuel(game, name, recipeitem, 0.5);
}

void Stairs::register_stair_and_slab(const std::string& subname, const std::string& recipeitem,
                                     const engine::Groups& groups, const std::vector<std::string>& images,
                                     const std::string& desc_stair, const std::string& desc_slab,
                                     const engine::NodeSounds& sounds) {
    // Both calls take groups and images by value, so what the stair adds or moves away does not
    // reach the slab.
    register_stair(subname, recipeitem, groups, images, desc_stair, sounds);
    register_slab(subname, recipeitem, groups, images, desc_slab, sounds);
}

}  // namespace stairs
