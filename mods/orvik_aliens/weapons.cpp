// The five weapons and the two projectiles.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/effects.hpp"
#include "engine/entity.hpp"
#include "engine/facedir.hpp"
#include "engine/interact.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/protection.hpp"
#include "engine/registry.hpp"
#include "mods/orvik/orvik.hpp"
#include "mods/orvik_aliens/items.hpp"
#include "mods/orvik_aliens/orvik_aliens.hpp"
#include "mods/orvik_nitroglycerine/nitroglycerine.hpp"

namespace orvik_aliens {

using engine::ObjectRef;
using engine::Vec3;
using orvik::Orvik;
using orvik::Where;

namespace {

// A weapon turns the user's position and look direction into damage, either at once (the sword's
// sphere, the laser row) or through a projectile that flies on by itself. The rifles pass shooter,
// bullet type and target through fields of the shared table: they set them, add the entity, whose
// activation copies them, and clear them again. A projectile activated outside such a call finds
// nothing there and removes itself; the others run on their own copies in on_step.
constexpr double kHearing = 10;

void sound_at(engine::Game& game, const char* name, Vec3 pos) {
    engine::SoundParams p;
    p.pos = pos;
    p.max_hear_distance = kHearing;
    game.effects().sound_play({name}, p);
}

bool in_walkable(engine::Game& game, Vec3 pos) {
    const engine::NodeDef* def = game.registry().node(game.map().get_node(pos).name);
    return def && def->walkable;
}

bool buildable(engine::Game& game, Vec3 pos) {
    const engine::NodeDef* def = game.registry().node(game.map().get_node(pos).name);
    return def && def->buildable_to;
}

// Without the framework, or when the sight check gives no answer, nothing is visible: the sword
// then hits nobody and the homing rifle finds no target.
bool visible(const Orvik* o, Vec3 from, ObjectRef obj) {
    return o && o->visiable(Where(from), Where(obj)).value_or(false);
}

// The user itself: its own object, or a player of its name.
bool is_user(engine::Actor& user, ObjectRef obj) {
    if (obj == user.object()) return true;
    return obj.is_player() && obj.get_player_name() == user.get_player_name();
}

void punch(ObjectRef victim, ObjectRef puncher, double damage) {
    victim.punch(puncher, 1, Orvik::hit_caps(damage));
}

// A bullet: plain (damage 2) or freezing (damage 5).
class Bullet : public engine::Entity {
public:
    explicit Bullet(OrvikAliens& t) : t_(t) {}

    // Copies the hand-off fields, because the weapon clears them after adding the bullet. A user
    // that is set may still hold an invalid handle; only an unset one means that no weapon is
    // firing.
    void on_activate(const std::string&, double) override {
        if (!t_.user) {
            object.remove();
            return;
        }
        shooter_ = *t_.user;
        type_ = t_.type;
        if (type_ == 2) {
            damage_ = 5;
            std::optional<engine::ObjectProperties> p = object.get_properties();
            if (p) {
                p->textures = {"bubble.png^[colorize:#51ffe2ff"};
                p->nametag = "";
                object.set_properties(*p);
            }
        }
    }

    void on_step(double dtime, const engine::MoveResult&) override {
        age_ += dtime;
        // At 15 nodes a second a bullet covers 2.25 nodes in the 0.15 s of grace. Added one node
        // ahead of the eye, it is then about 3.25 nodes out, so a shooter who stands still is
        // outside the hit radius of 1.5.
        if (age_ < kBulletGrace) return;
        const std::optional<Vec3> pos = object.get_pos();
        if (!pos) return;
        engine::Game& game = t_.game;
        for (ObjectRef obj : game.objects().get_objects_inside_radius(*pos, kHitRadius)) {
            if (!OrvikAliens::is_target(obj)) continue;
            hit(obj);
            object.remove();
            return;
        }
        if (age_ > kBulletLife || in_walkable(game, *pos)) object.remove();
    }

private:
    void hit(ObjectRef victim) {
        orvik_nitroglycerine::OrvikNitroglycerine* blast = t_.blast();
        // A freezing bullet freezes only a victim whose health is no more than its own damage of
        // 5; a victim with 6 is punched instead, as is everyone when the blast library is absent.
        if (type_ == 2 && blast && Orvik::gethp(victim) <= 5) {
            if (!victim.is_player()) victim.set_field("destroy", 1);
            blast->freeze(victim);
            return;
        }
        punch(victim, shooter_.valid() ? shooter_ : object, damage_);
    }

    OrvikAliens& t_;
    ObjectRef shooter_;
    int type_ = 1;
    double damage_ = 2;
    double age_ = 0;
};

// The homing bullet.
class Bullet2 : public engine::Entity {
public:
    explicit Bullet2(OrvikAliens& t) : t_(t) {}

    void on_activate(const std::string&, double) override {
        if (!t_.target.valid()) {
            object.remove();
            return;
        }
        target_ = t_.target;
        t_.target = {};
        engine::SoundParams p;
        p.object = object.id();
        p.gain = 3;
        p.max_hear_distance = kHearing;
        // The sound loops, so it goes on until stop() is called; each way out of on_step that
        // removes the bullet calls it first.
        p.loop = true;
        sound_ = t_.game.effects().sound_play({kHomingSound}, p);
        if (t_.user) shooter_ = *t_.user;
        t_.user.reset();
    }

    bool on_punch(ObjectRef, double, const engine::ToolCapabilities&, std::optional<Vec3>, int) override {
        stop();
        return false;
    }

    // Nothing of the flight is saved: a bullet activated again from its record finds no target and
    // removes itself. The sound is stopped here once the bullet has flown for more than 0.01 s.
    std::string get_staticdata() override {
        if (flight_ > 0.01) stop();
        return "";
    }

    void on_step(double dtime, const engine::MoveResult&) override {
        timer_ += dtime;
        // Steps shorter than 0.01 s are added up, so with a dtime of 0.004 the bullet acts on
        // every third call with 0.012 s.
        if (timer_ < 0.01) return;
        flight_ += timer_;
        timer_ = 0;
        engine::Game& game = t_.game;
        const std::optional<Vec3> pos = object.get_pos();
        if (!pos) return;
        if (flight_ > kHomingLife || in_walkable(game, *pos) || !target_.valid()) {
            stop();
            object.remove();
            return;
        }
        const std::optional<Vec3> at = target_.get_pos();
        if (!at || !visible(t_.framework(), *pos, target_)) return;
        // The speed follows the distance: 5 nodes away gives 10 nodes a second, 2 nodes away gives
        // 4, so the bullet slows as it closes in. Out of sight of the target it keeps its last
        // velocity.
        object.set_velocity((*at - *pos) * 2);
        if (engine::distance(*pos, *at) < kHitRadius) {
            punch(target_, shooter_.valid() ? shooter_ : object, 4);
            stop();
            object.remove();
            sound_at(game, kLazerSound, *pos);
        }
    }

private:
    void stop() {
        if (sound_ != engine::kNoSound) t_.game.effects().sound_stop(sound_);
        sound_ = engine::kNoSound;
    }

    OrvikAliens& t_;
    ObjectRef target_, shooter_;
    engine::SoundHandle sound_ = engine::kNoSound;
    double timer_ = 0, flight_ = 0;
};

// Adds a bullet with the velocity; the hand-off fields are set by the caller.
void add_bullet(engine::Game& game, const char* name, Vec3 pos, Vec3 velocity) {
    ObjectRef b = game.objects().add_entity(pos, name);
    b.set_velocity(velocity);
}

}  // namespace

void register_projectiles(engine::Game& game, OrvikAliens& t) {
    // The factories below keep this pointer for as long as the kinds are registered, so the table
    // has to outlive them.
    OrvikAliens* table = &t;
    struct Row {
        const char* name;
        double size;
        const char* texture;
        bool homing;
    };
    for (const Row& r : {Row{kBullet, 0.1, "bubble.png^[colorize:#ff0000aa", false},
                         Row{kBullet2, 0.3, "bubble.png^[colorize:#ff0000", true}}) {
        engine::EntityKind k;
        k.initial_properties.hp_max = 1;
        k.initial_properties.physical = false;
        k.initial_properties.pointable = false;
        k.initial_properties.visual = "sprite";
        k.initial_properties.visual_size = Vec3(r.size, r.size, r.size);
        k.initial_properties.textures = {r.texture};
        if (r.homing)
            k.make = [table] { return std::make_unique<Bullet2>(*table); };
        else
            k.make = [table] { return std::make_unique<Bullet>(*table); };
        game.objects().register_entity(r.name, std::move(k));
    }
}

// --- the weapons ----------------------------------------------------------------------------------

ObjectRef OrvikAliens::shooter(engine::Actor& user) { return user.object(); }

bool OrvikAliens::is_target(ObjectRef obj) {
    return obj.is_player() || (obj.valid() && !obj.field("type").is_nil());
}

// On a node it digs in the user's name; on anything else it strikes the sphere of radius 4 centred
// 2 nodes ahead, so it reaches 6 nodes forward and 2 back.
void OrvikAliens::ozer_sword(engine::Actor& user, const engine::PointedThing& pointed) {
    if (pointed.is_node()) {
        const Vec3 pos = pointed.under;
        const engine::Node node = game.map().get_node(pos);
        const engine::NodeDef* def = game.registry().node(node.name);
        if (!def || def->group("unbreakable") > 0) return;
        if (def->drop && def->drop->is_text && def->drop->text.empty()) return;
        game.interact().node_dig(pos, node, &user);
        sound_at(game, kSwordSound, pos);
        return;
    }
    const Vec3 from = user.get_pos();
    const Vec3 centre = from + user.get_look_dir() * 2;
    const ObjectRef by = shooter(user);
    const Orvik* o = framework();
    bool any = false;
    for (ObjectRef obj : game.objects().get_objects_inside_radius(centre, 4)) {
        if (!is_target(obj) || is_user(user, obj) || !visible(o, from, obj)) continue;
        punch(obj, by, 9);
        any = true;
    }
    if (any) sound_at(game, kSwordSound, centre);
}

void OrvikAliens::nrifle(engine::Actor& user) {
    const Vec3 dir = user.get_look_dir();
    const Vec3 eye = user.get_pos() + Vec3(0, 1.5, 0);
    this->user = shooter(user);
    type = 2;
    sound_at(game, kLazerSound, eye);
    add_bullet(game, kBullet, eye + dir, dir * kBulletSpeed);
    this->user.reset();
    type = 0;
}

void OrvikAliens::rifle(engine::Actor& user) {
    const Vec3 dir = user.get_look_dir();
    const Vec3 eye = user.get_pos() + Vec3(0, 1.5, 0);
    this->user = shooter(user);
    type = 1;
    sound_at(game, kLazerSound, eye);
    // Three bullets in a row, 3, 2 and 1 nodes ahead and at the same speed; each activates inside
    // this loop and copies the same hand-off fields.
    for (double i : {3.0, 2.0, 1.0}) add_bullet(game, kBullet, eye + dir * i, dir * kBulletSpeed);
    this->user.reset();
    type = 0;
}

void OrvikAliens::homing_rifle(engine::Actor& user) {
    const Vec3 dir = user.get_look_dir();
    const Vec3 eye = user.get_pos() + Vec3(0, 1.5, 0);
    const Orvik* o = framework();
    // Marches along the look direction from 2 to 31 nodes. A walkable node ends the march before
    // its point is searched, and the first target in sight wins; with none the rifle does nothing,
    // without a sound.
    for (int i = 2; i <= 31; ++i) {
        const Vec3 p = eye + dir * i;
        if (in_walkable(game, p)) return;
        for (ObjectRef obj : game.objects().get_objects_inside_radius(p, kHitRadius)) {
            if (!is_target(obj) || !visible(o, eye, obj) || is_user(user, obj)) continue;
            target = obj;
            this->user = shooter(user);
            game.objects().add_entity(eye + dir * 3, kBullet2);
            // The bullet clears both when it activates; nothing is left set if it could not.
            target = {};
            this->user.reset();
            return;
        }
    }
}

void OrvikAliens::vexcazer(engine::Actor& user) {
    const Vec3 dir = user.get_look_dir();
    Vec3 p = engine::round(user.get_pos() + dir * 2 + Vec3(0, 2, 0));
    static const Vec3 kFacing[4] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}};
    // The row runs along one of four horizontal directions, whatever the pitch: a look direction
    // of (0.9, 0.3, 0.2) gives facing 1 and so steps of (1, 0, 0). The mask keeps the index within
    // the table.
    const Vec3 step = kFacing[engine::dir_to_facedir(dir) & 3];
    const std::string name = user.get_player_name();
    const ObjectRef by = shooter(user);
    sound_at(game, kVexcazerSound, p);
    for (int i = 0; i < 10; ++i) {
        if (!buildable(game, p) || game.protection().is_protected(p, name)) return;
        game.map().set_node(p, engine::Node{kLazer});
        p = p + step;
        // Punches around the cell after the one just set. The spheres overlap, as they have radius
        // 2 and lie 1 apart, so one object can take 5 damage several times from a single shot.
        for (ObjectRef obj : game.objects().get_objects_inside_radius(p, 2)) punch(obj, by, 5);
    }
}

}  // namespace orvik_aliens
