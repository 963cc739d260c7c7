/*
 * Turns typed lines into actions of one player in a running world. execute looks the first word up
 * in a static table and calls the handler through a member pointer; handlers fetch the player with
 * me() or alive(), check their arguments, act on the game and print the result. Commands that aim
 * share pointed(), and those that may change nodes compare names through watch() and
 * report_changes(). The constructor hooks the console into the game's chat and forms, so text can
 * be printed in the middle of a command, and the game must outlive the console.
 */
#include "app/voxelgame/console.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <ostream>

#include "engine/chat.hpp"
#include "engine/forms.hpp"
#include "engine/game.hpp"
#include "engine/interact.hpp"
#include "engine/inventory.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/players.hpp"
#include "engine/registry.hpp"
#include "engine/sight.hpp"
#include "engine/value.hpp"

namespace voxelgame {

using engine::PointedThing;
using engine::Vec3;

namespace {

constexpr double kNearRadius = 10;
// Reaches this far to both sides of the player's own node, so look scans a cube of 7 nodes a side,
// 343 in all.
constexpr int kAroundRadius = 3;
constexpr size_t kMaxListed = 15;
constexpr const char* kDeadLine = "You are dead; type respawn to come back to life.\n";

// Two decimals are what a player reads; stored values keep their precision.
std::string fmt(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    // Trims zeros only behind a decimal point: "3.50" becomes "3.5" and "2.00" becomes "2". Text
    // without a point, such as "inf", stays as it is.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    // A small negative value such as -0.001 prints as "-0.00" and is trimmed to "-0", so the sign
    // is dropped here.
    return s == "-0" ? "0" : s;
}

std::string fmt(const Vec3& p) { return "(" + fmt(p.x) + ", " + fmt(p.y) + ", " + fmt(p.z) + ")"; }

double degrees(double radians) { return radians * 180 / std::numbers::pi; }

// The id comes first because it is what punch and rclick accept as their argument. Position and hp
// are left out when the object does not report them.
std::string object_text(const engine::ObjectRef& o) {
    std::string what = o.is_player() ? "player " + o.get_player_name() : o.get_entity_name();
    std::string s = std::to_string(o.id()) + " " + what;
    if (auto pos = o.get_pos()) s += " at " + fmt(*pos);
    if (auto hp = o.get_hp()) s += ", hp " + std::to_string(*hp);
    return s;
}

}  // namespace

// Built once on first use and kept for the program's life, so the pointers find_command hands out
// stay valid. A row here is what makes a handler reachable and puts it into help.
const std::vector<Console::Command>& Console::commands() {
    static const std::vector<Command> table = {
        {"help", "[COMMAND]", "list the commands, or explain one", &Console::cmd_help},
        {"look", "", "where you are, what is around, what you point at, the objects near",
         &Console::cmd_look},
        {"give", "ITEM [COUNT]", "put items into your inventory", &Console::cmd_give},
        {"wield", "SLOT", "hold hot-bar slot 1 to 8", &Console::cmd_wield},
        {"inv", "", "show your inventory", &Console::cmd_inv},
        {"place", "", "place the wielded item on the pointed node", &Console::cmd_place},
        {"dig", "", "dig the pointed node", &Console::cmd_dig},
        {"punch", "[OBJECT]", "left-click the pointed node or object (or the object with that id)",
         &Console::cmd_punch},
        {"rclick", "[OBJECT]", "right-click the pointed node or object (or the object with that id)",
         &Console::cmd_rclick},
        {"move", "DX DY DZ", "move by that many nodes", &Console::cmd_move},
        {"goto", "X Y Z", "move to that position", &Console::cmd_goto},
        {"turn", "YAW [PITCH]",
         "look that way, in degrees: yaw 0 faces +z, 90 faces -x; pitch above 0 looks down",
         &Console::cmd_turn},
        {"step", "[N]", "run N server steps (default 1)", &Console::cmd_step},
        {"run", "SECONDS", "run that much game time", &Console::cmd_run},
        {"form", "[N | set FIELD TEXT | quit | inv]",
         "show the open form; press its choice N; type into a field; close it; open your inventory form",
         &Console::cmd_form},
        {"respawn", "", "come back to life at the spawn point, once you have died", &Console::cmd_respawn},
        {"say", "TEXT", "chat (lines of several words that are no command, and /commands, go to chat too)",
         &Console::cmd_say},
        {"save", "", "save the world", &Console::cmd_save},
        {"log", "", "how many warnings and errors the game's log got, and where it is", &Console::cmd_log},
        {"quit", "", "save and leave the world", &Console::cmd_quit},
    };
    return table;
}

// Exact, case-sensitive match; null when there is no such command, which execute and cmd_help both
// test for.
const Console::Command* Console::find_command(std::string_view name) {
    for (const auto& c : commands())
        if (name == c.name) return &c;
    return nullptr;
}

Console::Console(engine::Game& game, std::string player, std::ostream& out, std::function<bool()> interrupted)
    : game_(game), name_(std::move(player)), out_(out), interrupted_(std::move(interrupted)) {
    // A line without an addressee is for everybody; one with an addressee is printed only when it
    // names this player.
    game_.chat().set_sink([this](const engine::ChatLine& line) {
        if (line.to.empty() || line.to == name_) out_ << "[chat] " << plain_text(line.text) << "\n";
    });
    // Each form shown to this player replaces the local copy, so texts typed into the former one
    // are gone, even if the new form has the same name.
    game_.forms().set_on_show([this](const std::string& who, const engine::OpenForm& form) {
        if (who != name_) return;
        form_name_ = form.formname;
        form_ = FormView(form.formspec);
        out_ << "Form \"" << form.formname << "\" opened:\n"
             << form_.render() << "  (form N presses a choice, form set FIELD TEXT types, form quit closes it)\n";
    });
}

// Both callbacks hold a pointer to this console and would dangle if the game called them after it
// is gone.
Console::~Console() {
    game_.chat().set_sink(nullptr);
    game_.forms().set_on_show(nullptr);
}

// Looks the player up by name each time instead of keeping a pointer, since the player may have
// left the world since the last command. On null the message is already printed, so callers just
// return.
engine::Player* Console::me() {
    engine::Player* p = game_.players().get(name_);
    if (!p) out_ << "You are not in the world.\n";
    return p;
}

engine::Player* Console::alive() {
    engine::Player* p = me();
    if (p && p->is_dead()) {
        out_ << kDeadLine;
        return nullptr;
    }
    return p;
}

// Remembers the last state rather than a single announcement: respawning sets told_dead_ back to
// false, so a second death is told again. It avoids me() so that a missing player causes no
// message after every command.
void Console::tell_death() {
    engine::Player* p = game_.players().get(name_);
    const bool dead = p && p->is_dead();
    if (dead && !told_dead_) out_ << "You died; type respawn to come back to life.\n";
    told_dead_ = dead;
}

bool Console::execute(std::string_view raw) {
    std::string_view line = trim_blanks(raw);
    if (line.empty()) return !quit_;
    if (line.front() == '/') {
        say(std::string(line));
        return !quit_;
    }
    auto words = split_words(line);
    if (const Command* cmd = find_command(words[0])) {
        // For "give dirt 5" the words are "dirt" and "5" and the rest is "dirt 5"; handlers that
        // need free text use the rest, the others use the words.
        Args args{{words.begin() + 1, words.end()}, std::string(after_words(line, 1))};
        (this->*cmd->run)(args);
    } else if (words.size() == 1) {
        out_ << "Unknown command \"" << words[0] << "\"; type help (to chat a single word, use say).\n";
    } else {
        say(std::string(line));
    }
    tell_death();
    return !quit_;
}

void Console::say(const std::string& line) {
    if (!me()) return;
    game_.chat().on_player_chat(name_, line);
}

// Refuses infinities and NaN besides plain text, so positions, angles and times built from the
// result start out finite. An empty result means the message is already printed.
std::optional<double> Console::number(const std::string& word, const char* what) {
    auto v = engine::parse_number(word);
    if (!v || !std::isfinite(*v)) {
        out_ << "\"" << word << "\" is not a number (" << what << ").\n";
        return std::nullopt;
    }
    return v;
}

// The range is tested on the double, before the conversion, because converting a value that does
// not fit into a long is undefined. "3.0" passes as 3, "2.5" fails the floor test, and NaN fails
// it too since it differs from itself.
std::optional<long> Console::whole(const std::string& word, const char* what, long lo, long hi) {
    auto v = engine::parse_number(word);
    if (!v || std::floor(*v) != *v || *v < double(lo) || *v > double(hi)) {
        out_ << "\"" << word << "\" is not a whole number from " << lo << " to " << hi << " (" << what << ").\n";
        return std::nullopt;
    }
    return long(*v);
}

// An empty result means that no target could be determined and the player has been told why;
// aiming at nothing is a valid result of its own, PointedThing::nothing(). Callers have to keep
// the two apart.
std::optional<PointedThing> Console::pointed(const std::optional<std::string>& id) {
    engine::Player* p = me();
    if (!p) return std::nullopt;
    if (id) {
        auto n = whole(*id, "an object id", 1, long(UINT32_MAX));
        if (!n) return std::nullopt;
        // An object named by its id is taken wherever it is; neither range nor line of sight is
        // checked on this path.
        engine::ObjectRef ref = game_.objects().find(uint32_t(*n));
        if (!ref.valid()) {
            out_ << "There is no object " << *n << ".\n";
            return std::nullopt;
        }
        return PointedThing::object(ref);
    }
    auto props = p->object().get_properties();
    // The ray starts at the eyes, not at the feet where the position is; without object properties
    // an eye height of 1.625 is assumed.
    Vec3 from = p->get_pos() + Vec3{0, props ? props->eye_height : 1.625, 0};
    // The wielded item decides how far the ray goes and whether liquids stop it. If it has no
    // definition a fallback entry is tried, and without that one the range is 4 nodes and liquids
    // are not pointable.
    const engine::ItemDef* def = game_.registry().item(p->get_wielded_item().name);
    if (!def) def = game_.registry().item("");
    double range = def ? def->range : 4.0;
    bool liquids = def && def->liquids_pointable;
    engine::Raycast ray(game_, from, from + p->get_look_dir() * range, true, liquids);
    // The ray begins inside the player's own body, which would otherwise be able to be its first
    // hit.
    ray.exclude(p->object());
    if (auto hit = ray.next()) return static_cast<PointedThing>(*hit);
    return PointedThing::nothing();
}

// Reads the node's name from the map at the moment of the call, so after an action it would
// describe the new node, not the one aimed at.
std::string Console::describe(const PointedThing& p) {
    if (p.is_node())
        return "node " + game_.map().get_node(p.under).name + " at " + fmt(p.under) + " (face towards " +
               fmt(p.above) + ")";
    if (p.is_object()) return "object " + object_text(p.ref);
    return "nothing";
}

// Remembers both the pointed node and the one in front of its face, since digging changes the
// first and placing usually fills the second. For objects and for nothing the list is empty.
std::vector<std::pair<Vec3, std::string>> Console::watch(const PointedThing& p) {
    std::vector<std::pair<Vec3, std::string>> out;
    if (p.is_node())
        for (Vec3 pos : {p.under, p.above}) out.emplace_back(pos, game_.map().get_node(pos).name);
    return out;
}

// Compares names only, so a change that keeps the node's name is reported as no change. An empty
// list also gives "No node changed."
void Console::report_changes(const std::vector<std::pair<Vec3, std::string>>& before) {
    bool any = false;
    for (const auto& [pos, name] : before) {
        std::string now = game_.map().get_node(pos).name;
        if (now != name) {
            out_ << fmt(pos) << ": " << name << " -> " << now << "\n";
            any = true;
        }
    }
    if (!any) out_ << "No node changed.\n";
}

void Console::cmd_help(const Args& a) {
    if (!a.words.empty()) {
        const Command* c = find_command(a.words[0]);
        if (!c) {
            out_ << "No command \"" << a.words[0] << "\".\n";
            return;
        }
        out_ << c->name << (*c->params ? " " : "") << c->params << ": " << c->help << "\n";
        return;
    }
    out_ << "Commands:\n";
    for (const auto& c : commands()) {
        // Pads the help texts to a common column: "step [N]" has 8 characters and gets 32 spaces.
        // A head of 40 or more gets one space, which also keeps the unsigned subtraction from
        // wrapping around.
        std::string head = std::string(c.name) + (*c.params ? " " : "") + c.params;
        out_ << "  " << head << std::string(head.size() < 40 ? 40 - head.size() : 1, ' ') << c.help << "\n";
    }
    out_ << "Lines starting with / are chat commands of the game (/help lists them).\n";
}

// Uses me() rather than alive(), so a dead player can still look around and is reminded of
// respawn.
void Console::cmd_look(const Args&) {
    engine::Player* p = me();
    if (!p) return;
    Vec3 pos = p->get_pos();
    out_ << "You are at " << fmt(pos) << ", looking yaw " << fmt(degrees(p->get_look_horizontal())) << " pitch "
         << fmt(degrees(p->get_look_vertical())) << "; hp " << p->get_hp() << ", breath " << p->get_breath()
         << ".\n";
    if (p->is_dead()) out_ << kDeadLine;
    out_ << "Game time " << fmt(game_.game_time()) << " s, time of day " << fmt(game_.time_of_day()) << ".\n";
    // Half a node below the feet lies inside the node that carries the player: with the feet at y
    // 8.5 the lookup is at y 8.
    out_ << "Standing on " << game_.map().get_node(pos - Vec3{0, 0.5, 0}).name << ".\n";

    std::map<std::string, int> around;
    Vec3 c = engine::round(pos);
    for (int dz = -kAroundRadius; dz <= kAroundRadius; ++dz)
        for (int dy = -kAroundRadius; dy <= kAroundRadius; ++dy)
            for (int dx = -kAroundRadius; dx <= kAroundRadius; ++dx) {
                std::string n = game_.map().get_node(c + Vec3{double(dx), double(dy), double(dz)}).name;
                if (n != "air" && n != "ignore") ++around[n];
            }
    std::vector<std::pair<std::string, int>> sorted(around.begin(), around.end());
    // The map delivers the names in alphabetical order and the stable sort keeps that order among
    // equal counts, so stone x40, dirt x12, sand x12 is listed just so each time.
    std::stable_sort(sorted.begin(), sorted.end(), [](auto& x, auto& y) { return x.second > y.second; });
    out_ << "Around you (" << 2 * kAroundRadius + 1 << " nodes each way): ";
    if (sorted.empty()) out_ << "only air";
    for (size_t i = 0; i < sorted.size() && i < kMaxListed; ++i)
        out_ << (i ? ", " : "") << sorted[i].first << " x" << sorted[i].second;
    if (sorted.size() > kMaxListed) out_ << ", ...";
    out_ << ".\n";

    if (auto pt = pointed(std::nullopt)) out_ << "Pointing at " << describe(*pt) << ".\n";

    std::vector<engine::ObjectRef> near;
    // The player's own object is always near itself and is left out. Of 18 others, 15 are printed
    // and the last line says 3 more.
    for (auto& o : game_.objects().get_objects_inside_radius(pos, kNearRadius))
        if (o != p->object()) near.push_back(o);
    out_ << "Objects within " << fmt(kNearRadius) << " nodes: " << (near.empty() ? "none" : "") << "\n";
    for (size_t i = 0; i < near.size() && i < kMaxListed; ++i) out_ << "  " << object_text(near[i]) << "\n";
    if (near.size() > kMaxListed) out_ << "  ... and " << near.size() - kMaxListed << " more\n";
}

void Console::cmd_give(const Args& a) {
    engine::Player* p = me();
    if (!p) return;
    if (a.words.empty() || a.words.size() > 2) {
        out_ << "Type: give ITEM [COUNT]\n";
        return;
    }
    // From here on the definition's own name is used, not the typed word, so the stack and the
    // message agree with the registry even if the lookup accepts another spelling.
    const engine::ItemDef* def = game_.registry().item(a.words[0]);
    if (!def || def->name == "air" || def->name == "ignore" || def->name == "unknown" || def->name.empty()) {
        out_ << "Unknown item \"" << a.words[0] << "\".\n";
        return;
    }
    long count = 1;
    if (a.words.size() == 2) {
        auto n = whole(a.words[1], "a count", 1, 65535);
        if (!n) return;
        count = *n;
    }
    // add_item returns what found no room: asking for 100 with 20 left over prints "Gave 80" and
    // "20 did not fit."
    engine::ItemStack left = p->inventory().add_item("main", engine::ItemStack(def->name, int(count)));
    out_ << "Gave " << count - left.count << " " << def->name << ".";
    if (!left.empty()) out_ << " " << left.count << " did not fit.";
    out_ << "\n";
}

void Console::cmd_wield(const Args& a) {
    engine::Player* p = me();
    if (!p) return;
    if (a.words.size() != 1) {
        out_ << "Type: wield SLOT\n";
        return;
    }
    // Slots count from 1 here and in the engine's wield index, so the number passes through
    // without an offset.
    auto n = whole(a.words[0], "a hot-bar slot", 1, engine::Player::kHotbarSize);
    if (!n) return;
    p->set_wield_index(int(*n));
    std::string item = p->get_wielded_item().to_string();
    out_ << "Wielding slot " << *n << ": " << (item.empty() ? "nothing" : item) << ".\n";
}

void Console::cmd_inv(const Args&) {
    engine::Player* p = me();
    if (!p) return;
    std::string wielded = p->get_wielded_item().to_string();
    out_ << "Wielding slot " << p->get_wield_index() << ": " << (wielded.empty() ? "nothing" : wielded) << ".\n";
    bool any = false;
    for (const char* list : {"main", "craft", "craftpreview", "craftresult"}) {
        auto stacks = p->inventory().get_list(list);
        for (size_t i = 0; i < stacks.size(); ++i) {
            if (stacks[i].empty()) continue;
            out_ << "  " << list << " " << i + 1 << ": " << stacks[i].to_string() << "\n";
            any = true;
        }
    }
    if (!any) out_ << "Your inventory is empty.\n";
}

void Console::cmd_place(const Args&) {
    engine::Player* p = alive();
    if (!p) return;
    auto pt = pointed(std::nullopt);
    if (!pt) return;
    if (!pt->is_node()) {
        out_ << "You point at no node (" << describe(*pt) << ").\n";
        return;
    }
    if (p->get_wielded_item().empty()) {
        out_ << "You hold nothing to place.\n";
        return;
    }
    auto before = watch(*pt);
    // Sneaking places on a node instead of using it, as a player does.
    engine::PlayerControls controls = p->get_player_control();
    // Only a copy is changed; the controls as they were are put back after the placing, so the
    // sneak key does not stay pressed for later commands.
    engine::PlayerControls sneaking = controls;
    sneaking.sneak = true;
    p->set_controls(sneaking);
    game_.interact().place_item(*p, *pt);
    // The player is looked up again because placing may have led to its removal, and the old
    // pointer must not be used then. If it is gone there is nothing to restore.
    if ((p = game_.players().get(name_))) p->set_controls(controls);
    report_changes(before);
}

void Console::cmd_dig(const Args&) {
    engine::Player* p = alive();
    if (!p) return;
    auto pt = pointed(std::nullopt);
    if (!pt) return;
    if (!pt->is_node()) {
        out_ << "You point at no node (" << describe(*pt) << ").\n";
        return;
    }
    // Taken before digging, because afterwards the map holds whatever replaced the node.
    std::string name = game_.map().get_node(pt->under).name;
    if (game_.interact().dig(pt->under, p))
        out_ << "Dug " << name << " at " << fmt(pt->under) << ".\n";
    else
        out_ << "Could not dig " << name << " at " << fmt(pt->under) << ".\n";
}

void Console::cmd_punch(const Args& a) {
    engine::Player* p = alive();
    if (!p) return;
    auto pt = pointed(a.words.empty() ? std::nullopt : std::optional<std::string>(a.words[0]));
    if (!pt) return;
    if (pt->is_nothing()) {
        out_ << "You point at nothing.\n";
        return;
    }
    auto before = watch(*pt);
    // The hp from before the punch has to be read now; afterwards the object may be gone, which is
    // why the reference is tested again before it is described.
    std::optional<int> hp = pt->is_object() ? pt->ref.get_hp() : std::nullopt;
    game_.interact().use_item(*p, *pt);
    if (pt->is_object()) {
        if (!pt->ref.valid())
            out_ << "Object " << pt->ref.id() << " is gone.\n";
        else
            out_ << "Object " << object_text(pt->ref) << " (was hp " << (hp ? std::to_string(*hp) : "?") << ").\n";
    } else {
        report_changes(before);
    }
}

void Console::cmd_rclick(const Args& a) {
    engine::Player* p = alive();
    if (!p) return;
    auto pt = pointed(a.words.empty() ? std::nullopt : std::optional<std::string>(a.words[0]));
    if (!pt) return;
    auto before = watch(*pt);
    // Unlike place, this leaves the sneak key as it stands, so a node that reacts to a right-click
    // can do so. Pointing at nothing is passed on too, where punch stops early.
    game_.interact().place_item(*p, *pt);
    if (pt->is_object())
        out_ << (pt->ref.valid() ? "Object " + object_text(pt->ref) + "." : "The object is gone.") << "\n";
    else if (pt->is_node())
        report_changes(before);
    else
        out_ << "You pointed at nothing; the wielded item was used.\n";
}

void Console::cmd_move(const Args& a) {
    engine::Player* p = alive();
    if (!p) return;
    if (a.words.size() != 3) {
        out_ << "Type: move DX DY DZ\n";
        return;
    }
    // All three words are parsed before the test, so each bad one gets its own message in one go.
    auto dx = number(a.words[0], "DX"), dy = number(a.words[1], "DY"), dz = number(a.words[2], "DZ");
    if (!dx || !dy || !dz) return;
    Args to{{}, ""};
    Vec3 target = p->get_pos() + Vec3{*dx, *dy, *dz};
    // The target goes to cmd_goto as text, so the world limit and the final message live in one
    // place: from (10, 5, -2), "move 1 0 3" becomes goto 11 5 1. The exact format matters, as fmt
    // would round the position to two decimals on every move.
    for (double v : {target.x, target.y, target.z}) to.words.push_back(engine::format_number_exact(v));
    cmd_goto(to);
}

void Console::cmd_goto(const Args& a) {
    engine::Player* p = alive();
    if (!p) return;
    if (a.words.size() != 3) {
        out_ << "Type: goto X Y Z\n";
        return;
    }
    auto x = number(a.words[0], "X"), y = number(a.words[1], "Y"), z = number(a.words[2], "Z");
    if (!x || !y || !z) return;
    double limit = engine::Map::kLimit;
    // The limit holds for each axis separately, and a coordinate exactly on it is still accepted.
    if (std::abs(*x) > limit || std::abs(*y) > limit || std::abs(*z) > limit) {
        out_ << "The world ends at " << engine::Map::kLimit << " nodes from the origin.\n";
        return;
    }
    p->set_pos({*x, *y, *z});
    out_ << "You are at " << fmt(p->get_pos()) << ".\n";
}

void Console::cmd_turn(const Args& a) {
    engine::Player* p = alive();
    if (!p) return;
    if (a.words.empty() || a.words.size() > 2) {
        out_ << "Type: turn YAW [PITCH]\n";
        return;
    }
    auto yaw = number(a.words[0], "YAW");
    if (!yaw) return;
    std::optional<double> pitch;
    // The pitch is parsed before either angle is applied, so a bad PITCH leaves the view
    // untouched. Without one the old pitch stays.
    if (a.words.size() == 2 && !(pitch = number(a.words[1], "PITCH"))) return;
    p->set_look_horizontal(*yaw * std::numbers::pi / 180);
    if (pitch) p->set_look_vertical(*pitch * std::numbers::pi / 180);
    out_ << "Looking yaw " << fmt(degrees(p->get_look_horizontal())) << " pitch "
         << fmt(degrees(p->get_look_vertical())) << ".\n";
}

void Console::cmd_step(const Args& a) {
    long n = 1;
    if (a.words.size() > 1) {
        out_ << "Type: step [N]\n";
        return;
    }
    if (!a.words.empty()) {
        auto v = whole(a.words[0], "steps", 1, 1000000);
        if (!v) return;
        n = *v;
    }
    // The interrupt is asked before each step, so a long count stops early and the time printed is
    // the one reached. An empty callback is tested first because calling it would throw.
    for (long i = 0; i < n && !(interrupted_ && interrupted_()); ++i) game_.step();
    out_ << "Game time " << fmt(game_.game_time()) << " s.\n";
}

void Console::step_for(double seconds) {
    double target = game_.game_time() + seconds;
    while (game_.game_time() < target - 1e-9 && !game_.is_shut_down()) {
        if (interrupted_ && interrupted_()) break;
        game_.step(std::min(engine::Game::kDefaultStep, target - game_.game_time()));
    }
}

void Console::cmd_run(const Args& a) {
    if (a.words.size() != 1) {
        out_ << "Type: run SECONDS\n";
        return;
    }
    auto s = number(a.words[0], "seconds");
    if (!s) return;
    if (*s <= 0 || *s > 1e6) {
        out_ << "Run more than 0 and at most 1000000 seconds.\n";
        return;
    }
    step_for(*s);
    out_ << "Game time " << fmt(game_.game_time()) << " s.\n";
}

// Brings the local copy in line with the form the game holds open, which may have changed or
// closed since. If name and formspec are the same the copy is kept, and with it the texts typed so
// far.
void Console::refresh_form() {
    auto open = game_.forms().open_form(name_);
    if (!open) {
        form_name_.clear();
        form_ = FormView();
    } else if (open->formname != form_name_ || open->formspec != form_.formspec()) {
        form_name_ = open->formname;
        form_ = FormView(open->formspec);
    }
}

void Console::cmd_form(const Args& a) {
    if (!me()) return;
    if (a.words.size() == 1 && a.words[0] == "inv") {
        engine::Player* p = me();
        if (p && p->get_inventory_formspec().empty())
            out_ << "You have no inventory form in this world.\n";
        else
            game_.forms().show_inventory(name_);
        return;
    }
    refresh_form();
    bool open = game_.forms().open_form(name_).has_value();
    FormAnswer answer = parse_form_answer(a.rest);
    // Reported before the check for an open form, so a mistyped answer gets its own message even
    // when no form is open.
    if (answer.kind == FormAnswer::Kind::invalid) {
        out_ << answer.error << "\n";
        return;
    }
    if (!open) {
        out_ << "No form is open (form inv opens your inventory form).\n";
        return;
    }
    switch (answer.kind) {
        case FormAnswer::Kind::show:
            out_ << "Form \"" << form_name_ << "\":\n" << form_.render();
            return;
        case FormAnswer::Kind::set: {
            std::string error;
            if (form_.set(answer.field, answer.text, &error))
                out_ << answer.field << " = \"" << answer.text << "\"\n";
            else
                out_ << error << ".\n";
            return;
        }
        // Pressing and quitting differ only in how the fields are made; both are then submitted to
        // the game. A press the form refuses stops here, and the form stays open.
        case FormAnswer::Kind::press:
        case FormAnswer::Kind::quit: {
            std::optional<engine::FormFields> fields;
            std::string error;
            if (answer.kind == FormAnswer::Kind::quit)
                fields = form_.quit();
            else if (!(fields = form_.press(answer.number, &error))) {
                out_ << error << ".\n";
                return;
            }
            // Copied because the game may answer the submission by showing another form, whose
            // callback overwrites form_name_. In that case a form is still open and no "closed"
            // line is printed.
            std::string formname = form_name_;
            if (!game_.forms().submit(name_, formname, *fields)) out_ << "The form did not take that.\n";
            if (!game_.forms().open_form(name_)) out_ << "Form \"" << formname << "\" closed.\n";
            return;
        }
        case FormAnswer::Kind::invalid:
            return;
    }
}

void Console::cmd_say(const Args& a) {
    if (a.rest.empty()) {
        out_ << "Type: say TEXT\n";
        return;
    }
    // Sends the text as typed rather than the split words, so spacing survives, and a line that
    // starts with a command word can be said as chat.
    say(a.rest);
}

// Has to use me(), as alive() would turn away the very player who needs this command.
void Console::cmd_respawn(const Args&) {
    engine::Player* p = me();
    if (!p) return;
    if (!game_.players().respawn(*p)) {
        out_ << "You are not dead.\n";
        return;
    }
    // Looked up afresh, since the respawn may have ended with the player out of the world.
    if ((p = game_.players().get(name_))) out_ << "You are alive again, at " << fmt(p->get_pos()) << ".\n";
}

void Console::cmd_save(const Args&) {
    game_.save();
    out_ << "World saved.\n";
}

void Console::cmd_log(const Args&) {
    // The report function is optional; without one the console answers that there is no log file.
    out_ << (log_report_ ? log_report_() : std::string("This game keeps no log file.")) << "\n";
}

// Only raises the flag. execute then returns false, and the caller that owns the game leaves its
// loop, takes the player out and shuts the world down.
void Console::cmd_quit(const Args&) { quit_ = true; }

}  // namespace voxelgame
