#pragma once
// The framework's small flat world with the blast library loaded, scripted draws, and a few test
// entities and nodes: "t:dummy" (100 health, floats, a sprite), "t:mesh" (a creature drawn as a
// mesh), "t:body" (a lying body: field `type` ""), "t:bomb" (a walkable block with three tiles
// whose blast callback is recorded) and "t:plant" (not walkable, drops "t:seed").
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/effects.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/protection.hpp"
#include "engine/registry.hpp"
#include "mods/orvik_nitroglycerine/nitroglycerine.hpp"
#include "tests/mods/orvik/fixture.hpp"

namespace orvik_nitroglycerine::test {

using engine::ObjectRef;
using engine::Vec3;

class Dummy : public engine::Entity {
public:
    std::string type = "thing";
    engine::Value field(std::string_view name) const override {
        if (name == "type") return type;
        return {};
    }
};

class NitroTest : public orvik::test::OrvikTest {
protected:
    void SetUp() override {
        OrvikTest::SetUp();
        register_test_content();
        ASSERT_TRUE(game.packages().load({kPackage}));
        n = game.table<OrvikNitroglycerine>(kPackage);
        ASSERT_NE(n, nullptr);
        n->random = [this](int a, int b) {
            draws.emplace_back(a, b);
            if (!script.empty()) {
                const int v = script.front();
                script.pop_front();
                return v;
            }
            return low ? a : b;
        };
        game.protection().register_protection([this](Vec3 p, const std::string&) -> std::optional<bool> {
            if (guarded.count(engine::to_node(p))) return true;
            return std::nullopt;
        });
    }

    void register_test_content() {
        engine::Registry& reg = game.registry();
        engine::NodeDef bomb;
        bomb.name = "t:bomb";
        bomb.tiles = {"t_top.png", "t_bottom.png", "t_side.png"};
        bomb.on_blast = [this](Vec3 p, double r) {
            blasted.push_back(p);
            blast_radius = r;
            return std::vector<engine::ItemStack>{};
        };
        reg.register_node(bomb);
        engine::NodeDef plant;
        plant.name = "t:plant";
        plant.walkable = false;
        plant.tiles = {"t_plant.png"};
        plant.drop = engine::Drop{};
        plant.drop->text = "t:seed";
        reg.register_node(plant);
        engine::ItemDef seed;
        seed.name = "t:seed";
        reg.register_craftitem(seed);

        auto kind = [this](const std::string& name, int hp, const std::string& visual, const std::string& type) {
            engine::EntityKind k;
            k.initial_properties.hp_max = hp;
            k.initial_properties.visual = visual;
            k.initial_properties.mesh = visual == "mesh" ? "t_creature.b3d" : "";
            k.initial_properties.visual_size = {2, 3, 2};
            k.initial_properties.collisionbox = {-0.4, 0, -0.4, 0.4, 1.8, 0.4};
            k.make = [type] {
                auto d = std::make_unique<Dummy>();
                d->type = type;
                return d;
            };
            game.objects().register_entity(name, k);
        };
        kind("t:dummy", 100, "sprite", "thing");
        kind("t:mesh", 10, "mesh", "animal");
        kind("t:body", 10, "sprite", "");
    }

    // Fills the box (corners included) with one node, in bulk.
    void fill(Vec3 a, Vec3 b, const std::string& name) {
        for (double z = a.z; z <= b.z; ++z)
            for (double y = a.y; y <= b.y; ++y)
                for (double x = a.x; x <= b.x; ++x) game.map().swap_node({x, y, z}, engine::Node{name});
    }
    std::string node(Vec3 p) { return game.map().get_node(p).name; }
    std::vector<ObjectRef> of_kind(const std::string& name) {
        std::vector<ObjectRef> out;
        for (ObjectRef obj : game.objects().entities())
            if (obj.get_entity_name() == name) out.push_back(obj);
        return out;
    }
    // The items lying as dropped items, "name count" each.
    std::multiset<std::string> items() {
        std::multiset<std::string> out;
        for (ObjectRef obj : of_kind("__builtin:item")) out.insert(obj.field("itemstring").as_string());
        return out;
    }
    size_t spawners(const std::string& texture) { return game.effects().journal_count("spawner", texture); }
    // Runs until the predicate holds or the seconds are up; true when it held.
    template <class Fn>
    bool run_until(double seconds, Fn&& done) {
        for (double t = 0; t < seconds; t += engine::Game::kDefaultStep) {
            if (done()) return true;
            game.step();
        }
        return done();
    }

    OrvikNitroglycerine* n = nullptr;
    // Draws: scripted values first, then the lowest bound (every 1-in-n succeeds) or the highest.
    std::deque<int> script;
    bool low = false;
    std::vector<std::pair<int, int>> draws;
    std::set<engine::IVec3> guarded;
    std::vector<Vec3> blasted;
    double blast_radius = 0;
};

}  // namespace orvik_nitroglycerine::test
