// The package's entry: the table, the items file, the save and load hooks, the tint and the seven
// alien kinds, in that order.
#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/packages.hpp"
#include "engine/protection.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "engine/value.hpp"
#include "mods/orvik/orvik.hpp"
#include "mods/orvik_aliens/items.hpp"
#include "mods/orvik_aliens/orvik_aliens.hpp"
#include "mods/orvik_nitroglycerine/nitroglycerine.hpp"

namespace orvik_aliens {

using engine::Vec3;
using orvik::Bot;

// Makes the aliens bots of the orvik framework and gives each a random tint that stays with it
// across saves. Spawning draws the tint, keeps it in the bot's Fields part and paints it on the
// texture; the save hook writes it out, the load hook reads it back, and the on_load callback
// paints it again. Callbacks hold a plain pointer to the one OrvikAliens table, so load hands that
// table to the game before registering what uses it. The blast package is optional and looked up
// at each call, so its users must expect null.
OrvikAliens::OrvikAliens(engine::Game& g) : game(g) {
    random = [&g](int a, int b) { return g.random().next(a, b); };
}

orvik::Orvik* OrvikAliens::framework() const { return game.table<orvik::Orvik>("orvik"); }

orvik_nitroglycerine::OrvikNitroglycerine* OrvikAliens::blast() const {
    return game.table<orvik_nitroglycerine::OrvikNitroglycerine>(kBlastPackage);
}

// Returns a reference for writing. Code that only reads the tint uses find_part instead and tests
// for null.
Fields& fields(Bot& bot) { return bot.part<Fields>(kPackage); }

// --- tint -----------------------------------------------------------------------------------------

bool OrvikAliens::is_tint(const std::string& text) {
    // Eight characters ending in 55, the first six being hex digits of either case: "1A2B3C55"
    // passes, "1A2B3C" and "1A2B3CFF" do not.
    if (text.size() != 8 || text.compare(6, 2, "55") != 0) return false;
    for (char c : text.substr(0, 6))
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string OrvikAliens::new_color() {
    static const char* const hex = "0123456789ABCDEF";
    std::string tint;
    // Draws run from 1 to 16 and the index from 0 to 15, so a draw of 1 gives 0 and a draw of 16
    // gives F.
    for (int i = 0; i < 6; ++i) tint += hex[random(1, 16) - 1];
    return tint + "55";
}

// Does nothing for a bot without a tint or without readable properties.
void OrvikAliens::set_color(Bot& bot) {
    const Fields* f = bot.find_part<Fields>(kPackage);
    if (!f || !f->acolor) return;
    std::optional<engine::ObjectProperties> props = bot.object.get_properties();
    if (!props) return;
    const std::string first = props->textures.empty() ? std::string() : props->textures.front();
    // The modifier is added to the first texture as it is now, and the list shrinks to that one
    // entry. A second call on the same object would therefore lay one tint over another, which is
    // why it runs once per spawn or load.
    props->textures = {first + "^[colorize:#" + *f->acolor};
    bot.object.set_properties(*props);
}

void OrvikAliens::gen_color(Bot& bot) {
    // Stored first, because set_color reads the tint from the bot's fields.
    fields(bot).acolor = new_color();
    set_color(bot);
    const std::optional<Vec3> pos = bot.object.get_pos();
    if (!pos) return;
    // Each spawn also tries to leave an asteroid node 15 to 30 nodes overhead. It is skipped where
    // the cell is occupied or protected, and the bot keeps its tint either way.
    const Vec3 seed = engine::round(*pos + Vec3(0, random(15, 30), 0));
    const engine::NodeDef* def = game.registry().node(game.map().get_node(seed).name);
    if (!def || !def->buildable_to || game.protection().is_protected(seed, "")) return;
    game.map().set_node(seed, engine::Node{kAsteroid});
}

namespace {

// The tint as saved: the framework's encoding reads a text that looks like a number as one, so
// such a tint is written as a colour text with "#".
engine::Value saved_tint(const std::string& tint) {
    // "00123455" would come back as the number 123455, so it is saved as "#00123455"; "1A2B3C55"
    // is no number and is saved as it is.
    return engine::parse_number(tint) ? "#" + tint : tint;
}

// The tint of a saved value; nothing when it holds none. A bare number (an older save) gets its
// leading zeros back.
std::optional<std::string> read_tint(const engine::Value& v) {
    std::string text;
    if (auto n = v.number()) {
        // Only whole numbers of at most eight digits can be a tint. Written this way round, the
        // test also turns NaN away, since its comparisons are false.
        if (!(*n >= 0 && *n < 1e8 && *n == std::floor(*n))) return std::nullopt;
        text = engine::format_number(*n);
        // 123455 has six digits, so two zeros go in front and give "00123455". The min keeps the
        // unsigned subtraction from wrapping.
        text.insert(0, 8 - std::min<size_t>(8, text.size()), '0');
    } else if (const std::string* s = v.string()) {
        text = !s->empty() && s->front() == '#' ? s->substr(1) : *s;
    } else {
        return std::nullopt;
    }
    if (!OrvikAliens::is_tint(text)) return std::nullopt;
    // Upper case is the form new_color produces, so loaded and newly drawn tints look alike.
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Builds the definition the kinds have in common; name, texture and weapon come from the row. The
// weapon name is copied into the spawn callback, which runs long after this function has returned.
orvik::BotDef alien(OrvikAliens& t, const AlienKind& k) {
    OrvikAliens* table = &t;
    const std::string weapon = k.weapon;
    orvik::BotDef def{
        .name = std::string(k.name),
        .texture = std::vector<std::string>{std::string("orvik_") + k.name + ".png"},
        .hp = 50,
        .name_color = std::string(),
        .team = std::string(kTeam),
        .type = std::string("monster"),
        .dmg = 4,
        .building = 0,
        .attacking = 1,
        .talking = 0,
        .stealing = 1,
        .start_with_items = std::map<std::string, int>{{weapon, 1}, {kFood, 10}},
        .light = 0,
        .annoyed_by_staring = 0,
        .spawn_on = std::vector<std::string>{"group:sand", "default:dirt_with_grass", "default:dirt_with_dry_grass",
                                             "default:gravel", "default:stone"},
    };
    def.attack_players = 1;
    // The framework hands the starting items over in name order, so the food (a usable item too)
    // would become the tool: the weapon is made the tool once they are all in.
    def.spawn = [table, weapon](Bot& b) {
        if (b.tools.empty() || b.tools.front() != weapon) {
            b.tools = {weapon};
            b.tool_index = 1;
            b.tool_near = 1;
            b.savetool = 1;
        }
        table->gen_color(b);
        return false;
    };
    def.on_load = [table](Bot& b) {
        table->set_color(b);
        return false;
    };
    return def;
}

// Exceptions to the common definition are applied before create_bot takes it. alien4 is a smaller
// helper with half the health, its box 0.8 + 0.65 = 1.45 high, and alien7 floats.
void register_kinds(orvik::Orvik& o, OrvikAliens& t) {
    for (const AlienKind& k : kKinds) {
        orvik::BotDef def = alien(t, k);
        if (std::string(k.name) == "alien4") {
            def.hp = 25;
            def.work_helper = 1;
            def.smartfight = 0;
            def.visual_size = Vec3(0.8, 0.8, 1);
            def.collisionbox = engine::Box{-0.3, -0.8, -0.3, 0.3, 0.65, 0.3};
        } else if (std::string(k.name) == "alien7") {
            def.floating = 1;
        }
        o.create_bot(std::move(def));
    }
}

void register_hooks(engine::Game& game, orvik::Orvik& o) {
    // A bot without a tint returns null and so adds no record.
    o.savedata["aliens"] = [](Bot& b, engine::Table&) -> engine::TablePtr {
        const Fields* f = b.find_part<Fields>(kPackage);
        if (!f || !f->acolor) return nullptr;
        auto r = engine::Table::make();
        r->set("acolor", saved_tint(*f->acolor));
        return r;
    };
    o.loaddata["aliens"] = [&game](Bot& b, const engine::Table& record) {
        const engine::Value v = record.get("acolor");
        if (v.is_nil()) return;
        // This only stores the tint; set_color does the painting. A value that is no tint leaves
        // the field untouched and is logged, so one bad record does not stop the load.
        if (std::optional<std::string> tint = read_tint(v))
            fields(b).acolor = *tint;
        else
            game.log().warning(kPackage, "a saved tint that is no colour was skipped: " + v.as_string());
    };
}

void load(engine::Game& game) {
    orvik::Orvik* o = game.table<orvik::Orvik>("orvik");
    // Checked before anything is registered, so a missing framework leaves no half-registered
    // package behind.
    if (!o) {
        game.log().error(kPackage, "the bot framework is not loaded; nothing registered");
        return;
    }
    auto table = std::make_shared<OrvikAliens>(game);
    game.set_table(kPackage, table);
    // Items come before the kinds, whose starting inventories name them.
    register_items(game, *table);
    register_hooks(game, *o);
    register_kinds(*o, *table);
}

const engine::PackageRegistration registration{{
    .name = kPackage,
    .depends = {"default", "orvik"},
    .optional_depends = {kBlastPackage},
    .dir = "mods/orvik_aliens",
    .load = load,
}};

}  // namespace

}  // namespace orvik_aliens
