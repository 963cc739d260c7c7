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
#include "engine/random.hpp"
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
        {"player fled from", [&] { return stranger("di").object(); }, "fly", false, false, Flee, -0.3},
        {"monster fled from", [&] { return creature("monster"); }, "fly", false, false, Flee, -0.3},
        {"player who called", [&] { return stranger("ed").object(); }, "come", false, false, Come, 2},
        {"friend within 7", [&] { return stranger("fa").object(); }, "member", true, false, Nothing, 0},
        {"friend beyond 7", [&] { return stranger("fa", {0, kGround + 0.5, 10}).object(); }, "member", false, false,
         Come, 5},
        // Team fighting comes first: whatever is remembered, an enemy of another team is fought.
        {"team fighting: a player fled from", [&] { return stranger("gu").object(); }, "fly", false, true, Fight, 2},
        {"team fighting: a player who called", [&] { return stranger("ha").object(); }, "come", false, true, Fight, 2},
        {"team fighting: a friend", [&] { return stranger("io", {0, kGround + 0.5, 10}).object(); }, "member", false,
         true, Fight, 2},
        {"team fighting: a villager creature as friend", [&] { return creature("npc"); }, "member", false, true,
         Nothing, 0},
    };
    for (const Case& c : cases) {
        // The players of earlier cases stand well out of sight.
        for (engine::Player* p : game.players().players()) p->set_pos({0, kGround + 0.5, -30});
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

// A crowd of every kind, some behind cover, out of view or in reach behind the bot: the whole
// sequence of choices, callbacks and random draws over many searches is kept as it is.
TEST_F(TargetsTest, CrowdSearchesKeepTheirChoicesAndDraws) {
    Bot& b = searcher();
    b.botname = "seeker";
    b.object.set_hp(10);
    const engine::content_t stone = game.registry().id_of("default:stone");
    for (int x = 2; x <= 4; ++x)
        for (int y = 1; y <= 4; ++y) game.map().set_raw({x, kGround + y, 6}, {stone, 0, 0});
    std::map<uint32_t, char> letter;
    auto named = [&](char c, ObjectRef obj) {
        letter[obj.id()] = c;
        return obj;
    };
    named('a', creature("animal", {-2, kGround + 1.5, 3}));
    named('b', creature("animal", {3, kGround + 1.5, 9}));  // behind the wall
    named('c', creature("animal", {1, kGround + 1.5, 5}));
    named('d', creature("animal", {0, kGround + 1.5, -3}));  // behind, within reach
    named('e', creature("animal", {0, kGround + 1.5, -9}));  // behind, beyond reach
    named('f', creature("monster", {-4, kGround + 1.5, 7}));
    named('g', creature("", {2, kGround + 1.5, 2}));
    const ObjectRef other_kind = named('h', creature("animal", {-5, kGround + 1.5, 10}, "t:other"));
    named('i', add("orvik:bot", {1, kGround + 1.5, 2}));  // own team
    ObjectRef red = named('j', add("orvik:bot", {-1, kGround + 1.5, 4}));
    bot(red).team = "red";
    ObjectRef twin = named('k', add("orvik:bot", {-3, kGround + 1.5, 5}));
    bot(twin).team = "red";
    bot(twin).botname = "seeker";
    named('l', game.objects().add_item({0, kGround + 1, 2}, engine::ItemStack("default:dirt")));
    named('m', stranger("ann", {4, kGround + 0.5, 12}).object());  // behind the wall
    const ObjectRef bo = named('n', stranger("bo", {-3, kGround + 0.5, 8}).object());
    named('o', creature("animal", {5, kGround + 1.5, 4}));

    std::string transcript;
    auto mark = [&](ObjectRef obj) { return obj.valid() ? letter[obj.id()] : '-'; };
    auto run = [&](int searches, const std::function<void(Bot&, int)>& on_detect) {
        b.object.set_yaw(0);
        for (int i = 0; i < searches; ++i) {
            reset(b);
            int detected = 0;
            std::string seen;
            b.on_detect_enemy = [&](Bot& me, ObjectRef obj) {
                seen += mark(obj);
                if (on_detect) on_detect(me, detected);
                ++detected;
                return false;
            };
            const bool used = o->searchobjects(b);
            transcript += std::string(used ? "+" : "-") + mark(b.fight) + mark(b.come) + mark(b.fly) + seen;
            for (const std::string& s : said) transcript += s == "come here" ? "!" : "?";
            transcript += ' ';
        }
        transcript += "| ";
    };
    // Hurt: every animal in sight is fought, and the search goes on two times in three.
    o->team_fight = false;
    run(10, {});
    // The callback turning the bot round changes which objects are in view from then on.
    run(6, [](Bot& me, int n) { me.object.set_yaw(n % 2 ? 0 : 3.14159); });
    // Unhurt: only what it remembers counts.
    b.object.set_hp(b.hp_max);
    o->known(b, red, "fight");
    o->known(b, bo, "fly");
    run(8, {});
    // Every stranger is an enemy; a friend far off is walked to.
    o->team_fight = true;
    b.coming = 1;
    o->known(b, red, "");
    o->known(b, bo, "");
    o->known(b, other_kind, "member");
    run(8, {});
    transcript += std::to_string(o->random(0, 1 << 30));
    // Per search: used or not, the fight, come and flee targets, the objects detected, then what
    // was said ("!" come here, "?" ahh); the last number is the next draw.
    EXPECT_EQ(transcript,
              "+c--c! +o--aoo! +a--a! +o--acho! +d--d! +o--acooo! +c--ac! +a--a! +o--adooooooooo! +o--aoo! | "
              "+o--cdo! +e--de! +d--d! +a--a! +e--e! -o--ado | "
              "+--n? +--n? +--n? +j--j! +--n? ---- +j--j! ---- | "
              "+n--n! +f--f! +-h- +f--f! +f--f! +f--f! +f--f! +-h- | 459125417");
}

// What a line of sight finds is kept per block: every way the nodes or their definitions change,
// and two blocks sharing a place in what is kept, must show at once.
TEST_F(TargetsTest, LineOfSightFollowsEveryChangeOfTheNodes) {
    // Two lines 64 nodes apart, the second in a block made for it; z = 4 lies on both.
    ASSERT_TRUE(game.map().emerge_area({32, -32, -32}, {47, 31, 31}));
    const double near_x = -28, far_x = 36;
    auto wall = [&](double x) { return std::vector<Vec3>{{x, kGround + 2, 4}, {x, kGround + 3, 4}}; };
    auto seen = [&](double x) { return o->visiable(Vec3(x, kGround + 1.5, 0), Vec3(x, kGround + 1.5, 8)); };
    auto set_walkable = [&](bool on) {
        ASSERT_TRUE(game.registry().override_node("default:stone", [on](engine::NodeDef& d) { d.walkable = on; }));
    };
    const engine::IVec3 near_block = engine::Map::block_of({int(near_x), kGround + 2, 4});
    const engine::content_t stone = game.registry().id_of("default:stone");
    struct Step {
        const char* what;
        std::function<void()> act;
        double x;
        bool seen;
    };
    const std::vector<Step> steps = {
        {"open field", [] {}, near_x, true},
        {"a wall on the far line", [&] { for (Vec3 w : wall(far_x)) game.map().set_node(w, engine::Node{"default:stone"}); },
         far_x, false},
        {"the near line, kept in the same place", [] {}, near_x, true},
        {"a wall set on the near line", [&] { for (Vec3 w : wall(near_x)) game.map().set_node(w, engine::Node{"default:stone"}); },
         near_x, false},
        {"stone no longer walkable", [&] { set_walkable(false); }, near_x, true},
        {"stone walkable again", [&] { set_walkable(true); }, near_x, false},
        {"the wall removed", [&] { for (Vec3 w : wall(near_x)) game.map().remove_node(w); }, near_x, true},
        {"a wall written raw", [&] { for (Vec3 w : wall(near_x)) game.map().set_raw(engine::to_node(w), {stone, 0, 0}); },
         near_x, false},
        {"its block unloaded reads as ignore", [&] { game.map().unload_block(near_block); }, near_x, true},
        {"and loaded again", [&] { ASSERT_TRUE(game.map().load_block(near_block)); }, near_x, false},
        {"the far wall stays", [] {}, far_x, false},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(seen(step.x), step.seen) << step.what;
    }
}

// The line of sight visits, for i = 1 .. d, the node of a + u * i (u towards 2 above the target)
// and is stopped by the first walkable one. Many lines, over scattered stone and beyond the loaded
// blocks, from points on and between the nodes, against that plain walk.
TEST_F(TargetsTest, LineOfSightMatchesThePlainWalk) {
    engine::Registry& reg = game.registry();
    const engine::content_t stone = reg.id_of("default:stone"), water = reg.id_of("default:water_source");
    engine::PseudoRandom rnd(99);
    for (int i = 0; i < 1500; ++i) {
        const engine::IVec3 p{rnd.next(kMin, kMax), rnd.next(kGround + 1, kMax), rnd.next(kMin, kMax)};
        game.map().set_raw(p, {i % 5 ? stone : water, 0, 0});
    }
    auto plain = [&](Vec3 a, Vec3 b) {
        const Vec3 u = engine::normalize(b + Vec3{0, 2, 0} - a);
        const double d = engine::distance(a, b);
        for (int i = 1; i <= d; ++i) {
            const engine::NodeDef* def = reg.registered_node(game.map().get_raw(engine::to_node(a + u * double(i))).content);
            if (def && def->walkable) return false;
        }
        return true;
    };
    auto coord = [&](int lo, int hi) {
        // Whole, half and any other numbers: the rounding has its edges at the halves.
        const double whole = rnd.next(lo, hi);
        switch (rnd.next(0, 2)) {
            case 0: return whole;
            case 1: return whole + 0.5;
            default: return whole + rnd.next_real();
        }
    };
    int seen = 0, hidden = 0;
    for (int i = 0; i < 3000; ++i) {
        const Vec3 a(coord(-40, 40), coord(kGround, 20), coord(-40, 40));
        const Vec3 b = i % 4 ? Vec3(a.x + coord(-15, 15), coord(kGround, 20), a.z + coord(-15, 15))
                             : Vec3(coord(-60, 60), coord(-10, 40), coord(-60, 60));
        const bool expected = plain(a, b);
        ASSERT_EQ(o->visiable(a, b), expected) << "from " << a.x << "," << a.y << "," << a.z << " to " << b.x << ","
                                               << b.y << "," << b.z;
        (expected ? seen : hidden)++;
    }
    // Both answers came up often enough to mean something.
    EXPECT_GT(seen, 300);
    EXPECT_GT(hidden, 300);
}

// The rounds for the candidate set aside are as many as the objects listed once the first pass is
// over, counting those a callback added meanwhile.
TEST_F(TargetsTest, SpareRoundsCountWhatIsListedAfterTheFirstPass) {
    Bot& b = searcher();
    b.object.set_hp(10);
    creature("animal", {-1, kGround + 1.5, 3});
    creature("animal", {1, kGround + 1.5, 3});
    std::string transcript;
    for (int adding = 0; adding < 2; ++adding) {
        for (int i = 0; i < 30; ++i) {
            reset(b);
            std::vector<ObjectRef> added;
            int detected = 0;
            b.on_detect_enemy = [&](Bot&, ObjectRef) {
                ++detected;
                if (adding) added.push_back(creature("", {0, kGround + 1.5, -4}));
                return false;
            };
            o->searchobjects(b);
            transcript += std::to_string(detected) + (said.empty() ? "-" : "!") + " ";
            for (ObjectRef r : added) r.remove();
            game.objects().flush_removals();
        }
        transcript += "| ";
    }
    // Per search the objects detected, and "!" when it ended by saying "come here".
    EXPECT_EQ(transcript,
              "2! 3! 1! 3! 2! 4- 2! 4! 3! 1! 2! 3! 2! 1! 1! 3! 1! 2! 3! 2! 2- 3- 2- 1! 2- 2! 3! 2! 1! 4- | "
              "5- 2- 1! 1! 1! 1! 2! 3! 1! 2- 1! 1! 4! 1! 2- 2! 5! 2! 2! 5- 5! 1! 3- 1! 3! 2! 4! 1! 2! 1! | ");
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

    // The restored bot still runs from the player it fled from (team fighting would fight her).
    o->team_fight = false;
    r.attack_chance = 1;
    r.object.set_yaw(0);
    engine::Player& p = stranger("007");
    o->searchobjects(r);
    EXPECT_EQ(r.fly, p.object());
}

}  // namespace
}  // namespace orvik::test
