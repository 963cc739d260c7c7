// Stored map blocks: a stored text (given its checksum, so the fuzzer reaches past it) that loads
// is saved and loaded again to the same nodes, metadata and timers; one that does not load stays
// unloaded and stored as it was.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/map.hpp"
#include "engine/registry.hpp"
#include "engine/storage.hpp"
#include "fuzz/check.hpp"
#include "fuzz/game.hpp"

namespace {

struct Snapshot {
    std::vector<std::string> nodes;  // name, param1, param2 per node
    std::vector<std::string> meta;
    std::vector<std::string> timers;
    std::vector<std::string> lbms;
    bool operator==(const Snapshot&) const = default;
};

// The first entry that differs, for the failure message.
std::string difference(const Snapshot& a, const Snapshot& b) {
    auto first = [](const char* what, const std::vector<std::string>& x, const std::vector<std::string>& y) -> std::string {
        for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
            const std::string l = i < x.size() ? x[i] : "(none)", r = i < y.size() ? y[i] : "(none)";
            if (l != r) return std::string(what) + " " + std::to_string(i) + ": " + fuzz::shown(l) + " became " + fuzz::shown(r);
        }
        return "";
    };
    return first("node", a.nodes, b.nodes) + first("metadata", a.meta, b.meta) + first("timer", a.timers, b.timers) +
           first("applied action", a.lbms, b.lbms);
}

Snapshot snapshot(engine::Game& game, engine::IVec3 bp) {
    Snapshot s;
    engine::Map& map = game.map();
    const engine::MapNode* nodes = map.block_nodes(bp);
    for (int i = 0; i < engine::Map::kBlockVolume; ++i) {
        const engine::Vec3 p(bp.x * 16 + (i & 15), bp.y * 16 + ((i >> 4) & 15), bp.z * 16 + (i >> 8));
        s.nodes.push_back(game.registry().name_of(nodes[i].content) + " " + std::to_string(nodes[i].param1) + " " +
                          std::to_string(nodes[i].param2));
        // Empty metadata is the same as none (and not stored).
        if (const engine::NodeMeta* m = map.find_meta(p); m && !m->empty()) s.meta.push_back(std::to_string(i) + m->serialize());
        const engine::NodeTimer t = map.get_timer(p);
        if (t.is_started())
            s.timers.push_back(std::to_string(i) + " " + engine::format_number_exact(t.get_timeout()) + " " +
                               engine::format_number_exact(t.get_elapsed()));
    }
    s.lbms = map.applied_lbms(bp);
    return s;
}

std::unique_ptr<engine::Game> game;
long inputs = 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Every name read takes a content id for the life of the game: a fresh game before they run out.
    if (!game || game->registry().content_count() > 30000) game = fuzz::make_game({.packages = {"default"}, .players = false});
    // Each input on a block never used before (a damaged block stays damaged for the run).
    ++inputs;
    const engine::IVec3 bp{int(inputs % 3800) - 1900, 100, int(inputs / 3800 % 3800) - 1900};

    std::string blob(fuzz::as_text(data, size));
    const uint32_t sum = engine::Map::block_checksum(blob);
    for (int i = 0; i < 4; ++i) blob += char((sum >> (8 * i)) & 0xff);
    engine::Storage& storage = game->storage();
    FUZZ_CHECK(storage.save_block(bp, blob), "the block is stored");
    engine::Map& map = game->map();
    if (!map.load_block(bp)) {
        FUZZ_CHECK(!map.is_block_loaded(bp), "a damaged block stays unloaded");
        map.unload_block(bp);
        FUZZ_CHECK(storage.load_block(bp) == blob, "a damaged block is kept as it was stored");
        storage.delete_block(bp);
        return 0;
    }
    const Snapshot loaded = snapshot(*game, bp);
    map.block_nodes_for_write(bp);  // marks it changed, so it is saved
    map.unload_block(bp);
    FUZZ_CHECK(!map.is_block_loaded(bp), "the block is saved and unloaded");
    const std::optional<std::string> saved = storage.load_block(bp);
    FUZZ_CHECK(map.load_block(bp), "a saved block loads again");
    const Snapshot reloaded = snapshot(*game, bp);
    FUZZ_CHECK(reloaded == loaded, "the block reads back differently after a save: " + difference(loaded, reloaded));
    map.block_nodes_for_write(bp);
    map.unload_block(bp);
    // The second text differs from the first at most in the save time and the checksum.
    const std::optional<std::string> resaved = storage.load_block(bp);
    FUZZ_CHECK(saved && resaved && saved->size() == resaved->size(), "saved again to a text of the same size");
    FUZZ_CHECK(saved->substr(0, saved->size() - 12) == resaved->substr(0, resaved->size() - 12), "saved again the same");
    storage.delete_block(bp);
    return 0;
}
