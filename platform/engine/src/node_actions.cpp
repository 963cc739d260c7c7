/*
 * Runs periodic actions (ABMs) on the nodes of active blocks and load-time actions (LBMs) on a
 * single block. step() advances the ABM timers and hands those due to run_pass(), which finds the
 * named nodes in each block, draws which succeed and calls the actions in node order. What a block
 * holds is cached in blocks_ and tied to the block's revision, while the content id tables are
 * tied to the registry's revision. Actions may change nodes, unload blocks or register more
 * actions during a pass, so the pass holds what it uses and looks again after such calls. Passes
 * never nest.
 */
#include "engine/node_actions.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"

namespace engine {

namespace {

// A node's index in its block is x + 16 * y + 256 * z, so index 291 = 3 + 2 * 16 + 256 is the cell
// (3, 2, 1).
IVec3 cell_pos(IVec3 bp, int idx) {
    return {bp.x * Map::kBlockSize + (idx & 15), bp.y * Map::kBlockSize + ((idx >> 4) & 15),
            bp.z * Map::kBlockSize + ((idx >> 8) & 15)};
}

// An id past the end, such as one registered after the table was made, matches nothing.
bool matches(const std::vector<bool>& table, content_t c) { return c < table.size() && table[c]; }

}  // namespace

NodeActions::NodeActions(Game& game) : game_(game) {
    // Erasing a state leaves pointers to it behind. Clearing pass_blocks_ makes the next pass
    // fetch pass_states_ anew, and the count tells near_bits() and a pass under way that their
    // pointers may be stale.
    unload_listener_ = game_.map().on_block_unloaded([this](IVec3 bp) {
        blocks_.erase(bp);
        pass_blocks_.clear();
        ++unloads_;
    });
    // Only marks the state; the lists are rebuilt when they are next needed and the block's
    // revision turns out to differ.
    change_listener_ = game_.map().on_node_changed([this](IVec3 p, MapNode, MapNode) {
        if (auto it = blocks_.find(Map::block_of(p)); it != blocks_.end()) it->second.checked = false;
    });
}

// Both listeners capture this, so they must be gone before the object is.
NodeActions::~NodeActions() {
    game_.map().remove_listener(unload_listener_);
    game_.map().remove_listener(change_listener_);
}

// Asks the map for a revision only when it may have moved. check_untold() comes first because it
// may clear the very flag tested next.
uint64_t NodeActions::revision_of(BlockState& state, IVec3 bp) {
    check_untold();
    if (!state.checked) {
        state.revision = game_.map().block_revision(bp);
        state.checked = true;
    }
    return state.revision;
}

// Covers revisions counted apart from the node listener. The count does not say which block it
// was, so each state has to be checked again.
void NodeActions::check_untold() {
    const uint64_t untold = game_.map().untold_revisions();
    if (untold == untold_) return;
    untold_ = untold;
    for (auto& [bp, st] : blocks_) st.checked = false;
}

bool NodeActions::register_abm(Abm abm) {
    std::string why;
    if (abm.nodenames.empty())
        why = "no node names";
    else if (!abm.action)
        why = "no action";
    else if (!std::isfinite(abm.interval) || abm.interval <= 0)
        why = "the interval must be a number above 0";
    if (!why.empty()) {
        game_.log().warning("", "Refused periodic node action \"" + abm.label + "\": " + why);
        return false;
    }
    // A chance of 0 or less becomes 1, which acts on each matching node.
    abm.chance = std::max(abm.chance, 1);
    const double interval = abm.interval;
    // The timer starts at 0, so the first run comes after a full interval. The definition is
    // shared so that a pass can keep it while abms_ grows; its tables are made at first use.
    abms_.push_back(AbmState{0, interval, std::make_shared<const Abm>(std::move(abm)), nullptr});
    return true;
}

// The name is the key under which a block remembers that the action was applied, so it must be
// unique.
bool NodeActions::register_lbm(Lbm lbm) {
    std::string why;
    if (lbm.name.empty() || lbm.name.size() > 256)
        why = "the name must be 1 to 256 characters";
    else if (lbms_.count(lbm.name))
        why = "the name is taken";
    else if (lbm.nodenames.empty())
        why = "no node names";
    else if (!lbm.action)
        why = "no action";
    if (!why.empty()) {
        game_.log().warning("", "Refused load-time node action \"" + lbm.name + "\": " + why);
        return false;
    }
    // A copy for the key, since lbm is moved into the value together with its name.
    std::string name = lbm.name;
    lbms_.emplace(std::move(name), std::move(lbm));
    return true;
}

// Leaves out those that run at every load, which apply_lbms() never records as applied.
std::vector<std::string> NodeActions::lbm_names() const {
    std::vector<std::string> out;
    for (auto& [name, l] : lbms_)
        if (!l.run_at_every_load) out.push_back(name);
    return out;
}

void NodeActions::step(double dtime) {
    // An action that calls this from within a pass changes nothing, not even the timers.
    if (in_pass_ || abms_.empty()) return;
    // Written this way round to turn away NaN too, which would stay in the timers for good.
    if (!(dtime > 0)) return;
    std::vector<size_t> due;
    for (size_t i = 0; i < abms_.size(); ++i) {
        AbmState& a = abms_[i];
        // With an interval of 10, a timer at 9 and a step of 25 give 34: one run, and 4 is kept
        // for the next.
        a.timer += dtime;
        if (a.timer >= a.interval) {
            // One pass per interval at most, however long the step.
            a.timer = std::fmod(a.timer, a.interval);
            due.push_back(i);
        }
    }
    if (!due.empty()) run_pass(due);
}

// Runs each ABM whatever its timer says, and leaves the timers as they are.
void NodeActions::run_abms_now() {
    if (in_pass_) return;
    std::vector<size_t> all(abms_.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    run_pass(all);
}

// Without a supplier each loaded block is active. A supplied list is sorted, since unique() drops
// only adjacent duplicates, and a block listed twice would be worked twice in one pass.
std::vector<IVec3> NodeActions::active_blocks() const {
    Map& map = game_.map();
    if (!active_blocks_) return map.loaded_blocks();
    std::vector<IVec3> out = active_blocks_();
    if (!std::is_sorted(out.begin(), out.end())) std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    out.erase(std::remove_if(out.begin(), out.end(), [&](IVec3 bp) { return !map.is_block_loaded(bp); }), out.end());
    return out;
}

// Turns the node names into content ids, again whenever the registry's revision has moved. A new
// object replaces the old one, so a pass that still holds the old tables reads them unchanged.
const std::shared_ptr<const NodeActions::AbmTables>& NodeActions::tables(AbmState& a) {
    const Registry& reg = game_.registry();
    if (a.tables && a.tables->revision == reg.revision()) return a.tables;
    Map& map = game_.map();
    auto t = std::make_shared<AbmTables>();
    t->revision = reg.revision();
    const std::vector<bool> names = map.match_table(a.def->nodenames);
    for (size_t c = 0; c < names.size(); ++c)
        if (names[c]) t->ids.push_back(uint16_t(c));
    if (!a.def->neighbors.empty()) {
        const std::vector<bool> near = map.match_table(a.def->neighbors);
        t->neighbors.assign(near.begin(), near.end());
        // A filter of 256 bits: id 300 falls on word (300 >> 6) & 3 = 0, bit 300 & 63 = 44, the
        // same as id 44. A clear bit rules a content out; a set one only says it is possible.
        for (size_t c = 0; c < near.size(); ++c)
            if (near[c]) t->neighbor_bits[(c >> 6) & 3] |= uint64_t(1) << (c & 63);
    }
    a.tables = std::move(t);
    return a.tables;
}

// Lists the block's nodes named by any registered ABM, due or not, so one list serves passes with
// different due actions until the block changes. Null if the block is not loaded or the registry
// has changed since the pass began; run_pass() then makes a list of its own.
const NodeActions::Candidates* NodeActions::candidates(BlockState& state, IVec3 bp, uint64_t registry_revision) {
    Map& map = game_.map();
    const Registry& reg = game_.registry();
    // An action changed definitions: the ids this pass acts on may differ from those listed now.
    if (reg.revision() != registry_revision) return nullptr;
    if (named_revision_ != reg.revision() || named_abms_ != abms_.size()) {
        named_.assign(reg.content_count(), 0);
        for (AbmState& a : abms_)
            for (uint16_t c : tables(a)->ids)
                if (c < named_.size()) named_[c] = 1;
        named_revision_ = reg.revision();
        named_abms_ = abms_.size();
        // Lists made for the old set of names lack nodes that are named now, though their blocks
        // have not changed.
        for (auto& [pos, st] : blocks_) st.candidates.revision = 0;
    }
    const uint64_t rev = revision_of(state, bp);
    Candidates& cand = state.candidates;
    if (cand.revision == rev) return &cand;
    const MapNode* nodes = map.block_nodes(bp);
    if (!nodes) return nullptr;
    cand.revision = rev;
    // The same look at every node tells what the block holds.
    index_nodes(nodes, 0, named_, cand, &state.presence.bits);
    state.presence.revision = rev;
    return &cand;
}

namespace {

// Folds ids the same way as neighbor_bits, which comparing the two depends on.
void add_content(std::array<uint64_t, 4>& bits, content_t c) { bits[(c >> 6) & 3] |= uint64_t(1) << (c & 63); }

// What a block that is not loaded holds.
constexpr std::array<uint64_t, 4> kIgnoreBits{uint64_t(1) << CONTENT_IGNORE, 0, 0, 0};

}  // namespace

// Groups the named nodes from index `from` on by content. Group g is contents[g] with the runs
// starts[g] up to starts[g + 1], so starts ends with one closing entry. A run's `before` counts
// the group's nodes in earlier runs: runs of 5 and 3 nodes have 0 and 5, and node 6 of the group
// is the second one of the second run. If bits is given, it collects every content met, named or
// not.
void NodeActions::index_nodes(const MapNode* nodes, int from, const std::vector<uint8_t>& named, Candidates& out,
                              ContentBits* bits) {
    out.bits = {};
    out.contents.clear();
    out.starts.clear();
    out.runs.clear();
    if (bits) *bits = {};
    const size_t n = named.size();
    // Maps a content to its group, or -1. It is kept between calls, so each call must leave it at
    // -1 throughout.
    if (group_of_.size() < n) group_of_.resize(n, -1);
    // Nodes are taken in stretches of one content; generated ground is mostly whole rows of one
    // content, and such a row is looked at once.
    for (int idx = from; idx < Map::kBlockVolume;) {
        const content_t c = nodes[idx].content;
        int end = idx + 1;
        // A whole row is tested only where one starts, so its 16 nodes lie inside the block. A
        // stretch may run on over rows and layers.
        while (end < Map::kBlockVolume) {
            if ((end & 15) == 0 && nodes[end].content == c && row_one_content(nodes + end))
                end += 16;
            else if (nodes[end].content == c)
                ++end;
            else
                break;
        }
        const int len = end - idx;
        if (bits) add_content(*bits, c);
        idx = end;
        if (c >= n || !named[c]) continue;
        int32_t& g = group_of_[c];
        if (g < 0) {
            g = int32_t(out.contents.size());
            out.contents.push_back(c);
            // These lists never shrink, so their storage serves later calls; a group's list is
            // cleared when the group is opened.
            if (group_runs_.size() <= size_t(g)) group_runs_.resize(size_t(g) + 1);
            group_runs_[size_t(g)].clear();
        }
        std::vector<Run>& runs = group_runs_[size_t(g)];
        const int first = idx - len;
        if (!runs.empty() && runs.back().idx + runs.back().len == first)
            runs.back().len = uint16_t(runs.back().len + len);
        else
            runs.push_back(Run{uint16_t(first), uint16_t(len), 0});
    }
    for (size_t g = 0; g < out.contents.size(); ++g) {
        out.starts.push_back(uint32_t(out.runs.size()));
        uint32_t before = 0;
        for (Run r : group_runs_[g]) {
            r.before = before;
            before += r.len;
            out.runs.push_back(r);
        }
        // Resets only the entries this call used, not the whole table.
        group_of_[out.contents[g]] = -1;
        add_content(out.bits, out.contents[g]);
    }
    out.starts.push_back(uint32_t(out.runs.size()));
}

// Joins the content bits of the block and the 26 around it. A clear bit proves that no node of the
// block has such a content beside it. The grid saves lookups; where it has no current answer,
// presence() gives one.
NodeActions::ContentBits NodeActions::near_bits(IVec3 bp) {
    ContentBits out{};
    NearGrid& g = grid_;
    // With no cells, each lookup goes through presence() until run_pass() lays out the grid again.
    if (g.unloads != unloads_) g.cells.clear();  // states may be gone
    if (g.untold != game_.map().untold_revisions()) {
        g.untold = game_.map().untold_revisions();
        // A cell without a state stands for a block that was not loaded; it may be loaded by now,
        // so it is looked up again.
        for (NearGrid::Cell& c : g.cells)
            if (!c.state) c.known = false;
    }
    for (int dz = -1; dz <= 1; ++dz)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const IVec3 b = bp + IVec3{dx, dy, dz}, o = b - g.lo;
                const bool inside = !g.cells.empty() && o.x >= 0 && o.y >= 0 && o.z >= 0 && o.x < g.size.x &&
                                    o.y < g.size.y && o.z < g.size.z;
                const ContentBits* bits = nullptr;
                if (inside) {
                    NearGrid::Cell& cell =
                        g.cells[(size_t(o.z) * size_t(g.size.y) + size_t(o.y)) * size_t(g.size.x) + size_t(o.x)];
                    if (!cell.known) {
                        cell.known = true;
                        // The pointer is kept across calls, so elements of blocks_ must stay in
                        // place while it grows.
                        cell.state = game_.map().is_block_loaded(b) ? &blocks_[b] : nullptr;
                    }
                    if (!cell.state) {
                        bits = &kIgnoreBits;
                    } else {
                        check_untold();
                        const BlockState& st = *cell.state;
                        if (st.checked && st.presence.revision == st.revision) bits = &st.presence.bits;
                    }
                }
                if (!bits) bits = &presence(b);
                for (size_t w = 0; w < 4; ++w) out[w] |= (*bits)[w];
            }
    return out;
}

// Which contents a block holds, as folded bits. A state that is checked and current answers
// without going to the map.
const NodeActions::ContentBits& NodeActions::presence(IVec3 bp) {
    const Map& map = game_.map();
    // A block has a state only while it is loaded.
    if (auto it = blocks_.find(bp); it != blocks_.end()) {
        check_untold();
        if (it->second.checked && it->second.presence.revision == it->second.revision) return it->second.presence.bits;
    }
    const MapNode* nodes = map.block_nodes(bp);
    // Has to return before blocks_[bp] makes a state: states are erased when a block unloads, and
    // one that is not loaded would keep its entry.
    if (!nodes) return kIgnoreBits;
    BlockState& state = blocks_[bp];
    const uint64_t rev = revision_of(state, bp);
    Presence& p = state.presence;
    if (p.revision == rev) return p.bits;
    p.revision = rev;
    p.bits = {};
    for (int idx = 0; idx < Map::kBlockVolume; idx += 16) {
        if (row_one_content(nodes + idx))
            add_content(p.bits, nodes[idx].content);
        else
            for (int i = 0; i < 16; ++i) add_content(p.bits, nodes[idx + i].content);
    }
    return p.bits;
}

// `due` holds indices into abms_, and their order decides which action goes first on a shared
// node. For each active block the pass lists the named nodes, sets the chances, starts a stream
// for each action and content, and then takes the hits from a heap, lowest node first.
void NodeActions::run_pass(const std::vector<size_t>& due) {
    if (due.empty()) return;
    in_pass_ = true;
    // Clears the flag on each way out, also when an action throws; otherwise no later pass could
    // run.
    struct Guard {
        bool& b;
        ~Guard() { b = false; }
    } guard{in_pass_};
    Map& map = game_.map();
    Registry& reg = game_.registry();
    Random& random = game_.random();

    // What each due action looks at, and which actions each content id starts.
    struct Prepared {
        const Abm* def;
        const AbmTables* tables;
        int chance;       // in the block at hand, after catch-up
        double log_miss;  // log(1 - 1 / chance); 0 when every node is acted on
    };
    std::vector<Prepared> prepared;
    std::vector<std::vector<uint32_t>>& by_content = by_content_;
    std::vector<uint8_t>& due_named = due_named_;
    by_content.resize(std::max(by_content.size(), reg.content_count()));
    due_named.resize(std::max(due_named.size(), reg.content_count()), 0);
    ContentBits due_bits{};
    // Held here: an action may register more actions (growing abms_).
    std::vector<std::pair<std::shared_ptr<const Abm>, std::shared_ptr<const AbmTables>>> held;
    held.reserve(due.size());
    // The tables are fetched before any action runs, so all actions of the pass start from the
    // same registry state.
    for (size_t i : due) held.emplace_back(abms_[i].def, tables(abms_[i]));
    for (const auto& [def, t] : held) {
        const uint32_t k = uint32_t(prepared.size());
        prepared.push_back(Prepared{def.get(), t.get(), def->chance, 0});
        for (uint16_t c : t->ids) {
            by_content[c].push_back(k);
            due_named[c] = 1;
            add_content(due_bits, c);
        }
    }
    // The tables are left empty for the next pass.
    struct Clear {
        std::vector<std::pair<std::shared_ptr<const Abm>, std::shared_ptr<const AbmTables>>>& held;
        std::vector<std::vector<uint32_t>>& by_content;
        std::vector<uint8_t>& due_named;
        // Runs before held is destroyed, because held is declared earlier, so the tables read here
        // still exist.
        ~Clear() {
            for (const auto& dt : held)
                for (uint16_t c : dt.second->ids) {
                    by_content[c].clear();
                    due_named[c] = 0;
                }
        }
    } clear{held, by_content, due_named};
    auto neighbour = [](const std::vector<uint8_t>& table, content_t c) { return c < table.size() && table[c]; };

    const std::vector<IVec3> active = active_blocks();
    if (active.empty()) return;

    // The grid of the blocks in and around the active area.
    {
        IVec3 lo = active.front(), hi = active.front();
        for (IVec3 b : active) {
            lo = {std::min(lo.x, b.x), std::min(lo.y, b.y), std::min(lo.z, b.z)};
            hi = {std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z)};
        }
        // Adds a margin of one block, because near_bits() looks at neighbours. Active blocks from
        // x = 3 to 5 give lo 2 and size 5 - 2 + 2 = 5, that is blocks 2 to 6.
        lo = lo - IVec3{1, 1, 1};
        const IVec3 size = hi - lo + IVec3{2, 2, 2};
        const size_t volume = size_t(size.x) * size_t(size.y) * size_t(size.z);
        if (lo != grid_.lo || size != grid_.size || grid_.unloads != unloads_) {
            grid_.lo = lo;
            grid_.size = size;
            // Active blocks far apart could span a huge box, so above 32768 cells the grid stays
            // empty and near_bits() uses presence() instead.
            grid_.cells.assign(volume <= 32768 ? volume : 0, NearGrid::Cell{});
            grid_.unloads = unloads_;
        }
    }

    // Each action's chance is rolled for each node it names; instead of a roll per node, the
    // number of nodes to the next success is drawn (geometric), which gives the same odds for
    // every node while costing only the nodes acted on. A stream is one action over one group
    // of a block's nodes; hits come in block order, the actions on one node in due order.
    struct Stream {
        const Run* runs;
        uint32_t run, run_end;  // the run holding node `at` of the group
        uint32_t at, end;       // nodes of the group
        uint32_t k;
        content_t content;
        int idx() const { return runs[run].idx + int(at - runs[run].before); }
        // Moves to node `at` of the group, further on.
        void seek() {
            if (at < runs[run].before + runs[run].len) return;
            // Finds the first run that starts after `at`; the one before it holds the node. With
            // `before` values 0, 5 and 9, node 7 leads to the third run and so back to the second.
            // The search starts past the current run because `at` only grows.
            run = uint32_t(std::upper_bound(runs + run + 1, runs + run_end, at,
                                            [](uint32_t v, const Run& r) { return v < r.before; }) -
                           runs) -
                  1;
        }
    };
    struct Hit {
        uint16_t idx;
        content_t content;
        uint32_t k;
        int32_t stream;  // -1: a hit already drawn whose stream is gone
    };
    // Standard heaps keep the greatest element on top, so the comparison is reversed to bring up
    // the lowest node, and on one node the action that is first in due order.
    auto later = [](const Hit& a, const Hit& b) { return a.idx != b.idx ? a.idx > b.idx : a.k > b.k; };
    std::vector<Stream> streams;
    std::vector<Hit> heap;
    // Nodes to pass over before the next success, at most `left`.
    auto misses = [&](const Prepared& pr, uint32_t left) -> uint32_t {
        if (pr.log_miss == 0 || left == 0) return 0;
        // With chance 4, log_miss is log(0.75) = -0.288; if the drawn logarithm is log(0.5) =
        // -0.693, s is 2.4 and two nodes are passed over.
        const double s = std::log(1.0 - random.next_real()) / pr.log_miss;
        // Compared as a double first, since a large s would not fit into uint32_t.
        return s < double(left) ? uint32_t(s) : left;
    };
    auto push = [&](const Hit& h) {
        heap.push_back(h);
        std::push_heap(heap.begin(), heap.end(), later);
    };
    // An action whose neighbours are nowhere near the block acts on none of its nodes; it is
    // passed over until a node changes somewhere.
    IVec3 bp;
    std::optional<ContentBits> near;
    bool passed_over = false;
    auto near_now = [&] { return near_bits(bp); };
    auto may_meet = [&](const Prepared& pr) {
        // Worked out once for a block and only when an action with neighbours asks.
        if (!near) near = near_now();
        for (size_t w = 0; w < 4; ++w)
            if ((*near)[w] & pr.tables->neighbor_bits[w]) return true;
        return false;
    };
    auto start_streams = [&](const Candidates& cd) {
        near.reset();
        passed_over = false;
        for (size_t g = 0; g < cd.contents.size(); ++g) {
            const content_t c = cd.contents[g];
            if (c >= by_content.size()) continue;
            const uint32_t r0 = cd.starts[g], r1 = cd.starts[g + 1];
            const Run& last = cd.runs[r1 - 1];
            for (uint32_t k : by_content[c]) {
                if (!prepared[k].tables->neighbors.empty() && !may_meet(prepared[k])) {
                    passed_over = true;
                    continue;
                }
                // The stream points into cd.runs, so the streams must be cleared before that list
                // is built again.
                Stream s{cd.runs.data(), r0, r1, 0, last.before + last.len, k, c};
                s.at = misses(prepared[k], s.end);
                // No success among this group's nodes, so the action costs nothing more here.
                if (s.at >= s.end) continue;
                s.seek();
                streams.push_back(s);
                push(Hit{uint16_t(s.idx()), c, k, int32_t(streams.size() - 1)});
            }
        }
    };

    const uint64_t registry_revision = reg.revision();
    const double now = game_.game_time();
    Candidates scratch;
    // The node an action is given, its name set only when the content differs from the last.
    Node node;
    int node_content = -1;
    std::optional<double> chances_since;
    bool chances_set = false;
    // With the same active blocks as last time, the saved pointers are used again. The unload
    // listener empties pass_blocks_, which forces new ones after an erase.
    if (active != pass_blocks_) {
        pass_blocks_ = active;
        pass_states_.clear();
        for (IVec3 b : active) pass_states_.push_back(&blocks_[b]);
    }
    const uint64_t unloads = unloads_;
    for (size_t ai = 0; ai < active.size(); ++ai) {
        bp = active[ai];
        // Loaded when the pass began; an action may have unloaded blocks since.
        const bool moved = unloads_ != unloads;
        // Once any block has been unloaded in this pass, the saved pointers may be stale, and the
        // state is looked up by position.
        if (moved && !map.is_block_loaded(bp)) continue;
        BlockState& state = moved ? blocks_[bp] : *pass_states_[ai];
        // Catch-up reference: when the block was last in a pass, else when it was saved.
        std::optional<double> since = state.last_active;
        if (!since)
            if (double ts = map.block_timestamp(bp); ts > 0) since = ts;
        // Set even if the block turns out to hold no work, so the next catch-up counts from this
        // pass.
        state.last_active = now;

        const Candidates* cand = candidates(state, bp, registry_revision);
        // The shared list cannot be used, so the nodes are indexed here for the due actions alone.
        if (!cand) {
            const MapNode* all = map.block_nodes(bp);
            if (!all) continue;
            index_nodes(all, 0, due_named, scratch);
            cand = &scratch;
        }
        // Most blocks hold nothing the due actions name.
        bool work = false;
        for (size_t w = 0; w < 4; ++w) work = work || (cand->bits[w] & due_bits[w]);
        // The bits only rule blocks out, since ids 256 apart share one. The exact test also drops
        // contents that only actions not due now are after.
        work = work && std::any_of(cand->contents.begin(), cand->contents.end(),
                                   [&](uint16_t c) { return c < due_named.size() && due_named[c]; });
        if (!work) continue;
        const MapNode* nodes = map.block_nodes(bp);
        // Chances depend on the block only through `since`, so neighbouring blocks with the same
        // value share them.
        if (!chances_set || since != chances_since) {
            for (Prepared& pr : prepared) {
                const Abm& a = *pr.def;
                pr.chance = a.chance;
                if (a.catch_up && since) {
                    double missed = std::floor((now - *since) / a.interval);
                    // Missed runs are made up for by better odds in a single one: chance 50,
                    // interval 10 and 40 seconds away give missed = 4 and a chance of 12. One
                    // interval alone changes nothing.
                    if (missed > 1) pr.chance = std::max(1, int(pr.chance / missed));
                }
                // A chance of 1 would need the logarithm of 0, so 0 marks that each node is acted
                // on.
                pr.log_miss = pr.chance > 1 ? std::log1p(-1.0 / pr.chance) : 0;
            }
            chances_since = since;
            chances_set = true;
        }

        streams.clear();
        heap.clear();
        start_streams(*cand);
        uint64_t rev = map.block_revision(bp);
        std::optional<std::pair<int, int>> counts;
        while (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), later);
            const Hit h = heap.back();
            heap.pop_back();
            const int idx = h.idx;
            // Hits are scattered over the block: the next one's node, and the one above it that
            // actions often look at, are fetched while this one is handled.
            if (!heap.empty()) {
                __builtin_prefetch(nodes + heap.front().idx);
                if (heap.front().idx < Map::kBlockVolume - 16) __builtin_prefetch(nodes + heap.front().idx + 16);
            }
            const Prepared& pr = prepared[h.k];
            const Abm& a = *pr.def;
            // An earlier action on this node may have changed it.
            bool act = nodes[idx].content == h.content;
            if (act && !pr.tables->neighbors.empty()) {
                const IVec3 p = cell_pos(bp, idx);
                const int lx = idx & 15, ly = (idx >> 4) & 15, lz = idx >> 8;
                const bool inner = lx > 0 && lx < 15 && ly > 0 && ly < 15 && lz > 0 && lz < 15;
                bool found = false;
                if (inner) {
                    // A node off the block's faces has all 26 neighbours in the same array, at
                    // index steps of 1, 16 and 256.
                    for (int dz = -256; dz <= 256 && !found; dz += 256)
                        for (int dy = -16; dy <= 16 && !found; dy += 16)
                            for (int dx = -1; dx <= 1 && !found; ++dx)
                                if ((dx || dy || dz) && neighbour(pr.tables->neighbors, nodes[idx + dz + dy + dx].content))
                                    found = true;
                } else {
                    // On a face some neighbours lie in other blocks, where index steps would leave
                    // the array, so the map is asked by position.
                    for (int dz = -1; dz <= 1 && !found; ++dz)
                        for (int dy = -1; dy <= 1 && !found; ++dy)
                            for (int dx = -1; dx <= 1 && !found; ++dx)
                                if ((dx || dy || dz) &&
                                    neighbour(pr.tables->neighbors, map.get_raw(p + IVec3{dx, dy, dz}).content))
                                    found = true;
                }
                act = found;
            }
            if (act) {
                // Counted when the first action in the block really runs, and then kept, so later
                // actions in the block get the same numbers. The centre is 7.5 from cell 0 because
                // cells run from 0 to 15.
                if (!counts) {
                    if (object_counter_) {
                        Vec3 centre = to_vec(cell_pos(bp, 0)) + Vec3{7.5, 7.5, 7.5};
                        counts = std::pair{object_counter_(centre, 8.0), object_counter_(centre, 24.0)};
                    } else {
                        counts = std::pair{0, 0};
                    }
                }
                const MapNode n = nodes[idx];
                if (n.content != node_content) {
                    node.name = reg.name_of(n.content);
                    node_content = n.content;
                }
                node.param1 = n.param1;
                node.param2 = n.param2;
                const uint64_t changes = map.revision_count(), unloads_before = unloads_;
                a.action(to_vec(cell_pos(bp, idx)), node, counts->first, counts->second);
                // Most actions change no node. Else the action may have unloaded the block, or
                // changed it or what is near it: then the nodes after this one are taken as they
                // are now, and drawn for again (the draws have no memory).
                if (map.revision_count() != changes || unloads_ != unloads_before) {
                    // The old pointer may be dead after an unload. With the block gone, its
                    // remaining hits are dropped.
                    nodes = map.block_nodes(bp);
                    if (!nodes) break;
                    const uint64_t r = map.block_revision(bp);
                    bool again = r != rev;
                    // A change outside this block matters only if an action was passed over for
                    // want of neighbours, as they may have arrived now.
                    if (!again && passed_over) again = near_now() != *near;
                    if (again) {
                        rev = r;
                        // Hits of other actions on this same node are already drawn. The new index
                        // starts at the next node, so they would be lost if they were not carried
                        // over.
                        std::vector<Hit> here;
                        for (const Hit& o : heap)
                            if (o.idx == idx) here.push_back(Hit{o.idx, o.content, o.k, -1});
                        streams.clear();
                        heap.clear();
                        index_nodes(nodes, idx + 1, due_named, scratch);
                        start_streams(scratch);
                        for (const Hit& o : here) push(o);
                        // start_streams() has already drawn for the nodes that follow, this
                        // action's too, so the old stream must not go on.
                        continue;
                    }
                }
            }
            if (h.stream < 0) continue;
            Stream& s = streams[size_t(h.stream)];
            // Goes past this node and the misses after it. At node 4 of 10 up to 5 more can be
            // passed over, which gives 10 and ends the stream.
            s.at += 1 + misses(pr, s.end - s.at - 1);
            if (s.at >= s.end) continue;
            s.seek();
            push(Hit{uint16_t(s.idx()), s.content, s.k, h.stream});
        }
    }
}

// Runs on one block the actions it has no record of, and those meant for every load. The names are
// gathered first because an action may register more and change lbms_ meanwhile.
void NodeActions::apply_lbms(IVec3 bp) {
    if (lbms_.empty()) return;
    Map& map = game_.map();
    Registry& reg = game_.registry();
    std::vector<std::string> applied = map.applied_lbms(bp);
    std::vector<std::string> todo;
    // binary_search() relies on the map giving the applied names in sorted order.
    for (auto& [name, l] : lbms_)
        if (l.run_at_every_load || !std::binary_search(applied.begin(), applied.end(), name)) todo.push_back(name);
    if (todo.empty()) return;
    // Never negative, even if the block's timestamp is later than the game time.
    double dtime_s = std::max(0.0, game_.game_time() - map.block_timestamp(bp));
    for (const std::string& name : todo) {
        auto it = lbms_.find(name);
        if (it == lbms_.end()) continue;
        Lbm l = it->second;  // a copy: an action may register more
        auto table = map.match_table(l.nodenames);
        const MapNode* nodes = map.block_nodes(bp);
        for (int idx = 0; nodes && idx < Map::kBlockVolume; ++idx) {
            MapNode n = nodes[idx];
            if (!matches(table, n.content)) continue;
            l.action(to_vec(cell_pos(bp, idx)), Node{reg.name_of(n.content), n.param1, n.param2}, dtime_s);
            // The action may have moved or unloaded the block's nodes, so the pointer is fetched
            // anew; null ends the loop. Nodes further on are seen as the action left them.
            nodes = map.block_nodes(bp);
        }
        if (!nodes) return;  // unloaded by an action: it applies again at the next load
        // Noted only locally until all have run, so an unload on the way leaves none of this
        // load's actions recorded.
        if (!l.run_at_every_load) applied.push_back(name);
    }
    map.set_applied_lbms(bp, std::move(applied));
}

}  // namespace engine
