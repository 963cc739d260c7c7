// The four monsters, their spawning rules, eggs and aliases, and the dungeon master's fireball.
#include "engine/effects.hpp"
#include "engine/map.hpp"
#include "engine/registry.hpp"
#include "mods/mobs_monster/mobs_monster.hpp"

namespace mobs_monster {

using engine::ObjectRef;
using engine::Vec3;

// Called from the lava flan's on_die callback, and responsible for removing the entity itself.
void MobsMonster::lava_flan_die(mobs::Creature& flan, Vec3 pos) {
    // The map is addressed by whole node positions, while the particles below keep the exact point
    // of death.
    const Vec3 at = engine::round(pos);
    // Fire whatever node stands there, but not over one holding items: they would be lost.
    const engine::NodeMeta* meta = game.map().find_meta(at);
    // One non-empty list is enough to set this. A node without metadata has no inventory and
    // leaves it false.
    bool holds_items = false;
    if (meta)
        for (const std::string& list : meta->inventory().list_names()) holds_items |= !meta->inventory().is_empty(list);
    if (game.registry().node(kFlame) && !holds_items) game.map().set_node(at, engine::Node{kFlame});
    // The entity goes and the burst plays whether or not a flame was placed. The position was
    // passed by value, so it stays usable after the removal.
    flan.object.remove();
    // Twenty particles leave a single point within a quarter of a second, each axis of their speed
    // between -2 and 2. Downward acceleration of 10 soon wins: one starting upward at 2 peaks 0.2
    // nodes up after 0.2 seconds, and after a full second is 3 nodes below its start.
    engine::ParticleSpawnerDef burst;
    burst.amount = 20;
    burst.time = 0.25;
    burst.minpos = burst.maxpos = pos;
    burst.minvel = {-2, -2, -2};
    burst.maxvel = {2, 2, 2};
    burst.minacc = burst.maxacc = {0, -10, 0};
    burst.minexptime = 0.1;
    burst.maxexptime = 1;
    burst.minsize = 0.5;
    burst.maxsize = 1.0;
    burst.texture = "fire_basic_flame.png";
    game.effects().add_particlespawner(burst);
}

void load_monsters(MobsMonster& t) {
    engine::Game& game = t.game;
    mobs::Mobs& m = t.mobs;
    const auto& S = m.translator;
    const bool biome = game.packages().has(kBiomePackage);
    // The callbacks registered below copy these two pointers, one for the flan's death and one for
    // the fireball's impact. Both objects must outlive the registered monsters.
    MobsMonster* tp = &t;
    mobs::Mobs* mp = &m;

    // The arrow field refers to the fireball by name only, and that arrow is registered at the end
    // of this function under the same constant. Punching and shooting share frames 36 to 48, so a
    // change to one animation range should consider the other.
    m.register_mob(kDungeonMaster, mobs::MobDef{
        .type = "monster",
        .passive = false,
        .hp_min = 12,
        .hp_max = 35,
        .armor = 60,
        .collisionbox = {-0.7, -1, -0.7, 0.7, 1.6, 0.7},
        .visual = "mesh",
        .mesh = "mobs_dungeon_master.b3d",
        .textures = {{"mobs_dungeon_master.png"}, {"mobs_dungeon_master2.png"}, {"mobs_dungeon_master3.png"}},
        .makes_footstep_sound = true,
        .attack_type = "dogshoot",
        .reach = 3,
        .damage = 4,
        .view_range = 15,
        .walk_velocity = 1,
        .run_velocity = 3,
        .jump = true,
        .fear_height = 3,
        .sounds = {.random = "mobs_dungeonmaster", .shoot_attack = "mobs_fireball"},
        .drops = {{"default:mese_crystal_fragment", 1, 3, 1},
                  {"default:diamond", 1, 1, 4},
                  {"default:mese_crystal", 1, 2, 2},
                  {"default:diamondblock", 1, 1, 30}},
        .water_damage = 1,
        .lava_damage = 1,
        .light_damage = 0,
        .arrow = kFireball,
        .shoot_interval = 2.5,
        .shoot_offset = 1,
        .dogshoot_switch = 1,
        .dogshoot_count_max = 12,
        .dogshoot_count2_max = 3,
        .animation = {.speed_normal = 15, .speed_run = 15, .stand_start = 0, .stand_end = 19, .walk_start = 20,
                      .walk_end = 35, .punch_start = 36, .punch_end = 48, .shoot_start = 36, .shoot_end = 48},
    });

    // It spawns on lava sources, so lava damage has to stay 0 or it would be hurt where it
    // appears; water costs it 5. Its death goes through lava_flan_die, which removes the entity.
    // The orb it drops is the material for the lava pickaxe.
    m.register_mob(kLavaFlan, mobs::MobDef{
        .type = "monster",
        .passive = false,
        .hp_min = 10,
        .hp_max = 35,
        .armor = 80,
        .collisionbox = {-0.5, -0.5, -0.5, 0.5, 1.5, 0.5},
        .visual = "mesh",
        .mesh = "krelt_lava_flan.x",
        .textures = {{"krelt_lava_flan.png"}, {"krelt_lava_flan2.png"}, {"krelt_lava_flan3.png"}},
        .blood_texture = "fire_basic_flame.png",
        .makes_footstep_sound = false,
        .attack_type = "dogfight",
        .reach = 2,
        .damage = 3,
        .view_range = 10,
        .walk_velocity = 0.5,
        .run_velocity = 2,
        .jump = true,
        .floats = true,
        .sounds = {.random = "mobs_lavaflan", .war_cry = "mobs_lavaflan"},
        .drops = {{kLavaOrb, 1, 1, 15}},
        .water_damage = 5,
        .lava_damage = 0,
        .light_damage = 0,
        .animation = {.speed_normal = 15, .speed_run = 15, .stand_start = 0, .stand_end = 8, .walk_start = 10,
                      .walk_end = 18, .run_start = 20, .run_end = 28, .punch_start = 20, .punch_end = 28},
        .on_die = [tp](mobs::Creature& c, Vec3 pos) { tp->lava_flan_die(c, pos); },
    });

    // Walking and running share frames 20 to 40, and running only plays them faster, at 20 instead
    // of 15. Standing is the single frame 1. The crystal spike drop resolves even without the
    // biome package, through the alias made in load_items, which is why that loader runs first.
    m.register_mob(kSpider, mobs::MobDef{
        .type = "monster",
        .passive = false,
        .hp_min = 20,
        .hp_max = 40,
        .armor = 200,
        .collisionbox = {-0.9, -0.01, -0.7, 0.7, 0.6, 0.7},
        .visual = "mesh",
        .mesh = "mobs_spider.x",
        .visual_size = {7, 7, 1},
        .textures = {{"mobs_spider.png"}},
        .makes_footstep_sound = false,
        .attack_type = "dogfight",
        .reach = 2,
        .damage = 3,
        .view_range = 15,
        .walk_velocity = 1,
        .run_velocity = 3,
        .jump = true,
        .floats = false,
        .sounds = {.random = "mobs_spider", .attack = "mobs_spider"},
        .drops = {{"farming:string", 1, 2, 1}, {kCrystalSpike, 1, 2, 15}},
        .water_damage = 5,
        .lava_damage = 5,
        .light_damage = 0,
        .group_attack = true,
        .docile_by_day = true,
        .animation = {.speed_normal = 15, .speed_run = 20, .stand_start = 1, .stand_end = 1, .walk_start = 20,
                      .walk_end = 40, .run_start = 20, .run_end = 40, .punch_start = 50, .punch_end = 90},
    });

    // Light hurts this one, by 2, while water, lava and falls do not. Its spawn rule below fits
    // that: a light limit of 7 and day_toggle false.
    m.register_mob(kTreeMonster, mobs::MobDef{
        .type = "monster",
        .passive = false,
        .hp_min = 7,
        .hp_max = 33,
        .armor = 100,
        .collisionbox = {-0.4, -1, -0.4, 0.4, 0.8, 0.4},
        .visual = "mesh",
        .mesh = "mobs_tree_monster.b3d",
        .textures = {{"mobs_tree_monster.png"}, {"mobs_tree_monster2.png"}},
        .blood_texture = "default_wood.png",
        .makes_footstep_sound = true,
        .attack_type = "dogfight",
        .reach = 2,
        .damage = 2,
        .view_range = 15,
        .walk_velocity = 1,
        .run_velocity = 3,
        .jump = true,
        .fall_damage = false,
        .sounds = {.random = "mobs_treemonster"},
        .drops = {{"default:sapling", 1, 2, 3}, {"default:junglesapling", 1, 2, 3}, {"default:apple", 1, 3, 2}},
        .water_damage = 0,
        .lava_damage = 0,
        .light_damage = 2,
        .attack_animals = true,
        .animation = {.speed_normal = 15, .speed_run = 15, .stand_start = 0, .stand_end = 24, .walk_start = 25,
                      .walk_end = 47, .run_start = 48, .run_end = 62, .punch_start = 48, .punch_end = 62},
    });

    // Fields left out of these rules keep their SpawnDef defaults. Here that covers the lower
    // height and light limits, so the rule itself states only the upper ones: light 5 and height
    // -70.
    m.register_spawn({.name = kDungeonMaster, .nodes = {"default:stone"}, .max_light = 5, .chance = 9000,
                      .active_object_count = 1, .max_height = -70});
    m.register_spawn({.name = kLavaFlan, .nodes = {"default:lava_source"}, .chance = 1000, .active_object_count = 2,
                      .max_height = 0});
    // Crystal dirt takes the place of desert stone when the biome package is present; the list
    // never holds both. The light range runs from 0 to 12 and the heights start at -50.
    m.register_spawn({.name = kSpider, .nodes = {biome ? kCrystalDirt : "default:desert_stone"}, .min_light = 0,
                      .max_light = 12, .chance = 7000, .active_object_count = 1, .min_height = -50, .max_height = 31000});
    m.register_spawn({.name = kTreeMonster, .nodes = {"default:leaves", "default:jungleleaves"}, .max_light = 7,
                      .chance = 7000, .min_height = 0, .day_toggle = false});

    m.register_egg(kDungeonMaster, S("Dungeon Master"), "fire_basic_flame.png", 1, true);
    m.register_egg(kLavaFlan, S("Lava Flan"), "default_lava.png", 1);
    m.register_egg(kSpider, S("Spider"), "mobs_cobweb.png", 1);
    m.register_egg(kTreeMonster, S("Tree Monster"), "default_tree_top.png", 1);
    // Older names under "mobs:" lead to the monsters registered above.
    m.alias_mob("mobs:dungeon_master", kDungeonMaster);
    m.alias_mob("mobs:lava_flan", kLavaFlan);
    m.alias_mob("mobs:spider", kSpider);
    m.alias_mob("mobs:tree_monster", kTreeMonster);

    mobs::ArrowDef fb;
    fb.visual = "sprite";
    fb.visual_size = {1, 1, 1};
    fb.textures = {"mobs_fireball.png"};
    fb.velocity = 6;
    fb.tail = true;
    fb.tail_texture = "mobs_fireball.png";
    fb.tail_size = 10;
    fb.glow = 5;
    fb.expire = 0.1;
    // Captures nothing, so one function serves for both players and mobs. The fireball's own
    // object is passed as the puncher, not the dungeon master that shot it.
    auto hit = [](mobs::Arrow& self, ObjectRef target) {
        engine::ToolCapabilities caps;
        caps.full_punch_interval = 1.0;
        // The punch passes 1.0 as the elapsed time, equal to the full interval of 1.0, so the 8 is
        // not scaled down for a hurried blow. If either number changes, that ratio changes with
        // it.
        caps.damage_groups["fleshy"] = 8;
        target.punch(self.object, 1.0, caps);
    };
    fb.hit_player = hit;
    fb.hit_mob = hit;
    // Striking a node calls the framework's boom at that point instead of punching. The pointer is
    // copied because fireballs fly long after loading has finished.
    fb.hit_node = [mp](mobs::Arrow&, Vec3 pos, const engine::Node&) { mp->boom(pos, 1); };
    // Must use the name the dungeon master's arrow field holds. The definition is moved away, so
    // it has to be complete by this line.
    m.register_arrow(kFireball, std::move(fb));
}

}  // namespace mobs_monster
