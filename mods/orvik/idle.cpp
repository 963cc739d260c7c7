// What a bot does when nothing else claims the tick: turning, standing, wandering, looking at
// people, small talk, following someone, taking offence at being stared at, and picking pockets.
#include <optional>
#include <string>
#include <vector>

#include "engine/inventory.hpp"
#include "engine/item.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/players.hpp"
#include "engine/registry.hpp"
#include "mods/orvik/files.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik {

using engine::ObjectRef;
using engine::Vec3;

namespace {

// Picks one small act for a tick that nothing else has claimed. rndwalk switches wandering on or
// off, runs the bot's own hook and passes on to idle_act, which draws one number and chooses the
// act by it, unless a running edge-avoidance record takes the tick first. From idle_act, true
// means the act ended the tick here. social_look keeps its grudge in bot.staring from one look to
// the next and reaches steal through the hook that load_idle sets.
constexpr int kPocketSlots = 8;

std::vector<ObjectRef> objects_near(Orvik& o, const Bot& bot, double radius) {
    const std::optional<Vec3> p = bot.object.get_pos();
    if (!p) return {};
    return o.game.objects().get_objects_inside_radius(*p, radius);
}

bool seen(Orvik& o, const Bot& bot, ObjectRef obj) { return o.visiable(bot, obj).value_or(false); }

void halt(Orvik& o, Bot& bot) {
    if (o.stand) o.stand(bot);
}

void face(Orvik& o, Bot& bot, ObjectRef obj, bool smoothly = false) {
    if (const std::optional<Vec3> q = obj.get_pos()) o.lookat(bot, *q, smoothly);
}

void speak(Orvik& o, Bot& bot, const std::string& key, bool forced = false) {
    if (o.sayrnd) o.sayrnd(bot, key, "", forced);
}

// Only bots and players are found again by name: every creature of a kind shares one.
bool is_stared_one(ObjectRef obj, const std::string& name) {
    if (Bot* b = Orvik::is_bot(obj)) return b->botname == name;
    return obj.is_player() && obj.get_player_name() == name;
}

// A player of the bot's own team hanging in the air above a node that holds nobody up.
bool team_mate_flying(Orvik& o, const Bot& bot, ObjectRef obj) {
    if (!obj.is_player() || o.team(obj).value_or("") != bot.team) return false;
    const std::optional<Vec3> q = obj.get_pos();
    if (!q) return false;
    const engine::NodeDef* below = o.known_node(*q - Vec3(0, 1, 0));
    return below && !below->walkable && !below->climbable && below->liquid_viscosity <= 0;
}

// Plays back the edge-avoidance record; true when the act ends here.
bool edge_playback(Orvik& o, Bot& bot, int r) {
    // The caller has checked that a record exists. This reference dies with bot.falllook.reset(),
    // so look must not be used after a reset; further down the optional itself is tested again, in
    // case a call in between has cleared it.
    FallLook& look = *bot.falllook;
    look.times -= 1;
    // An ignored record only counts down and leaves the bot to its ordinary acts: with times at 2,
    // this call makes it 1 and the next makes it 0 and drops the record.
    if (look.ignore) {
        if (look.times <= 0) bot.falllook.reset();
        return false;
    }
    const int k = o.random(1, look.n);
    // Draws run from 1 but the list from 0, so a draw of 3 reads yaws[2]. A draw outside the list
    // gives yaw 0 instead of reading past its end.
    const double yaw = k >= 1 && size_t(k) <= look.yaws.size() ? look.yaws[size_t(k) - 1] : 0;
    if (r < 2) {
        o.lookat(bot, yaw);
        halt(o, bot);
    } else if (r == 2) {
        ObjectRef choice;
        for (ObjectRef obj : objects_near(o, bot, bot.distance)) {
            choice = obj;
            if (o.chance(3)) break;
        }
        if (choice) face(o, bot, choice);
        halt(o, bot);
    } else {
        o.lookat(bot, yaw);
        o.walk(bot, 1);
    }
    if (bot.falllook && bot.falllook->times <= 0) {
        // The record goes before the hook runs, so a new one laid down by falling is not wiped
        // here.
        bot.falllook.reset();
        if (o.falling) o.falling(bot);
    }
    return true;
}

// The nearest visible object examined before a 1-in-3 draw ends the scan, never the bot itself.
ObjectRef chat_partner(Orvik& o, Bot& bot) {
    const std::optional<Vec3> p = bot.object.get_pos();
    if (!p) return {};
    ObjectRef choice;
    double best = 0;
    for (ObjectRef obj : objects_near(o, bot, bot.distance / 2)) {
        if (obj == bot.object || !seen(o, bot, obj)) continue;
        const double d = o.distance(*p, obj.get_pos());
        if (!choice || d < best) {
            choice = obj;
            best = d;
        }
        if (o.chance(3)) break;
    }
    return choice;
}

void small_talk(Orvik& o, Bot& bot) {
    if (bot.talking != 1 || !o.chance(20)) return;
    // The bot stops before it looks for a partner, so it stands still even when nobody is found.
    halt(o, bot);
    ObjectRef partner = chat_partner(o, bot);
    if (!partner) return;
    face(o, bot, partner);
    if (o.rnd_talk_to) o.rnd_talk_to(bot, partner);
}

// True when someone became the one followed at once.
bool start_following(Orvik& o, Bot& bot) {
    if (bot.folow) return false;
    ObjectRef last;
    for (ObjectRef obj : objects_near(o, bot, bot.distance)) {
        if (obj == bot.object || !seen(o, bot, obj) || !o.viewfield(bot, obj)) continue;
        last = obj;
        if (o.chance(2)) {
            bot.folow = obj;
            return true;
        }
    }
    // When no draw succeeds the last one seen is followed all the same, but the act goes on as
    // unfinished. With nobody in view last is empty, and so folow stays empty.
    bot.folow = last;
    return false;
}

bool rndwalk(Orvik& o, Bot& bot, bool on) {
    bot.isrnd = on;
    if (!on) {
        bot.falllook.reset();
        return true;
    }
    if (bot.on_random_walk) bot.on_random_walk(bot);
    // The hook may have removed the bot, so its object is checked again before it acts.
    if (!bot.object.valid()) return false;
    return o.idle_act(bot);
}

bool steal(Orvik& o, Bot& bot, ObjectRef victim) {
    engine::Player* player = victim.player();
    // A refusal counts as done and returns true; false comes only from a pocket with nothing to
    // take.
    if (bot.mood < 1 || bot.stealing != 1 || o.getknown(bot, victim) == "member" || !player) return true;
    // Without an inventory to put it in, the player's stack stays where it is.
    if (!o.invadd) return true;
    o.showstatus(bot, "stealing");
    engine::Inventory& pocket = player->inventory();
    const int wielded = player->get_wield_index();
    int choice = 0;
    for (int slot = 1; slot <= kPocketSlots; ++slot) {
        if (slot != wielded && !pocket.get_stack("main", slot).empty()) choice = slot;
        // Once something is found, every further slot, empty or not, gives an even chance to stop,
        // which favours the early slots. With only slots 2 and 5 filled, the draws at 2, 3 and 4
        // must all fail before 5 is reached, a chance of 1 in 8.
        if (choice && o.chance(2)) break;
    }
    if (!choice) return false;
    const engine::ItemStack stack = pocket.get_stack("main", choice);
    // The slot is emptied before invadd runs, so whatever that sets off finds the stack gone from
    // the pocket. Only name and count pass to the bot.
    pocket.set_stack("main", choice, engine::ItemStack());
    o.invadd(bot, stack.name, stack.count, false);
    if (o.chance(5)) {
        bot.fight = victim;
        o.known(bot, victim, "fight");
        bot.temper = 0.5;
    } else {
        o.known(bot, victim, "fly");
    }
    if (o.punch) o.punch(bot, victim, 1);
    return true;
}

}  // namespace

bool Orvik::social_look(Bot& bot) {
    if (bot.staring) {
        for (ObjectRef obj : objects_near(*this, bot, bot.arm)) {
            if (!chance(2) || !seen(*this, bot, obj) || !is_stared_one(obj, bot.staring->name)) continue;
            // Offence builds up over several looks. The record starts at step 1, the first match
            // warns and makes it 2, the second warns and makes it 3, and the third finds 3 > 2 and
            // starts the fight.
            if (bot.staring->step > 2) {
                bot.temper = 1;
                bot.fight = obj;
                speak(*this, bot, "come here");
                if (bot.on_detect_enemy) bot.on_detect_enemy(bot, obj);
                bot.staring.reset();
                return true;
            }
            bot.staring->step += 1;
            face(*this, bot, obj, true);
            speak(*this, bot, "what are you staring at?");
            return true;
        }
    }
    if ((bot.annoyed_by_staring == 1 || bot.stealing == 1) && chance(4)) {
        for (ObjectRef obj : objects_near(*this, bot, bot.arm)) {
            if (!seen(*this, bot, obj)) continue;
            // Only a player has a pocket: the thief itself or a creature listed first must not
            // end the look before it reaches one.
            if (bot.stealing == 1 && obj.is_player() && chance(bot.steal_chance)) {
                if (steal) steal(bot, obj);
                return true;
            }
            if (bot.annoyed_by_staring == 1 && bot.mood < 0 && chance(2) && obj != bot.object) {
                bot.staring = Staring{object_name(obj), 1};
                face(*this, bot, obj, true);
                return true;
            }
        }
    }
    // Nobody matched in this look, so the count is dropped: warnings add up only while look after
    // look picks out the same one.
    bot.staring.reset();

    ObjectRef choice;
    for (ObjectRef obj : objects_near(*this, bot, bot.distance)) {
        if (!viewfield(bot, obj)) continue;
        choice = obj;
        if (chance(3)) break;
    }
    if (choice) {
        if (team_mate_flying(*this, bot, choice)) speak(*this, bot, "its flying!", true);
        face(*this, bot, choice);
        halt(*this, bot);
    }
    return false;
}

bool Orvik::idle_act(Bot& bot) {
    // Of the eight values, 4 and 7 leave the bot as it is. edge_playback reads the same draw
    // differently: 0 and 1 turn and stand, 2 looks at an object, the rest walk on.
    const int r = random(0, 7);
    if (bot.falllook && edge_playback(*this, bot, r)) return true;
    if (chance(200)) speak(*this, bot, "mine");
    switch (r) {
        case 0:
            lookat(bot, double(random(0, 6)), true);
            halt(*this, bot);
            break;
        case 1: halt(*this, bot); break;
        case 2: return social_look(bot);
        case 3: lookat(bot, double(random(0, 6)), true, true); break;
        case 5: small_talk(*this, bot); break;
        case 6: return start_following(*this, bot);
        default: break;
    }
    return false;
}

void load_idle(engine::Game&, Orvik& o) {
    o.rndwalk = [&o](Bot& b, bool on) { return rndwalk(o, b, on); };
    o.steal = [&o](Bot& b, ObjectRef victim) { return steal(o, b, victim); };
}

}  // namespace orvik
