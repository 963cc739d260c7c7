// The creature framework stand-in: kinds, the creature's chase and stop, and its drops.
#include "platform/packages/mobs/mobs.hpp"

#include <algorithm>
#include <cmath>

#include "engine/item.hpp"
#include "engine/log.hpp"
#include "engine/objects.hpp"
#include "engine/random.hpp"

namespace mobs {

using engine::Value;
using engine::Vec3;

bool Mobs::register_mob(const std::string& name, MobDef def) {
    auto shared = std::make_shared<const MobDef>(std::move(def));
    engine::EntityKind kind;
    kind.initial_properties.hp_max = shared->hp_max;
    kind.initial_properties.physical = true;
    kind.initial_properties.collisionbox = shared->collisionbox;
    kind.initial_properties.visual = "mesh";
    // One drop list for the whole kind, as the framework keeps it.
    auto drops = std::make_shared<Drops>(shared->drops);
    Mobs* self = this;
    kind.make = [self, shared, drops] {
        auto c = std::make_unique<Creature>(*self, shared);
        c->drops = drops;
        return c;
    };
    if (!game.objects().register_entity(name, std::move(kind))) {
        game.log().error(kPackage, "creature kind " + name + " refused");
        return false;
    }
    spawning_mobs[name] = true;
    return true;
}

Creature::Creature(Mobs& mobs, std::shared_ptr<const MobDef> def) : mobs_(mobs) {
    type = def->type;
    team = def->team;
    attack_type = def->attack_type;
    reach = def->reach;
    damage = def->damage;
    view_range = def->view_range;
    walk_velocity = def->walk_velocity;
    run_velocity = def->run_velocity;
    rotate = def->rotate;
    jump = def->jump;
    jump_height = def->jump_height;
    sounds = def->sounds;
    do_custom = def->do_custom;
}

void Creature::on_step(double dtime, const engine::MoveResult&) {
    const std::optional<Vec3> pos = object.get_pos();
    const Vec3 v = object.get_velocity().value_or(Vec3{});
    if (!pos) return;
    if (order == "stand") {
        object.set_velocity({0, v.y, 0});
        return;
    }
    if (state != "attack") return;
    const std::optional<Vec3> target = attack.get_pos();
    if (!target || attack.get_hp().value_or(0) <= 0) {
        state = "stand";
        attack = {};
        return;
    }
    const Vec3 d = *target - *pos;
    const double flat = std::hypot(d.x, d.z);
    if (flat > 0) {
        const double yaw = std::atan2(-d.x, d.z) - rotate;
        object.set_yaw(yaw);
        const double speed = run_velocity.value_or(walk_velocity.value_or(1));
        object.set_velocity({d.x / flat * speed, v.y, d.z / flat * speed});
    }
    punch_timer_ += dtime;
    if (engine::distance(*pos, *target) <= reach && punch_timer_ >= 1) {
        punch_timer_ = 0;
        engine::ToolCapabilities caps;
        caps.full_punch_interval = 1;
        caps.damage_groups["fleshy"] = int(std::lround(damage.value_or(1)));
        attack.punch(object, 1, caps);
    }
}

void Creature::on_death(engine::ObjectRef) {
    const std::optional<Vec3> pos = object.get_pos();
    if (!pos || !drops) return;
    for (const MobDrop& d : *drops) {
        if (d.name.empty()) continue;
        const int lo = d.min.value_or(1), hi = std::max(lo, d.max.value_or(1));
        const int n = mobs_.game.random().next(lo, hi);
        if (n > 0) mobs_.game.objects().add_item(*pos, engine::ItemStack(d.name, n));
    }
}

Value Creature::field(std::string_view name) const {
    auto opt_text = [](const std::optional<std::string>& s) { return s ? Value(*s) : Value(); };
    auto opt_num = [](const std::optional<double>& n) { return n ? Value(*n) : Value(); };
    if (name == "type") return type;
    if (name == "team") return team;
    if (name == "attack_type") return opt_text(attack_type);
    if (name == "reach") return reach;
    if (name == "damage") return opt_num(damage);
    if (name == "view_range") return view_range;
    if (name == "walk_velocity") return opt_num(walk_velocity);
    if (name == "run_velocity") return opt_num(run_velocity);
    if (name == "state") return state;
    if (name == "order") return order;
    if (name == "rotate") return rotate;
    if (name == "jump") return jump;
    if (name == "jump_height") return jump_height;
    if (name == "hp" || name == "health") return object.get_hp().value_or(0);
    return vars->get(Value(std::string(name)));
}

bool Creature::set_field(std::string_view name, Value value) {
    if (name == "type") type = value.as_string();
    else if (name == "team") team = value.as_string();
    else if (name == "state") state = value.as_string();
    else if (name == "order") order = value.as_string();
    else vars->set(Value(std::string(name)), std::move(value));
    return true;
}

engine::PackageDef package_def() {
    return engine::PackageDef{
        .name = kPackage,
        .dir = "platform/packages/mobs",
        .load = [](engine::Game& game) { game.set_table(kPackage, std::make_shared<Mobs>(game)); },
    };
}

}  // namespace mobs
