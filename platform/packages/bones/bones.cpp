/*
 * Registers a single node definition through the package entry's load function; its one callback
 * is a dig test that reads the node's inventory anew at each attempt.
 */
#include "platform/packages/bones/bones.hpp"

#include "engine/map.hpp"
#include "engine/packages.hpp"
#include "engine/registry.hpp"

namespace bones {

void register_bones(engine::Game& game) {
    engine::NodeDef d;
    d.name = kBonesNode;
    d.description = "Bones";
    d.tiles = {"bones_top.png", "bones_bottom.png", "bones_side.png", "bones_side.png", "bones_rear.png",
               "bones_front.png"};
    d.paramtype2 = "facedir";
    d.is_ground_content = false;
    d.groups = {{"dig_immediate", 2}};
    engine::Game* g = &game;
    // A position without metadata counts as empty and can be dug; the actor is ignored, so the
    // test is the same for everyone.
    d.can_dig = [g](engine::Vec3 pos, engine::Actor*) {
        const engine::NodeMeta* meta = g->map().find_meta(pos);
        return !meta || meta->inventory().is_empty("main");
    };
    game.registry().register_node(std::move(d));
}

namespace {

const engine::PackageRegistration registration{
    {.name = "bones", .dir = "platform/packages/bones", .load = register_bones}};

}  // namespace

}  // namespace bones
