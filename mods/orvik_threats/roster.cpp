// The roster of threat kinds: every kind's numbers and look, the patterns many of them share,
// and the order in which kinds, items and nodes are registered.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "builtin/game/item_entity.hpp"
#include "engine/effects.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "engine/settings.hpp"
#include "mods/orvik_nitroglycerine/nitroglycerine.hpp"
#include "mods/orvik_threats/kinds.hpp"

namespace orvik_threats {

using engine::Box;
using engine::Vec3;
using orvik::Bot;
using orvik::BotDef;

namespace {

using List = std::vector<std::string>;
using Items = std::map<std::string, int>;

// The rows copy these lists, so a change here moves the spawn ground of each kind that names the
// list.
const List kSandList = {"group:sand", "default:dirt_with_grass", "default:dirt_with_dry_grass", "default:gravel"};
const List kMimicList = {"group:sand",  "group:soil",   "default:snow", "default:snowblock",
                         "default:ice", "group:leaves", "group:tree",   "group:stone",
                         "group:cracky", "group:level", "group:crumbly", "group:choppy"};
const List kPullList = {"group:sand", "default:dirt_with_grass", "default:dirt_with_dry_grass", "group:stone",
                        "default:snow"};

// The cube kinds need one texture for each of their six faces; the other rows pass a single
// texture.
List six(const std::string& texture) { return List(6, texture); }
// The width serves for both x and z, so size(0.8, 1.4) becomes {0.8, 1.4, 0.8}.
Vec3 size(double x, double y) { return {x, y, x}; }

// What every threat kind sets unless its row says otherwise.
BotDef threat(const char* name, const char* team, const char* type, List texture) {
    // Fields not named here stay unset, which leaves them to the framework, and that is different
    // from setting them to 0. The initialisers must follow the order in which BotDef declares its
    // fields, as C++20 demands.
    return {.name = name,
            .texture = std::move(texture),
            .name_color = "",
            .team = team,
            .type = type,
            .attack_players = 1,
            .building = 0,
            .attacking = 1,
            .talking = 0,
            .light = 0};
}

}  // namespace

// A kind is registered only if its name stands here, so a new row in roster() needs an entry in
// this list too. Names without a row are allowed: without the blast package six of the 23 have
// none and 17 kinds remain. The list is built on the first call and shared afterwards.
const std::vector<std::string>& roster_order() {
    static const std::vector<std::string> order = {
        "toxic_gassman", "nitrogen",        "gassman",          "nitrogenblow", "heavygassman",
        "lava",          "fire",            "terminator",       "pull_monster", "cockroach",
        "ninja",         "quantum_monster", "natural_monster",  "stubborn_monster", "slime",
        "killerplant",   "bee",             "quake",            "pull_master_monster", "stick_man",
        "bronze_terminator", "jumper",      "acidman"};
    return order;
}

// Builds the rows by name and registers nothing. The two flags decide which rows exist at all, so
// kinds that depend on a package are absent rather than half set up.
Defs roster(bool with_blast, bool with_fire) {
    Defs d;
    auto add = [&](BotDef def) {
        // The key is a copy of its own because def is moved away in the next statement.
        const std::string name = *def.name;
        d.emplace(name, std::move(def));
    };
    {
        BotDef k = threat("toxic_gassman", "nuke", "monster", {"orvik_threats_gassman.png^[colorize:#00ff0055"});
        k.hp = 100, k.dmg = 0, k.arm = 2, k.attack_chance = 5;
        k.spawn_on = kSandList;
        k.escape = 0, k.coming = 0, k.smartfight = 0;
        add(std::move(k));
    }
    // These four rows need the blast package; toxic_gassman above, though on the same team as
    // gassman, is built without it.
    if (with_blast) {
        BotDef k = threat("nitrogen", "ice", "monster", {"orvik_threats_nitrogen.png"});
        k.hp = 40, k.dmg = 1, k.arm = 2;
        k.spawn_on = List{"default:silver_sand", "default:dirt_with_snow", "default:snow", "default:snowblock",
                          "default:ice"};
        k.start_with_items = Items{{"default:snowblock", 1}, {"default:ice", 4}};
        k.drop_dead_body = 0, k.escape = 0, k.stealing = 1, k.steal_chance = 2;
        add(std::move(k));

        // k was moved from, so it is given a whole new value here. That also clears what the
        // previous row had set, such as its stealing fields, and nothing leaks from one kind into
        // the next. Each reuse of k below relies on this.
        k = threat("gassman", "nuke", "monster", {"orvik_threats_gassman.png"});
        k.hp = 100, k.dmg = 0, k.arm = 2, k.attack_chance = 5;
        k.spawn_on = kSandList;
        k.drop_dead_body = 0, k.escape = 0, k.coming = 0, k.smartfight = 0;
        add(std::move(k));

        k = threat("nitrogenblow", "ice", "monster", {"orvik_threats_nitrogenblow.png"});
        k.hp = 30, k.dmg = 1, k.arm = 2, k.attack_chance = 5;
        k.spawn_on = kSandList;
        k.start_with_items = Items{{"default:snowblock", 10}, {"default:ice", 2}};
        k.drop_dead_body = 0, k.escape = 0, k.coming = 0, k.smartfight = 0;
        add(std::move(k));

        // This row names no spawn_on, so the framework's own value applies, unlike the three gas
        // and ice rows above it.
        k = threat("heavygassman", "nuke", "monster", {"orvik_threats_gassman2.png"});
        k.hp = 20, k.dmg = 0, k.arm = 2, k.attack_chance = 1;
        k.start_with_items = Items{{"default:coal_lump", 4}};
        k.drop_dead_body = 0, k.escape = 0, k.coming = 1, k.smartfight = 0;
        add(std::move(k));
    }
    // register_threats() never passes with_fire without with_blast, but the test names both so
    // that the function also holds for another caller. The rows use lava and flame nodes to spawn
    // on, and both switch damage_by_blocks off.
    if (with_blast && with_fire) {
        BotDef k = threat("lava", "lava", "monster", {"default_lava.png"});
        k.hp = 50, k.dmg = 8, k.attack_chance = 2;
        k.spawn_on = List{"default:lava_source", "default:lava_flowing"};
        k.spawn_in = "default:lava_source";
        k.start_with_items = Items{{"default:obsidian", 1}, {"default:obsidian_shard", 3}};
        k.drop_dead_body = 0, k.escape = 0, k.damage_by_blocks = 0;
        add(std::move(k));

        k = threat("fire", "lava", "monster", {"fire_basic_flame.png"});
        k.hp = 30, k.dmg = 5, k.attack_chance = 2;
        k.spawn_on = List{"fire:basic_flame"};
        k.start_with_items = Items{{"default:obsidian", 1}, {"default:obsidian_shard", 3}};
        k.drop_dead_body = 0, k.escape = 0, k.damage_by_blocks = 0;
        add(std::move(k));
    }
    {
        BotDef k = threat("terminator", "nuke", "monster", {"orvik_threats_terminator.png"});
        k.hp = 200, k.dmg = 0, k.arm = 3, k.attack_chance = 5;
        k.spawn_on = kSandList;
        k.start_with_items = Items{{"default:steel_ingot", 4}, {"default:steelblock", 1}};
        k.light = 1, k.escape = 0;
        add(std::move(k));

        k = threat("pull_monster", "pull", "monster", {"orvik_threats_pull.png"});
        k.hp = 80, k.dmg = 0, k.arm = 2, k.attack_chance = 3;
        k.visual_size = size(0.8, 1.4);
        // The box is not centred on the object: it reaches 1.3 down and 1.5 up, 2.8 in all, so a
        // change to visual_size does not move it and the two have to be kept in step by hand.
        k.collisionbox = Box{-0.33, -1.3, -0.33, 0.33, 1.5, 0.33};
        k.spawn_on = kPullList, k.spawn_chance = 200, k.spawn_y = 1;
        k.light = -1, k.lowest_light = 9, k.escape = 0, k.smartfight = 0;
        add(std::move(k));

        k = threat("cockroach", "bug", "monster", six("orvik_threats_cockroach.png"));
        k.hp = 4, k.dmg = 1, k.arm = 2, k.attack_chance = 2;
        // The cube is flattened to almost nothing, so in effect only its top and bottom faces
        // show.
        k.visual = "cube", k.visual_size = Vec3{0.4, 0.001, 0.4};
        k.collisionbox = Box{-0.1, 0, -0.1, 0.2, 0.1, 0.2};
        k.basey = 0, k.distance = 10;
        k.spawn_on = kSandList, k.spawn_y = 2;
        k.drop_dead_body = 0, k.escape = 0, k.coming = 0, k.smartfight = 0;
        add(std::move(k));

        // dmg and spawn_on are left unset here and in the next row, so both come from the
        // framework.
        k = threat("ninja", "bug", "", {"orvik_threats_ninja.png"});
        k.hp = 30, k.attack_chance = 2;
        k.start_with_items = Items{{"default:sword_steel", 1}};
        add(std::move(k));

        k = threat("quantum_monster", "bug", "", {"orvik_threats_quantum_monster.png"});
        k.hp = 40;
        k.visual_size = size(1, 1.4);
        k.collisionbox = Box{-0.33, -1.3, -0.33, 0.33, 1.2, 0.33};
        k.spawn_y = 1;
        k.start_with_items = Items{{"orvik_threats:quantumcore", 1}};
        add(std::move(k));

        k = threat("natural_monster", "natural", "monster", six("orvik_threats_natural_monster.png"));
        k.hp = 10, k.attack_chance = 2;
        k.visual = "cube";
        // The box is exactly one node in size, half a node each way, which lets the cube fill a
        // cell like a block. The killerplant and jumper rows use the same box.
        k.collisionbox = Box{-0.5, -0.5, -0.5, 0.5, 0.5, 0.5};
        k.basey = -0.5;
        k.spawn_on = kMimicList, k.spawn_y = 0;
        k.drop_dead_body = 0, k.escape = 0;
        add(std::move(k));

        // A villager until first killed: the framework's values but for these.
        add({.name = "stubborn_monster",
             .texture = List{"orvik_threats_stubborn_monster.png"},
             .type = "npc",
             .drop_dead_body = 0,
             .usearmor = 0});

        k = threat("slime", "slime", "monster", {"orvik_threats_slime.png"});
        k.hp = 10, k.dmg = 2;
        k.start_with_items = Items{{"orvik_threats:slime", 2}};
        k.drop_dead_body = 0, k.escape = 0;
        add(std::move(k));

        k = threat("killerplant", "", "monster", six("default_grass_5.png^[colorize:#00ff0022"));
        // Takes back three values that threat() has just set, so the framework decides them.
        // Writing 0 or an empty team instead would still count as a choice made by the row.
        k.team.reset();
        k.attack_players.reset(), k.attacking.reset();
        k.visual = "cube";
        k.collisionbox = Box{-0.5, -0.5, -0.5, 0.5, 0.5, 0.5};
        k.basey = -0.5;
        k.spawn_on = List{"group:sand", "group:soil", "group:stone", "group:cracky", "group:level", "group:crumbly",
                          "group:choppy"};
        k.spawn_y = 0;
        k.drop_dead_body = 0;
        add(std::move(k));

        k = threat("bee", "bug", "monster", six("orvik_threats_bee.png"));
        k.hp = 2, k.attack_chance = 2;
        k.visual = "cube", k.visual_size = size(0.1, 0.1);
        k.collisionbox = Box{-0.2, -0.2, -0.2, 0.2, 0.2, 0.2};
        k.basey = -0.5;
        k.spawn_on = kMimicList, k.spawn_y = 0;
        k.floating = 1, k.drop_dead_body = 0, k.escape = 0;
        add(std::move(k));

        k = threat("quake", "quak", "monster", {"default_dirt.png"});
        k.hp = 40, k.dmg = 1;
        k.spawn_on = List{"group:sand", "group:soil", "default:stone"};
        // The start items name the quake core, an item registered by quake_kinds() before the
        // kinds themselves are created.
        k.start_with_items =
            Items{{"default:dirt", 5}, {"default:stone", 5}, {"orvik_threats:quake_core", 1}};
        k.escape = 0, k.stealing = 1, k.steal_chance = 2, k.tool_near = 1, k.tool_chance = 2;
        add(std::move(k));

        k = threat("pull_master_monster", "pull", "monster", {"orvik_threats_pull.png^[colorize:#00000044"});
        k.hp = 200, k.dmg = 5, k.arm = 5, k.attack_chance = 3;
        k.visual_size = size(2, 1.5);
        k.collisionbox = Box{-0.7, -1.5, -0.7, 0.7, 1.2, 0.7};
        k.spawn_on = kPullList, k.spawn_chance = 200, k.spawn_y = 1;
        k.start_with_items = Items{{"default:mese_crystal", 1}, {"orvik:relive", 2}};
        k.light = -1, k.lowest_light = 9, k.escape = 0, k.smartfight = 0;
        add(std::move(k));

        k = threat("stick_man", "bug", "monster", {"orvik_threats_ninja.png"});
        k.hp = 15;
        k.visual_size = size(0.2, 1);
        add(std::move(k));

        k = threat("bronze_terminator", "nuke", "monster", {"orvik_threats_terminator_bronze.png"});
        k.hp = 200, k.dmg = 5, k.arm = 2, k.attack_chance = 5;
        k.spawn_on = kSandList;
        k.start_with_items = Items{{"default:bronze_ingot", 4}, {"default:bronzeblock", 1}};
        k.floating = 1, k.escape = 0;
        add(std::move(k));

        k = threat("jumper", "natural", "monster", six("default_dirt.png^orvik_threats_eyes.png"));
        // Only attacking goes back to the framework's value here; attack_players keeps the 1 from
        // threat().
        k.attacking.reset();
        k.hp = 10, k.dmg = 2, k.attack_chance = 2;
        k.visual = "cube";
        k.collisionbox = Box{-0.5, -0.5, -0.5, 0.5, 0.5, 0.5};
        k.basey = -0.5;
        k.spawn_on = kMimicList, k.spawn_y = 0;
        k.drop_dead_body = 0, k.escape = 0, k.smartfight = 0;
        add(std::move(k));

        k = threat("acidman", "nuke", "monster", {"orvik_threats_acidman.png"});
        k.hp = 50, k.arm = 2, k.attack_chance = 5;
        k.spawn_on = kSandList;
        k.start_with_items = Items{{"orvik_threats:acid", 1}};
        k.escape = 0, k.coming = 0, k.smartfight = 0, k.tool_near = 1, k.tool_chance = 1;
        add(std::move(k));
    }
    return d;
}

// Runs in three stages: the rows are built for the packages present, each group of kinds gets the
// rows and registers what it needs, and then the bots are created in roster order. The groups must
// come before the loop, because the loop moves the definitions out and the map holds only emptied
// rows afterwards.
void register_threats(engine::Game& game, OrvikThreats& t, orvik::Orvik& o) {
    const bool with_blast = game.table<orvik_nitroglycerine::OrvikNitroglycerine>(kBlastPackage) != nullptr;
    // Fire counts only together with the blast package, so fire alone adds no lava or fire kind.
    const bool with_fire = with_blast && game.packages().has(kFirePackage);
    Defs defs = roster(with_blast, with_fire);
    gas_kinds(game, t, defs);
    quake_kinds(game, t, defs);
    pull_kinds(game, t, defs);
    terminator_kinds(game, t, defs);
    mimic_kinds(game, t, defs);
    stubborn_kinds(game, t, defs);
    bug_kinds(game, t, defs);
    acid_kinds(game, t, defs);
    for (const std::string& name : roster_order()) {
        auto it = defs.find(name);
        // A name without a row belongs to a kind whose package is absent, so it is passed over
        // quietly.
        if (it == defs.end()) continue;
        o.create_bot(std::move(it->second));
    }
}

// --- shared patterns

Fields& fields(Bot& bot) { return bot.part<Fields>(kPackage); }

// Five particles leave one point within 0.05 seconds and fall: the upward speed is at most 0.5 and
// the downward pull at least 8, so none rises for longer than about 0.06 seconds. They collide
// with nodes, unlike those of puff().
void hit_burst(engine::Game& game, Vec3 pos, const std::string& texture, double minsize, double maxsize) {
    engine::ParticleSpawnerDef p;
    p.amount = 5;
    p.time = 0.05;
    p.minpos = p.maxpos = pos;
    p.minvel = {-2, -2, -2};
    p.maxvel = {1, 0.5, 1};
    p.minacc = {0, -10, 0};
    p.maxacc = {0, -8, 0};
    p.minexptime = 1;
    p.maxexptime = 2;
    p.minsize = minsize;
    p.maxsize = maxsize;
    p.collisiondetection = true;
    p.texture = texture;
    game.effects().add_particlespawner(p);
}

// No acceleration is set and the speed stays within 0.1 on each axis, so the particles hang near
// pos for their life of 0.5 to 1 second. With time above 0 the amount is spread over that time.
void puff(engine::Game& game, Vec3 pos, const std::string& texture, int amount, double time) {
    engine::ParticleSpawnerDef p;
    p.amount = amount;
    p.time = time;
    p.minpos = p.maxpos = pos;
    p.minvel = {-0.1, -0.1, -0.1};
    p.maxvel = {0.1, 0.1, 0.1};
    p.minexptime = 0.5;
    p.maxexptime = 1;
    p.minsize = 0.5;
    p.maxsize = 2;
    p.texture = texture;
    game.effects().add_particlespawner(p);
}

// The bot's own hp and the object's must change together, or the two would disagree. The bot keeps
// the fraction while the object gets the nearest whole number, halves away from zero: 2.5 stays
// 2.5 in the bot and becomes 3 in the object, and 0.4 becomes 0.
void set_hp(Bot& bot, double hp) {
    bot.hp = hp;
    bot.object.set_hp(int(std::lround(hp)));
}

// Stores the level that shield() later compares with and restores. If the object no longer reports
// hp, the earlier record stays as it was.
void record_hp2(Bot& bot) {
    if (auto hp = bot.object.get_hp()) fields(bot).hp2 = *hp;
}

// Undoes small losses since record_hp2(). With 40 recorded and 37 left the loss is 3, so hp goes
// back to 40 and the result is true; with 35 left the loss is 5, the hit stands and the result is
// false. Without a record or a live object it changes nothing and returns false.
bool shield(Bot& bot) {
    Fields& f = fields(bot);
    const std::optional<int> hp = bot.object.get_hp();
    if (!f.hp2 || !hp) return false;
    if (*f.hp2 - *hp >= 5) return false;
    set_hp(bot, *f.hp2);
    return true;
}

// Null when the blast package is not loaded, so callers test the pointer before use.
orvik_nitroglycerine::OrvikNitroglycerine* blast(engine::Game& game) {
    return game.table<orvik_nitroglycerine::OrvikNitroglycerine>(kBlastPackage);
}

void poison_around(OrvikThreats& t, Vec3 pos, double r) {
    orvik::Orvik& o = t.orvik();
    // A sight check without an answer counts as not seen, so only objects known to be in view of
    // pos are poisoned.
    for (engine::ObjectRef obj : t.game.objects().get_objects_inside_radius(pos, r))
        if (o.visiable(pos, obj).value_or(false)) t.tox(obj);
}

// A missing setting and text that is no number both give the built-in default. A parsed number is
// returned as it is, 0 and negative values included.
double item_ttl(engine::Game& game) {
    const std::optional<std::string> text = game.settings().get("item_entity_ttl");
    if (!text) return builtin::kDefaultItemTtl;
    if (std::optional<double> n = engine::parse_number(*text)) return *n;
    return builtin::kDefaultItemTtl;
}

// The result is null when the node's name is not registered, so callers must test it before
// reading a field.
const engine::NodeDef* def_at(engine::Game& game, Vec3 p) { return game.registry().node(game.map().get_node(p).name); }

// Makes a liquid that stays in its cell: the range is 0, it does not renew, and both the flowing
// and the source form are the node itself, so no second node is needed. It can be walked into and
// built over, which also lets a closing fissure replace it.
engine::NodeDef still_liquid(const std::string& name, const std::string& description) {
    engine::NodeDef s;
    s.name = name;
    s.description = description;
    s.drawtype = "glasslike";
    s.paramtype = "light";
    s.walkable = false;
    s.buildable_to = true;
    s.drowning = 1;
    s.damage_per_second = 1;
    s.liquidtype = "source";
    s.liquid_viscosity = 15;
    s.liquid_range = 0;
    s.liquid_renewable = false;
    s.liquid_alternative_flowing = name;
    s.liquid_alternative_source = name;
    s.groups = {{"liquid", 4}, {"crumbly", 1}, {"not_in_creative_inventory", 1}};
    return s;
}

}  // namespace orvik_threats
