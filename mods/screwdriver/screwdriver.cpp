// The rotation handler and its tables.
#include "mods/screwdriver/screwdriver.hpp"

#include <algorithm>
#include <utility>

#include "engine/actor.hpp"
#include "engine/facedir.hpp"
#include "engine/falling.hpp"
#include "engine/interact.hpp"
#include "engine/map.hpp"
#include "engine/pointed.hpp"
#include "engine/protection.hpp"
#include "mods/creative/creative.hpp"

namespace screwdriver {

using engine::Vec3;

namespace {

// Wallmounted values 0..7: the next one for ROTATE_FACE and for ROTATE_AXIS.
constexpr int kWallFace[8] = {1, 0, 5, 4, 2, 3, 0, 0};
// Stepping by axis visits all six directions in one ring, 0, 3, 4, 2, 5, 1 and back to 0, while
// kWallFace has two separate rings, 0-1 and 2-5-3-4.
constexpr int kWallAxis[8] = {3, 0, 5, 4, 2, 1, 0, 0};
constexpr int kAttachTries = 5;

}  // namespace

// Four consecutive values share an axis. A face turn steps the low two bits and wraps inside the
// group, so 7 becomes 4. An axis turn goes to the first value of the next group, so 5 becomes 8
// and 21 becomes 0. Values 24 to 31 are no orientation and restart at 0.
int facedir_next(int orientation, int mode) {
    const int v = orientation & 31;
    if (v >= 24) return 0;
    if (mode == ROTATE_FACE) return (v & ~3) | ((v + 1) & 3);
    return (v / 4 + 1) % 6 * 4;
}

int wallmounted_next(int orientation, int mode) {
    const int v = orientation & 7;
    return mode == ROTATE_FACE ? kWallFace[v] : kWallAxis[v];
}

Screwdriver::Screwdriver(engine::Game& g) : game(g) {
    const RotateFn facedir = [](Vec3, const engine::Node& node, int mode) {
        // Only the low five bits change; the rest, such as a colour, is kept: 99 (96 + 3) turned
        // by face gives 96.
        return (node.param2 & ~31) | facedir_next(node.param2, mode);
    };
    engine::Game* gp = &game;
    const RotateFn wallmounted = [gp](Vec3 pos, const engine::Node& node, int mode) {
        int v = wallmounted_next(node.param2, mode);
        const engine::NodeDef* def = gp->registry().node(node.name);
        if (def && def->group("attached_node") != 0) {
            // A name without a definition there holds the node as well as a solid one does.
            auto supported = [gp, pos](int value) {
                const engine::Node n = gp->map().get_node(pos + engine::wallmounted_to_dir(value));
                const engine::NodeDef* d = gp->registry().node(n.name);
                return !(d && !d->walkable);
            };
            // Skips directions whose neighbour is not walkable. In axis mode, five failures after
            // the first step bring v back to where it started, so a node with no support elsewhere
            // keeps its orientation.
            for (int i = 0; i < kAttachTries && !supported(v); ++i) v = wallmounted_next(v, mode);
        }
        return (node.param2 & ~7) | v;
    };
    rotate["facedir"] = facedir;
    rotate["colorfacedir"] = facedir;
    rotate["wallmounted"] = wallmounted;
    rotate["colorwallmounted"] = wallmounted;
}

std::optional<engine::ItemStack> Screwdriver::handler(engine::ItemStack itemstack, engine::Actor* user,
                                                      const engine::PointedThing& pointed, int mode, int uses) {
    if (!pointed.is_node()) return std::nullopt;
    const Vec3 pos = pointed.under;
    const std::string who = user ? user->get_player_name() : std::string();
    if (game.protection().is_protected(pos, who)) {
        game.protection().record_protection_violation(pos, who);
        return std::nullopt;
    }
    const engine::Node node = game.map().get_node(pos);
    const engine::NodeDef* def = game.registry().node(node.name);
    if (!def) return itemstack;
    auto fn = rotate.find(def->paramtype2);
    if (fn == rotate.end() && !def->on_rotate) return itemstack;

    // A node with on_rotate but no rotation function is offered its present param2 as the new one.
    const int new_param2 = fn != rotate.end() ? fn->second(pos, node, mode) : node.param2;
    bool turn = true;
    if (def->on_rotate) {
        const std::optional<bool> answer = def->on_rotate(pos, node, user, mode, new_param2);
        if (answer && !*answer) return itemstack;
        // An answer of true means the callback has done the turning, so the handler must not swap
        // the node again.
        turn = !answer;
    } else if (def->can_dig && !def->can_dig(pos, user)) {
        return itemstack;
    }

    if (turn && new_param2 != node.param2) {
        engine::Node turned = node;
        turned.param2 = uint8_t(new_param2);
        // The swap comes first so that the attachment and falling checks see the node in its new
        // orientation.
        game.map().swap_node(pos, turned);
        game.interact().check_for_attached(pos);
        game.falling().check_for_falling(pos);
    }

    const creative::Creative* c = game.table<creative::Creative>("creative");
    // At least 2 uses: 1 would divide by zero, 0 would take wear away.
    if (!(c && c->is_enabled_for(who))) itemstack.add_wear(65535.0 / (std::max(uses, 2) - 1));
    return itemstack;
}

}  // namespace screwdriver
