/*
 * Makes, checks, reads, writes, turns and places boxes of nodes. File loading goes through a size
 * check and a strict line parser, and the results are cached by path. Placement has three stages:
 * plan validates the schematic and settles turn, corner and force; targets resolves names to
 * content ids in a cached table; place_cells writes the cells into a voxel buffer. Placing on the
 * map wraps these stages in loading, reading and writing back the area. Turning uses lookup tables
 * that are built once from integer direction vectors.
 */
#include "engine/schematic.hpp"

#include <array>
#include <charconv>
#include <system_error>

#include "engine/facedir.hpp"
#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/packages.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "engine/storage.hpp"

namespace engine {

namespace {

constexpr std::string_view kMagic = "VXS";
constexpr int kVersion = 1;

// ---- orientation -------------------------------------------------------------------------------

struct IV {
    int x, y, z;
    bool operator==(const IV&) const = default;
};

// Where the node's top points for each facedir axis (facedir / 4), as facedir.hpp names them.
constexpr std::array<IV, 6> kTop = {{{0, 1, 0}, {0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, -1, 0}}};

IV iv(Vec3 v) { return {int(v.x), int(v.y), int(v.z)}; }
IV facing(int facedir) { return iv(facedir_to_dir(facedir)); }

// One quarter turn about +y taking +z to +x.
constexpr IV turn_y(IV v) { return {v.z, v.y, -v.x}; }
// Expects q in 0..3; a negative count would turn nothing, so callers reduce theirs with quarter
// first. Successive turns take +z to +x, -z, -x and back to +z.
IV turn_y(IV v, int q) {
    for (int i = 0; i < q; ++i) v = turn_y(v);
    return v;
}
// Brings any count into 0..3, negative ones included: -1 gives 3 and 5 gives 1.
int quarter(int q) { return ((q % 4) + 4) % 4; }

struct FacedirTurns {
    // Indexed by facedir, then by quarter turns.
    std::array<std::array<uint8_t, 4>, 24> table{};
    FacedirTurns() {
        for (int f = 0; f < 24; ++f) {
            for (int q = 0; q < 4; ++q) {
                // The directions of top and front together identify an orientation. Both are
                // turned, and the facedir that has the resulting pair is looked up among all 24.
                IV top = turn_y(kTop[f / 4], q), front = turn_y(facing(f), q);
                for (int g = 0; g < 24; ++g) {
                    if (kTop[g / 4] == top && facing(g) == front) table[f][q] = uint8_t(g);
                }
            }
        }
    }
};
const FacedirTurns& facedir_turns() {
    // Built on first use, which the language makes thread-safe.
    static const FacedirTurns t;
    return t;
}

// ---- text format -------------------------------------------------------------------------------

bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    // The constant result lets a check report and give up in one statement.
    return false;
}

bool valid_name(std::string_view name) {
    if (name.empty() || name.size() > Schematic::kMaxNameLength) return false;
    for (unsigned char c : name) {
        // Names stand one to a line in the text form, where blanks would be trimmed. The unsigned
        // char keeps bytes above 0x7f from counting as negative, so UTF-8 names pass.
        if (c <= ' ' || c == 0x7f) return false;
    }
    // Lines skips a line that starts with "#" as a comment, so such a name could not be read back.
    return name[0] != '#';
}

template <class T>
bool parse_uint(std::string_view s, T max, T& out) {
    if (s.empty()) return false;
    unsigned long long v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole string must be digits: "12x", "-1", an overflowing number and one above max are
    // all refused, and out is left untouched.
    if (ec != std::errc() || p != s.data() + s.size() || v > static_cast<unsigned long long>(max)) return false;
    out = static_cast<T>(v);
    return true;
}

// Splits text into lines, skipping blank lines and "#" comments; remembers line numbers.
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}
    // The line handed out is a view into the text, which must outlive it. Skipped lines are
    // counted too, so error messages give the true position.
    bool next(std::string_view& line) {
        while (pos_ < text_.size()) {
            size_t end = text_.find('\n', pos_);
            if (end == std::string_view::npos) end = text_.size();
            std::string_view l = text_.substr(pos_, end - pos_);
            pos_ = end + 1;
            ++number_;
            while (!l.empty() && (l.back() == '\r' || l.back() == ' ' || l.back() == '\t')) l.remove_suffix(1);
            while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
            if (l.empty() || l.front() == '#') continue;
            line = l;
            return true;
        }
        return false;
    }
    size_t number() const { return number_; }
    // After a last line without a newline, pos_ is one past the size; the comparison keeps the
    // subtraction from wrapping.
    size_t remaining() const { return pos_ < text_.size() ? text_.size() - pos_ : 0; }

private:
    std::string_view text_;
    size_t pos_ = 0;
    size_t number_ = 0;
};

std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

bool parse_cell(std::string_view tok, size_t name_count, SchematicCell& cell) {
    // The form is name[/prob][:param2][!], taken apart from the back: "3/128:5!" gives force,
    // param2 5, prob 128 and name index 3. Parts left out keep the values of a fresh
    // SchematicCell.
    cell = SchematicCell{};
    if (!tok.empty() && tok.back() == '!') {
        cell.force = true;
        tok.remove_suffix(1);
    }
    size_t colon = tok.find(':');
    if (colon != std::string_view::npos) {
        if (!parse_uint<uint8_t>(tok.substr(colon + 1), 255, cell.param2)) return false;
        tok = tok.substr(0, colon);
    }
    size_t slash = tok.find('/');
    if (slash != std::string_view::npos) {
        if (!parse_uint<uint8_t>(tok.substr(slash + 1), 255, cell.prob)) return false;
        tok = tok.substr(0, slash);
    }
    if (!parse_uint<uint16_t>(tok, uint16_t(Schematic::kMaxNames - 1), cell.name)) return false;
    // The index must also lie within this schematic's own name table, since placement uses it
    // without a check.
    return cell.name < name_count;
}

}  // namespace

// ---- Schematic -----------------------------------------------------------------------------------

std::optional<Schematic> Schematic::make(IVec3 size, const std::string& fill) {
    auto side_ok = [](int v) { return v >= 1 && v <= kMaxSide; };
    if (!side_ok(size.x) || !side_ok(size.y) || !side_ok(size.z) || !valid_name(fill)) return std::nullopt;
    Schematic s;
    s.size = size;
    s.names = {fill};
    // The cast on the first factor makes the whole product size_t rather than int.
    s.cells.assign(size_t(size.x) * size.y * size.z, SchematicCell{});
    return s;
}

std::optional<uint16_t> Schematic::intern(const std::string& name) {
    // A linear search, so callers with many cells do better to remember the index, as
    // schematic_from_map does. The name is not checked here; valid() does that before text is
    // written or a placement starts.
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return uint16_t(i);
    }
    if (names.size() >= kMaxNames) return std::nullopt;
    names.push_back(name);
    return uint16_t(names.size() - 1);
}

bool Schematic::set(int x, int y, int z, const std::string& name, uint8_t prob, uint8_t param2, bool force) {
    // The size and the cell vector are separate fields that callers can change, so their agreement
    // is checked before at() indexes.
    if (!contains(x, y, z) || cells.size() != size_t(size.x) * size.y * size.z) return false;
    auto id = intern(name);
    if (!id) return false;
    // Overwriting a cell leaves its former name in the table, even if no other cell uses it.
    at(x, y, z) = SchematicCell{*id, prob, param2, force};
    return true;
}

// Checks everything that serializing and placement later index without checks of their own. The
// sides come first, so the volume is computed from small positive numbers. The error pointer may
// be null.
bool Schematic::valid(std::string* error) const {
    auto side_ok = [](int v) { return v >= 1 && v <= kMaxSide; };
    if (!side_ok(size.x) || !side_ok(size.y) || !side_ok(size.z))
        return fail(error, "size outside 1.." + std::to_string(kMaxSide));
    if (cells.size() != size_t(size.x) * size.y * size.z) return fail(error, "cell count does not match the size");
    if (names.empty() || names.size() > kMaxNames) return fail(error, "name table of " + std::to_string(names.size()));
    for (const auto& n : names) {
        if (!valid_name(n)) return fail(error, "bad node name \"" + n + "\"");
    }
    if (!yslice_prob.empty() && yslice_prob.size() != size_t(size.y))
        return fail(error, "layer chances do not match the height");
    for (const auto& c : cells) {
        if (c.name >= names.size()) return fail(error, "cell names entry " + std::to_string(c.name));
    }
    return true;
}

std::string serialize_schematic(const Schematic& s) {
    // Empty text is the sign of failure, on which write_schematic relies.
    if (!s.valid()) return {};
    std::string out;
    out.reserve(64 + s.cells.size() * 3);
    out += std::string(kMagic) + " " + std::to_string(kVersion) + "\n";
    out += "size " + std::to_string(s.size.x) + " " + std::to_string(s.size.y) + " " + std::to_string(s.size.z) + "\n";
    out += "names " + std::to_string(s.names.size()) + "\n";
    for (const auto& n : s.names) out += n + "\n";
    // Layers that all have chance 255 are written as no "yslice" line. Reading then leaves the
    // list empty, which places the same way.
    bool slices = false;
    for (uint8_t p : s.yslice_prob) slices |= p != 255;
    if (slices) {
        out += "yslice";
        for (uint8_t p : s.yslice_prob) out += " " + std::to_string(p);
        out += "\n";
    }
    out += "cells\n";
    // One text line per row of x, with y advancing faster than z; parse_schematic fills the cells
    // in this same order.
    for (int z = 0; z < s.size.z; ++z) {
        for (int y = 0; y < s.size.y; ++y) {
            for (int x = 0; x < s.size.x; ++x) {
                const SchematicCell& c = s.at(x, y, z);
                if (x) out += ' ';
                out += std::to_string(c.name);
                // Chance 255 and param2 0 are left out, so a plain cell is just its name index.
                if (c.prob != 255) out += "/" + std::to_string(c.prob);
                if (c.param2 != 0) out += ":" + std::to_string(c.param2);
                if (c.force) out += '!';
            }
            out += '\n';
        }
    }
    out += "end\n";
    return out;
}

std::optional<Schematic> parse_schematic(std::string_view text, std::string* error) {
    Lines lines(text);
    std::string_view line;
    // Adds the line number to the message and yields the empty result, so each check below is a
    // single return.
    auto at_line = [&](const std::string& what) -> std::optional<Schematic> {
        fail(error, "line " + std::to_string(lines.number()) + ": " + what);
        return std::nullopt;
    };
    if (!lines.next(line)) return at_line("empty file");
    auto w = words(line);
    if (w.size() != 2 || w[0] != kMagic) return at_line("not a schematic file");
    int version = 0;
    if (!parse_uint<int>(w[1], 1000, version) || version != kVersion)
        return at_line("unsupported version " + std::string(w[1]));

    Schematic s;
    if (!lines.next(line)) return at_line("missing size");
    w = words(line);
    if (w.size() != 4 || w[0] != "size") return at_line("expected \"size X Y Z\"");
    int dims[3];
    for (int i = 0; i < 3; ++i) {
        // The bound given to parse_uint just keeps the number within int; the real limit is
        // kMaxSide, tested after it.
        if (!parse_uint<int>(w[i + 1], 1 << 30, dims[i]) || dims[i] < 1 || dims[i] > Schematic::kMaxSide)
            return at_line("size outside 1.." + std::to_string(Schematic::kMaxSide));
    }
    s.size = {dims[0], dims[1], dims[2]};
    const size_t volume = size_t(dims[0]) * dims[1] * dims[2];

    if (!lines.next(line)) return at_line("missing name table");
    w = words(line);
    size_t count = 0;
    if (w.size() != 2 || w[0] != "names" || !parse_uint<size_t>(w[1], Schematic::kMaxNames, count) || count == 0)
        return at_line("expected \"names N\" with N in 1.." + std::to_string(Schematic::kMaxNames));
    s.names.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (!lines.next(line)) return at_line("name table cut short");
        // The line arrives trimmed, so this refuses blanks inside a name as well as names that are
        // too long.
        if (!valid_name(line)) return at_line("bad node name");
        s.names.emplace_back(line);
    }

    if (!lines.next(line)) return at_line("missing cells");
    w = words(line);
    if (!w.empty() && w[0] == "yslice") {
        // A height of 3 needs four words: "yslice" and three chances, lowest layer first.
        if (w.size() != size_t(dims[1]) + 1) return at_line("expected one layer chance per layer");
        for (size_t i = 1; i < w.size(); ++i) {
            uint8_t p = 0;
            if (!parse_uint<uint8_t>(w[i], 255, p)) return at_line("bad layer chance");
            s.yslice_prob.push_back(p);
        }
        if (!lines.next(line)) return at_line("missing cells");
        w = words(line);
    }
    if (w.size() != 1 || w[0] != "cells") return at_line("expected \"cells\"");
    // Every cell takes at least two characters: a claimed size the text cannot hold is refused
    // before anything that large is made.
    if (lines.remaining() < volume * 2) return at_line("file too short for its size");

    // The cells get their full number here, and the exact word count demanded of each row keeps i
    // within it.
    s.cells.resize(volume);
    size_t i = 0;
    for (int row = 0; row < dims[2] * dims[1]; ++row) {
        if (!lines.next(line)) return at_line("cells cut short");
        w = words(line);
        if (w.size() != size_t(dims[0]))
            return at_line("expected " + std::to_string(dims[0]) + " cells in the row");
        for (auto tok : w) {
            if (!parse_cell(tok, s.names.size(), s.cells[i++]))
                return at_line("bad cell \"" + std::string(tok) + "\"");
        }
    }
    // The closing word shows that the file was not cut off after its last row.
    if (!lines.next(line) || line != "end") return at_line("expected \"end\"");
    if (lines.next(line)) return at_line("text after \"end\"");
    return s;
}

std::optional<Schematic> read_schematic(const std::filesystem::path& path, std::string* error) {
    std::error_code ec;
    auto bytes = std::filesystem::file_size(path, ec);
    std::optional<std::string> text;
    // The size is tested before the content is read, so an oversized file is never held in memory.
    if (!ec && bytes > kMaxSchematicFileBytes) {
        fail(error, "file of " + std::to_string(bytes) + " bytes is too large");
        return std::nullopt;
    }
    // If the size could not be found out, text stays empty and the case is reported as unreadable
    // below.
    if (!ec) text = read_file(path);
    if (!text) {
        fail(error, "cannot read " + path.string());
        return std::nullopt;
    }
    return parse_schematic(*text, error);
}

bool write_schematic(const std::filesystem::path& path, const Schematic& s) {
    std::string text = serialize_schematic(s);
    // An invalid schematic serializes to nothing, and an existing file is then left as it was.
    if (text.empty()) return false;
    return write_file_atomic(path, text);
}

// ---- rotation ------------------------------------------------------------------------------------

std::optional<int> parse_rotation(std::string_view rotation) {
    if (rotation == "0") return 0;
    if (rotation == "90") return 1;
    if (rotation == "180") return 2;
    if (rotation == "270") return 3;
    // Marks a turn still to be drawn; plan replaces it with 0..3.
    if (rotation == "random") return -1;
    return std::nullopt;
}

int rotate_facedir_y(int facedir, int quarter_turns) {
    // The five facedir bits of param2 can also hold 24..31, which name no orientation. They pass
    // through unchanged, and building Param2Turns depends on that.
    if (facedir < 0 || facedir >= 24) return facedir;
    return facedir_turns().table[facedir][quarter(quarter_turns)];
}

int rotate_wallmounted_y(int wallmounted, int quarter_turns) {
    if (wallmounted < 0 || wallmounted >= 8) return wallmounted;
    const int q = quarter(quarter_turns);
    // Ceiling and floor stay; 6 and 7 are them turned a quarter, so odd turns swap the pairs.
    if (wallmounted == 0 || wallmounted == 6) return q % 2 ? 6 - wallmounted : wallmounted;
    if (wallmounted == 1 || wallmounted == 7) return q % 2 ? 8 - wallmounted : wallmounted;
    // The remaining values, 2 to 5, are turned as direction vectors and converted back.
    IV d = turn_y(iv(wallmounted_to_dir(wallmounted)), q);
    return dir_to_wallmounted(Vec3(d.x, d.y, d.z));
}

namespace {

// How turning changes a node's param2: 0 not at all, 1 facedir (low five bits), 2 wallmounted
// (low three bits).
uint8_t turn_kind(const NodeDef& def) {
    const std::string& kind = def.paramtype2;
    if (kind == "facedir" || kind == "colorfacedir") return 1;
    if (kind == "wallmounted" || kind == "colorwallmounted") return 2;
    return 0;
}

// Every param2 turned, by kind and quarter turns.
struct Param2Turns {
    // Indexed by turn kind, then quarter turns, then the old param2.
    std::array<std::array<std::array<uint8_t, 256>, 4>, 3> table{};
    Param2Turns() {
        for (int q = 0; q < 4; ++q)
            for (int p = 0; p < 256; ++p) {
                table[0][q][p] = uint8_t(p);
                table[1][q][p] = uint8_t((p & ~31) | rotate_facedir_y(p & 31, q));
                // The bits above the orientation are kept. For param2 8 and one turn, the low bits
                // 0 become 6 and the result is 14.
                table[2][q][p] = uint8_t((p & ~7) | rotate_wallmounted_y(p & 7, q));
            }
    }
};
const Param2Turns& param2_turns() {
    static const Param2Turns t;
    return t;
}

}  // namespace

uint8_t rotate_param2(const NodeDef& def, uint8_t param2, int quarter_turns) {
    // The turn count may be any integer, since quarter reduces it, and a uint8_t cannot leave the
    // 256 entries.
    return param2_turns().table[turn_kind(def)][quarter(quarter_turns)][param2];
}

Vec3 facedir_apply(int facedir, Vec3 v) {
    // Unlike rotate_facedir_y, which returns such values as they are, this treats them as facedir
    // 0.
    if (facedir < 0 || facedir >= 24) facedir = 0;
    IV t = kTop[facedir / 4], f = facing(facedir);
    // The node's +x goes where top x facing points, keeping the turn proper.
    IV r{t.y * f.z - t.z * f.y, t.z * f.x - t.x * f.z, t.x * f.y - t.y * f.x};
    // r, t and f are where +x, +y and +z go, so the result is their sum weighted by v. With top +y
    // and front +z, r is +x and v comes back unchanged.
    return {v.x * r.x + v.y * t.x + v.z * f.x, v.x * r.y + v.y * t.y + v.z * f.y,
            v.x * r.z + v.y * t.z + v.z * f.z};
}

PlaceFlags PlaceFlags::parse(std::string_view flags) {
    PlaceFlags f;
    size_t i = 0;
    // Pieces are split at commas and trimmed of spaces, and unknown words are ignored. Without a
    // further comma, j is the size and i moves past it, which ends the loop; an empty string sets
    // nothing.
    while (i <= flags.size()) {
        size_t j = flags.find(',', i);
        if (j == std::string_view::npos) j = flags.size();
        std::string_view w = flags.substr(i, j - i);
        while (!w.empty() && w.front() == ' ') w.remove_prefix(1);
        while (!w.empty() && w.back() == ' ') w.remove_suffix(1);
        if (w == "place_center_x") f.center_x = true;
        else if (w == "place_center_y") f.center_y = true;
        else if (w == "place_center_z") f.center_z = true;
        else if (w == "force_placement") f.force_placement = true;
        i = j + 1;
    }
    return f;
}

// ---- Schematics ----------------------------------------------------------------------------------

Schematics::Schematics(Game& game) : game_(game) {}
Schematics::~Schematics() = default;

const Schematic* Schematics::load(const std::filesystem::path& path) {
    // Normalized as text, without touching the disk, so "a/./b" and "a/b" share one entry.
    std::string key = path.lexically_normal().string();
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second.get();
    std::string error;
    auto s = read_schematic(path, &error);
    if (!s) game_.log().warning("", "Schematic " + key + " refused: " + error);
    // A refused file leaves a null entry, so it is neither read nor logged again until
    // clear_cache. The cache owns the result, and the returned pointer holds until then.
    auto& slot = cache_[key];
    if (s) slot = std::make_unique<Schematic>(std::move(*s));
    return slot.get();
}

const Schematic* Schematics::load_from_package(const std::string& package, const std::string& relative) {
    auto dir = game_.packages().dir(package);
    if (!dir) {
        game_.log().warning("", "Schematic " + relative + ": no package \"" + package + "\"");
        return nullptr;
    }
    return load(*dir / relative);
}

void Schematics::clear_cache() {
    cache_.clear();
    // The tables are keyed by schematic address, and the schematics owned by the cache have just
    // been freed. Names already logged as unknown are remembered, so their warnings do not repeat.
    targets_.clear();
}

// ---- from the map --------------------------------------------------------------------------------

std::optional<Schematic> schematic_from_map(Game& game, Vec3 p1, Vec3 p2,
                                            const std::vector<std::pair<Vec3, uint8_t>>& probabilities,
                                            const std::vector<std::pair<int, uint8_t>>& slice_probabilities) {
    auto a = Map::node_pos(p1), b = Map::node_pos(p2);
    if (!a || !b) {
        game.log().warning("", "Schematic from the map refused: corner outside the map");
        return std::nullopt;
    }
    // The corners may come in any order; both belong to the box, hence the 1 added to each side
    // below.
    const IVec3 lo{std::min(a->x, b->x), std::min(a->y, b->y), std::min(a->z, b->z)};
    const IVec3 hi{std::max(a->x, b->x), std::max(a->y, b->y), std::max(a->z, b->z)};
    // The fill name that make uses takes index 0 in the name table, whether or not the box
    // contains it.
    auto s = Schematic::make(hi - lo + IVec3{1, 1, 1});
    if (!s) {
        game.log().warning("", "Schematic from the map refused: a side of the box is over " +
                                   std::to_string(Schematic::kMaxSide));
        return std::nullopt;
    }
    Map& map = game.map();
    if (!map.emerge_area(to_vec(lo), to_vec(hi))) {
        game.log().warning("", "Schematic from the map refused: the box cannot be loaded");
        return std::nullopt;
    }
    const Registry& reg = game.registry();
    // Maps a content id to its index in the name table, -1 meaning not seen yet. The name search
    // thus runs once per distinct content instead of once per node.
    std::vector<int> name_of_content;
    for (int z = lo.z; z <= hi.z; ++z) {
        for (int y = lo.y; y <= hi.y; ++y) {
            for (int x = lo.x; x <= hi.x; ++x) {
                MapNode n = map.get_raw({x, y, z});
                // One unloaded node refuses the whole box, so no partial copy is returned.
                if (n.content == CONTENT_IGNORE) {
                    game.log().warning("", "Schematic from the map refused: " + to_string(Vec3(x, y, z)) +
                                               " is not loaded");
                    return std::nullopt;
                }
                if (n.content >= name_of_content.size()) name_of_content.resize(size_t(n.content) + 1, -1);
                // The reference is taken after the resize, which may move the storage.
                int& id = name_of_content[n.content];
                if (id < 0) {
                    auto interned = s->intern(reg.name_of(n.content));
                    if (!interned) {
                        game.log().warning("", "Schematic from the map refused: more than " +
                                                   std::to_string(Schematic::kMaxNames) + " node names");
                        return std::nullopt;
                    }
                    id = *interned;
                }
                // Copied nodes start with chance 255, meaning no draw, and without force; the list
                // below then changes single chances.
                s->at(x - lo.x, y - lo.y, z - lo.z) = SchematicCell{uint16_t(id), 255, n.param2, false};
            }
        }
    }
    for (const auto& [pos, prob] : probabilities) {
        auto p = Map::node_pos(pos);
        // An entry outside the box is logged and skipped without failing the copy. If a position
        // is listed twice, the later chance wins.
        if (!p || !s->contains(p->x - lo.x, p->y - lo.y, p->z - lo.z)) {
            game.log().warning("", "Schematic from the map: chance at " + to_string(pos) + " is outside the box");
            continue;
        }
        s->at(p->x - lo.x, p->y - lo.y, p->z - lo.z).prob = prob;
    }
    for (const auto& [layer, prob] : slice_probabilities) {
        // Layers count from the bottom of the box, not in map heights.
        if (layer < 0 || layer >= s->size.y) {
            game.log().warning("", "Schematic from the map: layer " + std::to_string(layer) + " is outside the box");
            continue;
        }
        // The list comes into being with the first usable entry, and layers not mentioned keep
        // 255.
        if (s->yslice_prob.empty()) s->yslice_prob.assign(size_t(s->size.y), 255);
        s->yslice_prob[size_t(layer)] = prob;
    }
    return s;
}

// ---- placement -----------------------------------------------------------------------------------

namespace schematic_detail {

// The names of one schematic resolved for placement, valid while the names, the replacements and
// the registry are the ones they were made from.
struct Targets {
    struct Target {
        // Stays false for "ignore" and for names without a registered node, whose cells are left
        // out.
        bool place = false;
        uint8_t turn_kind = 0;
        content_t id = CONTENT_AIR;
    };
    // Copies to compare against, since a schematic can be edited in place or another one can come
    // to lie at the same address.
    std::vector<std::string> names;
    NodeReplacements replacements;
    uint64_t registry_revision = 0;
    std::vector<Target> of_name;  // by name index
};

}  // namespace schematic_detail

namespace {

using schematic_detail::Targets;

// Few schematics are placed over and over; a table outgrowing this is of one-off placements.
constexpr size_t kMaxTargetTables = 64;

struct Placement {
    IVec3 corner;   // minimum corner of the turned box
    IVec3 size;     // size of the turned box
    int turns = 0;  // 0..3
    bool force = false;
};

// Works out where and how a schematic goes; false (logged) for bad input.
bool plan(Game& game, Vec3 minp, const Schematic& s, const std::string& rotation, bool force_placement,
                 const std::string& flags, PseudoRandom* rng, Placement& out) {
    std::string error;
    // This check is what lets place_cells index names, layers and cells without testing them
    // again.
    if (!s.valid(&error)) {
        game.log().warning("", "Schematic placement refused: " + error);
        return false;
    }
    auto turns = parse_rotation(rotation);
    if (!turns) {
        game.log().warning("", "Schematic placement refused: unknown rotation \"" + rotation + "\"");
        return false;
    }
    auto corner = Map::node_pos(minp);
    if (!corner) {
        game.log().warning("", "Schematic placement refused: position outside the map");
        return false;
    }
    // A random turn is drawn before any cell chance, and from rng if one is given, so an equal
    // seed repeats the whole placement. A fixed turn draws nothing.
    out.turns = *turns >= 0 ? *turns : (rng ? rng->next(0, 3) : game.random().next(0, 3));
    // An odd number of turns swaps width and depth: 3 x 5 x 7 becomes 7 x 5 x 3. Centring below
    // needs this turned size.
    out.size = out.turns % 2 ? IVec3{s.size.z, s.size.y, s.size.x} : s.size;
    const PlaceFlags f = PlaceFlags::parse(flags);
    out.corner = *corner;
    // Halves round down: a side of 5 moves the corner back by 2, a side of 4 by 1.
    if (f.center_x) out.corner.x -= (out.size.x - 1) / 2;
    if (f.center_y) out.corner.y -= (out.size.y - 1) / 2;
    if (f.center_z) out.corner.z -= (out.size.z - 1) / 2;
    out.force = force_placement || f.force_placement;
    return true;
}

// Writes the cells into the buffer by the rules of the header.
void place_cells(Game& game, VoxelManip& vm, const Schematic& s, const Targets& targets, const Placement& pl,
                 PseudoRandom* rng) {
    // Draws lie in 1..255 and a cell is dropped when its draw exceeds its chance, so chance 1
    // keeps about one in 255. Chances 0 and 255 are settled without a draw.
    auto draw = [&]() { return rng ? rng->next(1, 255) : game.random().next(1, 255); };
    const auto& turned = param2_turns().table;
    const VoxelArea& area = vm.area();
    content_t* data = vm.data().data();
    uint8_t* p1 = vm.param1_data().data();
    uint8_t* p2 = vm.param2_data().data();
    const int sx = s.size.x, sz = s.size.z;
    // Where schematic cell (x, y, z) lands: the turned x and z are a + b * x + c * z.
    int ax = 0, bx = 1, cx = 0, az = 0, bz = 0, cz = 1;
    // Each case is turn_y shifted so that the turned box starts at 0. With one turn and sx = 3,
    // cell x = 0, z = 1 lands at x = 1, z = 2.
    switch (pl.turns) {
        case 1: ax = 0, bx = 0, cx = 1, az = sx - 1, bz = -1, cz = 0; break;
        case 2: ax = sx - 1, bx = -1, cx = 0, az = sz - 1, bz = 0, cz = -1; break;
        case 3: ax = sz - 1, bx = 0, cx = -1, az = 0, bz = 1, cz = 0; break;
        default: break;
    }
    const IVec3 far = pl.corner + pl.size - IVec3{1, 1, 1};
    // A box wholly inside the buffer needs no check per cell.
    const bool inside = area.contains(pl.corner) && area.contains(far);
    // How far the buffer index moves when the schematic's x grows by one. It is signed because
    // turns can walk backwards: one quarter turn steps by -zstride.
    const ptrdiff_t step_x = bx + bz * ptrdiff_t(area.zstride());
    for (int y = 0; y < s.size.y; ++y) {
        if (!s.yslice_prob.empty()) {
            uint8_t lp = s.yslice_prob[size_t(y)];
            // One draw decides the whole layer, and a layer left out makes no draws for its cells.
            if (lp == 0 || (lp < 255 && draw() > lp)) continue;
        }
        for (int z = 0; z < sz; ++z) {
            const SchematicCell* cell = &s.at(0, y, z);
            const IVec3 row{pl.corner.x + ax + cx * z, pl.corner.y + y, pl.corner.z + az + cz * z};
            // Just a placeholder for a box that sticks out of the buffer, where the index is
            // worked out per cell instead.
            ptrdiff_t i = inside ? ptrdiff_t(area.index(row)) : 0;
            for (int x = 0; x < sx; ++x, ++cell, i += step_x) {
                const SchematicCell& c = *cell;
                const Targets::Target& t = targets.of_name[c.name];
                if (!t.place || c.prob == 0) continue;
                // Drawn before the bounds and occupancy tests, so what the buffer holds or covers
                // does not shift the sequence of a seeded rng.
                if (c.prob < 255 && draw() > c.prob) continue;
                size_t at = size_t(i);
                if (!inside) {
                    const IVec3 p{row.x + bx * x, row.y, row.z + bz * x};
                    if (!area.contains(p)) continue;
                    at = area.index(p);
                }
                // Without force from the placement or the cell, existing nodes win and just air
                // and "ignore" are replaced.
                if (!(pl.force || c.force) && data[at] != CONTENT_AIR && data[at] != CONTENT_IGNORE) continue;
                data[at] = t.id;
                // The param1 of the replaced node must not carry over to the new one.
                p1[at] = 0;
                p2[at] = turned[t.turn_kind][pl.turns][c.param2];
            }
        }
    }
}

}  // namespace

// Returns the table of resolved names for a schematic, reusing the cached one while the registry
// revision, names and replacements all match. The reference holds until the table is rebuilt or
// dropped, so it is meant for immediate use.
const Targets& Schematics::targets(const Schematic& s, const NodeReplacements& replacements) {
    Registry& reg = game_.registry();
    auto it = targets_.find(&s);
    if (it != targets_.end()) {
        const Targets& t = *it->second;
        if (t.registry_revision == reg.revision() && t.names == s.names && t.replacements == replacements)
            return t;
    } else if (targets_.size() >= kMaxTargetTables) {
        // The whole cache is dropped at once, which costs later placements no more than resolving
        // their names again.
        targets_.clear();
    }
    auto t = std::make_unique<Targets>();
    t->names = s.names;
    t->replacements = replacements;
    t->of_name.resize(s.names.size());
    for (size_t i = 0; i < s.names.size(); ++i) {
        auto rep = replacements.find(s.names[i]);
        // The replacement is looked up once and then resolved through aliases. Replacements do not
        // chain: with a -> b and b -> c, a cell named "a" becomes "b".
        const std::string name = reg.resolve(rep == replacements.end() ? s.names[i] : rep->second);
        // The entry keeps place = false, so these cells leave whatever is already there.
        if (name == "ignore") continue;
        const NodeDef* def = reg.node(name);
        if (!def) {
            // Each missing name is logged once in the life of this object, however many schematics
            // use it.
            if (!unknown_logged_[name]) {
                unknown_logged_[name] = true;
                game_.log().warning("", "Schematic placement: \"" + name + "\" is not a registered node, left out");
            }
            continue;
        }
        // May give out a new id, which is why this function needs a registry it can change.
        t->of_name[i] = Targets::Target{true, turn_kind(*def), reg.id_of(name)};
    }
    // Giving ids may have moved the revision on; what was resolved still holds.
    t->registry_revision = reg.revision();
    // A stale table for the same schematic is freed by the assignment below.
    auto& slot = targets_[&s];
    slot = std::move(t);
    return *slot;
}

// Changes just the buffer; writing it to the map is left to the caller.
bool Schematics::place_on_vmanip(VoxelManip& vm, Vec3 minp, const Schematic& s, const std::string& rotation,
                                 const NodeReplacements& replacements, bool force_placement,
                                 const std::string& flags, PseudoRandom* rng) {
    const size_t volume = vm.area().volume();
    // place_cells writes through raw pointers with indices from the area, so all three arrays must
    // match its volume.
    if (vm.data().size() != volume || vm.param1_data().size() != volume || vm.param2_data().size() != volume) {
        game_.log().warning("", "Schematic placement refused: the buffer holds no area read from the map");
        return false;
    }
    Placement pl;
    if (!plan(game_, minp, s, rotation, force_placement, flags, rng, pl)) return false;
    place_cells(game_, vm, s, targets(s, replacements), pl, rng);
    return true;
}

bool Schematics::place(Vec3 minp, const Schematic& s, const std::string& rotation,
                       const NodeReplacements& replacements, bool force_placement, const std::string& flags) {
    Placement pl;
    if (!plan(game_, minp, s, rotation, force_placement, flags, nullptr, pl)) return false;
    // Covers the turned and centred box, not the one that starts at minp.
    const Vec3 lo = to_vec(pl.corner), hi = to_vec(pl.corner + pl.size - IVec3{1, 1, 1});
    Map& map = game_.map();
    if (!map.emerge_area(lo, hi)) {
        game_.log().warning("", "Schematic placement refused: the area at " + to_string(lo) + " cannot be loaded");
        return false;
    }
    VoxelManip vm(map);
    // Read before placing, so that the occupancy rule sees the nodes already in the map.
    vm.read_from_map(lo, hi);
    // With no rng given, the chances come from the game's own generator.
    place_cells(game_, vm, s, targets(s, replacements), pl, nullptr);
    vm.write_to_map();
    return true;
}

bool Schematics::place(Vec3 minp, const std::filesystem::path& path, const std::string& rotation,
                       const NodeReplacements& replacements, bool force_placement, const std::string& flags) {
    const Schematic* s = load(path);
    // A schematic that did not load counts as a failed placement; load has logged the reason on
    // its first attempt.
    return s && place(minp, *s, rotation, replacements, force_placement, flags);
}

}  // namespace engine
