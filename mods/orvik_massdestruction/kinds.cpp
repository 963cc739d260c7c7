// The uranium monster's and the nuker's callbacks.
#include <string>

#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/protection.hpp"
#include "engine/registry.hpp"
#include "mods/orvik/orvik.hpp"
#include "mods/orvik_massdestruction/orvik_massdestruction.hpp"

namespace orvik_massdestruction {

using engine::ObjectRef;
using engine::Vec3;

// --- uranium monster

bool OrvikMassdestruction::uranium_spawn(orvik::Bot& bot) {
    // This is the baseline that uranium_punched measures the next loss against.
    bot.part<UraniumFields>(kPackage).hp2 = bot.object.get_hp().value_or(0);
    return false;
}

// Three draws in order. The first sets fire to a flammable node within 3 and needs no target; the
// other two need a valid fight. Choosing the ranged blast ends the step, so the pulse around the
// monster can't follow it in the same step.
bool OrvikMassdestruction::uranium_step(orvik::Bot& bot) {
    const std::optional<Vec3> pos = bot.object.get_pos();
    if (!pos) return false;
    if (orvik.chance(20)) {
        if (std::optional<Vec3> fuel = game.map().find_node_near(*pos, 3, {"group:flammable"});
            fuel && !game.protection().is_protected(*fuel, ""))
            game.map().set_node(*fuel, engine::Node{kFire});
    }
    if (!bot.fight.valid()) return false;
    const ObjectRef self = bot.object;
    if (orvik.chance(20) && orvik.distance(bot, bot.fight) > bot.arm) {
        if (const std::optional<Vec3> at = bot.fight.get_pos()) {
            // The shield lasts until the next punch, whether this blast reaches the monster or not.
            bot.part<UraniumFields>(kPackage).blowing = true;
            blast(*at, 3, {kFire, kFire, "air", "air", "air"}, true);
        }
        return false;
    }
    if (!orvik.chance(10)) return false;
    for (ObjectRef obj : game.objects().get_objects_inside_radius(*pos, bot.distance)) {
        if (obj == self || !obj.valid()) continue;
        shock(obj, 4, 2);
        if (const std::optional<Vec3> at = obj.get_pos()) burn(*at, true);
        // Asked of the copied handle rather than of bot, since a shock or fire may have led to the
        // monster's own removal.
        if (!self.valid()) return false;
    }
    return false;
}

bool OrvikMassdestruction::uranium_punched(orvik::Bot& bot, ObjectRef puncher) {
    UraniumFields& f = bot.part<UraniumFields>(kPackage);
    const int health = bot.object.get_hp().value_or(0);
    if (!f.hp2) f.hp2 = health;
    // Small losses are undone and big ones kept. With hp2 at 200, a punch leaving 193 costs 7, so
    // the health goes back to 200 and the puncher pays for it; one leaving 190 costs 10 and
    // becomes the new baseline. While blowing is set, a loss of any size is undone.
    if (f.blowing || *f.hp2 - health < 10) {
        bot.object.set_hp(int(*f.hp2));
        bot.hp = *f.hp2;
        f.blowing = false;
        // A puncher of the monster's own team has its punch undone as well, but is neither burned
        // nor shocked.
        if (orvik.team(puncher) != std::string(kNukeTeam)) {
            if (const std::optional<Vec3> at = puncher.get_pos()) burn(*at, true);
            shock(puncher, 4, 4);
        }
    } else {
        f.hp2 = health;
    }
    return false;
}

bool OrvikMassdestruction::uranium_death(orvik::Bot& bot, Vec3 pos) {
    UraniumFields& f = bot.part<UraniumFields>(kPackage);
    if (f.ex) return false;
    // Set before the blast, so that a death reported again while it runs ends at the check above.
    f.ex = true;
    uran_explode(pos, kDeviceRadius, &bot);
    // Written after the blast, which would otherwise turn the source to air.
    game.map().set_node(engine::round(pos), engine::Node{kSource});
    return false;
}

// --- nuker

bool OrvikMassdestruction::nuker_fighting(orvik::Bot& bot) {
    NukerFields& f = bot.part<NukerFields>(kPackage);
    if (!f.ti) f.ti = kNukerCountdown;
    bot.temper = 1;
    *f.ti -= 1;
    // The first call shows 98, the 99th shows 0 and the 100th bursts.
    if (*f.ti < 0) {
        nuker_death(bot, bot.object.get_pos().value_or(Vec3{}));
        return false;
    }
    bot.object.set_nametag_attributes(std::to_string(*f.ti), "#ff0000aa");
    return false;
}

// Reached from the countdown as well as from a death, and the first entry wins: orvikbomb is set
// before the self-punch, so a death caused by that punch returns at once and no second set of
// bomblets appears.
bool OrvikMassdestruction::nuker_death(orvik::Bot& bot, Vec3 pos) {
    NukerFields& f = bot.part<NukerFields>(kPackage);
    if (f.orvikbomb) return false;
    const ObjectRef self = bot.object;
    // Taken while the object still exists, because the bomblets and the blast need it after the
    // removal; pos is only the fallback.
    const Vec3 at = self.get_pos().value_or(pos);
    f.orvikbomb = true;
    // The health is read before the count is cleared: twice of it is what the self-punch takes.
    const int health = self.get_hp().value_or(0);
    bot.hp = 0;
    {
        engine::Objects::CallbackScope scope(game.objects());
        self.punch(self, 1, orvik::Orvik::hit_caps(2.0 * health));
        // A punch the engine refused (nested too deep) leaves it standing: it must not outlive
        // its burst.
        if (self.valid()) {
            self.set_hp(0);
            self.remove();
        }
    }
    for (int i = 0; i < kBomblets; ++i) {
        const Vec3 offset(orvik.random(-5, 5), orvik.random(2, 5), orvik.random(-5, 5));
        game.objects().add_entity(at + offset, kBomblet);
    }
    blast(at, 2, {"air", "air"}, false);
    return false;
}

}  // namespace orvik_massdestruction
