// The cluster bomblet and the walking bomb.
#include <algorithm>
#include <string>

#include "engine/effects.hpp"
#include "engine/objects.hpp"
#include "engine/value.hpp"
#include "mods/orvik/orvik.hpp"
#include "mods/orvik_massdestruction/orvik_massdestruction.hpp"

namespace orvik_massdestruction {

using engine::ObjectRef;
using engine::Value;
using engine::Vec3;

// --- cluster bomblet

void Bomblet::on_activate(const std::string&, double) {
    // Thrown up at 10 to 15 against a pull of 10, the bomblet is back at its starting height after
    // 2 to 3 seconds, scattered sideways by up to 15 a second on each axis. time2 is the countdown
    // that check waits for.
    orvik::Orvik& o = t_.orvik;
    time2 = o.random(1, 20);
    object.set_acceleration({0, -10, 0});
    object.set_velocity(Vec3(o.random(-15, 15), o.random(10, 15), o.random(-15, 15)));
}

// Two clocks run here: time counts up to kCheck and paces check, while time2 runs down and has to
// fall below zero before check may set the bomblet off.
void Bomblet::on_step(double dtime, const engine::MoveResult&) {
    if (gone) return;
    time += dtime;
    time2 -= dtime;
    const std::optional<Vec3> v = object.get_velocity();
    if (!v) return;
    // Landing is a vertical speed of zero now after a falling one at the last check, since last_y
    // is written only there. It cuts the countdown short and rolls expl at once; with more than a
    // second left only, so a countdown nearly over just runs out.
    if (time2 > 1 && v->y == 0 && last_y < 0) {
        time2 = 0;
        expl = t_.orvik.random(1, 10);
    }
    if (time < kCheck) return;
    time = 0;
    check();
}

void Bomblet::check() {
    const std::optional<Vec3> pos = object.get_pos();
    const std::optional<Vec3> v = object.get_velocity();
    if (!pos || !v) return;
    last_y = v->y;
    if (!expl) {
        for (ObjectRef obj : t_.game.objects().get_objects_inside_radius(*pos, 2)) {
            if (obj.valid() && !OrvikMassdestruction::is_bomb(obj)) {
                time2 = -1;
                return;
            }
        }
    }
    if (time2 >= 0) return;
    // When the countdown ends without a landing, this check only rolls expl, and the attempt
    // itself is left to the next one.
    if (!expl) {
        expl = t_.orvik.random(1, 10);
        return;
    }
    // The number rolled once, 1 to 10, serves for each attempt. A failed attempt puts time2 back
    // to kWait, and the next comes after that has run down again.
    if (t_.orvik.chance(*expl)) {
        // Set before the blast, so that a step reaching this bomblet during or after it returns at
        // once.
        gone = true;
        t_.blast(*pos, 3, {"air", "air"}, false);
        object.remove();
    } else {
        time2 = kWait;
    }
}

Value Bomblet::field(std::string_view name) const {
    if (name == "orvikbomb") return 1;
    if (name == "type") return std::string();
    if (name == "time") return time;
    if (name == "time2") return time2;
    if (name == "last_y") return last_y;
    if (name == "expl") return expl ? Value(*expl) : Value();
    return {};
}

// --- walking bomb

void WalkingBomb::on_activate(const std::string&, double) {
    object.set_acceleration({0, -10, 0});
    // The fallback of 10 equals the hit points this entity is registered with in init.cpp; change
    // the two together.
    hp = object.get_hp().value_or(10);
}

// A gone object counts as unseen, and so does a sight test that gives no answer.
bool WalkingBomb::sees(ObjectRef obj) const {
    return obj.valid() && t_.orvik.visiable(orvik::Where(object), orvik::Where(obj)).value_or(false);
}

// It moves by hopping: a new velocity is given only while the vertical speed is exactly zero, so
// the flight in between is left alone.
void WalkingBomb::on_step(double dtime, const engine::MoveResult&) {
    if (exp) return;
    orvik::Orvik& o = t_.orvik;
    const std::optional<Vec3> pos = object.get_pos();
    std::optional<Vec3> v = object.get_velocity();
    if (!pos || !v) return;
    if (v->y == 0) {
        if (fight.valid()) {
            if (sees(fight)) {
                // The sideways speed is the whole offset to the target. With the target 4 away on
                // level ground, a hop at 5 lasts 1 second and lands on it, while a hop at 10 lasts
                // 2 seconds and carries it 8, past the target.
                if (const std::optional<Vec3> at = fight.get_pos())
                    object.set_velocity(Vec3(at->x - pos->x, o.random(5, 10), at->z - pos->z));
            }
        } else {
            object.set_velocity(Vec3(o.random(-5, 5), o.random(5, 10), o.random(-5, 5)));
        }
        // Read back to see whether a hop was given. It was not when the target is out of sight or
        // has no position, and then the bomb hops on the spot.
        v = object.get_velocity();
        if (v && v->y == 0) object.set_velocity(Vec3(0, o.random(5, 10), 0));
    }
    time += dtime;
    if (time < 1) return;
    time = 0;
    search();
}

// Picks a target in list order, not by distance: each visible object replaces the candidate, and
// once there is one, each further object brings a roll that may end the search. With no candidate
// the current target is dropped, even if it is still in sight beyond 15.
void WalkingBomb::search() {
    orvik::Orvik& o = t_.orvik;
    const std::optional<Vec3> pos = object.get_pos();
    if (!pos) return;
    ObjectRef candidate;
    for (ObjectRef obj : t_.game.objects().get_objects_inside_radius(*pos, 15)) {
        if (obj.valid() && !OrvikMassdestruction::is_bomb(obj) && sees(obj)) candidate = obj;
        if (candidate.valid() && o.chance(3)) break;
    }
    if (!candidate.valid()) {
        fight = {};
        return;
    }
    // A target still in sight is kept in preference to the new candidate, so the bomb doesn't
    // switch between two objects from one second to the next.
    const ObjectRef chosen = sees(fight) ? fight : candidate;
    const std::optional<Vec3> at = chosen.get_pos();
    if (at && sees(chosen) && engine::distance(*pos, *at) < 3) {
        go_off();
        return;
    }
    fight = chosen;
}

// Keeps its own count of hit points in fractions and writes the whole part to the object: 10 less
// a punch of 2.5 leaves 7.5 here and 7 there. Damage without a "fleshy" group does nothing, not
// even the push.
bool WalkingBomb::on_punch(ObjectRef, double, const engine::ToolCapabilities& caps, std::optional<Vec3> dir, int) {
    if (exp) return true;
    auto it = caps.damage_groups.find("fleshy");
    if (it == caps.damage_groups.end()) return true;
    hp -= it->second;
    object.set_hp(int(std::max(0.0, hp)));
    // The push replaces the sideways speed and keeps the vertical one, so a punch in mid-air
    // doesn't stop the fall.
    if (dir) {
        const Vec3 v = object.get_velocity().value_or(Vec3{});
        object.set_velocity(Vec3(5 * dir->x, v.y, 5 * dir->z));
    }
    if (hp < 1) go_off();
    return true;
}

void WalkingBomb::go_off() {
    if (exp) return;
    const std::optional<Vec3> pos = object.get_pos();
    if (!pos) return;
    // Set before the blast, so a punch or step that comes back to this bomb meanwhile can't set it
    // off twice. It comes after the position check, so a bomb without a position stays live and
    // can go off later.
    exp = true;
    engine::ParticleSpawnerDef smoke;
    smoke.amount = 20;
    smoke.time = 0.2;
    smoke.minpos = *pos - Vec3(1, 0, 1);
    smoke.maxpos = *pos + Vec3(1, 0, 1);
    smoke.minvel = {-5, 0, -5};
    smoke.maxvel = {5, 5, 5};
    smoke.minacc = {0, 2, 0};
    smoke.maxacc = {0, 0, 0};
    smoke.minexptime = 1;
    smoke.maxexptime = 2;
    smoke.minsize = 5;
    smoke.maxsize = 10;
    smoke.texture = "default_item_smoke.png";
    smoke.collisiondetection = true;
    t_.game.effects().add_particlespawner(smoke);
    t_.blast(*pos, 2, {"air", "air"}, true);
    object.remove();
}

// "exp" reads as 1 or as no value at all, never as 0, so a script can test it for presence.
Value WalkingBomb::field(std::string_view name) const {
    if (name == "orvikbomb") return 1;
    if (name == "type") return std::string("monster");
    if (name == "team") return std::string("bomb");
    if (name == "namecolor") return std::string();
    if (name == "hp") return hp;
    if (name == "time") return time;
    if (name == "exp") return exp ? Value(1) : Value();
    return {};
}

}  // namespace orvik_massdestruction
