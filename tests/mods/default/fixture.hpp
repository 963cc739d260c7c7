#pragma once
// A game with the base package loaded over a small flat world, for the package's tests.
//
// The world: blocks -2..1 on every axis (nodes -32..31) loaded with no map generator; stone up to
// y = -4, dirt from -3 to -1, "default:dirt_with_grass" at y = 0 (kGround), air above. Noon, a
// fixed random seed, a fixed step. Subclasses may ask for more packages by overriding packages().
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor.hpp"
#include "engine/crafting.hpp"
#include "engine/game.hpp"
#include "engine/interact.hpp"
#include "engine/inventory.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "engine/players.hpp"
#include "engine/pointed.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "engine/settings.hpp"
#include "mods/default/default.hpp"

namespace default_::test {

class DefaultTest : public ::testing::Test {
protected:
    static constexpr int kGround = 0;   // y of the grass surface
    static constexpr int kMin = -32;    // loaded box, every axis
    static constexpr int kMax = 31;

    void SetUp() override {
        configure();
        game.map().set_generator({});
        std::vector<std::string> names = packages();
        if (game.packages().known("builtin")) names.insert(names.begin(), "builtin");
        ASSERT_TRUE(game.packages().load(names)) << "packages failed to load";
        d = game.table<Default>("default");
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(game.map().emerge_area({kMin, kMin, kMin}, {kMax, kMax, kMax}));
        lay_ground();
        game.set_time_of_day(0.5);
    }

    // Runs before the packages load (settings they read at load).
    virtual void configure() {}
    // The packages loaded besides "builtin" (loaded first whenever the catalogue has it).
    virtual std::vector<std::string> packages() const { return {"default"}; }

    void lay_ground() {
        engine::Registry& reg = game.registry();
        const engine::content_t air = reg.id_of("air"), stone = reg.id_of("default:stone"),
                                dirt = reg.id_of("default:dirt"), grass = reg.id_of("default:dirt_with_grass");
        engine::VoxelManip vm(game.map());
        vm.read_from_map(engine::Vec3(kMin, kMin, kMin), engine::Vec3(kMax, kMax, kMax));
        const engine::VoxelArea& area = vm.area();
        for (int z = area.emin.z; z <= area.emax.z; ++z)
            for (int y = area.emin.y; y <= area.emax.y; ++y)
                for (int x = area.emin.x; x <= area.emax.x; ++x) {
                    engine::content_t c = y > kGround ? air : y == kGround ? grass : y >= kGround - 3 ? dirt : stone;
                    vm.data()[area.index(x, y, z)] = c;
                    vm.param2_data()[area.index(x, y, z)] = 0;
                }
        vm.write_to_map();
    }

    // --- nodes
    void set(engine::Vec3 p, const std::string& name, int param2 = 0) {
        ASSERT_TRUE(game.map().set_node(p, engine::Node{name, 0, uint8_t(param2)})) << name;
    }
    std::string at(engine::Vec3 p) { return game.map().get_node(p).name; }
    const engine::NodeDef* node_def(const std::string& name) { return game.registry().node(name); }
    const engine::ItemDef* item_def(const std::string& name) { return game.registry().item(name); }

    // --- players
    // Joins (or finds) a player standing on the ground at the origin.
    engine::Player& player(const std::string& name = "ann") {
        if (!game.players().is_connected(name)) {
            game.players().join(name);
            engine::Player* p = game.players().get(name);
            p->set_pos(engine::Vec3(0, kGround + 0.5, 0));
        }
        return *game.players().get(name);
    }
    void wield(engine::Player& p, const engine::ItemStack& stack) {
        p.inventory().set_stack("main", p.get_wield_index(), stack);
    }
    // Places the wielded item onto the top face of the node at `under`.
    void place_on(engine::Player& p, engine::Vec3 under) {
        game.interact().place_item(p, engine::PointedThing::node(under, under + engine::Vec3(0, 1, 0)));
    }
    bool dig(engine::Player& p, engine::Vec3 pos) { return game.interact().dig(pos, &p); }

    // --- crafting: a 3x3 grid of item texts, row by row ("" empty)
    engine::CraftOutput craft(const std::vector<std::string>& grid, int width = 3) {
        engine::CraftInput in;
        in.width = width;
        for (const auto& s : grid) in.items.emplace_back(s);
        return game.crafting().get_craft_result(in).first;
    }
    engine::CraftOutput cook(const std::string& item) {
        engine::CraftInput in;
        in.method = "cooking";
        in.width = 1;
        in.items.emplace_back(item);
        return game.crafting().get_craft_result(in).first;
    }
    double burn_time(const std::string& item) {
        engine::CraftInput in;
        in.method = "fuel";
        in.width = 1;
        in.items.emplace_back(item);
        return game.crafting().get_craft_result(in).first.time;
    }

    // Item texts of the dropped items in the world, in id order.
    std::vector<std::string> dropped() {
        std::vector<std::string> out;
        for (const auto& obj : game.objects().entities())
            if (obj.field("itemstring").is_string()) out.push_back(obj.field("itemstring").as_string());
        return out;
    }

    engine::Game game{engine::GameOptions{.seed = 12345}};
    Default* d = nullptr;
};

}  // namespace default_::test
