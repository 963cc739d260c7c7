// The bot entity: activation of new and restored bots, the saved record with its hooks and the
// "destroy_on_load" marker, punches, dying and the base helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "engine/crafting.hpp"
#include "engine/log.hpp"
#include "engine/registry.hpp"
#include "mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

using engine::Table;
using engine::TablePtr;
using engine::Value;

// Builds a punch that carries only the "fleshy" group: fleshy(3) takes a new bot from 20 to 17,
// while capabilities without the group leave its health alone.
engine::ToolCapabilities fleshy(int damage) {
    engine::ToolCapabilities caps;
    caps.damage_groups["fleshy"] = damage;
    return caps;
}

// Hooks given to the kinds raise the counters, and reload() plays an unload and a load: record
// text out, old entity gone, new one built from the text.
class EntityTest : public OrvikTest {
protected:
    int spawns = 0, loads = 0, deaths = 0;
    // Saves the bot and activates a new entity of its kind from the text; the old one goes.
    ObjectRef reload(ObjectRef obj) {
        // Kind name, position and text are all read before remove(), which ends the old entity; a
        // Bot& taken from it earlier must not be used after the call.
        Bot& b = bot(obj);
        const std::string kind_name = obj.get_entity_name();
        const Vec3 pos = *obj.get_pos();
        const std::string text = b.get_staticdata();
        obj.remove();
        return add(kind_name, pos, text);
    }
};

TEST_F(EntityTest, NewBotGetsNameTagStartingItemsAndSpawnCall) {
    kind({.name = "new", .start_with_items = std::map<std::string, int>{{"default:stick", 3}},
          .spawn = [this](Bot&) { return ++spawns, false; },
          .on_load = [this](Bot&) { return ++loads, false; }});
    Bot& b = bot(add("t:new"));
    EXPECT_FALSE(b.botname.empty());
    EXPECT_EQ(b.object.get_nametag_attributes()->text, b.botname);
    EXPECT_EQ(b.object.get_nametag_attributes()->color, *engine::Color::parse("#ffffff"));
    EXPECT_EQ(b.old, 0);
    EXPECT_EQ(b.hp, 20);
    EXPECT_EQ(b.inv, (std::map<std::string, int>{{"default:stick", 3}}));
    EXPECT_FALSE(b.start_with_items);
    EXPECT_EQ(b.lastitem_name, "wooden planks");
    EXPECT_EQ(b.move.speed, 1);
    EXPECT_EQ(spawns, 1);
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(o->active, std::vector<ObjectRef>{b.object});
}

// Everything the record carries comes back; what the encoding drops returns as the kind's value.
TEST_F(EntityTest, SavedBotComesBackWithItsFieldsAndHookFields) {
    Value hook_saw;
    // The hook gets the record already filled and returns a table that is laid over it: extra is
    // added, and mood 99 wins over the bot's own.
    o->savedata["t"] = [](Bot& b, Table& record) {
        EXPECT_EQ(record.get("botname"), Value(b.botname));
        auto extra = Table::make();
        extra->set("extra", 7);
        extra->set("mood", 99);  // a hook's key replaces the framework's
        return extra;
    };
    o->loaddata["t"] = [&hook_saw](Bot&, const Table& record) { hook_saw = record.get("extra"); };
    kind({.name = "keep", .name_color = "aabbcc",
          .start_with_items = std::map<std::string, int>{{"default:stick", 3}},
          .spawn = [this](Bot&) { return ++spawns, false; },
          .on_load = [this](Bot&) { return ++loads, false; }});
    ObjectRef first = add("t:keep");
    Bot& b = bot(first);
    // Copied, since reload() removes the first entity and with it the bot that b refers to.
    const std::string name = b.botname;
    // An empty text leaves nothing after the "=" and is dropped on reading, so the cleared colour
    // comes back as the kind's "aabbcc".
    b.namecolor = "";  // cleared at run time
    b.task = "";
    b.taskstep = 3;
    b.team = "red";
    b.dmg = 3;
    b.known = {{"ann", "fight"}};
    b.ignore_item = {{"default:mese", 1}};
    b.home = Vec3{1.4, 2, 3.6};
    b.resources = Vec3{-5, 0, 5};
    b.savetool = 1;
    b.tools = {"a:x", "a:y"};
    b.dying = Dying{2, 5};
    b.sleeping = 1;
    // Set on the object alone, not in b.hp, yet both read 13 after the reload, so the object's
    // health is what has to be saved.
    first.set_hp(13);

    Bot& r = bot(reload(first));
    EXPECT_EQ(r.botname, name);
    EXPECT_EQ(r.old, 1);
    EXPECT_EQ(r.object.get_hp(), 13);
    EXPECT_EQ(r.hp, 13);
    EXPECT_EQ(r.mood, 99);
    EXPECT_EQ(r.team, "red");
    EXPECT_EQ(r.dmg, 3);
    EXPECT_EQ(r.namecolor, "aabbcc");
    EXPECT_EQ(r.task, "");
    EXPECT_EQ(r.taskstep, 3);
    EXPECT_EQ(r.known, (std::map<std::string, std::string>{{"ann", "fight"}}));
    EXPECT_EQ(r.ignore_item, (std::map<std::string, int>{{"default:mese", 1}}));
    EXPECT_EQ(r.home, (Vec3{1, 2, 4}));
    EXPECT_EQ(r.resources, (Vec3{-5, 0, 5}));
    EXPECT_EQ(r.tools, (std::vector<std::string>{"a:x", "a:y"}));
    EXPECT_EQ(r.tool_near, 1);
    ASSERT_TRUE(r.dying);
    EXPECT_EQ(r.dying->step, 2);
    EXPECT_EQ(r.dying->try_, 5);
    EXPECT_EQ(r.sleeping, 1);
    EXPECT_EQ(r.inv, (std::map<std::string, int>{{"default:stick", 3}}));  // starting items given once
    EXPECT_EQ(hook_saw, Value(7));
    // One spawn call from the first add and one load call from the reload: a restored bot must not
    // count as newly spawned.
    EXPECT_EQ(spawns, 1);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(o->active.size(), 1u);
}

TEST_F(EntityTest, RestoredBotOfAKindWithoutNameColourHasNoNameTag) {
    kind({.name = "quiet", .name_color = ""});
    Bot& r = bot(reload(add("t:quiet")));
    EXPECT_EQ(r.namecolor, "");
    EXPECT_EQ(r.object.get_nametag_attributes()->text, "");
    // A colour made of digits keeps its leading zeros.
    r.namecolor = "000042";
    // Read as a plain value, 000042 would decode to the number 42, so restoring has to bring back
    // all six digits as text.
    EXPECT_EQ(bot(reload(r.object)).namecolor, "000042");
}

TEST_F(EntityTest, DestroyOnLoadMarksBotsThatMustNotComeBack) {
    kind({.name = "keeps_falling", .kill_deep_falling = 0});
    // Having dead set is what counts, even at 0. Deep falling marks the bot too, unless its kind
    // sets kill_deep_falling to 0.
    struct Case {
        const char* what;
        const char* kind;
        std::function<void(Bot&)> set;
        bool marked;
    } cases[] = {
        {"dead", "orvik:bot", [](Bot& b) { b.dead = 0; }, true},
        {"falling deep", "orvik:bot", [](Bot& b) { b.isfalling = 1; }, true},
        {"falling deep, kept", "t:keeps_falling", [](Bot& b) { b.isfalling = 1; }, false},
        {"alive", "orvik:bot", [](Bot&) {}, false},
    };
    for (const Case& c : cases) {
        Bot& b = bot(add(c.kind));
        c.set(b);
        EXPECT_EQ(b.get_staticdata() == kDestroyOnLoad, c.marked) << c.what;
    }
    EXPECT_FALSE(add("orvik:bot", {0, 2, 0}, kDestroyOnLoad).valid());
}

// A new villager gets at most ten random craftable items, one of each; a monster none.
TEST_F(EntityTest, NewVillagersMayGetRandomCraftableItems) {
    // With chance 1 the draw always succeeds, as chance(1) does in the helpers test, so the
    // villager is sure to get something.
    o->get_random_stuff_chance = 1;
    kind({.name = "monster", .type = "monster"});
    Bot& npc = bot(add());
    EXPECT_FALSE(npc.inv.empty());
    EXPECT_LE(npc.inv.size(), 10u);
    for (const auto& [item, count] : npc.inv) {
        EXPECT_EQ(count, 1) << item;
        EXPECT_NE(item, "air");
        EXPECT_TRUE(game.crafting().has_recipe(item)) << item;
    }
    EXPECT_TRUE(bot(add("t:monster")).inv.empty());
    // A restored bot keeps what it had.
    std::map<std::string, int> had = npc.inv;
    // The chance is still 1 here, so a restored bot that drew again could end up with other items.
    EXPECT_EQ(bot(reload(npc.object)).inv, had);
}

TEST_F(EntityTest, KindSelfFieldsFillOnlyWhatTheBotLacks) {
    auto self = Table::make();
    self->set("isrnd", true);  // false in every bot: replaced
    self->set("old", 7);       // set: kept
    self->set("wings", 2);     // the kind's own
    kind({.name = "winged", .self = self});
    o->creative = "true";
    Bot& b = bot(add("t:winged"));
    EXPECT_TRUE(b.isrnd);
    EXPECT_EQ(b.old, 0);
    EXPECT_EQ(b.field("wings"), Value(2));
    EXPECT_EQ(b.creative, 1);
    EXPECT_EQ(b.superbuild, 1);
}

// How a punched bot treats its puncher, by what it remembers and its switches.
TEST_F(EntityTest, PunchReactionsFollowTheRememberedRelation) {
    // An empty relation is a stranger: fought when fighting is 1, where temper 0 rises to 1 and 5
    // stays, and fled from when it is 0. A remembered "fly" makes the bot flee, with temper down
    // by 0.3, unless escape is 0; then it fights and remembers "fight" instead. A member is
    // neither fought nor fled from, but the punch makes the bot forget the relation.
    struct Case {
        const char* relation;
        int escape, fighting;
        double temper;
        const char* remembers;  // "" forgotten
        bool fights, flees;
        double temper_after;
    } cases[] = {
        {"", 1, 1, 0, "fight", true, false, 1},
        {"", 1, 1, 5, "fight", true, false, 5},
        {"fly", 1, 1, 0, "fly", false, true, -0.3},
        {"fly", 0, 1, 0, "fight", true, false, 1},
        {"", 1, 0, -5, "fly", false, true, -5},
        {"member", 1, 1, 0, "", false, false, 0},
    };
    engine::Player& ann = player();
    for (const Case& c : cases) {
        Bot& b = bot(add());
        b.escape = c.escape;
        b.fighting = c.fighting;
        b.temper = c.temper;
        if (*c.relation) o->known(b, ann.object(), c.relation);
        b.object.punch(ann.object(), 1, fleshy(3));
        const std::string what = std::string(c.relation) + "/" + std::to_string(c.escape) + std::to_string(c.fighting);
        EXPECT_EQ(o->getknown(b, ann.object()), c.remembers) << what;
        EXPECT_EQ(b.fight == ann.object(), c.fights) << what;
        EXPECT_EQ(b.fly == ann.object(), c.flees) << what;
        EXPECT_NEAR(b.temper, c.temper_after, 1e-9) << what;
        EXPECT_EQ(b.hp, 17) << what;
        EXPECT_EQ(b.object.get_hp(), 17) << what;
        // A punch that hurts costs 2 mood, from 10 to 8; the next test shows that one without
        // damage leaves it at 10.
        EXPECT_EQ(b.mood, 8) << what;
        EXPECT_EQ(b.object.get_nametag_attributes()->text, "17 / 20") << what;
    }
}

// Without a "fleshy" group the punch still knocks back and the bot still reacts; the knock-back
// stops a second later unless a later punch took over. Seen here on a bot that does not think and
// leaves no path when punched (leaving a path makes it stand).
TEST_F(EntityTest, PunchWithoutDamageKnocksBackAndOnlyTheLatestPunchStopsIt) {
    engine::Player& ann = player();
    // Ann stands on the -x side, so the knock-back drives the bot towards +x.
    ann.set_pos({-3, kGround + 0.5, 0});
    Bot& b = bot(add("orvik:bot", {0, kGround + 1.5, 0}));
    b.time = 1e9;
    o->exitpath = nullptr;
    o->falling = nullptr;
    game.run(1);  // lands
    b.object.punch(ann.object(), 1, engine::ToolCapabilities{});
    EXPECT_EQ(b.hp, 20);
    EXPECT_EQ(b.mood, 10);
    EXPECT_EQ(b.fight, ann.object());
    EXPECT_GT(b.object.get_velocity()->x, 1);
    // Counted from the first punch, its stop is due at 1.0 and that of the second punch at 1.5.
    // The checks fall at 1.2, still moving, and at 1.7, stopped.
    game.run(0.5);
    b.object.punch(ann.object(), 1, engine::ToolCapabilities{});
    game.run(0.7);  // the first punch's stop finds another token
    EXPECT_GT(b.object.get_velocity()->x, 1);
    game.run(0.5);
    EXPECT_EQ(b.object.get_velocity()->x, 0);
}

TEST_F(EntityTest, DieGoesThroughDeathAndKillDoesNot) {
    // No dead body: killing removes it at once.
    kind({.name = "mortal", .drop_dead_body = 0, .death = [this](Bot&, ObjectRef, Vec3) { return ++deaths, false; }});
    ObjectRef a = add("t:mortal"), c = add("t:mortal", {3, kGround + 1.5, 0});
    o->die(bot(a));
    EXPECT_EQ(deaths, 1);
    EXPECT_FALSE(a.valid());
    EXPECT_EQ(o->active, std::vector<ObjectRef>{c});
    o->kill(bot(c));
    EXPECT_EQ(deaths, 1);
    EXPECT_FALSE(c.valid());
    // Over an unloaded area a punch removes the bot without dying.
    ObjectRef low = add("t:mortal", {0, kMin + 0.6, 0});
    ASSERT_TRUE(low.valid());
    low.punch(ObjectRef(), 1, fleshy(1));
    EXPECT_FALSE(low.valid());
    EXPECT_EQ(deaths, 1);
}

TEST_F(EntityTest, HelpersOfNumbersAndFacing) {
    EXPECT_EQ(o->random(5, 5), 5);
    // A maximum below the minimum gives the minimum, so (7, 3) is 7 and not a value between the
    // two.
    EXPECT_EQ(o->random(7, 3), 7);
    for (int i = 0; i < 20; ++i) {
        // A NaN minimum makes the range fall back to 0 to 1; the maximum of 3 is not used, so 2
        // and 3 must not turn up.
        int r = o->random(std::nan(""), 3);
        EXPECT_TRUE(r == 0 || r == 1);
        int s = o->random(2, 4);
        EXPECT_TRUE(s >= 2 && s <= 4);
    }
    EXPECT_TRUE(o->chance(1));
    EXPECT_TRUE(o->chance(0));
    EXPECT_EQ(Orvik::nan(Value(std::nan(""))), 0);
    EXPECT_EQ(Orvik::nan(Value(std::numeric_limits<double>::infinity())), 0);
    EXPECT_EQ(Orvik::nan(Value("x")), 0);
    EXPECT_EQ(Orvik::nan(Value(2.5)), 2.5);

    // The yaws are quarter turns cut to two decimals, 1.57 for pi/2 and 4.71 for 3 pi/2, and are
    // compared exactly. A param2 above 3 is not wrapped: 7 gives the result of 0, not that of 3.
    struct Facing {
        int param2;
        Vec3 dir;
        double yaw;
    } facings[] = {{3, {1, 0, 0}, 4.71}, {1, {-1, 0, 0}, 1.57}, {2, {0, 0, 1}, 0}, {0, {0, 0, -1}, 3.14},
                   {7, {0, 0, -1}, 3.14}};
    for (const Facing& f : facings) {
        XzYaw got = o->param2_to_xzyaw(f.param2);
        EXPECT_EQ(got.dir, f.dir) << f.param2;
        EXPECT_EQ(got.yaw, f.yaw) << f.param2;
    }
    ASSERT_TRUE(game.map().set_node({2, 1, 2}, engine::Node{"default:wood", 0, 3}));
    EXPECT_EQ(o->param2_to_xzyaw(Vec3{2, 1, 2}).yaw, 4.71);
    // Not the inverse of the table above: param2 3 goes with yaw 1.57 here and with 4.71 there. x
    // wins over z, so (1, 1) gives 1 like a plain step along x, and 0.5 matches no direction and
    // falls back to 0 with yaw 0.
    struct Xz {
        double x, z;
        int param2;
        double yaw;
    } xzs[] = {{-1, 0, 3, 1.57}, {1, 1, 1, 4.71}, {0, -1, 2, 3.14}, {0, 1, 0, 0}, {0.5, 0, 0, 0}};
    for (const Xz& c : xzs) {
        Param2Yaw got = Orvik::xz_to_param2yaw(c.x, c.z);
        EXPECT_EQ(got.param2, c.param2) << c.x << "," << c.z;
        EXPECT_EQ(got.yaw, c.yaw) << c.x << "," << c.z;
    }
    EXPECT_EQ(o->group({0, kGround, 0}, "crumbly"), game.registry().node("default:dirt")->group("crumbly"));
    EXPECT_EQ(o->group({0, kGround, 0}, "nothing"), 0);
    EXPECT_EQ(o->def({0, kGround, 0}, "walkable"), Value(true));
    EXPECT_TRUE(o->def({0, kGround, 0}, "no_such_key").is_nil());
    // An empty key gives false, where an unknown key gives nil; a node name without a definition
    // gives nil even for a key that other nodes have.
    EXPECT_EQ(o->def({0, kGround, 0}, ""), Value(false));
    ASSERT_TRUE(game.map().set_node({0, 1, 0}, engine::Node{"t:never_registered"}));
    EXPECT_TRUE(o->def({0, 1, 0}, "walkable").is_nil());
}

TEST_F(EntityTest, HealthOfObjectsAndShownHealth) {
    Bot& b = bot(add());
    b.object.set_hp(7);
    b.hp = 7;
    o->showhp(b);
    EXPECT_EQ(b.object.get_nametag_attributes()->text, "7 / 20");
    // Past the time the health text is shown; the tag then goes back to the bot's name.
    game.run(1.6);
    EXPECT_EQ(b.object.get_nametag_attributes()->text, b.botname);
    EXPECT_EQ(Orvik::gethp(b.object), 7);
    // Once dead is set, gethp() reports 0 although the object still has 7; passing true skips that
    // test.
    b.dead = 3;
    EXPECT_EQ(Orvik::gethp(b.object), 0);
    EXPECT_EQ(Orvik::gethp(b.object, true), 7);
    EXPECT_EQ(Orvik::gethp(player().object()), 20);
    EXPECT_EQ(Orvik::gethp(ObjectRef()), 0);
    // A removed bot's pending restore does nothing.
    o->showtext(b, "bye");
    b.object.remove();
    // Long enough for the restore to come due; it has to notice by itself that the object is gone.
    game.run(2);
}

TEST_F(EntityTest, FloatingKeepsATenthOfTheFallAndLandingRestoresGravity) {
    Bot& b = bot(add());
    // Falling at 8 becomes falling at 0.8, the sideways speed stays, gravity goes to zero and the
    // path is dropped. Turning floating off discards the sideways speed as well and starts the
    // fall again at -5 with gravity -10.
    b.object.set_velocity({1, -8, 2});
    b.path = {Vec3{1, 1, 1}};
    o->floating(b, true);
    EXPECT_EQ(b.floating, 1);
    EXPECT_NEAR(b.object.get_velocity()->y, -0.8, 1e-12);
    EXPECT_EQ(b.object.get_velocity()->x, 1);
    EXPECT_EQ(b.object.get_acceleration(), (Vec3{0, 0, 0}));
    EXPECT_TRUE(b.path.empty());
    o->floating(b, false);
    EXPECT_EQ(b.object.get_velocity(), (Vec3{0, -5, 0}));
    EXPECT_EQ(b.object.get_acceleration(), (Vec3{0, -10, 0}));
}

}  // namespace
}  // namespace orvik::test
