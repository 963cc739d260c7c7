#pragma once
// The package catalogue: every package the game carries, their dependencies and load order,
// presence by name, package directories, and the name of the package being loaded.
//
// Load order: dependencies first, optional dependencies first when they are present, otherwise
// by name. A package whose dependency is missing or refused, or that is part of a dependency
// cycle, is refused with a log line, and so is every package depending on it; a later load call
// tries a refused package again. A package whose load throws is logged and stays not loaded (what
// it registered before the throw stays). Each package loads at most once.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/types.hpp"

namespace engine {

// Every member has an initializer, so designated initializers may leave any of them out.
struct PackageDef {
    std::string name{};
    std::vector<std::string> depends{}, optional_depends{};
    // Relative to GameOptions::game_dir, e.g. "mods/default".
    std::string dir{};
    // Empty: part of the game; else the world whose own package it is (e.g. "freeworld").
    std::string world{};
    std::function<void(Game&)> load{};
};

// Game packages register themselves at static initialisation:
//   static engine::PackageRegistration reg{{.name = "flowers", .depends = {"default"}, ...}};
struct PackageRegistration {
    explicit PackageRegistration(PackageDef def);
};
const std::vector<PackageDef>& registered_packages();

class Packages {
public:
    explicit Packages(Game& game);

    // Adds a package to this game's catalogue (tests); one of a known name replaces it.
    // The catalogue starts with registered_packages().
    void add(PackageDef def);
    // Takes a package out of this game's catalogue before it loads (tests: a game without it);
    // false when it is unknown or already loaded.
    bool remove(const std::string& name);

    // Every game package plus that world's own packages. False if any was refused or failed.
    bool load_all(const std::string& world_name = "");
    // Those packages and their dependencies. False if any was refused or failed.
    bool load(const std::vector<std::string>& names);

    bool has(const std::string& name) const;    // loaded
    bool known(const std::string& name) const;  // in the catalogue
    // Absolute directory of a known package (an empty `dir` means "mods/<name>", or
    // "worlds/<world>/mods/<name>" for a world's own package).
    std::optional<std::filesystem::path> dir(const std::string& name) const;
    // The package whose load is running, "" otherwise.
    const std::string& current() const { return current_; }
    // Loaded packages in load order.
    const std::vector<std::string>& loaded() const { return loaded_; }
    const PackageDef* find(const std::string& name) const;

    // Runs once after the load call that is running (or the next one) has loaded every package,
    // in registration order; registered after that, it runs at the end of the next load call.
    void register_on_loaded(std::function<void()> fn);

private:
    bool load_set(const std::vector<std::string>& names);
    void run_on_loaded();

    Game& game_;
    std::vector<PackageDef> catalogue_;
    std::unordered_map<std::string, size_t> index_;
    std::vector<std::string> loaded_;
    std::unordered_map<std::string, bool> state_;  // name -> loaded (true) or its load threw (false)
    std::string current_;
    std::vector<std::function<void()>> on_loaded_;
};

}  // namespace engine
