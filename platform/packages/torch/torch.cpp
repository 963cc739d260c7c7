/*
 * Builds the definition of the torch node and hands it to the game's registry, with its light
 * level tied to the base package's limit when the code is compiled.
 */
#include "platform/packages/torch/torch.hpp"

#include "engine/registry.hpp"
#include "platform/packages/default_base/default_base.hpp"

namespace torch {

// Stops the build when the two constants drift apart: with kTorchLight at 13, LIGHT_MAX has to be
// 14.
static_assert(kTorchLight == default_base::LIGHT_MAX - 1);

void register_torch(engine::Game& game) {
    engine::NodeDef d;
    d.name = "default:torch";
    d.description = "Torch";
    d.drawtype = "torchlike";
    d.tiles = {"default_torch_on_floor.png", "default_torch_on_ceiling.png", "default_torch.png"};
    d.inventory_image = "default_torch_on_floor.png";
    d.wield_image = "default_torch_on_floor.png";
    d.paramtype = "light";
    d.paramtype2 = "wallmounted";
    d.sunlight_propagates = true;
    d.is_ground_content = false;
    d.walkable = false;
    d.light_source = kTorchLight;
    d.legacy_wallmounted = true;
    engine::NodeBox sel;
    sel.type = "wallmounted";
    // Each box hugs the face the torch hangs on: the top one spans y -0.1 to 0.5, the bottom one
    // -0.5 to 0.1, the side one x -0.5 to -0.2.
    sel.wall_top = {engine::Box{-0.1, 0.5 - 0.6, -0.1, 0.1, 0.5, 0.1}};
    sel.wall_bottom = {engine::Box{-0.1, -0.5, -0.1, 0.1, -0.5 + 0.6, 0.1}};
    sel.wall_side = {engine::Box{-0.5, -0.3, -0.1, -0.5 + 0.3, 0.3, 0.1}};
    d.selection_box = sel;
    d.groups = {{"choppy", 2}, {"dig_immediate", 3}, {"flammable", 1}, {"attached_node", 1}, {"torch", 1}};
    d.sounds = default_base::node_sound_wood_defaults();
    game.registry().register_node(std::move(d));
}

}  // namespace torch
