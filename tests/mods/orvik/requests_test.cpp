// What bots make of lines said to them: refusals and temper, small answers, recipe help, item
// requests, coming, naming opponents and things, joining a speaker's fight.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/chat.hpp"
#include "engine/crafting.hpp"
#include "mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

using Lines = std::vector<std::string>;

// Replies are picked from several phrases, so tests accept any member of the set. A phrase added
// to the bots' refusals must be added here too, or tests fail only when it happens to be picked.
const std::set<std::string> kNo = {"no", "no way!", "stop it!", "go away", "shut up", "stop nagging"};
const std::set<std::string> kComing = {"coming", "ok", "what?", "ok, but then?", "so?"};
// Stands in an expected reply list for "one phrase of that key".
const std::string kAnyNo = "<no>", kAnyComing = "<coming>";

// Sets up a listening bot, alf, and a speaking player, ann. Most tests set alf's state with
// fresh(), pass one line through talk() and compare the replies and what changed in the bot.
class RequestsTest : public OrvikTest {
protected:
    void SetUp() override {
        OrvikTest::SetUp();
        // A failed ASSERT in the base SetUp() only leaves that function, so this one has to stop
        // by itself before it uses the world.
        if (HasFatalFailure()) return;
        ann = player("ann").object();
        b = &named("alf", {3, kGround + 1.5, 0});
    }
    // Adds a bot under a fixed name, which talk() needs for its prefix and speakers need to be
    // found by. The search keeps a bot that is already in the active list from being entered
    // twice.
    Bot& named(const std::string& name, Vec3 pos, const std::string& entity = "orvik:bot") {
        Bot& nb = bot(add(entity, pos));
        nb.botname = name;
        if (std::find(o->active.begin(), o->active.end(), nb.object) == o->active.end()) o->active.push_back(nb.object);
        return nb;
    }
    // What alf says to a line from the speaker, without its name prefix.
    Lines talk(const std::string& text, const std::string& speaker = "ann") {
        // Emptied first, so the result holds only replies to this line. They are read right after
        // the call, without a game step.
        game.chat().clear_journal();
        o->on_spoken_to(*b, b->botname, speaker, text);
        Lines out;
        // Filters by speaker: "<alf> hi" gives "hi", while lines said by other bots are left out.
        const std::string prefix = "<" + b->botname + "> ";
        for (const engine::ChatLine& l : game.chat().journal())
            if (l.text.starts_with(prefix)) out.push_back(l.text.substr(prefix.size()));
        return out;
    }
    // Lines compared with phrase keys standing for any phrase of theirs.
    static bool matches(const Lines& got, const Lines& want) {
        // Has to come first: it keeps want[i] in range and makes a missing or surplus reply a
        // mismatch.
        if (got.size() != want.size()) return false;
        for (size_t i = 0; i < got.size(); ++i) {
            // Picks the test by the wanted entry. For "<no>" a reply of "go away" is in kNo and
            // passes, while "coming" is not and fails; an entry that is no placeholder must be
            // equal.
            if (want[i] == kAnyNo ? !kNo.count(got[i]) : want[i] == kAnyComing ? !kComing.count(got[i]) : got[i] != want[i])
                return false;
        }
        return true;
    }
    static std::string show(const Lines& l) {
        std::string s;
        for (const std::string& x : l) s += "[" + x + "]";
        return s;
    }
    // Undoes what an earlier line left in alf: relations, targets, zeal and a promised item.
    // Inventory, task and the speaker's team are not touched, so cases that depend on them set
    // them themselves.
    void fresh(double mood = 10, double temper = 0) {
        b->mood = mood;
        b->temper = temper;
        b->known.clear();
        b->fight = b->fly = b->come = b->folow = {};
        b->zeal.reset();
        b->staring.reset();
        b->come_give.clear();
        b->come_give_num = 0;
    }
    ObjectRef ann;
    Bot* b = nullptr;
};

// Each refused line adds 0.5 to the temper. The third brings it to 1.5 and starts the stare
// without a fight; after the fifth, at 2.5, ann is the target.
TEST_F(RequestsTest, StrangersAreRefusedWithRisingTemperUntilTheBotStaresThenAttacks) {
    // Puts the speaker in another team than alf, which alone is enough for a refusal.
    o->team_player["ann"] = "red";
    const double temper[] = {0.5, 1, 1.5, 2, 2.5};
    for (int i = 0; i < 5; ++i) {
        const Lines got = talk("what is your name");
        EXPECT_TRUE(matches(got, {kAnyNo})) << "line " << i + 1 << ": " << show(got);
        EXPECT_DOUBLE_EQ(b->temper, temper[i]);
        if (i == 2) {
            ASSERT_TRUE(b->staring.has_value());
            EXPECT_EQ(b->staring->name, "ann");
            EXPECT_EQ(b->staring->step, 1);
            EXPECT_TRUE(b->turnlook.has_value());
            EXPECT_FALSE(b->fight.valid());
        }
    }
    EXPECT_EQ(b->fight, ann);
}

// Shows which reason outweighs which. Being remembered as a member beats both a foreign team and a
// temper of 1.5, while "fight" and "fly" get even a team mate refused. Mood refuses at -5 but not
// yet at -4.
TEST_F(RequestsTest, RefusalTakesEnemiesStrangersAndBadTemperButNeverMembers) {
    struct Case {
        const char* what;
        std::string team, relation;
        double mood, temper;
        bool refused;
    } cases[] = {
        {"a team mate", "", "", 10, 0, false},
        {"another team", "red", "", 10, 0, true},
        {"a member of another team", "red", "member", 10, 0, false},
        {"a team mate it fights", "", "fight", 10, 0, true},
        {"a team mate it flees from", "", "fly", 10, 0, true},
        {"an angry bot", "", "", 10, 1.5, true},
        {"an angry bot and a member", "", "member", 10, 1.5, false},
        {"a very bad mood", "", "", -5, 0, true},
        {"a bad mood", "", "", -4, 0, false},
    };
    for (const Case& c : cases) {
        fresh(c.mood, c.temper);
        // No team in the table means no entry at all, and a speaker without an entry counts as a
        // team mate.
        if (c.team.empty())
            o->team_player.erase("ann");
        else
            o->team_player["ann"] = c.team;
        if (!c.relation.empty()) b->known["ann"] = c.relation;
        const Lines got = talk("your name");
        EXPECT_TRUE(matches(got, c.refused ? Lines{kAnyNo} : Lines{"alf"})) << c.what << ": " << show(got);
        // Only a refusal costs temper: the angry bot goes from 1.5 to 2, the member it answers
        // leaves it at 1.5.
        EXPECT_DOUBLE_EQ(b->temper, c.temper + (c.refused ? 0.5 : 0)) << c.what;
    }
    // Too far away: said only in a good mood.
    game.players().get("ann")->set_pos({-30, kGround + 0.5, 0});
    // The last case of the loop left ann a team mate, so distance is the only reason left to
    // refuse. She stands 33 away along x.
    fresh(10);
    EXPECT_EQ(talk("your name"), Lines{"no, too far"});
    // At mood 0 the distance still stops the answer, but nothing is said about it.
    fresh(0);
    EXPECT_EQ(talk("your name"), Lines{});
}

// Runs through the short replies together with their price in mood. A greeting and a question mark
// cost 1 each, so "who are you?" takes 10 to 9 while "what is your name" leaves it.
TEST_F(RequestsTest, SmallAnswersFriendshipAndFollowing) {
    // Lines may draw more than one reply, as "hey, who are you" does, and the order counts. For
    // "friends?" mood 1 drops to 0 and gives silence, while 0.5 drops to -0.5 and gives a refusal.
    struct Case {
        std::string text;
        double mood, temper;
        Lines want;
        double mood_after;
        bool follows = false;
    } cases[] = {
        {"hi", 10, 0, {"hi"}, 9},
        {"who are you?", 10, 0, {"a npc"}, 9},
        {"what is your name", 10, 0, {"alf"}, 10},
        {"whats your team", 10, 0, {"Dav"}, 10},
        {"your favorite color?", 10, 0, {"ffffff"}, 9},
        {"where are you", 10, 0, {"3,2,0"}, 10},
        {"what are you doing", 10, 0, {"mine step 2"}, 10},
        {"did you hear that", 10, 0, {"what?"}, 10},
        {"hey, who are you", 10, 0, {"what?", "a npc"}, 10},
        {"how are you", 25, 0, {"awesome"}, 25},
        {"how do you feel", 10, -1, {"keep me hidden"}, 10},
        {"whats u", 15, 0, {"good"}, 15},
        {"how are you", 5, 0, {"fine"}, 5},
        {"how are you", 0, 0, {"nothng"}, 0},
        // The question mark lowers the mood before the answer is chosen.
        {"friends?", 25, 0, {"ok"}, 24, true},
        {"can i live with you?", 5, 0, {"not now"}, 4},
        {"friends?", 1, 0, {}, 0},
        {"friends?", 0.5, 0, {kAnyNo}, -0.5},
        {"folow me", 5, 0, {"ok"}, 5, true},
        {"folow me", 0, 0, {}, 0},
    };
    // Read back by "what are you doing", which answers with task and step: "mine step 2". fresh()
    // does not clear them, so setting them once is enough.
    b->task = "mine";
    b->taskstep = 2;
    for (const Case& c : cases) {
        fresh(c.mood, c.temper);
        const Lines got = talk(c.text);
        EXPECT_TRUE(matches(got, c.want)) << c.text << " at mood " << c.mood << ": " << show(got);
        EXPECT_DOUBLE_EQ(b->mood, c.mood_after) << c.text;
        // Checked for all cases: only an accepted friendship or a "folow me" in a good enough mood
        // may set the target.
        EXPECT_EQ(b->folow == ann, c.follows) << c.text;
    }
}

// An item is found by its name or its description, regardless of case, and the reply depends on
// the recipe type: a numbered grid, a "burn" line, or "idk" for an item without a recipe.
TEST_F(RequestsTest, RecipeHelpByNameOrDescription) {
    engine::ItemDef gem;
    gem.name = "t:gem";
    gem.description = "Shiny Gem";
    game.registry().register_craftitem(gem);
    // Two items without a description. Ash gets a cooking recipe below, plain stays without any.
    for (const char* n : {"t:ash", "t:plain"}) {
        engine::ItemDef d;
        d.name = n;
        game.registry().register_craftitem(d);
    }
    engine::CraftRecipe shaped;
    shaped.output = "t:gem";
    // Cells are numbered row by row and empty ones count without being listed. Stick and wood are
    // cells 1 and 3, and the dirt, second in the second row, is 3 + 2 = 5.
    shaped.recipe = {{"default:stick", "", "group:wood"}, {"", "default:dirt", ""}};
    ASSERT_TRUE(game.crafting().register_craft(shaped));
    engine::CraftRecipe cooking;
    cooking.type = "cooking";
    cooking.output = "t:ash";
    cooking.items = {"t:gem"};
    ASSERT_TRUE(game.crafting().register_craft(cooking));

    // The separator follows each entry, the last one too, so the trailing comma and space belong
    // to the expected reply.
    const std::string line = "1: default:stick, 3: group:wood, 5: default:dirt, ";
    // Pattern characters such as ".* (a" must be taken as plain text and lead to an unknown item,
    // not to a match or an error. An empty name gives "idk", and at mood 0 nothing is said.
    struct Case {
        std::string text;
        double mood;
        Lines want;
    } cases[] = {
        {"how to craft t:gem", 10, {line}},
        {"how to craft SHINY gem", 10, {line}},
        {"tell me how to craft T:GEM ", 10, {line}},
        {"how to craft t:ash", 10, {"burn t:gem"}},
        {"how to craft t:plain", 10, {"idk"}},
        {"how to craft ", 10, {"idk"}},
        {"how to craft .* (a", 10, {"the item does not exist"}},
        {"how to craft t:gem", 0, {}},
    };
    for (const Case& c : cases) {
        fresh(c.mood);
        const Lines got = talk(c.text);
        EXPECT_EQ(got, c.want) << c.text;
    }
}

// What is promised is the request cut by mood and stock. With 3 held, asking for 5 gives 3 at mood
// 20 but 1 at mood 10. Missing or negative counts become 1, and only a cut amount is announced.
TEST_F(RequestsTest, RequestsAreGradedByMoodAndCutToWhatIsHeld) {
    struct Case {
        const char* what;
        std::string text;
        double mood;
        Lines want;
        int give;  // 0: the bot does not come
    } cases[] = {
        {"more than held", "give me default:dirt 5", 20, {"you can get 3"}, 3},
        {"less than held", "i need default:dirt 2", 20, {kAnyComing}, 2},
        {"no count", "give me default:dirt", 20, {kAnyComing}, 1},
        {"a count below 1", "give me default:dirt -5", 20, {kAnyComing}, 1},
        {"a middling mood", "give me default:dirt 5", 10, {"you can get 1"}, 1},
        {"not held", "give me default:stone 2", 20, {}, 0},
        {"not an item", "give me stuff 2", 20, {}, 0},
        {"mood 1", "give me default:dirt 2", 1, {}, 0},
        {"mood 0", "give me default:dirt 2", 0, {}, 0},
        {"a bad mood", "give me default:dirt 2", -1, {"get your own stuff"}, 0},
    };
    for (const Case& c : cases) {
        fresh(c.mood);
        // Stocked anew for each case, as fresh() leaves the inventory alone.
        b->inv = {{"default:dirt", 3}};
        const Lines got = talk(c.text);
        EXPECT_TRUE(matches(got, c.want)) << c.what << ": " << show(got);
        // Item, number and target have to agree: a bot that does not come must not keep a promise
        // that a later visit would honour.
        EXPECT_EQ(b->come_give_num, c.give) << c.what;
        EXPECT_EQ(b->come_give, c.give ? "default:dirt" : "") << c.what;
        EXPECT_EQ(b->come == ann, c.give > 0) << c.what;
        if (c.give) {
            EXPECT_EQ(b->zeal, 2) << c.what;
        }
    }
    // Coming on call: zeal starts at 2 and rises while it is on its way.
    fresh(10);
    EXPECT_TRUE(matches(talk("come"), {kAnyComing}));
    EXPECT_EQ(b->zeal, 2);
    EXPECT_EQ(b->known["ann"], "come");
    // A second call while alf is already coming raises zeal from 2 to 3 instead of starting over.
    // The two calls together lower the mood from 10 to 8.
    talk("help me");
    EXPECT_EQ(b->zeal, 3);
    EXPECT_EQ(b->mood, 8);
    EXPECT_EQ(b->come, ann);
    // An offered item the bot wants makes it come; "do you have" tells the count held.
    fresh(10);
    b->inv = {{"default:dirt", 3}};
    EXPECT_EQ(talk("do you have default:dirt"), Lines{"3"});
    EXPECT_EQ(talk("do you have default:stone"), Lines{"no"});
    EXPECT_FALSE(b->come.valid());
    // Stone is not held here, and the offer draws two replies, an "ok" and then a phrase for
    // coming. Asking what alf has, as above, must not set it moving.
    const Lines want = talk("do you want default:stone");
    EXPECT_TRUE(matches(want, {"ok", kAnyComing})) << show(want);
    EXPECT_EQ(b->come, ann);
}

// A bot that flees names its pursuer whatever is said, while one that fights names its foe only
// when asked. The second half covers the way a speaking bot's trouble passes to the listener.
TEST_F(RequestsTest, OpponentsAreNamedAndSpeakingBotsDrawTheListenerIn) {
    const ObjectRef zed = player("zed").object();
    Bot& bea = named("bea", {6, kGround + 1.5, 0});
    // A dropped item is neither player nor bot, so it has no name to give and its entity name is
    // said instead.
    const ObjectRef item = game.objects().add_item({-6, kGround + 1, 0}, engine::ItemStack("default:dirt"));
    ASSERT_TRUE(item.valid());
    // In "players first" both targets are set, bea to fight and zed to flee from, and only zed is
    // named.
    struct Case {
        const char* what;
        ObjectRef fight, fly;
        std::string text;
        Lines want;
    } cases[] = {
        {"fleeing from a player", {}, zed, "la la", {"zed"}},
        {"fleeing from a bot", {}, bea.object, "la la", {"bea"}},
        {"fleeing from a thing", {}, item, "la la", {"__builtin:item"}},
        {"players first", bea.object, zed, "who?", {"zed"}},
        {"fighting a bot", bea.object, {}, "who?", {"bea"}},
        {"fighting, not asked", bea.object, {}, "your name", {"alf"}},
    };
    for (const Case& c : cases) {
        fresh();
        b->fight = c.fight;
        b->fly = c.fly;
        EXPECT_EQ(talk(c.text), c.want) << c.what;
    }

    // A speaking bot that flees or fights makes the listener fight its foe, but never itself.
    fresh();
    bea.fly = zed;
    EXPECT_EQ(talk("help", "bea"), Lines{});
    // Bea's pursuer becomes alf's own target and the temper jumps from 0 to 2, without a word
    // said.
    EXPECT_EQ(b->fight, zed);
    EXPECT_EQ(b->temper, 2);
    fresh();
    bea.fly = {};
    // Here bea's foe is alf itself. Taking it over would make the bot its own target, so the line
    // is simply answered.
    bea.fight = b->object;
    EXPECT_EQ(talk("your name", "bea"), Lines{"alf"});
    EXPECT_FALSE(b->fight.valid());
}

// The thing looked for is near the speaker, not near the bot. If it belongs to another team,
// naming it also starts a fight.
TEST_F(RequestsTest, WhatIsThisNamesTheNearestThingAndPicksOutEnemies) {
    kind({.name = "red", .team = "red"});
    // Taken from the registry, so the test does not depend on the wording of the description.
    const std::string dirt = game.registry().item("default:dirt")->description;
    std::vector<ObjectRef> detected;
    // Records what is reported as an enemy. The list is compared as a whole later, so a second
    // report or one for the dropped item would show.
    b->on_detect_enemy = [&](Bot&, ObjectRef obj) {
        detected.push_back(obj);
        return true;
    };
    // Only alf itself is near the speaker: the ground is named.
    EXPECT_EQ(talk("what is this?"), Lines{dirt});

    const ObjectRef item = game.objects().add_item({-1, kGround + 1, 0}, engine::ItemStack("default:dirt"));
    ASSERT_TRUE(item.valid());
    EXPECT_EQ(talk("what is this"), Lines{dirt});
    EXPECT_FALSE(b->fight.valid());
    // Taken away so that the bot added next is the nearest thing to ann.
    item.remove();

    Bot& red = named("rex", {-1, kGround + 1.5, 1}, "t:red");
    fresh();
    EXPECT_EQ(talk("what is this"), (Lines{"a orvik bot, t:red", "enemy"}));
    EXPECT_EQ(b->fight, red.object);
    // Finding an enemy sets the temper to 2 at once, the same value as joining a speaker's fight.
    EXPECT_EQ(b->temper, 2);
    EXPECT_EQ(detected, std::vector<ObjectRef>{red.object});

    // Only the team counts: a remembered friend of another team is an enemy too. An asking member
    // is never taken for the thing asked.
    fresh();
    b->known["rex"] = "member";
    // The opposite of the refusal rule, where being a member outweighs the team.
    EXPECT_EQ(talk("what is this"), (Lines{"a orvik bot, t:red", "enemy"}));
    // Cleared by hand because fresh() would also wipe the remembered relation, which the last
    // question still needs.
    b->fight = {};
    // Moves ann away from rex, who is the speaker now, so she is not the nearest thing to him.
    game.players().get("ann")->set_pos({-20, kGround + 0.5, 0});
    const Lines asked = talk("what is this", "rex");
    EXPECT_TRUE(std::none_of(asked.begin(), asked.end(), [](const std::string& l) { return l.starts_with("a orvik"); }))
        << show(asked);
    EXPECT_FALSE(b->fight.valid());
}

// Kinds without their own interpreter answer through the framework's.
TEST_F(RequestsTest, BotsAnswerLinesRoutedToThem) {
    // Goes through the chat entry instead of talk(): on_chat() takes a line that begins with the
    // bot's name, and msghandler() is then called by hand to make alf answer it.
    game.chat().clear_journal();
    o->on_chat(game.players().get("ann")->get_pos(), "ann", "alf your name");
    o->msghandler(*b);
    bool answered = false;
    // Looks for the reply among all lines, since the journal may hold others. The name in the
    // brackets is the prefix, the second "alf" the answer to "your name".
    for (const engine::ChatLine& l : game.chat().journal()) answered |= l.text == "<alf> alf";
    EXPECT_TRUE(answered);
}

}  // namespace
}  // namespace orvik::test
