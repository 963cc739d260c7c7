// A bot builds its home on the generated ground of a shipped world, and the house stands there.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/registry.hpp"
#include "mods/orvik/orvik.hpp"
#include "played/played_world.hpp"

namespace {

using engine::Vec3;
using orvik::Orvik;
using played::PlayedWorld;
using played::World;

TEST(PlayedHouse, ABotBuildsItsHomeOnTheGroundAndItStands) {
    // The creative world, where bots have every material, on a map whose start has open ground
    // and a building material that does not fall (snow blocks) near it.
    PlayedWorld world(World::freeworld, 22);
    ASSERT_TRUE(world.ok()) << world.error();
    ASSERT_EQ(world.type("give orvik:bot_spawner"), "Gave 1 orvik:bot_spawner.\n");
    world.type("turn 0 50");
    world.type("place");
    engine::ObjectRef obj;
    for (engine::ObjectRef o : world.game().objects().entities())
        if (Orvik::is_bot(o)) obj = o;
    ASSERT_TRUE(Orvik::is_bot(obj)) << "no bot came of the spawner";

    // What the bot lays out once it has a site; then until it moves in. The player follows it
    // (so it stays in the active area) and keeps monsters and other bots off it.
    Orvik::BuildPath plan;
    auto bot = [&obj] { return Orvik::is_bot(obj); };
    for (int s = 0; s < 3000 && bot() && !bot()->home; ++s) {
        world.run(1);
        if (!bot()) break;
        if (const Orvik::BuildPath* p = Orvik::build_path_of(*bot()); p && plan.empty()) plan = *p;
        const Vec3 at = *obj.get_pos();
        if (engine::distance(at, world.player().get_pos()) > 24) world.player().set_pos(at + Vec3(0, 3, -12));
        for (engine::ObjectRef o : world.game().objects().get_objects_inside_radius(at, 40))
            if (o != obj && !o.is_player() && (Orvik::is_bot(o) || o.get_entity_name().rfind("mobs", 0) == 0))
                o.remove();
    }
    ASSERT_TRUE(bot()) << "the bot is gone";
    ASSERT_TRUE(bot()->home) << "the bot never moved in";
    ASSERT_FALSE(plan.empty());

    // What the plan places stands, counted by material: its walls and ceilings whole, a few
    // furnishings perhaps not (a sign whose wall came later).
    engine::Map& map = world.game().map();
    const engine::Registry& reg = world.game().registry();
    std::map<std::string, int> wanted, standing;
    double floor = plan.front().pos.y, roof = floor;
    for (const Orvik::BuildEntry& e : plan) {
        ++wanted[e.node];
        if (map.get_node(e.pos).name == e.node) ++standing[e.node];
        floor = std::min(floor, e.pos.y);
        roof = std::max(roof, e.pos.y);
    }
    const std::string material =
        std::max_element(wanted.begin(), wanted.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    EXPECT_GT(wanted[material], 300) << material;
    EXPECT_EQ(standing[material], wanted[material]) << material;
    int total = 0, total_standing = 0;
    for (const auto& [name, n] : wanted) {
        total += n;
        total_standing += standing[name];
    }
    EXPECT_GE(total_standing, total * 97 / 100);

    // The lowest layer was laid on the ground, not into it: each of its cells stands, and the
    // ground is right under it (the site needs ground under only part of its box).
    int floor_cells = 0, floor_standing = 0, on_ground = 0;
    for (const Orvik::BuildEntry& e : plan) {
        if (e.pos.y != floor) continue;
        ++floor_cells;
        if (map.get_node(e.pos).name == e.node) ++floor_standing;
        const engine::NodeDef* under = reg.node(map.get_node(e.pos - Vec3(0, 1, 0)).name);
        if (under && under->walkable) ++on_ground;
    }
    EXPECT_EQ(floor_standing, floor_cells);
    EXPECT_GE(on_ground, floor_cells / 2);

    // A roof over it all, and the outer doors at both ends of the corridor.
    int roof_cells = 0, doors = 0;
    for (const Orvik::BuildEntry& e : plan) {
        if (e.pos.y == roof && map.get_node(e.pos).name == e.node) ++roof_cells;
        if (reg.item_group(e.node, "orvik_door") > 0 && map.get_node(e.pos).name == e.node) ++doors;
    }
    EXPECT_EQ(roof_cells, floor_cells);
    EXPECT_GE(doors, 2);
}

}  // namespace
