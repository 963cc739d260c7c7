// Possession: taking a bot or a creature over with the mind manipulator, driving it through the
// control step, leaving it, and the standing body that keeps the player's place.
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "builtin/game/item_entity.hpp"
#include "engine/chat.hpp"
#include "engine/effects.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/players.hpp"
#include "engine/protection.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "mods/orvik_minecontroller/orvik_minecontroller.hpp"
#include "platform/packages/armor/armor.hpp"
#include "platform/packages/mobs/mobs.hpp"

namespace orvik_minecontroller {

using engine::ObjectRef;
using engine::Value;
using engine::Vec3;
using orvik::Bot;
using orvik::Orvik;

namespace {

// get_look_yaw runs a quarter turn ahead of an object's yaw, so this is taken off before a look
// direction is given to the standing body; kLookToYaw does the same for the possessed one.
constexpr double kBodyTurn = std::numbers::pi / 2;
constexpr double kLookToYaw = 1.57;

// The real player behind an actor; null for stand-ins (a bot's player proxy among them).
engine::Player* real_player(engine::Game& game, engine::Actor* user) {
    if (!user) return nullptr;
    const ObjectRef obj = user->object();
    if (!obj.is_player()) return nullptr;
    engine::Player* p = game.players().get(user->get_player_name());
    // The name alone is not enough: the player found under it must also own the very object that
    // acts.
    return p && p->object() == obj ? p : nullptr;
}

// A bot's player proxy answers with the bot's own object.
bool is_proxy(engine::Actor* user) { return user && user->object().entity() != nullptr; }

bool is_dropped_item(ObjectRef obj) { return obj.get_entity_name() == builtin::kItemEntity; }

void set_visible(engine::Player& pl, bool visible) {
    const ObjectRef obj = pl.object();
    // Hiding shrinks the model to nothing and makes the name tag transparent; showing sets size 1
    // and an opaque white tag, whatever the player had before.
    if (std::optional<engine::ObjectProperties> props = obj.get_properties()) {
        props->visual = "mesh";
        props->visual_size = visible ? Vec3{1, 1, 1} : Vec3{0, 0, 0};
        obj.set_properties(*props);
    }
    // The present attributes are read first so that only the colour changes.
    engine::NametagAttributes tag = obj.get_nametag_attributes().value_or(engine::NametagAttributes{});
    tag.color = engine::Color{255, 255, 255, uint8_t(visible ? 255 : 0)};
    obj.set_nametag_attributes(tag);
}

}  // namespace

void OrvikMinecontroller::tell(const std::string& player, const std::string& text) {
    game.chat().send_chat_message_to_player(player, text);
}

std::string OrvikMinecontroller::name_of(ObjectRef ob) const {
    if (const Bot* b = Orvik::is_bot(ob)) return b->botname;
    return ob.get_entity_name();
}

void OrvikMinecontroller::controller_use(engine::Actor* user, const engine::PointedThing& pointed) {
    if (!user) return;
    // Proxies are handled before real_player, which gives null for them and would end the call.
    if (is_proxy(user)) {
        // A bot cannot ride another: it freezes it instead.
        if (pointed.is_object() && pointed.ref.entity()) pointed.ref.set_field("controlled", 1);
        return;
    }
    engine::Player* pl = real_player(game, user);
    if (!pl) return;
    auto it = users.find(pl->name());
    // Without a possession a hit starts one; with one, the same click acts through the possessed
    // instead.
    if (it == users.end()) {
        if (pointed.is_object() && pointed.ref.entity()) start(*pl, pointed.ref);
        return;
    }
    Possession& p = *it->second;
    // For the 0.1 s that exit needs to finish, the old entry still stands, so clicks neither act
    // through it nor start a new possession.
    if (p.ending) return;
    if (pointed.is_object()) {
        on_object(p, pointed.ref);
    } else if (pointed.is_node()) {
        if (Bot* b = p.orvik ? Orvik::is_bot(p.ob) : nullptr; b && orvik.dig) {
            orvik.dig(*b, pointed.under);
            // The click that digs may also show up as a held dig key in the next control step; the
            // flag makes that step skip the bot's weapon once.
            p.punch = true;
        }
    } else {
        on_nothing(p);
    }
}

void OrvikMinecontroller::start(engine::Actor& user, ObjectRef ob) {
    engine::Player* pl = game.players().get(user.get_player_name());
    if (!pl) return;
    // Shared, because the map, a running control step and the delayed half of exit may each hold
    // it while another lets go.
    auto p = std::make_shared<Possession>();
    p->username = pl->name();
    p->user = pl->object();
    // The return place until the standing body reports its own position.
    p->pos = pl->get_pos();
    if (std::optional<engine::ObjectProperties> props = p->user.get_properties()) p->texture = props->textures;
    p->ob = ob;
    ob.set_field("controlled", 1);
    // Taken as the starting value so that control reports health only once it differs from this.
    p->hp = ob.field("hp").as_number(0);

    const mobs::Mobs* creatures = game.table<mobs::Mobs>(mobs::kPackage);
    // A creature must be both listed as a spawning kind and of the creature type. The table is
    // null when the creature framework is absent, and then only bots can be possessed.
    if (creatures && creatures->spawning_mobs.count(ob.get_entity_name()) && ob.entity_as<mobs::Creature>()) {
        p->mobs = true;
        p->type = "table";
    } else if (Orvik::is_bot(ob)) {
        p->orvik = true;
        p->type = "inv";
    } else {
        return;
    }
    // The entry must stand before the body is added: the body looks its possession up on
    // activation and removes itself if there is none.
    users[p->username] = p;

    if (const armor::Armor* a = game.table<armor::Armor>(armor::kPackage)) {
        if (auto t = a->textures.find(p->username); t != a->textures.end()) {
            // Slots 0 to 2 are written next, so a shorter list is grown first; a longer one keeps
            // its further entries.
            if (p->texture.size() < 3) p->texture.resize(3);
            p->texture[0] = t->second.skin;
            p->texture[1] = t->second.armor;
            p->texture[2] = t->second.wielditem;
        }
    }

    usersname = p->username;
    const ObjectRef body = game.objects().add_entity(p->pos + Vec3(0, 1, 0), kBody);
    // Normally the body has consumed the name already. Clearing it here covers the case where none
    // was activated, so that a later body cannot pick up a stale name.
    usersname.reset();
    if (body.valid())
        body.set_yaw(pl->get_look_yaw() - kBodyTurn);
    else
        game.log().warning(kPackage, "no standing body for " + p->username + ": it takes no damage meanwhile");

    set_visible(*pl, false);
    // control takes a missing attachment to this object as the wish to leave, so the possession
    // lasts only as long as this holds.
    p->user.set_attach(ob, "", Vec3{0, 0, 0}, Vec3{0, -10, 0});
    // control turns the possessed one to the player's view, so the view first takes over its yaw;
    // otherwise the first step would swing it round.
    pl->set_look_horizontal(ob.get_yaw().value_or(0));
    pl->set_eye_offset(Vec3{0, -11, 5}, Vec3{0, 0, 0});
}

void OrvikMinecontroller::on_object(Possession& p, ObjectRef obj) {
    if (p.mobs) {
        mobs::Creature* c = p.ob.entity_as<mobs::Creature>();
        if (!c) return;
        // The creature's own values: those a first target set would be put back, a monster for good.
        if (!p.mob_restore) p.mob_restore = MobRestore{c->type, c->team};
        c->type = "monster";
        c->team = "mobs" + std::to_string(game.random().next(1, 100));
        // Only missing values are filled in here and below, so a creature that already fights
        // keeps its own style, damage and speeds; reach and view range are set regardless.
        if (!c->attack_type) c->attack_type = "dogfight";
        c->reach = 2;
        if (!c->damage) c->damage = 3;
        c->view_range = 10;
        if (!c->walk_velocity) c->walk_velocity = 2;
        if (!c->run_velocity) c->run_velocity = 2;
        // Has no effect while the creature is attacking: the first target stays until on_nothing
        // clears the state.
        mob_attack(p.ob, obj);
        return;
    }
    Bot* b = p.orvik ? Orvik::is_bot(p.ob) : nullptr;
    if (!b) return;
    if (is_dropped_item(obj) && orvik.pickup) orvik.pickup(*b, true);
    p.punch = true;
    // The pickup may have removed the object, hence the check before punching it.
    if (orvik.punch && obj.valid()) orvik.punch(*b, obj, b->dmg);
    // The punch can end the target or the bot itself. Comparing with the bot now behind p.ob keeps
    // this from writing through a pointer that is no longer current.
    if (obj.valid() && Orvik::is_bot(p.ob) == b) b->fight = obj;
}

void OrvikMinecontroller::on_nothing(Possession& p) {
    if (!p.mobs) return;
    mobs::Creature* c = p.ob.entity_as<mobs::Creature>();
    if (!c) return;
    // A click into the air calls the attack off: type and team go back, and the cleared state lets
    // mob_attack accept a new target. Dropping the saved values makes the next target save them
    // afresh.
    if (p.mob_restore) {
        c->type = p.mob_restore->type;
        c->team = p.mob_restore->team;
        c->state.clear();
        p.mob_restore.reset();
    }
    if (!c->sounds.random.empty()) {
        engine::SoundParams params;
        params.object = p.ob.id();
        params.max_hear_distance = c->sounds.distance;
        game.effects().sound_play(engine::SoundSpec{c->sounds.random}, params);
    }
    if (c->do_custom) c->do_custom(*c);
}

void OrvikMinecontroller::controller_place(engine::Actor* user, const engine::PointedThing& pointed) {
    if (!pointed.is_node() || is_proxy(user)) return;
    engine::Player* pl = real_player(game, user);
    if (!pl) return;
    auto it = users.find(pl->name());
    if (it == users.end() || it->second->ending) return;
    Possession& p = *it->second;
    Bot* b = p.orvik ? Orvik::is_bot(p.ob) : nullptr;
    if (!b) return;
    const engine::PlayerControls keys = pl->get_player_control();
    // The use form opens when nothing is selected yet, and also when jump and place are held
    // together, which is how a selection is changed.
    if (p.selected.empty() || (keys.jump && keys.place)) {
        show_inventory(p, false);
        return;
    }
    // The spot is the node above the pointed one, whichever face was hit: pointing at (3,5,7)
    // builds at (3,6,7).
    const Vec3 at = pointed.under + Vec3(0, 1, 0);
    // The bot places for the player: else it would build where the player's protection forbids.
    if (game.protection().is_protected(at, p.username)) {
        game.log().action(kPackage, p.username + " may not place " + p.selected + " there through a bot");
        return;
    }
    if (orvik.place) orvik.place(*b, at, p.selected);
}

void OrvikMinecontroller::mob_walk(ObjectRef creature, double v) {
    const mobs::Creature* c = creature.entity_as<mobs::Creature>();
    const double rotate = c ? c->rotate : 0;
    const double yaw = creature.get_yaw().value_or(0) + rotate;
    const Vec3 cur = creature.get_velocity().value_or(Vec3{});
    // Yaw 0 gives (0, y, v) and a quarter turn gives (-v, y, 0). The vertical speed is kept so
    // that a fall or a jump goes on; v = 0 stops only the horizontal motion.
    creature.set_velocity(Vec3{-std::sin(yaw) * v, cur.y, std::cos(yaw) * v});
}

void OrvikMinecontroller::mob_attack(ObjectRef creature, ObjectRef obj) {
    mobs::Creature* c = creature.entity_as<mobs::Creature>();
    if (!c || c->state == "attack") return;
    c->attack = obj;
    c->state = "attack";
}

void OrvikMinecontroller::exit(const std::shared_ptr<Possession>& p) {
    // The control step, the sneak key, a leaving player and the body's punch can all end up here;
    // only the first call has an effect.
    if (!p || p->ending) return;
    p->ending = true;
    p->user.set_detach();
    // A bot's flag is set to 0 on the bot itself; on any other entity the field is emptied.
    if (Bot* b = Orvik::is_bot(p->ob))
        b->controlled = 0;
    else if (p->ob.entity())
        p->ob.set_field("controlled", Value());
    // The lambda holds `p` by value, so the return position survives the erasing of the map entry.
    game.scheduler().after(kExitDelay, [this, p] {
        // Erased only if the entry is still this possession. Once it is gone, the standing body
        // finds none and removes itself on its next step.
        if (auto it = users.find(p->username); it != users.end() && it->second == p) users.erase(it);
        // Looked up again, since the player may have left during the delay.
        engine::Player* pl = game.players().get(p->username);
        if (!pl) return;
        set_visible(*pl, true);
        pl->set_eye_offset(Vec3{0, 0, 0}, Vec3{0, 0, 0});
        // This has to come after the detaching, because an attached player cannot be placed.
        pl->set_pos(p->pos);
    });
}

void OrvikMinecontroller::globalstep(double dtime) {
    timer += dtime;
    if (timer < kStepTime) return;
    // The excess is dropped, not carried over: with steps of 0.15 s the control step runs at 0.30
    // s and the extra 0.10 s is lost. A long step therefore causes one run, not several.
    timer = 0;
    control_step();
}

void OrvikMinecontroller::control_step() {
    // The loop runs over a copy, so a change to `users` during a turn cannot invalidate it, and
    // each possession stays alive for its turn.
    std::vector<std::shared_ptr<Possession>> list;
    list.reserve(users.size());
    for (const auto& [name, p] : users) list.push_back(p);
    for (const std::shared_ptr<Possession>& p : list) {
        if (p->ending) continue;
        // The first possession that ends closes this run; the rest wait for the next one.
        if (!control(p)) break;
    }
}

bool OrvikMinecontroller::control(const std::shared_ptr<Possession>& p) {
    engine::Player* pl = game.players().get(p->username);
    const ObjectRef ob = p->ob;
    const engine::Entity* e = ob.entity();
    // Leaving is checked in stages: the attachment may be asked for only once the player is known
    // to be there, and the state fields only once the target is known to exist.
    bool leave = !pl || !p->user.valid() || !e || ob.get_hp().value_or(0) <= 0;
    if (!leave) {
        const std::optional<engine::Attachment> att = p->user.get_attach();
        leave = !att || !(att->parent == ob);
    }
    if (!leave) {
        // For a bot the mere presence of `dead` or `dying` counts, whatever its value; other
        // entities are asked through their fields.
        if (const Bot* b = Orvik::is_bot(ob))
            leave = b->dead.has_value() || b->dying.has_value() || b->sleeping != 0;
        else
            leave = ob.field("dead").truthy() || ob.field("dying").truthy() || ob.field("sleeping").truthy();
    }
    if (leave) {
        exit(p);
        return false;
    }

    const double hp = ob.field("hp").as_number(0);
    if (hp != p->hp) {
        p->hp = hp;
        tell(p->username, "<" + name_of(ob) + "> Health: " + engine::format_number(hp));
    }

    // At most one of `b` and `c` is set, as start marks a possession as either bot or creature.
    // With both null only the turning below happens.
    Bot* b = p->orvik ? Orvik::is_bot(ob) : nullptr;
    mobs::Creature* c = p->mobs ? ob.entity_as<mobs::Creature>() : nullptr;
    const engine::PlayerControls keys = pl->get_player_control();

    // Left hands the possessed one back to itself while the player rides along, right takes
    // control again; the eye offset shows which of the two holds.
    if (keys.left) {
        if (c) c->order.clear();
        ob.set_field("controlled", 0);
        pl->set_eye_offset(Vec3{0, -11, 0}, Vec3{0, 0, 0});
    } else if (keys.right) {
        ob.set_field("controlled", 1);
        pl->set_eye_offset(Vec3{0, -11, 5}, Vec3{0, 0, 0});
    } else if (ob.field("controlled").as_number(0) == 0) {
        // While it moves on its own, the view follows its yaw.
        pl->set_look_horizontal(ob.get_yaw().value_or(0));
    }

    // Read only after the view may have been set above. An earlier reading would turn a
    // self-driven object back to the old direction.
    const double look_yaw = pl->get_look_yaw();
    if (c && c->rotate != 0)
        ob.set_yaw(look_yaw + 4 * c->rotate);
    else
        ob.set_yaw(look_yaw - kLookToYaw);

    if (b) {
        if (keys.up)
            orvik.walk(*b, 1);
        else if (keys.down)
            orvik.walk(*b, 2);
        else if (orvik.stand)
            orvik.stand(*b);
        if (keys.jump) {
            if (keys.down)
                orvik.jump(*b, 7);
            else
                orvik.jump(*b);
        }
        // The flag is used up here whether or not the dig key is held, so it skips one step at
        // most.
        if (p->punch)
            p->punch = false;
        else if (keys.dig && orvik.chance(3) && orvik.use)
            orvik.use(*b);
    } else if (c) {
        if (keys.up) {
            c->order.clear();
            mob_walk(ob, c->walk_velocity.value_or(1));
        } else if (keys.down) {
            c->order.clear();
            // For a creature, down is not backwards: it goes the same way as up, at its running
            // speed.
            mob_walk(ob, c->run_velocity.value_or(1));
        } else {
            // Without a movement key the creature is ordered to stand, so that it does not wander
            // off; each movement branch clears that order again.
            c->order = "stand";
            mob_walk(ob, 0);
        }
        if (keys.jump && c->jump) {
            const std::optional<Vec3> pos = ob.get_pos();
            // A jump needs a walkable node two below the creature's position. An unknown position
            // or node counts as no ground.
            const engine::NodeDef* below =
                pos ? game.registry().node(game.map().get_node(*pos - Vec3(0, 2, 0)).name) : nullptr;
            if (below && below->walkable) {
                const Vec3 v = ob.get_velocity().value_or(Vec3{});
                // The upward speed is set first, because mob_walk reads the current velocity and
                // keeps its vertical part while adding the push forward.
                ob.set_velocity(Vec3{v.x, c->jump_height, v.z});
                mob_walk(ob, c->run_velocity.value_or(1));
            }
        }
    }

    // Leaving by sneak still returns true, so control_step goes on to the other possessions; only
    // a forced end returns false.
    if (keys.sneak) exit(p);
    return true;
}

// --- the standing body

std::shared_ptr<Possession> StandingBody::possession() const {
    // Looked up anew each time instead of kept, so the body notices when the possession has gone.
    auto it = mc_.users.find(username);
    return it == mc_.users.end() ? nullptr : it->second;
}

void StandingBody::on_activate(const std::string& staticdata, double) {
    std::string name = staticdata;
    // Static data comes first; only a freshly added body, which has none, takes the handed-over
    // name and clears it.
    if (name.empty() && mc_.usersname) {
        name = *mc_.usersname;
        mc_.usersname.reset();
    }
    username = name;
    // A body loaded again after a restart finds no possession, as these are not saved, and removes
    // itself.
    const std::shared_ptr<Possession> p = engine::Players::valid_name(name) ? possession() : nullptr;
    if (!p) {
        object.remove();
        return;
    }
    // A player who may fly can have left from mid-air, so that body gets no gravity and stays
    // where it is.
    if (!mc_.game.players().has_priv(name, "fly")) {
        object.set_acceleration(Vec3{0, -10, 0});
        object.set_velocity(Vec3{0, -3, 0});
    }
    object.set_animation(0, 79, 30);
    if (std::optional<engine::ObjectProperties> props = object.get_properties()) {
        props->visual = "mesh";
        props->mesh = mc_.orvik.character_model;
        // These are the textures start collected, including the armour layers if there are any, so
        // the body looks like the player.
        props->textures = p->texture;
        object.set_properties(*props);
    }
    object.set_nametag_attributes(name, "#FFFFFF");
}

void StandingBody::on_step(double dtime, const engine::MoveResult&) {
    const std::shared_ptr<Possession> p = possession();
    if (!p) {
        object.remove();
        return;
    }
    time += dtime;
    if (time < 1) return;
    time = 0;
    const std::optional<Vec3> pos = object.get_pos();
    if (!pos) return;
    // The return place follows the body, so a player whose body fell or was moved comes back to
    // where it was last noted, at most about a second behind.
    p->pos = *pos;
    const engine::NodeDef* below = mc_.game.registry().node(mc_.game.map().get_node(*pos - Vec3(0, 1, 0)).name);
    if (below && below->damage_per_second > 0) {
        engine::ToolCapabilities caps;
        caps.full_punch_interval = 1;
        caps.damage_groups["fleshy"] = below->damage_per_second;
        // The body punches itself so that harmful ground takes the same path as any hit: 4 damage
        // per second becomes one punch of 4 each second, which on_punch passes to the player.
        object.punch(object, 1, caps);
    }
}

bool StandingBody::on_punch(ObjectRef, double, const engine::ToolCapabilities& caps, std::optional<Vec3>, int) {
    auto it = caps.damage_groups.find("fleshy");
    // True tells the engine that the punch is dealt with, so the body does not take the damage a
    // second time.
    if (it == caps.damage_groups.end() || it->second == 0) return true;
    const std::shared_ptr<Possession> p = possession();
    engine::Player* pl = mc_.game.players().get(username);
    if (!p || !pl) return true;
    pl->set_hp(pl->get_hp() - it->second);
    // Health is read back instead of computed, since setting it may have ended in another value. A
    // player at 20 hit for 6 has 14, and the body is set to 14 as well; at 0 the possession ends.
    if (pl->get_hp() <= 0)
        mc_.exit(p);
    else
        object.set_hp(pl->get_hp());
    return true;
}

// Lets other code read these values by name, as it does for any entity; an unknown name gives an
// empty value.
Value StandingBody::field(std::string_view name) const {
    if (name == "type") return type;
    if (name == "team") return team;
    if (name == "time") return time;
    if (name == "username") return username;
    return {};
}

}  // namespace orvik_minecontroller
