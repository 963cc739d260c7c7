// Hail showers called by the hail cores, and the hailstones they drop.
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/protection.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "mods/orvik_storm/orvik_storm.hpp"

namespace orvik_storm {

using engine::ObjectRef;
using engine::Vec3;

namespace {

constexpr double kShowerHeight = 15;
constexpr double kFall = 10;
// A stone counts as landed once its vertical speed is -0.9 or higher. Both types start well below
// that (-30 or -3), so a fresh stone is not taken for a landed one.
constexpr double kLanded = -0.9;
constexpr double kReach = 2;
constexpr double kReachDrop = 1.5;
// Groups of the nodes an ice block breaks.
constexpr std::array<const char*, 5> kSoft = {"flammable", "oddly_breakable_by_hand", "crumbly", "choppy",
                                              "dig_immediate"};

bool finite(Vec3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

bool OrvikStorm::shower(engine::Actor* user, int type) {
    if (!user) {
        game.log().warning(kPackage, "a hail core used without a user; no shower");
        return false;
    }
    if (type != 1 && type != 2) {
        game.log().warning(kPackage, "hail type " + std::to_string(type) + " is unknown; no shower");
        return false;
    }
    const Vec3 centre = user->get_pos() + Vec3(0, kShowerHeight, 0);
    if (!finite(centre)) {
        game.log().warning(kPackage, "a hail core used at a position that is not a number; no shower");
        return false;
    }
    if (hails > max_hails) return false;
    ++hails;
    OrvikStorm* self = this;
    // All 501 positions are drawn now, around the place of use, so the shower stays there when the
    // user walks off. With 15 of height and an offset of -5 to 5, stones start 10 to 20 above the
    // user. Stone i comes i * 0.1 s later, the last (i = 500) at 50 s, when the count is lowered
    // too.
    for (int i = 0; i < kStones; ++i) {
        const Vec3 p = centre + Vec3(orvik.random(-10, 10), orvik.random(-5, 5), orvik.random(-10, 10));
        game.scheduler().after(i * kStoneDelay, [self, p, type] {
            self->new_ = type;
            self->game.objects().add_entity(p, kHailstone);
            self->new_.reset();
        });
    }
    game.scheduler().after(kShowerTime, [self] { --self->hails; });
    return true;
}

void Hailstone::on_activate(const std::string&, double) {
    if (!storm_.new_ || (*storm_.new_ != 1 && *storm_.new_ != 2)) {
        object.remove();
        return;
    }
    hail = *storm_.new_;
    orvik::Orvik& o = storm_.orvik;
    // Type 1 keeps the small cloud look it was registered with; only ice blocks get their own,
    // five times the size.
    if (hail == 2) {
        if (std::optional<engine::ObjectProperties> p = object.get_properties()) {
            p->textures = {"default_ice.png"};
            p->visual_size = {0.5, 0.5, 0.5};
            p->collisionbox = {-0.5, -0.5, -0.5, 0.5, 0.5, 0.5};
            p->makes_footstep_sound = true;
            object.set_properties(*p);
        }
        object.set_velocity({double(o.random(-1, 1)), -3, double(o.random(-1, 1))});
    } else {
        object.set_velocity({double(o.random(-5, 5)), -30, double(o.random(-5, 5))});
    }
    object.set_acceleration({0, -kFall, 0});
}

void Hailstone::on_step(double dtime, const engine::MoveResult&) {
    timer += dtime;
    if (timer < kActTime) return;
    // The whole gathered time comes off the fuse before the timer is cleared. With steps of 0.1 s
    // a check falls every 0.2 s and the fuse goes 3, 2.8, 2.6, so a stone that never slows still
    // ends after about 3 s.
    fuse -= timer;
    timer = 0;
    const std::optional<Vec3> v = object.get_velocity();
    if (!v) return;
    if (v->y >= kLanded || fuse <= 0) land();
}

void Hailstone::land() {
    const std::optional<Vec3> pos = object.get_pos();
    if (!pos) return;
    engine::Objects::CallbackScope scope(storm_.game.objects());
    for (ObjectRef obj : storm_.game.objects().get_objects_inside_radius(*pos - Vec3(0, kReachDrop, 0), kReach)) {
        // An object without a team counts as the storm's own here and is spared; the whirlwind
        // treats such objects the other way and catches them.
        if (storm_.orvik.team(obj).value_or(kTeam) == kTeam) continue;
        storm_.punch(object, obj, 2.0 * hail);
        // The punch may have removed this stone, and then nothing more may be done with it.
        if (!object.valid()) return;
    }
    if (hail == 2) {
        const Vec3 below = *pos - Vec3(0, 1, 0);
        if (!storm_.game.protection().is_protected(below, "")) {
            if (const engine::NodeDef* def = storm_.orvik.known_node(below)) {
                bool soft = false;
                for (const char* g : kSoft) soft = soft || def->group(g) > 0;
                if (soft) storm_.game.map().set_node(below, engine::Node{"air"});
            }
        }
    }
    object.remove();
}

engine::Value Hailstone::field(std::string_view name) const {
    if (name == "team") return kTeam;
    if (name == "type") return "monster";
    if (name == "hail") return hail;
    return {};
}

}  // namespace orvik_storm
