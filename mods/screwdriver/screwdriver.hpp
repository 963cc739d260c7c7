#pragma once
// The screwdriver package `screwdriver`: the tool that turns the pointed node in place, and the
// rotation protocol every rotation goes through.
//
// Reached with game.table<screwdriver::Screwdriver>("screwdriver"). A node takes part through
// NodeDef::on_rotate(pos, node, user, mode, new_param2): false refuses (no wear), true means the
// callback turned the node itself (the tool wears), nothing lets the handler turn it to
// new_param2. Without on_rotate the node turns when its paramtype2 has a rotation function, unless
// its can_dig refuses the user.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "engine/game.hpp"
#include "engine/item.hpp"
#include "engine/registry.hpp"
#include "engine/types.hpp"

namespace screwdriver {

inline constexpr const char* kPackage = "screwdriver";
inline constexpr const char* kScrewdriver = "screwdriver:screwdriver";
inline constexpr int ROTATE_FACE = 1;
inline constexpr int ROTATE_AXIS = 2;
inline constexpr int kUses = 200;

// The tables, on the orientation bits alone (facedir: low five, wallmounted: low three).
int facedir_next(int orientation, int mode);
int wallmounted_next(int orientation, int mode);

class Screwdriver : public engine::PackageTable {
public:
    using RotateFn = std::function<int(engine::Vec3 pos, const engine::Node& node, int mode)>;
    using OnRotate = decltype(engine::NodeDef::on_rotate);

    explicit Screwdriver(engine::Game& game);
    engine::Game& game;

    // paramtype2 -> new param2; "facedir", "colorfacedir", "wallmounted", "colorwallmounted".
    std::map<std::string, RotateFn> rotate;

    // Nothing when the pointed thing is not a node or the position is protected; else the stack,
    // worn by 65535 / (uses - 1) per turn outside creative mode. A `uses` below 2 counts as 2.
    std::optional<engine::ItemStack> handler(engine::ItemStack itemstack, engine::Actor* user,
                                             const engine::PointedThing& pointed, int mode, int uses = kUses);

    // on_rotate values for node definitions.
    static std::optional<bool> disallow(engine::Vec3, const engine::Node&, engine::Actor*, int, int) { return false; }
    static std::optional<bool> rotate_simple(engine::Vec3, const engine::Node&, engine::Actor*, int mode, int) {
        if (mode != ROTATE_FACE) return false;
        return std::nullopt;
    }
};

}  // namespace screwdriver
