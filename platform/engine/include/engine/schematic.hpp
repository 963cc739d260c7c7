#pragma once
// Schematics: boxes of nodes kept in files of the engine's own format, placed at a minimum corner,
// turned about the vertical axis, with name replacements and forced cells.
//
// A cell is placed when its layer passes its layer chance, its own chance passes, and either it is
// forced, the placement is forced, or the node there is "air" or "ignore". A chance is a number
// 0..255: 0 never, 255 always, otherwise placed with probability chance / 255 (a draw of a whole
// number in 1..255 at most the chance). "ignore" cells and cells of names that are not registered
// nodes are never placed (the latter with one log line per name). Placement writes in bulk: no
// construct or destruct callbacks run, and a cell whose node changed loses its metadata and timer.
//
// Rotation is a quarter turn count about +y: "90" turns the schematic's +z direction into +x (a
// facedir 0 node becomes facedir 1), "180" and "270" are two and three such turns, "random" one of
// the four drawn from the game's random source (or the generator handed to place_on_vmanip).
// Turning turns the param2 of "facedir"/"colorfacedir" nodes (low five bits) and
// "wallmounted"/"colorwallmounted" nodes (low three bits); the minimum corner stays where it is.
//
// File format (".vxs", text, "\n" line ends, tokens separated by blanks):
//   VXS 1
//   size <sx> <sy> <sz>                  each 1..256
//   names <n>                            1..4096, then n lines, one node name each (no blanks)
//   yslice <c0> ... <c(sy-1)>            optional: one chance per layer, bottom first
//   cells                                then sz * sy lines, z outer, y inner, each with sx cells
//   end
// A cell is <name index>[/<chance>][:<param2>][!]: chance 255 and param2 0 when left out, "!"
// forced. Blank lines and lines starting with "#" are skipped; "\r\n" line ends are read too. A
// file that breaks any of these rules, claims a larger size than its text holds, or is over
// kMaxSchematicFileBytes is refused whole, with the reason.
//
// Names: a replacement (schematic name -> node name) applies first, then aliases.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/types.hpp"

namespace engine {

struct NodeDef;
class Registry;
class VoxelManip;
class PseudoRandom;
namespace schematic_detail {
struct Targets;
}

struct SchematicCell {
    uint16_t name = 0;    // index into Schematic::names
    uint8_t prob = 255;   // chance 0..255, see above
    uint8_t param2 = 0;
    bool force = false;   // replaces whatever is there
    bool operator==(const SchematicCell&) const = default;
};

struct Schematic {
    static constexpr int kMaxSide = 256;
    static constexpr size_t kMaxNames = 4096;
    static constexpr size_t kMaxNameLength = 256;

    IVec3 size;
    std::vector<std::string> names;
    std::vector<SchematicCell> cells;  // index (z * size.y + y) * size.x + x
    std::vector<uint8_t> yslice_prob;  // one per layer, bottom first; empty: every layer 255

    Schematic() = default;
    // A box of the given size filled with `fill` (chance 255, param2 0, not forced); nothing when
    // a side is outside 1..kMaxSide.
    static std::optional<Schematic> make(IVec3 size, const std::string& fill = "air");

    size_t index(int x, int y, int z) const { return (size_t(z) * size.y + y) * size.x + x; }
    bool contains(int x, int y, int z) const {
        return x >= 0 && y >= 0 && z >= 0 && x < size.x && y < size.y && z < size.z;
    }
    SchematicCell& at(int x, int y, int z) { return cells[index(x, y, z)]; }
    const SchematicCell& at(int x, int y, int z) const { return cells[index(x, y, z)]; }
    const std::string& name_at(int x, int y, int z) const { return names[at(x, y, z).name]; }
    // Index of a name in the table, adding it when new; nothing when the table is full.
    std::optional<uint16_t> intern(const std::string& name);
    // Sets one cell (false outside the box or with a full name table).
    bool set(int x, int y, int z, const std::string& name, uint8_t prob = 255, uint8_t param2 = 0,
             bool force = false);

    // Whether sizes, tables and indices agree and are within the limits; the reason otherwise.
    bool valid(std::string* error = nullptr) const;
    bool operator==(const Schematic&) const = default;
};

constexpr std::string_view kSchematicExtension = ".vxs";
constexpr uintmax_t kMaxSchematicFileBytes = uintmax_t(256) << 20;

// The file text of a schematic (as write_schematic writes it); empty for an invalid one.
std::string serialize_schematic(const Schematic& s);
// Parses file text; nothing with the reason in *error when anything is wrong.
std::optional<Schematic> parse_schematic(std::string_view text, std::string* error = nullptr);
std::optional<Schematic> read_schematic(const std::filesystem::path& path, std::string* error = nullptr);
// Atomic whole-file write; false for an invalid schematic or a failed write.
bool write_schematic(const std::filesystem::path& path, const Schematic& s);

// A copy of the box between two corners (any order, rounded): every cell at chance 255, not
// forced, with its node's name and param2. `probabilities` sets the chance of cells by map
// position, `slice_probabilities` of layers by their index from the bottom (0-based); entries
// outside the box are skipped with a log line. The box is loaded first; nothing (with a log line)
// when a side exceeds Schematic::kMaxSide or a cell stays unloaded.
std::optional<Schematic> schematic_from_map(Game& game, Vec3 p1, Vec3 p2,
                                            const std::vector<std::pair<Vec3, uint8_t>>& probabilities = {},
                                            const std::vector<std::pair<int, uint8_t>>& slice_probabilities = {});

// Quarter turns for a rotation text: "0", "90", "180", "270"; -1 for "random"; nothing otherwise.
std::optional<int> parse_rotation(std::string_view rotation);
// A node's param2 after `quarter_turns` turns about +y (see above); unchanged for other kinds.
uint8_t rotate_param2(const NodeDef& def, uint8_t param2, int quarter_turns);
// Facedir values (0..23) and wallmounted values (0..7, facedir.hpp) after quarter turns about
// +y; others are returned as they are. An odd number of turns swaps ceiling 0 with 6 and floor 1
// with 7 (the same faces turned a quarter).
int rotate_facedir_y(int facedir, int quarter_turns);
int rotate_wallmounted_y(int wallmounted, int quarter_turns);
// The turn a facedir value (0..23; others as 0) stands for, applied to a vector in node
// coordinates: the node's top (+y) goes where the value's axis points (facedir.hpp) and its +z to
// facedir_to_dir; facedir 0..3 are quarter turns about +y taking +z to +z, +x, -z, -x.
Vec3 facedir_apply(int facedir, Vec3 v);

// "place_center_x", "place_center_y", "place_center_z" in a comma separated list: the schematic
// (as turned) is centred on that axis, its corner moved down by (side - 1) / 2. Other words are
// ignored; "force_placement" there forces the placement.
struct PlaceFlags {
    bool center_x = false, center_y = false, center_z = false, force_placement = false;
    static PlaceFlags parse(std::string_view flags);
};

using NodeReplacements = std::map<std::string, std::string>;

class Schematics {
public:
    explicit Schematics(Game& game);
    ~Schematics();

    // A schematic file, read once and kept by its path; null (one log line) when it cannot be
    // read. A failed path is remembered too, so a damaged file is not read again every call.
    const Schematic* load(const std::filesystem::path& path);
    // A file of a package's directory, e.g. ("default", "schematics/bush.vxs").
    const Schematic* load_from_package(const std::string& package, const std::string& relative);
    void clear_cache();

    // Places on the map, loading the box first. False (with a log line) for an unknown rotation,
    // an invalid schematic or an area that cannot be loaded; true when placed, whatever the
    // chances and the rules left out.
    bool place(Vec3 minp, const Schematic& s, const std::string& rotation = "0",
               const NodeReplacements& replacements = {}, bool force_placement = false,
               const std::string& flags = "");
    bool place(Vec3 minp, const std::filesystem::path& path, const std::string& rotation = "0",
               const NodeReplacements& replacements = {}, bool force_placement = false,
               const std::string& flags = "");
    // Places into a bulk buffer (map generation): cells outside the buffer's area are left out;
    // the caller writes the buffer back. Draws come from `rng` when given (a generator seeded per
    // chunk keeps generation repeatable), else from the game's random source.
    bool place_on_vmanip(VoxelManip& vm, Vec3 minp, const Schematic& s, const std::string& rotation = "0",
                         const NodeReplacements& replacements = {}, bool force_placement = false,
                         const std::string& flags = "", PseudoRandom* rng = nullptr);

private:
    const schematic_detail::Targets& targets(const Schematic& s, const NodeReplacements& replacements);

    Game& game_;
    std::unordered_map<std::string, std::unique_ptr<Schematic>> cache_;  // null: failed to read
    std::unordered_map<std::string, bool> unknown_logged_;
    // What the names of schematics placed lately stand for, by schematic; checked against the
    // names, the replacements and the registry at every placement.
    std::unordered_map<const Schematic*, std::unique_ptr<schematic_detail::Targets>> targets_;
};

}  // namespace engine
