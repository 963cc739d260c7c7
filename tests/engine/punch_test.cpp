/*
 * Checks the damage formula for punches and what a punch then does to entities and players. A
 * punch works out the damage, offers it to the target's callback, takes it from the health unless
 * the callback answers true, and handles death at zero. Entities are removed when they die of a
 * punch, while players stay where they are until they respawn. Several tests punch again from
 * inside a callback, where removal has to wait and the nesting has a limit.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/objects.hpp"
#include "engine/players.hpp"
#include "engine/settings.hpp"
#include "objects_fixture.hpp"

namespace engine::test {
namespace {

TEST(PunchDamage, StandardFormula) {
    auto caps = [](std::map<std::string, int> groups, double fpi) {
        ToolCapabilities c;
        c.full_punch_interval = fpi;
        c.damage_groups = std::move(groups);
        return c;
    };
    // Damage is the sum over shared groups of tool value times armour percent, scaled by time over
    // interval held between 0 and 1, and rounded once at the end. So 5 at half the interval is
    // 2.5, giving 3, and 7 against 50 is 3.5, giving 4. Two groups of 0.3 make 0.6 and give 1,
    // where rounding each first would give 0. Armour above 100 raises the damage: 8 against 300
    // gives 24. A zero interval or a time that is not a number counts as a full punch.
    struct Case {
        const char* what;
        ToolCapabilities tool;
        Groups armor;
        double time;
        int damage;
    } cases[] = {
        {"full interval", caps({{"fleshy", 5}}, 1.0), {{"fleshy", 100}}, 1.0, 5},
        {"longer than the interval", caps({{"fleshy", 5}}, 1.0), {{"fleshy", 100}}, 9.0, 5},
        {"half the interval", caps({{"fleshy", 5}}, 1.0), {{"fleshy", 100}}, 0.5, 3},  // 2.5 rounds up
        {"just under a half", caps({{"fleshy", 5}}, 1.0), {{"fleshy", 100}}, 0.49, 2},
        {"armour halves", caps({{"fleshy", 7}}, 1.0), {{"fleshy", 50}}, 1.0, 4},  // 3.5 rounds up
        {"groups add before rounding",
         caps({{"fleshy", 1}, {"snappy", 1}}, 1.0),
         {{"fleshy", 30}, {"snappy", 30}},
         1.0,
         1},
        {"group the target lacks", caps({{"cracky", 9}}, 1.0), {{"fleshy", 100}}, 1.0, 0},
        {"immortal", caps({{"fleshy", 9}}, 1.0), {{"fleshy", 100}, {"immortal", 1}}, 1.0, 0},
        {"zero interval", caps({{"fleshy", 4}}, 0.0), {{"fleshy", 100}}, 0.0, 4},
        {"negative time", caps({{"fleshy", 4}}, 1.0), {{"fleshy", 100}}, -3.0, 0},
        {"time not a number", caps({{"fleshy", 4}}, 1.0), {{"fleshy", 100}}, NAN, 4},
        {"strong armour", caps({{"fleshy", 8}}, 1.0), {{"fleshy", 300}}, 1.0, 24},
    };
    for (const auto& c : cases) EXPECT_EQ(Objects::punch_damage(c.tool, c.armor, c.time), c.damage) << c.what;
}

class Punch : public ObjectsTest {};

TEST_F(Punch, CallbackFirstThenHealthThenDeath) {
    // Entities start with 10 health here: 4 damage leaves 6, and 12 takes it to zero and runs the
    // death callback. A callback that sets the health to 3 there cancels the removal.
    struct Case {
        const char* what;
        bool handled;
        int revive_to;  // on_death sets this health; 0: does not
        int damage;
        int hp_after;  // -1: removed
        int deaths;
    } cases[] = {
        {"engine takes the damage", false, 0, 4, 6, 0},
        {"callback handled it", true, 0, 4, 10, 0},
        {"killed and removed", false, 0, 12, -1, 1},
        {"killed, revived in on_death", false, 3, 12, 3, 1},
        {"zero damage still reaches the callback", false, 0, 0, 10, 0},
    };
    for (const auto& c : cases) {
        int deaths = 0;
        // Assigned before the objects are added, so that they are made with these callbacks. The
        // lambdas refer to this round's c and deaths.
        configure = [&](Probe& p) {
            p.punched = [&](Probe&, ObjectRef, double, int) { return c.handled; };
            p.died = [&](Probe& self, ObjectRef) {
                ++deaths;
                if (c.revive_to) self.object.set_hp(c.revive_to);
            };
        };
        ObjectRef target = add({0, 2, 0});
        ObjectRef hitter = add({0, 2, 3});
        Probe* pr = probe(target);
        // The damage worked out is returned even when the callback handled the punch and no health
        // was lost.
        EXPECT_EQ(target.punch(hitter, 1.0, fleshy(c.damage)), c.damage) << c.what;
        if (c.hp_after < 0) {
            EXPECT_FALSE(target.valid()) << c.what;
        } else {
            ASSERT_TRUE(target.valid()) << c.what;
            EXPECT_EQ(*target.get_hp(), c.hp_after) << c.what;
            // The probe pointer is read only in this branch, because it belongs to the entity and
            // dies with it when the target is removed.
            EXPECT_EQ(pr->punch_damage, std::vector<int>{c.damage}) << c.what;
        }
        EXPECT_EQ(deaths, c.deaths) << c.what;
        // Both objects go before the round ends, since their callbacks refer to its local
        // variables. In the killed case the target is gone already and the handle is stale.
        target.remove();
        hitter.remove();
    }
}

TEST_F(Punch, SetHpAloneNeverRemovesAnEntity) {
    ObjectRef r = add({0, 2, 0});
    ASSERT_TRUE(r.set_hp(0));
    game.run(1);
    EXPECT_TRUE(r.valid());
    EXPECT_EQ(*r.get_hp(), 0);
    // Negative health is held at zero, so code reading it need not expect values below that.
    ASSERT_TRUE(r.set_hp(-5));
    EXPECT_EQ(*r.get_hp(), 0);
    // The next punch finds it at 0 and it dies.
    r.punch({}, 1, fleshy(0));
    // The punch did no damage, yet the entity died: what counts is the health after the punch, not
    // whether this punch lowered it.
    EXPECT_FALSE(r.valid());
}

TEST_F(Punch, SelfPunchReentersAtOnceAndRemovalWaits) {
    bool destroyed = false;
    std::vector<std::string> trace;
    configure = [&](Probe& p) {
        // The flag tells two moments apart: the handle turning invalid at death, and the entity
        // itself being destroyed later.
        p.destroyed = &destroyed;
        p.punched = [&](Probe& self, ObjectRef puncher, double, int damage) {
            trace.push_back("punch " + std::to_string(damage));
            // Only the outer punch has damage 3, so the inner one of 20 does not punch again. It
            // takes the health from 10 to zero and runs the death callback before control comes
            // back here.
            if (damage == 3) {
                // The bot way: hurt itself through a punch, then go on using its own fields.
                self.object.punch(self.object, 1.0, fleshy(20));
                trace.push_back(std::string("back, valid ") + (self.object.valid() ? "yes" : "no") +
                                ", destroyed " + (destroyed ? "yes" : "no"));
                // This write goes to a member of an entity that has already died. It is valid only
                // because destruction waits until the outermost punch is done.
                self.data = "still usable";
            }
            return false;
        };
        p.died = [&](Probe&, ObjectRef killer) { trace.push_back("death"); };
    };
    ObjectRef r = add({0, 2, 0});
    EXPECT_EQ(r.punch(r, 1.0, fleshy(3)), 3);
    EXPECT_EQ(trace,
              (std::vector<std::string>{"punch 3", "punch 20", "death", "back, valid no, destroyed no"}));
    // By the time the outer punch has returned, the waiting removal has been carried out.
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(r.valid());
}

TEST_F(Punch, EndlessSelfPunchesAreCut) {
    int punches = 0;
    configure = [&](Probe& p) {
        p.punched = [&](Probe& self, ObjectRef, double, int) {
            ++punches;
            // Zero damage and a callback answering true leave the health alone, so death cannot
            // end this recursion. Only the depth limit does, and without one the stack would run
            // out.
            self.object.punch(self.object, 1.0, fleshy(0));
            return true;
        };
    };
    ObjectRef r = add({0, 2, 0});
    r.punch({}, 1.0, fleshy(0));
    EXPECT_EQ(punches, Objects::kMaxPunchDepth);
    EXPECT_TRUE(game.log().contains("nested"));
    EXPECT_TRUE(r.valid());
}

TEST_F(Punch, DirectionDefaultsToPuncherTowardsTarget) {
    std::optional<Vec3> dir;
    // A separate entity type is used because the test needs the direction argument, which the
    // probe's punched callback does not pass on.
    struct DirProbe : Entity {
        std::optional<Vec3>* out = nullptr;
        bool on_punch(ObjectRef, double, const ToolCapabilities&, std::optional<Vec3> d, int) override {
            *out = d;
            return true;
        }
    };
    EntityKind k;
    k.make = [&] {
        auto e = std::make_unique<DirProbe>();
        e->out = &dir;
        return e;
    };
    game.objects().register_entity("t:dir", k);
    ObjectRef target = add({0, 2, 0}, "", "t:dir");
    ObjectRef hitter = add({0, 2, 4});
    target.punch(hitter, 1, fleshy(1));
    ASSERT_TRUE(dir);
    // From the hitter at z = 4 to the target at z = 0 is (0, 0, -4), which becomes (0, 0, -1) at
    // unit length. A direction passed by the caller takes its place.
    EXPECT_EQ(*dir, (Vec3{0, 0, -1}));
    target.punch(hitter, 1, fleshy(1), Vec3{1, 0, 0});
    EXPECT_EQ(*dir, (Vec3{1, 0, 0}));
    target.punch({}, 1, fleshy(1));  // from nowhere: no direction
    EXPECT_FALSE(dir);
    EXPECT_GT(game.objects().time_from_last_punch(hitter), -1);
}

TEST_F(Punch, PlayersTakeDamageAndDieWhereTheyStand) {
    game.settings().set("static_spawnpoint", "(0, 0.5, 0)");
    std::vector<std::string> trace;
    game.players().register_on_dieplayer([&](Player& p, const HpChangeReason& why) {
        trace.push_back("die " + p.name() + " " + why.type + " hp " + std::to_string(p.get_hp()));
    });
    game.players().register_on_respawnplayer([&](Player& p) {
        trace.push_back("respawn hp " + std::to_string(p.get_hp()));
        return false;
    });
    ObjectRef pl = game.players().join("ann");
    ASSERT_TRUE(pl.valid());
    ObjectRef hitter = add({3, 1, 0});
    pl.set_pos({5, 0.5, 5});
    EXPECT_EQ(pl.punch(hitter, 1, fleshy(7)), 7);
    EXPECT_EQ(*pl.get_hp(), 13);
    // A punch callback answering true keeps the health; the dead are not punched at all.
    int punched = 0;
    // Registered after the first punch, this callback counts two of the four: the one it blocks
    // and the deadly one. The punch at the dead player must not reach it.
    bool keep = true;
    game.players().register_on_punchplayer(
        [&](Player&, ObjectRef, double, const ToolCapabilities&, std::optional<Vec3>, int) {
            ++punched;
            return keep;
        });
    pl.punch(hitter, 1, fleshy(5));
    EXPECT_EQ(*pl.get_hp(), 13);
    // Players are not removed: at 0 they die where they stand, until they respawn.
    keep = false;
    // 13 health minus 50 stops at zero, and the die callback already sees that zero, as the trace
    // shows.
    pl.punch(hitter, 1, fleshy(50));
    EXPECT_TRUE(pl.valid());
    EXPECT_EQ(*pl.get_hp(), 0);
    EXPECT_EQ(*pl.get_pos(), (Vec3{5, 0.5, 5}));
    pl.punch(hitter, 1, fleshy(5));
    EXPECT_EQ(punched, 2);
    EXPECT_EQ(trace, std::vector<std::string>{"die ann punch hp 0"});
    ASSERT_TRUE(game.players().respawn(*pl.player()));
    EXPECT_EQ(*pl.get_hp(), 20);
    EXPECT_EQ(*pl.get_pos(), (Vec3{0, 0.5, 0}));
    EXPECT_EQ(trace, (std::vector<std::string>{"die ann punch hp 0", "respawn hp 20"}));
    // Removal is refused for players; their objects end by leaving the game.
    EXPECT_FALSE(pl.remove());
}

}  // namespace
}  // namespace engine::test
