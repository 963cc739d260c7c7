/*
 * Keeps a catalogue of package definitions and loads chosen ones in dependency order. Definitions
 * gather in a process-wide list, which each Packages object copies when it is built; later changes
 * to one side do not reach the other. Both load calls end in load_set, which widens the request to
 * its dependencies, refuses what cannot be met, sorts the rest, runs each load function and then
 * the after-load calls. The state_ map links these steps: no entry means no load was attempted,
 * true means loaded, false means the load threw.
 */
#include "engine/packages.hpp"

#include <algorithm>
#include <exception>
#include <functional>
#include <queue>
#include <set>
#include <unordered_set>

#include "engine/game.hpp"
#include "engine/log.hpp"

namespace engine {

std::filesystem::path default_game_dir() { return VOXEL_SOURCE_DIR; }

namespace {
std::vector<PackageDef>& registry_list() {
    // A function-local static is built on first use, so registrations made by global objects in
    // other source files work whatever their initialisation order.
    static std::vector<PackageDef> list;
    return list;
}
}  // namespace

PackageRegistration::PackageRegistration(PackageDef def) {
    auto& list = registry_list();
    for (auto& d : list) {
        if (d.name == def.name) {
            // A repeated name replaces the earlier definition but keeps its place in the list.
            d = std::move(def);
            return;
        }
    }
    list.push_back(std::move(def));
}

const std::vector<PackageDef>& registered_packages() { return registry_list(); }

Packages::Packages(Game& game) : game_(game) {
    for (const auto& def : registered_packages()) add(def);
}

void Packages::add(PackageDef def) {
    if (auto it = index_.find(def.name); it != index_.end()) {
        // Only the definition changes here; a package that has already been loaded keeps its state
        // and is not loaded again.
        catalogue_[it->second] = std::move(def);
        return;
    }
    index_[def.name] = catalogue_.size();
    catalogue_.push_back(std::move(def));
}

bool Packages::remove(const std::string& name) {
    auto it = index_.find(name);
    // Any state entry blocks removal, even that of a failed load.
    if (it == index_.end() || state_.count(name)) return false;
    catalogue_.erase(catalogue_.begin() + std::ptrdiff_t(it->second));
    // Erasing shifts every later position down by one, so the name index is rebuilt from scratch.
    index_.clear();
    for (size_t i = 0; i < catalogue_.size(); ++i) index_[catalogue_[i].name] = i;
    return true;
}

// The pointer leads into the catalogue vector, so a later add or remove can invalidate it.
const PackageDef* Packages::find(const std::string& name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &catalogue_[it->second];
}

bool Packages::known(const std::string& name) const { return index_.count(name) != 0; }

bool Packages::has(const std::string& name) const {
    auto it = state_.find(name);
    return it != state_.end() && it->second;
}

std::optional<std::filesystem::path> Packages::dir(const std::string& name) const {
    const PackageDef* def = find(name);
    if (!def) return std::nullopt;
    std::filesystem::path rel = def->dir;
    // With no directory given, package "a" lives in mods/a, or in worlds/w/mods/a if it belongs to
    // world "w".
    if (rel.empty())
        rel = def->world.empty() ? std::filesystem::path("mods") / name
                                 : std::filesystem::path("worlds") / def->world / "mods" / name;
    std::error_code ec;
    auto abs = std::filesystem::absolute(game_.options().game_dir / rel, ec);
    return (ec ? game_.options().game_dir / rel : abs).lexically_normal();
}

void Packages::register_on_loaded(std::function<void()> fn) {
    if (fn) on_loaded_.push_back(std::move(fn));
}

// Packages tied to no world are always included; an empty world name selects only those.
bool Packages::load_all(const std::string& world_name) {
    std::vector<std::string> names;
    for (const auto& def : catalogue_)
        if (def.world.empty() || (!world_name.empty() && def.world == world_name)) names.push_back(def.name);
    return load_set(names);
}

bool Packages::load(const std::vector<std::string>& names) { return load_set(names); }

bool Packages::load_set(const std::vector<std::string>& names) {
    Log& log = game_.log();
    bool ok = true;

    // The packages to load: those asked for, their dependencies and their present optional ones.
    std::set<std::string> wanted;
    std::vector<std::string> todo;
    for (const auto& n : names) {
        if (!known(n)) {
            log.error("", "Package \"" + n + "\" is not known; not loaded");
            ok = false;
            continue;
        }
        // An earlier failure is not retried, but asking for that package again still makes the
        // result false.
        if (auto it = state_.find(n); it != state_.end() && !it->second) ok = false;
        todo.push_back(n);
    }
    while (!todo.empty()) {
        std::string n = std::move(todo.back());
        todo.pop_back();
        // The insert check also ends the walk when dependencies form a cycle.
        if (state_.count(n) || !wanted.insert(n).second) continue;
        const PackageDef* def = find(n);
        for (const auto& d : def->depends)
            if (known(d)) todo.push_back(d);
        for (const auto& d : def->optional_depends)
            if (known(d)) todo.push_back(d);
    }

    // Refusals spread to dependents until nothing changes.
    std::set<std::string> refused;
    // Refusal leaves no state entry, so unlike a failed load it can be tried again in a later
    // call.
    auto refuse = [&](const std::string& n, const std::string& why) {
        if (refused.insert(n).second) log.error("", "Package \"" + n + "\" refused: " + why);
        ok = false;
    };
    // One pass can miss a dependent that sorts before its dependency. If a needs b and b needs a
    // missing c, the first pass refuses b, the second a, and the third finds no change.
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto& n : wanted) {
            if (refused.count(n)) continue;
            for (const auto& d : find(n)->depends) {
                std::string why;
                if (!known(d))
                    why = "it depends on \"" + d + "\", which is missing";
                else if (refused.count(d) || (state_.count(d) && !state_[d]))
                    why = "it depends on \"" + d + "\", which was not loaded";
                if (!why.empty()) {
                    refuse(n, why);
                    changed = true;
                    break;
                }
            }
        }
    }

    // Dependencies first; among packages whose dependencies are met, by name.
    std::vector<std::string> order;
    std::set<std::string> remaining;
    for (const auto& n : wanted)
        if (!refused.count(n)) remaining.insert(n);
    auto blocked_by = [&](const std::string& n, bool with_optional) {
        const PackageDef* def = find(n);
        for (const auto& d : def->depends)
            if (remaining.count(d)) return true;
        if (with_optional)
            for (const auto& d : def->optional_depends)
                if (remaining.count(d)) return true;
        return false;
    };
    while (!remaining.empty()) {
        std::string next;
        // Optional dependencies are honoured first and ignored only if that leaves nothing free.
        // If a optionally wants b while b requires a, both are blocked at first; the second try
        // frees a, and b follows.
        for (bool with_optional : {true, false}) {
            for (const auto& n : remaining) {
                if (!blocked_by(n, with_optional)) {
                    next = n;
                    break;
                }
            }
            if (!next.empty()) break;
        }
        if (next.empty()) {
            // Every one left waits on another: a cycle, or a package depending on one.
            for (const auto& n : remaining) refuse(n, "it is part of, or depends on, a dependency cycle");
            break;
        }
        remaining.erase(next);
        order.push_back(next);
    }

    for (const auto& n : order) {
        const PackageDef* def = find(n);
        std::string failed_dep;
        // Dependencies come earlier in the order, so their outcome is final by now, and a failure
        // passes down the whole chain.
        for (const auto& d : def->depends)
            if (!has(d)) failed_dep = d;
        if (!failed_dep.empty()) {
            refuse(n, "it depends on \"" + failed_dep + "\", which failed to load");
            continue;
        }
        current_ = n;
        bool loaded = true;
        try {
            if (def->load) def->load(game_);
        } catch (const std::exception& ex) {
            log.error("", "Package \"" + n + "\" failed to load: " + ex.what());
            loaded = false;
        } catch (...) {
            log.error("", "Package \"" + n + "\" failed to load");
            loaded = false;
        }
        // Reached after an exception too, so the name never outlasts its load.
        current_.clear();
        state_[n] = loaded;
        if (loaded) {
            loaded_.push_back(n);
            log.verbose("", "Package \"" + n + "\" loaded");
        } else {
            ok = false;
        }
    }

    // Runs even if some packages failed or none were loaded.
    run_on_loaded();
    return ok;
}

void Packages::run_on_loaded() {
    while (!on_loaded_.empty()) {
        // The list is emptied before the calls, so one that registers another appends to a fresh
        // list, which the next round runs. A call that throws is logged without stopping the
        // others or changing the load result.
        auto fns = std::move(on_loaded_);
        on_loaded_.clear();
        for (auto& fn : fns) {
            try {
                fn();
            } catch (const std::exception& ex) {
                game_.log().error("", std::string("An after-load call failed: ") + ex.what());
            } catch (...) {
                game_.log().error("", "An after-load call failed");
            }
        }
    }
}

}  // namespace engine
