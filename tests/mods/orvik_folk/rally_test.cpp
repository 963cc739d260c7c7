// The rallying leader: one call for help per fight, and a new one in the next fight.
#include <gtest/gtest.h>

#include <vector>

#include "mods/orvik_folk/folk_fixture.hpp"

namespace orvik_folk::test {
namespace {

class FolkRallyTest : public FolkTest {
protected:
    void SetUp() override {
        FolkTest::SetUp();
        if (HasFatalFailure()) return;
        orvik::BotFn call = o->searchhelp;
        ASSERT_TRUE(call);
        o->searchhelp = [this, call](Bot& b) {
            callers.push_back(b.botname);
            return call(b);
        };
    }
    std::vector<std::string> callers;
};

TEST_F(FolkRallyTest, CallsForHelpOncePerFightAndAgainInTheNext) {
    Bot& leader = villager("folk18");
    Bot& mate = villager("folk2", 20, 0);  // far out of sight: a leader's call reaches it anyway
    Bot& enemy = villager("dum", 0, -3);
    const FolkFields* f = nullptr;

    // No fight: nothing to call for.
    EXPECT_FALSE(leader.step(leader, 0.1));
    EXPECT_TRUE(callers.empty());

    leader.fight = enemy.object;
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(leader.step(leader, 0.1)) << "the tick always goes on";
    EXPECT_EQ(callers, std::vector<std::string>{leader.botname});
    f = leader.find_part<FolkFields>(kPackage);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->command, 1);
    EXPECT_EQ(mate.fight, enemy.object) << "the leader hands its target to its team";

    // The fight is over; the next one brings a new call.
    leader.fight = {};
    EXPECT_FALSE(leader.step(leader, 0.1));
    EXPECT_FALSE(f->command);
    mate.fight = {};
    leader.fight = enemy.object;
    for (int i = 0; i < 3; ++i) leader.step(leader, 0.1);
    EXPECT_EQ(callers.size(), 2u);
    EXPECT_EQ(mate.fight, enemy.object);

    // An enemy that is gone ends the fight as well.
    ObjectRef(enemy.object).remove();
    leader.step(leader, 0.1);
    EXPECT_FALSE(f->command);
    EXPECT_EQ(callers.size(), 2u);
}

}  // namespace
}  // namespace orvik_folk::test
