// The animals: their numbers, spawning, feeding, drops, eggs, milk and the bunny's coats.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/crafting.hpp"
#include "engine/effects.hpp"
#include "engine/light.hpp"
#include "engine/node_actions.hpp"
#include "engine/players.hpp"
#include "engine/pointed.hpp"
#include "mods/mobs_animal/mobs_fixture.hpp"

namespace mobs_test {
namespace {

using namespace mobs_animal;

class AnimalTest : public MobsTest {};

TEST_F(AnimalTest, KindsCarryTheirNumbers) {
    // One animal's expected numbers. Only the first food and the first drop are listed, and the
    // drop chance reads as one in n, so 1 means at every death.
    struct Row {
        const char* name;
        int hp_min, hp_max;
        engine::Box box;
        std::string follow0;
        std::string drop0;
        int drop_min, drop_max, drop_chance;
        const char* old_name;
        const char* egg_image;
    };
    // A box lists its three minimum coordinates and then its three maximum ones, so the bunny
    // reaches from -0.5 to 0.167 in height.
    const Row rows[] = {
        {kBunny, 1, 4, {-0.268, -0.5, -0.268, 0.268, 0.167, 0.268}, "farming:carrot", "mobs:rabbit_raw", 1, 1, 1,
         "mobs:bunny", "mobs_bunny_inv.png"},
        {kChicken, 5, 10, {-0.3, -0.75, -0.3, 0.3, 0.1, 0.3}, "farming:seed_wheat", "mobs:chicken_raw", 2, 2, 1,
         "mobs:chicken", "mobs_chicken_inv.png"},
        {kCow, 5, 20, {-0.4, -0.01, -0.4, 0.4, 1.2, 0.4}, "farming:wheat", "mobs:meat_raw", 1, 3, 1, "mobs:cow",
         "default_grass.png^mobs_chicken_egg_overlay.png"},
        {kPumba, 5, 15, {-0.4, -0.01, -0.4, 0.4, 0.95, 0.4}, "default:apple", "mobs:pork_raw", 1, 3, 1, "mobs:pumba",
         "wool_pink.png^mobs_chicken_egg_overlay.png"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Stops here if the kind is missing, since the lookup with at() on the next line would
        // throw.
        ASSERT_TRUE(m->registered_mobs.count(r.name));
        const mobs::MobDef& d = *m->registered_mobs.at(r.name);
        EXPECT_EQ(d.hp_min, r.hp_min);
        EXPECT_EQ(d.hp_max, r.hp_max);
        EXPECT_EQ(d.armor, 200);
        EXPECT_EQ(d.collisionbox, r.box);
        ASSERT_FALSE(d.follow.empty());
        EXPECT_EQ(d.follow[0], r.follow0);
        ASSERT_FALSE(d.drops.empty());
        EXPECT_EQ(d.drops[0].name, r.drop0);
        EXPECT_EQ(d.drops[0].min, r.drop_min);
        EXPECT_EQ(d.drops[0].max, r.drop_max);
        EXPECT_EQ(d.drops[0].chance, r.drop_chance);
        // An old name has to work in two separate places: as an alias for the item, and as an
        // entity kind under which stored creatures can be loaded.
        EXPECT_EQ(game.registry().resolve(r.old_name), r.name);
        EXPECT_NE(game.objects().entity_kind(r.old_name), nullptr) << "old stored creatures still load";
        ASSERT_NE(item_def(r.name), nullptr) << "spawn egg";
        EXPECT_EQ(item_def(r.name)->inventory_image, r.egg_image);
    }
    const mobs::MobDef& kitten = *m->registered_mobs.at(kKitten);
    EXPECT_FALSE(kitten.jump);
    EXPECT_EQ(kitten.animation.speed_normal, 42);
    // The offset of -1 makes this second replacement act one node lower than the cow's own
    // position, on the ground, which it turns into dirt.
    EXPECT_EQ(m->registered_mobs.at(kCow)->replace_what[1].with, "default:dirt");
    EXPECT_EQ(m->registered_mobs.at(kCow)->replace_what[1].y_offset, -1);
    EXPECT_EQ(item_def("mobs:bucket_milk")->stack_max, 1);
}

TEST_F(AnimalTest, SpawningRulesAndTheirChecks) {
    // Points into the rule list itself, so it stays usable only while no rule is added or removed.
    const mobs::SpawnDef* chicken = nullptr;
    for (const mobs::SpawnDef& r : m->spawn_rules)
        if (r.name == kChicken) chicken = &r;
    ASSERT_NE(chicken, nullptr);
    EXPECT_EQ(chicken->nodes, std::vector<std::string>{"default:dirt_with_grass"});
    EXPECT_EQ(chicken->min_light, 10);
    EXPECT_EQ(chicken->chance, 15000);
    EXPECT_EQ(chicken->active_object_count, 2);
    EXPECT_EQ(chicken->min_height, 0);
    EXPECT_EQ(chicken->day_toggle, true);

    const Vec3 grass(4, kGround, 4);
    // These two spawns succeed and stay in the world on purpose: they bring the number of active
    // chickens to the limit of 2, which the third attempt then meets.
    EXPECT_TRUE(m->try_spawn(*chicken, grass).valid()) << "daylight on grass";
    EXPECT_TRUE(m->try_spawn(*chicken, grass + Vec3(1, 0, 0)).valid());
    EXPECT_FALSE(m->try_spawn(*chicken, grass + Vec3(2, 0, 0)).valid()) << "two chickens are the limit";
    // The ground level is 0 and was accepted above, so the lower bound is inclusive; one node
    // deeper is refused.
    EXPECT_FALSE(m->try_spawn(*chicken, Vec3(-20, kGround - 1, -20)).valid()) << "below height 0";
    set(Vec3(-20, kGround + 1, -20), "default:stone");
    // The stone fills the very node the chicken would stand in, directly above the grass.
    EXPECT_FALSE(m->try_spawn(*chicken, Vec3(-20, kGround, -20)).valid()) << "no room above";
    // Midnight. The next attempt uses another column, z = 20, because the stone still stands at z
    // = -20.
    game.set_time_of_day(0);
    EXPECT_FALSE(m->try_spawn(*chicken, Vec3(-20, kGround, 20)).valid()) << "by day only";
}

TEST_F(AnimalTest, ThePeriodicCheckSpawnsOnTheRuleNodes) {
    player().set_pos(Vec3(0, 10, 0));
    // Spawning is a matter of chance, so the pass is repeated until something appears, 60 times at
    // most.
    for (int pass = 0; pass < 60 && game.objects().entities().empty(); ++pass) game.node_actions().run_abms_now();
    const std::vector<ObjectRef> all = game.objects().entities();
    ASSERT_FALSE(all.empty()) << "one seed gives one run: some animal spawns within these passes";
    const ObjectRef o = all.front();
    const mobs::MobDef& d = *m->registered_mobs.at(o.get_entity_name());
    // Position plus the lower edge of the box gives the height of the feet. A node is centred on
    // its coordinates, so its top face is half a node higher: a chicken with its edge at -0.75 has
    // its position at kGround + 1.25.
    EXPECT_NEAR(o.get_pos()->y + d.collisionbox.miny, kGround + 0.5, 1e-9) << "standing on the grass";
}

TEST_F(AnimalTest, AWandererTurnsBackAtADropItFears) {
    // An island of grass in a moat four deep: the cow fears a drop of 2, the chicken one of 5.
    for (int x = -6; x <= 10; ++x)
        for (int z = -8; z <= 8; ++z)
            if (std::abs(x - 2) > 1 || std::abs(z) > 1)
                for (int y = -3; y <= 0; ++y) set(Vec3(x, y, z), "air");
    struct Case {
        const char* kind;
        bool stays;
    };
    // What is left is an island of 3 by 3 nodes, and the moat is cleared from y = -3 to 0. Its
    // depth of 4 is at least the cow's limit of 2, so the cow turns back, but less than the
    // chicken's 5, so the chicken walks over the edge.
    for (const Case& c : {Case{kCow, true}, Case{kChicken, false}}) {
        SCOPED_TRACE(c.kind);
        ObjectRef o = add(c.kind);
        // The walk is started by hand, so the test need not wait for the creature to decide to
        // move.
        creature(o).state = "walk";
        o.set_velocity(Vec3(1, 0, 0));
        bool fell = false;
        // Up to 600 steps of 0.1 seconds give a minute of wandering; the loop ends as soon as the
        // creature is below ground level.
        for (int i = 0; i < 600 && !fell; ++i) {
            game.step(0.1);
            fell = o.get_pos()->y < kGround;
        }
        EXPECT_EQ(fell, !c.stays);
        o.remove();
    }
}

TEST_F(AnimalTest, FeedingHealsAndTamesAtTheCount) {
    engine::Player& ann = player();
    ObjectRef o = add(kChicken);
    mobs::Creature& c = creature(o);
    o.set_hp(1);
    wield(ann, engine::ItemStack("farming:seed_wheat", 20));
    // Seven feedings are one short of the count. Health rises from 1 and stops at 10, the
    // chicken's maximum.
    for (int i = 0; i < 7; ++i) click(ann, o);
    EXPECT_FALSE(c.tamed);
    EXPECT_EQ(o.get_hp(), 10) << "healed up to its maximum only";
    click(ann, o);
    EXPECT_TRUE(c.tamed);
    EXPECT_EQ(c.owner, "ann");
    // Eight seeds were used in all, the taming one included: 20 - 8 = 12.
    EXPECT_EQ(held_count(ann), 12);

    creative(true);
    click(ann, o);
    EXPECT_EQ(held_count(ann), 12) << "creative feeding uses nothing";
    // Not a follow item: feeding does not take the click.
    wield(ann, engine::ItemStack("default:dirt", 5));
    click(ann, o);
    // All five dirt are still in hand, so the click was not treated as feeding.
    EXPECT_EQ(held_count(ann), 5);
}

TEST_F(AnimalTest, ProtectionAndCaptureFollowFeeding) {
    engine::Player& ann = player();
    ObjectRef o = add(kKitten);
    mobs::Creature& c = creature(o);
    wield(ann, engine::ItemStack(mobs::kProtector, 1));
    // The first click comes from a player who does not own the kitten: it is refused with a
    // message and sets no protection.
    click(ann, o);
    EXPECT_TRUE(told("ann", "Not tamed or not yours!"));
    EXPECT_FALSE(c.protected_);
    // Tamed and owned directly instead of by feeding, so that this test depends only on the
    // protector and the lasso.
    c.tamed = true;
    c.owner = "ann";
    click(ann, o);
    EXPECT_TRUE(c.protected_);
    // The single protector is used up once it has taken effect.
    EXPECT_EQ(held_count(ann), 0);

    // A lasso catches a kitten nine times in ten: with a seeded source it comes in a few tries.
    wield(ann, engine::ItemStack(mobs::kLasso, 1));
    // Ten misses in a row would have a chance of 0.1 to the tenth power. The loop stops at the
    // catch, because a caught kitten is no longer a valid object to click.
    for (int i = 0; i < 10 && o.valid(); ++i) click(ann, o);
    game.objects().flush_removals();
    EXPECT_FALSE(o.valid());
    // The caught animal arrives as the item of the same name, which also serves as its spawn egg.
    EXPECT_TRUE(ann.inventory().contains_item("main", engine::ItemStack(kKitten, 1)));
}

TEST_F(AnimalTest, DeathGivesTheDrops) {
    ObjectRef cow = add(kCow);
    kill(cow);
    EXPECT_FALSE(cow.valid());
    int meat = 0, leather = 0;
    // A drop is stored as an item string that may carry a count, so it is parsed: "mobs:meat_raw
    // 2" adds 2 to the meat.
    for (const std::string& s : dropped()) {
        const engine::ItemStack st(s);
        if (st.name == "mobs:meat_raw") meat += st.count;
        if (st.name == "mobs:leather") leather += st.count;
    }
    EXPECT_GE(meat, 1);
    EXPECT_LE(meat, 3);
    EXPECT_GE(leather, 1);
    EXPECT_LE(leather, 2);

    // Feathers come one death in three.
    int feathers = 0;
    // With a chance of one in three, 60 deaths give about 20 feathers. The bounds of 5 and 40 are
    // wide enough to catch a wrong chance without depending on the exact random sequence.
    for (int i = 0; i < 60; ++i) {
        // The list of drops keeps growing, so only the entries added by this death are looked at.
        // Earlier feathers would otherwise be counted again and again.
        const size_t before = dropped().size();
        kill(add(kChicken, -10, -10));
        for (size_t k = before; k < dropped().size(); ++k)
            if (engine::ItemStack(dropped()[k]).name == "mobs:chicken_feather") ++feathers;
    }
    EXPECT_GT(feathers, 5);
    EXPECT_LT(feathers, 40);
}

TEST_F(AnimalTest, AdultChickensLayAboutOneEggIn1000Seconds) {
    mobs::Creature& hen = creature(add(kChicken));
    mobs::Creature& chick = creature(add(kChicken, -4, 0));
    chick.make_child();
    // Counts the egg entries among all drops so far; the comparison adds 1 when true and 0 when
    // false.
    auto eggs = [&] {
        int n = 0;
        for (const std::string& s : dropped()) n += engine::ItemStack(s).name == kEgg;
        return n;
    };
    // Calling the hook directly with 1 second each time passes the time without moving the
    // creature. In 20000 seconds a grown hen would lay about 20 eggs, so none at all is clear
    // evidence.
    for (int i = 0; i < 20000; ++i) chick.do_custom(chick, 1);
    EXPECT_EQ(eggs(), 0) << "a young chicken never lays";
    for (int i = 0; i < 9; ++i) hen.do_custom(hen, 1);
    // The timer gathers the elapsed seconds in the creature's own variables, and nine calls have
    // not reset it yet.
    EXPECT_EQ(hen.vars->get("egg_timer").as_number(), 9);
    for (int i = 0; i < 100000; ++i) hen.do_custom(hen, 1);
    // At one egg in 1000 seconds, 100000 seconds give about 100, and the bounds leave room for
    // chance on both sides.
    EXPECT_GT(eggs(), 60);
    EXPECT_LT(eggs(), 150);
    // Each egg is laid with this sound. The comparison is "at least", as other events may play it
    // too.
    EXPECT_GE(game.effects().journal_count("sound", "default_place_node_hard"), size_t(eggs()));
}

TEST_F(AnimalTest, AThrownEggFliesAndIsUsedUpInCreativeToo) {
    engine::Player& ann = player();
    creative(true);
    wield(ann, engine::ItemStack(kEgg, 3));
    game.interact().use_item(ann, engine::PointedThing::nothing());
    EXPECT_EQ(held_count(ann), 2);
    const std::vector<ObjectRef> eggs = of_kind(kEggEntity);
    ASSERT_EQ(eggs.size(), 1u);
    const ObjectRef e = eggs[0];
    const Vec3 look = ann.get_look_dir();
    // The egg starts 1.5 nodes above the player's position, about head height, and not at the
    // feet.
    EXPECT_EQ(*e.get_pos(), ann.get_pos() + Vec3(0, 1.5, 0));
    const Vec3 v = *e.get_velocity();
    // The speed is the look direction times 19. The acceleration checked below combines a downward
    // pull of 9 with a drag of 3 against the horizontal look direction.
    EXPECT_NEAR(v.x, look.x * 19, 1e-9);
    EXPECT_NEAR(v.z, look.z * 19, 1e-9);
    EXPECT_NEAR(e.get_acceleration()->y, -9, 1e-9);
    EXPECT_NEAR(e.get_acceleration()->x, look.x * -3, 1e-9);
    // The projectile carries these values as named fields. The player's name is what later tells
    // whose throw it was.
    EXPECT_EQ(e.field("velocity").as_number(), 19);
    EXPECT_EQ(e.field("switch").as_number(), 1);
    EXPECT_EQ(e.field("playername").as_string(), "ann");

    // Where no projectile can be added (an unloaded block) the egg stays in the hand.
    ann.set_pos(Vec3(0, 200, 0));
    // Nothing can be added up here, so the throw fails and the count stays at 2. The egg must be
    // taken only after the projectile exists.
    game.interact().use_item(ann, engine::PointedThing::nothing());
    EXPECT_EQ(held_count(ann), 2);
}

TEST_F(AnimalTest, AnEggOnANodeHatchesATamedHalfSizeChickOneTimeInTen) {
    player();
    const mobs::ArrowDef& egg = *m->arrows.at(kEggEntity);
    // One projectile is enough for the whole test: its hit handlers are called directly and
    // repeatedly, and all they need from it is the thrower's name.
    ObjectRef e = game.objects().add_entity(Vec3(0, 5, 0), kEggEntity);
    mobs::Arrow& a = *e.entity_as<mobs::Arrow>();
    a.playername = "ann";
    int throws = 0;
    // At one chance in ten, 200 throws without a chick have a chance below one in a billion, so
    // the limit only keeps a broken hatch from looping forever.
    while (of_kind(kChicken).empty() && throws < 200) {
        egg.hit_node(a, Vec3(3, kGround, 3), game.map().get_node(Vec3(3, kGround, 3)));
        ++throws;
    }
    ASSERT_EQ(of_kind(kChicken).size(), 1u);
    EXPECT_GT(throws, 1) << "seeded: not at the first throw";
    mobs::Creature& chick = creature(of_kind(kChicken)[0]);
    EXPECT_TRUE(chick.child);
    EXPECT_TRUE(chick.tamed);
    EXPECT_EQ(chick.owner, "ann");
    const engine::ObjectProperties p = *chick.object.get_properties();
    EXPECT_EQ(p.textures, std::vector<std::string>(9, "mobs_chick.png"));
    // Half of the grown chicken's box in every direction: -0.3 becomes -0.15, -0.75 becomes -0.375
    // and 0.1 becomes 0.05.
    EXPECT_EQ(p.collisionbox, (engine::Box{-0.15, -0.375, -0.15, 0.15, 0.05, 0.15}));
    EXPECT_EQ(p.visual_size.x, 0.5);

    // Nothing hatches under a walkable node.
    set(Vec3(5, kGround + 1, 5), "default:stone");
    // Without the stone, 100 throws would hatch about ten chicks. The count must stay at the one
    // from before.
    for (int i = 0; i < 100; ++i) egg.hit_node(a, Vec3(5, kGround, 5), game.map().get_node(Vec3(5, kGround, 5)));
    EXPECT_EQ(of_kind(kChicken).size(), 1u);

    // A player hit is a punch of fleshy 1 by the thrower.
    engine::Player& bob = player("bob");
    const int hp = bob.get_hp();
    // The thrower is still ann, as set on the projectile, and bob is the one hit. He loses exactly
    // one point.
    egg.hit_player(a, bob.object());
    EXPECT_EQ(bob.get_hp(), hp - 1);
}

TEST_F(AnimalTest, Milking) {
    engine::Player& ann = player();
    struct Case {
        const char* what;
        bool child, gotten, full;
        bool milk_in_inventory, milk_dropped, refused_text;
    };
    // Exactly one outcome is expected per row: nothing for the young cow, a refusal for the milked
    // one, milk in the inventory, or milk dropped on the ground when there is no room.
    const Case cases[] = {
        {"a young cow", true, false, false, false, false, false},
        {"a milked cow", false, true, false, false, false, true},
        {"a cow", false, false, false, true, false, false},
        {"a full inventory", false, false, true, false, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ann.inventory().set_list("main", std::vector<engine::ItemStack>(32));
        // Slots 2 to 32 are filled with full stacks of dirt, which leaves slot 1 for the buckets
        // in hand.
        if (k.full)
            for (int i = 2; i <= 32; ++i) ann.inventory().set_stack("main", i, engine::ItemStack("default:dirt", 99));
        // With two buckets the emptied one leaves no free slot behind.
        wield(ann, engine::ItemStack(kBucketEmpty, k.full ? 2 : 1));
        ObjectRef o = add(kCow, 6, 6);
        mobs::Creature& c = creature(o);
        if (k.child) c.make_child();
        c.gotten = k.gotten;
        const size_t drops_before = dropped().size();
        // The message stays in the chat history once it has been sent. After the second row its
        // absence can no longer be checked, so the later rows skip that comparison.
        const bool refused_before = told("ann", "Cow already milked!");
        click(ann, o);
        EXPECT_EQ(ann.inventory().contains_item("main", engine::ItemStack(kBucketMilk, 1)), k.milk_in_inventory);
        EXPECT_EQ(dropped().size() > drops_before, k.milk_dropped);
        if (!refused_before) {
            EXPECT_EQ(told("ann", "Cow already milked!"), k.refused_text);
        }
        // The cow counts as milked whether the milk went into the inventory or onto the ground.
        // The young cow stays unmilked, and the already milked one keeps its mark.
        EXPECT_EQ(c.gotten, k.gotten || k.milk_in_inventory || k.milk_dropped);
        o.remove();
        game.objects().flush_removals();
    }
}

TEST_F(AnimalTest, BunnyCoatBySurroundings) {
    struct Case {
        std::vector<std::string> nodes;
        const char* coat;
    };
    // The fourth row mixes sand and snow and expects white, so snow takes precedence over sand.
    // The last row changes no node and accepts any single coat.
    const Case cases[] = {
        {{"default:snow"}, "mobs_bunny_white.png"},
        {{"default:desert_sand"}, "mobs_bunny_brown.png"},
        {{"default:gravel"}, "mobs_bunny_grey.png"},
        {{"default:desert_sand", "default:dirt_with_snow"}, "mobs_bunny_white.png"},
        {{}, nullptr},
    };
    double x = -24;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.coat ? k.coat : "none");
        // The ground under the bunny, beside its feet.
        for (size_t i = 0; i < k.nodes.size(); ++i) set(Vec3(x + double(i), kGround - 1, 0), k.nodes[i]);
        // The coat is chosen while the creature is being added, so the nodes around it must be in
        // place before this call.
        mobs::Creature& b = creature(add(kBunny, x, 0));
        if (k.coat)
            EXPECT_EQ(b.base_texture, std::vector<std::string>{k.coat});
        else
            EXPECT_EQ(b.base_texture.size(), 1u);
        // The coat must also reach the visible object, not just the creature's own record of it.
        EXPECT_EQ(b.object.get_properties()->textures, b.base_texture);
        // The bunnies stand 8 nodes apart, at x = -24, -16, -8 and so on, so that the nodes of one
        // row do not influence the coat of the next.
        x += 8;
    }
}

TEST_F(AnimalTest, ALavaOrbMakesAnEvilBunny) {
    engine::Player& ann = player();
    for (bool creative_mode : {false, true}) {
        creative(creative_mode);
        ObjectRef o = add(kBunny);
        wield(ann, engine::ItemStack(kLavaOrb, 2));
        click(ann, o);
        mobs::Creature& b = creature(o);
        EXPECT_EQ(b.type, "monster");
        // Far above the bunny's usual maximum of 4, so the change raises its health as well.
        EXPECT_EQ(o.get_hp(), 20);
        EXPECT_EQ(b.object.get_properties()->textures, std::vector<std::string>{"mobs_bunny_evil.png"});
        // One of the two orbs is used, except in creative mode, where both remain.
        EXPECT_EQ(held_count(ann), creative_mode ? 2 : 1);
    }
}

TEST_F(AnimalTest, OwnershipYouthAndMilkSurviveUnloadingAndOldNames) {
    ObjectRef o = add(kCow, 5, 5);
    mobs::Creature& c = creature(o);
    c.tamed = true;
    c.owner = "ann";
    c.gotten = true;
    c.make_child();
    // A copy, not a reference: unloading destroys the creature that c refers to, and the coat is
    // compared after that.
    const std::vector<std::string> coat = c.base_texture;
    ASSERT_EQ(game.objects().unload_area(Vec3(4, -2, 4), Vec3(6, 4, 6)), 1u);
    ASSERT_EQ(game.objects().reload_area(Vec3(4, -2, 4), Vec3(6, 4, 6)), 1u);
    const std::vector<ObjectRef> cows = of_kind(kCow);
    ASSERT_EQ(cows.size(), 1u);
    // The reloaded cow is a new object, so it is looked up again by kind; the old handle and
    // reference no longer stand for it.
    mobs::Creature& back = creature(cows[0]);
    EXPECT_TRUE(back.tamed);
    EXPECT_EQ(back.owner, "ann");
    EXPECT_TRUE(back.gotten);
    EXPECT_TRUE(back.child);
    EXPECT_EQ(back.base_texture, coat);
    // Half of the grown cow's 1.2, so the young size is applied again on loading along with the
    // child flag.
    EXPECT_EQ(cows[0].get_properties()->collisionbox.maxy, 0.6);

    // A creature stored under its old name comes back as the new kind, with its state.
    const std::string saved = back.get_staticdata();
    ObjectRef old = game.objects().add_entity(Vec3(-5, kGround + 1, -5), "mobs:cow", saved);
    game.objects().flush_removals();
    // The creature under the old name only serves to create one of the new kind from the saved
    // state, and is then removed. The flush completes that removal before the count.
    EXPECT_FALSE(old.valid());
    ASSERT_EQ(of_kind(kCow).size(), 2u);
    EXPECT_EQ(creature(of_kind(kCow)[1]).owner, "ann");
    // Saved state that cannot be read starts the creature anew.
    ObjectRef bad = game.objects().add_entity(Vec3(-8, kGround + 1, -8), kCow, "return {{{");
    ASSERT_TRUE(bad.valid());
    // The text cannot be parsed, yet the cow still appears, only without an owner or tameness.
    EXPECT_FALSE(creature(bad).tamed);
}

TEST_F(AnimalTest, FoodItemsAndRecipes) {
    EXPECT_EQ(cook("mobs:rabbit_raw").item.name, "mobs:rabbit_cooked");
    EXPECT_EQ(cook("mobs:rabbit_raw").time, 5);
    EXPECT_EQ(cook("mobs:pork_raw").item.name, "mobs:pork_cooked");
    EXPECT_EQ(cook(kEgg).item.name, "mobs:chicken_egg_fried");
    EXPECT_EQ(cook(kBucketMilk).item.name, "mobs:cheese");
    EXPECT_EQ(burn_time("mobs:rabbit_hide"), 2);
    EXPECT_EQ(burn_time("mobs:chicken_feather"), 1);
    const std::string h = "mobs:rabbit_hide", ch = "mobs:cheese";
    // The four hides lie in no regular pattern, two at the outer ends of the top row and two side
    // by side in the bottom one, so the recipe must not depend on their places.
    EXPECT_EQ(craft({h, "", h, "", "", "", h, h, ""}).item.name, "mobs:leather");
    EXPECT_EQ(craft({ch, ch, ch, ch, ch, ch, ch, ch, ch}).item.name, "mobs:cheeseblock");
    // Nine cheeses make a block and a block gives nine back, so converting to and fro neither
    // gains nor loses any.
    EXPECT_EQ(craft({"mobs:cheeseblock"}, 1).item.to_string(), "mobs:cheese 9");
    EXPECT_EQ(engine::Interact::item_eat_hp(*item_def("mobs:pork_cooked")), 8);
    EXPECT_EQ(engine::Interact::item_eat_hp(*item_def("mobs:chicken_raw")), 2);

    // The milk bucket's eating leaves the empty bucket.
    engine::Player& ann = player();
    ann.set_hp(5);
    wield(ann, engine::ItemStack(kBucketMilk, 1));
    game.interact().use_item(ann, engine::PointedThing::nothing());
    // The milk restores 8 points, 5 to 13. The last bucket is eaten from here, so the empty one
    // takes its place in the hand.
    EXPECT_EQ(ann.get_hp(), 13);
    EXPECT_EQ(ann.get_wielded_item().name, kBucketEmpty);

    // A placed egg is marked with param2 1.
    wield(ann, engine::ItemStack(kEgg, 1));
    place_on(ann, Vec3(1, kGround, 1));
    EXPECT_EQ(game.map().get_node(Vec3(1, kGround + 1, 1)).name, kEgg);
    EXPECT_EQ(game.map().get_node(Vec3(1, kGround + 1, 1)).param2, 1);
}

}  // namespace
}  // namespace mobs_test
