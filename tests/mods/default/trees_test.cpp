// Saplings and their trees, sapling placement against protection, the tree files, and the life of
// grass, cactus and papyrus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/chat.hpp"
#include "engine/light.hpp"
#include "engine/log.hpp"
#include "engine/node_actions.hpp"
#include "engine/protection.hpp"
#include "engine/schematic.hpp"
#include "engine/settings.hpp"
#include "mods/default/fixture.hpp"
#include "mods/default/schematics_gen/schematics_gen.hpp"
#include "mods/default/trees.hpp"

namespace default_::test {
namespace {

using engine::Vec3;

// Holds the stored tree shapes to the generator and to the space a sapling reserves, then grows
// and places saplings in a small test world and looks at the nodes that result. Growth functions
// are mostly called directly, so the tests need not wait for timers; placement goes through a
// player's click, because protection, item count and messages matter there. Light comes from the
// time of day, which a test sets before growing where it counts. Cases within a test share one
// world and are spaced apart so that one does not disturb the next.
const std::filesystem::path kSchematicDir = engine::default_game_dir() / "mods/default/schematics";

// Returns the raw bytes, without newline conversion. A file that cannot be opened gives an empty
// string, so callers must rule that out before they take two equal results as a match.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// ---- the tree files ---------------------------------------------------------------------------

// Set VOXEL_WRITE_SCHEMATICS=1 to write the files from the generator before they are compared.
TEST(TreeSchematics, CommittedFilesAreTheGeneratorsOutput) {
    // Rewrites the committed files and then carries on with the comparison, so the same run also
    // checks what was written.
    if (std::getenv("VOXEL_WRITE_SCHEMATICS")) {
        std::string error;
        ASSERT_TRUE(make_tree_schematics(kSchematicDir, &error)) << error;
    }
    // The variable is tested before use because a path cannot be made from a null pointer. A
    // separate directory keeps the fresh output away from the committed files.
    const std::filesystem::path tmp =
        std::filesystem::path(std::getenv("VOXEL_TEST_TMP") ? std::getenv("VOXEL_TEST_TMP") : ::testing::TempDir()) /
        "tree_schematics";
    std::string error;
    ASSERT_TRUE(make_tree_schematics(tmp, &error)) << error;
    const std::vector<TreeSchematic> all = tree_schematics();
    // The table of shapes in the next test has the same eight files; a new tree needs a row there
    // as well.
    ASSERT_EQ(all.size(), 8u);
    for (const TreeSchematic& t : all) {
        const std::string made = read_file(tmp / t.file);
        // Without this, a file missing on both sides would compare equal as two empty strings.
        ASSERT_FALSE(made.empty()) << t.file;
        EXPECT_EQ(read_file(kSchematicDir / t.file), made)
            << t.file << " differs from the generator's; regenerate with VOXEL_WRITE_SCHEMATICS=1";
        EXPECT_TRUE(engine::parse_schematic(made)) << t.file;
    }
}

// What growth needs of each file, against the sapling's corner offset and protection box.
TEST(TreeSchematics, EachShapeFitsItsSapling) {
    struct Case {
        const char* file;
        Vec3 corner;      // of the schematic, relative to the sapling
        Vec3 minp, maxp;  // the protection box checked before the sapling is placed
    };
    // For the apple tree the corner (-2, -1, -2) puts the sapling at cell (2, 1, 2). A width of 5
    // then reaches from -2 to 2, as the box does, and the height may be at most 8, since -1 + 8 -
    // 1 = 6. The acacia needs a width of 9 in the same way.
    const Case cases[] = {
        {"apple_tree_from_sapling.vxs", {-2, -1, -2}, {-2, 1, -2}, {2, 6, 2}},
        {"jungle_tree_from_sapling.vxs", {-2, -1, -2}, {-2, 1, -2}, {2, 15, 2}},
        {"pine_tree_from_sapling.vxs", {-2, -1, -2}, {-2, 1, -2}, {2, 12, 2}},
        {"snowy_pine_tree_from_sapling.vxs", {-2, -1, -2}, {-2, 1, -2}, {2, 12, 2}},
        {"acacia_tree_from_sapling.vxs", {-4, -1, -4}, {-4, 1, -4}, {4, 6, 4}},
        {"aspen_tree_from_sapling.vxs", {-2, -1, -2}, {-2, 1, -2}, {2, 12, 2}},
        {"bush.vxs", {-1, -1, -1}, {-1, 0, -1}, {1, 1, 1}},
        {"acacia_bush.vxs", {-1, -1, -1}, {-1, 0, -1}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string error;
        std::optional<engine::Schematic> s = engine::read_schematic(kSchematicDir / c.file, &error);
        ASSERT_TRUE(s) << error;
        // The sapling is the origin of the offsets, so the negated corner is its cell inside the
        // schematic. Its y is 1 because layer 0 lies in the soil.
        const engine::IVec3 trunk{int(-c.corner.x), int(-c.corner.y), int(-c.corner.z)};
        // On the vertical centre line, so a turned shape keeps the trunk in the sapling's cell.
        EXPECT_EQ(trunk.x, (s->size.x - 1) / 2);
        EXPECT_EQ(trunk.z, (s->size.z - 1) / 2);
        EXPECT_EQ(s->size.x, s->size.z);
        // Horizontally the shape covers the protection box; upwards it stays inside it.
        EXPECT_EQ(c.corner.x, c.minp.x);
        // This also rules out an even width, which the centre check lets through: (6 - 1) / 2 is 2
        // just as (5 - 1) / 2 is, but a width of 6 would end at 3 instead of 2.
        EXPECT_EQ(c.corner.x + s->size.x - 1, c.maxp.x);
        EXPECT_LE(c.corner.y + s->size.y - 1, c.maxp.y);
        int forced = 0, placed_low = 0;
        for (int z = 0; z < s->size.z; ++z)
            for (int y = 0; y < s->size.y; ++y)
                for (int x = 0; x < s->size.x; ++x) {
                    const engine::SchematicCell& cell = s->at(x, y, z);
                    forced += cell.force;
                    // A cell with probability 0 is not placed, so layer 0 may name nodes as long
                    // as none can appear.
                    if (y == 0 && cell.prob > 0) ++placed_low;
                }
        EXPECT_EQ(forced, 1) << "only the trunk replaces what is there";
        // Together with the count this pins the one forced cell to the sapling's own. It has to be
        // forced, as the sapling still stands there when the shape is placed.
        EXPECT_TRUE(s->at(trunk.x, trunk.y, trunk.z).force);
        // The bushes have a stem where the trees have a trunk, hence the two words.
        const std::string& trunk_name = s->name_at(trunk.x, trunk.y, trunk.z);
        EXPECT_TRUE(trunk_name.find("tree") != std::string::npos || trunk_name.find("stem") != std::string::npos)
            << trunk_name;
        EXPECT_EQ(placed_low, 0) << "the soil layer is left alone";
    }
}

// ---- growth -----------------------------------------------------------------------------------

class TreesTest : public DefaultTest {
protected:
    // The column of `name` nodes from pos upwards.
    int column(Vec3 pos, const std::string& name) {
        // Stops at the first other node, so a gap ends the column, and the result is 0 when pos
        // itself is something else.
        int n = 0;
        while (at(pos + Vec3(0, n, 0)) == name) ++n;
        return n;
    }
    // Positions of a node name in a box.
    std::vector<Vec3> find(Vec3 minp, Vec3 maxp, const std::string& name) {
        return game.map().find_nodes_in_area(minp, maxp, {name}).positions;
    }
    // Fires the node timer at pos in the next step.
    void fire_timer(Vec3 pos) {
        // Timeout and elapsed time are both 1, so the timer is already due and a step of 0.01 is
        // enough to fire it.
        game.map().get_timer(pos).set(1, 1);
        game.step(0.01);
    }
    // Carves an air box (for growth below ground).
    void carve(Vec3 minp, Vec3 maxp) {
        // Both corners are included. They should hold whole numbers, because the loops step by 1
        // from the lower corner and use each value as a node position.
        for (double z = minp.z; z <= maxp.z; ++z)
            for (double y = minp.y; y <= maxp.y; ++y)
                for (double x = minp.x; x <= maxp.x; ++x) game.map().set_node({x, y, z}, engine::Node{"air"});
    }
};

TEST_F(TreesTest, SaplingGrowsOnlyOnLoadedSoilInLight) {
    // At midnight only a lamp lights the sapling: 13 beside it, 12 two away.
    struct Case {
        const char* name;
        const char* soil;
        double time;
        int lamp_dx;  // 0: no lamp
        bool grows;
    };
    // The rows on grass differ in light alone and place the limit between 12 and 13. The last two
    // have daylight, so it is the ground that stops them.
    const Case cases[] = {
        {"noon on grass", "default:dirt_with_grass", 0.5, 0, true},
        {"light 13", "default:dirt_with_grass", 0.0, 1, true},
        {"light 12", "default:dirt_with_grass", 0.0, 2, false},
        {"night, no lamp", "default:dirt_with_grass", 0.0, 0, false},
        {"not soil", "default:stone", 0.5, 0, false},
        {"sand is no soil", "default:sand", 0.5, 0, false},
    };
    // The first case stands at -16 and the others follow every 8 nodes. Lamps stay in the world,
    // but the one at x = 2 is six nodes from the unlit case at x = 8; losing one level per node,
    // its light is 8 there, well short of 13.
    int x = -24;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x += 8;
        const Vec3 pos(x, kGround + 1, 8);
        set(pos - Vec3(0, 1, 0), c.soil);
        if (c.lamp_dx) set(pos + Vec3(c.lamp_dx, 0, 0), "default:meselamp");
        game.set_time_of_day(c.time);
        set(pos, "default:bush_sapling");
        EXPECT_EQ(can_grow(game, pos), c.grows);
        // Called even where growth is ruled out, since grow_sapling makes the check itself and has
        // to handle a refusal.
        grow_sapling(game, pos);
        if (c.grows) {
            EXPECT_EQ(at(pos), "default:bush_stem");
            EXPECT_FALSE(game.map().get_timer(pos).is_started()) << "a grown bush waits for nothing";
            EXPECT_TRUE(game.log().contains("A bush sapling grows into a bush at " + engine::to_string(pos)));
        } else {
            EXPECT_EQ(at(pos), "default:bush_sapling");
            // A refused sapling is not given up: its timer is set again for another try after 240
            // to 600 seconds, much sooner than the first wait of the placed acacia sapling below.
            const double timeout = game.map().get_timer(pos).get_timeout();
            EXPECT_GE(timeout, 240);
            EXPECT_LE(timeout, 600);
        }
    }
}

TEST_F(TreesTest, SaplingBelowUnloadedLandCannotGrow) {
    // The node below the lowest loaded layer is not loaded.
    const Vec3 pos(0, kMin, 0);
    set(pos, "default:sapling");
    EXPECT_FALSE(can_grow(game, pos));
}

TEST_F(TreesTest, PlacedSaplingStartsItsTimerAndGrowsWhenItFires) {
    engine::Player& p = player();
    wield(p, engine::ItemStack("default:acacia_sapling 3"));
    const Vec3 pos(5, kGround + 1, 5);
    // The click is on the soil node, and the sapling goes into the cell above it.
    place_on(p, pos - Vec3(0, 1, 0));
    ASSERT_EQ(at(pos), "default:acacia_sapling");
    EXPECT_EQ(p.get_wielded_item().count, 2);
    // Read straight after placing, before any step, so this is the wait that placing itself has
    // started.
    const double timeout = game.map().get_timer(pos).get_timeout();
    EXPECT_GE(timeout, 2400);
    EXPECT_LE(timeout, 4800);
    EXPECT_TRUE(game.log().contains("ann places node default:acacia_sapling at (5,1,5)"));

    fire_timer(pos);
    EXPECT_EQ(at(pos), "default:acacia_tree");
    // The box is the one given for the acacia in the shape table, so the leaves are looked for in
    // the volume that placement checks for protection.
    EXPECT_FALSE(find(pos + Vec3(-4, 1, -4), pos + Vec3(4, 6, 4), "default:acacia_leaves").empty());
}

// With the fixture's own settings saplings grow from the stored shapes. As just the trunk cell is
// forced, nodes already standing in the crown win over leaves.
TEST_F(TreesTest, SchematicTreesReplaceTheSaplingAndSpareWhatStands) {
    struct Case {
        const char* sapling;
        const char* trunk;
        const char* leaves;
    };
    const Case cases[] = {
        {"default:sapling", "default:tree", "default:leaves"},
        {"default:junglesapling", "default:jungletree", "default:jungleleaves"},
        {"default:pine_sapling", "default:pine_tree", "default:pine_needles"},
        {"default:aspen_sapling", "default:aspen_tree", "default:aspen_leaves"},
        {"default:acacia_bush_sapling", "default:acacia_bush_stem", "default:acacia_bush_leaves"},
    };
    // Trees stand 10 apart, from -20 to 20, which keeps these narrow crowns clear of each other.
    int x = -30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sapling);
        x += 10;
        const Vec3 pos(x, kGround + 1, -10);
        // A block in the crown stays.
        set(pos + Vec3(1, 3, 0), "default:cobble");
        set(pos, c.sapling);
        grow_sapling(game, pos);
        EXPECT_EQ(at(pos), c.trunk);
        EXPECT_EQ(at(pos + Vec3(1, 3, 0)), "default:cobble");
        EXPECT_EQ(at(pos - Vec3(0, 1, 0)), "default:dirt_with_grass") << "the soil stays";
        // Reaches 16 above the sapling, enough for the jungle tree, whose shape may rise to 15.
        EXPECT_FALSE(find(pos + Vec3(-2, 0, -2), pos + Vec3(2, 16, 2), c.leaves).empty());
    }
}

TEST_F(TreesTest, PineNearSnowGrowsTheSnowyTree) {
    for (bool snowy : {false, true}) {
        SCOPED_TRACE(snowy);
        // The two pines stand 20 nodes apart, and the plain one is grown first, so the snow laid
        // for the second cannot reach it.
        const Vec3 pos(snowy ? 10 : -10, kGround + 1, 10);
        // The snow lies in the ground beside the sapling, one down and one across, which
        // is_snow_nearby must still notice.
        if (snowy) set(pos + Vec3(1, -1, 0), "default:dirt_with_snow");
        set(pos, "default:pine_sapling");
        EXPECT_EQ(is_snow_nearby(game, pos), snowy);
        grow_sapling(game, pos);
        EXPECT_EQ(at(pos), "default:pine_tree");
        // Tests both directions: the snowy pine must carry snow and the plain one none. The box
        // starts two nodes above the sapling, clear of the ground.
        EXPECT_EQ(find(pos + Vec3(-2, 2, -2), pos + Vec3(2, 13, 2), "default:snow").empty(), !snowy);
    }
}

// With mg_name set to v6 the same grow_sapling call builds trunks of varying height, where
// TreesTest gets the stored shapes. The setting has to be in place before a test grows anything,
// and SetUp takes care of that for each test based on this class.
class ProceduralTreesTest : public TreesTest {
protected:
    void SetUp() override {
        TreesTest::SetUp();
        game.settings().set("mg_name", "v6");
    }
};

TEST_F(ProceduralTreesTest, AppleTreeTrunkIsFourOrFiveAndApplesComeWithSomeTrees) {
    std::set<int> heights;
    int with_apples = 0;
    for (int i = 0; i < 16; ++i) {
        // A grid of four by four with 8 nodes between trunks: tree 5 stands at x = -20, z = -20.
        // The search boxes reach 2 to each side, so no tree's leaves or apples are counted for
        // another.
        const Vec3 pos(-28 + (i % 4) * 8, kGround + 1, -28 + (i / 4) * 8);
        set(pos, "default:sapling");
        grow_sapling(game, pos);
        const int h = column(pos, "default:tree");
        EXPECT_TRUE(h == 4 || h == 5) << h;
        heights.insert(h);
        const Vec3 lo = pos + Vec3(-2, 0, -2), hi = pos + Vec3(2, 7, 2);
        EXPECT_GT(find(lo, hi, "default:leaves").size(), 9u);
        if (!find(lo, hi, "default:apple").empty()) ++with_apples;
        for (const Vec3& a : find(lo, hi, "default:apple")) EXPECT_EQ(game.map().get_node(a).param2, 0);
    }
    // Trunk height varies from tree to tree, and both allowed heights have to turn up among the
    // 16.
    EXPECT_EQ(heights.size(), 2u);
    EXPECT_GT(with_apples, 0);
    // With the line above, between 1 and 11 of the 16 trees must bear apples, so neither none nor
    // nearly all will pass.
    EXPECT_LT(with_apples, 12);
}

TEST_F(ProceduralTreesTest, JungleTreeRootsOnlyBesideTheTrunkInFreeCells) {
    // The ground is prepared before growing: a pit on one side where a root may go down, and a
    // cobble in one of the cells around the trunk, which no root may replace.
    const Vec3 pos(0, kGround + 1, 0);
    // A pit on one side lets a root reach the sapling's level minus one.
    set(pos + Vec3(1, -1, 0), "air");
    set(pos + Vec3(-1, 0, 1), "default:cobble");
    set(pos, "default:junglesapling");
    grow_sapling(game, pos);
    const int h = column(pos, "default:jungletree");
    EXPECT_GE(h, 8);
    EXPECT_LE(h, 12);
    EXPECT_EQ(at(pos + Vec3(-1, 0, 1)), "default:cobble");
    // The search starts one level below the sapling, as that is where a root in the pit would be.
    // Roots are made of the same node as the trunk, so the trunk's own column is skipped.
    for (const Vec3& p : find(pos + Vec3(-3, -1, -3), pos + Vec3(3, 14, 3), "default:jungletree")) {
        if (p.x == pos.x && p.z == pos.z) continue;
        // Distance is counted along the axes, so a diagonal neighbour such as (1, 1) gives 2, the
        // most allowed.
        EXPECT_LE(std::abs(p.x - pos.x) + std::abs(p.z - pos.z), 2) << engine::to_string(p);
        EXPECT_TRUE(p.y == pos.y || p.y == pos.y - 1) << engine::to_string(p);
        // Below the sapling's level only where the ground was open.
        if (p.y == pos.y - 1) {
            // Everywhere else the soil was solid, so the pit is the one place where a root may lie
            // this low.
            EXPECT_EQ(p, pos + Vec3(1, -1, 0));
        }
    }
}

TEST_F(ProceduralTreesTest, PineTopAndSecondCrownWhereverItStands) {
    struct Case {
        const char* name;
        double y;
        bool snow;
    };
    // The deep case makes sure the tree's form hangs on its trunk and not on the height at which
    // it stands.
    const Case cases[] = {{"above ground", kGround + 1, false}, {"above ground, snowy", kGround + 1, true},
                          {"deep underground", -26, false}};
    int x = -20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x += 12;
        const Vec3 pos(x, c.y, -20);
        // Clears 17 levels, just enough: the tallest trunk of 14 ends 13 above pos, and the
        // highest level looked at below is 3 more, at pos.y + 16.
        if (c.y < kGround) carve(pos + Vec3(-3, 0, -3), pos + Vec3(3, 16, 3));
        // Called directly and not through grow_sapling, so no sapling, soil or light is needed,
        // and the underground case can grow in the dark.
        grow_pine_tree(game, pos, c.snow);
        const int h = column(pos, "default:pine_tree");
        ASSERT_GE(h, 10);
        ASSERT_LE(h, 14);
        // The column is counted from pos itself, hence the less one: a trunk of 10 from y = 1 ends
        // at y = 10.
        const double t = pos.y + h - 1;  // trunk top
        const Vec3 top(pos.x, t, pos.z);
        EXPECT_EQ(at(top + Vec3(0, 2, 0)), "default:pine_needles");
        // Needles end two above the trunk, so the third level must have none at all; on the snowy
        // tree a snow node caps the tip there.
        EXPECT_TRUE(find(top + Vec3(-3, 3, -3), top + Vec3(3, 3, 3), "default:pine_needles").empty());
        EXPECT_EQ(at(top + Vec3(0, 3, 0)), c.snow ? "default:snow" : "air");
        // Only the second crown reaches the levels between the lower and the upper branches.
        EXPECT_FALSE(find(top + Vec3(-2, -4, -2), top + Vec3(2, -3, 2), "default:pine_needles").empty());
    }
}

// ---- placement --------------------------------------------------------------------------------

TEST_F(TreesTest, SaplingPlacementChecksTheWholeTreeVolumeForProtection) {
    // Protected: everything from x = 3 on, or everything from two nodes above the ground up.
    struct Case {
        const char* sapling;
        std::function<bool(Vec3)> guarded;
        bool placed;
    };
    const std::function<bool(Vec3)> east = [](Vec3 p) { return p.x >= 3; };
    const std::function<bool(Vec3)> high = [](Vec3 p) { return p.y >= kGround + 3; };
    // The outcome follows from each protection box. With the sapling at x = 0 the apple tree
    // reaches x = 2 and misses the eastern area, while the acacia reaches 4 and runs into it.
    // Upwards the bush ends at kGround + 2, one below the high area, and the apple tree goes far
    // into it.
    const Case cases[] = {
        {"default:bush_sapling", east, true},   {"default:sapling", east, true},
        {"default:acacia_sapling", east, false}, {"default:bush_sapling", high, true},
        {"default:sapling", high, false},
    };
    std::function<bool(Vec3)> guarded;
    // Registered once, as the check reads guarded by reference and each case just swaps the rule.
    // Before the first case guarded is empty and protects nothing. The empty optional leaves the
    // decision to others.
    game.protection().register_protection([&guarded](Vec3 p, const std::string&) -> std::optional<bool> {
        if (guarded && guarded(p)) return true;
        return std::nullopt;
    });
    engine::Player& p = player();
    const Vec3 pos(0, kGround + 1, 0);
    for (const Case& c : cases) {
        // The probe point tells the two rules apart: x = 3 is in the eastern area, and y = 0 is
        // below the high one.
        SCOPED_TRACE(std::string(c.sapling) + (c.guarded(Vec3(3, 0, 0)) ? " east" : " high"));
        guarded = c.guarded;
        // Messages and the node at pos carry over from the case before; both are cleared, so that
        // the last message and the placed node belong to this one.
        game.chat().clear_journal();
        set(pos, "air");
        wield(p, engine::ItemStack(std::string(c.sapling) + " 5"));
        // The count runs on through all cases, so each compares against its own start. A refusal
        // must add exactly one.
        const uint64_t violations = game.protection().violation_count();
        place_on(p, pos - Vec3(0, 1, 0));
        EXPECT_EQ(at(pos), c.placed ? c.sapling : "air");
        EXPECT_EQ(p.get_wielded_item().count, c.placed ? 4 : 5);
        EXPECT_EQ(game.protection().violation_count(), violations + (c.placed ? 0 : 1));
        const std::vector<std::string> told = game.chat().recent("ann");
        // Works both ways: a refusal must end with this message, and a successful placement must
        // not.
        EXPECT_EQ(!told.empty() && told.back() == "Tree will intersect protection", !c.placed);
    }
}

TEST_F(TreesTest, SaplingOnNodeWithRightClickClicksUnlessSneaking) {
    int clicks = 0;
    engine::NodeDef clicky;
    clicky.name = "test:clicky";
    // Hands the stack back unchanged, so any loss of saplings would come from the placing code.
    // The counter shows whether the click arrived.
    clicky.on_rightclick = [&clicks](Vec3, const engine::Node&, engine::Actor*, engine::ItemStack stack,
                                     const engine::PointedThing*) {
        ++clicks;
        return std::optional<engine::ItemStack>(stack);
    };
    game.registry().register_node(clicky);
    const Vec3 under(2, kGround, 2);
    set(under, "test:clicky");
    engine::Player& p = player();
    wield(p, engine::ItemStack("default:sapling 2"));

    // Without sneaking the click belongs to the node, so nothing is placed and no sapling is used
    // up.
    place_on(p, under);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(at(under + Vec3(0, 1, 0)), "air");
    EXPECT_EQ(p.get_wielded_item().count, 2);

    engine::PlayerControls sneak;
    sneak.sneak = true;
    // The controls stay set on the player, so the second click on the same node is a sneaking one.
    // It must skip the node's handler and place the sapling.
    p.set_controls(sneak);
    place_on(p, under);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(at(under + Vec3(0, 1, 0)), "default:sapling");
    EXPECT_EQ(p.get_wielded_item().count, 1);
}

TEST_F(TreesTest, SaplingIsNotPlacedIntoSolidNodes) {
    engine::Player& p = player();
    // The node clicked is covered by stone, so the cell the sapling would go into is taken. A
    // refusal must leave both the stone and the stack as they were.
    const Vec3 under(3, kGround, 3);
    set(under + Vec3(0, 1, 0), "default:stone");
    wield(p, engine::ItemStack("default:sapling 2"));
    place_on(p, under);
    EXPECT_EQ(at(under + Vec3(0, 1, 0)), "default:stone");
    EXPECT_EQ(p.get_wielded_item().count, 2);
}

class CreativeTreesTest : public TreesTest {
protected:
    // The fixture's package list is replaced, not extended, so default has to be named again.
    std::vector<std::string> packages() const override { return {"default", "creative"}; }
};

TEST_F(CreativeTreesTest, CreativePlayerKeepsTheSapling) {
    // The setting is switched on before the player is fetched and places anything.
    game.settings().set_bool("creative_mode", true);
    engine::Player& p = player();
    wield(p, engine::ItemStack("default:pine_sapling 2"));
    place_on(p, Vec3(-3, kGround, -3));
    EXPECT_EQ(at(Vec3(-3, kGround + 1, -3)), "default:pine_sapling");
    EXPECT_EQ(p.get_wielded_item().count, 2);
}

TEST_F(TreesTest, SaplingsStoredWithoutTimersGetOneWhenLoaded) {
    const Vec3 tree(1, kGround + 1, 1), bush(3, kGround + 1, 1);
    // Swapped in: no construct action, so no timer, as in a world from before the timers.
    ASSERT_TRUE(game.map().swap_node(tree, engine::Node{"default:sapling"}));
    ASSERT_TRUE(game.map().swap_node(bush, engine::Node{"default:bush_sapling"}));
    // Just the tree's block is reloaded, so the bush has to stand in the same one for its check to
    // mean something.
    const engine::IVec3 block = engine::Map::block_of(engine::to_node(tree));
    // Clears the record of load actions already applied, so the block counts as one they have not
    // yet reached. This comes before unloading, and the load that follows then runs them.
    game.map().set_applied_lbms(block, {});
    game.map().unload_block(block);
    ASSERT_TRUE(game.map().load_block(block));
    const double timeout = game.map().get_timer(tree).get_timeout();
    EXPECT_GE(timeout, 1200);
    EXPECT_LE(timeout, 2400);
    EXPECT_FALSE(game.map().get_timer(bush).is_started()) << "bush saplings are not converted";
}

// ---- grass, cactus, papyrus -------------------------------------------------------------------

TEST_F(TreesTest, DirtTakesTheCoveringOfItsNeighbourInLight) {
    struct Case {
        const char* name;
        const char* neighbour;
        const char* above;
        double time;
        const char* result;
    };
    // What lies above decides first: snow on the dirt gives the snowy covering whatever the
    // neighbour is, and stone or water stops it. With open air and light the neighbour's covering
    // is taken, except that a snowy neighbour gives plain grass.
    const Case cases[] = {
        {"grass", "default:dirt_with_grass", "air", 0.5, "default:dirt_with_grass"},
        {"dry grass", "default:dirt_with_dry_grass", "air", 0.5, "default:dirt_with_dry_grass"},
        {"snowy neighbour gives grass", "default:dirt_with_snow", "air", 0.5, "default:dirt_with_grass"},
        {"snow on it", "default:dirt_with_grass", "default:snow", 0.5, "default:dirt_with_snow"},
        {"covered", "default:dirt_with_grass", "default:stone", 0.5, "default:dirt"},
        {"dark", "default:dirt_with_grass", "air", 0.0, "default:dirt"},
        {"under water", "default:dirt_with_grass", "default:water_source", 0.5, "default:dirt"},
    };
    int x = -28;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Patches are 3 wide and 6 apart, so a patch's bare dirt and its one covered neighbour
        // stay out of the next patch.
        x += 6;
        const Vec3 pos(x, kGround, 20);
        // Bare dirt around, one covered neighbour.
        for (int dz = -1; dz <= 1; ++dz)
            for (int dx = -1; dx <= 1; ++dx) set(pos + Vec3(dx, 0, dz), "default:dirt");
        set(pos + Vec3(1, 0, 0), c.neighbour);
        set(pos + Vec3(0, 1, 0), c.above);
        game.set_time_of_day(c.time);
        grass_spread(game, pos);
        EXPECT_EQ(at(pos), c.result);
    }
}

TEST_F(TreesTest, CoveredGrassDiesAndOpenGrassLives) {
    struct Case {
        const char* above;
        const char* result;
    };
    const Case cases[] = {
        {"air", "default:dirt_with_grass"},          {"default:glass", "default:dirt_with_grass"},
        {"default:grass_3", "default:dirt_with_grass"}, {"default:stone", "default:dirt"},
        {"default:water_source", "default:dirt"},     {"default:wood", "default:dirt"},
    };
    // The node tested is the fixture's own ground, which is already dirt_with_grass; the cases
    // change just what lies on it. Glass and a grass plant let it live.
    int x = -28;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.above);
        x += 4;
        const Vec3 pos(x, kGround, 24);
        set(pos + Vec3(0, 1, 0), c.above);
        grass_die(game, pos);
        EXPECT_EQ(at(pos), c.result);
    }
}

TEST_F(TreesTest, CactusAndPapyrusGrowUpToFourOnTheirGround) {
    struct Case {
        const char* name;
        const char* plant;
        const char* ground;
        int height;  // of the column before
        bool water;
        double time;
        bool grows;
    };
    // The limit shows in the pairs: a column of three grows to four, and one of four stays. Each
    // remaining refusal changes one condition, such as ground, light or water.
    const Case cases[] = {
        {"cactus on sand", "default:cactus", "default:desert_sand", 1, false, 0.5, true},
        {"cactus of three", "default:cactus", "default:sand", 3, false, 0.5, true},
        {"cactus of four", "default:cactus", "default:sand", 4, false, 0.5, false},
        {"cactus on dirt", "default:cactus", "default:dirt", 1, false, 0.5, false},
        {"cactus at night", "default:cactus", "default:sand", 1, false, 0.0, false},
        {"papyrus by water", "default:papyrus", "default:dirt", 1, true, 0.5, true},
        {"papyrus of four", "default:papyrus", "default:dirt", 4, true, 0.5, false},
        {"papyrus away from water", "default:papyrus", "default:dirt", 1, false, 0.5, false},
        {"papyrus on stone", "default:papyrus", "default:stone", 1, true, 0.5, false},
    };
    int x = -30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x += 6;
        const Vec3 ground(x, kGround, -24);
        set(ground, c.ground);
        // Water two nodes away is near enough. The case without water stands at x = 18, four nodes
        // from the water at 14 left by the case before, and that must already be too far.
        if (c.water) set(ground + Vec3(2, 0, 0), "default:water_source");
        for (int i = 1; i <= c.height; ++i) set(ground + Vec3(0, i, 0), c.plant);
        game.set_time_of_day(c.time);
        // With a height of 1 this is the first plant node, directly on the ground.
        const Vec3 top = ground + Vec3(0, c.height, 0);
        const bool cactus = std::string(c.plant) == "default:cactus";
        EXPECT_EQ(cactus ? grow_cactus(game, top) : grow_papyrus(game, top), c.grows);
        // Counts the nodes as well as trusting the returned flag, so a function that reports
        // growth without adding a node fails, and so does the reverse.
        EXPECT_EQ(column(ground + Vec3(0, 1, 0), c.plant), c.height + (c.grows ? 1 : 0));
        // Only the top of a column grows.
        if (c.height > 1) {
            EXPECT_FALSE(cactus ? grow_cactus(game, top - Vec3(0, 1, 0)) : grow_papyrus(game, top - Vec3(0, 1, 0)));
        }
    }
}

}  // namespace
}  // namespace default_::test
