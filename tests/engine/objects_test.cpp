/*
 * Drives objects in a live Game through their handles, from adding to removal, and covers radius
 * queries, attachment, saving and properties. Activation runs inside add, so a test sets
 * `configure` first; game.step then moves time on and runs the step callbacks. A handle can
 * outlive its object, and many checks are about what it answers afterwards. The colour test needs
 * no world and stands outside the fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "engine/object.hpp"
#include "engine/objects.hpp"
#include "engine/random.hpp"
#include "objects_fixture.hpp"

namespace engine::test {
namespace {

class ObjectHandles : public ObjectsTest {};

TEST_F(ObjectHandles, ActivationRunsInsideAddWithStaticData) {
    std::vector<std::string> seen;
    configure = [&](Probe& p) {
        // The outer function runs when the Probe is made and the inner one a little later, still
        // within add. Both capture locals by reference, which holds because TearDown unhooks the
        // callbacks.
        p.activate = [&](Probe& self, const std::string& data, double) {
            // The handle and position are ready while activating.
            seen.push_back(data + "@" + to_string(self.object.get_pos().value_or(Vec3{})));
        };
    };
    ObjectRef r = add({1, 2, 3}, "hello");
    ASSERT_TRUE(r.valid());
    EXPECT_EQ(seen, std::vector<std::string>{"hello@(1,2,3)"});
    // One entry shows that activation ran once, and its 0 that a new object has spent no time
    // unloaded.
    EXPECT_EQ(probe(r)->away, std::vector<double>{0});
    EXPECT_EQ(r.get_entity_name(), "t:probe");
    EXPECT_EQ(r.get_hp(), 10);  // hp_max of the kind
    EXPECT_FALSE(r.is_player());
    EXPECT_EQ(r.get_player_name(), "");
    EXPECT_EQ(r.field("data").as_string(), "hello");
    EXPECT_TRUE(r.set_field("data", Value("other")));
    EXPECT_EQ(probe(r)->data, "other");
}

TEST_F(ObjectHandles, AddIsRefusedForBadInput) {
    // Each row breaks one precondition. The answer is an invalid handle, and the count of 0 below
    // shows that no half-made object stays behind.
    struct Case {
        const char* what;
        Vec3 pos;
        const char* kind;
    } cases[] = {
        {"unknown kind", {0, 2, 0}, "t:nothing"},
        {"not a number", {NAN, 2, 0}, "t:probe"},
        {"area not loaded", {1000, 2, 0}, "t:probe"},
        {"beyond the map", {1e9, 2, 0}, "t:probe"},
    };
    for (const auto& c : cases) {
        ObjectRef r = game.objects().add_entity(c.pos, c.kind);
        EXPECT_FALSE(r.valid()) << c.what;
    }
    EXPECT_EQ(game.objects().count(), 0u);
    EXPECT_TRUE(game.log().contains("unknown entity \"t:nothing\""));
    // No dropped-item kind registered: refused, logged.
    EXPECT_FALSE(game.objects().add_item({0, 2, 0}, ItemStack("t:stone 3")).valid());
    EXPECT_TRUE(game.log().contains("__builtin:item"));
}

TEST_F(ObjectHandles, AddItemPassesTheItemTextAsStaticData) {
    EntityKind k;
    k.make = [] { return std::make_unique<Probe>(); };
    // The leading colon is a prefix and not part of the name: the kind is found as
    // "__builtin:item".
    ASSERT_TRUE(game.objects().register_entity(":__builtin:item", k));
    ObjectRef r = game.objects().add_item({0, 2, 0}, ItemStack("t:stone 3"));
    ASSERT_TRUE(r.valid());
    EXPECT_EQ(r.get_entity_name(), "__builtin:item");
    EXPECT_EQ(probe(r)->data, "t:stone 3");
    // An empty stack is refused even now that the kind exists.
    EXPECT_FALSE(game.objects().add_item({0, 2, 0}, ItemStack()).valid());
}

TEST_F(ObjectHandles, KindNamesAreChecked) {
    EntityKind k;
    k.make = [] { return std::make_unique<Probe>(); };
    // After an optional leading colon, a name needs exactly one colon with text on both sides. So
    // ":other:kind" passes and is stored as "other:kind", while "a:b:c" has one colon too many and
    // ":" has nothing left after the prefix.
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {{"pkg:kind", true}, {":other:kind", true}, {"__builtin:thing", true}, {"nocolon", false},
                 {"a:b:c", false},   {":", false},          {"pkg:", false},           {"", false}};
    for (const auto& c : cases) EXPECT_EQ(game.objects().register_entity(c.name, k), c.ok) << c.name;
    EXPECT_NE(game.objects().entity_kind("other:kind"), nullptr);
    // A good name is not enough: without a factory the kind is refused.
    EXPECT_FALSE(game.objects().register_entity("pkg:nomake", EntityKind{}));
}

TEST_F(ObjectHandles, SelfRemovalInActivationGivesASafeHandle) {
    bool destroyed = false;
    configure = [&](Probe& p) {
        p.destroyed = &destroyed;
        p.activate = [&](Probe& self, const std::string&, double) {
            // The removal takes effect for handles, but the Probe is destroyed only after
            // on_activate returns. Without that delay the write to self.data would touch freed
            // memory.
            self.object.remove();
            // Still usable inside its own callback.
            EXPECT_FALSE(destroyed);
            self.data = "still here";
        };
    };
    ObjectRef r = add({0, 2, 0});
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(r.valid());
    // The object did exist for a moment, so its handle keeps a nonzero id although it is no longer
    // valid.
    EXPECT_NE(r.id(), 0u);
    // Every call on a removed object does nothing and answers nothing.
    EXPECT_FALSE(r.get_pos());
    EXPECT_FALSE(r.set_pos({1, 1, 1}));
    EXPECT_FALSE(r.get_velocity());
    EXPECT_FALSE(r.set_velocity({1, 0, 0}));
    EXPECT_FALSE(r.get_yaw());
    EXPECT_FALSE(r.get_hp());
    EXPECT_FALSE(r.set_hp(3));
    // Calls that return a plain value answer with 0, false, null, nil or empty text; the getters
    // of optional values come back empty.
    EXPECT_EQ(r.punch({}, 1, fleshy(5)), 0);
    EXPECT_FALSE(r.right_click({}));
    EXPECT_FALSE(r.remove());
    EXPECT_FALSE(r.get_properties());
    EXPECT_FALSE(r.set_attach(r));
    EXPECT_FALSE(r.get_attach());
    EXPECT_EQ(r.entity(), nullptr);
    EXPECT_EQ(r.get_inventory(), nullptr);
    EXPECT_TRUE(r.field("data").is_nil());
    EXPECT_EQ(r.get_entity_name(), "");
    EXPECT_TRUE(game.objects().get_objects_inside_radius({0, 2, 0}, 5).empty());
}

TEST_F(ObjectHandles, RemovalInAStepWaitsForTheStepToEnd) {
    bool destroyed = false;
    int steps_after = 0;
    configure = [&](Probe& p) {
        p.destroyed = &destroyed;
        p.step = [&](Probe& self, double, const MoveResult&) {
            self.object.remove();
            self.object.remove();  // twice is harmless
            EXPECT_FALSE(destroyed);
        };
    };
    ObjectRef a = add({0, 2, 0});
    // `configure` acts on a Probe only while it is being made, so the first object keeps its
    // self-removing step and only the next one counts.
    configure = [&](Probe& p) { p.step = [&](Probe&, double, const MoveResult&) { ++steps_after; }; };
    ObjectRef b = add({1, 2, 0});
    game.step(0.1);
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(a.valid());
    EXPECT_TRUE(b.valid());
    // The removal of `a` in the middle of the step does not cost `b` its turn.
    EXPECT_EQ(steps_after, 1);
    EXPECT_EQ(game.objects().all(), std::vector<ObjectRef>{b});
}

TEST_F(ObjectHandles, AFailingCallbackIsLoggedAndTheServerGoesOn) {
    configure = [&](Probe& p) {
        p.step = [](Probe&, double, const MoveResult&) { throw std::runtime_error("broken step"); };
        p.save = [](Probe&) -> std::string { throw std::runtime_error("broken save"); };
    };
    ObjectRef bad = add({0, 2, 0}, "as activated");
    // Needed for the reload below as well: it makes a new Probe through `configure`, which would
    // otherwise get the throwing callbacks again.
    configure = nullptr;
    ObjectRef good = add({1, 2, 0});
    good.set_velocity({1, 0, 0});
    EXPECT_NO_THROW(game.step(0.5));
    EXPECT_TRUE(game.log().contains("failed in on_step: broken step"));
    // The throw does not cut the step short: this object still moves 1 * 0.5 from x = 1.
    EXPECT_DOUBLE_EQ(good.get_pos()->x, 1.5);
    // Saving falls back to what it was activated with.
    EXPECT_EQ(game.objects().unload_area({0, 2, 0}, {0, 2, 0}), 1u);
    EXPECT_TRUE(game.log().contains("broken save"));
    EXPECT_FALSE(bad.valid());
    EXPECT_EQ(game.objects().reload_area({0, 2, 0}, {0, 2, 0}), 1u);
    // The old handle became invalid on unloading, so the reloaded object is looked up by its
    // place. at() throws on an empty result, which fails the test instead of reading past the end.
    EXPECT_EQ(probe(game.objects().get_objects_inside_radius({0, 2, 0}, 0.1).at(0))->data, "as activated");
}

TEST_F(ObjectHandles, RadiusQueryIsInIdOrderWithTheEdgeIncluded) {
    // Ids follow the order of these adds, which is not the order of distance: `edge` is 5 away yet
    // must be listed before `centre` at 0.
    ObjectRef far_one = add({20, 2, 0});
    ObjectRef edge = add({5, 2, 0});
    ObjectRef centre = add({0, 2, 0});
    ObjectRef gone = add({1, 2, 0});
    ObjectRef rider = add({0, 2, 1});
    // The offset of 10 is one node, so the rider counts as being at (0,3,0), at distance 1, and no
    // longer where it was added.
    ASSERT_TRUE(rider.set_attach(centre, "", {0, 10, 0}));
    gone.remove();
    auto got = game.objects().get_objects_inside_radius({0, 2, 0}, 5);
    EXPECT_EQ(got, (std::vector<ObjectRef>{edge, centre, rider}));
    // A radius spanning many cells gives the same answer as a scan.
    auto wide = game.objects().get_objects_inside_radius({0, 2, 0}, 1000);
    EXPECT_EQ(wide, (std::vector<ObjectRef>{far_one, edge, centre, rider}));
    EXPECT_TRUE(game.objects().get_objects_inside_radius({0, 2, 0}, -1).empty());
    EXPECT_EQ(game.objects().count_objects_inside_radius({0, 2, 0}, 5), got.size());
    EXPECT_EQ(game.objects().count_objects_inside_radius({0, 2, 0}, 1000), wide.size());
    // Moving an object across cells keeps it findable.
    ASSERT_TRUE(far_one.set_pos({-40, 2, -40}));
    EXPECT_EQ(game.objects().get_objects_inside_radius({-40, 2, -40}, 0.5), std::vector<ObjectRef>{far_one});
    // Five were added and one removed.
    EXPECT_EQ(game.objects().count_by_kind(), (std::map<std::string, int>{{"t:probe", 4}}));
}

TEST_F(ObjectHandles, StateReadsWhatTheSingleGettersRead) {
    ObjectRef r = add({1, 2, 3});
    // Values other than the defaults, so that a state() reading hp_max or a zero rotation would
    // not pass by chance.
    ASSERT_TRUE(r.set_hp(7));
    ASSERT_TRUE(r.set_yaw(1.25));
    const std::optional<ObjectState> st = r.state();
    ASSERT_TRUE(st);
    EXPECT_EQ(st->entity, r.entity());
    EXPECT_EQ(st->player, nullptr);
    EXPECT_EQ(st->pos, r.get_pos());
    EXPECT_EQ(st->rotation, r.get_rotation());
    EXPECT_EQ(st->hp, r.get_hp());
    r.remove();
    EXPECT_FALSE(r.state());
    EXPECT_FALSE(ObjectRef().state());
}

// Objects over many cells, some moved to other cells (out of id order there) or removed: every
// query, over one cell or dozens, lists what a scan of all objects finds, in id order.
TEST_F(ObjectHandles, RadiusQueryMatchesAScanAcrossCellsAndMoves) {
    // A fixed seed gives the same positions and radii on each run, so the round number in a
    // failure message can be traced.
    PseudoRandom rnd(5);
    // The ranges keep x and z between -32 and 47 and y between 1 and 30, all inside the loaded
    // area, so that no add is refused.
    auto spot = [&] { return Vec3(rnd.next(-31, 46) + 0.5, rnd.next(1, 30), rnd.next(-31, 46) + 0.25); };
    std::vector<ObjectRef> objs;
    for (int i = 0; i < 300; ++i) objs.push_back(add(spot()));
    // The moves must come before the removals: both strides hit some of the same indexes, such as
    // 15 and 36, and set_pos on a removed object would fail the assert.
    for (int i = 0; i < 300; i += 3) ASSERT_TRUE(objs[size_t(i)].set_pos(spot()));
    for (int i = 1; i < 300; i += 7) objs[size_t(i)].remove();
    for (int i = 0; i < 200; ++i) {
        const Vec3 centre = spot();
        // Odd rounds use a radius of up to 12, even ones from 12.5 to 60.5, so small searches and
        // wide ones take turns.
        const double radius = i % 2 ? rnd.next(0, 12) : rnd.next(12, 60) + 0.5;
        std::vector<ObjectRef> scan;
        for (ObjectRef r : game.objects().all())
            if (distance(*r.get_pos(), centre) <= radius) scan.push_back(r);
        ASSERT_EQ(game.objects().get_objects_inside_radius(centre, radius), scan) << i;
        EXPECT_EQ(game.objects().count_objects_inside_radius(centre, radius), scan.size()) << i;
    }
}

// Handles of removed objects find nothing however many ids came and went around them.
TEST_F(ObjectHandles, HandlesStayRightAcrossManyIds) {
    // Measured against this count, so the last check does not depend on the world starting empty.
    const size_t before = game.objects().count();
    std::vector<ObjectRef> all;
    for (int i = 0; i < 2100; ++i) all.push_back(add({0, 2, 0}));
    for (int i = 0; i < 2050; ++i) all[i].remove();
    // Made before the old handles are checked: if it took over a removed object's id, that old
    // handle would turn valid again.
    ObjectRef later = add({0, 2, 0});
    EXPECT_FALSE(all[0].valid());
    EXPECT_FALSE(all[1500].valid());
    EXPECT_TRUE(all[2050].valid());
    EXPECT_TRUE(later.valid());
    EXPECT_EQ(game.objects().find(all[2099].id()), all[2099]);
    // 2100 made less 2050 removed leaves 50, and the later one makes 51.
    EXPECT_EQ(game.objects().count(), before + 51);
}

TEST_F(ObjectHandles, AttachedObjectsFollowAndAreDetachedWhenTheParentGoes) {
    ObjectRef boat = add({0, 2, 0});
    ObjectRef rider = add({5, 2, 5});
    // Offsets are tenths of a node, turned by the parent's yaw.
    ASSERT_TRUE(rider.set_attach(boat, "", {0, 11, -3}));
    // Compared with a tolerance because the turn goes through sine and cosine, where a quarter
    // turn leaves tiny rounding errors.
    auto near = [](Vec3 a, Vec3 b) { return distance(a, b) < 1e-9; };
    EXPECT_TRUE(near(*rider.get_pos(), {0, 3.1, -0.3}));
    ASSERT_TRUE(boat.set_yaw(M_PI / 2));  // facing -x
    ASSERT_TRUE(boat.set_pos({2, 2, 2}));
    // The quarter turn swings the offset's -0.3 in z to +0.3 in x, so the boat at (2,2,2) puts the
    // rider at x = 2.3.
    EXPECT_TRUE(near(*rider.get_pos(), {2.3, 3.1, 2}));
    // A rider cannot be moved on its own, nor made its own parent's parent.
    EXPECT_FALSE(rider.set_pos({9, 9, 9}));
    // Either call would close a loop, in which no object has a position of its own to start from.
    EXPECT_FALSE(boat.set_attach(rider));
    EXPECT_FALSE(rider.set_attach(rider));
    EXPECT_EQ(boat.get_children(), std::vector<ObjectRef>{rider});
    // The parent moving by itself carries the rider along.
    ASSERT_TRUE(boat.set_velocity({1, 0, 0}));
    game.step(0.5);
    // The boat moves 1 * 0.5 to x = 2.5, and the offset adds 0.3.
    EXPECT_TRUE(near(*rider.get_pos(), {2.8, 3.1, 2}));
    ASSERT_EQ(rider.get_attach()->parent, boat);

    boat.remove();
    EXPECT_FALSE(rider.get_attach());
    // Detaching leaves the rider where it was last carried, not where it stood before attaching,
    // and from then on set_pos works again.
    EXPECT_TRUE(near(*rider.get_pos(), {2.8, 3.1, 2}));
    EXPECT_TRUE(rider.set_pos({0, 3, 0}));
}

TEST_F(ObjectHandles, ReattachingReplacesTheOldParent) {
    ObjectRef a = add({0, 2, 0}), b = add({4, 2, 0}), c = add({8, 2, 0});
    ASSERT_TRUE(c.set_attach(a));
    // No detach is needed first. The new attachment must also take `c` off the old parent's list
    // of children, or it would be listed under both.
    ASSERT_TRUE(c.set_attach(b, "bone", {0, 0, 0}, {0, 90, 0}));
    EXPECT_TRUE(a.get_children().empty());
    EXPECT_EQ(b.get_children(), std::vector<ObjectRef>{c});
    EXPECT_EQ(c.get_attach()->bone, "bone");
    EXPECT_EQ(*c.get_pos(), (Vec3{4, 2, 0}));
    EXPECT_TRUE(c.set_detach());
    // Answers true only if there was a parent to leave.
    EXPECT_FALSE(c.set_detach());
    EXPECT_TRUE(b.get_children().empty());
}

TEST(Color, TextsParseAndPrint) {
    // Short forms double each digit, so the 8 in "#f008" becomes 0x88. Printing uses the long form
    // in lower case and leaves out the alpha when it is 255. Refused are a missing #, digits that
    // are not hexadecimal, a wrong length such as five, and empty text.
    struct Case {
        const char* text;
        std::optional<Color> color;
        const char* back;
    } cases[] = {
        {"#ffffff", Color{255, 255, 255, 255}, "#ffffff"},
        {"#0000FF55", Color{0, 0, 255, 0x55}, "#0000ff55"},
        {"#f00", Color{255, 0, 0, 255}, "#ff0000"},
        {"#f008", Color{255, 0, 0, 0x88}, "#ff000088"},
        {"ffffff", std::nullopt, ""},
        {"#ggg", std::nullopt, ""},
        {"#12345", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        auto got = Color::parse(c.text);
        EXPECT_EQ(got, c.color) << c.text;
        if (got) {
            EXPECT_EQ(got->to_string(), c.back) << c.text;
        }
    }
}

TEST_F(ObjectHandles, NametagsAndPropertiesAreKept) {
    ObjectRef r = add({0, 2, 0});
    ASSERT_TRUE(r.set_nametag_attributes("Guard", "#0000ff55"));
    EXPECT_EQ(r.get_nametag_attributes()->text, "Guard");
    EXPECT_EQ(r.get_nametag_attributes()->color, (Color{0, 0, 255, 0x55}));
    // A bad colour changes nothing.
    EXPECT_FALSE(r.set_nametag_attributes("Other", "blue-ish"));
    EXPECT_EQ(r.get_nametag_attributes()->text, "Guard");
    EXPECT_TRUE(game.log().contains("blue-ish"));

    // This is a copy: edits to it reach the object only through set_properties, which takes the
    // whole set back.
    auto props = *r.get_properties();
    props.textures = {"a.png^[colorize:#ff000080"};
    props.visual = "mesh";
    ASSERT_TRUE(r.set_properties(props));
    EXPECT_EQ(r.get_properties()->textures, props.textures);
    // With no selection box set, the collision box stands in for it.
    EXPECT_EQ(r.get_properties()->selection_box(), props.collisionbox);
    ASSERT_TRUE(r.set_animation(0, 79, 30, 0, true));
    EXPECT_EQ(r.get_animation()->frame_end, 79);
    // Yaw is stored as set.
    ASSERT_TRUE(r.set_yaw(6.78));
    // 6.78 is more than a full turn (about 6.283); wrapping would have given about 0.497.
    EXPECT_EQ(*r.get_yaw(), 6.78);
}

}  // namespace
}  // namespace engine::test
