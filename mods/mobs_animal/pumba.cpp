// The warthog and its pork.
#include "engine/crafting.hpp"
#include "mods/mobs_animal/common.hpp"
#include "mods/mobs_animal/mobs_animal.hpp"

namespace mobs_animal {

void load_pumba(MobsAnimal& t) {
    engine::Game& game = t.game;
    mobs::Mobs& m = t.mobs;
    const auto& S = m.translator;
    // Kept as a pointer so that the right-click callback can copy it and still reach the framework
    // after loading ends.
    mobs::Mobs* mp = &m;

    // Right-click runs the shared feed, protect and capture order with the cow's count, hand and
    // net values but a lasso value of 50 instead of 60. No action follows it, so its result is
    // dropped. Walking and punching both use frames 70 to 100.
    m.register_mob(kPumba, mobs::MobDef{
        .type = "animal",
        .passive = false,
        .hp_min = 5,
        .hp_max = 15,
        .armor = 200,
        .collisionbox = {-0.4, -0.01, -0.4, 0.4, 0.95, 0.4},
        .stepheight = 0.6,
        .visual = "mesh",
        .mesh = "mobs_pumba.x",
        .textures = {{"mobs_pumba.png"}},
        .makes_footstep_sound = true,
        .attack_type = "dogfight",
        .reach = 2,
        .damage = 2,
        .view_range = 10,
        .walk_velocity = 2,
        .run_velocity = 3,
        .jump = true,
        .jump_height = 6,
        .fear_height = 2,
        .follow = {"default:apple", "farming:potato"},
        .sounds = {.random = "mobs_pig", .attack = "mobs_pig_angry"},
        .drops = {{"mobs:pork_raw", 1, 3, 1}},
        .water_damage = 1,
        .lava_damage = 5,
        .light_damage = 0,
        .group_attack = true,
        .owner_loyal = true,
        .animation = {.speed_normal = 15, .stand_start = 25, .stand_end = 55, .walk_start = 70, .walk_end = 100,
                      .punch_start = 70, .punch_end = 100},
        .on_rightclick =
            [mp](mobs::Creature& c, engine::Actor& clicker) { feed_protect_capture(*mp, c, clicker, 8, 0, 5, 50); },
    });

    // One ground or the other, never both: with the biome package the warthog's list holds
    // mushroom dirt alone.
    const bool biome = game.packages().has(kBiomePackage);
    m.register_spawn(mobs::SpawnDef{
        .name = kPumba,
        .nodes = {biome ? kMushroomDirt : "default:dirt_with_grass"},
        .min_light = 10,
        .chance = 15000,
        .min_height = 0,
        .max_height = 31000,
        .day_toggle = true,
    });
    m.register_egg(kPumba, S("Warthog"), "wool_pink.png", 1);
    m.alias_mob("mobs:pumba", kPumba);

    // This is the item the warthog's drops name, so the two strings must stay equal.
    craftitem(game, "mobs:pork_raw", S("Raw Porkchop"), "mobs_pork_raw.png", 4);
    craftitem(game, "mobs:pork_cooked", S("Cooked Porkchop"), "mobs_pork_cooked.png", 8);
    // Cooking doubles the food value, from 4 points to 8, and takes 5 seconds instead of the
    // helper's default 3.
    cook(game, "mobs:pork_cooked", "mobs:pork_raw", 5);
}

}  // namespace mobs_animal
