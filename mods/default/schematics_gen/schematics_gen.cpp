// The tree and bush shapes, drawn layer by layer. Chances are out of 255: 255 always, 0 never (the
// cell is left as it is).
#include "mods/default/schematics_gen/schematics_gen.hpp"

#include <cstdlib>
#include <system_error>
#include <utility>

namespace default_ {

namespace {

constexpr uint8_t kAlways = 255;

// A canvas for one plant: drawing calls fill s_ in turn, a later put replaces what an earlier one
// left in the same cell, and done() ends the work. Order therefore matters, and the builders draw
// leaves first and the trunk last.
class Shape {
public:
    Shape(engine::IVec3 size, engine::IVec3 trunk) : trunk_(trunk) {
        s_ = *engine::Schematic::make(size, "air");
        // Every cell starts at chance 0, so whatever is never drawn leaves the world as it is;
        // snow_on also reads 0 as an empty cell.
        for (auto& c : s_.cells) c.prob = 0;
    }

    void put(int x, int y, int z, const std::string& name, uint8_t prob = kAlways, bool force = false) {
        s_.set(x, y, z, name, prob, 0, force);
    }

    // A square layer of half-width hw around column (cx, cz): `inner` chance inside the outer
    // ring, `ring` on the ring, `corner` on its four corners.
    void layer(int y, int cx, int cz, int hw, const std::string& name, uint8_t inner, uint8_t ring,
               uint8_t corner = 0) {
        for (int z = cz - hw; z <= cz + hw; ++z)
            for (int x = cx - hw; x <= cx + hw; ++x) {
                const int dx = std::abs(x - cx), dz = std::abs(z - cz);
                // With hw 2, offsets (1, 1) give inner, (2, 1) ring and (2, 2) corner. With hw 1
                // only the centre column counts as inner.
                uint8_t prob = (dx < hw && dz < hw) ? inner : (dx == hw && dz == hw) ? corner : ring;
                // A chance of 0 skips the cell rather than clearing it, so earlier drawing there
                // survives. Cells outside the box are dropped here, a check that plus() does not
                // make.
                if (prob > 0 && s_.contains(x, y, z)) put(x, y, z, name, prob);
            }
    }

    // The centre and its four neighbours.
    void plus(int y, int cx, int cz, const std::string& name, uint8_t centre, uint8_t arms) {
        put(cx, y, cz, name, centre);
        put(cx - 1, y, cz, name, arms);
        put(cx + 1, y, cz, name, arms);
        put(cx, y, cz - 1, name, arms);
        put(cx, y, cz + 1, name, arms);
    }

    // The trunk from the sapling's cell (forced: it replaces the sapling) up to `top`.
    void trunk(const std::string& name, int top) {
        put(trunk_.x, trunk_.y, trunk_.z, name, kAlways, true);
        // Does nothing when top is the sapling's own height, as for the bushes.
        for (int y = trunk_.y + 1; y <= top; ++y) put(trunk_.x, y, trunk_.z, name);
    }

    // Snow on every always-placed cell of `name` with room above it.
    void snow_on(const std::string& name) {
        // The scan starts at size.y - 2 because it looks one cell up. Cells with a chance below
        // 255 get no snow, since it could be left hanging over a gap. On the pine, the full 3x3
        // layer at y 4 gets eight snow cells at y 5: its centre is trunk, not needles.
        const engine::IVec3 size = s_.size;
        for (int z = 0; z < size.z; ++z)
            for (int y = size.y - 2; y >= 0; --y)
                for (int x = 0; x < size.x; ++x)
                    if (s_.name_at(x, y, z) == name && s_.at(x, y, z).prob == kAlways && s_.at(x, y + 1, z).prob == 0)
                        put(x, y + 1, z, "default:snow");
    }

    // Moves the schematic out, so this must be the last call on a Shape.
    TreeSchematic done(std::string file) { return {std::move(file), trunk_, std::move(s_)}; }

private:
    engine::Schematic s_;
    engine::IVec3 trunk_;
};

TreeSchematic apple_tree() {
    const std::string leaves = "default:leaves";
    Shape t({5, 8, 5}, {2, 1, 2});
    t.layer(4, 2, 2, 2, leaves, 255, 191);
    t.layer(5, 2, 2, 2, leaves, 255, 223);
    t.layer(6, 2, 2, 2, leaves, 255, 127);
    t.plus(7, 2, 2, leaves, 255, 191);
    // Apples hang among the lower leaves, one side each.
    t.put(0, 4, 2, "default:apple", 96);
    // An apple takes over the ring leaf drawn at its cell, which then holds an apple in about 38%
    // of cases (96 of 255) and otherwise stays as it was, without a leaf.
    t.put(4, 5, 2, "default:apple", 96);
    t.put(2, 4, 0, "default:apple", 96);
    t.put(2, 5, 4, "default:apple", 96);
    // Replaces the centre leaves at y 4 and 5; those at y 6 and 7 stay as a cap over the trunk.
    t.trunk("default:tree", 5);
    return t.done("apple_tree_from_sapling.vxs");
}

TreeSchematic jungle_tree() {
    const std::string leaves = "default:jungleleaves", trunk = "default:jungletree";
    Shape t({5, 17, 5}, {2, 1, 2});
    // Buttress roots beside the trunk's foot.
    t.put(1, 1, 2, trunk, 127);
    t.put(3, 1, 2, trunk, 127);
    t.put(2, 1, 1, trunk, 127);
    t.put(2, 1, 3, trunk, 127);
    // A low side branch.
    t.layer(7, 1, 1, 1, leaves, 191, 191, 191);
    t.layer(11, 2, 2, 2, leaves, 255, 191);
    t.layer(12, 2, 2, 2, leaves, 255, 223, 127);
    t.layer(13, 2, 2, 2, leaves, 255, 223);
    t.layer(14, 2, 2, 2, leaves, 255, 127);
    t.layer(15, 2, 2, 1, leaves, 191, 191, 191);
    t.plus(16, 2, 2, leaves, 255, 127);
    // Comes after the leaves because the side branch at y 7 spans x and z 0 to 2, so its corner
    // falls on the trunk column and must give way to wood.
    t.trunk(trunk, 13);
    return t.done("jungle_tree_from_sapling.vxs");
}

// The pine's tiers of needles, narrowing to the top.
Shape pine_shape() {
    const std::string needles = "default:pine_needles";
    Shape t({5, 14, 5}, {2, 1, 2});
    t.layer(3, 2, 2, 2, needles, 255, 127);
    t.layer(4, 2, 2, 1, needles, 255, 255, 255);
    t.layer(6, 2, 2, 2, needles, 255, 191);
    t.layer(7, 2, 2, 1, needles, 255, 255, 255);
    t.layer(9, 2, 2, 2, needles, 255, 127);
    t.layer(10, 2, 2, 1, needles, 255, 255, 255);
    t.plus(11, 2, 2, needles, 255, 255);
    // The tip ends one layer below the top of the box, which leaves y 13 free for snow_on to cover
    // it.
    t.put(2, 12, 2, needles);
    t.trunk("default:pine_tree", 11);
    return t;
}

TreeSchematic pine_tree() { return pine_shape().done("pine_tree_from_sapling.vxs"); }

TreeSchematic snowy_pine_tree() {
    Shape t = pine_shape();
    t.snow_on("default:pine_needles");
    return t.done("snowy_pine_tree_from_sapling.vxs");
}

TreeSchematic acacia_tree() {
    const std::string leaves = "default:acacia_leaves", trunk = "default:acacia_tree";
    Shape t({9, 8, 9}, {4, 1, 4});
    // Two branches fork from the trunk to the flat crowns on either side.
    t.put(3, 4, 3, trunk);
    t.put(2, 5, 2, trunk);
    t.put(5, 4, 5, trunk);
    t.put(6, 5, 6, trunk);
    t.put(4, 4, 4, trunk);
    t.put(4, 5, 4, trunk);
    t.layer(6, 2, 2, 2, leaves, 255, 191);
    t.layer(6, 6, 6, 2, leaves, 255, 191);
    // Joins the crowns over the trunk: both have their cut corner at (4, 4), which would otherwise
    // stay open.
    t.layer(6, 4, 4, 1, leaves, 255, 255, 255);
    t.layer(7, 2, 2, 1, leaves, 223, 223, 191);
    t.layer(7, 6, 6, 1, leaves, 223, 223, 191);
    t.plus(7, 4, 4, leaves, 223, 127);
    // Stops at 3 because the wood at y 4 and 5 of this column is already placed above.
    t.trunk(trunk, 3);
    return t.done("acacia_tree_from_sapling.vxs");
}

TreeSchematic aspen_tree() {
    const std::string leaves = "default:aspen_leaves";
    Shape t({5, 14, 5}, {2, 1, 2});
    t.layer(5, 2, 2, 1, leaves, 223, 223, 223);
    // Six equal layers; the trunk ends at y 10, so from y 11 up the centre is leaves.
    for (int y = 6; y <= 11; ++y) t.layer(y, 2, 2, 2, leaves, 255, 127);
    t.layer(12, 2, 2, 1, leaves, 255, 255, 255);
    t.plus(13, 2, 2, leaves, 255, 191);
    t.trunk("default:aspen_tree", 10);
    return t.done("aspen_tree_from_sapling.vxs");
}

TreeSchematic bush(const std::string& stem, const std::string& leaves, const char* file, uint8_t low_ring,
                   uint8_t top_corners) {
    Shape t({3, 3, 3}, {1, 1, 1});
    // At half-width 1 the inner chance touches only the centre, left at 0 for the stem; low_ring
    // sets the four cells beside it.
    t.layer(1, 1, 1, 1, leaves, 0, low_ring, 0);
    t.layer(2, 1, 1, 1, leaves, 255, 223, top_corners);
    t.trunk(stem, 1);
    return t.done(file);
}

}  // namespace

std::vector<TreeSchematic> tree_schematics() {
    std::vector<TreeSchematic> out;
    out.push_back(apple_tree());
    out.push_back(jungle_tree());
    out.push_back(pine_tree());
    out.push_back(snowy_pine_tree());
    out.push_back(acacia_tree());
    out.push_back(aspen_tree());
    out.push_back(bush("default:bush_stem", "default:bush_leaves", "bush.vxs", 191, 127));
    // Swaps the two chances of the other bush: sparser around the stem, fuller at the top corners.
    out.push_back(bush("default:acacia_bush_stem", "default:acacia_bush_leaves", "acacia_bush.vxs", 127, 191));
    return out;
}

bool make_tree_schematics(const std::filesystem::path& dir, std::string* error) {
    std::error_code ec;
    // A directory that already exists is not an error, and with ec passed in a failure is reported
    // there instead of thrown.
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        if (error) *error = "cannot make " + dir.string() + ": " + ec.message();
        return false;
    }
    for (const TreeSchematic& t : tree_schematics()) {
        // The first failure ends the run; files written before it stay in place, and later shapes
        // are not tried.
        if (!engine::write_schematic(dir / t.file, t.schematic)) {
            if (error) *error = "cannot write " + (dir / t.file).string();
            return false;
        }
    }
    return true;
}

}  // namespace default_
