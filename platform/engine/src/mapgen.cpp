/*
 * Generates the ground of a world one chunk at a time and answers questions about ground height,
 * spawn points and biomes. Registered ores, biomes and decorations are checked and stored as
 * given, and each change raises a revision number. Before a chunk is made, that number, the
 * registry's revision and the seed decide whether the definitions are resolved again into a plan
 * of content ids and lookup tables. The chunk is then built in a buffer, in the order terrain,
 * ores, dungeons, decorations, dust, and written to the map before the generation callbacks run.
 * Random draws come from hashes of the world seed, a salt and a position, so a chunk's draws do
 * not depend on which chunks were made before it.
 */
#include "engine/mapgen.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <set>

#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "engine/schematic.hpp"
#include "engine/storage.hpp"
#include "mapgen_terrain.hpp"

namespace engine {

using namespace mapgen_detail;

namespace {

// "No node": nothing is written there.
constexpr content_t kNone = CONTENT_IGNORE;
// Nodes along one side of a chunk; the corners of a chunk are therefore kChunkSide - 1 apart on
// each axis.
constexpr int kChunkSide = Map::kChunkBlocks * Map::kBlockSize;
constexpr int kMaxDepth = 1000;
constexpr int kMaxSheetHeight = 64;
constexpr int kMaxDecoHeight = 16;

// Each salt gives one kind of content its own random stream. Ores, sheets and decorations add
// their index to it. Changing a salt changes what newly generated chunks hold, so they would no
// longer match their older neighbours.
constexpr uint64_t kSaltOre = 0x4f524500;
constexpr uint64_t kSaltSheet = 0x53484500;
constexpr uint64_t kSaltDeco = 0x4445434f00;
constexpr uint64_t kSaltChunk = 0x43484e4b;
constexpr uint64_t kSaltDungeon = 0x44554e47;

// A biome with its node names turned into ids. A field left at kNone makes the terrain pass skip
// that run of nodes, so whatever the buffer held there stays.
struct RBiome {
    int index = -1;  // into the biome list; -1 for the flat ground and columns no biome covers
    std::string name;
    content_t dust = kNone, top = kNone, filler = kNone, stone = kNone;
    content_t water = kNone, water_top = kNone, riverbed = kNone, river_water = kNone;
    int depth_top = 1, depth_filler = 3, depth_water_top = 0;
    int y_min = 0, y_max = 0;
    double heat = 50, humidity = 50;
};

// An ore ready to place. `def` points into Mapgen::ores_ or at State::lava_def, so a plan is only
// good until that vector changes; raising defs_revision_ is what gets it rebuilt. `index` seeds
// the draws and names the ore in log keys.
struct ROre {
    const OreDef* def = nullptr;
    size_t index = 0;
    bool builtin = false;  // left out of the flat world
    content_t ore = kNone;
    std::vector<bool> wherein;
    std::unique_ptr<Noise2D> noise;
};

// A decoration ready to place. `def` and `schematic` point into the registered or built-in
// definitions and go stale when those change, as with ROre. `index` already includes the salt.
struct RDeco {
    const DecorationDef* def = nullptr;
    size_t index = 0;
    std::vector<bool> place_on;
    std::vector<bool> biomes;  // by RBiome::index; empty: any
    std::vector<content_t> nodes;
    // Null for a simple decoration; generate_chunk tells the two kinds apart by this pointer.
    const Schematic* schematic = nullptr;
    int reach = 0;
    // Columns that matter, beyond the chunk's sides (-x, +x, -z, +z): those whose schematic, turned
    // either way, can reach in, up to `reach`.
    int beyond[4] = {0, 0, 0, 0};
    bool force = false, center_y = false;
    std::unique_ptr<Noise2D> noise;
};

// An id past the end of the table counts as not listed, so nodes that got their id after the table
// was built are handled without a rebuild.
bool in_table(const std::vector<bool>& t, content_t c) { return c < t.size() && t[c]; }

// Works out which node the terrain has at height y from the column's shape alone, without reading
// the buffer. It has to agree with the runs laid in generate_chunk. With ground 10, depth_top 1
// and depth_filler 3, y 10 is top, 9 to 7 are filler and 6 downward is stone; in a river y 10 is
// the riverbed instead.
content_t node_for(const Shape& s, const RBiome& b, int y) {
    if (y <= s.ground) {
        int d = s.ground - y;
        if (d == 0 && s.river) return b.riverbed;
        if (d < b.depth_top) return b.top;
        if (d < b.depth_top + b.depth_filler) return b.filler;
        return b.stone;
    }
    if (y <= Mapgen::kWaterLevel) {
        // With depth_water_top 2 this covers the water level and the node below it. A biome
        // without a water_top node falls through to plain water.
        if (y > Mapgen::kWaterLevel - b.depth_water_top && b.water_top != kNone) return b.water_top;
        return s.river ? b.river_water : b.water;
    }
    return CONTENT_AIR;
}

std::string pos_text(IVec3 p) {
    return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z) + ")";
}

}  // namespace

// All that generation keeps between chunks: the terrain for one seed, the resolved plan, the
// reusable buffer and the last box of columns. ensure_plan must run before the plan's fields are
// read.
struct Mapgen::State {
    // Keys of messages already given, shared by log_once and the Resolver. It outlives the plan,
    // so a rebuild does not repeat old warnings.
    std::set<std::string> logged;

    uint64_t terrain_seed = 0;
    std::unique_ptr<Terrain> terrain;

    // Definitions resolved to content ids, rebuilt when the registry, the definitions or the seed
    // change.
    bool planned = false;
    // What the plan was built from; a difference in any of the three makes ensure_plan build it
    // again.
    uint64_t plan_registry = 0, plan_defs = 0, plan_seed = 0;
    // Goes up with each rebuild. The column cache compares it, because its biome pointers lead
    // into the plan's own list.
    uint64_t plan_id = 0;
    std::vector<RBiome> biomes;
    RBiome uncovered, flat;
    std::vector<ROre> ores;
    std::vector<RDeco> decos;
    // Filled once in the constructor and not changed afterwards, so the plan may point into it.
    std::vector<DecorationDef> builtin_decos;
    // The largest `beyond` value over the planned decorations; generate_chunk widens its box of
    // columns by this much on each side.
    int reach = 0;
    bool has_stone = false;
    // Kept here rather than in ensure_plan because the lava entry in `ores` points at it.
    OreDef lava_def;  // pockets of lava deep down, from the alias
    content_t cobble = kNone, mossy = kNone;

    // The chunk buffer, kept so that each chunk does not fault in fresh pages; a chunk generated
    // while another is (from a listener or callback) takes one of its own.
    std::unique_ptr<VoxelManip> vm;
    bool vm_busy = false;

    // Columns of the last chunk (and the margin decorations reach into).
    struct Columns {
        // Starts at a value no plan has yet, so the first request is sure to fill the cache.
        uint64_t plan_id = ~uint64_t(0);
        bool flat = false;
        int x0 = 0, z0 = 0, w = 0, d = 0;
        std::vector<Shape> shapes;
        std::vector<const RBiome*> biomes;
        // Row by row with x running fastest; the column must lie inside the box. With x0 = z0 = -2
        // and w = 10, column (0, 1) is 3 * 10 + 2 = 32.
        size_t at(int x, int z) const { return size_t(z - z0) * size_t(w) + size_t(x - x0); }
    } cols;

    Terrain& terrain_for(uint64_t seed);
    void ensure_plan(Mapgen& mg);
    const RBiome* biome_for(const Shape& s) const;
    // Fills `cols` for the box of columns (kept when it is the one already there).
    void columns(bool flat, int x0, int z0, int w, int d);
};

// Hooks generation into the map: from here on the map calls generate_chunk when it wants a chunk.
Mapgen::Mapgen(Game& game) : game_(game), st_(std::make_unique<State>()) {
    st_->builtin_decos = builtin_decorations();
    game_.map().set_generator([this](IVec3 minp, IVec3 maxp) { generate_chunk(minp, maxp); });
}

// The generator captured `this`, so it is replaced by an empty one before the object goes away.
Mapgen::~Mapgen() { game_.map().set_generator({}); }

// The key, not the text, decides whether a message is a repeat; insert reports false in `second`
// when the key is there already.
void Mapgen::log_once(const std::string& key, const std::string& text) {
    if (!st_->logged.insert(key).second) return;
    game_.log().warning("", text);
}

// ---- registration ------------------------------------------------------------------------------

namespace {

// Noise is optional, so a missing set of parameters passes.
bool check_noise(Game& game, const std::optional<NoiseParams>& np, const std::string& what) {
    std::string why;
    if (!np || valid_noise(*np, &why)) return true;
    game.log().warning("", what + " refused: " + why);
    return false;
}

}  // namespace

// Checks the definition and fills in its defaults before storing it, so that ensure_plan and
// place_ore can use the numbers without testing them again. A refused definition leaves the list
// and the revision as they were.
bool Mapgen::register_ore(OreDef def) {
    std::string what = "Ore \"" + def.ore + "\"";
    auto refuse = [&](const std::string& why) {
        game_.log().warning("", what + " refused: " + why);
        return false;
    };
    if (def.ore_type != "scatter" && def.ore_type != "sheet" && def.ore_type != "blob")
        return refuse("unknown ore_type \"" + def.ore_type + "\"");
    if (def.ore.empty()) return refuse("no ore node");
    if (def.wherein.empty()) return refuse("no wherein nodes");
    // place_ore divides by this value and draws from 0 to clust_scarcity - 1, so zero must not get
    // through.
    if (def.clust_scarcity < 1) return refuse("clust_scarcity must be 1 or more");
    if (def.clust_size < 1 || def.clust_size > 16) return refuse("clust_size must be 1 to 16");
    // The cube cannot overflow because clust_size was limited to 16 just above, which makes 4096
    // the largest count.
    if (def.clust_num_ores < 0 || def.clust_num_ores > def.clust_size * def.clust_size * def.clust_size)
        return refuse("clust_num_ores must be 0 to clust_size^3");
    if (def.y_min > def.y_max) return refuse("y_min is above y_max");
    // The value is narrowed to one byte when placed.
    if (def.ore_param2 < 0 || def.ore_param2 > 255) return refuse("ore_param2 must be 0 to 255");
    if (def.ore_type == "sheet") {
        // A maximum of 0 stands for "same as the minimum": a minimum of 3 with no maximum gives
        // sheets exactly 3 high. It must be filled in before the range check below.
        if (def.column_height_max == 0) def.column_height_max = def.column_height_min;
        if (def.column_height_min < 1 || def.column_height_max < def.column_height_min ||
            def.column_height_max > kMaxSheetHeight)
            return refuse("column heights must be 1 to " + std::to_string(kMaxSheetHeight) + ", min <= max");
        // A comparison with NaN is false, so such a threshold would let the sheet through in every
        // column.
        if (!std::isfinite(def.noise_threshold)) return refuse("noise_threshold must be a number");
    }
    if (!check_noise(game_, def.noise_params, what)) return false;
    ores_.push_back(std::move(def));
    // Appending may move the stored definitions, and the plan points at them; the raised revision
    // makes the next ensure_plan resolve them afresh.
    ++defs_revision_;
    return true;
}

// Registering even one biome switches off the built-in biomes, and with them the built-in
// decorations, at the next plan.
bool Mapgen::register_biome(BiomeDef def) {
    std::string what = "Biome \"" + def.name + "\"";
    auto refuse = [&](const std::string& why) {
        game_.log().warning("", what + " refused: " + why);
        return false;
    };
    if (def.name.empty()) return refuse("no name");
    // Decorations refer to biomes by name and take the first match, so names have to be unique.
    for (const BiomeDef& b : biomes_)
        if (b.name == def.name) return refuse("the name is registered already");
    // The limit also keeps the subtraction of depths from the ground height far from overflow. A
    // depth of 0 is allowed and simply leaves that layer out.
    for (int d : {def.depth_top, def.depth_filler, def.depth_water_top})
        if (d < 0 || d > kMaxDepth) return refuse("depths must be 0 to " + std::to_string(kMaxDepth));
    if (def.y_min > def.y_max) return refuse("y_min is above y_max");
    if (!std::isfinite(def.heat_point) || !std::isfinite(def.humidity_point))
        return refuse("heat_point and humidity_point must be numbers");
    biomes_.push_back(std::move(def));
    ++defs_revision_;
    return true;
}

// Checks shared by both kinds come first, then those of the kind itself. A schematic is read here
// and stored with the definition, so building a plan needs no file access.
bool Mapgen::register_decoration(DecorationDef def) {
    std::string what = "Decoration";
    if (!def.decoration.empty()) what += " \"" + def.decoration.front() + "\"";
    if (!def.schematic.empty()) what += " \"" + def.schematic + "\"";
    auto refuse = [&](const std::string& why) {
        game_.log().warning("", what + " refused: " + why);
        return false;
    };
    if (def.place_on.empty()) return refuse("no place_on nodes");
    if (!std::isfinite(def.fill_ratio) || def.fill_ratio < 0) return refuse("fill_ratio must be a number of 0 or more");
    if (def.y_min > def.y_max) return refuse("y_min is above y_max");
    if (!check_noise(game_, def.noise_params, what)) return false;
    if (def.deco_type == "simple") {
        if (def.decoration.empty()) return refuse("no decoration nodes");
        // As with sheets, 0 means "no variation" and is replaced before the range check: height 2
        // with height_max 0 becomes 2 to 2.
        if (def.height_max == 0) def.height_max = def.height;
        if (def.height < 1 || def.height_max < def.height || def.height_max > kMaxDecoHeight)
            return refuse("heights must be 1 to " + std::to_string(kMaxDecoHeight) + ", height <= height_max");
        // The same convention: param2 5 with param2_max 0 gives a fixed 5.
        if (def.param2_max == 0) def.param2_max = def.param2;
        if (def.param2 < 0 || def.param2_max < def.param2 || def.param2_max > 255)
            return refuse("param2 must be 0 to 255, param2 <= param2_max");
    } else if (def.deco_type == "schematic") {
        if (!parse_rotation(def.rotation)) return refuse("unknown rotation \"" + def.rotation + "\"");
        if (def.place_offset_y < -Map::kLimit || def.place_offset_y > Map::kLimit)
            return refuse("place_offset_y is beyond the map");
        // Data handed over directly wins; the schematic's name is only loaded when there is none.
        if (!def.schematic_data) {
            if (def.schematic.empty()) return refuse("no schematic");
            const Schematic* s = game_.schematics().load(def.schematic);
            if (!s) return refuse("the schematic cannot be read");
            def.schematic_data = *s;
        }
        // Runs for given and loaded data alike, since placement relies on the size and contents
        // being consistent.
        std::string why;
        if (!def.schematic_data->valid(&why)) return refuse("invalid schematic: " + why);
    } else {
        return refuse("unknown deco_type \"" + def.deco_type + "\"");
    }
    decorations_.push_back(std::move(def));
    ++defs_revision_;
    return true;
}

// The plan still points at the removed definitions until it is rebuilt, so the revision must rise
// on clearing as well. The two functions below follow the same rule.
void Mapgen::clear_registered_ores() {
    ores_.clear();
    ++defs_revision_;
}

void Mapgen::clear_registered_biomes() {
    biomes_.clear();
    ++defs_revision_;
}

void Mapgen::clear_registered_decorations() {
    decorations_.clear();
    ++defs_revision_;
}

// ---- resolving definitions ---------------------------------------------------------------------

std::string Mapgen::name() const { return game_.storage().config().mg_name == "flat" ? "flat" : "terrain"; }

// Read from the configuration on each call, which is why the plan and the terrain both remember
// the seed they were made for.
uint64_t Mapgen::seed() const { return game_.storage().config().seed; }

namespace {

// Turns node names into ids while a plan is being built. It borrows State's set of logged keys, so
// one missing node is reported once however many definitions name it.
class Resolver {
public:
    Resolver(Game& game, std::set<std::string>& logged) : game_(game), reg_(game.registry()), logged_(logged) {}

    // The id of a registered node (through aliases); kNone, with one log line when `loud`.
    content_t id(const std::string& name, bool loud = true) {
        if (name.empty()) return kNone;
        const NodeDef* def = reg_.node(name);
        if (!def) {
            // Loud and quiet lookups share the key, so the first lookup of a missing name decides
            // whether it appears as a warning or as information.
            if (logged_.insert("node " + name).second) {
                std::string text = "Map generation: \"" + name + "\" is not a registered node; left out";
                if (loud)
                    game_.log().warning("", text);
                else
                    game_.log().info("", text);
            }
            return kNone;
        }
        // Asks by the definition's own name, so an alias and its target give the same id.
        return reg_.id_of(def->name);
    }
    // Picks the first usable id of a fallback chain. The candidates are all looked up before the
    // call, so a missing later one is still logged when an earlier one is found.
    content_t first(std::initializer_list<content_t> ids) {
        for (content_t c : ids)
            if (c != kNone) return c;
        return kNone;
    }
    // Ids are given first so that the table covers every node the list names.
    std::vector<bool> table(const std::vector<std::string>& names) {
        for (const std::string& n : names) {
            // rfind with position 0 tests for the prefix; the 6 skips the length of "group:". Only
            // nodes with a group value above 0 are members.
            if (n.rfind("group:", 0) == 0) {
                std::string g = n.substr(6);
                for (const NodeDef* d : reg_.nodes())
                    if (d->group(g) > 0) reg_.id_of(d->name);
            } else if (reg_.node(n)) {
                reg_.id_of(n);
            }
        }
        return game_.map().match_table(names);
    }
    // Whether every node a schematic names is registered (air and ignore count).
    bool all_known(const Schematic& s) {
        for (const std::string& n : s.names)
            if (n != "air" && n != "ignore" && !reg_.node(n)) return false;
        return true;
    }

private:
    Game& game_;
    Registry& reg_;
    std::set<std::string>& logged_;
};

}  // namespace


// Keeps the terrain of one seed. The returned reference holds until a call with a different seed
// replaces it.
Terrain& Mapgen::State::terrain_for(uint64_t seed) {
    if (!terrain || terrain_seed != seed) {
        terrain = std::make_unique<Terrain>(seed);
        terrain_seed = seed;
    }
    return *terrain;
}

// Resolves names, tables and noises for the current definitions, or returns at once when nothing
// changed. Biomes must come before decorations, whose biome tables are sized and filled from the
// finished list.
void Mapgen::State::ensure_plan(Mapgen& mg) {
    Game& game = mg.game_;
    Registry& reg = game.registry();
    const uint64_t seed = mg.seed();
    if (planned && plan_registry == reg.revision() && plan_defs == mg.defs_revision_ && plan_seed == seed) return;
    Resolver r(game, logged);
    // The aliases are optional content: a missing one is only noted.
    const content_t stone = r.id("mapgen_stone", false);
    const content_t water = r.id("mapgen_water_source", false);
    const content_t river = r.id("mapgen_river_water_source", false);
    const content_t gravel = r.id("mapgen_gravel", false);

    // Built-in biomes are used only while none is registered; the two sets are not mixed.
    const bool builtin = mg.biomes_.empty();
    const std::vector<BiomeDef> builtin_defs = builtin ? builtin_biomes() : std::vector<BiomeDef>{};
    const std::vector<BiomeDef>& bdefs = builtin ? builtin_defs : mg.biomes_;
    biomes.clear();
    has_stone = stone != kNone;
    for (size_t i = 0; i < bdefs.size(); ++i) {
        const BiomeDef& d = bdefs[i];
        // Nodes missing from the built-in definitions are only noted, while those from registered
        // ones are warned about.
        const bool loud = !builtin;
        RBiome b;
        b.index = int(i);
        b.name = d.name;
        // The layers fall back from the bottom up, so stone must be settled before filler, and
        // filler before top. A biome that names only a stone node is stone up to its surface.
        b.stone = r.first({r.id(d.node_stone, loud), stone});
        b.filler = r.first({r.id(d.node_filler, loud), b.stone});
        b.top = r.first({r.id(d.node_top, loud), b.filler});
        b.water = r.first({r.id(d.node_water, loud), water});
        // The river alias comes before the biome's own water, so rivers look alike in all biomes
        // when the alias exists.
        b.river_water = r.first({river, b.water});
        b.riverbed = r.first({r.id(d.node_riverbed, loud), gravel, b.top});
        // No fallback for these two: without them the water keeps its plain surface and the ground
        // gets no dust.
        b.water_top = r.id(d.node_water_top, loud);
        b.dust = r.id(d.node_dust, loud);
        b.depth_top = d.depth_top;
        b.depth_filler = d.depth_filler;
        b.depth_water_top = d.depth_water_top;
        b.y_min = d.y_min;
        b.y_max = d.y_max;
        b.heat = d.heat_point;
        b.humidity = d.humidity_point;
        has_stone = has_stone || b.stone != kNone;
        biomes.push_back(std::move(b));
    }
    // Used where no biome's height range holds the ground; built from the aliases alone, without
    // dust or a layer on the water.
    uncovered = RBiome{};
    uncovered.stone = uncovered.filler = uncovered.top = stone;
    uncovered.water = water;
    uncovered.river_water = r.first({river, water});
    uncovered.riverbed = r.first({gravel, stone});
    // The flat world's ground has no water nodes, so its water runs are skipped.
    flat = RBiome{};
    flat.name = "flat";
    flat.stone = stone;
    flat.filler = r.first({r.id("mapgen_dirt", false), stone});
    flat.top = r.first({r.id("mapgen_dirt_with_grass", false), flat.filler});

    ores.clear();
    for (size_t i = 0; i < mg.ores_.size(); ++i) {
        const OreDef& d = mg.ores_[i];
        ROre o;
        o.def = &d;
        // The place in the registered list, not in `ores`: leaving out an ore whose node is
        // missing does not shift the draws of the ones after it.
        o.index = i;
        o.ore = r.id(d.ore);
        if (o.ore == kNone) continue;
        o.wherein = r.table(d.wherein);
        // Only sheets read the noise; the other types are scattered by draws.
        if (d.ore_type == "sheet") {
            NoiseParams np;
            np.octaves = 3;
            o.noise = std::make_unique<Noise2D>(d.noise_params.value_or(np), seed, kSaltSheet + i);
        }
        ores.push_back(std::move(o));
    }
    // Lava is added only if there is stone to set it in.
    if (content_t lava = r.id("mapgen_lava_source", false); lava != kNone && stone != kNone) {
        lava_def = OreDef{};
        lava_def.ore_type = "blob";
        lava_def.ore = "mapgen_lava_source";
        lava_def.wherein = {"mapgen_stone"};
        // One pocket per 64000 nodes on average.
        lava_def.clust_scarcity = 40 * 40 * 40;
        lava_def.clust_size = 5;
        lava_def.y_max = -128;
        ROre o;
        o.def = &lava_def;
        o.index = size_t(1) << 40;  // its own draws, whatever else is registered
        o.ore = lava;
        o.builtin = true;
        o.wherein = r.table({reg.resolve("mapgen_stone")});
        ores.push_back(std::move(o));
    }
    cobble = r.id("mapgen_cobble", false);
    // Without a mossy node the two ids are equal, which place_dungeons takes as "plain walls
    // only".
    mossy = r.first({r.id("mapgen_mossycobble", false), cobble});

    decos.clear();
    reach = 0;
    // Each definition is paired with its salted index. Registered ones come first, which the
    // `loud` test further down depends on.
    std::vector<std::pair<const DecorationDef*, uint64_t>> ddefs;
    for (size_t k = 0; k < mg.decorations_.size(); ++k) ddefs.emplace_back(&mg.decorations_[k], kSaltDeco + k);
    // The built-in trees and plants go with the built-in biomes, and only where their nodes exist.
    if (builtin)
        for (size_t k = 0; k < builtin_decos.size(); ++k) {
            // Built-in decorations are offset by 2^32, so their draws do not change with the
            // number of registered ones. One is dropped whole if its schematic names an
            // unregistered node or its first place_on entry is missing.
            const DecorationDef& d = builtin_decos[k];
            if (d.schematic_data && !r.all_known(*d.schematic_data)) continue;
            if (r.id(d.place_on.front(), false) == kNone) continue;
            ddefs.emplace_back(&d, kSaltDeco + (uint64_t(1) << 32) + k);
        }
    for (size_t k = 0; k < ddefs.size(); ++k) {
        const DecorationDef& d = *ddefs[k].first;
        const bool loud = k < mg.decorations_.size();
        RDeco rd;
        rd.def = &d;
        rd.index = ddefs[k].second;
        rd.place_on = r.table(d.place_on);
        if (!d.biomes.empty()) {
            // One flag per biome, by RBiome::index. An empty table means any biome, so it is only
            // filled when the definition names some.
            rd.biomes.assign(biomes.size(), false);
            bool any = false;
            for (const std::string& name : d.biomes) {
                auto it = std::find_if(biomes.begin(), biomes.end(), [&](const RBiome& b) { return b.name == name; });
                if (it == biomes.end()) {
                    if (loud && logged.insert("biome " + name).second)
                        game.log().warning("", "Map generation: decoration names the unknown biome \"" + name + "\"");
                    continue;
                }
                rd.biomes[size_t(it->index)] = true;
                any = true;
            }
            // None of the named biomes exists, so no column could match.
            if (!any) continue;
        }
        const PlaceFlags f = PlaceFlags::parse(d.flags);
        rd.force = f.force_placement;
        if (d.deco_type == "simple") {
            for (const std::string& n : d.decoration)
                if (content_t c = r.id(n, loud); c != kNone) rd.nodes.push_back(c);
            if (rd.nodes.empty()) continue;
        } else {
            if (!d.schematic_data) continue;
            rd.schematic = &*d.schematic_data;
            rd.center_y = f.center_y;
            // Limits how far outside the chunk columns are looked at, and with it the margin of
            // columns that must be computed.
            rd.reach = std::min(std::max(rd.schematic->size.x, rd.schematic->size.z), kMaxDecorationReach);
            // Rotation can swap the x and z sizes, so both are tried on both axes and the larger
            // need is kept.
            for (int w : {rd.schematic->size.x, rd.schematic->size.z}) {
                // A column's schematic spans x - back .. x + w - 1 - back.
                const int back_x = f.center_x ? (w - 1) / 2 : 0, back_z = f.center_z ? (w - 1) / 2 : 0;
                // Take w = 5. Uncentred, the schematic covers x to x + 4, so columns up to 4
                // before the chunk reach in and none after it. Centred, it covers x - 2 to x + 2,
                // so 2 on either side matter.
                rd.beyond[0] = std::max(rd.beyond[0], std::min(rd.reach, w - 1 - back_x));
                rd.beyond[1] = std::max(rd.beyond[1], std::min(rd.reach, back_x));
                rd.beyond[2] = std::max(rd.beyond[2], std::min(rd.reach, w - 1 - back_z));
                rd.beyond[3] = std::max(rd.beyond[3], std::min(rd.reach, back_z));
            }
        }
        if (d.noise_params) rd.noise = std::make_unique<Noise2D>(*d.noise_params, seed, rd.index);
        for (int b : rd.beyond) reach = std::max(reach, b);
        decos.push_back(std::move(rd));
    }

    planned = true;
    // Taken after resolving, so a change of revision caused by the lookups themselves does not
    // count as a new one on the next call.
    plan_registry = reg.revision();
    plan_defs = mg.defs_revision_;
    plan_seed = seed;
    // Makes the cached columns, whose biome pointers led into the old list, count as stale.
    ++plan_id;
}

// Picks the biome nearest in heat and humidity. For heat 60 and humidity 40, a biome at 50/50
// scores 200 and one at 70/40 scores 100, so the second is taken. On a tie the earlier one stays,
// since only a smaller distance replaces it. The pointer holds until the plan is rebuilt.
const RBiome* Mapgen::State::biome_for(const Shape& s) const {
    const RBiome* best = &uncovered;
    double best_d = std::numeric_limits<double>::infinity();
    for (const RBiome& b : biomes) {
        // The range is tested against the height of the ground, so one biome serves the whole
        // column from top to bottom.
        if (s.ground < b.y_min || s.ground > b.y_max) continue;
        double dh = s.heat - b.heat, du = s.humidity - b.humidity;
        double d = dh * dh + du * du;
        if (d < best_d) {
            best_d = d;
            best = &b;
        }
    }
    return best;
}

// The box, the kind of world and the plan together form the cache key. Chunks stacked above each
// other ask for the same box, so the terrain is worked out once for them.
void Mapgen::State::columns(bool is_flat, int x0, int z0, int w, int d) {
    if (cols.plan_id == plan_id && cols.flat == is_flat && cols.x0 == x0 && cols.z0 == z0 && cols.w == w &&
        cols.d == d)
        return;
    cols.plan_id = plan_id;
    cols.flat = is_flat;
    cols.x0 = x0;
    cols.z0 = z0;
    cols.w = w;
    cols.d = d;
    const size_t n = size_t(w) * size_t(d);
    if (is_flat) {
        Shape s;
        s.ground = kFlatGround;
        cols.shapes.assign(n, s);
        cols.biomes.assign(n, &flat);
        return;
    }
    terrain_for(plan_seed).columns(x0, z0, w, d, cols.shapes);
    cols.biomes.resize(n);
    for (size_t i = 0; i < n; ++i) cols.biomes[i] = biome_for(cols.shapes[i]);
}

// ---- one chunk -----------------------------------------------------------------------------------

namespace {

// Places one ore definition into the chunk, counting the nodes set; false when its draws had to
// be cut to the budget.
bool place_ore(const ROre& o, VoxelManip& vm, IVec3 minp, IVec3 maxp, PseudoRandom& rng, size_t& placed) {
    const OreDef& d = *o.def;
    // Only the layers shared by the chunk and the ore's height range count; the number of clusters
    // follows from them.
    const int ylo = std::max(minp.y, d.y_min), yhi = std::min(maxp.y, d.y_max);
    if (ylo > yhi) return true;
    const VoxelArea& area = vm.area();
    std::vector<content_t>& data = vm.data();
    std::vector<uint8_t>& p2 = vm.param2_data();
    const uint8_t param2 = uint8_t(d.ore_param2);
    // All ore nodes go through here. The height test also keeps the index inside the buffer, as
    // clusters and columns may stick out vertically; x and z must already be in the chunk.
    auto put = [&](int x, int y, int z) {
        if (y < ylo || y > yhi) return;
        size_t i = area.index(x, y, z);
        if (in_table(o.wherein, data[i])) {
            data[i] = o.ore;
            p2[i] = param2;
            ++placed;
        }
    };
    if (d.ore_type == "sheet") {
        // Summed in 64 bits, since two extreme heights could overflow an int.
        const int64_t mid = (int64_t(d.y_min) + int64_t(d.y_max)) / 2;
        const int hmax = d.column_height_max, hmin = d.column_height_min;
        // A sheet stays within hmax of its middle, so a chunk farther away has nothing to place.
        // The generator belongs to this ore alone, so leaving its draws out disturbs no other.
        if (mid + hmax < ylo || mid - hmax > yhi) return true;
        for (int z = minp.z; z <= maxp.z; ++z)
            for (int x = minp.x; x <= maxp.x; ++x) {
                if (o.noise->at(x, z) < d.noise_threshold) continue;
                const int h = hmax > hmin ? rng.next(hmin, hmax) : hmin;
                // A height of 5 covers mid - 2 to mid + 2; a height of 4 covers mid - 2 to mid +
                // 1.
                const int64_t y0 = mid - h / 2;
                for (int64_t y = std::max<int64_t>(y0, ylo); y < y0 + h && y <= yhi; ++y) put(x, int(y), z);
            }
        return true;
    }
    const int cs = d.clust_size;
    const int64_t volume = int64_t(kChunkSide) * kChunkSide * (yhi - ylo + 1);
    int64_t clusters = volume / d.clust_scarcity;
    // The remainder becomes a chance of one more cluster, which keeps the average right for rare
    // ores. With volume 1000 and scarcity 300 there are 3 clusters and a 100 in 300 chance of a
    // fourth.
    if (rng.next(0, d.clust_scarcity - 1) < volume % d.clust_scarcity) ++clusters;
    const bool blob = d.ore_type == "blob";
    // Draws per cluster: a blob takes one for every cell of its cube, scatter one round per ore.
    const int64_t cost = blob ? int64_t(cs) * cs * cs : d.clust_num_ores;
    // Nothing to place, and the division by cost below needs a value above zero.
    if (cost == 0) return true;
    const int64_t budget = Mapgen::kMaxOreDrawsPerNode * volume;
    bool whole = true;
    // Bounds the work of a very dense ore. With a budget of 1000 and a cost of 27, 37 clusters
    // remain.
    if (clusters * cost > budget) {
        clusters = budget / cost;
        whole = false;
    }
    // Centre and squared radius of the blob within its cube: size 5 gives 2 and 6.25, size 4 gives
    // 1.5 and 4.
    const double c = (cs - 1) / 2.0, r2 = (cs / 2.0) * (cs / 2.0);
    for (int64_t k = 0; k < clusters; ++k) {
        // Clusters start where they fit whole in x and z, so none crosses into a neighbouring
        // chunk.
        const int x0 = rng.next(minp.x, maxp.x - cs + 1);
        // If the allowed layers are fewer than the cluster is high, it starts at the lowest one
        // and put drops what rises above yhi.
        const int y0 = rng.next(ylo, std::max(ylo, yhi - cs + 1));
        const int z0 = rng.next(minp.z, maxp.z - cs + 1);
        // The cluster's rows are far apart in the buffer: ask for them before the draws.
        if (cs <= 4)
            for (int dz = 0; dz < cs; ++dz)
                for (int dy = 0; dy < cs && y0 + dy <= yhi; ++dy)
                    __builtin_prefetch(&data[area.index(x0, y0 + dy, z0 + dz)]);
        if (!blob) {
            for (int j = 0; j < d.clust_num_ores; ++j) {
                // Two draws may hit the same cell, so clust_num_ores is the most a cluster can
                // hold, not an exact count.
                int dx = rng.next(0, cs - 1), dy = rng.next(0, cs - 1), dz = rng.next(0, cs - 1);
                put(x0 + dx, y0 + dy, z0 + dz);
            }
            continue;
        }
        for (int dz = 0; dz < cs; ++dz)
            for (int dy = 0; dy < cs; ++dy)
                for (int dx = 0; dx < cs; ++dx) {
                    double q = (dx - c) * (dx - c) + (dy - c) * (dy - c) + (dz - c) * (dz - c);
                    // The random factor roughens the edge. For size 5 the limit varies between
                    // 3.75 and 6.25, so the middle cell (0) is always in and a corner (12) is
                    // always out.
                    if (q <= r2 * (0.6 + 0.4 * rng.next_real())) put(x0 + dx, y0 + dy, z0 + dz);
                }
    }
    return whole;
}

constexpr int kDungeonTries = 2;

// Rooms walled with cobble, deep enough under the ground to stay hidden, each inside the chunk so
// that no neighbour needs to know of it.
template <class Ground>
bool place_dungeons(const Registry& reg, VoxelManip& vm, IVec3 minp, IVec3 maxp, content_t cobble, content_t mossy,
                    PseudoRandom& rng, Ground ground) {
    const VoxelArea& area = vm.area();
    std::vector<content_t>& data = vm.data();
    std::vector<uint8_t>& p2 = vm.param2_data();
    // Ignore and air are ruled out before the registry is asked. Liquids do not count, so a room
    // does not open into water or lava within its own box.
    auto solid = [&](content_t c) {
        if (c == CONTENT_IGNORE || c == CONTENT_AIR) return false;
        const NodeDef& d = reg.node_by_id(c);
        return d.walkable && d.liquidtype == "none";
    };
    bool placed = false;
    for (int attempt = 0; attempt < kDungeonTries; ++attempt) {
        // Each attempt goes on with a chance of one in three.
        if (rng.next(0, 2) != 0) continue;
        // Outer sizes, walls included.
        const int sx = rng.next(6, 10), sy = rng.next(5, 6), sz = rng.next(6, 10);
        // The braces fix the order of the three draws as x, y, z; as plain function arguments
        // their order would be up to the compiler. The upper limits keep the outer walls in the
        // chunk.
        const IVec3 o{rng.next(minp.x, maxp.x - sx + 1), rng.next(minp.y, maxp.y - sy + 1),
                      rng.next(minp.z, maxp.z - sz + 1)};
        bool fits = true;
        for (int z = o.z; z < o.z + sz && fits; ++z)
            for (int x = o.x; x < o.x + sx && fits; ++x) {
                // The roof must be at least 4 nodes below the surface in every column: with ground
                // 20 and a height of 5, the floor can be no higher than 12.
                fits = o.y + sy - 1 <= ground(x, z) - 4;
                // The buffer already holds the ores and any earlier room, so a room that would cut
                // into the open inside of the first one is refused.
                for (int y = o.y; y < o.y + sy && fits; ++y) fits = solid(data[area.index(x, y, z)]);
            }
        if (!fits) continue;
        placed = true;
        for (int z = o.z; z < o.z + sz; ++z)
            for (int y = o.y; y < o.y + sy; ++y)
                for (int x = o.x; x < o.x + sx; ++x) {
                    const bool wall = x == o.x || x == o.x + sx - 1 || y == o.y || y == o.y + sy - 1 || z == o.z ||
                                      z == o.z + sz - 1;
                    const size_t i = area.index(x, y, z);
                    // About one wall node in four is mossy. No draw is made for inside cells or
                    // when both ids are equal.
                    data[i] = !wall ? CONTENT_AIR : (mossy != cobble && rng.next(0, 3) == 0 ? mossy : cobble);
                    // Clears the param2 an ore may have left in this cell.
                    p2[i] = 0;
                }
    }
    return placed;
}

}  // namespace

void Mapgen::generate_chunk(IVec3 minp, IVec3 maxp) {
    const IVec3 bp = Map::block_of(minp);
    const IVec3 side{kChunkSide - 1, kChunkSide - 1, kChunkSide - 1};
    // The box must have exactly a chunk's size, begin at the first block of a chunk and start on a
    // block corner. OR-ing the coordinates tests the low bits of all three at once, negative ones
    // included.
    if (maxp - minp != side || Map::chunk_of(bp) != bp || ((minp.x | minp.y | minp.z) & (Map::kBlockSize - 1))) {
        game_.log().warning("", "Map generation refused " + pos_text(minp) + ".." + pos_text(maxp) +
                                    ": not one whole chunk");
        return;
    }
    const std::string& mg_name = game_.storage().config().mg_name;
    const bool flat = mg_name == "flat";
    if (!flat && mg_name != "terrain")
        log_once("mg_name " + mg_name, "Map generator \"" + mg_name + "\" is unknown; \"terrain\" is used");
    State& st = *st_;
    // Must come before anything else is read from the state, as definitions may have changed since
    // the last chunk.
    st.ensure_plan(*this);
    if (!st.has_stone)
        log_once("no stone", "Map generation: no \"mapgen_stone\" alias and no biome stone; chunks get no ground");
    const uint64_t wseed = st.plan_seed;

    std::optional<VoxelManip> own;
    // A chunk generated while another is being worked on must not overwrite the shared buffer, so
    // it gets a local one that ends with this call.
    const bool shared = !st.vm_busy;
    if (shared && !st.vm) st.vm = std::make_unique<VoxelManip>(game_.map());
    VoxelManip& vm = shared ? *st.vm : own.emplace(game_.map());
    // Frees the shared buffer on the early return below and when an exception passes through; with
    // a private buffer the pointer is null and nothing is done.
    struct Release {
        bool* busy;
        ~Release() {
            if (busy) *busy = false;
        }
    } release{shared ? &st.vm_busy : nullptr};
    if (shared) st.vm_busy = true;
    vm.read_from_map(to_vec(minp), to_vec(maxp));
    const VoxelArea& area = vm.area();
    // The passes below index the buffer unchecked for the chunk's cells, so a read that does not
    // cover them ends the generation here.
    if (!area.contains(minp) || !area.contains(maxp)) return;
    std::vector<content_t>& data = vm.data();
    std::vector<uint8_t>& p2 = vm.param2_data();
    const int margin = st.reach;
    st.columns(flat, minp.x - margin, minp.z - margin, kChunkSide + 2 * margin, kChunkSide + 2 * margin);
    // A reference into the shared cache, which another chunk's generation may refill. It is not
    // read again after the write to the map, whose listeners can start one.
    const State::Columns& cols = st.cols;

    // Whether anything was written: a chunk of open sky needs no bulk write (the map tells its
    // listeners of the new chunk either way).
    size_t written = 0;

    // What the buffer holds, so that an ore with nothing to replace is passed over (open sky).
    // Known when the read found one node everywhere, as in a chunk just made.
    std::vector<char> present;
    std::vector<content_t> present_ids;
    const bool presence_known = vm.read_uniform().has_value();
    // Notes that an id may be in the buffer. The flags prevent duplicates, and the short id list
    // is what the ore loop searches.
    auto mark = [&](content_t c) {
        if (!presence_known) return;
        if (c >= present.size()) present.resize(size_t(c) + 1, 0);
        if (!present[c]) {
            present[c] = 1;
            present_ids.push_back(c);
        }
    };
    if (presence_known) mark(vm.read_uniform()->content);
    // No cell to keep out of (every block was there when read).
    const bool all_there = presence_known && vm.read_uniform()->content != CONTENT_IGNORE;

    // Terrain, column by column, in runs of one node.
    const size_t ys = area.ystride();
    content_t* cells = data.data();
    // The biome marked last; neighbouring columns mostly share theirs, so this spares repeated
    // marking.
    const RBiome* marked = nullptr;
    for (int z = minp.z; z <= maxp.z; ++z)
        for (int x = minp.x; x <= maxp.x; ++x) {
            const size_t ci = cols.at(x, z);
            const Shape& s = cols.shapes[ci];
            const RBiome& b = *cols.biomes[ci];
            // The highest node the terrain can lay here. A column whose ground and water both end
            // below the chunk is skipped.
            const int top = std::min(maxp.y, std::max(s.ground, kWaterLevel));
            if (top < minp.y) continue;
            if (&b != marked) {
                // All the biome may lay counts as there: more than is only makes fewer skips.
                for (content_t c : {b.stone, b.filler, b.top, b.riverbed, b.water, b.river_water, b.water_top})
                    if (c != kNone) mark(c);
                marked = &b;
            }
            const size_t base = area.index(x, minp.y, z);
            // Lays one node from lo to hi, clipped to the chunk. Ids of kNone and air are skipped,
            // leaving the cells as read.
            auto run = [&](int lo, int hi, content_t c) {
                lo = std::max(lo, minp.y);
                hi = std::min(hi, top);
                if (lo > hi || c == kNone || c == CONTENT_AIR) return;
                size_t i = base + size_t(lo - minp.y) * ys;
                if (all_there) {
                    for (int y = lo; y <= hi; ++y, i += ys) cells[i] = c;
                    written += size_t(hi - lo + 1);
                    return;
                }
                // Cells read as ignore are left untouched; the faster loop above may omit this
                // test only because none exist then.
                for (int y = lo; y <= hi; ++y, i += ys)
                    if (cells[i] != CONTENT_IGNORE) {
                        cells[i] = c;
                        ++written;
                    }
            };
            const int g = s.ground;
            const int solid_top = s.river ? g - 1 : g;  // a river's bed takes the top node
            // The layers are stacked downward from the ground. Capping each at solid_top matters
            // when depth_top is 0 in a river, where the filler would otherwise reach the
            // riverbed's place.
            const int filler_top = g - b.depth_top, stone_top = filler_top - b.depth_filler;
            run(std::numeric_limits<int>::min(), std::min(stone_top, solid_top), b.stone);
            run(stone_top + 1, std::min(filler_top, solid_top), b.filler);
            run(filler_top + 1, solid_top, b.top);
            if (s.river) run(g, g, b.riverbed);
            const content_t water = s.river ? b.river_water : b.water;
            if (b.water_top != kNone) {
                // The last y of plain water. With depth_water_top 0 it equals the water level, so
                // the second run is empty; in shallow water the max keeps that run above the
                // ground.
                const int ice = kWaterLevel - b.depth_water_top;
                run(g + 1, ice, water);
                run(std::max(g + 1, ice + 1), kWaterLevel, b.water_top);
            } else {
                run(g + 1, kWaterLevel, water);
            }
        }

    // Ores.
    for (const ROre& o : st.ores) {
        if (flat && o.builtin) continue;
        if (presence_known && std::none_of(present_ids.begin(), present_ids.end(),
                                           [&](content_t c) { return in_table(o.wherein, c); }))
            continue;
        // Seeded per ore and chunk, so an ore that is skipped does not alter the others.
        PseudoRandom rng(hash_pos(wseed, kSaltOre + o.index, minp));
        const size_t before = written;
        if (!place_ore(o, vm, minp, maxp, rng, written))
            log_once("ore budget " + std::to_string(o.index),
                     "Ore \"" + o.def->ore + "\": more clusters than a chunk allows; fewer are placed");
        // A later ore may list this one in its wherein nodes, and would be passed over if it were
        // not marked.
        if (written != before) mark(o.ore);
    }
    if (!flat && st.cobble != kNone) {
        PseudoRandom rng(hash_pos(wseed, kSaltDungeon, minp));
        // Adds only 0 or 1, which is enough because `written` is tested only for change and for
        // zero.
        written += place_dungeons(game_.registry(), vm, minp, maxp, st.cobble, st.mossy, rng,
                                  [&](int x, int z) { return cols.shapes[cols.at(x, z)].ground; });
    }

    // Decorations: every column whose decoration can reach into this chunk, so that one cut by
    // the chunk's edge is completed by its neighbour.
    Schematics& schematics = game_.schematics();
    for (const RDeco& rd : st.decos) {
        const DecorationDef& d = *rd.def;
        const uint64_t hbase = column_base(wseed, rd.index);
        // Starts `beyond` columns outside the chunk; the margin passed to columns() is the maximum
        // of these values, so cols.at stays in its box.
        for (int z = minp.z - rd.beyond[2]; z <= maxp.z + rd.beyond[3]; ++z)
            for (int x = minp.x - rd.beyond[0]; x <= maxp.x + rd.beyond[1]; ++x) {
                const size_t ci = cols.at(x, z);
                const Shape& s = cols.shapes[ci];
                const int g = s.ground;
                // Nothing is decorated where the ground lies under water.
                if (g < kWaterLevel || g < d.y_min || g > d.y_max) continue;
                const RBiome& b = *cols.biomes[ci];
                if (!rd.biomes.empty() && (b.index < 0 || !rd.biomes[size_t(b.index)])) continue;
                const int base = rd.schematic ? g + 1 + d.place_offset_y : g + 1;
                // For a simple decoration this is the greatest possible top, as its real height is
                // drawn only later.
                int lo = base, hi = g + std::max(d.height, d.height_max);
                if (rd.schematic) {
                    // A centred schematic 7 high spans base - 3 to base + 3. Only the range test
                    // uses this; the placement call gets `base` and the flags.
                    if (rd.center_y) lo -= (rd.schematic->size.y - 1) / 2;
                    hi = lo + rd.schematic->size.y - 1;
                }
                if (hi < minp.y || lo > maxp.y) continue;
                // Asks node_for instead of the buffer, since the ground may lie outside this chunk
                // and each chunk touched must reach the same answer.
                if (!in_table(rd.place_on, node_for(s, b, g))) continue;
                // Depends only on the seed, the decoration and the column, so every chunk the
                // decoration touches makes the same choice.
                const uint64_t h = hash_column_from(hbase, x, z);
                const double fill = rd.noise ? rd.noise->at(x, z) : d.fill_ratio;
                if (unit_real(h) >= fill) continue;
                // Starts from the mixed hash, not the value just compared with `fill`, and again
                // gives all chunks the same draws.
                PseudoRandom pr(mix64(h));
                ++written;
                if (rd.schematic) {
                    schematics.place_on_vmanip(vm, Vec3{double(x), double(base), double(z)}, *rd.schematic,
                                               d.rotation, d.replacements, rd.force, d.flags, &pr);
                    continue;
                }
                const content_t c =
                    rd.nodes.size() == 1 ? rd.nodes[0] : rd.nodes[size_t(pr.next(0, int(rd.nodes.size()) - 1))];
                // Drawn in full before clipping to the chunk, so a plant cut at the top edge goes
                // on with the same node and height in the chunk above.
                const int height = d.height_max > d.height ? pr.next(d.height, d.height_max) : d.height;
                const uint8_t param2 = uint8_t(d.param2_max > d.param2 ? pr.next(d.param2, d.param2_max) : d.param2);
                // With base 15, height 4 and a chunk ending at 16, this chunk lays 15 and 16 and
                // the next one 17 and 18. Simple decorations have no `beyond` columns, so x and z
                // are inside the buffer.
                for (int y = std::max(base, minp.y); y < base + height && y <= maxp.y; ++y) {
                    const size_t i = area.index(x, y, z);
                    // Even forced placement leaves ignore cells alone; without force only air is
                    // replaced.
                    if (data[i] == CONTENT_IGNORE || (!rd.force && data[i] != CONTENT_AIR)) continue;
                    data[i] = c;
                    p2[i] = param2;
                }
            }
    }

    // Dust on the ground left open.
    for (int z = minp.z; z <= maxp.z; ++z)
        for (int x = minp.x; x <= maxp.x; ++x) {
            const size_t ci = cols.at(x, z);
            const RBiome& b = *cols.biomes[ci];
            const int y = cols.shapes[ci].ground + 1;
            // Comes after the decorations, which without force need air above the ground. Ground
            // under water gets no dust.
            if (b.dust == kNone || y < minp.y || y > maxp.y || y <= kWaterLevel) continue;
            const size_t i = area.index(x, y, z);
            // A plant, trunk or anything else standing here keeps its place.
            if (data[i] == CONTENT_AIR) {
                data[i] = b.dust;
                ++written;
            }
        }

    // The map's bulk-write listeners bring light up to date and queue water that can flow.
    if (written) vm.write_to_map();
    if (shared) st.vm_busy = false;  // the callbacks may generate chunks of their own

    // The same world and chunk give callbacks the same seed each time.
    const uint64_t blockseed = hash_pos(wseed, kSaltChunk, minp);
    const auto callbacks = on_generated_;  // a callback may register another
    for (const GeneratedFn& fn : callbacks) {
        if (!fn) continue;
        // A failing callback is logged and the rest still run; the chunk has been written by then.
        try {
            fn(to_vec(minp), to_vec(maxp), blockseed);
        } catch (const std::exception& e) {
            game_.log().error("", std::string("A generation callback failed: ") + e.what());
        } catch (...) {
            game_.log().error("", "A generation callback failed");
        }
    }
}

// ---- queries -------------------------------------------------------------------------------------

namespace {

// Non-finite input maps to column 0. Clamping comes before the conversion because turning a double
// outside int's range into an int is undefined.
int column_coord(double v) {
    if (!std::isfinite(v)) return 0;
    return int(std::clamp(round_coord(v), -double(Map::kLimit), double(Map::kLimit)));
}

}  // namespace

// Computed from the terrain itself, so neither a generated chunk nor a plan is needed. Later
// changes to the map do not show.
int Mapgen::get_ground_level(double x, double z) {
    if (name() == "flat") return kFlatGround;
    return st_->terrain_for(seed()).column(column_coord(x), column_coord(z)).ground;
}

// Empty where the ground is below the water level. Otherwise x and z are rounded to the column and
// y is half a node above the ground's coordinate: ground 12 gives 12.5.
std::optional<Vec3> Mapgen::get_spawn_level(double x, double z) {
    const int g = get_ground_level(x, z);
    if (g < kWaterLevel) return {};
    return Vec3{double(column_coord(x)), g + 0.5, double(column_coord(z))};
}

std::optional<std::string> Mapgen::get_biome_name(double x, double z) {
    if (name() == "flat") return {};
    // biome_for searches the plan's biome list, so the plan must be current first.
    st_->ensure_plan(*this);
    const RBiome* b = st_->biome_for(st_->terrain_for(seed()).column(column_coord(x), column_coord(z)));
    // No biome's height range holds this ground.
    if (b->index < 0) return {};
    return b->name;
}

}  // namespace engine
