/*
 * Builds the world that the firearm tests share and gives them short ways to act on it and look at
 * the result. SetUp first runs the base fixture and then fetches the Shooter table, so sh is null
 * until it has finished. Shots go through the normal item interaction, and their effects are read
 * back from the sound journal, the wielded stack and the object counts. Two kinds of time are
 * separate here: game.run moves the game on, while the mod's clock returns wall, which stays put
 * until a test changes it.
 */
#pragma once
// The base world with the explosives and the firearm package, a creature kind the firearms may
// hit ("mobs:dummy", 100 health, floating) and a replaced wall clock.
#include <memory>
#include <string>
#include <vector>

#include "engine/effects.hpp"
#include "engine/entity.hpp"
#include "engine/objects.hpp"
#include "mods/shooter/shooter.hpp"
#include "tests/mods/default/fixture.hpp"

namespace shooter::test {

inline constexpr const char* kDummy = "mobs:dummy";

inline void register_dummy(engine::Game& game) {
    engine::EntityKind kind;
    kind.initial_properties.hp_max = 100;
    kind.initial_properties.physical = false;
    kind.initial_properties.collisionbox = {-0.5, -0.5, -0.5, 0.5, 0.5, 0.5};
    kind.make = [] { return std::make_unique<engine::Entity>(); };
    game.objects().register_entity(kDummy, std::move(kind));
}

class ShooterTest : public default_::test::DefaultTest {
protected:
    void configure() override { register_dummy(game); }
    std::vector<std::string> packages() const override { return {"default", "tnt", "shooter"}; }
    void SetUp() override {
        DefaultTest::SetUp();
        sh = game.table<Shooter>("shooter");
        ASSERT_NE(sh, nullptr);
        // The lambda reads the field on each call, so a later change to wall is seen without
        // setting the clock again.
        sh->clock = [this] { return wall; };
    }

    engine::ObjectRef dummy(engine::Vec3 pos) { return game.objects().add_entity(pos, kDummy); }
    size_t sounds(const std::string& name) { return game.effects().journal_count("sound", name); }
    void use(engine::Player& p, const engine::PointedThing& pt = engine::PointedThing::nothing()) {
        game.interact().use_item(p, pt);
    }
    engine::ItemStack wielded(engine::Player& p) { return p.get_wielded_item(); }
    size_t count_kind(const std::string& kind) {
        auto counts = game.objects().count_by_kind();
        // The key is looked up first, so a kind with no objects gives 0.
        return counts.count(kind) ? size_t(counts[kind]) : 0;
    }
    engine::ObjectRef first_of(const std::string& kind) {
        for (const auto& o : game.objects().entities())
            if (o.get_entity_name() == kind) return o;
        // With no match the reference is empty, and callers check valid() before using it.
        return {};
    }
    void creative(bool on) { game.settings().set_bool("creative_mode", on); }

    Shooter* sh = nullptr;
    int64_t wall = 1000;
};

}  // namespace shooter::test
