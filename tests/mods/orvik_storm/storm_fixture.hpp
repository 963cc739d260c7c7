#pragma once
// The framework's flat test world with the storm package loaded as well.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/objects.hpp"
#include "engine/protection.hpp"
#include "engine/settings.hpp"
#include "mods/orvik/fixture.hpp"
#include "mods/orvik_storm/orvik_storm.hpp"

namespace orvik_storm::test {

using engine::ObjectRef;
using engine::Vec3;
using orvik::Bot;

class StormTest : public orvik::test::OrvikTest {
protected:
    // The storm stands here in most tests.
    static constexpr Vec3 kAt{0, kGround + 1.5, 0};

    void SetUp() override {
        // Read by the dropped item and the package at their load.
        if (ttl) game.settings().set("item_entity_ttl", *ttl);
        OrvikTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(game.packages().load({kPackage}));
        st = game.table<OrvikStorm>(kPackage);
        ASSERT_NE(st, nullptr);
    }

    // A bot of the kind standing still: its tick runs only its own step (the whirlwind).
    Bot& still(const std::string& kind, Vec3 at = kAt) {
        ObjectRef obj = add(kind, at);
        Bot& b = bot(obj);
        b.controlled = 1;
        return b;
    }
    ObjectRef item(Vec3 at, const std::string& name = "default:dirt") {
        return game.objects().add_item(at, engine::ItemStack(name));
    }
    // The carrier an object rides on; null when it rides none.
    static Carrier* carrier_of(ObjectRef obj) {
        std::optional<engine::Attachment> at = obj.get_attach();
        return at ? at->parent.entity_as<Carrier>() : nullptr;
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
    void protect_everything() {
        game.protection().register_protection([](Vec3, const std::string& name) -> std::optional<bool> {
            if (name.empty()) return true;
            return std::nullopt;
        });
    }

    std::optional<std::string> ttl;
    OrvikStorm* st = nullptr;
};

}  // namespace orvik_storm::test
