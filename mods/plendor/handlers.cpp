#include "mods/plendor/handlers.hpp"

#include <utility>
#include <vector>

namespace plendor {

namespace {

// The tables being copied on the way down, with their copies: only a loop leads back to one.
using Path = std::vector<std::pair<const engine::Table*, engine::TablePtr>>;

engine::Value copy(const engine::Value& value, Path& path) {
    const engine::Table* source = value.table();
    if (!source) return value;
    for (const auto& [from, to] : path)
        if (from == source) return engine::Value(to);
    engine::TablePtr out = engine::Table::make();
    path.emplace_back(source, out);
    for (const auto& [key, v] : *source) out->set(key, copy(v, path));
    path.pop_back();
    return engine::Value(out);
}

}  // namespace

double maxn(const engine::Table& table) {
    double best = 0;
    for (const auto& entry : table)
        if (std::optional<double> k = entry.first.number(); k && *k > best) best = *k;
    return best;
}

std::size_t tablelen(const engine::Table& table) { return table.size(); }

engine::Value tablecopy(const engine::Value& value) {
    Path path;
    return copy(value, path);
}

}  // namespace plendor
