// The base package's shared helpers: sound sets, the locked-node check and key secrets, leaf
// decay, form pieces, the protection-volume test and player animations.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/form_parser.hpp"
#include "engine/map.hpp"
#include "engine/protection.hpp"
#include "mods/default/fixture.hpp"
#include "platform/packages/default_base/default_base.hpp"

namespace default_::test {
namespace {

using engine::ItemStack;
using engine::Vec3;
namespace base = default_base;

// Calls the shared helpers directly and compares what they return, or lets the game run and looks
// at the nodes afterwards. The fixture adds nothing to the default one, so each test sets up its
// own nodes, metadata and players. Several tests pair a case that must succeed with a near twin
// that must fail, so that only the one rule in question can explain the difference.
class BaseTest : public DefaultTest {};

TEST_F(BaseTest, SoundSetsAndTheirOverrides) {
    EXPECT_EQ(base::node_sound_stone_defaults().footstep.name, "default_hard_footstep");
    EXPECT_EQ(base::node_sound_wood_defaults().footstep.name, "default_wood_footstep");
    EXPECT_EQ(base::node_sound_glass_defaults().dug.name, "default_break_glass");
    EXPECT_EQ(base::node_sound_leaves_defaults().place.name, "default_place_node");
    EXPECT_EQ(base::node_sound_defaults().dug.name, "default_dug_node");

    // The snow set: dirt with three sounds replaced, the rest kept.
    base::SoundOverrides snow;
    snow.footstep = engine::SimpleSound{"default_snow_footstep", 0.15};
    snow.dig = engine::SimpleSound{"default_snow_footstep", 0.2};
    snow.dug = engine::SimpleSound{"default_snow_footstep", 0.2};
    // Fields left unset in the overrides fall back to the dirt set, as place does here.
    const engine::NodeSounds s = base::node_sound_dirt_defaults(snow);
    EXPECT_EQ(s.footstep, (engine::SimpleSound{"default_snow_footstep", 0.15}));
    EXPECT_EQ(s.dug, (engine::SimpleSound{"default_snow_footstep", 0.2}));
    EXPECT_EQ(s.place, base::node_sound_dirt_defaults().place);
}

TEST_F(BaseTest, KeySecretsFromFieldsAndOlderJson) {
    // One key item per case: field is stored as its "secret" metadata, legacy is the JSON text
    // consulted when that field is empty, and secret is the expected answer. An empty answer means
    // no usable secret.
    struct Case {
        const char* what;
        std::string field, legacy;
        std::string secret;
    };
    std::string deep;
    // Two hundred objects opened and never closed: the reader has to give up with no secret
    // however deep the nesting goes.
    for (int i = 0; i < 200; ++i) deep += "{\"a\":";
    const Case cases[] = {
        {"field", "0123456789abcdef", "", "0123456789abcdef"},
        {"field wins", "aaaa", R"({"secret":"bbbb"})", "aaaa"},
        {"older key", "", R"( {"other": [1, -2.5e3, true, null, {"x": "}"}], "secret" : "c0ffee"} )", "c0ffee"},
        {"escapes", "", R"({"secret":"a\u0062\"c"})", "ab\"c"},
        {"no secret", "", R"({"owner":"ann"})", ""},
        {"secret not a text", "", R"({"secret":12})", ""},
        {"damaged", "", R"({"secret":"c0ffee")", ""},
        {"trailing text", "", R"({"secret":"c0ffee"} x)", ""},
        {"not json", "", "return {secret = \"c0ffee\"}", ""},
        {"nested too deep", "", deep, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh key for each case, so no metadata carries over from the one before.
        ItemStack key("default:key");
        key.meta.set_string("secret", c.field);
        key.meta.set_string("", c.legacy);
        EXPECT_EQ(base::key_secret(key), c.secret);
    }
}

TEST_F(BaseTest, WhoMayUseAnOwnedNode) {
    const Vec3 pos(3, 1, 3);
    set(pos, "default:chest_locked");
    game.map().get_meta(pos)->set_string("owner", "ann");
    game.map().get_meta(pos)->set_string("key_lock_secret", "feedfacefeedface");
    engine::Player& ann = player("ann");
    engine::Player& bob = player("bob");
    engine::Player& cid = player("cid");
    game.players().grant("cid", "protection_bypass");
    engine::ScriptActor bot;
    // A scripted actor that bears the owner's name but says it is not a player; the name alone
    // must not open the chest.
    bot.is_player_fn = [] { return false; };
    bot.get_player_name_fn = [] { return std::string("ann"); };

    EXPECT_TRUE(base::can_interact_with_node(game, &ann, pos));
    EXPECT_FALSE(base::can_interact_with_node(game, &bob, pos));
    EXPECT_TRUE(base::can_interact_with_node(game, &cid, pos)) << "bypass";
    // With no actor there is nobody to match against the owner, so an owned node is refused.
    EXPECT_FALSE(base::can_interact_with_node(game, nullptr, pos));
    EXPECT_FALSE(base::can_interact_with_node(game, &bot, pos));
    ItemStack key("default:key");
    key.meta.set_string("secret", "feedfacefeedface");
    wield(bob, key);
    // The same player was refused above; the only change is a wielded key whose secret equals the
    // node's key_lock_secret.
    EXPECT_TRUE(base::can_interact_with_node(game, &bob, pos));
    game.map().get_meta(pos)->set_string("owner", "");
    // Takes the key out of his hand, so that only the missing owner can explain the access.
    wield(bob, ItemStack());
    EXPECT_TRUE(base::can_interact_with_node(game, &bob, pos)) << "nobody owns it";
}

TEST_F(BaseTest, InventoryDropsSkipEmptySlots) {
    const Vec3 pos(3, 1, 3);
    set(pos, "default:chest");
    game.map().get_meta(pos)->inventory().set_stack("main", 4, ItemStack("default:stick 3"));
    game.map().get_meta(pos)->inventory().set_stack("main", 30, ItemStack("default:paper"));
    // The vector already holds an item, which shows that drops are appended and not replaced.
    std::vector<ItemStack> drops{ItemStack("default:dirt")};
    base::get_inventory_drops(game, pos, "main", drops);
    // A list that does not exist adds nothing, and neither does the position below.
    base::get_inventory_drops(game, pos, "no such list", drops);
    base::get_inventory_drops(game, Vec3(0, 900, 0), "main", drops);  // not loaded
    // The dirt plus the two filled slots, in slot order: slot 4 before slot 30.
    ASSERT_EQ(drops.size(), 3u);
    EXPECT_EQ(drops[1].to_string(), "default:stick 3");
    EXPECT_EQ(drops[2].to_string(), "default:paper");
}

TEST_F(BaseTest, LeavesDecayWithoutTheirTrunkButPlacedLeavesStay) {
    const Vec3 trunk(5, 1, 5), other_trunk(10, 1, 5);
    set(trunk, "default:tree");
    set(other_trunk, "default:tree");
    // Near_other is only 2 nodes along x from the second trunk, while lonely and lonely2 are 5 and
    // 4 away from it. Placed is 6 away, so distance cannot save it; only its param2 of 1 does. The
    // apple hangs beside lonely and goes with the leaves.
    const Vec3 lonely(5, 3, 5), lonely2(6, 3, 4), near_other(8, 2, 5), placed(4, 3, 5), apple(5, 3, 6);
    for (Vec3 p : {lonely, lonely2, near_other}) set(p, "default:leaves");
    set(placed, "default:leaves", 1);
    set(apple, "default:apple");

    set(trunk, "air");
    // Gives the decay time to reach all the leaves, which do not vanish at the moment the trunk is
    // removed.
    game.run(13);
    EXPECT_EQ(at(lonely), "air");
    EXPECT_EQ(at(lonely2), "air");
    EXPECT_EQ(at(apple), "air");
    EXPECT_EQ(at(near_other), "default:leaves") << "another trunk is near";
    EXPECT_EQ(at(placed), "default:leaves") << "placed by a player";
    // Drops can only be counted where the dropped-item entity is registered.
    if (game.objects().entity_kind("__builtin:item")) {
        // Leaves leave only their sapling (sometimes); the apple always drops itself.
        int apples = 0;
        for (const std::string& s : dropped()) {
            EXPECT_NE(ItemStack(s).name, "default:leaves");
            if (ItemStack(s).name == "default:apple") ++apples;
        }
        EXPECT_EQ(apples, 1);
    }
}

TEST_F(BaseTest, LeavesPlacedByAPlayerAreMarked) {
    engine::Player& ann = player("ann");
    wield(ann, ItemStack("default:leaves"));
    place_on(ann, Vec3(2, kGround, 2));
    EXPECT_EQ(at(Vec3(2, 1, 2)), "default:leaves");
    // This is the mark the decay test sets by hand to keep a leaf in place.
    EXPECT_EQ(game.map().get_node(Vec3(2, 1, 2)).param2, 1);
}

TEST_F(BaseTest, ProtectionVolumeIsSampledAtTheInterval) {
    // True means protected from that name. Everyone but "owner" is shut out of one single node, so
    // the result depends on whether a sample lands exactly there.
    game.protection().register_protection([](Vec3 p, const std::string& name) -> std::optional<bool> {
        return name != "owner" && p == Vec3(4, 4, 4);
    });
    // Along each axis the samples fall at 0, 4 and 8, so (4, 4, 4) is hit. With an interval of 8
    // only 0 and 8 are tried and the node is missed. A larger interval is cheaper but can overlook
    // small protected spots.
    EXPECT_TRUE(base::intersects_protection(game, Vec3(0, 0, 0), Vec3(8, 8, 8), "ann", 4));
    EXPECT_FALSE(base::intersects_protection(game, Vec3(0, 0, 0), Vec3(8, 8, 8), "ann", 8)) << "sampled past it";
    // An interval of 1 visits every node of the volume, so the answer comes from the name and not
    // from a gap in the sampling.
    EXPECT_FALSE(base::intersects_protection(game, Vec3(0, 0, 0), Vec3(8, 8, 8), "owner", 1));
}

TEST_F(BaseTest, HotbarBackgroundHasEightSlots) {
    const auto elements = engine::parse_formspec(base::get_hotbar_bg(0, 4.85));
    ASSERT_EQ(elements.size(), 8u);
    EXPECT_EQ(elements[0].texture, "gui_hb_bg.png");
    // The images run one unit apart from the given x, so the eighth stands at 0 + 7, all on the
    // given y.
    EXPECT_DOUBLE_EQ(elements[7].x, 7);
    EXPECT_DOUBLE_EQ(elements[7].y, 4.85);
}

TEST_F(BaseTest, PlayerAnimationsAndAttachment) {
    engine::Player& ann = player("ann");
    EXPECT_TRUE(base::player_set_animation(game, ann, "sit"));
    EXPECT_EQ(base::player_animation(game, "ann"), "sit");
    const auto anim = ann.object().get_animation();
    ASSERT_TRUE(anim);
    EXPECT_EQ(anim->frame_start, 81);
    EXPECT_EQ(anim->frame_end, 160);
    EXPECT_EQ(anim->speed, 30);
    // An unknown animation is refused and leaves the current one playing.
    EXPECT_FALSE(base::player_set_animation(game, ann, "dance"));
    EXPECT_EQ(base::player_animation(game, "ann"), "sit");

    // Returns a reference to the game's own map, so writing through it is seen by the next call.
    base::player_attached(game)["ann"] = true;
    EXPECT_TRUE(base::player_attached(game).at("ann"));
    // A second game alongside the first would show ann as attached if the map were shared by the
    // process.
    engine::Game other{engine::GameOptions{.seed = 1}};
    EXPECT_TRUE(base::player_attached(other).empty()) << "each game has its own";
}

}  // namespace
}  // namespace default_::test
