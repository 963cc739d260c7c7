// The signal-wiring stand-in: receptors switching the effectors beside them, the lever and the
// button.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/default/fixture.hpp"
#include "platform/packages/signals/signals.hpp"

namespace default_::test {
namespace {

using engine::Vec3;

// Registers three bare nodes, a probe that reacts to both signals, one that reacts only to on, and
// a source, then switches signals and compares what was heard. Effectors append to one list with
// positions written relative to kAt, so the order of calls is checked as well as their number. The
// first test calls receptor_on and receptor_off itself, while the second lets the lever and button
// send the signals. The list is cleared between steps, so each comparison covers one step.
class SignalsTest : public DefaultTest {
protected:
    std::vector<std::string> packages() const override { return {"default", "signals"}; }
    void SetUp() override {
        DefaultTest::SetUp();
        s = game.table<signals::Signals>(signals::kPackage);
        ASSERT_NE(s, nullptr);
        engine::NodeDef probe;
        // declare() has to come before register_node, because it writes the signal role into the
        // definition that is then registered.
        probe.name = "t:probe";
        signals::declare(probe, signals::Effector{.action_on = [this](Vec3 p) { heard.push_back("on " + at_text(p)); },
                                                  .action_off = [this](Vec3 p) { heard.push_back("off " + at_text(p)); }});
        game.registry().register_node(probe);
        engine::NodeDef only_on;
        only_on.name = "t:only_on";
        signals::declare(only_on, signals::Effector{.action_on = [this](Vec3 p) { heard.push_back("on " + at_text(p)); }});
        game.registry().register_node(only_on);
        engine::NodeDef source;
        source.name = "t:source";
        signals::declare(source, signals::Receptor{});
        game.registry().register_node(source);
    }
    // Offset from kAt, so the node at kAt itself reads (0,0,0).
    std::string at_text(Vec3 p) const { return engine::to_string(p - kAt); }
    // Looks up the node standing there now, since each click swaps it for its other state. A
    // failed assertion ends only this helper, not the test.
    void rclick(Vec3 p) {
        const engine::NodeDef* def = node_def(at(p));
        ASSERT_TRUE(def && def->on_rightclick) << at(p);
        def->on_rightclick(p, game.map().get_node(p), &player(), engine::ItemStack(), nullptr);
    }

    const Vec3 kAt{3, 2, 3};
    signals::Signals* s = nullptr;
    std::vector<std::string> heard;
};

TEST_F(SignalsTest, AReceptorSwitchesTheEffectorsOnItsSixFaces) {
    set(kAt, "t:source");
    for (Vec3 d : {Vec3(0, 0, -1), Vec3(0, 0, 1), Vec3(0, -1, 0), Vec3(0, 1, 0), Vec3(-1, 0, 0), Vec3(1, 0, 0)})
        set(kAt + d, "t:probe");
    set(kAt + Vec3(1, 1, 0), "t:probe");  // a corner away: not reached
    set(kAt + Vec3(3, 0, 0), "t:probe");  // no wires: not reached
    s->receptor_on(kAt);
    // Heard in the order +x, -x, +y, -y, +z, -z, which is not the order the probes were placed in,
    // so it is the receptor that sets it.
    EXPECT_EQ(heard, (std::vector<std::string>{"on (1,0,0)", "on (-1,0,0)", "on (0,1,0)", "on (0,-1,0)", "on (0,0,1)",
                                               "on (0,0,-1)"}));
    heard.clear();
    set(kAt + Vec3(1, 0, 0), "t:only_on");
    s->receptor_off(kAt);
    // The +x probe has been replaced, so five of the six remain and -x is now first.
    EXPECT_EQ(heard.size(), 5u) << "an effector without an off action hears nothing";
    EXPECT_EQ(heard.front(), "off (-1,0,0)");

    // A receptor gone meanwhile (a late switching off) sends nothing.
    heard.clear();
    set(kAt, "air");
    // The position is checked when the signal is sent: with air there, neither call reaches the
    // probes that still stand around it.
    s->receptor_on(kAt);
    s->receptor_off(kAt);
    EXPECT_TRUE(heard.empty());
}

TEST_F(SignalsTest, APlayersLeverAndButton) {
    // The grid is read in rows of three, so the stick lies directly above the cobble; for the
    // button, stone and stick lie side by side.
    EXPECT_EQ(craft({"default:stick", "", "", "default:cobble", "", "", "", "", ""}).item.name, signals::kSwitchOff);
    EXPECT_EQ(craft({"default:stone", "default:stick", "", "", "", "", "", "", ""}).item.name, signals::kButtonOff);
    engine::Player& ann = player();
    // Directly below kAt, so the probe set there later touches the lever's top face.
    const Vec3 lever = kAt - Vec3(0, 1, 0);
    wield(ann, engine::ItemStack(signals::kSwitchOff));
    place_on(ann, lever - Vec3(0, 1, 0));
    ASSERT_EQ(at(lever), signals::kSwitchOff);
    EXPECT_EQ(node_def(signals::kSwitchOff)->description, "Lever");
    set(kAt, "t:probe");
    rclick(lever);
    EXPECT_EQ(at(lever), signals::kSwitchOn);
    rclick(lever);
    EXPECT_EQ(at(lever), signals::kSwitchOff);
    // The third click leaves the lever on, which the digging below needs.
    rclick(lever);
    EXPECT_EQ(heard, (std::vector<std::string>{"on (0,0,0)", "off (0,0,0)", "on (0,0,0)"}));
    // Dug while on, its signal goes off; it drops the lever.
    heard.clear();
    EXPECT_TRUE(dig(ann, lever));
    EXPECT_EQ(heard, std::vector<std::string>{"off (0,0,0)"});
    // The dug node was the switched-on one, yet the player receives the off form.
    EXPECT_TRUE(ann.inventory().contains_item("main", engine::ItemStack(signals::kSwitchOff)));

    // The button: on when pressed, off again a second later.
    heard.clear();
    set(lever, signals::kButtonOff);
    rclick(lever);
    EXPECT_EQ(at(lever), signals::kButtonOn);
    // Still inside the second, so only the on signal has come; the next run brings the total to
    // 1.1 and the button has sprung back.
    game.run(0.9);
    EXPECT_EQ(heard, std::vector<std::string>{"on (0,0,0)"});
    game.run(0.2);
    EXPECT_EQ(at(lever), signals::kButtonOff);
    EXPECT_EQ(heard, (std::vector<std::string>{"on (0,0,0)", "off (0,0,0)"}));
}

}  // namespace
}  // namespace default_::test
