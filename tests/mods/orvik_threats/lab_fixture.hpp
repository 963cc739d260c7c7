/*
 * Builds a world in which the threat pack runs with its chance and its protection under the test's
 * control. SetUp registers the test entity, loads the packages, fetches the pack's table and only
 * then replaces its random source and adds a protection rule. Both hooks read the fixture's
 * script, high and guarded fields at each call, so a test steers the pack by changing those fields
 * between calls. Tests place nodes and entities with the small helpers, run the pack's code or
 * game time, and read the map back.
 */
#pragma once
// The framework's small flat world with the threat pack (and, unless a test says otherwise, the
// blast package), scripted draws of the pack, a protection set, and a plain test entity "t:thing"
// whose team, type and ice mark a test sets.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/effects.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/protection.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "mods/orvik_threats/lab.hpp"
#include "mods/orvik_threats/orvik_threats.hpp"
#include "tests/mods/orvik/fixture.hpp"

namespace orvik_threats::world_test {

using engine::IVec3;
using engine::ObjectRef;
using engine::Vec3;

class WorldThing : public engine::Entity {
public:
    std::string team = "monster";
    bool ice = false;
    engine::Value field(std::string_view name) const override {
        // The ice mark reads as 1 when set and as an empty value when not, the same answer an
        // unknown field gets.
        if (name == "team") return team;
        if (name == "orvik_ice") return ice ? engine::Value(1) : engine::Value();
        return {};
    }
};

class WorldTest : public orvik::test::OrvikTest {
protected:
    // SetUp asks this, not the constructor, so a subclass's override decides which packages are
    // loaded.
    virtual bool with_blast() const { return true; }

    void SetUp() override {
        OrvikTest::SetUp();
        engine::EntityKind k;
        k.initial_properties.hp_max = 100;
        k.initial_properties.visual = "sprite";
        k.make = [] { return std::make_unique<WorldThing>(); };
        game.objects().register_entity("t:thing", std::move(k));
        std::vector<std::string> names = {"stairs", "vessels"};
        if (with_blast())
            names.push_back("orvik_nitroglycerine");
        else  // known packages load as optional dependencies: this one fails its load instead
            game.packages().add({.name = "orvik_nitroglycerine",
                                 .load = [](engine::Game&) { throw std::runtime_error("absent"); }});
        names.push_back("orvik_threats");
        const bool loaded = game.packages().load(names);
        // Without the blast package the throwing entry may make load report failure, so the result
        // counts only when every package should load.
        if (with_blast()) {
            ASSERT_TRUE(loaded);
        }
        t = game.table<OrvikThreats>("orvik_threats");
        ASSERT_NE(t, nullptr);
        lab = t->lab.get();
        ASSERT_NE(lab, nullptr);
        // Scripted draws come back as they are, without a check against a and b. With script {4,
        // 1} and high set, the first draw gives 4, the second 1, and every later one its own upper
        // bound b.
        t->random = [this](int a, int b) {
            if (!script.empty()) {
                const int v = script.front();
                script.pop_front();
                return v;
            }
            return high ? b : a;
        };
        // The player's name is ignored, so a guarded node is protected from everybody. An empty
        // answer leaves the decision to other rules instead of declaring the place free.
        game.protection().register_protection([this](Vec3 p, const std::string&) -> std::optional<bool> {
            if (guarded.count(engine::to_node(p))) return true;
            return std::nullopt;
        });
    }

    void set(Vec3 p, const std::string& name, int param2 = 0) {
        ASSERT_TRUE(game.map().set_node(p, engine::Node{name, 0, uint8_t(param2)})) << name;
    }
    std::string at(Vec3 p) { return game.map().get_node(p).name; }
    int param2(Vec3 p) { return game.map().get_node(p).param2; }
    bool timer_on(Vec3 p) { return game.map().get_timer(p).is_started(); }
    const engine::NodeDef& def(const std::string& name) {
        const engine::NodeDef* d = game.registry().node(name);
        EXPECT_NE(d, nullptr) << name;
        // The failed expectation does not end the test, so a missing node yields this empty
        // definition. It is static because the function returns a reference.
        static const engine::NodeDef none;
        return d ? *d : none;
    }
    ObjectRef thing(Vec3 pos, const std::string& team = "monster", int hp = 100) {
        ObjectRef obj = game.objects().add_entity(pos, "t:thing");
        if (WorldThing* th = obj.entity_as<WorldThing>()) th->team = team;
        obj.set_hp(hp);
        return obj;
    }
    // Fills the box with one node through a bulk write.
    void fill(Vec3 a, Vec3 b, const std::string& name) {
        engine::VoxelManip vm(game.map());
        vm.read_from_map(a, b);
        const engine::content_t c = game.registry().id_of(name);
        // Both corners belong to the box: from -1 to 1 on each axis makes 27 nodes.
        const IVec3 lo = engine::to_node(a), hi = engine::to_node(b);
        for (int z = lo.z; z <= hi.z; ++z)
            for (int y = lo.y; y <= hi.y; ++y)
                for (int x = lo.x; x <= hi.x; ++x) vm.set_node_at({x, y, z}, {c, 0, 0});
        vm.write_to_map();
    }
    size_t sounds(const std::string& name) { return game.effects().journal_count("sound", name); }

    OrvikThreats* t = nullptr;
    Lab* lab = nullptr;
    std::deque<int> script;  // the pack's next draws; then the upper bound (or the lower one)
    bool high = true;
    std::set<IVec3> guarded;
};

}  // namespace orvik_threats::world_test
