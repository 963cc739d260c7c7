/*
 * Checks how nodes are oriented and placed, and what happens when a player uses, eats, places or
 * right-clicks with an item. The first test covers the conversions between directions and param2
 * values alone; the others go through the interaction code with the fixture's player, whose look,
 * controls and wielded stack they set beforehand. Results are read from the returned or wielded
 * stack, from the map and from lists filled by callbacks, so both the outcome and the order of
 * calls are pinned down.
 */
#include "engine/facedir.hpp"

#include <gtest/gtest.h>

#include "engine/forms.hpp"
#include "engine/log.hpp"
#include "engine/players.hpp"
#include "engine/protection.hpp"
#include "engine/settings.hpp"
#include "interact_fixture.hpp"

namespace engine {
namespace {

TEST(Facedir, DirectionsAndValuesRoundTrip) {
    // facedir looks at the horizontal part alone, while facedir6d changes once y is the largest
    // part: {0.2, -1, 0.1} leans to +x and gives 1 but 13. When x and z are equal, z wins, so
    // {0.7, 0, 0.7} gives 0 and 4.
    struct Case {
        Vec3 dir;
        int facedir, facedir6d, wallmounted;
    } cases[] = {
        {{0, 0, 1}, 0, 0, 4},        {{1, 0, 0}, 1, 1, 2},        {{0, 0, -1}, 2, 2, 5},
        {{-1, 0, 0}, 3, 3, 3},       {{0.2, -1, 0.1}, 1, 13, 1},  {{0.1, 1, -0.3}, 2, 6, 0},
        {{-0.5, -2, 0.2}, 3, 19, 1}, {{0.7, 0, 0.7}, 0, 0, 4},    {{3, 0.5, -2}, 1, 1, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dir_to_facedir(c.dir), c.facedir) << to_string(c.dir);
        EXPECT_EQ(dir_to_facedir(c.dir, true), c.facedir6d) << to_string(c.dir);
        EXPECT_EQ(dir_to_wallmounted(c.dir), c.wallmounted) << to_string(c.dir);
    }
    // The 24 values share six directions, as they also hold a turn about the axis. The value
    // itself therefore cannot be expected back, only the direction it stands for.
    for (int f = 0; f < 24; ++f) {
        Vec3 d = facedir_to_dir(f);
        EXPECT_EQ(facedir_to_dir(dir_to_facedir(d, true)), d) << f;
    }
    // Wallmounted values 0 to 5 each have a direction of their own, so here the number itself must
    // come back. 6 and 7 repeat up and down and would return as 0 and 1.
    for (int w = 0; w < 6; ++w) EXPECT_EQ(dir_to_wallmounted(wallmounted_to_dir(w)), w);
    EXPECT_EQ(wallmounted_to_dir(6), Vec3(0, 1, 0));
    EXPECT_EQ(wallmounted_to_dir(7), Vec3(0, -1, 0));
    // Out of range falls back to the direction of 0; wrapping 26 round to 2 would give -z instead.
    EXPECT_EQ(facedir_to_dir(26), Vec3(0, 0, 1));  // out of range
}

using PlaceTest = test::InteractTest;

TEST_F(PlaceTest, Param2FromLookFaceOrDefinition) {
    node("t:sign", [](NodeDef& d) { d.paramtype2 = "wallmounted"; d.walkable = false; });
    node("t:fixed", [](NodeDef& d) { d.paramtype2 = "facedir"; d.place_param2 = 0; });
    node("t:block", [](NodeDef&) {});
    set({0, 0, 0}, "t:stone");
    // A place_param2 in the definition comes first, then the param2 passed in, then the look or
    // the face. For a wallmounted node the direction is under - above: a sign on the +x side has
    // {0, 0, 0} - {1, 0, 0} = -x, which is 3, whatever the look.
    struct Case {
        std::string item;
        Vec3 under, above, look;
        std::optional<int> param2;
        int expect;
    } cases[] = {
        {"t:furnace", {0, 0, 0}, {0, 1, 0}, {0, -0.5, 1}, {}, 0},
        {"t:furnace", {0, 0, 0}, {0, 1, 0}, {1, -0.5, 0.2}, {}, 1},
        {"t:furnace", {0, 0, 0}, {0, 1, 0}, {0, -0.5, -1}, {}, 2},
        {"t:furnace", {0, 0, 0}, {0, 1, 0}, {-1, -0.9, 0}, {}, 3},
        {"t:furnace", {0, 0, 0}, {0, 1, 0}, {0, 1, 0}, {}, 0},  // straight up: from the placer's position
        {"t:furnace", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, 2, 2},   // given param2 wins
        {"t:sign", {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {}, 1},     // on the floor
        {"t:sign", {0, 0, 0}, {0, -1, 0}, {0, 0, 1}, {}, 0},    // under the ceiling
        {"t:sign", {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {}, 3},     // on the stone's +x side: hangs on -x
        {"t:sign", {0, 0, 0}, {0, 0, -1}, {0, 0, 1}, {}, 4},
        {"t:fixed", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, 3, 0},     // place_param2 wins over everything
        {"t:block", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {}, 0},
    };
    for (const auto& c : cases) {
        look = c.look;
        std::optional<Vec3> placed;
        ItemStack left = interact().item_place_node(ItemStack(c.item + " 2"), &player,
                                                    PointedThing::node(c.under, c.above), c.param2, &placed);
        ASSERT_TRUE(placed) << c.item << to_string(c.above);
        EXPECT_EQ(*placed, c.above);
        EXPECT_EQ(game.map().get_node(c.above).param2, c.expect) << c.item << to_string(c.above) << to_string(c.look);
        // One of two was used, and a stack of one is written without its count.
        EXPECT_EQ(left.to_string(), c.item);
        // The cell is cleared so that the next case finds it free.
        ASSERT_TRUE(game.map().remove_node(c.above));
    }
}

TEST_F(PlaceTest, WhereANodeGoesAndWhenItIsRefused) {
    node("t:water", [](NodeDef& d) { d.walkable = false; d.buildable_to = true; });
    set({0, 0, 0}, "t:stone");
    set({0, 1, 0}, "t:grass");
    set({3, 0, 0}, "t:water");
    set({3, 1, 0}, "t:stone");
    set({6, 0, 0}, "t:stone");
    set({6, 1, 0}, "t:stone");
    // Everything at x = 9 counts as protected; elsewhere the check gives false.
    game.protection().register_protection(
        [](Vec3 p, const std::string&) -> std::optional<bool> { return p.x == 9; });
    set({9, 0, 0}, "t:stone");
    // placed starts empty and is filled only by a successful placement, so the pair shows both the
    // remaining stack and the cell chosen.
    auto place = [&](const std::string& item, Vec3 under, Vec3 above) {
        std::optional<Vec3> placed;
        ItemStack left = interact().item_place_node(ItemStack(item), &player, PointedThing::node(under, above), {}, &placed);
        return std::make_pair(left.to_string(), placed);
    };
    // Pointing at buildable grass replaces it; pointing at stone builds over it; a buildable
    // pointed node is replaced even when above is taken.
    EXPECT_EQ(place("t:dirt 3", {0, 1, 0}, {0, 2, 0}), std::make_pair(std::string("t:dirt 2"), std::optional<Vec3>(Vec3{0, 1, 0})));
    EXPECT_EQ(place("t:dirt 3", {3, 0, 0}, {3, 1, 0}).second, std::optional<Vec3>(Vec3{3, 0, 0}));
    EXPECT_EQ(at({3, 0, 0}), "t:dirt");
    // Nowhere to go, protected, unloaded, not a node, nothing pointed: the stack comes back whole.
    EXPECT_EQ(place("t:dirt 3", {6, 0, 0}, {6, 1, 0}), std::make_pair(std::string("t:dirt 3"), std::optional<Vec3>()));
    EXPECT_EQ(place("t:dirt 3", {9, 0, 0}, {9, 1, 0}).first, "t:dirt 3");
    EXPECT_EQ(at({9, 1, 0}), "air");
    // The single refused attempt at x = 9 must be recorded once, although a placement has both an
    // under and an above position.
    EXPECT_EQ(game.protection().violation_count(), 1u);
    EXPECT_EQ(place("t:dirt 3", {0, 31, 0}, {0, 32, 0}).first, "t:dirt 3");
    EXPECT_EQ(place("t:pick", {0, 0, 0}, {0, 1, 0}).first, "t:pick");
    EXPECT_EQ(interact().item_place_node(ItemStack("t:dirt"), &player, PointedThing::nothing()).to_string(), "t:dirt");
    // An attached node needs its support.
    EXPECT_EQ(place("t:grass", {12, 0, 0}, {12, 1, 0}).first, "t:grass");
    EXPECT_EQ(at({12, 1, 0}), "air");
    EXPECT_TRUE(game.log().contains("without support"));
}

TEST_F(PlaceTest, AfterPlaceCallbacksAndCreativeKeepTheItem) {
    std::vector<std::string> calls;
    // The callbacks capture these by reference, so each round below can change the answers without
    // registering anything again.
    bool keep_after = false, keep_global = false;
    node("t:lamp", [&](NodeDef& d) {
        d.after_place_node = [&](Vec3 p, Actor* placer, ItemStack& stack, const PointedThing&) {
            calls.push_back("after " + placer->get_player_name() + " " + stack.to_string() + " " + at(p));
            return keep_after;
        };
    });
    interact().register_on_placenode([&](Vec3, const Node& newnode, Actor*, const Node& oldnode, const ItemStack&,
                                         const PointedThing&) {
        calls.push_back("global " + newnode.name + " over " + oldnode.name);
        return keep_global;
    });
    set({0, 0, 0}, "t:stone");
    set({0, 1, 0}, "t:grass");
    // Puts the grass back after each round so that every placement starts from the same cells;
    // otherwise the lamp would still be in the way.
    auto place_once = [&] {
        ItemStack left = interact().item_place_node(ItemStack("t:lamp 5"), &player, PointedThing::node({0, 0, 0}, {0, 1, 0}));
        game.map().set_node({0, 1, 0}, Node{"t:grass"});
        return left.count;
    };
    // Pointing at the stone: the grass above is buildable, so the lamp replaces it.
    EXPECT_EQ(place_once(), 4);
    // The node's own callback runs before the global one. By then the lamp is already in the map,
    // but the stack still counts 5: the item is taken only after both have had their say.
    EXPECT_EQ(calls, (std::vector<std::string>{"after ann t:lamp 5 t:lamp", "global t:lamp over t:grass"}));
    keep_after = true;
    // A true from either callback keeps the item, so each flag is tried with the other one off.
    EXPECT_EQ(place_once(), 5);
    keep_after = false;
    keep_global = true;
    EXPECT_EQ(place_once(), 5);
    keep_global = false;
    game.settings().set("creative_mode", "true");
    EXPECT_EQ(place_once(), 5);
    // The setting is still "true" here, yet ann pays for the lamp: once this function is set it
    // decides instead of the setting.
    interact().is_creative = [](const std::string& name) { return name == "bob"; };
    EXPECT_EQ(place_once(), 4);
}

TEST_F(PlaceTest, RightClickAndOrientingPlacement) {
    int clicks = 0;
    node("t:chest", [&](NodeDef& d) {
        // The returned stack replaces the one held, so the take(1) here shows as a count of 2
        // without any node being placed.
        d.on_rightclick = [&](Vec3, const Node&, Actor*, ItemStack stack, const PointedThing*) -> std::optional<ItemStack> {
            ++clicks;
            stack.take(1);
            return stack;
        };
    });
    node("t:trunk", [](NodeDef& d) { d.paramtype2 = "facedir"; });
    set({0, 0, 0}, "t:chest");
    EXPECT_EQ(interact().item_place(ItemStack("t:dirt 3"), &player, PointedThing::node({0, 0, 0}, {0, 1, 0})).count, 2);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(at({0, 1, 0}), "air");
    controls.sneak = true;  // sneaking places instead
    // The count is 2 as before, but now because a node was placed. The unchanged click counter and
    // the dirt in the map tell the two apart.
    EXPECT_EQ(interact().item_place(ItemStack("t:dirt 3"), &player, PointedThing::node({0, 0, 0}, {0, 1, 0})).count, 2);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(at({0, 1, 0}), "t:dirt");
    controls.sneak = false;

    set({5, 0, 0}, "t:stone");
    // The value is four times the axis the top points along, plus a turn. From the -x side,
    // looking along +x, the result is 18 = 4 * 4 + 2, the top towards -x; upside down is axis 5,
    // so 20 to 23.
    struct Case {
        Vec3 above, look;
        int expect;
    } cases[] = {
        {{5, 1, 0}, {0, 0, 1}, 0},    {{5, 1, 0}, {-1, 0, 0}, 3},  // floor: upright as looked
        {{5, -1, 0}, {0, 0, 1}, 20},  {{5, -1, 0}, {1, 0, 0}, 23},  // ceiling: upside down
        {{4, 0, 0}, {1, 0, 0}, 18},   {{5, 0, -1}, {0, 0, 1}, 9},   // wall: lying, top to the placer
        {{6, 0, 0}, {-1, 0, 0}, 12},  {{5, 0, 1}, {0, 0, -1}, 7},
    };
    for (const auto& c : cases) {
        look = c.look;
        ItemStack left = interact().rotate_and_place(ItemStack("t:trunk 2"), &player, PointedThing::node({5, 0, 0}, c.above));
        EXPECT_EQ(left.count, 1);
        EXPECT_EQ(game.map().get_node(c.above).param2, c.expect) << to_string(c.above) << to_string(c.look);
        game.map().remove_node(c.above);
    }
    // The last argument set to true keeps the stack whole even though the node is placed.
    EXPECT_EQ(interact().rotate_and_place(ItemStack("t:trunk 2"), &player, PointedThing::node({5, 0, 0}, {5, 1, 0}), true).count, 2);
}

TEST_F(PlaceTest, EatingHealsHurtsAndReplaces) {
    int hp = 10;
    // The player's health is tied to the local hp, which runs 10, 12, 9, 6 through the meals
    // below.
    player.get_hp_fn = [&] { return hp; };
    player.set_hp_fn = [&](int v) { hp = v; };
    ItemDef apple;
    apple.name = "t:apple";
    apple.on_use = interact().item_eat_fn(2);
    game.registry().register_craftitem(apple);
    ItemDef soup;
    soup.name = "t:soup";
    soup.on_use = interact().item_eat_fn(-3, "t:bowl");
    game.registry().register_craftitem(soup);
    ItemDef bowl;
    bowl.name = "t:bowl";
    game.registry().register_craftitem(bowl);

    // The amount can be read back from a definition whose on_use came from item_eat_fn. The bowl
    // has no such function and gives nullopt, which is different from healing 0.
    EXPECT_EQ(Interact::item_eat_hp(*game.registry().item("t:apple")), 2);
    EXPECT_EQ(Interact::item_eat_hp(*game.registry().item("t:soup")), -3);
    EXPECT_EQ(Interact::item_eat_hp(*game.registry().item("t:bowl")), std::nullopt);

    wield("t:apple 3");
    interact().use_item(player, PointedThing::nothing());
    EXPECT_EQ(hp, 12);
    EXPECT_EQ(wielded().to_string(), "t:apple 2");
    // The last soup turns into its bowl; one of several puts the bowl into "main".
    wield("t:soup");
    interact().use_item(player, PointedThing::nothing());
    EXPECT_EQ(hp, 9);
    EXPECT_EQ(wielded().to_string(), "t:bowl");
    // With a soup left in the hand the bowl has no room there, so it goes to the next slot of
    // "main".
    wield("t:soup 2");
    interact().use_item(player, PointedThing::nothing());
    EXPECT_EQ(wielded().to_string(), "t:soup");
    EXPECT_EQ(inv.get_stack("main", 2).to_string(), "t:bowl");
    // An eat callback may take over.
    interact().register_on_item_eat([](int, const std::string&, const ItemStack&, Actor&) -> std::optional<ItemStack> {
        return ItemStack("t:apple 9");
    });
    wield("t:apple");
    interact().use_item(player, PointedThing::nothing());
    EXPECT_EQ(hp, 6);
    EXPECT_EQ(wielded().to_string(), "t:apple 9");
}

TEST_F(PlaceTest, UseAndPlaceDispatch) {
    std::vector<std::string> calls;
    ItemDef wand;
    wand.name = "t:wand";
    // The three callbacks return different things on purpose: a changed stack replaces the wielded
    // one, nullopt leaves it as it is, and an empty stack clears the hand.
    wand.on_use = [&](ItemStack s, Actor*, const PointedThing& p) -> std::optional<ItemStack> {
        calls.push_back(std::string("use ") + (p.is_node() ? "node" : "nothing"));
        return ItemStack("t:wand 1 100");
    };
    wand.on_place = [&](ItemStack, Actor*, const PointedThing&) -> std::optional<ItemStack> {
        calls.push_back("place");
        return std::nullopt;
    };
    wand.on_secondary_use = [&](ItemStack, Actor*, const PointedThing& p) -> std::optional<ItemStack> {
        calls.push_back(std::string("secondary ") + (p.is_nothing() ? "nothing" : "?"));
        return ItemStack();
    };
    game.registry().register_tool(wand);
    node("t:button", [&](NodeDef& d) {
        d.on_punch = [&](Vec3, const Node& n, Actor*, const PointedThing&) { calls.push_back("punch " + n.name); };
    });
    interact().register_on_punchnode([&](Vec3, const Node&, Actor*, const PointedThing&) { calls.push_back("punched"); });
    set({0, 0, 0}, "t:button");
    auto at_button = PointedThing::node({0, 0, 0}, {0, 1, 0});

    wield("t:wand");
    interact().use_item(player, at_button);
    EXPECT_EQ(wielded().wear, 100);
    interact().place_item(player, at_button);
    EXPECT_EQ(wielded().wear, 100);  // nothing returned: unchanged
    wield("t:dirt");
    // Dirt has no on_use, so using it punches the node: first the node's own on_punch, then the
    // global callbacks. The wand's on_use took the place of the punch, which is why no punch
    // stands between "use node" and "place" in the list.
    interact().use_item(player, at_button);
    interact().place_item(player, at_button);
    EXPECT_EQ(at({0, 1, 0}), "t:dirt");
    EXPECT_TRUE(wielded().empty());
    wield("t:wand");
    // With nothing pointed at, placing goes to on_secondary_use and not to on_place.
    interact().place_item(player, PointedThing::nothing());
    EXPECT_TRUE(wielded().empty());
    EXPECT_EQ(calls, (std::vector<std::string>{"use node", "place", "punch t:button", "punched", "secondary nothing"}));
}

TEST_F(PlaceTest, RightClickOnANodeWithAFormShowsIt) {
    // The form is opened for a player by name, so this test joins a real one instead of using the
    // fixture's player.
    ASSERT_TRUE(game.players().join("bob").valid());
    Player& bob = *game.players().get("bob");
    set({0, 0, 0}, "t:stone");
    // The stone has no right-click callback; the "formspec" field in its metadata is enough to
    // make a right-click show a form.
    game.map().get_meta({0, 0, 0})->set_string("formspec", "size[8,9]label[0,0;${owner}]");
    game.map().get_meta({0, 0, 0})->set_string("owner", "ann");
    bob.set_wielded_item(ItemStack("t:dirt 5"));
    interact().place_item(bob, PointedThing::node({0, 0, 0}, {0, 1, 0}));
    auto form = game.forms().open_form("bob");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->node_pos, std::optional<Vec3>(Vec3{0, 0, 0}));
    // Showing the form uses up the click, so no dirt is placed and the stack stays at 5.
    EXPECT_EQ(at({0, 1, 0}), "air");
    EXPECT_EQ(bob.get_wielded_item().count, 5);
    // Sneaking places instead.
    game.forms().close_formspec("bob", "");
    // Sneaking skips the form just as it skips a right-click callback, and the dirt goes onto the
    // stone.
    PlayerControls sneak;
    sneak.sneak = true;
    bob.set_controls(sneak);
    interact().place_item(bob, PointedThing::node({0, 0, 0}, {0, 1, 0}));
    EXPECT_EQ(at({0, 1, 0}), "t:dirt");
    EXPECT_EQ(bob.get_wielded_item().count, 4);
}

}  // namespace
}  // namespace engine
