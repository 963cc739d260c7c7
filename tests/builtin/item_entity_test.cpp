// The dropped item: lifetime, saved data, size, merging, falling and pickup.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "builtin/game/item_entity.hpp"
#include "engine/objects.hpp"
#include "engine/settings.hpp"
#include "mods/default/fixture.hpp"

namespace builtin {
namespace {

using engine::ObjectRef;
using engine::Vec3;

// Drops items into a running game and checks what can be read back: fields, properties, saved data
// and the inventory of whoever hits them. The usual path is to spawn a stack, step the game until
// it rests, and inspect it through its object reference. Stepping is what ages, merges and drops
// items, so tests of starting values read them before a step. A reference turns invalid once its
// item expires, merges away, is picked up or is unloaded, and that is how the tests see it gone.
class ItemEntityTest : public default_::test::DefaultTest {
protected:
    // Drops a stack on the ground and steps until it rests.
    ObjectRef drop_and_settle(Vec3 pos, const std::string& item) {
        ObjectRef obj = spawn_item(game, pos, engine::ItemStack(item));
        EXPECT_TRUE(obj.valid()) << item;
        settle(obj);
        // The reference may already be invalid here: a stack that merges whole into a resting one
        // vanishes while it settles.
        return obj;
    }
    // Gives up after 100 steps of 0.05 s, five seconds of game time, so an item that keeps moving
    // cannot hang the test. It does not report that case; a test that depends on rest must check
    // physical_state itself.
    void settle(ObjectRef obj) {
        for (int i = 0; i < 100 && obj.valid() && obj.field("physical_state").as_bool(true); ++i) game.step(0.05);
    }
    ItemEntity* entity(ObjectRef obj) { return obj.entity_as<ItemEntity>(); }
    double visual(ObjectRef obj) { return obj.get_properties()->visual_size.x; }
    double half_width(ObjectRef obj) { return obj.get_properties()->collisionbox.maxx; }
    // Finds an item again after a reload, when the old reference is useless. None and several both
    // give an invalid reference, so callers need the item to be the game's sole entity.
    ObjectRef only_item() {
        std::vector<ObjectRef> all = game.objects().entities();
        return all.size() == 1 ? all[0] : ObjectRef();
    }
};

// Makes a new game for each case instead of using the fixture, so that the setting is in place
// before builtin is loaded.
TEST(ItemEntityLifetime, ExpiresOnlyWhenTheLifetimeIsPositive) {
    struct Case {
        std::optional<const char*> ttl;
        double age;
        bool gone;
    };
    // One step of 0.09 s follows the given age. With the default of 900 s, 899.95 becomes 900.04
    // and the item goes, while 899 becomes 899.09 and it stays. A text that is no number acts like
    // the default; zero and negative values switch expiry off.
    const Case cases[] = {
        {std::nullopt, 899.0, false}, {std::nullopt, 899.95, true}, {"forever", 899.95, true},
        {"-1", 1e7, false},           {"0", 1e7, false},            {"30", 29.0, false},
        {"30", 29.95, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ttl.value_or("unset")) + " at " + std::to_string(c.age));
        engine::Game game{engine::GameOptions{.seed = 1}};
        if (c.ttl) game.settings().set("item_entity_ttl", *c.ttl);
        game.map().set_generator({});
        ASSERT_TRUE(game.packages().load({"builtin"}));
        // The item needs loaded land to spawn on, and with the generator emptied nothing is built
        // there.
        ASSERT_TRUE(game.map().emerge_area({-16, -16, -16}, {15, 15, 15}));
        ObjectRef obj = spawn_item(game, {0, 0, 0}, engine::ItemStack("default:stone 5"));
        ASSERT_TRUE(obj.valid());
        ASSERT_TRUE(obj.set_field("age", c.age));
        game.step(0.09);
        EXPECT_EQ(!obj.valid(), c.gone);
        if (!c.gone) {
            // At an age of 1e7 neighbouring doubles are about 1.9e-9 apart, so this tolerance
            // accepts only the very same sum.
            EXPECT_NEAR(obj.field("age").as_number(), c.age + 0.09, 1e-9);
        }
    }
}

TEST_F(ItemEntityTest, TimeUnloadedCountsTowardsTheAge) {
    ObjectRef obj = drop_and_settle({4, kGround + 1, 4}, "default:stone 7");
    // Chosen so that neither part expires the item alone: 850 s is below the limit of 900, and so
    // are the 100 s away, but together they make 950.
    obj.set_field("age", 850.0);
    obj.set_field("dropped_by", "bob");
    const Vec3 lo(0, -8, 0), hi(8, 8, 8);
    ASSERT_EQ(game.objects().unload_area(lo, hi), 1u);
    EXPECT_FALSE(obj.valid());
    game.run(100);
    ASSERT_EQ(game.objects().reload_area(lo, hi), 1u);
    ObjectRef back = only_item();
    ASSERT_TRUE(back.valid());
    EXPECT_EQ(back.field("itemstring").as_string(), "default:stone 7");
    EXPECT_EQ(back.field("dropped_by").as_string(), "bob");
    // Reloading adds the time away but leaves the item in place; it takes the next step to compare
    // the age with the lifetime and remove it.
    EXPECT_NEAR(back.field("age").as_number(), 950, 0.2);
    game.step(0.05);
    EXPECT_FALSE(back.valid()) << "past the default lifetime of 900 s";
}

TEST_F(ItemEntityTest, ActivationReadsPlainTextsSavedTablesAndSurvivesDamage) {
    struct Case {
        const char* data;
        const char* itemstring;
        double age;
        const char* dropped_by;  // "" none
    };
    // Text that does not begin as a saved table is taken as the item itself. In a table, a
    // missing, negative or non-numeric age becomes 0. Data that cannot be parsed, calls a function
    // or returns something other than a table gives an empty item, yet the entity is still made.
    const Case cases[] = {
        {"default:stone 3", "default:stone 3", 0, ""},
        {"return {itemstring = \"default:dirt 4\", age = 12.5, dropped_by = \"bob\"}", "default:dirt 4", 12.5, "bob"},
        {"return {itemstring = \"default:dirt\"}", "default:dirt", 0, ""},
        {"return {itemstring = \"default:dirt\", age = -1e300}", "default:dirt", 0, ""},
        {"return {itemstring = \"default:dirt\", age = \"soon\"}", "default:dirt", 0, ""},
        {"return {", "", 0, ""},
        {"return os.exit()", "", 0, ""},
        {"return \"default:stone\"", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        ObjectRef obj = game.objects().add_entity({2, kGround + 2, 2}, kItemEntity, c.data);
        ASSERT_TRUE(obj.valid());
        EXPECT_EQ(obj.field("itemstring").as_string(), c.itemstring);
        EXPECT_EQ(obj.field("age").as_number(), c.age);
        EXPECT_EQ(obj.field("dropped_by").as_string(), c.dropped_by);
        // Immortal armour does not protect the item from being taken: the punch below still
        // removes it.
        EXPECT_EQ(obj.get_armor_groups(), (engine::Groups{{"immortal", 1}}));
        // No step has run since activation, so gravity has not yet changed this speed.
        EXPECT_EQ(*obj.get_velocity(), Vec3(0, 2, 0)) << "it hops on activation";
        EXPECT_EQ(obj.get_properties()->is_visible, *c.itemstring != 0);
        // Even an empty one goes with the first punch.
        obj.punch(ObjectRef(), 1, {});
        EXPECT_FALSE(obj.valid());
    }
}

TEST_F(ItemEntityTest, SavedDataIsADataTableThatComesBack) {
    ObjectRef obj = spawn_item(game, {0, kGround + 1, 0}, engine::ItemStack("default:dirt 9"));
    obj.set_field("dropped_by", "cat");
    obj.set_field("always_collect", true);
    obj.set_field("age", 3.0);
    const std::string data = entity(obj)->get_staticdata();
    // rfind with position 0 matches only at the start, so this is a prefix check. The prefix is
    // the one the saved tables of the activation test carry.
    EXPECT_EQ(data.rfind("return", 0), 0u);
    std::optional<engine::Value> v = engine::deserialize(data);
    ASSERT_TRUE(v && v->is_table());
    EXPECT_EQ(v->table()->get("itemstring"), engine::Value("default:dirt 9"));
    EXPECT_EQ(v->table()->get("always_collect"), engine::Value(true));

    // Feeds the saved text straight back in, as a reload would, but with no time away, which is
    // why the age below must be exactly 3.
    ObjectRef again = game.objects().add_entity({0, kGround + 1, 0}, kItemEntity, data);
    EXPECT_EQ(again.field("itemstring").as_string(), "default:dirt 9");
    EXPECT_EQ(again.field("dropped_by").as_string(), "cat");
    EXPECT_EQ(again.field("always_collect"), engine::Value(true));
    EXPECT_EQ(again.field("age").as_number(), 3.0);
}

// Other packages mark items they handle; a typed field still refuses a value of the wrong type.
TEST_F(ItemEntityTest, KeepsOtherPackagesMarksWhileLoadedOnly) {
    ObjectRef obj = spawn_item(game, {0, kGround + 1, 0}, engine::ItemStack("default:dirt"));
    EXPECT_TRUE(obj.set_field("jtokken", 1.0));
    EXPECT_EQ(obj.field("jtokken"), engine::Value(1.0));
    // The refusal must leave the old value alone: after it the age is still no text.
    EXPECT_FALSE(obj.set_field("age", "old"));
    EXPECT_FALSE(obj.field("age").is_string());
    const std::string data = entity(obj)->get_staticdata();
    ObjectRef again = game.objects().add_entity({0, kGround + 1, 0}, kItemEntity, data);
    // The mark lives on the loaded entity and is not part of get_staticdata, so a package cannot
    // count on it after a reload.
    EXPECT_TRUE(again.field("jtokken").is_nil());
}

TEST_F(ItemEntityTest, SizeFollowsTheStackAndOversizedStacksAreCut) {
    struct Case {
        const char* item;
        const char* itemstring;
        double size;
    };
    // Size is 0.2 plus 0.1 times count over the stack limit. One stone of 99 gives about 0.201,
    // and a full stack gives 0.3. A pickaxe has a limit of one, so a single one is already full
    // and gets 0.3.
    const Case cases[] = {
        {"default:stone", "default:stone", 0.2 + 0.1 / 99},
        {"default:stone 99", "default:stone 99", 0.3},
        {"default:stone 150", "default:stone 99", 0.3},
        // A tool stacks to one: the excess goes, its wear stays.
        {"default:pick_wood 3 1200", "default:pick_wood 1 1200", 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        ObjectRef obj = spawn_item(game, {-4, kGround + 2, -4}, engine::ItemStack(c.item));
        ASSERT_TRUE(obj.valid());
        EXPECT_EQ(obj.field("itemstring").as_string(), c.itemstring);
        EXPECT_DOUBLE_EQ(visual(obj), c.size);
        // The drawn size and half the box width agree on a fresh item; after a merge they can
        // differ.
        EXPECT_DOUBLE_EQ(half_width(obj), c.size);
        const engine::ObjectProperties props = *obj.get_properties();
        EXPECT_TRUE(props.is_visible);
        // The wield item carries the whole stack text after cutting, while the texture list holds
        // only the bare item name.
        EXPECT_EQ(props.wield_item, c.itemstring);
        EXPECT_EQ(props.textures, std::vector<std::string>{engine::ItemStack(c.item).name});
        obj.remove();
    }
}

TEST_F(ItemEntityTest, StacksMergeAsTheyComeToRest) {
    // 60 and 60 make 120, over the limit of 99. The resting stack is filled first and the arriving
    // one keeps the other 21, so both stay valid.
    ObjectRef first = drop_and_settle({0, kGround + 1, 0}, "default:stone 60");
    ASSERT_FALSE(first.field("physical_state").as_bool(true));
    ObjectRef second = drop_and_settle({0.3, kGround + 1, 0}, "default:stone 60");
    ASSERT_TRUE(second.valid());
    EXPECT_EQ(first.field("itemstring").as_string(), "default:stone 99");
    // A stack filled up by a merge is drawn at 0.4, while its box keeps the 0.3 of a full stack.
    EXPECT_DOUBLE_EQ(visual(first), 0.4);
    EXPECT_DOUBLE_EQ(half_width(first), 0.3);
    EXPECT_EQ(second.field("itemstring").as_string(), "default:stone 21");
    EXPECT_DOUBLE_EQ(visual(second), 0.2 + 0.1 * 21 / 99);

    // A third that fits whole goes into the remainder and is gone.
    ObjectRef third = drop_and_settle({0.2, kGround + 1, 0.2}, "default:stone 10");
    EXPECT_FALSE(third.valid());
    // The first stack is nearby too but already holds 99, so the ten go to the second: 21 + 10 =
    // 31.
    EXPECT_EQ(second.field("itemstring").as_string(), "default:stone 31");
    EXPECT_DOUBLE_EQ(visual(second), 0.2 + 0.1 * 31 / 99);
}

// The falling stack lands where the other already rests. A merge shows as the falling one turning
// invalid, with the count added to the resting one.
TEST_F(ItemEntityTest, DifferentWearOrMetadataNeverMerge) {
    engine::ItemStack written("default:dirt 5");
    written.meta.set_string("owner", "ann");
    struct Case {
        const char* name;
        engine::ItemStack resting, falling;
        bool merges;
    };
    const Case cases[] = {
        {"same", engine::ItemStack("default:dirt 5"), engine::ItemStack("default:dirt 5"), true},
        {"wear", engine::ItemStack("default:dirt 5 10"), engine::ItemStack("default:dirt 5"), false},
        {"metadata", written, engine::ItemStack("default:dirt 5"), false},
        {"other item", engine::ItemStack("default:dirt 5"), engine::ItemStack("default:sand 5"), false},
        {"resting stack full", engine::ItemStack("default:dirt 99"), engine::ItemStack("default:dirt 5"), false},
    };
    double x = -24;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Six nodes between cases keep stacks left by one case out of reach of the next; x runs
        // from -18 to 6.
        x += 6;
        ObjectRef a = spawn_item(game, {x, kGround + 1, 10}, c.resting);
        settle(a);
        ObjectRef b = spawn_item(game, {x, kGround + 1, 10}, c.falling);
        settle(b);
        EXPECT_EQ(!b.valid(), c.merges);
        if (c.merges) {
            EXPECT_EQ(a.field("itemstring").as_string(), "default:dirt 10");
        }
    }
}

TEST_F(ItemEntityTest, FallsAgainWhenItsGroundIsDug) {
    set({6, kGround - 1, 6}, "air");
    // The node under the landing place was cleared beforehand, so digging the ground node later
    // opens a drop of two nodes rather than one.
    ObjectRef obj = drop_and_settle({6, kGround + 1, 6}, "default:stone");
    ASSERT_FALSE(obj.field("physical_state").as_bool(true));
    EXPECT_FALSE(obj.get_properties()->physical);
    const double y = obj.get_pos()->y;
    set({6, kGround, 6}, "air");
    // A single step must be enough for a resting item to notice that its support is gone and turn
    // physical again.
    game.step(0.05);
    EXPECT_TRUE(obj.field("physical_state").as_bool());
    EXPECT_TRUE(obj.get_properties()->physical);
    settle(obj);
    // The limit of 1.5 lies between one node and two, so stopping after the first would fail.
    EXPECT_LT(obj.get_pos()->y, y - 1.5) << "it fell through the dug ground";
}

TEST_F(ItemEntityTest, HoversAboveLandThatIsNotLoaded) {
    // Its centre in the lowest loaded layer, the node half a node below it not loaded.
    set({0, kMin, 0}, "air");
    set({0, kMin + 1, 0}, "air");
    // At kMin - 0.3 the centre still rounds to layer kMin, but half a node lower, at kMin - 0.8,
    // it rounds to kMin - 1, which is not loaded.
    ObjectRef obj = spawn_item(game, {0, kMin - 0.3, 0}, engine::ItemStack("default:stone"));
    ASSERT_TRUE(obj.valid());
    game.step(0.05);
    EXPECT_FALSE(obj.field("physical_state").as_bool(true));
    // Both the hop from activation and gravity must be cancelled, or the item would drift into
    // land whose nodes are unknown.
    EXPECT_EQ(*obj.get_velocity(), Vec3());
    EXPECT_EQ(*obj.get_acceleration(), Vec3());
}

TEST_F(ItemEntityTest, PunchGivesTheItemsToWhoeverHasRoom) {
    // A "main" list full of sand but for its first slot.
    struct Case {
        const char* name;
        const char* first_slot;
        bool gone;
        const char* left;         // on the ground
        const char* first_after;  // in the first slot
    };
    // A slot holds 99 stone. With 95 in it only 4 of the 10 fit, so the slot ends at 99 and 6 stay
    // on the ground. With sand in the slot nothing fits and the item keeps all 10.
    const Case cases[] = {
        {"room for all", "", true, "", "default:stone 10"},
        {"room for part", "default:stone 95", false, "default:stone 6", "default:stone 99"},
        {"full", "default:sand 99", false, "default:stone 10", "default:sand 99"},
    };
    engine::Player& p = player();
    engine::Inventory& inv = p.inventory();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Slots count from 1. The sand is put back for each case, so the first slot alone decides
        // how much fits.
        for (int i = 2; i <= inv.get_size("main"); ++i) inv.set_stack("main", i, engine::ItemStack("default:sand 99"));
        inv.set_stack("main", 1, engine::ItemStack(c.first_slot));
        ObjectRef obj = spawn_item(game, {1, kGround + 1, 1}, engine::ItemStack("default:stone 10"));
        obj.punch(p.object(), 1, {});
        EXPECT_EQ(!obj.valid(), c.gone);
        if (!c.gone) {
            EXPECT_EQ(obj.field("itemstring").as_string(), c.left);
        }
        EXPECT_EQ(inv.get_stack("main", 1).to_string(), c.first_after);
        if (obj.valid()) obj.remove();
    }
}

TEST_F(ItemEntityTest, HitterWithoutInventoryDestroysTheStack) {
    // Another dropped item serves as the hitter, since it is an object without an inventory.
    // Unlike a player with a full one, it does not leave the stack on the ground.
    ObjectRef bot = spawn_item(game, {3, kGround + 1, -3}, engine::ItemStack("default:dirt"));
    ObjectRef obj = spawn_item(game, {3, kGround + 1, 3}, engine::ItemStack("default:stone 10"));
    obj.punch(bot, 1, {});
    EXPECT_FALSE(obj.valid());
    EXPECT_TRUE(bot.valid());
}

TEST_F(ItemEntityTest, SpawnItemTakesTextsTablesAndStacksAndRefusesUnloadedLand) {
    engine::TablePtr t = engine::Table::make();
    t->set("name", "default:pick_wood");
    t->set("wear", 300);
    struct Case {
        const char* name;
        engine::Value item;
        const char* itemstring;  // "" : refused
    };
    // A table without a count means one item, so the pickaxe comes out as count 1 with wear 300.
    // An empty text or a plain number makes no entity, and the reference is invalid.
    const Case cases[] = {
        {"text", engine::Value("default:dirt 2"), "default:dirt 2"},
        {"table", engine::Value(t), "default:pick_wood 1 300"},
        {"empty text", engine::Value(""), ""},
        {"number", engine::Value(5), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRef obj = spawn_item(game, {0, kGround + 1, -6}, c.item);
        EXPECT_EQ(obj.valid(), *c.itemstring != 0);
        if (obj.valid()) {
            EXPECT_EQ(obj.field("itemstring").as_string(), c.itemstring);
        }
    }
    // Height 500 is outside the loaded land, so the spawn is refused although the stack itself is
    // good.
    EXPECT_FALSE(spawn_item(game, {0, 500, 0}, engine::ItemStack("default:dirt")).valid());
    // The engine's own call makes the same entity from the item text.
    ObjectRef added = game.objects().add_item({0, kGround + 1, 6}, engine::ItemStack("default:dirt 3"));
    EXPECT_EQ(added.field("itemstring").as_string(), "default:dirt 3");
}

}  // namespace
}  // namespace builtin
