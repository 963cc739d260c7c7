// The whirlwind of the storm kind and the carriers that spiral its catch in and throw it up.
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "engine/objects.hpp"
#include "engine/protection.hpp"
#include "engine/scheduler.hpp"
#include "mods/orvik_storm/orvik_storm.hpp"

namespace orvik_storm {

using engine::ObjectRef;
using engine::Vec3;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kThrowSpeed = 100;
constexpr double kFall = 10;
constexpr double kLetGoDistance = 100;
constexpr double kLandingDamage = 10;
// Ten times the carrier's 100 health points, so one punch of the carrier against itself is meant
// to finish it.
constexpr double kSelfDestroy = 1000;
constexpr double kObstacleShrink = 0.5;

// Changes width, height and spin and leaves the depth as it is. A whirlwind of power 5 is 1 wide,
// one of power 16 would be 3.2.
void look(orvik::Bot& bot, double size, double rotate) {
    std::optional<engine::ObjectProperties> p = bot.object.get_properties();
    if (!p) return;
    p->visual_size.x = size;
    p->visual_size.y = size;
    p->automatic_rotate = rotate;
    bot.object.set_properties(*p);
}

// A numeric "age" field is how a dropped item is told from other objects.
bool has_age(ObjectRef obj) { return obj.field("age").is_number(); }

}  // namespace

bool OrvikStorm::catch_object(orvik::Bot& bot, ObjectRef obj) {
    const std::optional<Vec3> at = obj.get_pos();
    if (!at) return false;
    // The carrier reads `tmp` while add_entity runs, so it is set just before. It is cleared
    // afterwards as well, for the case that no activation took it.
    tmp = Catch{bot.object, obj};
    const ObjectRef carrier = game.objects().add_entity(*at, kCarrier);
    tmp.reset();
    if (!carrier.valid()) return false;
    // A caught dropped item's lifetime starts afresh.
    if (has_age(obj)) obj.set_field("age", 0);
    obj.set_attach(carrier, "", {}, {});
    return true;
}

// While the bot fights, each call catches what is within `power`, then raises it by 0.1. From 5 it
// passes 16 after about 110 calls; the fight is then dropped, and the next call without one takes
// the calm branch. That branch clears `power`, so it restores arm and look just once per whirl.
bool OrvikStorm::whirlwind(orvik::Bot& bot, double) {
    StormFields& f = bot.part<StormFields>(kPackage);
    if (bot.fight.valid()) {
        if (!f.power) f.power = kStartPower;
        const double power = *f.power;
        const std::optional<Vec3> here = bot.object.get_pos();
        // A storm standing in a protected area catches nothing.
        if (here && !game.protection().is_protected(*here, "")) {
            for (ObjectRef obj : game.objects().get_objects_inside_radius(*here, power)) {
                // What already hangs on something is skipped, so a load on its carrier is not
                // caught again at the next call.
                if (!obj.valid() || obj.get_attach()) continue;
                if (orvik.team(obj).value_or("") == kTeam) continue;
                if (!orvik.visiable(bot, obj).value_or(false)) continue;
                catch_object(bot, obj);
                // Catching may have cost the bot its object; neither `bot` nor `f` may be used
                // after that.
                if (!bot.object.valid()) return false;
            }
        }
        bot.arm += power;
        look(bot, power / 5, power * 4);
        f.power = power + kPowerStep;
        if (*f.power > kMaxPower) bot.fight = {};
    } else if (f.power) {
        f.power.reset();
        bot.arm = kCalmArm;
        look(bot, 1, 0);
    }
    return false;
}

bool OrvikStorm::on_punching(orvik::Bot& bot, ObjectRef) {
    bot.part<StormFields>(kPackage).punc = 1;
    const ObjectRef obj = bot.object;
    // Only the object reference is kept, and the bot is looked up again after the delay, as it may
    // be gone by then. While the flag is set, carriers that act throw their load early.
    game.scheduler().after(kPuncTime, [obj] {
        if (orvik::Bot* b = orvik::Orvik::is_bot(obj))
            if (StormFields* f = b->find_part<StormFields>(kPackage)) f->punc = 0;
    });
    return false;
}

void Carrier::on_activate(const std::string&, double) {
    if (!storm_.tmp) {
        storm_.punch(object, object, kSelfDestroy);
        return;
    }
    ob = storm_.tmp->ob1;
    target = storm_.tmp->ob2;
    storm_.tmp.reset();
    const std::optional<Vec3> p = object.get_pos();
    const std::optional<Vec3> sp = ob.get_pos();
    if (!p || !sp) {
        storm_.punch(object, object, kSelfDestroy);
        return;
    }
    // The orbit starts as wide as the catch was far away. The phase grows with the distance from
    // the point on the storm's +x side: a catch at (5, 0, 0) from a storm at the origin gives d =
    // 5 and a = 0, one at (3, 0, 4) gives d = 5 and a = 14.05.
    d = engine::distance(*p, *sp);
    s = 0.1;
    const Vec3 start{sp->x + d, p->y + (sp->y - p->y) * 0.05, sp->z};
    a = kPi * engine::distance(*p, start);
}

void Carrier::on_step(double dtime, const engine::MoveResult&) {
    timer += dtime;
    if (timer < kActTime) return;
    timer = 0;
    act();
}

void Carrier::release() {
    target.set_detach();
    target.set_acceleration({0, -kFall, 0});
    // Let go, a caught dropped item expires at its next step.
    if (has_age(target)) target.set_field("age", storm_.time);
    // Must stay last: the carrier destroys itself here.
    storm_.punch(object, object, kSelfDestroy);
}

void Carrier::act() {
    if (!object.valid()) return;
    if (!ob.valid() || kill) {
        release();
        return;
    }
    // A recent punch of the storm sets the radius to 1, which makes the test below throw the load
    // in this same act.
    if (orvik::Bot* b = orvik::Orvik::is_bot(ob))
        if (const StormFields* f = b->find_part<StormFields>(kPackage); f && f->punc) d = 1;

    const std::optional<Vec3> here = object.get_pos();
    const std::optional<Vec3> sp = ob.get_pos();
    if (!here || !sp) return;
    const Vec3 v = object.get_velocity().value_or(Vec3{});

    // The radius shrinks by 0.1 per act, so a catch from 5 away is thrown after about 30 acts,
    // some 4.5 s.
    if (!pus && d < 2) {
        object.set_velocity({v.x, kThrowSpeed, v.z});
        object.set_acceleration({0, -kFall, 0});
        pus = true;
        if (std::optional<engine::ObjectProperties> props = object.get_properties()) {
            props->physical = true;
            object.set_properties(*props);
        }
        return;
    }
    // Judged from the act after the throw on, when the carrier is too far off or has stopped
    // moving vertically. The load is hurt now and released at the next act through `kill`.
    if (pus && (engine::distance(*here, *sp) > kLetGoDistance || v.y == 0)) {
        kill = true;
        storm_.punch(object, target, kLandingDamage);
        return;
    }

    // A thrown carrier that is not yet let go still passes through here. With s = 0.1 the angle
    // grows by 18 degrees per act, a full turn in 20 acts, and the height closes a tenth of the
    // gap to the storm: 10 below it, the carrier rises by 1.
    double angle = a * kPi * s;
    Vec3 next{sp->x + d * std::cos(angle), 0, sp->z + d * std::sin(angle)};
    a += 1;
    d -= 0.1;
    double dy = (sp->y - here->y) * s;
    next.y = here->y + dy;
    if (storm_.orvik.walkable_at(next)) {
        if (!storm_.orvik.walkable_at(next + Vec3(0, 1, 0))) {
            dy += 1;
            next.y = here->y + dy;
        } else {
            // Walled in: closer in, along the other angle.
            d -= kObstacleShrink;
            // This place is not tested for walkable nodes again.
            angle = a * s;
            next = {sp->x + d * std::cos(angle), here->y + dy, sp->z + d * std::sin(angle)};
            object.set_pos(next);
            return;
        }
    }
    object.set_pos(next);
}

engine::Value Carrier::field(std::string_view name) const {
    if (name == "team") return kTeam;
    return {};
}

}  // namespace orvik_storm
