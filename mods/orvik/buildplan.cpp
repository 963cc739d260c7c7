// Building plans: a run-length coded text of a box of nodes, read into the bot's needs or into
// the ordered list of placements its construction works through.
//
// A plan reaches a bot from a kind definition or a saved record, so it is data from outside:
// every number is checked, the box is bounded, and runs are expanded no further than the box.
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "engine/log.hpp"
#include "engine/protection.hpp"
#include "engine/value.hpp"
#include "mods/orvik/files.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik {

using engine::Vec3;
using Result = Orvik::BuildPathResult;

// Splits text at sep and drops empty pieces, so "stone 4!air 2!" cut at '!' gives two pieces and
// the closing '!' adds none. The pieces are views into text: the string behind them must stay
// alive and unchanged while they are used.
std::vector<std::string_view> Orvik::plan_pieces(std::string_view text, char sep) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(sep, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

namespace {

constexpr std::string_view kHeaderEnd = "+++";

// Both ends are allowed, and an extent of 0 still means one layer of cells. A NaN fails both
// comparisons and is refused.
bool extent_ok(const std::optional<double>& v) { return v && *v >= 0 && *v <= Orvik::kMaxBuildExtent; }

class PlanReader {
public:
    PlanReader(engine::Game& game, Orvik& o) : game_(game), o_(o) {}

    // Brings the bot to a headerless plan first, then cuts it at '+': the first piece lists the
    // needs, the second the runs of cells, and need picks which one is read. The header is taken
    // off by the first successful read, so later calls rely on the extents kept in the bot.
    Result read(Bot& bot, bool need, const std::optional<Vec3>& origin) {
        if (bot.house.empty()) {
            if (o_.generate_house) {
                // The handle is taken before the generator runs, because the generator may remove
                // the bot and the reference could then no longer be used to ask.
                const engine::ObjectRef obj = bot.object;
                o_.generate_house(Orvik::HouseSite(bot));
                if (!Orvik::is_bot(obj)) return {};  // removed for want of a plan
            }
        } else if (size_t at = bot.house.find(kHeaderEnd); at != std::string::npos) {
            if (!read_header(bot, at)) return {.kind = Result::Kind::Reset};
        }
        const std::vector<std::string_view> parts = Orvik::plan_pieces(bot.house, '+');
        // Also catches a house that is still empty after the generator had its turn.
        if (parts.size() < 2) {
            fail("orvik: buildpath failed (no +)");
            return {};
        }
        return need ? read_needs(bot, parts[0]) : read_cells(bot, parts[1], origin);
    }

private:
    void fail(const std::string& text) { game_.log().warning("", text); }

    // Takes the extents off the front of the plan; false when it reset the bot instead.
    bool read_header(Bot& bot, size_t at) {
        // A copy, since reset and the erase below both change bot.house while nums holds views.
        const std::string head = bot.house.substr(0, at);
        const std::vector<std::string_view> nums = Orvik::plan_pieces(head, ' ');
        std::optional<double> v[3];
        for (size_t i = 0; i < 3 && i < nums.size(); ++i) v[i] = engine::parse_number(nums[i]);
        if (!v[0] || !v[1] || !v[2]) {
            fail("orvik: buildpath failed missing vector(s)");
            reset(bot);
            return false;
        }
        if (!extent_ok(v[0]) || !extent_ok(v[1]) || !extent_ok(v[2])) {
            fail("orvik: buildpath failed: box " + head + " outside 0 to " +
                 engine::format_number(Orvik::kMaxBuildExtent));
            reset(bot);
            return false;
        }
        bot.build_x = v[0];
        bot.build_y = v[1];
        bot.build_z = v[2];
        // Taking the header off makes it count once: "2 1 2+++stone 4!+stone 4!" becomes "stone
        // 4!+stone 4!", and the next read goes straight to the split.
        bot.house.erase(0, at + kHeaderEnd.size());
        return true;
    }

    // Leaves the bot with extents of 1 and no plan text, so a bad header is not parsed again; the
    // next read turns to the generator if there is one.
    static void reset(Bot& bot) {
        bot.need.reset();
        bot.build_x = bot.build_y = bot.build_z = 1;
        bot.house.clear();
        bot.task = ".";
    }

    Result read_needs(Bot& bot, std::string_view list) {
        if (!o_.newneed) {
            fail("orvik: buildpath: needs cannot be registered without the inventory");
            return {};
        }
        for (std::string_view entry : Orvik::plan_pieces(list, '!')) {
            const std::vector<std::string_view> f = Orvik::plan_pieces(entry, ' ');
            if (f.size() < 2) {
                fail("orvik: need failed (node or number)");
                return {};
            }
            if (f[0] == "air") continue;
            const std::optional<double> n = engine::parse_number(f[1]);
            // The count is rounded down and held between 1 and 1e9, which fits an int: "2.9" gives
            // 2, "0" gives 1, and a word that is no number gives 1.
            const int count = n ? int(std::clamp(std::floor(*n), 1.0, 1e9)) : 1;
            o_.newneed(bot, std::string(f[0]), count, "", "");
        }
        return {.kind = Result::Kind::Bot};
    }

    Result read_cells(Bot& bot, std::string_view list, const std::optional<Vec3>& origin) {
        // A plan without a header comes here with whatever extents the bot already had, so they
        // are tested again before they are cast to int and bound the loops.
        if (!extent_ok(bot.build_x) || !extent_ok(bot.build_y) || !extent_ok(bot.build_z)) {
            fail("orvik: buildpath failed missing vector(s)");
            return {};
        }
        const int nx = int(*bot.build_x), ny = int(*bot.build_y), nz = int(*bot.build_z);
        std::vector<std::pair<std::string_view, double>> runs;
        for (std::string_view run : Orvik::plan_pieces(list, '!')) {
            const std::vector<std::string_view> f = Orvik::plan_pieces(run, ' ');
            const std::optional<double> n = f.size() < 2 ? std::nullopt : engine::parse_number(f[1]);
            // Whole counts only, because the walk waits for left to be exactly 0; 2.5 would step
            // from 0.5 to -0.5 and the run would not end.
            if (!n || *n < 1 || *n != std::floor(*n)) {
                fail("orvik: buildpath failed (node or number)");
                return {};
            }
            runs.emplace_back(f[0], *n);
        }
        std::optional<Vec3> at = origin;
        if (!at) at = bot.object.get_pos();
        if (!at) return {};
        // Centres the box on x and z and starts it one node below the position. With an extent of
        // 4 and x at 10 the base is 8, and the cells run from 8 to 12.
        const Vec3 base{at->x - *bot.build_x / 2, at->y - 1, at->z - *bot.build_z / 2};
        o_.showstatus(bot, "create (home) build path");

        Result out{.kind = Result::Kind::Path};
        const engine::Protection& protection = game_.protection();
        // The runs are walked along the scan, never expanded: a count may be far beyond the box.
        size_t r = 0;
        // What remains of the current run, kept as a double because a count may be larger than an
        // int can hold.
        double left = runs.empty() ? 0 : runs[0].second;
        // Extents are inclusive, so "2 1 2" covers 3 * 2 * 3 = 18 cells. z runs fastest, then x,
        // then y, the same order in which copy_plan writes its runs; changing one without the
        // other would scramble every copied plan.
        for (int y = 0; y <= ny; ++y)
            for (int x = 0; x <= nx; ++x)
                for (int z = 0; z <= nz; ++z) {
                    while (left == 0 && r < runs.size()) left = ++r < runs.size() ? runs[r].second : 0;
                    if (r >= runs.size()) return out;  // the rest of the box is empty
                    --left;
                    const std::string_view name = runs[r].first;
                    // Air uses up its share of the run but yields no placement, and its cell is
                    // not tested for protection.
                    if (name == "air") continue;
                    const Vec3 pos = engine::round(base + Vec3(x, y, z));
                    // One protected cell gives up the whole path, including the placements
                    // gathered so far.
                    if (protection.is_protected(pos, "")) return {};
                    out.path.push_back({pos, std::string(name)});
                    o_.showpath(pos, 2);
                }
        return out;
    }

    engine::Game& game_;
    Orvik& o_;
};

}  // namespace

void load_buildplan(engine::Game& game, Orvik& o) {
    // The reader is owned by the stored function and lives as long as it does. It keeps only
    // references to game and o, so both must outlive that function.
    auto reader = std::make_shared<PlanReader>(game, o);
    o.buildpath = [reader](Bot& bot, bool need, const std::optional<Vec3>& origin) {
        return reader->read(bot, need, origin);
    };
}

}  // namespace orvik
