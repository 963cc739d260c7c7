#pragma once
// The monsters package `mobs_monster`: the dungeon master and its fireball, the lava flan, the
// spider and the tree monster, run by the creature framework (platform/packages/mobs); the lava
// orb, the smelting lava pickaxe and the cobweb (under "mobs:").
//
// Reached with game.table<mobs_monster::MobsMonster>("mobs_monster").
#include <vector>

#include "engine/actor.hpp"
#include "engine/game.hpp"
#include "engine/interact.hpp"
#include "engine/item.hpp"
#include "platform/packages/mobs/mobs.hpp"

namespace mobs_monster {

inline constexpr const char* kPackage = "mobs_monster";
inline constexpr const char* kDungeonMaster = "mobs_monster:dungeon_master";
inline constexpr const char* kLavaFlan = "mobs_monster:lava_flan";
inline constexpr const char* kSpider = "mobs_monster:spider";
inline constexpr const char* kTreeMonster = "mobs_monster:tree_monster";
inline constexpr const char* kFireball = "mobs_monster:fireball";
inline constexpr const char* kLavaOrb = "mobs:lava_orb";
inline constexpr const char* kPickLava = "mobs:pick_lava";
inline constexpr const char* kCobweb = "mobs:cobweb";
inline constexpr const char* kFlame = "fire:basic_flame";

// Optional packages, tested by presence.
inline constexpr const char* kBiomePackage = "biomes";
inline constexpr const char* kCrystalSpike = "biomes:crystal_spike";
inline constexpr const char* kCrystalDirt = "biomes:crystal_dirt";
inline constexpr const char* kToolRankPackage = "toolranks";

class MobsMonster : public engine::PackageTable {
public:
    MobsMonster(engine::Game& game, mobs::Mobs& mobs) : game(game), mobs(mobs) {}
    engine::Game& game;
    mobs::Mobs& mobs;

    // The drop hand-over this package wrapped; the wrapper always calls it last.
    engine::Interact::DropsFn previous_handle_node_drops;
    // The digger's drops as the lava pickaxe gives them: each drop that has a cooking result
    // becomes that result, as many times as the drop counts; others stay. Unchanged for any
    // other tool or no digger.
    std::vector<engine::ItemStack> smelt_drops(const std::vector<engine::ItemStack>& drops,
                                               engine::Actor* digger) const;
    // The lava flan's death: fire where it died (only into air or another node that may be built
    // over, unprotected, when the fire node exists), its entity gone, a burst of flame.
    void lava_flan_die(mobs::Creature& flan, engine::Vec3 pos);
};

void load_monsters(MobsMonster& t);
void load_items(MobsMonster& t);

}  // namespace mobs_monster
