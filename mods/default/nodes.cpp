// The node catalogue: stone, soils, trees, ores, plants, corals, liquids, glass, lamps and the
// cloud, then the trees' leaf-decay rules. Chests, signs, ladders and fences are registered by
// their own files. Each table row is one node, as written in the catalogue.
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/actor.hpp"
#include "engine/game.hpp"
#include "engine/interact.hpp"
#include "engine/light.hpp"
#include "engine/map.hpp"
#include "engine/pointed.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "engine/settings.hpp"
#include "mods/default/default.hpp"
#include "mods/default/trees.hpp"
#include "platform/packages/default_base/default_base.hpp"

namespace default_ {

namespace {

using engine::Groups;
using engine::NodeDef;
using engine::NodeSounds;
using engine::Vec3;
namespace base = default_base;

// Flags of a row.
constexpr unsigned G = 1;   // ground content (the engine's default); rows without it set false
constexpr unsigned F0 = 2;  // paramtype2 "facedir", always placed with facing 0
// The flags are separate bits, so a row can join them: G | LM on stone and desert stone. A new
// flag needs the next free power of two.
constexpr unsigned LM = 4;  // legacy_mineral

using Edit = std::function<void(NodeDef&)>;

// The members stand in the order in which the tables fill them, and the trailing ones have
// defaults, so a short row may stop after `sounds`. Such a row gets no flags, drops itself and is
// not ground content. To reach `more`, a row must spell out flags and drop, hence the "0, nullptr"
// or "G, nullptr" in many rows.
struct Row {
    const char* name;  // after "default:"
    const char* description;
    std::vector<std::string> tiles;
    Groups groups;
    NodeSounds sounds;
    unsigned flags = 0;
    const char* drop = nullptr;  // a text drop; null: the node itself
    Edit more = {};
};

// Also called with an empty name for the later grass stages; the resulting "default:" is only a
// placeholder there, replaced by the row's edit before registration.
std::string full(const std::string& name) { return "default:" + name; }

// A box from (-w, -0.5, -w) to (w, top, w).
engine::NodeBox fixed_box(double w, double top) {
    // The box starts at the bottom face of the node and `w` is half its width. For example
    // fixed_box(4.0 / 16, 7.0 / 16) is 0.5 wide and reaches from y -0.5 to 0.4375. `top` may be
    // negative for low plants, but must stay above -0.5.
    engine::NodeBox b;
    b.type = "fixed";
    b.fixed = {engine::Box{-w, -0.5, -w, w, top, w}};
    return b;
}

// A drop table of at most one item: `rare` at 1 in `rarity`, else `otherwise`.
engine::Drop one_of(const std::string& rare, int rarity, const std::string& otherwise) {
    engine::Drop d;
    d.is_text = false;
    d.max_items = 1;
    // The order counts: with a limit of one item the rare entry has to be tried first, since the
    // second has rarity 1 and would otherwise take the only place. For gravel this gives flint 1
    // time in 16 and gravel the rest.
    d.items = {engine::DropItem{{rare}, rarity, {}, false}, engine::DropItem{{otherwise}, 1, {}, false}};
    return d;
}

// The colour overlaid on the view inside a liquid, as "#RRGGBBAA".
std::string view_color(int a, int r, int g, int b) {
    // Ten characters hold '#', eight hex digits and the terminating zero exactly. The masks keep
    // each channel within two digits, so the text cannot be cut short.
    char text[10];
    // Alpha is the first argument but the last pair in the text. Water's 103, 30, 60, 90 becomes
    // "#1E3C5A67", and lava's 191, 255, 64, 0 becomes "#FF4000BF".
    std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", r & 255, g & 255, b & 255, a & 255);
    return text;
}

engine::SimpleSound sound(const char* name, double gain) { return engine::SimpleSound{name, gain, 1.0}; }
// Sets the footstep and leaves the other overrides untouched, so the sound set that receives the
// result keeps its own sounds for digging and placing.
base::SoundOverrides footstep(const char* name, double gain) {
    base::SoundOverrides over;
    over.footstep = sound(name, gain);
    return over;
}

// Turns one table row into a definition and registers it. The plain columns are applied first and
// `more` last, so an edit sees the finished definition and may replace anything in it.
NodeDef& register_row(engine::Game& game, const Row& row) {
    NodeDef def;
    def.name = full(row.name);
    def.description = row.description;
    def.tiles = row.tiles;
    def.groups = row.groups;
    def.sounds = row.sounds;
    // Assigned in both cases, not just when the flag is set, because a definition without the
    // assignment would stay ground content.
    def.is_ground_content = (row.flags & G) != 0;
    // Both members go together: the node has a facing, but placing it gives facing 0 whichever way
    // the player looks. The planks in register_trees_family set the same pair by hand.
    if (row.flags & F0) {
        def.paramtype2 = "facedir";
        def.place_param2 = 0;
    }
    if (row.flags & LM) def.fields["legacy_mineral"] = true;
    // A row with neither a drop text nor an edit keeps the default drop, the node itself. Gravel
    // passes null here and installs its two-item table through `more`, which runs later and would
    // win in any case.
    if (row.drop) def.drop = engine::Drop{true, row.drop, 0, {}};
    if (row.more) row.more(def);
    return game.registry().register_node(std::move(def));
}

// Snow on grass: the construct action of snow and the snow block.
std::function<void(Vec3)> snow_on_grass(engine::Game& game) {
    // The returned function is stored in node definitions and holds the game by reference, so the
    // game has to outlive them.
    return [&game](Vec3 pos) {
        const Vec3 below = pos - Vec3(0, 1, 0);
        // Only the green grass node is turned to snow; dry grass, litter and bare dirt stay as
        // they are. The check looks one node down and nowhere else, and nothing here turns the
        // ground back when the snow is removed.
        if (game.map().get_node(below).name == "default:dirt_with_grass")
            game.map().set_node(below, engine::Node{"default:dirt_with_snow", 0, 0});
    };
}

// ---- stone, soft nodes, ores, corals, glass, lamps, cloud -------------------------------------

std::vector<Row> stone_rows() {
    // One sound set is copied into each row. In this table the natural stones and obsidian carry
    // G, while cobbles, bricks and blocks do not; F0 marks exactly the bricks. A new row should
    // follow the same split, since a missing G makes is_ground_content false.
    const NodeSounds stone = base::node_sound_stone_defaults();
    // clang-format off
    return {
        {"stone", "Stone", {"default_stone.png"}, {{"cracky", 3}, {"stone", 1}}, stone, G | LM, "default:cobble"},
        {"cobble", "Cobblestone", {"default_cobble.png"}, {{"cracky", 3}, {"stone", 2}}, stone},
        {"stonebrick", "Stone Brick", {"default_stone_brick.png"}, {{"cracky", 2}, {"stone", 1}}, stone, F0},
        {"stone_block", "Stone Block", {"default_stone_block.png"}, {{"cracky", 2}, {"stone", 1}}, stone},
        {"mossycobble", "Mossy Cobblestone", {"default_mossycobble.png"}, {{"cracky", 3}, {"stone", 1}}, stone},
        {"desert_stone", "Desert Stone", {"default_desert_stone.png"}, {{"cracky", 3}, {"stone", 1}}, stone, G | LM, "default:desert_cobble"},
        {"desert_cobble", "Desert Cobblestone", {"default_desert_cobble.png"}, {{"cracky", 3}, {"stone", 2}}, stone},
        {"desert_stonebrick", "Desert Stone Brick", {"default_desert_stone_brick.png"}, {{"cracky", 2}, {"stone", 1}}, stone, F0},
        {"desert_stone_block", "Desert Stone Block", {"default_desert_stone_block.png"}, {{"cracky", 2}, {"stone", 1}}, stone},
        {"sandstone", "Sandstone", {"default_sandstone.png"}, {{"crumbly", 1}, {"cracky", 3}}, stone, G},
        {"sandstonebrick", "Sandstone Brick", {"default_sandstone_brick.png"}, {{"cracky", 2}}, stone, F0},
        {"sandstone_block", "Sandstone Block", {"default_sandstone_block.png"}, {{"cracky", 2}}, stone},
        {"desert_sandstone", "Desert Sandstone", {"default_desert_sandstone.png"}, {{"crumbly", 1}, {"cracky", 3}}, stone, G},
        {"desert_sandstone_brick", "Desert Sandstone Brick", {"default_desert_sandstone_brick.png"}, {{"cracky", 2}}, stone, F0},
        {"desert_sandstone_block", "Desert Sandstone Block", {"default_desert_sandstone_block.png"}, {{"cracky", 2}}, stone},
        {"silver_sandstone", "Silver Sandstone", {"default_silver_sandstone.png"}, {{"crumbly", 1}, {"cracky", 3}}, stone, G},
        {"silver_sandstone_brick", "Silver Sandstone Brick", {"default_silver_sandstone_brick.png"}, {{"cracky", 2}}, stone, F0},
        {"silver_sandstone_block", "Silver Sandstone Block", {"default_silver_sandstone_block.png"}, {{"cracky", 2}}, stone},
        {"obsidian", "Obsidian", {"default_obsidian.png"}, {{"cracky", 1}, {"level", 2}}, stone, G},
        {"obsidianbrick", "Obsidian Brick", {"default_obsidian_brick.png"}, {{"cracky", 1}, {"level", 2}}, stone, F0},
        {"obsidian_block", "Obsidian Block", {"default_obsidian_block.png"}, {{"cracky", 1}, {"level", 2}}, stone},
    };
    // clang-format on
}

// The covered soils: top, dirt below, dirt with an overlay on the sides (drawn untiled
// vertically); each drops dirt.
std::vector<std::string> covered(const std::string& top, const std::string& side_overlay) {
    // Exactly three tiles are returned, the third standing for the sides. The side overlay is laid
    // over plain dirt with '^', so "default_grass_side.png" yields
    // "default_dirt.png^default_grass_side.png" and the overlay picture needs to draw only the
    // upper fringe.
    return {top, "default_dirt.png", "default_dirt.png^" + side_overlay};
}

// Needs the game, unlike the other row tables, because the two snow nodes carry a callback that
// reads and changes the map.
std::vector<Row> soft_rows(engine::Game& game) {
    const NodeSounds dirt = base::node_sound_dirt_defaults();
    // Three variants of the dirt sounds that differ only in the footstep: grass at gain 0.25, dry
    // grass and litter at 0.4, snow-covered dirt at 0.15. Digging any of them still sounds like
    // dirt.
    const NodeSounds grass_step = base::node_sound_dirt_defaults(footstep("default_grass_footstep", 0.25));
    const NodeSounds dry_step = base::node_sound_dirt_defaults(footstep("default_grass_footstep", 0.4));
    const NodeSounds snow_step = base::node_sound_dirt_defaults(footstep("default_snow_footstep", 0.15));
    base::SoundOverrides snow_over = footstep("default_snow_footstep", 0.15);
    // Snow itself also changes its digging sounds, which is why it has its own override set beside
    // snow_step. dirt_with_snow uses snow_step, while the snow layer and the snow block use this
    // one.
    snow_over.dig = snow_over.dug = sound("default_snow_footstep", 0.2);
    const NodeSounds snow = base::node_sound_dirt_defaults(snow_over);
    const NodeSounds sand = base::node_sound_sand_defaults();
    const NodeSounds gravel = base::node_sound_gravel_defaults();
    const NodeSounds glass = base::node_sound_glass_defaults();
    // Both snow rows capture this function by value. Their edits run in register_row, after
    // soft_rows has returned, so a captured reference to this local would dangle by then.
    const auto snowy = snow_on_grass(game);
    // clang-format off
    return {
        {"dirt", "Dirt", {"default_dirt.png"}, {{"crumbly", 3}, {"soil", 1}}, dirt, G},
        {"dirt_with_grass", "Dirt with Grass", covered("default_grass.png", "default_grass_side.png"),
         {{"crumbly", 3}, {"soil", 1}, {"spreading_dirt_type", 1}}, grass_step, G, "default:dirt"},
        {"dirt_with_grass_footsteps", "Dirt with Grass and Footsteps", covered("default_grass.png^default_footprint.png", "default_grass_side.png"),
         {{"crumbly", 3}, {"soil", 1}, {"not_in_creative_inventory", 1}}, grass_step, G, "default:dirt"},
        {"dirt_with_dry_grass", "Dirt with Dry Grass", covered("default_dry_grass.png", "default_dry_grass_side.png"),
         {{"crumbly", 3}, {"soil", 1}, {"spreading_dirt_type", 1}}, dry_step, G, "default:dirt"},
        {"dirt_with_snow", "Dirt with Snow", covered("default_snow.png", "default_snow_side.png"),
         {{"crumbly", 3}, {"spreading_dirt_type", 1}, {"snowy", 1}}, snow_step, G, "default:dirt"},
        {"dirt_with_rainforest_litter", "Dirt with Rainforest Litter", covered("default_rainforest_litter.png", "default_rainforest_litter_side.png"),
         {{"crumbly", 3}, {"soil", 1}, {"spreading_dirt_type", 1}}, dry_step, G, "default:dirt"},
        {"sand", "Sand", {"default_sand.png"}, {{"crumbly", 3}, {"falling_node", 1}, {"sand", 1}}, sand, G},
        {"desert_sand", "Desert Sand", {"default_desert_sand.png"}, {{"crumbly", 3}, {"falling_node", 1}, {"sand", 1}}, sand, G},
        {"silver_sand", "Silver Sand", {"default_silver_sand.png"}, {{"crumbly", 3}, {"falling_node", 1}, {"sand", 1}}, sand, G},
        {"gravel", "Gravel", {"default_gravel.png"}, {{"crumbly", 2}, {"falling_node", 1}}, gravel, G, nullptr,
         [](NodeDef& d) { d.drop = one_of("default:flint", 16, "default:gravel"); }},
        {"clay", "Clay", {"default_clay.png"}, {{"crumbly", 3}}, dirt, G, "default:clay_lump 4"},
        {"snow", "Snow", {"default_snow.png"}, {{"crumbly", 3}, {"falling_node", 1}, {"puts_out_fire", 1}, {"snowy", 1}}, snow, G, nullptr,
         [snowy](NodeDef& d) {
             // Makes snow a thin layer instead of a cube: the box fills the lowest quarter of the
             // node, from y -0.5 to -0.25. As it is buildable_to and floodable, a placed node or a
             // liquid can take its place.
             d.inventory_image = d.wield_image = "default_snowball.png";
             d.drawtype = "nodebox";
             d.node_box.type = "fixed";
             d.node_box.fixed = {engine::Box{-0.5, -0.5, -0.5, 0.5, -0.25, 0.5}};
             d.paramtype = "light";
             d.buildable_to = true;
             d.floodable = true;
             d.on_construct = snowy;
         }},
        {"snowblock", "Snow Block", {"default_snow.png"}, {{"crumbly", 3}, {"puts_out_fire", 1}, {"cools_lava", 1}, {"snowy", 1}}, snow, G, nullptr,
         [snowy](NodeDef& d) { d.on_construct = snowy; }},
        {"ice", "Ice", {"default_ice.png"}, {{"cracky", 3}, {"puts_out_fire", 1}, {"cools_lava", 1}}, glass, 0, nullptr,
         [](NodeDef& d) { d.paramtype = "light"; }},
    };
    // clang-format on
}

// The stone_with_ names and `mese` are also the ores listed in mapgen.cpp, so a rename has to be
// made in both. Those rows carry G; the storage blocks do not, apart from mese, which is scattered
// in stone like an ore and keeps G for that reason.
std::vector<Row> ore_rows() {
    const NodeSounds stone = base::node_sound_stone_defaults();
    const NodeSounds metal = base::node_sound_metal_defaults();
    // clang-format off
    return {
        {"stone_with_coal", "Coal Ore", {"default_stone.png^default_mineral_coal.png"}, {{"cracky", 3}}, stone, G, "default:coal_lump"},
        {"coalblock", "Coal Block", {"default_coal_block.png"}, {{"cracky", 3}}, stone},
        {"stone_with_iron", "Iron Ore", {"default_stone.png^default_mineral_iron.png"}, {{"cracky", 2}}, stone, G, "default:iron_lump"},
        {"steelblock", "Steel Block", {"default_steel_block.png"}, {{"cracky", 1}, {"level", 2}}, metal},
        {"stone_with_copper", "Copper Ore", {"default_stone.png^default_mineral_copper.png"}, {{"cracky", 2}}, stone, G, "default:copper_lump"},
        {"copperblock", "Copper Block", {"default_copper_block.png"}, {{"cracky", 1}, {"level", 2}}, metal},
        {"stone_with_tin", "Tin Ore", {"default_stone.png^default_mineral_tin.png"}, {{"cracky", 2}}, stone, G, "default:tin_lump"},
        {"tinblock", "Tin Block", {"default_tin_block.png"}, {{"cracky", 1}, {"level", 2}}, metal},
        {"bronzeblock", "Bronze Block", {"default_bronze_block.png"}, {{"cracky", 1}, {"level", 2}}, metal},
        {"stone_with_mese", "Mese Ore", {"default_stone.png^default_mineral_mese.png"}, {{"cracky", 1}}, stone, G, "default:mese_crystal"},
        {"mese", "Mese Block", {"default_mese_block.png"}, {{"cracky", 1}, {"level", 2}}, stone, G, nullptr,
         [](NodeDef& d) { d.paramtype = "light"; d.light_source = 3; }},
        {"stone_with_gold", "Gold Ore", {"default_stone.png^default_mineral_gold.png"}, {{"cracky", 2}}, stone, G, "default:gold_lump"},
        {"goldblock", "Gold Block", {"default_gold_block.png"}, {{"cracky", 1}}, metal},
        {"stone_with_diamond", "Diamond Ore", {"default_stone.png^default_mineral_diamond.png"}, {{"cracky", 1}}, stone, G, "default:diamond"},
        {"diamondblock", "Diamond Block", {"default_diamond_block.png"}, {{"cracky", 1}, {"level", 3}}, stone},
    };
    // clang-format on
}

// The two coloured corals drop the skeleton, so digging one does not give it back. The skeleton
// has no drop text and therefore drops itself.
std::vector<Row> coral_rows() {
    const NodeSounds stone = base::node_sound_stone_defaults();
    return {
        {"coral_brown", "Brown Coral", {"default_coral_brown.png"}, {{"cracky", 3}}, stone, G, "default:coral_skeleton"},
        {"coral_orange", "Orange Coral", {"default_coral_orange.png"}, {{"cracky", 3}}, stone, G, "default:coral_skeleton"},
        {"coral_skeleton", "Coral Skeleton", {"default_coral_skeleton.png"}, {{"cracky", 3}}, stone, G},
    };
}

std::vector<Row> glass_lamp_cloud_rows() {
    const NodeSounds glass = base::node_sound_glass_defaults();
    // Shared by glass and obsidian glass, whose rows then differ only in textures, groups and
    // names. Each has two tiles, the second being the detail picture that goes with the framed
    // drawtype.
    const auto glasslike = [](NodeDef& d) {
        d.drawtype = "glasslike_framed_optional";
        d.paramtype = "light";
        d.paramtype2 = "glasslikeliquidlevel";
        d.sunlight_propagates = true;
    };
    // Being constexpr, this can be read by the lambdas below although they capture nothing. A
    // plain runtime variable would have to be captured, and by value, because the edits run after
    // this function has returned.
    constexpr int kMax = engine::Lighting::kMaxLight;
    // clang-format off
    return {
        {"glass", "Glass", {"default_glass.png", "default_glass_detail.png"}, {{"cracky", 3}, {"oddly_breakable_by_hand", 3}}, glass, 0, nullptr, glasslike},
        {"obsidian_glass", "Obsidian Glass", {"default_obsidian_glass.png", "default_obsidian_glass_detail.png"}, {{"cracky", 3}}, glass, 0, nullptr, glasslike},
        {"brick", "Brick Block", {"default_brick.png"}, {{"cracky", 3}}, base::node_sound_stone_defaults(), F0},
        {"meselamp", "Mese Lamp", {"default_meselamp.png"}, {{"cracky", 3}, {"oddly_breakable_by_hand", 3}}, glass, 0, nullptr,
         [](NodeDef& d) { d.drawtype = "glasslike"; d.paramtype = "light"; d.sunlight_propagates = true; d.light_source = kMax; }},
        {"mese_post_light", "Mese Post Light",
         {"default_mese_post_light_top.png", "default_mese_post_light_top.png", "default_mese_post_light_side_dark.png",
          "default_mese_post_light_side_dark.png", "default_mese_post_light_side.png", "default_mese_post_light_side.png"},
         {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}}, base::node_sound_wood_defaults(), 0, nullptr,
         [](NodeDef& d) {
             d.wield_image = "default_mese_post_light_side.png";
             d.drawtype = "nodebox";
             d.node_box.type = "fixed";
             // A post 4/16 wide in x and z and as high as the node. The six tiles of this row name
             // each face separately, with dark pictures on one pair of sides and the lit one on
             // the other.
             d.node_box.fixed = {engine::Box{-2.0 / 16, -0.5, -2.0 / 16, 2.0 / 16, 0.5, 2.0 / 16}};
             d.paramtype = "light";
             d.sunlight_propagates = true;
             d.light_source = kMax;
         }},
        {"cloud", "Cloud", {"default_cloud.png"}, {{"not_in_creative_inventory", 1}}, base::node_sound_defaults()},
    };
    // clang-format on
}

// ---- trees ------------------------------------------------------------------------------------

struct TrunkRow {
    // Written without the prefix, which full() adds. Sapling names in kLeaves and node names in
    // the decay rules are written with it, so check which form a column expects before copying a
    // name across.
    const char* name;
    const char* description;
    const char* top;  // top and bottom
    const char* side;
    Groups groups;
};
// Pine and aspen are rated choppy 3 and flammable 3, the other trunks 2 and 2. kPlanks and the
// fences in furniture.cpp repeat this split, so a new wood should use one pair of ratings in all
// three tables.
const TrunkRow kTrunks[] = {
    {"tree", "Tree", "default_tree_top.png", "default_tree.png", {{"tree", 1}, {"choppy", 2}, {"oddly_breakable_by_hand", 1}, {"flammable", 2}}},
    {"jungletree", "Jungle Tree", "default_jungletree_top.png", "default_jungletree.png", {{"tree", 1}, {"choppy", 2}, {"oddly_breakable_by_hand", 1}, {"flammable", 2}}},
    {"pine_tree", "Pine Tree", "default_pine_tree_top.png", "default_pine_tree.png", {{"tree", 1}, {"choppy", 3}, {"oddly_breakable_by_hand", 1}, {"flammable", 3}}},
    {"acacia_tree", "Acacia Tree", "default_acacia_tree_top.png", "default_acacia_tree.png", {{"tree", 1}, {"choppy", 2}, {"oddly_breakable_by_hand", 1}, {"flammable", 2}}},
    {"aspen_tree", "Aspen Tree", "default_aspen_tree_top.png", "default_aspen_tree.png", {{"tree", 1}, {"choppy", 3}, {"oddly_breakable_by_hand", 1}, {"flammable", 3}}},
};

struct PlankRow {
    const char* name;
    const char* description;
    const char* texture;
    Groups groups;
};
const PlankRow kPlanks[] = {
    {"wood", "Wooden Planks", "default_wood.png", {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}, {"wood", 1}}},
    {"junglewood", "Jungle Wood Planks", "default_junglewood.png", {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}, {"wood", 1}}},
    {"pine_wood", "Pine Wood Planks", "default_pine_wood.png", {{"choppy", 3}, {"oddly_breakable_by_hand", 2}, {"flammable", 3}, {"wood", 1}}},
    {"acacia_wood", "Acacia Wood Planks", "default_acacia_wood.png", {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}, {"wood", 1}}},
    {"aspen_wood", "Aspen Wood Planks", "default_aspen_wood.png", {{"choppy", 3}, {"oddly_breakable_by_hand", 2}, {"flammable", 3}, {"wood", 1}}},
};

struct LeavesRow {
    const char* name;
    const char* description;
    const char* texture;
    // Null for pine needles and aspen leaves, which then register without special tiles.
    const char* simple;  // special_tiles; null: none
    // A full item name, passed unchanged to the drop table as the rare item.
    const char* sapling;
};
const LeavesRow kLeaves[] = {
    {"leaves", "Leaves", "default_leaves.png", "default_leaves_simple.png", "default:sapling"},
    {"jungleleaves", "Jungle Leaves", "default_jungleleaves.png", "default_jungleleaves_simple.png", "default:junglesapling"},
    {"pine_needles", "Pine Needles", "default_pine_needles.png", nullptr, "default:pine_sapling"},
    {"acacia_leaves", "Acacia Leaves", "default_acacia_leaves.png", "default_acacia_leaves_simple.png", "default:acacia_sapling"},
    {"aspen_leaves", "Aspen Leaves", "default_aspen_leaves.png", nullptr, "default:aspen_sapling"},
};

// Saplings: the selection box (half width, top), the flammable rating, the timer range started at
// construction, and the volume (relative to the sapling) and step the placement check tests.
struct SaplingRow {
    const char* name;
    const char* description;
    double box_w, box_top;
    int flammable;
    int timer_min, timer_max;
    // Corners of the tested volume, both inclusive as the rows read: the jungle sapling's -2, 1,
    // -2 to 2, 15, 2 spans 5 by 15 by 5 nodes. The trees start one above the sapling, while the
    // bushes start at 0 and so take in the sapling's own level.
    Vec3 minp, maxp;
    double step;
};
// The bushes have half the timer range of the trees, 1200 to 2400 against 2400 to 4800, and are
// tested with step 2 instead of 4, since their volume is only 3 by 2 by 3 nodes.
const SaplingRow kSaplings[] = {
    {"sapling", "Sapling", 4.0 / 16, 7.0 / 16, 2, 2400, 4800, {-2, 1, -2}, {2, 6, 2}, 4},
    {"junglesapling", "Jungle Sapling", 4.0 / 16, 7.0 / 16, 2, 2400, 4800, {-2, 1, -2}, {2, 15, 2}, 4},
    {"pine_sapling", "Pine Sapling", 4.0 / 16, 7.0 / 16, 3, 2400, 4800, {-2, 1, -2}, {2, 12, 2}, 4},
    {"acacia_sapling", "Acacia Tree Sapling", 4.0 / 16, 7.0 / 16, 2, 2400, 4800, {-4, 1, -4}, {4, 6, 4}, 4},
    {"aspen_sapling", "Aspen Tree Sapling", 3.0 / 16, 0.5, 3, 2400, 4800, {-2, 1, -2}, {2, 12, 2}, 4},
    {"bush_sapling", "Bush Sapling", 4.0 / 16, 2.0 / 16, 2, 1200, 2400, {-1, 0, -1}, {1, 1, 1}, 2},
    {"acacia_bush_sapling", "Acacia Bush Sapling", 3.0 / 16, 2.0 / 16, 2, 1200, 2400, {-1, 0, -1}, {1, 1, 1}, 2},
};

// The orienting placement of trunks and the cactus.
engine::ItemPlaceFn orienting_place(engine::Game& game) {
    return [&game](engine::ItemStack stack, engine::Actor* placer, const engine::PointedThing& pointed) {
        // The result is wrapped so that the optional always holds a stack: the one
        // rotate_and_place hands back after the attempt.
        return std::optional<engine::ItemStack>(game.interact().rotate_and_place(stack, placer, pointed));
    };
}

// Registers trunks, planks, leaves, saplings and the apple. Each pass of a loop fills a fresh
// definition and moves it into the registry, so whatever a callback needs has to be captured
// before the move.
void register_trees_family(engine::Game& game) {
    engine::Registry& reg = game.registry();
    const NodeSounds wood = base::node_sound_wood_defaults();
    const NodeSounds leaves = base::node_sound_leaves_defaults();

    for (const TrunkRow& row : kTrunks) {
        NodeDef d;
        d.name = full(row.name);
        d.description = row.description;
        // Top and bottom share a picture and the third tile covers the sides. Together with
        // facedir and orienting_place, this lets a trunk lie on its side with the cut faces
        // pointing along it.
        d.tiles = {row.top, row.top, row.side};
        d.paramtype2 = "facedir";
        d.is_ground_content = false;
        d.groups = row.groups;
        d.sounds = wood;
        d.on_place = orienting_place(game);
        reg.register_node(std::move(d));
    }

    for (const PlankRow& row : kPlanks) {
        NodeDef d;
        d.name = full(row.name);
        d.description = row.description;
        d.tiles = {row.texture};
        d.paramtype2 = "facedir";
        d.place_param2 = 0;
        d.is_ground_content = false;
        d.groups = row.groups;
        d.sounds = wood;
        reg.register_node(std::move(d));
    }

    for (const LeavesRow& row : kLeaves) {
        NodeDef d;
        d.name = full(row.name);
        d.description = row.description;
        d.drawtype = "allfaces_optional";
        d.waving = 1;
        d.tiles = {row.texture};
        if (row.simple) d.special_tiles = {row.simple};
        d.paramtype = "light";
        d.is_ground_content = false;
        d.groups = {{"snappy", 3}, {"leafdecay", 3}, {"flammable", 2}, {"leaves", 1}};
        // Reads d.name, so it has to come after the name is set. Leaves give a sapling 1 time in
        // 20 and otherwise themselves, never both.
        d.drop = one_of(row.sapling, 20, d.name);
        d.sounds = leaves;
        d.after_place_node = [&game](Vec3 pos, engine::Actor* placer, engine::ItemStack& stack,
                                     const engine::PointedThing& pointed) {
            return base::after_place_leaves(game, pos, placer, stack, pointed);
        };
        reg.register_node(std::move(d));
    }

    for (const SaplingRow& row : kSaplings) {
        NodeDef d;
        d.name = full(row.name);
        d.description = row.description;
        d.drawtype = "plantlike";
        const std::string image = "default_" + std::string(row.name) + ".png";
        d.tiles = {image};
        d.inventory_image = d.wield_image = image;
        d.paramtype = "light";
        d.sunlight_propagates = true;
        d.walkable = false;
        d.selection_box = fixed_box(row.box_w, row.box_top);
        d.groups = {{"snappy", 2}, {"dig_immediate", 3}, {"flammable", row.flammable}, {"attached_node", 1}, {"sapling", 1}};
        d.sounds = leaves;
        // The growth attempt belongs to grow_sapling; the false result tells the engine not to
        // repeat the timer on its own.
        d.on_timer = [&game](Vec3 pos, double) {
            grow_sapling(game, pos);
            return false;
        };
        // Each sapling draws its own delay from the row's range when it is constructed, so a group
        // planted together does not grow all at once. The bounds are copied into the callback.
        d.on_construct = [&game, lo = row.timer_min, hi = row.timer_max](Vec3 pos) {
            game.map().get_timer(pos).start(game.random().next(lo, hi));
        };
        // The name is copied into the callback here, before d is moved into the registry below;
        // reading d.name later would not work. The volume and step travel with it, so the
        // placement check needs no second look at the table.
        d.on_place = [&game, name = d.name, minp = row.minp, maxp = row.maxp, step = row.step](
                         engine::ItemStack stack, engine::Actor* placer, const engine::PointedThing& pointed) {
            return std::optional<engine::ItemStack>(
                sapling_on_place(game, stack, placer, pointed, name, minp, maxp, step));
        };
        reg.register_node(std::move(d));
    }

    NodeDef apple;
    apple.name = "default:apple";
    apple.description = "Apple";
    apple.drawtype = "plantlike";
    apple.tiles = {"default_apple.png"};
    apple.inventory_image = "default_apple.png";
    apple.paramtype = "light";
    apple.sunlight_propagates = true;
    apple.walkable = false;
    apple.is_ground_content = false;
    // selection_box is optional and empty at first, so a box is put in before its members are
    // reached through the arrow. fixed_box does not fit here, because the apple's box starts at
    // -7/16 and not at the bottom face.
    apple.selection_box = engine::NodeBox{};
    apple.selection_box->type = "fixed";
    apple.selection_box->fixed = {engine::Box{-3.0 / 16, -7.0 / 16, -3.0 / 16, 3.0 / 16, 4.0 / 16, 3.0 / 16}};
    apple.groups = {{"fleshy", 3}, {"dig_immediate", 3}, {"flammable", 2}, {"leafdecay", 3}, {"leafdecay_drop", 1}};
    apple.on_use = game.interact().item_eat_fn(2);
    apple.sounds = leaves;
    // A placed apple has param2 1, so it is told apart from one grown on a tree (0).
    apple.after_place_node = [&game](Vec3 pos, engine::Actor* placer, engine::ItemStack&, const engine::PointedThing&) {
        // The node is set again to give it param2 1, and only when a player placed it. An apple
        // put there by anything else keeps the param2 it was placed with.
        if (placer && placer->is_player()) game.map().set_node(pos, engine::Node{"default:apple", 0, 1});
        return false;
    };
    reg.register_node(std::move(apple));
}

// ---- plant life -------------------------------------------------------------------------------

struct PlantRow {
    // Empty for the later stages of grass and dry grass, whose edit then has to supply name, tiles
    // and images. A struct of the same name exists in mapgen.cpp; both sit in unnamed namespaces
    // and do not clash.
    const char* name;
    const char* description;
    double box_w, box_top;  // selection box
    Groups groups;
    Edit more = {};
};

// The place action of the first grass stage: places a random stage and takes one first-stage
// item when that succeeded.
engine::ItemPlaceFn random_stage_place(engine::Game& game, const std::string& prefix) {
    return [&game, prefix](engine::ItemStack stack, engine::Actor* placer, const engine::PointedThing& pointed) {
        // The stage is drawn for each placement, 1 to 5, and `prefix` must end just before the
        // digit: "default:grass_" with 4 gives default:grass_4.
        const int k = game.random().next(1, 5);
        engine::ItemStack one(prefix + std::to_string(k), 1);
        // A separate stack of one random-stage item is placed in place of the player's own. If it
        // comes back empty the placement worked, and one first-stage item is taken: ten of
        // default:grass_1 become nine, though a default:grass_4 may now stand in the world.
        // Otherwise the full stack is returned.
        const engine::ItemStack left = game.interact().item_place(one, placer, pointed);
        engine::ItemStack result = stack;
        result.name = prefix + "1";
        if (left.empty()) result.take(1);
        return std::optional<engine::ItemStack>(result);
    };
}

void register_plants_family(engine::Game& game) {
    engine::Registry& reg = game.registry();
    const NodeSounds leaves = base::node_sound_leaves_defaults();
    const NodeSounds wood = base::node_sound_wood_defaults();

    // The plant defaults: drawn as crossed images, the texture also as inventory and wield image,
    // light passing, not walkable, leaves sounds, ground content.
    auto plant = [&](const PlantRow& row) {
        // Fills the shared defaults first and runs the row's edit just before registering. That
        // order lets the stems turn `walkable` back on and change the sounds, and lets the
        // nameless grass stages put in their real name and pictures.
        NodeDef d;
        d.name = full(row.name);
        d.description = row.description;
        d.drawtype = "plantlike";
        const std::string image = "default_" + std::string(row.name) + ".png";
        d.tiles = {image};
        d.inventory_image = d.wield_image = image;
        d.paramtype = "light";
        d.sunlight_propagates = true;
        d.walkable = false;
        d.sounds = leaves;
        d.selection_box = fixed_box(row.box_w, row.box_top);
        d.groups = row.groups;
        if (row.more) row.more(d);
        reg.register_node(std::move(d));
    };
    // Bush leaves: like tree leaves (walkable, shading, no images of their own) but ground content.
    auto bush_leaves = [&](const char* name, const char* description, const char* tile, const char* sapling) {
        NodeDef d;
        d.name = full(name);
        d.description = description;
        d.drawtype = "allfaces_optional";
        d.waving = 1;
        d.tiles = {tile};
        d.paramtype = "light";
        d.groups = {{"snappy", 3}, {"flammable", 2}, {"leaves", 1}};
        // Bushes are small, so their leaves give a sapling 1 time in 5, against 1 in 20 for the
        // tree leaves above.
        d.drop = one_of(sapling, 5, d.name);
        d.sounds = leaves;
        d.after_place_node = [&game](Vec3 pos, engine::Actor* placer, engine::ItemStack& stack,
                                     const engine::PointedThing& pointed) {
            return base::after_place_leaves(game, pos, placer, stack, pointed);
        };
        reg.register_node(std::move(d));
    };
    const auto waving_buildable = [](NodeDef& d) {
        d.waving = 1;
        d.buildable_to = true;
    };
    // Holds its own copy of the wood sounds. It undoes two of the plant defaults, so a bush stem
    // blocks movement and sounds like wood although it is still drawn as crossed images.
    const auto stem = [wood](NodeDef& d) {
        d.visual_scale = 1.41;
        d.walkable = true;
        d.sounds = wood;
    };

    // Registered by hand, not through `plant`: the cactus is a full cube with a top and a side
    // picture, is placed like a trunk, and needs none of the crossed-image defaults.
    NodeDef cactus;
    cactus.name = "default:cactus";
    cactus.description = "Cactus";
    cactus.tiles = {"default_cactus_top.png", "default_cactus_top.png", "default_cactus_side.png"};
    cactus.paramtype2 = "facedir";
    cactus.groups = {{"choppy", 3}};
    cactus.sounds = wood;
    cactus.on_place = orienting_place(game);
    reg.register_node(std::move(cactus));

    // clang-format off
    plant({"papyrus", "Papyrus", 6.0 / 16, 0.5, {{"snappy", 3}, {"flammable", 2}},
           [&game](NodeDef& d) {
               // Runs after the stalk has been dug and passes on the position, the node as it was
               // and the digger. The inner lambda captures the game itself, not the edit around
               // it, so it remains valid once the edit has finished.
               d.after_dig_node = [&game](Vec3 pos, const engine::Node& node, const std::map<std::string, std::string>&,
                                          engine::Actor* digger) { base::dig_up(game, pos, node, digger); };
           }});
    plant({"dry_shrub", "Dry Shrub", 5.0 / 16, 4.0 / 16, {{"snappy", 3}, {"flammable", 3}, {"attached_node", 1}}, waving_buildable});
    // The selection box rises to 1.19, well past the node's own top at 0.5, to go with the
    // enlarged picture. A row has room for one edit only, so this one calls waving_buildable
    // itself before setting the scale.
    plant({"junglegrass", "Jungle Grass", 7.0 / 16, 1.19, {{"snappy", 3}, {"flora", 1}, {"attached_node", 1}, {"flammable", 1}},
           [waving_buildable](NodeDef& d) { waving_buildable(d); d.visual_scale = 1.69; }});
    // The first stage is the item players hold. It shows the fuller picture of stage 3 in the
    // inventory, and its place action sets a random stage in the world.
    plant({"grass_1", "Grass", 6.0 / 16, -5.0 / 16, {{"snappy", 3}, {"flora", 1}, {"attached_node", 1}, {"grass", 1}, {"flammable", 1}},
           [&game, waving_buildable](NodeDef& d) {
               waving_buildable(d);
               d.inventory_image = d.wield_image = "default_grass_3.png";
               d.on_place = random_stage_place(game, "default:grass_");
           }});
    // Stages 2 to 5 are kept out of the creative inventory and drop the first stage, so whatever
    // height is dug, the items gather in one stack. `i` is captured by value for use inside the
    // edit.
    for (int i = 2; i <= 5; ++i)
        plant({"", "Grass", 6.0 / 16, -3.0 / 16,
               {{"snappy", 3}, {"flora", 1}, {"attached_node", 1}, {"not_in_creative_inventory", 1}, {"grass", 1}, {"flammable", 1}},
               [i, waving_buildable](NodeDef& d) {
                   waving_buildable(d);
                   d.name = "default:grass_" + std::to_string(i);
                   d.tiles = {"default_grass_" + std::to_string(i) + ".png"};
                   // Taken from the tile set on the line before, so the two must stay in this
                   // order; `plant` had filled both with a name built from the empty row name.
                   d.inventory_image = d.wield_image = d.tiles[0];
                   d.drop = engine::Drop{true, "default:grass_1", 0, {}};
               }});
    // Follows the scheme of the green grass, with a higher flammable rating, taller boxes and the
    // group dry_grass in place of grass.
    plant({"dry_grass_1", "Dry Grass", 6.0 / 16, -3.0 / 16, {{"snappy", 3}, {"flammable", 3}, {"flora", 1}, {"attached_node", 1}, {"dry_grass", 1}},
           [&game, waving_buildable](NodeDef& d) {
               waving_buildable(d);
               d.inventory_image = d.wield_image = "default_dry_grass_3.png";
               d.on_place = random_stage_place(game, "default:dry_grass_");
           }});
    for (int i = 2; i <= 5; ++i)
        plant({"", "Dry Grass", 6.0 / 16, -1.0 / 16,
               {{"snappy", 3}, {"flammable", 3}, {"flora", 1}, {"attached_node", 1}, {"not_in_creative_inventory", 1}, {"dry_grass", 1}},
               [i, waving_buildable](NodeDef& d) {
                   waving_buildable(d);
                   d.name = "default:dry_grass_" + std::to_string(i);
                   d.tiles = {"default_dry_grass_" + std::to_string(i) + ".png"};
                   d.inventory_image = d.wield_image = d.tiles[0];
                   d.drop = engine::Drop{true, "default:dry_grass_1", 0, {}};
               }});
    plant({"bush_stem", "Bush Stem", 7.0 / 16, 0.5, {{"choppy", 2}, {"oddly_breakable_by_hand", 1}, {"flammable", 2}}, stem});
    bush_leaves("bush_leaves", "Bush Leaves", "default_leaves_simple.png", "default:bush_sapling");
    plant({"acacia_bush_stem", "Acacia Bush Stem", 7.0 / 16, 0.5, {{"choppy", 2}, {"oddly_breakable_by_hand", 1}, {"flammable", 2}}, stem});
    bush_leaves("acacia_bush_leaves", "Acacia Bush Leaves", "default_acacia_leaves_simple.png", "default:acacia_bush_sapling");
    // clang-format on
}

// ---- liquids ----------------------------------------------------------------------------------

struct LiquidRow {
    const char* name;
    const char* description;
    bool source;
    const char* tile;
    const char* special;  // the animated texture of the special tiles
    double animation;     // seconds, of the animated texture
    // Source and flowing rows of one liquid name both nodes, so the pair points at each other and
    // at itself. The names are full ones and have to match what full() makes of `name`.
    const char* source_name;
    const char* flowing_name;
    int viscosity;
    bool renewable;
    int range;  // 0: the engine's default
    int alpha;  // 0: none
    // Passed to view_color in this order, with alpha first, although the colour text ends with it.
    int view[4];  // a, r, g, b
};
// clang-format off
const LiquidRow kLiquids[] = {
    {"water_source", "Water Source", true, "default_water_source_animated.png", "default_water_source_animated.png", 2.0,
     "default:water_source", "default:water_flowing", 1, true, 0, 160, {103, 30, 60, 90}},
    {"water_flowing", "Flowing Water", false, "default_water.png", "default_water_flowing_animated.png", 0.8,
     "default:water_source", "default:water_flowing", 1, true, 0, 160, {103, 30, 60, 90}},
    {"river_water_source", "River Water Source", true, "default_river_water_source_animated.png", "default_river_water_source_animated.png", 2.0,
     "default:river_water_source", "default:river_water_flowing", 1, false, 2, 160, {103, 30, 76, 90}},
    {"river_water_flowing", "Flowing River Water", false, "default_river_water.png", "default_river_water_flowing_animated.png", 0.8,
     "default:river_water_source", "default:river_water_flowing", 1, false, 2, 160, {103, 30, 76, 90}},
    {"lava_source", "Lava Source", true, "default_lava_source_animated.png", "default_lava_source_animated.png", 3.0,
     "default:lava_source", "default:lava_flowing", 7, false, 0, 0, {191, 255, 64, 0}},
    {"lava_flowing", "Flowing Lava", false, "default_lava.png", "default_lava_flowing_animated.png", 3.3,
     "default:lava_source", "default:lava_flowing", 7, false, 0, 0, {191, 255, 64, 0}},
};
// clang-format on

void register_liquids_family(engine::Game& game) {
    const NodeSounds water = base::node_sound_water_defaults();
    for (const LiquidRow& row : kLiquids) {
        // rfind with start position 0 can only match at the beginning, so this tests for the
        // prefix: lava_source and lava_flowing pass, water_source and river_water_source do not. A
        // new liquid whose name starts with "lava" would get lava's light and damage.
        const bool lava = std::string(row.name).rfind("lava", 0) == 0;
        NodeDef d;
        d.name = full(row.name);
        d.description = row.description;
        d.paramtype = "light";
        d.walkable = false;
        d.pointable = false;
        d.diggable = false;
        d.buildable_to = true;
        d.is_ground_content = false;
        d.drop = engine::Drop{true, "", 0, {}};
        d.drowning = 1;
        d.liquidtype = row.source ? "source" : "flowing";
        d.liquid_alternative_source = row.source_name;
        d.liquid_alternative_flowing = row.flowing_name;
        d.liquid_viscosity = row.viscosity;
        d.liquid_renewable = row.renewable;
        // Only the river water rows set a range, 2; the others have 0 and keep the default. The
        // alpha column works the same way, and there it is the lava rows that hold 0.
        if (row.range > 0) d.liquid_range = row.range;
        d.post_effect_color = view_color(row.view[0], row.view[1], row.view[2], row.view[3]);
        if (row.alpha > 0) d.fields["alpha"] = row.alpha;
        // Animations are vertical frames of 16 x 16; the engine draws nothing, so they are kept
        // as data only.
        if (row.source) {
            d.drawtype = "liquid";
            d.tiles = {row.tile};
            d.special_tiles = {row.special};
            // Only a source has an animated plain tile, so only sources record its frame time. The
            // time for the special tiles is set for both kinds further down.
            d.fields["tile_animation_length"] = row.animation;
            d.fields["special_tile_backface_culling"] = "false";
        } else {
            d.drawtype = "flowingliquid";
            d.paramtype2 = "flowingliquid";
            d.tiles = {row.tile};
            // The same picture is given twice because a flowing liquid has two special tiles,
            // which differ in backface culling: off for the first, on for the second, as the
            // "false,true" entry records.
            d.special_tiles = {row.special, row.special};
            d.fields["special_tile_backface_culling"] = "false,true";
        }
        d.fields["special_tile_animation_length"] = row.animation;
        if (lava) {
            d.groups = {{"lava", 3}, {"liquid", 2}, {"igniter", 1}};
            d.light_source = engine::Lighting::kMaxLight - 1;
            // Comes to 8 per second. Lava also glows one step below full light, and it is given no
            // sound set, unlike the waters.
            d.damage_per_second = 4 * 2;
        } else {
            d.groups = {{"water", 3}, {"liquid", 3}, {"puts_out_fire", 1}, {"cools_lava", 1}};
            d.sounds = water;
        }
        // Has to follow the branches above, because they assign the whole group table and would
        // wipe out an entry added earlier.
        if (!row.source) d.groups["not_in_creative_inventory"] = 1;
        game.registry().register_node(std::move(d));
    }
}

// ---- leaf decay -------------------------------------------------------------------------------

struct LeafDecayRow {
    std::vector<std::string> trunks;
    std::vector<std::string> leaves;
    // Used when the world's map generator is v6; `radius` serves all the others.
    int radius_v6;
    int radius;
};

void register_leafdecay_rules(engine::Game& game) {
    // The setting is read once, at registration. If it is missing, the comparison fails and the
    // plain radius applies. For default:tree that means 3, against 2 under v6; for the jungle tree
    // it is the other way round, 2 against 3.
    const bool v6 = game.settings().get_or("mg_name", "") == "v6";
    const LeafDecayRow rows[] = {
        {{"default:tree"}, {"default:apple", "default:leaves"}, 2, 3},
        {{"default:jungletree"}, {"default:jungleleaves"}, 3, 2},
        {{"default:pine_tree"}, {"default:pine_needles"}, 3, 2},
        {{"default:acacia_tree"}, {"default:acacia_leaves"}, 2, 2},
        {{"default:aspen_tree"}, {"default:aspen_leaves"}, 3, 3},
        {{"default:bush_stem"}, {"default:bush_leaves"}, 1, 1},
        {{"default:acacia_bush_stem"}, {"default:acacia_bush_leaves"}, 1, 1},
    };
    // Each row ties a set of trunks to the nodes that decay without them. Apples share the row of
    // default:leaves, so they follow the same trunk and radius.
    for (const LeafDecayRow& row : rows)
        base::register_leafdecay(game, base::LeafDecayDef{row.trunks, row.leaves, v6 ? row.radius_v6 : row.radius});
}

}  // namespace

// The tables return their rows by value, and each loop keeps its temporary vector alive until it
// ends. Edits and callbacks must therefore not hold references into a row, as the rows are gone
// once their loop is done.
void register_nodes(engine::Game& game, Default&) {
    for (const Row& row : stone_rows()) register_row(game, row);
    for (const Row& row : soft_rows(game)) register_row(game, row);
    register_trees_family(game);
    for (const Row& row : ore_rows()) register_row(game, row);
    register_plants_family(game);
    for (const Row& row : coral_rows()) register_row(game, row);
    register_liquids_family(game);
    for (const Row& row : glass_lamp_cloud_rows()) register_row(game, row);
    // Comes last because the rules refer by name to nodes from two families: the tree trunks,
    // leaves and apple, and the bush stems and bush leaves registered with the plants.
    register_leafdecay_rules(game);
}

}  // namespace default_
