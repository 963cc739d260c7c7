/*
 * Sets up a small world for each test and supplies an entity whose behaviour is plugged in through
 * function members. build_world registers the nodes, loads the area, lays the floor and registers
 * two kinds whose factory passes each new Probe to `configure`. A test sets `configure`, calls
 * add, and then reads what the Probe recorded or works on the returned handle. The factory refers
 * to `configure` itself and not to a copy, so a change to it between two adds takes effect on the
 * next object.
 */
#pragma once
// A loaded patch of air over a stone floor (tops at y = 0.5), a few shaped nodes, and an entity
// kind whose callbacks each test sets as it needs.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/entity.hpp"
#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/players.hpp"
#include "engine/registry.hpp"

namespace engine::test {

class Probe : public Entity {
public:
    // Each callback may stay empty: the overrides below test it first, and then nothing runs,
    // on_punch answers false and get_staticdata gives `data`.
    std::function<void(Probe&, const std::string&, double)> activate;
    std::function<void(Probe&, double, const MoveResult&)> step;
    std::function<bool(Probe&, ObjectRef, double, int)> punched;
    std::function<void(Probe&, ObjectRef)> died;
    std::function<std::string(Probe&)> save;
    // Points at a flag the test owns. The destructor writes through it, so the flag must outlive
    // the Probe or be unhooked first, as disarm does.
    bool* destroyed = nullptr;

    std::string data;          // what it was activated with, and saves
    std::vector<double> away;  // seconds unloaded at each activation
    std::vector<int> punch_damage;
    int deaths = 0;
    MoveResult last_move;

    ~Probe() override {
        if (destroyed) *destroyed = true;
    }
    void on_activate(const std::string& staticdata, double dtime_s) override {
        // Recorded before the callback runs, so the callback may overwrite `data` and its value
        // stays.
        data = staticdata;
        away.push_back(dtime_s);
        if (activate) activate(*this, staticdata, dtime_s);
    }
    void on_step(double dtime, const MoveResult& mr) override {
        last_move = mr;
        if (step) step(*this, dtime, mr);
    }
    bool on_punch(ObjectRef puncher, double t, const ToolCapabilities&, std::optional<Vec3>,
                  int damage) override {
        punch_damage.push_back(damage);
        return punched ? punched(*this, puncher, t, damage) : false;
    }
    void on_death(ObjectRef killer) override {
        ++deaths;
        if (died) died(*this, killer);
    }
    std::string get_staticdata() override { return save ? save(*this) : data; }
    Value field(std::string_view name) const override { return name == "data" ? Value(data) : Value(); }
    bool set_field(std::string_view name, Value v) override {
        if (name != "data") return false;
        data = v.as_string();
        return true;
    }
};

inline ToolCapabilities fleshy(int damage, double full_punch_interval = 1.0) {
    ToolCapabilities c;
    c.full_punch_interval = full_punch_interval;
    c.damage_groups["fleshy"] = damage;
    return c;
}

class ObjectsTest : public ::testing::Test {
public:
    // The seed has to be settled here, since the Game takes its options when constructed.
    explicit ObjectsTest(GameOptions options = {}) : game(with_seed(std::move(options))) {}
    ~ObjectsTest() override { configure = nullptr; }

    static GameOptions with_seed(GameOptions o) {
        if (!o.seed) o.seed = 7;
        return o;
    }

    void SetUp() override { build_world(); }
    // The callbacks hold the test's locals, which are gone by the time the game shuts down.
    void TearDown() override { disarm(game); }
    // Static, so a test with a Game of its own can call it too. It reaches the live entities only
    // and leaves `configure` alone; the destructor empties that.
    static void disarm(Game& g) {
        for (ObjectRef r : g.objects().entities())
            if (Probe* p = r.entity_as<Probe>()) {
                p->activate = nullptr;
                p->step = nullptr;
                p->punched = nullptr;
                p->died = nullptr;
                p->save = nullptr;
                p->destroyed = nullptr;
            }
    }

    void build_world() { build_world(game, configure); }

    // The same world in any game (tests that reopen a world use it on each Game).
    static void build_world(Game& g, std::function<void(Probe&)>& configure) {
        // Must come before emerge_area, so that nothing but air is put into the loaded area.
        g.map().set_generator({});
        auto node = [&](const std::string& name, const std::function<void(NodeDef&)>& edit) {
            NodeDef d;
            d.name = name;
            edit(d);
            g.registry().register_node(d);
        };
        node("t:stone", [](NodeDef&) {});
        node("t:slab", [](NodeDef& d) {
            d.drawtype = "nodebox";
            d.paramtype2 = "facedir";
            d.node_box.type = "fixed";
            // Fills the lower half of the node: a slab at y = 1 spans 0.5 to 1.0.
            d.node_box.fixed = {Box{-0.5, -0.5, -0.5, 0.5, 0.0, 0.5}};
        });
        node("t:water", [](NodeDef& d) {
            d.walkable = false;
            d.drowning = 2;
        });
        node("t:lava", [](NodeDef& d) {
            d.walkable = false;
            d.damage_per_second = 4;
        });
        ASSERT_TRUE(g.map().emerge_area({-32, -16, -32}, {47, 31, 47}));
        // The floor covers only -10 to 10 in x and z; beyond it the loaded area has nothing to
        // stand on.
        for (int x = -10; x <= 10; ++x)
            for (int z = -10; z <= 10; ++z)
                g.map().set_node({double(x), 0, double(z)}, Node{"t:stone", 0, 0});
        EntityKind kind;
        kind.initial_properties.hp_max = 10;
        // Holds a reference, so the caller's `configure` must outlive every Probe made in this
        // Game.
        kind.make = [&configure] {
            auto p = std::make_unique<Probe>();
            if (configure) configure(*p);
            return p;
        };
        ASSERT_TRUE(g.objects().register_entity("t:probe", kind));
        // Copied from the probe kind, so it shares the factory and hp_max 10. The box reaches 0.5
        // below the position, so a ball resting on the floor top at 0.5 has y = 1.0.
        EntityKind physical = kind;
        physical.initial_properties.physical = true;
        physical.initial_properties.collisionbox = {-0.3, -0.5, -0.3, 0.3, 0.5, 0.3};
        ASSERT_TRUE(g.objects().register_entity("t:ball", physical));
    }

    void node(const std::string& name, const std::function<void(NodeDef&)>& edit) {
        NodeDef d;
        d.name = name;
        edit(d);
        game.registry().register_node(d);
    }
    void set(Vec3 p, const std::string& name, int param2 = 0) {
        // A failed ASSERT leaves only this helper, and the calling test goes on. param2 is cut to
        // eight bits.
        ASSERT_TRUE(game.map().set_node(p, Node{name, 0, uint8_t(param2)}));
    }
    ObjectRef add(Vec3 pos, const std::string& data = "", const std::string& kind = "t:probe") {
        return game.objects().add_entity(pos, kind, data);
    }
    Probe* probe(ObjectRef r) { return r.entity_as<Probe>(); }

    // Runs on every Probe made, before its activation.
    std::function<void(Probe&)> configure;
    // Declared after `configure` and so destroyed before it, because the registered factories
    // refer to `configure`.
    Game game;
};

}  // namespace engine::test
