// The crossbow and its coloured arrows, which fly as slow entities and stick where they hit.
#include <cctype>
#include <cmath>

#include "engine/actor.hpp"
#include "engine/crafting.hpp"
#include "engine/inventory.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/players.hpp"
#include "engine/scheduler.hpp"
#include "engine/sight.hpp"
#include "mods/shooter/files.hpp"
#include "mods/shooter/shooter.hpp"

namespace shooter {

using engine::ItemStack;
using engine::ObjectRef;
using engine::Vec3;

namespace {

// Using the plain crossbow swaps it for a loaded tool of one colour and takes that arrow; using
// the loaded tool spawns an ArrowEntity and gives the plain crossbow back with more wear. The
// arrow is steered by its state string: "flight" until it hits, "stuck" while its node holds it,
// "dropped" once that node is gone. A shot at something already pointed at is settled by
// fire_crossbow, while on_step looks for hits along the way for the rest. Callers set the state
// before stop, which reads it to choose between hanging and falling.
constexpr const char* kArrowEntity = "shooter:arrow_entity";
constexpr const char* kCrossbow = "shooter:crossbow";
const std::string kArrowPrefix = "shooter:arrow_";
const std::string kLoadedPrefix = "shooter:crossbow_loaded_";

// False for an empty string, so a bare arrow prefix names no colour. The cast matters because
// isalpha is undefined for negative char values.
bool letters(std::string_view s) {
    if (s.empty()) return false;
    for (char ch : s)
        if (!std::isalpha(static_cast<unsigned char>(ch))) return false;
    return true;
}

// Returns the loaded crossbow that replaces the stack, or nothing after a click when no known
// arrow is found. The slot after the wielded one is tried first, so a player picks the colour by
// placing an arrow there; otherwise the first match in the order of sh.colors wins.
std::optional<ItemStack> load_crossbow_use(Shooter& sh, ItemStack stack, engine::Actor* user) {
    if (!user) return std::nullopt;
    engine::Inventory* inv = user->get_inventory();
    auto load = [&](const std::string& color) {
        sh.play("shooter_reload", user->object());
        if (!sh.creative()) inv->remove_item("main", ItemStack(kArrowPrefix + color));
        // The wear moves to the loaded tool and back again in fire_crossbow, so swapping items
        // does not repair the crossbow.
        return ItemStack(kLoadedPrefix + color, 1, stack.wear);
    };
    if (inv) {
        const ItemStack next = inv->get_stack("main", user->get_wield_index() + 1);
        if (next.name.starts_with(kArrowPrefix)) {
            const std::string color = next.name.substr(kArrowPrefix.size());
            // Only a colour this crossbow knows: any other would load a crossbow that does not exist.
            if (letters(color) && std::find(sh.colors.begin(), sh.colors.end(), color) != sh.colors.end())
                return load(color);
        }
        for (const std::string& color : sh.colors)
            if (inv->contains_item("main", ItemStack(kArrowPrefix + color))) return load(color);
    }
    sh.play("shooter_click", user->object());
    return std::nullopt;
}

// Once there is a user, each path returns the unloaded crossbow, even when no arrow could be
// spawned: the arrow was already taken on loading.
std::optional<ItemStack> fire_crossbow(Shooter& sh, const std::string& color, const ItemStack& stack,
                                       engine::Actor* user, const engine::PointedThing& pointed) {
    if (!user) return std::nullopt;
    engine::Game& game = sh.game;
    const ObjectRef me = user->object();
    sh.play("shooter_click", me);
    ItemStack out(kCrossbow, 1, stack.wear);
    // With the 50 uses set in load_crossbow, a shot costs 65535 / 50 = 1310.7 wear.
    if (!sh.creative()) out.add_wear(65535.0 / sh.SHOOTER_CROSSBOW_USES);
    if (!me.valid()) return out;
    const Vec3 dir = user->get_look_dir();
    const Vec3 start = user->get_pos() + Vec3(0, 1.5, 0);
    const ObjectRef obj = game.objects().add_entity(start, kArrowEntity);
    ArrowEntity* arrow = obj.entity_as<ArrowEntity>();
    if (!arrow) return out;
    if (!arrow->player.valid()) arrow->player = me;
    // on_step does nothing in the "init" state, so without this the arrow would neither look for
    // hits nor age.
    arrow->state = "flight";
    arrow->color = color;
    if (std::optional<engine::ObjectProperties> props = obj.get_properties()) {
        props->textures = {Shooter::get_texture("arrow_uv", color)};
        obj.set_properties(*props);
    }
    sh.play("shooter_throw", obj);
    obj.set_yaw(user->get_look_yaw() + M_PI);
    const int frame = Shooter::arrow_frame(dir);
    // First and last frame are the same and the speed is 0, which holds the arrow in one pose;
    // on_step picks a new frame as the flight bends.
    obj.set_animation(frame, frame, 0);
    obj.set_velocity(dir * 14);
    // An object with no position leaves target empty and falls through to the free flight at the
    // end.
    if (pointed.is_node() || pointed.is_object()) {
        std::optional<Vec3> target = pointed.is_node() ? std::optional<Vec3>(pointed.under) : pointed.ref.get_pos();
        if (target) {
            bool node_hit = pointed.is_node();
            Vec3 blocking;
            // Something in the way takes the hit instead: even a shot at an object then ends in
            // the blocking node.
            if (!engine::line_of_sight(game, start, *target, &blocking)) {
                target = blocking;
                node_hit = true;
            }
            if (!node_hit) {
                arrow->strike(pointed.ref);
                return out;
            }
            Shooter* self = &sh;
            const Vec3 node = *target;
            // The delay lets the arrow be seen flying, up to 14 * 0.2 = 2.8 nodes, before it is
            // put in place. Everything is captured by value because this function has returned by
            // then, and the entity is looked up again because it may be gone.
            game.scheduler().after(0.2, [self, obj, node, start, dir] {
                ArrowEntity* a = obj.entity_as<ArrowEntity>();
                if (!a) return;
                a->node_pos = node;
                a->state = "stuck";
                a->stop(Shooter::get_target_pos(start, node, dir, 0.66));
                self->play_node_sound(self->game.map().get_node(node).name, node);
            });
            return out;
        }
    }
    // Only free shots get here. The fall is 5 downwards, and the drag of 3 works against a speed
    // of 14 along the same horizontal direction, so forward motion is used up after about 4.7
    // seconds at whatever angle.
    obj.set_acceleration({-3 * dir.x, -5, -3 * dir.z});
    return out;
}

}  // namespace

void ArrowEntity::on_activate(const std::string& staticdata, double dtime_s) {
    object.set_armor_groups({{"immortal", 1}});
    Launched::on_activate(staticdata, dtime_s);
}

// Brings the arrow to rest, at pos if one is given. A stuck arrow gets no acceleration and hangs
// there; in the other states it falls with 10. From here on it is physical with a box a quarter
// node wide, where in flight it had none.
void ArrowEntity::stop(std::optional<Vec3> pos) {
    Vec3 acc(0, -10, 0);
    if (state == "stuck") {
        acc = {};
        if (!pos) pos = object.get_pos();
    }
    if (pos) object.set_pos(*pos);
    if (std::optional<engine::ObjectProperties> props = object.get_properties()) {
        props->physical = true;
        props->collisionbox = {-1.0 / 8, -1.0 / 8, -1.0 / 8, 1.0 / 8, 1.0 / 8, 1.0 / 8};
        object.set_properties(*props);
    }
    object.set_velocity({});
    object.set_acceleration(acc);
}

// Punches only when the owner is still valid and is not the target, but the arrow stops in either
// case. The state is left alone, so an arrow in flight falls from the target's position.
void ArrowEntity::strike(ObjectRef target) {
    if (player.valid() && sh->is_valid_object(target) && !(target == player)) {
        const std::optional<Vec3> ppos = player.get_pos();
        const std::optional<Vec3> tpos = target.get_pos();
        if (ppos && tpos) {
            const engine::Player* p = player.player();
            // For a player this is the look direction at the moment of the hit, not at the shot;
            // other owners get the line from them to the target.
            const Vec3 look = p ? p->get_look_dir() : engine::normalize(*tpos - *ppos);
            sh->spawn_particles(Shooter::get_target_pos(*ppos, *tpos, look, 0));
            target.punch(player, sh->SHOOTER_ARROW_TOOL_CAPS.full_punch_interval, sh->SHOOTER_ARROW_TOOL_CAPS, look);
        }
    }
    // Asked again after the punch, which may have removed the target; the arrow then stops where
    // it is.
    if (std::optional<Vec3> tp = target.get_pos())
        stop(*tp);
    else
        stop();
}

// Lifetime runs down in every state but "init", so stuck and dropped arrows vanish too. The timer
// is shared: stuck arrows check their node after more than 1 second, flying ones scan after more
// than 0.2.
void ArrowEntity::on_step(double dtime, const engine::MoveResult&) {
    if (state == "init") return;
    timer += dtime;
    lifetime -= dtime;
    if (lifetime < 0) {
        object.remove();
        return;
    }
    if (state == "dropped") return;
    if (state == "stuck") {
        if (timer > 1) {
            const engine::NodeDef* def = game->registry().node(game->map().get_node(node_pos).name);
            // A node that was dug away reads as one that can be walked through, and the arrow
            // falls. An unregistered node has no definition and keeps holding it.
            if (def && !def->walkable) {
                state = "dropped";
                stop();
            }
            timer = 0;
        }
        return;
    }
    if (state != "flight" || timer <= 0.2) return;
    timer = 0;
    const std::optional<Vec3> pos = object.get_pos();
    const std::optional<Vec3> vel = object.get_velocity();
    if (!pos || !vel) return;
    const Vec3 dir = engine::normalize(*vel);
    const int frame = Shooter::arrow_frame(dir);
    object.set_animation(frame, frame, 0);
    for (const ObjectRef& o : game->objects().get_objects_inside_radius(*pos, 5)) {
        // Skips the arrow itself and its owner, who are both near at the start of a flight.
        if (o == object || o == player || !sh->is_valid_object(o)) continue;
        const std::optional<Vec3> op = o.get_pos();
        if (!op) continue;
        // Entities use the box of their registered kind; one without a known kind keeps the player
        // box.
        engine::Box box = kPlayerBox;
        Vec3 centre = *op + sh->config.SHOOTER_PLAYER_OFFSET;
        if (!o.is_player()) {
            if (const engine::EntityKind* kind = game->objects().entity_kind(o.get_entity_name()))
                box = kind->initial_properties.collisionbox;
            centre = *op + sh->config.SHOOTER_ENTITY_OFFSET;
        }
        // The loop goes on after a hit, so one scan can strike several objects.
        if (sh->get_intersect_pos({*pos, dir}, {centre, {-1, 0, -1}}, box)) strike(o);
    }
    if (!object.valid()) return;
    Vec3 blocking;
    // At 14 nodes a second the arrow covers about 2.8 nodes between scans, so looking 5 ahead
    // leaves no gap. A still arrow has no direction to look along.
    if (engine::length(dir) > 0 && !engine::line_of_sight(*game, *pos, *pos + dir * 5, &blocking)) {
        node_pos = blocking;
        state = "stuck";
        stop(Shooter::get_target_pos(*pos, blocking, dir, 0.66));
        sh->play_node_sound(game->map().get_node(blocking).name, blocking);
    }
}

// A player's punch picks the arrow up, in any state. With a full inventory it stays where it is,
// so nothing is lost.
bool ArrowEntity::on_punch(ObjectRef puncher, double, const engine::ToolCapabilities&, std::optional<Vec3>, int) {
    if (!puncher.is_player()) return true;
    engine::Inventory* inv = puncher.get_inventory();
    const ItemStack item(kArrowPrefix + color);
    if (inv && inv->room_for_item("main", item)) {
        inv->add_item("main", item);
        object.remove();
    }
    return true;
}

engine::Value ArrowEntity::field(std::string_view name) const {
    if (name == "state") return state;
    if (name == "color") return color;
    return {};
}

// Sets the shared numbers, then registers items, entity and recipes. The callbacks keep a pointer
// to sh and read it when they run, so sh must outlive the registrations.
void load_crossbow(engine::Game& game, Shooter& sh) {
    sh.SHOOTER_CROSSBOW_USES = 50;
    sh.SHOOTER_ARROW_TOOL_CAPS = engine::ToolCapabilities{};
    sh.SHOOTER_ARROW_TOOL_CAPS.damage_groups = {{"fleshy", 2}};
    sh.SHOOTER_ARROW_LIFETIME = 180;
    Shooter* self = &sh;
    engine::Registry& reg = game.registry();
    for (const std::string& color : sh.colors) {
        engine::ItemDef arrow;
        arrow.type = engine::ItemType::Craft;
        arrow.name = kArrowPrefix + color;
        std::string shown = color;
        if (!shown.empty()) shown[0] = char(std::toupper(static_cast<unsigned char>(shown[0])));
        arrow.description = shown + " Arrow";
        arrow.inventory_image = Shooter::get_texture("arrow_inv", color);
        reg.register_craftitem(std::move(arrow));

        engine::ItemDef loaded;
        loaded.type = engine::ItemType::Tool;
        loaded.name = kLoadedPrefix + color;
        loaded.description = "Crossbow";
        loaded.inventory_image = Shooter::get_texture("crossbow_loaded", color);
        loaded.groups = {{"not_in_creative_inventory", 1}};
        loaded.on_use = [self, color](ItemStack stack, engine::Actor* user, const engine::PointedThing& pointed) {
            return fire_crossbow(*self, color, stack, user, pointed);
        };
        reg.register_tool(std::move(loaded));
    }
    engine::ItemDef bow;
    bow.type = engine::ItemType::Tool;
    bow.name = kCrossbow;
    bow.description = "Crossbow";
    bow.inventory_image = "shooter_crossbow.png";
    bow.on_use = [self](ItemStack stack, engine::Actor* user, const engine::PointedThing&) {
        return load_crossbow_use(*self, stack, user);
    };
    reg.register_tool(std::move(bow));
    reg.register_alias("shooter:arrow", "shooter:arrow_white");
    reg.register_alias("shooter:crossbow_loaded", "shooter:crossbow_loaded_white");

    engine::EntityKind kind;
    kind.initial_properties.physical = false;
    kind.initial_properties.visual = "mesh";
    kind.initial_properties.mesh = "shooter_arrow.b3d";
    kind.initial_properties.visual_size = {1, 1, 1};
    kind.initial_properties.textures = {Shooter::get_texture("arrow_uv", "white")};
    // Not physical and without a box, the arrow is not stopped by collisions in flight; hits come
    // from the checks in on_step and fire_crossbow.
    kind.initial_properties.collisionbox = {0, 0, 0, 0, 0, 0};
    engine::Game* g = &game;
    kind.make = [g, self] {
        auto e = std::make_unique<ArrowEntity>();
        e->game = g;
        e->sh = self;
        e->lifetime = self->SHOOTER_ARROW_LIFETIME;
        return e;
    };
    game.objects().register_entity(kArrowEntity, std::move(kind));

    if (!sh.config.SHOOTER_ENABLE_CRAFTING) return;
    engine::Crafting& c = game.crafting();
    c.register_craft(shaped(kCrossbow, {{"default:stick", "default:stick", "default:stick"},
                                 {"default:stick", "default:stick", ""},
                                 {"default:stick", "", "default:bronze_ingot"}}));
    c.register_craft(shaped("shooter:arrow_white", {{"default:steel_ingot", "", ""},
                                 {"", "default:stick", "default:paper"},
                                 {"", "default:paper", "default:stick"}}));
    // White has its own recipe above and is the base for the rest: red takes dye:red beside a
    // white arrow.
    for (const std::string& color : sh.colors)
        if (color != "white")
            c.register_craft(shaped(kArrowPrefix + color, {{"", "dye:" + color, "shooter:arrow_white"}}));
}

}  // namespace shooter
