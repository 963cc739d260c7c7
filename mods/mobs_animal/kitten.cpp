// The kitten.
#include "mods/mobs_animal/common.hpp"
#include "mods/mobs_animal/mobs_animal.hpp"

namespace mobs_animal {

void load_kitten(MobsAnimal& t) {
    engine::Game& game = t.game;
    mobs::Mobs& m = t.mobs;
    const auto& S = m.translator;
    // Captured by value in the right-click callback, which outlives this function's locals.
    mobs::Mobs* mp = &m;

    // Passive and set to run away, so unlike the cow and the warthog it is given no attack type,
    // reach or damage. Fields not named here, such as light_damage, keep their MobDef defaults.
    // The right-click handler ignores the helper's result because nothing follows it.
    m.register_mob(kKitten, mobs::MobDef{
        .type = "animal",
        .passive = true,
        .hp_min = 5,
        .hp_max = 10,
        .armor = 200,
        .collisionbox = {-0.3, -0.3, -0.3, 0.3, 0.1, 0.3},
        .stepheight = 0.6,
        .visual = "mesh",
        .mesh = "mobs_kitten.b3d",
        .visual_size = {0.5, 0.5, 1},
        .textures = {{"mobs_kitten_striped.png"}, {"mobs_kitten_splotchy.png"}, {"mobs_kitten_ginger.png"},
                     {"mobs_kitten_sandy.png"}},
        .makes_footstep_sound = false,
        .view_range = 8,
        .walk_velocity = 0.6,
        .run_velocity = 2,
        .jump = false,
        .fear_height = 3,
        .runaway = true,
        .follow = {"mobs_animal:rat", kBiomeFishRaw, kFishClownfish, kFishTropical},
        .sounds = {.random = "mobs_kitten"},
        .drops = {{"farming:string", 1, 1, 1}},
        .water_damage = 1,
        .lava_damage = 5,
        .animation = {.speed_normal = 42, .stand_start = 97, .stand_end = 192, .walk_start = 0, .walk_end = 96},
        .on_rightclick =
            [mp](mobs::Creature& c, engine::Actor& clicker) { feed_protect_capture(*mp, c, clicker, 4, 50, 50, 90); },
    });

    // Ordinary grass is always in the list and grove dirt is added when the biome package is
    // present, giving one or two spawn nodes. The cow and the warthog swap their single node
    // instead.
    std::vector<std::string> nodes{"default:dirt_with_grass"};
    if (game.packages().has(kBiomePackage)) nodes.push_back(kGroveDirt);
    m.register_spawn(mobs::SpawnDef{
        .name = kKitten,
        .nodes = nodes,
        .min_light = 12,
        .chance = 22000,
        .min_height = 0,
        .max_height = 31000,
        .day_toggle = true,
    });
    m.register_egg(kKitten, S("Kitten"), "mobs_kitten_inv.png", 0);
    // Lets the older "mobs:kitten" name lead to the mob registered above.
    m.alias_mob("mobs:kitten", kKitten);
}

}  // namespace mobs_animal
