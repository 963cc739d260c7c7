/*
 * Runs the life of a dropped stack: spawning or loading gives the entity its item text, and each
 * step ages it and looks at the node below to decide between falling and resting. An item that
 * comes to rest first tries to pour itself into settled neighbours, then stops its physics. The
 * item text is the state the methods share; set_item() keeps it in line with the entity's look and
 * size, and it is emptied before the entity is removed.
 */
#include "builtin/game/item_entity.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>

#include "engine/inventory.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "engine/registry.hpp"
#include "engine/settings.hpp"

namespace builtin {

namespace {

using engine::Vec3;

// Used on activation and again whenever a settled item loses its support.
const Vec3 kGravity{0, -10, 0};

// The look before any stack is known: the entity stays hidden until set_item() shows a valid
// stack.
engine::ObjectProperties initial_properties() {
    engine::ObjectProperties p;
    p.hp_max = 1;
    p.physical = true;
    p.collide_with_objects = false;
    p.collisionbox = engine::Box{-0.3, -0.3, -0.3, 0.3, 0.3, 0.3};
    p.visual = "wielditem";
    p.visual_size = Vec3(0.4, 0.4, 0.4);
    p.textures = {""};
    p.spritediv = {1, 1};
    p.initial_sprite_basepos = {0, 0};
    p.is_visible = false;
    return p;
}

// A number of a table given by a caller as a whole number within 0..max (not a number: 0).
int whole(double v, int max) { return std::isfinite(v) ? int(std::clamp(std::floor(v), 0.0, double(max))) : 0; }

// The stack an item text stands for; damaged texts are the empty stack.
engine::ItemStack stack_of(const std::string& text) { return engine::ItemStack(std::string_view(text)); }

}  // namespace

// A half-full stack, 50 of 100, gives 0.25; a single item that cannot stack, 1 of 1, gives 0.3. A
// maximum below 1 counts as 1, which avoids dividing by zero.
double item_size(int count, int max) { return 0.2 + 0.1 * double(count) / double(max < 1 ? 1 : max); }

// ---- the entity -------------------------------------------------------------------------------

void ItemEntity::show(double size, const std::string& texture) {
    // Reads the current properties and changes some of them, so the rest, such as the physical
    // flag, survive. Nothing happens when the object has none to give.
    std::optional<engine::ObjectProperties> props = object.get_properties();
    if (!props) return;
    props->is_visible = true;
    props->visual = "wielditem";
    props->textures = {texture};
    // Taken from the member, so itemstring must be set before show() is called.
    props->wield_item = itemstring;
    props->visual_size = Vec3(size, size, size);
    props->collisionbox = engine::Box{-size, -size, -size, size, size, size};
    props->automatic_rotate = std::numbers::pi / 2;
    object.set_properties(*props);
}

// An empty or damaged text hides the entity but does not remove it; removal is left to the caller.
void ItemEntity::set_item(const std::string& item) {
    // Parsed before itemstring changes, because on_activate() passes that very member as the
    // argument.
    engine::ItemStack stack = stack_of(item);
    if (stack.empty()) {
        itemstring.clear();
        if (std::optional<engine::ObjectProperties> props = object.get_properties()) {
            props->is_visible = false;
            props->wield_item.clear();
            object.set_properties(*props);
        }
        return;
    }
    const int max = stack.stack_max(game_.registry());
    // The excess of an oversized stack is lost; its wear and metadata are kept.
    if (stack.count > max) stack.count = max;
    itemstring = stack.to_string();
    show(item_size(stack.count, max), stack.name);
}

// Fills the other stack first and keeps the remainder. With a maximum of 99, 60 there and 50 here
// make 110: the other becomes 99 and this one keeps 11. With 20 here the total of 80 fits, and
// this entity goes.
bool ItemEntity::try_merge_with(engine::ItemStack& own_stack, engine::ObjectRef other_object, ItemEntity& other) {
    if (&other == this || own_stack.empty()) return false;
    engine::ItemStack stack = stack_of(other.itemstring);
    if (stack.empty() || !stack.stacks_with(own_stack)) return false;
    const int max = stack.stack_max(game_.registry());
    // A full neighbour is passed over, so the caller can go on to the next one.
    if (stack.count >= max) return false;

    const int total = stack.count + own_stack.count;
    const bool all = total <= max;
    const int taken = all ? total : max;
    const int rest = all ? total : total - max;
    stack.count = taken;
    // Sets the look by stack size, so the larger size for a filled stack has to be applied after
    // it.
    other.set_item(stack.to_string());
    if (!all) {
        // A stack filled by a merge shows larger than one made full, as it always has.
        if (std::optional<engine::ObjectProperties> props = other_object.get_properties()) {
            props->visual_size = Vec3(0.4, 0.4, 0.4);
            props->collisionbox = engine::Box{-0.3, -0.3, -0.3, 0.3, 0.3, 0.3};
            other_object.set_properties(*props);
        }
    }
    // When all fits, rest equals taken and the height stays. In the 60 and 50 case the shift is
    // 0.15 * (11 - 99) / 99, about 0.13 downwards.
    if (std::optional<Vec3> pos = other_object.get_pos())
        other_object.set_pos(*pos + Vec3(0, 0.15 * double(rest - taken) / double(max), 0));

    if (all) {
        own_stack.clear();
        itemstring.clear();
        object.remove();
        return true;
    }
    // own_stack is the caller's object, so its loop goes on with the reduced count.
    own_stack.count = total - max;
    set_item(own_stack.to_string());
    return false;
}

// Accepts two forms of saved text: the serialized table written by get_staticdata(), known by its
// leading "return", and a bare item text. Whether the item was resting is not saved, so a loaded
// item starts out falling and settles anew.
void ItemEntity::on_activate(const std::string& staticdata, double dtime_s) {
    if (staticdata.rfind("return", 0) == 0) {
        std::string error;
        std::optional<engine::Value> data = engine::deserialize(staticdata, &error);
        if (data && data->is_table()) {
            const engine::Table& t = *data->table();
            itemstring = t.get("itemstring").as_string();
            always_collect = t.get("always_collect");
            const engine::Value by = t.get("dropped_by");
            dropped_by = by.is_string() ? *by.string() : "";
            // A saved age that is not a sound number would keep the item for ever.
            const std::optional<double> saved = t.get("age").number();
            // A missing age counts as 0 silently; one that is present but negative, not finite or
            // not a number also gives 0, with a warning.
            double base = 0;
            if (saved && std::isfinite(*saved) && *saved >= 0)
                base = *saved;
            else if (t.has("age"))
                game_.log().warning("builtin", "dropped item: saved age is not a number of seconds; counted from 0");
            // Time spent unloaded counts towards the lifetime: a saved age of 100 and 50 seconds
            // away give 150.
            age = base + (std::isfinite(dtime_s) && dtime_s > 0 ? dtime_s : 0);
        } else {
            game_.log().warning("builtin", "dropped item: damaged saved data" + (error.empty() ? "" : ": " + error));
        }
    } else {
        itemstring = staticdata;
    }
    object.set_armor_groups({{"immortal", 1}});
    // A small hop: at 2 up against a gravity of 10 it climbs about 0.2 nodes before falling.
    object.set_velocity(Vec3(0, 2, 0));
    object.set_acceleration(kGravity);
    // Brings the raw text into its normal form, cuts an oversized count and makes the item
    // visible.
    set_item(itemstring);
}

// The flag and the object's property change together here; on_step() relies on the flag to tell a
// settled item from a falling one.
void ItemEntity::set_physical(bool on) {
    physical_state = on;
    if (std::optional<engine::ObjectProperties> props = object.get_properties()) {
        props->physical = on;
        object.set_properties(*props);
    }
}

// Acts only when the state changes: a settled item on firm ground skips the neighbour search,
// which keeps resting items cheap.
void ItemEntity::on_step(double dtime, const engine::MoveResult&) {
    age += dtime;
    if (ttl_ > 0 && age > ttl_) {
        itemstring.clear();
        object.remove();
        return;
    }
    const std::optional<Vec3> pos = object.get_pos();
    if (!pos) return;
    // The probe lies below the centre, in the supporting node: a half-width of 0.25 on a node
    // centred at height 0 puts the centre at 0.75 and the probe at 0.25.
    const Vec3 p = *pos - Vec3(0, 0.5, 0);
    const std::optional<engine::Node> node = game_.map().get_node_or_nil(p);
    // Once the land is there, a frozen item over walkable ground counts as resting and stays,
    // without a merge; otherwise the last branch lets it fall.
    if (!node) {
        // Hover rather than fall into land that is not there yet.
        object.set_velocity({});
        object.set_acceleration({});
        set_physical(false);
        return;
    }
    const engine::NodeDef* def = game_.registry().node(node->name);
    const std::optional<Vec3> vel = object.get_velocity();
    // An unregistered node counts as support. On a walkable one the vertical speed must be exactly
    // 0, so an item still dropping towards it is not yet resting.
    const bool resting = !def || (def->walkable && vel && vel->y == 0);

    if (resting && physical_state) {
        engine::ItemStack own = stack_of(itemstring);
        for (const engine::ObjectRef& other : game_.objects().get_objects_inside_radius(p, 0.8)) {
            if (other == object || other.get_entity_name() != kItemEntity) continue;
            ItemEntity* e = other.entity_as<ItemEntity>();
            // Only settled items receive a merge; two that are still falling leave each other
            // alone.
            if (!e || e->physical_state) continue;
            // After a full merge this entity is already removed, so nothing more may be done with
            // it. After a partial one the loop offers the remainder to the next neighbour.
            if (try_merge_with(own, other, *e)) return;
        }
        object.set_velocity({});
        object.set_acceleration({});
        set_physical(false);
    } else if (!resting && !physical_state) {
        object.set_velocity({});
        object.set_acceleration(kGravity);
        set_physical(true);
    }
}

bool ItemEntity::on_punch(engine::ObjectRef puncher, double, const engine::ToolCapabilities&, std::optional<Vec3>,
                          int) {
    engine::Inventory* inv = puncher.get_inventory();
    if (inv && !itemstring.empty()) {
        // What does not fit stays on the ground: if 4 of 10 go in, the entity lives on with 6.
        const engine::ItemStack left = inv->add_item("main", stack_of(itemstring));
        if (!left.empty()) {
            set_item(left.to_string());
            return true;
        }
    }
    itemstring.clear();
    object.remove();
    return true;
}

// Marks and the resting state are left out; the age is saved so that reloading does not restart
// the lifetime.
std::string ItemEntity::get_staticdata() {
    engine::TablePtr t = engine::Table::make();
    t->set("itemstring", itemstring);
    t->set("always_collect", always_collect);
    t->set("age", age);
    if (!dropped_by.empty()) t->set("dropped_by", dropped_by);
    return engine::serialize(engine::Value(t));
}

engine::Value ItemEntity::field(std::string_view name) const {
    if (name == "itemstring") return itemstring;
    if (name == "physical_state") return physical_state;
    if (name == "age") return age;
    if (name == "dropped_by") return dropped_by.empty() ? engine::Value() : engine::Value(dropped_by);
    if (name == "always_collect") return always_collect;
    // Any other name is looked up among the marks, and gives nil while none has been set.
    return marks_ ? marks_->get(engine::Value(std::string(name))) : engine::Value();
}

// Writes the member alone; the entity's look follows when set_item() next runs.
bool ItemEntity::set_field(std::string_view name, engine::Value value) {
    if (name == "itemstring" && value.is_string()) {
        itemstring = *value.string();
        return true;
    }
    if (name == "age" && value.is_number() && std::isfinite(*value.number())) {
        age = *value.number();
        return true;
    }
    if (name == "dropped_by" && (value.is_string() || value.is_nil())) {
        dropped_by = value.is_string() ? *value.string() : "";
        return true;
    }
    if (name == "always_collect") {
        always_collect = std::move(value);
        return true;
    }
    if (name == "physical_state" && value.is_bool()) {
        physical_state = value.as_bool();
        return true;
    }
    // A known field given a value of the wrong type is refused here, so it cannot end up as a mark
    // that field() would never return.
    if (name == "itemstring" || name == "age" || name == "dropped_by" || name == "physical_state") return false;
    if (!marks_) marks_ = engine::Table::make();
    marks_->set(std::string(name), std::move(value));
    return true;
}

// ---- spawning and registration ----------------------------------------------------------------

engine::ObjectRef spawn_item(engine::Game& game, Vec3 pos, const engine::ItemStack& item) {
    if (item.empty()) return {};
    // The entity is added first and receives its stack afterwards, through set_item().
    engine::ObjectRef obj = game.objects().add_entity(pos, kItemEntity);
    ItemEntity* e = obj.entity_as<ItemEntity>();
    if (!e) return {};
    e->set_item(item.to_string());
    return obj;
}

engine::ObjectRef spawn_item(engine::Game& game, Vec3 pos, const engine::Value& item) {
    if (const std::string* text = item.string()) return spawn_item(game, pos, engine::ItemStack(std::string_view(*text)));
    const engine::Table* t = item.table();
    if (!t) return {};
    const engine::Value name = t->get("name");
    if (!name.is_string()) return {};
    // A missing count means 1 and missing wear 0. Fractions are cut and values held in range: a
    // count of 2.7 becomes 2.
    engine::ItemStack stack(*name.string(), whole(t->get("count").as_number(1), engine::kMaxCount),
                            whole(t->get("wear").as_number(0), engine::kMaxWear));
    if (const engine::Value meta = t->get("metadata"); meta.is_string()) {
        if (std::optional<engine::ItemMeta> m = engine::ItemMeta::deserialize(*meta.string()))
            stack.meta = *m;
        else
            stack.meta.set_string("", *meta.string());
    }
    return spawn_item(game, pos, stack);
}

void register_item_entity(engine::Game& game) {
    const double ttl = game.settings().get_number("item_entity_ttl").value_or(kDefaultItemTtl);
    engine::EntityKind kind;
    kind.initial_properties = initial_properties();
    // The lifetime is copied into the factory, so a later change of the setting does not reach new
    // items; the game is held by reference and must outlive the factory.
    kind.make = [&game, ttl] { return std::make_unique<ItemEntity>(game, ttl); };
    game.objects().register_entity(std::string(":") + kItemEntity, std::move(kind));
}

namespace {

const engine::PackageRegistration registration{
    {.name = "builtin", .dir = "builtin/game", .load = [](engine::Game& game) { register_item_entity(game); }}};

}  // namespace

}  // namespace builtin
