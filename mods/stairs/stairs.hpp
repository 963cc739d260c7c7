#pragma once
// The shaped-variants package `stairs`: a stair and a slab for a building material, their
// orientation from the placer and the hit point, slabs fusing into the full block, and the
// registration functions other packages call to add their own materials.
//
// Reached with game.table<stairs::Stairs>("stairs"). Nodes are named "stairs:stair_<subname>"
// and "stairs:slab_<subname>" whichever package registers them.
#include <optional>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/item.hpp"
#include "engine/registry.hpp"
#include "engine/types.hpp"

namespace stairs {

inline constexpr const char* kPackage = "stairs";
inline constexpr const char* kReplaceSetting = "enable_stairs_replace_abm";

// Upright facing 0..3 turned upside down: 20 + f with 21 and 23 exchanged.
int upside_down_param2(int facing);
// The six-direction code on which a slab of axis floor(param2 / 4) leaves its half free; -1 for
// an axis outside 0..5.
int slab_open_side(int axis);

class Stairs : public engine::PackageTable {
public:
    explicit Stairs(engine::Game& game) : game(game) {}
    engine::Game& game;

    // `recipeitem` empty: no recipes, no fuel and (slabs) no fusing.
    void register_stair(const std::string& subname, const std::string& recipeitem, engine::Groups groups,
                        std::vector<std::string> images, const std::string& description,
                        const engine::NodeSounds& sounds);
    void register_slab(const std::string& subname, const std::string& recipeitem, engine::Groups groups,
                       std::vector<std::string> images, const std::string& description,
                       const engine::NodeSounds& sounds);
    void register_stair_and_slab(const std::string& subname, const std::string& recipeitem,
                                 const engine::Groups& groups, const std::vector<std::string>& images,
                                 const std::string& desc_stair, const std::string& desc_slab,
                                 const engine::NodeSounds& sounds);

    // The nodes' on_place, callable on their own (a bot or another package placing a stair).
    std::optional<engine::ItemStack> place_stair(engine::ItemStack stack, engine::Actor* placer,
                                                 const engine::PointedThing& pointed);
    std::optional<engine::ItemStack> place_slab(const std::string& recipeitem, engine::ItemStack stack,
                                                engine::Actor* placer, const engine::PointedThing& pointed);

    bool replace_abm = false;  // the setting, read once at load
};

}  // namespace stairs
