#pragma once
// The framework's flat test world with the mass destruction package, the blast library and (unless
// a test says otherwise) the electric library. Shocks are counted by the electric library's sound
// on the shocked object.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/effects.hpp"
#include "engine/interact.hpp"
#include "engine/map.hpp"
#include "engine/packages.hpp"
#include "engine/objects.hpp"
#include "engine/players.hpp"
#include "engine/protection.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "mods/orvik_electric/electric.hpp"
#include "mods/orvik_massdestruction/orvik_massdestruction.hpp"
#include "mods/orvik_nitroglycerine/nitroglycerine.hpp"
#include "tests/mods/orvik/fixture.hpp"

namespace orvik_massdestruction::test {

using engine::ObjectRef;
using engine::Vec3;
using orvik::Bot;

class MassTest : public orvik::test::OrvikTest {
protected:
    virtual bool with_electric() const { return true; }

    void SetUp() override {
        OrvikTest::SetUp();
        if (HasFatalFailure()) return;
        // Absent: a package of that name that sets no table, so the presence check fails.
        if (!with_electric())
            game.packages().add({.name = kElectricPackage, .dir = "mods/orvik", .load = [](engine::Game&) {}});
        ASSERT_TRUE(game.packages().load({kElectricPackage, kBlastPackage, kPackage}));
        m = game.table<OrvikMassdestruction>(kPackage);
        ASSERT_NE(m, nullptr);
        game.protection().register_protection([this](Vec3 p, const std::string&) -> std::optional<bool> {
            if (guarded.count(engine::to_node(p))) return true;
            return std::nullopt;
        });
    }

    std::string node(Vec3 pos) { return game.map().get_node(pos).name; }
    void set(Vec3 pos, const std::string& name) { game.map().set_node(pos, engine::Node{name}); }
    void guard(Vec3 pos) { guarded.insert(engine::to_node(pos)); }
    size_t sounds(const std::string& name) { return game.effects().journal_count("sound", name); }
    // Blasts heard so far, and uranium-sized ones (radius above 9).
    size_t blasts() { return sounds("orvik_nitroglycerine_explode"); }
    size_t big_blasts() { return sounds("orvik_nitroglycerine_nuke"); }
    // Shocks the electric library began on the object.
    size_t shocks(ObjectRef obj) {
        size_t n = 0;
        for (const engine::Effect& e : game.effects().journal())
            if (e.kind == "sound" && e.name == orvik_electric::kSound && e.object == obj.id()) ++n;
        return n;
    }
    std::vector<ObjectRef> all(const std::string& kind) {
        std::vector<ObjectRef> out;
        for (ObjectRef obj : game.objects().entities())
            if (obj.get_entity_name() == kind) out.push_back(obj);
        return out;
    }
    void run(double seconds, double dt = 0.05) {
        for (double t = 0; t < seconds - 1e-9; t += dt) game.step(dt);
    }
    // A bot of the kind that acts only through what the test calls.
    Bot& still(const std::string& kind, Vec3 at = {0, kGround + 1.5, 0}) {
        Bot& b = bot(add(kind, at));
        b.controlled = 1;
        return b;
    }
    static engine::ToolCapabilities fleshy(int damage) {
        engine::ToolCapabilities caps;
        caps.full_punch_interval = 1;
        caps.damage_groups["fleshy"] = damage;
        return caps;
    }

    OrvikMassdestruction* m = nullptr;
    std::set<engine::IVec3> guarded;
};

class MassNoElectricTest : public MassTest {
protected:
    bool with_electric() const override { return false; }
};

}  // namespace orvik_massdestruction::test
