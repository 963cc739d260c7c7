#pragma once
// The base world with the fire and tnt packages, a fixed explosion clock and helpers to count
// explosions and lay out solid rock.
#include <string>
#include <vector>

#include "engine/log.hpp"
#include "engine/map.hpp"
#include "mods/tnt/tnt.hpp"
#include "mods/default/fixture.hpp"

namespace tnt::test {

class TntTest : public default_::test::DefaultTest {
protected:
    void SetUp() override {
        DefaultTest::SetUp();
        if (HasFatalFailure()) return;
        t = game.table<Tnt>(kPackage);
        ASSERT_NE(t, nullptr);
        t->clock = [] { return int64_t(1700000000); };
    }
    std::vector<std::string> packages() const override { return {"default", "fire", "tnt"}; }

    // Explosion log lines so far.
    std::vector<std::string> explosions() {
        std::vector<std::string> out;
        for (const auto& line : game.log().journal())
            if (line.text.find("A TNT explosion occurred at ") != std::string::npos) out.push_back(line.text);
        return out;
    }
    static BoomDef def(int radius, double damage_radius) {
        BoomDef d;
        d.radius = radius;
        d.damage_radius = damage_radius;
        return d;
    }
    // Fills the box with one node, without callbacks.
    void fill(engine::Vec3 a, engine::Vec3 b, const std::string& name) {
        engine::VoxelManip vm(game.map());
        vm.read_from_map(a, b);
        const engine::content_t c = game.registry().id_of(name);
        for (int z = int(a.z); z <= int(b.z); ++z)
            for (int y = int(a.y); y <= int(b.y); ++y)
                for (int x = int(a.x); x <= int(b.x); ++x) vm.data()[vm.area().index(x, y, z)] = c;
        vm.write_to_map();
    }

    Tnt* t = nullptr;
};

}  // namespace tnt::test
