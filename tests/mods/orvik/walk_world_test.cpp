// A bot on generated terrain walks to a spot 20 nodes away with a hill between: the planner's
// search, the follower and the obstacle check together over ground nobody laid by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "engine/registry.hpp"
#include "engine/storage.hpp"
#include "tests/mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

constexpr uint64_t kSeed = 7;
// The first map chunk: nodes -32..47 on every axis.
constexpr int kLo = -32, kHi = 47;
constexpr int kSpan = 20;
constexpr int kHill = 3;  // the top stands this much above the higher end

class WalkWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        game.storage().config().mg_name = "terrain";
        std::vector<std::string> names = {"default", "orvik"};
        if (game.packages().known("builtin")) names.insert(names.begin(), "builtin");
        ASSERT_TRUE(game.packages().load(names));
        o = game.table<Orvik>("orvik");
        ASSERT_NE(o, nullptr);
        ASSERT_TRUE(game.map().emerge_area({kLo, kLo, kLo}, {kHi, kHi, kHi}));
        game.set_time_of_day(0.5);
    }

    // The height of a column's ground: its top walkable node under open cells. Nothing for water,
    // trees, and columns whose top is not in the chunk.
    std::optional<int> ground(int x, int z) {
        for (int y = kHi - 2; y > kLo; --y) {
            const engine::NodeDef* d = game.registry().node(game.map().get_node(Vec3(x, y, z)).name);
            if (!d) return std::nullopt;
            if (d->liquidtype != "none") return std::nullopt;
            if (!d->walkable) continue;
            if (d->group("tree") > 0 || d->group("leaves") > 0 || y == kHi - 2) return std::nullopt;
            return y;
        }
        return std::nullopt;
    }

    struct Hill {
        Vec3 from, to;
        int top = 0;
    };
    // The first row of kSpan + 1 columns, in a fixed scan order, that rises and falls by at most
    // one node a column and whose highest column stands kHill above both ends.
    std::optional<Hill> find_hill() {
        for (int z = kLo + 8; z <= kHi - 8; ++z)
            for (int x0 = kLo + 8; x0 + kSpan <= kHi - 8; ++x0) {
                std::vector<int> h;
                for (int i = 0; i <= kSpan; ++i) {
                    const std::optional<int> g = ground(x0 + i, z);
                    if (!g || (!h.empty() && std::abs(*g - h.back()) > 1)) break;
                    h.push_back(*g);
                }
                if (int(h.size()) != kSpan + 1) continue;
                const int top = *std::max_element(h.begin(), h.end());
                if (top < std::max(h.front(), h.back()) + kHill) continue;
                return Hill{Vec3(x0, h.front() + 1, z), Vec3(x0 + kSpan, h.back() + 1, z), top};
            }
        return std::nullopt;
    }

    engine::Game game{engine::GameOptions{.seed = kSeed}};
    Orvik* o = nullptr;
};

TEST_F(WalkWorldTest, WalksOverAHillToASpotTwentyNodesAway) {
    const std::optional<Hill> hill = find_hill();
    ASSERT_TRUE(hill) << "the terrain of this seed has a hill between two spots 20 apart";
    ASSERT_GE(hill->top + 1, std::max(hill->from.y, hill->to.y) + kHill);

    Bot* b = Orvik::is_bot(game.objects().add_entity(hill->from + Vec3(0, 0.5, 0), "orvik:bot"));
    ASSERT_NE(b, nullptr);
    b->object.set_pos(hill->from + Vec3(0, b->basey, 0));
    auto walk = std::make_shared<GoalWalk>(GoalWalk{hill->to});
    b->step = goal_walk(*o, walk);
    engine::ObjectRef obj = b->object;
    double highest = hill->from.y;
    for (double t = 0; t < 60 && !walk->arrived && obj.valid(); t += engine::Game::kDefaultStep) {
        game.step();
        if (std::optional<Vec3> p = obj.get_pos()) highest = std::max(highest, p->y - b->basey);
    }
    ASSERT_TRUE(obj.valid());
    EXPECT_TRUE(walk->arrived) << "from " << engine::to_string(hill->from) << " to " << engine::to_string(hill->to)
                               << ", now at " << engine::to_string(*obj.get_pos());
    // The shortest way keeps to the row, so it crosses the top.
    EXPECT_GE(highest, hill->top + 0.5);
}

}  // namespace
}  // namespace orvik::test
