// The cow: milking, milk, cheese, and the meat and leather the cow yields.
#include "engine/chat.hpp"
#include "engine/crafting.hpp"
#include "engine/inventory.hpp"
#include "engine/objects.hpp"
#include "mods/mobs_animal/common.hpp"
#include "mods/mobs_animal/mobs_animal.hpp"
#include "platform/packages/default_base/default_base.hpp"

namespace mobs_animal {

using engine::Vec3;

namespace {

// Swaps one empty bucket for a bucket of milk and marks the cow as milked. It runs only after
// feeding, protection and capture have all declined the click.
void milk(engine::Game& game, const mobs::Mobs& m, mobs::Creature& c, engine::Actor& clicker) {
    // Tested before the gotten flag, so the "already milked" message reaches only a player who is
    // holding an empty bucket, and calves are ignored silently.
    if (clicker.get_wielded_item().name != kBucketEmpty || c.child) return;
    const std::string who = clicker.get_player_name();
    if (c.gotten) {
        game.chat().send_chat_message_to_player(who, m.translator("Cow already milked!"));
        return;
    }
    engine::Inventory* inv = clicker.get_inventory();
    if (!inv) return;
    // The bucket is taken first, and an empty result means none was in "main", so no milk is
    // given. Taking it first also matters for room: a lone bucket frees its slot for the milk,
    // while one taken from a stack of several frees none.
    if (inv->remove_item("main", engine::ItemStack(kBucketEmpty, 1)).empty()) return;
    const engine::ItemStack milk(kBucketMilk, 1);
    if (inv->room_for_item("main", milk)) {
        inv->add_item("main", milk);
    } else if (const std::optional<Vec3> pos = c.object.get_pos()) {
        // With a full inventory the milk is dropped half a node above the cow's position.
        game.objects().add_item(*pos + Vec3(0, 0.5, 0), milk);
    }
    // Set only once a bucket has been taken, so the earlier returns leave the cow ready to be
    // milked.
    c.gotten = true;
}

}  // namespace

void load_cow(MobsAnimal& t) {
    engine::Game& game = t.game;
    mobs::Mobs& m = t.mobs;
    const auto& S = m.translator;
    // The right-click callback runs long after this function has returned, so it captures these
    // pointers by value. The game and the framework must outlive the registered cow.
    engine::Game* g = &game;
    mobs::Mobs* mp = &m;

    // The drops are named by string; the raw meat and leather they refer to are registered further
    // down in this function.
    m.register_mob(kCow, mobs::MobDef{
        .type = "animal",
        .passive = false,
        .hp_min = 5,
        .hp_max = 20,
        .armor = 200,
        .collisionbox = {-0.4, -0.01, -0.4, 0.4, 1.2, 0.4},
        .visual = "mesh",
        .mesh = "mobs_cow.x",
        .textures = {{"mobs_cow.png"}, {"mobs_cow2.png"}},
        .makes_footstep_sound = true,
        .attack_type = "dogfight",
        .reach = 2,
        .damage = 4,
        .view_range = 8,
        .walk_velocity = 1,
        .run_velocity = 2,
        .jump = true,
        .jump_height = 6,
        .fear_height = 2,
        .follow = {"farming:wheat"},
        .sounds = {.random = "mobs_cow"},
        .drops = {{"mobs:meat_raw", 1, 3, 1}, {"mobs:leather", 1, 2, 1}},
        .water_damage = 1,
        .lava_damage = 5,
        .light_damage = 0,
        .replace_rate = 10,
        .replace_what = {{"group:grass", "air", 0}, {"default:dirt_with_grass", "default:dirt", -1}},
        .replace_with = "air",
        .animation = {.speed_normal = 15,
                      .speed_run = 15,
                      .stand_start = 0,
                      .stand_end = 30,
                      .walk_start = 35,
                      .walk_end = 65,
                      .run_start = 105,
                      .run_end = 135,
                      .punch_start = 70,
                      .punch_end = 100},
        .on_rightclick =
            [g, mp](mobs::Creature& c, engine::Actor& clicker) {
                // A click that feeds, protects or captures ends here, so the same click cannot
                // also milk the cow.
                if (feed_protect_capture(*mp, c, clicker, 8, 0, 5, 60)) return;
                milk(*g, *mp, c, clicker);
            },
    });

    // The biome package replaces the spawn ground rather than adding to it: with it the cow's list
    // holds green dirt alone, without it ordinary grass alone. The kitten's loader appends
    // instead.
    const bool biome = game.packages().has(kBiomePackage);
    m.register_spawn(mobs::SpawnDef{
        .name = kCow,
        .nodes = {biome ? kGreenDirt : "default:dirt_with_grass"},
        .min_light = 10,
        .chance = 15000,
        .min_height = 0,
        .max_height = 31000,
        .day_toggle = true,
    });
    m.register_egg(kCow, S("Cow"), "default_grass.png", 1);
    m.alias_mob("mobs:cow", kCow);

    // Drinking restores 8 points and leaves the empty bucket. The stack limit is set through the
    // returned reference, after registration.
    engine::ItemDef& bucket = craftitem(game, kBucketMilk, S("Bucket of Milk"), "mobs_bucket_milk.png", 8, kBucketEmpty);
    bucket.stack_max = 1;
    craftitem(game, "mobs:cheese", S("Cheese"), "mobs_cheese.png", 4);
    engine::NodeDef block;
    block.name = "mobs:cheeseblock";
    block.description = S("Cheese Block");
    block.tiles = {"mobs_cheeseblock.png"};
    block.is_ground_content = false;
    block.groups = {{"crumbly", 3}};
    block.sounds = default_base::node_sound_dirt_defaults();
    game.registry().register_node(std::move(block));

    // The meat and leather the cow drops and others name.
    craftitem(game, "mobs:meat_raw", S("Raw Meat"), "mobs_meat_raw.png", 3);
    craftitem(game, "mobs:meat", S("Meat"), "mobs_meat.png", 8);
    craftitem(game, "mobs:leather", S("Leather"), "mobs_leather.png");

    // The replacement hands the bucket back, as drinking does. One bucket is worth 8 points drunk,
    // or 4 as the single cheese it cooks into.
    cook(game, "mobs:cheese", kBucketMilk, 5, {{kBucketMilk, kBucketEmpty}});
    const std::string ch = "mobs:cheese";
    // Nine cheeses make a block and the next recipe turns a block into nine, so packing and
    // unpacking loses nothing.
    craft(game, "mobs:cheeseblock", {{ch, ch, ch}, {ch, ch, ch}, {ch, ch, ch}});
    craft(game, "mobs:cheese 9", {{"mobs:cheeseblock"}});
    // Five seconds of cooking raises the meat from 3 points to 8.
    cook(game, "mobs:meat", "mobs:meat_raw", 5);
}

}  // namespace mobs_animal
