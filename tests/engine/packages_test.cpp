/*
 * Checks in which order packages load, what gets them refused and where their directories are.
 * Packages are first added to a Game's catalogue; load then takes the names wanted, brings in
 * their dependencies and answers false if a wanted one was refused. Catalogue::add gives each
 * package a load function that notes its name, so `order` shows the sequence. Catalogue is
 * separate from the gtest fixture, which lets the table of refusals build a new one for each row.
 */
#include "engine/packages.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/game.hpp"
#include "engine/log.hpp"

namespace engine {
namespace {

// A package of the process-wide list, present in every Game's catalogue.
PackageRegistration registered{{.name = "pkgtest_registered", .dir = "mods/pkgtest_registered"}};

// A game with a catalogue whose packages note their loads.
struct Catalogue {
    Game game;
    // Refers into `game`, so it has to be declared after it.
    Packages& packages = game.packages();
    std::vector<std::string> order;  // "name(current)" per load

    void add(std::string name, std::vector<std::string> deps = {}, std::vector<std::string> opt = {},
             std::string world = "") {
        // The load function captures `this`, so a Catalogue must stay at its address once it has
        // packages. The name in brackets comes from current(), which during a load is the package
        // being loaded.
        packages.add({.name = name,
                      .depends = std::move(deps),
                      .optional_depends = std::move(opt),
                      .world = std::move(world),
                      .load = [this, name](Game& g) { order.push_back(name + "(" + g.packages().current() + ")"); }});
    }
};

class PackagesTest : public testing::Test, public Catalogue {};

TEST_F(PackagesTest, DependenciesFirstThenByName) {
    add("zeta");
    add("alpha", {"zeta"});
    add("mid", {}, {"alpha"});   // optional and present: after it
    add("beta", {}, {"absent"});  // optional and missing: no matter
    // The order of the request does not count: beta goes first by name, then mid pulls in alpha,
    // which in turn pulls in zeta.
    EXPECT_TRUE(packages.load({"mid", "beta"}));
    EXPECT_EQ(order, (std::vector<std::string>{"beta(beta)", "zeta(zeta)", "alpha(alpha)", "mid(mid)"}));
    EXPECT_EQ(packages.loaded(), (std::vector<std::string>{"beta", "zeta", "alpha", "mid"}));
    EXPECT_EQ(packages.current(), "");
    EXPECT_TRUE(packages.has("alpha"));

    // Each loads once; a later call adds only what is new.
    add("late", {"alpha"});
    // Asking for "mid" again counts as success although its load function does not run, so the
    // total goes from 4 to 5.
    EXPECT_TRUE(packages.load({"late", "mid"}));
    EXPECT_EQ(order.back(), "late(late)");
    EXPECT_EQ(order.size(), 5u);
}

TEST_F(PackagesTest, RefusalsSpreadToDependents) {
    struct Case {
        const char* what;
        std::function<void(Catalogue&)> make;
        // Holds the package at fault and also those that depend on it; none of them may end up
        // loaded.
        std::vector<std::string> refused;
        const char* log;
    } cases[] = {
        {"missing dependency",
         [](Catalogue& t) {
             t.add("needy", {"ghost"});
             t.add("child", {"needy"});
         },
         {"needy", "child"}, "\"needy\" refused: it depends on \"ghost\", which is missing"},
        {"cycle",
         [](Catalogue& t) {
             // x and y need each other. z is not in the cycle but needs x, so it is refused as
             // well.
             t.add("x", {"y"});
             t.add("y", {"x"});
             t.add("z", {"x"});
         },
         {"x", "y", "z"}, "dependency cycle"},
        {"load throws",
         [](Catalogue& t) {
             // Added directly, since Catalogue::add would install its own load function. The
             // exception must not leave load(): it is logged, and the dependent is refused.
             t.packages.add({.name = "broken", .load = [](Game&) { throw std::runtime_error("no textures"); }});
             t.add("user", {"broken"});
         },
         {"broken", "user"}, "\"broken\" failed to load: no textures"},
    };
    for (const auto& c : cases) {
        // New for each row, so no package or log line of an earlier case can satisfy a later one.
        Catalogue t;
        t.add("fine");
        c.make(t);
        std::vector<std::string> names = c.refused;
        // Asked for along with the refused ones: load answers false, yet this package must still
        // be loaded.
        names.push_back("fine");
        EXPECT_FALSE(t.packages.load(names)) << c.what;
        EXPECT_TRUE(t.packages.has("fine")) << c.what;
        for (const auto& n : c.refused) EXPECT_FALSE(t.packages.has(n)) << c.what << ": " << n;
        EXPECT_TRUE(t.game.log().contains(c.log)) << c.what;
    }
}

TEST_F(PackagesTest, OptionalCycleDoesNotRefuse) {
    // An optional dependency only affects the order, so where two of them form a loop one package
    // simply goes first. Which one is left open here.
    add("p", {}, {"q"});
    add("q", {}, {"p"});
    EXPECT_TRUE(packages.load({"p", "q"}));
    EXPECT_EQ(packages.loaded().size(), 2u);
}

TEST_F(PackagesTest, LoadAllTakesTheGameAndThatWorldsOwnPackages) {
    add("base");
    add("browser", {"base"}, {}, "freeworld");
    add("other_world", {}, {}, "adventure");
    packages.load_all("freeworld");
    EXPECT_TRUE(packages.has("base"));
    EXPECT_TRUE(packages.has("browser"));
    EXPECT_TRUE(packages.has("pkgtest_registered"));
    EXPECT_FALSE(packages.has("other_world"));
    // known() asks whether a package is in the catalogue, has() whether it is loaded.
    EXPECT_TRUE(packages.known("other_world"));
    EXPECT_FALSE(packages.known("ghost"));

    Game plain;
    plain.packages().add({.name = "own", .world = "freeworld"});
    // Without a world name, a package tied to a world is passed over, and that does not count as a
    // failure.
    EXPECT_TRUE(plain.packages().load_all());
    EXPECT_FALSE(plain.packages().has("own"));
}

TEST_F(PackagesTest, DirectoriesAreAbsoluteUnderTheGame) {
    Game g(GameOptions{.game_dir = "/opt/voxel"});
    g.packages().add({.name = "default", .dir = "mods/default"});
    g.packages().add({.name = "flowers"});
    g.packages().add({.name = "tindrel", .world = "freeworld"});
    // A relative directory is joined to game_dir. Without one, the path is made from the name,
    // under mods or, for a package with a world, under worlds/<world>/mods. Nothing has been
    // loaded here: the catalogue entry is enough.
    EXPECT_EQ(g.packages().dir("default"), std::filesystem::path("/opt/voxel/mods/default"));
    EXPECT_EQ(g.packages().dir("flowers"), std::filesystem::path("/opt/voxel/mods/flowers"));
    EXPECT_EQ(g.packages().dir("tindrel"), std::filesystem::path("/opt/voxel/worlds/freeworld/mods/tindrel"));
    EXPECT_FALSE(g.packages().dir("ghost"));
    EXPECT_TRUE(g.packages().dir("pkgtest_registered")->is_absolute());
}

TEST_F(PackagesTest, AfterLoadCallsRunOnceEverythingIsLoaded) {
    std::vector<std::string> seen;
    packages.add({.name = "first", .load = [&](Game& g) {
                      // Registered while "first" loads, when "second" cannot be loaded yet because
                      // it depends on it. Run straight after that load, the callback would note
                      // "after:0"; the expected "after:1" shows that it waits for the whole call.
                      g.packages().register_on_loaded([&] { seen.push_back("after:" + std::to_string(g.packages().has("second"))); });
                  }});
    packages.add({.name = "second", .depends = {"first"}});
    EXPECT_TRUE(packages.load({"second"}));
    EXPECT_EQ(seen, std::vector<std::string>{"after:1"});
    // Nothing new is loaded, and the callback does not run a second time.
    packages.load({"second"});
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(PackagesTest, RemovedPackageIsUnknownAndItsDependentsRefused) {
    add("frame");
    add("user", {"frame"});
    add("other");
    EXPECT_TRUE(packages.remove("frame"));
    EXPECT_FALSE(packages.known("frame"));
    EXPECT_FALSE(packages.remove("frame"));
    // "user" is still in the catalogue, but the dependency it names is gone.
    EXPECT_FALSE(packages.load({"user"}));
    EXPECT_TRUE(packages.load({"other"}));
    EXPECT_FALSE(packages.remove("other"));  // loaded already
    EXPECT_TRUE(packages.known("other"));
    EXPECT_TRUE(packages.known("pkgtest_registered"));  // the others keep their entries
}

TEST_F(PackagesTest, UnknownNameIsRefused) {
    EXPECT_FALSE(packages.load({"ghost"}));
    EXPECT_TRUE(game.log().contains("\"ghost\" is not known"));
}

}  // namespace
}  // namespace engine
