#pragma once
// The framework's flat world with the shock and lightning library, and with or without the blast
// library (absent: a package of that name that sets no table, so the presence check fails).
// "t:dummy" is a plain, non-physical target of 100 health with a settable team.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/effects.hpp"
#include "engine/entity.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "engine/random.hpp"
#include "engine/scheduler.hpp"
#include "mods/orvik_electric/electric.hpp"
#include "tests/mods/orvik/fixture.hpp"

namespace orvik_electric::test {

using engine::ObjectRef;
using engine::Vec3;
using orvik::Bot;
using orvik::Orvik;

class Dummy : public engine::Entity {
public:
    std::string team;
    engine::Value field(std::string_view name) const override {
        if (name == "team" && !team.empty()) return engine::Value(team);
        return {};
    }
};

class ElectricTest : public orvik::test::OrvikTest {
protected:
    virtual bool with_blast() const { return false; }

    void SetUp() override {
        OrvikTest::SetUp();
        if (HasFatalFailure()) return;
        if (!with_blast())
            game.packages().add({.name = kBlastPackage, .dir = "mods/orvik", .load = [](engine::Game&) {}});
        ASSERT_TRUE(game.packages().load({kPackage}));
        e = game.table<OrvikElectric>(kPackage);
        ASSERT_NE(e, nullptr);
        engine::EntityKind k;
        k.initial_properties.hp_max = 100;
        k.initial_properties.physical = false;
        k.make = [] { return std::make_unique<Dummy>(); };
        ASSERT_TRUE(game.objects().register_entity("t:dummy", k));
    }

    ObjectRef dummy(Vec3 pos, const std::string& team = "") {
        ObjectRef obj = game.objects().add_entity(pos, "t:dummy");
        if (auto* d = obj.entity_as<Dummy>()) d->team = team;
        return obj;
    }
    std::string node(Vec3 pos) { return game.map().get_node(pos).name; }
    void set(Vec3 pos, const std::string& name) { game.map().set_node(pos, engine::Node{name}); }
    size_t sounds(const std::string& name) { return game.effects().journal_count("sound", name); }
    // Zap sparks, one spawner per zap that reached a living object.
    size_t zaps() {
        return game.effects().journal_count("spawner", std::string(kSparkTexture) + "^[colorize:#ffffffff");
    }
    // Restarts the game's random source, and gives a copy that draws what it will.
    engine::PseudoRandom reseed(uint64_t seed) {
        game.random().seed(seed);
        return engine::PseudoRandom(seed);
    }

    OrvikElectric* e = nullptr;
};

}  // namespace orvik_electric::test
