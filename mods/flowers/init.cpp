// The flowers package: its table, the plant nodes, old names and the periodic actions.
#include <memory>
#include <string>
#include <utility>

#include "engine/game.hpp"
#include "engine/interact.hpp"
#include "engine/node_actions.hpp"
#include "engine/packages.hpp"
#include "engine/registry.hpp"
#include "mods/flowers/flowers.hpp"
#include "platform/packages/default_base/default_base.hpp"

namespace flowers {

using engine::Box;

namespace {

// Builds the package's table from fixed flower data, publishes it with the game and registers
// plants, old names and periodic actions around it. The flower nodes come from the table rows,
// while the mushrooms and the waterlily have their own registration steps. The waterlily's place
// callback and both periodic actions keep a raw pointer to the table, so the table must live as
// long as they can be called. Node names tie the parts together: a renamed flower must also change
// in the alias list here and in the decoration rows. The constant below is a sixteenth of a node,
// the unit of the selection boxes.
constexpr double k16 = 1.0 / 16;

// Wraps one box as a node box of type "fixed"; the plants and the waterlily both build their boxes
// through it.
engine::NodeBox fixed(const Box& box) {
    engine::NodeBox b;
    b.type = "fixed";
    b.fixed = {box};
    return b;
}

// Name, description, selection box, extra groups.
std::vector<FlowerData> flower_table() {
    // Boxes run from the low x, y, z corner to the high one, with the node's centre at 0 and its
    // floor at -0.5. The rose reaches 5/16 above the centre, so its box is 13/16 high and 4/16
    // wide; the viola ends at -1/16, so it is 7/16 high but 10/16 wide.
    return {
        {"rose", "Rose", {-2 * k16, -0.5, -2 * k16, 2 * k16, 5 * k16, 2 * k16}, {{"color_red", 1}, {"flammable", 1}}},
        {"tulip", "Orange Tulip", {-2 * k16, -0.5, -2 * k16, 2 * k16, 3 * k16, 2 * k16},
         {{"color_orange", 1}, {"flammable", 1}}},
        {"dandelion_yellow", "Yellow Dandelion", {-2 * k16, -0.5, -2 * k16, 2 * k16, 4 * k16, 2 * k16},
         {{"color_yellow", 1}, {"flammable", 1}}},
        {"geranium", "Blue Geranium", {-2 * k16, -0.5, -2 * k16, 2 * k16, 2 * k16, 2 * k16},
         {{"color_blue", 1}, {"flammable", 1}}},
        {"viola", "Viola", {-5 * k16, -0.5, -5 * k16, 5 * k16, -1 * k16, 5 * k16},
         {{"color_violet", 1}, {"flammable", 1}}},
        {"dandelion_white", "White dandelion", {-5 * k16, -0.5, -5 * k16, 5 * k16, -2 * k16, 5 * k16},
         {{"color_white", 1}, {"flammable", 1}}},
    };
}

// The definition shared by flowers and mushrooms. It sets no groups, so the caller must add them
// before registering, or the plant belongs to no group that digging or the spread action looks
// for.
engine::NodeDef plant(const std::string& name, const std::string& description, const std::string& image,
                      const Box& box) {
    engine::NodeDef d;
    d.name = name;
    d.description = description;
    d.drawtype = "plantlike";
    d.tiles = {image};
    d.inventory_image = image;
    d.wield_image = image;
    d.paramtype = "light";
    d.sunlight_propagates = true;
    d.walkable = false;
    d.buildable_to = true;
    d.sounds = default_base::node_sound_leaves_defaults();
    d.selection_box = fixed(box);
    return d;
}

// The row's short name yields both the node name and the image: "rose" gives "flowers:rose" and
// "flowers_rose.png".
void add_simple_flower(engine::Game& game, const FlowerData& row) {
    engine::NodeDef d = plant("flowers:" + row.name, row.description, "flowers_" + row.name + ".png", row.box);
    d.waving = 1;
    d.stack_max = 99;
    // The row's groups come first and the shared ones are written over them, so a row cannot
    // change "snappy" or the other three. This works on the definition's own groups, and the table
    // row keeps just its extras.
    d.groups = row.groups;
    d.groups["snappy"] = 3;
    d.groups["flower"] = 1;
    // This group is what the flower spread action selects by; a plant without it does not spread
    // that way.
    d.groups["flora"] = 1;
    d.groups["attached_node"] = 1;
    game.registry().register_node(std::move(d));
}

void register_mushrooms(engine::Game& game) {
    struct Mushroom {
        const char* name;
        const char* description;
        const char* image;
        int eat;
        Box box;
    };
    // The eat value goes straight to the eating callback: -5 for the red mushroom, 1 for the brown
    // one.
    for (const Mushroom& m :
         {Mushroom{kMushroomRed, "Red Mushroom", "flowers_mushroom_red.png", -5, {-4 * k16, -0.5, -4 * k16, 4 * k16, -1 * k16, 4 * k16}},
          Mushroom{kMushroomBrown, "Brown Mushroom", "flowers_mushroom_brown.png", 1,
                   {-3 * k16, -0.5, -3 * k16, 3 * k16, -2 * k16, 3 * k16}}}) {
        engine::NodeDef d = plant(m.name, m.description, m.image, m.box);
        // The "flora" group is left out on purpose of selection: the flower action passes
        // mushrooms by, and their own action finds them by name.
        d.groups = {{"snappy", 3}, {"attached_node", 1}, {"flammable", 1}};
        d.on_use = game.interact().item_eat_fn(m.eat);
        game.registry().register_node(std::move(d));
    }
}

void register_waterlily(engine::Game& game, Flowers& t) {
    engine::NodeDef d;
    d.name = kWaterlily;
    d.description = "Waterlily";
    d.drawtype = "nodebox";
    d.paramtype = "light";
    d.paramtype2 = "facedir";
    d.tiles = {"flowers_waterlily.png", "flowers_waterlily_bottom.png"};
    d.inventory_image = "flowers_waterlily.png";
    d.wield_image = "flowers_waterlily.png";
    // Lets the item point at a water surface instead of through it, which placing on water depends
    // on.
    d.liquids_pointable = true;
    d.walkable = false;
    d.buildable_to = true;
    d.sunlight_propagates = true;
    d.floodable = true;
    d.groups = {{"snappy", 3}, {"flower", 1}, {"flammable", 1}};
    d.sounds = default_base::node_sound_leaves_defaults();
    d.node_placement_prediction = "";
    // The visible leaf spans -31/64 to -15/32, a sheet 1/64 thick lying 1/64 above the node's
    // floor. The selection box below shares its top but goes down to the floor and is 14/16 wide.
    d.node_box = fixed({-0.5, -31.0 / 64, -0.5, 0.5, -15.0 / 32, 0.5});
    d.selection_box = fixed({-7 * k16, -0.5, -7 * k16, 7 * k16, -15.0 / 32, 7 * k16});
    // The callback outlives this function, so it holds the table's address and not the reference
    // parameter.
    Flowers* tp = &t;
    d.on_place = [tp](engine::ItemStack stack, engine::Actor* placer, const engine::PointedThing& pointed) {
        return std::optional<engine::ItemStack>(tp->place_waterlily(std::move(stack), placer, pointed));
    };
    game.registry().register_node(std::move(d));
}

void register_aliases(engine::Game& game) {
    engine::Registry& reg = game.registry();
    // Turns "flowers:flower_rose" into "flowers:rose" and so on. The names are listed apart from
    // the flower table, so a row added there gets no alias from this loop.
    for (const char* f : {"rose", "tulip", "dandelion_yellow", "geranium", "viola", "dandelion_white"})
        reg.register_alias(std::string("flowers:flower_") + f, std::string("flowers:") + f);
    for (const char* old : {"flowers:mushroom_spores_brown", "flowers:mushroom_fertile_brown", "mushroom:brown_natural"})
        reg.register_alias(old, kMushroomBrown);
    for (const char* old : {"flowers:mushroom_spores_red", "flowers:mushroom_fertile_red", "mushroom:red_natural"})
        reg.register_alias(old, kMushroomRed);
}

void register_actions(engine::Game& game, Flowers& t) {
    Flowers* tp = &t;
    engine::NodeActions::Abm flower;
    flower.label = "Flower spread";
    flower.nodenames = {"group:flora"};
    flower.interval = 13;
    // With a chance of 1 in 96 at each 13 second run, a given flower is picked about once in 13 *
    // 96 = 1248 seconds on average.
    flower.chance = 96;
    flower.action = [tp](engine::Vec3 pos, const engine::Node& node, int, int) {
        // The replaceable function may be empty, and calling an empty std::function throws, so the
        // run is skipped then.
        if (tp->flower_spread) tp->flower_spread(pos, node);
    };
    game.node_actions().register_abm(std::move(flower));

    engine::NodeActions::Abm mushroom;
    mushroom.label = "Mushroom spread";
    mushroom.nodenames = {kMushroomBrown, kMushroomRed};
    mushroom.interval = 11;
    mushroom.chance = 50;
    // Calls the method directly, so mushroom spread has no replaceable hook like the flowers' one.
    // At 1 in 50 each 11 seconds, a mushroom is picked about once in 550 seconds.
    mushroom.action = [tp](engine::Vec3 pos, const engine::Node& node, int, int) { tp->mushroom_spread(pos, node); };
    game.node_actions().register_abm(std::move(mushroom));
}

void load(engine::Game& game) {
    auto table = std::make_shared<Flowers>(game);
    game.set_table(kPackage, table);
    // The rows must be in place before the loop below, which registers one node per row.
    table->datas = flower_table();
    for (const FlowerData& row : table->datas) add_simple_flower(game, row);
    register_mushrooms(game);
    register_waterlily(game, *table);
    register_aliases(game);
    register_actions(game, *table);
    register_decorations(game);
}

const engine::PackageRegistration registration{
    {.name = kPackage, .depends = {"default"}, .optional_depends = {"creative"}, .dir = "mods/flowers", .load = load}};

}  // namespace

}  // namespace flowers
