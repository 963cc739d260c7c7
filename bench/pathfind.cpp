// Path search on hilly ground: a route of 64 nodes with the bots' limits (search distance 15,
// jump 2, drop 6), against Boost Graph's A* on the same cells, steps and costs (the setup checks
// that both find the same length).
//
// The engine reads the map as it goes; Boost needs a graph: BM_BoostAStar_SearchOnly searches one
// built beforehand from the same standing cells (leaving out the map reading find_path includes),
// BM_BoostAStar_BuildAndSearch builds it from the map each time as a caller of Boost would.
#include <benchmark/benchmark.h>

// Boost's own headers trip gcc's -Wmaybe-uninitialized inside their iterators.
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>
#pragma GCC diagnostic pop
#include <cmath>
#include <cstdlib>
#include <memory>

#include "engine/game.hpp"
#include "engine/map.hpp"
#include "engine/pathfind.hpp"
#include "engine/registry.hpp"

namespace {

using engine::IVec3;
using engine::Vec3;

// Both find_path and build_grid take their limits from here, so a change reaches both sides of the
// comparison. Limits written separately in one of them could make the two route lengths differ.
constexpr int kSearch = 15, kJump = 2, kDrop = 6;

// Rolling hills with a few trunks standing on them, the same on every run.
int height(int x, int z) {
    // The three waves add up to between -7 and 7, so the ground lies between y = 1 and y = 15.
    // Next to each other, columns differ by at most one node. floor keeps the steps even below
    // zero, where a plain int cast would round towards zero.
    return 8 + int(std::floor(3.0 * std::sin(x * 0.13) + 2.5 * std::cos(z * 0.17) + 1.5 * std::sin((x + z) * 0.05)));
}
bool trunk(int x, int z) { return ((x * 73856093) ^ (z * 19349663)) % 17 == 0; }

struct Terrain {
    std::unique_ptr<engine::Game> game;
    Vec3 start, goal;

    Terrain() : game(std::make_unique<engine::Game>()) {
        // The generator places nothing, so the only ground is what the loops below write.
        game->map().set_generator([](IVec3, IVec3) {});
        engine::NodeDef stone;
        stone.name = "bench:stone";
        game->registry().register_node(stone);
        engine::content_t id = game->registry().id_of("bench:stone");
        // This has to cover the whole search box: the ends plus kSearch on each side, here x -15
        // to 78, y -4 to 29 and z -15 to 15.
        const IVec3 lo{-24, -8, -24}, hi{100, 40, 24};
        game->map().emerge_area(engine::to_vec(lo), engine::to_vec(hi));
        engine::VoxelManip vm(game->map());
        vm.read_from_map(engine::to_vec(lo), engine::to_vec(hi));
        // The loops use the area's own bounds rather than lo and hi, and min() stops a column at
        // emax.y, so index() is never asked for a cell outside the buffer.
        const auto& area = vm.area();
        for (int z = area.emin.z; z <= area.emax.z; ++z)
            for (int x = area.emin.x; x <= area.emax.x; ++x) {
                // A trunk adds 4 nodes, more than a jump of kJump can climb from the ground beside
                // it, so routes must go round. The limits on x keep both ends free: trunk(0, 0) is
                // true, as 0 % 17 is 0, and would otherwise bury the start.
                int top = height(x, z) + (trunk(x, z) && x > 2 && x < 60 ? 4 : 0);
                for (int y = area.emin.y; y <= std::min(top, area.emax.y); ++y) vm.data()[area.index(x, y, z)] = id;
            }
        vm.write_to_map();
        // Both ends are the open cell just above the ground. height(0, 0) is 10 and height(63, 0)
        // is 13, which gives (0, 11, 0) and (63, 14, 0).
        start = Vec3(0, height(0, 0) + 1, 0);
        goal = Vec3(63, height(63, 0) + 1, 0);
    }
};

// Built on the first call and then shared by every benchmark here, so none of them may change the
// map. Callers fetch it before their timed loop, which keeps the building out of the results.
Terrain& terrain() {
    static Terrain t;
    return t;
}

void BM_FindPath(benchmark::State& state, const char* algorithm) {
    Terrain& t = terrain();
    engine::PathSearchStats stats;
    size_t cells = 0;
    for (auto _ : state) {
        auto path = engine::find_path(*t.game, t.start, t.goal, kSearch, kJump, kDrop, algorithm, &stats);
        if (!path) {
            state.SkipWithError("no path");
            // SkipWithError does not leave the loop by itself; without the break, path->size()
            // would read an empty result.
            break;
        }
        cells = path->size();
        benchmark::DoNotOptimize(path);
    }
    state.counters["path_cells"] = double(cells);
    state.counters["expanded"] = double(stats.expanded);
    state.counters["cells_read"] = double(stats.cells_read);
}
BENCHMARK_CAPTURE(BM_FindPath, AStar, "A*")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FindPath, Dijkstra, "Dijkstra")->Unit(benchmark::kMicrosecond);

// ---- the same search with Boost Graph --------------------------------------------------------------

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                    boost::property<boost::edge_weight_t, int>>;
using Vertex = Graph::vertex_descriptor;

// Vertex v of the graph stands for the cell pos[v]. pos must stay declared before graph: members
// are initialised in that order, and graph takes its size from the vector already moved into pos.
struct BoostGrid {
    std::vector<IVec3> pos;
    Graph graph;
    Vertex start = 0, goal = 0;
    explicit BoostGrid(std::vector<IVec3> p) : pos(std::move(p)), graph(pos.size()) {}
};

// Standing cells of the search box as vertices, the engine's steps as edges (same rules and costs
// as pathfind.hpp), read from the map in one pass.
std::unique_ptr<BoostGrid> build_grid(engine::Game& game, IVec3 s, IVec3 g) {
    const IVec3 lo{std::min(s.x, g.x) - kSearch, std::min(s.y, g.y) - kSearch, std::min(s.z, g.z) - kSearch};
    const IVec3 hi{std::max(s.x, g.x) + kSearch, std::max(s.y, g.y) + kSearch, std::max(s.z, g.z) + kSearch};
    const int nx = hi.x - lo.x + 1, ny = hi.y - lo.y + 1, nz = hi.z - lo.z + 1;
    // y runs fastest, then z, then x, the same nesting as the loops below, so they walk the arrays
    // in memory order.
    auto at = [&](int x, int y, int z) { return (size_t(x - lo.x) * nz + (z - lo.z)) * ny + (y - lo.y); };
    auto inside = [&](int x, int y, int z) {
        return x >= lo.x && x <= hi.x && y >= lo.y && y <= hi.y && z >= lo.z && z <= hi.z;
    };
    // 1 ground, 2 open, 0 neither.
    std::vector<uint8_t> cls(size_t(nx) * ny * nz);
    const auto& reg = game.registry();
    for (int x = lo.x; x <= hi.x; ++x)
        for (int z = lo.z; z <= hi.z; ++z)
            for (int y = lo.y; y <= hi.y; ++y) {
                auto c = game.map().get_raw({x, y, z}).content;
                cls[at(x, y, z)] = c == engine::CONTENT_IGNORE ? 0 : reg.node_by_id(c).walkable ? 1 : 2;
            }
    // Cells outside the box count as neither ground nor open. This lets the step rules look one
    // cell past the edge without an index check, and keeps routes inside the box.
    auto kind = [&](int x, int y, int z) { return inside(x, y, z) ? cls[at(x, y, z)] : uint8_t(0); };
    auto standing = [&](int x, int y, int z) {
        return kind(x, y, z) == 2 && kind(x, y + 1, z) == 2 && kind(x, y - 1, z) == 1;
    };
    std::vector<int> vertex(cls.size(), -1);
    std::vector<IVec3> cells;
    for (int x = lo.x; x <= hi.x; ++x)
        for (int z = lo.z; z <= hi.z; ++z)
            for (int y = lo.y; y <= hi.y; ++y)
                if (standing(x, y, z)) {
                    vertex[at(x, y, z)] = int(cells.size());
                    cells.push_back({x, y, z});
                }
    auto out = std::make_unique<BoostGrid>(std::move(cells));
    BoostGrid& grid = *out;
    static constexpr int kDirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (size_t v = 0; v < grid.pos.size(); ++v) {
        const IVec3 c = grid.pos[v];
        for (const auto& d : kDirs) {
            const int x = c.x + d[0], z = c.z + d[1];
            if (kind(x, c.y, z) == 2 && kind(x, c.y + 1, z) == 2) {
                // Looks for the first ground under the neighbouring column; k = 0 is a level step.
                // From y = 10 with ground at y = 7, k = 0 and 1 find open cells, k = 2 finds the
                // ground, and the edge leads to y = 8.
                for (int k = 0; k <= kDrop; ++k) {
                    uint8_t below = kind(x, c.y - k - 1, z);
                    if (below == 1) {
                        // The target always has a vertex: it and the cell above it were found open
                        // on the way down, and the ground is right below it.
                        boost::add_edge(v, vertex[at(x, c.y - k, z)], 1, grid.graph);
                        break;
                    }
                    if (below != 2) break;
                }
            }
            for (int h = 1; h <= kJump; ++h) {
                // Rising by h needs the cell at c.y + h + 1 open above the bot's own column. A
                // blocked one stops the higher jumps too, hence break.
                if (kind(c.x, c.y + h + 1, c.z) != 2) break;
                if (standing(x, c.y + h, z)) boost::add_edge(v, vertex[at(x, c.y + h, z)], 1, grid.graph);
            }
        }
    }
    // An end that is not a standing cell has no vertex. This must be tested before the casts
    // below, which would turn -1 into a huge index.
    if (vertex[at(s.x, s.y, s.z)] < 0 || vertex[at(g.x, g.y, g.z)] < 0) return nullptr;
    grid.start = Vertex(vertex[at(s.x, s.y, s.z)]);
    grid.goal = Vertex(vertex[at(g.x, g.y, g.z)]);
    return out;
}

// Thrown to end the search at the goal, as astar_search otherwise goes on until its queue is
// empty.
struct FoundGoal {};

struct GoalVisitor : boost::default_astar_visitor {
    Vertex goal;
    explicit GoalVisitor(Vertex g) : goal(g) {}
    void examine_vertex(Vertex u, const Graph&) {
        if (u == goal) throw FoundGoal{};
    }
};

// Each edge moves one cell along x or z and costs 1, so this distance never exceeds the true cost
// and the first route to reach the goal is a cheapest one. Height is left out because a drop of
// six nodes also costs only 1.
struct Manhattan : boost::astar_heuristic<Graph, int> {
    const std::vector<IVec3>* pos;
    IVec3 goal;
    Manhattan(const std::vector<IVec3>& p, IVec3 g) : pos(&p), goal(g) {}
    int operator()(Vertex v) const {
        const IVec3& a = (*pos)[v];
        return std::abs(a.x - goal.x) + std::abs(a.z - goal.z);
    }
};

// The cost of the cheapest route, -1 when there is none.
int boost_search(const BoostGrid& grid, std::vector<Vertex>& pred, std::vector<int>& dist) {
    pred.assign(boost::num_vertices(grid.graph), 0);
    dist.assign(boost::num_vertices(grid.graph), 0);
    try {
        boost::astar_search(grid.graph, grid.start, Manhattan(grid.pos, grid.pos[grid.goal]),
                            boost::predecessor_map(pred.data()).distance_map(dist.data()).visitor(GoalVisitor(grid.goal)));
    } catch (FoundGoal&) {
        // The goal is examined when it leaves the queue, and by then its distance is final.
        return dist[grid.goal];
    }
    return -1;
}

// Every step costs 1, so the cost is the cells less the starting one: 64 cells cost 63.
int path_cost(const std::vector<Vec3>& path) { return int(path.size()) - 1; }

void BM_BoostAStar_SearchOnly(benchmark::State& state) {
    Terrain& t = terrain();
    auto grid_ptr = build_grid(*t.game, engine::to_node(t.start), engine::to_node(t.goal));
    auto ours = engine::find_path(*t.game, t.start, t.goal, kSearch, kJump, kDrop, "A*");
    std::vector<Vertex> pred;
    std::vector<int> dist;
    // The null tests come first because the last test dereferences both results. A Boost search
    // without a route gives -1, which also counts as a disagreement.
    if (!grid_ptr || !ours || boost_search(*grid_ptr, pred, dist) != path_cost(*ours)) {
        state.SkipWithError("the two searches disagree");
        return;
    }
    const BoostGrid& grid = *grid_ptr;
    for (auto _ : state) {
        int cost = boost_search(grid, pred, dist);
        benchmark::DoNotOptimize(cost);
    }
    state.counters["vertices"] = double(boost::num_vertices(grid.graph));
}
BENCHMARK(BM_BoostAStar_SearchOnly)->Unit(benchmark::kMicrosecond);

void BM_BoostAStar_BuildAndSearch(benchmark::State& state) {
    Terrain& t = terrain();
    std::vector<Vertex> pred;
    std::vector<int> dist;
    for (auto _ : state) {
        // The grid lives for one pass, so freeing it is timed along with building it.
        auto grid = build_grid(*t.game, engine::to_node(t.start), engine::to_node(t.goal));
        int cost = grid ? boost_search(*grid, pred, dist) : -1;
        benchmark::DoNotOptimize(cost);
    }
}
BENCHMARK(BM_BoostAStar_BuildAndSearch)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
