// Signs and their text, ladders and fences.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/forms.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/protection.hpp"
#include "mods/default/fixture.hpp"
#include "mods/default/furniture.hpp"

namespace default_::test {
namespace {

using engine::Vec3;

// Checks furniture from its definition to its behaviour in the world: writing on signs through
// their form, the direction stored when signs and ladders are placed, what happens when their wall
// goes, and the fields and recipes of ladders and fences. The helpers all work on one sign
// position: send opens the form there and submits fields, and meta and has_meta read back what the
// sign stored. A test has to set a sign at that position before it uses them.
class FurnitureTest : public DefaultTest {
protected:
    // One node above the grass. The form name in send and the log text expected in WritingASign
    // spell out the same coordinates, so they must change together with this.
    const Vec3 kSign{2, 1, 0};

    // Opens the sign's form for the player and sends the fields.
    void send(engine::Player& p, const engine::FormFields& fields) {
        game.forms().show_node_formspec(p.name(), kSign);
        game.forms().submit(p.name(), "nodemeta:2,1,0", fields);
    }
    // A node without metadata reads as an empty text, the same as a key stored empty; has_meta
    // tells the two apart.
    std::string meta(const std::string& key) {
        const engine::NodeMeta* m = game.map().find_meta(kSign);
        return m ? m->get_string(key) : "";
    }
    bool has_meta(const std::string& key) {
        const engine::NodeMeta* m = game.map().find_meta(kSign);
        return m && m->contains(key);
    }
};

TEST_F(FurnitureTest, WritingASign) {
    engine::Player& ann = player("ann");
    engine::Player& bob = player("bob");
    // Answers true for bob and false for ann, so the whole world is protected against bob alone.
    game.protection().register_protection([](Vec3, const std::string& name) -> std::optional<bool> {
        return name == "bob";
    });
    set(kSign, "default:sign_wall_wood", 1);
    // Asks for the key itself, because meta would return the same empty text whether or not it was
    // stored.
    EXPECT_FALSE(has_meta("text"));
    EXPECT_FALSE(has_meta("infotext")) << "a new sign says nothing";
    EXPECT_EQ(meta("formspec"), "field[text;;${text}]");

    struct Case {
        const char* what;
        engine::Player* who;
        engine::FormFields fields;
        const char* text;      // stored afterwards
        const char* infotext;  // stored afterwards
    };
    // The rows run in order on the same sign and build on each other: "Hello" from the first must
    // survive the second, which sends no text field, and the third, which protection refuses. An
    // empty text is a real write, and leaves an infotext of just the two quotes.
    const Case cases[] = {
        {"a text", &ann, {{"text", "Hello"}}, "Hello", "\"Hello\""},
        {"closed without the field", &ann, {{"quit", "true"}}, "Hello", "\"Hello\""},
        {"protected against the writer", &bob, {{"text", "Mine"}}, "Hello", "\"Hello\""},
        {"an empty text", &ann, {{"text", ""}}, "", "\"\""},
        {"control characters", &ann, {{"text", "a\nb\x1b[0m"}}, "a\nb\x1b[0m", "\"a\nb\x1b[0m\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Read anew for each row, so the check below sees only the violations of this one
        // submission: one for bob, none for ann.
        const uint64_t violations = game.protection().violation_count();
        send(*c.who, c.fields);
        EXPECT_EQ(meta("text"), c.text);
        EXPECT_EQ(meta("infotext"), c.infotext);
        EXPECT_EQ(game.protection().violation_count(), violations + (c.who == &bob ? 1 : 0));
    }
    EXPECT_TRUE(game.log().contains("ann wrote \"Hello\" to sign at (2,1,0)"));

    // The form opens again with the text in it, escaped for the form.
    send(ann, {{"text", "x]y;z"}});
    // A bare ] or ; would be read as part of the form's own syntax and cut the text short, so each
    // gets a backslash when ${text} is filled in.
    EXPECT_EQ(game.forms().node_formspec(kSign), std::optional<std::string>("field[text;;x\\]y\\;z]"));
}

TEST_F(FurnitureTest, ASignKeepsAnyTextAsSentAndLogsItOnOneLine) {
    engine::Player& ann = player("ann");
    set(kSign, "default:sign_wall_steel", 1);
    // The start is 13 bytes, with a newline and a control character in it. The loop adds two bytes
    // at a time until the size reaches 2001, so the text is long as well as awkward.
    std::string text = "first\nsecond\x01";
    while (text.size() < 2000) text += "\xc3\xa9";  // two-byte letters
    send(ann, {{"text", text}});
    EXPECT_EQ(meta("text"), text);
    EXPECT_EQ(meta("infotext"), "\"" + text + "\"");
    bool found = false;
    for (const auto& line : game.log().journal()) {
        if (line.text.find(" wrote \"") == std::string::npos) continue;
        found = true;
        // The newline and the \x01 must each show up as a space in the log, while the sign itself
        // keeps the original bytes.
        EXPECT_NE(line.text.find("\"first second "), std::string::npos);
        EXPECT_EQ(line.text.find('\n'), std::string::npos);
        // The line holds the text plus the words around it, so anything not longer than the text
        // would mean it was cut.
        EXPECT_GT(line.text.size(), text.size());
    }
    // Without this the test would pass when no line about the writing was logged at all.
    EXPECT_TRUE(found);
}

TEST_F(FurnitureTest, SignsAndLaddersTakeTheFaceTheyArePlacedOn) {
    engine::Player& ann = player("ann");
    set(Vec3(4, 3, 0), "default:stone");  // a ceiling
    set(Vec3(5, 1, 0), "default:stone");  // a wall at +x
    struct Case {
        Vec3 under, above;
        int param2;
    };
    // The first and third rows fill the same node, (4,1,0), and differ only in the node pointed
    // at, so 1 against 2 shows that param2 comes from the face and not from the position. The node
    // is cleared before each placement because an earlier row may have filled it.
    const Case cases[] = {
        {Vec3(4, 0, 0), Vec3(4, 1, 0), 1},  // floor
        {Vec3(4, 3, 0), Vec3(4, 2, 0), 0},  // ceiling
        {Vec3(5, 1, 0), Vec3(4, 1, 0), 2},  // wall at +x
    };
    for (const char* item : {"default:sign_wall_wood", "default:ladder_steel"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(item) + " param2 " + std::to_string(c.param2));
            set(c.above, "air");
            wield(ann, engine::ItemStack(item));
            // Called directly because the fixture's place_on can only point at a top face.
            game.interact().place_item(ann, engine::PointedThing::node(c.under, c.above));
            EXPECT_EQ(at(c.above), item);
            EXPECT_EQ(game.map().get_node(c.above).param2, c.param2);
        }
    }
}

TEST_F(FurnitureTest, SignFallsWithItsWallAndLadderStays) {
    set(Vec3(5, 1, 0), "default:stone");
    set(Vec3(5, 1, 1), "default:stone");
    set(Vec3(4, 1, 0), "default:sign_wall_wood", 2);
    set(Vec3(4, 1, 1), "default:ladder_wood", 2);
    set(Vec3(5, 1, 0), "air");
    set(Vec3(5, 1, 1), "air");
    // Both hung on the +x wall with param2 2. Only the sign is in the attached_node group, which
    // is what makes it drop when its support is removed.
    EXPECT_EQ(at(Vec3(4, 1, 0)), "air");
    EXPECT_EQ(at(Vec3(4, 1, 1)), "default:ladder_wood");
    // Dropped items can be looked for only where this entity kind is registered. The list must
    // hold the sign alone, which also shows that the ladder dropped nothing.
    if (game.objects().entity_kind("__builtin:item")) {
        EXPECT_EQ(dropped(), std::vector<std::string>{"default:sign_wall_wood"});
    }
}

TEST_F(FurnitureTest, LaddersAreClimbedAndWalkedThrough) {
    struct Case {
        const char* name;
        bool by_hand;
        bool flammable;
        bool legacy;
    };
    const Case cases[] = {
        {"default:ladder_wood", true, true, true},
        {"default:ladder_steel", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const engine::NodeDef* d = node_def(c.name);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->drawtype, "signlike");
        EXPECT_TRUE(d->climbable);
        EXPECT_FALSE(d->walkable);
        EXPECT_EQ(d->paramtype2, "wallmounted");
        EXPECT_EQ(d->legacy_wallmounted, c.legacy);
        EXPECT_EQ(d->group("oddly_breakable_by_hand") > 0, c.by_hand);
        EXPECT_EQ(d->group("flammable") > 0, c.flammable);
        EXPECT_EQ(d->group("attached_node"), 0);
    }
    const engine::NodeDef* sign = node_def("default:sign_wall_wood");
    EXPECT_EQ(sign->description, "Wooden Sign");
    EXPECT_EQ(sign->inventory_image, "default_sign_wood.png");
    // Stops the test before the index below if the list is empty. The box is a plate 0.0625 thick
    // against the -x side, 0.625 high and 0.875 wide.
    ASSERT_EQ(sign->node_box.wall_side.size(), 1u);
    EXPECT_EQ(sign->node_box.wall_side[0], (engine::Box{-0.5, -0.3125, -0.4375, -0.4375, 0.3125, 0.4375}));
    // Compares the whole group set, so an extra group such as flammable fails as well as a missing
    // one.
    EXPECT_EQ(node_def("default:sign_wall_steel")->groups, (engine::Groups{{"cracky", 2}, {"attached_node", 1}}));
}

TEST_F(FurnitureTest, FencesFromTheirPlanks) {
    struct Case {
        const char* name;
        const char* description;
        const char* planks;
        const char* planks_texture;
        int choppy;
    };
    const Case cases[] = {
        {"default:fence_wood", "Wooden Fence", "default:wood", "default_wood.png", 2},
        {"default:fence_junglewood", "Jungle Wood Fence", "default:junglewood", "default_junglewood.png", 2},
        {"default:fence_aspen_wood", "Aspen Fence", "default:aspen_wood", "default_aspen_wood.png", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const engine::NodeDef* d = node_def(c.name);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->description, c.description);
        EXPECT_EQ(d->group("choppy"), c.choppy);
        EXPECT_EQ(d->group("fence"), 1);
        // The planks texture lies between two copies of the same overlay, so the three fences
        // differ only in that middle part.
        EXPECT_EQ(d->inventory_image, std::string("default_fence_overlay.png^") + c.planks_texture +
                                          "^default_fence_overlay.png^[makealpha:255,126,126");
        EXPECT_EQ(d->wield_image, d->inventory_image);
        EXPECT_EQ(d->node_box.type, "connected");
        const std::string p = c.planks;
        // Planks, stick, planks in two rows with the bottom row empty gives four fences of the
        // matching wood.
        EXPECT_EQ(craft({p, "default:stick", p, p, "default:stick", p, "", "", ""}).item.to_string(),
                  std::string(c.name) + " 4");
    }
}

}  // namespace
}  // namespace default_::test
