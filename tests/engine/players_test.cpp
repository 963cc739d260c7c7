/*
 * Checks players from joining to leaving, dying and respawning, with their saved state,
 * privileges, controls and spawn point. Most tests drive a Game: they join a player, change it
 * through its ObjectRef or Player, let time pass with run() or step(), then read back health,
 * position or a callback trace. Leaving or shutting down writes a record to storage and the next
 * join reads it, so handles taken before a leave are stale and must be fetched again. The spawn
 * tests build their own Game, because they need a generator or a bare map where the other player
 * tests use a fixed spawn setting.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/actor.hpp"
#include "engine/interact.hpp"
#include "engine/inventory.hpp"
#include "engine/map.hpp"
#include "engine/mapgen.hpp"
#include "engine/registry.hpp"
#include "engine/players.hpp"
#include "engine/pointed.hpp"
#include "engine/settings.hpp"
#include "engine/storage.hpp"
#include "objects_fixture.hpp"
#include "temp_dir.hpp"

namespace engine::test {
namespace {

class PlayersTest : public ObjectsTest {
protected:
    // The base set-up goes first; then the spawn point is pinned, so that joins and respawns land
    // at a known place and positions can be compared exactly.
    void SetUp() override {
        ObjectsTest::SetUp();
        game.settings().set("static_spawnpoint", "(0, 0.5, 0)");
    }
    Players& players() { return game.players(); }
};

TEST(PlayerNames, OnlyShortPlainNames) {
    // The length limit lies between 20 and 21 characters. The accented letter is written as its
    // two UTF-8 bytes, so the case shows that bytes outside ASCII are refused, as are the empty
    // name, spaces, slashes and line breaks.
    struct Case {
        std::string name;
        bool ok;
    } cases[] = {
        {"ann", true},  {"A_b-9", true},      {std::string(20, 'x'), true}, {std::string(21, 'x'), false},
        {"", false},    {"two words", false}, {"caf\xc3\xa9", false},       {"a/b", false},
        {"a\nb", false}};
    for (const auto& c : cases) EXPECT_EQ(Players::valid_name(c.name), c.ok) << c.name;
}

// The new-player callback is registered between the two join callbacks, yet the trace has it ahead
// of both: the event decides the order first, and registration order counts only among callbacks
// of one event.
TEST_F(PlayersTest, JoinAndLeaveRunCallbacksInOrder) {
    std::vector<std::string> trace;
    players().register_on_joinplayer([&](Player& p) { trace.push_back("join1 " + p.name()); });
    players().register_on_newplayer([&](Player& p) {
        // The object exists already.
        trace.push_back("new " + p.name() + (p.object().valid() ? " with object" : ""));
    });
    players().register_on_joinplayer([&](Player& p) { trace.push_back("join2 " + p.name()); });
    players().register_on_leaveplayer([&](Player& p) { trace.push_back("leave " + p.name()); });

    EXPECT_FALSE(players().join("bad name").valid());
    ObjectRef ann = players().join("ann");
    ASSERT_TRUE(ann.valid());
    // This second join leaves no entry in the trace below, so joining while connected must return
    // before any callback is run.
    EXPECT_EQ(players().join("ann"), ann);  // already connected: the same object
    ObjectRef bob = players().join("bob");
    EXPECT_EQ(players().connected(), (std::vector<ObjectRef>{ann, bob}));
    EXPECT_TRUE(ann.is_player());
    EXPECT_EQ(ann.get_player_name(), "ann");
    EXPECT_EQ(players().get_player_by_name("ann"), ann);

    EXPECT_TRUE(players().leave("ann"));
    EXPECT_FALSE(players().leave("ann"));
    EXPECT_FALSE(ann.valid());
    EXPECT_EQ(players().get("ann"), nullptr);
    EXPECT_FALSE(ann.get_pos());
    ObjectRef again = players().join("ann");  // known now: no new-player callbacks
    // The name is the same but the object is not: a handle kept from before the leave must not
    // come alive again when the player returns.
    EXPECT_NE(again, ann);
    EXPECT_EQ(trace, (std::vector<std::string>{"new ann with object", "join1 ann", "join2 ann",
                                               "new bob with object", "join1 bob", "join2 bob", "leave ann",
                                               "join1 ann", "join2 ann"}));
}

TEST_F(PlayersTest, StateIsSavedOnLeaveAndRestoredOnJoin) {
    ObjectRef r = players().join("ann");
    Player* p = r.player();
    ASSERT_NE(p, nullptr);
    Inventory& inv = p->inventory();
    EXPECT_EQ(inv.get_size("main"), 32);
    EXPECT_EQ(inv.get_size("craft"), 9);
    EXPECT_EQ(inv.get_width("craft"), 3);
    EXPECT_EQ(inv.get_size("craftpreview"), 1);
    EXPECT_EQ(inv.get_size("craftresult"), 1);
    EXPECT_EQ(r.get_inventory(), &inv);
    EXPECT_EQ(*r.get_hp(), 20);
    EXPECT_EQ(p->get_breath(), 10);

    // Index 9 is refused although "main" has 32 slots, so the wield index has a tighter limit than
    // the list it points into.
    EXPECT_FALSE(p->set_wield_index(9));
    ASSERT_TRUE(p->set_wield_index(3));
    // The wielded item has no place of its own: it is the stack in "main" at the wield index, here
    // slot 3.
    ASSERT_TRUE(r.set_wielded_item(ItemStack("t:stone 5")));
    EXPECT_EQ(inv.get_stack("main", 3).to_string(), "t:stone 5");
    inv.set_stack("craft", 2, ItemStack("t:slab"));
    // The fractions used from here on, such as 0.5 and 1.25, are exact in binary, so the restored
    // values can be compared with plain equality after passing through text.
    r.set_pos({4, 0.5, -3});
    p->set_look_horizontal(1.25);
    p->set_look_vertical(-0.5);
    r.set_hp(13);
    p->set_breath(4);
    p->meta().set_string("home", "1,2,3");
    ASSERT_TRUE(players().leave("ann"));

    // The leave ended the old object, so neither r nor p may be used from here on; q is what the
    // join built from the saved record.
    Player* q = players().join("ann").player();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->get_pos(), (Vec3{4, 0.5, -3}));
    EXPECT_EQ(q->get_look_horizontal(), 1.25);
    EXPECT_EQ(q->get_look_vertical(), -0.5);
    EXPECT_EQ(q->get_hp(), 13);
    EXPECT_EQ(q->get_breath(), 4);
    EXPECT_EQ(q->get_wield_index(), 3);
    EXPECT_EQ(q->get_wielded_item().to_string(), "t:stone 5");
    EXPECT_EQ(q->inventory().get_stack("craft", 2).name, "t:slab");
    EXPECT_EQ(q->meta().get_string("home"), "1,2,3");
}

TEST_F(PlayersTest, ADamagedSavedPlayerIsKeptAside) {
    // A record cut off in the middle of a table cannot be parsed at all. The join must still
    // succeed with a fresh player, and the raw text must be copied aside, since the next save
    // under "ann" would overwrite it.
    game.storage().put("players", "ann", "return {pos = ");
    ObjectRef r = players().join("ann");
    ASSERT_TRUE(r.valid());
    EXPECT_EQ(*r.get_pos(), (Vec3{0, 0.5, 0}));  // starts afresh at the spawn point
    EXPECT_TRUE(game.log().contains("cannot be read"));
    EXPECT_EQ(game.storage().get("players_damaged", "ann"), std::optional<std::string>("return {pos = "));
}

TEST_F(PlayersTest, OneBadInventoryEntryKeepsTheRestAndTheRecordAside) {
    Player* p = players().join("ann").player();
    ASSERT_NE(p, nullptr);
    p->inventory().set_stack("main", 1, ItemStack("t:stone 5"));
    p->inventory().set_stack("craft", 2, ItemStack("t:slab"));
    ASSERT_TRUE(players().leave("ann"));
    // A slot beyond the list's size, and huge numbers where whole ones belong.
    auto record = deserialize(*game.storage().get("players", "ann"));
    Table& t = *record->table();
    // The inventory is a serialized string inside the serialized record, so it is unpacked
    // separately here and packed again before the outer record is.
    auto inv = deserialize(t.get("inventory").as_string());
    // Slot 40 lies outside the 32 slots of "main". Only this entry may be dropped; the stone in
    // slot 1 and the slab in "craft" have to survive.
    inv->table()->get("main").table()->get("items").table()->set(40, "t:slab 2");
    t.set("inventory", serialize(*inv));
    // These numbers do not fit an int, and in C++ converting such a double is undefined, so the
    // loader has to check the range before it converts. Each field then falls back to its default:
    // health 20, breath 10, wield index 1.
    t.set("hp", 1.3e51);
    t.set("breath", -1e300);
    t.set("wield_index", 1e20);
    const std::string damaged = serialize(*record);
    game.storage().put("players", "ann", damaged);
    // The plain key "ann" is taken beforehand, so the new damaged record has to find another one,
    // "ann (2)", and leave the older copy untouched.
    game.storage().put("players_damaged", "ann", "an older damaged record");

    p = players().join("ann").player();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->inventory().get_stack("main", 1).to_string(), "t:stone 5");
    EXPECT_EQ(p->inventory().get_stack("craft", 2).name, "t:slab");
    EXPECT_EQ(p->get_hp(), 20);  // out of range: as if not saved
    EXPECT_EQ(p->get_breath(), 10);
    EXPECT_EQ(p->get_wield_index(), 1);
    EXPECT_TRUE(game.log().contains("Saved inventory of \"ann\" is damaged (list \"main\": slot out of the list)"));
    // Kept whole, beside the older one.
    EXPECT_EQ(game.storage().get("players_damaged", "ann"), "an older damaged record");
    EXPECT_EQ(game.storage().get("players_damaged", "ann (2)"), damaged);

    // Saved with what was read; reported once.
    ASSERT_TRUE(players().leave("ann"));
    // Clearing the journal makes the check below see only the next join. The leave has just saved
    // a clean record, so that join finds nothing to report and sets no third copy aside.
    game.log().clear_journal();
    ASSERT_NE(players().join("ann").player(), nullptr);
    EXPECT_FALSE(game.log().contains("damaged"));
    EXPECT_EQ(game.storage().keys("players_damaged"), (std::vector<std::string>{"ann", "ann (2)"}));
}

TEST_F(PlayersTest, Privileges) {
    // The two privileges differ only in the last flag, and that flag shows further down:
    // "singleplayer" holds "creative", where it is true, and lacks "tq_full", where it is false.
    EXPECT_TRUE(players().register_privilege("tq_full", {"Full view", false, false}));
    EXPECT_TRUE(players().register_privilege("creative", {"Creative", false, true}));
    // A second registration under a taken name is refused and the first stays, which the
    // description on the next line confirms.
    EXPECT_FALSE(players().register_privilege("creative", {"Again", true, true}));
    EXPECT_EQ(players().registered_privileges().at("creative").description, "Creative");
    EXPECT_FALSE(players().register_privilege("two words", {}));

    players().join("bob");
    EXPECT_EQ(players().get_player_privs("bob"), (std::set<std::string>{"interact", "shout"}));
    // Bob has "interact", so of the three names asked for only "fly" and "server" come back as
    // missing. The result converts to false as soon as one is missing.
    PrivCheck c = players().check_player_privs("bob", {"fly", "interact", "server"});
    EXPECT_FALSE(c);
    EXPECT_EQ(c.missing, (std::vector<std::string>{"fly", "server"}));

    players().join("singleplayer");
    auto sp = players().get_player_privs("singleplayer");
    EXPECT_TRUE(sp.count("server") && sp.count("fly") && sp.count("creative"));
    EXPECT_FALSE(sp.count("tq_full"));

    // Players who are not connected keep and change privileges too.
    EXPECT_TRUE(players().grant("carol", "fly"));
    EXPECT_TRUE(players().has_priv("carol", "fly"));
    EXPECT_TRUE(players().revoke("carol", "fly"));
    // Revoking reports whether something changed: the privilege is already gone, so the second
    // call answers false.
    EXPECT_FALSE(players().revoke("carol", "fly"));
    EXPECT_FALSE(players().grant("bad name", "fly"));
    EXPECT_FALSE(players().has_priv("", "fly"));
}

// A player at y = 0.5 has its feet in the cell centred at y = 1 and its head in the one at y = 2.
// Lava at the feet takes 8 health in 2 s, 20 to 12. Under water 2.5 s costs 5 breaths; after 7 s
// the breath has been gone for 2 s, which is four losses of 2, again 20 to 12.
TEST_F(PlayersTest, NodeDamageAndDrowning) {
    struct Case {
        const char* what;
        const char* feet;
        const char* head;
        bool damage_on;
        double seconds;
        int hp;
        int breath;
    } cases[] = {
        {"lava at the feet", "t:lava", "air", true, 2.0, 12, 10},
        {"head under water", "air", "t:water", true, 2.5, 20, 5},
        {"out of breath", "t:water", "t:water", true, 7.0, 12, 0},  // 10 breaths in 5 s, then 2 per 0.5 s
        {"damage off", "t:lava", "t:water", false, 3.0, 20, 10},
    };
    // Columns lie 4 apart, at -8, -4, 0 and 4, so that one case's liquid does not touch the next.
    // The names become p2, p6, p10 and p14; a new name per case means full health and breath at
    // the start.
    double x = -8;
    for (const auto& c : cases) {
        game.settings().set_bool("enable_damage", c.damage_on);
        set({x, 1, 0}, c.feet);
        set({x, 2, 0}, c.head);
        ObjectRef r = players().join("p" + std::to_string(int(x + 10)));
        r.set_pos({x, 0.5, 0});
        game.run(c.seconds, 0.1);
        EXPECT_EQ(*r.get_hp(), c.hp) << c.what;
        EXPECT_EQ(r.player()->get_breath(), c.breath) << c.what;
        players().leave(r.get_player_name());
        x += 4;
    }
}

TEST_F(PlayersTest, PlayersFallAndLand) {
    ObjectRef r = players().join("ann");
    // Falling 5.5 under 9.81 takes about 1.06 s, so 2 s are enough to land. The feet then rest at
    // 0.5, the top face of the floor nodes at y = 0.
    r.set_pos({2, 6, 2});
    game.run(2);
    EXPECT_DOUBLE_EQ(r.get_pos()->y, 0.5);
    EXPECT_EQ(r.get_velocity()->y, 0.0);
    // Half gravity from the physics override: slower fall.
    PhysicsOverride po;
    po.gravity = 0.5;
    r.player()->set_physics_override(po);
    r.set_pos({2, 6, 2});
    // One step of 0.5 s from rest drops 0.5 * (9.81 * 0.5) * 0.5², about 0.613, to y = 5.387. The
    // tolerance of 1e-9 demands the exact formula for constant acceleration; a simpler integration
    // step would miss it.
    game.step(0.5);
    EXPECT_NEAR(r.get_pos()->y, 6 - 0.5 * 9.81 * 0.5 * 0.25, 1e-9);
}

// A dead player lies where it died, takes nothing and does nothing until it respawns.
TEST_F(PlayersTest, ADeadPlayerStaysDeadAndDoesNothingUntilItRespawns) {
    std::vector<std::string> trace;
    players().register_on_dieplayer([&](Player&, const HpChangeReason& why) { trace.push_back("die " + why.type); });
    players().register_on_respawnplayer([&](Player& p) {
        trace.push_back("respawn hp " + std::to_string(p.get_hp()));
        // With false returned, the player still ends up at the spawn point, as checked further
        // down.
        return false;
    });
    game.registry().register_node([] {
        NodeDef d;
        d.name = "t:dirt";
        d.groups = {{"crumbly", 3}};
        return d;
    }());
    set({3, 1, 3}, "t:lava");
    set({-3, 0, 0}, "t:dirt");
    ObjectRef r = players().join("ann");
    r.set_pos({3, 0.5, 3});
    // At the 4 health per second seen in the lava case above, 20 health last about 5 s; the extra
    // half second makes the death certain. The trace must then hold one death, however long the
    // lava goes on burning.
    game.run(5.5, 0.1);
    ASSERT_TRUE(r.player()->is_dead());
    EXPECT_EQ(trace, std::vector<std::string>{"die node_damage"});

    // The lava burns on, its health is set, it is punched, keys are pressed: it stays dead.
    game.run(10, 0.1);
    r.set_hp(15);
    r.punch(r, 1, fleshy(3));
    PlayerControls keys;
    keys.up = keys.jump = true;
    r.player()->set_controls(keys);
    // Keys set on a dead player read back as none pressed, so code that moves or acts by the
    // controls sees an idle player.
    EXPECT_EQ(r.player()->get_player_control(), PlayerControls{});
    EXPECT_EQ(*r.get_hp(), 0);
    EXPECT_EQ(*r.get_pos(), (Vec3{3, 0.5, 3}));
    // It cannot dig, place or use what it holds.
    Player& dead = *r.player();
    // Filling the hand still works while dead; what is blocked is acting with it. The count of 5
    // at the end shows that neither placing nor using took an item.
    dead.set_wielded_item(ItemStack("t:stone 5"));
    // The first position is the dirt itself, the second the air cell above it. A successful dig
    // would change the first and a successful placing would fill the second, so both are checked
    // afterwards.
    const PointedThing dirt = PointedThing::node({-3, 0, 0}, {-3, 1, 0});
    EXPECT_FALSE(game.interact().dig({-3, 0, 0}, &dead));
    game.interact().place_item(dead, dirt);
    game.interact().use_item(dead, dirt);
    EXPECT_EQ(game.map().get_node({-3, 0, 0}).name, "t:dirt");
    EXPECT_EQ(game.map().get_node({-3, 1, 0}).name, "air");
    EXPECT_EQ(dead.get_wielded_item().count, 5);

    // Saved dead, it joins dead; its death is not told again.
    ASSERT_TRUE(players().leave("ann"));
    // The earlier references r and dead ended with the leave. A trace still one entry long shows
    // that loading zero health does not count as dying again.
    Player& ann = *players().join("ann").player();
    EXPECT_TRUE(ann.is_dead());
    EXPECT_EQ(ann.get_hp(), 0);
    EXPECT_EQ(trace.size(), 1u);

    // Respawned: full health and breath at the spawn point, and acting again.
    EXPECT_TRUE(players().respawn(ann));
    EXPECT_FALSE(players().respawn(ann)) << "not dead";
    // The callback saw 20, so health is restored before the respawn callbacks run.
    EXPECT_EQ(trace.back(), "respawn hp 20");
    EXPECT_FALSE(ann.is_dead());
    EXPECT_EQ(ann.get_hp(), 20);
    EXPECT_EQ(ann.get_breath(), 10);
    EXPECT_EQ(ann.get_pos(), (Vec3{0, 0.5, 0}));
    ann.set_controls(keys);
    EXPECT_EQ(ann.get_player_control(), keys);
    // The same dig that was refused to the dead player goes through now, so it was death that
    // stopped it and not the node or the position.
    EXPECT_TRUE(game.interact().dig({-3, 0, 0}, &ann));
}

TEST_F(PlayersTest, WithARespawnDelayTheDeadComeBackByThemselves) {
    EXPECT_FALSE(players().respawn_delay());
    // NaN needs its own check, because every ordered comparison with it is false and a test for
    // "less than zero" alone would let it through.
    for (double bad : {-1.0, std::nan("")}) EXPECT_FALSE(players().set_respawn_delay(bad));
    ASSERT_TRUE(players().set_respawn_delay(5));
    ObjectRef r = players().join("ann");
    r.set_pos({3, 0.5, 3});
    r.set_hp(0);
    // 4.9 s after the death the player must still be dead; 0.2 s more passes the delay of 5 s, and
    // health and place are restored without a call to respawn().
    game.run(4.9, 0.1);
    EXPECT_EQ(*r.get_hp(), 0);
    game.run(0.2, 0.1);
    EXPECT_EQ(*r.get_hp(), 20);
    EXPECT_EQ(*r.get_pos(), (Vec3{0, 0.5, 0}));
}

TEST_F(PlayersTest, PlayersAnswerAsActors) {
    Player& p = *players().join("ann").player();
    Actor& a = p;
    // Two yaw conventions meet here. A horizontal look of pi/2 faces -x, while the actor's yaw for
    // the same direction is pi, a quarter turn more.
    p.set_look_horizontal(std::numbers::pi / 2);  // facing -x
    p.set_look_vertical(0);
    Vec3 d = a.get_look_dir();
    EXPECT_NEAR(d.x, -1, 1e-12);
    EXPECT_NEAR(d.z, 0, 1e-12);
    EXPECT_DOUBLE_EQ(a.get_look_yaw(), std::numbers::pi);
    // The vertical look counts downwards as positive and the actor's pitch counts it as negative:
    // 5 is clamped to pi/2 and reads back as a pitch of -pi/2.
    p.set_look_vertical(5);  // clamped: straight down
    EXPECT_NEAR(a.get_look_dir().y, -1, 1e-12);
    EXPECT_DOUBLE_EQ(a.get_look_pitch(), -std::numbers::pi / 2);
    PlayerControls c;
    c.up = c.sneak = c.place = true;
    p.set_controls(c);
    // The three pressed keys give 1 + 64 + 256 = 321. from_bits() has to undo this exactly, so the
    // bit positions must stay the same on both sides.
    EXPECT_EQ(a.get_player_control_bits(), 1u | 64u | 256u);
    EXPECT_EQ(PlayerControls::from_bits(a.get_player_control_bits()), c);
    EXPECT_TRUE(a.is_player());
    EXPECT_EQ(a.object(), players().get_player_by_name("ann"));
}

TEST(ScriptActor, NeutralAnswersAndReplacedOnes) {
    ScriptActor s;
    EXPECT_TRUE(s.is_player());
    EXPECT_EQ(s.get_player_name(), "");
    EXPECT_EQ(s.get_inventory(), nullptr);
    EXPECT_TRUE(s.get_wielded_item().empty());
    // With no inventory behind the actor there is nowhere to put the stack, so the call reports
    // failure and does not drop the item silently.
    EXPECT_FALSE(s.set_wielded_item(ItemStack("x:y")));
    EXPECT_FALSE(s.object().valid());
    EXPECT_EQ(s.get_player_control(), PlayerControls{});
    EXPECT_EQ(s.get_look_dir(), (Vec3{0, 0, 1}));
    EXPECT_EQ(s.get_wield_index(), 1);

    Inventory inv;
    inv.set_size("main", 16);
    PlayerControls pressed;
    pressed.left = true;
    // Replacing these two answers is enough to make the wielded item work: the default setter and
    // getter go through them to "main", slot 2.
    s.get_inventory_fn = [&] { return &inv; };
    s.get_wield_index_fn = [] { return 2; };
    // The lambda holds pressed by reference, so the change made further down shows only if the
    // actor asks it on each call and keeps no copy.
    s.get_player_control_fn = [&] { return pressed; };
    s.get_player_name_fn = [] { return std::string("bot"); };
    EXPECT_TRUE(s.set_wielded_item(ItemStack("x:y 2")));
    EXPECT_EQ(inv.get_stack("main", 2).to_string(), "x:y 2");
    EXPECT_EQ(s.get_wielded_item().count, 2);
    EXPECT_TRUE(s.get_player_control().left);
    // An answer replaced at run time takes effect at once.
    pressed.left = false;
    EXPECT_FALSE(s.get_player_control().left);
    EXPECT_EQ(s.get_player_name(), "bot");
}

TEST(PlayersWorld, PlayersAndPrivilegesAreKeptWithTheWorld) {
    testutil::TempDir dir("players");
    GameOptions o;
    o.world_dir = dir.path();
    o.seed = 1;
    std::function<void(Probe&)> none;
    {
        // The inner scope matters: the first Game has to be destroyed, and so saved, before a
        // second one opens the same world directory.
        Game g(o);
        ObjectsTest::build_world(g, none);
        g.settings().set("static_spawnpoint", "0, 0.5, 0");
        ObjectRef r = g.players().join("ann");
        // The height 0.5 is where a player rests on the floor, so the half second of running does
        // not move it and the position can be compared exactly later.
        r.set_pos({3, 0.5, 3});
        r.get_inventory()->add_item("main", ItemStack("t:stone 7"));
        g.players().grant("ann", "fly");
        g.players().grant("dave", "kick");  // never joined
        g.run(0.5);
    }  // shut down with ann still connected: saved at shutdown
    Game g(o);
    ObjectsTest::build_world(g, none);
    std::vector<std::string> newcomers;
    g.players().register_on_newplayer([&](Player& p) { newcomers.push_back(p.name()); });
    ObjectRef r = g.players().join("ann");
    EXPECT_EQ(*r.get_pos(), (Vec3{3, 0.5, 3}));
    EXPECT_EQ(r.get_inventory()->get_stack("main", 1).to_string(), "t:stone 7");
    EXPECT_TRUE(g.players().has_priv("ann", "fly"));
    EXPECT_TRUE(g.players().has_priv("dave", "kick"));
    // Ann's saved record makes her a known player in the second run as well, so no new-player
    // callback is due.
    EXPECT_TRUE(newcomers.empty());
}


// The generated world's content, by the aliases the generator reads.
void add_terrain_content(Game& g) {
    // Liquids are the entries that are not solid; they also get a drowning value, which
    // expect_dry_standing() below uses to tell water from air.
    struct C {
        const char* name;
        const char* alias;
        bool solid;
        int drowning;
    } content[] = {
        {"t:stone", "mapgen_stone", true, 0},         {"t:dirt", "mapgen_dirt", true, 0},
        {"t:grass", "mapgen_dirt_with_grass", true, 0}, {"t:sand", "mapgen_sand", true, 0},
        {"t:gravel", "mapgen_gravel", true, 0},       {"t:water", "mapgen_water_source", false, 1},
        {"t:river_water", "mapgen_river_water_source", false, 1},
    };
    for (const C& c : content) {
        NodeDef d;
        d.name = c.name;
        d.walkable = c.solid;
        d.drowning = c.drowning;
        if (!c.solid) d.paramtype = "light";
        g.registry().register_node(d);
        // The generator asks for nodes by its own alias names, so each one is pointed at a node
        // registered here.
        g.registry().register_alias(c.alias, c.name);
    }
}

// Standing there: walkable under the feet, two cells free of solids and liquids above, dry.
void expect_dry_standing(Game& g, Vec3 feet, const std::string& what) {
    const Registry& reg = g.registry();
    // Feet stand on a node's top face, half a unit above its centre: with feet at 8.5 the ground
    // is node 8, and the body fills cells 9 and 10, reached by adding 0.5 and 1.5.
    const NodeDef& below = reg.node_or_unknown(g.map().get_node(feet - Vec3{0, 0.5, 0}).name);
    EXPECT_TRUE(below.walkable) << what << " at " << to_string(feet);
    for (double up : {0.5, 1.5}) {
        const NodeDef& d = reg.node_or_unknown(g.map().get_node(feet + Vec3{0, up, 0}).name);
        EXPECT_FALSE(d.walkable) << what;
        EXPECT_EQ(d.drowning, 0) << what << " at " << to_string(feet);
    }
    EXPECT_GT(feet.y, Mapgen::kWaterLevel) << what;
}

TEST(SpawnPoint, NewAndRespawnedPlayersStandOnDryGroundNearTheOrigin) {
    // A seed whose origin lies under the sea.
    std::unique_ptr<Game> g;
    // A whole Game is built per seed until the ground at the origin lies more than 2 below the
    // water level. The generator is named before the ground level is asked for, as the answer
    // depends on it. If no seed fits, g stays empty and the assertion below stops the test.
    for (uint64_t seed = 1; seed < 200 && !g; ++seed) {
        GameOptions o;
        o.seed = seed;
        auto cand = std::make_unique<Game>(o);
        cand->storage().config().mg_name = "terrain";
        if (cand->mapgen().get_ground_level(0, 0) < Mapgen::kWaterLevel - 2) g = std::move(cand);
    }
    ASSERT_TRUE(g) << "no seed with the origin under water";
    add_terrain_content(*g);
    ObjectRef ann = g->players().join("ann");
    Vec3 first = *ann.get_pos();
    expect_dry_standing(*g, first, "new player");
    // The larger of the two distances is measured, so the search area is a square: a place in its
    // corner still counts as near.
    EXPECT_LE(std::max(std::abs(first.x), std::abs(first.z)), Players::kSpawnSearchRadius);

    // The player is moved high into the air before dying, so that arriving at the first place
    // again can only be the work of the respawn.
    ann.set_pos({0, 40, 0});
    ann.set_hp(0);
    ASSERT_TRUE(g->players().respawn(*ann.player()));
    EXPECT_EQ(*ann.get_pos(), first);  // the respawn goes to the same place
    EXPECT_EQ(*ann.get_hp(), 20);
    // Built over, the remembered column is checked again: the feet go on top.
    g->map().set_node(first + Vec3{0, 0.5, 0}, Node{"t:stone", 0, 0});
    // The stone fills the cell the feet were in, and its top face is one unit higher. Returning
    // the remembered point unchanged would put a player inside the stone.
    EXPECT_EQ(g->players().spawn_point(), (first + Vec3{0, 1, 0}));
}

TEST(SpawnPoint, SettingFlatWorldAndPlainMapEachHaveTheirPlace) {
    struct Case {
        const char* what;
        const char* mg_name;  // nullptr: no generator, a stone floor at y = 0
        const char* setting;
        Vec3 expected;
    } cases[] = {
        {"static setting", "terrain", "(3, 4.5, -2)", {3, 4.5, -2}},
        {"flat world", "flat", nullptr, {0, Mapgen::kFlatGround + 0.5, 0}},
        {"no generator", nullptr, nullptr, {0, 0.5, 0}},
        {"no generator, bad setting", nullptr, "1, 2", {0, 0.5, 0}},
    };
    for (const auto& c : cases) {
        GameOptions o;
        o.seed = 3;
        Game g(o);
        add_terrain_content(g);
        if (c.mg_name) {
            g.storage().config().mg_name = c.mg_name;
        } else {
            // The generator is taken away before the area is loaded, otherwise it would fill the
            // area. The single stone at the origin is then the ground to be found, with its top at
            // 0.5.
            g.map().set_generator({});
            g.map().emerge_area({-16, -16, -16}, {15, 15, 15});
            g.map().set_node({0, 0, 0}, Node{"t:stone", 0, 0});
        }
        if (c.setting) g.settings().set("static_spawnpoint", c.setting);
        EXPECT_EQ(g.players().spawn_point(), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace engine::test
