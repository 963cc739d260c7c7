// The wielded-item display: when the model is redrawn, with which image, and its settings.
#include <gtest/gtest.h>

#include "mods/default/fixture.hpp"
#include "mods/glimbar/glimbar.hpp"
#include "platform/packages/armor/armor.hpp"

namespace glimbar::test {
namespace {

using engine::ItemStack;

// Loads the armor package and the display on top of the default game, then observes the display
// through armor's own tables: visual_updates counts the redraws per player and textures holds the
// image last set.
class GlimbarTest : public default_::test::DefaultTest {
protected:
    void SetUp() override {
        DefaultTest::SetUp();
        // A failed assertion in the base SetUp only leaves that function. Without this check the
        // code below would go on with a game that is only partly set up.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(game.packages().load({"armor", kPackage}));
        g = game.table<Glimbar>(kPackage);
        a = game.table<armor::Armor>(armor::kPackage);
        ASSERT_NE(g, nullptr);
        ASSERT_NE(a, nullptr);
    }
    // Redraws the display asked for: the framework draws each player once itself when it joins.
    int redraws(const std::string& name = "ann") {
        // With two updates counted for a connected player the result is 2 - 1 = 1. A name that has
        // no entry yet is created with 0 by the lookup.
        return a->visual_updates[name] - (game.players().is_connected(name) ? 1 : 0);
    }
    std::string shown(const std::string& name = "ann") { return a->textures[name].wielditem; }

    Glimbar* g = nullptr;
    armor::Armor* a = nullptr;
};

TEST_F(GlimbarTest, ShowsTheHeldItemAtTheNextPoll) {
    engine::Player& p = player();
    game.step(0.1);
    EXPECT_EQ(redraws(), 0) << "joined with an empty hand";
    wield(p, ItemStack("default:pick_steel"));
    // Together with the first step about 2.0 seconds have passed and the new item is not drawn
    // yet. The poll falls within the next 0.3 seconds, which is why the times are chosen close to
    // the 2 second interval.
    game.run(1.9);
    EXPECT_EQ(redraws(), 0);
    game.run(0.3);
    EXPECT_EQ(redraws(), 1);
    EXPECT_EQ(shown(), "default_tool_steelpick.png");

    // Changed and back between two polls: nothing to show.
    wield(p, ItemStack("default:torch"));
    // The torch is held from about 2.3 to 2.8 seconds, between two polls. The next poll finds the
    // pick it drew last, so the count stays at 1.
    game.run(0.5);
    wield(p, ItemStack("default:pick_steel"));
    game.run(2);
    EXPECT_EQ(redraws(), 1);

    // An emptied hand shows nothing again.
    wield(p, ItemStack());
    // Slightly longer than the interval, so one poll is sure to fall into it.
    game.run(2.1);
    EXPECT_EQ(redraws(), 2);
    EXPECT_EQ(shown(), armor::kTransparent);
}

TEST_F(GlimbarTest, JoiningWithAnItemShowsItAtOnce) {
    // Whatever puts the item in hand on joining runs after the display's own join callback.
    game.players().register_on_joinplayer([](engine::Player& p) {
        p.inventory().set_stack("main", p.get_wield_index(), ItemStack("default:apple"));
    });
    game.players().join("bob");
    EXPECT_EQ(redraws("bob"), 0);
    // This step is far shorter than the polling interval, so the redraw comes from a check made
    // right after joining and not from the regular poll.
    game.step(0.05);
    EXPECT_EQ(redraws("bob"), 1);
    EXPECT_EQ(shown("bob"), "default_apple.png");
}

TEST_F(GlimbarTest, AnUnseenPlayerGetsAnEntryButNoRedraw) {
    engine::Player& p = player();
    game.step(0.1);
    // Erasing the entry makes the player look unseen. The update then has no earlier item to
    // compare with, so it records the torch without asking for a redraw.
    g->wielded_item.erase("ann");
    wield(p, ItemStack("default:torch"));
    g->update_wielded_item(&p);
    EXPECT_EQ(g->wielded_item.at("ann"), "default:torch");
    EXPECT_EQ(redraws(), 0);
    // A null player must be accepted and simply do nothing.
    g->update_wielded_item(nullptr);
}

TEST_F(GlimbarTest, ItemTextures) {
    engine::NodeDef plain;
    plain.name = "t:plain";
    plain.tiles = {"t_plain.png^t_crack.png"};
    game.registry().register_node(plain);
    engine::NodeDef bare;
    bare.name = "t:bare";
    game.registry().register_node(bare);
    engine::ItemDef turned;
    turned.name = "t:turned";
    turned.inventory_image = "t_turned.png";
    turned.groups = {{kTransformGroup, 2}};
    game.registry().register_craftitem(turned);
    // This item has both sources of a transform: group value 2 and table value 5. The expected
    // texture ends in transform2.
    g->transform["t:turned"] = 5;  // the group wins
    g->transform["t:bare"] = 4;
    g->transform["t:ghost"] = 1;
    struct Case {
        const char* item;
        bool node_tiles;
        std::string texture;
    };
    const std::string tr = armor::kTransparent;
    // A node without an inventory image is drawn as a cube only when node_tiles is on. Its single
    // tile serves all three visible faces, and each ^ becomes & because a plain ^ would end the
    // cube and start an overlay. A node without tiles stays transparent, and a transform applies
    // even to the unregistered t:ghost.
    for (const Case& k : std::vector<Case>{
             {"", false, tr},
             {"default:apple", false, "default_apple.png"},
             {"t:plain", false, tr},
             {"t:plain", true, "[inventorycube{t_plain.png&t_crack.png{t_plain.png&t_crack.png{t_plain.png&t_crack.png"},
             {"t:bare", true, tr + "^[transform4"},
             {"t:turned", false, "t_turned.png^[transform2"},
             {"t:ghost", false, tr + "^[transform1"},
         }) {
        g->node_tiles = k.node_tiles;
        EXPECT_EQ(g->get_item_texture(k.item), k.texture) << k.item;
    }
}

TEST_F(GlimbarTest, TransformFileRows) {
    // Rows are added to what the table already holds, so it is emptied first. Of the rows given, 9
    // is out of range, x is no number and "1 2" has a value too many; 7 is kept, with the comment
    // after it ignored.
    g->transform.clear();
    g->read_transform("# comment\nt:a 3\n\nt:b 9\nt:c x\nt:d 1 2\nt:e 7 # seven\n");
    EXPECT_EQ(g->transform, (std::map<std::string, int>{{"t:a", 3}, {"t:e", 7}}));
    // The shipped file is read at load.
    engine::Game fresh{engine::GameOptions{.seed = 1}};
    fresh.map().set_generator({});
    ASSERT_TRUE(fresh.packages().load({"default", kPackage}));
    // A separate game is needed here, since the table of the shared one was cleared above.
    EXPECT_FALSE(fresh.table<Glimbar>(kPackage)->transform.empty());
}

TEST(GlimbarSettings, MissingOrBadValuesAreWrittenBack) {
    struct Case {
        std::optional<std::string> time;
        double interval;
        std::string stored;
    };
    // The first two rows, a missing value and an unreadable one, both end at 2 seconds and store
    // "2". The third keeps its 0.5 and its stored text.
    for (const Case& k : {Case{std::nullopt, 2, "2"}, Case{"abc", 2, "2"}, Case{"0.5", 0.5, "0.5"}}) {
        engine::Game game{engine::GameOptions{.seed = 1}};
        // The setting has to be in place before the package loads, because that is when it is
        // read. Each row therefore gets a game of its own.
        if (k.time) game.settings().set("glimbar_update_time", *k.time);
        game.map().set_generator({});
        ASSERT_TRUE(game.packages().load({kPackage}));
        const Glimbar* g = game.table<Glimbar>(kPackage);
        EXPECT_DOUBLE_EQ(g->update_time, k.interval);
        EXPECT_EQ(game.settings().get("glimbar_update_time"), k.stored);
        EXPECT_EQ(game.settings().get("glimbar_node_tiles"), "false");
        EXPECT_FALSE(g->node_tiles);
    }
}

}  // namespace
}  // namespace glimbar::test
