// A fight in a generated world: a player punches a bot, the bot punches back and speaks, and
// after it has been unloaded and loaded again it still fights that player.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/chat.hpp"
#include "engine/game.hpp"
#include "engine/interact.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "engine/players.hpp"
#include "engine/pointed.hpp"
#include "engine/registry.hpp"
#include "engine/storage.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik::test {
namespace {

using engine::ObjectRef;
using engine::Vec3;

// Feet on the highest walkable node of the column near height y with two open nodes above.
std::optional<Vec3> ground(engine::Game& game, double x, double z, double y) {
    auto walkable = [&](double h) {
        const engine::NodeDef* d = game.registry().node(game.map().get_node({x, h, z}).name);
        return d && d->walkable;
    };
    for (double h = y + 4; h >= y - 6; --h)
        if (walkable(h) && !walkable(h + 1) && !walkable(h + 2)) return Vec3{x, h + 0.5, z};
    return std::nullopt;
}

Bot* find_bot(engine::Game& game, const std::string& name) {
    for (ObjectRef obj : game.objects().entities())
        if (Bot* b = Orvik::is_bot(obj); b && b->botname == name) return b;
    return nullptr;
}

TEST(OrvikFightWorld, PunchedBotFightsBackSpeaksAndRemembersAfterUnloading) {
    engine::Game game(engine::GameOptions{.seed = 20261231});
    game.storage().config().mg_name = "terrain";
    std::vector<std::string> names = {"default", "orvik"};
    if (game.packages().known("builtin")) names.insert(names.begin(), "builtin");
    ASSERT_TRUE(game.packages().load(names));
    Orvik* o = game.table<Orvik>("orvik");
    ASSERT_NE(o, nullptr);
    // Only remembered enemies are fought: what the bot does after the reload comes from memory.
    o->team_fight = false;

    int hits = 0;
    game.players().register_on_punchplayer(
        [&hits](engine::Player&, ObjectRef hitter, double, const engine::ToolCapabilities&, std::optional<Vec3>, int) {
            if (Orvik::is_bot(hitter)) ++hits;
            return false;
        });

    game.players().join("ann");
    engine::Player* ann = game.players().get("ann");
    ASSERT_NE(ann, nullptr);
    game.run(1);
    const Vec3 feet = ann->get_pos();
    const Vec3 under = engine::round(feet) - Vec3{0, 1, 0};
    ann->inventory().set_stack("main", ann->get_wield_index(), engine::ItemStack("orvik:bot_spawner"));
    game.interact().place_item(*ann, engine::PointedThing::node(under, under + Vec3{0, 1, 0}));
    ObjectRef obj;
    for (ObjectRef e : game.objects().entities())
        if (Orvik::is_bot(e)) obj = e;
    ASSERT_TRUE(obj.valid());
    Bot* b = Orvik::is_bot(obj);
    const std::string name = b->botname;
    b->team = "red";  // not the player's team: she is someone it may fight
    b->mood = 30;     // in good spirits, so it keeps talking while punched
    const std::optional<Vec3> stand = ground(game, feet.x + 3, feet.z, feet.y);
    ASSERT_TRUE(stand);
    ann->set_pos(*stand);
    game.run(2);

    auto heard = [&] {
        for (const std::string& line : game.chat().recent("ann", 100))
            if (line.starts_with("<" + name + "> ")) return true;
        return false;
    };
    ann->inventory().set_stack("main", ann->get_wield_index(), engine::ItemStack());
    for (int punch = 0; punch < 8 && !(heard() && hits > 0); ++punch) {
        ASSERT_TRUE(obj.valid());
        game.interact().use_item(*ann, engine::PointedThing::object(obj));
        EXPECT_TRUE(b->fight == ann->object());
        game.run(3);
    }
    EXPECT_GT(hits, 0) << "the bot punched back";
    EXPECT_TRUE(heard()) << "the player heard the bot";
    EXPECT_EQ(b->known["ann"], "fight");

    // The player walks away: the bot is stored. She comes back: it is loaded again, without a target.
    ann->set_pos(feet + Vec3{400, 0, 0});
    game.run(1);
    EXPECT_FALSE(obj.valid());
    ann->set_pos(*stand);
    game.run(0.5);
    Bot* back = find_bot(game, name);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->old, 1);
    EXPECT_EQ(back->known["ann"], "fight");
    const int before = hits;
    for (int i = 0; i < 60 && hits == before; ++i) {
        ann->set_pos(*stand);
        game.run(1);
    }
    EXPECT_GT(hits, before) << "the restored bot found her again and fought";
    ASSERT_NE(find_bot(game, name), nullptr);
    EXPECT_TRUE(find_bot(game, name)->fight == ann->object());
}

}  // namespace
}  // namespace orvik::test
