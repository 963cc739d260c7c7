// The stairs package: its table, the legacy upside-down conversion and the stairs and slabs of the
// base content's building materials.
#include <memory>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/node_actions.hpp"
#include "engine/packages.hpp"
#include "engine/registry.hpp"
#include "engine/settings.hpp"
#include "mods/stairs/stairs.hpp"
#include "platform/packages/default_base/default_base.hpp"

namespace stairs {

namespace {

// Registers a stair and a slab for each row of a material table when the package loads, and
// optionally a periodic action that converts legacy upside-down nodes. load() creates the shared
// Stairs table, stores the replace setting in it and then passes the rows to
// register_stair_and_slab. That order matters, because registration reads the setting to decide
// whether a legacy node is registered beside each piece. Rows name only a family of sounds, which
// sound_set() turns into the actual set for the node.
enum class Sounds { Wood, Stone, Leaves, Metal, Glass, Snow };

// One row feeds both shapes. The recipeitem has three uses: ingredient of the recipes, source of
// the fuel time, and the full block that two slabs fuse into.
struct Material {
    // Becomes part of the node names: "stone" gives "stairs:stair_stone" and "stairs:slab_stone".
    // Changing one therefore renames nodes that maps may already contain.
    const char* subname;
    const char* recipeitem;  // "" : none
    engine::Groups groups;
    const char* tile;
    const char* name;  // NAME of "NAME Stair" and "NAME Slab"
    Sounds sounds;
};

// The digit in these names is the choppy or cracky rating, and L2 adds level 2. Registration works
// on copies when it adds the "stair" or "slab" group, so the constants can be shared between rows.
const engine::Groups kWood2{{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}};
const engine::Groups kWood3{{"choppy", 3}, {"oddly_breakable_by_hand", 2}, {"flammable", 3}};
const engine::Groups kCracky1{{"cracky", 1}};
const engine::Groups kCracky1L2{{"cracky", 1}, {"level", 2}};
const engine::Groups kCracky2{{"cracky", 2}};
const engine::Groups kCracky3{{"cracky", 3}};
const engine::Groups kSandy{{"crumbly", 1}, {"cracky", 3}};

// Built on the first call and handed out by reference afterwards. The group constants are defined
// above, in the same file as the registration object, so they are initialised before it and before
// the rows copy them.
const std::vector<Material>& materials() {
    // Mossy cobblestone has an empty recipeitem: its nodes exist, but without recipes or fuel, and
    // its slabs do not fuse. Straw is the one row whose material comes from farming, an optional
    // dependency; its nodes are registered whether or not that package is present.
    static const std::vector<Material> rows = {
        {"wood", "default:wood", kWood2, "default_wood.png", "Wooden", Sounds::Wood},
        {"junglewood", "default:junglewood", kWood2, "default_junglewood.png", "Jungle Wood", Sounds::Wood},
        {"pine_wood", "default:pine_wood", kWood3, "default_pine_wood.png", "Pine Wood", Sounds::Wood},
        {"acacia_wood", "default:acacia_wood", kWood2, "default_acacia_wood.png", "Acacia Wood", Sounds::Wood},
        {"aspen_wood", "default:aspen_wood", kWood3, "default_aspen_wood.png", "Aspen Wood", Sounds::Wood},
        {"stone", "default:stone", kCracky3, "default_stone.png", "Stone", Sounds::Stone},
        {"cobble", "default:cobble", kCracky3, "default_cobble.png", "Cobblestone", Sounds::Stone},
        {"mossycobble", "", kCracky3, "default_mossycobble.png", "Mossy Cobblestone", Sounds::Stone},
        {"stonebrick", "default:stonebrick", kCracky2, "default_stone_brick.png", "Stone Brick", Sounds::Stone},
        {"stone_block", "default:stone_block", kCracky2, "default_stone_block.png", "Stone Block", Sounds::Stone},
        {"desert_stone", "default:desert_stone", kCracky3, "default_desert_stone.png", "Desert Stone", Sounds::Stone},
        {"desert_cobble", "default:desert_cobble", kCracky3, "default_desert_cobble.png", "Desert Cobblestone",
         Sounds::Stone},
        {"desert_stonebrick", "default:desert_stonebrick", kCracky2, "default_desert_stone_brick.png",
         "Desert Stone Brick", Sounds::Stone},
        {"desert_stone_block", "default:desert_stone_block", kCracky2, "default_desert_stone_block.png",
         "Desert Stone Block", Sounds::Stone},
        {"sandstone", "default:sandstone", kSandy, "default_sandstone.png", "Sandstone", Sounds::Stone},
        {"sandstonebrick", "default:sandstonebrick", kCracky2, "default_sandstone_brick.png", "Sandstone Brick",
         Sounds::Stone},
        {"sandstone_block", "default:sandstone_block", kCracky2, "default_sandstone_block.png", "Sandstone Block",
         Sounds::Stone},
        {"desert_sandstone", "default:desert_sandstone", kSandy, "default_desert_sandstone.png", "Desert Sandstone",
         Sounds::Stone},
        {"desert_sandstone_brick", "default:desert_sandstone_brick", kCracky2, "default_desert_sandstone_brick.png",
         "Desert Sandstone Brick", Sounds::Stone},
        {"desert_sandstone_block", "default:desert_sandstone_block", kCracky2, "default_desert_sandstone_block.png",
         "Desert Sandstone Block", Sounds::Stone},
        {"silver_sandstone", "default:silver_sandstone", kSandy, "default_silver_sandstone.png", "Silver Sandstone",
         Sounds::Stone},
        {"silver_sandstone_brick", "default:silver_sandstone_brick", kCracky2, "default_silver_sandstone_brick.png",
         "Silver Sandstone Brick", Sounds::Stone},
        {"silver_sandstone_block", "default:silver_sandstone_block", kCracky2, "default_silver_sandstone_block.png",
         "Silver Sandstone Block", Sounds::Stone},
        {"obsidian", "default:obsidian", kCracky1L2, "default_obsidian.png", "Obsidian", Sounds::Stone},
        {"obsidianbrick", "default:obsidianbrick", kCracky1L2, "default_obsidian_brick.png", "Obsidian Brick",
         Sounds::Stone},
        {"obsidian_block", "default:obsidian_block", kCracky1L2, "default_obsidian_block.png", "Obsidian Block",
         Sounds::Stone},
        {"brick", "default:brick", kCracky3, "default_brick.png", "Brick", Sounds::Stone},
        {"straw", "farming:straw", {{"snappy", 3}, {"flammable", 4}}, "farming_straw.png", "Straw", Sounds::Leaves},
        {"steelblock", "default:steelblock", kCracky1L2, "default_steel_block.png", "Steel Block", Sounds::Metal},
        {"copperblock", "default:copperblock", kCracky1L2, "default_copper_block.png", "Copper Block", Sounds::Metal},
        {"bronzeblock", "default:bronzeblock", kCracky1L2, "default_bronze_block.png", "Bronze Block", Sounds::Metal},
        {"goldblock", "default:goldblock", kCracky1, "default_gold_block.png", "Gold Block", Sounds::Metal},
        {"ice", "default:ice", {{"cracky", 3}, {"puts_out_fire", 1}, {"cools_lava", 1}}, "default_ice.png", "Ice",
         Sounds::Glass},
        {"snowblock", "default:snowblock", {{"crumbly", 3}, {"puts_out_fire", 1}, {"cools_lava", 1}, {"snowy", 1}},
         "default_snow.png", "Snow Block", Sounds::Snow},
    };
    return rows;
}

// The switch names each enumerator and has no default, so a compiler can warn when a new family is
// left out. The return after it is reached only by a value that is no enumerator.
engine::NodeSounds sound_set(Sounds s) {
    switch (s) {
        case Sounds::Wood: return default_base::node_sound_wood_defaults();
        case Sounds::Stone: return default_base::node_sound_stone_defaults();
        case Sounds::Leaves: return default_base::node_sound_leaves_defaults();
        case Sounds::Metal: return default_base::node_sound_metal_defaults();
        case Sounds::Glass: return default_base::node_sound_glass_defaults();
        // Snow borrows the dirt set and replaces three of its sounds with the snow footstep,
        // played a little more quietly for walking (0.15) than for digging (0.2).
        case Sounds::Snow: {
            default_base::SoundOverrides over;
            over.footstep = engine::SimpleSound{"default_snow_footstep", 0.15};
            over.dug = engine::SimpleSound{"default_snow_footstep", 0.2};
            over.dig = engine::SimpleSound{"default_snow_footstep", 0.2};
            return default_base::node_sound_dirt_defaults(over);
        }
    }
    return default_base::node_sound_defaults();
}

// Legacy upside-down nodes become the normal node turned over. Only the facing (the low two bits)
// is carried over: a legacy node never held an axis, and adding 20 to one would leave an
// orientation beyond 23.
void register_replace_action(engine::Game& game) {
    engine::NodeActions::Abm abm;
    abm.label = "Slab replace";
    // The group that register_legacy gives its nodes. One action thus serves the legacy nodes of
    // other packages' materials too.
    abm.nodenames = {"group:slabs_replace"};
    abm.interval = 16;
    // A chance of 1 means that no matching node is left to luck: each one met in a run is
    // converted in that run.
    abm.chance = 1;
    engine::Game* g = &game;
    abm.action = [g](engine::Vec3 pos, const engine::Node& node, int, int) {
        const engine::NodeDef* def = g->registry().node(node.name);
        // The target is read from the legacy node's own definition, so no list of names has to be
        // kept here. An unknown node or a missing field gives an empty target.
        const std::string target = def ? def->field("replace_name").as_string() : std::string();
        if (target.empty()) {
            g->log().warning("stairs", "no replacement for " + node.name);
            // The node stays as it was, and as long as it matches the group it comes up again in a
            // later run.
            return;
        }
        // The light value in param1 is carried over. A legacy node with facing 1 becomes the
        // normal node with param2 23. The pieces registered here do not carry the slabs_replace
        // group, so a converted node is not converted again.
        g->map().set_node(pos, engine::Node{target, node.param1, uint8_t(upside_down_param2(node.param2))});
    };
    game.node_actions().register_abm(std::move(abm));
}

void load(engine::Game& game) {
    // The placement handlers of the nodes capture the table's plain address, so it has to live as
    // long as the nodes can be placed.
    auto table = std::make_shared<Stairs>(game);
    game.set_table(kPackage, table);
    // An absent setting counts as off. The value stays in the table, so materials that other
    // packages register later follow it as well.
    table->replace_abm = game.settings().get_bool(kReplaceSetting).value_or(false);
    if (table->replace_abm) register_replace_action(game);

    // Names written without the underscore keep working through these aliases. Their targets are
    // registered only by the loop below.
    game.registry().register_alias("stairs:stair_pinewood", "stairs:stair_pine_wood");
    game.registry().register_alias("stairs:slab_pinewood", "stairs:slab_pine_wood");

    for (const Material& m : materials()) {
        // A std::string is needed here, since two C strings cannot be joined with +.
        const std::string name = m.name;
        table->register_stair_and_slab(m.subname, m.recipeitem, m.groups, {m.tile}, name + " Stair", name + " Slab",
                                       sound_set(m.sounds));
    }
}

// Constructing this object at program start is what announces the package. "default" supplies the
// blocks and sounds used above. "creative" is optional because the placement code copes with its
// table being absent.
const engine::PackageRegistration registration{{.name = kPackage,
                                                .depends = {"default"},
                                                .optional_depends = {"farming", "creative"},
                                                .dir = "mods/stairs",
                                                .load = load}};

}  // namespace

}  // namespace stairs
