// The electric blast, the weapons' actions and the terminators' callbacks.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/effects.hpp"
#include "engine/log.hpp"
#include "engine/objects.hpp"
#include "mods/orvik/orvik.hpp"
#include "mods/orvik_electric/electric.hpp"
#include "mods/orvik_nitroglycerine/nitroglycerine.hpp"
#include "mods/orvik_threat_eletric/orvik_threat_eletric.hpp"

namespace orvik_threat_eletric {

using engine::ObjectRef;
using engine::Vec3;
using orvik::Bot;
using orvik::Orvik;

namespace {

// Carries out the electric blast, the weapons' actions and the terminators' callbacks. Both
// core_place and death end in explode, which hurts in one pass over the nearby objects and throws
// in a second. The three kinds share their callbacks, which branch on the kind's name. Two fields
// link the callbacks: hp2 is taken by record, then lowered or restored to by punched, and exx lets
// the body of death run once per bot.
bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The static empty string gives the returned reference something lasting to point to. A bot
// without a kind or name equals none of the terminator names and so falls into the general
// branches.
const std::string& kind_name(const Bot& bot) {
    static const std::string none;
    return bot.kind && bot.kind->def.name ? *bot.kind->def.name : none;
}

// Items keep their script field `itemstring`; nothing else has one.
bool dropped_item(ObjectRef obj) { return !obj.is_player() && !obj.field("itemstring").is_nil(); }

}  // namespace

// --- the electric blast

void OrvikThreatEletric::explode(std::optional<Vec3> pos, double r, ObjectRef spare) {
    Orvik* o = framework();
    orvik_electric::OrvikElectric* el = electric();
    if (!o || !el || !pos) return;
    // An infinite or NaN value would spread into the distances, the damage and the velocities
    // below.
    if (!finite(*pos) || !std::isfinite(r)) {
        game.log().warning(kPackage, "explode: refused a blast at " + engine::to_string(*pos) + " of radius " +
                                         engine::format_number(r));
        return;
    }
    const Vec3 centre = *pos;
    const double reach = 2 * r;
    // Dropped items left by this blast's victims expire 10 s later under the default lifetime.
    constexpr double kItemAge = 890;

    for (ObjectRef obj : game.objects().get_objects_inside_radius(centre, reach)) {
        // Read before the damage, so the clump still goes where the object stood if the hit
        // destroys it.
        const std::optional<Vec3> p = obj.get_pos();
        // Id 0 is the default reference and means that nobody is spared.
        if (!p || (spare.id() != 0 && obj == spare)) continue;
        if (dropped_item(obj)) {
            obj.set_field("age", kItemAge);
        } else {
            // The floor of 1 avoids dividing by zero and caps the damage at 8 r. With r 10 a
            // victim within one node takes 80, and one at the edge, 20 nodes off, takes 80 / 20 =
            // 4.
            const double d = std::max(1.0, engine::distance(centre, *p));
            o->punchdmg(obj, 8 * r / d);
        }
        el->put(*p, orvik_electric::kClump);
    }

    auto* blaster = game.table<orvik_nitroglycerine::OrvikNitroglycerine>(kBlastPackage);
    // Searched afresh after the damage, so that the throw works on the objects present now rather
    // than on the first list.
    for (ObjectRef obj : game.objects().get_objects_inside_radius(centre, reach)) {
        const std::optional<Vec3> p = obj.get_pos();
        if (!p || (spare.id() != 0 && obj == spare)) continue;
        const Vec3 off = *p - centre;
        // Multiplying off by f cancels its length: with r 2 and off (4, 0, 0), f is 16 / 4 = 4 and
        // the velocity (16, 0, 0). Closer than one node the floor applies, so the speed shrinks
        // with the distance and is zero at the centre itself.
        const double f = 8 * r / std::max(1.0, engine::length(off));
        if (!obj.is_player()) {
            obj.set_velocity(off * f);
            continue;
        }
        // Players fly on the blast library's carrier; without the library they stay where they are.
        if (!blaster) continue;
        // Filled just before add_entity so that the new carrier can find its player, and emptied
        // afterwards so that a later carrier does not pick up the same one.
        blaster->new_player = obj;
        ObjectRef carrier = game.objects().add_entity(*p, orvik_nitroglycerine::kPlayerp);
        carrier.set_velocity(off * f);
        blaster->new_player = {};
    }

    engine::SoundParams params;
    params.pos = centre;
    params.gain = 0.5;
    // Heard at up to twice the reach of the damage: 40 nodes for r 10, where objects are hurt up
    // to 20.
    params.max_hear_distance = 4 * r;
    game.effects().sound_play({kBlastSound, 1, 1}, params, true);
}

// --- the weapons

std::optional<engine::ItemStack> OrvikThreatEletric::core_use(engine::Actor* user, const engine::PointedThing& pointed,
                                                              bool bolt) {
    orvik_electric::OrvikElectric* el = electric();
    if (!el) return std::nullopt;
    // Both kinds of bolt work from the same ray, built from the user and the pointed thing; bolt
    // merely picks which library function receives it.
    const std::optional<orvik_electric::Ray> ray = el->getobjects(el->dir(user, pointed));
    if (bolt)
        el->lightning2(ray);
    else
        el->lightning1(ray);
    return std::nullopt;
}

std::optional<engine::ItemStack> OrvikThreatEletric::core_place(engine::ItemStack stack, engine::Actor* user,
                                                                double r) {
    if (!user || stack.empty()) return std::nullopt;
    // Read and checked before take(1), so a position that explode would refuse does not cost a
    // core.
    const Vec3 at = user->get_pos();
    if (!finite(at)) return std::nullopt;
    stack.take(1);
    // The user is not passed as spare. Standing at the centre gives d = 1, hence damage of 8 r:
    // 160 for radius 20 and 240 for radius 30.
    explode(at, r);
    return stack;
}

std::optional<engine::ItemStack> OrvikThreatEletric::stungun_use(const engine::PointedThing& pointed) {
    orvik_electric::OrvikElectric* el = electric();
    if (el && pointed.is_object() && pointed.ref.valid()) el->hit(pointed.ref, 15);
    return std::nullopt;
}

// --- the kinds

bool OrvikThreatEletric::record(Bot& bot) {
    // The baseline is the current value, not the kind's maximum: a terminator loaded with 120 hit
    // points has weak hits undone to 120.
    fields(bot).hp2 = bot.object.get_hp().value_or(0);
    if (kind_name(bot) == kTerminator3) bot.move.speed = 4;
    return false;
}

bool OrvikThreatEletric::step(Bot& bot) {
    Orvik& o = bot.orvik;
    if (!bot.fight.valid()) return false;
    if (kind_name(bot) == kTerminator3) {
        if (!o.visiable(bot, bot.fight).value_or(false)) return false;
        const std::optional<Vec3> target = bot.fight.get_pos();
        // Taken before set_pos, since the chock node belongs at the place being left.
        const std::optional<Vec3> left = bot.object.get_pos();
        if (!target || !left) return false;
        bot.temper = 3;
        // random_pos works on a copy, so target is still the victim's position when lookat uses
        // it.
        Vec3 around = *target;
        const std::optional<Vec3> spot = o.random_pos(around, 2, 3).first;
        if (spot) bot.object.set_pos(*spot);
        o.lookat(bot, *target);
        if (spot) {
            orvik_electric::OrvikElectric* el = electric();
            // When the node left behind cannot be written, the one above is tried: from y 10,
            // first 10 and then 11.
            if (el && !el->put(*left, orvik_electric::kChock)) el->put(*left + Vec3(0, 1, 0), orvik_electric::kChock);
        }
        return false;
    }
    // The other two kinds act in about one step out of three; the draw comes before the sight
    // tests and spares them in the remaining steps.
    if (!chance(3)) return false;
    if (!o.visiable(bot, bot.fight).value_or(false) || !o.viewfield(bot, bot.fight)) return false;
    if (const std::optional<Vec3> target = bot.fight.get_pos()) o.lookat(bot, *target);
    // The turn comes first because use is told the bot but no target. The hook may be unset, hence
    // the test.
    if (o.use) o.use(bot);
    return false;
}

bool OrvikThreatEletric::punching(Bot& bot, ObjectRef target) {
    orvik_electric::OrvikElectric* el = electric();
    if (!el) return false;
    const std::string& kind = kind_name(bot);
    // One punch in three from this kind leaves lightning at the target, while the second kind
    // shocks with each punch; the stungun bearer adds nothing here.
    if (kind == kTerminator) {
        if (!chance(3)) return false;
        if (const std::optional<Vec3> p = target.get_pos()) el->put(*p, orvik_electric::kLightning);
    } else if (kind == kTerminator2) {
        el->hit(target, 10);
    }
    return false;
}

bool OrvikThreatEletric::punched(Bot& bot, ObjectRef puncher) {
    Fields& f = fields(bot);
    const std::optional<int> now = bot.object.get_hp();
    if (!now) return false;
    // Measured against hp2, so with a record of 200 a drop to 196 is weak and undone, while a drop
    // to 195 loses exactly 5 and stands.
    if (f.hp2 - *now >= kWeakHit) {
        if (const std::optional<Vec3> p = bot.object.get_pos()) {
            engine::ParticleSpawnerDef burst;
            burst.amount = 20;
            burst.time = 0.2;
            burst.minpos = *p - Vec3(0.5, 0.5, 0.5);
            burst.maxpos = *p + Vec3(0.5, 0.5, 0.5);
            burst.minvel = Vec3(-0.1, -0.1, -0.1);
            burst.maxvel = Vec3(0.1, 0.1, 0.1);
            burst.minexptime = 0.5;
            burst.maxexptime = 1;
            burst.minsize = 0.5;
            burst.maxsize = 2;
            burst.texture = orvik_electric::kSparkTexture;
            game.effects().add_particlespawner(burst);
        }
        // The lower value becomes the new baseline; otherwise the next weak hit would give back
        // this damage too.
        f.hp2 = *now;
        return false;
    }

    // A weak hit is undone, and whoever dealt it is shocked unless of the same team.
    bot.hp = f.hp2;
    // The hit points are kept in both bot.hp and the object, so both are restored; the object
    // takes whole numbers, hence the rounding.
    bot.object.set_hp(int(std::lround(f.hp2)));
    Orvik& o = bot.orvik;
    // A puncher without a team counts as a team mate here and is not shocked.
    if (o.team(puncher).value_or(kTeam) == kTeam) return false;
    orvik_electric::OrvikElectric* el = electric();
    if (!el) return false;
    if (kind_name(bot) == kTerminator2) {
        if (Bot* b = Orvik::is_bot(puncher); b && o.dying) o.dying(*b, 1);
        o.punchdmg(puncher, 15);
    }
    el->hit(puncher);
    return false;
}

bool OrvikThreatEletric::death(Bot& bot, Vec3 pos) {
    Fields& f = fields(bot);
    if (f.exx) return false;
    // Set before the blast and die, so that a further call to death during either returns at once.
    f.exx = true;
    const Vec3 at = bot.object.get_pos().value_or(pos);

    engine::ParticleSpawnerDef debris;
    debris.amount = 20;
    debris.time = 0.1;
    debris.minpos = debris.maxpos = at;
    debris.minvel = Vec3(-10, 10, -10);
    debris.maxvel = Vec3(10, 50, 10);
    debris.minacc = Vec3(0, -8, 0);
    debris.maxacc = Vec3(0, -3, 0);
    debris.minexptime = 1;
    debris.maxexptime = 3;
    debris.minsize = 1;
    debris.maxsize = 8;
    debris.collisiondetection = true;
    debris.texture = "default_steel_block.png";
    game.effects().add_particlespawner(debris);

    const ObjectRef self = bot.object;
    // The stungun bearer's blast reaches 4 nodes and hurts by at most 16, the others' 20 nodes and
    // at most 80.
    explode(at, kind_name(bot) == kTerminator3 ? 2 : 10, self);
    // The copied reference is asked, because the object may have gone during the blast.
    if (self.valid()) bot.orvik.die(bot);
    return false;
}

}  // namespace orvik_threat_eletric
