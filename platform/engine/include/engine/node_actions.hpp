#pragma once
// Periodic node actions (run over the active area) and load-time node actions (run when a stored
// block loads).
//
// Periodic: every `interval` seconds of game time, each node of the active area whose name matches
// `nodenames` ("group:x" allowed) and, when `neighbors` is not empty, that has a matching node
// among its 26 neighbours, is acted on with a chance of 1 in `chance` (drawn on game.random():
// rather than a roll per node, the number of matching nodes to the next one acted on is drawn,
// which gives every node the same odds, so a pass costs the nodes it acts on, not the nodes it
// passes over). Blocks are visited in sorted order, nodes in block order (x innermost), the
// actions on one node in registration order, so one seed gives one run. A node is read as it is
// when reached, after what earlier actions of the pass wrote. A block that comes into the active area after being away for several intervals is caught
// up when `catch_up` is set: the chance is divided by the number of intervals missed (at least 1 in
// 1), measured from the block's save time.
// The active area is what the provider set by set_active_blocks_provider gives (loaded blocks
// near players); with none set, every loaded block.
// active_object_count / active_object_count_wider are the objects within 8 / 24 nodes of the
// block's centre (the block / the block and its neighbours), from the counter set by
// set_object_counter; 0 without one.
//
// Load-time: when a stored block loads, every load-time action not yet applied to it runs on its
// matching nodes with dtime_s the game time since the block was saved; the block remembers the
// actions applied (unless run_at_every_load). An action registered later applies to older blocks
// at their next load. Freshly generated blocks count as having every action registered then.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/types.hpp"
#include "engine/vec.hpp"

namespace engine {

struct MapNode;

class NodeActions {
public:
    struct Abm {
        std::string label;
        std::vector<std::string> nodenames, neighbors;
        double interval = 10;
        int chance = 50;  // below 1 counts as 1
        bool catch_up = true;
        std::function<void(Vec3 pos, const Node& node, int active_object_count, int active_object_count_wider)>
            action;
    };
    struct Lbm {
        std::string name;  // unique
        std::vector<std::string> nodenames;
        bool run_at_every_load = false;
        std::function<void(Vec3 pos, const Node& node, double dtime_s)> action;
    };

    explicit NodeActions(Game& game);
    ~NodeActions();
    NodeActions(const NodeActions&) = delete;
    NodeActions& operator=(const NodeActions&) = delete;

    // Refused with a log line: no node names, no action, an interval that is not a positive number.
    bool register_abm(Abm abm);
    // Refused with a log line: an empty or already registered name, no node names, no action.
    bool register_lbm(Lbm lbm);
    size_t abm_count() const { return abms_.size(); }
    std::vector<std::string> lbm_names() const;  // sorted, those remembered by blocks

    // Server step: periodic actions whose interval has passed.
    void step(double dtime);
    // One pass of every periodic action over the active area, whatever the intervals.
    void run_abms_now();
    // Called by the map when a stored block has loaded.
    void apply_lbms(IVec3 blockpos);

    void set_active_blocks_provider(std::function<std::vector<IVec3>()> provider) {
        active_blocks_ = std::move(provider);
    }
    void set_object_counter(std::function<int(Vec3 pos, double radius)> counter) {
        object_counter_ = std::move(counter);
    }

private:
    // Content ids an action names, and its neighbours, as of a registry revision.
    struct AbmTables {
        uint64_t revision = 0;
        std::vector<uint16_t> ids;
        std::vector<uint8_t> neighbors;  // by content id
        std::array<uint64_t, 4> neighbor_bits{};  // as ContentBits
    };
    // Shared, so a pass keeps what it runs while actions register more. The timer and interval
    // come first: every step looks at them for every action.
    struct AbmState {
        double timer = 0;
        double interval = 0;
        std::shared_ptr<const Abm> def;
        std::shared_ptr<const AbmTables> tables;
    };
    const std::shared_ptr<const AbmTables>& tables(AbmState& a);
    // The nodes of a block that some periodic action names, grouped by content, as runs of
    // neighbouring nodes in block order, as of a block revision: a pass draws from the nodes each
    // action names, so it costs what the actions act on rather than the blocks it visits.
    struct Run {
        uint16_t idx, len;  // nodes idx .. idx + len - 1
        uint32_t before;    // nodes of the group in the runs before it
    };
    // Content ids as bits of id % 256.
    using ContentBits = std::array<uint64_t, 4>;
    struct Candidates {
        uint64_t revision = 0;           // 0: not made
        ContentBits bits{};              // of `contents`
        std::vector<uint16_t> contents;  // content ids
        std::vector<uint32_t> starts;    // group g is runs[starts[g]] .. runs[starts[g + 1] - 1]
        std::vector<Run> runs;
    };
    // The contents a block holds, as of a block revision: an action that needs neighbours passes
    // over blocks with none near.
    struct Presence {
        uint64_t revision = 0;
        ContentBits bits{};
    };
    // What passes keep of a loaded block; dropped when it unloads. A block whose changes were
    // all told since its revision was read (`checked`) is not looked at again: a pass costs the
    // blocks that hold what its actions name.
    struct BlockState {
        std::optional<double> last_active;  // game time of the last pass over it, for catch-up
        bool checked = false;
        uint64_t revision = 0;              // the block's, when checked
        Candidates candidates;
        Presence presence;
    };
    uint64_t revision_of(BlockState& state, IVec3 bp);
    // Forgets every `checked` when the map changed without telling.
    void check_untold();
    void run_pass(const std::vector<size_t>& due);
    std::vector<IVec3> active_blocks() const;
    // Nothing when the registry changed since the pass began (the pass then indexes the block
    // with its own tables).
    const Candidates* candidates(BlockState& state, IVec3 bp, uint64_t registry_revision);
    // Groups the nodes from index `from` on whose content `named` marks; with `bits`, also what
    // the block holds.
    void index_nodes(const MapNode* nodes, int from, const std::vector<uint8_t>& named, Candidates& out,
                     ContentBits* bits = nullptr);
    // A block that is not loaded holds "ignore".
    const ContentBits& presence(IVec3 bp);
    // The states of the blocks in and around the active area (null: not loaded), kept from pass
    // to pass while the area stays and no block unloads; the cells not loaded are looked at
    // again after a change no listener hears of (a block may have loaded).
    struct NearGrid {
        struct Cell {
            BlockState* state = nullptr;
            bool known = false;
        };
        IVec3 lo{}, size{};
        std::vector<Cell> cells;
        uint64_t unloads = 0, untold = 0;
    };
    // What a block and the 26 around it hold, from the grid when the block is in it.
    ContentBits near_bits(IVec3 bp);

    Game& game_;
    std::vector<AbmState> abms_;
    std::map<std::string, Lbm> lbms_;
    std::function<std::vector<IVec3>()> active_blocks_;
    std::function<int(Vec3, double)> object_counter_;
    bool in_pass_ = false;
    std::unordered_map<IVec3, BlockState, IVec3Hash> blocks_;
    // The last pass's active blocks and their states (the area mostly stays); emptied when a
    // block unloads.
    std::vector<IVec3> pass_blocks_;
    std::vector<BlockState*> pass_states_;
    int unload_listener_ = 0, change_listener_ = 0;
    uint64_t untold_ = ~uint64_t(0);
    uint64_t unloads_ = 0;  // blocks unloaded so far
    // Content ids any registered action names, for the registry revision and action count given.
    std::vector<uint8_t> named_;
    uint64_t named_revision_ = ~uint64_t(0);
    size_t named_abms_ = 0;
    // index_nodes' scratch: group by content id, the runs of each group.
    std::vector<int32_t> group_of_;
    std::vector<std::vector<Run>> group_runs_;
    NearGrid grid_;
    // A pass's tables by content id, kept for their room: the due actions naming each, and
    // whether any does.
    std::vector<std::vector<uint32_t>> by_content_;
    std::vector<uint8_t> due_named_;
};

}  // namespace engine
