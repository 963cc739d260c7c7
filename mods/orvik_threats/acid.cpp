// The acid tool and the acidman, the slime node and the slime bot, the killer plant.
#include <string>

#include "engine/effects.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/pointed.hpp"
#include "engine/registry.hpp"
#include "mods/orvik_threats/kinds.hpp"
#include "platform/packages/default_base/default_base.hpp"

namespace orvik_threats {

using engine::ObjectRef;
using engine::Vec3;
using orvik::Bot;
using orvik::Orvik;

namespace {

// Registers the acid tool, the slime node and the killer plant node, then hangs callbacks on the
// acidman, slime and killerplant definitions found in defs. The slime works over two callbacks:
// on_punching notes the target's position in the bot's fields, and on_step uses it up once the
// fight is over. The killerplant bot merely delivers its node: spawning sets the plant on the
// ground and removes the bot, after which the node's timer does the harm.
constexpr const char* kAcid = "orvik_threats:acid";
constexpr const char* kSlime = "orvik_threats:slime";
constexpr const char* kPlant = "orvik_threats:killerplant";
// The owner marker that makes bots leave the plant alone.
constexpr const char* kPlantOwner = "orvik_threats:killerplant";

void register_acid(engine::Game& game, OrvikThreats& t) {
    OrvikThreats* tp = &t;
    engine::ItemDef acid;
    acid.name = kAcid;
    acid.description = "Acid";
    acid.inventory_image = "orvik_relive.png^[colorize:#00aa00aa";
    acid.on_use = [tp](engine::ItemStack stack, engine::Actor*,
                       const engine::PointedThing& pointed) -> std::optional<engine::ItemStack> {
        if (!pointed.is_object() || !pointed.ref.valid()) return std::nullopt;
        // A target without a team yields the empty string and is therefore not spared.
        if (tp->orvik().team(pointed.ref).value_or("") == "nuke") return std::nullopt;
        tp->acid(pointed.ref);
        // The stack is a copy, so the wear counts because the changed stack is returned. The
        // refusals above return nothing and cost no wear.
        stack.add_wear(6000);
        return stack;
    };
    game.registry().register_tool(std::move(acid));
}

void register_slime(engine::Game& game) {
    engine::NodeDef s = still_liquid(kSlime, "Slime");
    s.tiles = {"default_river_water.png^[colorize:#00aa00aa"};
    s.fields["alpha"] = 200;
    s.pointable = true;
    s.post_effect_color = "#00FF00F8";
    game.registry().register_node(std::move(s));
}

bool plant_timer(engine::Game& game, Vec3 pos) {
    // This sphere lies under the plant: for a plant at y 10 its centre is 7.5 and it spans y 5.5
    // to 9.5. An object standing at the plant itself, 2.5 from that centre, is outside it.
    for (ObjectRef obj : game.objects().get_objects_inside_radius(pos - Vec3(0, 2.5, 0), 2))
        if (Orvik* o = game.table<Orvik>("orvik")) o->punchdmg(obj, 1);
    // Runs after the damage, so an object caught at the plant is pulled down now and hurt from the
    // next run on: from a plant at y 10 it lands at y 7, within 0.5 of the damage sphere's centre.
    for (ObjectRef obj : game.objects().get_objects_inside_radius(pos, 1.5)) {
        engine::SoundParams at;
        at.pos = pos;
        at.gain = 0.5;
        at.max_hear_distance = 10;
        game.effects().sound_play({"default_grass_footstep", 1}, at);
        obj.set_pos(pos - Vec3(0, 3, 0));
    }
    // True keeps the timer going, so the plant goes on catching for as long as it stands.
    return true;
}

void register_plant(engine::Game& game) {
    engine::Game* g = &game;
    engine::NodeDef p;
    p.name = kPlant;
    p.description = "Killerplant";
    p.tiles = {"default_grass_5.png^[colorize:#00ff0022"};
    p.drawtype = "plantlike";
    p.paramtype = "light";
    // Lets objects enter the plant's node, where the timer's second search finds them.
    p.walkable = false;
    engine::NodeBox sel;
    sel.type = "fixed";
    sel.fixed = {{-0.5, -0.5, -0.5, 0.5, 0, 0.5}};
    p.selection_box = sel;
    p.sounds = default_base::node_sound_leaves_defaults();
    p.groups = {{"attached_node", 1}, {"choppy", 1}, {"not_in_creative_inventory", 1}};
    // Runs for set_node as well, so the plant set by the killerplant bot gets its owner mark and
    // its 3 s timer without further calls.
    p.on_construct = [g](Vec3 pos) {
        if (engine::NodeMeta* meta = g->map().get_meta(pos)) meta->set_string("owner", kPlantOwner);
        g->map().get_timer(pos).start(3);
    };
    p.on_timer = [g](Vec3 pos, double) { return plant_timer(*g, pos); };
    game.registry().register_node(std::move(p));
}

}  // namespace

// The tool and the nodes are registered in any case; a kind missing from defs is skipped, and a
// found one is changed in place.
void acid_kinds(engine::Game& game, OrvikThreats& t, Defs& defs) {
    OrvikThreats* tp = &t;
    engine::Game* g = &game;
    register_acid(game, t);
    register_slime(game);
    register_plant(game);

    if (auto it = defs.find("acidman"); it != defs.end()) {
        it->second.on_punched = [tp, g](Bot& bot, ObjectRef puncher, double) {
            tp->tox(puncher);
            if (auto p = bot.object.get_pos()) puff(*g, *p, "default_grass.png^[colorize:#00ff00aa");
            return false;
        };
        it->second.death = [tp](Bot& bot, ObjectRef, Vec3 pos) {
            // once guards against a repeated death callback for the same bot, which would
            // otherwise release a second cloud.
            if (once(bot)) cloud_death(*tp, pos);
            return false;
        };
    }
    if (auto it = defs.find("slime"); it != defs.end()) {
        it->second.on_punching = [](Bot& bot, ObjectRef target) {
            // Overwritten by each punch, so the spot kept is where the target stood when last
            // struck.
            if (auto p = target.get_pos()) fields(bot).setslime = *p;
            return false;
        };
        it->second.on_step = [g](Bot& bot, double) {
            Fields& f = fields(bot);
            // Waits until the target is gone or has no hit points left; while the fight goes on
            // the noted spot is kept.
            if (f.setslime && (!bot.fight.valid() || Orvik::gethp(bot.fight) <= 0)) {
                const Vec3 at = *f.setslime;
                // Cleared before the entity is added, so one noted spot is used a single time; at
                // holds the copy that is still needed.
                f.setslime.reset();
                g->objects().add_entity(at, kSlime);
            }
            return false;
        };
        it->second.death = [g](Bot&, ObjectRef, Vec3 pos) {
            engine::ParticleSpawnerDef p;
            p.amount = 15;
            p.time = 0.1;
            p.minpos = p.maxpos = pos;
            p.minvel = {-2, -2, -2};
            p.maxvel = {2, 2, 2};
            p.minacc = {0, -10, 0};
            p.maxacc = {0, -8, 0};
            p.minexptime = 1;
            p.maxexptime = 2;
            p.minsize = 0.1;
            p.maxsize = 3;
            p.collisiondetection = true;
            p.texture = "default_dirt.png^[colorize:#00aa00aa";
            g->effects().add_particlespawner(p);
            return false;
        };
    }
    if (auto it = defs.find("killerplant"); it != defs.end()) {
        it->second.spawn = [g](Bot& bot) {
            const std::optional<Vec3> at = bot.object.get_pos();
            if (at) {
                const Vec3 own = engine::round(*at);
                Vec3 before = own;
                // Looks down from the bot's node to ten below it, with before trailing one node
                // above p. With the bot at y 10, free nodes at 10 and 9 and ground at 8, the plant
                // goes to y 9. Without ground in that range no plant is set.
                for (int y = 0; y >= -10; --y) {
                    const Vec3 p = own + Vec3(0, y, 0);
                    const engine::NodeDef* def = def_at(*g, p);
                    if (def && def->walkable) {
                        g->map().set_node(before, {kPlant});
                        break;
                    }
                    before = p;
                }
            }
            // The bot is removed whether or not a plant was set. True is returned here, unlike in
            // the callbacks above, which leave their bot in place.
            bot.orvik.kill(bot);
            return true;
        };
    }
}

}  // namespace orvik_threats
