/*
 * Sets up a running game with the alien package loaded and gives the alien tests their helpers.
 * SetUp builds on the base fixture, loads the blast package and then the alien package, keeps the
 * latter's table in t, registers the dummy target and takes one step. A test then usually scripts
 * the random draws, places nodes, bots or dummies, fires a weapon or runs an action, and advances
 * time with run. Results are read back from nodes, health, entity counts and the effects journal.
 * The draws, the map and the protection rules belong to the one game, so they carry over between
 * the cases of a looped test.
 */
#pragma once
// The framework's flat world with the blast library (or, with_blast() false, a package of that
// name that sets no table) and the alien package. "t:dummy" is a non-physical target of 1000
// health with a `type` field that remembers who punched it last.
#include <gtest/gtest.h>

#include <deque>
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
#include "mods/orvik_aliens/orvik_aliens.hpp"
#include "tests/mods/orvik/fixture.hpp"

namespace orvik_aliens::test {

using engine::ObjectRef;
using engine::Vec3;
using orvik::Bot;
using orvik::Orvik;

class Dummy : public engine::Entity {
public:
    ObjectRef puncher;
    // Answers "npc" for type and an empty value for other names, so code that asks for a type sees
    // a typed target.
    engine::Value field(std::string_view name) const override {
        return name == "type" ? engine::Value("npc") : engine::Value();
    }
    // Records the puncher and returns false. The punch still costs health, which the tests read
    // back from the object.
    bool on_punch(ObjectRef p, double, const engine::ToolCapabilities&, std::optional<Vec3>, int) override {
        puncher = p;
        return false;
    }
};

inline std::string entity(const std::string& kind) { return std::string(kPackage) + ":" + kind; }

class AliensTest : public orvik::test::OrvikTest {
protected:
    static constexpr Vec3 kAt{0, kGround + 1.5, 0};

    virtual bool with_blast() const { return true; }

    void SetUp() override {
        OrvikTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so this one has to
        // stop by itself.
        if (HasFatalFailure()) return;
        if (!with_blast())
            game.packages().add({.name = kBlastPackage, .dir = "mods/orvik", .load = [](engine::Game&) {}});
        ASSERT_TRUE(game.packages().load({kBlastPackage, kPackage}));
        t = game.table<OrvikAliens>(kPackage);
        ASSERT_NE(t, nullptr);
        engine::EntityKind k;
        k.initial_properties.hp_max = 1000;
        k.initial_properties.physical = false;
        k.make = [] { return std::make_unique<Dummy>(); };
        ASSERT_TRUE(game.objects().register_entity("t:dummy", k));
        // The first step creates the framework's shared tool inventory.
        game.step(0.05);
    }

    // The package's draws answered from a list, then by the lower bound.
    void script(std::vector<int> draws) {
        // The queue is shared, so copies of the function go on through one list instead of each
        // starting again at its front.
        auto queue = std::make_shared<std::deque<int>>(draws.begin(), draws.end());
        // The upper bound is ignored and listed values are returned unchecked: a test must list
        // draws in the order the code asks for them.
        t->random = [queue](int a, int) {
            if (queue->empty()) return a;
            const int v = queue->front();
            queue->pop_front();
            return v;
        };
    }
    ObjectRef dummy(Vec3 pos) { return game.objects().add_entity(pos, "t:dummy"); }
    Dummy* as_dummy(ObjectRef obj) { return obj.entity_as<Dummy>(); }
    std::string node(Vec3 pos) { return game.map().get_node(pos).name; }
    void set(Vec3 pos, const std::string& name) { game.map().set_node(pos, engine::Node{name}); }
    void run(double seconds, double dt = 0.05) {
        // The small margin absorbs rounding in the repeated additions, so run(0.6) makes 12 steps
        // of 0.05 and not 13.
        for (double s = 0; s < seconds - 1e-9; s += dt) game.step(dt);
    }
    size_t journal(const std::string& kind, const std::string& name) {
        return game.effects().journal_count(kind, name);
    }
    size_t count(const std::string& name) {
        size_t n = 0;
        for (ObjectRef obj : game.objects().entities())
            if (obj.get_entity_name() == name) ++n;
        return n;
    }
    void protect(Vec3 cell) {
        // Both sides are rounded, so a position anywhere in the node matches. Other cells get
        // nullopt, which leaves them undecided by this rule.
        const Vec3 c = engine::round(cell);
        game.protection().register_protection([c](Vec3 p, const std::string&) -> std::optional<bool> {
            if (engine::round(p) == c) return true;
            return std::nullopt;
        });
    }
    // A player standing at pos looking along +z (yaw 0), level.
    engine::Player& shooter(Vec3 pos = {0, kGround + 0.5, 0}) {
        engine::Player& p = player();
        p.set_pos(pos);
        p.set_look_horizontal(0);
        p.set_look_vertical(0);
        return p;
    }
    void fire(engine::Player& p, const std::string& item,
              const engine::PointedThing& pointed = engine::PointedThing::nothing()) {
        // Replaces whatever the player wields with one fresh item before using it.
        p.inventory().set_stack("main", p.get_wield_index(), engine::ItemStack(item));
        game.interact().use_item(p, pointed);
    }

    OrvikAliens* t = nullptr;
};

}  // namespace orvik_aliens::test
