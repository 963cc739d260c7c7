// The building tools: the size form, copying a box into a plan, generating a house.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/chat.hpp"
#include "engine/facedir.hpp"
#include "engine/form_parser.hpp"
#include "engine/forms.hpp"
#include "engine/protection.hpp"
#include "mods/orvik/fixture.hpp"

namespace orvik::test {
namespace {

// Drives the two building tools the way a player would: the tool goes in the hand, is used or
// placed on a node, and the result is read from the open form, the player's chat or the state in
// `o`. A size has to be set before a copy can be made. It sits in o->buildingtool, one value for
// the whole mod rather than one per player, so a size ann submits also governs bob's copy.
class BuildToolsTest : public OrvikTest {
protected:
    // Gives the player the tool in hand and uses it (left click) or places it (right click) on
    // the node at `under`, then lets the deferred form show.
    void tool(const std::string& name, const std::string& item, Vec3 under, bool place_it) {
        engine::Player& p = player(name);
        p.inventory().set_stack("main", p.get_wield_index(), engine::ItemStack(item));
        // The second position is the node above, so the click lands on the top face of `under`.
        const auto pointed = engine::PointedThing::node(under, under + Vec3(0, 1, 0));
        if (place_it)
            game.interact().place_item(p, pointed);
        else
            game.interact().use_item(p, pointed);
        game.run(0.2);
    }
    // Submits with the elements of whatever form is open, and gives false if none is. True means
    // the submission was handled, not that the size was taken: a refused size also gives true, so
    // check o->buildingtool. The journal is cleared first so that later reads see the reply and
    // nothing older.
    bool submit_size(const std::string& name, const std::string& size) {
        auto form = game.forms().open_form(name);
        if (!form) return false;
        game.chat().clear_journal();
        return game.forms().submit(name, "orvik.buildxy", engine::form_submission(form->elements, "set", {{"size", size}}));
    }
    // Gives "" when the player has been told nothing, so silence can be compared like any other
    // text.
    std::string told(const std::string& name) {
        auto lines = game.chat().recent(name, 1);
        return lines.empty() ? "" : lines.back();
    }
    // The cell names of a plan's cell list, runs expanded.
    static std::vector<std::string> cells(const std::string& plan) {
        // The cell list starts after the last '+'. "default:stone 2!air 2!" becomes stone, stone,
        // air, air. f[1] is read unchecked, so this relies on plan_pieces giving no empty piece
        // for the closing '!'.
        std::vector<std::string> out;
        const std::string list = plan.substr(plan.rfind('+') + 1);
        for (std::string_view run : Orvik::plan_pieces(list, '!')) {
            auto f = Orvik::plan_pieces(run, ' ');
            out.insert(out.end(), size_t(std::stoi(std::string(f[1]))), std::string(f[0]));
        }
        return out;
    }
};

TEST_F(BuildToolsTest, ToolsAreRegisteredWithoutRecipe) {
    struct Case {
        const char* name;
        const char* description;
        const char* image;
    } cases[] = {
        {"orvik:copy", "Copy building tool", "default_stick.png^[colorize:#ffff00aa"},
        {"orvik:genbuildingtool", "Generate building tool", "default_stick.png^[colorize:#ff0000aa"},
    };
    for (const Case& c : cases) {
        const engine::ItemDef* d = game.registry().item(c.name);
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_TRUE(d->is_tool()) << c.name;
        EXPECT_EQ(d->description, c.description);
        EXPECT_EQ(d->inventory_image, c.image);
        EXPECT_EQ(d->range, 7);
        // Group value 0 means the tool is not in the hiding group and stays listed in the creative
        // inventory.
        EXPECT_EQ(d->group("not_in_creative_inventory"), 0);
    }
}

TEST_F(BuildToolsTest, SizeFormTakesThreeSmallWholeNumbersOnly) {
    tool("ann", "orvik:copy", {0, kGround, 0}, false);
    auto form = game.forms().open_form("ann");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->formname, "orvik.buildxy");
    ASSERT_NE(engine::find_element(form->elements, "size"), nullptr);
    const engine::FormElement* set = engine::find_element(form->elements, "set");
    ASSERT_NE(set, nullptr);
    // The button closes the form, which is why the loop below uses the tool again before each
    // size.
    EXPECT_TRUE(set->exit);
    EXPECT_EQ(set->label, "set");

    struct Case {
        const char* size;
        bool taken;
        std::optional<Vec3> after;
    } cases[] = {
        {"3 1", false, std::nullopt},
        {"3 x 3", false, std::nullopt},
        {"  3  1 3 ", true, Vec3(3, 1, 3)},
        {"4 2", false, Vec3(3, 1, 3)},  // the old size stays
        {"-1 2 2", false, Vec3(3, 1, 3)},
        {"51 1 1", false, Vec3(3, 1, 3)},
        {"1.5 1 1", false, Vec3(3, 1, 3)},
        {"50 0 2 9", true, Vec3(50, 0, 2)},
    };
    // The rows depend on their order: a refused size must leave the last accepted one in place, so
    // `after` repeats (3, 1, 3) until "50 0 2 9" replaces it. That row also shows that 0 and 50
    // are within range and that a fourth number is ignored, while 51, negatives and fractions are
    // refused.
    for (const Case& c : cases) {
        tool("ann", "orvik:copy", {0, kGround, 0}, false);
        ASSERT_TRUE(submit_size("ann", c.size)) << c.size;
        EXPECT_EQ(o->buildingtool, c.after) << c.size;
        const std::vector<std::string> lines = game.chat().recent("ann", 2);
        ASSERT_FALSE(lines.empty()) << c.size;
        // The reply has to come first; a further line after it is tolerated.
        EXPECT_EQ(lines.front(), c.taken ? "area size set, now place the tool" : "set area size: <x> <y> <z>") << c.size;
    }
}

TEST_F(BuildToolsTest, SizeSubmissionIsCheckedAgainstWhoMayGiveIt) {
    tool("ann", "orvik:copy", {0, kGround, 0}, false);
    // The tool left the player's hands before the form came back.
    player("ann").inventory().set_stack("main", player("ann").get_wield_index(), engine::ItemStack());
    // The submission still counts as handled, but the size is dropped because the hand is checked
    // when the fields arrive, not just when the form is shown.
    ASSERT_TRUE(submit_size("ann", "3 1 3"));
    EXPECT_FALSE(o->buildingtool);
    // Never shown the form: a direct call is refused too.
    player("bob").inventory().set_stack("main", 1, engine::ItemStack("orvik:copy"));
    // Bob already holds the tool here, so the refusal can come from nothing but the form he was
    // never shown.
    EXPECT_FALSE(o->buildxy_fields(player("bob"), {{"size", "3 1 3"}, {"set", "set"}}));
    EXPECT_FALSE(o->buildingtool);
    // Shown it and holding the tool: taken.
    o->form("bob");
    EXPECT_TRUE(o->buildxy_fields(player("bob"), {{"size", "3 1 3"}, {"set", "set"}}));
    EXPECT_EQ(o->buildingtool, Vec3(3, 1, 3));
}

// Facing picks the direction in which x and z run from the corner, while y runs upward. The marks
// are mirrored by the same signs, so one expected list fits all four facings.
TEST_F(BuildToolsTest, CopyScansAlongTheFacingsSigns) {
    // Sizes are offsets to the last cell, not counts: 3 1 3 covers 4 x 2 x 4 cells.
    o->buildingtool = Vec3(3, 1, 3);
    const Vec3 corner{0, kGround + 1, 0};
    struct Case {
        int facing;
        int xs, zs;
    } cases[] = {{0, -1, 1}, {1, 1, 1}, {2, 1, -1}, {3, -1, -1}};
    for (const Case& c : cases) {
        lay_ground();
        game.map().set_node(corner + Vec3(1 * c.xs, 1, 2 * c.zs), {"default:wood"});
        game.map().set_node(corner + Vec3(3 * c.xs, 0, 3 * c.zs), {"default:stone"});
        const std::optional<std::string> plan = o->copy_plan(corner, c.facing);
        ASSERT_TRUE(plan) << c.facing;
        EXPECT_EQ(plan->substr(0, 8), "3 1 3+++") << c.facing;
        const std::vector<std::string> names = cells(*plan);
        ASSERT_EQ(names.size(), 32u) << c.facing;  // 4 x 2 x 4
        std::vector<std::string> expect(32, "air");
        // Cells run with z fastest, then x, then y, so the index is y * 16 + x * 4 + z: here 16 +
        // 4 + 2 = 22.
        expect[16 + 4 + 2] = "default:wood";  // y 1, x 1, z 2
        expect[12 + 3] = "default:stone";     // y 0, x 3, z 3
        EXPECT_EQ(names, expect) << c.facing;
        // Between the size and the cells stands the material list, with a total for each node
        // name. The 30 air cells are left out of it.
        EXPECT_NE(plan->find("+++default:stone 1!default:wood 1!+"), std::string::npos) << *plan;
        EXPECT_FALSE(o->status);  // the status display is back off
    }
}

TEST_F(BuildToolsTest, CopiedPlanIsShownAndBuildsTheSameBox) {
    tool("ann", "orvik:copy", {0, kGround, 0}, true);  // no size yet: the size form
    ASSERT_TRUE(game.forms().open_form("ann"));
    EXPECT_EQ(game.forms().open_form("ann")->formname, "orvik.buildxy");
    ASSERT_TRUE(submit_size("ann", "1 0 1"));

    // Another player's copy uses the same size; facing +x keeps the box as it stands.
    for (int quarter = 0; quarter < 4 && engine::dir_to_facedir(player("bob").get_look_dir()) != 1; ++quarter)
        player("bob").set_look_horizontal(quarter * M_PI / 2);
    // Facing 1 runs both x and z upward, so plan offsets match world offsets from the corner.
    ASSERT_EQ(engine::dir_to_facedir(player("bob").get_look_dir()), 1);
    // Stone at x 0 and air at x 1: with z fastest, the scan reads two stones and then two airs,
    // giving two runs.
    for (int z = 0; z <= 1; ++z) {
        game.map().set_node({0, kGround, double(z)}, {"default:stone"});
        game.map().set_node({1, kGround, double(z)}, {"air"});
    }
    // The copy starts at the pointed node itself, not the one above it, so with y size 0 it takes
    // in just the layer at kGround.
    tool("bob", "orvik:copy", {0, kGround, 0}, true);
    auto form = game.forms().open_form("bob");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->formname, "orvik.buildxyX");
    const engine::FormElement* area = engine::find_element(form->elements, "text");
    ASSERT_NE(area, nullptr);
    const std::string plan = "1 0 1+++default:stone 2!+default:stone 2!air 2!";
    EXPECT_EQ(area->default_text, plan);
    bool tip = false;
    for (const engine::FormElement* e : engine::elements_of(form->elements, "tooltip"))
        tip = tip || (e->args.size() > 1 && e->args[1] == "Copy the data (CTRL+A, CTRL+C)\nDo not change the code, its exactly calculated");
    EXPECT_TRUE(tip);

    Bot& b = bot(add());
    b.house = plan;
    const auto r = o->buildpath(b, false, Vec3(0.5, 1, 0.5));
    ASSERT_TRUE(r.has_path());
    // Four cells but two steps: air gives the bot nothing to place. The positions are the stones'
    // offsets from the copied corner.
    ASSERT_EQ(r.path.size(), 2u);
    EXPECT_EQ(r.path[0].pos, Vec3(0, 0, 0));
    EXPECT_EQ(r.path[1].pos, Vec3(0, 0, 1));

    // A box of air only copies into a plan bots refuse.
    b.house = *o->copy_plan({0, 10, 0}, 1);
    // With no materials the list between the third and fourth '+' is empty, hence four in a row.
    // All 2 x 1 x 2 cells fold into one run.
    EXPECT_EQ(b.house, "1 0 1++++air 4!");
    EXPECT_EQ(o->buildpath(b, true, std::nullopt).kind, Orvik::BuildPathResult::Kind::None);
}

TEST_F(BuildToolsTest, CopyRefusesAnUnloadedBox) {
    o->buildingtool = Vec3(3, 0, 0);
    std::string why;
    // With x size 3 and facing 1 the scan runs from kMax - 1 to kMax + 2. The box begins inside
    // and ends outside, and the copy is refused as a whole instead of being cut short.
    EXPECT_FALSE(o->copy_plan({kMax - 1, 1, 0}, 1, &why));
    EXPECT_NE(why.find("not loaded"), std::string::npos);
}

TEST_F(BuildToolsTest, GenerateToolRefusesBlockedOrProtectedBoxes) {
    std::vector<Vec3> built;
    // Stands in for the real generator, so what is tested is the tool's check of the site and what
    // it hands on. No house is built.
    o->generate_house = [&built](const Orvik::HouseSite& site) {
        EXPECT_EQ(site.player, "ann");
        EXPECT_EQ(site.bot, nullptr);
        built.push_back(site.pos);
        return true;
    };
    std::optional<Vec3> guarded;
    // True claims the position as protected; nullopt leaves the decision to others. `guarded` is
    // captured by reference, so each row can move the protected node without registering another
    // handler.
    game.protection().register_protection([&guarded](Vec3 p, const std::string& name) -> std::optional<bool> {
        if (guarded && p == *guarded && name == "ann") return true;
        return std::nullopt;
    });
    const Vec3 base{0, kGround + 1, 0};
    struct Case {
        const char* what;
        std::optional<Vec3> tree, guard;
        const char* told;
    } cases[] = {
        {"tree", base + Vec3(3, 2, 3), std::nullopt, "orvik: area not able: default:tree"},
        {"protected in the box", std::nullopt, base + Vec3(10, 7, 10), "orvik: area not able: air"},
        {"protected where the house reaches", std::nullopt, base + Vec3(20, 15, 20), "orvik: area not able: air"},
        {"clear", std::nullopt, base + Vec3(26, 0, 0), ""},
    };
    // The protected offsets (10, 7, 10) and (20, 15, 20) must both block the house, while (26, 0,
    // 0) must not, so the checked area reaches past the first but does not take in the last.
    for (const Case& c : cases) {
        lay_ground();
        if (c.tree) game.map().set_node(*c.tree, {"default:tree"});
        guarded = c.guard;
        built.clear();
        game.chat().clear_journal();
        tool("ann", "orvik:genbuildingtool", {0, kGround, 0}, false);
        if (*c.told) {
            // The message names the node at the refused position, so a protected empty spot reads
            // "air".
            EXPECT_EQ(told("ann"), c.told) << c.what;
            EXPECT_TRUE(built.empty()) << c.what;
        } else {
            // Comparing the whole list also proves that the generator ran exactly once, starting
            // one node above the clicked one.
            EXPECT_EQ(built, std::vector<Vec3>{base}) << c.what;
        }
    }
}

}  // namespace
}  // namespace orvik::test
