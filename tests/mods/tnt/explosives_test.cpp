// TNT kinds, the fuse and ignition.
#include <gtest/gtest.h>

#include "engine/node_actions.hpp"
#include "engine/protection.hpp"
#include "engine/scheduler.hpp"
#include "mods/tnt/tnt_fixture.hpp"
#include "platform/packages/signals/signals.hpp"

namespace tnt::test {
namespace {

using engine::ItemStack;
using engine::Vec3;

// A plain alias of the shared fixture that gives the fuse and ignition tests their own suite.
class TntExplosives : public TntTest {};

TEST_F(TntExplosives, ALoneTntBlockGoesOffFourSecondsAfterLighting) {
    const Vec3 p(5, 1, 5);
    set(p, kTnt);
    t->burn(p);
    EXPECT_EQ(at(p), kTntBurning);
    // The two runs bracket the fuse: nothing at 3.9 s, one explosion by 4.1 s.
    game.run(3.9);
    EXPECT_TRUE(explosions().empty());
    game.run(0.2);
    ASSERT_EQ(explosions().size(), 1u);
    EXPECT_EQ(explosions()[0], "[tnt] A TNT explosion occurred at (5,1,5) with radius 3");
    // The damage radius was filled in at registration as twice the radius.
    EXPECT_EQ(*t->kinds.at(kTnt).damage_radius, 6);
}

TEST_F(TntExplosives, BurnLightsExplosivesOnly) {
    // A TNT kind whose block has no ignite callback: lit by burn with a 1 s fuse.
    BoomDef bomb;
    bomb.name = "t:bomb";
    bomb.radius = 1;
    t->register_tnt(bomb);
    // Has to follow the registration, which is what puts the callback there. With it gone, burn
    // must place the lit form itself.
    game.registry().override_node("t:bomb", [](engine::NodeDef& d) { d.extra_callbacks.erase("on_ignite"); });
    struct Case {
        const char* node;
        const char* after;      // right after burn
        double goes_off_after;  // seconds; 0: never
    };
    int i = 0;
    for (const Case& k : {Case{kTnt, kTntBurning, 4}, Case{"t:bomb", "t:bomb_burning", 1},
                          Case{"default:glass", "default:glass", 0}, Case{"t:nothing", "t:nothing", 0}}) {
        SCOPED_TRACE(k.node);
        // Apart, so that no case falls into an earlier one's crater.
        const Vec3 p(-24 + 12 * i++, 1, -20);
        // explosions() reads from the log, so clearing it makes the counts below belong to this
        // case alone.
        game.log().clear_journal();
        if (std::string(k.node) != "t:nothing") set(p, k.node);
        t->burn(p, k.node);
        // Nothing was placed for the unknown name, so the position is still air and the expected
        // name in the table is not used.
        EXPECT_EQ(at(p), std::string(k.node) == "t:nothing" ? "air" : k.after);
        if (k.goes_off_after > 0) {
            // Stops 0.2 s short of the fuse and then goes 0.1 s past it, so going off too early
            // fails as well as going off too late.
            game.run(k.goes_off_after - 0.2);
            EXPECT_TRUE(explosions().empty());
            game.run(0.3);
            EXPECT_EQ(explosions().size(), 1u);
        } else {
            // Longer than the longest fuse in the table, which is 4 s.
            game.run(5);
            EXPECT_TRUE(explosions().empty());
        }
    }
}

TEST_F(TntExplosives, FuseBurnsOneNodeASecondButNotUpItsOwnColumn) {
    const Vec3 start(0, 1, 0);
    set(start, kGunpowder);
    set(Vec3(1, 1, 0), "default:stone");
    set(Vec3(1, 2, 0), kGunpowder);  // one step up, diagonally
    set(Vec3(0, 2, 0), kTnt);        // straight above
    set(Vec3(-1, 1, 0), kGunpowder);
    // Lights the middle of the line. After one second it burns out and lights the powder at its
    // side and the powder one step up and across, but skips the TNT in its own column.
    t->burn(start);
    EXPECT_EQ(at(start), kGunpowderBurning);
    game.run(0.9);
    EXPECT_EQ(at(Vec3(1, 2, 0)), kGunpowder);
    game.run(0.2);
    EXPECT_EQ(at(start), "air");
    EXPECT_EQ(at(Vec3(1, 2, 0)), kGunpowderBurning);
    EXPECT_EQ(at(Vec3(-1, 1, 0)), kGunpowderBurning);
    EXPECT_EQ(at(Vec3(0, 2, 0)), kTnt);
    // Now 2.2 s in: the upper powder was lit at about 1 s and burnt out at about 2 s. It is level
    // with the TNT and one node to its side, so this time the TNT is lit.
    game.run(1.1);
    EXPECT_EQ(at(Vec3(1, 2, 0)), "air");
    // The next fuse touches it from the side (lit, it falls into the burnt fuse's place).
    EXPECT_NE(at(Vec3(0, 2, 0)), kTnt);
}

TEST_F(TntExplosives, BlastedTntGoesOffLaterAndLitFormsIgnoreBlasts) {
    // Radius 4: three nodes out is always reached and lies outside the swallowed cube.
    const Vec3 c(0, 10, 0), block(3, 10, 0), lit(0, 10, -3), powder(-3, 1, 0);
    fill(block, block, kTnt);
    fill(lit, lit, kTntBurning);  // set without its construct: no timer of its own
    // Lit TNT falls when unsupported: its stand stays through the blasts.
    fill(lit - Vec3(0, 1, 0), lit - Vec3(0, 1, 0), "default:stone");
    // Answers for the stand only and leaves other positions to the other callbacks, so a second
    // one can be registered further down without clashing.
    game.protection().register_protection([lit](Vec3 pos, const std::string&) -> std::optional<bool> {
        return pos == lit - Vec3(0, 1, 0) ? std::optional<bool>(true) : std::nullopt;
    });
    t->boom(c, def(4, 8));
    // The blast does not set the block off in the same call; it is still whole here and goes off
    // by the step of 0.11 s below. Its own blast of radius 3 does not reach the lit block, some
    // 4.2 nodes away.
    EXPECT_EQ(at(block), kTnt);
    EXPECT_EQ(at(lit), kTntBurning);
    EXPECT_EQ(explosions().size(), 1u);
    game.step(0.11);
    EXPECT_EQ(explosions().size(), 2u);
    EXPECT_EQ(at(lit), kTntBurning);

    // A blasted block that is gone before its turn does not go off.
    set(block, kTnt);
    t->boom(c, def(4, 8));
    set(block, "air");
    game.run(1);
    // One more than before: the second blast itself. The block's turn came while its place was
    // empty, so it added nothing.
    EXPECT_EQ(explosions().size(), 3u);

    // Gunpowder is lit by a blast (its support kept by protection).
    set(powder, kGunpowder);
    const Vec3 support = powder - Vec3(0, 1, 0);
    game.protection().register_protection([support](Vec3 pos, const std::string&) -> std::optional<bool> {
        return pos == support ? std::optional<bool>(true) : std::nullopt;
    });
    // One up and two across gives a squared distance of 5, inside the part that radius 3 always
    // reaches, so lighting the powder does not depend on a random draw.
    t->boom(powder + Vec3(0, 1, 2), def(3, 6));
    EXPECT_EQ(at(powder), kGunpowderBurning);
}

TEST_F(TntExplosives, TorchPunchLightsUnlessProtected) {
    engine::Player& p = player();
    wield(p, ItemStack("default:torch"));
    const Vec3 free(2, 1, 2), guarded(-2, 1, -2), powder(2, 1, -2);
    set(free, kTnt);
    set(guarded, kTnt);
    set(powder, kGunpowder);
    // Refuses named players only; a question with an empty name passes through. A punch has to be
    // checked under the player's name for this to take effect.
    game.protection().register_protection([guarded](Vec3 pos, const std::string& name) -> std::optional<bool> {
        return pos == guarded && name != "" ? std::optional<bool>(true) : std::nullopt;
    });
    const engine::NodeDef* tnt = node_def(kTnt);
    // The punch callbacks are called directly, with the player holding the torch, so what is
    // tested is the callback and not how a punch gets to it.
    tnt->on_punch(free, engine::Node{kTnt}, &p, engine::PointedThing::node(free, free + Vec3(0, 1, 0)));
    tnt->on_punch(guarded, engine::Node{kTnt}, &p, engine::PointedThing::node(guarded, guarded + Vec3(0, 1, 0)));
    node_def(kGunpowder)->on_punch(powder, engine::Node{kGunpowder}, &p,
                                   engine::PointedThing::node(powder, powder + Vec3(0, 1, 0)));
    EXPECT_EQ(at(free), kTntBurning);
    EXPECT_EQ(at(guarded), kTnt);
    EXPECT_EQ(at(powder), kGunpowderBurning);
    EXPECT_TRUE(game.log().contains("ann ignites tnt:tnt at (2,1,2)"));
    EXPECT_TRUE(game.log().contains("ann ignites tnt:gunpowder at (2,1,-2)"));
    // Only the guarded punch counts as a violation; the two allowed ones must not be recorded.
    EXPECT_EQ(game.protection().violation_count(), 1u);

    // Any other item in hand does nothing.
    wield(p, ItemStack("default:stick"));
    set(free, kTnt);
    tnt->on_punch(free, engine::Node{kTnt}, &p, engine::PointedThing::node(free, free + Vec3(0, 1, 0)));
    EXPECT_EQ(at(free), kTnt);
}

TEST_F(TntExplosives, FireAndLavaLightExplosivesNextToThem) {
    set(Vec3(4, 1, 4), kTnt);
    set(Vec3(4, 1, 5), "fire:basic_flame");
    set(Vec3(-4, 1, -4), kGunpowder);
    set(Vec3(-4, 1, -5), "default:lava_source");
    set(Vec3(8, 1, 8), kTnt);
    // Runs the block actions at once instead of waiting for their interval. The TNT at (8,1,8) has
    // neither fire nor lava beside it and shows that they do not light explosives everywhere.
    game.node_actions().run_abms_now();
    EXPECT_EQ(at(Vec3(4, 1, 4)), kTntBurning);
    EXPECT_EQ(at(Vec3(-4, 1, -4)), kGunpowderBurning);
    EXPECT_EQ(at(Vec3(8, 1, 8)), kTnt);
}

// A bare name gets the tnt: prefix, while a name that has a package keeps it. The table of kinds
// is keyed by the full name, but the name stored in a kind is the part after the colon, from which
// the texture names are built.
TEST_F(TntExplosives, RegistersKindsUnderTheirFullNames) {
    BoomDef foo;
    foo.name = "foo";
    foo.radius = 2;
    t->register_tnt(foo);
    BoomDef bar;
    bar.name = "pkg:bar";
    bar.radius = 4;
    bar.damage_radius = 5;
    bar.tiles.side = "own_side.png";
    t->register_tnt(bar);
    ASSERT_NE(node_def("tnt:foo"), nullptr);
    EXPECT_EQ(node_def("tnt:foo")->tiles, (std::vector<std::string>{"foo_top.png", "foo_bottom.png", "foo_side.png"}));
    // Left unset, so it becomes twice the radius of 2; the 5 given for the other kind is kept as
    // it is.
    EXPECT_EQ(*t->kinds.at("tnt:foo").damage_radius, 4);
    ASSERT_NE(node_def("pkg:bar"), nullptr);
    ASSERT_NE(node_def("pkg:bar_burning"), nullptr);
    EXPECT_EQ(node_def("pkg:bar")->tiles, (std::vector<std::string>{"bar_top.png", "bar_bottom.png", "own_side.png"}));
    EXPECT_EQ(node_def("pkg:bar_burning")->tiles[0], "bar_top_burning_animated.png");
    EXPECT_EQ(t->kinds.at("pkg:bar").name, "bar");
    EXPECT_EQ(*t->kinds.at("pkg:bar").damage_radius, 5);
    EXPECT_EQ(node_def("pkg:bar")->group("tnt"), 1);
    EXPECT_EQ(node_def("pkg:bar")->group(signals::kGroup), 2);

    // The signal effector goes off at once.
    const Vec3 p(6, 1, 6);
    set(p, "pkg:bar");
    const signals::Effector* on = signals::effector(*node_def("pkg:bar"));
    // Stops the test if there is no effector or no action, since the next line calls through both.
    ASSERT_TRUE(on && on->action_on);
    // No time passes before the count is read, so the signal has to skip the fuse altogether.
    on->action_on(p);
    EXPECT_EQ(explosions().size(), 1u);
    // Its lit form goes off in its own place and leaves nothing lit behind.
    const Vec3 q(-6, 1, -6);
    set(q, "pkg:bar_burning");
    game.run(4.1);
    EXPECT_EQ(explosions().size(), 2u);
    EXPECT_EQ(at(q), "air");

    // Empty, with a space, without a name after the colon, and a colon alone: each must be turned
    // down without adding a kind.
    for (const char* bad : {"", "a b", "pkg:", ":"}) {
        BoomDef d;
        d.name = bad;
        d.radius = 3;
        t->register_tnt(d);
    }
    BoomDef flat;
    flat.name = "flat";
    flat.radius = 0;
    t->register_tnt(flat);
    EXPECT_EQ(node_def("tnt:flat"), nullptr);
    // Just tnt:tnt, tnt:foo and pkg:bar; neither the bad names nor the flat kind with radius 0 got
    // in.
    EXPECT_EQ(t->kinds.size(), 3u);
}

TEST_F(TntExplosives, Recipes) {
    EXPECT_EQ(craft({"default:coal_lump", "default:gravel"}, 2).item, ItemStack("tnt:gunpowder 5"));
    const std::string w = "default:wood", g = kGunpowder;
    // The 3 x 3 grid has wood in the four corners and gunpowder in the other five places.
    EXPECT_EQ(craft({w, g, w, g, g, g, w, g, w}).item, ItemStack(kTnt));
}

class TntDisabled : public TntTest {
    // The setting decides what gets registered, so it goes in through this hook and not in the
    // test body, where the nodes already exist.
    void configure() override { game.settings().set("enable_tnt", "false"); }
};

TEST_F(TntDisabled, OnlyTheBlockAndItsRecipeAreMissing) {
    EXPECT_EQ(node_def(kTnt), nullptr);
    const std::string w = "default:wood", g = kGunpowder;
    EXPECT_TRUE(craft({w, g, w, g, g, g, w, g, w}).item.empty());
    EXPECT_EQ(craft({"default:coal_lump", "default:gravel"}, 2).item, ItemStack("tnt:gunpowder 5"));
    EXPECT_NE(node_def(kTntBurning), nullptr);
    EXPECT_NE(node_def(kGunpowder), nullptr);
    set(Vec3(0, 1, 0), kTntBurning);
    // The lit form must work without the plain block: placed by hand, it still goes off after its
    // 4 s.
    game.run(4.1);
    EXPECT_EQ(explosions().size(), 1u);
}

TEST(TntRadiusSetting, BadValuesFallBackToThree) {
    struct Case {
        const char* text;
        int radius;
    };
    // There is no upper limit, as 2000 is taken unchanged. Text, zero, negative and fractional
    // values fall back to 3; 2.5 is not cut down to 2.
    for (const Case& k : {Case{"5", 5}, Case{"2000", 2000}, Case{"abc", 3}, Case{"0", 3}, Case{"-2", 3}, Case{"2.5", 3}}) {
        // A new game for each row, because the radius is read when the package loads; the setting
        // must be in place before load() is called.
        engine::Game g{engine::GameOptions{.seed = 1}};
        g.settings().set("tnt_radius", k.text);
        g.map().set_generator({});
        ASSERT_TRUE(g.packages().load({"default", "tnt"}));
        EXPECT_EQ(g.table<Tnt>(kPackage)->tnt_radius, k.radius) << k.text;
        // The block's own kind has to carry the same radius as the package table, or the setting
        // would be read and have no effect on the blast.
        EXPECT_EQ(g.table<Tnt>(kPackage)->kinds.at(kTnt).radius, k.radius) << k.text;
    }
}

}  // namespace
}  // namespace tnt::test
