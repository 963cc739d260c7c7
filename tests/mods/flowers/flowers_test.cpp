// Flowers and mushrooms: spreading and withering, mushrooms in the dark, the waterlily on still
// water, eating and old names.
#include <optional>
#include <string>
#include <vector>

#include "engine/chat.hpp"
#include "engine/node_actions.hpp"
#include "engine/protection.hpp"
#include "mods/flowers/flowers.hpp"
#include "tests/mods/default/fixture.hpp"

namespace flowers::test {
namespace {

using engine::ItemStack;
using engine::Node;
using engine::PointedThing;
using engine::Vec3;

class FlowersTest : public default_::test::DefaultTest {
protected:
    // Both packages named after default take part in the tests below: the flowers table is fetched
    // in SetUp, and the waterlily test grants the creative privilege.
    std::vector<std::string> packages() const override { return {"default", "flowers", "creative"}; }

    void SetUp() override {
        DefaultTest::SetUp();
        f = game.table<Flowers>("flowers");
        ASSERT_NE(f, nullptr);
        // The callback reads protected_pos at each query, so a test turns protection on or off
        // just by assigning the field. For other positions it returns nullopt, which is no
        // verdict, rather than false.
        game.protection().register_protection([this](Vec3 pos, const std::string&) -> std::optional<bool> {
            if (protected_pos && engine::round(pos) == *protected_pos) return true;
            return std::nullopt;
        });
    }
    std::vector<Vec3> find(Vec3 minp, Vec3 maxp, const std::string& name) {
        return game.map().find_nodes_in_area(minp, maxp, {name}).positions;
    }

    Flowers* f = nullptr;
    std::optional<Vec3> protected_pos;
};

TEST_F(FlowersTest, FlowerSpread) {
    struct Case {
        const char* name;
        std::string ground;
        double time_of_day;
        int neighbours;  // other flora in the box
        std::string expect_here;
        int expect_new;
    };
    // The time of day is a fraction of a day: 0.5 is noon and 0.0 midnight. The last two rows
    // differ only in their neighbours, so they pin the crowding limit between 2 and 3 other flora.
    const Case cases[] = {
        {"desert sand withers", "default:desert_sand", 0.5, 0, "default:dry_shrub", 0},
        {"silver sand withers", "default:silver_sand", 0.5, 0, "default:dry_shrub", 0},
        {"sand neither withers nor spreads", "default:sand", 0.5, 0, "flowers:rose", 0},
        {"too dark", "default:dirt_with_grass", 0.0, 0, "flowers:rose", 0},
        {"crowded", "default:dirt_with_grass", 0.5, 3, "flowers:rose", 0},
        {"spreads", "default:dirt_with_grass", 0.5, 2, "flowers:rose", 1},
    };
    const Vec3 pos{0, 1, 0}, minp{-4, -3, -4}, maxp{4, 5, 4};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one map. The third tuft of the crowded row, at x = -1, would crowd the
        // next row too if it were left standing, so the ground is laid again before anything is
        // set.
        lay_ground();
        game.set_time_of_day(c.time_of_day);
        set(pos - Vec3(0, 1, 0), c.ground);
        set(pos, "flowers:rose");
        // The tufts stand at x = -3, -2 and -1 with z = 3, inside the box from minp to maxp but
        // away from the rose in the middle.
        for (int i = 0; i < c.neighbours; ++i) set({-3.0 + i, 1, 3}, "default:grass_1");
        f->flower_spread(pos, Node{"flowers:rose"});
        EXPECT_EQ(game.map().get_node(pos).name, c.expect_here);
        const std::vector<Vec3> roses = find(minp, maxp, "flowers:rose");
        // The starting rose is taken off the count when it is expected to survive. In the
        // spreading row two roses are found and 2 - 1 = 1 is new; in a withering row none is found
        // and nothing is subtracted.
        EXPECT_EQ(int(roses.size()) - (c.expect_here == "flowers:rose" ? 1 : 0), c.expect_new);
        for (const Vec3& r : roses) {
            // A new rose must stand on soil. In the rows without spreading the one rose that can
            // be found is the starting one, so the expected value is simply the soil group of the
            // ground it was put on.
            EXPECT_EQ(game.registry().item_group(game.map().get_node(r - Vec3(0, 1, 0)).name, "soil"),
                      c.ground == "default:dirt_with_grass" ? 1 : game.registry().item_group(c.ground, "soil"));
        }
    }
}

TEST_F(FlowersTest, ThePeriodicActionRunsAReplacedSpread) {
    int calls = 0;
    // The spread function is a replaceable member. Assigning it after the package has loaded shows
    // that the periodic action calls through the member, not through a copy taken when it was
    // registered.
    f->flower_spread = [&calls](Vec3, const Node&) { ++calls; };
    // The layer is filled in a buffer and written back in one go instead of by 4096 separate node
    // calls. Nothing reaches the map before write_to_map.
    engine::VoxelManip vm(game.map());
    vm.read_from_map(Vec3(kMin, 1, kMin), Vec3(kMax, 1, kMax));
    const engine::content_t rose = game.registry().id_of("flowers:rose");
    for (int z = kMin; z <= kMax; ++z)
        for (int x = kMin; x <= kMax; ++x) vm.set_node_at({x, 1, z}, engine::MapNode{rose, 0, 0});
    vm.write_to_map();
    game.node_actions().run_abms_now();
    EXPECT_GT(calls, 0);
    EXPECT_EQ(find({kMin, 1, kMin}, {kMax, 2, kMax}, "flowers:rose").size(), size_t(64 * 64));
}

TEST_F(FlowersTest, MushroomsLiveInTheDark) {
    // Full sunlight kills.
    set({0, 1, 0}, kMushroomRed);
    f->mushroom_spread({0, 1, 0}, Node{kMushroomRed});
    EXPECT_EQ(game.map().get_node({0, 1, 0}).name, "air");

    // Under the open sky at night: not killed, but too bright at noon to spread.
    game.set_time_of_day(0.0);
    set({0, 1, 0}, kMushroomBrown);
    // Spreading depends on chance, so a single call without a new mushroom would prove little.
    // After 40 calls the count of 1 says both that none was added and that the first one was not
    // killed.
    for (int i = 0; i < 40; ++i) f->mushroom_spread({0, 1, 0}, Node{kMushroomBrown});
    EXPECT_EQ(find({-3, -2, -3}, {3, 3, 3}, kMushroomBrown).size(), 1u);

    // A closed cave: spreads onto soil and trees only.
    game.set_time_of_day(0.5);
    // The floor at y = -12 is dirt for x below 0, tree for x above 0 and a strip of stone at x =
    // 0, with two layers of air over it. The starting mushroom stands on the stone strip.
    for (int x = -3; x <= 3; ++x)
        for (int z = -3; z <= 3; ++z) {
            set({double(x), -12, double(z)}, x < 0 ? "default:dirt" : x > 0 ? "default:tree" : "default:stone");
            set({double(x), -11, double(z)}, "air");
            set({double(x), -10, double(z)}, "air");
        }
    set({0, -11, 0}, kMushroomBrown);
    // Each call starts from the same mushroom, so whatever grows comes from this one position and
    // not from a chain of new mushrooms.
    for (int i = 0; i < 60; ++i) f->mushroom_spread({0, -11, 0}, Node{kMushroomBrown});
    const std::vector<Vec3> grown = find({-3, -12, -3}, {3, -10, 3}, kMushroomBrown);
    // More than 2 means at least two new ones besides the mushroom set by hand.
    EXPECT_GT(grown.size(), 2u);
    for (const Vec3& p : grown) {
        // New mushrooms must stand directly on the floor. One at y = -10 would be floating in the
        // upper layer of air, which the search box includes.
        EXPECT_EQ(p.y, -11);
        // The starting mushroom is exempt because it was put on the stone by hand.
        if (p != Vec3(0, -11, 0)) {
            EXPECT_NE(p.x, 0) << "grew on stone";
        }
    }
}

TEST_F(FlowersTest, WaterlilyOnStillWaterOnly) {
    struct Case {
        const char* name;
        std::string liquid;
        bool creative;
        bool protect;
        bool placed;
        int left;
    };
    // Every row offers a stack of 5. Placing takes one and leaves 4, while creative placing and
    // every refusal leave 5, so the placed column is needed to tell those two apart.
    const Case cases[] = {
        {"still water", "default:water_source", false, false, true, 4},
        {"creative", "default:water_source", true, false, true, 5},
        {"flowing water", "default:water_flowing", false, false, false, 5},
        {"lava", "default:lava_source", false, false, false, 5},
        {"land", "default:dirt_with_grass", false, false, false, 5},
        {"protected", "default:water_source", false, true, false, 5},
    };
    game.players().grant("bob", "creative");
    const engine::ItemDef* lily = item_def(kWaterlily);
    ASSERT_TRUE(lily && lily->on_place);
    const Vec3 water{0, 0, 0}, above{0, 1, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set(above, "air");
        set(water, c.liquid);
        // Protection from an earlier row must not carry over. It is set on the node the lily would
        // occupy, not on the water that is pointed at.
        protected_pos.reset();
        if (c.protect) protected_pos = above;
        // The violation counter keeps running across rows, so only its growth during this
        // placement is compared.
        const uint64_t before = game.protection().violation_count();
        engine::Player& p = player(c.creative ? "bob" : "ann");
        // If on_place returned no value, the result would become an empty stack, which no row
        // expects, so the count check would fail.
        const ItemStack left =
            lily->on_place(ItemStack(kWaterlily, 5), &p, PointedThing::node(water, above)).value_or(ItemStack());
        EXPECT_EQ(left.count, c.left);
        const Node n = game.map().get_node(above);
        EXPECT_EQ(n.name, c.placed ? kWaterlily : "air");
        if (c.placed) {
            // The values 0 to 3 are the four horizontal facings, so the test accepts any of them
            // without fixing which one is chosen.
            EXPECT_LE(n.param2, 3);
        }
        EXPECT_EQ(game.protection().violation_count() - before, c.protect ? 1u : 0u);
        if (c.protect) {
            EXPECT_EQ(game.chat().recent("ann", 1), std::vector<std::string>{"Node is protected"});
        }
        game.map().set_node(water, {"default:dirt_with_grass"});
    }
    // Never over something already there.
    set(water, "default:water_source");
    set(above, "default:stone");
    // The water below is suitable here, so the refusal comes from the occupied node above it. The
    // whole stack comes back and the stone stays.
    EXPECT_EQ(lily->on_place(ItemStack(kWaterlily, 5), &player(), PointedThing::node(water, above)), ItemStack(kWaterlily, 5));
    EXPECT_EQ(game.map().get_node(above).name, "default:stone");
}

TEST_F(FlowersTest, EatingMushroomsAndOldNames) {
    engine::Player& p = player();
    p.set_hp(10);
    // Two mushrooms make it visible that eating uses up exactly one. The red one costs 5 health,
    // 10 to 5, and the brown one below gives 1, 5 to 6.
    wield(p, ItemStack(kMushroomRed, 2));
    game.interact().use_item(p, PointedThing::nothing());
    EXPECT_EQ(p.get_hp(), 5);
    EXPECT_EQ(p.get_wielded_item().count, 1);
    wield(p, ItemStack(kMushroomBrown));
    game.interact().use_item(p, PointedThing::nothing());
    EXPECT_EQ(p.get_hp(), 6);

    struct Alias {
        const char* old;
        const char* now;
    };
    // Worlds and inventories may still hold the old names, so each must resolve to the present
    // item, including those from the separate mushroom prefix.
    for (const Alias& a : {Alias{"flowers:flower_rose", "flowers:rose"}, Alias{"flowers:flower_viola", "flowers:viola"},
                           Alias{"flowers:flower_dandelion_white", "flowers:dandelion_white"},
                           Alias{"mushroom:brown_natural", kMushroomBrown}, Alias{"flowers:mushroom_fertile_red", kMushroomRed},
                           Alias{"flowers:mushroom_spores_brown", kMushroomBrown}})
        EXPECT_EQ(game.registry().resolve(a.old), a.now);

    const engine::NodeDef* viola = node_def("flowers:viola");
    ASSERT_NE(viola, nullptr);
    // The whole group map is compared, so a group added by accident fails here as well as a
    // missing one.
    EXPECT_EQ(viola->groups, (engine::Groups{{"color_violet", 1}, {"flammable", 1}, {"snappy", 3}, {"flower", 1},
                                            {"flora", 1}, {"attached_node", 1}}));
    EXPECT_EQ(viola->inventory_image, "flowers_viola.png");
    EXPECT_EQ(f->datas.size(), 6u);
    // A group value of 0 means the node is not in the group: unlike the viola above, a mushroom
    // does not count as flora.
    EXPECT_EQ(node_def(kMushroomRed)->group("flora"), 0);
}

}  // namespace
}  // namespace flowers::test
