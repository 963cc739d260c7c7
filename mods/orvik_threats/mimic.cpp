// The block mimics: the natural monster, which throws pieces of its material, and the jumper.
#include <string>
#include <vector>

#include "builtin/game/item_entity.hpp"
#include "engine/interact.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/registry.hpp"
#include "mods/orvik_threats/kinds.hpp"

namespace orvik_threats {

using engine::ObjectRef;
using engine::Vec3;
using orvik::Bot;
using orvik::Orvik;

namespace {

// Gives two bot kinds the look, team and item of the block they spawn on. take_material reads that
// block at spawn and keeps the result in the bot's Fields; reload rebuilds look and team from
// those fields when the bot is loaded again. The step hooks work from the same fields: one kind
// throws its material at its target, the other hops and changes its face while it has a target. A
// bot left without a usable material is killed at spawn or load.
constexpr const char* kMonsterFace = "^orvik_threats_natural_monster.png";
constexpr const char* kEyes = "^orvik_threats_eyes.png";
constexpr const char* kMadEyes = "^orvik_threats_eyes_mad.png";

// Six textures from three tiles, with the overlay on index 4. jumper_step rewrites the same index,
// so the two must agree.
std::vector<std::string> faces(const Fields& f, const char* overlay) {
    return {f.t1, f.t2, f.t3, f.t3, f.t3 + overlay, f.t3};
}

void show(Bot& bot, const std::vector<std::string>& textures) {
    if (std::optional<engine::ObjectProperties> props = bot.object.get_properties()) {
        props->textures = textures;
        bot.object.set_properties(*props);
    }
}

// Takes the look and the team of the block below; false when the bot was removed.
bool take_material(engine::Game& game, Bot& bot, bool jumper) {
    const std::optional<Vec3> at = bot.object.get_pos();
    if (!at) return false;
    // At height 10.2 the point is 8.7, which rounds to cell 9.
    Vec3 p = engine::round(*at - Vec3(0, 1.5, 0));
    engine::Node node = game.map().get_node(p);
    // The spawner node itself is no material, so the block under it is taken.
    if (node.name == orvik::kSpawnerNode) {
        p = p - Vec3(0, 1, 0);
        node = game.map().get_node(p);
    }
    const engine::NodeDef* def = game.registry().node(node.name);
    std::string material;
    if (def) {
        // The material is the first drop, so a block that drops a different item gives that item.
        // Without drops the name stays empty and the bot is killed below.
        const std::vector<engine::ItemStack> drops = game.interact().get_node_drops(node, "");
        if (!drops.empty()) material = drops.front().name;
    }
    if (!def || !def->walkable || material.empty() || !game.registry().item(material) || def->tiles.empty()) {
        bot.orvik.kill(bot);
        return false;
    }
    Fields& f = fields(bot);
    // Missing tiles repeat the last one given: one tile fills all three; with two, t1 is the first
    // and t2 and t3 the second.
    f.t1 = f.t2 = f.t3 = def->tiles[0];
    if (def->tiles.size() > 1) f.t2 = f.t3 = def->tiles[1];
    if (def->tiles.size() > 2) f.t3 = def->tiles[2];
    // reload kills a bot that lacks this mark.
    f.natural_monster = 1;
    f.consists = material;
    bot.team = material;
    if (jumper) {
        f.textxs = faces(f, kEyes);
        f.jtimer = 0;
        show(bot, f.textxs);
    } else {
        f.cctime = 0;
        show(bot, faces(f, kMonsterFace));
    }
    return true;
}

// Returns true when the bot was killed, the same sense as the spawn hook, which negates
// take_material.
bool reload(Bot& bot, bool jumper) {
    Fields* f = bot.find_part<Fields>(kPackage);
    if (!f || !f->natural_monster) {
        bot.orvik.kill(bot);
        return true;
    }
    bot.team = f->consists;
    if (jumper) {
        f->textxs = faces(*f, kEyes);
        f->jtimer = 0;
        show(bot, f->textxs);
    } else {
        f->cctime = 0;
        show(bot, faces(*f, kMonsterFace));
    }
    return false;
}

bool throw_step(engine::Game& game, OrvikThreats& t, Bot& bot) {
    Fields& f = fields(bot);
    Orvik& o = bot.orvik;
    if (!bot.fight.valid()) return false;
    // cctime is 0 after spawn or load, so the first step with a target makes an attempt at once.
    // Later attempts come when time equals otime.
    if (f.cctime < 1 || bot.time == bot.otime) {
        f.cctime = 5;
        const std::optional<Vec3> at = bot.object.get_pos();
        const std::optional<Vec3> target = bot.fight.get_pos();
        if (!at || !target || f.consists.empty()) return false;
        const double d = engine::distance(*at, *target);
        // Throws only from more than 4 away and inside the bot's own range; a sight test without
        // an answer counts as not seen.
        if (d <= 4 || d >= bot.distance || !o.viewfield(bot, bot.fight) || !o.visiable(bot, bot.fight).value_or(false))
            return false;
        if (o.stand) o.stand(bot);
        o.lookat(bot, *target);
        ObjectRef item = builtin::spawn_item(game, *at, engine::ItemStack(f.consists));
        if (!item.valid()) return false;
        item.set_velocity(o.get_dir(bot, bot.fight) * 30);
        // Leaves the item 2 s of its lifetime: with a lifetime of 900 it starts at age 898.
        item.set_field("age", item_ttl(game) - 2);
        // Must follow set_velocity, since throw_debris expects an item that already has its speed.
        t.throw_debris(item, bot.botname);
        return true;
    }
    if (f.cctime > 1) --f.cctime;
    return false;
}

bool jumper_step(Bot& bot) {
    Fields& f = fields(bot);
    const std::optional<Vec3> v = bot.object.get_velocity();
    // From 0 the timer reads 1, then 2, so the third step can jump. In the air it keeps counting,
    // and the jump waits for a step with no vertical speed.
    if (f.jtimer > 1 && v && v->y == 0) {
        bot.orvik.jump(bot);
        f.jtimer = 0;
    } else {
        ++f.jtimer;
    }
    // textxs is empty until a material was taken; the size test keeps index 4 in range.
    // fight_before limits the property update to the steps where the target appears or goes.
    if (f.textxs.size() == 6) {
        if (bot.fight.valid() && !f.fight_before) {
            f.textxs[4] = f.t3 + kMadEyes;
            f.fight_before = true;
            show(bot, f.textxs);
        } else if (!bot.fight.valid() && f.fight_before) {
            f.textxs[4] = f.t3 + kEyes;
            f.fight_before = false;
            show(bot, f.textxs);
        }
    }
    return false;
}

}  // namespace

void mimic_kinds(engine::Game& game, OrvikThreats& t, Defs& defs) {
    OrvikThreats* tp = &t;
    engine::Game* g = &game;
    for (const char* name : {"natural_monster", "jumper"}) {
        auto it = defs.find(name);
        if (it == defs.end()) continue;
        const bool jumper = std::string(name) == "jumper";
        it->second.spawn = [g, jumper](Bot& bot) { return !take_material(*g, bot, jumper); };
        it->second.on_load = [jumper](Bot& bot) { return reload(bot, jumper); };
        if (jumper)
            it->second.on_step = [](Bot& bot, double) { return jumper_step(bot); };
        else
            it->second.on_step = [g, tp](Bot& bot, double) { return throw_step(*g, *tp, bot); };
        it->second.death = [tp](Bot& bot, ObjectRef, Vec3) {
            const Fields* f = bot.find_part<Fields>(kPackage);
            if (!f || f->consists.empty()) return false;
            const int n = tp->random(1, 4);
            // The 1 to 4 pieces go into the bot's inventory, directly when the framework has no
            // invadd hook.
            if (bot.orvik.invadd)
                bot.orvik.invadd(bot, f->consists, n, true);
            else
                bot.inv[f->consists] += n;
            return false;
        };
        it->second.on_punched = [g](Bot& bot, ObjectRef, double) {
            const Fields* f = bot.find_part<Fields>(kPackage);
            if (auto p = bot.object.get_pos(); p && f) hit_burst(*g, *p, f->t1, 0.2, 4);
            return false;
        };
    }
}

}  // namespace orvik_threats
