// The creature framework stand-in: kinds, spawning, eggs, aliases, projectiles, the click
// operations and what a creature does each step.
#include "platform/packages/mobs/mobs.hpp"

#include <algorithm>
#include <cmath>

#include "engine/chat.hpp"
#include "engine/effects.hpp"
#include "engine/interact.hpp"
#include "engine/inventory.hpp"
#include "engine/item.hpp"
#include "engine/light.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/node_actions.hpp"
#include "engine/objects.hpp"
#include "engine/players.hpp"
#include "engine/pointed.hpp"
#include "engine/protection.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"

namespace mobs {

using engine::ObjectRef;
using engine::Value;
using engine::Vec3;

namespace {

// Fall damage: nodes fallen beyond this hurt one point each.
constexpr double kSafeFall = 3;

// Takes the time as a fraction of the day. Both ends count as day, so 0.2 and 0.8 give true and
// 0.19 gives false. Spawn rules, light damage and docile_by_day share this one test.
bool daytime(double tod) { return tod >= 0.2 && tod <= 0.8; }

// Scales the box around the object's own position, so the bottom moves up as well as the top
// coming down: a miny of -1 becomes -0.5.
engine::Box half_box(const engine::Box& b) {
    return engine::Box{b.minx / 2, b.miny / 2, b.minz / 2, b.maxx / 2, b.maxy / 2, b.maxz / 2};
}

// Compares names exactly as written. For the follow lists the callers resolve the held item's name
// first, so an entry has to be the resolved name to match.
bool in_list(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// A node name matches a replace or spawn entry ("group:x" allowed).
bool node_matches(const engine::Registry& reg, const std::string& entry, const std::string& name) {
    // rfind with position 0 tests the prefix alone, and substr(6) skips the six characters of
    // "group:", so "group:flora" asks for the item's rating in "flora".
    if (entry.rfind("group:", 0) == 0) return reg.item_group(name, entry.substr(6)) > 0;
    // Both sides are resolved, so an entry written with an alias still matches the node placed
    // under its current name.
    return reg.resolve(entry) == reg.resolve(name);
}

// Uses up one of the held item, except for creative players. The stack is a local copy, so it has
// to be written back for the change to reach the player.
void take_one(Mobs& m, engine::Actor& clicker) {
    if (m.is_creative(clicker.get_player_name())) return;
    engine::ItemStack stack = clicker.get_wielded_item();
    stack.take(1);
    clicker.set_wielded_item(stack);
}

// An empty name means the actor is no named player, and then there is nobody to send the text to.
void tell(engine::Game& game, const std::string& name, const std::string& text) {
    if (!name.empty()) game.chat().send_chat_message_to_player(name, text);
}

}  // namespace

Mobs::Mobs(engine::Game& g) : game(g) {}

// Moves the definition into one shared constant that every creature of the kind points to. What
// can differ between creatures is copied out of it in the Creature constructor.
bool Mobs::register_mob(const std::string& name, MobDef def) {
    auto shared = std::make_shared<const MobDef>(std::move(def));
    engine::EntityKind kind;
    engine::ObjectProperties& p = kind.initial_properties;
    p.hp_max = std::max(1, shared->hp_max);
    p.physical = true;
    p.collisionbox = shared->collisionbox;
    p.visual = shared->visual;
    p.mesh = shared->mesh;
    p.visual_size = shared->visual_size;
    // The first texture set is just the kind's starting look; on_activate picks one of the sets
    // for each new creature.
    if (!shared->textures.empty()) p.textures = shared->textures.front();
    p.makes_footstep_sound = shared->makes_footstep_sound;
    p.stepheight = shared->stepheight;
    // One drop list for the whole kind, as the framework keeps it.
    auto drops = std::make_shared<Drops>(shared->drops);
    // The factory keeps this raw pointer for as long as the kind is registered, so the Mobs table
    // has to outlive the creatures it makes.
    Mobs* self = this;
    kind.make = [self, shared, drops] {
        auto c = std::make_unique<Creature>(*self, shared);
        c->drops = drops;
        return c;
    };
    // The tables below are filled after the engine has accepted the kind, so a refused name does
    // not become known to register_spawn.
    if (!game.objects().register_entity(name, std::move(kind))) {
        game.log().error(kPackage, "creature kind " + name + " refused");
        return false;
    }
    registered_mobs[name] = shared;
    spawning_mobs[name] = true;
    return true;
}

// Turns a rule into a periodic node action that calls try_spawn at matching nodes. The creature
// has to be registered before its rule, otherwise the rule is refused.
bool Mobs::register_spawn(SpawnDef rule) {
    if (!registered_mobs.count(rule.name) || rule.nodes.empty()) {
        game.log().error(kPackage, "spawning rule for " + rule.name + " refused: unknown creature or no nodes");
        return false;
    }
    spawn_rules.push_back(rule);
    engine::NodeActions::Abm abm;
    abm.label = rule.name + " spawning";
    abm.nodenames = rule.nodes;
    abm.neighbors = rule.neighbors;
    abm.interval = kSpawnInterval;
    // A chance of 0 or less would make no sense as "one in n", so it is raised to 1.
    abm.chance = std::max(1, rule.chance);
    abm.catch_up = false;
    Mobs* self = this;
    // The rule is captured by value, so the action goes on using these settings even if the entry
    // in spawn_rules is changed later.
    abm.action = [self, rule](Vec3 pos, const engine::Node&, int, int) { self->try_spawn(rule, pos); };
    return game.node_actions().register_abm(std::move(abm));
}

// Runs the checks one after another and returns an empty reference at the first that fails. The
// position is the node the creature would stand on, not the one it would occupy.
ObjectRef Mobs::try_spawn(const SpawnDef& rule, Vec3 pos) {
    auto it = registered_mobs.find(rule.name);
    if (it == registered_mobs.end()) return {};
    if (pos.y < rule.min_height || pos.y > rule.max_height) return {};
    // An unset day_toggle allows any time; true asks for day and false for night.
    if (rule.day_toggle && *rule.day_toggle != daytime(game.time_of_day())) return {};
    // Limit of creatures of this kind near.
    int near = 0;
    for (ObjectRef o : game.objects().get_objects_inside_radius(pos, 24))
        if (o.get_entity_name() == rule.name) ++near;
    // The limit is at least 1, so a count of 0 still lets one creature appear when none of its
    // kind is within 24 nodes.
    if (near >= std::max(1, rule.active_object_count)) return {};
    // Room above: as tall as the creature, nothing walkable.
    const engine::Box& cb = it->second->collisionbox;
    // Rounds up to whole nodes: a box from -0.5 to 1.3 is 1.8 tall and needs 2 free nodes. A flat
    // box still needs 1.
    const int height = std::max(1, int(std::ceil(cb.maxy - cb.miny)));
    const Vec3 above = engine::round(pos) + Vec3(0, 1, 0);
    for (int i = 0; i < height; ++i) {
        const std::optional<engine::Node> n = game.map().get_node_or_nil(above + Vec3(0, i, 0));
        // A node that is not loaded counts as blocked, since nothing is known about the room
        // there.
        if (!n || game.registry().node_or_unknown(n->name).walkable) return {};
    }
    const std::optional<int> light = game.lighting().get_node_light(above);
    if (!light || *light < rule.min_light || *light > rule.max_light) return {};
    // Nodes reach half a unit to each side of their centre, so this puts the bottom of the box on
    // the floor of the free node. With miny -0.9 the object sits 0.4 above the centre, and 0.4 -
    // 0.9 gives the floor at -0.5.
    const Vec3 at = above + Vec3(0, -0.5 - cb.miny, 0);
    return game.objects().add_entity(at, rule.name);
}

// The item carries the creature's own name. capture_mob relies on that when it hands out an item
// named after the caught creature.
bool Mobs::register_egg(const std::string& mob, const std::string& description, const std::string& image,
                        int addegg, bool no_creative) {
    engine::ItemDef def;
    def.name = mob;
    def.description = description;
    // The egg overlay is added for addegg equal to 1; with any other number the image is used as
    // it is.
    def.inventory_image = addegg == 1 ? image + "^mobs_chicken_egg_overlay.png" : image;
    if (no_creative) def.groups["not_in_creative_inventory"] = 1;
    Mobs* self = this;
    // Gives nullopt on each path where nothing was placed, and the stack, one smaller outside
    // creative mode, once the creature stands.
    def.on_place = [self, mob](engine::ItemStack stack, engine::Actor* placer,
                               const engine::PointedThing& pointed) -> std::optional<engine::ItemStack> {
        if (!pointed.is_node()) return std::nullopt;
        // Without a placer the name stays empty, and protection is then checked for that empty
        // name.
        const std::string who = placer ? placer->get_player_name() : "";
        const Vec3 at = pointed.above;
        if (self->game.protection().is_protected(at, who)) {
            self->game.protection().record_protection_violation(at, who);
            return std::nullopt;
        }
        const std::optional<engine::Node> n = self->game.map().get_node_or_nil(at);
        if (!n || self->game.registry().node_or_unknown(n->name).walkable) return std::nullopt;
        // Looked up at the moment of placing, so an egg may be registered before its creature. If
        // the kind is not in registered_mobs, a lift of half a node is used instead of one worked
        // out from its box.
        const auto it = self->registered_mobs.find(mob);
        const double lift = it == self->registered_mobs.end() ? 0.5 : -0.5 - it->second->collisionbox.miny;
        if (!self->game.objects().add_entity(engine::round(at) + Vec3(0, lift, 0), mob).valid()) return std::nullopt;
        if (!self->is_creative(who)) stack.take(1);
        return stack;
    };
    game.registry().register_craftitem(std::move(def));
    return true;
}

namespace {

// A creature stored under an old name: it comes back as the new kind where it was.
class OldName : public engine::Entity {
public:
    explicit OldName(engine::Game& game, std::string target) : game_(game), target_(std::move(target)) {}
    // Position and health are read before remove(), because both belong to the object that is
    // about to go.
    void on_activate(const std::string& staticdata, double) override {
        const std::optional<Vec3> pos = object.get_pos();
        const int hp = object.get_hp().value_or(0);
        object.remove();
        if (!pos) return;
        // The saved state is handed on unchanged, so the new creature's on_activate restores
        // owner, taming and the rest from it.
        ObjectRef now = game_.objects().add_entity(*pos, target_, staticdata);
        // Health is carried over separately because a creature's saved state does not contain it.
        // A value of 0 is not passed on, which leaves the new object its own health.
        if (now.valid() && hp > 0) now.set_hp(hp);
    }

private:
    engine::Game& game_;
    std::string target_;
};

}  // namespace

// An old name needs two registrations: an entity kind for creatures already stored in the world,
// and an item alias for the eggs that share the name.
void Mobs::alias_mob(const std::string& old_name, const std::string& new_name) {
    engine::EntityKind kind;
    engine::Game* g = &game;
    kind.make = [g, new_name] { return std::make_unique<OldName>(*g, new_name); };
    if (!game.objects().register_entity(old_name, std::move(kind)))
        game.log().error(kPackage, "alias " + old_name + " refused");
    game.registry().register_alias(old_name, new_name);
    old_names_.push_back(old_name);
}

bool Mobs::register_arrow(const std::string& name, ArrowDef def) {
    auto shared = std::make_shared<const ArrowDef>(std::move(def));
    engine::EntityKind kind;
    engine::ObjectProperties& p = kind.initial_properties;
    // The engine does not collide the projectile, and its box is empty; Arrow::on_step looks for
    // hits itself.
    p.physical = false;
    p.visual = shared->visual;
    p.visual_size = shared->visual_size;
    p.textures = shared->textures;
    p.collisionbox = {0, 0, 0, 0, 0, 0};
    p.glow = shared->glow;
    // Projectiles are not stored with the map, so one in flight is gone after its area unloads.
    p.static_save = false;
    Mobs* self = this;
    kind.make = [self, shared] { return std::make_unique<Arrow>(*self, shared); };
    if (!game.objects().register_entity(name, std::move(kind))) {
        game.log().error(kPackage, "projectile " + name + " refused");
        return false;
    }
    arrows[name] = shared;
    return true;
}

// Returns false when the held item is not one the creature follows, leaving the click to the
// caller. True means the item was accepted and, outside creative mode, used up.
bool Mobs::feed_tame(Creature& c, engine::Actor& clicker, int feed_count, bool breed, bool tame) {
    const engine::ItemStack held = clicker.get_wielded_item();
    if (held.empty() || !in_list(c.def().follow, game.registry().resolve(held.name))) return false;
    take_one(*this, clicker);
    const int hp_max = c.def().hp_max;
    // Healing stops at the kind's hp_max. The test also leaves alone a creature that somehow has
    // more than that.
    if (c.health() < hp_max) c.set_health(std::min(hp_max, c.health() + kFeedHeal));
    // With a feed_count of 4, three feedings leave food at 3; the fourth reaches 4, sets it back
    // to 0 and grants the reward. The counter is saved with the creature, so feedings add up
    // across unloading.
    if (++c.food >= std::max(1, feed_count)) {
        c.food = 0;
        // Here breed has one effect: it makes a child grow up. An adult gets no more from it than
        // the healing.
        if (breed && c.child) c.grow_up();
        if (tame && !c.tamed) {
            c.tamed = true;
            // An owner that was set before the taming is kept; the feeder becomes owner if there
            // was none.
            if (c.owner.empty()) c.owner = clicker.get_player_name();
            tell(game, clicker.get_player_name(), translator("Creature has been tamed!"));
        }
    }
    return true;
}

// Returns true whenever the rune is held, even if the request is turned down, since the click has
// then been answered with a message. The rune is used up on success alone.
bool Mobs::protect(Creature& c, engine::Actor& clicker) {
    const engine::ItemStack held = clicker.get_wielded_item();
    if (held.name != kProtector) return false;
    const std::string who = clicker.get_player_name();
    // The test for an empty name matters for a tamed creature without an owner, because a clicker
    // without a name would otherwise match it.
    if (!c.tamed || c.owner != who || who.empty()) {
        tell(game, who, translator("Not tamed or not yours!"));
        return true;
    }
    if (c.protected_) {
        tell(game, who, translator("Already protected!"));
        return true;
    }
    take_one(*this, clicker);
    c.protected_ = true;
    return true;
}

// Returns true once the click counts as an attempt to catch, also when it misses or is refused.
// False means the click was none of the three ways of catching.
bool Mobs::capture_mob(Creature& c, engine::Actor& clicker, int chance_hand, int chance_net, int chance_lasso,
                       bool force_take, const std::optional<std::string>& replacewith) {
    const engine::ItemStack held = clicker.get_wielded_item();
    int chance = 0;
    // The held item picks which chance applies. An empty hand counts only while sneaking, so a
    // plain click with an empty hand stays free for other uses.
    if (held.name == kNet)
        chance = chance_net;
    else if (held.name == kLasso)
        chance = chance_lasso;
    else if (held.empty() && clicker.get_player_control().sneak)
        chance = chance_hand;
    else
        return false;
    const std::string who = clicker.get_player_name();
    // Ownership counts once the creature is tamed; an untamed one can be taken by anyone.
    // force_take skips the check.
    if (c.tamed && c.owner != who && !force_take) {
        tell(game, who, translator("Not yours!"));
        return true;
    }
    // The roll runs from 1 to 100 and has to be no higher than the chance: 25 succeeds on 1 to 25,
    // 100 cannot miss, and 0 or less misses without a roll.
    if (chance <= 0 || game.random().next(1, 100) > chance) {
        tell(game, who, translator("Missed!"));
        return true;
    }
    // The item is a plain stack of one. Owner, taming and vars are not written into it, so a
    // creature placed from it later starts anew.
    const std::string item = replacewith.value_or(c.name());
    engine::Inventory* inv = clicker.get_inventory();
    const engine::ItemStack egg(item, 1);
    // Taken before the creature is removed, as the place to drop the item when the inventory has
    // no room.
    const std::optional<Vec3> pos = c.object.get_pos();
    if (inv && inv->room_for_item("main", egg))
        inv->add_item("main", egg);
    else if (pos)
        game.objects().add_item(*pos, egg);
    c.object.remove();
    return true;
}

// The is_creative hook may be unset; then nobody counts as creative.
bool Mobs::is_creative(const std::string& name) const {
    return game.interact().is_creative && game.interact().is_creative(name);
}

// Clears a ball of nodes, then hurts players and creatures in twice the radius. It acts for no
// player, so protection is asked with an empty name and protected nodes stay.
void Mobs::boom(Vec3 pos, double radius) {
    const Vec3 c = engine::round(pos);
    const int r = std::max(0, int(std::ceil(radius)));
    engine::Registry& reg = game.registry();
    for (int dx = -r; dx <= r; ++dx)
        for (int dy = -r; dy <= r; ++dy)
            for (int dz = -r; dz <= r; ++dz) {
                // The loops cover a cube, and this cuts it down to a ball. With radius 2.5 the
                // loops run from -3 to 3; offset (2,1,1) gives 6, under 6.25, and goes, while
                // (2,2,0) gives 8 and stays.
                if (dx * dx + dy * dy + dz * dz > radius * radius) continue;
                const Vec3 p = c + Vec3(dx, dy, dz);
                const std::optional<engine::Node> n = game.map().get_node_or_nil(p);
                if (!n || n->name == "air") continue;
                const engine::NodeDef* d = reg.node(n->name);
                // Nodes without a definition survive too, along with those that cannot be dug.
                if (!d || !d->diggable || d->group("unbreakable") > 0 || game.protection().is_protected(p, ""))
                    continue;
                game.map().set_node(p, engine::Node{"air"});
            }
    engine::ToolCapabilities caps;
    caps.full_punch_interval = 1;
    // Damage does not fall off with distance: radius 3 gives 12 to everyone within 6 nodes, before
    // armor.
    caps.damage_groups["fleshy"] = int(std::lround(radius * 4));
    // Dropped items and projectiles are left out. The puncher is empty, so a creature hit here has
    // nobody to turn on.
    for (ObjectRef o : game.objects().get_objects_inside_radius(pos, radius * 2))
        if (o.is_player() || o.entity_as<Creature>()) o.punch({}, 1, caps);
    engine::SoundParams sp;
    sp.pos = pos;
    sp.max_hear_distance = 16;
    game.effects().sound_play(engine::SoundSpec{"tnt_explode"}, sp);
}

// --- creatures

Creature::Creature(Mobs& mobs, std::shared_ptr<const MobDef> def) : mobs_(mobs), def_(std::move(def)) {
    // Copies the kind's values into the creature's own fields, because the shared definition is
    // constant and these may change for one creature. The object is not touched yet; on_activate
    // applies looks and health.
    type = def_->type;
    team = def_->team;
    attack_type = def_->attack_type;
    reach = def_->reach;
    damage = def_->damage;
    view_range = def_->view_range;
    walk_velocity = def_->walk_velocity;
    run_velocity = def_->run_velocity;
    rotate = def_->rotate;
    jump = def_->jump;
    jump_height = def_->jump_height;
    sounds = def_->sounds;
    do_custom = def_->do_custom;
    owner = def_->owner;
    order = def_->order;
    // The adult size and box are kept apart from the object's live properties, so make_child and
    // grow_up both work from the same values.
    base_size = def_->visual_size;
    base_colbox = def_->collisionbox;
    child_texture = def_->child_texture;
}

// Remembers the textures even when the object has no properties to change, so that they are still
// saved and grow_up can put them back.
void Creature::set_texture(std::vector<std::string> textures) {
    base_texture = std::move(textures);
    if (std::optional<engine::ObjectProperties> p = object.get_properties()) {
        p->textures = base_texture;
        object.set_properties(*p);
    }
}

// Halves the stored adult measures, not the current ones, so calling it twice does not shrink the
// creature twice. The flag is set first and therefore gets saved even if the object is gone.
void Creature::make_child() {
    child = true;
    std::optional<engine::ObjectProperties> p = object.get_properties();
    if (!p) return;
    if (!child_texture.empty()) p->textures = child_texture.front();
    p->visual_size = Vec3(base_size.x / 2, base_size.y / 2, base_size.z);
    p->collisionbox = half_box(base_colbox);
    object.set_properties(*p);
}

// Undoes make_child from the stored adult values, including the creature's own texture in place of
// the child one.
void Creature::grow_up() {
    child = false;
    std::optional<engine::ObjectProperties> p = object.get_properties();
    if (!p) return;
    p->textures = base_texture;
    p->visual_size = base_size;
    p->collisionbox = base_colbox;
    object.set_properties(*p);
}

// Brings a creature to life, new or reloaded. Empty state means new; state that cannot be read is
// logged and treated the same way, with fresh health and textures.
void Creature::on_activate(const std::string& staticdata, double) {
    engine::Game& game = mobs_.game;
    std::optional<Value> saved = staticdata.empty() ? std::nullopt : engine::deserialize(staticdata);
    const engine::Table* t = saved ? saved->table() : nullptr;
    if (!staticdata.empty() && !t) game.log().warning(kPackage, name() + ": unreadable saved state, starting anew");
    if (t) {
        // Type and order keep the kind's value when they are missing. The owner becomes empty
        // instead, which matches get_staticdata leaving out an empty owner.
        type = t->get("type").as_string(type);
        owner = t->get("owner").as_string();
        order = t->get("order").as_string(order);
        tamed = t->get("tamed").truthy();
        child = t->get("child").truthy();
        gotten = t->get("gotten").truthy();
        protected_ = t->get("protected").truthy();
        spawned_ = t->get("spawned").truthy();
        food = t->get("food").as_int(0);
        // Saved lists count from 1, as push in get_staticdata builds them.
        if (const engine::Table* tex = t->get("base_texture").table())
            for (size_t i = 1; i <= tex->array_length(); ++i) base_texture.push_back(tex->get(Value(int(i))).as_string());
        if (const engine::Table* v = t->get("vars").table()) vars = v->clone();
    }
    // A saved texture wins, so a creature keeps its look when it is reloaded. For a new one the
    // roll from 1 to n, less 1, gives an index from 0 to n - 1.
    if (base_texture.empty() && !def_->textures.empty())
        base_texture = def_->textures[size_t(game.random().next(1, int(def_->textures.size())) - 1)];
    // Health is rolled just for creatures without saved state. Doing it for reloaded ones would
    // heal or hurt them on each load.
    if (!t) object.set_hp(game.random().next(std::max(1, def_->hp_min), std::max(1, def_->hp_max)));
    object.set_armor_groups({{"fleshy", def_->armor}});
    object.set_acceleration(Vec3(0, def_->fall_speed, 0));
    // Comes before make_child, because it writes the adult textures and would otherwise cover the
    // child's.
    set_texture(base_texture);
    if (child) make_child();
    set_anim("stand");
    // on_spawn decides by its result whether it is done. The answer is saved, so a hook that
    // returned false is called again at the next activation and one that returned true is not.
    if (!spawned_ && def_->on_spawn && object.valid()) spawned_ = def_->on_spawn(*this);
}

// The keys have to match those read in on_activate. Health, the current target, timers and speeds
// are not written, so a reloaded creature takes its speeds from the kind and starts without a
// target.
std::string Creature::get_staticdata() {
    auto t = engine::Table::make();
    t->set("type", type);
    if (!owner.empty()) t->set("owner", owner);
    t->set("order", order);
    t->set("tamed", tamed);
    t->set("child", child);
    t->set("gotten", gotten);
    t->set("protected", protected_);
    t->set("spawned", spawned_);
    t->set("food", food);
    auto tex = engine::Table::make();
    for (const std::string& s : base_texture) tex->push(s);
    t->set("base_texture", tex);
    // vars holds whatever packages stored through set_field, so those values survive unloading
    // too.
    if (!vars->empty()) t->set("vars", vars);
    return engine::serialize(Value(t));
}

// Does nothing if that animation is already set, because on_step's helpers ask for it again at
// each step and would keep restarting it.
void Creature::set_anim(const std::string& which) {
    if (anim_ == which) return;
    const MobAnimation& a = def_->animation;
    int start = 0, end = 0;
    bool found = false;
    // The first range with both ends given wins and later calls change nothing, so the order of
    // the calls below is the order of preference.
    auto pick = [&](const std::optional<int>& s, const std::optional<int>& e) {
        if (found || !s || !e) return;
        start = *s;
        end = *e;
        found = true;
    };
    double speed = a.speed_normal;
    if (which == "walk") pick(a.walk_start, a.walk_end);
    // A kind with a walk range of 0 to 40 and no run range runs with frames 0 to 40, at speed_run
    // if it has one.
    if (which == "run") {
        pick(a.run_start, a.run_end);
        pick(a.walk_start, a.walk_end);
        speed = a.speed_run.value_or(a.speed_normal);
    }
    if (which == "punch") pick(a.punch_start, a.punch_end);
    if (which == "shoot") pick(a.shoot_start, a.shoot_end);
    // Standing is the last resort for every name, including one that is not known here.
    pick(a.stand_start, a.stand_end);
    // Remembered even when no range was found, so the search is not repeated at each step.
    anim_ = which;
    if (found) object.set_animation(start, end, speed);
}

// First the things that happen to the creature: custom code, falls, surroundings, floating and
// jumping. Then one behaviour, the first that applies: standing by order, outside control, attack,
// running away, following, wandering.
void Creature::on_step(double dtime, const engine::MoveResult& moveresult) {
    engine::Game& game = mobs_.game;
    if (do_custom) do_custom(*this, dtime);
    // do_custom may have removed the creature, and nothing below may run on an object that is
    // gone.
    if (!object.valid()) return;
    std::optional<Vec3> p = object.get_pos();
    if (!p) return;
    const Vec3 pos = *p;

    // Falls: the height from where it left the ground to where it lands.
    if (!moveresult.touching_ground) {
        // Keeps the highest point since leaving the ground, so a jump off a ledge is measured from
        // its peak.
        if (!fall_from_ || pos.y > *fall_from_) fall_from_ = pos.y;
    } else if (fall_from_) {
        const double drop = *fall_from_ - pos.y;
        fall_from_.reset();
        // A drop of 7.5 is 4.5 beyond the harmless 3 and costs 4 health, as the part of a node is
        // dropped.
        if (def_->fall_damage && drop > kSafeFall) {
            object.set_hp(health() - int(std::floor(drop - kSafeFall)));
            if (health() <= 0) {
                // on_death has to come before remove(), since it reads the object's position to
                // place the drops.
                on_death({});
                object.remove();
                return;
            }
        }
    }

    env_timer_ += dtime;
    // Damage from the surroundings and the chance of a sound come about once a second, whatever
    // the step length.
    if (env_timer_ >= 1) {
        env_timer_ = 0;
        world_damage(pos);
        if (!object.valid()) return;
        // One chance in 100 each second, so on average a sound every 100 seconds.
        if (!sounds.random.empty() && game.random().next(1, 100) == 1) {
            engine::SoundParams sp;
            sp.object = object.id();
            sp.max_hear_distance = sounds.distance;
            game.effects().sound_play(engine::SoundSpec{sounds.random}, sp);
        }
    }
    if (def_->replace_rate > 0 && !def_->replace_what.empty()) {
        replace_timer_ += dtime;
        if (replace_timer_ >= 1) {
            replace_timer_ = 0;
            // Tried once a second: a replace_rate of 10 means about one replacement attempt in ten
            // seconds.
            if (game.random().next(1, def_->replace_rate) == 1) replace_nodes(pos);
        }
    }

    // Floating in liquids.
    const engine::Node here = game.map().get_node(pos);
    const Vec3 v = object.get_velocity().value_or(Vec3{});
    // In a liquid the pull is a gentle 2 upwards. Everywhere else the kind's fall_speed is set
    // again, otherwise a creature that left the water would keep rising.
    if (def_->floats && game.registry().node_or_unknown(here.name).liquidtype != "none") {
        object.set_acceleration(Vec3(0, 2, 0));
    } else {
        object.set_acceleration(Vec3(0, def_->fall_speed, 0));
    }
    // Jump over what blocks the way.
    if (jump && moveresult.touching_ground) {
        // Looks for a sideways collision, axis 1 being the vertical one, that stopped a creature
        // which had been moving. The upward speed is at least 1.
        for (const engine::Collision& col : moveresult.collisions)
            if (col.axis != 1 && std::hypot(v.x, v.z) < 0.1 && (std::abs(col.old_velocity.x) + std::abs(col.old_velocity.z)) > 0) {
                object.set_velocity(Vec3(v.x, std::max(1.0, jump_height), v.z));
                break;
            }
    }

    if (order == "stand") {
        // Just the sideways speed is cleared; v.y stays, so a creature told to stand still falls.
        object.set_velocity({0, v.y, 0});
        set_anim("stand");
        return;
    }
    // Driven by someone else (a possessing player): only an attack it was given goes on.
    if (vars->get(Value("controlled")).truthy()) {
        if (state == "attack") do_attack(dtime, pos);
        return;
    }
    // A wanderer that reaches a drop it fears turns back.
    if (state == "walk" && moveresult.touching_ground && at_cliff(pos, v)) {
        object.set_yaw(object.get_yaw().value_or(0) + M_PI);
        object.set_velocity({-v.x, v.y, -v.z});
    }
    // No search while an attack is on, so a nearer target does not draw the creature away;
    // do_attack ends the attack.
    if (state != "attack") find_target(pos);
    if (state == "attack") {
        do_attack(dtime, pos);
        return;
    }
    if (runaway_timer_ > 0) {
        runaway_timer_ -= dtime;
        // If the threat no longer has a position, do_runaway gives false and the step goes on to
        // following or wandering.
        if (do_runaway(pos)) return;
    }
    if (do_follow(pos)) return;
    wander(dtime);
}

// Adds up the harm from water, lava and daylight, and is called once a second, so the kind's
// numbers are health per second. It may remove the creature, which is why on_step checks the
// object afterwards.
void Creature::world_damage(Vec3 pos) {
    engine::Game& game = mobs_.game;
    const engine::Node n = game.map().get_node(pos);
    const engine::Registry& reg = game.registry();
    double hurt = 0;
    if (def_->water_damage > 0 && reg.item_group(n.name, "water") > 0) hurt += def_->water_damage;
    if (def_->lava_damage > 0 && reg.item_group(n.name, "lava") > 0) hurt += def_->lava_damage;
    if (def_->light_damage > 0 && daytime(game.time_of_day())) {
        const std::optional<int> light = game.lighting().get_node_light(pos + Vec3(0, 1, 0));
        if (light && *light >= 12) hurt += def_->light_damage;
    }
    if (hurt <= 0) return;
    // The sum is rounded to the nearest whole number: 0.5 costs 1 health, while 0.4 costs nothing.
    object.set_hp(health() - int(std::lround(hurt)));
    if (health() <= 0) {
        on_death({});
        object.remove();
    }
}

// Replaces at most one node per call: the first entry that matches, is not protected and has a
// usable replacement ends the search.
void Creature::replace_nodes(Vec3 pos) {
    engine::Game& game = mobs_.game;
    // Half a node above the bottom of the box is the centre of the node the feet are in. At height
    // 9.5 with miny -1 that is 9.
    const Vec3 feet = engine::round(pos + Vec3(0, base_colbox.miny + 0.5, 0));
    for (const ReplaceEntry& e : def_->replace_what) {
        const Vec3 at = feet + Vec3(0, e.y_offset, 0);
        const std::optional<engine::Node> n = game.map().get_node_or_nil(at);
        if (!n || !node_matches(game.registry(), e.what, n->name)) continue;
        if (game.protection().is_protected(at, "")) continue;
        // An entry's own replacement comes before the kind's general one.
        const std::string with = e.with.value_or(def_->replace_with);
        if (with != "air" && !game.registry().node(with)) continue;
        game.map().set_node(at, engine::Node{with});
        return;
    }
}

// Sets a level course to the target and keeps the vertical speed, so gravity goes on working. At a
// feared drop the creature turns to the target but stops.
void Creature::walk_towards(Vec3 pos, Vec3 target, double speed) {
    const Vec3 d = target - pos;
    const double flat = std::hypot(d.x, d.z);
    const Vec3 v = object.get_velocity().value_or(Vec3{});
    // With the target straight above or below there is no direction to take, and dividing by the
    // distance would fail.
    if (flat <= 0) return;
    // A heading of 0 looks along +z. rotate is taken off for models that face another way; wander
    // adds it back to get the direction of travel.
    object.set_yaw(std::atan2(-d.x, d.z) - rotate);
    if (at_cliff(pos, d)) {
        object.set_velocity({0, v.y, 0});
        return;
    }
    object.set_velocity({d.x / flat * speed, v.y, d.z / flat * speed});
}

// Looks down from a point just ahead and gives true if no walkable node turns up within
// fear_height. With 3 it tests 0.5, 1.5 and 2.5 below the feet, so a drop of two nodes is accepted
// and one of three is not.
bool Creature::at_cliff(Vec3 pos, Vec3 dir) const {
    const int fear = int(std::ceil(def_->fear_height));
    const double flat = std::hypot(dir.x, dir.z);
    if (fear <= 0 || flat <= 0) return false;
    engine::Game& game = mobs_.game;
    // The point lies half a node beyond the edge of the box, so the drop is seen before the
    // creature stands over it.
    const double reach = std::max(std::abs(base_colbox.maxx), std::abs(base_colbox.maxz)) + 0.5;
    const Vec3 ahead = pos + Vec3(dir.x / flat * reach, 0, dir.z / flat * reach);
    const double feet = pos.y + base_colbox.miny;
    for (int i = 0; i < fear; ++i) {
        const std::optional<engine::Node> n = game.map().get_node_or_nil(Vec3(ahead.x, feet - 0.5 - i, ahead.z));
        // Land not loaded is no known drop.
        if (!n || game.registry().node_or_unknown(n->name).walkable) return false;
    }
    return true;
}

// Picks the nearest valid target in view and switches to attacking it. Creatures that are neither
// hostile nor set to attack other creatures skip the search altogether.
void Creature::find_target(Vec3 pos) {
    engine::Game& game = mobs_.game;
    // docile_by_day stops a monster from choosing players by day, but an attack already begun is
    // carried on by do_attack.
    const bool hostile = type == "monster" && !(def_->docile_by_day && daytime(game.time_of_day()));
    if (!hostile && !def_->attacks_monsters && !def_->attack_animals) return;
    ObjectRef best;
    double best_d = view_range + 1;
    for (ObjectRef o : game.objects().get_objects_inside_radius(pos, view_range)) {
        if (o == object) continue;
        std::optional<engine::ObjectState> s = o.state();
        if (!s || s->hp <= 0) continue;
        bool target = false;
        if (s->player) {
            // A tamed monster spares its owner, though not other players.
            target = hostile && !(tamed && o.get_player_name() == owner);
        } else if (const Creature* c = o.entity_as<Creature>()) {
            // attacks_monsters works for any type of creature, while attack_animals has an effect
            // for monsters alone.
            target = (def_->attacks_monsters && c->type == "monster") ||
                     (def_->attack_animals && c->type == "animal" && type == "monster");
        }
        if (!target) continue;
        const double d = engine::distance(pos, s->pos);
        if (d < best_d) {
            best_d = d;
            best = o;
        }
    }
    if (best.valid()) {
        attack = best;
        // Since on_step searches only outside an attack, the war cry below sounds once as the
        // attack starts and not at each step.
        state = "attack";
        if (!sounds.war_cry.empty()) {
            engine::SoundParams sp;
            sp.object = object.id();
            sp.max_hear_distance = sounds.distance;
            game.effects().sound_play(engine::SoundSpec{sounds.war_cry}, sp);
        }
    }
}

void Creature::do_attack(double dtime, Vec3 pos) {
    engine::Game& game = mobs_.game;
    const std::optional<Vec3> target = attack.get_pos();
    // The target is given up at twice the larger of view and reach: with a view of 10 that is
    // beyond 20. The margin keeps a target at the edge of view from being dropped and found again.
    if (!target || attack.get_hp().value_or(0) <= 0 || engine::distance(pos, *target) > std::max(view_range, reach) * 2) {
        state = "stand";
        attack = {};
        set_anim("stand");
        return;
    }
    // A shooter alternates between its shooting and its close-combat phase by counts.
    if (attack_type == "dogshoot" || attack_type == "shoot") {
        // Plain shooters, and dogshoot kinds without a switch, stay in the shooting phase. With
        // counts of 10 and 5 the others shoot for 10 seconds and then close in for 5.
        if (attack_type == "dogshoot" && def_->dogshoot_switch > 0) {
            // The counts are seconds of each phase, shooting first.
            dogshoot_count_ += dtime;
            const double limit = shooting_ ? def_->dogshoot_count_max : def_->dogshoot_count2_max;
            if (dogshoot_count_ >= limit) {
                dogshoot_count_ = 0;
                shooting_ = !shooting_;
            }
        } else {
            shooting_ = true;
        }
        // Within reach even a shooter goes on to the close-combat part below.
        if (shooting_ && engine::distance(pos, *target) > reach) {
            const Vec3 v = object.get_velocity().value_or(Vec3{});
            object.set_velocity({0, v.y, 0});
            const Vec3 d = *target - pos;
            object.set_yaw(std::atan2(-d.x, d.z) - rotate);
            set_anim("shoot");
            shoot_timer_ += dtime;
            if (shoot_timer_ >= def_->shoot_interval) {
                shoot_timer_ = 0;
                shoot(pos, *target);
            }
            return;
        }
    }
    const double dist = engine::distance(pos, *target);
    if (dist > reach) {
        // Without a run speed the walk speed is used, and without either a speed of 1.
        walk_towards(pos, *target, run_velocity.value_or(walk_velocity.value_or(1)));
        set_anim("run");
    } else {
        const Vec3 v = object.get_velocity().value_or(Vec3{});
        object.set_velocity({0, v.y, 0});
        const Vec3 d = *target - pos;
        if (std::hypot(d.x, d.z) > 0) object.set_yaw(std::atan2(-d.x, d.z) - rotate);
        set_anim("punch");
    }
    // The timer also runs during the chase, so the first blow can land on arrival; after that they
    // come a second apart.
    punch_timer_ += dtime;
    if (dist <= reach && punch_timer_ >= 1) {
        punch_timer_ = 0;
        if (!sounds.attack.empty()) {
            engine::SoundParams sp;
            sp.object = object.id();
            sp.max_hear_distance = sounds.distance;
            game.effects().sound_play(engine::SoundSpec{sounds.attack}, sp);
        }
        engine::ToolCapabilities caps;
        caps.full_punch_interval = 1;
        caps.damage_groups["fleshy"] = int(std::lround(damage.value_or(1)));
        attack.punch(object, 1, caps);
    }
}

// Creates the kind's projectile, marks it as its own and sends it off at the projectile's own
// speed.
void Creature::shoot(Vec3 pos, Vec3 target) {
    engine::Game& game = mobs_.game;
    if (def_->arrow.empty()) return;
    const Vec3 from = pos + Vec3(0, def_->shoot_offset, 0);
    ObjectRef a = game.objects().add_entity(from, def_->arrow);
    Arrow* arrow = a.entity_as<Arrow>();
    // The configured name may belong to something that is not a projectile; that object is removed
    // again instead of being left standing there.
    if (!arrow) {
        if (a.valid()) a.remove();
        return;
    }
    if (!sounds.shoot_attack.empty()) {
        engine::SoundParams sp;
        sp.object = object.id();
        sp.max_hear_distance = sounds.distance;
        game.effects().sound_play(engine::SoundSpec{sounds.shoot_attack}, sp);
    }
    // Arrow::on_step skips this object, otherwise the projectile would hit its shooter as it
    // starts.
    arrow->owner_id = object;
    // A projectile with switch_ at 0 is removed in its next step.
    arrow->switch_ = 1;
    // Aims one node above the target's position. Dividing by the length below leaves just the
    // direction, so the distance does not change the speed.
    Vec3 d = target + Vec3(0, 1, 0) - from;
    const double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (len > 0) d = d * (arrow->velocity / len);
    a.set_velocity(d);
}

bool Creature::do_runaway(Vec3 pos) {
    const std::optional<Vec3> from = runaway_from_.get_pos();
    if (!from) return false;
    // The goal is the threat's position mirrored through the creature: from 5 with the threat at
    // 2, it heads for 8.
    walk_towards(pos, pos + (pos - *from), run_velocity.value_or(walk_velocity.value_or(1)));
    set_anim("run");
    return true;
}

// Tries in turn the owner, the nearest player holding something it likes, and flight from what it
// fears. True means the movement for this step is settled and wander must not run.
bool Creature::do_follow(Vec3 pos) {
    engine::Game& game = mobs_.game;
    ObjectRef target;
    if (tamed && !owner.empty() && order == "follow") {
        if (engine::Player* pl = game.players().get(owner)) target = pl->object();
    }
    if (!target.valid() && !def_->follow.empty()) {
        double best = view_range + 1;
        for (engine::Player* pl : game.players().players()) {
            const double d = engine::distance(pos, pl->get_pos());
            if (d > view_range || d >= best) continue;
            if (!in_list(def_->follow, game.registry().resolve(pl->get_wielded_item().name))) continue;
            best = d;
            target = pl->object();
        }
    }
    // Things in runaway_from near: away from them instead.
    if (!target.valid() && def_->runaway) {
        // Fear reaches at most 8 nodes, however far the creature sees. The first feared thing
        // found is taken, not the nearest.
        for (ObjectRef o : game.objects().get_objects_inside_radius(pos, std::min(view_range, 8.0))) {
            if (o == object) continue;
            const std::string what = o.is_player() ? "player" : o.get_entity_name();
            if (!in_list(def_->runaway_from, what)) continue;
            if (o.is_player() && tamed && o.get_player_name() == owner) continue;
            runaway_from_ = o;
            // on_step counts these 2 seconds down and keeps fleeing meanwhile, without searching
            // again.
            runaway_timer_ = 2;
            return do_runaway(pos);
        }
    }
    const std::optional<Vec3> at = target.get_pos();
    if (!at) return false;
    // Stops 2 nodes away so that it does not push into the one it follows.
    if (engine::distance(pos, *at) > 2) {
        walk_towards(pos, *at, walk_velocity.value_or(1));
        set_anim("walk");
    } else {
        const Vec3 v = object.get_velocity().value_or(Vec3{});
        object.set_velocity({0, v.y, 0});
        set_anim("stand");
    }
    return true;
}

// Makes a new choice every 2 to 6 seconds; in between the creature keeps the speed and heading it
// has.
void Creature::wander(double dtime) {
    engine::Game& game = mobs_.game;
    wander_timer_ -= dtime;
    if (wander_timer_ > 0) return;
    wander_timer_ = game.random().next(2, 6);
    const Vec3 v = object.get_velocity().value_or(Vec3{});
    // One time in three it walks off in a random direction, otherwise it stands.
    if (game.random().next(1, 3) == 1) {
        const double yaw = game.random().next(0, 359) * M_PI / 180;
        const double speed = walk_velocity.value_or(1);
        object.set_yaw(yaw);
        const double y = yaw + rotate;
        object.set_velocity({-std::sin(y) * speed, v.y, std::cos(y) * speed});
        set_anim("walk");
        state = "walk";
    } else {
        object.set_velocity({0, v.y, 0});
        set_anim("stand");
        state = "stand";
    }
}

// Returns true for the one case where the blow is to have no effect, a protected creature hit by a
// player. All other paths give false and decide how the creature answers.
bool Creature::on_punch(ObjectRef puncher, double, const engine::ToolCapabilities&, std::optional<Vec3>, int damage_taken) {
    engine::Game& game = mobs_.game;
    // A protected creature takes no harm from players.
    if (protected_ && puncher.is_player()) return true;
    // No answer to a blow without a source, from itself, or with negative damage, which is
    // healing.
    if (!puncher.valid() || puncher == object || damage_taken < 0) return false;
    // Kinds that flee or are passive do not fight back. A fleeing one runs from the puncher for 5
    // seconds.
    if (def_->runaway || def_->passive) {
        if (def_->runaway) {
            runaway_from_ = puncher;
            runaway_timer_ = 5;
        }
        return false;
    }
    if (tamed && puncher.get_player_name() == owner) return false;
    // A creature already fighting keeps its target when someone else hits it.
    if (state != "attack") {
        attack = puncher;
        state = "attack";
    }
    // Others of the same kind within view join in, except those already in a fight.
    if (def_->group_attack) {
        const std::optional<Vec3> pos = object.get_pos();
        if (pos)
            for (ObjectRef o : game.objects().get_objects_inside_radius(*pos, view_range)) {
                Creature* c = o.entity_as<Creature>();
                if (!c || c == this || o.get_entity_name() != name() || c->state == "attack") continue;
                c->attack = puncher;
                c->state = "attack";
            }
    }
    return false;
}

// Drops the items and calls on_die, but does not remove the object; on_step and world_damage do
// that after calling it.
void Creature::on_death(ObjectRef) {
    engine::Game& game = mobs_.game;
    const std::optional<Vec3> pos = object.get_pos();
    if (!pos) return;
    if (drops)
        for (const MobDrop& d : *drops) {
            if (d.name.empty()) continue;
            // A chance of 3 drops one time in three; 1 or less drops each time.
            if (d.chance > 1 && game.random().next(1, d.chance) != 1) continue;
            // The upper end is raised to the lower one if needed: a min of 2 without a max gives
            // exactly 2. With a min of 0 the roll may give nothing.
            const int lo = d.min.value_or(1), hi = std::max(lo, d.max.value_or(1));
            const int n = game.random().next(lo, hi);
            if (n > 0) game.objects().add_item(*pos, engine::ItemStack(game.registry().resolve(d.name), n));
        }
    if (def_->on_die) def_->on_die(*this, *pos);
}

void Creature::on_rightclick(ObjectRef clicker) {
    if (!def_->on_rightclick) return;
    engine::Player* pl = clicker.player();
    if (!pl) return;
    def_->on_rightclick(*this, *pl);
}

// Looks among the creature's own fields first and then in vars, so a value stored there under one
// of these names is hidden by the field.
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
    if (name == "owner") return owner;
    if (name == "tamed") return tamed;
    if (name == "child") return child;
    if (name == "gotten") return gotten;
    if (name == "rotate") return rotate;
    if (name == "jump") return jump;
    if (name == "jump_height") return jump_height;
    if (name == "hp" || name == "health") return object.get_hp().value_or(0);
    return vars->get(Value(std::string(name)));
}

// A name not listed here goes into vars, where field finds it and get_staticdata saves it. That is
// why this accepts every name, unlike Arrow::set_field.
bool Creature::set_field(std::string_view name, Value value) {
    if (name == "type") type = value.as_string();
    else if (name == "team") team = value.as_string();
    else if (name == "state") state = value.as_string();
    else if (name == "order") order = value.as_string();
    else if (name == "owner") owner = value.as_string();
    else if (name == "tamed") tamed = value.truthy();
    else if (name == "gotten") gotten = value.truthy();
    else if (name == "health") object.set_hp(value.as_int(health()));
    else vars->set(Value(std::string(name)), std::move(value));
    return true;
}

// --- projectiles

Arrow::Arrow(Mobs& mobs, std::shared_ptr<const ArrowDef> def) : mobs_(mobs), def_(std::move(def)) {
    velocity = def_->velocity;
}

// Checks its lifetime, leaves a particle, then tests the nodes on its path and after them the
// objects near its new position. The first hit calls the matching hook and ends the flight.
void Arrow::on_step(double dtime, const engine::MoveResult&) {
    engine::Game& game = mobs_.game;
    timer += dtime;
    const std::optional<Vec3> p = object.get_pos();
    if (!p || switch_ == 0 || timer > kLifetime) {
        object.remove();
        return;
    }
    const Vec3 pos = *p;
    if (def_->tail && !def_->tail_texture.empty()) {
        engine::ParticleDef part;
        part.pos = pos;
        part.expirationtime = def_->expire;
        part.size = def_->tail_size;
        part.texture = def_->tail_texture;
        part.glow = def_->glow;
        game.effects().add_particle(part);
    }
    // Nodes along the way since the last step, so a fast projectile does not pass through walls.
    const Vec3 from = last_pos_.value_or(pos);
    last_pos_ = pos;
    const Vec3 d = pos - from;
    const double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Samples lie at most half a node apart: a step of 3.2 nodes gets 7 samples about 0.46 apart.
    // In the first step both ends are equal and the one sample is the current position.
    const int steps = std::max(1, int(std::ceil(len * 2)));
    for (int i = 1; i <= steps; ++i) {
        const Vec3 at = from + d * (double(i) / steps);
        const std::optional<engine::Node> n = game.map().get_node_or_nil(at);
        // At the edge of the loaded land the projectile just ends, without calling hit_node.
        if (!n) {
            object.remove();
            return;
        }
        if (game.registry().node_or_unknown(n->name).walkable) {
            // The hook runs before the removal, so it can still use the projectile's object.
            if (def_->hit_node) def_->hit_node(*this, at, *n);
            object.remove();
            return;
        }
    }
    for (ObjectRef o : game.objects().get_objects_inside_radius(pos, 1.0)) {
        if (o == object || o == owner_id) continue;
        if (o.is_player()) {
            // A player named as the thrower is spared for the first half second, while the
            // projectile is still close to them.
            if (!playername.empty() && o.get_player_name() == playername && timer < 0.5) continue;
            if (def_->hit_player) def_->hit_player(*this, o);
            object.remove();
            return;
        }
        const std::string kind = o.get_entity_name();
        // Dropped items and other projectiles do not stop the flight.
        if (kind == "__builtin:item" || o.entity_as<Arrow>()) continue;
        if (def_->hit_mob) def_->hit_mob(*this, o);
        object.remove();
        return;
    }
}

Value Arrow::field(std::string_view name) const {
    if (name == "velocity") return velocity;
    if (name == "switch") return switch_;
    if (name == "playername") return playername;
    if (name == "timer") return timer;
    return {};
}

bool Arrow::set_field(std::string_view name, Value value) {
    // Changes the number that Creature::shoot reads at launch; a projectile already flying keeps
    // its speed. A value that is not a number leaves the old one.
    if (name == "velocity") velocity = value.as_number(velocity);
    else if (name == "switch") switch_ = value.as_int(0);
    else if (name == "playername") playername = value.as_string();
    else return false;
    return true;
}

// --- the package

namespace {

void register_tools(engine::Game& game) {
    struct Row {
        const char* name;
        const char* description;
        const char* image;
    };
    for (const Row& r : {Row{kProtector, "Mob Protection Rune", "mobs_protector.png"},
                         Row{kNet, "Net (right-click animal to put in inventory)", "mobs_net.png"},
                         Row{kLasso, "Lasso (right-click animal to put in inventory)", "mobs_magic_lasso.png"}}) {
        engine::ItemDef def;
        def.name = r.name;
        def.description = r.description;
        def.inventory_image = r.image;
        // The rune is used up one at a time by protect, so it is an ordinary item; net and lasso
        // stay in the hand after a catch and are tools. The std::string makes this a comparison of
        // the text and not of pointers.
        if (std::string(r.name) == kProtector)
            game.registry().register_craftitem(std::move(def));
        else
            game.registry().register_tool(std::move(def));
    }
}

engine::PackageDef make_def() {
    return engine::PackageDef{
        .name = kPackage,
        .dir = "platform/packages/mobs",
        .load =
            [](engine::Game& game) {
                // The table is set before anything else, so the creature framework can be found
                // under its package name from here on.
                game.set_table(kPackage, std::make_shared<Mobs>(game));
                register_tools(game);
                // Loyal creatures go for whoever hurts their owner.
                engine::Game* g = &game;
                game.players().register_on_punchplayer([g](engine::Player& player, ObjectRef hitter, double,
                                                           const engine::ToolCapabilities&, std::optional<Vec3>, int) {
                    // The handler gives false on every path, so it does not interfere with the
                    // punch. Nobody is attacked when the hitter is missing or is the player.
                    if (!hitter.valid() || hitter == player.object()) return false;
                    for (ObjectRef o : g->objects().get_objects_inside_radius(player.get_pos(), 15)) {
                        Creature* c = o.entity_as<Creature>();
                        // A tamed creature of a loyal kind within 15 nodes drops any target it has
                        // and turns on the hitter, unless it is the hitter itself.
                        if (!c || !c->def().owner_loyal || !c->tamed || c->owner != player.name() || o == hitter) continue;
                        c->attack = hitter;
                        c->state = "attack";
                    }
                    return false;
                });
            },
    };
}

// Built when the program starts, before any game exists, which is why the work is put off to the
// load function.
const engine::PackageRegistration registration{make_def()};

}  // namespace

engine::PackageDef package_def() { return make_def(); }

}  // namespace mobs
