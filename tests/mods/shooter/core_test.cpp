// Settings and configuration files, the hit model, rounds, magazines and the cooldown.
#include <cmath>
#include <fstream>

#include "engine/effects.hpp"
#include "engine/log.hpp"
#include "engine/players.hpp"
#include "engine/protection.hpp"
#include "engine/scheduler.hpp"
#include "tests/engine/temp_dir.hpp"
#include "tests/mods/shooter/fixture.hpp"

namespace shooter::test {
namespace {

using engine::ItemStack;
using engine::PointedThing;
using engine::Vec3;

TEST(ShooterConfig, ParsesLiteralsAndSkipsEverythingElse) {
    engine::Game game;
    Config c;
    // Twelve lines go in. The comment passes in silence, five assignments are taken and the other
    // six each leave one warning, so the two counts below account for the whole text.
    const int taken = c.parse(game,
                              "-- a comment\n"
                              "SHOOTER_ALLOW_PLAYERS = false\n"
                              "SHOOTER_PLAYER_OFFSET = {x = 0, y = 2, z = 0}\n"
                              "SHOOTER_ENTITIES = {\"mobs:a\", \"mobs:b\"}\n"
                              "SHOOTER_EXPLOSION_TEXTURE = \"x.png\"\n"
                              "SHOOTER_OBJECT_RELOAD_TIME = 2\n"
                              "SHOOTER_ALLOW_NODES = os.execute(\"rm -rf /\")\n"
                              "SHOOTER_ENABLE_GUNS = 0\n"
                              "SHOOTER_ENABLE_GUNS = false and true\n"
                              "NOT_A_SETTING = true\n"
                              "no assignment here\n"
                              "SHOOTER_ENTITIES = {\"mobs:c\", 5}\n",
                              "test.conf");
    EXPECT_EQ(taken, 5);
    EXPECT_FALSE(c.SHOOTER_ALLOW_PLAYERS);
    EXPECT_EQ(c.SHOOTER_PLAYER_OFFSET, Vec3(0, 2, 0));
    // The last line also assigns this list, but its number 5 makes the value invalid. The line is
    // refused as a whole, so neither "mobs:c" nor a shortened list replaces the earlier value.
    EXPECT_EQ(c.SHOOTER_ENTITIES, (std::vector<std::string>{"mobs:a", "mobs:b"}));
    EXPECT_EQ(c.SHOOTER_EXPLOSION_TEXTURE, "x.png");
    EXPECT_EQ(c.SHOOTER_OBJECT_RELOAD_TIME, 2);
    // These two keep their defaults. A call, the number 0 and the expression "false and true" are
    // not boolean literals, and nothing in the file is evaluated.
    EXPECT_TRUE(c.SHOOTER_ALLOW_NODES);
    EXPECT_TRUE(c.SHOOTER_ENABLE_GUNS);
    size_t warnings = 0;
    for (const auto& line : game.log().journal())
        if (line.text.find("test.conf") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, 6u);
}

// Defaults, then single-player values, then the world's file; the entity list is fixed at load.
TEST(ShooterConfig, PrecedenceAndSwitchesAtLoad) {
    struct Case {
        bool singleplayer;
        std::string conf;
        bool players, entities, blasting, guns;
    };
    // The first two rows pin the built-in values: single-player turns players off as targets and
    // entities and blasting on, multi-player does the reverse. The third row shows the file
    // beating both layers, as players come back on although the game is single-player.
    const Case cases[] = {
        {true, "", false, true, true, true},
        {false, "", true, false, false, true},
        {true, "SHOOTER_ALLOW_PLAYERS = true\nSHOOTER_ENABLE_GUNS = false\n", true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conf);
        testutil::TempDir dir("shooter");
        {
            // The inner block closes the stream, so the text is on disk before the game below
            // reads it.
            std::ofstream out(dir / kConfFile);
            out << c.conf << "SHOOTER_ENTITIES = {\"mobs:dummy\"}\n";
        }
        engine::Game game(engine::GameOptions{.world_dir = dir.path(), .seed = 1, .singleplayer = c.singleplayer});
        game.map().set_generator({});
        register_dummy(game);
        ASSERT_TRUE(game.packages().load({"builtin", "default", "tnt", "shooter"}));
        Shooter* sh = game.table<Shooter>("shooter");
        ASSERT_NE(sh, nullptr);
        EXPECT_EQ(sh->config.SHOOTER_ALLOW_PLAYERS, c.players);
        EXPECT_EQ(sh->config.SHOOTER_ALLOW_ENTITIES, c.entities);
        EXPECT_EQ(sh->config.SHOOTER_ENABLE_BLASTING, c.blasting);
        EXPECT_EQ(game.registry().item("shooter:pistol") != nullptr, c.guns);
        // The step is what moves sh->time on, so one second of running shows whether it was
        // registered: the time stays 0 without the guns.
        game.run(1.0);
        EXPECT_EQ(sh->time > 0, c.guns) << "the round step exists only with the guns";
        // Emptying the setting after loading must not change the targets. The mod works from
        // allowed_entities, a list of its own built during the load.
        sh->config.SHOOTER_ENTITIES.clear();
        EXPECT_EQ(sh->allowed_entities, (std::vector<std::string>{kDummy}));
    }
}

// Multi-player with admin weapons: holders of "server" fire while holding the button, without
// wear and past the magazine; others do not.
TEST(ShooterConfig, AdminFireNeedsTheServerPrivilege) {
    testutil::TempDir dir("shooter");
    {
        std::ofstream out(dir / kConfFile);
        out << "SHOOTER_ADMIN_WEAPONS = true\n";
    }
    engine::Game game(engine::GameOptions{.world_dir = dir.path(), .seed = 1, .singleplayer = false});
    game.map().set_generator({});
    ASSERT_TRUE(game.packages().load({"builtin", "default", "tnt", "shooter"}));
    ASSERT_TRUE(game.map().emerge_area({-16, -16, -16}, {15, 15, 15}));
    Shooter* sh = game.table<Shooter>("shooter");
    for (const char* name : {"boss", "joe"}) {
        game.players().join(name);
        engine::Player* p = game.players().get(name);
        p->set_pos({0, 0, 0});
        // Wear stands for the used part of the magazine, so 65535 is an empty gun. An ordinary use
        // would not fire it.
        p->inventory().set_stack("main", 1, ItemStack("shooter:pistol 1 65535"));
        engine::PlayerControls c;
        c.dig = true;
        p->set_controls(c);
    }
    // Both privileges are set explicitly, so the result does not rest on what a joining player is
    // given by default.
    game.players().grant("boss", "server");
    game.players().revoke("joe", "server");
    // The held button is looked at once in 2 s. After 1.9 s nothing has fired yet; the next 0.5 s
    // passes the look and leaves about 0.4 s of firing, time for three or more shots.
    game.run(1.9);
    EXPECT_EQ(game.effects().journal_count("sound", "shooter_pistol"), 0u) << "2 s between looks";
    game.run(0.5);
    EXPECT_GE(game.effects().journal_count("sound", "shooter_pistol"), 3u) << "every step while firing";
    EXPECT_EQ(game.players().get("boss")->get_wielded_item().wear, 65535);
    ASSERT_TRUE(sh->shots.count("boss"));
    EXPECT_FALSE(sh->shots.count("joe"));
}

// Calls the hit test directly on a Shooter built by hand, so no packages, map or target objects
// take part.
TEST(ShooterCore, IntersectUsesTheMaximumCornerAndAllowsNegativeT) {
    engine::Game game;
    Shooter sh(game);
    const engine::Box box{-0.5, -0.5, -0.5, 0.5, 0.5, 0.5};
    const Vec3 c(0, 0, 10);
    struct Case {
        Ray ray;
        engine::Box box;
        bool hit;
    };
    // The plane goes through c with normal (-1, 0, -1). For the first ray t = (-10) / (-1) = 10,
    // which gives the centre of the box. From z = 20 the same sum gives t = -10 and still counts
    // as a hit. In the last row the ray passes 0.4 below the centre: the minimum corner of -1
    // would let it in, but the maximum corner of 0.3 is applied to both sides, so it misses.
    const Case cases[] = {
        {{{0, 0, 0}, {0, 0, 1}}, box, true},
        {{{0, 0, 20}, {0, 0, 1}}, box, true},    // behind the round
        {{{0, 0.6, 0}, {0, 0, 1}}, box, false},  // above the box
        {{{1, 0, 0}, {1, 0, -1}}, box, false},   // parallel to the plane
        {{{0, -0.4, 0}, {0, 0, 1}}, {-1, -1, -1, 0.5, 0.3, 0.5}, false},  // the minimum corner is not used
    };
    for (const Case& k : cases)
        EXPECT_EQ(sh.get_intersect_pos(k.ray, {c, {-1, 0, -1}}, k.box).has_value(), k.hit)
            << k.ray.pos.y << " " << k.ray.dir.x;
}

TEST_F(ShooterTest, PistolRoundIntoOpenSkyIsTestedUpToOneStepBeyondItsRange) {
    // The round flies straight up, so the column above the player has to be loaded well past the
    // last distance tested.
    ASSERT_TRUE(game.map().emerge_area({-2, 0, -2}, {2, 160, 2}));
    engine::Player& p = player();
    p.set_look_vertical(-M_PI / 2);
    wield(p, ItemStack("shooter:pistol", 1, 1));
    use(p);
    ASSERT_EQ(sh->rounds.size(), 1u);
    std::vector<double> tested;
    // The distance is read before the step, so the final 120 is a round that still existed then
    // and was removed by that step. The limit of 20 entries ends the loop if a round is never
    // removed.
    while (!sh->rounds.empty() && tested.size() < 20) {
        tested.push_back(sh->rounds.front().dist);
        sh->round_step(0.5);
    }
    EXPECT_EQ(tested, (std::vector<double>{0, 20, 40, 60, 80, 100, 120}));
}

// A round meets a creature within one step; a wall between them takes the hit instead.
TEST_F(ShooterTest, RoundHitsTargetOrTheWallInFront) {
    struct Case {
        std::string wall;
        bool allow_nodes;
        int hp;
        std::string wall_after;
        size_t rounds_left;
    };
    // A hit costs the creature 2 of its 100 health. In the last row the leaves stay and the round
    // lives on, yet the creature is unhurt: a wall that may not be shot still shields what is
    // behind it during that step.
    const Case cases[] = {
        {"", true, 98, "air", 0},
        {"default:leaves", true, 100, "air", 0},
        {"default:stone", true, 100, "default:stone", 0},  // too hard for a pistol: the round still ends
        {"default:leaves", false, 100, "default:leaves", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wall + (c.allow_nodes ? " nodes" : " no nodes"));
        // rounds_left is compared with the size of the whole list and the cooldown is kept per
        // player in shots, so leftovers from the case before would spoil both.
        sh->rounds.clear();
        sh->shots.clear();
        sh->config.SHOOTER_ALLOW_NODES = c.allow_nodes;
        set({0, 2, 5}, c.wall.empty() ? "air" : c.wall);
        engine::ObjectRef target = dummy({0, 2, 10});
        engine::Player& p = player();
        wield(p, ItemStack("shooter:pistol", 1, 1));
        sh->time += 5;  // the target cache is due for a rebuild
        use(p);
        sh->round_step(0.5);
        EXPECT_EQ(target.get_hp(), c.hp);
        EXPECT_EQ(at({0, 2, 5}), c.wall_after);
        EXPECT_EQ(sh->rounds.size(), c.rounds_left);
        target.remove();
    }
}

// The first round ends in the leaves while the list is being walked. The second moves into its
// place and must still get its own move in the same step.
TEST_F(ShooterTest, RemovingARoundDoesNotSkipTheNext) {
    set({0, 2, 5}, "default:leaves");
    ShotSpec spec = sh->registered_weapons.at("shooter:pistol").spec;
    spec.name = "ann";
    sh->rounds.push_back(Round{"ann", {0, 2, 0}, {0, 0, 1}, 0, spec});
    sh->rounds.push_back(Round{"ann", {10, 2, 0}, {0, 0, 1}, 0, spec});
    sh->round_step(0.5);
    ASSERT_EQ(sh->rounds.size(), 1u);
    // One step carries a round 20 nodes along its direction, so z goes from 0 to 20 and dist grows
    // by the same amount.
    EXPECT_EQ(sh->rounds[0].pos, Vec3(10, 2, 20));
    EXPECT_EQ(sh->rounds[0].dist, 20);
    EXPECT_EQ(at({0, 2, 5}), "air");
}

TEST_F(ShooterTest, MagazineUsesPerGun) {
    struct Case {
        std::string gun;
        int wear_per_use;
        int uses;
    };
    // A pistol goes from wear 1 to 1 + 199 * 328 = 65273, and one more use at that rate would pass
    // 65535, so use 200 reloads. The shotgun reaches 1 + 49 * 1311 = 64240 and reloads on use 50.
    const Case cases[] = {
        {"shooter:pistol", 328, 199},
        {"shooter:rifle", 656, 99},
        {"shooter:shotgun", 1311, 49},
        {"shooter:machine_gun", 1311, 49},
    };
    engine::Player& p = player();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gun);
        p.inventory().clear_list("main");
        wield(p, ItemStack(c.gun, 1, 1));
        p.inventory().set_stack("main", 5, ItemStack(kAmmo));
        use(p);
        EXPECT_EQ(wielded(p).wear, 1 + c.wear_per_use);
        int uses = 1;
        // The single ammo item is the signal: it disappears on the use that reloads. No time
        // passes in this loop, so it relies on uses adding wear even during the cooldown. The
        // limit of 1000 stops a gun that would not reload.
        while (p.inventory().contains_item("main", ItemStack(kAmmo)) && uses < 1000) {
            use(p);
            ++uses;
        }
        EXPECT_EQ(uses - 1, c.uses) << "the last use reloaded";
        // A reloaded gun has wear 1, not 0, the same value a loaded gun starts with throughout
        // these tests.
        EXPECT_EQ(wielded(p), ItemStack(c.gun, 1, 1));
    }
}

// Reloading takes up the whole use: the ammo is spent and the wear returns to 1, but no shot is
// heard until a later use. Without ammo the gun clicks and stays at 65535.
TEST_F(ShooterTest, EmptyGunReloadsOrClicks) {
    engine::Player& p = player();
    for (bool ammo : {true, false}) {
        SCOPED_TRACE(ammo);
        game.effects().clear_journal();
        p.inventory().clear_list("main");
        wield(p, ItemStack("shooter:pistol 1 65535"));
        if (ammo) p.inventory().set_stack("main", 2, ItemStack(kAmmo));
        use(p);
        EXPECT_EQ(sounds("shooter_reload"), ammo ? 1u : 0u);
        EXPECT_EQ(sounds("shooter_click"), ammo ? 0u : 1u);
        EXPECT_EQ(sounds("shooter_pistol"), 0u);
        EXPECT_EQ(wielded(p).wear, ammo ? 1 : 65535);
        EXPECT_FALSE(p.inventory().contains_item("main", ItemStack(kAmmo)));
    }
}

TEST_F(ShooterTest, CooldownBelongsToThePlayerYetTheUseStillWears) {
    engine::Player& p = player();
    wield(p, ItemStack("shooter:shotgun", 1, 1));
    use(p);
    EXPECT_EQ(sounds("shooter_shotgun"), 1u);
    wield(p, ItemStack("shooter:pistol", 1, 1));
    // Changing guns does not shorten the wait. The pistol is silent 1.0 s after the shotgun was
    // fired and sounds at 1.6 s, while the refused use has already cost 328 wear.
    sh->round_step(1.0);
    use(p);
    EXPECT_EQ(sounds("shooter_pistol"), 0u);
    EXPECT_EQ(wielded(p).wear, 1 + 328);
    sh->round_step(0.6);
    use(p);
    EXPECT_EQ(sounds("shooter_pistol"), 1u);
}

TEST_F(ShooterTest, MachineGunBurstFiresAtMostFiveRounds) {
    engine::Player& p = player();
    wield(p, ItemStack("shooter:machine_gun", 1, 1));
    use(p);
    // One use puts the burst into the scheduler as five jobs, so no shot has been fired at this
    // point.
    EXPECT_EQ(game.scheduler().pending(), 5u);
    // The fine step of 0.025 s keeps the scheduled shots apart. One of the five may still fall
    // inside the cooldown and stay silent, hence the range of 4 to 5.
    game.run(1.0, 0.025);
    const size_t fired = sounds("shooter_pistol");
    EXPECT_GE(fired, 4u);
    EXPECT_LE(fired, 5u);
    // The burst is charged as one use, however many of its shots sound.
    EXPECT_EQ(wielded(p).wear, 1 + 1311);
}

// 258 rounds: 255 wear per shot from wear 1 passes 65535 on the last shot, which would break the gun.
TEST_F(ShooterTest, OddMagazineNeverBreaksTheGun) {
    WeaponDef def;
    def.description = "Test gun";
    def.rounds = 258;
    def.spec = sh->registered_weapons.at("shooter:pistol").spec;
    sh->register_weapon("shooter:test_gun", def);
    engine::Player& p = player();
    wield(p, ItemStack("shooter:test_gun", 1, 1));
    // After 256 uses the wear is 1 + 256 * 255 = 65281. The next would reach 65536, so it has to
    // be held at 65535. The remaining uses find the gun empty and without ammo, and must leave it
    // in the hand too.
    for (int i = 0; i < 300; ++i) {
        use(p);
        ASSERT_EQ(wielded(p).name, "shooter:test_gun") << "use " << i;
    }
    EXPECT_EQ(wielded(p).wear, 65535);
}

TEST_F(ShooterTest, ValidTargetsInSinglePlayer) {
    engine::Player& p = player();
    engine::ObjectRef mob = dummy({3, 1, 0});
    engine::ObjectRef item = game.objects().add_item({2, 1, 0}, ItemStack("default:dirt"));
    EXPECT_FALSE(sh->is_valid_object(p.object()));
    EXPECT_TRUE(sh->is_valid_object(mob));
    EXPECT_FALSE(sh->is_valid_object(item));
    // Rebuilds the target list at once instead of waiting for it to fall due. The player and the
    // dropped item stand nearby and must both be left out.
    sh->load_objects();
    ASSERT_EQ(sh->objects.size(), 1u);
    EXPECT_EQ(sh->objects[0].name, kDummy);
}

TEST_F(ShooterTest, ShotsLeaveProtectedNodesWhenProtectionIsOn) {
    // The callback answers true for a protected position, while an empty result leaves the matter
    // open. The shooter "ann" is not the owner, so this node is closed to her.
    game.protection().register_protection([](Vec3 pos, const std::string& name) -> std::optional<bool> {
        if (pos == Vec3(0, 2, 3)) return name != "owner";
        return std::nullopt;
    });
    ShotSpec spec = sh->registered_weapons.at("shooter:pistol").spec;
    spec.name = "ann";
    for (bool on : {false, true}) {
        set({0, 2, 3}, "default:leaves");
        sh->config.SHOOTER_ENABLE_PROTECTION = on;
        sh->punch_node({0, 2, 3}, spec);
        EXPECT_EQ(at({0, 2, 3}), on ? "default:leaves" : "air");
    }
}

}  // namespace
}  // namespace shooter::test
