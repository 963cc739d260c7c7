// The screwdriver: its rotation tables, the rotation protocol, protection, wear and creative mode.
#include <optional>
#include <string>
#include <vector>

#include "engine/protection.hpp"
#include "mods/screwdriver/screwdriver.hpp"
#include "tests/mods/default/fixture.hpp"

namespace screwdriver::test {
namespace {

using engine::ItemStack;
using engine::PointedThing;
using engine::Vec3;

// Tests the rotation arithmetic by itself first, then whole turns made with a wielded screwdriver
// on nodes in the world. A turn gives the player a new screwdriver, clicks the node, and returns
// the tool, so a test compares the node's param2 with the tool's wear. Test nodes are registered
// with the paramtype2 and rotation callback under test. Protection hangs on one optional position
// in the fixture, which a test sets and clears as it goes.
TEST(ScrewdriverTables, FacedirAndWallmounted) {
    struct Case {
        int value, mode, expect;
    };
    // A value is four times the axis plus the turn about it. A face turn stays within its group of
    // four, so 7 goes to 4. An axis turn goes to the start of the next group, so 5 goes to 8, and
    // 22 in the last group wraps to 0. Values from 24 up are no direction and give 0.
    const Case facedir[] = {{0, ROTATE_FACE, 1}, {3, ROTATE_FACE, 0}, {7, ROTATE_FACE, 4}, {23, ROTATE_FACE, 20},
                            {5, ROTATE_AXIS, 8}, {22, ROTATE_AXIS, 0}, {0, ROTATE_AXIS, 4}, {17, ROTATE_AXIS, 20},
                            {24, ROTATE_FACE, 0}, {31, ROTATE_AXIS, 0}};
    for (const Case& c : facedir) EXPECT_EQ(facedir_next(c.value, c.mode), c.expect) << c.value << " " << c.mode;
    // Face turns swap 0 and 1 and lead the sides round 2, 5, 3, 4. Axis turns pass through all
    // six: 0, 3, 4, 2, 5, 1. The values 6 and 7 are no direction and go to 0.
    const int face[8] = {1, 0, 5, 4, 2, 3, 0, 0}, axis[8] = {3, 0, 5, 4, 2, 1, 0, 0};
    for (int v = 0; v < 8; ++v) {
        EXPECT_EQ(wallmounted_next(v, ROTATE_FACE), face[v]) << v;
        EXPECT_EQ(wallmounted_next(v, ROTATE_AXIS), axis[v]) << v;
    }
}

class ScrewdriverTest : public default_::test::DefaultTest {
protected:
    // The creative package is loaded for the privilege that spares the tool.
    std::vector<std::string> packages() const override { return {"default", "screwdriver", "creative"}; }

    void SetUp() override {
        DefaultTest::SetUp();
        sd = game.table<Screwdriver>("screwdriver");
        ASSERT_NE(sd, nullptr);
        // The callback reads protected_pos at each query, so a test can switch protection on and
        // off without registering anything again.
        game.protection().register_protection([this](Vec3 pos, const std::string&) -> std::optional<bool> {
            if (protected_pos && engine::round(pos) == *protected_pos) return true;
            return std::nullopt;
        });
    }

    // Without a callback the node leaves its rotation to the screwdriver. The name must be new in
    // each game, and the definition is moved into the registry.
    const engine::NodeDef& test_node(const std::string& name, const std::string& paramtype2,
                                     Screwdriver::OnRotate on_rotate = {}) {
        engine::NodeDef d;
        d.name = name;
        d.paramtype2 = paramtype2;
        d.on_rotate = std::move(on_rotate);
        return game.registry().register_node(std::move(d));
    }
    // One turn as the player's left (face) or right (axis) click; the wielded screwdriver after it.
    ItemStack turn(Vec3 pos, int mode, const std::string& who = "ann") {
        engine::Player& p = player(who);
        // A new tool for each turn, so the wear that comes back belongs to this one turn.
        wield(p, ItemStack(kScrewdriver));
        const PointedThing pt = PointedThing::node(pos, pos + Vec3(0, 1, 0));
        if (mode == ROTATE_FACE)
            game.interact().use_item(p, pt);
        else
            game.interact().place_item(p, pt);
        return p.get_wielded_item();
    }
    int param2(Vec3 pos) { return game.map().get_node(pos).param2; }

    Screwdriver* sd = nullptr;
    std::optional<Vec3> protected_pos;
};

TEST_F(ScrewdriverTest, TurnsByParamtypeKeepingColourBits) {
    test_node("t:facedir", "facedir");
    test_node("t:colorfacedir", "colorfacedir");
    test_node("t:wall", "wallmounted");
    struct Case {
        std::string node;
        int param2, mode, expect;
    };
    // The colour rows start at 70, which is 64 + 6. Only the 6 in the low five bits turns, to 7 by
    // face or to 8 by axis, and the 64 is kept, which gives 71 and 72.
    const Case cases[] = {
        {"t:facedir", 3, ROTATE_FACE, 0},       {"t:facedir", 23, ROTATE_FACE, 20},
        {"t:facedir", 5, ROTATE_AXIS, 8},       {"t:facedir", 22, ROTATE_AXIS, 0},
        {"t:colorfacedir", 70, ROTATE_FACE, 71}, {"t:colorfacedir", 70, ROTATE_AXIS, 72},
        {"t:wall", 0, ROTATE_FACE, 1},          {"t:wall", 0, ROTATE_AXIS, 3},
        {"t:wall", 6, ROTATE_FACE, 0},
    };
    const Vec3 pos{0, 1, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node + " " + std::to_string(c.param2) + " mode " + std::to_string(c.mode));
        set(pos, c.node, c.param2);
        const ItemStack tool = turn(pos, c.mode);
        EXPECT_EQ(param2(pos), c.expect);
        EXPECT_EQ(tool.name, kScrewdriver);  // a right click never places it
        // Whole-number division gives 329 for a turn. After 199 turns the wear is 65471, still
        // below 65535, and one more goes past it.
        EXPECT_EQ(tool.wear, 65535 / 199);
        EXPECT_EQ(game.map().get_node(pos).name, c.node);
    }
}

TEST_F(ScrewdriverTest, RotationProtocol) {
    int calls = 0;
    // Makes a rotation callback with a fixed answer. All of them share one counter, which shows at
    // the end how often callbacks were asked.
    auto answer = [&calls](std::optional<bool> a) {
        return [&calls, a](Vec3, const engine::Node&, engine::Actor*, int, int) {
            ++calls;
            return a;
        };
    };
    test_node("t:free", "facedir");
    test_node("t:never", "facedir", &Screwdriver::disallow);
    test_node("t:no", "facedir", answer(false));
    test_node("t:self", "facedir", answer(true));
    test_node("t:other", "facedir", answer(std::nullopt));
    test_node("t:own_way", "none", answer(std::nullopt));
    test_node("t:plain", "none");
    test_node("t:simple", "facedir", &Screwdriver::rotate_simple);
    engine::NodeDef locked;
    locked.name = "t:locked";
    locked.paramtype2 = "facedir";
    // A node that the player may not dig may not be turned either, and the attempt costs no wear.
    locked.can_dig = [](Vec3, engine::Actor*) { return false; };
    game.registry().register_node(std::move(locked));

    struct Case {
        std::string node;
        int mode;
        int expect_param2;
        bool worn;
    };
    // False refuses the turn and costs nothing. True says that the callback dealt with it: param2
    // stays as the callback left it, here 0, but the tool wears. No answer leads to the usual
    // turn, and with paramtype2 "none" that changes nothing yet still wears the tool. Without a
    // callback such a node costs no wear. The simple callback lets face turns through and refuses
    // axis turns.
    const Case cases[] = {
        {"t:free", ROTATE_FACE, 1, true},      {"t:never", ROTATE_FACE, 0, false},
        {"t:no", ROTATE_FACE, 0, false},       {"t:self", ROTATE_FACE, 0, true},
        {"t:other", ROTATE_FACE, 1, true},     {"t:own_way", ROTATE_FACE, 0, true},
        {"t:plain", ROTATE_FACE, 0, false},    {"t:locked", ROTATE_FACE, 0, false},
        {"t:simple", ROTATE_FACE, 1, true},    {"t:simple", ROTATE_AXIS, 0, false},
    };
    const Vec3 pos{0, 1, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node + " mode " + std::to_string(c.mode));
        set(pos, c.node, 0);
        const ItemStack tool = turn(pos, c.mode);
        EXPECT_EQ(param2(pos), c.expect_param2);
        EXPECT_EQ(tool.wear > 0, c.worn);
    }
    // One call each for t:no, t:self, t:other and t:own_way; the other nodes use callbacks that do
    // not count.
    EXPECT_EQ(calls, 4);
}

TEST_F(ScrewdriverTest, ProtectionCreativeAndMetadata) {
    test_node("t:facedir", "facedir");
    const Vec3 pos{0, 1, 0};
    set(pos, "t:facedir", 0);
    // Written before the turns to show that turning keeps the node's metadata.
    game.map().get_meta(pos)->set_string("infotext", "kept");

    protected_pos = pos;
    const uint64_t before = game.protection().violation_count();
    // The handler is called directly because its empty result is what tells a refusal from a turn.
    // The attempt must also be recorded as one violation.
    EXPECT_FALSE(sd->handler(ItemStack(kScrewdriver), &player(), PointedThing::node(pos, pos + Vec3(0, 1, 0)),
                             ROTATE_FACE));
    EXPECT_EQ(param2(pos), 0);
    EXPECT_EQ(game.protection().violation_count(), before + 1);
    protected_pos.reset();

    EXPECT_FALSE(sd->handler(ItemStack(kScrewdriver), &player(), PointedThing::nothing(), ROTATE_FACE));

    game.players().grant("bob", "creative");
    // Creative spares the tool but not the turn: param2 goes from 0 to 1 below.
    EXPECT_EQ(turn(pos, ROTATE_FACE, "bob").wear, 0);
    EXPECT_EQ(param2(pos), 1);
    EXPECT_EQ(game.map().get_meta(pos)->get_string("infotext"), "kept");

    // A handler called with a nonsense use count still wears by a finite amount.
    const std::optional<ItemStack> worn =
        sd->handler(ItemStack(kScrewdriver), &player(), PointedThing::node(pos, pos + Vec3(0, 1, 0)), ROTATE_FACE, 1);
    ASSERT_TRUE(worn);
    // Goes on from the 1 that bob's turn left, so one more face turn gives 2.
    EXPECT_EQ(param2(pos), 2);
}

TEST_F(ScrewdriverTest, AttachedWallmountedSkipsUnsupportedSides) {
    engine::NodeDef d;
    d.name = "t:hanging";
    d.paramtype2 = "wallmounted";
    d.walkable = false;
    // This group makes the node drop when the side it hangs on gives no support, so a turn to an
    // empty side would lose it.
    d.groups = {{"attached_node", 1}};
    game.registry().register_node(std::move(d));
    // In the air at y = 5, held only by the stone on its -x side (value 3).
    const Vec3 pos{0, 5, 0};
    set(pos + Vec3(-1, 0, 0), "default:stone");
    set(pos, "t:hanging", 2);  // hangs on +x, where there is air: the first turn must find -x
    const ItemStack tool = turn(pos, ROTATE_FACE);  // 2 -> 5 -> 3
    EXPECT_EQ(game.map().get_node(pos).name, "t:hanging");
    // The first candidate, 5, has only air behind it and is passed over; 3 has the stone. The
    // search counts as one use of the tool.
    EXPECT_EQ(param2(pos), 3);
    EXPECT_GT(tool.wear, 0);

    // Nothing holds it anywhere: the last candidate is used and the node drops.
    set(pos + Vec3(-1, 0, 0), "air");
    set(pos, "t:hanging", 3);
    turn(pos, ROTATE_FACE);
    EXPECT_EQ(game.map().get_node(pos).name, "air");
}

TEST_F(ScrewdriverTest, RecipeAndOldNames) {
    // The width of 1 puts the ingot above the stick in a single column.
    EXPECT_EQ(craft({"default:steel_ingot", "default:stick"}, 1).item.name, kScrewdriver);
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(game.registry().resolve("screwdriver:screwdriver" + std::to_string(i)), kScrewdriver);
}

}  // namespace
}  // namespace screwdriver::test
