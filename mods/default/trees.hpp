#pragma once
// Trees and plants that live: saplings growing into trees and bushes (built node by node or from
// the package's schematic files), sapling placement against protection, grass covering lit dirt
// and dying under cover, cactus and papyrus growing taller.
#include <string>

#include "engine/game.hpp"
#include "engine/item.hpp"
#include "engine/types.hpp"
#include "engine/vec.hpp"

namespace default_ {

// Light a sapling (and a growing cactus or papyrus, and spreading grass) needs at least.
inline constexpr int kGrowLight = 13;

// Whether the sapling at pos may grow now: the node below is loaded and soil, and the light at pos
// is known and at least kGrowLight.
bool can_grow(engine::Game& game, engine::Vec3 pos);

// The node timer action of every sapling: grows the tree or bush the sapling's name calls for, or
// starts the timer again (240..600 s) while the sapling cannot grow.
void grow_sapling(engine::Game& game, engine::Vec3 pos);

// A node of group "snowy" within one node of pos.
bool is_snow_nearby(engine::Game& game, engine::Vec3 pos);

// The trees built node by node (worlds of map generator "v6"), in one bulk read and write of the
// box around the tree. They write only into free space ("air", "ignore"); the bottom trunk cell
// replaces whatever is there (the sapling).
void grow_tree(engine::Game& game, engine::Vec3 pos, bool is_apple_tree);
void grow_jungle_tree(engine::Game& game, engine::Vec3 pos);
void grow_pine_tree(engine::Game& game, engine::Vec3 pos, bool snow);

// The trees and bushes placed from the package's schematic files, the sapling's cell holding the
// trunk or stem. False when the file cannot be read or the area cannot be loaded (logged).
bool grow_new_apple_tree(engine::Game& game, engine::Vec3 pos);
bool grow_new_jungle_tree(engine::Game& game, engine::Vec3 pos);
bool grow_new_pine_tree(engine::Game& game, engine::Vec3 pos);
bool grow_new_snowy_pine_tree(engine::Game& game, engine::Vec3 pos);
bool grow_new_acacia_tree(engine::Game& game, engine::Vec3 pos);
bool grow_new_aspen_tree(engine::Game& game, engine::Vec3 pos);
bool grow_bush(engine::Game& game, engine::Vec3 pos);
bool grow_acacia_bush(engine::Game& game, engine::Vec3 pos);

// The place action of every sapling: refuses (stack unchanged) when the target or any position of
// the box target + minp_relative .. target + maxp_relative, sampled `interval` apart, is protected
// against the placer; otherwise sets the sapling, runs its after-place action and the place
// callbacks, and takes one item unless one of them keeps it or the placer plays in creative mode.
// A pointed node with a right-click action is clicked instead unless the placer sneaks.
engine::ItemStack sapling_on_place(engine::Game& game, engine::ItemStack stack, engine::Actor* placer,
                                   const engine::PointedThing& pointed, const std::string& sapling_name,
                                   engine::Vec3 minp_relative, engine::Vec3 maxp_relative, double interval);

// One run of the periodic plant actions on one node (exposed for tests and tools; the periodic
// actions registered by register_trees call them).
// Dirt under lit open space takes the covering of a spreading neighbour (snow when snow lies on it).
void grass_spread(engine::Game& game, engine::Vec3 pos);
// A covered dirt whose node above shuts out light, or is a liquid, turns back to dirt.
void grass_die(engine::Game& game, engine::Vec3 pos);
// A cactus column on sand, or a papyrus column on dirt near water, grows one node while shorter
// than kMaxPlantHeight and lit.
inline constexpr int kMaxPlantHeight = 4;
bool grow_cactus(engine::Game& game, engine::Vec3 pos);
bool grow_papyrus(engine::Game& game, engine::Vec3 pos);

}  // namespace default_
