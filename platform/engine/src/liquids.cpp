/*
 * Moves liquids through the map by recomputing queued nodes: a node looks above, beside and below
 * itself and takes the content and level these give, so flow is pulled in rather than pushed out.
 * Positions enter one queue from map listeners, scans of written areas and direct calls; step()
 * turns elapsed time into ticks, and a tick hands a bounded number of positions to handle(). A
 * change made there is reported to the node listener, which queues the neighbours, and so the flow
 * travels until nothing differs. Both the scan and handle() read a per-content table rebuilt when
 * the registry's revision moves.
 */
#include "engine/liquids.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <unordered_set>
#include <vector>

#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/registry.hpp"
#include "engine/settings.hpp"

namespace engine {

namespace {

enum class Type : uint8_t { None, Source, Flowing };

// What the flow needs of a node, by content id.
struct Info {
    Type type = Type::None;
    // False for CONTENT_IGNORE alone; handle() leaves such a node as it is.
    bool loaded = true;
    bool takes = false;      // buildable_to or floodable: liquid may flow in
    bool floodable = false;  // on_flood is asked first
    bool walkable = false;
    // For liquids: the pair and the liquid's rules.
    content_t source = CONTENT_IGNORE, flowing = CONTENT_IGNORE;
    // In levels: handle() lets a flowing node exist down to level 8 - range, so 8 allows level 0
    // and 0 allows no flow.
    int range = 8;
    bool renewable = true;
    int viscosity = 1;
};

constexpr IVec3 kUp{0, 1, 0}, kDown{0, -1, 0};
constexpr IVec3 kSides[4] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};

}  // namespace

struct Liquids::State {
    std::vector<Info> infos;
    // By content id, every id there can be: 1 for sources and flowing nodes.
    std::vector<uint8_t> liquid = std::vector<uint8_t>(size_t(1) << 16, 0);
    bool any_liquid = false;
    // A value meant to differ from the registry's revision, so the first lookup builds the table;
    // settings_revision starts the same way.
    uint64_t registry_revision = ~uint64_t(0);
    // The deque keeps the order and the set beside it holds the same positions, so one queued
    // twice is handled once. Change the two together.
    std::deque<IVec3> queue;
    std::unordered_set<IVec3, IVec3Hash> queued;
    int node_listener = 0, area_listener = 0;
    uint64_t settings_revision = ~uint64_t(0);
    double interval = 1.0;
    size_t loop_max = 100000;

    // By value: a refresh may replace the table while a caller still looks at an entry.
    Info info(Registry& reg, content_t c) {
        if (c >= infos.size() || registry_revision != reg.revision()) refresh(reg);
        // An id past the table even after a refresh gets the default entry: not a liquid and
        // taking none, so handle() leaves the node alone.
        return c < infos.size() ? infos[c] : Info{};
    }
    void refresh_if_changed(Registry& reg) {
        if (registry_revision != reg.revision() || infos.size() != reg.content_count()) refresh(reg);
    }
    void refresh(Registry& reg) {
        const size_t before = infos.size();
        size_t n = reg.content_count();
        // Starting from defaults drops what an earlier registration said about an id.
        infos.assign(n, Info{});
        for (size_t c = 0; c < n; ++c) {
            Info& in = infos[c];
            if (c == CONTENT_IGNORE) {
                in.loaded = false;
                continue;
            }
            const NodeDef& def = reg.node_by_id(content_t(c));
            in.takes = def.buildable_to || def.floodable;
            in.floodable = def.floodable;
            in.walkable = def.walkable;
            if (def.liquidtype != "source" && def.liquidtype != "flowing") continue;
            bool is_source = def.liquidtype == "source";
            const NodeDef* src = is_source ? &def : reg.node(def.liquid_alternative_source);
            const NodeDef* flw = is_source ? reg.node(def.liquid_alternative_flowing) : &def;
            in.type = is_source ? Type::Source : Type::Flowing;
            in.takes = false;  // a liquid node is never flooded by another liquid
            // The named partner counts only if it is itself a node of the right liquidtype;
            // otherwise this half of the pair stays CONTENT_IGNORE, which handle() treats as
            // absent.
            in.source = src && src->liquidtype == "source" ? reg.id_of(src->name) : CONTENT_IGNORE;
            in.flowing = flw && flw->liquidtype == "flowing" ? reg.id_of(flw->name) : CONTENT_IGNORE;
            // A flowing node follows its source's rules when that source is found, so both halves
            // agree on range and viscosity.
            const NodeDef& rules = src ? *src : def;
            in.range = std::clamp(rules.liquid_range, 0, 8);
            in.renewable = rules.liquid_renewable;
            // At least 1, because handle() takes the tick count modulo this value.
            in.viscosity = std::max(1, rules.liquid_viscosity);
        }
        // Registering the pair's names may have added ids; those are not liquids of ours.
        if (infos.size() < reg.content_count()) infos.resize(reg.content_count());
        any_liquid = false;
        // Runs to the larger of the old and new sizes, so that ids dropped by a shrinking registry
        // lose their flag as well.
        for (size_t c = 0; c < std::max(before, infos.size()) && c < liquid.size(); ++c) {
            liquid[c] = c < infos.size() && infos[c].type != Type::None;
            any_liquid |= liquid[c] != 0;
        }
        // After the ids the pairs' names took: the table holds them.
        registry_revision = reg.revision();
    }
    void push(IVec3 p) {
        if (queued.insert(p).second) queue.push_back(p);
    }
};

Liquids::Liquids(Game& game) : game_(game), st_(std::make_unique<State>()) {
    Map& map = game_.map();
    // What a node holds depends on its neighbours, so a change queues the node and the six around
    // it. Writes made by handle() arrive here too, which carries the flow onward.
    st_->node_listener = map.on_node_changed([this](IVec3 p, MapNode o, MapNode n) {
        // Light writes param1 only; nothing for liquids there.
        if (o.content == n.content && o.param2 == n.param2) return;
        st_->push(p);
        st_->push(p + kUp);
        st_->push(p + kDown);
        for (const IVec3& s : kSides) st_->push(p + s);
    });
    st_->area_listener = map.on_area_written([this](IVec3 a, IVec3 b) { queue_area(a, b); });
}

Liquids::~Liquids() {
    // Both listeners capture this, so they must be gone before the object is.
    game_.map().remove_listener(st_->node_listener);
    game_.map().remove_listener(st_->area_listener);
}

size_t Liquids::queue_size() const { return st_->queue.size(); }

void Liquids::queue(IVec3 pos) { st_->push(pos); }

void Liquids::queue_area(IVec3 minp, IVec3 maxp) {
    // Checked before any arithmetic on the corners, which are widened by one and multiplied
    // further down.
    for (int32_t v : {minp.x, minp.y, minp.z, maxp.x, maxp.y, maxp.z})
        if (v < -Map::kLimit || v > Map::kLimit) {
            game_.log().warning("liquids", "liquid update of a box beyond the map refused");
            return;
        }
    // Corners may come in any order, and the box grows by one on each side because liquid just
    // outside can flow into what was written: x from 5 to 2 is scanned as 1 to 6.
    IVec3 lo{std::min(minp.x, maxp.x) - 1, std::min(minp.y, maxp.y) - 1, std::min(minp.z, maxp.z) - 1};
    IVec3 hi{std::max(minp.x, maxp.x) + 1, std::max(minp.y, maxp.y) + 1, std::max(minp.z, maxp.z) + 1};
    // Computed in double so that the product of three long sides cannot overflow an integer.
    double volume = double(hi.x - lo.x + 1) * double(hi.y - lo.y + 1) * double(hi.z - lo.z + 1);
    if (volume > double(Map::kMaxAreaBlocks) * Map::kBlockVolume) {
        game_.log().warning("liquids", "liquid update of a box too large refused");
        return;
    }
    Map& map = game_.map();
    Registry& reg = game_.registry();
    // Done once up front: the scan below reads the table by reference and does not go through
    // info(), which could replace it midway.
    st_->refresh_if_changed(reg);
    const std::vector<Info>& infos = st_->infos;
    // No liquid registered: nothing in any box can flow.
    if (!st_->any_liquid) return;
    const uint8_t* liquid = st_->liquid.data();
    // Ids beyond the table (a raw write of an id never given) take no liquid.
    auto takes_id = [&](content_t c) { return c < infos.size() && infos[c].takes; };
    auto takes = [&](IVec3 q) { return takes_id(map.get_raw(q).content); };
    // Block by block: most cells hold no liquid and are passed over at a glance.
    IVec3 b0 = Map::block_of(lo), b1 = Map::block_of(hi);
    for (int bz = b0.z; bz <= b1.z; ++bz)
        for (int by = b0.y; by <= b1.y; ++by)
            for (int bx = b0.x; bx <= b1.x; ++bx) {
                const MapNode* nodes = map.block_nodes({bx, by, bz});
                if (!nodes) continue;
                // Cuts the box down to this block. With lo.x = -1 and bx = -1 the block spans -16
                // to -1, so x0 is -1 and a single column is scanned.
                int x0 = std::max(lo.x, bx * 16), x1 = std::min(hi.x, bx * 16 + 15);
                int y0 = std::max(lo.y, by * 16), y1 = std::min(hi.y, by * 16 + 15);
                int z0 = std::max(lo.z, bz * 16), z1 = std::min(hi.z, bz * 16 + 15);
                const bool whole_rows = x0 == bx * 16 && x1 == bx * 16 + 15;
                // A block inside the box: each row's one content (or -1) first, so a row of
                // still water between still rows needs a look at its two ends only. Seas are
                // most of the liquid a new chunk holds.
                const bool whole_block = whole_rows && y0 == by * 16 && y1 == by * 16 + 15 && z0 == bz * 16 &&
                                         z1 == bz * 16 + 15;
                // Filled only for a whole block, and read only under that same condition. The
                // index is y + 16 * z within the block.
                int32_t uniform[256];
                if (whole_block)
                    for (int r = 0; r < 256; ++r) {
                        const MapNode* row = nodes + (r << 4);
                        uniform[r] = row_one_content(row) ? int32_t(row[0].content) : -1;
                    }
                // A row of one content that takes no liquid, so nothing can flow into any of its
                // 16 nodes.
                auto still = [&](int r) { return uniform[r] >= 0 && !takes_id(content_t(uniform[r])); };
                for (int z = z0; z <= z1; ++z)
                    for (int y = y0; y <= y1; ++y) {
                        // Nodes lie x first, then y, then z: y = 17, z = 2 gives 16 + 512 = 528,
                        // which is row 33. The mask also works for negative coordinates, y = -1
                        // becoming 15.
                        const int row_index = ((y & 15) << 4) + ((z & 15) << 8);
                        const MapNode* row = nodes + row_index;
                        if (whole_block) {
                            const int r = row_index >> 4;
                            if (uniform[r] >= 0) {
                                const content_t c = content_t(uniform[r]);
                                if (!liquid[c]) continue;
                                const Info& in = infos[c];
                                if (in.type == Type::Source && in.range == 0) continue;
                                // r - 1 is the row below and r + 16 and r - 16 are the rows beside
                                // it in z; the checks on y and z keep these three inside the
                                // block. The row above is not looked at, since liquid does not
                                // rise.
                                if (in.type == Type::Source && (y & 15) != 0 && (z & 15) != 0 && (z & 15) != 15 &&
                                    still(r - 1) && still(r + 16) && still(r - 16)) {
                                    const IVec3 first{bx * 16, y, z}, last{bx * 16 + 15, y, z};
                                    // Inside the row each x neighbour is the same source, which
                                    // takes no liquid, so only the nodes just past the two ends
                                    // can be filled.
                                    if (takes(first + kSides[1])) st_->push(first + kSides[1]);
                                    if (takes(last + kSides[0])) st_->push(last + kSides[0]);
                                    continue;
                                }
                            }
                        } else if (whole_rows && row_one_content(row)) {
                            // Rows of one content (air, stone) are the rule in new chunks.
                            if (!liquid[row[0].content]) continue;
                        }
                        for (int x = x0; x <= x1; ++x) {
                            const int lx = x & 15;
                            const content_t c = row[lx].content;
                            if (!liquid[c]) continue;
                            // A set flag in liquid implies an id inside infos, so this index needs
                            // no check of its own.
                            const Info& in = infos[c];
                            IVec3 p{x, y, z};
                            // A flowing node is queued itself, since its level may have to change.
                            // handle() returns at once for a source, so for a source the
                            // neighbours that can take liquid are queued instead.
                            if (in.type == Type::Flowing) {
                                st_->push(p);
                            } else if (in.range > 0) {
                                // Neighbours in this block are read from it; the others through
                                // the map. The order of the queue is the one of kSides.
                                const MapNode* here = row + lx;
                                // From here one step in x is 1 node, in y 16 and in z 256; each
                                // offset is used only when the neighbour lies in this block.
                                const bool down_in = (y & 15) != 0;
                                if (down_in ? takes_id(here[-16].content) : takes(p + kDown)) st_->push(p + kDown);
                                if (lx != 15 ? takes_id(here[1].content) : takes(p + kSides[0])) st_->push(p + kSides[0]);
                                if (lx != 0 ? takes_id(here[-1].content) : takes(p + kSides[1])) st_->push(p + kSides[1]);
                                if ((z & 15) != 15 ? takes_id(here[256].content) : takes(p + kSides[2]))
                                    st_->push(p + kSides[2]);
                                if ((z & 15) != 0 ? takes_id(here[-256].content) : takes(p + kSides[3]))
                                    st_->push(p + kSides[3]);
                            }
                        }
                    }
            }
}

void Liquids::step(double dtime) {
    Settings& settings = game_.settings();
    if (settings.revision() != st_->settings_revision) {
        // Stored first, so a bad value is warned about once per settings change and not on each
        // step. Defaults are restored before reading, so a removed setting falls back too.
        st_->settings_revision = settings.revision();
        st_->interval = 1.0;
        st_->loop_max = 100000;
        if (settings.exists("liquid_update")) {
            auto v = settings.get_number("liquid_update");
            if (v && std::isfinite(*v) && *v > 0)
                st_->interval = *v;
            else
                game_.log().warning("liquids", "setting liquid_update is not a positive number; 1 used");
        }
        if (settings.exists("liquid_loop_max")) {
            auto v = settings.get_number("liquid_loop_max");
            if (v && std::isfinite(*v) && *v >= 1)
                st_->loop_max = size_t(std::min(*v, 1e9));
            else
                game_.log().warning("liquids", "setting liquid_loop_max is not a positive number; 100000 used");
        }
    }
    // Written as a negation so that NaN is turned away as well as zero and negative times.
    if (!(dtime > 0)) return;
    timer_ += dtime;
    if (timer_ < st_->interval) return;
    // Keeps the remainder and drops missed ticks: with an interval of 1 and a timer of 2.5, one
    // tick runs and 0.5 stays.
    timer_ = std::fmod(timer_, st_->interval);
    run_tick();
}

void Liquids::run_tick() {
    ++ticks_;
    // Fixed before the loop, so positions queued during this tick wait for a later one and flow
    // advances in steps. What exceeds loop_max stays at the front for the next tick.
    size_t n = std::min(st_->queue.size(), st_->loop_max);
    for (size_t i = 0; i < n && !st_->queue.empty(); ++i) {
        IVec3 p = st_->queue.front();
        st_->queue.pop_front();
        // Must come before handle(), which may push the same position again; still in the set,
        // that push would be lost.
        st_->queued.erase(p);
        handle(p);
    }
}

void Liquids::handle(IVec3 p) {
    Map& map = game_.map();
    Registry& reg = game_.registry();
    State& st = *st_;
    MapNode here = map.get_raw(p);
    const Info hi = st.info(reg, here.content);
    // Sources are never altered by flow, and an unloaded node cannot be judged; both simply leave
    // the queue.
    if (!hi.loaded || hi.type == Type::Source) return;
    if (hi.type == Type::None && !hi.takes) return;

    // Which liquid: this one's own, else the neighbour that gives most.
    std::optional<Info> kind;
    if (hi.type == Type::Flowing) kind = hi;
    MapNode above = map.get_raw(p + kUp);
    MapNode below = map.get_raw(p + kDown);
    MapNode side[4];
    for (int i = 0; i < 4; ++i) side[i] = map.get_raw(p + kSides[i]);
    if (!kind) {
        Info a = st.info(reg, above.content);
        // The node above is asked first, then the sides in the order of kSides. The first liquid
        // with a range above 0 settles the kind, and other liquids nearby are ignored from then
        // on.
        if (a.type != Type::None && a.range > 0) kind = a;
        for (int i = 0; i < 4 && !kind; ++i) {
            Info s = st.info(reg, side[i].content);
            if (s.type != Type::None && s.range > 0) kind = s;
        }
        if (!kind) return;
    }
    // With viscosity 7 the node is worked on at ticks 7, 14 and so on, and goes to the back of the
    // queue in between.
    if (ticks_ % uint64_t(kind->viscosity) != 0) {
        st.push(p);  // a thick liquid waits for its tick
        return;
    }
    const content_t src = kind->source, flw = kind->flowing;
    // Without the CONTENT_IGNORE test, a pair lacking one half would match unloaded neighbours.
    auto is_source = [&](content_t c) { return src != CONTENT_IGNORE && c == src; };
    auto is_flowing = [&](content_t c) { return flw != CONTENT_IGNORE && c == flw; };

    // What this node would hold now.
    bool from_above = is_source(above.content) || is_flowing(above.content);
    // Liquid from above arrives at full level whatever its own level was; -1 means nothing feeds
    // this node.
    int best = from_above ? kMaxLevel : -1;
    int sources = 0;
    for (int i = 0; i < 4; ++i) {
        if (is_source(side[i].content)) {
            ++sources;
            best = std::max(best, kMaxLevel);
        } else if (is_flowing(side[i].content)) {
            // A flowing neighbour spreads sideways only when it cannot pour down.
            MapNode under = map.get_raw(p + kSides[i] + kDown);
            // A neighbour at level 5 over a floor that takes no liquid gives 4 here, but over a
            // node that takes liquid, or over its own flowing kind, it gives nothing. Sources
            // spread sideways regardless of what is below them.
            bool pours = st.info(reg, under.content).takes || is_flowing(under.content);
            if (!pours) best = std::max(best, int(side[i].param2 & kLevelMask) - 1);
        }
    }
    const Info bi = st.info(reg, below.content);
    // A gap with two sources beside it turns into a source if it rests on a walkable node or on a
    // source of the same liquid; a source above does not count towards the two.
    bool renew = kind->renewable && sources >= 2 && (bi.walkable || is_source(below.content)) &&
                 src != CONTENT_IGNORE && (bi.loaded);
    // Range 3 gives 5, so a best of 4 leaves the node without liquid.
    int min_level = 8 - kind->range;

    MapNode want = here;
    if (renew) {
        want = MapNode{src, 0, 0};
    } else if (best >= min_level && best >= 0 && flw != CONTENT_IGNORE) {
        uint8_t p2 = uint8_t(best) | (from_above ? kFallingBit : 0);
        want = MapNode{flw, here.content == flw ? here.param1 : uint8_t(0), p2};
    } else if (hi.type == Type::Flowing) {
        // Applies only to a node that was flowing; any other unfed node keeps want equal to here
        // and is left untouched below.
        want = MapNode{CONTENT_AIR, 0, 0};  // nothing feeds it any more
    }
    // No write means no listener call and nothing queued, which is what lets a settled liquid come
    // to rest.
    if (want.content == here.content && want.param2 == here.param2) return;

    Vec3 pos = to_vec(p);
    if (want.content == here.content) {
        // Only the level changes: no callbacks, but the listeners (and so this queue) are told.
        map.swap_node(pos, Node{reg.name_of(want.content), here.param1, want.param2});
        return;
    }
    Node newnode{reg.name_of(want.content), 0, want.param2};
    // Only a floodable node that is not a liquid is asked; one that is merely buildable_to is
    // replaced without a callback.
    if (hi.type == Type::None && hi.floodable) {
        const NodeDef& def = reg.node_by_id(here.content);
        if (def.on_flood) {
            Node oldnode{reg.name_of(here.content), here.param1, here.param2};
            if (def.on_flood(pos, oldnode, newnode)) return;  // the node holds the liquid back
            // The callback may have changed the node itself.
            MapNode now = map.get_raw(p);
            if (!(now == here)) {
                // The decision above was made for the old node, so the position is worked out
                // afresh in a later tick instead of overwriting what the callback placed.
                st.push(p);
                return;
            }
        }
    }
    map.set_node(pos, newnode);
}

// Gives 8 for a source, the level bits of param2 for a flowing node, and nothing for other nodes
// or a position that node_pos cannot place. Although const, it may rebuild the table behind st_ if
// the registry has changed.
std::optional<int> Liquids::liquid_level(Vec3 pos) const {
    auto p = Map::node_pos(pos);
    if (!p) return std::nullopt;
    MapNode n = game_.map().get_raw(*p);
    const Info in = st_->info(game_.registry(), n.content);
    if (in.type == Type::Source) return 8;
    if (in.type == Type::Flowing) return n.param2 & kLevelMask;
    return std::nullopt;
}

}  // namespace engine
