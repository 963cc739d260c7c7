// Framework doors: the eight doors and their lists, opening and closing, fitting into wall gaps,
// the fitting of a door in an unknown facing, signal locks, and a bot walking through one.
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/crafting.hpp"
#include "engine/effects.hpp"
#include "engine/scheduler.hpp"
#include "tests/mods/orvik/fixture.hpp"
#include "platform/packages/signals/signals.hpp"

namespace orvik::test {
namespace {

using engine::Node;

constexpr const char* kDoor = "orvik:door_wood";
const Vec3 kAt(0, 1, 0);

// The helpers work on the cell kAt unless given another, and read the map anew at each call, so a
// door turned by a timer or a click is seen at once.
class DoorsTest : public OrvikTest {
protected:
    // Sets the door as a bot or generator would: its fitting timer runs.
    void set_door(int facing, Vec3 at = kAt) { ASSERT_TRUE(game.map().set_node(at, Node{kDoor, 0, uint8_t(facing)})); }
    // The sides are offsets from the door's cell, not map positions. A failed ASSERT in a void
    // helper leaves only the helper, so the test body runs on after it.
    void walls(std::initializer_list<Vec3> sides, Vec3 at = kAt) {
        for (Vec3 s : sides) ASSERT_TRUE(game.map().set_node(at + s, Node{"default:stone"}));
    }
    // Calls the registered handler directly, with no clicker and an empty stack, so the handler
    // has to work without a player.
    void click(Vec3 at = kAt) {
        const Node n = game.map().get_node(at);
        game.registry().node(n.name)->on_rightclick(at, n, nullptr, engine::ItemStack(), nullptr);
    }
    int facing(Vec3 at = kAt) { return game.map().get_node(at).param2; }
    engine::NodeMeta& meta(Vec3 at = kAt) { return *game.map().get_meta(at); }
    bool timer_on(Vec3 at = kAt) { return game.map().get_timer(at).is_started(); }
    std::string last_sound() {
        for (auto it = game.effects().journal().rbegin(); it != game.effects().journal().rend(); ++it)
            if (it->kind == "sound") return it->name + "@" + engine::format_number(it->gain);
        return "";
    }
};

TEST_F(DoorsTest, EightDoorsRegisteredWithListsAndRecipes) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"orvik:door_wood", "default:wood"},         {"orvik:door_acacia", "default:acacia_wood"},
        {"orvik:door_jungle", "default:junglewood"}, {"orvik:door_aspen", "default:aspen_wood"},
        {"orvik:door_pine", "default:pine_wood"},    {"orvik:door_glass", "default:glass"},
        {"orvik:door_ice", "default:ice"},           {"orvik:door_steel", "default:steelblock"},
    };
    // Must stop the test on a wrong size, since the loop below indexes o->doors by the row number.
    ASSERT_EQ(o->doors.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& [node, material] = rows[i];
        EXPECT_EQ(o->doors[i], node);
        EXPECT_EQ(o->doors_material[material], node);
        const engine::NodeDef* d = game.registry().node(node);
        ASSERT_NE(d, nullptr) << node;
        EXPECT_EQ(d->group("orvik_door"), 1);
        EXPECT_EQ(d->paramtype2, "facedir");
        const engine::CraftRecipe* r = game.crafting().get_craft_recipe(node);
        ASSERT_NE(r, nullptr) << node;
        EXPECT_EQ(r->recipe, (std::vector<std::vector<std::string>>{
                                 {material, "", ""}, {material, "", ""}, {material, "", ""}}));
    }
    EXPECT_EQ(game.registry().node("orvik:door_ice")->description, "Ice door");
    ASSERT_TRUE(game.registry().node(kDoor)->collision_box);
    // Two nodes tall (-0.5 to 1.5) and 0.125 thick (0.375 to 0.5), so a door set in one cell also
    // fills part of the cell above it.
    EXPECT_EQ(game.registry().node(kDoor)->collision_box->fixed,
              (std::vector<engine::Box>{{-0.5, -0.5, 0.375, 0.5, 1.5, 0.5}}));

    // A nameless door is refused and lists nothing.
    o->make_door({.description = "x", .material = "default:dirt"});
    EXPECT_EQ(o->doors.size(), rows.size());
    EXPECT_FALSE(o->doors_material.count("default:dirt"));
}

TEST_F(DoorsTest, RightClickTogglesBetweenClosedAndOpen) {
    // p is the stored closed facing and f the facing at the click. f equal to p opens to (p + 1) %
    // 4, so 3 goes to 0; f equal to (p + 1) % 4 closes back to p, so 0 with p 3 goes to 3. With p
    // 1 and f 3 neither holds: the door stays, silent, and starts its timer. A locked door ignores
    // the click.
    struct Case {
        int p, f;
        bool locked;
        int after;
        std::string sound;  // "" none
        bool autoopen;
    };
    const Case cases[] = {
        {0, 0, false, 1, "doors_door_open@0.3", false},   {3, 3, false, 0, "doors_door_open@0.3", false},
        {3, 0, false, 3, "doors_door_close@0.3", false},  {1, 2, false, 1, "doors_door_close@0.3", false},
        {1, 3, false, 3, "", true},                       {0, 0, true, 0, "", false},
    };
    for (const Case& c : cases) {
        set_door(c.f);
        // Stops the fitting timer that setting the door started; otherwise timer_on() below could
        // not tell it from a timer started by the click.
        game.map().get_timer(kAt).stop();
        meta().set_int("p", c.p);
        meta().set_int("locked", c.locked ? 1 : 0);
        // The journal runs on across the cases, so a marker is put in as the newest sound: a
        // silent click leaves "marker@1" as the last one rather than the sound of the case before.
        game.effects().sound_play({"marker"}, {});
        click();
        const std::string where = "p " + std::to_string(c.p) + " f " + std::to_string(c.f);
        EXPECT_EQ(game.map().get_node(kAt).name, kDoor) << where;
        EXPECT_EQ(facing(), c.after) << where;
        EXPECT_EQ(last_sound(), c.sound.empty() ? "marker@1" : c.sound) << where;
        EXPECT_EQ(meta().get_int("autoopen"), c.autoopen ? 1 : 0) << where;
        EXPECT_EQ(timer_on(), c.autoopen) << where;
        if (c.autoopen) {
            EXPECT_DOUBLE_EQ(game.map().get_timer(kAt).get_timeout(), 0.2);
        }
    }
}

TEST_F(DoorsTest, FitsIntoWallGapsOnceAndKeepsFacingWithoutWalls) {
    struct Case {
        std::vector<Vec3> walls;
        std::set<int> facings;
    };
    const Case cases[] = {
        {{{1, 0, 0}, {-1, 0, 0}}, {0, 2}},
        {{{1, 0, 0}}, {0, 2}},
        {{{0, 0, 1}, {0, 0, -1}}, {1, 3}},
        {{}, {3}},
    };
    for (size_t ci = 0; ci < std::size(cases); ++ci) {
        const Case& c = cases[ci];
        // Spreads the doors 4 apart on x, from -24 to 20, and the cases 8 apart on z, from -16 to
        // 8, so that no wall stands next to another case's door.
        auto at = [ci](int i) { return Vec3(4 * i - 24, 1, 8 * double(ci) - 16); };
        for (int i = 0; i < 12; ++i) {
            for (Vec3 s : c.walls) ASSERT_TRUE(game.map().set_node(at(i) + s, Node{"default:stone"}));
            set_door(3, at(i));
            EXPECT_EQ(meta(at(i)).get_int("p"), 3);
            EXPECT_EQ(meta(at(i)).get_int("n"), 1);
        }
        const std::string where = "case " + std::to_string(ci);
        // Just past the first timer run. The further second below leaves room for the second one,
        // after which even a door without walls has to stop trying.
        game.run(1.05);
        std::set<int> seen;
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(timer_on(at(i)), c.walls.empty()) << where << ": walls fit at the first run";
            seen.insert(facing(at(i)));
            EXPECT_EQ(meta(at(i)).get_int("p"), facing(at(i))) << where;
        }
        // The set has to match whole, so both facings must turn up among the twelve doors. With an
        // even pick, all twelve would agree about once in 2048 tries.
        EXPECT_EQ(seen, c.facings) << where;
        game.run(1.0);
        for (int i = 0; i < 12; ++i) EXPECT_FALSE(timer_on(at(i))) << where << ": two runs at most";
        if (c.walls.empty()) {
            EXPECT_EQ(facing(at(0)), 3);
        }
    }

    // A fitted door opens by a quarter turn.
    const Vec3 gap(0, 1, 24);
    walls({{1, 0, 0}, {-1, 0, 0}}, gap);
    set_door(1, gap);
    game.run(1.05);
    const int closed = facing(gap);
    click(gap);
    EXPECT_EQ(facing(gap), closed + 1);
    click(gap);
    EXPECT_EQ(facing(gap), closed);
}

TEST_F(DoorsTest, PlayerPlacedDoorKeepsItsFacing) {
    walls({{0, 0, 1}, {0, 0, -1}});
    engine::Player& p = player();
    p.set_pos({-3, 1, 0});
    place(p, kDoor, kAt - Vec3(0, 1, 0));
    ASSERT_EQ(game.map().get_node(kAt).name, kDoor);
    const int placed = facing();
    EXPECT_FALSE(timer_on());
    // Longer than the two runs a fitting timer gets, so a timer started by the placing would have
    // had its effect by now.
    game.run(2.5);
    EXPECT_EQ(facing(), placed);
    EXPECT_EQ(meta().get_int("p"), placed);
}

TEST_F(DoorsTest, UnknownFacingIsFittedAndOpened) {
    // In a wall gap: fitted to its walls again, then opened.
    walls({{1, 0, 0}, {-1, 0, 0}});
    set_door(0);
    game.run(1.05);
    const int p = meta().get_int("p");
    engine::Node n = game.map().get_node(kAt);
    // Two quarter turns from p is neither the closed facing nor the open one: p 2 gives 0, while 2
    // is closed and 3 open. swap_node has to leave the stored "p" alone for the two to disagree.
    n.param2 = uint8_t((p + 2) % 4);
    game.map().swap_node(kAt, n);
    click();
    EXPECT_EQ(meta().get_int("autoopen"), 1);
    EXPECT_EQ(facing(), (p + 2) % 4) << "not turned by the click itself";
    // Lets the 0.2 second timer started by the click run once; that run fits the door and then
    // opens it.
    game.run(0.25);
    const int fitted = meta().get_int("p");
    EXPECT_TRUE(fitted == 0 || fitted == 2);
    EXPECT_EQ(facing(), fitted + 1);
    EXPECT_EQ(meta().get_int("autoopen"), 0);
    EXPECT_FALSE(timer_on());

    // With no wall to fit to, the unknown facing becomes the closed one and the door opens, once.
    const Vec3 free(8, 1, 8);
    set_door(2, free);
    game.run(2.5);
    // The door stands at 2 after its fitting time; a stored 0 makes 0 closed and 1 open, so 2 is
    // unknown to it.
    meta(free).set_int("p", 0);
    click(free);
    game.run(0.25);
    EXPECT_EQ(meta(free).get_int("p"), 2);
    EXPECT_EQ(facing(free), 3);
    EXPECT_FALSE(timer_on(free)) << "does not ask the timer again and again";
    EXPECT_EQ(meta(free).get_int("autoopen"), 0);
    game.run(1);
    EXPECT_EQ(facing(free), 3);
    click(free);
    EXPECT_EQ(facing(free), 2) << "closes as a known door";
}

TEST_F(DoorsTest, SignalLocksAndUnlocks) {
    set_door(0);
    game.map().get_timer(kAt).stop();
    const engine::NodeDef* d = game.registry().node(kDoor);
    ASSERT_TRUE(signals::receptor(*d));
    EXPECT_FALSE(signals::receptor(*d)->on) << "a source in state off";
    const signals::Effector* e = signals::effector(*d);
    ASSERT_TRUE(e && e->action_on && e->action_off);
    e->action_on(kAt);
    EXPECT_EQ(meta().get_int("locked"), 1);
    click();
    click();
    EXPECT_EQ(facing(), 0);
    e->action_off(kAt);
    EXPECT_EQ(meta().get_int("locked"), 0);
    click();
    EXPECT_EQ(facing(), 1);
}

TEST_F(DoorsTest, BotWalksThroughADoorAndClosesIt) {
    // A wall along x with a door in its gap and a lintel above: the path leads over the door's top
    // cell, where the follower turns it into the door's own cell and opens the door.
    // A bot exactly on the door's line (an axis-aligned walk) opens it as well as one beside it.
    struct Case {
        int closed;
        double x;
    };
    const Case cases[] = {{0, 0.2}, {2, 0.2}, {0, 0}, {2, 0}};
    for (size_t ci = 0; ci < std::size(cases); ++ci) {
        const int closed = cases[ci].closed;
        const double z0 = 12 * double(ci) - 24;
        const Vec3 door(0, 1, z0);
        // walls() adds the door's own y of 1, hence y - 1. The wall is seven wide and three high,
        // and x 0 stays open at y 1 and 2 for the door's two cells.
        for (int x = -3; x <= 3; ++x)
            for (int y = 1; y <= 3; ++y)
                if (x != 0 || y == 3) walls({{double(x), double(y - 1), 0}}, door);
        set_door(closed, door);
        game.run(1.05);
        // Fitting may pick 0 or 2, so after its run the facing and the stored "p" are both forced
        // to the case's value. Done earlier, the timer could overwrite them.
        engine::Node n = game.map().get_node(door);
        n.param2 = uint8_t(closed);
        game.map().swap_node(door, n);
        meta(door).set_int("p", closed);

        Bot& b = bot(add());
        b.object.set_pos(Vec3(cases[ci].x, 1 + b.basey, z0 - 3));
        b.path = {door + Vec3(0, 0, -3), door + Vec3(0, 0, -2), door + Vec3(0, 0, -1), door + Vec3(0, 1, 0),
                  door + Vec3(0, 0, 1), door + Vec3(0, 0, 2)};
        b.pathn = 1;
        bool opened = false;
        b.step = [this](Bot& self, double) {
            if (!self.path.empty()) {
                if (o->jumping) o->jumping(self);
                o->path(self);
            }
            return true;
        };
        // The 200 steps bound the loop if the bot gets stuck. opened keeps its value once true,
        // because the door may be closed again before the path ends.
        for (int i = 0; i < 200 && !b.path.empty(); ++i) {
            game.step();
            opened = opened || facing(door) == (closed + 1) % 4;
        }
        const std::string where =
            "closed facing " + std::to_string(closed) + " x " + engine::format_number(cases[ci].x);
        EXPECT_TRUE(opened) << where;
        EXPECT_EQ(b.done, "path") << where;
        // Takes basey off again and rounds to a cell, so the sideways 0.2 and a small overshoot do
        // not count.
        const Vec3 feet = engine::round(*b.object.get_pos() - Vec3(0, b.basey, 0));
        EXPECT_EQ(feet, door + Vec3(0, 0, 2)) << where;
        game.run(2);
        EXPECT_EQ(facing(door), closed) << where << ": closed behind it";
        EXPECT_FALSE(b.openddoor) << where;
        b.object.remove();
        game.step();
    }
}

}  // namespace
}  // namespace orvik::test
