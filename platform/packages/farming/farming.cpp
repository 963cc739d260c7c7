/*
 * Registers the crops, the two soils, the hoe, the foods and their recipes when the package loads.
 * A seed used on soil places the first growth stage, whose construct callback starts a node timer.
 * Each timer run either swaps in the next stage or waits another round, and the last stage has no
 * timer at all. Seed and hoe share the same protection and creative checks, and return a changed
 * stack on success or nothing when they did nothing. A plant's progress is kept only in its node
 * name, so no separate record has to be saved.
 */
#include "platform/packages/farming/farming.hpp"

#include <string>

#include "engine/actor.hpp"
#include "engine/crafting.hpp"
#include "engine/interact.hpp"
#include "engine/light.hpp"
#include "engine/map.hpp"
#include "engine/packages.hpp"
#include "engine/pointed.hpp"
#include "engine/protection.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "platform/packages/default_base/default_base.hpp"

namespace farming {

namespace {

// One crop's strings. The crop name is built into node names, seed names and texture names and is
// also used as a group name, so changing it renames all of these.
struct CropRow {
    const char* crop;       // "wheat"
    const char* seed_desc;  // description of the seed
    const char* harvest;    // item dropped at the last stage
    const char* harvest_desc;
};

// Another row here yields a full set of stage nodes, a seed and a harvest item; recipes are
// written separately in load().
const CropRow kCrops[] = {
    {"wheat", "Wheat Seed", "farming:wheat", "Wheat"},
    {"cotton", "Cotton Seed", "farming:cotton", "Cotton"},
};

// Checks protection and also records the violation, so call it only once an action is otherwise
// possible. With no actor the check runs under an empty player name.
bool refused(engine::Game& game, engine::Vec3 pos, engine::Actor* actor) {
    const std::string name = actor ? actor->get_player_name() : "";
    if (!game.protection().is_protected(pos, name)) return false;
    game.protection().record_protection_violation(pos, name);
    return true;
}

// False without an actor or when no is_creative hook is set; testing the hook first avoids calling
// an empty function.
bool creative(engine::Game& game, engine::Actor* actor) {
    return actor && game.interact().is_creative && game.interact().is_creative(actor->get_player_name());
}

// Picks a random delay between the two limits so that plants sown together do not all grow at
// once: a draw of 0.25 gives 80 + 0.25 * 80 = 100 seconds.
void start_growth(engine::Game& game, engine::Vec3 pos) {
    game.map().get_timer(pos).start(kGrowMin + game.random().next_real() * (kGrowMax - kGrowMin));
}

// Registers the stage nodes, then the seed, then the harvested item. The callbacks outlive this
// call, so they capture the game pointer and their own copies of the names, not references to
// locals.
void register_crop(engine::Game& game, const CropRow& c) {
    engine::Game* g = &game;
    const std::string base = std::string("farming:") + c.crop + "_";
    const std::string seed = std::string("farming:seed_") + c.crop;
    for (int stage = 1; stage <= kStages; ++stage) {
        engine::NodeDef d;
        d.name = base + std::to_string(stage);
        d.description = std::string(c.harvest_desc) + " Plant";
        d.drawtype = "plantlike";
        d.tiles = {"farming_" + std::string(c.crop) + "_" + std::to_string(stage) + ".png"};
        d.paramtype = "light";
        d.sunlight_propagates = true;
        d.walkable = false;
        d.buildable_to = true;
        // The group named after the crop holds the stage number, so a wheat plant at stage 5 has
        // wheat = 5 and its growth can be read without parsing the node name.
        d.groups = {{"snappy", 3},          {"flammable", 2}, {"plant", 1}, {c.crop, stage},
                    {"attached_node", 1}, {"not_in_creative_inventory", 1}};
        d.sounds = default_base::node_sound_leaves_defaults();
        engine::Drop drop;
        drop.is_text = false;
        // A ripe plant lists the harvest and two seed entries; an unripe one gives back just the
        // seed, so digging early yields no crop.
        if (stage == kStages) {
            drop.items = {{{c.harvest}, 1, {}, false}, {{seed}, 1, {}, false}, {{seed}, 2, {}, false}};
        } else {
            drop.items = {{{seed}, 1, {}, false}};
        }
        d.drop = drop;
        // The last stage gets neither callback, which is what ends growth.
        if (stage < kStages) {
            const std::string next = base + std::to_string(stage + 1);
            d.on_construct = [g](engine::Vec3 pos) { start_growth(*g, pos); };
            // Growth needs soil of at least 2 directly below and a known light level of at least
            // kMinLight. If either fails, the plant stays as it is and returns true, so it tries
            // again after another timer period.
            d.on_timer = [g, next](engine::Vec3 pos, double) {
                const engine::Node below = g->map().get_node(pos - engine::Vec3(0, 1, 0));
                const std::optional<int> light = g->lighting().get_node_light(pos);
                if (g->registry().item_group(below.name, "soil") >= 2 && light && *light >= kMinLight) {
                    const engine::Node here = g->map().get_node(pos);
                    g->map().swap_node(pos, engine::Node{next, here.param1, here.param2});
                    // Reads the stage from the last character of the name, "farming:wheat_8"
                    // giving 8, which works only while kStages has a single digit. Returning false
                    // stops the timer once the plant is ripe.
                    if (next.back() - '0' == kStages) return false;
                }
                return true;
            };
        }
        game.registry().register_node(std::move(d));
    }

    engine::ItemDef s;
    s.name = seed;
    s.description = c.seed_desc;
    s.inventory_image = "farming_" + std::string(c.crop) + "_seed.png";
    s.groups = {{"seed", 1}, {"flammable", 2}};
    const std::string first = base + "1";
    // The checks run from the target's suitability to protection, so a click that could not plant
    // anyway records no violation. Growth is not started here; that is left to the first stage's
    // on_construct.
    s.on_place = [g, first](engine::ItemStack stack, engine::Actor* placer,
                            const engine::PointedThing& pointed) -> std::optional<engine::ItemStack> {
        if (!pointed.is_node()) return std::nullopt;
        if (g->registry().item_group(g->map().get_node(pointed.under).name, "soil") < 2) return std::nullopt;
        const engine::Vec3 above = pointed.under + engine::Vec3(0, 1, 0);
        const engine::NodeDef* at = g->registry().node(g->map().get_node(above).name);
        // An unregistered node has no definition and counts as occupied.
        if (!at || !at->buildable_to) return std::nullopt;
        if (refused(*g, above, placer)) return std::nullopt;
        // The seed is taken only after the node was really set, so a failed placement costs
        // nothing.
        if (!g->map().set_node(above, engine::Node{first})) return std::nullopt;
        if (!creative(*g, placer)) stack.take(1);
        return stack;
    };
    game.registry().register_craftitem(std::move(s));

    engine::ItemDef h;
    h.name = c.harvest;
    h.description = c.harvest_desc;
    h.inventory_image = "farming_" + std::string(c.crop) + ".png";
    h.groups = {{"flammable", 4}};
    game.registry().register_craftitem(std::move(h));
}

void load(engine::Game& game) {
    engine::Game* g = &game;
    engine::Registry& reg = game.registry();
    for (const CropRow& c : kCrops) register_crop(game, c);

    // Tilled soil; wet soil (beside water) is what plants grow on.
    struct SoilRow {
        const char* name;
        const char* description;
        int soil;
        bool wet;
    };
    // Dry soil has soil = 2 and wet soil 3. Both pass the "at least 2" tests for sowing and
    // growing, so a dry field carries crops as well.
    for (const SoilRow& s : {SoilRow{"farming:soil", "Soil", 2, false}, SoilRow{"farming:soil_wet", "Wet Soil", 3, true}}) {
        engine::NodeDef d;
        d.name = s.name;
        d.description = s.description;
        d.tiles = {s.wet ? "farming_soil_wet.png" : "farming_soil.png", "default_dirt.png"};
        d.groups = {{"crumbly", 3}, {"not_in_creative_inventory", 1}, {"soil", s.soil}, {"grassland", 1}, {"field", 1}};
        if (s.wet) d.groups["wet"] = 1;
        engine::Drop drop;
        drop.text = "default:dirt";
        d.drop = drop;
        d.sounds = default_base::node_sound_dirt_defaults();
        reg.register_node(std::move(d));
    }

    engine::ItemDef hoe;
    hoe.name = "farming:hoe_steel";
    hoe.description = "Steel Hoe";
    hoe.inventory_image = "farming_tool_steelhoe.png";
    hoe.groups = {{"hoe", 1}};
    // Tills only the three listed dirt nodes, and only with air directly above, so soil is never
    // made under a plant or a block.
    hoe.on_use = [g](engine::ItemStack stack, engine::Actor* user,
                     const engine::PointedThing& pointed) -> std::optional<engine::ItemStack> {
        if (!pointed.is_node()) return std::nullopt;
        const std::string under = g->map().get_node(pointed.under).name;
        if (under != "default:dirt" && under != "default:dirt_with_grass" && under != "default:dirt_with_dry_grass")
            return std::nullopt;
        if (g->map().get_node(pointed.under + engine::Vec3(0, 1, 0)).name != "air") return std::nullopt;
        if (refused(*g, pointed.under, user)) return std::nullopt;
        // Water is looked for within 3 nodes at the moment of tilling, and the result picks which
        // soil is placed.
        const bool wet = g->map().find_node_near(pointed.under, 3, {"group:water"}).has_value();
        g->map().set_node(pointed.under, engine::Node{wet ? "farming:soil_wet" : "farming:soil"});
        // One use adds 65535 / 500, about 131 points of wear, so a hoe lasts for roughly 500 uses;
        // creative players wear nothing down.
        if (!creative(*g, user)) stack.add_wear(65535.0 / 500);
        return stack;
    };
    reg.register_tool(std::move(hoe));

    // Returns a pointer to the registered definition, so that a caller can still add callbacks to
    // it, as the bread does with its eating function.
    auto craftitem = [&reg](const char* name, const char* description, const char* image, engine::Groups groups) {
        engine::ItemDef d;
        d.name = name;
        d.description = description;
        d.inventory_image = image;
        d.groups = std::move(groups);
        return &reg.register_craftitem(std::move(d));
    };
    craftitem("farming:string", "String", "farming_string.png", {{"flammable", 2}});
    craftitem("farming:flour", "Flour", "farming_flour.png", {{"food_flour", 1}, {"flammable", 1}});
    engine::ItemDef& bread = *craftitem("farming:bread", "Bread", "farming_bread.png", {{"food_bread", 1}, {"flammable", 2}});
    bread.on_use = game.interact().item_eat_fn(5);

    engine::NodeDef straw;
    straw.name = "farming:straw";
    straw.description = "Straw";
    straw.tiles = {"farming_straw.png"};
    straw.is_ground_content = false;
    straw.groups = {{"snappy", 3}, {"flammable", 4}};
    straw.sounds = default_base::node_sound_leaves_defaults();
    reg.register_node(std::move(straw));

    engine::Crafting& c = game.crafting();
    auto shaped = [&c](std::string out, std::vector<std::vector<std::string>> rows) {
        engine::CraftRecipe r;
        r.output = std::move(out);
        r.recipe = std::move(rows);
        c.register_craft(std::move(r));
    };
    const std::string st = "default:steel_ingot", stick = "group:stick", w = "farming:wheat";
    shaped("farming:hoe_steel", {{st, st}, {"", stick}, {"", stick}});
    shaped("farming:string 2", {{"farming:cotton"}, {"farming:cotton"}});
    // Straw converts without loss: nine wheat make 3 straw, and each straw gives 3 wheat back.
    // Changing one count without the other would let players gain or lose wheat by converting.
    shaped("farming:straw 3", {{w, w, w}, {w, w, w}, {w, w, w}});
    shaped("farming:wheat 3", {{"farming:straw"}});
    engine::CraftRecipe flour;
    flour.type = "shapeless";
    flour.output = "farming:flour";
    flour.items = {w, w, w, w};
    c.register_craft(std::move(flour));
    // Bread is made in two steps: four wheat in any arrangement become flour, and the flour is
    // then cooked with a cook time of 15.
    engine::CraftRecipe bake;
    bake.type = "cooking";
    bake.output = "farming:bread";
    bake.items = {"farming:flour"};
    bake.cooktime = 15;
    c.register_craft(std::move(bake));
}

// Depends on "default" because the hoe tills its dirt nodes, the soils drop its dirt and the hoe
// recipe uses its steel ingot.
const engine::PackageRegistration registration{
    {.name = "farming", .depends = {"default"}, .dir = "platform/packages/farming", .load = load}};

}  // namespace

}  // namespace farming
