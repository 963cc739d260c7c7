// The target search and the relation memory: who is fought, walked to or fled from, by team, kind,
// type and what the bot remembers, and relations kept across saving.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/entity.hpp"
#include "engine/objects.hpp"
#include "mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

// A creature of another framework: only its script fields "type" and "team".
class Creature : public engine::Entity {
public:
    std::string type, team;
    engine::Value field(std::string_view name) const override {
        if (name == "type" && !type.empty()) return type;
        if (name == "team" && !team.empty()) return team;
        return {};
    }
    bool set_field(std::string_view name, engine::Value value) override {
        if (name == "type") type = value.as_string();
        if (name == "team") team = value.as_string();
        return true;
    }
};

class TargetsTest : public OrvikTest {
protected:
    std::vector<std::string> said;
    int help_calls = 0;

    void SetUp() override {
        OrvikTest::SetUp();
        engine::EntityKind k;
        k.make = [] { return std::make_unique<Creature>(); };
        game.objects().register_entity("t:creature", k);
        game.objects().register_entity("t:other", k);
        o->sayrnd = [this](Bot&, const std::string& key, const std::string&, bool) {
            said.push_back(key);
            return true;
        };
        o->searchhelp = [this](Bot&) { return ++help_calls, true; };
    }
    // A bot that searches on every tick, facing +z.
    Bot& searcher(Vec3 pos = {0, kGround + 1.5, 0}) {
        Bot& b = bot(add("orvik:bot", pos));
        b.attack_chance = 1;
        b.object.set_yaw(0);
        return b;
    }
    ObjectRef creature(const std::string& type, Vec3 pos = {0, kGround + 1.5, 4}, const std::string& entity = "t:creature") {
        ObjectRef obj = add(entity, pos);
        obj.set_field("type", type);
        return obj;
    }
    engine::Player& stranger(const std::string& name, Vec3 pos = {0, kGround + 0.5, 4}) {
        engine::Player& p = player(name);
        p.set_pos(pos);
        o->team_player[name] = "red";
        return p;
    }
    void reset(Bot& b) {
        b.fight = b.fly = b.come = {};
        b.temper = 0;
        b.zeal.reset();
        said.clear();
        help_calls = 0;
    }
};

// Each object alone before a bot; the outcome does not depend on which pass decides on it.
TEST_F(TargetsTest, WhoIsChosenByTeamKindTypeAndRelation) {
    enum Outcome { Nothing, Fight, Flee, Come };
    struct Case {
        const char* what;
        std::function<ObjectRef()> make;
        const char* relation;
        bool hurt, team_fight;
        Outcome outcome;
        double temper_or_zeal;
    };
    const std::vector<Case> cases = {
        {"other-team player", [&] { return stranger("ann").object(); }, "", false, true, Fight, 2},
        {"own-team player", [&] { return player("bo").object(); }, "", false, true, Nothing, 0},
        {"other-team bot", [&] { ObjectRef r = add("orvik:bot", {0, kGround + 1.5, 4}); bot(r).team = "red"; return r; },
         "", false, true, Fight, 2},
        {"own-team bot", [&] { return add("orvik:bot", {0, kGround + 1.5, 4}); }, "", true, true, Nothing, 0},
        {"monster", [&] { return creature("monster"); }, "", false, true, Fight, 2},
        {"creature without a type", [&] { return creature(""); }, "", true, true, Nothing, 0},
        {"dropped item near a hurt bot",
         [&] { return game.objects().add_item({0, kGround + 1, 3}, engine::ItemStack("default:dirt")); }, "", true,
         true, Nothing, 0},
        {"unknown animal, unhurt", [&] { return creature("animal"); }, "", false, true, Nothing, 0},
        {"unknown animal, hurt", [&] { return creature("animal"); }, "", true, false, Fight, 2},
        {"animal remembered as enemy", [&] { return creature("animal"); }, "fight", false, false, Fight, 2},
        {"player without team fighting", [&] { return stranger("cy").object(); }, "", true, false, Nothing, 0},
        {"player remembered as enemy", [&] { return stranger("cy").object(); }, "fight", false, false, Fight, 2},
        {"player fled from", [&] { return stranger("di").object(); }, "fly", false, true, Flee, -0.3},
        {"monster fled from", [&] { return creature("monster"); }, "fly", false, true, Flee, -0.3},
        {"player who called", [&] { return stranger("ed").object(); }, "come", false, true, Come, 2},
        {"friend within 7", [&] { return stranger("fa").object(); }, "member", true, true, Nothing, 0},
        {"friend beyond 7", [&] { return stranger("fa", {0, kGround + 0.5, 10}).object(); }, "member", false, true,
         Come, 5},
    };
    for (const Case& c : cases) {
        Bot& b = searcher();
        reset(b);
        o->team_fight = c.team_fight;
        if (c.hurt) b.object.set_hp(10);
        ObjectRef obj = c.make();
        ASSERT_TRUE(obj.valid()) << c.what;
        if (*c.relation) o->known(b, obj, c.relation);
        o->searchobjects(b);
        EXPECT_EQ(b.fight == obj, c.outcome == Fight) << c.what;
        EXPECT_EQ(b.fly == obj, c.outcome == Flee) << c.what;
        EXPECT_EQ(b.come == obj, c.outcome == Come) << c.what;
        switch (c.outcome) {
            case Fight:
            case Flee: EXPECT_NEAR(b.temper, c.temper_or_zeal, 1e-9) << c.what; break;
            case Come: EXPECT_EQ(b.zeal, c.temper_or_zeal) << c.what; break;
            case Nothing: EXPECT_EQ(b.temper, 0) << c.what; break;
        }
        if (c.outcome == Flee) {
            EXPECT_EQ(said, std::vector<std::string>{"ahh"}) << c.what;
            EXPECT_EQ(help_calls, 1) << c.what;
        }
        if (c.outcome == Fight && std::string(c.what).find("animal") == std::string::npos) {
            EXPECT_EQ(said, std::vector<std::string>{"come here"}) << c.what;
        }
        b.object.remove();
        if (!obj.is_player()) obj.remove();
        for (const char* name : {"ann", "bo", "cy", "di", "ed", "fa"})
            if (game.players().is_connected(name)) game.players().get(name)->set_pos({20, kGround + 0.5, 20});
    }
}

TEST_F(TargetsTest, SearchIsGatedByTargetsMoodAndChance) {
    engine::Player& ann = stranger("ann");
    Bot& b = searcher();
    ObjectRef other = creature("monster", {8, kGround + 1.5, 8});
    struct Gate {
        const char* what;
        std::function<void()> set;
    } gates[] = {
        {"a fight target", [&] { b.fight = other; }},
        {"a flee target", [&] { b.fly = other; }},
        {"a come target", [&] { b.come = other; }},
        {"a bad mood", [&] { b.mood = -1; }},
    };
    for (const Gate& g : gates) {
        reset(b);
        b.mood = 10;
        g.set();
        const ObjectRef fight = b.fight;
        EXPECT_FALSE(o->searchobjects(b)) << g.what;
        EXPECT_EQ(b.fight, fight) << g.what;
    }
    // An attacking bot searches even in a bad mood.
    reset(b);
    b.mood = -1;
    b.attacking = 1;
    EXPECT_TRUE(o->searchobjects(b));
    EXPECT_EQ(b.fight, ann.object());

    // One tick in ten on average at the default chance.
    b.attack_chance = 10;
    int searched = 0;
    for (int i = 0; i < 2000; ++i) {
        reset(b);
        o->searchobjects(b);
        searched += b.fight.valid();
    }
    EXPECT_GT(searched, 140);
    EXPECT_LT(searched, 260);
}

TEST_F(TargetsTest, NothingEligibleEndsAfterTheFirstPass) {
    Bot& b = searcher();
    player("bo").set_pos({0, kGround + 0.5, 4});  // own team
    ObjectRef behind = creature("monster", {0, kGround + 1.5, -8});  // out of view, beyond reach
    int detected = 0;
    b.on_detect_enemy = [&](Bot&, ObjectRef) { return ++detected, false; };
    EXPECT_TRUE(o->searchobjects(b));
    EXPECT_FALSE(b.fight.valid());
    EXPECT_EQ(detected, 0);
    // Within reach it counts even behind the bot.
    behind.set_pos({0, kGround + 1.5, -3});
    o->searchobjects(b);
    EXPECT_EQ(b.fight, behind);
    EXPECT_EQ(detected, 1);
}

// A fight taken up without ending the search is decided on again for each object listed.
TEST_F(TargetsTest, SpareCandidateIsDecidedOncePerListedObject) {
    Bot& b = searcher();
    b.object.set_hp(10);
    for (int i = 0; i < 6; ++i) add("orvik:bot", {double(i) - 3, kGround + 1.5, -6});  // own team
    creature("animal");
    const size_t listed = game.objects().get_objects_inside_radius(*b.object.get_pos(), b.distance).size();
    int most = 0;
    for (int i = 0; i < 200; ++i) {
        reset(b);
        int detected = 0;
        b.on_detect_enemy = [&](Bot&, ObjectRef) { return ++detected, false; };
        o->searchobjects(b);
        EXPECT_GE(detected, 1);
        EXPECT_LE(size_t(detected), listed + 1);
        most = std::max(most, detected);
    }
    EXPECT_GT(most, 2);
}

TEST_F(TargetsTest, RelationMemoryNamesKindsAndBots) {
    Bot& b = searcher();
    ObjectRef c1 = creature("animal"), c2 = creature("animal", {3, kGround + 1.5, 4});
    ObjectRef d = creature("animal", {0, kGround + 1.5, 6}, "t:other");
    ObjectRef b1 = add("orvik:bot", {2, kGround + 1.5, 2}), b2 = add("orvik:bot", {-2, kGround + 1.5, 2});
    o->known(b, c1, "fly");
    o->known(b, b1, "member");
    EXPECT_EQ(o->getknown(b, c2), "fly");  // one entry for the kind
    EXPECT_EQ(o->getknown(b, d), "");
    EXPECT_EQ(o->getknown(b, b1), "member");
    EXPECT_EQ(o->getknown(b, b2), "");
    EXPECT_TRUE(o->getknown(b, c2, "fly"));
    EXPECT_FALSE(o->getknown(b, c2, "fight"));
    EXPECT_FALSE(o->getknown(b, d, ""));  // unknown is not the empty relation
    o->known(b, c2, "");
    EXPECT_EQ(b.known.count("t:creature"), 0u);
    // Nothing is stored for a missing object.
    const size_t n = b.known.size();
    o->known(b, ObjectRef{}, "fight");
    EXPECT_EQ(b.known.size(), n);
    EXPECT_EQ(o->getknown(b, ObjectRef{}), "");
    EXPECT_FALSE(o->getknown(b, ObjectRef{}, "fight"));
}

// Names that read as numbers or hold the encoding's separators come back as they were.
TEST_F(TargetsTest, RelationsSurviveSaveAndRestore) {
    Bot& b = searcher();
    const std::map<std::string, std::string> relations = {
        {"007", "fly"},     {"1e5", "fight"},   {"0x1F", "member"}, {"12", "come"},
        {"Big Bob", "fly"}, {"a*b?c=d", "fight"}, {"%41", "fly"},  {"ann", "fight"},
    };
    b.known = relations;
    const std::string text = b.get_staticdata();
    b.object.remove();
    Bot& r = bot(add("orvik:bot", {0, kGround + 1.5, 0}, text));
    EXPECT_EQ(r.known, relations);
    EXPECT_EQ(r.old, 1);

    // The restored bot still runs from the player it fled from.
    r.attack_chance = 1;
    r.object.set_yaw(0);
    engine::Player& p = stranger("007");
    o->searchobjects(r);
    EXPECT_EQ(r.fly, p.object());
}

}  // namespace
}  // namespace orvik::test
