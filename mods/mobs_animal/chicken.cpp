// The chicken: egg laying, the thrown egg that may hatch a chick, and the chicken's food.
#include <cmath>

#include "engine/crafting.hpp"
#include "engine/effects.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/players.hpp"
#include "engine/pointed.hpp"
#include "engine/random.hpp"
#include "mods/mobs_animal/common.hpp"
#include "mods/mobs_animal/mobs_animal.hpp"
#include "platform/packages/default_base/default_base.hpp"

namespace mobs_animal {

using engine::ObjectRef;
using engine::Vec3;

namespace {

// Runs the chicken's egg from laying to hatching. A grown chicken drops egg items through its step
// callback, and using such an egg calls throw_egg, which replaces one item by a flying projectile.
// The projectile carries the thrower's name, by which its hit callbacks credit the punch and give
// a hatched chick its owner. Loading ties these together: the projectile type, the egg node and
// the chicken must be registered under the names that the throwing and hatching code uses. Laying
// and throwing share the short placing sound below.
void place_sound(engine::Game& game, Vec3 pos) {
    engine::SoundParams sp;
    sp.pos = pos;
    sp.gain = 1.0;
    sp.max_hear_distance = 5;
    game.effects().sound_play(engine::SoundSpec{"default_place_node_hard"}, sp);
}

// Called at each step of a chicken. The elapsed time is kept in the creature's own variables, so
// chickens count apart from one another, and a missing value counts as 0.
void lay_egg(engine::Game& game, mobs::Creature& c, double dtime) {
    const double timer = c.vars->get("egg_timer").as_number(0) + dtime;
    if (timer < kEggRollTime) {
        c.vars->set("egg_timer", timer);
        return;
    }
    // The timer restarts before the roll, so a failed roll also waits a full interval for the next
    // one.
    c.vars->set("egg_timer", 0);
    // A chick stops here without using up a random number. For a grown bird only a draw of 1 goes
    // on, a chance of 1 in kEggChance for each interval.
    if (c.child || game.random().next(1, kEggChance) > 1) return;
    const std::optional<Vec3> pos = c.object.get_pos();
    if (!pos) return;
    game.objects().add_item(*pos, engine::ItemStack(kEgg, 1));
    place_sound(game, *pos);
}

}  // namespace

// Returns the stack with one egg less once the projectile is on its way, or nothing when none
// could be added. The sound is played in both cases.
std::optional<engine::ItemStack> MobsAnimal::throw_egg(engine::ItemStack stack, engine::Actor& thrower) {
    const Vec3 pos = thrower.get_pos();
    place_sound(game, pos);
    // Starts 1.5 above the thrower's position, roughly at eye height and not at the feet.
    ObjectRef obj = game.objects().add_entity(pos + Vec3(0, 1.5, 0), kEggEntity);
    if (mobs::Arrow* egg = obj.entity_as<mobs::Arrow>()) {
        egg->velocity = kEggVelocity;
        egg->switch_ = 1;
        const Vec3 dir = thrower.get_look_dir();
        obj.set_velocity(dir * kEggVelocity);
        // The pull along x and z follows the look direction, while the vertical part is plain
        // gravity, however steep the throw. Looking along +x, (1, 0, 0), the velocity is
        // (kEggVelocity, 0, 0) and the acceleration (kEggDrag, kEggGravity, 0).
        obj.set_acceleration(Vec3(dir.x * kEggDrag, kEggGravity, dir.z * kEggDrag));
        // Stored as a name because the thrower may leave while the egg is in flight; the hit
        // callbacks look the player up again.
        egg->playername = thrower.get_player_name();
    } else {
        // The egg is not lost when no projectile could be added.
        game.log().warning(kPackage, "no thrown egg could be added at the thrower");
        return std::nullopt;
    }
    // Taken only after the projectile exists, which is why the failing branch above can return
    // without giving anything back.
    stack.take(1);
    return stack;
}

void load_chicken(MobsAnimal& t) {
    engine::Game& game = t.game;
    mobs::Mobs& m = t.mobs;
    const auto& S = m.translator;
    engine::Game* g = &game;
    mobs::Mobs* mp = &m;

    // The model takes nine textures, and each look repeats one image for all nine. The adult and
    // black sets are two alternatives for a grown bird, the third is for chicks.
    std::vector<std::string> adult(9, "mobs_chicken.png"), black(9, "mobs_chicken_black.png"),
        chick(9, "mobs_chick.png");
    m.register_mob(kChicken, mobs::MobDef{
        .type = "animal",
        .passive = true,
        .hp_min = 5,
        .hp_max = 10,
        .armor = 200,
        .collisionbox = {-0.3, -0.75, -0.3, 0.3, 0.1, 0.3},
        .stepheight = 0.6,
        .visual = "mesh",
        .mesh = "mobs_chicken.x",
        .textures = {adult, black},
        .child_texture = {chick},
        .makes_footstep_sound = true,
        .view_range = 5,
        .walk_velocity = 1,
        .run_velocity = 3,
        .fear_height = 5,
        .fall_damage = false,
        .fall_speed = -8,
        .runaway = true,
        .runaway_from = {"player", kPumba},
        .follow = {"farming:seed_wheat", "farming:seed_cotton"},
        .sounds = {.random = "mobs_chicken"},
        .do_custom = [g](mobs::Creature& c, double dtime) { lay_egg(*g, c, dtime); },
        .drops = {{"mobs:chicken_raw", 2, 2, 1}, {"mobs:chicken_feather", 1, 2, 3}},
        .water_damage = 1,
        .lava_damage = 5,
        .light_damage = 0,
        .animation = {.speed_normal = 15, .stand_start = 0, .stand_end = 1, .walk_start = 20, .walk_end = 40},
        .on_rightclick =
            [mp](mobs::Creature& c, engine::Actor& clicker) { feed_protect_capture(*mp, c, clicker, 8, 30, 50, 80); },
    });

    // As with the bunny, the choice is made at load, because the bamboo dirt exists only with the
    // biome package.
    const bool biome = game.packages().has(kBiomePackage);
    m.register_spawn(mobs::SpawnDef{
        .name = kChicken,
        .nodes = {biome ? kBambooDirt : "default:dirt_with_grass"},
        .min_light = 10,
        .chance = 15000,
        .active_object_count = 2,
        .min_height = 0,
        .day_toggle = true,
    });
    m.register_egg(kChicken, S("Chicken"), "mobs_chicken_inv.png", 0);
    m.alias_mob("mobs:chicken", kChicken);

    // The thrown egg.
    mobs::ArrowDef egg;
    egg.visual = "sprite";
    egg.visual_size = {0.5, 0.5, 1};
    egg.textures = {"mobs_chicken_egg.png"};
    egg.velocity = 6;
    // Shared by player and creature hits. If the thrower is no longer in the game, the egg itself
    // counts as the puncher, so the hit still lands.
    auto hit = [g](mobs::Arrow& self, ObjectRef target) {
        engine::Player* thrower = g->players().get(self.playername);
        const ObjectRef puncher = thrower ? thrower->object() : self.object;
        engine::ToolCapabilities caps;
        caps.full_punch_interval = 1.0;
        caps.damage_groups["fleshy"] = 1;
        // The 1.0 second since the last punch equals the full punch interval, so the 1 point of
        // "fleshy" damage counts in full, before the target's armour.
        target.punch(puncher, 1.0, caps);
    };
    egg.hit_player = hit;
    egg.hit_mob = hit;
    egg.hit_node = [g](mobs::Arrow& self, Vec3 pos, const engine::Node&) {
        // Nine draws in ten end here; the tenth can still fail on the tests below, so 1 in 10 is
        // the upper bound for hatching.
        if (g->random().next(1, 10) > 1) return;
        // The impact point is brought to whole node coordinates and moved one up: (4.2, 7, -2.6)
        // gives (4, 8, -3), the node above the one hit.
        const Vec3 above = engine::round(pos) + Vec3(0, 1, 0);
        const std::optional<engine::Node> n = g->map().get_node_or_nil(above);
        // No node is returned where the map is not loaded, and no chick is placed there.
        if (!n) return;
        const engine::NodeDef* d = g->registry().node(n->name);
        // An unknown node or a walkable one would leave the chick stuck inside it, so the space
        // above must be one that can be passed through.
        if (!d || d->walkable) return;
        ObjectRef obj = g->objects().add_entity(above, kChicken);
        mobs::Creature* young = obj.entity_as<mobs::Creature>();
        if (!young) return;
        // The entity is added as an ordinary chicken and made a chick afterwards. It is tame from
        // the start and belongs to whoever threw the egg, even if that player has left.
        young->make_child();
        young->tamed = true;
        young->owner = self.playername;
    };
    m.register_arrow(kEggEntity, std::move(egg));

    // The egg node: thrown when used, set with param2 1 when placed.
    engine::NodeDef node;
    node.name = kEgg;
    node.description = S("Chicken Egg");
    node.tiles = {"mobs_chicken_egg.png"};
    node.inventory_image = node.wield_image = "mobs_chicken_egg.png";
    node.visual_scale = 0.7;
    node.drawtype = "plantlike";
    node.paramtype = "light";
    node.walkable = false;
    node.sunlight_propagates = true;
    node.is_ground_content = true;
    engine::NodeBox sel;
    sel.type = "fixed";
    sel.fixed = {{-0.2, -0.5, -0.2, 0.2, 0, 0.2}};
    node.selection_box = sel;
    node.groups = {{"snappy", 2}, {"dig_immediate", 3}};
    node.after_place_node = [g](Vec3 pos, engine::Actor* placer, engine::ItemStack&, const engine::PointedThing&) {
        // Rewrites the node just placed by a player; without a placer, or with one that is not a
        // player, the node stays as it was set.
        if (placer && placer->is_player()) g->map().set_node(pos, engine::Node{kEgg, 0, 1});
        return false;
    };
    MobsAnimal* tp = &t;
    node.on_use = [tp](engine::ItemStack stack, engine::Actor* user,
                       const engine::PointedThing&) -> std::optional<engine::ItemStack> {
        // There is no position or look direction to throw from without a user.
        if (!user) return std::nullopt;
        return tp->throw_egg(std::move(stack), *user);
    };
    game.registry().register_node(std::move(node));

    craftitem(game, "mobs:chicken_egg_fried", S("Fried Egg"), "mobs_chicken_egg_fried.png", 2);
    craftitem(game, "mobs:chicken_raw", S("Raw Chicken"), "mobs_chicken_raw.png", 2);
    craftitem(game, "mobs:chicken_cooked", S("Cooked Chicken"), "mobs_chicken_cooked.png", 6);
    craftitem(game, "mobs:chicken_feather", S("Feather"), "mobs_chicken_feather.png");

    // Unlike the rabbit's recipe, these two give no cooking time and take the helper's default.
    cook(game, "mobs:chicken_egg_fried", kEgg);
    cook(game, "mobs:chicken_cooked", "mobs:chicken_raw");
    fuel(game, "mobs:chicken_feather", 1);
}

}  // namespace mobs_animal
