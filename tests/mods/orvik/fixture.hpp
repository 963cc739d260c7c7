#pragma once
// A game with the base content and the bot framework over a small flat world, for the framework's
// tests.
//
// The world: blocks -2..1 on every axis (nodes -32..31) loaded with no map generator; stone up to
// y = -4, dirt from -3 to 0 (kGround, the top), air above: no ground the bot kinds spawn on by
// themselves. Noon, a fixed random seed, a fixed step. Test kinds are registered under the
// package name "t".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/interact.hpp"
#include "engine/inventory.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "engine/players.hpp"
#include "engine/pointed.hpp"
#include "engine/registry.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik::test {

using engine::ObjectRef;
using engine::Vec3;

class OrvikTest : public ::testing::Test {
protected:
    static constexpr int kGround = 0;
    static constexpr int kMin = -32;
    static constexpr int kMax = 31;

    void SetUp() override {
        game.map().set_generator({});
        std::vector<std::string> names = {"default", "orvik"};
        if (game.packages().known("builtin")) names.insert(names.begin(), "builtin");
        ASSERT_TRUE(game.packages().load(names)) << "packages failed to load";
        o = game.table<Orvik>("orvik");
        ASSERT_NE(o, nullptr);
        ASSERT_TRUE(game.map().emerge_area({kMin, kMin, kMin}, {kMax, kMax, kMax}));
        lay_ground();
        game.set_time_of_day(0.5);
    }

    void lay_ground() {
        engine::Registry& reg = game.registry();
        const engine::content_t air = reg.id_of("air"), stone = reg.id_of("default:stone"),
                                dirt = reg.id_of("default:dirt");
        engine::VoxelManip vm(game.map());
        vm.read_from_map(Vec3(kMin, kMin, kMin), Vec3(kMax, kMax, kMax));
        const engine::VoxelArea& area = vm.area();
        for (int z = area.emin.z; z <= area.emax.z; ++z)
            for (int y = area.emin.y; y <= area.emax.y; ++y)
                for (int x = area.emin.x; x <= area.emax.x; ++x)
                    vm.data()[area.index(x, y, z)] = y > kGround ? air : y >= kGround - 3 ? dirt : stone;
        vm.write_to_map();
    }

    // A kind of the test package "t".
    void kind(BotDef def) {
        def.mod_name = "t";
        o->create_bot(std::move(def));
    }
    ObjectRef add(const std::string& entity = "orvik:bot", Vec3 pos = {0, kGround + 1.5, 0},
                  const std::string& data = "") {
        return game.objects().add_entity(pos, entity, data);
    }
    Bot& bot(ObjectRef obj) {
        Bot* b = Orvik::is_bot(obj);
        EXPECT_NE(b, nullptr);
        return *b;
    }
    std::vector<Bot*> bots(const std::string& entity = "") {
        std::vector<Bot*> out;
        for (ObjectRef obj : game.objects().entities())
            if (Bot* b = Orvik::is_bot(obj); b && (entity.empty() || obj.get_entity_name() == entity))
                out.push_back(b);
        return out;
    }

    engine::Player& player(const std::string& name = "ann") {
        if (!game.players().is_connected(name)) {
            game.players().join(name);
            game.players().get(name)->set_pos(Vec3(0, kGround + 0.5, 0));
        }
        return *game.players().get(name);
    }
    // Places the item on the top face of the node at `under`, as the player would.
    void place(engine::Player& p, const std::string& item, Vec3 under) {
        p.inventory().set_stack("main", p.get_wield_index(), engine::ItemStack(item));
        game.interact().place_item(p, engine::PointedThing::node(under, under + Vec3(0, 1, 0)));
    }

    engine::Game game{engine::GameOptions{.seed = 12345}};
    Orvik* o = nullptr;
};

// A walk to a goal cell, as a behaviour drives one: with no path it plans from its feet cell
// (again after a walk that ended short of the goal), follows the path with the obstacle check,
// and stops once its feet cell is the goal. Set as the bot's step; nothing else then acts.
struct GoalWalk {
    Vec3 goal;
    bool arrived = false;
    int plans = 0;
};
inline StepFn goal_walk(Orvik& o, std::shared_ptr<GoalWalk> walk) {
    return [&o, walk](Bot& b, double) {
        const std::optional<Vec3> pos = b.object.get_pos();
        if (!pos) return true;
        const Vec3 feet = engine::round(*pos - Vec3(0, b.basey, 0));
        if (feet == walk->goal) {
            walk->arrived = true;
            if (!b.path.empty()) o.exitpath(b);
            return true;
        }
        if (b.path.empty()) {
            Vec3 from = feet, to = walk->goal;
            if (std::optional<Path> p = o.creatpath(b, from, to)) {
                b.path = std::move(*p);
                b.pathn = 1;
                ++walk->plans;
            }
            return true;
        }
        if (o.jumping) o.jumping(b);
        o.path(b);
        return true;
    };
}

}  // namespace orvik::test
