// Possession with the mind manipulator: starting rules, the restore on every way out, the
// control step's key mapping, creature targets and the standing body.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/effects.hpp"
#include "engine/map.hpp"
#include "engine/protection.hpp"
#include "mods/orvik_minecontroller/mc_fixture.hpp"

namespace orvik_minecontroller::test {
namespace {

// Ann is the possessing player throughout. possess() goes through the controller's own callback,
// so each test starts from the state a real use leaves behind.
class MindControlTest : public McTest {
protected:
    // Ann possesses a still bot; the body stands where she stood.
    ObjectRef possess() {
        engine::Player& ann = player();
        ObjectRef b = still_bot();
        use(ann, kController, PointedThing::object(b));
        return b;
    }
    // What a possession changes on the player has to be back: size, name tag, eye offset and
    // attachment, with the record gone too. The properties are asserted first because the next
    // line reads through them.
    void expect_restored(engine::Player& p) {
        const auto props = p.object().get_properties();
        ASSERT_TRUE(props);
        EXPECT_EQ(props->visual_size, (Vec3{1, 1, 1}));
        EXPECT_EQ(p.object().get_nametag_attributes()->color.a, 255);
        EXPECT_EQ(p.get_eye_offset().first, (Vec3{0, 0, 0}));
        EXPECT_FALSE(p.object().get_attach().has_value());
        EXPECT_EQ(mc->users.count(p.name()), 0u);
    }
};

TEST_F(MindControlTest, StartingOnABotHidesThePlayerOnItAndLeavesABody) {
    engine::Player& ann = player();
    ann.set_look_horizontal(0.3);
    ObjectRef b = possess();
    ASSERT_EQ(mc->users.count("ann"), 1u);
    const Possession& p = *mc->users.at("ann");
    EXPECT_TRUE(p.orvik);
    // "inv" marks a bot, whose inventory can be used; a possessed creature gets "table" instead.
    EXPECT_EQ(p.type, "inv");
    EXPECT_EQ(bot(b).controlled, 1);
    EXPECT_EQ(p.user.get_attach()->parent, b);
    EXPECT_EQ(p.user.get_properties()->visual_size, (Vec3{0, 0, 0}));
    // Her own tag is made fully transparent while the body carries her name, so the name shows
    // where she stood and not on the bot.
    EXPECT_EQ(p.user.get_nametag_attributes()->color.a, 0);
    EXPECT_EQ(ann.get_eye_offset().first, (Vec3{0, -11, 5}));
    EXPECT_FALSE(mc->usersname.has_value());
    ObjectRef bd = body();
    ASSERT_TRUE(bd.valid());
    EXPECT_EQ(bd.get_pos()->y, kGround + 1.5);
    EXPECT_EQ(bd.get_nametag_attributes()->text, "ann");
    EXPECT_EQ(bd.field("team").as_string(), "Dav");
}

// All four cases run in one world, so anything a case started by mistake would still show in the
// body check at the end.
TEST_F(MindControlTest, ThingsThatAreNeitherBotNorCreatureStartNothing) {
    engine::Player& ann = player();
    engine::Player& bob = player("bob");
    ObjectRef item = game.objects().add_item({2, kGround + 1, 2}, engine::ItemStack("default:dirt"));
    const std::vector<std::pair<std::string, PointedThing>> cases = {
        {"a player", PointedThing::object(bob.object())},
        {"a dropped item", PointedThing::object(item)},
        {"a node", PointedThing::node({0, kGround, 0}, {0, kGround + 1, 0})},
        {"nothing", PointedThing::nothing()},
    };
    for (const auto& [what, pointed] : cases) {
        use(ann, kController, pointed);
        EXPECT_EQ(mc->users.count("ann"), 0u) << what;
        EXPECT_FALSE(ann.object().get_attach().has_value()) << what;
    }
    EXPECT_FALSE(body().valid());
}

// Here a bot holds the controller and its fight target is what it points at. The target is frozen
// through controlled, but no possession begins: there is no record and no body.
TEST_F(MindControlTest, ABotUsingItThroughItsProxyFreezesItsTarget) {
    ObjectRef user = still_bot({0, kGround + 1.5, 0});
    ObjectRef target = add("orvik:bot", {2, kGround + 1.5, 0});
    ASSERT_EQ(bot(target).controlled, 0);
    Bot& ub = bot(user);
    ub.tools = {kController};
    ub.tool_index = 1;
    ub.fight = target;
    ASSERT_TRUE(o->use(ub));
    EXPECT_EQ(bot(target).controlled, 1);
    EXPECT_TRUE(mc->users.empty());
    EXPECT_FALSE(body().valid());
}

// Every way out gives the player back whole: visible, detached, eyes level, at the body.
TEST_F(MindControlTest, EveryWayOutRestoresThePlayer) {
    struct Case {
        std::string name;
        std::function<void(ObjectRef)> act;
    };
    // Each act ends the possession from a different side: the player's keys, the bot's state, the
    // bot's existence, the attachment. None calls the restore itself; the steps that follow have
    // to notice.
    const std::vector<Case> cases = {
        {"sneak", [this](ObjectRef) { player().set_controls({.sneak = true}); }},
        {"bot falls asleep", [this](ObjectRef b) { bot(b).sleeping = 1; }},
        {"bot starts dying", [this](ObjectRef b) { bot(b).dying = orvik::Dying{}; }},
        {"bot is removed", [](ObjectRef b) { b.remove(); }},
        {"player detached", [this](ObjectRef) { player().object().set_detach(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRef b = possess();
        ASSERT_EQ(mc->users.count("ann"), 1u);
        // Copied before the act, because the record it is read from is gone by the time of the
        // comparison.
        const Vec3 at = mc->users.at("ann")->pos;
        c.act(b);
        run(0.5);
        engine::Player& ann = player();
        expect_restored(ann);
        EXPECT_EQ(ann.get_pos(), at);
        // One case removes the bot, and then there is nothing left to ask.
        if (b.valid()) {
            EXPECT_EQ(bot(b).controlled, 0);
        }
        // Without this, sneak would still be held in the next round and end that possession as
        // well.
        ann.set_controls({});
        run(0.2);
        EXPECT_FALSE(body().valid()) << "the body outlived its possession";
        if (b.valid()) b.remove();
    }
}

// Ann has a possession and a take record when she leaves. The bot must be free and the take record
// gone straight away, before any step runs; the possession record and the body are checked after
// 0.3 seconds.
TEST_F(MindControlTest, APlayerLeavingSetsTheBotFreeAndTheBodyGoes) {
    ObjectRef b = possess();
    use(player(), kTake, PointedThing::object(b));
    ASSERT_TRUE(game.players().leave("ann"));
    EXPECT_EQ(bot(b).controlled, 0);
    EXPECT_TRUE(mc->userss.empty());
    run(0.3);
    EXPECT_TRUE(mc->users.empty());
    EXPECT_FALSE(body().valid());
}

TEST_F(MindControlTest, DamageToTheBodyComesOffThePlayerAndKillsThroughIt) {
    engine::Player& ann = player();
    // Away from the bot at (3, 0), so the check on where she lies can tell the body's place from
    // the bot's.
    ann.set_pos({8, kGround + 0.5, 8});
    ObjectRef b = possess();
    ObjectRef bd = body();
    engine::ToolCapabilities caps;
    caps.full_punch_interval = 1;
    caps.damage_groups["fleshy"] = 5;
    bd.punch(ann.object(), 1, caps);
    // The 5 comes off both: 20 - 5 = 15 for Ann and for the body. The possession goes on, as a
    // wound does not end it.
    EXPECT_EQ(ann.get_hp(), 15);
    EXPECT_EQ(bd.get_hp(), 15);
    EXPECT_EQ(mc->users.count("ann"), 1u);

    // 30 is more than the 15 left, so this punch kills.
    caps.damage_groups["fleshy"] = 30;
    bd.punch(ann.object(), 1, caps);
    run(0.3);
    // Died through the body: restored and lying where the body stood, until the respawn.
    EXPECT_TRUE(ann.is_dead());
    EXPECT_EQ(ann.get_hp(), 0);
    expect_restored(ann);
    EXPECT_LT(std::hypot(ann.get_pos().x - 8, ann.get_pos().z - 8), 1) << "at the body's place";
    EXPECT_EQ(bot(b).controlled, 0);
    ASSERT_TRUE(game.players().respawn(ann));
    EXPECT_EQ(ann.get_hp(), 20);
}

TEST_F(MindControlTest, LavaUnderTheBodyHurtsThePlayerOnceASecond) {
    engine::Player& ann = player();
    ann.set_pos({5, kGround + 0.5, 5});
    ObjectRef b = still_bot();
    use(ann, kController, PointedThing::object(b));
    // The lava is put where the body stands, not at Ann, who is attached to the bot.
    ASSERT_TRUE(game.map().set_node({5, kGround + 1, 5}, engine::Node{"default:lava_source"}));
    // Nothing at 0.95 seconds, one hit of 8 by 1.15 (20 - 8 = 12) and a second by 2.15 (12 - 8 =
    // 4). The checks keep clear of the full seconds, so a step more or less does not matter.
    run(0.95);
    EXPECT_EQ(ann.get_hp(), 20);
    run(0.2);
    EXPECT_EQ(ann.get_hp(), 12);
    run(1.0);
    EXPECT_EQ(ann.get_hp(), 4);
}

TEST_F(MindControlTest, ABodyLoadedAgainWithoutItsPossessionRemovesItself) {
    // The last argument is the saved text. It names a player without a possession here and nobody
    // in the next line, and both bodies are gone as soon as they are added.
    EXPECT_FALSE(game.objects().add_entity({0, kGround + 1.5, 0}, kBody, "ann").valid());
    EXPECT_FALSE(game.objects().add_entity({0, kGround + 1.5, 0}, kBody, "").valid());
    // Its saved text is its player's name, so it comes back to a possession still running.
    possess();
    EXPECT_EQ(body().entity()->get_staticdata(), "ann");
    EXPECT_TRUE(game.objects().add_entity({0, kGround + 1.5, 0}, kBody, "ann").valid());
}

// control_step is called by hand after each change of keys, so one call shows what one set of keys
// does.
TEST_F(MindControlTest, KeysDriveTheBot) {
    ObjectRef b = possess();
    engine::Player& ann = player();
    Bot& bb = bot(b);
    // Horizontal speed only, so falling or jumping does not count.
    auto speed = [&] {
        const Vec3 v = *b.get_velocity();
        return std::hypot(v.x, v.z);
    };
    run(0.5);  // lands

    ann.set_controls({.up = true});
    mc->control_step();
    const double walk = speed();
    EXPECT_GT(walk, 0);
    ann.set_controls({.down = true});
    mc->control_step();
    EXPECT_NEAR(speed(), 2 * walk, 1e-9) << "backward runs forward at double speed";
    ann.set_controls({});
    mc->control_step();
    EXPECT_EQ(speed(), 0);

    ann.set_controls({.down = true, .jump = true});
    // Zeroed first, so the 7 below can come from the jump alone.
    b.set_velocity({0, 0, 0});
    mc->control_step();
    EXPECT_EQ(b.get_velocity()->y, 7);

    ann.set_controls({.left = true});
    mc->control_step();
    // Left lets the bot act by itself while the possession goes on, with the eyes moved to z = 0.
    // Right takes it back and restores the 5.
    EXPECT_EQ(bb.controlled, 0);
    EXPECT_EQ(ann.get_eye_offset().first, (Vec3{0, -11, 0}));
    ann.set_controls({.right = true});
    mc->control_step();
    EXPECT_EQ(bb.controlled, 1);
    EXPECT_EQ(ann.get_eye_offset().first, (Vec3{0, -11, 5}));

    // The yaw follows the player's look (the older yaw convention, less 1.57).
    ann.set_look_horizontal(1.0);
    mc->control_step();
    // For a look of 1.0 this gives about 1.0008, since 1.57 falls a little short of pi / 2.
    EXPECT_NEAR(*b.get_yaw(), 1.0 + M_PI / 2 - 1.57, 1e-9);
}

TEST_F(MindControlTest, APunchSkipsTheNextWeaponUseOnce) {
    ObjectRef b = possess();
    engine::Player& ann = player();
    Bot& bb = bot(b);
    ObjectRef victim = still_bot({3, kGround + 1.5, 2});
    // With a possession running, the same tool no longer starts one: it makes the bot punch what
    // is pointed at. The flag it leaves tells the next control step that this click has been
    // spent.
    use(ann, kController, PointedThing::object(victim));
    Possession& p = *mc->users.at("ann");
    EXPECT_TRUE(p.punch);
    EXPECT_EQ(bb.fight, victim);
    EXPECT_LT(victim.get_hp().value_or(20), 20);

    // The dig key of the same click is still down. This step uses up the flag instead of the
    // weapon, so a click does not hit twice.
    ann.set_controls({.dig = true});
    mc->control_step();
    EXPECT_FALSE(p.punch);
}

TEST_F(MindControlTest, DiggingAndPlacingGoThroughTheBotAndPlacingHonoursProtection) {
    ObjectRef b = possess();
    engine::Player& ann = player();
    Bot& bb = bot(b);
    const Vec3 under{3, kGround, 0};
    use(ann, kController, PointedThing::node(under, under + Vec3(0, 1, 0)));
    // The dug node goes into the bot's inventory, not Ann's, and supplies the dirt placed further
    // down.
    EXPECT_EQ(game.map().get_node(under).name, "air");
    EXPECT_GT(bb.inv["default:dirt"], 0);

    // Nothing selected: the place action opens the use form instead.
    const Vec3 floor{4, kGround, 0};
    place_with(ann, PointedThing::node(floor, floor + Vec3(0, 1, 0)));
    run(0.2);
    EXPECT_EQ(open_form("ann"), kUseForm);

    mc->users.at("ann")->selected = "default:dirt";
    // Protects everything beyond z = 3 from all but "owner". The guarded spot at z = 5 must stay
    // air, while the floor at z = 0 takes the dirt, which shows that the refusal came from the
    // protection and not from a lack of dirt.
    game.protection().register_protection([](Vec3 pos, const std::string& name) -> std::optional<bool> {
        return pos.z > 3 && name != "owner";
    });
    const Vec3 guarded{4, kGround, 5};
    place_with(ann, PointedThing::node(guarded, guarded + Vec3(0, 1, 0)));
    EXPECT_EQ(game.map().get_node(guarded + Vec3(0, 1, 0)).name, "air");
    place_with(ann, PointedThing::node(floor, floor + Vec3(0, 1, 0)));
    EXPECT_EQ(game.map().get_node(floor + Vec3(0, 1, 0)).name, "default:dirt");
}

TEST_F(MindControlTest, HealthChangesAreReportedByTheControlStep) {
    ObjectRef b = possess();
    Bot& bb = bot(b);
    // The bot's health now differs from the copy in the possession. The step reports the
    // difference and stores the new value, so the same change is not news to the next step.
    bb.hp = 13;
    mc->control_step();
    EXPECT_TRUE(told("ann", "<" + bb.botname + "> Health: 13"));
    EXPECT_EQ(mc->users.at("ann")->hp, 13);
}

// The first use takes the sheep over, a use on a target sends it to attack, and a use on nothing
// calls it back. Its own type and team are kept in mob_restore in between.
TEST_F(MindControlTest, ACreatureIsSetOnTargetsAndCalledBackWithItsOwnNature) {
    engine::Player& ann = player();
    ObjectRef sheep = game.objects().add_entity({3, kGround + 1.5, 0}, kSheep);
    ObjectRef t1 = still_bot({6, kGround + 1.5, 0}), t2 = still_bot({6, kGround + 1.5, 3});
    use(ann, kController, PointedThing::object(sheep));
    ASSERT_EQ(mc->users.count("ann"), 1u);
    EXPECT_EQ(mc->users.at("ann")->type, "table");
    auto* c = sheep.entity_as<mobs::Creature>();

    use(ann, kController, PointedThing::object(t1));
    EXPECT_EQ(c->type, "monster");
    // rfind with position 0 tests whether the team begins with "mobs".
    EXPECT_EQ(c->team.rfind("mobs", 0), 0u);
    EXPECT_EQ(c->state, "attack");
    EXPECT_EQ(c->attack, t1);
    EXPECT_EQ(*c->attack_type, "dogfight");
    // The sheep's kind sets neither damage nor attack type, so both are filled in for the fight.
    EXPECT_EQ(*c->damage, 3);
    EXPECT_EQ(*c->walk_velocity, 1) << "a set speed stays";
    // A second target keeps the creature's own nature to put back; the attack goes on.
    use(ann, kController, PointedThing::object(t2));
    // Had the second target saved the nature again, "monster" would have been kept, and calling
    // back could not return the sheep to "animal".
    EXPECT_EQ(c->attack, t1);

    int custom = 0;
    c->do_custom = [&custom](mobs::Creature&) { ++custom; };
    use(ann, kController, PointedThing::nothing());
    // Calling back runs the creature's own custom hook once and plays its random sound.
    EXPECT_EQ(custom, 1);
    EXPECT_EQ(game.effects().journal_count("sound", "mobs_sheep"), 1u);
    EXPECT_EQ(c->type, "animal");
    EXPECT_EQ(c->team, "sheep");
    EXPECT_EQ(c->state, "");
    EXPECT_FALSE(mc->users.at("ann")->mob_restore.has_value());
}

// Down makes the creature run, so the registered run speed of 3 applies and not the walk speed of
// 1.
TEST_F(MindControlTest, ACreatureWalksAlongItsFacingAndStandsOnOrder) {
    engine::Player& ann = player();
    ObjectRef sheep = game.objects().add_entity({3, kGround + 1.5, 0}, kSheep);
    use(ann, kController, PointedThing::object(sheep));
    auto* c = sheep.entity_as<mobs::Creature>();
    ann.set_look_horizontal(0);  // look yaw pi/2: the creature faces yaw pi/2 - 1.57
    ann.set_controls({.down = true});
    mc->control_step();
    const double yaw = M_PI / 2 - 1.57;
    // The yaw here is about 0.0008, so the sheep runs almost straight along z: x is about -0.0024
    // and z about 3.
    EXPECT_NEAR(sheep.get_velocity()->x, -std::sin(yaw) * 3, 1e-9);
    EXPECT_NEAR(sheep.get_velocity()->z, std::cos(yaw) * 3, 1e-9);
    EXPECT_EQ(c->order, "");
    ann.set_controls({});
    mc->control_step();
    EXPECT_EQ(c->order, "stand");
    EXPECT_EQ(sheep.get_velocity()->x, 0);
}

TEST_F(MindControlTest, ArmourTexturesDressTheBody) {
    // Has to be filled before possess(), since the textures are taken when the possession starts.
    game.table<armor::Armor>(armor::kPackage)->textures["ann"] = {"skin.png", "plate.png", "sword.png"};
    possess();
    const auto& t = mc->users.at("ann")->texture;
    // Asserted before the elements are read, as an index past the end would be undefined
    // behaviour.
    ASSERT_GE(t.size(), 3u);
    EXPECT_EQ(t[0], "skin.png");
    EXPECT_EQ(t[2], "sword.png");
    EXPECT_EQ(body().get_properties()->textures, t);
}

}  // namespace
}  // namespace orvik_minecontroller::test
