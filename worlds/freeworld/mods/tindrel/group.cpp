// Item groups as the browser shows them: a representative item per group and spec matching.
#include <algorithm>

#include "engine/registry.hpp"
#include "worlds/freeworld/mods/tindrel/tindrel.hpp"

namespace tindrel {

namespace {

// Splits "group:wood,tree" into "wood" and "tree"; the prefix is optional. Empty parts are
// skipped, so ",," adds nothing.
std::vector<std::string> split_groups(std::string_view spec) {
    if (spec.starts_with("group:")) spec.remove_prefix(6);
    std::vector<std::string> out;
    size_t start = 0;
    // Ends because start becomes size + 1 after the last part.
    while (start <= spec.size()) {
        size_t comma = spec.find(',', start);
        if (comma == std::string_view::npos) comma = spec.size();
        if (comma > start) out.emplace_back(spec.substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}

bool in_groups(const engine::ItemDef& def, const std::vector<std::string>& groups) {
    // Without this an empty spec would fit every item, since the loop below would find nothing to
    // refuse.
    if (groups.empty()) return false;
    for (const std::string& g : groups)
        if (def.group(g) <= 0) return false;
    return true;
}

}  // namespace

// Remembers answers per group text, including "no item", as each search walks the whole registry.
// A changed registry revision empties the cache, so later registrations are seen.
GroupItem Tindrel::get_group_item(const std::string& group) const {
    if (group_cache_revision_ != game.registry().revision()) {
        group_cache_.clear();
        group_cache_revision_ = game.registry().revision();
    }
    auto it = group_cache_.find(group);
    if (it == group_cache_.end()) it = group_cache_.emplace(group, find_group_item(group)).first;
    return it->second;
}

GroupItem Tindrel::find_group_item(const std::string& group) const {
    const std::vector<std::string> groups = split_groups(group);
    GroupItem out;
    int members = 0;
    std::optional<std::string> hidden;  // a member that the item list does not show
    for (const engine::ItemDef* def : game.registry().items()) {
        if (!in_groups(*def, groups)) continue;
        // Hidden members count too, so `sole` is true only when the group has exactly one member
        // in the registry.
        ++members;
        // The first listed member in byte order stands for the group; a hidden one only when no
        // member is listed.
        if (!out.item && browsable(*def))
            out.item = def->name;
        else if (!hidden)
            hidden = def->name;
    }
    // Used only if no listed member was met, and then the stored name is that of the first hidden
    // one.
    if (!out.item) out.item = hidden;
    out.sole = members == 1;
    return out;
}

// Returns a test to run on many names. It refers to the registry, which must outlive it, but owns
// its copy of the groups or target.
std::function<bool(const std::string&)> Tindrel::canonical_item_spec_matcher(const std::string& spec) const {
    const engine::Registry& reg = game.registry();
    if (spec.starts_with("group:")) {
        std::vector<std::string> groups = split_groups(spec);
        return [&reg, groups](const std::string& name) {
            // An unknown name has no definition and fits no group.
            const engine::ItemDef* def = reg.item(name);
            return def && in_groups(*def, groups);
        };
    }
    std::string target = reg.resolve(spec);
    // Both sides are resolved, so an alias matches its item whichever side it is on.
    return [&reg, target](const std::string& name) { return reg.resolve(name) == target; };
}

GroupNames Tindrel::extract_groupnames(const std::string& groupspec) const {
    GroupNames out;
    for (const std::string& g : split_groups(groupspec)) {
        // The count doubles as the test for a separator: the first name gets none, giving "wood,
        // tree" and 2.
        out.text += (out.count ? ", " : "") + g;
        ++out.count;
    }
    return out;
}

}  // namespace tindrel
