// A bot placed in a generated world on disk: it ticks, is unloaded with its fields when its player
// walks away, comes back when the player returns, and again after the world is closed and opened.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/interact.hpp"
#include "engine/map.hpp"
#include "engine/registry.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "engine/players.hpp"
#include "engine/pointed.hpp"
#include "engine/temp_dir.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik::test {
namespace {

using engine::ObjectRef;
using engine::Vec3;

// Opens or reopens the world in dir. The seed is fixed, so a new world gets the same terrain on
// each run. A failed load is reported with EXPECT because a gtest ASSERT returns without a value,
// which a function returning a pointer cannot do.
std::unique_ptr<engine::Game> open_world(const std::filesystem::path& dir) {
    auto game = std::make_unique<engine::Game>(engine::GameOptions{.world_dir = dir, .seed = 4242});
    std::vector<std::string> names = {"default", "orvik"};
    if (game->packages().known("builtin")) names.insert(names.begin(), "builtin");
    EXPECT_TRUE(game->packages().load(names));
    return game;
}

// Looks a bot up by its botname. The test needs this because references and Bot pointers from
// before an unload no longer lead to the bot. Objects that are not bots are skipped, and nullptr
// means no active bot has the name.
Bot* find_bot(engine::Game& game, const std::string& name) {
    for (ObjectRef obj : game.objects().entities())
        if (Bot* b = Orvik::is_bot(obj); b && b->botname == name) return b;
    return nullptr;
}

TEST(OrvikWorld, PlacedBotTicksIsUnloadedAndComesBack) {
    testutil::TempDir dir("orvik-world");
    // Declared outside the block because it must outlive the first game: the second one searches
    // for the same name.
    std::string name;
    {
        // The inner block destroys this game at its end, so the world is closed before the same
        // directory is opened again below.
        auto game = open_world(dir.path() / "w");
        ASSERT_TRUE(game->open_error().empty());
        Orvik* o = game->table<Orvik>("orvik");
        ASSERT_NE(o, nullptr);
        game->players().join("ann");
        engine::Player* ann = game->players().get("ann");
        ASSERT_NE(ann, nullptr);
        game->run(1);  // the ground around the spawn point is generated
        const Vec3 feet = ann->get_pos();
        // The node under the feet: the rounded position less one in y. The spawner is placed
        // against its top face, so the bot appears one node higher.
        const Vec3 under = engine::round(feet) - Vec3{0, 1, 0};
        ASSERT_TRUE(game->registry().node(game->map().get_node(under).name)->walkable);

        ann->inventory().set_stack("main", ann->get_wield_index(), engine::ItemStack("orvik:bot_spawner"));
        game->interact().place_item(*ann, engine::PointedThing::node(under, under + Vec3{0, 1, 0}));
        std::vector<ObjectRef> all = game->objects().entities();
        ASSERT_EQ(all.size(), 1u);
        Bot* b = Orvik::is_bot(all[0]);
        ASSERT_NE(b, nullptr);
        name = b->botname;

        game->run(5);
        ASSERT_TRUE(all[0].valid());
        // After five seconds a timer that only counted up would stand near 5.
        EXPECT_LT(b->timer, 1.1);  // it ticked: the timer starts again at each tick
        EXPECT_GT(o->bots_delay2, 0.9);
        EXPECT_EQ(o->active, all);
        EXPECT_LT(std::abs(b->object.get_pos()->y - (feet.y + 1)), 0.05);  // standing on the ground
        // Values of several types (number, text, position, item map) are changed by hand, so the
        // checks after the return cover the saving of each.
        b->mood = 3;
        b->task = "guard";
        b->team = "red";
        b->home = engine::round(feet);
        b->inv["default:stick"] = 4;

        // 400 nodes away the bot's area is no longer near a player. The reference turns invalid
        // while stored_count is 1: the bot was stored, not lost. From here on b must not be used.
        ann->set_pos(feet + Vec3{400, 0, 0});
        game->run(1);
        EXPECT_FALSE(all[0].valid());
        EXPECT_EQ(game->objects().stored_count(), 1u);

        ann->set_pos(feet);
        game->run(1);
        Bot* back = find_bot(*game, name);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->old, 1);
        EXPECT_EQ(back->mood, 3);
        EXPECT_EQ(back->task, "guard");
        EXPECT_EQ(back->team, "red");
        EXPECT_EQ(back->home, engine::round(feet));
        EXPECT_EQ(back->inv.at("default:stick"), 4);
        EXPECT_EQ(back->object.get_nametag_attributes()->text, name);
    }
    auto game = open_world(dir.path() / "w");
    game->players().join("ann");
    game->run(1);
    Bot* again = find_bot(*game, name);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->old, 1);
    EXPECT_EQ(again->team, "red");
    EXPECT_EQ(again->inv.at("default:stick"), 4);
    // One entry: the reload did not list the bot twice.
    EXPECT_EQ(game->table<Orvik>("orvik")->active.size(), 1u);
}

}  // namespace
}  // namespace orvik::test
