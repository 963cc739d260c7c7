// The stubborn monster: killed, it loses a body part, turns hostile and gets up again.
#include <algorithm>
#include <string>
#include <vector>

#include "mods/orvik_threats/kinds.hpp"

namespace orvik_threats {

using engine::Box;
using engine::ObjectRef;
using engine::Vec3;
using orvik::Bot;
using orvik::Orvik;

namespace {

constexpr Box kSmallBox{-0.3, -0.3, -0.3, 0.3, 0.7, 0.3};
constexpr Box kNormalBox{-0.35, -1.0, -0.35, 0.35, 0.8, 0.35};
// Doubles as the mark of a shrunken body: small() tests basey for exact equality, so whatever
// shrinks the bot must assign this very constant.
constexpr double kSmallBasey = -0.5;

bool small(const Bot& bot) { return bot.basey == kSmallBasey; }
bool has_part(const Fields& f, int part) {
    return f.body && std::find(f.body->begin(), f.body->end(), part) != f.body->end();
}

void set_box(Bot& bot, const Box& box) {
    if (std::optional<engine::ObjectProperties> props = bot.object.get_properties()) {
        props->collisionbox = box;
        bot.object.set_properties(*props);
    }
}

void show_body(Bot& bot, const Fields& f) {
    std::string skin;
    // The remaining parts are stacked into one texture with "^", later ones over earlier ones; a
    // body of 1 and 3 gives
    // "orvik_threats_stubborn_monster1.png^orvik_threats_stubborn_monster3.png".
    if (f.body)
        for (int part : *f.body) {
            if (!skin.empty()) skin += "^";
            skin += "orvik_threats_stubborn_monster" + std::to_string(part) + ".png";
        }
    if (std::optional<engine::ObjectProperties> props = bot.object.get_properties()) {
        props->visual = "mesh";
        props->mesh = bot.orvik.character_model;
        props->textures = {skin, "orvik_threats_i.png", "orvik_threats_i.png"};
        bot.object.set_properties(*props);
    }
}

void anim(Bot& bot, const char* name) {
    if (bot.orvik.anim) bot.orvik.anim(bot, name);
}

// Lying down: a small body gets the normal box and is lifted so it does not sink into the ground.
void lie_down(Bot& bot) {
    if (small(bot)) {
        set_box(bot, kNormalBox);
        // The normal box reaches 1.0 below the origin, the small one only 0.3, so without the lift
        // the new box would start 0.7 inside the floor.
        if (auto p = bot.object.get_pos()) bot.object.set_pos(*p + Vec3(0, 1, 0));
    }
    anim(bot, "lay");
}

void spawn_steps(Bot& bot) {
    Fields& f = fields(bot);
    if (!f.body) f.body = std::vector<int>{1, 2, 3, 4};
    f.deadtimer = 10;
    f.hurted = 0;
    // A monster that was never killed keeps the behaviour of its definition. death() therefore
    // sets killed before it calls this, or the first kill would not turn it hostile.
    if (!f.killed) return;
    bot.attack_players = 1, bot.attacking = 1;
    bot.team = "stubborn";
    bot.talking = 0, bot.light = 0, bot.building = 0;
    bot.type = "monster";
    bot.escape = 0, bot.attack_chance = 1, bot.smartfight = 0;
}

bool on_load(Bot& bot) {
    Fields& f = fields(bot);
    // Box, basey and skin are rebuilt from the stored part list; an unhurt monster needs none of
    // this.
    if (f.body && f.killed) {
        show_body(bot, f);
        if (!has_part(f, 3)) {
            set_box(bot, kSmallBox);
            bot.basey = kSmallBasey;
        }
        if (!has_part(f, 4)) f.nhead = true;
    }
    spawn_steps(bot);
    return false;
}

bool step(Bot& bot) {
    Fields& f = fields(bot);
    if (f.dead1) {
        bot.time = bot.otime;
        // The countdown starts at 10 and must drop below zero, so the blow falls on the eleventh
        // step spent in this state. Twice the current hp makes it enough to kill.
        if (--f.deadtimer < 0) bot.orvik.punchdmg(bot.object, bot.hp * 2);
        return true;
    }
    if (f.lay) {
        bot.time = bot.otime;
        if (bot.orvik.chance(6)) {
            // lie_down() gave a small body the normal box, so the small one has to come back
            // before it stands.
            if (small(bot)) set_box(bot, kSmallBox);
            anim(bot, "stand");
            f.lay = false;
        }
        return true;
    }
    if (f.nhead) {
        // Without part 4 it can't hold on to a target: fight, fly, come and temper are cleared
        // again on each step that gets this far.
        bot.fight = bot.fly = bot.come = ObjectRef();
        bot.temper = 0;
    }
    return false;
}

void death(OrvikThreats& t, Bot& bot) {
    Fields& f = fields(bot);
    if (!f.body) f.body = std::vector<int>{1, 2, 3, 4};
    // One roll picks the outcome: 1 or 2 costs a part, 3 or 4 only costs health, 5 makes it lie
    // down first. The first kill always goes through the part loss as well.
    const int r = t.random(1, 5);
    if (r == 5) {
        lie_down(bot);
        f.lay = true;
    }
    if (r <= 2 || !f.killed) {
        const int k = t.random(1, 4);
        // k is a position in the list, not a part number. With two parts left, a roll of 3 or 4
        // removes nothing, yet the checks below still run on k.
        if (k <= int(f.body->size())) f.body->erase(f.body->begin() + (k - 1));
        show_body(bot, f);
        if (k == 3) {
            bot.basey = kSmallBasey;
            set_box(bot, kSmallBox);
        }
        // The final collapse: position 1 was rolled, a single part is left, or the last punch
        // exceeded full health, such as 25 against an hp_max of 20. Health is refilled so that the
        // body lasts until step() has counted down.
        if (k == 1 || f.body->size() == 1 || f.hurted > bot.hp_max) {
            lie_down(bot);
            set_hp(bot, bot.hp_max);
            f.dead1 = true;
            return;
        }
        if (k == 4) f.nhead = true;
        if (!f.killed) {
            f.killed = 1;
            spawn_steps(bot);
        }
    }
    // A body already counting down is not healed again here, so this kill can stand.
    if (f.dead1) return;
    // Each revival costs two points of maximum health, 20 to 18 to 16, down to a floor of 0, which
    // bounds how often it can get up.
    bot.hp_max = std::max(0, bot.hp_max - 2);
    set_hp(bot, bot.hp_max);
}

}  // namespace

void stubborn_kinds(engine::Game&, OrvikThreats& t, Defs& defs) {
    OrvikThreats* tp = &t;
    auto it = defs.find("stubborn_monster");
    if (it == defs.end()) return;
    it->second.spawn = [](Bot& bot) {
        spawn_steps(bot);
        return false;
    };
    it->second.on_load = on_load;
    it->second.on_step = [](Bot& bot, double) { return step(bot); };
    it->second.on_punched = [](Bot& bot, ObjectRef, double damage) {
        // Only the latest punch is kept; death() compares it with hp_max.
        fields(bot).hurted = damage;
        return false;
    };
    it->second.death = [tp](Bot& bot, ObjectRef, Vec3) {
        death(*tp, bot);
        return false;
    };
}

}  // namespace orvik_threats
