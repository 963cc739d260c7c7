// The roster: every kind with its skin, spawner item and the keys that set it apart; the random
// spawners; and the package's place in a game that loads every package.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/node_actions.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "engine/registry.hpp"
#include "mods/orvik_folk/folk_fixture.hpp"

namespace orvik_folk::test {
namespace {

using FolkRosterTest = FolkTest;

// One kind as a player meets it; every member starts at the framework's default.
struct Kind {
    // Written without the package prefix. The tests build the full entity name with entity(),
    // while registered_bots is keyed by this short form.
    std::string name;
    std::string texture = "character.png";
    std::string team = "Dav";
    int hp = 20;
    double dmg = 1, arm = 5;
    int light = 1;
    double lowest_light = 10;
    int fighting = 1, smartfight = 1, talking = 1, stealing = 0, attack_players = 0;
    int work_helper = 0, leader = 0, floating = 0, superbuild = 0, creative = 0;
    // Compared as plain text, so letter case and the number of digits count: folk18 has eight
    // digits where the default has six.
    std::string name_color = "ffffff";
    // One factor for width and height: the test expects it in both x and y of visual_size.
    double size = 1;
    // Picks which of two measured boxes the test expects; the numbers of the box itself are not
    // kept here.
    bool small_box = false;
};

// The rows stand in the order of registration, which a test below compares name by name, so a new
// kind has to go in at its own place and the two counts of 23 have to follow. A row names just
// what differs from the defaults in Kind, and its designated initialisers must keep the order of
// the members.
const std::vector<Kind>& roster() {
    static const std::vector<Kind> kinds = {
        {.name = "bot"},
        {.name = "bruvo", .texture = "orvik_folk.png", .team = "bruvo", .stealing = 1, .attack_players = 1},
        {.name = "folk1", .texture = "orvik_folk1.png", .arm = 3},
        {.name = "folk2", .texture = "orvik_folk2.png"},
        {.name = "folk3", .texture = "orvik_folk3.png"},
        {.name = "folk4", .texture = "orvik_folk4.png", .work_helper = 1},
        {.name = "folk5",
         .texture = "orvik_folk5.png",
         .light = -1,
         .lowest_light = 9,
         .fighting = 0,
         .smartfight = 0,
         .talking = 0,
         .stealing = 1},
        {.name = "folk6", .texture = "orvik_folk6.png"},
        {.name = "folk7", .texture = "orvik_folk7.png"},
        {.name = "folk8", .texture = "orvik_folk8.png"},
        {.name = "folk9",
         .texture = "orvik_folk9.png",
         .hp = 30,
         .light = -1,
         .lowest_light = 5,
         .stealing = 1},
        {.name = "folk10", .texture = "orvik_folk10.png"},
        {.name = "folk11", .texture = "orvik_folk11.png"},
        {.name = "folk12", .texture = "orvik_folk12.png"},
        {.name = "folk13", .texture = "orvik_folk13.png", .hp = 30},
        {.name = "folk14", .texture = "orvik_folk14.png", .hp = 50, .dmg = 8, .work_helper = 1},
        {.name = "folk15", .texture = "orvik_folk15.png", .hp = 15},
        {.name = "folk17", .texture = "orvik_folk17.png", .hp = 21},
        {.name = "folk18", .texture = "orvik_folk18.png", .hp = 50, .leader = 1, .name_color = "FF00FFFF"},
        {.name = "folk19",
         .texture = "orvik_folk19.png",
         .hp = 10,
         .fighting = 0,
         .size = 0.8,
         .small_box = true},
        {.name = "folk20",
         .texture = "orvik_folk20.png",
         .hp = 10,
         .fighting = 0,
         .size = 0.8,
         .small_box = true},
        {.name = "folk21",
         .texture = "character.png^orvik_folk_admin.png",
         .hp = 100,
         .dmg = 10,
         .floating = 1,
         .superbuild = 1,
         .creative = 1},
        {.name = "dum", .texture = "orvik_folk22.png", .team = "bruvo", .stealing = 1, .attack_players = 1},
    };
    return kinds;
}

// Follows a kind from its registration record to its spawner item and then to a live bot, so a key
// lost on the way shows up at the stage that dropped it.
TEST_F(FolkRosterTest, EveryKindIsRegisteredWithItsSpawnerAndItsOwnKeys) {
    // The box of the small folk, as the framework converts it for the character model.
    kind({.name = "small_box", .collisionbox = engine::Box{-0.3, -0.8, -0.3, 0.3, 0.65, 0.3}});
    // The expected boxes are read back from registered kinds and not worked out by hand. The probe
    // kind went through the same conversion as the folk, so a change in that conversion moves both
    // sides of the comparison together.
    const engine::Box small_box = o->kinds.at("t:small_box")->properties.collisionbox;
    const engine::Box plain_box = o->kinds.at("orvik:bot")->properties.collisionbox;

    for (const Kind& k : roster()) {
        SCOPED_TRACE(k.name);
        const std::string name = entity(k.name);
        // The key is the short name, but the record's bot field holds the full one. A missing key
        // makes at() throw, which fails the test here.
        const orvik::RegisteredBot& rec = o->registered_bots.at(k.name);
        EXPECT_EQ(rec.bot, name);
        EXPECT_EQ(rec.mod_name, kPackage);
        EXPECT_EQ(rec.type, "npc");
        EXPECT_EQ(rec.team, k.team);
        EXPECT_EQ(rec.item, name + "_spawner");
        const engine::ItemDef* spawner = game.registry().item(name + "_spawner");
        // A missing spawner ends the whole test, so the kinds after this one are not looked at in
        // that run.
        ASSERT_NE(spawner, nullptr);
        EXPECT_EQ(spawner->inventory_image, k.texture);

        const ObjectRef obj = add(name);
        Bot& b = bot(obj);
        EXPECT_EQ(b.team, k.team);
        EXPECT_EQ(b.type, "npc");
        EXPECT_EQ(b.hp_max, k.hp);
        EXPECT_EQ(b.dmg, k.dmg);
        EXPECT_EQ(b.arm, k.arm);
        EXPECT_EQ(b.light, k.light);
        EXPECT_EQ(b.lowestlight, k.lowest_light);
        EXPECT_EQ(b.fighting, k.fighting);
        EXPECT_EQ(b.smartfight, k.smartfight);
        EXPECT_EQ(b.talking, k.talking);
        EXPECT_EQ(b.stealing, k.stealing);
        EXPECT_EQ(b.attack_players, k.attack_players);
        EXPECT_EQ(b.work_helper, k.work_helper);
        EXPECT_EQ(b.leader, k.leader);
        EXPECT_EQ(b.floating, k.floating);
        EXPECT_EQ(b.superbuild, k.superbuild);
        EXPECT_EQ(b.creative, k.creative);
        EXPECT_EQ(b.namecolor, k.name_color);
        const std::optional<engine::ObjectProperties> props = obj.get_properties();
        ASSERT_TRUE(props);
        // Health is checked twice, on the bot and on the properties of its object, because the two
        // are separate values that could drift apart.
        EXPECT_EQ(props->hp_max, k.hp);
        // On the armour framework's model: skin, two empty slots, skin.
        EXPECT_EQ(props->textures, (std::vector<std::string>{k.texture, "orvik_air.png", "orvik_air.png", k.texture}));
        EXPECT_EQ(props->visual_size.x, k.size);
        EXPECT_EQ(props->visual_size.y, k.size);
        const engine::Box want = k.small_box ? small_box : plain_box;
        EXPECT_EQ(props->collisionbox.miny, want.miny);
        EXPECT_EQ(props->collisionbox.maxy, want.maxy);
        EXPECT_EQ(props->collisionbox.minx, want.minx);
        EXPECT_EQ(props->collisionbox.maxx, want.maxx);
        // Taken away before the next round, so that the bots of this loop never stand in the world
        // together.
        obj.remove();
    }
}

TEST_F(FolkRosterTest, KindsComeInTheirOrderAndThereIsNoFolk16) {
    std::vector<std::string> registered;
    // The colon is part of the prefix; without it, the entities of a package whose name merely
    // begins with this one's would be counted too.
    for (const std::string& name : game.objects().entity_names())
        if (name.starts_with(std::string(kPackage) + ":")) registered.push_back(name);
    std::vector<std::string> want;
    for (const Kind& k : roster()) want.push_back(entity(k.name));
    // Compares order as well as content. Names in alphabetical order would fail, since folk10
    // would then come before folk2.
    EXPECT_EQ(registered, want);
    // The sum is bot, bruvo and dum plus folk1 to folk21 without folk16: 3 + 20 = 23.
    EXPECT_EQ(folk->kinds.size(), 23u);

    EXPECT_EQ(o->kind_of(entity("folk16")), nullptr);
    EXPECT_EQ(game.registry().item(entity("folk16") + "_spawner"), nullptr);
    EXPECT_FALSE(o->registered_bots.contains("folk16"));

    // The plain kind was made without any definition: it is named "bot" and its definition holds
    // the framework's own callbacks and nothing of this package.
    const orvik::BotKind* plain = o->kind_of(entity("bot"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->def.name, "bot");
    EXPECT_EQ(plain->def.texture, std::vector<std::string>{"character.png"});
    EXPECT_FALSE(plain->def.self);
}

TEST_F(FolkRosterTest, TeamSpawnerLeavesTheThievesOutAndTheVillagerSpawnerDoesNot) {
    engine::Player& p = player();
    // Uses the item 120 times on the same spot and gathers the distinct kinds that appear. The
    // bots are removed after each use, so a round does not count those of the round before.
    auto kinds_placed = [&](const std::string& item) {
        std::set<std::string> seen;
        for (int i = 0; i < 120; ++i) {
            place(p, item, Vec3(0, kGround, 0));
            for (Bot* b : bots()) {
                seen.insert(b->object.get_entity_name());
                // The name is read before the removal, and the removal goes through a copy of the
                // handle, because b->object is a member of the very bot that is going away.
                ObjectRef(b->object).remove();
            }
        }
        return seen;
    };
    const std::set<std::string> team = kinds_placed("orvik:teampawner");
    // More than five different kinds shows that the spawner really draws; one stuck on a single
    // kind would otherwise pass the two checks below.
    EXPECT_GT(team.size(), 5u);
    EXPECT_FALSE(team.contains(entity("bruvo")));
    EXPECT_FALSE(team.contains(entity("dum")));

    const std::set<std::string> any = kinds_placed("orvik:npcspawner");
    // Either thief is enough, because the draw is random. If 23 kinds were equally likely, 120
    // draws would miss one given kind about once in 200 runs, but both of them only about once in
    // 55,000.
    EXPECT_TRUE(any.contains(entity("bruvo")) || any.contains(entity("dum")));
}

// The game as the program starts it: every game package, and the world's own.
TEST(FolkGameTest, AWorldLoadingEveryPackageHasTheVillagersAndTheirNaturalSpawning) {
    // Built without the fixture, so that nothing but load_all decides which packages are there.
    // The fixed seed keeps the run repeatable.
    engine::Game game{engine::GameOptions{.seed = 7}};
    game.map().set_generator({});
    ASSERT_TRUE(game.packages().load_all("freeworld"));
    const OrvikFolk* folk = game.table<OrvikFolk>(kPackage);
    ASSERT_NE(folk, nullptr);
    EXPECT_EQ(folk->kinds.size(), 23u);
    const orvik::Orvik* o = game.table<orvik::Orvik>("orvik");
    ASSERT_NE(o, nullptr);
    ASSERT_TRUE(o->spawning);
    for (const std::string& k : folk->kinds) {
        const orvik::BotKind* kind = o->kind_of(std::string(kPackage) + ":" + k);
        ASSERT_NE(kind, nullptr) << k;
        // A missing spawn_on and an empty one both fail: the first operand guards the dereference
        // in the second.
        EXPECT_TRUE(kind->def.spawn_on && !kind->def.spawn_on->empty()) << k;
    }
}

}  // namespace
}  // namespace orvik_folk::test
