/*
 * Turns a handle, an object table pointer plus an id, into reads and writes of the record behind
 * it. Methods look the record up through record() at the time of the call, so a handle that
 * outlives its object gives empty, null or default results from getters and false from setters.
 * Plain values such as velocity are written straight into the record, while position, attachment,
 * health and removal go through the table, which has its index and lists to keep in step. Calls
 * into an entity's own code run inside a CallbackScope, which holds off freeing the record. Colour
 * text is parsed and printed here for the name tag setters.
 */
#include "engine/object.hpp"

#include <cmath>
#include <cstdio>

#include "engine/effects.hpp"
#include "engine/entity.hpp"
#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/objects.hpp"
#include "engine/players.hpp"

namespace engine {

namespace {

// The -1 lets Color::parse tell a bad character from the digit 0.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Checked before a vector is stored: one NaN would spread into later sums, and comparisons with it
// are false.
bool finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

// "#f80" gives 255, 136, 0 with alpha 255. Anything but "#" and 3, 4, 6 or 8 hex digits gives
// nothing, never a half-filled colour.
std::optional<Color> Color::parse(std::string_view text) {
    if (text.empty() || text[0] != '#') return std::nullopt;
    text.remove_prefix(1);
    size_t n = text.size();
    // The length test also bounds the index into d, which holds eight digits.
    if (n != 3 && n != 4 && n != 6 && n != 8) return std::nullopt;
    int d[8] = {};
    for (size_t i = 0; i < n; ++i) {
        d[i] = hex_digit(text[i]);
        if (d[i] < 0) return std::nullopt;
    }
    Color c;
    if (n <= 4) {
        // Times 17 equals writing the digit twice: a is 10, and 10 * 17 = 170 = 0xaa, so a single
        // f reaches the full 255.
        c.r = uint8_t(d[0] * 17);
        c.g = uint8_t(d[1] * 17);
        c.b = uint8_t(d[2] * 17);
        c.a = n == 4 ? uint8_t(d[3] * 17) : 255;
    } else {
        c.r = uint8_t(d[0] * 16 + d[1]);
        c.g = uint8_t(d[2] * 16 + d[3]);
        c.b = uint8_t(d[4] * 16 + d[5]);
        c.a = n == 8 ? uint8_t(d[6] * 16 + d[7]) : 255;
    }
    return c;
}

// Alpha is left out when it is 255, the value parse fills in for a missing one, so the text reads
// back as the same colour.
std::string Color::to_string() const {
    char buf[16];
    if (a == 255)
        std::snprintf(buf, sizeof buf, "#%02x%02x%02x", r, g, b);
    else
        std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", r, g, b, a);
    return buf;
}

// Null for an empty handle as well as for an id the table does not find. The pointer is for use
// within one call: the record may be freed once callbacks have run.
ServerObject* ObjectRef::record() const {
    return objects_ && id_ ? objects_->get(id_) : nullptr;
}

bool ObjectRef::valid() const {
    return record() != nullptr;
}

bool ObjectRef::is_player() const {
    auto* o = record();
    return o && o->player;
}

std::string ObjectRef::get_player_name() const {
    auto* o = record();
    return o && o->player ? o->player->name() : std::string();
}

std::string ObjectRef::get_entity_name() const {
    auto* o = record();
    return o ? o->kind : std::string();
}

Entity* ObjectRef::entity() const {
    auto* o = record();
    return o ? o->entity.get() : nullptr;
}

Player* ObjectRef::player() const {
    auto* o = record();
    return o ? o->player : nullptr;
}

// One lookup for several values. The entity pointer is borrowed from the record and lives no
// longer than it does.
std::optional<ObjectState> ObjectRef::state() const {
    auto* o = record();
    if (!o) return std::nullopt;
    return ObjectState{o->entity.get(), o->player, o->pos, o->rotation, o->hp};
}

Value ObjectRef::field(std::string_view name) const {
    auto* o = record();
    if (!o || !o->entity) return {};
    // The entity may remove itself in this call; without the scope its record, and the entity with
    // it, would be freed while its method is running.
    Objects::CallbackScope scope(*objects_);
    return o->entity->field(name);
}

// False for players too: their records carry no entity.
bool ObjectRef::set_field(std::string_view name, Value value) const {
    auto* o = record();
    if (!o || !o->entity) return false;
    Objects::CallbackScope scope(*objects_);
    return o->entity->set_field(name, std::move(value));
}

std::optional<Vec3> ObjectRef::get_pos() const {
    auto* o = record();
    if (!o) return std::nullopt;
    return o->pos;
}

// An attached object is refused because carry_children works out its position from the parent and
// would overwrite this one.
bool ObjectRef::set_pos(Vec3 pos) const {
    auto* o = record();
    if (!o || o->parent) return false;
    if (!finite(pos)) {
        objects_->game().log().warning("", "set_pos: a position that is not a number is ignored");
        return false;
    }
    // Through the table, since a new position can mean another grid cell and has to be passed on
    // to the children.
    objects_->set_position(*o, pos);
    return true;
}

// The second argument is ignored: the object is at the target at once, under the same refusals as
// set_pos.
bool ObjectRef::move_to(Vec3 pos, bool) const {
    return set_pos(pos);
}

std::optional<Vec3> ObjectRef::get_velocity() const {
    auto* o = record();
    if (!o) return std::nullopt;
    return o->velocity;
}

// Accepted for an attached object as well, but step_object does not move such an object while its
// parent holds it.
bool ObjectRef::set_velocity(Vec3 v) const {
    auto* o = record();
    if (!o || !finite(v)) return false;
    o->velocity = v;
    return true;
}

bool ObjectRef::add_velocity(Vec3 v) const {
    auto* o = record();
    if (!o || !finite(v)) return false;
    o->velocity += v;
    return true;
}

std::optional<Vec3> ObjectRef::get_acceleration() const {
    auto* o = record();
    if (!o) return std::nullopt;
    return o->acceleration;
}

bool ObjectRef::set_acceleration(Vec3 a) const {
    auto* o = record();
    if (!o || !finite(a)) return false;
    o->acceleration = a;
    return true;
}

std::optional<double> ObjectRef::get_yaw() const {
    auto* o = record();
    if (!o) return std::nullopt;
    return o->rotation.y;
}

// In radians, as carry_children passes the value to sine and cosine.
bool ObjectRef::set_yaw(double yaw) const {
    auto* o = record();
    if (!o || !std::isfinite(yaw)) return false;
    o->rotation.y = yaw;
    if (!o->children.empty()) objects_->set_position(*o, o->pos);  // riders turn with it
    return true;
}

std::optional<Vec3> ObjectRef::get_rotation() const {
    auto* o = record();
    if (!o) return std::nullopt;
    return o->rotation;
}

bool ObjectRef::set_rotation(Vec3 r) const {
    auto* o = record();
    if (!o || !finite(r)) return false;
    o->rotation = r;
    // The position is unchanged; the call is made because it places the children again. Of the
    // three angles only y turns their offsets.
    if (!o->children.empty()) objects_->set_position(*o, o->pos);
    return true;
}

std::optional<int> ObjectRef::get_hp() const {
    auto* o = record();
    if (!o) return std::nullopt;
    return o->hp;
}

// True means that the object exists, not that its health changed: the table leaves a dead player's
// health alone.
bool ObjectRef::set_hp(int hp) const {
    auto* o = record();
    if (!o) return false;
    objects_->set_hp(*o, hp);
    return true;
}

// Gives the damage worked out from tool and armour, which need not be the health lost: an entity
// may handle the punch itself.
int ObjectRef::punch(ObjectRef puncher, double time_from_last_punch, const ToolCapabilities& caps,
                     std::optional<Vec3> dir) const {
    auto* o = record();
    if (!o) return 0;
    return objects_->punch(*o, puncher, time_from_last_punch, caps, dir);
}

bool ObjectRef::right_click(ObjectRef clicker) const {
    auto* o = record();
    if (!o || !o->entity) return false;
    Objects::CallbackScope scope(*objects_);
    o->entity->on_rightclick(clicker);
    return true;
}

// Within a callback the record is only marked and is freed later. A player's record goes by
// Objects::remove_player_object instead.
bool ObjectRef::remove() const {
    auto* o = record();
    if (!o) return false;
    if (o->player) {
        objects_->game().log().warning("", "remove: players cannot be removed (" + o->player->name() + ")");
        return false;
    }
    objects_->mark_removed(*o);
    return true;
}

std::optional<ObjectProperties> ObjectRef::get_properties() const {
    auto* o = record();
    if (!o) return std::nullopt;
    return o->props;
}

bool ObjectRef::set_properties(const ObjectProperties& props) const {
    auto* o = record();
    if (!o) return false;
    o->props = props;
    if (o->player) {
        // At least 1, the same floor as in Objects::set_hp. A player at 15 whose new maximum is 10
        // goes down to 10; with this floor the cap cannot bring health to 0, so no death has to be
        // reported.
        o->props.hp_max = std::max(o->props.hp_max, 1);
        if (o->hp > o->props.hp_max) o->hp = o->props.hp_max;
        o->player->set_breath(o->player->get_breath());
    }
    return true;
}

bool ObjectRef::set_animation(Animation animation) const {
    auto* o = record();
    if (!o) return false;
    o->animation = animation;
    return true;
}

std::optional<Animation> ObjectRef::get_animation() const {
    auto* o = record();
    if (!o) return std::nullopt;
    // An object without an animation gives the default one, so an empty result means only that the
    // object is gone.
    return o->animation.value_or(Animation{});
}

// An empty colour keeps the present one. A colour that does not parse leaves the text unchanged
// too, as nothing is written before the check.
bool ObjectRef::set_nametag_attributes(const std::string& text, const std::string& color) const {
    auto* o = record();
    if (!o) return false;
    NametagAttributes a{text, o->props.nametag_color, o->props.nametag_bgcolor};
    if (!color.empty()) {
        auto c = Color::parse(color);
        if (!c) {
            objects_->game().log().warning(
                "", "Name tag colour \"" + color + "\" is not a colour; name tag unchanged");
            return false;
        }
        a.color = *c;
    }
    return set_nametag_attributes(a);
}

bool ObjectRef::set_nametag_attributes(const NametagAttributes& attrs) const {
    auto* o = record();
    if (!o) return false;
    o->props.nametag = attrs.text;
    o->props.nametag_color = attrs.color;
    o->props.nametag_bgcolor = attrs.bgcolor;
    objects_->game().effects().record_nametag(id_, attrs.text, attrs.color.to_string(), o->pos);
    return true;
}

std::optional<NametagAttributes> ObjectRef::get_nametag_attributes() const {
    auto* o = record();
    if (!o) return std::nullopt;
    return NametagAttributes{o->props.nametag, o->props.nametag_color, o->props.nametag_bgcolor};
}

bool ObjectRef::set_texture_mod(const std::string& mod) const {
    auto* o = record();
    if (!o) return false;
    o->texture_mod = mod;
    return true;
}

std::string ObjectRef::get_texture_mod() const {
    auto* o = record();
    return o ? o->texture_mod : std::string();
}

Groups ObjectRef::get_armor_groups() const {
    auto* o = record();
    return o ? o->armor_groups : Groups{};
}

bool ObjectRef::set_armor_groups(const Groups& groups) const {
    auto* o = record();
    if (!o) return false;
    o->armor_groups = groups;
    return true;
}

bool ObjectRef::set_attach(ObjectRef parent, const std::string& bone, Vec3 position, Vec3 rotation,
                           bool forced_visible) const {
    auto* o = record();
    if (!o) return false;
    auto* p = parent.record();
    if (!p) {
        objects_->game().log().warning("", "set_attach: the parent is gone; not attached");
        return false;
    }
    if (!finite(position) || !finite(rotation)) {
        objects_->game().log().warning("", "set_attach: an offset that is not a number; not attached");
        return false;
    }
    // Walks from the new parent up to the top. If A carries B and B carries C, attaching A to C
    // visits C, B, A and is refused; such a ring would make carry_children call itself without
    // end.
    for (ServerObject* a = p; a; a = a->parent ? objects_->get(a->parent) : nullptr) {
        if (a == o) {
            objects_->game().log().warning(
                "", "set_attach: attaching an object to itself or its own child is refused");
            return false;
        }
    }
    objects_->attach(*o, p, bone, position, rotation, forced_visible);
    return true;
}

// The object stays where it is; only the tie to the parent and the stored offsets go.
bool ObjectRef::set_detach() const {
    auto* o = record();
    if (!o || !o->parent) return false;
    objects_->attach(*o, nullptr, "", {}, {}, false);
    return true;
}

// The offset comes back as it was given, in tenths of a position unit, not as the distance in the
// world.
std::optional<Attachment> ObjectRef::get_attach() const {
    auto* o = record();
    if (!o || !o->parent) return std::nullopt;
    return Attachment{ObjectRef(objects_, o->parent), o->bone, o->attach_position, o->attach_rotation,
                      o->forced_visible};
}

std::vector<ObjectRef> ObjectRef::get_children() const {
    std::vector<ObjectRef> out;
    auto* o = record();
    if (!o) return out;
    for (uint32_t c : o->children)
        if (objects_->get(c)) out.emplace_back(objects_, c);
    return out;
}

// Null for entities. The inventory belongs to the player, so the pointer must not be kept beyond
// it.
Inventory* ObjectRef::get_inventory() const {
    Player* p = player();
    return p ? &p->inventory() : nullptr;
}

ItemStack ObjectRef::get_wielded_item() const {
    Player* p = player();
    return p ? p->get_wielded_item() : ItemStack();
}

bool ObjectRef::set_wielded_item(const ItemStack& item) const {
    Player* p = player();
    return p && p->set_wielded_item(item);
}

std::string ObjectRef::get_wield_list() const {
    return player() ? "main" : "";
}

int ObjectRef::get_wield_index() const {
    Player* p = player();
    return p ? p->get_wield_index() : 0;
}

}  // namespace engine
