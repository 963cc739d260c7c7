// The take tool, the take form and the use form: what they show, what a button does, and what
// they refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/crafting.hpp"
#include "engine/form_parser.hpp"
#include "engine/inventory.hpp"
#include "mods/orvik_minecontroller/mc_fixture.hpp"

namespace orvik_minecontroller::test {
namespace {

// Ann acts on a bot or creature through its take form. Buttons are read back from the form that is
// open for her, so the expectations are about what she sees, while results are checked in her
// inventory and in the target's.
class TakeFormTest : public McTest {
protected:
    // Ann opens the take form of the object.
    void open_take(ObjectRef target) {
        use(player(), kTake, PointedThing::object(target));
        // Three steps of 0.05 give the form time to appear after the tool is used. The ASSERT
        // below leaves just this helper when it fails; the calling test runs on.
        run(0.15);
        ASSERT_EQ(open_form("ann"), kTakeForm);
    }
    // A pressed button arrives as a field with its name and an empty value. Only the name says
    // which entry is meant.
    bool press(const std::string& form, const std::string& field) {
        return game.forms().submit("ann", form, {{field, ""}});
    }
    // Gives "button=item" in the form's order, or an empty list when no form is open.
    std::vector<std::string> buttons_shown() {
        std::vector<std::string> names;
        auto f = game.forms().open_form("ann");
        if (!f) return names;
        for (const engine::FormElement* e : engine::buttons(f->elements)) names.push_back(e->name + "=" + e->item);
        return names;
    }
    // Adds up all stacks of the item, as one kind may fill several slots. Slots count from 1.
    int held(const std::string& item) {
        engine::Inventory& inv = player().inventory();
        int n = 0;
        for (int i = 1; i <= inv.get_size("main"); ++i)
            if (inv.get_stack("main", i).name == item) n += inv.get_stack("main", i).count;
        return n;
    }
};

TEST_F(TakeFormTest, TheToolsAndTheirRecipesAreRegistered) {
    const engine::ItemDef* c = game.registry().item(kController);
    const engine::ItemDef* t = game.registry().item(kTake);
    ASSERT_TRUE(c && t);
    EXPECT_EQ(c->description, "Mind manipulator");
    EXPECT_EQ(t->description, "Take tool");
    EXPECT_TRUE(c->is_tool() && c->on_use && c->on_place && t->on_use);
    // Using them leaves the wielded stack as it is.
    EXPECT_FALSE(c->on_use(engine::ItemStack(kController), &player(), PointedThing::nothing()).has_value());

    // The grid is written as rows of three, so index 1 is the top middle and index 4 the centre.
    // Swapping these two turns the take tool's recipe into the controller's; the steel and the
    // shard are common to both.
    engine::CraftInput in;
    in.items = {"default:steel_ingot", "default:gold_ingot",     "default:steel_ingot",
                "default:steel_ingot", "default:goldblock",      "default:steel_ingot",
                "default:steel_ingot", "default:obsidian_shard", "default:steel_ingot"};
    EXPECT_EQ(game.crafting().get_craft_result(in).first.item.name, kTake);
    in.items[1] = "default:diamond";
    in.items[4] = "default:mese";
    EXPECT_EQ(game.crafting().get_craft_result(in).first.item.name, kController);
}

// Button numbers are positions in the list as it stands, not lasting names. Once the dirt is gone
// the tool moves up from take2 to take1, so a press has to go with the form shown after the last
// take.
TEST_F(TakeFormTest, TakingFromABotMovesTheWholeStackAndTheBotTakesItAsAPunch) {
    ObjectRef b = still_bot();
    Bot& bb = bot(b);
    bb.inv = {{"default:dirt", 7}, {kTake, 1}};
    bb.tools = {kTake};
    bb.tool_near = 1;
    open_take(b);
    EXPECT_EQ(buttons_shown(), (std::vector<std::string>{"take1=default:dirt", std::string("take2=") + kTake}));

    ASSERT_TRUE(press(kTakeForm, "take1"));
    EXPECT_EQ(held("default:dirt"), 7);
    // Asking count first avoids operator[] adding an empty entry to the bot's inventory just by
    // reading it.
    EXPECT_EQ(bb.inv.count("default:dirt") ? bb.inv["default:dirt"] : 0, 0);
    EXPECT_EQ(bb.fight, player().object()) << "the take reads as a punch";
    EXPECT_EQ(b.get_hp(), 20) << "a punch for nothing";

    run(0.15);
    ASSERT_EQ(open_form("ann"), kTakeForm) << "the form is shown again";
    ASSERT_TRUE(press(kTakeForm, "take1"));  // now the tool
    EXPECT_EQ(held(kTake), 1);
    // Taking the item the bot holds as its tool also has to clear the bot's tool state, or it
    // would go on using something it no longer has.
    EXPECT_TRUE(bb.tools.empty());
    EXPECT_EQ(bb.tool_near, 0);
    EXPECT_EQ(bb.savetool, 1);
}

TEST_F(TakeFormTest, AFullInventoryTakesNothing) {
    ObjectRef b = still_bot();
    bot(b).inv = {{"default:dirt", 5}};
    engine::Inventory& inv = player().inventory();
    // Each slot holds stone, so dirt finds neither a free slot nor a stack to join. The refusal
    // has to leave the bot's 5 in place: nothing is lost and nothing doubled.
    for (int i = 1; i <= inv.get_size("main"); ++i) inv.set_stack("main", i, engine::ItemStack("default:stone 99"));
    open_take(b);
    press(kTakeForm, "take1");
    EXPECT_TRUE(told("ann", kFull));
    EXPECT_EQ(bot(b).inv["default:dirt"], 5);
    EXPECT_EQ(held("default:dirt"), 0);
}

// Two sheep of one kind show whether taking changes the creature's own list or the one shared by
// the kind.
TEST_F(TakeFormTest, TakingADropChangesThatCreatureOnly) {
    ObjectRef s1 = game.objects().add_entity({3, kGround + 1.5, 0}, kSheep);
    ObjectRef s2 = game.objects().add_entity({3, kGround + 1.5, 3}, kSheep);
    open_take(s1);
    EXPECT_EQ(buttons_shown(), (std::vector<std::string>{"take1=default:dirt", "take2=default:stone"}));
    // The second entry is taken first, so that the dirt keeps the name take1 for the next press.
    press(kTakeForm, "take2");
    EXPECT_EQ(held("default:stone"), 1) << "a drop without counts gives one";
    press(kTakeForm, "take1");
    const int dirt = held("default:dirt");
    // The dirt drop is registered with a range of 1 to 3, so its count is checked against the
    // bounds.
    EXPECT_GE(dirt, 1);
    EXPECT_LE(dirt, 3);
    EXPECT_TRUE(s1.entity_as<mobs::Creature>()->drops->empty());
    EXPECT_EQ(s2.entity_as<mobs::Creature>()->drops->size(), 2u) << "the kind keeps its drops";
}

TEST_F(TakeFormTest, SubmissionsThatDoNotFitAreIgnored) {
    ObjectRef b = still_bot();
    bot(b).inv = {{"default:dirt", 5}};
    engine::Player& bob = player("bob");
    (void)bob;
    open_take(b);
    // A button the form does not have, a player without a record, and a closed form.
    press(kTakeForm, "take9");
    // Calling receive_fields directly goes past the form system, so its own checks are tested: a
    // number past the end, zero, and a suffix that is not a number.
    mc->receive_fields(player(), kTakeForm, {{"take9", ""}, {"take0", ""}, {"takex", ""}});
    mc->receive_fields(player("bob"), kTakeForm, {{"take1", ""}});
    mc->receive_fields(player("bob"), kUseForm, {{"use1", ""}});
    EXPECT_EQ(bot(b).inv["default:dirt"], 5);
    EXPECT_EQ(held("default:dirt"), 0);

    EXPECT_TRUE(game.forms().submit("ann", kTakeForm, {{"quit", "true"}}));
    // Closing the form drops the record. A late take1 then has no object to act on, and the dirt
    // stays with the bot.
    EXPECT_EQ(mc->userss.count("ann"), 0u);
    mc->receive_fields(player(), kTakeForm, {{"take1", ""}});
    EXPECT_EQ(bot(b).inv["default:dirt"], 5);

    // The object gone: the record is dropped.
    open_take(b);
    b.remove();
    mc->receive_fields(player(), kTakeForm, {{"take1", ""}});
    EXPECT_EQ(mc->userss.count("ann"), 0u);
}

// Neither a dropped item nor a player is a bot or creature, so no record is made for them.
TEST_F(TakeFormTest, TheTakeToolIgnoresWhatHasNothingToTake) {
    ObjectRef item = game.objects().add_item({2, kGround + 1, 2}, engine::ItemStack("default:dirt"));
    use(player(), kTake, PointedThing::object(item));
    use(player(), kTake, PointedThing::object(player("bob").object()));
    EXPECT_TRUE(mc->userss.empty());
}

TEST_F(TakeFormTest, ItemNamesAreEscapedAndTheFormStopsAtTwoHundred) {
    ObjectRef b = still_bot();
    Bot& bb = bot(b);
    // In form text ";" parts the fields and "]" ends an element. Unescaped, this name would break
    // its button apart; parsed back it must come out whole.
    bb.inv["a;b]c"] = 1;
    for (int i = 0; i < 230; ++i) bb.inv["t:item" + std::to_string(1000 + i)] = 1;
    const std::string text = mc->inventory_form(TakeRecord{b, "ann", "inv"}, true);
    const auto elements = engine::parse_formspec(text);
    const auto shown = engine::buttons(elements);
    ASSERT_EQ(shown.size(), 200u);
    EXPECT_EQ(shown.back()->name, "take200");
    // 231 entries are cut to 200, laid out 20 to a row. The last has index 199, so x = 199 % 20 =
    // 19 and y = 199 / 20 = 9.
    EXPECT_EQ(shown.back()->x, 19);
    EXPECT_EQ(shown.back()->y, 9);
    bool found = false;
    for (const engine::FormElement* e : shown) found = found || e->item == "a;b]c";
    EXPECT_TRUE(found);
}

// The controller is used first because the buttons act through the possession it starts. The false
// passed to inventory_form asks for "use" buttons instead of "take" ones. What a button does
// depends on the item: the take tool becomes the bot's tool, dirt is selected, the apple is eaten.
TEST_F(TakeFormTest, UseFormButtonsMakeTheToolEatOrSelect) {
    ObjectRef b = still_bot();
    use(player(), kController, PointedThing::object(b));
    Bot& bb = bot(b);
    bb.inv = {{"default:apple", 2}, {"default:dirt", 3}, {kTake, 1}};
    Possession& p = *mc->users.at("ann");
    game.forms().show_formspec("ann", kUseForm, mc->inventory_form(TakeRecord{b, "ann", "inv"}, false));

    press(kUseForm, "use3");
    EXPECT_EQ(bb.tools, (std::vector<std::string>{kTake}));
    EXPECT_EQ(bb.tool_near, 1);
    EXPECT_TRUE(told("ann", "<" + bb.botname + "> " + kTake + " is used as tool"));

    press(kUseForm, "use2");
    EXPECT_EQ(p.selected, "default:dirt");
    EXPECT_TRUE(told("ann", "<" + bb.botname + "> default:dirt is selected"));

    // Wounded, the apple is eaten; the message gives the health before eating.
    b.set_hp(10);
    bb.hp = 10;
    // The possession keeps its own copy of the bot's health, so all three copies are set alike
    // before eating.
    p.hp = 10;
    press(kUseForm, "use1");
    EXPECT_TRUE(told("ann", "<" + bb.botname + "> Health: 10"));
    EXPECT_GT(b.get_hp().value_or(0), 10);
    // Eating must leave the earlier selection standing.
    EXPECT_EQ(p.selected, "default:dirt");
}

}  // namespace
}  // namespace orvik_minecontroller::test
