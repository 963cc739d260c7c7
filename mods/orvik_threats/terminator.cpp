// The terminators and the mind manipulator.
#include <algorithm>
#include <string>

#include "builtin/game/item_entity.hpp"
#include "engine/crafting.hpp"
#include "engine/interact.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/pointed.hpp"
#include "engine/protection.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "mods/orvik_threats/kinds.hpp"

namespace orvik_threats {

using engine::ObjectRef;
using engine::Value;
using engine::Vec3;
using orvik::Bot;
using orvik::Orvik;

namespace {

constexpr const char* kManipulator = "orvik_threats:mind_manipulator";

// The shock wave: everything near is hurt and flung; players are thrown through soft walls.
void shock_wave(engine::Game& game, OrvikThreats& t, Bot& bot) {
    const std::optional<Vec3> at = bot.object.get_pos();
    if (!at) return;
    // The centre lies half a node below the bot's position, which tilts the push slightly upwards
    // for things at its own height.
    const Vec3 centre = *at - Vec3(0, 0.5, 0);
    Orvik& o = bot.orvik;
    for (ObjectRef obj : game.objects().get_objects_inside_radius(centre, bot.arm)) {
        // A punch earlier in the loop can have side effects that remove the bot itself, so its
        // object is checked again before each target.
        if (!bot.object.valid()) return;
        const std::optional<Vec3> p = obj.get_pos();
        if (!p) continue;
        const bool player = obj.is_player();
        if (!player) {
            if (obj.get_entity_name() == builtin::kItemEntity) continue;
            if (o.team(obj).value_or("") == bot.team) continue;
        }
        // The floor of 1 avoids a division by zero and caps the damage at 24; at distance 4 it is
        // 8 / 4 * 3 = 6.
        const double d = std::max(1.0, engine::distance(centre, *p));
        const double damage = (8 / d) * 3;
        const Vec3 away = *p - centre;
        if (!player) {
            // Objects without a type take no damage but are still flung.
            if (!obj.field("type").as_string().empty()) bot_punch(bot, obj, damage);
            // Distance cancels out, as damage is 24 / d: at distance 4 the push is 4 * 12 = 48,
            // the same as at distance 2. Only targets closer than 1 get less.
            obj.set_velocity(away * (2 * damage) + Vec3(0, 2, 0));
            continue;
        }
        bot_punch(bot, obj, damage);
        if (!obj.valid()) continue;
        std::optional<Vec3> stop;
        // Walks the player's flight path in eleven samples, two nodes above the line from the
        // centre. Since damage falls with distance, the last sample is 12 nodes out for any player
        // at least 1 away, and the samples are 1.2 apart.
        for (int k = 0; k <= 10 && !stop; ++k) {
            const Vec3 s = centre + away * (k * 0.1 * damage / 2) + Vec3(0, 2, 0);
            const Vec3 cell = engine::round(s);
            const engine::Node node = game.map().get_node(cell);
            const engine::NodeDef* def = game.registry().node(node.name);
            // Unknown nodes and those one can walk through don't hinder the flight.
            if (!def || !def->walkable) continue;
            // A protected node, or one that can't be dug, ends the flight at this sample.
            // Otherwise the node is now gone, and its drops are worked out from the copy read
            // before digging.
            if (game.protection().is_protected(cell, "") || !game.interact().dig_node(cell)) {
                stop = s;
                break;
            }
            for (const engine::ItemStack& drop : game.interact().get_node_drops(node, "")) {
                ObjectRef item = builtin::spawn_item(game, cell, drop);
                if (!item.valid()) continue;
                item.set_field("age", 890);
                item.set_velocity({double(t.random(-1, 1)), double(t.random(-1, 1)), double(t.random(-1, 1))});
            }
        }
        // With nothing in the way the player lands a tenth beyond the last sample, about 13.2
        // nodes from the centre.
        obj.set_pos(stop.value_or(centre + away * (1.1 * damage / 2) + Vec3(0, 2, 0)));
    }
}

void bronze_grab(Bot& bot, ObjectRef target) {
    Fields& f = fields(bot);
    const std::optional<Vec3> v = bot.object.get_velocity();
    // One victim at a time, and only while the bot has no vertical speed, so that the saved
    // position is not one in the middle of a jump or fall.
    if (f.att.valid() || !v || v->y != 0 || !target.valid()) return;
    const std::optional<Vec3> p = bot.object.get_pos();
    if (!p) return;
    f.att = target;
    f.att_pos = *p;
    // Kept so that the delayed step in bronze_step() can give the victim its own acceleration back
    // after the drop.
    f.att_a = target.get_acceleration().value_or(Vec3{});
    f.att_dropping = false;
    target.set_attach(bot.object, "", {0, 0, 0}, {0, 2, 0});
    bot.controlled = 1;
}

bool bronze_step(engine::Game& game, OrvikThreats& t, Bot& bot) {
    Fields& f = fields(bot);
    // att_dropping holds off lifting, punching and a second scheduled release during the half
    // second after the drop. att stays set meanwhile, which also keeps bronze_grab() from taking a
    // new victim.
    if (!f.att.valid() || f.att_dropping) return false;
    // Set anew on each step, so the climb goes on at speed 10 with a random sideways drift while
    // the victim takes 1 damage per step.
    bot.object.set_velocity({double(t.random(-3, 3)), 10, double(t.random(-3, 3))});
    bot_punch(bot, f.att, 1);
    if (!bot.object.valid()) return true;
    const std::optional<Vec3> p = bot.object.get_pos();
    // The height is measured from where the grab took place; a grab at y = 5 lets go above y = 45.
    if (p && p->y - f.att_pos.y > 40) {
        f.att.set_detach();
        f.att_dropping = true;
        ObjectRef self = bot.object;
        // The callback holds the object reference and looks the bot up again, because the Bot
        // record may be gone after half a second. It then returns the bot to the place of the grab
        // and ends its controlled state.
        game.scheduler().after(0.5, [self] {
            Bot* b = Orvik::is_bot(self);
            if (!b) return;
            Fields& g = fields(*b);
            if (g.att.valid()) g.att.set_acceleration(g.att_a);
            g.att = ObjectRef();
            g.att_dropping = false;
            b->object.set_pos(g.att_pos);
            b->controlled = 0;
        });
    }
    return false;
}

// With a hundred possible names, two manipulated creatures rarely share a team, so they will
// mostly count each other as foes too.
std::string manipulated_team(OrvikThreats& t) { return "mind_manipulator" + std::to_string(t.random(1, 100)); }

void make_monster(OrvikThreats& t, ObjectRef obj) {
    obj.set_field("type", "monster");
    obj.set_field("team", manipulated_team(t));
    for (const char* key : {"attack_players", "attacking", "fighting"}) obj.set_field(key, 1);
    for (const char* key : {"talking", "light", "building"}) obj.set_field(key, 0);
    obj.set_field("attack_chance", 2);
    // Creatures of the creature framework.
    if (!Orvik::is_bot(obj)) {
        obj.set_field("attack_type", "dogfight");
        obj.set_field("reach", 2);
        obj.set_field("damage", 3);
        obj.set_field("view_range", 10);
        // A creature that already has its own speeds keeps them; 2 is only a fallback.
        for (const char* key : {"walk_velocity", "run_velocity"})
            if (obj.field(key).is_nil()) obj.set_field(key, 2);
    }
}

// Changes the creature or player pointed at. Each path returns nullopt, so no replacement stack is
// ever handed back.
std::optional<engine::ItemStack> manipulate(engine::Game& game, OrvikThreats& t, const engine::PointedThing& pointed) {
    if (!pointed.is_object()) return std::nullopt;
    ObjectRef obj = pointed.ref;
    if (!obj.valid()) return std::nullopt;
    Orvik& o = t.orvik();
    if (!obj.is_player()) {
        // A monster is hostile already and only gets a new team, which parts it from its former
        // allies; anything else goes through make_monster().
        if (obj.field("type").as_string() == "monster")
            obj.set_field("team", manipulated_team(t));
        else
            make_monster(t, obj);
        return std::nullopt;
    }
    // A dead player is left alone: each use on the body would raise another bot from one death.
    if (obj.get_hp().value_or(0) <= 0) return std::nullopt;
    o.punchdmg(obj, 5);
    // The look changes whether or not the player survived the blow.
    if (std::optional<engine::ObjectProperties> props = obj.get_properties()) {
        props->visual = "mesh";
        props->mesh = o.character_model;
        props->textures = {"orvik_threats_mind_manipulator.png"};
        obj.set_properties(*props);
    }
    // The framework's plain kind, by its entity: the villagers register a kind "bot" of their own,
    // whose record replaces the plain kind's under that name.
    if (obj.get_hp().value_or(0) > 0 || !game.objects().entity_kind("orvik:bot")) return std::nullopt;
    const std::optional<Vec3> p = obj.get_pos();
    if (!p) return std::nullopt;
    // Read after the change above, so the raised bot wears the manipulator's texture and not the
    // player's former skin.
    const std::vector<std::string> textures =
        obj.get_properties() ? obj.get_properties()->textures : std::vector<std::string>{};
    ObjectRef added = game.objects().add_entity(*p, "orvik:bot");
    Bot* b = Orvik::is_bot(added);
    // Adding the entity can fail; there is then no bot to set up.
    if (!b) return std::nullopt;
    b->attack_chance = 2;
    b->type = "monster";
    b->team = manipulated_team(t);
    b->attack_players = 1, b->attacking = 1, b->talking = 0, b->light = 0, b->building = 0, b->fighting = 1;
    // Whole radians from 0 to 6, which nearly covers the full circle of about 6.28.
    added.set_yaw(t.random(0, 6));
    if (std::optional<engine::ObjectProperties> props = added.get_properties()) {
        props->visual = "mesh";
        props->mesh = o.character_model;
        props->textures = textures;
        added.set_properties(*props);
    }
    return std::nullopt;
}

void register_manipulator(engine::Game& game, OrvikThreats& t) {
    // The registered callback keeps these two pointers, so both objects must outlive the
    // registry's use of the item.
    OrvikThreats* tp = &t;
    engine::Game* g = &game;
    engine::ItemDef m;
    m.name = kManipulator;
    m.description = "Mind manipulator";
    m.inventory_image = "orvik_threats_mind_manipulator.png";
    m.on_use = [g, tp](engine::ItemStack, engine::Actor*, const engine::PointedThing& pointed) {
        return manipulate(*g, *tp, pointed);
    };
    game.registry().register_tool(std::move(m));
    engine::CraftRecipe r;
    r.output = kManipulator;
    r.recipe = {{"default:steel_ingot", "default:papyrus"},
                {"default:steel_ingot", "default:mese_crystal"},
                {"default:steel_ingot", "default:obsidian_glass"}};
    game.crafting().register_craft(std::move(r));
}

}  // namespace

void terminator_kinds(engine::Game& game, OrvikThreats& t, Defs& defs) {
    OrvikThreats* tp = &t;
    engine::Game* g = &game;
    // Done before the kinds are looked up, so the tool exists even if neither terminator is
    // defined.
    register_manipulator(game, t);

    // Makes an on_punched hook that shows a burst of the given texture unless shield() returns
    // true. The texture is captured by value, since the string passed in is a temporary.
    auto shielded = [g](const std::string& texture) {
        return [g, texture](Bot& bot, ObjectRef, double) {
            if (shield(bot)) return false;
            if (auto p = bot.object.get_pos()) hit_burst(*g, *p, texture);
            return false;
        };
    };
    // Shared by spawn and on_load, so hp2 is recorded for new bots and for reloaded ones alike.
    auto record = [](Bot& bot) {
        record_hp2(bot);
        return false;
    };
    if (auto it = defs.find("terminator"); it != defs.end()) {
        it->second.on_punching = [g, tp](Bot& bot, ObjectRef) {
            shock_wave(*g, *tp, bot);
            return false;
        };
        it->second.spawn = record;
        it->second.on_load = record;
        it->second.on_punched = shielded("default_steel_block.png");
    }
    if (auto it = defs.find("bronze_terminator"); it != defs.end()) {
        it->second.on_punching = [](Bot& bot, ObjectRef target) {
            bronze_grab(bot, target);
            return false;
        };
        it->second.on_step = [g, tp](Bot& bot, double) { return bronze_step(*g, *tp, bot); };
        it->second.spawn = record;
        it->second.on_load = record;
        it->second.on_punched = shielded("default_bronze_block.png");
        it->second.death = [](Bot& bot, ObjectRef, Vec3) {
            bot.orvik.floating(bot, false);
            Fields& f = fields(bot);
            // A victim still held is let go here, as no further bronze_step() can be relied on to
            // release it.
            if (f.att.valid()) f.att.set_detach();
            return false;
        };
    }
}

}  // namespace orvik_threats
