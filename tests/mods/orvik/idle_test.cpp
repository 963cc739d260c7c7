// Idle acts: the edge record's playback, pickpocketing, taking offence at staring, small talk.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

// An entity with no behaviour of its own. It gives the looks something to meet that is neither a
// player nor a bot.
class Critter : public engine::Entity {};

// Replaces the bot's outward acts with recorders, so a test can read from said, punched and talked
// what steal, social_look and idle_act decided. The replaced calls have no further effect on the
// world.
class IdleTest : public OrvikTest {
protected:
    void SetUp() override {
        OrvikTest::SetUp();
        // Keeps the key and the forced flag and drops the name argument, so these tests cannot
        // tell whom a line was meant for.
        o->sayrnd = [this](Bot&, const std::string& key, const std::string&, bool forced) {
            said.push_back({key, forced});
            return true;
        };
        // Does the bare count arithmetic and leaves needs, mood and tools alone. An entry that
        // falls to zero or below is erased, so 5 followed by -5 leaves no entry and inv.empty()
        // can stand for "nothing taken".
        o->invadd = [](Bot& b, const std::string& item, int n, bool) {
            if ((b.inv[item] += n) <= 0) b.inv.erase(item);
            return true;
        };
        // Records the blow without dealing damage, so the same player can be robbed many times
        // over.
        o->punch = [this](Bot&, ObjectRef obj, double damage) {
            punched.push_back({obj, damage});
            return true;
        };
        o->rnd_talk_to = [this](Bot&, ObjectRef obj) {
            talked.push_back(obj);
            return true;
        };
    }
    int times_said(const std::string& key) const {
        int n = 0;
        for (const auto& s : said) n += s.first == key;
        return n;
    }
    // Registers the entity type on every call before adding one; the tests here call it once each.
    ObjectRef critter(Vec3 pos) {
        engine::EntityKind k;
        k.make = [] { return std::make_unique<Critter>(); };
        game.objects().register_entity("t:critter", k);
        return add("t:critter", pos);
    }
    engine::Player& victim(Vec3 pos = {2, kGround + 0.5, 0}) {
        engine::Player& p = player();
        p.set_pos(pos);
        return p;
    }

    std::vector<std::pair<std::string, bool>> said;
    std::vector<std::pair<ObjectRef, double>> punched;
    std::vector<ObjectRef> talked;
};

// Playback uses up one count per idle step. With times = 2 the first step leaves 1 and ends before
// the fall check; the second drops the record and goes on to that check.
TEST_F(IdleTest, SwitchingOffClearsTheEdgeRecordWhichIdlingOtherwisePlaysBack) {
    Bot& b = bot(add());
    b.isrnd = true;
    b.falllook = FallLook{.yaws = {4.71}, .n = 1, .times = 7};
    EXPECT_TRUE(o->rndwalk(b, false));
    EXPECT_FALSE(b.isrnd);
    EXPECT_FALSE(b.falllook) << "cleared with counts left";

    int walks = 0, falls = 0;
    // Returning false lets the step continue past this hook, so walks counts steps even when
    // playback ends them early.
    b.on_random_walk = [&walks](Bot&) { return ++walks, false; };
    o->falling = [&falls](Bot&) { return ++falls, true; };
    b.falllook = FallLook{.yaws = {4.71}, .n = 1, .times = 2};
    EXPECT_TRUE(o->rndwalk(b, true));
    EXPECT_TRUE(b.isrnd);
    ASSERT_TRUE(b.falllook);
    EXPECT_EQ(b.falllook->times, 1);
    EXPECT_EQ(falls, 0);
    EXPECT_TRUE(o->rndwalk(b, true));
    EXPECT_FALSE(b.falllook);
    EXPECT_EQ(falls, 1) << "the fall check runs once the record is used up";
    EXPECT_EQ(walks, 2);

    // A record without safe sides is dropped when it runs out and the act goes on.
    b.falllook = FallLook{.ignore = true, .yaws = {}, .n = 0, .times = 1};
    // This record is used up in a single step as well, but falls stays at 1: with no sides stored,
    // the step does not reach the fall check.
    o->rndwalk(b, true);
    EXPECT_FALSE(b.falllook);
    EXPECT_EQ(falls, 1);
}

TEST_F(IdleTest, StealingTakesAPocketStackButNeverTheWieldedOneOrBeyondTheHotbar) {
    engine::Player& p = victim();
    ObjectRef other_bot = add("orvik:bot", {1, kGround + 1.5, 0});
    // Each row spoils one condition for stealing and keeps the others favourable, so a theft
    // points to the check that failed.
    struct Refusal {
        const char* what;
        double mood;
        int stealing;
        const char* relation;
        bool at_player;
    } refusals[] = {
        {"bad mood", 0.5, 1, "", true},
        {"not a thief", 10, 0, "", true},
        {"a friend", 10, 1, "member", true},
        {"not a player", 10, 1, "", false},
    };
    for (const Refusal& c : refusals) {
        Bot& b = bot(add());
        b.mood = c.mood;
        b.stealing = c.stealing;
        ObjectRef target = c.at_player ? p.object() : other_bot;
        o->known(b, target, c.relation);
        p.inventory().set_stack("main", 2, engine::ItemStack("default:dirt", 5));
        // A refusal returns true, just as a successful theft does; false comes back when the
        // pockets hold nothing to take. The result alone proves nothing here, hence the checks on
        // both inventories.
        EXPECT_TRUE(o->steal(b, target)) << c.what;
        EXPECT_TRUE(b.inv.empty()) << c.what;
        EXPECT_EQ(p.inventory().get_stack("main", 2).count, 5) << c.what;
        b.object.remove();
    }
    EXPECT_TRUE(punched.empty());

    Bot& thief = bot(add());
    thief.stealing = 1;
    ASSERT_TRUE(p.set_wield_index(3));
    engine::Inventory& pocket = p.inventory();
    // The refusal rows left five dirt in slot 2, which the thief would otherwise find.
    pocket.clear_list("main");
    pocket.set_stack("main", 3, engine::ItemStack("default:stone", 3));
    pocket.set_stack("main", 9, engine::ItemStack("default:stone", 9));
    EXPECT_FALSE(o->steal(thief, p.object())) << "only the wielded slot and slots past 8 hold something";
    EXPECT_TRUE(thief.inv.empty());

    std::map<std::string, int> taken;
    int fights = 0, flights = 0;
    // The stack taken and the reaction afterwards both vary by chance, so the round is repeated
    // until either outcome of each can be expected to turn up.
    for (int i = 0; i < 60; ++i) {
        thief.inv.clear();
        // The relation, opponent and temper left by one theft would carry into the next; starting
        // temper at 0 also lets the rise of 0.5 be checked exactly.
        thief.known.clear();
        thief.fight = {};
        thief.temper = 0;
        pocket.set_stack("main", 5, engine::ItemStack("default:dirt", 5));
        pocket.set_stack("main", 7, engine::ItemStack("default:sand", 7));
        ASSERT_TRUE(o->steal(thief, p.object()));
        ASSERT_EQ(thief.inv.size(), 1u);
        const auto& [item, count] = *thief.inv.begin();
        ++taken[item];
        EXPECT_TRUE(pocket.get_stack("main", item == "default:dirt" ? 5 : 7).empty()) << "the whole stack";
        EXPECT_EQ(count, item == "default:dirt" ? 5 : 7);
        EXPECT_EQ(pocket.get_stack("main", 3).count, 3);
        EXPECT_EQ(pocket.get_stack("main", 9).count, 9);
        const std::string relation = o->getknown(thief, p.object());
        if (relation == "fight") {
            ++fights;
            EXPECT_EQ(thief.fight, p.object());
            EXPECT_DOUBLE_EQ(thief.temper, 0.5);
        } else {
            ++flights;
            EXPECT_EQ(relation, "fly");
            EXPECT_FALSE(thief.fight);
        }
    }
    EXPECT_EQ(taken.size(), 2u) << "either stack may go";
    EXPECT_GT(fights, 0);
    EXPECT_GT(flights, fights);
    // One punch per theft, whether the thief then fights or flees, and none from the refusals or
    // the empty-handed try.
    ASSERT_EQ(punched.size(), 60u);
    EXPECT_EQ(punched.back().first, p.object());
    EXPECT_EQ(punched.back().second, 1);
}

TEST_F(IdleTest, ThiefStealsWheneverTheLookReachesAPlayerEvenWhenListedLast) {
    // The thief itself and a creature come before the player in the engine's order.
    Bot& b = bot(add());
    critter({1, kGround + 1.5, 0});
    engine::Player& p = victim();
    b.stealing = 1;
    // Rules out complaints about staring, so that in a good mood a look that was used can only
    // have been a theft.
    b.annoyed_by_staring = 0;
    for (double mood : {10.0, 0.0}) {
        b.mood = mood;
        int looks = 0, thefts = 0;
        for (int i = 0; i < 200; ++i) {
            b.inv.clear();
            p.inventory().set_stack("main", 2, engine::ItemStack("default:dirt", 5));
            const bool used = o->social_look(b);
            const bool stole = !b.inv.empty();
            looks += used;
            thefts += stole;
            EXPECT_EQ(stole, p.inventory().get_stack("main", 2).empty());
            if (mood >= 1) {
                EXPECT_EQ(used, stole) << "every look that reaches the player steals";
            }
        }
        // Keeps the loop from passing without testing anything: in the bad mood too, looks must be
        // used, yet none may steal.
        EXPECT_GT(looks, 20) << mood;
        EXPECT_EQ(thefts > 0, mood >= 1) << mood;
    }
}

TEST_F(IdleTest, StaringEscalatesToAFightAfterTheSecondComplaintButNeverAtACreature) {
    Bot& b = bot(add());
    engine::Player& p = victim();
    b.mood = -1;
    std::vector<ObjectRef> detected;
    b.on_detect_enemy = [&detected](Bot&, ObjectRef obj) { return detected.push_back(obj), true; };
    bool attacked = false;
    for (int i = 0; i < 3000 && !attacked; ++i) {
        // Copied before the look, because an attack clears the record and its final step could not
        // be read afterwards.
        const std::optional<Staring> before = b.staring;
        const int complaints = times_said("what are you staring at?");
        o->social_look(b);
        if (b.fight) {
            attacked = true;
            ASSERT_TRUE(before);
            EXPECT_EQ(before->name, "ann");
            EXPECT_EQ(before->step, 3) << "started at 1, raised by each of two complaints";
            EXPECT_DOUBLE_EQ(b.temper, 1);
            EXPECT_EQ(b.fight, p.object());
            EXPECT_FALSE(b.staring);
            EXPECT_EQ(times_said("come here"), 1);
            EXPECT_EQ(detected, std::vector<ObjectRef>{p.object()});
        } else if (times_said("what are you staring at?") > complaints) {
            ASSERT_TRUE(before && b.staring);
            EXPECT_EQ(b.staring->step, before->step + 1);
        } else if (b.staring) {
            EXPECT_EQ(b.staring->step, 1) << "a look that misses the offender starts over";
        }
    }
    EXPECT_TRUE(attacked);

    Bot& c = bot(add());
    ObjectRef creature = critter({-2, kGround + 1.5, 0});
    // Step 3 is where a player would be attacked. For a creature the record is dropped on the
    // first look instead, and no fight follows.
    c.staring = Staring{Orvik::object_name(creature), 3};
    for (int i = 0; i < 100; ++i) {
        o->social_look(c);
        EXPECT_FALSE(c.fight);
        EXPECT_FALSE(c.staring) << "a creature is never found again by name";
    }
}

TEST_F(IdleTest, ATeamMateInTheAirIsPointedOutEvenInABadMood) {
    Bot& b = bot(add());
    b.object.set_yaw(0);  // facing +z
    b.mood = 0;
    b.annoyed_by_staring = 0;
    engine::Player& p = victim();
    struct Case {
        const char* what;
        double feet;
        std::string team;
        bool cries;
    } cases[] = {
        {"in the air", kGround + 3.5, "", true},
        {"on the ground", kGround + 0.5, "", false},
        {"another team in the air", kGround + 3.5, "red", false},
    };
    for (const Case& c : cases) {
        p.set_pos({0, c.feet, 3});
        // An empty team in the table stands for the bot's own team, which is known only once the
        // bot exists.
        o->team_player[p.name()] = c.team.empty() ? b.team : c.team;
        said.clear();
        for (int i = 0; i < 50; ++i) o->social_look(b);
        EXPECT_EQ(times_said("its flying!") > 0, c.cries) << c.what;
        // Whatever is said must be forced; in the rows where nothing is said this holds trivially.
        for (const auto& s : said) EXPECT_TRUE(s.second) << c.what << ": forced";
    }
}

TEST_F(IdleTest, ChatPartnerIsTheNearestVisibleExaminedNeverItself) {
    Bot& b = bot(add());
    // The wall hides the bot at distance 3, which leaves those at 4 and 6 in view; the one at 4
    // must be chosen.
    for (int y = 1; y <= 4; ++y) game.map().set_node(Vec3(-1, y, 0), engine::Node{"default:stone"});
    add("orvik:bot", {-3, kGround + 1.5, 0});  // nearest, behind a wall
    ObjectRef near = add("orvik:bot", {0, kGround + 1.5, 4});
    add("orvik:bot", {0, kGround + 1.5, 6});
    // Small talk is only one of the possible idle acts, so many are run, and the check that talked
    // is not empty keeps the loop below from passing on nothing.
    for (int i = 0; i < 4000; ++i) o->idle_act(b);
    ASSERT_FALSE(talked.empty());
    for (ObjectRef partner : talked) EXPECT_EQ(partner, near);
}

}  // namespace
}  // namespace orvik::test
