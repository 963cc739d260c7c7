#include "engine/node_actions.hpp"

#include <algorithm>
#include <cmath>

#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"

namespace engine {

namespace {

IVec3 cell_pos(IVec3 bp, int idx) {
    return {bp.x * Map::kBlockSize + (idx & 15), bp.y * Map::kBlockSize + ((idx >> 4) & 15),
            bp.z * Map::kBlockSize + ((idx >> 8) & 15)};
}

bool matches(const std::vector<bool>& table, content_t c) { return c < table.size() && table[c]; }

}  // namespace

NodeActions::NodeActions(Game& game) : game_(game) {}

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
    abm.chance = std::max(abm.chance, 1);
    abms_.push_back(AbmState{std::move(abm), 0});
    return true;
}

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
    std::string name = lbm.name;
    lbms_.emplace(std::move(name), std::move(lbm));
    return true;
}

std::vector<std::string> NodeActions::lbm_names() const {
    std::vector<std::string> out;
    for (auto& [name, l] : lbms_)
        if (!l.run_at_every_load) out.push_back(name);
    return out;
}

void NodeActions::step(double dtime) {
    if (in_pass_ || abms_.empty()) return;
    if (!(dtime > 0)) return;
    std::vector<size_t> due;
    for (size_t i = 0; i < abms_.size(); ++i) {
        AbmState& a = abms_[i];
        a.timer += dtime;
        if (a.timer >= a.def.interval) {
            // One pass per interval at most, however long the step.
            a.timer = std::fmod(a.timer, a.def.interval);
            due.push_back(i);
        }
    }
    if (!due.empty()) run_pass(due);
}

void NodeActions::run_abms_now() {
    if (in_pass_) return;
    std::vector<size_t> all(abms_.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    run_pass(all);
}

std::vector<IVec3> NodeActions::active_blocks() const {
    Map& map = game_.map();
    if (!active_blocks_) return map.loaded_blocks();
    std::vector<IVec3> out = active_blocks_();
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    out.erase(std::remove_if(out.begin(), out.end(), [&](IVec3 bp) { return !map.is_block_loaded(bp); }), out.end());
    return out;
}

const NodeActions::Candidates* NodeActions::candidates(IVec3 bp, const MapNode* nodes, uint64_t registry_revision) {
    Map& map = game_.map();
    const Registry& reg = game_.registry();
    // An action changed definitions: the ids this pass acts on may differ from those listed now.
    if (reg.revision() != registry_revision) return nullptr;
    if (named_revision_ != reg.revision() || named_abms_ != abms_.size()) {
        named_.assign(reg.content_count(), 0);
        for (const AbmState& a : abms_) {
            const std::vector<bool> t = map.match_table(a.def.nodenames);
            for (size_t c = 0; c < t.size() && c < named_.size(); ++c)
                if (t[c]) named_[c] = 1;
        }
        named_revision_ = reg.revision();
        named_abms_ = abms_.size();
        candidates_.clear();
    }
    const uint64_t rev = map.block_revision(bp);
    Candidates& cand = candidates_[bp];
    if (cand.revision == rev && rev != 0) return &cand;
    cand.revision = rev;
    cand.idx.clear();
    const size_t n = named_.size();
    for (int idx = 0; idx < Map::kBlockVolume; ++idx) {
        const content_t c = nodes[idx].content;
        if (c < n && named_[c]) cand.idx.push_back(uint16_t(idx));
    }
    return &cand;
}

void NodeActions::run_pass(const std::vector<size_t>& due) {
    if (due.empty()) return;
    in_pass_ = true;
    struct Guard {
        bool& b;
        ~Guard() { b = false; }
    } guard{in_pass_};
    Map& map = game_.map();
    Registry& reg = game_.registry();

    // What each due action looks at, and which actions each content id starts.
    struct Prepared {
        const Abm* def;
        std::vector<uint8_t> neighbors;
    };
    std::vector<Prepared> prepared;
    std::vector<std::vector<size_t>> by_content(reg.content_count());
    // Copies: an action may register more actions (growing abms_).
    std::vector<Abm> defs;
    defs.reserve(due.size());
    for (size_t i : due) defs.push_back(abms_[i].def);
    for (const Abm& a : defs) {
        auto names = map.match_table(a.nodenames);
        size_t k = prepared.size();
        Prepared pr{&a, {}};
        if (!a.neighbors.empty()) {
            const std::vector<bool> t = map.match_table(a.neighbors);
            pr.neighbors.assign(t.begin(), t.end());
        }
        prepared.push_back(std::move(pr));
        for (size_t c = 0; c < names.size() && c < by_content.size(); ++c)
            if (names[c]) by_content[c].push_back(k);
    }
    auto neighbour = [](const std::vector<uint8_t>& table, content_t c) { return c < table.size() && table[c]; };

    const uint64_t registry_revision = reg.revision();
    double now = game_.game_time();
    for (IVec3 bp : active_blocks()) {
        const MapNode* nodes = map.block_nodes(bp);
        if (!nodes) continue;
        // Catch-up reference: when the block was last in a pass, else when it was saved.
        std::optional<double> since;
        if (auto it = last_active_.find(bp); it != last_active_.end())
            since = it->second;
        else if (double ts = map.block_timestamp(bp); ts > 0)
            since = ts;
        last_active_[bp] = now;

        // The listed nodes while the block keeps its revision; once an action may have changed
        // its contents, every node after the current one, read as it is then.
        const Candidates* cand = candidates(bp, nodes, registry_revision);
        if (cand && cand->idx.empty()) continue;
        const uint64_t rev = cand ? cand->revision : 0;
        bool live = !cand;
        size_t next = 0;
        int idx = -1;
        std::optional<std::pair<int, int>> counts;
        for (;;) {
            if (live)
                ++idx;
            else
                idx = next < cand->idx.size() ? cand->idx[next++] : Map::kBlockVolume;
            if (idx >= Map::kBlockVolume) break;
            content_t c = nodes[idx].content;
            if (c >= by_content.size() || by_content[c].empty()) continue;
            IVec3 p = cell_pos(bp, idx);
            const int lx = idx & 15, ly = (idx >> 4) & 15, lz = idx >> 8;
            const bool inner = lx > 0 && lx < 15 && ly > 0 && ly < 15 && lz > 0 && lz < 15;
            for (size_t k : by_content[c]) {
                const Prepared& pr = prepared[k];
                const Abm& a = *pr.def;
                if (!a.neighbors.empty()) {
                    bool found = false;
                    if (inner) {
                        for (int dz = -256; dz <= 256 && !found; dz += 256)
                            for (int dy = -16; dy <= 16 && !found; dy += 16)
                                for (int dx = -1; dx <= 1 && !found; ++dx)
                                    if ((dx || dy || dz) && neighbour(pr.neighbors, nodes[idx + dz + dy + dx].content))
                                        found = true;
                    } else {
                        for (int dz = -1; dz <= 1 && !found; ++dz)
                            for (int dy = -1; dy <= 1 && !found; ++dy)
                                for (int dx = -1; dx <= 1 && !found; ++dx)
                                    if ((dx || dy || dz) &&
                                        neighbour(pr.neighbors, map.get_raw(p + IVec3{dx, dy, dz}).content))
                                        found = true;
                    }
                    if (!found) continue;
                }
                int chance = a.chance;
                if (a.catch_up && since) {
                    double missed = std::floor((now - *since) / a.interval);
                    if (missed > 1) chance = std::max(1, int(chance / missed));
                }
                if (chance > 1 && game_.random().next(1, chance) != 1) continue;
                if (!counts) {
                    if (object_counter_) {
                        Vec3 centre = to_vec(cell_pos(bp, 0)) + Vec3{7.5, 7.5, 7.5};
                        counts = std::pair{object_counter_(centre, 8.0), object_counter_(centre, 24.0)};
                    } else {
                        counts = std::pair{0, 0};
                    }
                }
                MapNode n = nodes[idx];
                a.action(to_vec(p), Node{reg.name_of(n.content), n.param1, n.param2}, counts->first, counts->second);
                // The action may have changed this node or unloaded the block.
                nodes = map.block_nodes(bp);
                if (!nodes) break;
                if (map.block_revision(bp) != rev) live = true;
                if (nodes[idx].content != c) break;
            }
            if (!nodes) break;
        }
    }
    for (auto it = last_active_.begin(); it != last_active_.end();)
        it = map.is_block_loaded(it->first) ? std::next(it) : last_active_.erase(it);
    for (auto it = candidates_.begin(); it != candidates_.end();)
        it = map.is_block_loaded(it->first) ? std::next(it) : candidates_.erase(it);
}

void NodeActions::apply_lbms(IVec3 bp) {
    if (lbms_.empty()) return;
    Map& map = game_.map();
    Registry& reg = game_.registry();
    std::vector<std::string> applied = map.applied_lbms(bp);
    std::vector<std::string> todo;
    for (auto& [name, l] : lbms_)
        if (l.run_at_every_load || !std::binary_search(applied.begin(), applied.end(), name)) todo.push_back(name);
    if (todo.empty()) return;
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
            nodes = map.block_nodes(bp);
        }
        if (!nodes) return;  // unloaded by an action: it applies again at the next load
        if (!l.run_at_every_load) applied.push_back(name);
    }
    map.set_applied_lbms(bp, std::move(applied));
}

}  // namespace engine
