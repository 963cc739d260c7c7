// Speech: what bots say, the router that hands every chat line to the bot it is meant for, the
// message slots the bots' ticks empty, small talk, and the word tests the interpreters use.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/chat.hpp"
#include "engine/log.hpp"
#include "engine/players.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "engine/value.hpp"
#include "mods/orvik/files.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik {

using engine::ObjectRef;
using engine::Vec3;

namespace {

// Beyond this no bot hears a line that names nobody.
constexpr double kHearing = 25;

// Control characters become blanks, as in the players' own chat, so no line can fake another.
std::string clean_line(std::string_view text) {
    // The cast in the test below matters: where char is signed, bytes of 0x80 and above would be
    // negative, fall below 0x20, and every accented letter would be blanked.
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return out;
}

// Characters, not bytes: a cut never splits a character of a player's text.
size_t chars(std::string_view s) {
    // In UTF-8 the second and later bytes of a character have the form 10xxxxxx and are not
    // counted, so "Zoé" is four bytes but three characters.
    return size_t(std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}
// Each step passes one leading byte and the continuation bytes after it. Asking for more
// characters than there are gives an empty string.
std::string drop_chars(const std::string& s, size_t n) {
    size_t i = 0;
    while (i < s.size() && n > 0) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xc0) == 0x80) ++i;
        --n;
    }
    return s.substr(i);
}

// One word of a word test: its characters, each maybe optional.
struct Token {
    char c;
    bool optional;
};
// Turns "colou?r" into c, o, l, o, an optional u, and r. A '?' with no character before it is
// taken as a plain character, so the word "?" looks for a question mark.
std::vector<Token> tokens(std::string_view word) {
    std::vector<Token> out;
    for (size_t i = 0; i < word.size(); ++i) {
        const bool opt = i + 1 < word.size() && word[i + 1] == '?';
        out.push_back({word[i], opt});
        if (opt) ++i;
    }
    return out;
}
// Tells whether word stands anywhere in text, also inside a longer word and with upper and lower
// case kept apart. All reachable positions are followed at once: for "colou?r" in "color" they go
// 1, 2, 3, 4, stay at 4 for the missing u, and end at 5.
bool occurs(std::string_view text, std::string_view word) {
    const std::vector<Token> tk = tokens(word);
    if (tk.empty()) return true;
    // Every end the word's prefix can reach from one start, as offsets into the text.
    std::vector<size_t> at, next;
    // The start may equal the text's length, so a word whose characters are all optional is found
    // even in an empty text.
    for (size_t start = 0; start <= text.size(); ++start) {
        at.assign(1, start);
        for (const Token& t : tk) {
            next.clear();
            for (size_t p : at) {
                if (p < text.size() && text[p] == t.c) next.push_back(p + 1);
                if (t.optional) next.push_back(p);
            }
            // Two ways can reach the same offset. For "a?a?" in "aa" the second step collects 0,
            // 1, 1 and 2; without removing the double, the list could grow with every optional
            // character.
            std::sort(next.begin(), next.end());
            next.erase(std::unique(next.begin(), next.end()), next.end());
            at.swap(next);
            if (at.empty()) break;
        }
        if (!at.empty()) return true;
    }
    return false;
}

// --- the phrase table of sayrnd: fixed texts, and some made from the bot and the name given.
struct Ctx {
    // All three are references that live only as long as the sayrnd call that fills them, so a
    // phrase function must not keep them.
    Orvik& o;
    const Bot& bot;
    const std::string& name;
};
using Make = std::string (*)(Ctx&);
// Either a fixed text or a function that makes one; make is null for a fixed text. The
// constructors are implicit so a row can mix both, but a lambda has to be wrapped in Make, as C++
// does not chain two user-defined conversions.
struct Phrase {
    Phrase(const char* t) : text(t) {}
    Phrase(Make m) : make(m) {}
    // Only a view, so the text has to last as long as the table, as string literals do.
    std::string_view text;
    Make make = nullptr;
};
struct PhraseRow {
    std::string_view key;
    std::vector<Phrase> phrases;
};

std::string item(Ctx& c) { return c.bot.lastitem_name; }
std::string count(Ctx& c) { return std::to_string(c.bot.lastitem_count); }

// Built at the first call and shared from then on. The keys are matched letter for letter by
// sayrnd, so changing one here turns its callers' phrases into the bare key.
const std::vector<PhraseRow>& phrase_table() {
    static const std::vector<PhraseRow> rows = {
        {"coming", {"ok", "what?", "ok, but then?", "so?"}},
        {"ahh",
         {"AHH!!", "nooo", "help!", "HELP MEEE", "ohh no", "you again", "hey be cool!", "need something?",
          "i dont have enough", "STOP HIM!!!", "plz stop him!"}},
        {"ouch", {"ow", "ah", "ahhh", "ohha", "it hurts", "A", "stop it!", "aaaa"}},
        {"come here",
         {"ohh your litle", "hey you, come here", "please come here... i will give you a surprise!", "wait", "stay",
          "you are dead", "i want to talk to you", "one by one", "i will kick your", " ya r stinking", "ban",
          "please ban him!", "this is your end of life!"}},
        {"thanks",
         {Make([](Ctx& c) { return "thx " + c.name; }),
          Make([](Ctx& c) { return "thanks i needed that " + c.name; }), "do you have some more? ",
          Make([](Ctx& c) { return "thats nice " + c.name; }), Make([](Ctx& c) { return "cool " + c.name; }),
          "thanks a lot", "nice"}},
        {"got you",
         {"eliminated", "feel good, and stay there!", "HA HA!", "XD", "I got him", "Got ya!", "c ya", "see ya",
          "loser", "u r 2 bad", "lol", "yeah", "..."}},
        {"no", {"no way!", "stop it!", "go away", "shut up", "stop nagging"}},
        {"what are you staring at?",
         {"what are you looking for?", "waiting for something??", "you are disgust me", "you are interferes me",
          "turn away your face!", "???", "?", "-_-", "what are you doing?", "what you want?"}},
        {"murder!", {"criminal!", "stop him", "get him!", "killer", "betrayer!", "hey look that", "what r u doing?"}},
        {"its dead!",
         {"ohh a corpse", "what happend here?", "cool!", "um?", "something went wrong, please try again", "hey look!",
          "?", "en of the life", "Fail!", "ugly", "this is crazy!"}},
        {"mine",
         {"this is hard!",
          "borring",
          "who are you",
          "im hungry",
          "what are you doing?",
          Make([](Ctx& c) { return "i need " + item(c); }),
          Make([](Ctx& c) { return "cant find " + item(c); }),
          "plz give me",
          "just 1 more",
          "thats cool",
          "what are your name",
          Make([](Ctx& c) { return "hey, can someone give me " + count(c) + " " + item(c) + "?"; }),
          "this is creepy",
          ":D",
          "how are you",
          ":)",
          ":@",
          "...",
          ":(",
          "what are this",
          ".",
          "hey you",
          Make([](Ctx& c) {
              // Separate statements fix which random number is drawn first. The minute is not
              // padded: 7 and 5 give "7:5".
              const int hour = c.o.random(1, 24);
              const int minute = c.o.random(0, 59);
              return "can you meet at " + std::to_string(hour) + ":" + std::to_string(minute) + " ?";
          }),
          Make([](Ctx& c) { return c.o.genname(); }),
          Make([](Ctx& c) {
              // The first name is drawn in a statement of its own, because the operands of one +
              // expression have no fixed order of evaluation.
              std::string first = c.o.genname();
              return first + " " + c.o.genname();
          }),
          Make([](Ctx& c) { return "i just have " + count(c); }),
          Make([](Ctx& c) { return "do you want " + item(c) + "?"; }),
          "k",
          "no",
          "zzz",
          "did someone hear that?",
          "i want a pet",
          "lag",
          "afk",
          Make([](Ctx& c) { return "how to craft " + item(c); }),
          "folow me"}},
        {"AHHH",
         {"aaaaaaaaa", "ooooo", "hhaaaaa", "waaaaa", "njaaaaa", "?", "?????", "!??", "DOH", "Hey im flying!",
          "WEEEE"}},
        {"Hey, im flying!",
         {"Hej, hey im flying!", "whoo!?", "weeeee", "look at me, im flying!", "cool", "help!", "plz let me down!",
          "aaaa"}},
        {"its flying!",
         {"Hej, its flying!", "i want to fly!", "this guy is flying!", "look", "cool", "plz let me down!", "aaaa"}},
    };
    return rows;
}

}  // namespace

// True when every word occurs in the text, with '?' making the character before it optional. The
// reply is spoken only on a match, and the result stays true even if the bot is mute.
bool Orvik::find(std::optional<std::string_view> text, const std::vector<std::string>& words, Bot* bot,
                 const std::optional<std::string>& reply) {
    // An empty list is met by any text: none of its words is missing.
    if (!text) return false;
    for (const std::string& w : words)
        if (!occurs(*text, w)) return false;
    if (bot && reply && say) say(*bot, *reply);
    return true;
}

// Returns the first word that names a registered item, with the number right after it as the
// count. "give default:dirt 5" yields 5 if that item exists; a missing or unusable number yields
// 1, and 2.7 is rounded down to 2.
std::optional<ItemWord> Orvik::find_item(const Bot& bot, std::string_view text, bool in_inventory) const {
    std::vector<std::string_view> words;
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    const engine::Registry& reg = game.registry();
    for (size_t i = 0; i < words.size(); ++i) {
        const engine::ItemDef* def = reg.item(words[i]);
        if (!def) continue;
        ItemWord found{def->name, 1};
        // Only a whole count of at least one: "-5" or "2.7" would promise items nobody can hand over.
        if (i + 1 < words.size())
            if (std::optional<double> n = engine::parse_number(words[i + 1]); n && *n >= 1)
                found.count = int(std::min(std::floor(*n), 1e9));
        if (!in_inventory) return found;
        // With in_inventory set, an item the bot has none of is passed over and the search goes on
        // with the next word. Holding one is enough: the count is not compared with the stock, so
        // the caller has to.
        if (auto it = bot.inv.find(found.name); it != bot.inv.end() && it->second > 0) return found;
    }
    return std::nullopt;
}

void load_chat(engine::Game& game, Orvik& o) {
    // The functions below are stored in the mod and call one another through this pointer, so
    // replacing one of them takes effect for the others too. The object must outlive them.
    Orvik* t = &o;

    // Sends the line to the chat, remembers it and passes it to on_chat so other bots hear it.
    // There is no endless exchange inside this call: on_chat only fills message slots, and answers
    // wait until msghandler is called.
    o.say = [t](Bot& bot, const std::string& text) {
        if (bot.talking == 0) return false;
        const std::string line = clean_line(text);
        t->game.chat().send_chat_message("<" + bot.botname + "> " + line);
        // Kept without the speaker's name; the offers in rnd_talk_to compare it with "ok" a second
        // later.
        t->last_spoken_to = line;
        if (std::optional<Vec3> pos = bot.object.get_pos(); pos && t->on_chat) t->on_chat(*pos, bot.botname, line);
        return true;
    };

    // Says a random phrase from the row for key. A key without a row is spoken as it stands, so
    // callers can pass plain sentences. A mood below 1 keeps the bot quiet unless force is set,
    // but force does not overcome talking being 0.
    o.sayrnd = [t](Bot& bot, const std::string& key, const std::string& name, bool force) {
        if (bot.talking == 0 || key.empty() || (bot.mood < 1 && !force) || !t->say) return false;
        const std::vector<PhraseRow>& rows = phrase_table();
        auto row = std::find_if(rows.begin(), rows.end(), [&](const PhraseRow& r) { return r.key == key; });
        if (row == rows.end()) return t->say(bot, key);
        // The key itself is one more variant.
        const int n = int(row->phrases.size());
        // "coming" has four phrases, so the draw is from 1 to 5 and 5 says "coming" itself.
        const int pick = t->random(1, n + 1);
        if (pick > n) return t->say(bot, key);
        const Phrase& p = row->phrases[size_t(pick - 1)];
        Ctx ctx{*t, bot, name};
        return t->say(bot, p.make ? p.make(ctx) : std::string(p.text));
    };

    // Gives the line to a bot called by name first, then to bots whose team is named, and
    // otherwise to the nearest one. Each bot name has one slot, so a new line replaces one not yet
    // read.
    o.on_chat = [t](Vec3 pos, const std::string& speaker, const std::string& text) {
        const std::string line = clean_line(text);

        Bot* nearest = nullptr;
        // Starting at the hearing limit means a bot must be closer than that to become the
        // nearest. A bot called by name or team only has to pass the visiable test.
        double best = kHearing;
        for (ObjectRef obj : t->active) {
            Bot* b = Orvik::is_bot(obj);
            // Keeps a bot from hearing its own lines, which say sends through here as well.
            if (!b || b->botname == speaker) continue;
            if (t->visiable(pos, *b) != true) continue;
            if (const double d = t->distance(*b, pos); d < best) {
                best = d;
                nearest = b;
            }
            // Names are plain text; an empty one would be found in every line.
            if (!b->botname.empty() && line.find(b->botname + " ") != std::string::npos) {
                // The blank after the name is part of the match: "Ann come here" reaches Ann,
                // "Annie come here" does not, and neither does a line that ends with her name.
                t->msg[b->botname] = Message{speaker, line};
                return;
            }
            if (!b->team.empty() && line.find(b->team + " ") != std::string::npos) {
                // Everything before the line's first blank is replaced by the bot's name, so for
                // Ann of team red "red come here" becomes "Ann come here". That gives msghandler
                // the name it expects to cut off.
                t->msg[b->botname] = Message{speaker, b->botname + line.substr(line.find(' '))};
                // Unless this ends the routing, more bots of the team can get the same line, and
                // the nearest bot gets it at the end as well.
                if (t->chance(3)) return;
            }
        }
        // The name is put in front because msghandler removes that many characters and one blank
        // from every message.
        if (nearest) t->msg[nearest->botname] = Message{speaker, nearest->botname + " " + line};
    };

    // Players' lines are heard by the bots and still go to the chat as usual.
    game.chat().register_on_chat_message([t](const std::string& name, const std::string& message) {
        // A player's line enters the same routing as a bot's, from where the player stands.
        if (engine::Player* p = t->game.players().get(name); p && t->on_chat) t->on_chat(p->get_pos(), name, message);
        return false;
    });

    // Takes at most one waiting message and reports whether there was one. Only a talking value of
    // exactly 1 listens, while say merely refuses 0, so a bot with another value can speak without
    // answering.
    o.msghandler = [t](Bot& bot) {
        if (bot.talking != 1) return false;
        auto it = t->msg.find(bot.botname);
        if (it == t->msg.end()) return false;
        // Moved out and erased before the handler runs, so a line that arrives for this bot during
        // the answer is kept for the next call.
        const Message m = std::move(it->second);
        t->msg.erase(it);
        // The name's length is cut wherever the name stood in the line.
        const std::string rest = drop_chars(m.msg, chars(bot.botname) + 1);
        // "Ann come here" arrives as "come here": three characters and the blank are gone. The
        // message counts as handled even when the bot has no handler.
        if (bot.on_spoken_to) bot.on_spoken_to(bot, bot.botname, m.name, rest);
        return true;
    };

    // Starts small talk with another bot or a player and returns whether something was said. Some
    // of the ten draws do not fit every partner and then end in silence rather than in another
    // draw.
    o.rnd_talk_to = [t](Bot& bot, ObjectRef obj) {
        Bot* partner = Orvik::is_bot(obj);
        if (!t->say || obj == bot.object || (!partner && !obj.is_player())) return false;
        // The delayed steps keep object handles, not Bot pointers, because either side may be gone
        // a second later; is_bot looks them up afresh.
        const ObjectRef self = bot.object;
        switch (t->random(1, 10)) {
            case 1: return t->say(bot, "who are you?");
            case 2: return t->say(bot, "what is your name?");
            case 3: return t->say(bot, "what is your favorite color");
            case 4: return t->say(bot, "do you have " + bot.lastitem_name);
            case 5: return t->say(bot, "how are you");
            case 6:
                if (partner && partner->type == "npc") return false;
                return t->say(bot, "what is this?");
            case 7: {
                // Only someone the speaker has no relation to yet is asked.
                if (!t->getknown(bot, obj).empty()) return false;
                if (!t->say(bot, "friends?")) return false;
                // Whoever said the last line: the partner's answer or any other bot's "ok".
                t->game.scheduler().after(1, [t, self, obj] {
                    // Saying "friends?" has just overwritten the last line, so an older "ok"
                    // cannot count: it must be spoken within this second, and as exactly that
                    // text.
                    if (t->last_spoken_to != "ok") return;
                    Bot* me = Orvik::is_bot(self);
                    if (!me) return;
                    t->known(*me, obj, "member");
                    // A partner without a home does not take the speaker's away.
                    if (Bot* p = Orvik::is_bot(obj); p && p->home) me->home = p->home;
                });
                return true;
            }
            case 8: {
                // Only a bot without a home asks, and only a bot that has one; players are never
                // asked.
                if (!partner || !partner->home || bot.home) return false;
                if (!t->say(bot, "can i live with you?")) return false;
                t->game.scheduler().after(1, [t, self, obj] {
                    if (t->last_spoken_to != "ok") return;
                    Bot* me = Orvik::is_bot(self);
                    Bot* p = Orvik::is_bot(obj);
                    // A partner without a home (any more) does not take the speaker's away.
                    if (!me || !p || !p->home) return;
                    // The speaker's own plan text is dropped as it takes over the partner's home,
                    // so no house of its own remains planned beside it.
                    me->house.clear();
                    me->home = p->home;
                });
                return true;
            }
            case 9: return t->say(bot, "whats up?");
            // Covers 10, the one draw without a case, and gives every path a return value.
            default: return t->say(bot, "who want to mine with me?");
        }
    };
}

}  // namespace orvik
