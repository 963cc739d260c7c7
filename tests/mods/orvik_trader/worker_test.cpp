// The worker's order form, its refusals, the fetch and deliver steps, and its order over unloading.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/inventory.hpp"
#include "engine/map.hpp"
#include "engine/protection.hpp"
#include "engine/registry.hpp"
#include "mods/orvik_trader/trader_fixture.hpp"

namespace orvik_trader::test {
namespace {

// Tests the worker in two ways: through its order form, as a player's client would answer it, and
// by writing the order fields directly and running single steps. An order goes through a right
// click, which opens the form, and then a submission, which needs that form still open under the
// player's name. Step tests set work_step to 1 for fetching or 2 for delivering and fake the end
// of a walk, so no path has to be found. The bot's Fields, its inv counts and the inventories in
// the map carry over within a test, so later checks build on what earlier ones left.
constexpr const char* kWorkerEntity = "orvik_trader:worker";

class WorkerTest : public TraderTest {
protected:
    Bot& worker(double x = 2, double z = 0) { return bot(add(kWorkerEntity, ground(x, z))); }

    // Submits the open order form with these texts, pressing "order" (or closing it).
    bool submit(const std::string& name, const std::map<std::string, std::string>& texts, bool order = true) {
        // False means that the order form was not open for this player. A refused order still
        // gives true, so callers tell the two apart by the chat line and the fields.
        auto form = game.forms().open_form(name);
        if (!form || form->formname != kWorkerForm) return false;
        // Closing sends no button and sets the quit flag, but the texts go along all the same.
        return game.forms().submit(name, form->formname,
                                   engine::form_submission(form->elements, order ? "order" : "", texts, !order));
    }
    // Clicks and submits in one go. True says that the form came up and the submission was taken,
    // not that the worker accepted the order.
    bool order(Bot& b, const std::string& name, const std::map<std::string, std::string>& texts) {
        if (!open(b, name)) return false;
        return submit(name, texts);
    }

    // A node with an inventory list "main" of four slots, owned by `owner` ("" nobody).
    void chest(Vec3 pos, const std::string& owner) {
        // An ordinary stone will do, since the steps look at the metadata: the owner text and the
        // list "main".
        game.map().set_node(pos, engine::Node{"default:stone"});
        engine::NodeMeta* meta = game.map().get_meta(pos);
        meta->set_string("owner", owner);
        meta->inventory().set_size("main", 4);
    }
    // Only for positions that chest has prepared, because the metadata pointer is used without a
    // check.
    engine::Inventory& inv(Vec3 pos) { return game.map().get_meta(pos)->inventory(); }

    // Puts the worker at the end of a walk to its target, then runs one of its steps.
    void arrive(Bot& b, Vec3 target) {
        // The bot stays where it stands. What counts as arrival is the target in work_path
        // together with a used-up path, so callers pass the same position that the order field for
        // this step holds.
        Fields& f = OrvikTrader::fields(b);
        f.work_path = target;
        // One point, the bot's own position, with pathn at 2: the index is already past the end,
        // so the step finds nothing left to walk.
        b.path = {*b.object.get_pos()};
        b.pathn = 2;
        b.step(b, 0.1);
    }
};

TEST_F(WorkerTest, OrderFormRefusesBadOrdersWithTheirMessage) {
    struct Case {
        std::map<std::string, std::string> texts;
        std::string message;  // "" accepted
    };
    // Each row is wrong in one place only, so its message can come from nothing else. work1 and
    // work2 describe the source, work3 and work4 the destination. A coordinate that is a letter,
    // empty or infinite counts as missing, and a place order needs a node name after its three
    // numbers.
    const std::vector<Case> cases = {
        {{{"work1", "dig"}, {"work2", "default:dirt,nosuch:node"}, {"work3", "place"}, {"work4", "1,1,1,default:dirt"}},
         "nosuch:node is not a node or group"},
        {{{"work1", "take from inventory"}, {"work2", "1,2,z"}, {"work3", "place"}, {"work4", "1,1,1,default:dirt"}},
         "not all dimensions (x,y,z) is added"},
        {{{"work1", "dig"}, {"work2", "group:stone"}, {"work3", "place"}, {"work4", "1,1,1"}}, "void position or node"},
        {{{"work1", "dig"}, {"work2", "group:stone"}, {"work3", "place"}, {"work4", "1,1,1,nosuch:node"}},
         "nosuch:node is not a node"},
        {{{"work1", "dig"}, {"work2", "group:stone"}, {"work3", "add to inventory"}, {"work4", "1,,1"}},
         "not all dimensions (x,y,z) is added"},
        {{{"work1", "dig"}, {"work2", "group:stone"}, {"work3", "place"}, {"work4", "1,inf,1,default:dirt"}},
         "not all dimensions (x,y,z) is added"},
    };
    Bot& b = worker();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ASSERT_TRUE(order(b, "ann", c.texts));
        EXPECT_EQ(last_line("ann"), c.message);
        const Fields& f = OrvikTrader::fields(b);
        // A refusal must not leave a giver behind, or the worker would belong to a player whose
        // order it does not carry out.
        EXPECT_FALSE(f.work_name);
        EXPECT_FALSE(f.offering);
    }

    // The empty piece between the two commas is dropped, so two names remain to dig. The comma
    // after -2 leaves the list name empty, and the order then falls back to "main".
    ASSERT_TRUE(order(b, "ann", {{"work1", "dig"}, {"work2", "default:dirt,,group:stone"}, {"work3", "add to inventory"},
                                 {"work4", "3,1,-2,"}}));
    // A reference to the worker's own fields, so the checks further down see each new order
    // without fetching them again.
    const Fields& f = OrvikTrader::fields(b);
    ASSERT_TRUE(f.work_name);
    EXPECT_EQ(*f.work_name, "ann");
    EXPECT_EQ(f.work_step, 1);
    EXPECT_EQ(f.work_dig, (std::vector<std::string>{"default:dirt", "group:stone"}));
    ASSERT_TRUE(f.work_add);
    EXPECT_EQ(*f.work_add, Vec3(3, 1, -2));
    EXPECT_EQ(f.work_add_name, "main");
    // An order has one source and one destination: digging into an inventory leaves both the take
    // and the place position unset.
    EXPECT_FALSE(f.work_take || f.work_place);

    // Any piece naming "group:" passes, and a place however far off.
    ASSERT_TRUE(order(b, "ann", {{"work1", "dig"}, {"work2", "xgroup:stone"}, {"work3", "place"},
                                 {"work4", "1e9,1,1,default:dirt"}}));
    EXPECT_EQ(f.work_dig, std::vector<std::string>{"xgroup:stone"});
    ASSERT_TRUE(f.work_place);
    EXPECT_EQ(*f.work_place, Vec3(1e9, 1, 1));
    ASSERT_TRUE(order(b, "ann", {{"work1", "dig"}, {"work2", "group:stone"}, {"work3", "add to inventory"},
                                 {"work4", "3,1,-2,"}}));

    // The form shows the order back.
    ASSERT_TRUE(open(b, "ann"));
    const std::string text = game.forms().open_form("ann")->formspec;
    EXPECT_NE(text.find("default:dirt\\,group:stone"), std::string::npos) << text;
    // The backslashes keep the commas as text, because a bare comma separates items in a formspec.
    // The list name that was left empty comes back as "main".
    EXPECT_NE(text.find("3\\,1\\,-2\\,main"), std::string::npos) << text;
}

TEST_F(WorkerTest, OnlyTheGiverChangesTheOrder) {
    Bot& b = worker();
    player("bob");
    // Both open the form of the unordered worker; ann orders first.
    ASSERT_TRUE(open(b, "ann"));
    // Bob's click comes before there is a giver, so he gets the form too. His later submission
    // therefore has to be turned away when it is handled, not when he clicks.
    ASSERT_TRUE(open(b, "bob"));
    ASSERT_TRUE(submit("ann", {{"work1", "dig"}, {"work2", "default:dirt"}, {"work3", "place"}, {"work4", "1,1,1,default:dirt"}}));
    // The submission itself goes through and returns true; the fields below show that it changed
    // nothing.
    ASSERT_TRUE(submit("bob", {{"work1", "dig"}, {"work2", "default:stone"}, {"work3", "place"}, {"work4", "2,1,1,default:dirt"}}));
    Fields& f = OrvikTrader::fields(b);
    EXPECT_EQ(*f.work_name, "ann");
    EXPECT_EQ(f.work_dig, std::vector<std::string>{"default:dirt"});

    // A second player's click opens nothing and gives nothing.
    game.forms().close_formspec("bob", kWorkerForm);
    player("bob").inventory().set_stack("main", player("bob").get_wield_index(), engine::ItemStack("default:apple"));
    // The helper returns whatever form is open under the name, so bob's earlier form had to be
    // closed first or it would be found here. The apple is in his hand because a click could
    // otherwise hand it over unnoticed.
    EXPECT_FALSE(open(b, "bob"));
    EXPECT_EQ(count_of("bob", "default:apple"), 1);

    // The giver's new order replaces the old one and starts at fetching.
    f.work_step = 2;
    ASSERT_TRUE(order(b, "ann", {{"work1", "take from inventory"}, {"work2", "4,1,0,src"}, {"work3", "place"},
                                 {"work4", "5,1,0,default:dirt"}}));
    // The old order stood at delivering, 2. Kept at that value, the worker would set out to
    // deliver before it had fetched anything for the new order.
    EXPECT_EQ(f.work_step, 1);
    // The source changed from digging to taking, so the old dig list must go.
    EXPECT_TRUE(f.work_dig.empty());
    ASSERT_TRUE(f.work_take);
    // A fourth piece in the take text names the inventory list, here "src" in place of "main".
    EXPECT_EQ(f.work_take_name, "src");
}

TEST_F(WorkerTest, ClosingTheFormHandsTheWieldedItemAndKeepsTheOrder) {
    Bot& b = worker();
    ASSERT_TRUE(order(b, "ann", {{"work1", "dig"}, {"work2", "default:dirt"}, {"work3", "place"}, {"work4", "1,1,1,default:dirt"}}));
    player("ann").inventory().set_stack("main", player("ann").get_wield_index(), engine::ItemStack("default:apple", 3));
    ASSERT_TRUE(open(b, "ann"));
    // The edited text asks for stone, but without the button it is no order: the dig list below
    // still holds dirt.
    ASSERT_TRUE(submit("ann", {{"work1", "dig"}, {"work2", "default:stone"}}, false));
    EXPECT_EQ(count_of("ann", "default:apple"), 0);
    // The whole wielded stack goes over, all three apples, and is kept as a count under the item
    // name.
    EXPECT_EQ(b.inv["default:apple"], 3);
    const Fields& f = OrvikTrader::fields(b);
    EXPECT_EQ(f.work_dig, std::vector<std::string>{"default:dirt"});
    EXPECT_FALSE(f.offering);
}

TEST_F(WorkerTest, ArrivalsFetchAndDeliverByTheOwnerRule) {
    Bot& b = worker();
    Fields& f = OrvikTrader::fields(b);
    const Vec3 mine(4, 1, 0), theirs(4, 1, 2);
    chest(mine, "ann");
    chest(theirs, "bob");
    inv(mine).add_item("main", engine::ItemStack("default:dirt", 5));
    inv(theirs).add_item("main", engine::ItemStack("default:cobble", 5));
    // The giver is set by hand here; it is the name that owners and protection are checked
    // against.
    f.work_name = "ann";

    // Another player's container is left alone, but the worker moves on.
    f.work_take = theirs;
    f.work_step = 1;
    arrive(b, theirs);
    EXPECT_EQ(f.work_step, 2);
    EXPECT_EQ(inv(theirs).get_stack("main", 1).count, 5);
    // The walk target is dropped on arrival, so that the next step plans a walk to the other end.
    EXPECT_FALSE(f.work_path);

    // A worn tool would come back new from the worker's counts: it stays.
    inv(mine).set_stack("main", 2, engine::ItemStack("default:pick_wood", 1, 100));
    f.work_take = mine;
    f.work_step = 1;
    arrive(b, mine);
    EXPECT_EQ(f.work_step, 2);
    EXPECT_TRUE(inv(mine).get_stack("main", 1).empty());
    EXPECT_EQ(b.inv["default:dirt"], 5);
    EXPECT_EQ(inv(mine).get_stack("main", 2).wear, 100);
    EXPECT_FALSE(b.inv.count("default:pick_wood"));

    // Filling: only stacks that fit whole go in.
    f.work_take.reset();
    f.work_add = mine;
    // Three slots are full of stone and one is free. 200 cobble exceed a stack of 99, so they stay
    // with the worker as a whole, while the 5 dirt fetched above fit into slot 4.
    inv(mine).set_list("main", {engine::ItemStack("default:stone", 99), engine::ItemStack("default:stone", 99),
                          engine::ItemStack("default:stone", 99), engine::ItemStack()});
    b.inv["default:cobble"] = 200;
    // work_step is still 2 from the fetch above, so this arrival delivers.
    arrive(b, mine);
    EXPECT_EQ(f.work_step, 1);
    EXPECT_EQ(b.inv["default:cobble"], 200);
    EXPECT_FALSE(b.inv.count("default:dirt"));
    EXPECT_EQ(inv(mine).get_stack("main", 4).name, "default:dirt");

    // Placing a node it does not hold places nothing; the step still turns.
    f.work_add.reset();
    f.work_place = Vec3(6, 1, 0);
    f.work_place_name = "default:glass";
    f.work_step = 2;
    arrive(b, *f.work_place);
    EXPECT_EQ(f.work_step, 1);
    EXPECT_EQ(game.map().get_node(*f.work_place).name, "air");
    b.inv["default:glass"] = 1;
    f.work_step = 2;
    arrive(b, *f.work_place);
    EXPECT_EQ(game.map().get_node(*f.work_place).name, "default:glass");

    // Land protected against the giver is neither built in nor emptied.
    const Vec3 guarded(8, 1, 0);
    // True means protected. Both the building spot and ann's own container at (4, 1, 0) are closed
    // to everyone but bob, so ann is refused even where she is the owner. Other positions get no
    // opinion from this callback.
    game.protection().register_protection([guarded](Vec3 pos, const std::string& name) -> std::optional<bool> {
        if (pos == guarded || pos == Vec3(4, 1, 0)) return name != "bob";
        return std::nullopt;
    });
    f.work_place = guarded;
    f.work_step = 2;
    b.inv["default:glass"] = 1;
    arrive(b, guarded);
    EXPECT_EQ(f.work_step, 1);
    EXPECT_EQ(game.map().get_node(guarded).name, "air");
    // Nothing was built, so the glass must not be used up either.
    EXPECT_EQ(b.inv["default:glass"], 1);
    inv(mine).set_stack("main", 1, engine::ItemStack("default:dirt", 2));
    f.work_place.reset();
    f.work_take = mine;
    // The refused placing turned work_step back to 1, so this arrival is a fetch, and the two dirt
    // must stay in the slot.
    arrive(b, mine);
    EXPECT_EQ(inv(mine).get_stack("main", 1).count, 2);
}

TEST_F(WorkerTest, OrderedWorkerCarriesFromAContainerToThePlace) {
    Bot& b = worker();
    const Vec3 box(6, 1, 0), spot(-3, 1, 0);
    chest(box, "ann");
    inv(box).add_item("main", engine::ItemStack("default:dirt", 5));
    // The take text has no fourth piece, so the list "main" is used. From here on nothing is
    // faked: the worker walks, fetches and places by itself.
    ASSERT_TRUE(order(b, "ann", {{"work1", "take from inventory"}, {"work2", "6,1,0"}, {"work3", "place"},
                                 {"work4", "-3,1,0,default:dirt"}}));
    // Allows up to 600 runs of 0.1, or 60 seconds of game time, and stops as soon as the dirt is
    // in place.
    for (int i = 0; i < 600 && game.map().get_node(spot).name != "default:dirt"; ++i) game.run(0.1);
    // One visit takes all five dirt, although a single one is enough for the place.
    EXPECT_TRUE(inv(box).is_empty("main"));
    EXPECT_EQ(game.map().get_node(spot).name, "default:dirt");
}

TEST_F(WorkerTest, DiggingTurnsToDeliveryOnlyPastNineOfAnItem) {
    Bot& b = worker();
    Fields& f = OrvikTrader::fields(b);
    f.work_name = "ann";
    f.work_dig = {"default:dirt"};
    f.work_place = Vec3(6, 1, 0);
    f.work_place_name = "default:dirt";
    // Set beforehand to show that the step which starts the mining also clears it.
    b.crafting = 1;
    EXPECT_FALSE(b.step(b, 0.1));
    ASSERT_FALSE(b.mine.is_nil()) << "the order starts mining";
    EXPECT_EQ(b.crafting, 0);

    // Nine is the largest load that does not yet count as enough. At about one check in 20 ticks,
    // 200 steps hold about ten checks, so a limit set too low would almost surely show here.
    b.inv["default:dirt"] = 9;
    for (int i = 0; i < 200; ++i) b.step(b, 0.1);
    EXPECT_EQ(f.work_step, 1);
    EXPECT_FALSE(b.mine.is_nil());

    b.inv["default:dirt"] = 10;
    int ticks = 0;
    // The check comes at random, so the loop waits for it. The cap of 500 ticks, about 25 checks,
    // only keeps a failing test from running on without end.
    while (f.work_step == 1 && ticks < 500) {
        b.step(b, 0.1);
        ++ticks;
    }
    EXPECT_EQ(f.work_step, 2);
    // Mining has to end with the turn to delivery, or the bot would go on digging in place of
    // walking.
    EXPECT_TRUE(b.mine.is_nil());
    EXPECT_GT(ticks, 1) << "the load is checked in about one tick in 20";
}

TEST_F(WorkerTest, OrderSurvivesReloadAndTheWorkerSetsOutAgain) {
    Bot& b = worker();
    // A name that reads as a number must come back as the same text.
    player("1234");
    ASSERT_TRUE(order(b, "1234", {{"work1", "take from inventory"}, {"work2", "6,1,0"}, {"work3", "place"},
                                  {"work4", "-4,1,0,default:dirt"}}));
    Fields& f = OrvikTrader::fields(b);
    // Set by hand to be in the middle of a walk, so the reload can show that the walk target is
    // not saved.
    f.work_path = Vec3(6, 1, 0);
    const ObjectRef obj = b.object;
    const Vec3 pos = *obj.get_pos();
    // The state text must be taken before the object is removed; b is not used after that, only
    // the copied position and text.
    const std::string text = b.get_staticdata();
    obj.remove();
    Bot& r = bot(add(kWorkerEntity, pos, text));
    Fields& g = OrvikTrader::fields(r);
    ASSERT_TRUE(g.work_name);
    EXPECT_EQ(*g.work_name, "1234");
    ASSERT_TRUE(g.work_take && g.work_place);
    EXPECT_EQ(*g.work_take, Vec3(6, 1, 0));
    EXPECT_EQ(g.work_place_name, "default:dirt");
    EXPECT_FALSE(g.work_path);

    // The giver is still known by name: the click opens the form.
    EXPECT_TRUE(open(r, "1234"));
    game.forms().close_formspec("1234", kWorkerForm);
    t->release("1234");
    // Without path points there is no walk to go on with, so the step has to choose a target from
    // the saved order.
    r.path.clear();
    r.step(r, 0.1);
    EXPECT_TRUE(g.work_path) << "the reloaded worker plans its walk again";
}

}  // namespace
}  // namespace orvik_trader::test
