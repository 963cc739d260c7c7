// Building plans: the plan text read into needs and into build paths.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/log.hpp"
#include "engine/protection.hpp"
#include "mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

using Kind = Orvik::BuildPathResult::Kind;

// Feeds short plan texts to buildpath and checks the needs it registers or the cells it lays out.
// A plan is a needs list, a plus sign and a cell list, with entries of the form "node count!",
// optionally preceded by a header "x y z+++" holding the extents. The need flag picks the side
// that is read: needs go through the newneed hook into the needs vector, cells come back as a
// path. read() stores plan and extents on the bot before the call, so house and build_x to build_z
// carry over between calls in one test.
class BuildPlanTest : public OrvikTest {
protected:
    void SetUp() override {
        OrvikTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test calls an empty
        // hook.
        ASSERT_TRUE(o->buildpath);
        obj = add();
        // Records each request in order, so tests can compare item and count without the bot's
        // real needs.
        o->newneed = [this](Bot&, const std::string& item, int count, const std::string&, const std::string&) {
            needs.emplace_back(item, count);
            return true;
        };
        // Stays out of the way unless a case sets its own.
        o->generate_house = nullptr;
    }
    Bot& b() { return bot(obj); }
    // Reads `plan` (extents given, or left to a header) in one mode, laid out around origin.
    Orvik::BuildPathResult read(const std::string& plan, bool need, std::optional<Vec3> extents = {},
                                std::optional<Vec3> origin = Vec3(0, 1, 0)) {
        b().house = plan;
        // Without extents the bot keeps those it has, which is why some tests reset build_x first.
        if (extents) {
            b().build_x = extents->x;
            b().build_y = extents->y;
            b().build_z = extents->z;
        }
        // A log line found afterwards must come from this read and not from an earlier one in the
        // same test.
        game.log().clear_journal();
        return o->buildpath(b(), need, origin);
    }
    static std::vector<Vec3> positions(const Orvik::BuildPath& path) {
        std::vector<Vec3> out;
        for (const auto& e : path) out.push_back(e.pos);
        return out;
    }

    ObjectRef obj;
    std::vector<std::pair<std::string, int>> needs;
};

TEST_F(BuildPlanTest, MalformedPlansAreRefusedWithTheirLogLine) {
    struct Case {
        // Both sides of the plus sign must be non-empty in either mode, but only the side being
        // read has its entries checked. A cell count must be a whole number of at least 1: x, 0,
        // 1.5 and a missing count are all refused.
        const char* plan;
        bool need;
        Kind kind;
        const char* log;  // "" when nothing is logged
    } cases[] = {
        {"+default:stone 1!", true, Kind::None, "orvik: buildpath failed (no +)"},
        {"+default:stone 1!", false, Kind::None, "orvik: buildpath failed (no +)"},
        {"default:stone 1!", false, Kind::None, "orvik: buildpath failed (no +)"},
        {"", false, Kind::None, "orvik: buildpath failed (no +)"},
        {"default:stone!+default:stone 1!", true, Kind::None, "orvik: need failed (node or number)"},
        {"default:stone!+default:stone 1!", false, Kind::Path, ""},  // the needs list is not read
        {"default:stone 1!+default:stone x!", false, Kind::None, "orvik: buildpath failed (node or number)"},
        {"default:stone 1!+default:stone!", false, Kind::None, "orvik: buildpath failed (node or number)"},
        {"default:stone 1!+default:stone 0!", false, Kind::None, "orvik: buildpath failed (node or number)"},
        {"default:stone 1!+default:stone 1.5!", false, Kind::None, "orvik: buildpath failed (node or number)"},
        {"default:stone 1!+default:stone x!", true, Kind::Bot, ""},  // the cells are not read
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.plan) + (c.need ? " (needs)" : " (path)");
        // Extents are supplied so that a refusal can't be due to missing ones.
        const auto r = read(c.plan, c.need, Vec3(1, 1, 1));
        EXPECT_EQ(r.kind, c.kind) << what;
        if (*c.log) {
            EXPECT_TRUE(game.log().contains(c.log)) << what;
        }
    }
}

TEST_F(BuildPlanTest, NeedsModeRegistersEachEntryUntilAMalformedOne) {
    const auto r = read("air 3!default:stone x!default:dirt 2!+air 1!", true);
    EXPECT_EQ(r.kind, Kind::Bot);
    // Air is not a need and is skipped. The unreadable count x becomes 1 here, although the same
    // text in a cell list refuses the plan.
    EXPECT_EQ(needs, (std::vector<std::pair<std::string, int>>{{"default:stone", 1}, {"default:dirt", 2}}));
    needs.clear();
    EXPECT_EQ(read("default:dirt 2!default:sand!default:wood 1!+air 1!", true).kind, Kind::None);
    // The sand entry has no count and ends the reading: dirt, registered before it, stays, and
    // wood after it is never reached.
    EXPECT_EQ(needs, (std::vector<std::pair<std::string, int>>{{"default:dirt", 2}}));
}

TEST_F(BuildPlanTest, HeaderIsReadOnceAndBothModesSeeTheSameBox) {
    // Extents 1, 0, 1: stone in both cells of row x = 0.
    const std::string body = "default:stone 2!+default:stone 2!air 2!";
    // Leaves the header as the source of the x extent.
    b().build_x.reset();
    ASSERT_EQ(read("1 0 1+++" + body, true).kind, Kind::Bot);
    // The header is cut off once its extents are stored, so later calls see a plain plan and use
    // the stored box.
    EXPECT_EQ(b().house, body);
    EXPECT_EQ(b().build_x, 1);
    EXPECT_EQ(b().build_y, 0);
    EXPECT_EQ(b().build_z, 1);
    EXPECT_EQ(needs, (std::vector<std::pair<std::string, int>>{{"default:stone", 2}}));
    for (int i = 0; i < 2; ++i) {
        // Calls buildpath directly, because read() would put a plan text back into house. The
        // second pass shows that laying out a path changes neither plan nor box.
        const auto r = o->buildpath(b(), false, Vec3(0, 1, 0));
        ASSERT_EQ(r.kind, Kind::Path);
        ASSERT_EQ(r.path.size(), 2u);
        EXPECT_EQ(r.path[0].node, "default:stone");
        // With extent 1 around 0 the cells lie at -0.5 and 0.5, which round to 0 and 1. The two
        // stones fill z 0 and 1 of the first x row, the two airs take the second row, and the
        // layer is 1 - 1 = 0.
        EXPECT_EQ(positions(r.path), (std::vector<Vec3>{{0, 0, 0}, {0, 0, 1}}));
    }
}

TEST_F(BuildPlanTest, MalformedHeaderResetsTheBotInEitherMode) {
    // In turn: a part that is no number, too few parts, a part that is too large and a negative
    // one.
    for (const char* head : {"1 x 1+++", "1 1+++", "1 1 1000+++", "-1 1 1+++"})
        for (bool need : {true, false}) {
            // Need and task are filled in, and the extents set to 4, so that the reset of each can
            // be seen.
            b().need.emplace();
            b().task = "build";
            const auto r = read(std::string(head) + "default:stone 1!+default:stone 1!", need, Vec3(4, 4, 4));
            EXPECT_EQ(r.kind, Kind::Reset) << head;
            EXPECT_FALSE(r.has_path()) << head;
            EXPECT_EQ(b().house, "") << head;
            EXPECT_EQ(b().task, ".") << head;
            EXPECT_FALSE(b().need) << head;
            EXPECT_EQ(Vec3(*b().build_x, *b().build_y, *b().build_z), Vec3(1, 1, 1)) << head;
            EXPECT_TRUE(game.log().contains("orvik: buildpath failed")) << head;
            // The header is judged before any entry is read, so nothing is registered even in
            // needs mode.
            EXPECT_TRUE(needs.empty()) << head;
        }
}

TEST_F(BuildPlanTest, BoxIsCentredOnTheSiteAndRoundedPerCell) {
    // Layer 0 lies one node below the site: a bot standing at y 1.5 builds its first layer at y 1.
    struct Case {
        double extent, origin_x, origin_y;
        // A cell is origin - extent / 2 + index, rounded only at the end. Extent 11 at 0.7 starts
        // at -4.8, giving -5, and ends at 6.2, giving 6. layer0 is origin_y - 1 rounded: 1.5 gives
        // 0.5 and so 1, while 1 gives 0.
        double first, last, layer0;
    } cases[] = {
        {10, 0, 1.5, -5, 5, 1},
        {11, 0, 1.5, -5, 6, 1},  // from -5.5: halves round up
        {11, 0.7, 1.5, -5, 6, 1},  // from -4.8, not from the site rounded first (-4.5)
        {10, 0.4, 1.5, -5, 5, 1},
        {0, 0, 1.5, 0, 0, 1},
        {10, 0, 1, -5, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "extent " << c.extent << " at " << c.origin_x << ", " << c.origin_y);
        // An extent is the distance from first to last cell, so a row holds extent + 1 cells; the
        // count fills it exactly.
        const std::string plan = "default:stone 1!+default:stone " + std::to_string(int(c.extent) + 1) + "!";
        const auto r = read(plan, false, Vec3(c.extent, 0, 0), Vec3(c.origin_x, c.origin_y, 3));
        ASSERT_EQ(r.kind, Kind::Path);
        ASSERT_EQ(r.path.size(), size_t(c.extent) + 1);
        EXPECT_EQ(r.path.front().pos, Vec3(c.first, c.layer0, 3));
        EXPECT_EQ(r.path.back().pos, Vec3(c.last, c.layer0, 3));
    }
    // Without a site the bot's own position is the centre.
    b().object.set_pos(Vec3(2, 5, -1));
    const auto r = read("a 1!+default:stone 1!", false, Vec3(0, 0, 0), std::nullopt);
    ASSERT_EQ(r.path.size(), 1u);
    EXPECT_EQ(r.path[0].pos, Vec3(2, 4, -1));
}

TEST_F(BuildPlanTest, CellListShorterOrLongerThanTheBoxAndScanOrder) {
    // Extents 1, 1, 1: eight cells, z fastest, then x, then y.
    struct Case {
        const char* cells;
        // Cells left over when the list ends stay empty, and entries beyond the box are dropped:
        // 100 stones take all eight cells and the dirt gets none. A list that places nothing still
        // yields a path, with no entries.
        size_t entries;
    } cases[] = {
        {"default:stone 2!", 2},
        {"default:stone 100!default:dirt 5!", 8},
        {"default:stone 1e300!", 8},  // a count far beyond the box is never expanded
        {"air 8!", 0},
        {"!!", 0},
    };
    for (const Case& c : cases) {
        // Centred on 0.5 with extent 1, x and z run over 0 and 1 without rounding; y starts one
        // below the site, also at 0.
        const auto r = read(std::string("default:stone 1!+") + c.cells, false, Vec3(1, 1, 1), Vec3(0.5, 1, 0.5));
        ASSERT_EQ(r.kind, Kind::Path) << c.cells;
        EXPECT_EQ(r.path.size(), c.entries) << c.cells;
        for (const auto& e : r.path) EXPECT_EQ(e.node, "default:stone") << c.cells;
    }
    const auto r = read("a 1!+air 1!default:stone 1!air 1!default:dirt 1!air 3!default:sand 1!", false, Vec3(1, 1, 1),
                        Vec3(0.5, 1, 0.5));
    // Air uses up cells without adding entries. Counting from 0, stone is cell 1 at (0, 0, 1),
    // dirt cell 3 at (1, 0, 1) and sand cell 7 at (1, 1, 1).
    EXPECT_EQ(positions(r.path), (std::vector<Vec3>{{0, 0, 1}, {1, 0, 1}, {1, 1, 1}}));
    EXPECT_EQ(r.path[1].node, "default:dirt");
    EXPECT_EQ(r.path[2].node, "default:sand");
}

TEST_F(BuildPlanTest, OneProtectedCellGivesNoPathAtAll) {
    // The last of the eight cells in scan order, so a refusal must also discard the seven that
    // came before it.
    const Vec3 guarded{1, 1, 1};
    game.protection().register_protection([&guarded](Vec3 p, const std::string& name) -> std::optional<bool> {
        // Objects only for this cell and an empty name; nullopt leaves every other query
        // undecided.
        if (p == guarded && name.empty()) return true;
        return std::nullopt;
    });
    const std::string plan = "default:stone 8!+default:stone 8!";
    EXPECT_EQ(read(plan, false, Vec3(1, 1, 1), Vec3(0.5, 1, 0.5)).kind, Kind::None);
    // Ten nodes further along x the box covers x 10 and 11 and no longer includes the guarded
    // cell.
    const auto clear = read(plan, false, Vec3(1, 1, 1), Vec3(10.5, 1, 0.5));
    EXPECT_EQ(clear.kind, Kind::Path);
    EXPECT_EQ(clear.path.size(), 8u);
}

TEST_F(BuildPlanTest, EmptyPlanIsGeneratedFirstAndMissingExtentsAreRefused) {
    int calls = 0;
    o->generate_house = [&calls](const Orvik::HouseSite& site) {
        ++calls;
        site.bot->house = "default:wood 1!+default:wood 1!";
        // The generated text has no header, so the hook must supply the extents as well.
        site.bot->build_x = site.bot->build_y = site.bot->build_z = 0;
        return true;
    };
    b().build_x.reset();
    const auto r = read("", false);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(r.kind, Kind::Path);
    EXPECT_EQ(r.path.size(), 1u);

    // A plan without header on a bot that has no extents is refused, not laid out.
    o->generate_house = nullptr;
    // Only x is missing, since y and z are still 0 from the generated house; one absent extent is
    // enough for a refusal.
    b().build_x.reset();
    EXPECT_EQ(read("default:wood 1!+default:wood 1!", false).kind, Kind::None);
    EXPECT_TRUE(game.log().contains("orvik: buildpath failed missing vector(s)"));
    // With no generator the plan stays empty and ends at the check for the plus sign, in needs
    // mode too.
    EXPECT_EQ(read("", true).kind, Kind::None);
    EXPECT_TRUE(game.log().contains("orvik: buildpath failed (no +)"));
}

}  // namespace
}  // namespace orvik::test
