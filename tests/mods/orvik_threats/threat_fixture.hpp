#pragma once
// The framework's small flat world with the threat pack (and, unless a test says otherwise, the
// blast package and the fire package), scripted draws of the pack, and two test entities:
// "t:thing" (20 health, keeps any script field, type "animal") and "t:rock" (20 health, keeps
// no script field at all).
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "builtin/game/item_entity.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "mods/orvik_threats/orvik_threats.hpp"
#include "tests/mods/orvik/fixture.hpp"

namespace orvik_threats::test {

using engine::ObjectRef;
using engine::Vec3;
using orvik::Bot;

class Thing : public engine::Entity {
public:
    std::map<std::string, engine::Value, std::less<>> vars{{"type", "animal"}};
    engine::Value field(std::string_view name) const override {
        auto it = vars.find(name);
        return it == vars.end() ? engine::Value() : it->second;
    }
    bool set_field(std::string_view name, engine::Value value) override {
        vars.insert_or_assign(std::string(name), std::move(value));
        return true;
    }
};

class ThreatTest : public orvik::test::OrvikTest {
protected:
    // The packages loaded beside the framework.
    virtual std::vector<std::string> packages() const { return {"fire", "orvik_nitroglycerine", kPackage}; }
    // Runs before the packages load (stand-ins for packages a test wants absent).
    virtual void before_load() {}
    // A package of that name that stays absent: its load fails.
    void absent(const std::string& name) {
        absent_ = true;
        game.packages().add({.name = name, .load = [](engine::Game&) { throw std::runtime_error("absent"); }});
    }

    void SetUp() override {
        OrvikTest::SetUp();
        if (HasFatalFailure()) return;
        register_things();
        before_load();
        const bool loaded = game.packages().load(packages());
        // A package made absent fails its load, so the call reports a failure.
        if (!absent_) {
            ASSERT_TRUE(loaded);
        }
        t = game.table<OrvikThreats>(kPackage);
        ASSERT_NE(t, nullptr);
        t->random = [this](int a, int b) {
            if (!script.empty()) {
                const int v = script.front();
                script.pop_front();
                return v;
            }
            return low ? a : b;
        };
    }

    void register_things() {
        for (const char* name : {"t:thing", "t:rock"}) {
            engine::EntityKind k;
            k.initial_properties.hp_max = 20;
            k.initial_properties.physical = false;
            k.initial_properties.collisionbox = {-0.3, 0, -0.3, 0.3, 1, 0.3};
            const bool keeps = std::string(name) == "t:thing";
            k.make = [keeps]() -> std::unique_ptr<engine::Entity> {
                if (keeps) return std::make_unique<Thing>();
                return std::make_unique<engine::Entity>();
            };
            game.objects().register_entity(name, k);
        }
    }

    static std::string entity(const std::string& kind) { return std::string(kPackage) + ":" + kind; }
    static Vec3 ground(double x, double z) { return {x, kGround + 1.5, z}; }
    ObjectRef thing(double x, double z, const std::string& name = "t:thing") {
        return game.objects().add_entity({x, kGround + 0.5, z}, name);
    }
    int hp(ObjectRef obj) { return obj.get_hp().value_or(-1); }
    void wall(double x, double z0, double z1, int height = 4) {
        for (double z = z0; z <= z1; ++z)
            for (int y = 1; y <= height; ++y) game.map().set_node({x, double(kGround + y), z}, {"default:stone"});
    }

    OrvikThreats* t = nullptr;
    // Draws: scripted values first, then the highest bound (no 1-in-n succeeds) or the lowest.
    std::deque<int> script;
    bool low = false;
    bool absent_ = false;
};

}  // namespace orvik_threats::test
