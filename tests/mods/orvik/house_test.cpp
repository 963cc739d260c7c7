/*
 * Checks house generation in three stages: the random shape and materials, the layout computed
 * from them, and the result, which is either a plan text with supplies for a bot or nodes set
 * straight into the map. The layout tests look up single cells by their height in the whole house,
 * while the plan tests parse the text back into runs and compare the totals with the needs and the
 * bot's inventory. The direct tests fill the site with dirt first, so an untouched cell can be
 * told from one that was set to air.
 */
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/log.hpp"
#include "engine/protection.hpp"
#include "engine/random.hpp"
#include "tests/mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

using Shape = Orvik::HouseShape;
using Storeys = std::vector<std::vector<std::string>>;

// One-letter names keep the tables of expected cells short; "T" is added below for furnishings.
const Orvik::HouseMaterials kMat{.wall = "W", .floor = "F", .window = "G", .door = "D"};

// The cell at (x, Y, z) of a layout, Y counted over the whole house (a storey's ceiling is the
// layer 0 of the storey above).
const std::string& cell(const Storeys& s, const Shape& sh, int x, int Y, int z) {
    // The lowest storey holds ry + 1 layers, floor and ceiling included, and the ones above hold
    // ry each. With ry 4, Y 4 is layer 4 of storey 0, Y 5 is layer 0 of storey 1 and Y 8 is its
    // layer 3.
    const int f = Y == 0 ? 0 : (Y - 1) / sh.ry;
    const int y = Y - f * sh.ry - (f == 0 ? 0 : 1);
    // Within a storey z runs fastest, then x, then y. at() throws if a test asks for a cell
    // outside the house.
    return s.at(size_t(f)).at((size_t(y) * size_t(sh.rx + 1) + size_t(x)) * size_t(sh.rz + 1) + size_t(z));
}

struct Entry {
    std::string name;
    int n = 0;
};
std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(sep, start);
        if (end == std::string::npos) end = text.size();
        // Empty pieces are dropped, so a separator at the end adds nothing: "a 1!b 2!" gives two
        // pieces. An empty text gives none.
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}
std::vector<Entry> entries(const std::string& text) {
    std::vector<Entry> out;
    for (const std::string& e : split(text, '!')) {
        const size_t blank = e.find(' ');
        // Expects "name count". Without a blank the whole text would go to stoi, which throws and
        // fails the test.
        out.push_back({e.substr(0, blank), std::stoi(e.substr(blank + 1))});
    }
    return out;
}

class HouseTest : public OrvikTest {
protected:
    Bot& fresh() {
        Bot& b = bot(add());
        // Emptied so that the inventory can be compared exactly with what a plan asks for.
        b.inv.clear();
        b.crafting = 0;  // supplied planks would otherwise turn into tools
        b.house.clear();
        return b;
    }
};

TEST_F(HouseTest, DrawnShapesStayInRange) {
    std::set<int> widths;
    for (int i = 0; i < 300; ++i) {
        const Shape s = o->house_shape();
        for (int side : {s.rx, s.rz}) {
            EXPECT_EQ(side % 2, 1);
            EXPECT_GE(side, 11);
            EXPECT_LE(side, 25);
        }
        widths.insert(s.rx);
        EXPECT_TRUE(s.ry == 4 || s.ry == 5);
        EXPECT_GE(s.extra, 0);
        EXPECT_LE(s.extra, 4);
        EXPECT_TRUE(s.side == 1 || s.side == -1);
    }
    // (25 - 11) / 2 + 1 = 8 widths. With 300 draws, one that is missing points to the range and
    // not to bad luck.
    EXPECT_EQ(widths.size(), 8u);  // every odd width from 11 to 25
}

// Samples single cells of a layout instead of the whole, because the furnishings are random. Y
// counts through all storeys, as in cell().
struct LayoutCase {
    const char* what;
    Shape shape;
    std::vector<std::tuple<int, int, int, std::string>> cells;  // x, Y, z, node
};

TEST_F(HouseTest, LayoutRules) {
    // A single furnishing makes furnished cells easy to recognise and count.
    o->furnishings = {"T"};
    // A shape reads rx, ry, rz, extra, side. The stair stands side cells off the middle line: for
    // {15, 5, 15, 1, 1} that is x = (15 + 1) / 2 + 1 = 9, and for {11, 4, 15, 1, -1} it is z = 8 -
    // 1 = 7. The sides are last indices, so a side of 15 has 16 cells.
    const std::vector<LayoutCase> cases = {
        {"small, across z: windows only at 2, doors at the corridor ends, no inner walls, no stair",
         {11, 4, 11, 0, 1},
         {{0, 0, 0, "W"},
          {0, 2, 2, "G"},
          {0, 3, 2, "G"},
          {0, 2, 9, "W"},
          {0, 4, 2, "W"},
          {2, 2, 0, "G"},
          {9, 2, 0, "W"},
          {11, 3, 2, "G"},
          {6, 1, 0, "D"},
          {6, 2, 0, "air"},
          {6, 3, 0, "W"},
          {6, 1, 11, "D"},
          {1, 0, 1, "F"},
          {5, 4, 5, "F"},
          {4, 1, 3, "air"},
          {4, 2, 3, "air"},
          {6, 2, 6, "air"},
          {7, 4, 6, "F"}}},
        {"large, two storeys: inner walls, room doors on both, a stair and its ceiling hole",
         {15, 5, 15, 1, 1},
         {{6, 3, 3, "W"},
          {10, 3, 3, "W"},
          {3, 3, 8, "W"},
          {12, 3, 8, "W"},
          {7, 3, 8, "air"},
          {6, 1, 4, "D"},
          {6, 2, 4, "air"},
          {10, 1, 12, "D"},
          {6, 1, 12, "D"},
          {10, 1, 4, "D"},
          {6, 6, 4, "D"},
          {6, 7, 4, "air"},
          {8, 1, 0, "D"},
          {8, 6, 0, "G"},
          {8, 7, 0, "G"},
          {8, 6, 15, "G"},
          // the flight: ry - 1 steps rising one layer per cell, nothing above each step
          {9, 1, 8, "W"},
          {9, 2, 9, "W"},
          {9, 3, 10, "W"},
          {9, 4, 11, "W"},
          {9, 2, 8, "air"},
          {9, 4, 10, "air"},
          {9, 1, 12, "air"},
          // the ceiling above it: ry - 1 holes, then one cell of wall material
          {9, 5, 8, "air"},
          {9, 5, 11, "air"},
          {9, 5, 12, "W"},
          {9, 5, 13, "F"},
          {9, 5, 7, "F"},
          {7, 5, 8, "F"},
          // the top storey has neither
          {9, 6, 8, "air"},
          {9, 7, 9, "air"},
          {9, 10, 8, "F"},
          {9, 10, 12, "F"}}},
        {"across x: doors in the x walls, the stair runs along x on the -1 side",
         {11, 4, 15, 1, -1},
         {{0, 1, 8, "D"},
          {11, 1, 8, "D"},
          {6, 1, 0, "W"},
          {0, 2, 2, "G"},
          {0, 2, 12, "G"},
          {0, 2, 4, "G"},
          {0, 2, 5, "W"},
          {6, 1, 7, "W"},
          {7, 2, 7, "W"},
          {8, 3, 7, "W"},
          {6, 4, 7, "air"},
          {8, 4, 7, "air"},
          {9, 4, 7, "W"},
          {10, 4, 7, "F"},
          {0, 5, 8, "G"},
          {0, 6, 8, "G"}}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Shape& s = c.shape;
        const Storeys storeys = o->house_layout(s, kMat);
        ASSERT_EQ(storeys.size(), size_t(s.extra + 1));
        size_t total = 0;
        for (const auto& st : storeys) total += st.size();
        // Storeys share the ceiling between them, so there is one layer more than ry times the
        // storeys: {15, 5, 15, 1, 1} has 16 * 16 * 11 = 2816 cells.
        EXPECT_EQ(total, size_t(s.rx + 1) * size_t(s.rz + 1) * size_t(s.ry * (s.extra + 1) + 1));
        for (const auto& [x, y, z, node] : c.cells)
            EXPECT_EQ(cell(storeys, s, x, y, z), node) << x << "," << y << "," << z;
        // Furnishings stand on the floor only.
        for (int Y = 0; Y <= s.ry * (s.extra + 1); ++Y)
            for (int x = 0; x <= s.rx; ++x)
                for (int z = 0; z <= s.rz; ++z)
                    if (cell(storeys, s, x, Y, z) == "T") {
                        // With ry 5 this allows Y 1 and Y 6, the layers right above a floor. Y 0
                        // gives -1 and fails as well, so nothing may replace the floor itself.
                        EXPECT_EQ((Y - 1) % s.ry, 0) << x << "," << Y << "," << z;
                    }
    }
    // Without inner walls the cells along the middle lines are furnished as well, about one in four.
    const Shape s{13, 4, 13, 4, 1};
    // The middle line is at 7, so z 6 and 8 lie on either side of it. Over 5 storeys, 7 values of
    // x and 2 of z that makes 70 cells, of which more than 8 and fewer than 35 must be furnished.
    const Storeys storeys = o->house_layout(s, kMat);
    int middle = 0, furnished = 0;
    for (int f = 0; f <= s.extra; ++f)
        for (int x : {1, 2, 3, 4, 10, 11, 12})
            for (int z : {6, 8}) {
                ++middle;
                furnished += cell(storeys, s, x, f * s.ry + 1, z) == "T";
            }
    EXPECT_GT(furnished, middle / 8);
    EXPECT_LT(furnished, middle / 2);
}

TEST_F(HouseTest, MaterialsAndDoor) {
    struct DoorCase {
        const char *floor, *wall;
        std::set<std::string> doors;
    };
    // Used when neither material has a door of its own: the draw must then reach the whole list.
    std::set<std::string> any(o->doors.begin(), o->doors.end());
    const std::vector<DoorCase> cases = {
        {"default:stone", "default:ice", {"orvik:door_ice"}},
        {"default:ice", "default:stone", {"orvik:door_ice"}},
        {"default:pine_wood", "default:ice", {"orvik:door_pine", "orvik:door_ice"}},
        {"default:stone", "default:dirt", any},
    };
    for (const DoorCase& c : cases) {
        std::set<std::string> seen;
        for (int i = 0; i < 200; ++i) seen.insert(o->house_door(c.floor, c.wall));
        // Compares whole sets, so a door that should not be drawn fails the test, and so does a
        // possible one that 200 draws never gave.
        EXPECT_EQ(seen, c.doors) << c.floor << " / " << c.wall;
    }

    // The nearest basic material wins; a trunk gives its planks and their door.
    game.map().set_node({2, 1, 0}, {"default:pine_tree"});
    auto m = o->house_materials(Vec3(0, 1, 0), 15);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->wall, "default:pine_wood");
    EXPECT_EQ(m->floor, "default:pine_wood");
    EXPECT_EQ(m->door, "orvik:door_pine");
    EXPECT_EQ(m->window, "default:glass");

    // Nothing in reach: wall and floor drawn from the basics, trunks still made planks.
    std::set<std::string> allowed;
    // Trunks are listed by their planks, because a house is not built from the trunks themselves.
    for (const std::string& b : o->basics) allowed.insert(o->wood.count(b) ? o->wood.at(b) : b);
    for (int i = 0; i < 10; ++i) {
        // A reach of 3 around y 20 stays far above the tree at y 1, so the search finds nothing
        // and the materials have to be drawn.
        m = o->house_materials(Vec3(0, 20, 0), 3);
        ASSERT_TRUE(m);
        EXPECT_TRUE(allowed.count(m->wall)) << m->wall;
        EXPECT_TRUE(allowed.count(m->floor)) << m->floor;
    }

    // These lists are emptied last, since the checks above depend on them. With no door materials
    // the doorway is left as air, and with no basics there is no house at all.
    o->doors_material.clear();
    EXPECT_EQ(o->house_door("default:stone", "default:ice"), "air");
    o->basics.clear();
    EXPECT_FALSE(o->house_materials(Vec3(0, 1, 0), 15));
}

TEST_F(HouseTest, PlanModeWritesACompletePlan) {
    o->get_everything_to_build_chance = 1;  // every bot gets the materials
    game.map().set_node({1, 1, 0}, {"default:pine_tree"});
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        // Fixed seeds give six houses of possibly different shapes that are the same in each run.
        game.random().seed(seed);
        Bot& b = fresh();
        ASSERT_TRUE(o->generate_house(b));
        ASSERT_TRUE(b.build_x && b.build_y && b.build_z);
        // These are last indices, so the box has bx + 1 by by + 1 by bz + 1 cells.
        const int bx = int(*b.build_x), by = int(*b.build_y), bz = int(*b.build_z);
        EXPECT_EQ(bx % 2, 1);
        EXPECT_EQ(bz % 2, 1);
        // The plan is the list of needs, a plus sign, then the runs of equal cells in building
        // order.
        const std::vector<std::string> pieces = split(b.house, '+');
        ASSERT_EQ(pieces.size(), 2u);
        std::map<std::string, int> needs;
        for (const Entry& r : entries(pieces[0])) needs[r.name] += r.n;
        EXPECT_EQ(needs.count("air"), 0u);
        EXPECT_EQ(needs.count("default:pine_wood"), 1u);
        EXPECT_EQ(needs.count("orvik:door_pine"), 1u);

        // The runs cover the box exactly; a run breaks at the end of every storey.
        const std::vector<Entry> runs = entries(pieces[1]);
        std::map<std::string, int> counted;
        std::vector<int> breaks;
        int cells = 0;
        for (size_t i = 0; i < runs.size(); ++i) {
            // Equal neighbours are merged within a storey, so two runs of the same name in a row
            // mark a storey's end. It shows at each one, because a ceiling ends and the next
            // storey begins at a corner, and both corners are wall.
            if (i > 0 && runs[i].name == runs[i - 1].name) breaks.push_back(cells);
            cells += runs[i].n;
            if (runs[i].name != "air") counted[runs[i].name] += runs[i].n;
        }
        const int layer = (bx + 1) * (bz + 1);
        EXPECT_EQ(cells, layer * (by + 1));
        EXPECT_EQ(counted, needs);
        // The inventory was empty, so the bot must have been given exactly the needs and nothing
        // on top.
        EXPECT_EQ(b.inv, needs);
        if (!breaks.empty()) {
            // The first storey has ry + 1 layers. With a layer of 144 cells and ry 4 the first
            // break is at 720, and 720 / 144 - 1 = 4; the next is at 144 * 9 = 1296.
            const int ry = breaks[0] / layer - 1;
            EXPECT_TRUE(ry == 4 || ry == 5);
            EXPECT_EQ(int(breaks.size()) + 1, by / ry);
            for (size_t i = 0; i < breaks.size(); ++i) EXPECT_EQ(breaks[i], layer * (ry + 1 + int(i) * ry));
        } else {
            EXPECT_TRUE(by == 4 || by == 5);
        }
    }

    // Without the full supply the bot holds nothing; without materials there is no plan.
    o->get_everything_to_build_chance = 1000000;
    Bot& poor = fresh();
    ASSERT_TRUE(o->generate_house(poor));
    EXPECT_TRUE(poor.inv.empty());
    o->basics.clear();
    ObjectRef obj = add();
    Bot& none = bot(obj);
    none.house.clear();
    EXPECT_FALSE(o->generate_house(none));
    EXPECT_TRUE(none.house.empty());
    EXPECT_TRUE(game.log().contains("Failed to generate build instructions (step 1)"));
    game.step(0.1);
    EXPECT_TRUE(obj.valid());  // kept: the plan reader refuses the empty plan itself
}

// Builds straight into the map. A single basic material with a counting on_construct makes walls
// and floors easy to find and shows whether nodes were really constructed.
class DirectHouseTest : public HouseTest {
protected:
    static constexpr int kC = -12;  // the corner on x and z; the box fits the world
    void SetUp() override {
        HouseTest::SetUp();
        engine::NodeDef d;
        d.name = "t:brick";
        d.on_construct = [this](Vec3) { ++constructs; };
        game.registry().register_node(std::move(d));
        o->basics = {"t:brick"};
        game.map().set_node({kC, kGround, kC}, {"t:brick"});
        // Whatever stood in the box must go: fill it with dirt.
        engine::Registry& reg = game.registry();
        engine::VoxelManip vm(game.map());
        // The area read may be larger than the box asked for, so cells are addressed through
        // area.index and not by counting.
        vm.read_from_map(Vec3(kC, 1, kC), Vec3(kMax, kMax, kMax));
        const engine::VoxelArea& area = vm.area();
        for (int z = kC; z <= kMax; ++z)
            for (int y = 1; y <= kMax; ++y)
                for (int x = kC; x <= kMax; ++x) vm.data()[area.index(x, y, z)] = reg.id_of("default:dirt");
        vm.write_to_map();
        // Placing the one brick above through set_node has already counted, so the counter starts
        // over here.
        constructs = 0;
    }
    // Takes coordinates relative to the house's corner; y 0 is the floor layer, at height 1 on the
    // map.
    std::string at(int x, int y, int z) { return game.map().get_node(Vec3(kC + x, 1 + y, kC + z)).name; }
    int constructs = 0;
};

TEST_F(DirectHouseTest, SetsEveryCellOfTheBox) {
    ASSERT_TRUE(o->generate_house(Orvik::HouseSite(Vec3(kC, 1, kC), "ann")));
    // Measure the house by its walls: the corner rows and column are wall material throughout.
    int rx = 0, rz = 0, h = 0;
    while (at(rx + 1, 0, 0) == "t:brick") ++rx;
    while (at(0, 0, rz + 1) == "t:brick") ++rz;
    while (at(0, h + 1, 0) == "t:brick") ++h;
    // The window column at z 2 is glass from layer 2 up to ry - 1, and the ceiling layer ends it:
    // with ry 4, layers 2 and 3 are glass and the loop stops at 4.
    int ry = 2;
    while (at(0, ry, 2) == "default:glass") ++ry;
    EXPECT_EQ(rx % 2, 1);
    EXPECT_EQ(rz % 2, 1);
    ASSERT_TRUE(ry == 4 || ry == 5) << ry;
    // The corner column runs through all storeys, so its height is a multiple of ry.
    ASSERT_EQ(h % ry, 0);
    EXPECT_LE(h / ry, 5);
    // Each storey stands ry above the one below.
    for (int f = 0; f < h / ry; ++f) EXPECT_EQ(at(0, f * ry + 2, 2), "default:glass") << f;
    int bricks = 0;
    for (int y = 0; y <= h; ++y)
        for (int x = 0; x <= rx; ++x)
            for (int z = 0; z <= rz; ++z) {
                const std::string n = at(x, y, z);
                EXPECT_NE(n, "default:dirt") << x << "," << y << "," << z;  // air cells are set too
                bricks += n == "t:brick";
            }
    // One cell beyond the house along each axis is still dirt, so nothing was written outside the
    // measured box.
    EXPECT_EQ(at(rx + 1, 0, 0), "default:dirt");
    EXPECT_EQ(at(0, h + 1, 0), "default:dirt");
    EXPECT_EQ(at(0, 0, rz + 1), "default:dirt");
    EXPECT_EQ(constructs, bricks);  // each node constructed once
}

TEST_F(DirectHouseTest, ProtectedCellStopsTheWholeHouse) {
    game.protection().register_protection([](Vec3 pos, const std::string& name) -> std::optional<bool> {
        // The cell is inside any house that can be drawn, since sides are at least 11 and the
        // height at least 4. It is refused to everyone but "owner", and other cells are left
        // undecided.
        if (engine::round(pos) == Vec3(kC + 5, 3, kC + 5)) return name != "owner";
        return std::nullopt;
    });
    EXPECT_FALSE(o->generate_house(Orvik::HouseSite(Vec3(kC, 1, kC), "ann")));
    EXPECT_TRUE(game.log().contains("protected"));
    // The corner comes before the protected cell in the box, so dirt here shows that the whole box
    // is checked before the first node is set.
    EXPECT_EQ(at(0, 0, 0), "default:dirt");
    EXPECT_EQ(at(5, 2, 5), "default:dirt");
    EXPECT_EQ(constructs, 0);
    // The same site passes under another name, so it was the name and not the place that stopped
    // the first attempt.
    EXPECT_TRUE(o->generate_house(Orvik::HouseSite(Vec3(kC, 1, kC), "owner")));
    EXPECT_EQ(at(0, 0, 0), "t:brick");
}

}  // namespace
}  // namespace orvik::test
