// Tool use through the player proxy: the shared tool inventory, pairing a tool with ammunition,
// the proxy's answers, and right-clicking listed nodes as the bot.
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/actor.hpp"
#include "engine/log.hpp"
#include "tests/mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

using engine::ItemStack;

// One recorded call of the spawnpickup hook. The hook that SetUp() installs only stores the call,
// so a test can tell what would have been handed out, where and for whom.
struct Dropped {
    Vec3 pos;
    std::string item;
    int count;
    Bot* bot;
};

// One recorded on_use call. Look direction and first slot are copied during the call, because the
// shared inventory may be cleared before a test gets to read them.
struct Use {
    std::string item;
    engine::Actor* user;  // alive only while a reuse is pending
    engine::PointedThing pointed;
    Vec3 look;
    ItemStack slot1;  // the shared inventory as the callback saw it
};

// Registers tools whose on_use writes to `uses` and swaps the pickup hook for one that writes to
// `drops`. Tests drive the proxy through use(), tool_handler() or node_handler() and then compare
// these two lists with the state of the shared inventory.
class ProxyTest : public OrvikTest {
protected:
    void SetUp() override {
        OrvikTest::SetUp();
        engine::Registry& reg = game.registry();
        tool("t:wand", {});
        tool("t:blade", {});
        // Registered by hand because tool() gives its items an on_use, and the refusal cases need
        // a tool without one.
        engine::ItemDef stick;
        stick.name = "t:stick";
        reg.register_tool(stick);
        // Only the bow carries the row's tool group. The sling shares the "bows" prefix but not
        // the group, so it shows that the prefix alone does not lead to pairing.
        tool("bows:bow", {{"bow", 1}});
        tool("bows:sling", {});
        for (const char* name : {"bows:arrow", "bows:arrow_steel"}) {
            engine::ItemDef arrow;
            arrow.name = name;
            arrow.groups = {{"arrow", 1}};
            reg.register_craftitem(arrow);
        }
        // With these indexes a paired bot ends up with the arrow in slot 1, the bow in slot 2 and
        // tool_index 2. Tests edit or compare single fields of this row, so a changed value here
        // shifts their expected results.
        o->tools_handler["bows"] = ToolsHandlerRow{.try_to_craft = false,
                                                   .use = true,
                                                   .tool_group = "bow",
                                                   .amo_group = "arrow",
                                                   .amo_index = 1,
                                                   .tool_index = 2,
                                                   .tool_reuse = 1,
                                                   .tool_near = 0,
                                                   .tool_see = 1,
                                                   .tool_chance = 3};
        o->spawnpickup = [this](Vec3 pos, const std::string& item, int count, Bot* b) {
            drops.push_back({pos, item, count, b});
        };
        game.step();  // the shared inventory is made by a deferred call
        ASSERT_NE(o->inventory, nullptr);
    }

    // Registers a tool that records its uses. The default range of 3 matters to the fight target
    // test, whose distances of 2 and 6 lie on either side of it.
    void tool(const std::string& name, engine::Groups groups, double range = 3) {
        engine::ItemDef def;
        def.name = name;
        def.groups = std::move(groups);
        def.range = range;
        // The name is captured by value, since the callback outlives the string that the reference
        // parameter is bound to.
        def.on_use = [this, name](ItemStack stack, engine::Actor* user, const engine::PointedThing& pointed) {
            engine::Inventory* inv = user->get_inventory();
            // Recorded before during_use runs, so the entry shows the inventory as it was handed
            // over and not what the hook did to it.
            uses.push_back({name, user, pointed, user->get_look_dir(), inv->get_stack("main", 1)});
            if (during_use) during_use(*user);
            return std::optional<ItemStack>();
        };
        game.registry().register_tool(def);
    }

    // Adds a bot holding the given tools. References to it serve only until a test removes its
    // object, which the loops do at the end of a round.
    Bot& user_bot(std::vector<std::string> tools, Vec3 pos = {0, kGround + 1.5, 0}) {
        Bot& b = bot(add("orvik:bot", pos));
        b.tools = std::move(tools);
        b.mood = 0;  // no node jobs of its own while the game steps
        return b;
    }
    bool inventory_empty() const { return o->inventory->is_empty("main"); }
    // Suffix search over the whole journal. The size test has to come first: with a 3 character
    // line and a 5 character tail the unsigned subtraction would wrap round and compare() would
    // throw.
    bool journal_line_ends_with(const std::string& tail) {
        for (const auto& line : game.log().journal())
            if (line.text.size() >= tail.size() &&
                line.text.compare(line.text.size() - tail.size(), tail.size(), tail) == 0)
                return true;
        return false;
    }

    std::vector<Dropped> drops;
    std::vector<Use> uses;
    std::function<void(engine::Actor&)> during_use;
};

// A refusal must leave no trace: no callback, no drop and an empty shared inventory. The result is
// no measure of success, as it is true for a bot without tools and for a tool without on_use, but
// false for index 3 in a list of two.
TEST_F(ProxyTest, UseRefusesWhatItCannotUse) {
    o->status = true;
    const struct Case {
        std::vector<std::string> tools;
        int tool_index;
        bool result;
        std::string line_end;
    } cases[] = {
        {{}, 1, true, ""},
        {{"t:wand", "t:blade"}, 3, false, ": use tool: "},
        {{"t:stick", "t:wand"}, 1, true, "error: the tool to use have no .on_use() function"},
        {{"default:dirt", "t:wand"}, 1, true, "error: the tool to use have no .on_use() function"},
    };
    for (const Case& c : cases) {
        // The last two cases expect the same message, so without clearing the first one's line
        // would satisfy the second.
        game.log().clear_journal();
        Bot& b = user_bot(c.tools);
        b.tool_index = c.tool_index;
        EXPECT_EQ(o->use(b), c.result) << c.tool_index;
        EXPECT_TRUE(uses.empty());
        EXPECT_TRUE(c.line_end.empty() || journal_line_ends_with(c.line_end)) << c.line_end;
        EXPECT_TRUE(inventory_empty()) << "tools made for the use never stay behind";
        EXPECT_TRUE(drops.empty());
        b.object.remove();
    }
}

// Follows one bow from pairing to clearing: use() puts an arrow before the bow, copies reuse,
// chance and see from the row, fires at once and leaves a second shot pending.
TEST_F(ProxyTest, BowWithArrowsBecomesArrowThenBowOnceAndIsUsedTwice) {
    Bot& b = user_bot({"bows:bow"});
    b.inv["bows:arrow"] = 4;
    ASSERT_TRUE(o->use(b));
    EXPECT_EQ(b.tools, (std::vector<std::string>{"bows:arrow", "bows:bow"}));
    EXPECT_EQ(b.tool_index, 2);
    EXPECT_EQ(b.tool_reuse, 1);
    EXPECT_EQ(b.tool_chance, 3);
    EXPECT_EQ(b.tool_see, 1);
    // One use so far, although tool_reuse is 1: that number counts the repeats, so the bow is used
    // 1 + 1 = 2 times.
    ASSERT_EQ(uses.size(), 1u);
    EXPECT_EQ(uses[0].item, "bows:bow");
    EXPECT_EQ(uses[0].slot1.name, "bows:arrow") << "the arrow stands in the user's inventory";
    EXPECT_EQ(uses[0].user->get_wield_index(), 2);
    EXPECT_FALSE(inventory_empty()) << "kept for the second shot";

    // Long enough for the delayed repeat and for the clearing that follows it.
    game.run(0.2);
    ASSERT_EQ(uses.size(), 2u);
    // Compares addresses only. The repeat is over by now, so neither pointer may be dereferenced
    // here.
    EXPECT_EQ(uses[1].user, uses[0].user) << "the same proxy shoots again";
    EXPECT_TRUE(inventory_empty());
    EXPECT_TRUE(drops.empty()) << "its own tools are not handed out";

    // Undoes the pairing by hand. The bot still has arrows and the row still fits, so only the
    // memory of the earlier pairing can keep the list unchanged.
    b.tools = {"bows:bow"};
    EXPECT_FALSE(o->tool_handler(b, "bows:bow"));
    EXPECT_EQ(b.tools, (std::vector<std::string>{"bows:bow"})) << "pairs once per activation";
}

// The returned value does not tell whether a pair was made: it is false for a bow left alone and
// for a paired one, and true only in the case without an ammunition rule. Tools and tool_index
// have to be checked as well.
TEST_F(ProxyTest, ToolHandlerPairsOnlyByItsRow) {
    const std::vector<std::string> bow = {"bows:bow"};
    // With two fitting kinds of arrow the one later in key order wins: "bows:arrow" sorts before
    // "bows:arrow_steel", so the steel arrow is paired.
    const struct Case {
        const char* what;
        std::string tool;
        std::map<std::string, int> inv;
        std::function<void(ToolsHandlerRow&)> edit;
        bool result;
        std::vector<std::string> tools;
        int tool_index;
    } cases[] = {
        // clang-format off
        {"no ammunition held", "bows:bow", {}, {}, false, bow, 1},
        {"the last arrow found", "bows:bow", {{"bows:arrow", 1}, {"bows:arrow_steel", 2}}, {}, false,
         {"bows:arrow_steel", "bows:bow"}, 2},
        {"outside the tool group", "bows:sling", {{"bows:arrow", 1}}, {}, false, {"bows:sling"}, 1},
        {"row not for use", "bows:bow", {{"bows:arrow", 1}}, [](ToolsHandlerRow& r) { r.use = false; }, false, bow,
         1},
        {"not in the row's tools", "bows:bow", {{"bows:arrow", 1}},
         [](ToolsHandlerRow& r) { r.tools = {"crossbow"}; }, false, bow, 1},
        {"no ammunition rule", "bows:bow", {{"bows:arrow", 1}},
         [](ToolsHandlerRow& r) { r.amo_group.clear(); }, true, bow, 1},
        {"named ammunition, no indexes: the tool stays usable", "bows:bow", {{"bows:arrow", 1}},
         [](ToolsHandlerRow& r) {
             // Ammunition given by name, with both indexes unset. The arrow still lands in front,
             // and tool_index moves from 1 to 2 to stay on the bow.
             r.amo = "bows:arrow";
             r.amo_index.reset();
             r.tool_index.reset();
         },
         false, {"bows:arrow", "bows:bow"}, 2},
        {"ammunition after the tool", "bows:bow", {{"bows:arrow", 1}},
         [](ToolsHandlerRow& r) {
             // The indexes swapped: the bow keeps slot 1, the arrow goes to slot 2 and tool_index
             // stays 1.
             r.amo_index = 2;
             r.tool_index = 1;
         },
         false, {"bows:bow", "bows:arrow"}, 1},
        // clang-format on
    };
    // A copy, not a reference, because the loop edits the stored row and puts this one back before
    // the next case.
    const ToolsHandlerRow row = o->tools_handler["bows"];
    for (const Case& c : cases) {
        o->tools_handler["bows"] = row;
        // Cases given {} have an empty function here, and calling that would throw.
        if (c.edit) c.edit(o->tools_handler["bows"]);
        Bot& b = user_bot({c.tool});
        b.inv = c.inv;
        EXPECT_EQ(o->tool_handler(b, c.tool), c.result) << c.what;
        EXPECT_EQ(b.tools, c.tools) << c.what;
        EXPECT_EQ(b.tool_index, c.tool_index) << c.what;
        // Holds for each case, paired or not, so using_tool says nothing about ammunition.
        EXPECT_TRUE(b.using_tool) << c.what;
        b.object.remove();
    }
}

// Clearing the shared inventory has to separate what a callback added from the tools placed there
// for the use. The first becomes a pickup at the bot, the second just vanish.
TEST_F(ProxyTest, ItemsAddedDuringUseAreDroppedAtTheBotButNoOtherBotsTools) {
    during_use = [](engine::Actor& user) {
        user.get_inventory()->add_item("main", ItemStack("default:dirt", 2));
    };
    Bot& b = user_bot({"t:wand", "t:blade"});
    ASSERT_TRUE(o->use(b));
    // Read without a game step: when no repeat is pending, the clearing is already done as use()
    // returns. One drop also means that the wand and the blade were not handed out with the dirt.
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].item, "default:dirt");
    EXPECT_EQ(drops[0].count, 2);
    EXPECT_EQ(drops[0].bot, &b);
    EXPECT_EQ(drops[0].pos, *b.object.get_pos());
    EXPECT_TRUE(inventory_empty());

    // A second bot fills the inventory while the first one's reuse is pending: clearing for the
    // first must not turn the second's tools into real items.
    drops.clear();
    // With no hook nothing real enters the inventory any more, so a drop after this could only be
    // a tool.
    during_use = {};
    Bot& first = user_bot({"t:wand"}, {3, kGround + 1.5, 0});
    Bot& second = user_bot({"t:blade", "t:wand"}, {-3, kGround + 1.5, 0});
    first.tool_reuse = second.tool_reuse = 1;
    ASSERT_TRUE(o->use(first));
    // Starts the second bot inside the first one's delay. After the next step 0.11 has passed for
    // the first but only 0.06 for the second, whose tools are then still in use.
    game.step(0.05);
    ASSERT_TRUE(o->use(second));
    game.step(0.06);  // the first's reuse and clearing
    EXPECT_TRUE(drops.empty());
    game.run(0.2);
    EXPECT_TRUE(drops.empty());
    EXPECT_TRUE(inventory_empty());
    // One use from the first part, then two bots with one repeat each: 2 * 2 = 4.
    EXPECT_EQ(uses.size(), 1u + 4u);
}

// Callbacks written for players get the bot's name, object and position, but idle controls and
// fixed look angles. The checks run inside the callback, while the proxy is in use.
TEST_F(ProxyTest, ProxyAnswersAsAPlayerWithEveryControlReleased) {
    Bot& b = user_bot({"t:blade", "t:wand"});
    b.tool_index = 2;
    b.object.set_yaw(std::numbers::pi / 2);  // facing -x
    const int hp = b.object.get_hp().value_or(-1);
    during_use = [&](engine::Actor& user) {
        EXPECT_TRUE(user.is_player());
        EXPECT_EQ(user.get_player_control(), engine::PlayerControls{});
        EXPECT_EQ(user.get_player_control_bits(), 0u);
        EXPECT_EQ(user.get_player_name(), b.botname);
        EXPECT_EQ(user.object(), b.object);
        EXPECT_EQ(user.get_pos(), *b.object.get_pos());
        EXPECT_EQ(user.get_wielded_item().name, "t:wand");
        EXPECT_EQ(user.get_wield_index(), 2);
        EXPECT_EQ(user.get_wield_list(), "main");
        EXPECT_EQ(user.get_breath(), 11);
        // Pitch and horizontal angle do not follow the bot, which is turned by a quarter here. The
        // look direction does, so a callback that aims has to take get_look_dir().
        EXPECT_DOUBLE_EQ(user.get_look_pitch(), std::numbers::pi / 2);
        EXPECT_EQ(user.get_look_horizontal(), 0);
        EXPECT_NEAR(user.get_look_dir().x, -1, 1e-9);
        EXPECT_NEAR(user.get_look_dir().z, 0, 1e-9);
        // Setters for health and look angle are accepted without effect, while set_wielded_item()
        // below really writes to slot 2, the wielded one.
        user.set_hp(1);
        EXPECT_EQ(user.get_hp(), hp);
        user.set_look_horizontal(2);
        EXPECT_EQ(user.get_look_horizontal(), 0);
        EXPECT_TRUE(user.set_wielded_item(ItemStack("default:dirt")));
        EXPECT_EQ(user.get_inventory()->get_stack("main", 2).name, "default:dirt");
    };
    ASSERT_TRUE(o->use(b));
    // Proves that the callback ran. Otherwise the expectations inside it would be skipped without
    // a failure.
    ASSERT_EQ(uses.size(), 1u);
    EXPECT_EQ(b.object.get_hp(), hp);

    // One answer replaced, as riding does to steer; the callback sees the new one.
    std::shared_ptr<engine::ScriptActor> user = o->createuser(b, 1);
    // re() wraps the value in a function that returns it, so a single answer can be replaced on
    // this proxy.
    user->get_player_control_fn = Orvik::re(engine::PlayerControls{.up = true, .jump = true});
    bool seen = false;
    during_use = [&](engine::Actor& u) { seen = u.get_player_control().up && u.get_player_control().jump; };
    // Calls the callback directly, so that it receives the altered proxy. The local shared_ptr
    // keeps that alive during the call.
    game.registry().item("t:wand")->on_use(ItemStack("t:wand"), user.get(), engine::PointedThing::nothing());
    EXPECT_TRUE(seen);
    EXPECT_TRUE(user->is_player()) << "the other answers stay";
}

// Aiming reaches farther than pointing. With a tool range of 3, a foe at 2 is aimed and pointed
// at, one at 6 is only aimed at, and one at 20 leaves the look direction alone.
TEST_F(ProxyTest, FightTargetIsPointedAtWithinTheToolsRange) {
    const struct Case {
        double dx;
        bool pointed, aimed;
    } cases[] = {{2, true, true}, {6, false, true}, {20, false, false}};
    for (const Case& c : cases) {
        uses.clear();
        Bot& b = user_bot({"t:blade", "t:wand"});
        b.tool_index = 2;
        b.fight = add("orvik:bot", Vec3(c.dx, kGround + 1.5, 0));
        ASSERT_TRUE(o->use(b));
        ASSERT_EQ(uses.size(), 1u);
        EXPECT_EQ(uses[0].pointed.is_object(), c.pointed) << c.dx;
        EXPECT_TRUE(!c.pointed || uses[0].pointed.ref == b.fight);
        // The foe stands at the same height along +x, so an aimed look is (1, 0, 0). An unturned
        // bot looks along +z.
        const Vec3 dir = uses[0].look;
        EXPECT_NEAR(dir.x, c.aimed ? 1 : 0, 1e-9) << c.dx;
        EXPECT_NEAR(dir.z, c.aimed ? 0 : 1, 1e-9) << c.dx;
        b.fight.remove();
        b.object.remove();
    }
}

// The job takes two calls of node_handler(): the first picks the node, the second clicks it.
// Swapping the node in between shows that its name is checked again before the click.
TEST_F(ProxyTest, PunchHandlerRightClicksTheNodeAsTheBot) {
    std::vector<std::string> clickers;
    engine::NodeDef sw;
    sw.name = "t:switch";
    sw.on_rightclick = [&](Vec3, const engine::Node&, engine::Actor* clicker, ItemStack stack,
                           const engine::PointedThing*) -> std::optional<ItemStack> {
        // A clicker that is no player leaves an empty name, which the comparison with botname then
        // rejects.
        clickers.push_back(clicker->is_player() ? clicker->get_player_name() : "");
        clicker->get_inventory()->add_item("main", ItemStack("default:dirt"));
        return stack;
    };
    game.registry().register_node(sw);
    o->has_signals = true;
    o->constant_node_testing = true;
    // Leaves the switch as the only listed node, so no other one can be picked for the job.
    o->nodes_handler.clear();
    o->nodes_handler["t:switch"] = NodeHandler{.action = "punch"};

    for (const bool renamed : {false, true}) {
        clickers.clear();
        game.map().set_node({0, 1, 0}, engine::Node{"t:switch"});
        Bot& b = user_bot({});
        // Undoes the zero mood from user_bot(), which keeps bots from node jobs.
        b.mood = 10;
        b.object.set_pos({0, 2.0, 0});  // standing on the switch
        ASSERT_TRUE(o->node_handler(b));
        if (renamed) game.map().set_node({0, 1, 0}, engine::Node{"default:dirt"});
        EXPECT_FALSE(o->node_handler(b));
        // Back to zero before the game runs, or the bot could take up the node again while the
        // clearing is awaited.
        b.mood = 0;
        if (renamed) {
            EXPECT_TRUE(clickers.empty()) << "the node is no longer the listed one";
        } else {
            EXPECT_EQ(clickers, (std::vector<std::string>{b.botname}));
            EXPECT_FALSE(inventory_empty()) << "the callback may still use it";
        }
        game.run(0.2);
        EXPECT_TRUE(inventory_empty());
        b.object.remove();
    }
}

}  // namespace
}  // namespace orvik::test
