// Bot kinds (create_bot with its defaults, spawner items, natural spawning) and the bot entity:
// activation, the saved record, punches and right-clicks.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/actor.hpp"
#include "engine/crafting.hpp"
#include "engine/light.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/node_actions.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "engine/pointed.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "mods/orvik/files.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik {

using engine::ObjectRef;
using engine::Table;
using engine::TablePtr;
using engine::Value;
using engine::Vec3;

namespace {

// Turns a BotDef into a registered kind and runs the bots made from it. create_bot fills the gaps
// in the definition, registers the spawner item, the entity and, when spawning is on, a natural
// spawn rule, and keeps the result in a shared read-only BotKind. A new Bot copies its settings
// from that kind; on_activate then lays the kind's extra fields and the saved record over them,
// and get_staticdata writes the record for the next load. What saved_record writes, restore must
// be able to read, including escaped names and numbers that come back as text. Field access by
// name goes through one table, with vars behind it for other names.
template <class T>
void fill(std::optional<T>& v, T fallback) {
    if (!v) v = std::move(fallback);
}
// An empty hook takes the fallback, and when that is empty too, a function that returns false, so
// the definition ends up with something callable. The fallback is copied at this moment: a default
// hook assigned after create_bot has run does not reach kinds that already exist.
template <class F>
void fill_fn(F& f, const F& fallback) {
    if (!f) f = fallback ? fallback : F([](auto&&...) { return false; });
}

// A number, or a text that reads as one.
std::optional<double> num(const Value& v) {
    if (auto n = v.number()) return n;
    if (const std::string* s = v.string()) return engine::parse_number(*s);
    return std::nullopt;
}

// Rounds halves upwards, so 2.5 gives 3 and -2.5 gives -2. The clamp keeps huge values inside the
// range of int, where the cast would otherwise be undefined.
int whole(double v) { return int(std::clamp(std::floor(v + 0.5), -2e9, 2e9)); }


// A colour text of digits comes back from a saved record as a number: its leading zeros return.
std::string colour_text(const Value& v) {
    // The colour 001122 comes back as 1122; its four digits are padded to six again. Seven digits
    // can only come from an eight-digit colour, so 1122334 becomes 01122334. A text with letters,
    // such as ff0000, is no number and passes unchanged.
    if (auto n = v.number(); n && *n >= 0 && *n < 1e8 && *n == std::floor(*n)) {
        std::string digits = engine::format_number(*n);
        size_t width = digits.size() > 6 ? 8 : 6;
        return std::string(width - std::min(width, digits.size()), '0') + digits;
    }
    return v.as_string();
}

// Names in the saved relation map. Map keys come back as numbers when they read as one
// and are cut at blanks and separators, so such a name is saved escaped: "%" first, then the name
// with each such byte as "%" and two hex digits. Other names are saved as they are.
bool unsafe_in_map_key(char c) {
    // Plain char may be signed. Without the cast, the bytes of UTF-8 letters would be negative,
    // fall under the 0x20 test and be escaped for nothing.
    const unsigned char u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f || c == '*' || c == '?' || c == '=' || c == '%';
}

// The name 12 would come back as a number, so it is saved as %12; "a b" is saved as %a%20b. Since
// % itself counts as unsafe, a name that really begins with % is escaped too, and a leading % in a
// key written here means an escaped name. relation_name undoes this, so the two must change
// together.
std::string relation_key(const std::string& name) {
    if (!engine::parse_number(name) && std::none_of(name.begin(), name.end(), unsafe_in_map_key)) return name;
    static const char* const hex = "0123456789ABCDEF";
    std::string out = "%";
    for (char c : name) {
        if (!unsafe_in_map_key(c)) {
            out += c;
            continue;
        }
        const unsigned char u = static_cast<unsigned char>(c);
        out += '%';
        out += hex[u >> 4];
        out += hex[u & 15];
    }
    return out;
}

// Gives -1 for a character that is no hex digit, which relation_name uses to tell a broken escape
// from a good one.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A saved key back to its name; a number (a record written before names were escaped) as its text.
std::string relation_name(const Value& key) {
    const std::string* k = key.string();
    if (!k) return key.as_string();
    if (k->empty() || (*k)[0] != '%') return *k;
    std::string out;
    // Starts at 1 to skip the marker. For %a%20b, the % at index 2 is followed by 2 and 0, which
    // give byte 32, a blank, and the index jumps over both digits. A % without two hex digits
    // after it is kept as an ordinary character.
    for (size_t i = 1; i < k->size(); ++i) {
        const char c = (*k)[i];
        int hi = -1, lo = -1;
        if (c == '%' && i + 2 < k->size()) {
            hi = hex_digit((*k)[i + 1]);
            lo = hex_digit((*k)[i + 2]);
        }
        if (hi >= 0 && lo >= 0) {
            out += char(hi * 16 + lo);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

// --- kinds ---------------------------------------------------------------------------------------

void Orvik::loaded(const std::string& name) {
    // The count exists for five seconds from the first load of a batch. A kind loaded after that
    // starts again at 1.
    if (!loaded_objects) {
        loaded_objects = 0;
        game.scheduler().after(5, [this] { loaded_objects.reset(); });
    }
    *loaded_objects += 1;
    game.log().info("orvik", "loaded " + std::to_string(*loaded_objects) + ": " + name);
}

// The key is the full entity name, package and kind joined by a colon. An unknown name gives null.
const BotKind* Orvik::kind_of(const std::string& entity_name) const {
    auto it = kinds.find(entity_name);
    return it == kinds.end() ? nullptr : it->second.get();
}

// The package being loaded decides the prefix of the registered names; def.mod_name counts only
// when there is none. The steps that look at what the caller left unset must stay above the fill
// calls, because afterwards every such field has a value.
void Orvik::create_bot(BotDef def) {
    std::string package = game.packages().current();
    if (package.empty()) package = def.mod_name.value_or("");
    if (package.empty()) {
        game.log().error("orvik", "create_bot: no package to register the kind \"" + def.name.value_or("bot") +
                                      "\" under; refused");
        return;
    }
    fill(def.name, std::string("bot"));
    def.mod_name = package;
    fill(def.spawn_y, 1.0);
    // Runs before the general fill of on_step, which would otherwise have put its do-nothing
    // function there and kept the shop step out.
    if (has_shops && !def.on_step) def.on_step = use_shop;
    fill_fn(def.click, give_to_bot);
    if (!def.texture || def.texture->empty()) def.texture = std::vector<std::string>{"character.png"};
    // A kind that names its type but does not ask for bones drops none. It has to come before both
    // defaults: a kind that gives neither value skips this line and gets dropbones 1 below.
    if (def.type && def.dropbones != 1) def.dropbones = 0;
    const std::string image = def.texture->front().empty() ? "character.png" : def.texture->front();

    // Remembered before visual gets its default "mesh". Later it could no longer be told whether
    // the caller chose the visual, and both the armour textures and the choice of box depend on
    // that.
    const bool own_visual = def.visual.has_value();
    std::vector<std::string> textures = *def.texture;
    if (use_armor_model && !own_visual && textures.size() <= 1)
        textures = {textures.front(), "orvik_air.png", "orvik_air.png", textures.front()};

    // The player-style box stands on the entity's position; the older one has it one node above
    // the feet.
    engine::Box box;
    double basey;
    if (use_playerapi && !use_armor_model && !own_visual && engine_version[1] >= 0.5) {
        if (def.collisionbox) {
            engine::Box& given = *def.collisionbox;
            // The depth below the old origin is added to the height, so the box starts at 0. A box
            // from -1.0 to 0.8 becomes one from 0 to 1.8, with the same height.
            if (given.miny < 0) given.miny = -given.miny;
            box = {given.minx, 0, given.minz, given.maxx, given.maxy + given.miny, given.maxz};
        } else {
            box = {-0.35, -0.01, -0.35, 0.35, 1.8, 0.35};
        }
        basey = def.basey ? *def.basey + 0.5 : -0.3;
    } else {
        // Here the origin lies one node above the feet, so the box reaches down to -1.0. basey is
        // what jumping subtracts from the position to find the node at the feet.
        box = def.collisionbox.value_or(engine::Box{-0.35, -1.0, -0.35, 0.35, 0.8, 0.35});
        basey = def.basey.value_or(0.7);
    }

    fill(def.visual, std::string("mesh"));
    fill(def.visual_size, Vec3{1, 1, 1});
    fill(def.hp, 20);
    fill(def.botname, std::string());
    fill(def.name_color, std::string("ffffff"));
    fill(def.team, default_team);
    fill(def.type, std::string("npc"));
    fill(def.arm, 5.0);
    fill(def.dmg, 1.0);
    fill(def.dropbones, 1);
    fill(def.superbuild, 0);
    fill(def.house, std::string());
    fill(def.creative, 0);
    fill(def.leader, 0);
    fill(def.damage_by_blocks, 1);
    fill(def.kill_deep_falling, 1);
    fill(def.crafting, 1);
    fill(def.avoid_height, 6.0);
    fill(def.drop_dead_body, 1);
    fill(def.distance, 15.0);
    fill(def.tools, std::vector<std::string>{});
    fill(def.tool_index, 1);
    fill(def.tool_reuse, 0);
    fill(def.tool_chance, 5);
    fill(def.tool_see, 1);
    fill(def.tool_near, 0);
    fill(def.escape, 1);
    fill(def.fighting, 1);
    fill(def.attack_players, 0);
    fill(def.attack_chance, 10);
    fill(def.smartfight, 1);
    fill(def.usearmor, 1);
    fill(def.building, 1);
    fill(def.pickuping, 1);
    fill(def.attacking, 0);
    fill(def.coming, 1);
    fill(def.work_helper, 0);
    fill(def.coming_players, 1);
    fill(def.talking, 1);
    fill(def.stealing, 0);
    fill(def.steal_chance, 0);
    fill(def.light, 1);
    fill(def.lowest_light, 10.0);
    fill(def.hurts_by_light, 1);
    fill(def.annoyed_by_staring, 1);
    fill(def.drowning, 1);
    fill(def.floating, 0);
    fill(def.spawn_on, std::vector<std::string>{"default:dirt_with_grass", "default:dirt_with_dry_grass",
                                                "group:sand", "default:snow"});
    fill(def.spawn_interval, 30.0);
    fill(def.spawn_chance, 1000);
    fill(def.spawn_in, std::string("air"));
    fill_fn(def.on_spoken_to, on_spoken_to);
    fill_fn(def.on_fighting, BotObjFn());
    fill_fn(def.on_escaping, BotObjFn());
    fill_fn(def.on_punching, BotObjFn());
    fill_fn(def.on_detect_enemy, BotObjFn());
    fill_fn(def.on_detecting_enemy, BotFn());
    fill_fn(def.death, DeathFn());
    fill_fn(def.spawn, BotFn());
    fill_fn(def.on_load, BotFn());
    fill_fn(def.on_random_walk, BotFn());
    fill_fn(def.on_punched, PunchedFn());
    fill_fn(def.on_meet, MeetFn());
    fill_fn(def.on_step, StepFn());
    fill_fn(def.on_dig, DigFn());
    fill_fn(def.task1, task_build);
    fill_fn(def.task2, task_stay_at_home);
    fill_fn(def.task3, task_farming);
    fill_fn(def.task4, BotFn());
    fill_fn(def.task5, BotFn());

    const std::string kind_name = *def.name;
    const std::string entity_name = package + ":" + kind_name;
    // The key is the bare kind name, without the package. Two packages that register the same kind
    // name share this entry, and the later one replaces it, while kinds keeps both under their
    // full names.
    registered_bots[kind_name] = RegisteredBot{.name = kind_name,
                                               .mod_name = package,
                                               .bot = entity_name,
                                               .type = *def.type,
                                               .item = entity_name + "_spawner",
                                               .dead = "",
                                               .spawn_y = *def.spawn_y,
                                               .team = *def.team};

    // The kind's spawner item: one bot half a node and the kind's height above the pointed face.
    engine::ItemDef item;
    item.name = entity_name + "_spawner";
    item.description = kind_name + " spawner";
    item.inventory_image = image;
    const double spawn_y = *def.spawn_y;
    // The lambda outlives create_bot, so the name and the height are captured by value. Pointing
    // at anything but a node gives no stack back and places nothing; otherwise one item is used
    // up.
    item.on_place = [this, entity_name, spawn_y](engine::ItemStack stack, engine::Actor*,
                                                 const engine::PointedThing& pointed) -> std::optional<engine::ItemStack> {
        if (!pointed.is_node()) return std::nullopt;
        // With the node above the face at height 10 and spawn_y 1, the bot appears at 11.5.
        Vec3 pos = engine::round(pointed.above);
        pos.y += 0.5 + spawn_y;
        ObjectRef obj = game.objects().add_entity(pos, entity_name);
        obj.set_yaw(random(0, 6));
        stack.take(1);
        return stack;
    };
    game.registry().register_craftitem(item);

    auto kind = std::make_shared<BotKind>();
    kind->entity_name = entity_name;
    kind->basey = basey;
    engine::ObjectProperties& p = kind->properties;
    p.hp_max = *def.hp;
    p.physical = true;
    p.weight = 5;
    p.collisionbox = box;
    p.visual = *def.visual;
    p.visual_size = *def.visual_size;
    p.textures = textures;
    p.mesh = character_model;
    p.colors.clear();
    p.spritediv = {1, 1};
    p.initial_sprite_basepos = {0, 0};
    p.is_visible = true;
    p.makes_footstep_sound = true;
    p.automatic_rotate = 0;
    // def is empty of its contents from here on. Whatever is needed later was copied before, or is
    // read through shared->def.
    kind->def = std::move(def);
    std::shared_ptr<const BotKind> shared = kind;
    // The kind is const once it is stored, because its bots, the entity factory and the spawn rule
    // share it. A bot that changes a setting changes its own copy.
    kinds[entity_name] = shared;

    engine::EntityKind entity;
    entity.initial_properties = p;
    entity.make = [this, shared] { return std::make_unique<Bot>(*this, shared); };
    game.objects().register_entity(entity_name, entity);

    // With spawning off the kind is still complete: its spawner item and entity work, and only the
    // natural spawn rule is left out.
    if (!spawning) {
        loaded(entity_name);
        return;
    }

    const BotDef& d = shared->def;
    engine::NodeActions::Abm abm;
    abm.label = "orvik natural spawn of " + entity_name;
    abm.nodenames = *d.spawn_on;
    abm.interval = *d.spawn_interval;
    // spawn_chance is used twice, here as the chance given to the engine and again in the roll
    // inside the action. Changing it therefore changes both.
    abm.chance = *d.spawn_chance;
    abm.action = [this, shared](Vec3 pos, const engine::Node&, int, int) {
        const BotDef& k = shared->def;
        auto level = game.lighting().get_node_light(pos + Vec3{0, 1, 0});
        if (!level) return;
        if (!chance(*k.spawn_chance)) return;
        // The sign of light selects the test. Above 0 the place must be at least as bright as
        // lowest_light, below 0 at most as bright, and 0 accepts any level. With the defaults 1
        // and 10, a level of 9 is refused and 10 is accepted.
        if (*k.light > 0 && *level < *k.lowest_light) return;
        if (*k.light < 0 && *level > *k.lowest_light) return;
        // The two nodes above the ground must both be spawn_in, which leaves room for a bot nearly
        // two nodes high.
        if (check_spawn_space && (game.map().get_node(pos + Vec3{0, 1, 0}).name != *k.spawn_in ||
                                  game.map().get_node(pos + Vec3{0, 2, 0}).name != *k.spawn_in))
            return;
        // Set just around add_entity, so that code running while the entity is being added can
        // tell a natural spawn from other additions.
        newbot = true;
        ObjectRef obj = game.objects().add_entity(pos + Vec3{0, 1 + *k.spawn_y, 0}, shared->entity_name);
        // Cleared whatever happened, so a failed add cannot cap an unrelated bot later.
        newbot = false;
        obj.set_yaw(random(0, 6));
    };
    game.node_actions().register_abm(abm);
    loaded(entity_name);
}

// --- the entity ----------------------------------------------------------------------------------

Bot::Bot(Orvik& o, std::shared_ptr<const BotKind> k) : orvik(o), game(o.game), kind(std::move(k)) {
    // Copies the kind's settings into the bot, so that changes at run time and restored values
    // stay with this one bot. The fallbacks match the defaults of create_bot; a default changed
    // there should be changed here as well.
    const BotDef& d = kind->def;
    botname = d.botname.value_or("");
    namecolor = d.name_color.value_or("ffffff");
    visual = d.visual.value_or("mesh");
    basey = kind->basey;
    team = d.team.value_or(o.default_team);
    type = d.type.value_or("npc");
    arm = d.arm.value_or(5);
    dmg = d.dmg.value_or(1);
    dropbones = d.dropbones.value_or(1);
    superbuild = d.superbuild.value_or(0);
    house = d.house.value_or("");
    creative = d.creative.value_or(0);
    leader = d.leader.value_or(0);
    damage_by_blocks = d.damage_by_blocks.value_or(1);
    kill_deep_falling = d.kill_deep_falling.value_or(1);
    crafting = d.crafting.value_or(1);
    avoidy = d.avoid_height.value_or(6);
    drop_dead_body = d.drop_dead_body.value_or(1);
    distance = d.distance.value_or(15);
    tools = d.tools.value_or(std::vector<std::string>{});
    tool_index = d.tool_index.value_or(1);
    tool_reuse = d.tool_reuse.value_or(0);
    tool_chance = d.tool_chance.value_or(5);
    tool_see = d.tool_see.value_or(1);
    tool_near = d.tool_near.value_or(0);
    escape = d.escape.value_or(1);
    fighting = d.fighting.value_or(1);
    attack_players = d.attack_players.value_or(0);
    attack_chance = d.attack_chance.value_or(10);
    smartfight = d.smartfight.value_or(1);
    usearmor = d.usearmor.value_or(1);
    building = d.building.value_or(1);
    pickuping = d.pickuping.value_or(1);
    attacking = d.attacking.value_or(0);
    coming = d.coming.value_or(1);
    work_helper = d.work_helper.value_or(0);
    coming_players = d.coming_players.value_or(1);
    talking = d.talking.value_or(1);
    stealing = d.stealing.value_or(0);
    steal_chance = d.steal_chance.value_or(0);
    // Stays an optional, because on_activate must tell "nothing to hand out" from a list, and
    // restore empties it for a bot that comes from a record.
    start_with_items = d.start_with_items;
    light = d.light.value_or(1);
    lowestlight = d.lowest_light.value_or(10);
    lightdamage = d.hurts_by_light.value_or(1);
    annoyed_by_staring = d.annoyed_by_staring.value_or(1);
    drowning = d.drowning.value_or(1);
    floating = d.floating.value_or(0);
    hp_max = d.hp.value_or(20);
    on_spoken_to = d.on_spoken_to;
    on_fighting = d.on_fighting;
    on_escaping = d.on_escaping;
    on_punching = d.on_punching;
    on_detect_enemy = d.on_detect_enemy;
    on_detecting_enemy = d.on_detecting_enemy;
    death = d.death;
    spawn = d.spawn;
    on_load = d.on_load;
    on_random_walk = d.on_random_walk;
    click = d.click;
    punched = d.on_punched;
    on_meet = d.on_meet;
    step = d.on_step;
    on_dig = d.on_dig;
    task1 = d.task1;
    task2 = d.task2;
    task3 = d.task3;
    task4 = d.task4;
    task5 = d.task5;
}

// The order is what decides which value wins: the constructor's settings, then the kind's extra
// fields, then the saved record, then the load hooks. Name, starting items and the spawn or load
// hook come last, as they depend on what was restored. Hooks may remove the object, hence the
// validity checks after them.
void Bot::on_activate(const std::string& staticdata, double) {
    Orvik& o = orvik;
    // get_staticdata leaves this mark for a bot that must not return.
    if (staticdata == kDestroyOnLoad) {
        object.remove();
        return;
    }
    if (const Table* self = kind->def.self.get()) {
        for (const auto& [key, value] : *self) {
            // A field that already holds something truthy is kept, so an extra field cannot
            // replace a setting such as a chosen name.
            if (!key.is_string() || field(*key.string()).truthy()) continue;
            // Each bot gets its own copy of a table.
            set_field(*key.string(), value.is_table() ? Value(value.table()->clone()) : value);
        }
    }
    if (!staticdata.empty()) {
        TablePtr record = Orvik::convertdata(std::string_view(staticdata));
        // restore adds to these maps without emptying them, so they are cleared first; otherwise
        // items or relations set before would mix with the saved ones.
        inv.clear();
        ignore_item.clear();
        known.clear();
        restore(*record);
        for (const auto& [name, hook] : o.loaddata) {
            if (hook) hook(*this, *record);
            if (!object.valid()) return;
        }
        o.showstatus(*this, "loaded");
    }
    move = Move{};
    if (o.stand) o.stand(*this);
    o.floating(*this, floating == 1);
    // Comes after the restore, so a saved name is kept and a new one is made just for a bot that
    // still has none.
    if (botname.empty()) botname = o.genname();
    if (!namecolor.empty()) object.set_nametag_attributes(botname, "#" + namecolor);
    // Reached with a list just when no record was restored, so a bot does not get its starting
    // items again at every load. Without the invadd hook the items are counted straight into inv,
    // and counts of 0 or less are skipped.
    if (start_with_items) {
        for (const auto& [item, count] : *start_with_items) {
            if (o.invadd)
                o.invadd(*this, item, count, true);
            else if (count > 0)
                inv[item] += count;
        }
        start_with_items.reset();
    }
    // A saved record carries old = 1, so this branch runs for bots that appear for the first time
    // and the other one for bots that return.
    if (old != 1) {
        // A bot the limiter removed does nothing more.
        if (!o.max(*this)) return;
        if (spawn) spawn(*this);
        if (!object.valid()) return;
        o.showstatus(*this, "new bot spawned");
        if (type == "npc" && o.chance(o.get_random_stuff_chance)) {
            int taken = 0;
            for (const engine::ItemDef* item : game.registry().items()) {
                // Ends the walk through all items once ten kinds have been taken. What qualifies
                // has a recipe and passes its own roll, and the bot gets one of it.
                if (taken >= 10) break;
                if (item->name == "air" || !game.crafting().has_recipe(item->name)) continue;
                if (!o.chance(20)) continue;
                inv[item->name] = 1;
                ++taken;
            }
        }
    } else {
        if (!o.max(*this)) return;
        if (on_load) on_load(*this);
        if (!object.valid()) return;
        o.showstatus(*this, "bot loaded");
    }
    lastitem_name = "wooden planks";
    lastitem_count = 1;
    // Taken from the object, whose health restore may have just set, so that the bot's own number
    // and the engine's start out equal.
    hp = object.get_hp().value_or(0);
    // The global setting comes after the restore and the hooks, and so overrides both the kind and
    // the record.
    if (o.creative == "true") {
        creative = 1;
        superbuild = 1;
    }
}

void Bot::on_step(double dtime, const engine::MoveResult&) { orvik.bot(*this, dtime); }

void Bot::on_rightclick(ObjectRef clicker) {
    if (click) click(*this, clicker);
}

// Handles the damage itself and returns true on every path. The stages are removal, knock-back,
// damage, death, and then the reaction to the puncher. Hooks along the way may remove the object,
// so it is tested again before the bot goes on.
bool Bot::on_punch(ObjectRef puncher, double, const engine::ToolCapabilities& caps, std::optional<Vec3> dir, int) {
    Orvik& o = orvik;
    const std::optional<Vec3> pos = object.get_pos();
    // A bot marked for destruction, or one with unloaded map two nodes below it, is removed at
    // once, without drops or the death hook.
    if (destroy || (pos && game.map().get_node(*pos - Vec3{0, 2, 0}).name == "ignore")) {
        object.remove();
        o.max(*this, true);
        return true;
    }
    if (dir) {
        const Vec3 v = object.get_velocity().value_or(Vec3{});
        // The push replaces the sideways speed with three times the direction and keeps the
        // vertical speed, so a punch does not stop a fall.
        const Vec3 knock{3 * dir->x, v.y, 3 * dir->z};
        object.set_velocity(knock);
        sleeping = 0;
        const int token = o.random(1, 99);
        // The token ties the delayed stop to this punch. When a later punch draws another number,
        // the earlier callback finds a mismatch and leaves the new knock-back alone.
        onpunch_r = token;
        ObjectRef self = object;
        game.scheduler().after(1, [self, token, knock] {
            Bot* b = Orvik::is_bot(self);
            if (!b || self.get_hp().value_or(0) <= 0 || b->onpunch_r != token) return;
            auto now = self.get_velocity();
            // The speeds are compared rounded, so small changes still count as the same slide. A
            // bot that has since started to walk elsewhere has another velocity and is not
            // stopped.
            if (!now || engine::round(*now) != engine::round(knock)) return;
            self.set_velocity({0, now->y, 0});
        });
    }
    double damage = 0;
    if (auto it = caps.damage_groups.find("fleshy"); it != caps.damage_groups.end()) damage = it->second;
    if (damage != 0) {
        // hp can hold a fraction while the engine takes whole points: 19.5 is passed on as 20 and
        // 19.4 as 19. Subtracting from hp and not from the rounded number keeps the fraction for
        // the next punch.
        hp -= damage;
        object.set_hp(whole(hp));
        mood -= 2;
    }
    o.showhp(*this);
    // A bot already in its dying state ignores punches while hp is above 0. At 0 or below it goes
    // to stage 2, and if its object is still there the reactions below follow.
    if (dying) {
        if (hp > 0) return true;
        if (o.dying) o.dying(*this, 2);
        if (!object.valid()) return true;
    } else if (object.get_hp().value_or(0) <= 0 && !dead) {
        // The bot is first stopped and put into dying stage 1, and then the death hook and the
        // dropping of the inventory run for it. The hook gets the position read at the start of
        // the punch, which holds even if the object has gone since.
        if (drop_dead_body == 1) {
            o.showstatus(*this, "drop dead body");
            if (o.stand) o.stand(*this);
            if (o.dying) o.dying(*this, 1);
        }
        if (death) death(*this, puncher, pos.value_or(Vec3{}));
        if (o.invdropall) o.invdropall(*this);
        o.max(*this, true);
        return true;
    }
    if (punched) punched(*this, puncher, damage);
    if (!object.valid()) return true;
    o.showhp(*this);
    if (o.armor) o.armor(*this, damage);
    if (o.exitpath) o.exitpath(*this);
    {
        ObjectRef self = object;
        Orvik* op = &o;
        // The bot is looked up again after two seconds, as it may be gone by then, and eat is
        // tested at that time because it is a hook.
        game.scheduler().after(2, [self, op] {
            if (Bot* b = Orvik::is_bot(self); b && op->eat) op->eat(*b, "");
        });
    }
    if (!Orvik::same_bot(*this, puncher)) {
        const std::string relation = o.getknown(*this, puncher);
        // A member's first punch costs the friendship but starts no fight. The relation is now
        // empty, so the next punch from the same puncher reaches the branches below.
        if (relation == "member") {
            o.known(*this, puncher, "");
            if (o.chance(3) && o.say) o.say(*this, "I dont like you anymore");
            return true;
        }
        // Fleeing is for a bot that may escape and already fears this puncher, and for one that
        // does not fight at all. Any other punch makes the puncher the target of a fight.
        if ((escape == 1 && relation == "fly") || fighting != 1) {
            if (temper > -5) temper -= 0.3;
            if (o.chance(3) && o.sayrnd) o.sayrnd(*this, "ahh", "", false);
            fly = puncher;
            o.known(*this, puncher, "fly");
        } else {
            // The limit is tested before the step, so temper may end a little past it: 4.5 becomes
            // 5.5 and then stays. The lower side works the same way in steps of 0.3.
            if (temper < 5) temper += 1;
            fight = puncher;
            o.known(*this, puncher, "fight");
            if (o.chance(3) && o.sayrnd) o.sayrnd(*this, "ouch", "", false);
        }
    } else if (o.chance(3) && o.sayrnd) {
        o.sayrnd(*this, "ouch", "", false);
    }
    return true;
}

// Returns the text that on_activate gets at the next load, either the whole record or the mark
// that makes the bot remove itself.
std::string Bot::get_staticdata() {
    // Under load the limiter removes the bot here, and it does not come back.
    if (!orvik.max(*this)) return kDestroyOnLoad;
    // Dead bots are not kept, nor are falling ones that a deep fall may kill; saving the latter
    // would let them escape the fall by being unloaded.
    if (dead || (isfalling && kill_deep_falling == 1)) return kDestroyOnLoad;
    TablePtr record = saved_record();
    return Orvik::convertdata(*record);
}

// Keys written here are read by name in restore, so a new one has to be added in both. Settings
// that are left out come from the kind again at the next load.
TablePtr Bot::saved_record() {
    auto r = Table::make();
    auto map_of = [](const std::map<std::string, int>& m) {
        auto t = Table::make();
        for (const auto& [k, v] : m) t->set(k, v);
        return t;
    };
    r->set("inv", map_of(inv));
    // Marks the bot as known, which sends on_activate into its load branch and not the spawn
    // branch.
    r->set("old", 1);
    // The engine's whole number is saved, not the bot's own hp, so a fraction does not survive a
    // reload.
    r->set("hp", object.get_hp().value_or(0));
    r->set("task", task);
    r->set("taskstep", taskstep);
    r->set("ignore_item", map_of(ignore_item));
    auto rel = Table::make();
    for (const auto& [k, v] : known) rel->set(relation_key(k), v);  // escaped names
    r->set("known", rel);
    r->set("botname", botname);
    r->set("dmg", dmg);
    r->set("mood", mood);
    r->set("team", team);
    r->set("namecolor", namecolor);
    r->set("floating", floating);
    // Optional parts are left out when unset, and restore then leaves the bot's value as it was.
    if (sleeping) r->set("sleeping", sleeping);
    if (home) r->set("home", *home);
    if (resources) r->set("resources", *resources);
    // The tools are saved just for a bot whose list was marked as its own. Other bots take the
    // list from their kind, so a change to the kind reaches them.
    if (savetool) {
        auto list = Table::make();
        for (const std::string& t : tools) list->push(t);
        r->set("tools", list);
        r->set("savetool", 1);
    }
    r->set("start_with_items", "");
    if (dying) {
        auto d = Table::make();
        d->set("step", dying->step);
        d->set("try", dying->try_);
        r->set("dying", d);
    }
    // The hooks run last and see the finished record. What they return is merged in, so a hook
    // that uses one of the keys above replaces its value. A null result adds nothing.
    for (const auto& [name, hook] : orvik.savedata) {
        if (!hook) continue;
        TablePtr extra = hook(*this, *r);
        if (!extra) continue;
        for (const auto& [k, v] : *extra) r->set(k, v);
    }
    return r;
}

// Accepts numbers and texts that read as numbers, and rounds halves upwards: the text 2.5 gives 3.
// Anything else gives no value, so a caller can keep what it had.
std::optional<int> Orvik::whole_of(const Value& v) {
    const std::optional<double> n = num(v);
    return n ? engine::to_int(std::floor(*n + 0.5)) : std::nullopt;
}

// A missing or unreadable entry leaves the field as the constructor set it, so a record without
// some of the keys still loads.
void Bot::restore(const Table& rec) {
    // Entries of 0 or less are dropped, so an item that appears in the map is one the bot really
    // has. Existing entries are not cleared here; on_activate does that.
    auto counts = [](const Value& v, std::map<std::string, int>& out) {
        const Table* t = v.table();
        if (!t) return;
        for (const auto& [k, n] : *t)
            if (auto c = Orvik::whole_of(n); c && *c > 0) out[k.as_string()] = *c;
    };
    counts(rec.get("inv"), inv);
    if (auto n = Orvik::whole_of(rec.get("old"))) old = *n;
    // A negative saved value is raised to 0 before it reaches the engine. The bot's own hp is read
    // back from the object at the end of on_activate.
    if (auto n = Orvik::whole_of(rec.get("hp"))) object.set_hp(std::max(0, *n));
    if (Value v = rec.get("task"); !v.is_nil()) task = v.as_string();
    if (auto n = num(rec.get("taskstep"))) taskstep = *n;
    counts(rec.get("ignore_item"), ignore_item);
    if (const Table* t = rec.get("known").table())
        for (const auto& [k, v] : *t) known[relation_name(k)] = v.as_string();  // escaped names
    if (Value v = rec.get("botname"); !v.is_nil()) botname = v.as_string();
    if (auto n = num(rec.get("dmg"))) dmg = *n;
    if (auto n = num(rec.get("mood"))) mood = *n;
    if (Value v = rec.get("team"); !v.is_nil()) team = v.as_string();
    if (Value v = rec.get("namecolor"); !v.is_nil()) namecolor = colour_text(v);
    if (auto n = Orvik::whole_of(rec.get("floating"))) floating = *n;
    if (auto n = Orvik::whole_of(rec.get("sleeping"))) sleeping = *n;
    if (auto p = rec.get("home").as_vec()) home = *p;
    if (auto p = rec.get("resources").as_vec()) resources = *p;
    if (rec.get("savetool").truthy()) {
        // The list comes back keyed by position.
        std::map<double, std::string> ordered;
        if (const Table* t = rec.get("tools").table())
            for (const auto& [k, v] : *t)
                if (auto i = num(k)) ordered[*i] = v.as_string();
        // The map is ordered by number, so position 2 comes before 10, which a sort by text would
        // turn round. The saved list replaces the kind's tools even when it is empty.
        tools.clear();
        for (const auto& [i, name] : ordered) tools.push_back(name);
        // Set again so that the next save also writes the list; without it the bot would fall back
        // to its kind's tools after a second reload.
        savetool = 1;
        tool_near = 1;
    }
    start_with_items.reset();
    if (const Table* t = rec.get("dying").table()) {
        dying = Dying{num(t->get("step")).value_or(0), num(t->get("try")).value_or(0)};
        ObjectRef self = object;
        Orvik* op = &orvik;
        // on_activate calls stand after this restore, and that would leave a dying bot in the
        // standing pose. The short delay lets the lying pose come afterwards.
        game.scheduler().after(0.1, [self, op] {
            if (Bot* b = Orvik::is_bot(self); b && op->anim) op->anim(*b, "lay");
        });
    }
}

// --- fields by name ------------------------------------------------------------------------------

namespace {

// One pair for reading and writing a Bot member through a Value. The access overloads build it
// from a member pointer, and the member's type picks the conversion.
struct FieldAccess {
    std::function<Value(const Bot&)> get;
    std::function<void(Bot&, const Value&)> set;
};

// A bool is stored as 1 or 0 and a text number is rounded. A value that is no number writes 0; it
// does not leave the old value in place.
FieldAccess access(int Bot::*m) {
    return {[m](const Bot& b) { return Value(b.*m); },
            [m](Bot& b, const Value& v) { b.*m = v.is_bool() ? int(v.as_bool()) : Orvik::whole_of(v).value_or(0); }};
}
// Keeps fractions, unlike the int version, and also writes 0 for a value that is no number.
FieldAccess access(double Bot::*m) {
    return {[m](const Bot& b) { return Value(b.*m); }, [m](Bot& b, const Value& v) { b.*m = num(v).value_or(0); }};
}
FieldAccess access(std::string Bot::*m) {
    return {[m](const Bot& b) { return Value(b.*m); }, [m](Bot& b, const Value& v) { b.*m = v.as_string(); }};
}
// Takes the truth of the value, whatever its type.
FieldAccess access(bool Bot::*m) {
    return {[m](const Bot& b) { return Value(b.*m); }, [m](Bot& b, const Value& v) { b.*m = v.truthy(); }};
}

// Built once, at the first use. The keys are views of string literals, which live as long as the
// program. A new Bot member must be added here to be reachable by name; without an entry, field
// and set_field would use vars for that name and never touch the member.
const std::unordered_map<std::string_view, FieldAccess>& fields() {
    static const std::unordered_map<std::string_view, FieldAccess> table = {
        {"botname", access(&Bot::botname)},
        {"namecolor", access(&Bot::namecolor)},
        {"timerfalling", access(&Bot::timerfalling)},
        {"old", access(&Bot::old)},
        {"temper", access(&Bot::temper)},
        {"mood", access(&Bot::mood)},
        {"rnd", access(&Bot::rnd)},
        {"isrnd", access(&Bot::isrnd)},
        {"done", access(&Bot::done)},
        {"taskstep", access(&Bot::taskstep)},
        {"task", access(&Bot::task)},
        {"pathn", access(&Bot::pathn)},
        {"anim", access(&Bot::anim)},
        {"timer", access(&Bot::timer)},
        {"time", access(&Bot::time)},
        {"otime", access(&Bot::otime)},
        {"timer3", access(&Bot::timer3)},
        {"visual", access(&Bot::visual)},
        {"basey", access(&Bot::basey)},
        {"team", access(&Bot::team)},
        {"type", access(&Bot::type)},
        {"arm", access(&Bot::arm)},
        {"dmg", access(&Bot::dmg)},
        {"dropbones", access(&Bot::dropbones)},
        {"superbuild", access(&Bot::superbuild)},
        {"house", access(&Bot::house)},
        {"creative", access(&Bot::creative)},
        {"leader", access(&Bot::leader)},
        {"damage_by_blocks", access(&Bot::damage_by_blocks)},
        {"kill_deep_falling", access(&Bot::kill_deep_falling)},
        {"crafting", access(&Bot::crafting)},
        {"avoidy", access(&Bot::avoidy)},
        {"drop_dead_body", access(&Bot::drop_dead_body)},
        {"distance", access(&Bot::distance)},
        {"tool_index", access(&Bot::tool_index)},
        {"tool_reuse", access(&Bot::tool_reuse)},
        {"tool_chance", access(&Bot::tool_chance)},
        {"tool_see", access(&Bot::tool_see)},
        {"tool_near", access(&Bot::tool_near)},
        {"escape", access(&Bot::escape)},
        {"fighting", access(&Bot::fighting)},
        {"attack_players", access(&Bot::attack_players)},
        {"attack_chance", access(&Bot::attack_chance)},
        {"smartfight", access(&Bot::smartfight)},
        {"usearmor", access(&Bot::usearmor)},
        {"building", access(&Bot::building)},
        {"pickuping", access(&Bot::pickuping)},
        {"attacking", access(&Bot::attacking)},
        {"coming", access(&Bot::coming)},
        {"work_helper", access(&Bot::work_helper)},
        {"coming_players", access(&Bot::coming_players)},
        {"talking", access(&Bot::talking)},
        {"stealing", access(&Bot::stealing)},
        {"steal_chance", access(&Bot::steal_chance)},
        {"light", access(&Bot::light)},
        {"lowestlight", access(&Bot::lowestlight)},
        {"lightdamage", access(&Bot::lightdamage)},
        {"annoyed_by_staring", access(&Bot::annoyed_by_staring)},
        {"drowning", access(&Bot::drowning)},
        {"floating", access(&Bot::floating)},
        {"hp_max", access(&Bot::hp_max)},
        {"hp", access(&Bot::hp)},
        {"lastitem_name", access(&Bot::lastitem_name)},
        {"lastitem_count", access(&Bot::lastitem_count)},
        {"onpunch_r", access(&Bot::onpunch_r)},
        {"sleeping", access(&Bot::sleeping)},
        {"destroy", access(&Bot::destroy)},
        {"delstatus", access(&Bot::delstatus)},
        {"isfalling", access(&Bot::isfalling)},
        {"savetool", access(&Bot::savetool)},
        {"controlled", access(&Bot::controlled)},
        {"pickupgoto", access(&Bot::pickupgoto)},
    };
    return table;
}

}  // namespace

// The names handled first are not plain members: "orvik" is true for every bot, "dying" shows just
// whether the state exists, and the optional ones read as nil when unset. A name found nowhere is
// looked up in vars.
Value Bot::field(std::string_view name) const {
    if (name == "orvik") return true;
    if (name == "dead") return dead ? Value(*dead) : Value();
    if (name == "dying") return dying ? Value(true) : Value();
    if (name == "home") return home ? Value(*home) : Value();
    if (name == "resources") return resources ? Value(*resources) : Value();
    const auto& table = fields();
    if (auto it = table.find(name); it != table.end()) return it->second.get(*this);
    return vars->get(std::string(name));
}

// Returns false for the two names that cannot be written, and true for the rest.
bool Bot::set_field(std::string_view name, Value value) {
    if (name == "orvik" || name == "dying") return false;
    if (name == "dead") {
        // A value that is no number empties dead, which brings the bot back to "not dead" for
        // on_punch and get_staticdata.
        dead = num(value);
        return true;
    }
    if (name == "home" || name == "resources") {
        std::optional<Vec3>& slot = name == "home" ? home : resources;
        // A value that is no vector empties the slot, so writing nil is the way to forget a home.
        slot = value.as_vec();
        return true;
    }
    const auto& table = fields();
    if (auto it = table.find(name); it != table.end()) {
        it->second.set(*this, value);
        return true;
    }
    vars->set(std::string(name), std::move(value));
    return true;
}

// Has nothing to set up, since the work above lives in member functions and not in hooks, unlike
// load_body.
void load_bot(engine::Game&, Orvik&) {}

}  // namespace orvik
