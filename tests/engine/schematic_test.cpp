/*
 * Covers schematics from their text form to the nodes they leave on the map. The first tests need
 * little more than strings and files: writing, parsing, refusing damaged input, and the arithmetic
 * that turns param2 values. The placement tests share a fixture with a small loaded area and a
 * handful of registered nodes; they place a schematic there or in a VoxelManip and read the nodes
 * back. Placement results depend on what stood there before, so tests that place repeatedly wipe
 * or refill the area between rounds. The last fixture adds a package directory on disk that has to
 * exist before its Game does.
 */
#include "engine/schematic.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <tuple>

#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/packages.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "temp_dir.hpp"

namespace engine {
namespace {

// Twelve cells that between them use each optional part of the format: forced cells, chances below
// 255, param2 values and layer chances. A part the writer or parser dropped would break the
// equality in the round trip.
Schematic sample() {
    auto s = Schematic::make({3, 2, 2});
    s->set(0, 0, 0, "default:tree", 255, 0, true);
    s->set(1, 0, 0, "default:leaves", 127, 3);
    s->set(2, 1, 1, "air", 0);
    s->set(1, 1, 0, "default:torch", 255, 4, true);
    s->yslice_prob = {255, 100};
    return *s;
}

TEST(SchematicFormat, RoundTripsThroughTextAndFile) {
    Schematic s = sample();
    std::string text = serialize_schematic(s);
    std::string error;
    auto back = parse_schematic(text, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, s);
    // A cell is a name index, then /chance, :param2 and ! for forced. The leaves are name 2 with
    // chance 127 and param2 3. The torch is name 3 with param2 4 and forced, its chance of 255
    // left unwritten. The leading blank keeps an index such as 12 from matching.
    EXPECT_NE(text.find(" 2/127:3"), std::string::npos) << text;
    EXPECT_NE(text.find("3:4!"), std::string::npos) << text;

    testutil::TempDir dir("schem");
    ASSERT_TRUE(write_schematic(dir / "s.vxs", s));
    auto read = read_schematic(dir / "s.vxs", &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(*read, s);

    // Layer chances that are all 255 are not written and read back as none.
    s.yslice_prob = {255, 255};
    EXPECT_EQ(serialize_schematic(s).find("yslice"), std::string::npos);
}

TEST(SchematicFormat, RefusesDamagedText) {
    // A valid start for a row of two cells with name indexes 0 and 1. Cases that append to it can
    // therefore fail only in what they add, as with index 2, one past the table.
    const std::string head = "VXS 1\nsize 2 1 1\nnames 2\nair\ndefault:stone\n";
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    } cases[] = {
        {"empty", "", "empty"},
        {"other magic", "MTS 1\n", "not a schematic"},
        {"future version", "VXS 2\nsize 1 1 1\n", "version"},
        {"zero side", "VXS 1\nsize 0 1 1\n", "size outside"},
        {"side over 256", "VXS 1\nsize 257 1 1\n", "size outside"},
        {"huge claim", "VXS 1\nsize 256 256 256\nnames 1\nair\ncells\n0 0\nend\n", "too short"},
        {"negative side", "VXS 1\nsize -1 1 1\n", "size outside"},
        {"no names", "VXS 1\nsize 1 1 1\nnames 0\n", "names N"},
        {"too many names", "VXS 1\nsize 1 1 1\nnames 4097\n", "names N"},
        {"names cut short", "VXS 1\nsize 1 1 1\nnames 3\nair\n", "cut short"},
        {"name with a blank", "VXS 1\nsize 1 1 1\nnames 1\na b\ncells\n0\nend\n", "bad node name"},
        {"index outside table", head + "cells\n0 2\nend\n", "bad cell"},
        {"chance over 255", head + "cells\n0 1/256\nend\n", "bad cell"},
        {"param2 over 255", head + "cells\n0 1:300\nend\n", "bad cell"},
        {"not a number", head + "cells\n0 x\nend\n", "bad cell"},
        {"short row", head + "cells\n0\nend\n", "expected 2 cells"},
        {"rows cut short", "VXS 1\nsize 1 2 1\nnames 1\nair\ncells\n0\n# gone\n", "cut short"},
        {"no end", head + "cells\n0 1\n", "end"},
        {"text after end", head + "cells\n0 1\nend\n0\n", "after"},
        {"layer chances", head + "yslice 1 2\ncells\n0 1\nend\n", "layer"},
    };
    // The reason is checked as well as the refusal, so a text turned down by some other rule fails
    // the test. The huge claim promises 256 * 256 * 256 = 16777216 cells in a few bytes. In the
    // case of rows cut short, the comment line must not count as the missing second row.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parse_schematic(c.text, &error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
    // Comments, blank lines and CRLF line ends are read.
    auto ok = parse_schematic("VXS 1\r\n# a bush\r\nsize 2 1 1\r\n\r\nnames 1\r\nair\r\ncells\r\n0 0!\r\nend\r\n");
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->at(1, 0, 0).force);
}

TEST(SchematicFormat, RefusesOversizedAndMissingFiles) {
    testutil::TempDir dir("schem");
    std::filesystem::path big = dir / "big.vxs";
    { std::ofstream(big) << "VXS 1\n"; }
    // One byte over the limit, so a check that is off by one would let it through.
    std::filesystem::resize_file(big, kMaxSchematicFileBytes + 1);  // sparse: nothing is written
    std::string error;
    EXPECT_FALSE(read_schematic(big, &error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    EXPECT_FALSE(read_schematic(dir / "none.vxs", &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;

    // The cache reads a damaged file once and logs it once.
    Game game;
    { std::ofstream(dir / "bad.vxs") << "VXS 1\nsize 1 1 1\n"; }
    EXPECT_EQ(game.schematics().load(dir / "bad.vxs"), nullptr);
    EXPECT_EQ(game.schematics().load(dir / "bad.vxs"), nullptr);
    int lines = 0;
    // Adds 1 for each journal line naming the file. Two failed loads must leave a single line.
    for (const auto& l : game.log().journal()) lines += l.text.find("bad.vxs") != std::string::npos;
    EXPECT_EQ(lines, 1);
    ASSERT_TRUE(write_schematic(dir / "good.vxs", sample()));
    const Schematic* a = game.schematics().load(dir / "good.vxs");
    ASSERT_NE(a, nullptr);
    // The extra "." must lead to the same cache entry, so the very same object comes back and not
    // an equal copy.
    EXPECT_EQ(a, game.schematics().load(dir / "." / "good.vxs"));
}

TEST(SchematicRotation, FacedirTurnsMatchTurningTheNode) {
    // Turning the node's param2 must equal turning the world around it: for every facedir and
    // every basis vector, apply(rotate(f)) == turn(apply(f)).
    auto turn = [](Vec3 v) { return Vec3{v.z, v.y, -v.x}; };
    // Turns are linear, so agreeing on the three axes means agreeing on every vector. The turn
    // above sends +z to +x and +x to -z.
    const Vec3 basis[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::set<std::tuple<double, double, double, double, double, double>> seen;
    for (int f = 0; f < 24; ++f) {
        int g = rotate_facedir_y(f, 1);
        for (Vec3 b : basis) EXPECT_EQ(facedir_apply(g, b), turn(facedir_apply(f, b))) << f;
        EXPECT_EQ(rotate_facedir_y(f, 4), f);
        EXPECT_EQ(rotate_facedir_y(rotate_facedir_y(f, 3), 1), f);
        // Where the y and z axes end up fixes the whole orientation. Collecting these pairs shows
        // that the 24 facedirs are 24 different orientations.
        Vec3 y = facedir_apply(f, {0, 1, 0}), z = facedir_apply(f, {0, 0, 1});
        seen.insert({y.x, y.y, y.z, z.x, z.y, z.z});
        // For a right-handed turn y cross z gives x; a mirrored orientation would give the
        // opposite vector.
        EXPECT_EQ(cross(y, z), facedir_apply(f, {1, 0, 0})) << "not a proper turn: " << f;
    }
    EXPECT_EQ(seen.size(), 24u);
    for (int f = 0; f < 4; ++f) EXPECT_EQ(rotate_facedir_y(f, 1), (f + 1) % 4);
    EXPECT_EQ(facedir_apply(1, {0, 0, 1}), (Vec3{1, 0, 0}));
    // 30 lies outside the 24 facedirs and comes back unchanged.
    EXPECT_EQ(rotate_facedir_y(30, 1), 30);

    // Wall-mounted: +z -> +x -> -z -> -x; floor and ceiling stay.
    EXPECT_EQ(rotate_wallmounted_y(4, 1), 2);
    EXPECT_EQ(rotate_wallmounted_y(2, 1), 5);
    EXPECT_EQ(rotate_wallmounted_y(5, 1), 3);
    EXPECT_EQ(rotate_wallmounted_y(3, 1), 4);
    // Floor and ceiling values keep their side but still record the quarter turn: 0 becomes 6
    // after three turns and is 0 again after two, and 7 goes to 1.
    EXPECT_EQ(rotate_wallmounted_y(0, 2), 0);
    EXPECT_EQ(rotate_wallmounted_y(0, 3), 6);
    EXPECT_EQ(rotate_wallmounted_y(7, 1), 1);

    NodeDef colour;
    colour.paramtype2 = "colorfacedir";
    // Direction 3 wraps round to 0 while the top three bits stay. Turning the whole byte, 227, as
    // one facedir would put it out of range.
    EXPECT_EQ(rotate_param2(colour, 0xE0 | 3, 1), 0xE0 | 0);  // colour bits kept
    NodeDef plain;
    // The default paramtype2 is "none", so param2 holds no direction and must not be touched.
    EXPECT_EQ(rotate_param2(plain, 7, 1), 7);
}

TEST(SchematicRotation, ParsesRotationsAndFlags) {
    // The result is a count of quarter turns, so 270 gives 3. The value -1 stands for a turn still
    // to be drawn, which keeps it apart from nullopt for text that is no rotation.
    EXPECT_EQ(parse_rotation("0"), 0);
    EXPECT_EQ(parse_rotation("270"), 3);
    EXPECT_EQ(parse_rotation("random"), -1);
    EXPECT_EQ(parse_rotation("45"), std::nullopt);
    EXPECT_EQ(parse_rotation(""), std::nullopt);
    // The blank after the comma is skipped and the unknown word is ignored without spoiling the
    // flags beside it.
    PlaceFlags f = PlaceFlags::parse("place_center_x, place_center_z,bogus");
    EXPECT_TRUE(f.center_x);
    EXPECT_FALSE(f.center_y);
    EXPECT_TRUE(f.center_z);
    EXPECT_FALSE(f.force_placement);
}

// ---- placement -----------------------------------------------------------------------------------

class SchematicPlaceTest : public ::testing::Test {
protected:
    // Takes options so that a derived fixture can set them before game is built; the default is
    // what plain TEST_F cases use.
    explicit SchematicPlaceTest(GameOptions options = {}) : game(std::move(options)) {}

    void SetUp() override {
        // An empty generator leaves no terrain, so what the tests find is what they placed.
        game.map().set_generator([](IVec3, IVec3) {});
        for (const char* n : {"test:stone", "test:trunk", "test:leaves", "test:other"}) {
            NodeDef d;
            d.name = n;
            game.registry().register_node(d);
        }
        NodeDef chest;
        chest.name = "test:chest";
        // The chest and the torch store their direction in different ways, so a turn changes their
        // param2 by different rules. The nodes registered in the loop have no direction.
        chest.paramtype2 = "facedir";
        game.registry().register_node(chest);
        NodeDef torch;
        torch.name = "test:torch";
        torch.paramtype2 = "wallmounted";
        torch.walkable = false;
        game.registry().register_node(torch);
        // Placement and buffers work on loaded nodes; the coordinates used below have to stay
        // inside this box.
        ASSERT_TRUE(game.map().emerge_area({-16, -16, -16}, {31, 15, 31}));
    }
    Node at(int x, int y, int z) { return game.map().get_node(Vec3(x, y, z)); }
    // Reaches only from -4 to 20 sideways and from -2 to 4 in height. A test that places outside
    // this has to wipe its own area.
    void clear() {
        for (int x = -4; x <= 20; ++x)
            for (int y = -2; y <= 4; ++y)
                for (int z = -4; z <= 20; ++z) game.map().swap_node(Vec3(x, y, z), Node{"air"});
    }

    Game game;
};

TEST_F(SchematicPlaceTest, ForcedCellsAndForcedPlacement) {
    auto s = Schematic::make({4, 1, 1});
    s->set(0, 0, 0, "test:trunk", 255, 0, true);
    s->set(1, 0, 0, "test:leaves");
    s->set(2, 0, 0, "air", 0);  // never placed
    s->set(3, 0, 0, "air");
    struct Case {
        const char* what;
        const char* under;  // what is there before
        bool force;
        std::vector<std::string> after;
    } cases[] = {
        {"into stone", "test:stone", false, {"test:trunk", "test:stone", "test:stone", "test:stone"}},
        {"forced into stone", "test:stone", true, {"test:trunk", "test:leaves", "test:stone", "air"}},
        {"into air", "air", false, {"test:trunk", "test:leaves", "air", "air"}},
    };
    // The trunk cell is forced and replaces stone in any case. The leaves replace stone only when
    // the whole placement is forced, and so does the plain air cell. The cell with chance 0 leaves
    // what was there even then.
    for (const auto& c : cases) {
        for (int x = 0; x < 4; ++x) game.map().set_node(Vec3(x, 0, 0), Node{c.under});
        ASSERT_TRUE(game.schematics().place({0, 0, 0}, *s, "0", {}, c.force)) << c.what;
        for (int x = 0; x < 4; ++x) EXPECT_EQ(at(x, 0, 0).name, c.after[x]) << c.what << " x=" << x;
    }
}

TEST_F(SchematicPlaceTest, RotationTurnsCellsAndOrientations) {
    // 3 wide (x) and 2 deep (z): a marker on the +z side, a chest facing +z, a torch on a +z wall.
    auto s = Schematic::make({3, 1, 2});
    s->set(0, 0, 1, "test:trunk");
    s->set(2, 0, 0, "test:chest", 255, 0);
    s->set(1, 0, 0, "test:torch", 255, 4);
    // The turned box keeps its lowest corner at the given position. At 90 degrees cell (x, z) goes
    // to (z, 2 - x): the trunk at (0, 1) lands on (1, 2), the chest at (2, 0) on (0, 0) and the
    // torch at (1, 0) on (0, 1). Each quarter turn also adds 1 to the chest's facedir.
    struct Case {
        const char* rotation;
        IVec3 trunk, chest, torch;
        int chest_p2, torch_p2;
    } cases[] = {
        {"0", {10, 0, 11}, {12, 0, 10}, {11, 0, 10}, 0, 4},
        {"90", {11, 0, 12}, {10, 0, 10}, {10, 0, 11}, 1, 2},
        {"180", {12, 0, 10}, {10, 0, 11}, {11, 0, 11}, 2, 5},
        {"270", {10, 0, 10}, {11, 0, 12}, {11, 0, 11}, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        clear();
        ASSERT_TRUE(game.schematics().place({10, 0, 10}, *s, c.rotation));
        EXPECT_EQ(at(c.trunk.x, c.trunk.y, c.trunk.z).name, "test:trunk");
        EXPECT_EQ(at(c.chest.x, c.chest.y, c.chest.z), (Node{"test:chest", 0, uint8_t(c.chest_p2)}));
        EXPECT_EQ(at(c.torch.x, c.torch.y, c.torch.z), (Node{"test:torch", 0, uint8_t(c.torch_p2)}));
        // The search reaches past the box on each side, so a stray copy beside it would raise the
        // count above 3.
        int placed = int(game.map().find_nodes_in_area({8, -1, 8}, {14, 1, 14}, {"test:trunk", "test:chest", "test:torch"})
                             .positions.size());
        EXPECT_EQ(placed, 3);
    }
}

TEST_F(SchematicPlaceTest, ABufferEdgeCutsTheBoxInEveryTurn) {
    auto s = Schematic::make({3, 2, 2}, "test:leaves");
    s->set(0, 0, 1, "test:trunk");
    s->set(2, 1, 0, "test:chest", 255, 1);
    s->set(1, 0, 0, "test:torch", 255, 4);
    const content_t air = game.registry().id_of("air");
    for (const char* rotation : {"0", "90", "180", "270"})
        for (IVec3 corner : {IVec3{14, 0, 15}, IVec3{-1, 0, -1}, IVec3{15, 14, 0}}) {
            SCOPED_TRACE(std::string(rotation) + " at " + to_string(to_vec(corner)));
            // The whole box placed on the map is what the buffer must hold where the two meet.
            clear();
            // The corner at height 14 lies above what clear() wipes.
            for (int y = 14; y <= 15; ++y)
                for (int x = 13; x <= 16; ++x)
                    for (int z = -1; z <= 3; ++z) game.map().swap_node(Vec3(x, y, z), Node{"air"});
            ASSERT_TRUE(game.schematics().place(to_vec(corner), *s, rotation));
            VoxelManip vm(game.map());
            vm.read_from_map({0, 0, 0}, {15, 15, 15});
            // The buffer was read after the box went onto the map, so it already holds the answer.
            // Wiping both arrays makes sure that what is compared was put there by the buffer
            // placement.
            std::fill(vm.data().begin(), vm.data().end(), air);
            std::fill(vm.param2_data().begin(), vm.param2_data().end(), 0);
            ASSERT_TRUE(game.schematics().place_on_vmanip(vm, to_vec(corner), *s, rotation));
            int placed = 0;
            for (int x = 0; x < 16; ++x)
                for (int y = 0; y < 16; ++y)
                    for (int z = 0; z < 16; ++z) {
                        const MapNode got = vm.get_node_at({x, y, z});
                        const Node want = at(x, y, z);
                        ASSERT_EQ(game.registry().name_of(got.content), want.name) << x << " " << y << " " << z;
                        ASSERT_EQ(got.param2, want.param2) << x << " " << y << " " << z;
                        placed += got.content != air;
                    }
            // Each corner makes the box straddle the edge of the buffer. Unturned at (14, 0, 15),
            // only x 14 and 15, both heights and z 15 fall inside: 4 of the 12 cells.
            EXPECT_GT(placed, 0);
            EXPECT_LT(placed, 12);
        }
    // A buffer whose data no longer matches its area is refused, not written past.
    VoxelManip vm(game.map());
    vm.read_from_map({0, 0, 0}, {15, 15, 15});
    vm.data().resize(10);
    EXPECT_FALSE(game.schematics().place_on_vmanip(vm, {0, 0, 0}, *s));
    EXPECT_TRUE(game.log().contains("buffer"));
}

TEST_F(SchematicPlaceTest, PlacingAgainFollowsChangedNamesDefinitionsAndReplacements) {
    auto s = Schematic::make({1, 1, 1}, "test:chest");
    s->at(0, 0, 0).param2 = 1;
    // Clears first, because an unforced placement would not replace the node left by the call
    // before.
    auto place = [&](const NodeReplacements& replacements = {}) {
        clear();
        EXPECT_TRUE(game.schematics().place({0, 0, 0}, *s, "90", replacements));
        return at(0, 0, 0);
    };
    // The rounds that follow reuse one schematic object, so anything remembered from an earlier
    // placement must be given up once a name, alias or definition changes.
    EXPECT_EQ(place(), (Node{"test:chest", 0, 2}));
    // The same schematic once the node no longer turns.
    ASSERT_TRUE(game.registry().override_node("test:chest", [](NodeDef& d) { d.paramtype2 = "none"; }));
    EXPECT_EQ(place(), (Node{"test:chest", 0, 1}));
    // A name edited in place, then the alias it stands for pointed elsewhere.
    game.registry().register_alias("test:alias", "test:trunk");
    s->names[0] = "test:alias";
    EXPECT_EQ(place().name, "test:trunk");
    game.registry().register_alias_force("test:alias", "test:torch");
    EXPECT_EQ(place(), (Node{"test:torch", 0, 7}));  // on the floor, turned a quarter
    // Replacements of one call only.
    EXPECT_EQ(place({{"test:alias", "test:other"}}).name, "test:other");
    // The replacement was found under the name written in the schematic, not under the alias's
    // target, and it leaves nothing behind for this call.
    EXPECT_EQ(place().name, "test:torch");
    // A name that stops being a node is left out (logged once).
    s->names[0] = "test:gone";
    EXPECT_EQ(place().name, "air");
    EXPECT_TRUE(game.log().contains("\"test:gone\" is not a registered node"));
}

TEST_F(SchematicPlaceTest, RandomRotationIsDrawnFromTheGivenSource) {
    auto s = Schematic::make({2, 1, 1});
    s->set(1, 0, 0, "test:trunk");  // +x of the corner unturned; turns move it
    auto where = [&]() -> IVec3 {
        // Only three places are possible for four turns: unturned the trunk is at x 1, at 90 and
        // 180 it lands on the corner itself, and at 270 it is at z 1.
        for (IVec3 p : {IVec3{1, 0, 0}, IVec3{0, 0, 0}, IVec3{0, 0, 1}}) {
            if (at(p.x, p.y, p.z).name == "test:trunk") return p;
        }
        return {99, 99, 99};
    };
    std::set<IVec3> seen;
    for (uint64_t seed = 0; seed < 12; ++seed) {
        clear();
        // Both rounds start from the same seed, so they have to draw the same turn.
        game.random().seed(seed);
        ASSERT_TRUE(game.schematics().place({0, 0, 0}, *s, "random"));
        IVec3 first = where();
        clear();
        game.random().seed(seed);
        ASSERT_TRUE(game.schematics().place({0, 0, 0}, *s, "random"));
        EXPECT_EQ(where(), first);
        seen.insert(first);
    }
    EXPECT_GE(seen.size(), 2u);

    // Into a bulk buffer with a generator of its own: the same seed gives the same cells.
    auto chance = Schematic::make({8, 1, 8}, "test:leaves");
    // An 8 by 8 layer covers the same square however it is turned, so it fits the buffer for any
    // drawn rotation.
    for (auto& c : chance->cells) c.prob = 128;
    std::vector<content_t> runs[2];
    for (auto& run : runs) {
        VoxelManip vm(game.map());
        vm.read_from_map({0, 5, 0}, {15, 5, 15});
        // A fresh generator for each run; neither run writes its buffer back, so both also start
        // from the same map.
        PseudoRandom rng(99);
        ASSERT_TRUE(game.schematics().place_on_vmanip(vm, {0, 5, 0}, *chance, "random", {}, false, "", &rng));
        run = vm.data();
    }
    EXPECT_EQ(runs[0], runs[1]);
    size_t leaves = std::count(runs[0].begin(), runs[0].end(), game.registry().id_of("test:leaves"));
    EXPECT_GT(leaves, 8u);   // about half of 64
    EXPECT_LT(leaves, 56u);
}

TEST_F(SchematicPlaceTest, ReplacementsLayersAndCentring) {
    auto s = Schematic::make({3, 2, 3}, "test:leaves");
    s->yslice_prob = {255, 0};  // the upper layer never
    ASSERT_TRUE(game.schematics().place({0, 0, 0}, *s, "0", {{"test:leaves", "test:other"}}, false,
                                        "place_center_x, place_center_z"));
    // Centring a width of 3 moves the box from 0..2 to -1..1 in x and z, which is why (2, 0, 2)
    // stays air. Height is not centred, so the layer with chance 0 would have been at y 1.
    EXPECT_EQ(at(-1, 0, -1).name, "test:other");
    EXPECT_EQ(at(1, 0, 1).name, "test:other");
    EXPECT_EQ(at(2, 0, 2).name, "air");
    EXPECT_EQ(at(0, 1, 0).name, "air");
}

TEST_F(SchematicPlaceTest, BadPlacementsAreRefusedWithALogLine) {
    auto s = Schematic::make({2, 1, 1});
    s->set(0, 0, 0, "nowhere:node");
    s->set(1, 0, 0, "test:trunk");
    struct Case {
        const char* what;
        Vec3 pos;
        const char* rotation;
        const char* log;
    } cases[] = {
        {"rotation", {0, 0, 0}, "45", "unknown rotation"},
        {"outside the map", {0, 40000, 0}, "0", "outside the map"},
        {"not a number", {NAN, 0, 0}, "0", "outside the map"},
    };
    // NAN is worth its own case because every ordered comparison with it is false: a check that
    // only asks whether a coordinate is too low or too high would accept it.
    for (const auto& c : cases) {
        game.log().clear_journal();
        EXPECT_FALSE(game.schematics().place(c.pos, *s, c.rotation)) << c.what;
        EXPECT_TRUE(game.log().contains(c.log)) << c.what;
    }
    Schematic broken = *s;
    // The size still says two cells while one is stored, so reading by position would run past the
    // end.
    broken.cells.pop_back();
    EXPECT_FALSE(game.schematics().place({0, 0, 0}, broken));
    EXPECT_TRUE(game.log().contains("cell count"));
    // An unregistered name is left out; the rest is placed.
    game.log().clear_journal();
    EXPECT_TRUE(game.schematics().place({0, 0, 0}, *s));
    EXPECT_EQ(at(0, 0, 0).name, "air");
    EXPECT_EQ(at(1, 0, 0).name, "test:trunk");
    EXPECT_TRUE(game.log().contains("not a registered node"));
}

TEST_F(SchematicPlaceTest, CopiesOfTheMapPlaceBackTheSame) {
    for (int y = 0; y < 3; ++y) game.map().set_node(Vec3(1, y, 1), Node{"test:trunk"});
    game.map().set_node(Vec3(2, 1, 1), Node{"test:chest", 0, 3});
    game.map().set_node(Vec3(0, 2, 0), Node{"test:torch", 0, 1});
    // The corners are given highest first and have to be sorted. The chance for (0, 0, 0) sets
    // that cell to 0, the point outside the box is only logged, and the 200 goes to the third
    // layer while the others get 255.
    auto s = schematic_from_map(game, {2, 2, 2}, {0, 0, 0}, {{Vec3(0, 0, 0), 0}, {Vec3(9, 9, 9), 7}}, {{2, 200}});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->size, (IVec3{3, 3, 3}));
    EXPECT_EQ(s->at(0, 0, 0).prob, 0);
    EXPECT_EQ(s->yslice_prob, (std::vector<uint8_t>{255, 255, 200}));
    EXPECT_TRUE(game.log().contains("outside the box"));

    testutil::TempDir dir("schem");
    ASSERT_TRUE(write_schematic(dir / "copy.vxs", *s));
    const Schematic* loaded = game.schematics().load(dir / "copy.vxs");
    ASSERT_NE(loaded, nullptr);
    Schematic all = *loaded;
    // With a chance of 200 the top layer could be skipped, and the comparison below needs it
    // placed.
    all.yslice_prob.clear();
    // Forced, so that the copied air cells are written too.
    ASSERT_TRUE(game.schematics().place({10, 0, 10}, all, "0", {}, true));
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y)
            for (int z = 0; z < 3; ++z) {
                if (x == 0 && y == 0 && z == 0) continue;  // chance 0: left as it was
                EXPECT_EQ(at(10 + x, y, 10 + z), at(x, y, z)) << x << y << z;
            }
    // 301 nodes along x is more than the 256 a side may have.
    EXPECT_FALSE(schematic_from_map(game, {0, 0, 0}, {300, 0, 0}));
}

// The package directory must exist before the Game that looks there.
struct PackageRoot {
    testutil::TempDir root{"schempkg"};
    static GameOptions options(const std::filesystem::path& dir) {
        GameOptions o;
        o.game_dir = dir;
        return o;
    }
};

// Base classes are built in the order listed, so root exists by the time its path goes into the
// options. They are torn down in reverse, so the directory outlives the Game that uses it.
class SchematicPackageTest : protected PackageRoot, public SchematicPlaceTest {
protected:
    SchematicPackageTest() : SchematicPlaceTest(options(root.path())) {}
};

TEST_F(SchematicPackageTest, ReadsFromAPackageDirectory) {
    // The package's directory is relative to game_dir, which is why the file is written below root
    // and then found by package name.
    game.packages().add(PackageDef{.name = "trees", .dir = "mods/trees"});
    std::filesystem::create_directories(root / "mods/trees/schematics");
    auto s = Schematic::make({1, 2, 1}, "test:trunk");
    ASSERT_TRUE(write_schematic(root / "mods/trees/schematics/stem.vxs", *s));
    const Schematic* found = game.schematics().load_from_package("trees", "schematics/stem.vxs");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, *s);
    EXPECT_EQ(game.schematics().load_from_package("ghost", "schematics/stem.vxs"), nullptr);
    EXPECT_TRUE(game.log().contains("no package"));
    // Given a path instead of a schematic, place loads the file itself, and it returns false when
    // the file is missing.
    ASSERT_TRUE(game.schematics().place(Vec3(3, 0, 3), root / "mods/trees/schematics/stem.vxs"));
    EXPECT_EQ(at(3, 1, 3).name, "test:trunk");
    EXPECT_FALSE(game.schematics().place(Vec3(3, 0, 3), root / "mods/trees/schematics/none.vxs"));
}

}  // namespace
}  // namespace engine
