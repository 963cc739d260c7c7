// The bunny: its coat by its surroundings, the evil bunny made with a lava orb, rabbit food.
#include "engine/crafting.hpp"
#include "engine/map.hpp"
#include "mods/mobs_animal/common.hpp"
#include "mods/mobs_animal/mobs_animal.hpp"

namespace mobs_animal {

using engine::Vec3;

namespace {

// The first coat whose nodes lie within 1 of the point below the bunny; true, so it runs once.
bool choose_coat(engine::Game& game, mobs::Creature& c) {
    const std::optional<Vec3> pos = c.object.get_pos();
    // Without a position there is nothing to search around; the answer is still true, so the
    // choice is not tried again.
    if (!pos) return true;
    const Vec3 below = *pos - Vec3(0, 1, 0);
    struct Coat {
        std::vector<std::string> nodes;
        const char* texture;
    };
    // The order is the priority: a bunny near both snow and stone turns white, since the snow row
    // comes first. The search stops at the first match.
    const Coat coats[] = {
        {{"default:snow", "default:snowblock", "default:dirt_with_snow"}, "mobs_bunny_white.png"},
        {{"default:desert_sand", "default:desert_stone"}, "mobs_bunny_brown.png"},
        {{"default:stone", "default:gravel"}, "mobs_bunny_grey.png"},
    };
    for (const Coat& coat : coats)
        if (game.map().find_node_near(below, 1, coat.nodes)) {
            c.set_texture({coat.texture});
            break;
        }
    // With no match the creature keeps the texture it already has.
    return true;
}

// Turns one bunny hostile when it is clicked with a lava orb; another held item leaves both the
// bunny and the hand as they were.
void make_evil(const mobs::Mobs& m, mobs::Creature& c, engine::Actor& clicker) {
    engine::ItemStack held = clicker.get_wielded_item();
    if (held.name != kLavaOrb) return;
    if (!m.is_creative(clicker.get_player_name())) {
        // The stack is a local value, so the reduced one has to be put back into the hand. In
        // creative mode this is passed over and the orb is kept.
        held.take(1);
        clicker.set_wielded_item(held);
    }
    c.set_texture({"mobs_bunny_evil.png"});
    // Changes this creature alone: the registered definition stays "animal", and new bunnies start
    // peaceful. The health set next, 20, is well above the 4 that a bunny is registered with at
    // most.
    c.type = "monster";
    c.set_health(20);
}

}  // namespace

// Registers the creature first, then its spawning, egg and old name, and last the items and
// recipes made from its drops. The callbacks run long after this function returns, so they capture
// pointers to the game and the mobs framework, which must both outlive them.
void load_bunny(MobsAnimal& t) {
    engine::Game& game = t.game;
    mobs::Mobs& m = t.mobs;
    const auto& S = m.translator;
    engine::Game* g = &game;
    mobs::Mobs* mp = &m;

    m.register_mob(kBunny, mobs::MobDef{
        .type = "animal",
        .passive = true,
        .hp_min = 1,
        .hp_max = 4,
        .armor = 200,
        .collisionbox = {-0.268, -0.5, -0.268, 0.268, 0.167, 0.268},
        .stepheight = 0.6,
        .visual = "mesh",
        .mesh = "mobs_bunny.b3d",
        .drawtype = "front",
        .textures = {{"mobs_bunny_grey.png"}, {"mobs_bunny_brown.png"}, {"mobs_bunny_white.png"}},
        .makes_footstep_sound = false,
        .attack_type = "dogfight",
        .reach = 1,
        .damage = 5,
        .view_range = 8,
        .walk_velocity = 1,
        .run_velocity = 2,
        .jump = true,
        .jump_height = 6,
        .fear_height = 2,
        .runaway = true,
        .runaway_from = {kPumba, "player"},
        .follow = {"farming:carrot", kCropsCarrot, "default:grass_1"},
        .sounds = {},
        .drops = {{"mobs:rabbit_raw", 1, 1, 1}, {"mobs:rabbit_hide", 1, 1, 1}},
        .water_damage = 1,
        .lava_damage = 4,
        .light_damage = 0,
        .replace_rate = 10,
        .replace_what = {{"farming:carrot_7"}, {"farming:carrot_8"}, {kCropsCarrotPlant}},
        .replace_with = "air",
        .animation = {.speed_normal = 15, .stand_start = 1, .stand_end = 15, .walk_start = 16, .walk_end = 24,
                      .punch_start = 16, .punch_end = 24},
        .on_rightclick =
            [mp](mobs::Creature& c, engine::Actor& clicker) {
                // A true result means the click was already used for feeding, protecting or
                // capturing, so the orb is considered only after that. Swapping the two would let
                // one click do both.
                if (feed_protect_capture(*mp, c, clicker, 4, 30, 50, 80)) return;
                make_evil(*mp, c, clicker);
            },
        .on_spawn = [g](mobs::Creature& c) { return choose_coat(*g, c); },
    });

    // The ground to spawn on is chosen once, at load: the biome package's prairie dirt if that
    // package is present, else the default grass. The prairie node would not exist without the
    // package.
    const bool biome = game.packages().has(kBiomePackage);
    m.register_spawn(mobs::SpawnDef{
        .name = kBunny,
        .nodes = {biome ? kPrairieDirt : "default:dirt_with_grass"},
        .min_light = 10,
        .chance = 15000,
        .min_height = 0,
        .day_toggle = true,
    });
    m.register_egg(kBunny, S("Bunny"), "mobs_bunny_inv.png", 0);
    // Keeps creatures saved under the old name working as this one.
    m.alias_mob("mobs:bunny", kBunny);

    craftitem(game, "mobs:rabbit_raw", S("Raw Rabbit"), "mobs_rabbit_raw.png", 3);
    craftitem(game, "mobs:rabbit_cooked", S("Cooked Rabbit"), "mobs_rabbit_cooked.png", 5);
    craftitem(game, "mobs:rabbit_hide", S("Rabbit Hide"), "mobs_rabbit_hide.png");

    cook(game, "mobs:rabbit_cooked", "mobs:rabbit_raw", 5);
    fuel(game, "mobs:rabbit_hide", 2);
    const std::string h = "mobs:rabbit_hide";
    // Four hides in any arrangement give leather. A hide can thus either be burnt as fuel or saved
    // up for this recipe.
    shapeless(game, "mobs:leather", {h, h, h, h});
}

}  // namespace mobs_animal
