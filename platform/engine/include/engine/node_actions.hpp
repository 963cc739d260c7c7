#pragma once
// Periodic node actions (run over the active area) and load-time node actions (run when a stored
// block loads).
//
// Periodic: every `interval` seconds of game time, each node of the active area whose name matches
// `nodenames` ("group:x" allowed) and, when `neighbors` is not empty, that has a matching node
// among its 26 neighbours, is acted on with a chance of 1 in `chance` (rolled on game.random()).
// Blocks are visited in sorted order, nodes in block order (x innermost), so one seed gives one
// run. A block that comes into the active area after being away for several intervals is caught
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
#include <cstdint>
#include <functional>
#include <map>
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
    struct AbmState {
        Abm def;
        double timer = 0;
    };
    // The nodes of a block some periodic action names, as of a block revision: most blocks hold
    // none, and the others few, so a pass need not read all of their nodes.
    struct Candidates {
        uint64_t revision = 0;
        std::vector<uint16_t> idx;
    };
    void run_pass(const std::vector<size_t>& due);
    std::vector<IVec3> active_blocks() const;
    // Nothing when the registry changed since the pass began (then every node is read).
    const Candidates* candidates(IVec3 bp, const MapNode* nodes, uint64_t registry_revision);

    Game& game_;
    std::vector<AbmState> abms_;
    std::map<std::string, Lbm> lbms_;
    std::function<std::vector<IVec3>()> active_blocks_;
    std::function<int(Vec3, double)> object_counter_;
    // Game time each block was last seen in the active area (for catch-up).
    std::map<IVec3, double> last_active_;
    bool in_pass_ = false;
    std::unordered_map<IVec3, Candidates, IVec3Hash> candidates_;
    // Content ids any registered action names, for the registry revision and action count given.
    std::vector<uint8_t> named_;
    uint64_t named_revision_ = ~uint64_t(0);
    size_t named_abms_ = 0;
};

}  // namespace engine
