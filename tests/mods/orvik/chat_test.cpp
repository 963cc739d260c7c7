// Speech: routing chat lines to bots, the message slots, what bots say, small talk and its deals,
// and the word tests of the interpreters.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/chat.hpp"
#include "engine/log.hpp"
#include "engine/random.hpp"
#include "engine/scheduler.hpp"
#include "mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

using engine::Node;
using Slots = std::map<std::string, std::pair<std::string, std::string>>;  // bot -> speaker, text

class ChatTest : public OrvikTest {
protected:
    Bot& named(const std::string& name, Vec3 pos, const std::string& entity = "orvik:bot") {
        Bot& b = bot(add(entity, pos));
        b.botname = name;
        return b;
    }
    Slots slots() const {
        Slots out;
        for (const auto& [name, m] : o->msg) out[name] = {m.name, m.msg};
        return out;
    }
    // Seeds the game's random source so that its next whole draw from lo to hi gives `want`.
    void next_draw(int lo, int hi, int want) {
        for (uint64_t s = 0; s < 10000; ++s)
            if (engine::PseudoRandom(s).next(lo, hi) == want) return game.random().seed(s);
        FAIL() << "no seed draws " << want;
    }
    std::vector<std::string> said() {
        std::vector<std::string> out;
        for (const engine::ChatLine& l : game.chat().journal()) out.push_back(l.text);
        return out;
    }
    // What a bot is told, as its interpreter gets it.
    struct Heard {
        std::string botname, speaker, text;
        bool operator==(const Heard&) const = default;
    };
    // Gives the bot an interpreter that records into heard_.
    void listen(Bot& b) {
        heard_ = std::make_shared<std::vector<Heard>>();
        b.on_spoken_to = [heard = heard_](Bot&, const std::string& n, const std::string& s, const std::string& t) {
            heard->push_back({n, s, t});
            return true;
        };
    }
    std::shared_ptr<std::vector<Heard>> heard_;
};

// Speaker "ann" stands at the origin; alf is nearest, bea farther, cid behind a wall, dan in
// sight beyond hearing.
TEST_F(ChatTest, LinesReachTheNamedBotOrTheNearestInSight) {
    named("alf", {3, 1.5, 0});
    named("bea", {6, 1.5, 0});
    named("cid", {-10, 1.5, 0});
    named("dan", {0, 1.5, 28});
    for (double y = 1; y <= 4; ++y) ASSERT_TRUE(game.map().set_node({-5, y, 0}, Node{"default:stone"}));
    const Vec3 ann{0, 0.5, 0};
    const std::vector<ObjectRef> listed = o->active;
    auto unlist = [&](const std::string& name) {
        std::erase_if(o->active, [&](ObjectRef obj) { return Orvik::get_bot_name(obj) == name; });
    };
    struct Case {
        const char* what;
        Vec3 from;
        std::string speaker, text;
        std::function<void()> setup;
        Slots want;
    } cases[] = {
        {"named at the start", ann, "ann", "bea hello", {}, {{"bea", {"ann", "bea hello"}}}},
        {"named later in the line", ann, "ann", "so bea hello", {}, {{"bea", {"ann", "so bea hello"}}}},
        {"named beyond hearing but in sight", ann, "ann", "dan hello", {}, {{"dan", {"ann", "dan hello"}}}},
        {"named behind a wall: the nearest hears it", ann, "ann", "cid hello", {},
         {{"alf", {"ann", "alf cid hello"}}}},
        {"named but not listed", ann, "ann", "bea hello", [&] { unlist("bea"); }, {{"alf", {"ann", "alf bea hello"}}}},
        {"a name needs the blank after it", ann, "ann", "hi bea", {}, {{"alf", {"ann", "alf hi bea"}}}},
        {"naming nobody", ann, "ann", "hello there", {}, {{"alf", {"ann", "alf hello there"}}}},
        {"nobody within hearing", {0, 0.5, -30}, "ann", "hello", {}, {}},
        {"a bot never hears its own line", {3, 1.5, 0}, "alf", "hello", {}, {{"bea", {"alf", "bea hello"}}}},
        {"nor its own name", {3, 1.5, 0}, "alf", "alf hi", {}, {{"bea", {"alf", "bea alf hi"}}}},
    };
    for (const Case& c : cases) {
        o->active = listed;
        o->msg.clear();
        if (c.setup) c.setup();
        o->on_chat(c.from, c.speaker, c.text);
        EXPECT_EQ(slots(), c.want) << c.what;
    }
    // A newer message replaces the pending one.
    o->active = listed;
    o->msg.clear();
    o->on_chat(ann, "ann", "bea one");
    o->on_chat(ann, "bob", "bea two");
    EXPECT_EQ(slots(), (Slots{{"bea", {"bob", "bea two"}}}));
}

// A team line goes to each team bot in list order until a 1-in-3 draw stops it; without a stop
// the nearest gets the whole line, replacing what the team rewrite gave it.
TEST_F(ChatTest, TeamLinesReachTeamBotsUntilTheDrawStops) {
    kind({.name = "red", .team = "red"});
    named("r1", {2, 1.5, 0}, "t:red");
    named("r2", {5, 1.5, 0}, "t:red");
    named("blu", {4, 1.5, 2});
    named("r3", {8, 1.5, 0}, "t:red");
    std::set<std::string> outcomes;
    for (uint64_t seed = 0; seed < 40; ++seed) {
        game.random().seed(seed);
        engine::PseudoRandom shadow(seed);
        Slots want;
        std::string stop = "none";
        for (const char* name : {"r1", "r2", "r3"}) {
            want[name] = {"ann", std::string(name) + " come here"};
            if (shadow.next(1, 3) == 1) {
                stop = name;
                break;
            }
        }
        if (stop == "none") want["r1"] = {"ann", "r1 red come here"};
        outcomes.insert(stop);
        o->msg.clear();
        o->on_chat({0, 0.5, 0}, "ann", "red come here");
        EXPECT_EQ(slots(), want) << "seed " << seed;
    }
    EXPECT_EQ(outcomes, (std::set<std::string>{"r1", "r2", "r3", "none"}));
    // The first word is replaced even when the team is named later.
    next_draw(1, 3, 1);
    o->msg.clear();
    o->on_chat({0, 0.5, 0}, "ann", "hey red go");
    EXPECT_EQ(slots(), (Slots{{"r1", {"ann", "r1 red go"}}}));
}

// What players type is plain text: names are not patterns and control characters do not split a
// line. The bot stands beyond hearing, so only a match reaches it.
TEST_F(ChatTest, PlayerTextIsPlain) {
    Bot& b = named("a-b", {0, 1.5, 27});
    b.team = "c.d%";
    struct Case {
        const char* what;
        std::string text;
        std::optional<std::string> heard;
    } cases[] = {
        {"the name as it stands", "a-b hi", "a-b hi"},
        {"no pattern in the name", "b hi", {}},
        {"the team as it stands", "c.d% go", "a-b go"},
        {"no pattern in the team", "cxd% go", {}},
        {"control characters become blanks", "a-b\thi\nthere\x7f", "a-b hi there "},
        {"a long line", "a-b " + std::string(1 << 16, 'x'), "a-b " + std::string(1 << 16, 'x')},
    };
    for (const Case& c : cases) {
        o->msg.clear();
        o->on_chat({0, 0.5, 0}, "ann", c.text);
        auto it = o->msg.find("a-b");
        EXPECT_EQ(it == o->msg.end() ? std::nullopt : std::optional(it->second.msg), c.heard) << c.what;
    }

    // A bot's own line cannot fake a second chat line either.
    o->say(b, "one\nline");
    EXPECT_EQ(said().back(), "<a-b> one line");
    EXPECT_EQ(o->last_spoken_to, "one line");
}

// A player's chat is heard through the chat hook and still goes to everyone.
TEST_F(ChatTest, PlayersChatIsRoutedFromTheirPosition) {
    named("alf", {3, 1.5, 0});
    player("ann");
    game.chat().on_player_chat("ann", "hello alf");
    EXPECT_EQ(slots(), (Slots{{"alf", {"ann", "alf hello alf"}}}));
    EXPECT_EQ(said().back(), "<ann> hello alf");
}

// The handler cuts the name's length plus one wherever the name stood; a silent bot neither
// speaks nor takes messages, and its slot keeps the latest.
TEST_F(ChatTest, MessagesAreTakenOnceByTalkingBots) {
    ASSERT_TRUE(o->msghandler);
    auto row = std::find_if(o->chain.begin(), o->chain.end(), [](const TickRow& r) { return r.name == "msghandler"; });
    ASSERT_NE(row, o->chain.end());
    EXPECT_TRUE(row->live());

    Bot& b = named("bea", {3, 1.5, 0});
    listen(b);
    b.talking = 0;
    const size_t lines = said().size();
    EXPECT_FALSE(o->say(b, "hi"));
    EXPECT_EQ(said().size(), lines);
    o->on_chat({0, 0.5, 0}, "ann", "bea one");
    o->on_chat({0, 0.5, 0}, "ann", "so bea two");
    o->msghandler(b);
    EXPECT_TRUE(heard_->empty());
    EXPECT_EQ(slots(), (Slots{{"bea", {"ann", "so bea two"}}}));

    b.talking = 1;
    o->msghandler(b);
    o->msghandler(b);
    EXPECT_EQ(*heard_, (std::vector<Heard>{{"bea", "ann", "ea two"}}));
    EXPECT_TRUE(o->msg.empty());
    // Without an interpreter the message is still taken.
    b.on_spoken_to = nullptr;
    o->on_chat({0, 0.5, 0}, "ann", "bea hi");
    o->msghandler(b);
    EXPECT_TRUE(o->msg.empty());
    // A slot shorter than the cut gives an empty text.
    listen(b);
    o->msg["bea"] = Message{"ann", "be"};
    o->msghandler(b);
    EXPECT_EQ(*heard_, (std::vector<Heard>{{"bea", "ann", ""}}));
}

TEST_F(ChatTest, PhrasesFollowMoodForceAndKey) {
    Bot& b = named("bea", {3, 1.5, 0});
    struct Case {
        const char* what;
        int talking;
        double mood;
        std::string key;
        bool force;
        std::set<std::string> may_say;  // empty: silent
    } cases[] = {
        {"unknown key said as it stands", 1, 10, "no, too far", false, {"no, too far"}},
        {"no key", 1, 10, "", true, {}},
        {"silent bot", 0, 10, "no, too far", true, {}},
        {"bad mood, unforced", 1, 0, "no, too far", false, {}},
        {"bad mood, forced", 1, 0, "its flying!", true,
         {"its flying!", "Hej, its flying!", "i want to fly!", "this guy is flying!", "look", "cool",
          "plz let me down!", "aaaa"}},
    };
    for (const Case& c : cases) {
        b.talking = c.talking;
        b.mood = c.mood;
        for (int i = 0; i < 20; ++i) {
            const size_t before = said().size();
            EXPECT_EQ(o->sayrnd(b, c.key, "", c.force), !c.may_say.empty()) << c.what;
            if (c.may_say.empty()) {
                EXPECT_EQ(said().size(), before) << c.what;
                continue;
            }
            ASSERT_EQ(said().size(), before + 1) << c.what;
            EXPECT_TRUE(c.may_say.contains(said().back().substr(6))) << c.what << ": " << said().back();
        }
    }
    // "thanks" with a name: every variant drawn, the key itself among them.
    b.talking = 1;
    b.mood = 10;
    const std::set<std::string> thanks = {"thanks", "thx bob", "thanks i needed that bob", "do you have some more? ",
                                          "thats nice bob", "cool bob", "thanks a lot", "nice"};
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        o->sayrnd(b, "thanks", "bob", false);
        seen.insert(said().back().substr(6));
    }
    EXPECT_EQ(seen, thanks);
}

TEST_F(ChatTest, WordTests) {
    struct Case {
        std::optional<std::string> text;
        std::vector<std::string> words;
        bool met;
    } cases[] = {
        {"whats u", {"whats up?"}, true},
        {"whats up", {"whats up?"}, true},
        {"what u", {"whats up?"}, false},
        {"is it?", {"?"}, true},
        {"is it", {"?"}, false},
        {"you are who", {"who", "are", "you"}, true},
        {"the cookies", {"ok", "coo"}, true},
        {"who are", {"who", "are", "you"}, false},
        {"colour", {"colou?r"}, true},
        {"color", {"colou?r"}, true},
        {"colr", {"colou?r"}, false},
        {"Hi", {"hi"}, false},
        {std::nullopt, {"hi"}, false},
        {"hi", {}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(o->find(c.text, c.words), c.met) << c.text.value_or("(none)") << " / " << c.words.size();

    // The reply is said only on a match and only with a bot.
    Bot& b = named("bea", {3, 1.5, 0});
    const size_t before = said().size();
    EXPECT_FALSE(o->find("who", {"who", "you"}, &b, "a npc"));
    EXPECT_TRUE(o->find("who are you", {"who", "you"}, nullptr, "a npc"));
    EXPECT_EQ(said().size(), before);
    EXPECT_TRUE(o->find("who are you", {"who", "you"}, &b, "a npc"));
    EXPECT_EQ(said().back(), "<bea> a npc");
}

TEST_F(ChatTest, ItemsNamedInText) {
    Bot& b = named("bea", {3, 1.5, 0});
    b.inv = {{"default:stick", 2}, {"default:apple", 0}};
    struct Case {
        const char* text;
        bool in_inventory;
        std::optional<std::pair<std::string, int>> want;
    } cases[] = {
        {"give me default:dirt 5", false, std::pair{"default:dirt", 5}},
        {"give me default:dirt", false, std::pair{"default:dirt", 1}},
        {"default:dirt  7 please", false, std::pair{"default:dirt", 7}},
        {"default:dirt x 5", false, std::pair{"default:dirt", 1}},
        {"default:dirt 0", false, std::pair{"default:dirt", 1}},
        {"default:dirt -3", false, std::pair{"default:dirt", 1}},
        {"default:dirt 2.7", false, std::pair{"default:dirt", 2}},
        {"default:dirt 99999999999999", false, std::pair{"default:dirt", 1000000000}},
        {"default:dirt 3 default:stick 4", false, std::pair{"default:dirt", 3}},
        {"default:dirt 3 default:stick 4", true, std::pair{"default:stick", 4}},
        {"default:apple 3 default:dirt", true, {}},
        {"no items here", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        std::optional<ItemWord> got = o->find_item(b, c.text, c.in_inventory);
        EXPECT_EQ(got ? std::optional(std::pair{got->name, got->count}) : std::nullopt, c.want)
            << c.text << (c.in_inventory ? " (held)" : "");
    }
}

// Small talk: each draw's line and condition, and the two deals sealed 1 s later only by the
// partner's own "ok".
class TalkTest : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        kind({.name = "monster", .type = "monster"});
        me = &named("alf", {0, 1.5, 0});
        npc = &named("bea", {3, 1.5, 0});
        other = &named("cid", {-3, 1.5, 0});
        beast = &named("dax", {0, 1.5, 3}, "t:monster");
    }
    // Runs the deferred calls due within the given seconds, without stepping the bots.
    void settle(double seconds) { game.scheduler().run_due(game.game_time() + seconds); }
    Bot *me = nullptr, *npc = nullptr, *other = nullptr, *beast = nullptr;
};

TEST_F(TalkTest, DrawsSayTheirLineWhenTheirConditionHolds) {
    player("ann");
    ObjectRef ann = game.players().get_player_by_name("ann");
    npc->home = Vec3{9, 1, 9};
    struct Case {
        int draw;
        std::function<void()> setup;
        ObjectRef partner;
        std::optional<std::string> line;
    } cases[] = {
        {1, {}, npc->object, "who are you?"},
        {3, {}, ann, "what is your favorite color"},
        {4, {}, npc->object, "do you have wooden planks"},
        {6, {}, npc->object, {}},
        {6, {}, beast->object, "what is this?"},
        {6, {}, ann, "what is this?"},
        {7, [&] { o->known(*me, npc->object, "fight"); }, npc->object, {}},
        {7, [&] { me->known.clear(); }, npc->object, "friends?"},
        {8, {}, ann, {}},
        {8, {}, other->object, {}},
        {8, [&] { me->home = Vec3{1, 1, 1}; }, npc->object, {}},
        {8, [&] { me->home.reset(); }, npc->object, "can i live with you?"},
        {10, {}, npc->object, "who want to mine with me?"},
    };
    for (const Case& c : cases) {
        if (c.setup) c.setup();
        next_draw(1, 10, c.draw);
        const size_t before = said().size();
        EXPECT_EQ(o->rnd_talk_to(*me, c.partner), c.line.has_value()) << c.draw;
        if (c.line)
            EXPECT_EQ(said().back(), "<alf> " + *c.line) << c.draw;
        else
            EXPECT_EQ(said().size(), before) << c.draw;
    }
    // Nobody to talk to: an item, or the bot itself.
    EXPECT_FALSE(o->rnd_talk_to(*me, ObjectRef{}));
    EXPECT_FALSE(o->rnd_talk_to(*me, me->object));
}

TEST_F(TalkTest, FriendshipIsSealedByTheLastLineBeingOk) {
    const Vec3 my_home{1, 1, 1}, its_home{9, 1, 9};
    struct Case {
        const char* what;
        std::function<void()> answer;
        std::optional<Vec3> partner_home;
        bool friends;
        std::optional<Vec3> home_after;
    } cases[] = {
        {"the partner agrees", [&] { o->say(*npc, "ok"); }, its_home, true, its_home},
        // The last line any bot said counts, whoever it was meant for.
        {"another bot's ok", [&] { o->say(*other, "ok"); }, its_home, true, its_home},
        {"the partner agrees, then says more", [&] { o->say(*npc, "ok"); o->say(*npc, "what?"); }, its_home, false,
         my_home},
        {"a partner without a home keeps the speaker's", [&] { o->say(*npc, "ok"); }, std::nullopt, true, my_home},
        {"no answer", [] {}, its_home, false, my_home},
    };
    for (const Case& c : cases) {
        me->known.clear();
        me->home = my_home;
        npc->home = c.partner_home;
        next_draw(1, 10, 7);
        ASSERT_TRUE(o->rnd_talk_to(*me, npc->object)) << c.what;
        c.answer();
        settle(0.5);
        EXPECT_EQ(o->getknown(*me, npc->object), "") << c.what << ": sealed before the second";
        settle(1);
        EXPECT_EQ(o->getknown(*me, npc->object) == "member", c.friends) << c.what;
        EXPECT_EQ(me->home, c.home_after) << c.what;
    }
    // Only what bots say counts: a player's own "ok" in the chat is no bot's last line.
    player("ann");
    ObjectRef ann = game.players().get_player_by_name("ann");
    next_draw(1, 10, 7);
    ASSERT_TRUE(o->rnd_talk_to(*me, ann));
    game.chat().on_player_chat("ann", "ok");
    o->last_spoken_to = "friends?";  // whatever the bot that heard her answered
    settle(1);
    EXPECT_EQ(o->getknown(*me, ann), "");
    next_draw(1, 10, 7);
    ASSERT_TRUE(o->rnd_talk_to(*me, ann));
    o->say(*other, "ok");
    settle(1);
    EXPECT_EQ(o->getknown(*me, ann), "member");
}

TEST_F(TalkTest, MovingInNeedsAnOkAndThePartner) {
    const Vec3 its_home{9, 1, 9};
    struct Case {
        const char* what;
        std::function<void()> answer;
        bool moved;
    } cases[] = {
        {"the partner agrees", [&] { o->say(*npc, "ok"); }, true},
        {"another bot's ok", [&] { o->say(*other, "ok"); }, true},
        {"an ok followed by another line", [&] { o->say(*npc, "ok"); o->say(*other, "what?"); }, false},
        {"the partner is gone", [&] { o->say(*npc, "ok"); npc->object.remove(); }, false},
    };
    for (const Case& c : cases) {
        me->home.reset();
        me->house = "hut";
        npc->home = its_home;
        next_draw(1, 10, 8);
        ASSERT_TRUE(o->rnd_talk_to(*me, npc->object)) << c.what;
        c.answer();
        settle(1);
        EXPECT_EQ(me->home == its_home, c.moved) << c.what;
        EXPECT_EQ(me->house.empty(), c.moved) << c.what;
    }
    // The speaker itself gone by then: nothing happens.
    Bot& fresh = named("eve", {3, 1.5, 3});
    fresh.home = its_home;
    next_draw(1, 10, 8);
    ASSERT_TRUE(o->rnd_talk_to(*me, fresh.object));
    o->say(fresh, "ok");
    me->object.remove();
    settle(1);
    EXPECT_FALSE(fresh.known.count("alf"));
}

}  // namespace
}  // namespace orvik::test
