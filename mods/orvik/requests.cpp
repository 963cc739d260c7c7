// What a bot makes of a line said to it: it refuses strangers and enemies, answers questions about
// itself, tells recipes and what things are, shares items, follows, comes and joins fights.
// The text is a player's (or a bot's) own words: it is only compared with fixed words and looked
// up in the item registry, never used as a pattern.
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builtin/game/item_entity.hpp"
#include "engine/crafting.hpp"
#include "engine/item.hpp"
#include "engine/objects.hpp"
#include "engine/players.hpp"
#include "engine/registry.hpp"
#include "engine/value.hpp"
#include "mods/orvik/files.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik {

using engine::ObjectRef;
using engine::Vec3;

namespace {

constexpr double kLookAround = 5;  // "what is this": how far from the speaker things are named
constexpr const char* kCredit = "i was made with the orvik bot framework";

// Works byte by byte, so only letters the C library's tolower knows change, and other bytes of a
// UTF-8 text stay as they are in the default locale.
std::string lower(std::string_view s) {
    std::string out(s);
    // The cast is needed because tolower is undefined for negative values, which a plain char
    // holding a non-ASCII byte may be.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Strips spaces only, not tabs or line ends. A text of nothing but spaces gives an empty string.
std::string trim(std::string_view s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string_view::npos) return {};
    return std::string(s.substr(a, s.find_last_not_of(' ') - a + 1));
}

// The state of one spoken line while the handlers below pass it along. It holds references to the
// bot and its name, so it must not outlive the spoken_to call. The text is deliberately mutable: a
// handler that decides the bot should walk over sets it to "come", and the last step of spoken_to
// acts on that.
struct Talk {
    Orvik& o;
    Bot& bot;
    const std::string& botname;
    ObjectRef speaker;
    std::string text;
    bool promised = false;  // a "you can get" reply was given

    bool has(const std::vector<std::string>& words) { return o.find(text, words); }
    void say(const std::string& line) {
        if (o.say) o.say(bot, line);
    }
    void phrase(const std::string& key, bool force = false) {
        if (o.sayrnd) o.sayrnd(bot, key, Orvik::object_name(speaker), force);
    }
    // The invhave hook decides when it is set; otherwise the bot's own item counts do, where a
    // missing item counts as 0.
    int held(const std::string& item) {
        if (o.invhave) return o.invhave(bot, item, 1, true);
        auto it = bot.inv.find(item);
        return it == bot.inv.end() ? 0 : it->second;
    }
};

// The speaker: a player (when the bot listens to players), else the active bot of that name.
ObjectRef find_speaker(Orvik& o, const Bot& bot, const std::string& name) {
    if (bot.coming_players != 0)
        if (ObjectRef p = o.game.players().get_player_by_name(name); p.valid()) return p;
    return o.get_bot_by_name(name);
}

// True when the line ends here with a refusal. Members pass before anything else is looked at.
// Others are refused for a "fight" or "fly" relation, a temper above 1, a mood below -4 or a
// different team. Each refusal adds 0.5 to the temper, so a stranger talking to a bot at temper 0
// gets a plain "no" at 0.5 and 1, is stared at from 1.5 to 2, and is fought at 2.5.
bool refused(Talk& t) {
    Orvik& o = t.o;
    Bot& bot = t.bot;
    if (o.getknown(bot, t.speaker, "member")) return false;
    const std::string rel = o.getknown(bot, t.speaker);
    // A speaker without a team is compared as the empty team, so it is a stranger to a bot whose
    // team has a name.
    const bool stranger = o.team(t.speaker).value_or("") != bot.team;
    if (rel != "fight" && rel != "fly" && bot.temper <= 1 && bot.mood >= -4 && !stranger) return false;
    bot.temper += 0.5;
    t.phrase("no", true);
    if (bot.temper > 2) {
        bot.fight = t.speaker;
    } else if (bot.temper > 1) {
        bot.staring = Staring{Orvik::object_name(t.speaker), 1};
        if (std::optional<Vec3> p = t.speaker.get_pos()) o.lookat(bot, *p, true);
    }
    return true;
}

// A speaking bot that flees from or fights something draws the listener into it; never against
// the listener itself (a fight cry heard by its own target would make it fight itself).
bool joined(Talk& t) {
    const Bot* other = Orvik::is_bot(t.speaker);
    if (!other) return false;
    // What the other bot flees from is taken before what it fights, and the first usable target
    // wins.
    for (ObjectRef target : {other->fly, other->fight}) {
        if (!target.valid() || target == t.bot.object) continue;
        t.bot.fight = target;
        t.bot.temper = 2;
        return true;
    }
    return false;
}

// Answers without ending the conversation: every matching row replies, and spoken_to goes on with
// the same text.
void small_answers(Talk& t) {
    Bot& bot = t.bot;
    if (t.text == "hi") {
        bot.mood -= 1;
        t.say("hi");
    }
    // Taken off before spoken_to compares the mood with its limits, so a question put at mood 1
    // leaves 0 and no longer passes a "mood > 0" test.
    if (t.has({"?"})) bot.mood -= 1;
    struct Row {
        std::vector<std::string> words;
        // A plain function pointer: the replies capture nothing and get the Talk as argument,
        // which lets the static table be built once and serve every bot.
        std::string (*reply)(Talk&);
    };
    static const std::vector<Row> rows = {
        {{"him"}, [](Talk&) -> std::string { return "who?"; }},
        {{"aaa"}, [](Talk&) -> std::string { return "what?"; }},
        {{"hey"}, [](Talk&) -> std::string { return "what?"; }},
        {{"did", "hear", "that"}, [](Talk&) -> std::string { return "what?"; }},
        {{"who", "are", "you"}, [](Talk&) -> std::string { return "a npc"; }},
        {{"who", "made", "you"}, [](Talk&) -> std::string { return kCredit; }},
        {{"you", "like", "color"}, [](Talk& c) { return c.bot.namecolor; }},
        {{"your", "name"}, [](Talk& c) { return c.botname; }},
        {{"your", "favorite", "color"}, [](Talk& c) { return c.bot.namecolor; }},
        {{"your", "team"}, [](Talk& c) { return c.bot.team; }},
        {{"what", "you", "doing"},
         [](Talk& c) { return c.bot.task + " step " + engine::format_number(c.bot.taskstep); }},
        {{"where are you"},
         [](Talk& c) -> std::string {
             const std::optional<Vec3> p = c.bot.object.get_pos();
             // An empty reply is the sign for saying nothing; the loop over the rows skips it.
             if (!p) return "";
             const engine::Value text = Orvik::strpos(engine::Value(*p), false);
             return text.is_string() ? text.as_string() : "";
         }},
    };
    for (const Row& r : rows)
        if (t.has(r.words))
            if (std::string line = r.reply(t); !line.empty()) t.say(line);
}

// "how to craft X": X by item name, else by description, in any letter case.
void recipe_help(Talk& t) {
    // The text must contain the phrase, which the caller tests first. The 12 is the length of "ow
    // to craft ": in "how to craft Stick" it is found at 1, so the name starts at 13 and becomes
    // "stick".
    const size_t at = t.text.find("ow to craft ");
    const std::string wanted = lower(trim(std::string_view(t.text).substr(at + 12)));
    if (wanted.empty()) return t.say("idk");
    const engine::Registry& reg = t.o.game.registry();
    const engine::ItemDef* def = reg.item(wanted);
    // Descriptions need not be unique; the first one that matches is taken.
    if (!def)
        for (const engine::ItemDef* d : reg.items())
            if (lower(d->description) == wanted) {
                def = d;
                break;
            }
    if (!def) return t.say("the item does not exist");
    const engine::Crafting& crafting = t.o.game.crafting();
    const engine::CraftRecipe* r = crafting.get_craft_recipe(def->name);
    // The wanted words differ from the definition's name when, for example, it was found by
    // description, so they get a lookup of their own.
    if (!r && wanted != def->name) r = crafting.get_craft_recipe(wanted);
    if (!r) return t.say("idk");
    const std::string method = r->method();
    if (method == "normal") {
        std::string line;
        // Gives a line such as "1: a, 2: b, " with the slot number before each item.
        for (const auto& [slot, name] : r->slots()) line += std::to_string(slot) + ": " + name + ", ";
        return t.say(line.empty() ? "idk" : line);
    }
    if (method == "cooking" && r->items.size() == 1) return t.say("burn " + r->items[0]);
    t.say("idk");
}

// Who the bot fights or flees from: players first, then bots, then other things.
std::string opponent(const Bot& bot) {
    // Three separate passes keep the ranking: a player the bot flees from is named before a bot it
    // fights. Within a pass the fight target comes first.
    for (ObjectRef o : {bot.fight, bot.fly})
        if (o.valid() && o.is_player()) return o.get_player_name();
    for (ObjectRef o : {bot.fight, bot.fly})
        if (const Bot* b = Orvik::is_bot(o)) return b->botname;
    for (ObjectRef o : {bot.fight, bot.fly})
        if (o.valid()) return o.get_entity_name();
    return "that thing";
}

// The mood sets the generosity: below 0 a rebuff, 0 to 1 silence, above 1 up to 15 a single item,
// above 15 the number asked for, cut to what is held. With 3 held and 10 wanted, the bot promises
// 3. Success stores the gift in come_give and turns the text into "come", so spoken_to sends the
// bot over in the same call.
void give_request(Talk& t) {
    Bot& bot = t.bot;
    if (bot.mood < 0) return t.say("get your own stuff");
    if (bot.mood <= 1) return;
    const std::optional<ItemWord> want = t.o.find_item(bot, t.text, true);
    if (!want) return;
    const int have = t.held(want->name);
    if (have <= 0) return;
    int n = 1;
    if (bot.mood > 15) {
        n = want->count;
        if (n > have) {
            n = have;
            t.say("you can get " + std::to_string(have));
            t.promised = true;
        }
    } else {
        t.say("you can get 1");
        t.promised = true;
    }
    bot.come_give = want->name;
    bot.come_give_num = n;
    t.text = "come";
}

void how_are_you(Talk& t) {
    const Bot& bot = t.bot;
    if (bot.mood > 20) return t.say("awesome");
    // Tested between the moods, so a negative temper hides every answer but "awesome".
    if (bot.temper < 0) return t.say("keep me hidden");
    if (bot.mood > 10) return t.say("good");
    if (bot.mood > 0) return t.say("fine");
    t.say("nothng");
}

std::string describe(Orvik& o, ObjectRef obj) {
    if (obj.is_player()) return "a player, " + obj.get_player_name();
    if (Orvik::is_bot(obj)) return "a orvik bot, " + obj.get_entity_name();
    // An entity's own type outranks its name, and is tested before the dropped item case.
    if (const engine::Value type = obj.field("type"); type.is_string() && !type.as_string().empty())
        return type.as_string();
    if (obj.get_entity_name() == builtin::kItemEntity) {
        const engine::Value s = obj.field("itemstring");
        const std::string item = engine::ItemStack(s.is_string() ? s.as_string() : "").name;
        const engine::ItemDef* def = o.game.registry().item(item);
        // An unregistered item, or one without a description, is called by its item name.
        return def && !def->description.empty() ? def->description : item;
    }
    return "idk, " + obj.get_entity_name();
}

// "what is this": names the first thing near the speaker, or the node it stands on.
void what_is_this(Talk& t) {
    Orvik& o = t.o;
    Bot& bot = t.bot;
    const std::optional<Vec3> at = t.speaker.get_pos();
    if (!at) return;
    for (ObjectRef obj : o.game.objects().get_objects_inside_radius(*at, kLookAround)) {
        // The asker is never the thing asked about, nor the bot itself.
        if (obj == t.speaker || obj == bot.object) continue;
        t.say(describe(o, obj));
        // Team comes before kind, so a bot or player of the same team is never made a target by
        // the question. An object without a team is compared as the empty team.
        if (o.team(obj).value_or("") == bot.team) {
            t.say("team member");
        } else if (obj.field("type") == engine::Value("monster") || Orvik::is_bot(obj) || obj.is_player()) {
            t.say("enemy");
            bot.temper = 2;
            bot.fight = obj;
            if (bot.on_detect_enemy) bot.on_detect_enemy(bot, obj);
        }
        return;
    }
    // One node below the speaker's position; when known_node gives nothing, the bot stays silent.
    if (const engine::NodeDef* node = o.known_node(*at - Vec3(0, 1, 0)))
        t.say(node->description.empty() ? node->name : node->description);
}

void come_along(Talk& t) {
    Bot& bot = t.bot;
    // An unset zeal counts as 1, so the first call makes it 2.
    bot.zeal = bot.zeal.value_or(1) + 1;
    bot.mood -= 1;
    bot.come = t.speaker;
    t.o.known(bot, t.speaker, "come");
    // A "you can get" reply has already told the speaker that the bot is coming.
    if (!t.promised) t.phrase("coming");
}

// Runs the steps in a fixed order, since earlier ones change the mood, temper or text that later
// ones test. False means there was no usable speaker: none found, the bot itself, or one without a
// position. Any other line gives true, even if nothing was answered.
bool spoken_to(Orvik& o, Bot& bot, const std::string& botname, const std::string& name, const std::string& said) {
    o.showstatus(bot, "spoken to: " + said);
    Talk t{o, bot, botname, find_speaker(o, bot, name), said};
    if (!t.speaker.valid() || t.speaker == bot.object) return false;
    // Stands before the distance test, so refused speakers raise the temper from any distance.
    if (refused(t)) return true;
    const std::optional<Vec3> where = t.speaker.get_pos();
    if (!where) return false;
    if (o.distance(bot, *where) > bot.distance * 2) {
        t.phrase("no, too far");
        return true;
    }
    if (joined(t)) return true;

    small_answers(t);

    if (t.text == "can i live with you?" || t.text == "friends?") {
        if (bot.mood > 20) {
            t.say("ok");
            bot.folow = t.speaker;
        } else if (bot.mood > 0) {
            t.say("not now");
        } else if (bot.mood < 0) {
            // A refusal, said even in the bad mood that causes it.
            t.phrase("no", true);
        }
        return true;
    }
    // Does not return, so the later steps still see the line.
    if (t.text == "folow me" && bot.mood > 0) {
        bot.folow = t.speaker;
        t.say("ok");
    }
    if (t.has({"how to craft "}) && bot.mood > 0) {
        recipe_help(t);
        return true;
    }
    if (t.has({"do you", "want"}) && o.find_item(bot, t.text, false)) {
        t.say("ok");
        t.text = "come";
    }
    // A fleeing bot gives this answer to any line that gets this far, and the steps below, coming
    // included, do not run for it.
    if ((t.text == "who?" && bot.fight.valid()) || bot.fly.valid()) {
        t.say(opponent(bot));
        return true;
    }
    if (t.has({"do you", "have"})) {
        const std::optional<ItemWord> item = o.find_item(bot, t.text, true);
        const int n = item ? t.held(item->name) : 0;
        t.say(n > 0 ? std::to_string(n) : "no");
        return true;
    }
    if (t.text == "who want to mine with me?") {
        if (bot.mood > 20) {
            t.say("me");
            t.say("where are you?");
            t.text = "come";
        } else if (bot.mood < 0) {
            t.phrase("no", true);
        }
    }
    // Must stay ahead of the "come" test, which picks up the text that give_request rewrites.
    if (t.has({"give", "me"}) || t.has({"i", "need"})) give_request(t);
    if (t.has({"how are you"}) || t.has({"how do you feel"}) || t.has({"whats up?"})) how_are_you(t);
    if (t.has({"what is", "this"})) {
        what_is_this(t);
        return true;
    }
    if (t.has({"come"}) || t.has({"help"})) come_along(t);
    return true;
}

}  // namespace

void load_requests(engine::Game&, Orvik& o) {
    // The callback copies this pointer, so it stays usable after loading ends, as long as the
    // Orvik object itself lives.
    Orvik* t = &o;
    o.on_spoken_to = [t](Bot& bot, const std::string& botname, const std::string& speaker, const std::string& text) {
        return spoken_to(*t, bot, botname, speaker, text);
    };
}

}  // namespace orvik
