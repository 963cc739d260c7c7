// Explosives, firearms and vehicles in the survival world, used as a player uses them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/vec.hpp"
#include "mods/mobs_animal/mobs_animal.hpp"
#include "played/played_world.hpp"

namespace {

using engine::Vec3;
using played::PlayedWorld;
using played::World;

// The one entity of that name, or an invalid handle.
engine::ObjectRef entity(engine::Game& game, const std::string& name) {
    // The search takes the first match in the order the game hands its entities out, so a caller
    // must make sure that no other entity of that name is about.
    for (engine::ObjectRef o : game.objects().entities())
        if (o.get_entity_name() == name) return o;
    return {};
}

// The node the player looks at, pitched down by that much.
Vec3 pointed_node(PlayedWorld& world, double pitch) {
    // The view has to be turned before the console is asked what is pointed at, since the answer
    // depends on where the player looks.
    world.type("turn 0 " + std::to_string(pitch));
    auto p = world.console().pointed(std::nullopt);
    // Pointing at nothing or at an object gives NaN coordinates. NaN equals nothing, itself
    // included, so callers test with std::isfinite and not by comparison.
    return p && p->is_node() ? p->under : Vec3(NAN, NAN, NAN);
}

TEST(PlayedWeapons, ATntBlastLeavesACraterAndHurtsThePlayerNear) {
    PlayedWorld world(World::adventure);
    ASSERT_TRUE(world.ok()) << world.error();
    world.type("give tnt:tnt");
    world.type("give default:torch");
    const Vec3 ground = pointed_node(world, 40);
    ASSERT_TRUE(std::isfinite(ground.x));
    world.type("place");
    // The ground is hit on its upper face, so the TNT lands in the node above the one pointed at.
    const Vec3 tnt = ground + Vec3(0, 1, 0);
    ASSERT_EQ(world.game().map().get_node(tnt).name, "tnt:tnt");
    // The torch was given second and so lies in slot 2. The punch must be made with it, as that is
    // what lights the TNT.
    world.type("wield 2");
    world.type("punch");
    EXPECT_EQ(world.game().map().get_node(tnt).name, "tnt:tnt_burning");
    // Out of the crater, not of the blast's reach (twice its radius of 3).
    world.type("move 0 0 -2");
    // The run has to outlast the fuse, because the checks below look at the world after the
    // explosion.
    world.run(4.5);
    EXPECT_TRUE(world.game().log().contains("A TNT explosion occurred at"));
    EXPECT_EQ(world.game().map().get_node(tnt).name, "air");
    // The node under the TNT must be gone too, which tells a crater from a charge that merely used
    // itself up.
    EXPECT_EQ(world.game().map().get_node(ground).name, "air");
    EXPECT_LT(world.player().get_hp(), 20);
}

TEST(PlayedWeapons, APistolShotHitsACreature) {
    PlayedWorld world(World::adventure);
    ASSERT_TRUE(world.ok()) << world.error();
    world.type("give shooter:pistol");
    const Vec3 feet = world.player().get_pos();
    // The cow stands 3 nodes ahead along +z, the way a yaw of 0 faces, and the 10 degree downward
    // pitch below brings the aim from eye height onto its body.
    engine::ObjectRef cow = world.game().objects().add_entity(feet + Vec3(0, 0.5, 3), mobs_animal::kCow);
    ASSERT_TRUE(cow.valid());
    const int hp = *cow.get_hp();
    world.type("turn 0 10");
    world.type("punch");
    EXPECT_LT(*cow.get_hp(), hp);
    EXPECT_GT(world.player().get_wielded_item().wear, 0);  // one round spent
}

TEST(PlayedWeapons, AVehicleIsDrivenForward) {
    PlayedWorld world(World::adventure);
    ASSERT_TRUE(world.ok()) << world.error();
    world.type("give vehicles:geep_spawner");
    // The returned node is not needed here. The call is made for its side effect of tilting the
    // view down, so that the spawner has ground to be placed on.
    pointed_node(world, 40);
    world.type("place");
    engine::ObjectRef geep = entity(world.game(), "vehicles:geep");
    ASSERT_TRUE(geep.valid());
    world.type("rclick " + std::to_string(geep.id()));
    ASSERT_TRUE(world.player().object().get_attach().has_value()) << "not seated";
    const Vec3 start = *geep.get_pos();
    // The controls stay held until they are set again, so the key counts as pressed during the
    // whole run that follows.
    world.player().set_controls({.up = true});
    world.run(3);
    const Vec3 end = *geep.get_pos();
    // Height is left out of the distance, so a geep that just dropped or climbed would not pass as
    // driven.
    EXPECT_GT(std::hypot(end.x - start.x, end.z - start.z), 5);
    EXPECT_LT(engine::distance(world.player().get_pos(), end), 3);  // the driver goes along
}

}  // namespace
