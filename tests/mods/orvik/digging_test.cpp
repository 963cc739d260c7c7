// Bots placing, digging, eating and leaving bones; and tower and bridge walks that need the blocks
// a bot places.
#include <map>
#include <ostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/map.hpp"
#include "engine/protection.hpp"
#include "tests/mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

const std::string kApple = "default:apple", kBread = "farming:bread", kDirt = "default:dirt",
                  kStone = "default:stone";

// Replaces the mod's inventory and pickup functions with small ones that log or count their calls,
// so a test can check what digging asked for as well as what the bot ends up holding. Derived
// fixtures reuse the same stubs.
class DiggingTest : public OrvikTest {
protected:
    // One logged call of invadd. The defaulted comparison lets whole logs be compared with
    // EXPECT_EQ.
    struct Add {
        std::string item;
        int count;
        bool quiet;
        bool operator==(const Add&) const = default;
        // GoogleTest finds this by argument-dependent lookup and uses it to print an entry when a
        // comparison fails.
        friend void PrintTo(const Add& a, std::ostream* os) {
            *os << a.item << " " << a.count << (a.quiet ? " quiet" : "");
        }
    };

    void SetUp() override {
        // The base set-up runs first: the lines below assign to members of o and register with
        // game.
        OrvikTest::SetUp();
        // The inventory's own functions are another file's; these keep to what digging relies on.
        o->invadd = [this](Bot& b, const std::string& item, int count, bool quiet) {
            adds.push_back({item, count, quiet});
            // Takings come as negative counts. An entry that falls to zero or below is erased, so
            // an emptied inventory equals {} in the comparisons. A creative bot placing a stone it
            // does not hold goes from 0 to -1 and also ends with no entry.
            if ((b.inv[item] += count) <= 0) b.inv.erase(item);
            return true;
        };
        // Answers in two ways: with want_number the amount held, otherwise 1 or 0 for whether
        // count is reached. Holding 2 and asked for 3 gives 2 or 0. A creative bot is treated as
        // holding exactly what was asked.
        o->invhave = [](Bot& b, const std::string& item, int count, bool want_number) {
            auto it = b.inv.find(item);
            const int n = b.creative != 0 ? count : it == b.inv.end() ? 0 : it->second;
            return want_number ? n : n >= count ? 1 : 0;
        };
        // Only a name and a count come through here, so a stack dropped this way has no wear. The
        // counter lets a test tell these drops from items put into the world by another route.
        o->spawnpickup = [this](Vec3 pos, const std::string& item, int count, Bot* by) {
            ++pickups;
            ObjectRef obj = game.objects().add_item(pos, engine::ItemStack(item, count));
            if (by) obj.set_field("dropped_by", by->botname);
        };
        // Reads guarded at the time of each query, so a test switches protection on and off by
        // assigning that field. The position is rounded first, as the query may not be at a node's
        // exact centre. An empty answer makes no claim about the node.
        game.protection().register_protection([this](Vec3 pos, const std::string&) -> std::optional<bool> {
            if (guarded && engine::round(pos) == *guarded) return true;
            return std::nullopt;
        });
    }

    // Adds a new bot holding exactly inv. The log is cleared last, so adds made while the bot was
    // being set up do not count against the test.
    Bot& fresh(std::map<std::string, int> inv = {}) {
        Bot& b = bot(add());
        b.inv = std::move(inv);
        b.mine = engine::Value(engine::Table::make());  // a mining job, so ignored nodes are listed
        adds.clear();
        return b;
    }
    // Registers a test node. The group is set before edit runs, so an edit can add to the groups
    // or replace them; without a drop given, the tests expect the node to drop itself.
    void node(const std::string& name, const std::function<void(engine::NodeDef&)>& edit = {}) {
        engine::NodeDef d;
        d.name = name;
        d.groups = {{"dig_immediate", 2}};
        if (edit) edit(d);
        game.registry().register_node(std::move(d));
    }
    static engine::Drop text_drop(const std::string& text) { return engine::Drop{true, text, 0, {}}; }
    static engine::Drop table_drop(std::vector<engine::DropItem> items) {
        return engine::Drop{false, "", 0, std::move(items)};
    }
    // With rarity 1 the tests count on the entry every time; a rarity of 10 means about one dig in
    // ten.
    static engine::DropItem entry(std::vector<std::string> items, int rarity = 1) {
        engine::DropItem e;
        e.items = std::move(items);
        e.rarity = rarity;
        return e;
    }
    // Reads the positions the bot has put on its job's ignore list. The list is a table counted
    // from 1. A bot without a job, or a job without a list, gives an empty result.
    std::vector<Vec3> ignored(Bot& b) {
        std::vector<Vec3> out;
        if (engine::Table* job = b.mine.table())
            if (const engine::Value list = job->get("ignore"); const engine::Table* t = list.table())
                for (size_t i = 1; i <= t->array_length(); ++i)
                    if (auto p = t->get(int(i)).as_vec()) out.push_back(*p);
        return out;
    }
    // Item texts of the dropped items lying in the world.
    std::vector<std::string> ground() {
        std::vector<std::string> out;
        for (ObjectRef obj : game.objects().entities())
            if (obj.get_entity_name() == "__builtin:item") out.push_back(obj.field("itemstring").as_string());
        return out;
    }

    // Calls of invadd since the last fresh(), in order.
    std::vector<Add> adds;
    int pickups = 0;
    // The one protected node, or empty for none.
    std::optional<Vec3> guarded;
};

// The amounts follow from the heal of each food: an apple gives 2 and bread 5. From 12, four
// apples reach 20 and the fifth is kept; from 19, one bread is eaten and its surplus is lost at
// the cap of 20.
TEST_F(DiggingTest, EatsUnitByUnitUpToItsMaximum) {
    struct Case {
        const char* what;
        int hp;
        std::map<std::string, int> inv;
        std::string item;
        bool ate;
        int want_hp;
        std::map<std::string, int> left;
    } cases[] = {
        {"apples to the cap", 12, {{kApple, 5}}, kApple, true, 20, {{kApple, 1}}},
        {"every apple", 12, {{kApple, 2}}, kApple, true, 16, {}},
        {"bread never above the maximum", 19, {{kBread, 3}}, kBread, true, 20, {{kBread, 2}}},
        {"any held food", 12, {{kDirt, 3}, {kBread, 1}}, "", true, 17, {{kDirt, 3}}},
        {"healthy", 20, {{kApple, 2}}, kApple, false, 20, {{kApple, 2}}},
        {"dead", 0, {{kApple, 2}}, kApple, false, 0, {{kApple, 2}}},
        {"not held", 12, {{kBread, 1}}, kApple, false, 12, {{kBread, 1}}},
        {"not food", 12, {{kDirt, 3}}, kDirt, false, 12, {{kDirt, 3}}},
        {"no food at all", 12, {{kDirt, 3}}, "", false, 12, {{kDirt, 3}}},
    };
    for (const Case& c : cases) {
        Bot& b = fresh(c.inv);
        // Health is held twice, in the object and in the bot's own field. Both are set here and
        // both are checked after the meal, so eating must keep them equal.
        b.object.set_hp(c.hp);
        b.hp = c.hp;
        EXPECT_EQ(o->eat(b, c.item), c.ate) << c.what;
        EXPECT_EQ(b.object.get_hp(), c.want_hp) << c.what;
        EXPECT_EQ(b.hp, c.want_hp) << c.what;
        EXPECT_EQ(b.inv, c.left) << c.what;
        if (c.ate) {
            // A meal of several units is taken from the inventory in a single call: four apples
            // are one add of -4, not four of -1.
            ASSERT_EQ(adds.size(), 1u) << c.what;
            EXPECT_FALSE(adds[0].quiet) << c.what;
        }
        b.object.remove();
    }
}

TEST_F(DiggingTest, LearnsTheHealOfTheStandardEatCallback) {
    for (auto [name, heal] : {std::pair{"t:berry", 3}, std::pair{"t:toadstool", -4}}) {
        engine::ItemDef d;
        d.name = name;
        // The heal is given only to the engine's standard callback, not to the mod, so eat has to
        // find it out from there.
        d.on_use = game.interact().item_eat_fn(heal);
        game.registry().register_craftitem(std::move(d));
    }
    // Two berries at 3 each take the bot from 10 to 16, short of the maximum, so both are eaten.
    Bot& b = fresh({{"t:berry", 2}});
    b.object.set_hp(10);
    EXPECT_TRUE(o->eat(b, "t:berry"));
    EXPECT_EQ(b.object.get_hp(), 16);
    EXPECT_EQ(o->staplefood["t:berry"], 3) << "learnt";
    // Depends on the meal above, which put the berry into staplefood. One more takes 16 to 19.
    b.inv = {{"t:berry", 1}};
    EXPECT_TRUE(o->eat(b, "")) << "a learnt food is any food";
    EXPECT_EQ(b.object.get_hp(), 19);

    // Harmful food: eating to the maximum would eat every unit and still hurt.
    b.inv = {{"t:toadstool", 3}};
    EXPECT_FALSE(o->eat(b, "t:toadstool"));
    EXPECT_EQ(b.object.get_hp(), 19);
    EXPECT_EQ(b.inv["t:toadstool"], 3);
    // Looks up with count, because operator[] would itself insert the entry whose absence is being
    // checked.
    EXPECT_FALSE(o->staplefood.count("t:toadstool"));
}

// An empty text and an empty table differ: the text means no drop, while the table falls back to
// the node itself. Of a table with several items only the first of the first entry is reported, so
// t:listed gives 3 stones and no dirt. An unbreakable node has no record even though it names a
// drop.
TEST_F(DiggingTest, DropRecordsOfNodes) {
    node("t:plain");
    node("t:pair", [](engine::NodeDef& d) { d.drop = text_drop("default:dirt 2"); });
    node("t:nothing", [](engine::NodeDef& d) { d.drop = text_drop(""); });
    node("t:hard", [](engine::NodeDef& d) {
        d.drop = text_drop(kDirt);
        d.groups["unbreakable"] = 1;
    });
    node("t:bare", [](engine::NodeDef& d) { d.drop = table_drop({}); });
    node("t:listed", [](engine::NodeDef& d) {
        d.drop = table_drop({entry({"default:stone 3", kDirt}), entry({kDirt})});
    });
    struct Case {
        std::string node;
        std::optional<std::pair<std::string, int>> want;
    } cases[] = {
        {"t:plain", std::pair{"t:plain", 1}},        {"t:pair", std::pair{kDirt, 2}},
        {"t:nothing", std::nullopt},                 {"t:hard", std::nullopt},
        {"t:bare", std::pair{"t:bare", 1}},          {"t:listed", std::pair{kStone, 3}},
        {"t:never_registered", std::nullopt},        {"air", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<Drop> d = o->digdrop(c.node);
        // Must be an ASSERT: the lines below dereference c.want whenever d is set, which holds
        // only if both agree.
        ASSERT_EQ(d.has_value(), c.want.has_value()) << c.node;
        if (d) {
            EXPECT_EQ(d->name, c.want->first) << c.node;
            EXPECT_EQ(d->n, c.want->second) << c.node;
        }
    }
    // The overload taking a position has to look up the node in the map first, then give the same
    // record as its name would.
    game.map().set_node({5, 1, 5}, engine::Node{"t:pair"});
    std::optional<Drop> at = o->digdrop(Vec3(5, 1, 5));
    ASSERT_TRUE(at);
    EXPECT_EQ(at->n, 2) << "by position";
}

TEST_F(DiggingTest, RareDropComesAboutOneDigInTen) {
    node("t:rare", [](engine::NodeDef& d) { d.drop = table_drop({entry({kApple}, 10)}); });
    int hits = 0;
    for (int i = 0; i < 1000; ++i)
        if (std::optional<Drop> d = o->digdrop("t:rare")) {
            EXPECT_EQ(d->name, kApple);
            ++hits;
        }
    // With 1000 tries at one in ten, about 100 hits are expected with a standard deviation of
    // about 9.5. The bounds lie some four deviations away on either side, so chance alone rarely
    // fails the test.
    EXPECT_GT(hits, 60);
    EXPECT_LT(hits, 140);
}

TEST_F(DiggingTest, DigsIntoTheInventory) {
    node("t:pair", [](engine::NodeDef& d) { d.drop = text_drop("default:dirt 2"); });
    node("t:nothing", [](engine::NodeDef& d) { d.drop = text_drop(""); });
    // A node that refuses through its own can_dig is still there after the attempt. That result is
    // Stayed, and the position goes on the ignore list.
    node("t:stuck", [](engine::NodeDef& d) { d.can_dig = [](Vec3, engine::Actor*) { return false; }; });
    struct Case {
        const char* what;
        std::string node;
        bool guard;
        // The outcomes are kept apart: Failed for the protected node, which is not put on the
        // ignore list here, Stayed for one that was tried and is still there, and Dug whenever the
        // spot ends up as air, even if it was air to begin with.
        DigResult want;
        std::string after;
        std::map<std::string, int> inv;
        bool ignored;
    } cases[] = {
        {"text drop with a count", "t:pair", false, DigResult::Dug, "air", {{kDirt, 2}}, false},
        // Dug away though it yields nothing: reported as dug, not as refused.
        {"empty drop", "t:nothing", false, DigResult::Dug, "air", {}, false},
        {"air", "air", false, DigResult::Dug, "air", {}, false},
        {"protected", "t:pair", true, DigResult::Failed, "t:pair", {}, false},
        {"would not go", "t:stuck", false, DigResult::Stayed, "t:stuck", {}, true},
    };
    const Vec3 pos(2, 1, 0);
    for (const Case& c : cases) {
        Bot& b = fresh();
        std::vector<std::pair<Vec3, std::string>> dug;
        // Logs what the bot's own hook is told. It hears of the item and count gained, and is not
        // called for a dig that yields nothing.
        b.on_dig = [&dug](Bot&, Vec3 p, const std::string& item, int count) {
            dug.push_back({p, item + " " + std::to_string(count)});
            return true;
        };
        // Every case uses the same position, so both the node and the protection are set anew; the
        // protected case leaves its node standing.
        game.map().set_node(pos, engine::Node{c.node});
        guarded = c.guard ? std::optional<Vec3>(pos) : std::nullopt;
        EXPECT_EQ(o->dig(b, pos), c.want) << c.what;
        EXPECT_EQ(game.map().get_node(pos).name, c.after) << c.what;
        EXPECT_EQ(b.inv, c.inv) << c.what;
        EXPECT_EQ(ignored(b).size(), c.ignored ? 1u : 0u) << c.what;
        if (!c.inv.empty()) {
            // Two dirt arrive as one add of 2, not quiet.
            EXPECT_EQ(adds, (std::vector<Add>{{kDirt, 2, false}})) << c.what;
            EXPECT_EQ(dug, (std::vector<std::pair<Vec3, std::string>>{{pos, "default:dirt 2"}})) << c.what;
        } else {
            EXPECT_TRUE(dug.empty()) << c.what;
        }
        b.object.remove();
    }
}

TEST_F(DiggingTest, OwnChestIsEmptiedAndTakenAPlayersIsRefused) {
    const Vec3 own(2, 1, 0), theirs(-2, 1, 0);
    Bot& b = fresh();
    for (auto [pos, owner] : {std::pair{own, b.botname}, std::pair{theirs, std::string("ann")}}) {
        game.map().set_node(pos, engine::Node{"default:chest"});
        engine::NodeMeta* meta = game.map().get_meta(pos);
        meta->set_string("owner", owner);
        meta->inventory().set_stack("main", 1, engine::ItemStack("default:dirt 5"));
        // A worn tool in a slot apart from the first: emptying the chest has to go through the
        // empty slots between, and has to carry more than a name and a count.
        meta->inventory().set_stack("main", 7, engine::ItemStack("default:pick_wood", 1, 300));
    }

    // The other owner's chest comes first, so that the ground can be checked for spilt items
    // before the bot's own chest is emptied onto it.
    EXPECT_EQ(o->dig(b, theirs), DigResult::Failed);
    EXPECT_EQ(game.map().get_node(theirs).name, "default:chest");
    EXPECT_EQ(game.map().find_meta(theirs)->inventory().get_stack("main", 1).to_string(), "default:dirt 5");
    EXPECT_EQ(ignored(b), std::vector<Vec3>{theirs});
    EXPECT_TRUE(ground().empty());

    EXPECT_EQ(o->dig(b, own), DigResult::Dug);
    EXPECT_EQ(game.map().get_node(own).name, "air");
    // Only the chest itself goes to the inventory; its contents land on the ground.
    EXPECT_EQ(b.inv, (std::map<std::string, int>{{"default:chest", 1}}));
    // The worn tool keeps its wear on the ground.
    EXPECT_EQ(ground(), (std::vector<std::string>{"default:dirt 5", "default:pick_wood 1 300"}));
    // One call for two stacks on the ground: spawnpickup would lose the wear, so the tool must
    // reach the world by another way.
    EXPECT_EQ(pickups, 1) << "the plain stack went the framework's way";
}

TEST_F(DiggingTest, PlacesHeldNodesOnFreeSpots) {
    struct Case {
        const char* what;
        std::map<std::string, int> inv;
        int creative;
        std::string node;
        // Each case has a spot of its own, as nodes placed by earlier cases remain. The solid spot
        // is in the ground, directly below the first case's stone.
        Vec3 spot;
        bool placed;
        std::map<std::string, int> left;
    } cases[] = {
        {"held", {{kStone, 2}}, 0, kStone, {3, 1, 0}, true, {{kStone, 1}}},
        {"solid spot", {{kStone, 2}}, 0, kStone, {3, 0, 0}, false, {{kStone, 2}}},
        {"not held", {{kDirt, 2}}, 0, kStone, {4, 1, 0}, false, {{kDirt, 2}}},
        {"creative", {}, 1, kStone, {5, 1, 0}, true, {}},
        {"not a node", {{"default:stick", 2}}, 0, "default:stick", {6, 1, 0}, false, {{"default:stick", 2}}},
    };
    for (const Case& c : cases) {
        Bot& b = fresh(c.inv);
        b.creative = c.creative;
        const std::string before = game.map().get_node(c.spot).name;
        EXPECT_EQ(o->place(b, c.spot, c.node), c.placed) << c.what;
        EXPECT_EQ(game.map().get_node(c.spot).name, c.placed ? c.node : before) << c.what;
        EXPECT_EQ(b.inv, c.left) << c.what;
        if (c.placed) {
            // Placing always takes one through invadd, quietly, and for a creative bot too.
            EXPECT_EQ(adds, (std::vector<Add>{{c.node, -1, true}})) << c.what;
        }
        b.object.remove();
    }
    // The new node is constructed.
    Bot& b = fresh({{"default:chest", 1}});
    ASSERT_TRUE(o->place(b, {7, 1, 0}, "default:chest"));
    // The 32 slots exist only if placing ran the chest's construction and did not merely write the
    // node's name.
    EXPECT_EQ(game.map().find_meta({7, 1, 0})->inventory().get_size("main"), 32);
}

class BonesTest : public DiggingTest {
protected:
    // The bot is not killed; the tests call spawnbones themselves. Standing at y 1.5, it is
    // expected to leave its bones in the node at y 2, which is spot.
    Bot& dead() {
        Bot& b = fresh();
        b.object.set_pos({0, 1.5, 0});
        return b;
    }
    // Puts an item into the world marked with the bot that dropped it. With no bot the mark is
    // left off, which stands for somebody else's item.
    ObjectRef drop(Vec3 pos, const std::string& item, Bot* by) {
        ObjectRef obj = game.objects().add_item(pos, engine::ItemStack(item));
        if (by) obj.set_field("dropped_by", by->botname);
        return obj;
    }
    const Vec3 spot{0, 2, 0};
};

TEST_F(BonesTest, KeepTheBotsOwnDropsNearby) {
    ASSERT_TRUE(o->bones) << "the bones package is present";
    Bot& b = dead();
    ObjectRef mine1 = drop({0, 1, 0}, "default:dirt 5", &b), mine2 = drop({1, 1, 1}, kApple, &b);
    ObjectRef others = drop({0, 1, 1}, kStone, nullptr), far = drop({6, 1, 0}, kStone, &b);
    o->spawnbones(b);
    ASSERT_EQ(game.map().get_node(spot).name, "bones:bones");
    const engine::NodeMeta* meta = game.map().find_meta(spot);
    EXPECT_EQ(meta->get_string("infotext"), b.botname + "'s bones");
    EXPECT_NE(meta->get_string("formspec").find("list[current_name;main;0,0;8,4;]"), std::string::npos);
    EXPECT_NE(meta->get_string("formspec").find("listring[current_player;main]"), std::string::npos);
    // Matches the 8 by 4 list shown in the formspec.
    EXPECT_EQ(meta->inventory().get_size("main"), 32);
    EXPECT_EQ(meta->inventory().get_stack("main", 1).to_string(), "default:dirt 5");
    EXPECT_EQ(meta->inventory().get_stack("main", 2).to_string(), kApple);
    // Items taken into the bones must leave the world, or they would exist twice.
    EXPECT_FALSE(mine1.valid());
    EXPECT_FALSE(mine2.valid());
    EXPECT_TRUE(others.valid()) << "dropped by someone else";
    EXPECT_TRUE(far.valid()) << "more than 3 away";
}

TEST_F(BonesTest, LeftOnlyWhereAllowed) {
    struct Case {
        const char* what;
        std::function<void(Bot&)> setup;
    } cases[] = {
        {"kind without bones", [](Bot& b) { b.dropbones = 0; }},
        {"switched off", [this](Bot&) { o->set_bones = false; }},
        {"package absent", [this](Bot&) { o->bones.reset(); }},
        {"solid spot", [this](Bot&) { game.map().set_node(spot, engine::Node{kStone}); }},
        {"protected spot", [this](Bot&) { guarded = spot; }},
    };
    // The setups change settings shared by all bots, so these are saved before the first case and
    // put back after each. The dropbones field needs no such care, since each case has a new bot.
    const bool set_bones = o->set_bones;
    const std::optional<std::string> bones = o->bones;
    for (const Case& c : cases) {
        Bot& b = dead();
        ObjectRef item = drop({0, 1, 0}, kApple, &b);
        c.setup(b);
        o->spawnbones(b);
        EXPECT_NE(game.map().get_node(spot).name, "bones:bones") << c.what;
        // Where no bones are left the item must stay on the ground, or it would be lost.
        EXPECT_TRUE(item.valid()) << c.what;
        o->set_bones = set_bones;
        o->bones = bones;
        guarded.reset();
        // Clears the stone left by the solid case; otherwise the protected case would pass because
        // of the stone and not the protection.
        game.map().set_node(spot, engine::Node{"air"});
        item.remove();
        b.object.remove();
    }
}

TEST_F(BonesTest, WhatDoesNotFitStaysWholeOnTheGround) {
    Bot& b = dead();
    std::vector<ObjectRef> items;
    // Full stacks of 99 take 31 of the 32 slots, and the 50 stones after them take the last. The
    // slot numbers checked below rely on items being collected in the order they were dropped.
    for (int i = 0; i < 31; ++i) items.push_back(drop({0, 1, 0}, "default:dirt 99", &b));
    ObjectRef last = drop({0, 1, 0}, "default:stone 50", &b);
    // Would fit only in part (49 more stones), and then the slots are full.
    ObjectRef part = drop({0, 1, 0}, "default:stone 60", &b), more = drop({0, 1, 0}, kApple, &b);
    o->spawnbones(b);
    const engine::NodeMeta* meta = game.map().find_meta(spot);
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->inventory().get_stack("main", 31).to_string(), "default:dirt 99");
    EXPECT_EQ(meta->inventory().get_stack("main", 32).to_string(), "default:stone 50");
    EXPECT_FALSE(last.valid());
    ASSERT_TRUE(part.valid());
    // The slot has room for 49 of these 60. The count must still be 60: an item is taken whole or
    // not at all.
    EXPECT_EQ(part.field("itemstring").as_string(), "default:stone 60");
    EXPECT_TRUE(more.valid());
}

// Walks that build: the blocks come out of the bot's inventory through place.
class BuildingWalkTest : public DiggingTest {
protected:
    // Runs the game until the walk arrives or the time is up.
    bool walk(Bot& b, Vec3 goal, double seconds = 60) {
        // Shared between the walk and this function, so that arrived can be read here while the
        // bot's step still holds the same goal.
        auto w = std::make_shared<GoalWalk>(GoalWalk{goal});
        b.step = goal_walk(*o, w);
        // The limit is in game time, counted in steps, not in real time. A walk that cannot arrive
        // runs through all of it.
        for (double t = 0; t < seconds && !w->arrived; t += engine::Game::kDefaultStep) game.step();
        return w->arrived;
    }
    // Both corners are included. Corner a must be the lower one on every axis, as the loops only
    // count up and would otherwise set nothing.
    void fill(Vec3 a, Vec3 b, const std::string& name) {
        for (double z = a.z; z <= b.z; ++z)
            for (double y = a.y; y <= b.y; ++y)
                for (double x = a.x; x <= b.x; ++x) game.map().set_node({x, y, z}, engine::Node{name});
    }
    // Starts the bot on top of the ground at the origin, one node above kGround and raised by its
    // own basey.
    Bot& walker(std::map<std::string, int> inv) {
        Bot& b = fresh(std::move(inv));
        b.object.set_pos({0, kGround + 1 + b.basey, 0});
        return b;
    }
};

TEST_F(BuildingWalkTest, TowerUpACliffOnlyWithBlocks) {
    for (bool blocks : {true, false}) {
        lay_ground();
        // A wall 4 high with no way round it within reach.
        fill({3, kGround + 1.0, -16}, {10, kGround + 4.0, 16}, kStone);
        // Five stones are more than the tower needs, so the count left over shows how many were
        // used: two placed, three kept.
        Bot& b = walker(blocks ? std::map<std::string, int>{{kStone, 5}} : std::map<std::string, int>{});
        const bool arrived = walk(b, {5, kGround + 5.0, 0});
        EXPECT_EQ(arrived, blocks) << (blocks ? "with blocks" : "without");
        if (blocks) {
            // Stacked in its own cell while the next two points rise straight above it; the last
            // rise of the tower is a jump.
            EXPECT_EQ(b.inv[kStone], 3);
            EXPECT_TRUE(o->walkable_at({2, kGround + 1.0, 0}));
            EXPECT_TRUE(o->walkable_at({2, kGround + 2.0, 0}));
        }
        b.object.remove();
    }
}

TEST_F(BuildingWalkTest, BridgeOverATrenchOnlyWithBlocks) {
    for (bool blocks : {true, false}) {
        lay_ground();
        // Too deep to climb out of, across the whole world.
        fill({2, double(kMin + 1), double(kMin)}, {4, double(kGround), double(kMax)}, "air");
        Bot& b = walker(blocks ? std::map<std::string, int>{{kStone, 5}} : std::map<std::string, int>{});
        const bool arrived = walk(b, {6, kGround + 1.0, 0});
        EXPECT_EQ(arrived, blocks) << (blocks ? "with blocks" : "without");
        if (blocks) {
            // The bridge is expected one node below the surface, at kGround - 1, so the bot steps
            // down onto it and up again at the far side. All three nodes of the gap, x 2 to 4,
            // must be filled.
            for (double x = 2; x <= 4; ++x) EXPECT_TRUE(o->walkable_at({x, kGround - 1.0, 0})) << x;
        }
        b.object.remove();
    }
}

}  // namespace
}  // namespace orvik::test
