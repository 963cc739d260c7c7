#pragma once
// The flowers package `flowers`: six flowers from one table, two edible mushrooms, the waterlily
// placed on still water, and the periodic actions by which flowers spread over lit soil (and
// wither on desert sands) and mushrooms spread through the dark.
//
// Reached with game.table<flowers::Flowers>("flowers"). `flower_spread` may be replaced by another
// package: the periodic action looks it up at each run.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/item.hpp"
#include "engine/types.hpp"
#include "engine/vec.hpp"

namespace flowers {

inline constexpr const char* kPackage = "flowers";
inline constexpr const char* kMushroomRed = "flowers:mushroom_red";
inline constexpr const char* kMushroomBrown = "flowers:mushroom_brown";
inline constexpr const char* kWaterlily = "flowers:waterlily";

// One flower: short name, description, selection box, extra groups.
struct FlowerData {
    std::string name;
    std::string description;
    engine::Box box;
    engine::Groups groups;
};

class Flowers : public engine::PackageTable {
public:
    explicit Flowers(engine::Game& game);
    engine::Game& game;

    std::vector<FlowerData> datas;
    std::function<void(engine::Vec3 pos, const engine::Node& node)> flower_spread;

    // The default spread step of one flora node.
    void spread_flower(engine::Vec3 pos, const engine::Node& node);
    // Spread and death of one mushroom.
    void mushroom_spread(engine::Vec3 pos, const engine::Node& node);
    // The waterlily's place callback.
    engine::ItemStack place_waterlily(engine::ItemStack stack, engine::Actor* placer,
                                      const engine::PointedThing& pointed);
};

// The map decorations of the package's plants.
void register_decorations(engine::Game& game);

}  // namespace flowers
