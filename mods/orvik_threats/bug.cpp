// The bugs: cockroaches, bees, the ninja, the stick man, the quantum monster and its core.
#include <string>

#include "engine/effects.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/pointed.hpp"
#include "engine/registry.hpp"
#include "mods/orvik_threats/kinds.hpp"

namespace orvik_threats {

using engine::ObjectRef;
using engine::Vec3;
using orvik::Bot;
using orvik::Orvik;

namespace {

// Gives the cockroach, bee, ninja, stick man and quantum monster their callbacks and registers the
// quantum core tool. The callbacks of a bot talk to one another through its fields: clone marks a
// cockroach made by swarm, finvist tells that the ninja is hidden, and epunched carries a hit on
// the quantum monster over to its next step. bug_kinds builds the shared hit and death effects
// once and copies them into the definitions it finds. Callbacks that may lose their bot report it
// by returning true.
constexpr const char* kCockroach = "orvik_threats:cockroach";
constexpr const char* kQuantumCore = "orvik_threats:quantumcore";
constexpr const char* kDark = "default_dirt.png^[colorize:#000000cc";
constexpr const char* kInvisible = "orvik_threats_i.png";
constexpr int kSwarm = 10;

// Fills the neighbourhood up to kSwarm cockroaches, the bot itself included: with seven within 20
// nodes, at most three are added.
void swarm(engine::Game& game, OrvikThreats& t, Bot& bot) {
    const std::optional<Vec3> at = bot.object.get_pos();
    if (!at) return;
    const Vec3 c = engine::round(*at);
    int count = 0;
    for (ObjectRef obj : game.objects().get_objects_inside_radius(c, 20))
        if (obj.get_entity_name() == kCockroach) ++count;
    if (count >= kSwarm) return;
    // Copied out first because adding an entity may end this bot, after which bot must not be
    // read.
    ObjectRef self = bot.object, target = bot.fight;
    // Goes through the box from two nodes below to five above, lowest layer first, so low cells
    // are filled before high ones.
    for (int y = -2; y <= 5; ++y)
        for (int x = -2; x <= 2; ++x)
            for (int z = -2; z <= 2; ++z) {
                const Vec3 p = c + Vec3(x, y, z);
                const engine::NodeDef* cell = def_at(game, p);
                const engine::NodeDef* below = def_at(game, p - Vec3(0, 1, 0));
                // An undefined node ends the whole search, not just this cell.
                if (!cell || !below) return;
                // Accepts a free cell with a walkable node under it that the bot can see; an
                // unknown sight result counts as unseen.
                if (cell->walkable || !below->walkable || !bot.orvik.visiable(bot, p).value_or(false)) continue;
                ObjectRef added = game.objects().add_entity(p, kCockroach);
                if (Bot* copy = Orvik::is_bot(added)) {
                    // The mark that lets on_load and on_step remove this copy later; the copy also
                    // takes over the target, without which its first step would remove it.
                    fields(*copy).clone = 1;
                    copy->fight = target;
                    copy->temper = 3;
                    // Whole radians from 0 to 6, close to a full turn of about 6.28.
                    added.set_yaw(t.random(0, 6));
                }
                // The next round would use bot again through bot.orvik, so the loop stops as soon
                // as the bot is gone.
                if (!self.valid()) return;
                if (++count >= kSwarm) return;
            }
}

void look(Bot& bot, bool visible, std::vector<std::string> textures) {
    // The properties are read, changed and written back, so those not named here keep their
    // values. Footstep sounds follow visibility, or a hidden bot would still be heard.
    if (std::optional<engine::ObjectProperties> props = bot.object.get_properties()) {
        props->is_visible = visible;
        props->makes_footstep_sound = visible;
        props->textures = std::move(textures);
        bot.object.set_properties(*props);
    }
}

void ninja_show(Bot& bot) {
    look(bot, true, {"orvik_threats_ninja.png", kInvisible, kInvisible});
    fields(bot).finvist = false;
}

bool ninja_step(engine::Game& game, OrvikThreats& t, Bot& bot) {
    Fields& f = fields(bot);
    // Fighting and fleeing both count, so the ninja hides for either and reappears when both have
    // ended.
    const bool busy = bot.fight.valid() || bot.fly.valid();
    if (!f.finvist && busy) {
        look(bot, false, {kInvisible, kInvisible, kInvisible});
        f.finvist = true;
    } else if (f.finvist && !busy) {
        ninja_show(bot);
    } else if (f.finvist && bot.fight.valid()) {
        // Two draws in ten uncover a hidden, fighting ninja. It is still busy then, so the next
        // step hides it again.
        if (t.random(1, 10) <= 2) {
            ninja_show(bot);
        } else if (t.chance(5)) {
            // Reached in the other eight draws of ten and passed one time in five, so in about 16
            // steps of 100 the ninja shakes off its pursuers.
            const std::optional<Vec3> at = bot.object.get_pos();
            if (!at) return false;
            for (ObjectRef obj : game.objects().get_objects_inside_radius(*at, bot.distance / 2)) {
                Bot* other = Orvik::is_bot(obj);
                if (!other || other == &bot) continue;
                // Nearby bots drop their target when it is a bot with the same botname; the
                // comparison is by that name, not by identity. The search covers half the ninja's
                // own distance.
                if (Bot* foe = Orvik::is_bot(other->fight); foe && foe->botname == bot.botname) other->fight = ObjectRef();
            }
        }
    }
    return false;
}

// Moves the object to a random free standing spot 15 to 25 around pos.
void random_jump(Orvik& o, ObjectRef obj, Vec3 pos) {
    Vec3 centre = pos;
    // When no spot is found, the object stays where it is.
    if (std::optional<Vec3> spot = o.random_pos(centre, 15).first) obj.set_pos(*spot);
}

// Picks the destination by what is pointed at: nothing gives a random jump, a node the cell at its
// pointed face, an object the cell it stands in.
void core_use(engine::Game& game, Orvik& o, engine::Actor* user, const engine::PointedThing& pointed) {
    if (!user) return;
    ObjectRef obj = user->object();
    if (!obj.valid()) return;
    if (pointed.is_nothing()) {
        random_jump(o, obj, user->get_pos());
        return;
    }
    std::optional<Vec3> cell;
    if (pointed.is_node())
        cell = pointed.above;
    else if (pointed.is_object())
        if (auto p = pointed.ref.get_pos()) cell = engine::round(*p);
    if (!cell) return;
    const engine::NodeDef* a = def_at(game, *cell);
    const engine::NodeDef* b = def_at(game, *cell + Vec3(0, 1, 0));
    // The user lands one above the chosen cell: for a cell at y 10, at y 11. The move is refused
    // when both of these nodes are walkable or either is undefined.
    if (a && b && !(a->walkable && b->walkable)) obj.set_pos(*cell + Vec3(0, 1, 0));
}

void register_core(engine::Game& game, OrvikThreats& t) {
    engine::Game* g = &game;
    OrvikThreats* tp = &t;
    engine::ItemDef core;
    core.name = kQuantumCore;
    core.description = "Quantum core";
    core.inventory_image = "orvik_threats_quantumcore.png";
    core.range = 15;
    core.on_use = [g, tp](engine::ItemStack, engine::Actor* user,
                          const engine::PointedThing& pointed) -> std::optional<engine::ItemStack> {
        core_use(*g, tp->orvik(), user, pointed);
        return std::nullopt;
    };
    core.on_place = [tp](engine::ItemStack, engine::Actor* user,
                         const engine::PointedThing&) -> std::optional<engine::ItemStack> {
        // Placing ignores what is pointed at and makes the random jump in each case.
        if (user) random_jump(tp->orvik(), user->object(), user->get_pos());
        return std::nullopt;
    };
    game.registry().register_tool(std::move(core));
}

bool quantum_step(engine::Game& game, OrvikThreats& t, Bot& bot) {
    Fields& f = fields(bot);
    Orvik& o = bot.orvik;
    // While it fights without fleeing, the monster jumps to its target in one step out of five, or
    // at once after a hit.
    if (bot.fight.valid() && !bot.fly.valid() && (t.chance(5) || f.epunched)) {
        f.epunched = false;
        const std::optional<Vec3> target = bot.fight.get_pos();
        if (!target) {
            // The target has no position any more, so it is dropped instead of being tried again
            // in later steps.
            bot.fight = ObjectRef();
        } else {
            // The offsets run from -1 to 4 on x and z: a target at (10, 5, 10) gives a column with
            // x and z between 9 and 14.
            const Vec3 spot = engine::round(*target) + Vec3(t.random(-1, 4), 0, t.random(-1, 4));
            for (int i = -2; i <= 2; ++i) {
                const Vec3 c1 = spot + Vec3(0, i, 0);
                const engine::NodeDef* d1 = def_at(game, c1);
                const engine::NodeDef* d2 = def_at(game, c1 + Vec3(0, 1, 0));
                const engine::NodeDef* d3 = def_at(game, c1 + Vec3(0, 2, 0));
                const engine::NodeDef* d4 = def_at(game, c1 + Vec3(0, 3, 0));
                // Wants a walkable node with a free one above it and at least one free node in the
                // next two. With the target at y 10 and the floor at 9, the match is i = -1 and
                // the bot goes to y 11. The loop runs on after a match, so the highest one in the
                // column decides.
                if (d1 && d2 && d3 && d4 && !d2->walkable && d1->walkable && !(d3->walkable && d4->walkable))
                    bot.object.set_pos(c1 + Vec3(0, 2, 0));
            }
        }
    } else if (const std::optional<Vec3> foe = bot.fly.get_pos();
               foe && (f.epunched || o.distance(bot, *foe) <= bot.distance)) {
        f.epunched = false;
        // The jump is centred on the thing fled from, not on the monster, which sets the distance
        // between the two.
        if (auto p = bot.fly.get_pos()) random_jump(o, bot.object, *p);
    }
    // Read after the jumps above, so the lights appear where the monster is now.
    if (const std::optional<Vec3> at = bot.object.get_pos()) {
        engine::ParticleSpawnerDef p;
        p.amount = 20;
        p.time = 1;
        p.minpos = *at - Vec3(1, 1, 1);
        p.maxpos = *at + Vec3(1, 1, 1);
        p.minexptime = 0.5;
        p.maxexptime = 1;
        p.minsize = 0.4;
        p.maxsize = 0.8;
        p.glow = 13;
        p.texture = "orvik_threats_quantum_monster_lights.png";
        game.effects().add_particlespawner(p);
    }
    return false;
}

}  // namespace

void bug_kinds(engine::Game& game, OrvikThreats& t, Defs& defs) {
    OrvikThreats* tp = &t;
    engine::Game* g = &game;
    register_core(game, t);
    auto burst = [g](const std::string& texture, double minsize, double maxsize) {
        // The returned callback keeps its own copy of texture, since the reference passed to burst
        // does not outlast the call.
        return [g, texture, minsize, maxsize](Bot& bot, ObjectRef, Vec3 pos) {
            (void)bot;
            hit_burst(*g, pos, texture, minsize, maxsize);
            return false;
        };
    };
    auto dark_hit = [g](Bot& bot, ObjectRef, double) {
        if (auto p = bot.object.get_pos()) hit_burst(*g, *p, kDark);
        return false;
    };
    if (auto it = defs.find("cockroach"); it != defs.end()) {
        it->second.on_load = [](Bot& bot) {
            // Removes copies on loading, while a cockroach that swarm did not make has no clone
            // mark and stays.
            const Fields* f = bot.find_part<Fields>(kPackage);
            if (!f || !f->clone) return false;
            bot.orvik.kill(bot);
            return true;
        };
        it->second.on_step = [g, tp](Bot& bot, double) {
            // Without a target a copy is removed, whereas an unmarked cockroach just idles until
            // it has one.
            if (!bot.fight.valid()) {
                const Fields* f = bot.find_part<Fields>(kPackage);
                if (!f || !f->clone) return false;
                bot.orvik.kill(bot);
                return true;
            }
            ObjectRef self = bot.object;
            swarm(*g, *tp, bot);
            // swarm may end with the bot gone; the reference copied beforehand can still be asked,
            // and true reports the loss.
            return !self.valid();
        };
        it->second.click = [](Bot& bot, ObjectRef clicker) {
            bot_punch(bot, clicker, bot.hp * 2);
            return false;
        };
        it->second.death = burst(kDark, 0.1, 1);
    }
    if (auto it = defs.find("bee"); it != defs.end()) it->second.death = burst("orvik_threats_bee.png", 0.2, 1);
    if (auto it = defs.find("ninja"); it != defs.end()) {
        it->second.on_step = [g, tp](Bot& bot, double) { return ninja_step(*g, *tp, bot); };
        it->second.on_punched = [dark_hit](Bot& bot, ObjectRef puncher, double damage) {
            // A hit uncovers the ninja at once; its next step hides it again if it is still
            // fighting or fleeing.
            if (fields(bot).finvist) ninja_show(bot);
            return dark_hit(bot, puncher, damage);
        };
    }
    if (auto it = defs.find("stick_man"); it != defs.end()) it->second.on_punched = dark_hit;
    if (auto it = defs.find("quantum_monster"); it != defs.end()) {
        it->second.on_step = [g, tp](Bot& bot, double) { return quantum_step(*g, *tp, bot); };
        it->second.on_punched = [dark_hit](Bot& bot, ObjectRef puncher, double damage) {
            // Stays set until a step can act on it, so a hit taken with nothing to fight or flee
            // from is answered later.
            fields(bot).epunched = true;
            return dark_hit(bot, puncher, damage);
        };
    }
}

}  // namespace orvik_threats
