// Saplings growing into trees and bushes, their placement against protection, and the periodic
// life of grass, cactus and papyrus.
#include "mods/default/trees.hpp"

#include <algorithm>
#include <climits>
#include <functional>
#include <optional>
#include <string>

#include "engine/actor.hpp"
#include "engine/chat.hpp"
#include "engine/interact.hpp"
#include "engine/light.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/node_actions.hpp"
#include "engine/pointed.hpp"
#include "engine/protection.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "engine/schematic.hpp"
#include "engine/settings.hpp"
#include "mods/creative/creative.hpp"
#include "mods/default/default.hpp"
#include "platform/packages/default_base/default_base.hpp"

namespace default_ {

namespace {

using engine::content_t;
using engine::IVec3;
using engine::MapNode;
using engine::Vec3;

// One node up. Subtracting it gives the node below, which is how the soil checks and the column
// walk move down.
const Vec3 kUp{0, 1, 0};

// An unset "mg_name" reads as the empty string, so a world without that setting takes the
// schematic trees.
bool is_v6(engine::Game& game) { return game.settings().get_or("mg_name", "") == "v6"; }

// Callers log before they build, so an entry says that growth was started, not that the tree was
// placed.
void log_growth(engine::Game& game, const std::string& what, Vec3 pos) {
    game.log().action("default", what + engine::to_string(pos));
}

// Whether light reaches the ground through the node (air, plants, glass; not solid nodes).
bool lets_light_through(const engine::NodeDef& def) {
    // This looks at the node's definition and not at the current light level, so the answer is the
    // same by day and by night.
    return def.sunlight_propagates || def.paramtype == "light";
}

// ---- procedural trees -------------------------------------------------------------------------

// One bulk copy of the box around a growing tree, with the content ids it writes.
class TreeBox {
public:
    // The constructor reads the whole box at once. Later get and put calls work on that copy, so a
    // builder must choose bounds that hold every cell it may touch, random offsets included.
    TreeBox(engine::Game& game, IVec3 minp, IVec3 maxp) : game_(game), vm_(game.map()) {
        vm_.read_from_map(engine::to_vec(minp), engine::to_vec(maxp));
    }
    content_t id(const std::string& name) { return game_.registry().id_of(name); }
    // Reads the copy, so it sees what earlier put calls of the same tree wrote. The builders rely
    // on this to keep leaves from replacing trunk.
    content_t get(int x, int y, int z) const {
        return vm_.get_node_at({x, y, z}).content;
    }
    // Cells outside the box read or never loaded are left alone: a write there would be lost.
    void put(int x, int y, int z, content_t c) {
        // The test has to come before index(), because an index computed for a cell outside the
        // area would point at some other cell or past the data.
        const engine::VoxelArea& a = vm_.area();
        if (!a.contains(x, y, z)) return;
        size_t i = a.index(x, y, z);
        if (vm_.data()[i] == engine::CONTENT_IGNORE) return;
        vm_.data()[i] = c;
        // The old node's param2 must not survive under the new content, where it could be read as
        // a rotation or another setting of the new node.
        vm_.param2_data()[i] = 0;
    }
    // CONTENT_IGNORE counts as free here, but put() still refuses such a cell. A builder may
    // therefore try to fill an unloaded cell and nothing happens.
    static bool is_free(content_t c) { return c == engine::CONTENT_AIR || c == engine::CONTENT_IGNORE; }
    bool free_at(int x, int y, int z) const { return is_free(get(x, y, z)); }
    // Nothing reaches the map before this call, so each builder makes it once, as its last step.
    void write() { vm_.write_to_map(); }

private:
    // Held by reference: the box is a short-lived local of one grow call and must not outlive the
    // game.
    engine::Game& game_;
    engine::VoxelManip vm_;
};

// A leaf cell of a tree that may bear apples: an apple one time in eight, else leaves.
void leaf_or_apple(engine::Game& game, TreeBox& box, int x, int y, int z, content_t leaves, content_t apple,
                   bool apples) {
    // Trunk, earlier leaves and earlier apples are not free, so overlapping clusters neither
    // overwrite them nor draw a second chance for an apple in the same cell.
    if (!box.free_at(x, y, z)) return;
    if (apples && game.random().next(1, 8) == 1)
        box.put(x, y, z, apple);
    else
        box.put(x, y, z, leaves);
}

// Shared by the apple and jungle trees. The trunk fills y to y + h - 1; the crown is a 3x3 core
// around its top plus `clusters` random 2x2x2 lumps. With y = 10, h = 4 and s = 2 the trunk is
// 10..13 and the core 12..15. The caller's box must reach s nodes to each side and up to y + h +
// 1, and the caller does the final write().
void add_trunk_and_leaves(engine::Game& game, TreeBox& box, IVec3 p, content_t trunk, content_t leaves, int h,
                          int s, int clusters, bool apples) {
    const content_t apple = box.id("default:apple");
    const int x = p.x, y = p.y, z = p.z;
    // The bottom cell is set without a free test because the sapling still stands there.
    box.put(x, y, z, trunk);
    // The trunk goes in before the leaves, so the crown finds those cells taken. Leaves of the
    // same kind give way to it; any other node stays and leaves a gap in the trunk, with the cells
    // above it still tried.
    for (int yy = y + 1; yy <= y + h - 1; ++yy) {
        content_t c = box.get(x, yy, z);
        if (TreeBox::is_free(c) || c == leaves) box.put(x, yy, z, trunk);
    }
    // The core reaches from s below y + h to one above it, so leaves also cover the top of the
    // trunk.
    for (int zz = z - 1; zz <= z + 1; ++zz)
        for (int yy = y + h - s; yy <= y + h + 1; ++yy)
            for (int xx = x - 1; xx <= x + 1; ++xx) leaf_or_apple(game, box, xx, yy, zz, leaves, apple, apples);
    // The offsets stop at s - 1 because each lump extends one node further. With s = 2 the corner
    // lies at -2..1 and the lump covers at most -2..2, just inside the box. Raising a bound here
    // means widening the box in the callers.
    for (int i = 0; i < clusters; ++i) {
        const int cx = x + game.random().next(-s, s - 1);
        const int cy = y + h + game.random().next(-s, 0);
        const int cz = z + game.random().next(-s, s - 1);
        for (int zz = cz; zz <= cz + 1; ++zz)
            for (int yy = cy; yy <= cy + 1; ++yy)
                for (int xx = cx; xx <= cx + 1; ++xx) leaf_or_apple(game, box, xx, yy, zz, leaves, apple, apples);
    }
}

// Pine needles go into free space or snow; snow only into free space.
struct Pine {
    // Both references belong to the running grow_pine_tree call; this struct only bundles what
    // each needle and snow step needs.
    engine::Game& game;
    TreeBox& box;
    content_t needles, snow_id;
    bool snow;

    // Snow gives way to needles because levels are built upwards: the snow laid on one level
    // occupies cells that the next level needs.
    void add_needles(int x, int y, int z) {
        content_t c = box.get(x, y, z);
        if (TreeBox::is_free(c) || c == snow_id) box.put(x, y, z, needles);
    }
    // Free cells only, so snow laid on a lower level cannot wipe out needles already placed above
    // it.
    void add_snow(int x, int y, int z) {
        if (box.free_at(x, y, z)) box.put(x, y, z, snow_id);
    }
    void needles_with_snow(int x, int y, int z) {
        add_needles(x, y, z);
        if (snow) add_snow(x, y + 1, z);
    }
    // A square level of branches around the trunk, each cell taken with 0.95 - 0.05 * half-width.
    void branches(int x, int y, int z, int hw) {
        // Wider levels are sparser: half-width 3 gives 0.80 per cell, 2 gives 0.85 and 1 gives
        // 0.90. The draw is made separately for each cell, which makes the edges ragged.
        const double chance = 0.95 - 0.05 * hw;
        for (int zz = z - hw; zz <= z + hw; ++zz)
            for (int xx = x - hw; xx <= x + hw; ++xx)
                if (game.random().next_real() < chance) needles_with_snow(xx, y, zz);
    }
};

// ---- schematic trees --------------------------------------------------------------------------

bool place_tree_file(engine::Game& game, Vec3 pos, const char* file, Vec3 offset, const char* rotation) {
    // The result is a pointer that is null when the file cannot be read. The sapling is then left
    // as it is, since nothing has been placed yet.
    const engine::Schematic* s = game.schematics().load_from_package("default", std::string("schematics/") + file);
    if (!s) {
        game.log().warning("default", std::string("cannot grow a tree from \"") + file + "\": the file cannot be read");
        return false;
    }
    // The offset moves from the sapling to the corner where the schematic starts. With {-2, -1,
    // -2} a sapling at (10, 5, 10) gives (8, 4, 8), so the lowest layer lies at the level of the
    // ground node.
    return game.schematics().place(pos + offset, *s, rotation, {}, false);
}

// ---- placement --------------------------------------------------------------------------------

bool is_creative(engine::Game& game, const std::string& name) {
    // The table is null when no creative table is registered, and then nobody counts as creative
    // and items are used up.
    const creative::Creative* c = game.table<creative::Creative>("creative");
    return c && c->is_enabled_for(name);
}

// ---- plants -----------------------------------------------------------------------------------

// The number of `name` nodes in the column from pos downwards, and the node under the lowest one.
struct Column {
    // Counts the starting node too, so it is 0 only when pos itself does not hold the named node.
    int height = 0;
    // Empty when the node below is not loaded or when the walk stopped at the height limit. In
    // both cases the column must not grow.
    std::optional<engine::Node> ground;
};
// Walks down from pos until the name changes. Three cacti with their top at y = 10 give height 3
// and the node at y = 7 as ground.
Column column_below(engine::Game& game, Vec3 pos, const std::string& name) {
    Column col;
    Vec3 p = pos;
    // One more than the tallest column is enough to tell "too tall".
    while (col.height <= kMaxPlantHeight) {
        std::optional<engine::Node> n = game.map().get_node_or_nil(p);
        if (!n || n->name != name) {
            // An unloaded node ends the walk as well, and copying the empty optional passes that
            // on to the caller.
            col.ground = n;
            return col;
        }
        ++col.height;
        p -= kUp;
    }
    // Reached only with kMaxPlantHeight + 1 matching nodes, with ground still empty.
    return col;
}

// Grows the plant at pos one node up when it tops its column, the column is shorter than the
// limit, the cell above is air in enough light and `ground_ok` accepts the node under the column.
bool grow_column(engine::Game& game, Vec3 pos, const std::string& name,
                 const std::function<bool(const engine::Node& ground, Vec3 base)>& ground_ok) {
    // The node is read again rather than taken on trust, so a direct call on a position that holds
    // something else returns false.
    std::optional<engine::Node> self = game.map().get_node_or_nil(pos);
    if (!self || self->name != name) return false;
    const Vec3 above = pos + kUp;
    std::optional<engine::Node> up = game.map().get_node_or_nil(above);
    // Requiring air above means that only the top node of a column passes. The periodic action may
    // pick any node of the column, but the lower ones stop here.
    if (!up || up->name != "air") return false;
    Column col = column_below(game, pos, name);
    if (col.height >= kMaxPlantHeight || !col.ground) return false;
    // The lowest node of the column: height 3 at y = 10 gives y = 8. The ground check gets it so
    // that it can search around the foot and not around the top.
    const Vec3 base = pos - Vec3(0, col.height - 1, 0);
    if (!ground_ok(*col.ground, base)) return false;
    // Light is measured in the cell that will be filled, not in the plant's own cell. Unknown
    // light counts as too dark.
    std::optional<int> light = game.lighting().get_node_light(above);
    if (!light || *light < kGrowLight) return false;
    return game.map().set_node(above, engine::Node{name, 0, 0});
}

}  // namespace

// ---- growth -----------------------------------------------------------------------------------

bool can_grow(engine::Game& game, Vec3 pos) {
    std::optional<engine::Node> below = game.map().get_node_or_nil(pos - kUp);
    if (!below) return false;
    // item_group gives 0 for a node outside the group, so any nonzero soil rating will do.
    if (game.registry().item_group(below->name, "soil") == 0) return false;
    std::optional<int> light = game.lighting().get_node_light(pos);
    return light && *light >= kGrowLight;
}

bool is_snow_nearby(engine::Game& game, Vec3 pos) {
    // Radius 1 covers the nodes touching pos, diagonals included. A snowy node further away does
    // not turn a pine white.
    return game.map().find_node_near(pos, 1, {"group:snowy"}).has_value();
}

// Runs when the sapling's timer fires. The name of the node picks the builder, and the map
// generator picks between node-by-node and schematic versions for apple, jungle and pine trees.
// Acacia, aspen and both bushes have only a schematic. A name outside the chain does nothing.
void grow_sapling(engine::Game& game, Vec3 pos) {
    if (!can_grow(game, pos)) {
        // Without a new timer the sapling would not be tried again. The random delay also spreads
        // out the retries of saplings planted together.
        game.map().get_timer(pos).start(game.random().next(240, 600));
        return;
    }
    const bool v6 = is_v6(game);
    const std::string name = game.map().get_node(pos).name;
    if (name == "default:sapling") {
        log_growth(game, "A sapling grows into a tree at ", pos);
        if (v6)
            grow_tree(game, pos, game.random().next(1, 4) == 1);
        else
            grow_new_apple_tree(game, pos);
    } else if (name == "default:junglesapling") {
        log_growth(game, "A jungle sapling grows into a tree at ", pos);
        if (v6)
            grow_jungle_tree(game, pos);
        else
            grow_new_jungle_tree(game, pos);
    } else if (name == "default:pine_sapling") {
        log_growth(game, "A pine sapling grows into a tree at ", pos);
        // Looked up before building, because the tree itself may put snow next to the sapling's
        // position.
        const bool snow = is_snow_nearby(game, pos);
        if (v6)
            grow_pine_tree(game, pos, snow);
        else if (snow)
            grow_new_snowy_pine_tree(game, pos);
        else
            grow_new_pine_tree(game, pos);
    } else if (name == "default:acacia_sapling") {
        log_growth(game, "An acacia sapling grows into a tree at ", pos);
        grow_new_acacia_tree(game, pos);
    } else if (name == "default:aspen_sapling") {
        log_growth(game, "An aspen sapling grows into a tree at ", pos);
        grow_new_aspen_tree(game, pos);
    } else if (name == "default:bush_sapling") {
        log_growth(game, "A bush sapling grows into a bush at ", pos);
        grow_bush(game, pos);
    } else if (name == "default:acacia_bush_sapling") {
        log_growth(game, "An acacia bush sapling grows into a bush at ", pos);
        grow_acacia_bush(game, pos);
    }
}

// The box is 5x5 wide and ends at h + 1, which is exactly what add_trunk_and_leaves reaches with s
// = 2. The height is drawn first because the box depends on it. Whether apples may appear is
// settled by the caller for the whole tree.
void grow_tree(engine::Game& game, Vec3 pos, bool is_apple_tree) {
    const IVec3 p = engine::to_node(pos);
    const int h = game.random().next(4, 5);
    TreeBox box(game, {p.x - 2, p.y, p.z - 2}, {p.x + 2, p.y + h + 1, p.z + 2});
    add_trunk_and_leaves(game, box, p, box.id("default:tree"), box.id("default:leaves"), h, 2, 8, is_apple_tree);
    box.write();
}

// Taller and wider than grow_tree: s = 3 needs 3 nodes to each side, and the box starts one node
// lower so that the roots can reach below the sapling.
void grow_jungle_tree(engine::Game& game, Vec3 pos) {
    const IVec3 p = engine::to_node(pos);
    const int h = game.random().next(8, 12);
    TreeBox box(game, {p.x - 3, p.y - 1, p.z - 3}, {p.x + 3, p.y + h + 1, p.z + 3});
    const content_t trunk = box.id("default:jungletree");
    add_trunk_and_leaves(game, box, p, trunk, box.id("default:jungleleaves"), h, 3, 30, false);
    // Roots: each of the 3x3 cells is skipped one time in three. Otherwise a trunk node goes below
    // ground level if there is a hole, or beside the trunk if the ground is closed. In the middle
    // the trunk is already in place, so this must follow add_trunk_and_leaves.
    for (int z = p.z - 1; z <= p.z + 1; ++z)
        for (int x = p.x - 1; x <= p.x + 1; ++x) {
            if (game.random().next(1, 3) > 2) continue;
            if (box.free_at(x, p.y - 1, z))
                box.put(x, p.y - 1, z, trunk);
            else if (box.free_at(x, p.y, z))
                box.put(x, p.y, z, trunk);
        }
    box.write();
}

// Builds needles first and the trunk last. With y = 10 and a draw of 9, t is 19: the upper crown
// fills 18..20, the tip 20 and 21, lower branches 13 or 14, and the trunk 10..19. The box ends at
// t + 3, where the snow on the tip lies.
void grow_pine_tree(engine::Game& game, Vec3 pos, bool snow) {
    const IVec3 p = engine::to_node(pos);
    const int x = p.x, y = p.y, z = p.z;
    const int t = y + game.random().next(9, 13);
    TreeBox box(game, {x - 3, y, z - 3}, {x + 3, t + 3, z + 3});
    Pine pine{game, box, box.id("default:pine_needles"), box.id("default:snow"), snow};

    // Three levels narrowing upwards, half-widths 3, 2 and 1. The order from bottom to top
    // matters, since each level replaces the snow laid by the one before.
    for (int level = t - 1, hw = 3; level <= t + 1; ++level, --hw) pine.branches(x, level, z, hw);
    // The two tip cells are set without a draw, so a random gap in the level at t + 1 cannot leave
    // the top bare.
    pine.add_needles(x, t + 1, z);
    pine.add_needles(x, t + 2, z);
    if (snow) pine.add_snow(x, t + 3, z);

    // The second crown sits on the highest lower branch, wherever the tree stands.
    int m = INT_MIN;
    // Twenty 2x2 patches, each one node thick. The horizontal draw stops at 2 because a patch
    // extends one node further, to the box limit of 3.
    for (int i = 0; i < 20; ++i) {
        const int bx = x + game.random().next(-3, 2);
        const int by = t + game.random().next(-6, -5);
        const int bz = z + game.random().next(-3, 2);
        m = std::max(m, by);
        for (int zz = bz; zz <= bz + 1; ++zz)
            for (int xx = bx; xx <= bx + 1; ++xx) pine.needles_with_snow(xx, by, zz);
    }
    // m is t - 6 or t - 5. With t = 19 and one patch at 14, these levels are 15 and 16, clear of
    // the upper crown that starts at 18.
    pine.branches(x, m + 1, z, 2);
    pine.branches(x, m + 2, z, 1);

    const content_t trunk = box.id("default:pine_tree");
    box.put(x, y, z, trunk);
    // Needles and snow already fill part of the trunk's column, so they count as replaceable here.
    // Other nodes are kept.
    for (int level = y + 1; level <= t; ++level) {
        content_t c = box.get(x, level, z);
        if (TreeBox::is_free(c) || c == pine.needles || c == pine.snow_id) box.put(x, level, z, trunk);
    }
    box.write();
}

bool grow_new_apple_tree(engine::Game& game, Vec3 pos) {
    return place_tree_file(game, pos, "apple_tree_from_sapling.vxs", {-2, -1, -2}, "random");
}
bool grow_new_jungle_tree(engine::Game& game, Vec3 pos) {
    return place_tree_file(game, pos, "jungle_tree_from_sapling.vxs", {-2, -1, -2}, "random");
}
bool grow_new_pine_tree(engine::Game& game, Vec3 pos) {
    return place_tree_file(game, pos, "pine_tree_from_sapling.vxs", {-2, -1, -2}, "0");
}
bool grow_new_snowy_pine_tree(engine::Game& game, Vec3 pos) {
    return place_tree_file(game, pos, "snowy_pine_tree_from_sapling.vxs", {-2, -1, -2}, "random");
}
// This offset is -4 where the other trees use -2. It belongs to the schematic's size and has to
// change together with the file.
bool grow_new_acacia_tree(engine::Game& game, Vec3 pos) {
    return place_tree_file(game, pos, "acacia_tree_from_sapling.vxs", {-4, -1, -4}, "random");
}
bool grow_new_aspen_tree(engine::Game& game, Vec3 pos) {
    return place_tree_file(game, pos, "aspen_tree_from_sapling.vxs", {-2, -1, -2}, "0");
}
bool grow_bush(engine::Game& game, Vec3 pos) { return place_tree_file(game, pos, "bush.vxs", {-1, -1, -1}, "0"); }
bool grow_acacia_bush(engine::Game& game, Vec3 pos) {
    return place_tree_file(game, pos, "acacia_bush.vxs", {-1, -1, -1}, "0");
}

// ---- placement --------------------------------------------------------------------------------

engine::ItemStack sapling_on_place(engine::Game& game, engine::ItemStack stack, engine::Actor* placer,
                                   const engine::PointedThing& pointed, const std::string& sapling_name,
                                   Vec3 minp_relative, Vec3 maxp_relative, double interval) {
    // Order matters in this function: right-click first, then the choice of cell, protection, the
    // node itself, the callbacks and finally the item. Each early return before the node is set
    // hands the stack back without taking a sapling.
    if (!pointed.is_node()) return stack;
    engine::Map& map = game.map();
    const engine::Registry& reg = game.registry();

    Vec3 pos = pointed.under;
    const engine::Node under = map.get_node(pos);
    const engine::NodeDef* def = reg.node(under.name);
    // A null placer is allowed and counts as not sneaking. Its name is the empty string in the
    // protection checks below.
    const bool sneaking = placer && placer->get_player_control().sneak;
    if (def && def->on_rightclick && !sneaking) {
        std::optional<engine::ItemStack> result = def->on_rightclick(pos, under, placer, stack, &pointed);
        // An empty result means the action has nothing to say about the stack, so the stack is
        // returned as it was.
        return result ? *result : stack;
    }
    // A replaceable node such as a tuft of grass is planted into directly. Otherwise the cell in
    // front of the pointed face is used, and that one must be replaceable too. An unregistered
    // node is not replaced.
    if (!def || !def->buildable_to) {
        pos = pointed.above;
        const engine::NodeDef* above = reg.node(map.get_node(pos).name);
        if (!above || !above->buildable_to) return stack;
    }

    const std::string name = placer ? placer->get_player_name() : "";
    if (game.protection().is_protected(pos, name)) {
        game.protection().record_protection_violation(pos, name);
        return stack;
    }
    // The single cell is tested above; this tests the space of the grown tree, so a sapling cannot
    // be planted next to a protected area that its tree would enter.
    if (default_base::intersects_protection(game, pos + minp_relative, pos + maxp_relative, name, interval)) {
        game.protection().record_protection_violation(pos, name);
        if (!name.empty()) game.chat().send_chat_message_to_player(name, "Tree will intersect protection");
        return stack;
    }

    game.log().action("default", name + " places node " + sapling_name + " at " + engine::to_string(pos));
    bool take_item = !is_creative(game, name);
    // Read before set_node, because the callbacks are given the node that was replaced.
    const engine::Node oldnode = map.get_node(pos);
    const engine::Node newnode{sapling_name, 0, 0};
    if (!map.set_node(pos, newnode)) return stack;

    const engine::NodeDef* sapling = reg.node(sapling_name);
    // A true result from the after-place action or from the callbacks means the item is kept. The
    // callbacks run even when the action has already decided that.
    if (sapling && sapling->after_place_node && sapling->after_place_node(pos, placer, stack, pointed))
        take_item = false;
    if (game.interact().run_placenode_callbacks(pos, newnode, placer, oldnode, stack, pointed)) take_item = false;
    if (take_item) stack.take(1);
    return stack;
}

// ---- grass, cactus, papyrus -------------------------------------------------------------------

void grass_spread(engine::Game& game, Vec3 pos) {
    engine::Map& map = game.map();
    const engine::Registry& reg = game.registry();
    const Vec3 above = pos + kUp;
    std::optional<engine::Node> up = map.get_node_or_nil(above);
    if (!up) return;
    const engine::NodeDef* def = reg.node(up->name);
    // The opposite of the test in grass_die: what would kill the covering also stops it from
    // spreading, so a node does not flip back and forth between the two actions.
    if (!def || !lets_light_through(*def) || def->liquidtype != "none") return;
    // Snow lying above decides at once, with no look at light or at the neighbours. A snowy node
    // that blocks light has already been turned away.
    if (reg.item_group(up->name, "snowy") > 0) {
        map.set_node(pos, engine::Node{"default:dirt_with_snow", 0, 0});
        return;
    }
    std::optional<int> light = game.lighting().get_node_light(above);
    if (!light || *light < kGrowLight) return;
    // The kind of covering is copied from a neighbour within one node, so different grasses each
    // spread their own type.
    std::optional<Vec3> from = map.find_node_near(pos, 1, {"group:spreading_dirt_type"}, false);
    if (!from) return;
    std::string cover = map.get_node(*from).name;
    // Snow is no covering that grows: without snow above, the dirt becomes grass.
    if (reg.item_group(cover, "snowy") > 0) cover = "default:dirt_with_grass";
    map.set_node(pos, engine::Node{cover, 0, 0});
}

// Only the node directly above counts, and no light level is read, so a covering survives the
// night and deep shade under an open drop.
void grass_die(engine::Game& game, Vec3 pos) {
    std::optional<engine::Node> up = game.map().get_node_or_nil(pos + kUp);
    if (!up) return;
    const engine::NodeDef* def = game.registry().node(up->name);
    // Unknown nodes are left alone: their nature is not known.
    if (!def) return;
    if (lets_light_through(*def) && def->liquidtype == "none") return;
    game.map().set_node(pos, engine::Node{"default:dirt", 0, 0});
}

// Sand is tested under the foot of the column; the foot's position is not needed, so the second
// argument is ignored.
bool grow_cactus(engine::Game& game, Vec3 pos) {
    return grow_column(game, pos, "default:cactus", [&game](const engine::Node& ground, Vec3) {
        return game.registry().item_group(ground.name, "sand") > 0;
    });
}

// Accepts soil or sand as ground. Water is searched within 3 nodes of the ground node itself, so a
// taller column does not lose its water.
bool grow_papyrus(engine::Game& game, Vec3 pos) {
    return grow_column(game, pos, "default:papyrus", [&game](const engine::Node& ground, Vec3 base) {
        const engine::Registry& reg = game.registry();
        if (reg.item_group(ground.name, "soil") == 0 && reg.item_group(ground.name, "sand") == 0) return false;
        return game.map().find_node_near(base - kUp, 3, {"group:water"}).has_value();
    });
}

// ---- registration -----------------------------------------------------------------------------

void register_trees(engine::Game& game, Default&) {
    // The actions below capture the game by reference, so it must live as long as they are
    // registered.
    engine::NodeActions& actions = game.node_actions();

    // Saplings stored before they had timers get one.
    actions.register_lbm({.name = "default:convert_saplings_to_node_timer",
                          .nodenames = {"default:sapling", "default:junglesapling", "default:pine_sapling",
                                        "default:acacia_sapling", "default:aspen_sapling"},
                          .action = [&game](Vec3 pos, const engine::Node&, double) {
                              // Waits 1200 to 2400 s, longer than the 240 to 600 s of a retry in
                              // grow_sapling.
                              game.map().get_timer(pos).start(game.random().next(1200, 2400));
                          }});

    // Intervals and chances: grass covers a lit dirt patch in minutes, plants grow a node in
    // about a quarter of an hour.
    actions.register_abm({.label = "Grass spread",
                          .nodenames = {"default:dirt"},
                          .neighbors = {"group:spreading_dirt_type"},
                          .interval = 6,
                          .chance = 50,
                          .action = [&game](Vec3 pos, const engine::Node&, int, int) { grass_spread(game, pos); }});
    // On average a covered node waits 8 s * 50 = 400 s before it dies, against 6 s * 50 = 300 s
    // for the spread.
    actions.register_abm({.label = "Grass covered",
                          .nodenames = {"group:spreading_dirt_type"},
                          .neighbors = {},
                          .interval = 8,
                          .chance = 50,
                          .action = [&game](Vec3 pos, const engine::Node&, int, int) { grass_die(game, pos); }});
    // 12 s * 83 = 996 s on average. Each node of a column is drawn separately, but only the top
    // one can grow, so taller columns do not grow faster.
    actions.register_abm({.label = "Grow cactus",
                          .nodenames = {"default:cactus"},
                          .neighbors = {},
                          .interval = 12,
                          .chance = 83,
                          .action = [&game](Vec3 pos, const engine::Node&, int, int) { grow_cactus(game, pos); }});
    // 14 s * 71 = 994 s, nearly the same pace as cactus in spite of the different numbers.
    actions.register_abm({.label = "Grow papyrus",
                          .nodenames = {"default:papyrus"},
                          .neighbors = {},
                          .interval = 14,
                          .chance = 71,
                          .action = [&game](Vec3 pos, const engine::Node&, int, int) { grow_papyrus(game, pos); }});
}

}  // namespace default_
