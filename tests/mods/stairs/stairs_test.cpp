// Stairs and slabs: orientation from the placer and the hit point, slabs fusing into the full
// block, recipes and fuel, the legacy conversion and registration from other packages.
#include <iterator>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "engine/node_actions.hpp"
#include "engine/protection.hpp"
#include "mods/stairs/stairs.hpp"
#include "platform/packages/default_base/default_base.hpp"
#include "tests/mods/default/fixture.hpp"

namespace stairs::test {
namespace {

using engine::ItemStack;
using engine::PointedThing;
using engine::Vec3;

class StairsTest : public default_::test::DefaultTest {
protected:
    std::vector<std::string> packages() const override { return {"default", "stairs", "creative"}; }

    void SetUp() override {
        DefaultTest::SetUp();
        s = game.table<Stairs>("stairs");
        ASSERT_NE(s, nullptr);
        // The handler reads protected_pos at the time of the call, so a test can move or clear the
        // protection after set-up. An empty result means no opinion and leaves the position open.
        game.protection().register_protection([this](Vec3 pos, const std::string& name) -> std::optional<bool> {
            if (protected_pos && engine::round(pos) == *protected_pos && name != "owner") return true;
            return std::nullopt;
        });
    }

    // Places `item` as the player standing at `feet`, pointing at `pointed` hit at `hit`.
    ItemStack place(const std::string& item, Vec3 feet, PointedThing pointed, std::optional<Vec3> hit,
                    int count = 5, const std::string& who = "ann") {
        // Calls the item's on_place directly, with a stack of the given count, and returns what is
        // left of it. The player's own inventory plays no part, and the hit point in pointed is
        // replaced by hit.
        engine::Player& p = player(who);
        p.set_pos(feet);
        pointed.intersection_point = hit;
        const engine::ItemDef* def = item_def(item);
        EXPECT_TRUE(def && def->on_place) << item;
        return def->on_place(ItemStack(item, count), &p, pointed).value_or(ItemStack());
    }
    engine::Node node(Vec3 p) { return game.map().get_node(p); }

    Stairs* s = nullptr;
    std::optional<Vec3> protected_pos;
};

TEST_F(StairsTest, StairOrientationFollowsPlacerAndHitHeight) {
    // Feet offsets from the cell placed into, for each facing 0..3.
    const Vec3 from[4] = {{0, 0, -3}, {-3, 0, 0}, {0, 0, 3}, {3, 0, 0}};
    // Param2 for facings 0 to 3 upside down. Turning the block over reverses the sense of
    // rotation, so the value is 20 + (4 - facing) % 4: facing 1 gives 23 and facing 3 gives 21.
    const int turned[4] = {20, 23, 22, 21};
    struct Face {
        const char* name;
        Vec3 under, above;
        double hit_y;
        bool upside_down;
    };
    // The outcome in each row matches hit_y > above.y, the centre of the cell being filled. For
    // the cell at 1, a hit at 1.25 is above and turns the stair over, while exactly 1.0 stays
    // upright. For the cell at -6, a hit at -5.75 is the upper half, which a rule based on the
    // size of the fraction alone would get wrong.
    const Face faces[] = {
        {"top face", {0, 0, 0}, {0, 1, 0}, 0.5, false},
        {"underside", {0, 4, 0}, {0, 3, 0}, 3.5, true},
        {"side, upper half", {2, 1, 0}, {1, 1, 0}, 1.25, true},
        {"side, just under the top", {2, 1, 0}, {1, 1, 0}, 1.4999, true},
        {"side, middle line", {2, 1, 0}, {1, 1, 0}, 1.0, false},
        {"side, lower half", {2, 1, 0}, {1, 1, 0}, 0.75, false},
        {"below 0, upper half", {2, -6, 0}, {1, -6, 0}, -5.75, true},
        {"below 0, lower half", {2, -6, 0}, {1, -6, 0}, -6.25, false},
    };
    for (const Face& f : faces) {
        for (int facing = 0; facing < 4; ++facing) {
            SCOPED_TRACE(std::string(f.name) + ", facing " + std::to_string(facing));
            set(f.under, "default:stone");
            set(f.above, "air");
            // The player stands three nodes from the cell, so the horizontal direction alone
            // decides the facing: from -z it is 0, from -x it is 1.
            const ItemStack left = place("stairs:stair_wood", f.above + from[facing],
                                         PointedThing::node(f.under, f.above), Vec3(f.above.x, f.hit_y, f.above.z));
            EXPECT_EQ(node(f.above).name, "stairs:stair_wood");
            EXPECT_EQ(node(f.above).param2, f.upside_down ? turned[facing] : facing);
            EXPECT_EQ(left.count, 4);
            set(f.above, "air");
        }
    }
}

TEST_F(StairsTest, HitPointFromTheViewWhenThePointerGivesNone) {
    // Eyes at 2.125 looking along +x meet the side face at x = 0.5 in its upper half.
    set({1, 2, 0}, "default:stone");
    engine::Player& p = player();
    // This angle makes the view run along +x. The assertion checks that, because the expected
    // values rest on it.
    p.set_look_horizontal(-std::numbers::pi / 2);
    p.set_look_vertical(0);
    ASSERT_NEAR(p.get_look_dir().x, 1, 1e-9);
    place("stairs:stair_stone", {-2, 0.5, 0}, PointedThing::node({1, 2, 0}, {0, 2, 0}), std::nullopt);
    EXPECT_EQ(node({0, 2, 0}).name, "stairs:stair_stone");
    // The view meets the face at 2.125, above the cell's centre at 2, so the stair is upside down.
    // The player looks from -x, which is facing 1, and that gives 23.
    EXPECT_EQ(node({0, 2, 0}).param2, 23);

    // No placer at all: facing 0, upright.
    const engine::ItemDef* def = item_def("stairs:stair_stone");
    def->on_place(ItemStack("stairs:stair_stone"), nullptr, PointedThing::node({0, 0, 3}, {0, 1, 3}));
    // Param1 is copied from the placed node itself, so that the comparison covers the name and
    // param2.
    EXPECT_EQ(node({0, 1, 3}), (engine::Node{"stairs:stair_stone", node({0, 1, 3}).param1, 0}));

    // Not a node: the stack comes back as it was.
    EXPECT_EQ(def->on_place(ItemStack("stairs:stair_stone 3"), &p, PointedThing::nothing()),
              ItemStack("stairs:stair_stone 3"));
}

TEST_F(StairsTest, SlabsFuseOnTheirOpenSideOrTakeTheOrientation) {
    struct Case {
        const char* name;
        std::string pointed_slab;
        int pointed_param2;
        bool from_below;  // pointing the underside instead of the top face
        std::string wielded;
        Vec3 expect_at;
        engine::Node expect;
        bool pointed_kept;
        int left;
    };
    const Vec3 slab{0, 3, 0}, above{0, 4, 0}, below{0, 2, 0};
    // A slab is open at the top when upright and at the bottom when its param2 is 20 or more. The
    // same kind placed there turns it into the full block in its own cell, keeping param2.
    // Otherwise the new slab goes into the next cell and takes its direction from the slab, not
    // the player: on top, 21 becomes 21 - 20 = 1; underneath, 3 becomes 3 + 20 = 23. The mossy
    // slab has no full block to become, so nothing is placed and the stack stays at 5.
    const Case cases[] = {
        {"same kind on top of upright", "stairs:slab_wood", 2, false, "stairs:slab_wood", slab, {"default:wood", 0, 2},
         false, 4},
        {"same kind under upside down", "stairs:slab_wood", 20, true, "stairs:slab_wood", slab, {"default:wood", 0, 20},
         false, 4},
        {"other kind on top of upright", "stairs:slab_wood", 2, false, "stairs:slab_stone", above,
         {"stairs:slab_stone", 0, 2}, true, 4},
        {"on top of upside down", "stairs:slab_wood", 21, false, "stairs:slab_wood", above, {"stairs:slab_wood", 0, 1},
         true, 4},
        {"under upright", "stairs:slab_stone", 3, true, "stairs:slab_wood", below, {"stairs:slab_wood", 0, 23}, true,
         4},
        {"no recipe item never fuses", "stairs:slab_mossycobble", 0, false, "stairs:slab_mossycobble", above,
         {"air", 0, 0}, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the three cells, since a node left by the case before could pass for this one's
        // result.
        for (Vec3 p : {slab, above, below}) set(p, "air");
        set(slab, c.pointed_slab, c.pointed_param2);
        const PointedThing pt = c.from_below ? PointedThing::node(slab, below) : PointedThing::node(slab, above);
        const ItemStack left = place(c.wielded, {3, 0.5, 3}, pt, std::nullopt);
        EXPECT_EQ(left.count, c.left);
        engine::Node got = node(c.expect_at);
        got.param1 = 0;
        EXPECT_EQ(got, c.expect);
        if (c.pointed_kept) {
            EXPECT_EQ(node(slab).name, c.pointed_slab);
        }
    }
}

TEST_F(StairsTest, FusingRespectsProtectionAndCreative) {
    const Vec3 slab{0, 1, 0}, above{0, 2, 0};
    set(slab, "stairs:slab_wood");
    protected_pos = slab;
    // Counted as a difference because the refusal must be reported exactly once as well as leave
    // the slab and the stack alone.
    const uint64_t before = game.protection().violation_count();
    ItemStack left = place("stairs:slab_wood", {3, 0.5, 3}, PointedThing::node(slab, above), std::nullopt);
    EXPECT_EQ(left.count, 5);
    EXPECT_EQ(node(slab).name, "stairs:slab_wood");
    EXPECT_EQ(game.protection().violation_count(), before + 1);

    // The slab is still protected here. The privilege is what lets the same placement through, and
    // it costs one slab as usual.
    game.players().grant("ann", "protection_bypass");
    left = place("stairs:slab_wood", {3, 0.5, 3}, PointedThing::node(slab, above), std::nullopt);
    EXPECT_EQ(node(slab).name, "default:wood");
    EXPECT_EQ(left.count, 4);

    // Bob has no bypass, so the protection is lifted to leave creative mode as the only thing
    // tested.
    protected_pos.reset();
    set(slab, "stairs:slab_wood");
    game.players().grant("bob", "creative");
    left = place("stairs:slab_wood", {3, 0.5, 3}, PointedThing::node(slab, above), std::nullopt, 5, "bob");
    EXPECT_EQ(node(slab).name, "default:wood");
    EXPECT_EQ(left.count, 5);
    // The cell below now holds the full wood block, so this is an ordinary placement on top. It
    // must be free in creative mode too, not just the fusing.
    left = place("stairs:slab_stone", {3, 0.5, 3}, PointedThing::node(slab, above), std::nullopt, 5, "bob");
    EXPECT_EQ(node(above).name, "stairs:slab_stone");
    EXPECT_EQ(left.count, 5);
}

TEST_F(StairsTest, RecipesAndFuel) {
    const std::string W = "default:wood";
    // The staircase shape is accepted in both mirror images and gives 8 stairs; a row of three
    // gives 6 slabs.
    EXPECT_EQ(craft({W, "", "", W, W, "", W, W, W}).item, ItemStack("stairs:stair_wood 8"));
    EXPECT_EQ(craft({"", "", W, "", W, W, W, W, W}).item, ItemStack("stairs:stair_wood 8"));
    EXPECT_EQ(craft({"", "", "", "", "", "", W, W, W}).item, ItemStack("stairs:slab_wood 6"));
    // The times follow the wood in each piece, rounded down. Six wood make 8 stairs, so 7 * 6 / 8
    // = 5.25 becomes 5. Three make 6 slabs, so 7 * 3 / 6 = 3.5 becomes 3.
    EXPECT_EQ(burn_time("stairs:stair_wood"), 5);  // wood burns 7
    EXPECT_EQ(burn_time("stairs:slab_wood"), 3);
    EXPECT_EQ(burn_time("stairs:stair_stone"), 0);
    EXPECT_FALSE(game.crafting().has_recipe("stairs:stair_mossycobble"));
    EXPECT_FALSE(game.crafting().has_recipe("stairs:slab_mossycobble"));
    const std::string M = "default:mossycobble";
    EXPECT_TRUE(craft({"", "", "", "", "", "", M, M, M}).item.empty());
}

TEST_F(StairsTest, EveryMaterialHasBothNodes) {
    int stairs = 0, slabs = 0;
    for (const engine::NodeDef* n : game.registry().nodes()) {
        // The comparison adds 1 for a node in the group and 0 otherwise. The totals have to be
        // raised together when a material is added.
        stairs += n->group("stair") > 0;
        slabs += n->group("slab") > 0;
    }
    EXPECT_EQ(stairs, 34);
    EXPECT_EQ(slabs, 34);
    const engine::NodeDef* snow = node_def("stairs:slab_snowblock");
    ASSERT_NE(snow, nullptr);
    EXPECT_EQ(snow->description, "Snow Block Slab");
    EXPECT_EQ(snow->sounds.footstep.name, "default_snow_footstep");
    EXPECT_DOUBLE_EQ(snow->sounds.footstep.gain, 0.15);
    EXPECT_EQ(snow->group("snowy"), 1);
    const engine::NodeDef* stair = node_def("stairs:stair_steelblock");
    ASSERT_NE(stair, nullptr);
    EXPECT_EQ(stair->description, "Steel Block Stair");
    EXPECT_EQ(stair->groups, (engine::Groups{{"cracky", 1}, {"level", 2}, {"stair", 1}}));
    ASSERT_TRUE(stair->collision_box);
    // A stair collides as two boxes, the lower half and the step.
    EXPECT_EQ(stair->collision_box->fixed.size(), 2u);
    // Worlds may still hold these older names, so they have to lead to the present nodes.
    EXPECT_EQ(game.registry().resolve("stairs:stair_pinewood"), "stairs:stair_pine_wood");
    EXPECT_EQ(game.registry().resolve("stairs:slab_pinewood"), "stairs:slab_pine_wood");
    EXPECT_EQ(game.registry().resolve("mapgen_stair_cobble"), "stairs:stair_cobble");
    // Without the setting there are no legacy nodes.
    EXPECT_EQ(node_def("stairs:slab_stoneupside_down"), nullptr);
}

TEST_F(StairsTest, OtherPackagesRegisterIntoTheNamespace) {
    // Registers after the packages have loaded. The second argument is the ingredient of the
    // recipes, and the groups passed hold no "slab", which the registration adds by itself.
    s->register_stair_and_slab("road_surface", "default:steelblock", {{"cracky", 1}}, {"road.png"}, "Road Stair",
                               "Road Slab", default_base::node_sound_stone_defaults());
    ASSERT_NE(node_def("stairs:stair_road_surface"), nullptr);
    ASSERT_NE(node_def("stairs:slab_road_surface"), nullptr);
    EXPECT_EQ(node_def("stairs:slab_road_surface")->description, "Road Slab");
    EXPECT_EQ(node_def("stairs:slab_road_surface")->groups, (engine::Groups{{"cracky", 1}, {"slab", 1}}));
    const std::string R = "default:steelblock";
    EXPECT_EQ(craft({"", "", "", "", "", "", R, R, R}).item, ItemStack("stairs:slab_road_surface 6"));
}

class StairsLegacyTest : public StairsTest {
protected:
    // The legacy nodes are registered while the stairs package loads, so the setting has to be on
    // before that. Setting it in a test body would be too late.
    void configure() override { game.settings().set_bool(kReplaceSetting, true); }
};

TEST_F(StairsLegacyTest, LegacyNodesTurnIntoRotatedNormalNodes) {
    struct Case {
        std::string legacy;
        int param2;
        engine::Node expect;
    };
    // The old nodes were upside down by name, with param2 as a plain facing. They take the values
    // used for turned stairs: 1 becomes 23, 2 becomes 22 and 3 becomes 21. For 5 the facing is 5 %
    // 4 = 1, which gives 23 again.
    const Case cases[] = {
        {"stairs:slab_stoneupside_down", 1, {"stairs:slab_stone", 0, 23}},
        {"stairs:stair_woodupside_down", 3, {"stairs:stair_wood", 0, 21}},
        {"stairs:stair_woodupside_down", 2, {"stairs:stair_wood", 0, 22}},
        // An orientation beyond the four facings keeps its facing, never a value above 23.
        {"stairs:slab_stoneupside_down", 5, {"stairs:slab_stone", 0, 23}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_NE(node_def(cases[i].legacy), nullptr);
        set({double(i) * 2, 1, 0}, cases[i].legacy, cases[i].param2);
    }
    // Runs the conversion at once, so the test does not wait for its interval. The nodes stand two
    // apart, and each is checked at its own position.
    game.node_actions().run_abms_now();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].legacy);
        engine::Node got = node({double(i) * 2, 1, 0});
        got.param1 = 0;
        EXPECT_EQ(got, cases[i].expect);
    }
}

}  // namespace
}  // namespace stairs::test
