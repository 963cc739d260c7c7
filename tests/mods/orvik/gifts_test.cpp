// Right-clicking a bot with something in the hand, and the framework's gift items.
#include <optional>
#include <string>
#include <vector>

#include "engine/crafting.hpp"
#include "tests/mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

using engine::ItemStack;

// Puts an item in the player's hand, clicks a bot through the engine and then compares the hand
// with what the bot has stored, said and become. The framework's hooks for speech, sleep, dying
// and building are replaced by recorders that append to three lists, so a test sees which reaction
// was chosen without the reaction running. The lists are shared by all clicks of a test, so loops
// clear the ones they compare. The last two tests go beyond the right-click: one uses the team
// gift on what is pointed at, the other looks up recipes and item definitions.
class GiftsTest : public OrvikTest {
protected:
    void SetUp() override {
        OrvikTest::SetUp();
        o->on_spoken_to = [this](Bot&, const std::string&, const std::string& speaker, const std::string& text) {
            spoken.push_back(speaker + ":" + text);
            return true;
        };
        o->sayrnd = [this](Bot&, const std::string& key, const std::string& name, bool) {
            said.push_back(key + ":" + name);
            return true;
        };
        o->say = [this](Bot&, const std::string& text) { return said.push_back(text), true; };
        o->sleep = [this](Bot&, int mode) { return modes.push_back("sleep " + std::to_string(mode)), true; };
        o->dying = [this](Bot& b, int mode) {
            modes.push_back("dying " + std::to_string(mode));
            // Later clicks depend on whether the bot is already dying, so this hook must set that
            // state besides recording the call.
            if (mode == 1) b.dying = Dying{5, 5};
            return true;
        };
        o->task_build = [this](Bot&) { return modes.push_back("task_build"), true; };
    }

    Bot& villager(int hp_max = 20) {
        Bot& b = bot(add());
        set_health(b, hp_max, hp_max);
        return b;
    }
    static void set_health(Bot& b, double hp, int hp_max) {
        // Health is kept twice, as a fraction in the bot and as a whole number in its object. Both
        // are set together, because the tests read one or the other and the bot must not start
        // with two different values.
        b.hp_max = hp_max;
        b.hp = hp;
        b.object.set_hp(int(hp));
    }
    // Replaces whatever the wielded slot held. The first use of player() also joins the player to
    // the game.
    void hand(const ItemStack& stack) { player().inventory().set_stack("main", player().get_wield_index(), stack); }
    ItemStack in_hand() { return player().get_wielded_item(); }
    // The player's right-click on the bot, through the engine.
    void click(Bot& b) { game.interact().place_item(player(), engine::PointedThing::object(b.object)); }

    std::vector<std::string> spoken, said, modes;
};

TEST_F(GiftsTest, EmptyHandTeamGiftAndControllerCallTheBotToCome) {
    for (const char* item : {"", "orvik:team_gift 3", "orvik_minecontroller:controller"}) {
        // Bots of earlier cases stay in the world, which does no harm: the click names its own
        // bot, and the list starts empty.
        spoken.clear();
        Bot& b = villager();
        hand(ItemStack(item));
        click(b);
        EXPECT_EQ(spoken, std::vector<std::string>{"ann:come"}) << item;
        EXPECT_EQ(in_hand(), ItemStack(item)) << item;
        EXPECT_TRUE(b.inv.empty()) << item;
    }
}

TEST_F(GiftsTest, HypnoticsSleepVillagersAndHurtOthersForOneItemEach) {
    struct Case {
        const char* what;
        std::string type;
        int hp_max;
        bool dead;
        // The expected hook calls. An empty list means the bot was punched instead, or that
        // nothing happened at all.
        std::vector<std::string> modes;
        double hp_after;
        int left;
    } cases[] = {
        {"villager", "npc", 20, false, {"sleep 2"}, 20, 4},
        {"monster", "monster", 50, false, {}, 30, 4},
        {"strong villager", "npc", 101, false, {}, 81, 4},
        {"dead body", "npc", 20, true, {}, 20, 5},
    };
    for (const Case& c : cases) {
        modes.clear();
        Bot& b = villager(c.hp_max);
        b.type = c.type;
        // Having a value here marks the bot as a dead body.
        if (c.dead) b.dead = 20;
        hand(ItemStack("orvik:hypnotics 5"));
        click(b);
        EXPECT_EQ(modes, c.modes) << c.what;
        // The monster goes from 50 to 30 and the strong villager from 101 to 81, a loss of 20
        // each. The sleeper loses nothing.
        EXPECT_EQ(b.hp, c.hp_after) << c.what;
        // One of the five is used up, whether it brought sleep or pain; on a dead body none is.
        EXPECT_EQ(in_hand(), ItemStack("orvik:hypnotics", c.left)) << c.what;
        b.object.remove();
    }
}

TEST_F(GiftsTest, ReliveKnocksAVillagerDownRevivesItAndHurtsTheStrong) {
    Bot& b = villager();
    hand(ItemStack("orvik:relive 3"));
    click(b);
    EXPECT_EQ(modes, std::vector<std::string>{"dying 1"});
    // The item itself lowers the health, since the dying hook here does not touch it.
    EXPECT_EQ(b.hp, -10);
    ASSERT_TRUE(b.dying);

    click(b);
    ASSERT_TRUE(b.dying);
    // The hook left 5 in both fields, so 0 and 40 show that the second click restarted the dying
    // state.
    EXPECT_EQ(b.dying->step, 0);
    EXPECT_EQ(b.dying->try_, 40);
    // Three items, two clicks: knocking down and reviving cost one each. The last one is spent on
    // the dead body below.
    EXPECT_EQ(in_hand(), ItemStack("orvik:relive 1"));

    // A dead body comes back the same way.
    b.dying.reset();
    // Only the dead mark is left after the reset, so the dying state checked below must come from
    // this click.
    b.dead = 12;
    click(b);
    EXPECT_FALSE(b.dead);
    EXPECT_TRUE(b.dying);
    EXPECT_TRUE(in_hand().empty());

    // Without a body to drop, or too strong to fall, it is a punch of 20.
    for (auto [hp_max, body] : {std::pair{20, 0}, std::pair{150, 1}}) {
        modes.clear();
        // The punch may kill it: keep it readable until the checks are done.
        engine::Objects::CallbackScope scope(game.objects());
        Bot& s = villager(hp_max);
        // Each case has one reason for the punch: the first bot is weak but leaves no body, the
        // second leaves a body but has 150 health.
        s.drop_dead_body = body;
        hand(ItemStack("orvik:relive"));
        click(s);
        EXPECT_TRUE(modes.empty()) << hp_max;
        // The weak bot drops from 20 to 0, the strong one from 150 to 130.
        EXPECT_EQ(s.hp, hp_max - 20) << hp_max;
        EXPECT_FALSE(s.dying) << hp_max;
    }
}

TEST_F(GiftsTest, FoodThanksOnlyWhenHurtOrNeededAndTheHandEmpties) {
    struct Case {
        const char* what;
        double hp;
        bool needs_apples;
        bool thanks;
        // Apples left in the bot's inventory. The hurt bot needs two to get from 16 back to 20 and
        // stores the third.
        int kept;
    } cases[] = {
        {"hurt: eats two, keeps one", 16, false, true, 1},
        {"healthy", 20, false, false, 3},
        // The three meet the need in full, which removes it, and still earn the thanks.
        {"healthy, needs them", 20, true, true, 3},
    };
    for (const Case& c : cases) {
        said.clear();
        Bot& b = villager();
        // Comes after villager(), which gives full health.
        set_health(b, c.hp, 20);
        if (c.needs_apples) b.need = std::map<std::string, Need>{{"default:apple", Need{3, "default:apple", "", "item"}}};
        // Taken before the click, so the check below measures the change and not a fixed starting
        // mood.
        const double mood = b.mood;
        hand(ItemStack("default:apple 3"));
        click(b);
        EXPECT_TRUE(in_hand().empty()) << c.what;
        EXPECT_EQ(b.inv["default:apple"], c.kept) << c.what;
        EXPECT_EQ(b.object.get_hp(), 20) << c.what;
        EXPECT_EQ(said, c.thanks ? std::vector<std::string>{"thanks:ann"} : std::vector<std::string>{}) << c.what;
        // A thanked giver is also remembered as a member, while a gift that earned no thanks
        // leaves no such memory.
        EXPECT_EQ(o->getknown(b, player().object(), "member"), c.thanks) << c.what;
        // One for the gift, one more for a stack of several, two for a thanks.
        EXPECT_EQ(b.mood, mood + 2 + (c.thanks ? 2 : 0)) << c.what;
        b.object.remove();
    }
}

TEST_F(GiftsTest, ADiamondFromATeamMateMakesAGuard) {
    Bot& stranger = villager();
    // A team other than the player's: the diamond is kept like any gift, but no task or home
    // follows.
    stranger.team = "other";
    hand(ItemStack("default:diamond"));
    click(stranger);
    EXPECT_EQ(stranger.inv["default:diamond"], 1);
    EXPECT_TRUE(in_hand().empty());
    EXPECT_EQ(stranger.task, "");
    EXPECT_FALSE(stranger.home);

    Bot& mate = bot(add("orvik:bot", {3.4, kGround + 1.5, -2.3}));
    // The rest of the test depends on this: a newly added bot shares the player's team by default.
    ASSERT_EQ(o->team(player().object()), mate.team);
    hand(ItemStack("default:diamond"));
    click(mate);
    EXPECT_EQ(mate.inv["default:diamond"], 1);
    EXPECT_TRUE(in_hand().empty());
    // Neither list was cleared after the stranger's click, so this also shows that the stranger
    // started no building, and the check of said below that it spoke no line.
    EXPECT_EQ(modes, std::vector<std::string>{"task_build"});
    EXPECT_EQ(mate.taskstep, 3);
    EXPECT_EQ(mate.task, "...");
    EXPECT_EQ(mate.namecolor, "0000ff55");
    // The home is the bot's position rounded to a node: 3.4 gives 3, 1.5 gives 2 and -2.3 gives
    // -2.
    EXPECT_EQ(mate.home, Vec3(3, kGround + 2, -2));
    EXPECT_EQ(said, std::vector<std::string>{"ok, im a guard"});
}

TEST_F(GiftsTest, WhatIsRefusedStaysInTheHand) {
    struct Case {
        const char* what;
        ItemStack stack;
        bool dead, dying;
        double hp;
        // Whether the stack leaves the hand. Dying alone does not decide it: the healthy bot
        // refuses the stone, the hurt one takes the apple.
        bool taken;
    } cases[] = {
        {"dead body, apples", ItemStack("default:apple 3"), true, false, 20, false},
        {"dying, healthy, stone", ItemStack("default:cobble 4"), false, true, 20, false},
        {"dying and hurt, apple", ItemStack("default:apple"), false, true, 10, true},
        {"worn tool", ItemStack("default:pick_stone", 1, 900), false, false, 20, false},
    };
    for (const Case& c : cases) {
        Bot& b = villager();
        set_health(b, c.hp, 20);
        if (c.dead) b.dead = 20;
        if (c.dying) b.dying = Dying{5, 5};
        hand(c.stack);
        click(b);
        EXPECT_EQ(in_hand(), c.taken ? ItemStack() : c.stack) << c.what;
        // For the accepted apple the inventory is not checked; the empty hand is enough.
        if (!c.taken) {
            EXPECT_TRUE(b.inv.empty()) << c.what;
        }
        b.object.remove();
    }

    // Only a player gives: another bot's click takes nothing.
    Bot& b = villager();
    Bot& other = villager();
    // Called directly, because the engine's click in this fixture is made by a player.
    EXPECT_FALSE(o->give_to_bot(b, other.object));
}

TEST_F(GiftsTest, TeamGiftJoinsTheTeamPointedAtAndCalmsAFoe) {
    engine::Player& p = player();
    hand(ItemStack("orvik:team_gift 2"));
    game.interact().use_item(p, engine::PointedThing::nothing());
    // Pointing at nothing must not use up a gift.
    EXPECT_EQ(in_hand(), ItemStack("orvik:team_gift 2"));

    Bot& b = villager();
    b.team = "blue";
    // Makes the bot a foe in three ways: its temper, its present target and its memory. Joining
    // has to undo all three, or it would go on fighting a new team mate.
    b.temper = 3;
    b.fight = p.object();
    o->known(b, p.object(), "fight");
    game.interact().use_item(p, engine::PointedThing::object(b.object));
    EXPECT_EQ(o->team(p.object()), "blue");
    EXPECT_EQ(in_hand(), ItemStack("orvik:team_gift 1"));
    EXPECT_EQ(b.temper, 0);
    EXPECT_FALSE(b.fight);
    EXPECT_EQ(o->getknown(b, p.object()), "");

    // An object of no team has nothing to join.
    ObjectRef plain = game.objects().add_entity({2, kGround + 1, 0}, "__builtin:item", "default:dirt");
    // A dropped item is an object too, but not a bot, so the team stays blue and the second gift
    // is not spent.
    game.interact().use_item(p, engine::PointedThing::object(plain));
    EXPECT_EQ(o->team(p.object()), "blue");
    EXPECT_EQ(in_hand(), ItemStack("orvik:team_gift 1"));
}

TEST_F(GiftsTest, GiftItemsAreCraftedAndTheCudgelBurns) {
    const std::string bottle = "vessels:glass_bottle";
    struct Case {
        // Nine entries, row by row. The first two recipes differ in a single slot, tin lump
        // against iron lump, so a mix-up of their results would show here.
        std::vector<std::string> grid;
        const char* out;
    } cases[] = {
        {{"default:apple", "default:tin_lump", "farming:bread", bottle, bottle, bottle, bottle, bottle, bottle},
         "orvik:hypnotics 6"},
        {{"default:apple", "default:iron_lump", "farming:bread", bottle, bottle, bottle, bottle, bottle, bottle},
         "orvik:relive 6"},
        {{"", "default:bronze_ingot", "", "default:mese_crystal", "default:diamond", "default:steel_ingot", "",
          "default:gold_ingot", ""},
         "orvik:team_gift"},
        {{"default:stick", "", "", "default:stick", "", "", "", "", ""}, "orvik:cudgel"},
    };
    for (const Case& c : cases) {
        engine::CraftInput in;
        for (const std::string& s : c.grid) in.items.push_back(ItemStack(s));
        EXPECT_EQ(game.crafting().get_craft_result(in).first.item, ItemStack(c.out)) << c.out;
    }
    // Fuel is looked up like a recipe with one slot, and the time of the result is how long the
    // item burns.
    engine::CraftInput fuel{.method = "fuel", .width = 1, .items = {ItemStack("orvik:cudgel")}};
    EXPECT_EQ(game.crafting().get_craft_result(fuel).first.time, 4);

    const engine::ItemDef* relive = game.registry().item("orvik:relive");
    const engine::ItemDef* cudgel = game.registry().item("orvik:cudgel");
    // Stops here if either item is missing, because the checks below dereference both pointers.
    ASSERT_TRUE(relive && cudgel);
    EXPECT_EQ(relive->type, engine::ItemType::Craft);
    // Though a plain craft item, it carries tool capabilities of its own, which give its punch
    // this damage.
    EXPECT_EQ(relive->tool_capabilities->damage_groups.at("fleshy"), 10);
    EXPECT_TRUE(cudgel->is_tool());
    EXPECT_EQ(cudgel->tool_capabilities->groupcaps.at("snappy").times.at(3), 0.3);
    EXPECT_EQ(cudgel->group("stick"), 1);
}

}  // namespace
}  // namespace orvik::test
