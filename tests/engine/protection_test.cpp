/*
 * Checks how protection handlers are combined, how an area is tested by sampling points, and how
 * violations are reported. Handlers registered on a Game's Protection are asked in order until one
 * gives an answer, and the area test puts its sample points to them. Violation callbacks follow
 * another rule: they are all told.
 */
#include "engine/protection.hpp"

#include <gtest/gtest.h>

#include <set>

#include "engine/game.hpp"
#include "engine/log.hpp"

namespace engine {
namespace {

TEST(Protection, TheFirstHandlerThatAnswersDecides) {
    Game game;
    Protection& prot = game.protection();
    EXPECT_FALSE(prot.is_protected({0, 0, 0}, ""));  // nothing registered: nothing protected

    std::vector<std::string> asked;
    // Owner "ann" holds x >= 10; the empty name asks "protected against anyone?".
    prot.register_protection([&](Vec3 p, const std::string& name) -> std::optional<bool> {
        asked.push_back("area:" + name);
        if (p.x < 10) return std::nullopt;
        return name != "ann";
    });
    prot.register_protection([&](Vec3 p, const std::string& name) -> std::optional<bool> {
        asked.push_back("all:" + name);
        return p.y < 0;
    });
    struct Case {
        Vec3 pos;
        std::string name;
        bool expect;
    } cases[] = {
        {{10, 5, 0}, "bob", true},   {{10, 5, 0}, "ann", false}, {{10, 5, 0}, "", true},
        {{0, 5, 0}, "ann", false},   {{0, -1, 0}, "ann", true},  {{10, -1, 0}, "ann", false},
    };
    for (const auto& c : cases) EXPECT_EQ(prot.is_protected(c.pos, c.name), c.expect) << c.name << c.pos.x << c.pos.y;
    // The table above has filled the list, so it is emptied to record a single question.
    asked.clear();
    prot.is_protected({10, 0, 0}, "bob");
    EXPECT_EQ(asked, std::vector<std::string>{"area:bob"});  // later handlers are not asked
}

TEST(Protection, AreasAreSampledAtMostTheIntervalApart) {
    Game game;
    std::set<double> protected_x;
    game.protection().register_protection([&](Vec3 p, const std::string&) -> std::optional<bool> {
        // The lookup compares doubles exactly, so it can match only because the sampled positions
        // are rounded to whole nodes first.
        return protected_x.count(p.x) > 0 && p.y == 0 && p.z == 0;
    });
    // A span of 10 with an interval of 4 needs three steps, since two would be 5 apart. Node 5
    // falls between the samples 3 and 7 and is missed. Intervals of 1 and below, zero and negative
    // ones included, must not be used as a divisor or step as they are.
    struct Case {
        double px;
        double interval;
        bool expect;
    } cases[] = {
        // 0..10 with interval 4: samples at 0, 3.33, 6.67, 10, rounded to 0, 3, 7, 10.
        {0, 4, true}, {3, 4, true}, {7, 4, true}, {10, 4, true}, {5, 4, false},
        // Every node with an interval of 1, 0 or less.
        {5, 1, true}, {5, 0, true}, {5, -2, true},
    };
    for (const auto& c : cases) {
        protected_x = {c.px};
        // The corners are passed with the larger x first, so the area test has to put them in
        // order itself.
        EXPECT_EQ(game.protection().is_area_protected({10, 0, 0}, {0, 0, 0}, "x", c.interval), c.expect)
            << c.px << " " << c.interval;
    }
}

TEST(Protection, ViolationsAreLoggedAndReported) {
    Game game;
    std::vector<std::string> seen;
    game.protection().register_on_protection_violation(
        [&](Vec3 p, const std::string& name) { seen.push_back("1:" + name + to_string(p)); });
    game.protection().register_on_protection_violation(
        [&](Vec3, const std::string& name) { seen.push_back("2:" + name); });
    // One violation reaches both callbacks in registration order but raises the count by one only.
    game.protection().record_protection_violation({1, 2, 3}, "bob");
    EXPECT_EQ(seen, (std::vector<std::string>{"1:bob(1,2,3)", "2:bob"}));
    EXPECT_TRUE(game.log().contains("bob tried to change protected position (1,2,3)"));
    EXPECT_EQ(game.protection().violation_count(), 1u);
}

}  // namespace
}  // namespace engine
