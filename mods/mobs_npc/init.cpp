// The NPC package: Igor and the plain NPC, their trade and their owner's orders.
#include <memory>

#include "engine/chat.hpp"
#include "engine/log.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "engine/random.hpp"
#include "mods/mobs_npc/mobs_npc.hpp"

namespace mobs_npc {

using engine::Vec3;

// False only when no gold lump is wielded, which lets the right-click chain go on to order_switch.
// Ownership is not checked, so anyone can trade, even with an unowned creature.
bool MobsNpc::gold_trade(mobs::Creature& c, engine::Actor& clicker, const std::vector<std::string>& list) {
    engine::ItemStack held = clicker.get_wielded_item();
    if (held.name != kGold) return false;
    // held is a local stack, so taking a lump from it changes nothing in the player's hand until
    // it is written back.
    if (!mobs.is_creative(clicker.get_player_name())) {
        held.take(1);
        clicker.set_wielded_item(held);
    }
    const std::optional<Vec3> pos = c.object.get_pos();
    // The position is optional and must be tested before it is dereferenced. An empty list has no
    // valid index to draw.
    if (pos && !list.empty()) {
        // The draw is 1-based with both ends included, hence the minus one: for a list of five,
        // draws 1 to 5 become indexes 0 to 4.
        const std::string& item = list[size_t(game.random().next(1, int(list.size())) - 1)];
        game.objects().add_item(*pos + Vec3(0, 0.5, 0), engine::ItemStack(item, 1));
    }
    game.chat().send_chat_message_to_player(clicker.get_player_name(), mobs.translator("NPC dropped you an item for gold!"));
    return true;
}

void MobsNpc::order_switch(mobs::Creature& c, engine::Actor& clicker) {
    const std::string who = clicker.get_player_name();
    // An unowned NPC has the empty owner, which no clicker may match.
    if (c.owner.empty() || c.owner != who) return;
    // Any order other than "follow", including an empty one, counts as standing and turns into
    // "follow".
    if (c.order == "follow") {
        c.order = "stand";
        game.chat().send_chat_message_to_player(who, mobs.translator("NPC stands still."));
    } else {
        c.order = "follow";
        game.chat().send_chat_message_to_player(who, mobs.translator("NPC will follow you."));
    }
}

namespace {

// Shared by both mobs, which use the same mesh. Walking and running play the same frames, 168 to
// 187, at the same speed.
mobs::MobAnimation npc_animation() {
    return {.speed_normal = 30, .speed_run = 30, .stand_start = 0, .stand_end = 79, .walk_start = 168,
            .walk_end = 187, .run_start = 168, .run_end = 187, .punch_start = 200, .punch_end = 219};
}

void load(engine::Game& game) {
    mobs::Mobs* m = game.table<mobs::Mobs>(mobs::kPackage);
    if (!m) {
        game.log().error(kPackage, "the creature framework is not loaded");
        return;
    }
    // The table keeps a reference to the framework's table, and the click handlers below capture
    // both as raw pointers. Capturing does not extend their life, so both must outlive the
    // registered mobs.
    auto t = std::make_shared<MobsNpc>(game, *m);
    game.set_table(kPackage, t);
    MobsNpc* tp = t.get();
    mobs::Mobs* mp = m;
    const auto& S = m->translator;

    // Assignment replaces the whole list, so entries another package added before this load are
    // lost; its changes have to come afterwards.
    m->igor_drops = {"vessels:glass_bottle", "mobs:meat_raw", "default:sword_steel", "farming:bread",
                     "bucket:bucket_water"};
    m->npc_drops = {"default:pick_steel", "mobs:meat", "default:sword_steel", "default:shovel_steel",
                    "farming:bread", "bucket:bucket_water"};

    // One inner list per look. The first file name carries no number, so it is set by hand and the
    // loop adds 2 to 8, eight looks in all.
    std::vector<std::vector<std::string>> igor_textures{{"mobs_igor.png"}};
    for (int i = 2; i <= 8; ++i) igor_textures.push_back({"mobs_igor" + std::to_string(i) + ".png"});

    // The owner starts empty, so order_switch ignores clicks until one is set, while trading for
    // gold already works.
    m->register_mob(kIgor, mobs::MobDef{
        .type = "npc",
        .passive = false,
        .hp_min = 20,
        .hp_max = 30,
        .armor = 100,
        .collisionbox = {-0.35, -1.0, -0.35, 0.35, 0.8, 0.35},
        .stepheight = 1.1,
        .visual = "mesh",
        .mesh = "character.b3d",
        .textures = igor_textures,
        .makes_footstep_sound = true,
        .attack_type = "dogfight",
        .reach = 2,
        .damage = 5,
        .view_range = 15,
        .walk_velocity = 1,
        .run_velocity = 2,
        .jump = true,
        .fear_height = 2,
        .follow = {"mobs:meat_raw", "default:diamond"},
        .sounds = {},
        .drops = {{"mobs:meat_raw", 1, 2, 1}, {kGold, 1, 1, 3}},
        .water_damage = 1,
        .lava_damage = 3,
        .light_damage = 0,
        .owner_loyal = true,
        .attacks_monsters = true,
        .pathfinding = true,
        .owner = "",
        .order = "follow",
        .animation = npc_animation(),
        .on_rightclick =
            [tp, mp](mobs::Creature& c, engine::Actor& clicker) {
                // The first handler to return true consumes the click, so the order of these lines
                // is the priority.
                if (mp->feed_tame(c, clicker, 8, false, true)) return;
                if (mp->protect(c, clicker)) return;
                if (mp->capture_mob(c, clicker, 0, 5, 80, false, std::nullopt)) return;
                // Ahead of order_switch, so an owner holding gold trades and does not toggle the
                // order.
                if (tp->gold_trade(c, clicker, mp->igor_drops)) return;
                tp->order_switch(c, clicker);
            },
    });

    // stepheight and reach are not given here, unlike for Igor, so MobDef's defaults apply.
    m->register_mob(kNpc, mobs::MobDef{
        .type = "npc",
        .passive = false,
        .hp_min = 10,
        .hp_max = 20,
        .armor = 100,
        .collisionbox = {-0.35, -1.0, -0.35, 0.35, 0.8, 0.35},
        .visual = "mesh",
        .mesh = "character.b3d",
        .drawtype = "front",
        .textures = {{"mobs_npc.png"}, {"mobs_npc2.png"}},
        .child_texture = {{"mobs_npc_baby.png"}},
        .makes_footstep_sound = true,
        .attack_type = "dogfight",
        .damage = 3,
        .view_range = 15,
        .walk_velocity = 2,
        .run_velocity = 3,
        .jump = true,
        .fear_height = 3,
        .follow = {"farming:bread", "mobs:meat", "default:diamond"},
        .sounds = {},
        .drops = {{"default:wood", 1, 3, 1}, {"default:apple", 1, 2, 2}, {"default:axe_stone", 1, 1, 5}},
        .water_damage = 0,
        .lava_damage = 2,
        .light_damage = 0,
        .owner_loyal = true,
        .attacks_monsters = true,
        .pathfinding = true,
        .owner = "",
        .order = "follow",
        .animation = npc_animation(),
        .on_rightclick =
            [tp, mp](mobs::Creature& c, engine::Actor& clicker) {
                if (mp->feed_tame(c, clicker, 8, true, true)) return;
                // Capture is tried before protect here, the reverse of Igor's order; keep that in
                // mind when sharing the two handlers.
                if (mp->capture_mob(c, clicker, 0, 5, 80, false, std::nullopt)) return;
                if (mp->protect(c, clicker)) return;
                if (tp->gold_trade(c, clicker, mp->npc_drops)) return;
                tp->order_switch(c, clicker);
            },
    });

    // Only the plain NPC gets a spawn rule here; Igor gets just an egg.
    m->register_spawn({.name = kNpc, .nodes = {"default:brick"}, .neighbors = {"default:grass_3"}, .min_light = 10,
                       .chance = 10000, .active_object_count = 1, .min_height = 0, .day_toggle = true});
    m->register_egg(kIgor, S("Igor"), "mobs_meat_raw.png", 1);
    m->register_egg(kNpc, S("Npc"), "default_brick.png", 1);
    // Placed after both register_mob calls, so the names the aliases point to are already
    // registered.
    m->alias_mob("mobs:igor", kIgor);
    m->alias_mob("mobs:npc", kNpc);
    game.log().action(kPackage, "NPCs loaded");
}

// Constructed during static initialization; load is only handed over here. The framework is a hard
// dependency because load registers nothing without its table.
const engine::PackageRegistration registration{{
    .name = kPackage,
    .depends = {"default", mobs::kPackage},
    .optional_depends = {"farming", "bucket", "vessels", "creative", "mobs_animal"},
    .dir = "mods/mobs_npc",
    .load = load,
}};

}  // namespace

}  // namespace mobs_npc
