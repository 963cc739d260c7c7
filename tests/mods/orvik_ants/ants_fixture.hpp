#pragma once
// The framework's flat test world with the ants package loaded as well.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/protection.hpp"
#include "mods/orvik/fixture.hpp"
#include "mods/orvik_ants/orvik_ants.hpp"

namespace orvik_ants::test {

using engine::ObjectRef;
using engine::Vec3;
using orvik::Bot;

class AntsTest : public orvik::test::OrvikTest {
protected:
    // Where an ant spawned at kSpawn founds its colony: on the ground below it.
    static constexpr Vec3 kBase{0, kGround + 1, 0};
    static constexpr Vec3 kSpawn{0, kGround + 2, 0};
    // High enough that none of the nine nodes below is ground.
    static constexpr double kSky = kGround + 15;
    // On the ground top: an ant's position is its feet.
    static constexpr double kFeet = kGround + 0.5;

    void SetUp() override {
        OrvikTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(game.packages().load({kPackage}));
        t = game.table<OrvikAnts>(kPackage);
        ASSERT_NE(t, nullptr);
    }

    Bot& ant(Vec3 at = kSpawn) { return bot(add(kAnt, at)); }
    // An ant that founds nothing (it comes in the sky above `at`), made a member of the team and
    // put at `at`.
    Bot& member(const std::string& team, Vec3 at = {5, kSky, 5}) {
        Bot& b = ant(Vec3(at.x, kSky, at.z));
        b.team = team;
        b.object.set_pos(at);
        return b;
    }
    AntFields& fields(Bot& b) {
        AntFields* f = OrvikAnts::fields(b);
        EXPECT_NE(f, nullptr);
        return *f;
    }
    engine::NodeMeta& meta(Vec3 pos) { return *game.map().get_meta(pos); }
    // A base built by hand with its record.
    void base(Vec3 pos, const std::string& team, int count, int size = 0, int s = 0) {
        game.map().set_node(pos, engine::Node{kAntBase});
        engine::NodeMeta& m = meta(pos);
        m.set_string("team", team);
        m.set_string("color", "12AB0F55");
        m.set_int("count", count);
        m.set_int("size", size);
        m.set_int("s", s);
    }
    ObjectRef item(Vec3 at, const std::string& name = "default:dirt") {
        return game.objects().add_item(at, engine::ItemStack(name));
    }
    std::vector<ObjectRef> all(const std::string& kind) {
        std::vector<ObjectRef> out;
        for (ObjectRef obj : game.objects().entities())
            if (obj.get_entity_name() == kind) out.push_back(obj);
        return out;
    }
    void run(double seconds, double dt = 0.05) {
        for (double s = 0; s < seconds - 1e-9; s += dt) game.step(dt);
    }
    void protect(std::function<bool(Vec3)> where) {
        game.protection().register_protection([where](Vec3 p, const std::string&) -> std::optional<bool> {
            if (where(engine::round(p))) return true;
            return std::nullopt;
        });
    }
    std::string node(Vec3 p) { return game.map().get_node(p).name; }

    OrvikAnts* t = nullptr;
};

}  // namespace orvik_ants::test
