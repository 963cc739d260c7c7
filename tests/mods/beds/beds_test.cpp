// Beds: placing both halves, removing them as a pair (also after a reload and with a half left
// alone), turning them with the screwdriver, and sleeping.
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "engine/chat.hpp"
#include "engine/protection.hpp"
#include "mods/beds/beds.hpp"
#include "mods/screwdriver/screwdriver.hpp"
#include "platform/packages/default_base/default_base.hpp"
#include "tests/mods/default/fixture.hpp"

namespace beds::test {
namespace {

using engine::ItemStack;
using engine::Node;
using engine::PointedThing;
using engine::Vec3;

// The node left at the spot where the bed is placed, and also the item that digging either half
// gives back.
constexpr const char* kBottom = "beds:bed_bottom";
constexpr const char* kTop = "beds:bed_top";

// Runs the real packages on the default test world and adds a protection rule the tests steer
// through protected_at. Placing goes through the game's own interaction code, so protection,
// sneaking and creative mode all take part.
class BedsApiTest : public default_::test::DefaultTest {
protected:
    // The extra packages serve single tests: screwdriver for turning, creative for the bed that is
    // not used up, and wool for the recipe.
    std::vector<std::string> packages() const override { return {"default", "beds", "screwdriver", "creative", "wool"}; }

    void SetUp() override {
        DefaultTest::SetUp();
        b = game.table<Beds>("beds");
        // A fatal failure in SetUp skips the test body, so no test gets to use a null b.
        ASSERT_NE(b, nullptr);
        // The rule reads the list on each call, so a test can change protected_at at any time
        // without registering again. Returning nothing leaves the decision to other rules.
        game.protection().register_protection([this](Vec3 pos, const std::string&) -> std::optional<bool> {
            for (const Vec3& p : protected_at)
                if (engine::round(pos) == p) return true;
            return std::nullopt;
        });
    }

    // The player looking along +z (facedir 0) unless told otherwise, placing onto `under`'s top.
    ItemStack place_bed(Vec3 under, double look = 0, const std::string& who = "ann", bool sneak = false,
                        int count = 1) {
        engine::Player& p = player(who);
        // Look and controls are set on each call, so a sneak or a turn from an earlier placement
        // does not carry over.
        p.set_look_horizontal(look);
        engine::PlayerControls c;
        c.sneak = sneak;
        p.set_controls(c);
        wield(p, ItemStack(kBed, count));
        game.interact().place_item(p, PointedThing::node(under, under + Vec3(0, 1, 0)));
        // What is left in the hand tells the outcome: an empty stack means the single bed was
        // used.
        return p.get_wielded_item();
    }
    Node node(Vec3 p) {
        Node n = game.map().get_node(p);
        // Clears param1 so that comparing whole nodes checks only the name and param2, which holds
        // the facing.
        n.param1 = 0;
        return n;
    }

    Beds* b = nullptr;
    // Whole node coordinates only, since the rule compares them exactly with the rounded position.
    std::vector<Vec3> protected_at;
};

TEST_F(BedsApiTest, PlacingPutsBothHalvesAlongTheLook) {
    struct Case {
        double look;
        int facedir;
        Vec3 top_step;
    };
    // Facedir goes up as the yaw goes down: a yaw of -pi/2 looks along +x and gives 1, while pi/2
    // looks along -x and gives 3.
    const Case cases[] = {{0, 0, {0, 0, 1}}, {-std::numbers::pi / 2, 1, {1, 0, 0}},
                          {std::numbers::pi, 2, {0, 0, -1}}, {std::numbers::pi / 2, 3, {-1, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.facedir);
        const Vec3 under{5, 0, 5}, bottom{5, 1, 5};
        const ItemStack left = place_bed(under, c.look);
        EXPECT_TRUE(left.empty());
        EXPECT_EQ(node(bottom), (Node{kBottom, 0, uint8_t(c.facedir)}));
        EXPECT_EQ(node(bottom + c.top_step), (Node{kTop, 0, uint8_t(c.facedir)}));
        // Overwriting the bottom must take the top with it. This also frees both spots for the
        // next direction.
        game.map().set_node(bottom, {"air"});
        EXPECT_EQ(node(bottom + c.top_step).name, "air");
    }
}

TEST_F(BedsApiTest, RefusedPlacementsKeepTheBed) {
    struct Case {
        const char* name;
        std::string at_top;      // node put where the top half would go
        bool protect_top;
        bool bypass;
        bool placed;
        uint64_t violations;
    };
    // Grass gives way to the top half while stone blocks it. Protection over the top spot alone
    // refuses the whole bed and records one violation; the bypass privilege lifts the refusal and
    // the record.
    const Case cases[] = {
        {"top blocked", "default:stone", false, false, false, 0},
        {"top on grass", "default:grass_1", false, false, true, 0},
        {"top protected", "air", true, false, false, 1},
        {"top protected, bypass", "air", true, true, true, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new player per case keeps the granted bypass out of the others. n has already gone up
        // when the position is worked out, so the beds stand at z = 3, 6, 9 and 12 and do not
        // overlap.
        const std::string who = "p" + std::to_string(n++);
        const Vec3 bottom{0, 1, double(n) * 3}, top = bottom + Vec3(0, 0, 1);
        set(top, c.at_top);
        protected_at.clear();
        if (c.protect_top) protected_at.push_back(top);
        if (c.bypass) game.players().grant(who, "protection_bypass");
        // The count runs on over the whole test, so only the difference belongs to this case.
        const uint64_t before = game.protection().violation_count();
        const ItemStack left = place_bed(bottom - Vec3(0, 1, 0), 0, who);
        EXPECT_EQ(left.empty(), c.placed);
        EXPECT_EQ(node(bottom).name, c.placed ? kBottom : "air");
        // A refusal must leave no half behind and must not disturb what stood at the top spot.
        EXPECT_EQ(node(top).name, c.placed ? kTop : c.at_top);
        EXPECT_EQ(game.protection().violation_count() - before, c.violations);
    }
}

TEST_F(BedsApiTest, PointedGrassChestsSneakAndCreative) {
    // Pointing at tall grass puts the bottom in its place.
    set({0, 1, 0}, "default:grass_1");
    wield(player(), ItemStack(kBed));
    player().set_look_horizontal(0);
    game.interact().place_item(player(), PointedThing::node({0, 1, 0}, {0, 2, 0}));
    // The bottom goes to the pointed spot at y = 1 itself, not to the free spot above it at y = 2.
    EXPECT_EQ(node({0, 1, 0}).name, kBottom);
    EXPECT_EQ(node({0, 1, 1}).name, kTop);

    // A chest opens instead of taking the bed, unless the player sneaks.
    set({4, 1, 0}, "default:chest");
    // The bed still in hand shows that the click went to the chest.
    EXPECT_FALSE(place_bed({4, 1, 0}).empty());
    EXPECT_EQ(node({4, 2, 0}).name, "air");
    EXPECT_TRUE(place_bed({4, 1, 0}, 0, "ann", true).empty());
    EXPECT_EQ(node({4, 2, 0}).name, kBottom);

    game.players().grant("bob", "creative");
    // With the creative privilege the stack is not used up, so one bed remains although it was
    // placed.
    EXPECT_EQ(place_bed({8, 0, 0}, 0, "bob").count, 1);
    EXPECT_EQ(node({8, 1, 0}).name, kBottom);
}

TEST_F(BedsApiTest, HalvesGoTogetherWithOneDrop) {
    place_bed({0, 0, 0});
    ASSERT_EQ(node({0, 1, 1}).name, kTop);
    engine::Player& p = player();
    EXPECT_TRUE(dig(p, {0, 1, 0}));
    EXPECT_EQ(node({0, 1, 1}).name, "air");
    EXPECT_EQ(p.inventory().get_stack("main", 1), ItemStack(kBottom));
    // A second item here would mean that the top half also gave a drop when it went with the
    // bottom.
    EXPECT_TRUE(p.inventory().get_stack("main", 2).empty());
    EXPECT_TRUE(dropped().empty());

    // The top going by other means takes the bottom; a dug top drops the bed.
    place_bed({3, 0, 0});
    game.map().remove_node({3, 1, 1});
    EXPECT_EQ(node({3, 1, 0}).name, "air");
    place_bed({6, 0, 0});
    game.interact().dig_node({6, 1, 1});
    EXPECT_EQ(node({6, 1, 0}).name, "air");
    EXPECT_EQ(game.interact().get_node_drops(Node{kTop}, ""), std::vector<ItemStack>{ItemStack(kBottom)});
    // By now three pairs have gone, one from the bottom and two from the top; the flag has to read
    // true after them.
    EXPECT_TRUE(b->reverse);
}

TEST_F(BedsApiTest, LoneHalfTakesNothingElse) {
    // A bottom whose top was replaced by a chest (a blast, a bulk edit): the chest stays, and the
    // next bed still goes as a pair.
    place_bed({0, 0, 0});
    // A bulk write does not run the node callbacks, so the bottom stays when its top is
    // overwritten. The area has to be read in before a node in it can be set.
    engine::VoxelManip vm(game.map());
    vm.read_from_map(Vec3(0, 1, 1), Vec3(0, 1, 1));
    vm.set_node_at({0, 1, 1}, engine::MapNode{game.registry().id_of("default:chest"), 0, 0});
    vm.write_to_map();
    game.map().remove_node({0, 1, 0});
    EXPECT_EQ(node({0, 1, 1}).name, "default:chest");

    // A top of another bed facing elsewhere is not this bed's partner either.
    set({3, 1, 0}, kBottom, 0);
    set({3, 1, 1}, kTop, 1);
    // A bottom with facedir 0 has its partner at +z with the same facedir. The node there is a top
    // but has facedir 1, so name and place alone must not count as a match.
    game.map().remove_node({3, 1, 0});
    EXPECT_EQ(node({3, 1, 1}).name, kTop);

    place_bed({6, 0, 0});
    game.map().remove_node({6, 1, 0});
    // An ordinary pair still goes together after two removals that found no partner, so those left
    // nothing behind that upsets the next one.
    EXPECT_EQ(node({6, 1, 1}).name, "air");
}

TEST_F(BedsApiTest, PairsSurviveAReload) {
    place_bed({0, 0, 0}, -std::numbers::pi / 2);  // facedir 1, top at +x
    ASSERT_EQ(node({1, 1, 0}), (Node{kTop, 0, 1}));
    // After this the pair can be matched only by what was stored with the map, so the facing in
    // param2 must come back too.
    game.map().unload_all();
    ASSERT_TRUE(game.map().emerge_area({kMin, kMin, kMin}, {kMax, kMax, kMax}));
    EXPECT_EQ(node({0, 1, 0}), (Node{kBottom, 0, 1}));
    EXPECT_EQ(node({1, 1, 0}), (Node{kTop, 0, 1}));
    game.map().remove_node({1, 1, 0});
    EXPECT_EQ(node({0, 1, 0}).name, "air");
    // Bots look for beds by the bed's name.
    place_bed({4, 0, 4});
    // The search is given the bed names but must find the placed node kBottom, so those names have
    // to lead to the bottom halves.
    EXPECT_EQ(game.map().find_node_near({4, 1, 4}, 2, {kBed, kFancyBed}), Vec3(4, 1, 4));
}

TEST_F(BedsApiTest, ScrewdriverTurnsTheWholeBed) {
    struct Case {
        const char* name;
        int mode;
        std::string blocker;  // node put where the turned top would go (+x for a face turn)
        bool protect;
        bool mismatched_top;
        bool turned;
    };
    // A face turn swings the top round the bottom from +z to +x, facedir 0 to 1. The other four
    // cases must leave both halves as they were, the blocker included.
    const Case cases[] = {
        {"face turn", screwdriver::ROTATE_FACE, "air", false, false, true},
        {"axis turn", screwdriver::ROTATE_AXIS, "air", false, false, false},
        {"target blocked", screwdriver::ROTATE_FACE, "default:stone", false, false, false},
        {"target protected", screwdriver::ROTATE_FACE, "air", true, false, false},
        {"top mismatched", screwdriver::ROTATE_FACE, "air", false, true, false},
    };
    screwdriver::Screwdriver* sd = game.table<screwdriver::Screwdriver>("screwdriver");
    ASSERT_NE(sd, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec3 bottom{0, 1, 0}, top{0, 1, 1}, turned_top{1, 1, 0};
        // Leftovers of the last case would block the new bed, so all three spots are cleared
        // before placing; the blocker is set only afterwards.
        for (Vec3 p : {bottom, top, turned_top}) set(p, "air");
        place_bed(bottom - Vec3(0, 1, 0));
        set(turned_top, c.blocker);
        // swap_node changes the node without running its removal callbacks; set_node would take
        // the bottom away as well.
        if (c.mismatched_top) game.map().swap_node(top, Node{kTop, 0, 2});
        protected_at.clear();
        if (c.protect) protected_at.push_back(turned_top);
        const uint64_t before = game.protection().violation_count();
        sd->handler(ItemStack(screwdriver::kScrewdriver), &player(), PointedThing::node(bottom, bottom + Vec3(0, 1, 0)),
                    c.mode);
        if (c.turned) {
            EXPECT_EQ(node(bottom), (Node{kBottom, 0, 1}));
            EXPECT_EQ(node(turned_top), (Node{kTop, 0, 1}));
            EXPECT_EQ(node(top).name, "air");
        } else {
            EXPECT_EQ(node(bottom), (Node{kBottom, 0, 0}));
            EXPECT_EQ(node(top).name, kTop);
            EXPECT_EQ(node(turned_top).name, c.blocker);
        }
        EXPECT_EQ(game.protection().violation_count() - before, c.protect ? 1u : 0u);
        protected_at.clear();
    }
}

TEST_F(BedsApiTest, SleepingThroughTheNight) {
    place_bed({0, 0, 0});
    engine::Player& ann = player("ann");
    engine::Player& bob = player("bob");
    auto click = [this](engine::Player& p) {
        game.interact().place_item(p, PointedThing::node({0, 1, 0}, {0, 2, 0}));
    };
    // With empty hands a click can only use the bed and cannot place anything.
    wield(ann, ItemStack());
    wield(bob, ItemStack());

    click(ann);  // noon
    EXPECT_TRUE(b->sleepers.empty());
    EXPECT_EQ(game.chat().recent("ann", 1), std::vector<std::string>{"You can only sleep at night."});

    // 0.9 of a day is 21:36, well into the night.
    game.set_time_of_day(0.9);
    click(ann);
    // Ann sleeps but bob is in the game and still up, so the night goes on until he lies down too.
    EXPECT_TRUE(b->sleepers.count("ann"));
    EXPECT_TRUE(default_base::player_attached(game)["ann"]);
    click(ann);  // gets up again
    EXPECT_FALSE(b->sleepers.count("ann"));
    click(ann);
    click(bob);  // everyone lies: morning
    EXPECT_TRUE(b->sleepers.empty());
    EXPECT_FALSE(b->is_night());
    // count() asks that the entry itself is gone, not merely set to false.
    EXPECT_FALSE(default_base::player_attached(game).count("ann"));
    EXPECT_EQ(default_base::player_animation(game, "bob"), "stand");

    // A sleeper whose bed goes gets up.
    game.set_time_of_day(0.9);
    click(ann);
    // Bob is up again at this point, so ann's click leaves her asleep rather than bringing the
    // morning.
    ASSERT_TRUE(b->sleepers.count("ann"));
    game.map().remove_node({0, 1, 0});
    EXPECT_TRUE(b->sleepers.empty());
}

TEST_F(BedsApiTest, RecipesGiveTheBeds) {
    EXPECT_EQ(craft({"wool:white", "wool:white", "wool:white", "default:wood", "default:wood", "default:wood"}).item,
              ItemStack(kBottom));
    ASSERT_NE(node_def("beds:fancy_bed_bottom"), nullptr);
    EXPECT_EQ(node_def("beds:fancy_bed_bottom")->stack_max, 1);
    // The top cannot be pointed at, so a player's clicks and digs meant for the bed land on the
    // bottom.
    EXPECT_FALSE(node_def(kTop)->pointable);
    EXPECT_EQ(node_def(kTop)->group("bed"), 2);
}

}  // namespace
}  // namespace beds::test
