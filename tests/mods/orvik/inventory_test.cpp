// The bots' count inventory, their needs, dropping stacks into the world and picking them up.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "builtin/game/item_entity.hpp"
#include "engine/effects.hpp"
#include "mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

class InventoryTest : public OrvikTest {
protected:
    void SetUp() override {
        OrvikTest::SetUp();
        obj = add();
        b = &bot(obj);
        b->inv.clear();  // a fresh bot may start with a few random items
        b->need.reset();
        b->mine = {};
        o->sayrnd = [this](Bot&, const std::string& key, const std::string& name, bool) {
            said.push_back(key + ":" + name);
            return true;
        };
    }

    std::map<std::string, int> needs() const {
        std::map<std::string, int> out;
        if (b->need)
            for (const auto& [item, rec] : *b->need) out[item] = rec.num;
        return out;
    }
    // Dropped items lying within r of p: their texts and who dropped them.
    std::vector<ObjectRef> items_near(Vec3 p, double r = 3) {
        std::vector<ObjectRef> out;
        for (ObjectRef it : game.objects().get_objects_inside_radius(p, r))
            if (it.get_entity_name() == builtin::kItemEntity) out.push_back(it);
        return out;
    }
    ObjectRef drop(Vec3 p, const std::string& text, const std::string& by = "") {
        ObjectRef it = game.objects().add_item(p, engine::ItemStack(text));
        if (!by.empty()) it.set_field("dropped_by", by);
        return it;
    }
    Vec3 pos() const { return *obj.get_pos(); }

    ObjectRef obj;
    Bot* b = nullptr;
    std::vector<std::string> said;
};

TEST_F(InventoryTest, CountsNeverReachZeroAndNeedsFallByTheSizeOfEveryChange) {
    struct Step {
        const char* item;
        int count;
        int held;  // after the step; 0: no entry
        int need;  // the dirt need after the step; 0: gone
    } steps[] = {
        {"default:dirt", 5, 5, 5},   // need of 10 for dirt
        {"default:dirt", -5, 0, 0},  // taking away counts too: 10 - 5 - 5
        {"default:dirt", -1, 0, 0},  // taking what is not held leaves no entry
        {"air", 3, 0, 0},
        {"", 3, 0, 0},
    };
    ASSERT_TRUE(o->newneed(*b, "default:dirt", 10, "", ""));
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.item) + " " + std::to_string(s.count));
        o->invadd(*b, s.item, s.count, true);  // quiet: no settling by what is held
        EXPECT_EQ(b->inv.count(s.item) ? b->inv[s.item] : 0, s.held);
        EXPECT_EQ(needs()["default:dirt"], s.need);
        for (const auto& [item, count] : b->inv) EXPECT_GT(count, 0) << item;
    }
    EXPECT_FALSE(b->need.has_value());  // the last need went with it
}

TEST_F(InventoryTest, AddingUpdatesTheLastItemAndMoodAndHaveReportsCounts) {
    const double mood = b->mood;
    o->invadd(*b, "default:wood", 1, true);
    EXPECT_EQ(b->mood, mood);  // one item is no joy
    EXPECT_EQ(b->lastitem_name, "wooden planks");  // not held before: no change of a held count
    o->invadd(*b, "default:wood", 3, true);
    EXPECT_EQ(b->mood, mood + 1);
    EXPECT_EQ(b->lastitem_name, "default:wood");
    EXPECT_EQ(b->lastitem_count, 4);

    EXPECT_EQ(o->invhave(*b, "default:wood", 0, true), 4);
    EXPECT_EQ(o->invhave(*b, "default:stick", 0, true), 0);
    EXPECT_EQ(o->invhave(*b, "default:wood", 4, false), 1);
    EXPECT_EQ(o->invhave(*b, "default:wood", 5, false), 0);
    EXPECT_EQ(o->invhave(*b, "default:stick", 0, false), 0);  // not held is never "enough"

    // A count at the top saturates instead of wrapping round to nothing.
    b->inv["default:wood"] = std::numeric_limits<int>::max() - 1;
    o->invadd(*b, "default:wood", 5, true);
    EXPECT_EQ(b->inv["default:wood"], std::numeric_limits<int>::max());
}

TEST_F(InventoryTest, GroupNamesAreHeldOnlyThroughTheirFirstMemberWhileCraftingForNeeds) {
    std::vector<std::string> asked;
    o->crafttoneed = [&](Bot&, const std::string& item, bool group_only, int) -> std::optional<std::string> {
        asked.push_back(item + (group_only ? " group" : ""));
        return std::string("default:wood");
    };
    o->invadd(*b, "default:wood", 2, true);
    EXPECT_EQ(o->invhave(*b, "group:wood", 1, false), 0);  // no needs: looked up as it stands
    EXPECT_TRUE(asked.empty());
    ASSERT_TRUE(o->newneed(*b, "default:stick", 1, "", ""));
    EXPECT_EQ(o->invhave(*b, "group:wood", 2, false), 1);
    EXPECT_EQ(asked, std::vector<std::string>{"group:wood group"});
    b->crafting = 0;
    EXPECT_EQ(o->invhave(*b, "group:wood", 1, false), 0);
}

TEST_F(InventoryTest, CreativeBotsHaveEverythingAndNeedNothing) {
    ASSERT_TRUE(o->newneed(*b, "default:stick", 2, "", ""));
    b->creative = 1;
    EXPECT_EQ(o->invhave(*b, "default:mese", 7, true), 7);
    EXPECT_TRUE(b->need.has_value());  // asking for a number keeps the needs
    EXPECT_EQ(o->invhave(*b, "default:mese", 7, false), 1);
    EXPECT_FALSE(b->need.has_value());
    EXPECT_FALSE(o->newneed(*b, "default:stick", 1, "", ""));
    EXPECT_FALSE(b->need.has_value());
    EXPECT_FALSE(o->haveneed(*b, true));
}

TEST_F(InventoryTest, NewNeedSubstitutesWhatCanBeGotAndStartsMining) {
    struct Case {
        const char* asked;
        const char* search;  // given
        const char* type;    // given
        const char* item, *want_search, *want_type;
    } cases[] = {
        {"default:stone", "", "", "default:cobble", "group:stone", "node"},
        {"default:acacia_bush_stem", "", "", "default:wood", "group:tree", "node"},
        {"default:glass", "", "item", "default:glass", "group:sand", "node"},
        {"default:iron_lump", "x", "", "default:steel_ingot", "x", "item"},
        {"default:dirt", "", "", "default:dirt", "group:soil", "node"},
        {"default:leaves", "", "item", "default:leaves", "group:leaves", "item"},
        {"default:stick", "", "", "default:stick", "", "item"},
        {"default:cobble", "", "", "default:cobble", "", "node"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        b->need.reset();
        b->mine = {};
        ASSERT_TRUE(o->newneed(*b, c.asked, 3, c.search, c.type));
        ASSERT_EQ(b->need->size(), 1u);
        const Need& n = b->need->begin()->second;
        EXPECT_EQ(b->need->begin()->first, c.item);
        EXPECT_EQ(n.item, c.item);
        EXPECT_EQ(n.num, 3);
        EXPECT_EQ(n.search, c.want_search);
        EXPECT_EQ(n.type, c.want_type);
        ASSERT_TRUE(b->mine.is_table());
        EXPECT_EQ(b->mine.table()->get("status").as_string(), "search");
    }
    // An existing mining run is kept.
    b->mine = engine::Value(std::string("running"));
    ASSERT_TRUE(o->newneed(*b, "default:sand", 1, "", ""));
    EXPECT_EQ(b->mine.as_string(), "running");
}

TEST_F(InventoryTest, NewNeedRecordsNothingForIgnoredHeldRepeatedOrAir) {
    b->ignore_item["default:gravel"] = 1;
    o->invadd(*b, "default:sand", 2, true);
    ASSERT_TRUE(o->newneed(*b, "default:clay", 1, "default:clay", ""));
    const auto before = needs();
    EXPECT_FALSE(o->newneed(*b, "default:gravel", 1, "", ""));
    EXPECT_FALSE(o->newneed(*b, "default:sand", 2, "", ""));
    EXPECT_FALSE(o->newneed(*b, "default:clay", 5, "default:clay", ""));
    EXPECT_TRUE(o->newneed(*b, "air", 1, "", ""));  // answered, never recorded
    EXPECT_EQ(needs(), before);
    // Held, but not as many as asked: recorded with the count asked.
    EXPECT_TRUE(o->newneed(*b, "default:sand", 3, "", ""));
    EXPECT_EQ(needs()["default:sand"], 3);
    EXPECT_TRUE(o->newneed(*b, "default:torch", 0, "", ""));  // a count below 1 asks for one
    EXPECT_EQ(needs()["default:torch"], 1);
}

TEST_F(InventoryTest, HaveNeedDropsOneSatisfiedNeedPerCallAndTriesToCraftTheRest) {
    std::vector<std::string> crafted;
    o->crafting = [&](Bot&, const std::string& item, int depth, int count) {
        crafted.push_back(item + " " + std::to_string(depth) + " " + std::to_string(count));
        return true;
    };
    ASSERT_TRUE(o->newneed(*b, "default:stick", 2, "", ""));
    ASSERT_TRUE(o->newneed(*b, "default:torch", 1, "", ""));
    ASSERT_TRUE(o->newneed(*b, "default:paper", 4, "", ""));
    b->inv = {{"default:stick", 2}, {"default:torch", 1}};  // held without passing invadd
    EXPECT_TRUE(o->haveneed(*b, false));
    EXPECT_EQ(needs().size(), 2u);
    EXPECT_TRUE(o->haveneed(*b, true));
    EXPECT_EQ(needs(), (std::map<std::string, int>{{"default:paper", 4}}));
    EXPECT_EQ(crafted, std::vector<std::string>{"default:paper 1 4"});  // visited before the torch
    crafted.clear();
    EXPECT_TRUE(o->haveneed(*b, true));  // nothing satisfied: the bot still needs paper
    EXPECT_EQ(crafted.size(), 1u);
    b->crafting = 0;
    crafted.clear();
    EXPECT_TRUE(o->haveneed(*b, true));
    EXPECT_TRUE(crafted.empty());
    b->inv["default:paper"] = 4;
    EXPECT_FALSE(o->haveneed(*b, false));
    EXPECT_FALSE(b->need.has_value());
    EXPECT_FALSE(o->haveneed(*b, false));  // no needs at all
}

TEST_F(InventoryTest, AddingSettlesOtherNeedsUnlessQuiet) {
    std::vector<std::string> shown;
    o->glimbarr = [&](Bot&, const std::string& item) { return shown.push_back(item), true; };
    ASSERT_TRUE(o->newneed(*b, "default:stick", 1, "", ""));
    b->inv["default:stick"] = 1;
    o->invadd(*b, "default:dirt", 1, true);
    EXPECT_TRUE(b->need.has_value());
    EXPECT_TRUE(shown.empty());
    o->invadd(*b, "default:dirt", 1, false);
    EXPECT_FALSE(b->need.has_value());
    EXPECT_EQ(shown, std::vector<std::string>{"default:dirt"});
}

TEST_F(InventoryTest, ArrivingWeaponsRaiseDamageAndUsableItemsBecomeTheOnlyTool) {
    engine::ItemDef wand;
    wand.name = "t:wand";
    wand.on_use = [](engine::ItemStack s, engine::Actor*, const engine::PointedThing&) {
        return std::optional<engine::ItemStack>(s);
    };
    game.registry().register_craftitem(wand);

    b->tools.clear();
    b->dmg = 1;
    o->invadd(*b, "default:sword_steel", 1, true);
    EXPECT_EQ(b->dmg, 6);
    o->invadd(*b, "default:sword_wood", 1, true);
    EXPECT_EQ(b->dmg, 6);  // never lowered
    EXPECT_TRUE(b->tools.empty());
    o->invadd(*b, "t:wand", -1, true);
    EXPECT_TRUE(b->tools.empty());  // taking one away makes no tool of it
    o->invadd(*b, "t:wand", 1, true);
    EXPECT_EQ(b->tools, std::vector<std::string>{"t:wand"});
    EXPECT_EQ(b->tool_near, 1);
    EXPECT_EQ(b->savetool, 1);
    // A bot with its own tool list keeps it, and a better weapon leaves its damage alone.
    o->invadd(*b, "default:sword_diamond", 1, true);
    EXPECT_EQ(b->dmg, 6);
    EXPECT_EQ(b->tools, std::vector<std::string>{"t:wand"});
}

TEST_F(InventoryTest, MaxStackOfKnownAndUnknownItems) {
    EXPECT_EQ(o->getmaxstack("default:dirt"), 99);
    EXPECT_EQ(o->getmaxstack("default:pick_wood"), 1);
    EXPECT_EQ(o->getmaxstack(""), 1);
    EXPECT_EQ(o->getmaxstack("t:nothing"), 1);
}

TEST_F(InventoryTest, SpawnPickupDropsMarkedStacksAndRefusesUnknownItems) {
    const Vec3 p{5, kGround + 1, 5};
    o->spawnpickup(p, "t:nothing", 3, b);
    o->spawnpickup(p, "", 3, b);
    o->spawnpickup(p, "default:dirt", -2, b);
    EXPECT_TRUE(items_near(p).empty());
    o->spawnpickup(p, "default:dirt", 0, b);
    o->spawnpickup(p, "default:sand", 2, nullptr);
    auto items = items_near(p);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].field("itemstring").as_string(), "default:dirt");
    EXPECT_EQ(items[0].field("dropped_by").as_string(), b->botname);
    EXPECT_EQ(items[0].get_velocity()->y, 5);
    EXPECT_EQ(items[1].field("itemstring").as_string(), "default:sand 2");
    EXPECT_TRUE(items[1].field("dropped_by").is_nil());
    // More than a stack would be cut by the dropped item itself: it comes as several.
    o->spawnpickup(p + Vec3(10, 0, 0), "default:dirt", 150, nullptr);
    items = items_near(p + Vec3(10, 0, 0));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].field("itemstring").as_string(), "default:dirt 99");
    EXPECT_EQ(items[1].field("itemstring").as_string(), "default:dirt 51");
}

TEST_F(InventoryTest, ItemsDroppedIntoLavaGoUpInSmoke) {
    for (int x = -3; x <= 3; ++x)
        for (int z = -3; z <= 3; ++z) {
            game.map().set_node(Vec3(x + 10, kGround + 1, z), {"default:lava_source"});
            game.map().set_node(Vec3(x - 10, kGround + 1, z), {"default:lava_source"});
        }
    o->spawnpickup(Vec3(10, kGround + 1, 0), "default:dirt", 1, nullptr);
    o->spawnpickup(Vec3(-10, kGround + 1, 0), "default:dirt", 1, nullptr);
    b->pickuping = 0;  // the bot ticks meanwhile and must not take them
    ObjectRef burning = items_near(Vec3(10, kGround + 1, 0))[0];
    ObjectRef taken = items_near(Vec3(-10, kGround + 1, 0))[0];
    const size_t smoke = game.effects().count("spawner");
    game.run(2.5);
    ASSERT_TRUE(burning.valid());
    taken.remove();  // picked up in between: nothing happens to it later
    game.run(0.6);
    EXPECT_FALSE(burning.valid());
    EXPECT_EQ(game.effects().count("spawner"), smoke + 1);
    EXPECT_EQ(game.effects().journal_count("spawner", "default_item_smoke.png"), 1u);
}

TEST_F(InventoryTest, DropAllSplitsIntoStacksMarkedWithTheBotAndEmptiesTheInventory) {
    b->inv = {{"default:dirt", 250}, {"default:sand", 198}, {"default:pick_wood", 3}, {"default:stick", 7}};
    o->invdropall(*b);
    EXPECT_TRUE(b->inv.empty());
    std::map<std::string, std::vector<int>> stacks;
    for (ObjectRef it : items_near(pos())) {
        const engine::ItemStack s(it.field("itemstring").as_string());
        stacks[s.name].push_back(s.count);
        EXPECT_EQ(it.field("dropped_by").as_string(), b->botname);
    }
    EXPECT_EQ(stacks, (std::map<std::string, std::vector<int>>{{"default:dirt", {99, 99, 52}},
                                                               {"default:pick_wood", {1, 1, 1}},
                                                               {"default:sand", {99, 99}},
                                                               {"default:stick", {7}}}));
}

TEST_F(InventoryTest, PickupTakesItemsInReachAndWalksOnlyToSeenOnesWhenIdle) {
    b->arm = 2;
    const Vec3 near = pos() + Vec3(1, 0, 0), far = pos() + Vec3(6, -1, 0);
    drop(near, "default:dirt 3");
    drop(near, "default:pick_wood 1 500");  // wear does not survive
    ObjectRef distant = drop(far, "default:sand");
    b->isrnd = true;

    // Forced: takes what is in reach and never sets off.
    o->pickup(*b, true);
    EXPECT_EQ(b->inv, (std::map<std::string, int>{{"default:dirt", 3}, {"default:pick_wood", 1}}));
    EXPECT_TRUE(items_near(near, 1).empty());
    EXPECT_FALSE(b->pickupgoto);
    EXPECT_TRUE(distant.valid());

    // Idle and already walking to an item: no draw, turns to the seen one and goes on.
    b->pickupgoto = true;
    o->pickup(*b, false);
    EXPECT_TRUE(b->pickupgoto);
    EXPECT_GT(b->move.x, 0.5);  // towards the item, in +x
    EXPECT_TRUE(distant.valid());

    b->pickuping = 0;
    b->pickupgoto = true;
    drop(near, "default:dirt");
    o->pickup(*b, true);
    EXPECT_EQ(b->inv["default:dirt"], 3);
}

TEST_F(InventoryTest, UnreadableItemIsDestroyedAndEndsTheStep) {
    ObjectRef bad = drop(pos() + Vec3(0.5, 0, 0), "default:dirt");
    ObjectRef good = drop(pos() + Vec3(1, 0, 0), "default:sand");
    bad.set_field("itemstring", "");
    o->pickup(*b, true);
    EXPECT_FALSE(bad.valid());
    EXPECT_TRUE(good.valid());
    EXPECT_TRUE(b->inv.empty());
}

TEST_F(InventoryTest, NeededGiftsMakeFriendsAndEndTheQuarrelWhoeverGaveThem) {
    ObjectRef ann = player("ann").object();
    ObjectRef bob = player("bob").object();
    const Vec3 at = pos() + Vec3(1, 0, 0);
    o->tools_handler.clear();  // no tools made of the sticks
    ASSERT_TRUE(o->newneed(*b, "default:stick", 10, "", ""));

    drop(at, "default:stick", "ann");
    drop(at, "default:dirt", "bob");  // not needed: no thanks
    o->pickup(*b, true);
    EXPECT_EQ(b->known["ann"], "member");
    EXPECT_FALSE(b->known.contains("bob"));
    EXPECT_EQ(said, std::vector<std::string>{"thanks:ann"});

    // Fighting bob: whoever drops a needed item ends the quarrel and is thanked.
    for (const std::string& dropper : {std::string("ann"), b->botname}) {
        SCOPED_TRACE(dropper);
        said.clear();
        b->fight = bob;
        o->known(*b, bob, "fight");
        drop(at, "default:stick", dropper);
        o->pickup(*b, true);
        EXPECT_FALSE(b->known.contains("bob"));
        EXPECT_EQ(said, std::vector<std::string>{"thanks:" + dropper});
    }
    // One it fights without remembering a fight is not forgiven.
    said.clear();
    b->known.erase("bob");
    drop(at, "default:stick", "bob");
    o->pickup(*b, true);
    EXPECT_FALSE(b->known.contains("bob"));
    EXPECT_TRUE(said.empty());

    // Fleeing, or a giver not online: no new friends.
    b->fight = {};
    b->fly = ann;
    drop(at, "default:stick", "bob");
    drop(at, "default:stick", "cyd");
    said.clear();
    o->pickup(*b, true);
    b->fly = {};
    drop(at, "default:stick", "cyd");
    o->pickup(*b, true);
    EXPECT_FALSE(b->known.contains("bob"));
    EXPECT_FALSE(b->known.contains("cyd"));
    EXPECT_TRUE(said.empty());
    EXPECT_EQ(b->inv["default:stick"], 7);
}

TEST_F(InventoryTest, PickupIsARowOfTheTick) {
    bool live = false;
    for (const TickRow& row : o->chain)
        if (row.name == "pickup") live = row.live();
    EXPECT_TRUE(live);
}

}  // namespace
}  // namespace orvik::test
