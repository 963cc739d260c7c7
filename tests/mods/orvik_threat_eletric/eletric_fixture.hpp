#pragma once
// The framework's flat world with the electric library, the blast library (or, with_blast()
// false, a package of that name that sets no table) and the electric threats.
// "t:dummy" is a plain, non-physical target of 1000 health with a settable team and `dead` mark.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/effects.hpp"
#include "engine/entity.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "engine/players.hpp"
#include "engine/protection.hpp"
#include "engine/scheduler.hpp"
#include "mods/orvik_electric/electric.hpp"
#include "mods/orvik_threat_eletric/orvik_threat_eletric.hpp"
#include "tests/mods/orvik/fixture.hpp"

namespace orvik_threat_eletric::test {

using engine::ObjectRef;
using engine::Vec3;
using orvik::Bot;
using orvik::Orvik;

class Dummy : public engine::Entity {
public:
    std::string team;
    bool dead = false;
    engine::Value field(std::string_view name) const override {
        if (name == "team" && !team.empty()) return engine::Value(team);
        if (name == "dead" && dead) return engine::Value(true);
        return {};
    }
};

inline std::string entity(const char* kind) { return std::string(kPackage) + ":" + kind; }

class EletricTest : public orvik::test::OrvikTest {
protected:
    static constexpr Vec3 kAt{0, kGround + 1.5, 0};

    virtual bool with_blast() const { return true; }

    void SetUp() override {
        OrvikTest::SetUp();
        if (HasFatalFailure()) return;
        if (!with_blast())
            game.packages().add({.name = kBlastPackage, .dir = "mods/orvik", .load = [](engine::Game&) {}});
        ASSERT_TRUE(game.packages().load({"dye", kElectricPackage, kBlastPackage, kPackage}));
        t = game.table<OrvikThreatEletric>(kPackage);
        ASSERT_NE(t, nullptr);
        engine::EntityKind k;
        k.initial_properties.hp_max = 1000;
        k.initial_properties.physical = false;
        k.make = [] { return std::make_unique<Dummy>(); };
        ASSERT_TRUE(game.objects().register_entity("t:dummy", k));
        // The first step creates the framework's shared tool inventory.
        game.step(0.05);
    }

    ObjectRef dummy(Vec3 pos, const std::string& team = "x") {
        ObjectRef obj = game.objects().add_entity(pos, "t:dummy");
        if (auto* d = obj.entity_as<Dummy>()) d->team = team;
        return obj;
    }
    // A terminator that runs only its own step (and what the test calls).
    Bot& terminator(const char* kind, Vec3 at = kAt) {
        ObjectRef obj = add(entity(kind), at);
        Bot& b = bot(obj);
        b.controlled = 1;
        return b;
    }
    ObjectRef punch(ObjectRef target, ObjectRef puncher, double damage) {
        target.punch(puncher, 1, Orvik::hit_caps(damage));
        return target;
    }
    std::string node(Vec3 pos) { return game.map().get_node(pos).name; }
    void set(Vec3 pos, const std::string& name) { game.map().set_node(pos, engine::Node{name}); }
    size_t journal(const std::string& kind, const std::string& name) {
        return game.effects().journal_count(kind, name);
    }
    // Zap sparks: one spawner per zap that reached a living object.
    size_t zaps() {
        return journal("spawner", std::string(orvik_electric::kSparkTexture) + "^[colorize:#ffffffff");
    }
    void run(double seconds, double dt = 0.05) {
        for (double s = 0; s < seconds - 1e-9; s += dt) game.step(dt);
    }
    void protect_everything() {
        game.protection().register_protection(
            [](Vec3, const std::string&) -> std::optional<bool> { return true; });
    }
    std::vector<ObjectRef> items(const std::string& name = "") {
        std::vector<ObjectRef> out;
        for (ObjectRef obj : game.objects().entities())
            if (!obj.field("itemstring").is_nil() &&
                (name.empty() || engine::ItemStack(obj.field("itemstring").as_string()).name == name))
                out.push_back(obj);
        return out;
    }

    OrvikThreatEletric* t = nullptr;
};

}  // namespace orvik_threat_eletric::test
