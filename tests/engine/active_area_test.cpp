#include <gtest/gtest.h>

#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/players.hpp"
#include "engine/settings.hpp"
#include "engine/storage.hpp"
#include "objects_fixture.hpp"
#include "temp_dir.hpp"

namespace engine::test {
namespace {

class ActiveArea : public ObjectsTest {
protected:
    ObjectRef only_near(Vec3 pos) {
        auto found = game.objects().get_objects_inside_radius(pos, 0.5);
        return found.size() == 1 ? found[0] : ObjectRef();
    }
};

TEST_F(ActiveArea, UnloadAndReloadKeepStaticDataAndCountTheTimeAway) {
    ObjectRef r = add({2, 2, 2}, "v=1");
    ObjectRef other = add({-20, 2, 0}, "x");
    ASSERT_TRUE(r.set_field("data", Value("v=2")));
    r.set_hp(7);
    r.set_yaw(1.5);
    r.set_velocity({0.5, 0, 0});
    game.run(1);  // moves to x = 2.5
    EXPECT_EQ(game.objects().unload_area({0, 0, 0}, {4, 4, 4}), 1u);
    EXPECT_FALSE(r.valid());
    EXPECT_TRUE(other.valid());
    EXPECT_EQ(game.objects().stored_count(), 1u);

    game.run(5);
    EXPECT_EQ(game.objects().reload_area({0, 0, 0}, {4, 4, 4}), 1u);
    EXPECT_EQ(game.objects().stored_count(), 0u);
    ObjectRef back = only_near({2.5, 2, 2});
    ASSERT_TRUE(back.valid());
    EXPECT_NE(back, r);  // a new object
    Probe* p = probe(back);
    EXPECT_EQ(p->data, "v=2");
    ASSERT_EQ(p->away.size(), 1u);
    EXPECT_NEAR(p->away[0], 5.0, 1e-9);
    EXPECT_EQ(*back.get_hp(), 7);
    EXPECT_EQ(*back.get_yaw(), 1.5);
    EXPECT_EQ(*back.get_velocity(), (Vec3{0.5, 0, 0}));
    // Nothing left to load.
    EXPECT_EQ(game.objects().reload_area({0, 0, 0}, {4, 4, 4}), 0u);
}

TEST_F(ActiveArea, SomeEntitiesAreNotStored) {
    struct Case {
        const char* what;
        bool remove_in_save;
        bool static_save;
        bool stored;
    } cases[] = {
        {"ordinary", false, true, true},
        {"removes itself while saved", true, false, false},
        {"static_save off", false, false, false},
    };
    double x = -8;
    for (const auto& c : cases) {
        configure = [&](Probe& p) {
            if (c.remove_in_save)
                p.save = [](Probe& self) {
                    self.object.remove();
                    return std::string("never kept");
                };
        };
        ObjectRef r = add({x, 2, 0});
        if (!c.static_save) {
            auto props = *r.get_properties();
            props.static_save = false;
            r.set_properties(props);
        }
        size_t before = game.objects().stored_count();
        EXPECT_EQ(game.objects().unload_area({x, 0, 0}, {x, 4, 0}), c.stored ? 1u : 0u) << c.what;
        EXPECT_FALSE(r.valid()) << c.what;
        EXPECT_EQ(game.objects().stored_count(), before + (c.stored ? 1 : 0)) << c.what;
        x += 4;
    }
}

TEST_F(ActiveArea, PlayersKeepTheirSurroundingsLoaded) {
    game.settings().set("active_block_range", "1");  // blocks within 1: nodes -16..31 around the origin
    game.settings().set("static_spawnpoint", "0, 0.5, 0");
    ObjectRef near_one = add({5, 2, 5});
    ObjectRef far_one = add({40, 2, 0}, "far");
    // No player: nothing is unloaded.
    game.run(1);
    EXPECT_TRUE(far_one.valid());

    ObjectRef pl = game.players().join("ann");
    ASSERT_TRUE(pl.valid());
    game.step();
    EXPECT_TRUE(near_one.valid());
    EXPECT_FALSE(far_one.valid());
    EXPECT_EQ(game.objects().stored_count(), 1u);
    EXPECT_TRUE(game.objects().is_block_active({1, 0, 1}));
    EXPECT_FALSE(game.objects().is_block_active({2, 0, 0}));

    game.run(3);
    pl.set_pos({40, 0.5, 0});
    game.step();
    ObjectRef back = only_near({40, 2, 0});
    ASSERT_TRUE(back.valid());
    EXPECT_EQ(probe(back)->data, "far");
    EXPECT_NEAR(probe(back)->away.at(0), 3.0 + Game::kDefaultStep, 1e-9);
    EXPECT_FALSE(near_one.valid());  // now the one left behind
}

// A step makes the ground a player stands on at once and the rest of its area a chunk at a time,
// top down, nearest first, so that walking onto new ground does not stall the server; a direct
// update loads the whole area at once.
TEST(ActiveAreaLoading, NewGroundIsMadeAChunkAStepTopDown) {
    Game game(GameOptions{.seed = 1});
    std::vector<IVec3> made;  // the first block of each chunk made
    game.map().set_generator([&](IVec3 minp, IVec3) { made.push_back(Map::block_of(minp)); });
    game.settings().set("static_spawnpoint", "0, 0.5, 0");
    game.settings().set("movement_gravity", "0");  // the air made does not hold the player
    ASSERT_TRUE(game.players().join("ann").valid());
    // Blocks -3..3 on each axis: chunks from blocks -7, -2 and 3; the player's within -1..1 is
    // in the one from -2.
    game.step();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0], (IVec3{-2, -2, -2}));
    EXPECT_EQ(made[1], (IVec3{-2, 3, -2}));  // the top layer, the one over the player first
    for (int i = 0; i < 25; ++i) {
        game.step();
        EXPECT_EQ(made.size(), size_t(3 + i));
    }
    for (size_t i = 2; i < made.size(); ++i) EXPECT_GE(made[i - 1].y, made[i].y) << i;
    EXPECT_TRUE(game.map().is_area_loaded({-48, -48, -48}, {63, 63, 63}));
    game.step();
    EXPECT_EQ(made.size(), 27u);

    game.players().get("ann")->set_pos({400, 0.5, 0});
    game.objects().update_active_area();
    EXPECT_EQ(made.size(), 54u);
    EXPECT_TRUE(game.map().is_area_loaded({352, -48, -48}, {463, 63, 63}));
}

// Two games on one world directory, the second after the first has shut down.
class ActiveAreaWorld : public ::testing::Test {
protected:
    std::unique_ptr<Game> open() {
        GameOptions o;
        o.world_dir = dir.path();
        o.seed = 3;
        auto g = std::make_unique<Game>(o);
        EXPECT_EQ(g->open_error(), "");
        ObjectsTest::build_world(*g, configure);
        return g;
    }
    testutil::TempDir dir{"active-area"};
    std::function<void(Probe&)> configure;
};

TEST_F(ActiveAreaWorld, EntitiesSurviveARestartOnceEach) {
    {
        auto g = open();
        g->objects().add_entity({1, 2, 1}, "t:probe", "one");
        g->objects().add_entity({-5, 2, -5}, "t:probe", "two");
        g->run(3);
        g->save();  // both written while loaded
        // One goes to the store afterwards: it must not come back twice.
        EXPECT_EQ(g->objects().unload_area({0, 0, 0}, {2, 4, 2}), 1u);
        g->run(1);
    }
    auto g = open();
    EXPECT_EQ(g->objects().stored_count(), 2u);
    g->run(2);
    EXPECT_EQ(g->objects().reload_area({-32, -16, -32}, {47, 31, 47}), 2u);
    std::map<std::string, double> away;
    for (ObjectRef r : g->objects().entities())
        away[r.entity_as<Probe>()->data] = r.entity_as<Probe>()->away.at(0);
    ASSERT_EQ(away.size(), 2u);
    // "one" was stored at time 3, "two" at shutdown (time 4); the clock goes on across runs.
    EXPECT_NEAR(away["one"], 3.0, 1e-9);
    EXPECT_NEAR(away["two"], 2.0, 1e-9);
}

TEST_F(ActiveAreaWorld, DamagedRecordsAndUnknownKindsAreKept) {
    {
        auto g = open();
        EntityKind gone;
        gone.make = [] { return std::make_unique<Probe>(); };
        g->objects().register_entity("t:gone", gone);
        g->objects().add_entity({1, 2, 1}, "t:probe", "good");
        g->objects().add_entity({1, 2, 2}, "t:gone", "later");
        g->storage().put("objects", "5,5,5", "return {{name = \"t:probe\", pos = ");
        g->storage().put("objects", "not a block", "return {}");
    }
    auto g = open();  // "t:gone" is not registered this time
    EXPECT_EQ(g->objects().stored_count(), 2u);
    EXPECT_TRUE(g->log().contains("cannot be read"));
    EXPECT_TRUE(g->storage().get("objects_damaged", "objects:5,5,5").has_value());
    EXPECT_FALSE(g->storage().get("objects", "5,5,5").has_value());
    EXPECT_EQ(g->objects().reload_area({0, 0, 0}, {2, 4, 2}), 1u);
    EXPECT_TRUE(g->log().contains("\"t:gone\" is not registered"));
    EXPECT_EQ(g->objects().stored_count(), 1u);
    // Still in the world's store for a later run with the package back.
    EXPECT_TRUE(g->storage().get("objects", "0,0,0").has_value());
}

// The readable entities of a record are loaded; the record, which is written again without the
// damaged one, is kept whole first. A block key beyond the map's numbers is no key.
TEST_F(ActiveAreaWorld, OneDamagedEntityKeepsTheOthersAndTheRecordWhole) {
    const std::string record =
        "return {{name = \"t:probe\", pos = {x = 1, y = 2, z = 17}, data = \"kept\"}, {name = 5}}";
    {
        auto g = open();
        g->storage().put("objects", "0,0,1", record);
        g->storage().put("objects", "99999999999,0,0", "return {}");
    }
    auto g = open();
    EXPECT_EQ(g->objects().stored_count(), 1u);
    EXPECT_TRUE(g->log().contains("\"0,0,1\" is damaged; skipped, the whole record kept"));
    EXPECT_EQ(g->storage().get("objects_damaged", "objects:0,0,1"), record);
    EXPECT_EQ(g->storage().get("objects_damaged", "objects:99999999999,0,0"), "return {}");
    EXPECT_EQ(g->objects().reload_area({0, 0, 16}, {2, 4, 18}), 1u);
    ASSERT_EQ(g->objects().entities().size(), 1u);
    EXPECT_EQ(g->objects().entities()[0].entity_as<Probe>()->data, "kept");
}

}  // namespace
}  // namespace engine::test
