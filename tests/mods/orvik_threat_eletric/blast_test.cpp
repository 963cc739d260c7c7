// The electric blast: damage falling off with distance, dropped items, clumps, the throw and
// refused values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/players.hpp"
#include "mods/orvik_nitroglycerine/nitroglycerine.hpp"
#include "tests/mods/orvik_threat_eletric/eletric_fixture.hpp"

namespace orvik_threat_eletric::test {
namespace {

// Calls explode directly and runs no game step afterwards, so hit points, velocities and nodes are
// read just as the blast leaves them. The expected numbers share one pattern: a target at distance
// d loses 8 * r / d, with d counted as at least 1, as far out as 2 * r, and is thrown at up to 8 *
// r. Targets here hang around one centre, and each test changes one thing: the kind of target,
// protection, the arguments or the presence of the blast library.
constexpr Vec3 kCentre{0, 5, 0};  // in the air, so nothing stands in the way

using EletricBlastTest = EletricTest;

TEST_F(EletricBlastTest, DamageFallsOffWithDistanceAndEverythingIsThrownAway) {
    constexpr double r = 5;
    struct Case {
        double d;
        int hp;        // after the blast
        double speed;  // of the throw
    };
    // For r = 5 the full damage is 8 * 5 = 40. It holds up to distance 1 and is then divided by
    // the distance: 40 / 2 = 20 leaves 980, 40 / 10 = 4 leaves 996. 10.5 lies past twice the
    // radius. The throw is 40 from distance 1 on and shrinks inside it: 40 * 0.5 = 20, and nothing
    // at the centre.
    const std::vector<Case> cases = {
        {0, 960, 0}, {0.5, 960, 20}, {1, 960, 40}, {2, 980, 40}, {5, 992, 40}, {10, 996, 40}, {10.5, 1000, 0},
    };
    std::vector<ObjectRef> targets;
    for (size_t i = 0; i < cases.size(); ++i) {
        // Each on its own side, so none stands in another's node.
        const double a = double(i) * 0.9;
        targets.push_back(dummy(kCentre + Vec3(std::cos(a), 0, std::sin(a)) * cases[i].d));
    }
    t->explode(kCentre, r);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].d);
        EXPECT_EQ(targets[i].get_hp(), cases[i].hp);
        const Vec3 v = *targets[i].get_velocity();
        EXPECT_NEAR(engine::length(v), cases[i].speed, 1e-9);
        // A target at the centre has no direction away from it, and one out of reach has no
        // velocity, so neither vector could be normalised.
        if (cases[i].d > 0 && cases[i].speed > 0) {
            const Vec3 away = engine::normalize(*targets[i].get_pos() - kCentre);
            EXPECT_NEAR(engine::dot(engine::normalize(v), away), 1, 1e-9);
        }
        // Each one reached is left standing in a lightning clump.
        EXPECT_EQ(node(*targets[i].get_pos()) == orvik_electric::kClump, cases[i].hp < 1000);
    }
    ASSERT_EQ(journal("sound", kBlastSound), 1u);
    for (const engine::Effect& fx : game.effects().journal())
        if (fx.kind == "sound" && fx.name == kBlastSound) {
            EXPECT_DOUBLE_EQ(fx.gain, 0.5);
        }
}

TEST_F(EletricBlastTest, DroppedItemsAreAgedNotHurtAndThrown) {
    ObjectRef item = game.objects().add_item(kCentre + Vec3(3, 0, 0), engine::ItemStack("default:dirt"));
    ASSERT_TRUE(item.valid());
    t->explode(kCentre, 4);
    ASSERT_TRUE(item.valid());
    EXPECT_DOUBLE_EQ(item.field("age").as_number(), 890);
    EXPECT_EQ(item.field("itemstring").as_string(), "default:dirt");
    // 8 * 4 = 32: at distance 3 the throw is still the full one for radius 4.
    EXPECT_NEAR(item.get_velocity()->x, 32, 1e-9);
}

TEST_F(EletricBlastTest, PlayersRideTheCarrierAndTakeTheDamage) {
    engine::Player& ann = player();
    ann.set_pos(kCentre + Vec3(0, 0, 4));
    t->explode(kCentre, 5);
    EXPECT_EQ(ann.get_hp(), 10);
    // The throw shows on the carrier the player is attached to, not on the player, so the
    // attachment has to exist before its parent can be read.
    const std::optional<engine::Attachment> at = ann.object().get_attach();
    ASSERT_TRUE(at);
    EXPECT_EQ(at->parent.get_entity_name(), orvik_nitroglycerine::kPlayerp);
    EXPECT_NEAR(at->parent.get_velocity()->z, 40, 1e-9);
    // The hand-off is over.
    EXPECT_FALSE(game.table<orvik_nitroglycerine::OrvikNitroglycerine>(kBlastPackage)->new_player.valid());
}

TEST_F(EletricBlastTest, ClumpsComeOverProtectedNodesToo) {
    protect_everything();
    ObjectRef target = dummy(kCentre + Vec3(2, 0, 0));
    const Vec3 at = *target.get_pos();
    t->explode(kCentre, 3);
    EXPECT_EQ(target.get_hp(), 988);
    EXPECT_EQ(node(at), orvik_electric::kClump);
}

TEST_F(EletricBlastTest, BadValuesAreRefused) {
    ObjectRef target = dummy(kCentre + Vec3(1, 0, 0));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::optional<Vec3> pos;
        double r;
    };
    for (const Case& c : {Case{std::nullopt, 3}, Case{Vec3(nan, 5, 0), 3}, Case{kCentre, nan}, Case{kCentre, inf}})
        t->explode(c.pos, c.r);
    EXPECT_EQ(target.get_hp(), 1000);
    EXPECT_EQ(journal("sound", kBlastSound), 0u);
    // A negative radius reaches nothing; a big one reaches as far as it says.
    t->explode(kCentre, -1);
    EXPECT_EQ(target.get_hp(), 1000);
    ObjectRef far = dummy(kCentre + Vec3(0, 0, 20));
    // Counted after the negative radius, so that whatever that call played does not matter to the
    // check below.
    const size_t booms = journal("sound", kBlastSound);
    t->explode(kCentre, 100);
    EXPECT_EQ(far.get_hp(), 1000 - 40);
    EXPECT_EQ(journal("sound", kBlastSound), booms + 1);
}

// Runs the fixture with an empty package under the blast library's name: the package list still
// loads, but no table is found for it.
class EletricBlastAloneTest : public EletricTest {
protected:
    bool with_blast() const override { return false; }
};

TEST_F(EletricBlastAloneTest, WithoutTheBlastLibraryPlayersAreHurtButNotThrown) {
    engine::Player& ann = player();
    ann.set_pos(kCentre + Vec3(0, 0, 4));
    ObjectRef target = dummy(kCentre + Vec3(2, 0, 0));
    t->explode(kCentre, 5);
    EXPECT_EQ(ann.get_hp(), 10);
    EXPECT_FALSE(ann.object().get_attach());
    // 40 / 2 = 20, the same damage and throw as with the library; only a player's throw depends on
    // it.
    EXPECT_EQ(target.get_hp(), 980);
    EXPECT_NEAR(target.get_velocity()->x, 40, 1e-9);
}

}  // namespace
}  // namespace orvik_threat_eletric::test
