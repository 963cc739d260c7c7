// The boat entity: boarding, leaving, picking up and its motion on water.
#include "mods/boats/boats.hpp"

#include <cmath>
#include <utility>

#include "builtin/game/item_entity.hpp"
#include "engine/actor.hpp"
#include "engine/interact.hpp"
#include "engine/inventory.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/players.hpp"
#include "engine/pointed.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "engine/value.hpp"
#include "mods/creative/creative.hpp"
#include "platform/packages/default_base/default_base.hpp"

namespace boats {

using engine::ObjectRef;
using engine::Vec3;

// Runs a boat with a single seat, kept in three members that change together: the driver's object,
// name and, for some drivers, actor. Clicks and punches decide who sits, and driver_controls
// compares the seat with the driver's real attachment before the members are relied on. Each step
// turns the controls into a signed speed v, then into velocity and acceleration by what lies below
// and above the boat. Leaving, sitting down and removal finish a moment later through the
// scheduler.
const Vec3 Boat::kSeat{0, 11, -3};

namespace {

constexpr double kLeaveDelay = 0.1, kSitDelay = 0.2, kRemoveDelay = 0.1;
constexpr double kLeaveRaise = 0.2;
constexpr double kAnimSpeed = 30;

// Zero gives 0 rather than a direction, which on_step relies on to tell a boat at rest from one
// that friction has just stopped.
double sign(double x) { return x > 0 ? 1 : x < 0 ? -1 : 0; }

// Yaw 0 heads to +z and a quarter turn to -x: v 2 at yaw 0 gives {0, vy, 2}. A negative v moves
// the boat backwards.
Vec3 heading_velocity(double v, double yaw, double vy) { return {-std::sin(yaw) * v, vy, std::cos(yaw) * v}; }

bool creative_for(engine::Game& game, const std::string& name) {
    const creative::Creative* c = game.table<creative::Creative>("creative");
    return c && c->is_enabled_for(name);
}

bool is_water(engine::Game& game, Vec3 p) {
    return game.registry().item_group(game.map().get_node(p).name, "water") > 0;
}

}  // namespace

void Boat::on_activate(const std::string& staticdata, double) {
    object.set_armor_groups({{"immortal", 1}});
    // The text is the speed that get_staticdata wrote. One that is no number or not finite leaves
    // v alone, since it would spread into every later velocity.
    if (std::optional<double> n = engine::parse_number(staticdata); n && std::isfinite(*n)) v = *n;
}

std::string Boat::get_staticdata() {
    // Picked up but not yet gone: stored now, it would come back beside the item given for it.
    if (removed) {
        object.remove();
        return "";
    }
    return engine::format_number(v);
}

engine::Value Boat::field(std::string_view name) const {
    if (name == "driver") return driver.valid() ? engine::Value(driver_name) : engine::Value();
    if (name == "v") return engine::Value(v);
    return {};
}

// Clearing the driver is the only write taken; click uses it to free the seat of the vehicle a
// player is changing from.
bool Boat::set_field(std::string_view name, engine::Value value) {
    if (name == "driver" && value.is_nil()) {
        let_go();
        return true;
    }
    return false;
}

// Only forgets the driver: detaching the object and updating player_attached are left to the
// caller.
void Boat::let_go() {
    driver = {};
    driver_name.clear();
    driver_actor.reset();
}

// Gives the driver's controls, or nothing for an empty seat, and frees a seat whose driver is
// gone. That side effect is why click and on_punch call it and ignore the result.
std::optional<engine::PlayerControls> Boat::driver_controls() {
    if (driver_name.empty()) return std::nullopt;
    if (!driver.valid()) {
        // Left the game or was removed: the seat is free and the player no longer sits.
        default_base::player_attached(game).erase(driver_name);
        let_go();
        return std::nullopt;
    }
    const std::optional<engine::Attachment> seat = driver.get_attach();
    // The driver still exists but sits elsewhere or nowhere. The player_attached entry is left as
    // it is, as it may now belong to another seat.
    if (!seat || !(seat->parent == object)) {
        let_go();
        return std::nullopt;
    }
    if (driver_actor) return driver_actor->get_player_control();
    if (engine::Player* p = driver.player()) return p->get_player_control();
    return std::nullopt;
}

void Boat::on_rightclick(ObjectRef clicker) {
    if (engine::Player* p = clicker.player()) click(clicker, *p, nullptr);
}

void Boat::on_rightclick_by(std::shared_ptr<engine::Actor> clicker) {
    if (!clicker) return;
    // The reference is taken before the move, because arguments are evaluated in no fixed order
    // and clicker may already be empty when the others are read.
    engine::Actor& actor = *clicker;
    click(actor.object(), actor, std::move(clicker));
}

void Boat::click(ObjectRef obj, engine::Actor& actor, std::shared_ptr<engine::Actor> keep) {
    if (!actor.is_player() || !obj.valid()) return;
    const std::string name = actor.get_player_name();
    driver_controls();  // frees the seat of a driver who is gone
    // A click by the driver is a request to leave; one by somebody else while the seat is taken is
    // ignored below.
    if (driver.valid() && driver == obj) {
        let_go();
        obj.set_detach();
        default_base::player_attached(game)[name] = false;
        default_base::player_set_animation(game, actor, "stand", kAnimSpeed);
        const Vec3 at = obj.get_pos().value_or(Vec3{});
        // The position is read now and set 0.2 higher after 0.1 seconds, so a player detached at y
        // 1.5 is put at 1.7.
        game.scheduler().after(kLeaveDelay, [obj, at] { obj.set_pos(at + Vec3(0, kLeaveRaise, 0)); });
        return;
    }
    if (driver.valid()) return;
    // The old vehicle is reached through its "driver" field, so it need not be a Boat; one that
    // answers nil is simply left.
    if (std::optional<engine::Attachment> seat = obj.get_attach(); seat && seat->parent.valid()) {
        if (!seat->parent.field("driver").is_nil()) seat->parent.set_field("driver", engine::Value());
        obj.set_detach();
    }
    driver = obj;
    driver_name = name;
    driver_actor = keep;
    obj.set_attach(object, "", kSeat, Vec3{});
    default_base::player_attached(game)[name] = true;
    engine::Game* g = &game;
    // The boat may be gone when this runs, so it captures no this. A player without a kept actor
    // is looked up again, and the object compared, in case they left or rejoined meanwhile.
    game.scheduler().after(kSitDelay, [g, name, keep, obj] {
        if (keep) {
            default_base::player_set_animation(*g, *keep, "sit", kAnimSpeed);
        } else if (engine::Player* p = g->players().get(name); p && p->object() == obj) {
            default_base::player_set_animation(*g, *p, "sit", kAnimSpeed);
        }
    });
    actor.set_look_horizontal(object.get_yaw().value_or(0));
}

bool Boat::on_punch(ObjectRef puncher, double, const engine::ToolCapabilities&, std::optional<Vec3>, int) {
    // The boat stays for a moment after being picked up; without the test of removed, a second
    // punch in that time would give a second item.
    if (removed || !puncher.is_player()) return true;
    driver_controls();
    const std::string name = puncher.get_player_name();
    // A driver's punch both leaves the seat and, falling through, picks up the boat; anyone else's
    // stops below while the seat is taken.
    if (driver.valid() && driver == puncher) {
        let_go();
        puncher.set_detach();
        default_base::player_attached(game)[name] = false;
    }
    if (driver.valid()) return true;
    removed = true;
    engine::Inventory* inv = puncher.get_inventory();
    const engine::ItemStack boat(kBoat);
    // A creative player who already has a boat gets no other. For the rest, what does not fit
    // drops at the boat, the whole item if there is no inventory.
    if (!(creative_for(game, name) && inv && inv->contains_item("main", boat))) {
        const engine::ItemStack left = inv ? inv->add_item("main", boat) : boat;
        if (!left.empty()) builtin::spawn_item(game, object.get_pos().value_or(Vec3{}), left);
    }
    const ObjectRef self = object;
    game.scheduler().after(kRemoveDelay, [self] { self.remove(); });
    return true;
}

void Boat::on_step(double dtime, const engine::MoveResult&) {
    const Vec3 vel = object.get_velocity().value_or(Vec3{});
    // The length has no sign, so the old v supplies it: velocity {-3, 0, 4} gives 5, or -5 if the
    // boat was reversing.
    v = std::hypot(vel.x, vel.z) * sign(v);
    double yaw = object.get_yaw().value_or(0);
    if (std::optional<engine::PlayerControls> ctrl = driver_controls()) {
        if (ctrl->up)
            v += kPush;
        else if (ctrl->down)
            v -= kPush;
        // Steering is mirrored in reverse, and a longer step turns a little more: dtime 0.1 gives
        // 1.1 times kTurn.
        const double turn = (v >= 0 ? 1 : -1) * (1 + dtime) * kTurn;
        if (ctrl->left) {
            yaw += turn;
            object.set_yaw(yaw);
        } else if (ctrl->right) {
            yaw -= turn;
            object.set_yaw(yaw);
        }
    }
    Vec3 pos = object.get_pos().value_or(Vec3{});
    if (v == 0 && vel.x == 0 && vel.y == 0 && vel.z == 0) {
        object.set_pos(pos);
        return;
    }
    const double s = sign(v);
    v -= kFriction * s;
    // Friction carried v past zero, so the boat stops instead of creeping the other way. A v that
    // was already 0 has s 0, passes this test and still gets its vertical motion.
    if (sign(v) != s) {
        object.set_velocity({});
        v = 0;
        return;
    }
    if (std::abs(v) > kMaxSpeed) v = kMaxSpeed * sign(v);

    Vec3 new_velocity, new_acce;
    const Vec3 below = pos - Vec3(0, 0.5, 0);
    if (!is_water(game, below)) {
        const engine::NodeDef* def = game.registry().node(game.map().get_node(below).name);
        // An unregistered node counts as solid ground, so the boat halts on it rather than falling
        // through.
        if (!def || def->walkable) {
            v = 0;
            new_acce = {0, 1, 0};
        } else {
            new_acce = {0, -9.8, 0};
        }
        new_velocity = heading_velocity(v, yaw, vel.y);
        object.set_pos(pos);
    } else if (is_water(game, pos + Vec3(0, 0.5, 0))) {
        // The boat is under water and is pushed up, harder while it sinks: vy -2 gets acceleration
        // 20, vy 3 gets 5, and from 5 on the speed is held at 5.
        double vy = vel.y;
        if (vy >= 5) {
            vy = 5;
        } else if (vy < 0) {
            new_acce = {0, 20, 0};
        } else {
            new_acce = {0, 5, 0};
        }
        new_velocity = heading_velocity(v, yaw, vy);
        object.set_pos(pos);
    } else {
        // At the surface a slow boat snaps to the waterline, y 1.37 becoming 1.5; one moving up or
        // down at 1 or more keeps its vertical speed.
        if (std::abs(vel.y) < 1) {
            pos.y = std::floor(pos.y) + 0.5;
            new_velocity = heading_velocity(v, yaw, 0);
        } else {
            new_velocity = heading_velocity(v, yaw, vel.y);
        }
        object.set_pos(pos);
    }
    object.set_velocity(new_velocity);
    object.set_acceleration(new_acce);
}

engine::ItemStack Boats::place(engine::ItemStack stack, engine::Actor* placer, const engine::PointedThing& pointed) {
    if (pointed.is_node()) {
        const engine::Node under = game.map().get_node(pointed.under);
        const engine::NodeDef* udef = game.registry().node(under.name);
        const bool sneak = placer && placer->get_player_control().sneak;
        if (udef && udef->on_rightclick && !sneak) {
            std::optional<engine::ItemStack> r = udef->on_rightclick(pointed.under, under, placer, stack, &pointed);
            return r ? *r : stack;
        }
    }
    if (!pointed.is_node() || game.registry().item_group(game.map().get_node(pointed.under).name, "water") == 0)
        return stack;
    // Half a node above the centre of the water node is its upper face, where the boat floats.
    const ObjectRef boat = game.objects().add_entity(pointed.under + Vec3(0, 0.5, 0), kBoat);
    // If no entity came to be, the item is kept.
    if (!boat.valid()) return stack;
    if (placer) boat.set_yaw(placer->get_look_horizontal());
    if (!(placer && creative_for(game, placer->get_player_name()))) stack.take(1);
    return stack;
}

}  // namespace boats
