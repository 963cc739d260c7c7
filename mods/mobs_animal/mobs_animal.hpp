#pragma once
// The animals package `mobs_animal`: the bunny, chicken, cow, kitten and warthog run by the
// creature framework (platform/packages/mobs), their spawn eggs, old-name aliases and spawning
// rules, the thrown chicken egg, and the food and craft items they yield (under "mobs:").
//
// Reached with game.table<mobs_animal::MobsAnimal>("mobs_animal").
#include <optional>
#include <string>

#include "engine/actor.hpp"
#include "engine/game.hpp"
#include "engine/item.hpp"
#include "platform/packages/mobs/mobs.hpp"

namespace mobs_animal {

inline constexpr const char* kPackage = "mobs_animal";
inline constexpr const char* kBunny = "mobs_animal:bunny";
inline constexpr const char* kChicken = "mobs_animal:chicken";
inline constexpr const char* kCow = "mobs_animal:cow";
inline constexpr const char* kKitten = "mobs_animal:kitten";
inline constexpr const char* kPumba = "mobs_animal:pumba";
inline constexpr const char* kEggEntity = "mobs_animal:egg_entity";
inline constexpr const char* kEgg = "mobs:egg";
inline constexpr const char* kLavaOrb = "mobs:lava_orb";
inline constexpr const char* kBucketEmpty = "bucket:bucket_empty";
inline constexpr const char* kBucketMilk = "mobs:bucket_milk";

// Optional packages, tested by presence; their item names only matter where they are installed.
inline constexpr const char* kBiomePackage = "biomes";
inline constexpr const char* kPrairieDirt = "biomes:prairie_dirt";
inline constexpr const char* kBambooDirt = "biomes:bamboo_dirt";
inline constexpr const char* kGreenDirt = "biomes:green_dirt";
inline constexpr const char* kMushroomDirt = "biomes:mushroom_dirt";
inline constexpr const char* kGroveDirt = "biomes:grove_dirt";
inline constexpr const char* kBiomeFishRaw = "biomes:fish_raw";
inline constexpr const char* kCropsCarrot = "crops:carrot";
inline constexpr const char* kCropsCarrotPlant = "crops:carrot_plant";
inline constexpr const char* kFishClownfish = "fish:clownfish";
inline constexpr const char* kFishTropical = "fish:tropical";

// The egg throw: speed, fall and sideways braking.
inline constexpr double kEggVelocity = 19;
inline constexpr double kEggGravity = -9;
inline constexpr double kEggDrag = -3;
// Egg laying: a roll every kEggRollTime seconds, one chance in kEggChance.
inline constexpr double kEggRollTime = 10;
inline constexpr int kEggChance = 100;

class MobsAnimal : public engine::PackageTable {
public:
    MobsAnimal(engine::Game& game, mobs::Mobs& mobs) : game(game), mobs(mobs) {}
    engine::Game& game;
    mobs::Mobs& mobs;

    // The egg's use: thrown from the thrower's eyes along the look; one egg taken, in creative too.
    std::optional<engine::ItemStack> throw_egg(engine::ItemStack stack, engine::Actor& thrower);
};

// The creature files, loaded in this order by the package's load.
void load_chicken(MobsAnimal& t);
void load_cow(MobsAnimal& t);
void load_pumba(MobsAnimal& t);
void load_bunny(MobsAnimal& t);
void load_kitten(MobsAnimal& t);

}  // namespace mobs_animal
