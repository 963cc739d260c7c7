// The inventory forms as played: the creative pages of the survival world for a player with the
// "creative" right, and the inventory browser with its crafting guide in the creative world.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/inventories.hpp"
#include "engine/inventory.hpp"
#include "engine/players.hpp"
#include "engine/registry.hpp"
#include "played/played_world.hpp"

namespace {

using played::PlayedWorld;
using played::World;

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Presses the first choice of the open form whose line holds `part`, as the player types it.
std::string press(PlayedWorld& world, const std::string& part) {
    std::string form = world.type("form");
    size_t at = form.find(part);
    if (at == std::string::npos) return "no choice \"" + part + "\" in:\n" + form;
    size_t line = form.rfind('\n', at) + 1;
    size_t paren = form.find(')', line);
    return world.type("form " + form.substr(line, paren - line));
}

// The "p / q" page label of a paged list.
std::string page_label(int page, int count) {
    return "  " + std::to_string(page) + " / " + std::to_string(count) + "\n";
}

TEST(PlayedInventoryForms, TheCreativeRightReadsAsTheBrowserGivesIt) {
    for (World w : {World::freeworld, World::adventure}) {
        PlayedWorld world(w);
        ASSERT_TRUE(world.ok()) << world.error();
        const auto& privs = world.game().players().registered_privileges();
        ASSERT_TRUE(privs.count("creative"));
        EXPECT_EQ(privs.at("creative").description, "Can use the creative inventory");
        EXPECT_FALSE(privs.at("creative").give_to_singleplayer);
    }
}

TEST(PlayedInventoryForms, CreativePagesListEveryItemForAPlayerWithTheRight) {
    PlayedWorld world(World::adventure);
    ASSERT_TRUE(world.ok()) << world.error();
    engine::Players& players = world.game().players();
    const std::string& me = world.player_name();
    // Survival play has no creative pages; an operator's grant brings them at the next join.
    EXPECT_FALSE(has(world.type("form inv"), "Tab \"All\""));
    world.type("form quit");
    ASSERT_TRUE(players.grant(me, "creative"));
    players.leave(me);
    ASSERT_TRUE(players.join(me).valid());

    std::string form = world.type("form inv");
    for (const char* tab :
         {"Tab \"Crafting\"", "Tab \"All\" (shown)", "Tab \"Nodes\"", "Tab \"Tools\"", "Tab \"Items\""})
        EXPECT_TRUE(has(form, tab)) << tab << "\n" << form;
    const engine::Inventory* list = world.game().inventories().get_detached("creative_" + me);
    ASSERT_NE(list, nullptr);
    const int all = list->get_size("main");
    EXPECT_GT(all, 300);
    EXPECT_TRUE(has(form, page_label(1, (all + 23) / 24))) << form;

    // Search by description, in any case; then take a stack: the list keeps it.
    world.type("form set creative_filter Mese");
    form = press(world, "? - Search");
    const int found = list->get_size("main");
    EXPECT_GT(found, 0);
    EXPECT_LT(found, 24);
    EXPECT_TRUE(has(form, page_label(1, 1))) << form;
    const std::string first = list->get_stack("main", 1).name;
    EXPECT_NE(first.find("mese"), std::string::npos) << first;
    engine::Player& player = world.player();
    ASSERT_TRUE(world.game().inventories().do_inventory_action(
        player, engine::InventoryAction::take(engine::InventoryLocation::detached("creative_" + me), "main",
                                              1, me, "main", 1)));
    EXPECT_EQ(player.inventory().get_stack("main", 1).name, first);
    EXPECT_EQ(list->get_stack("main", 1).name, first);

    // The "Tools" tab lists tools only, under the same search.
    form = press(world, "Tab \"Tools\"");
    EXPECT_TRUE(has(form, "Tab \"Tools\" (shown)")) << form;
    for (int i = 1; i <= list->get_size("main"); ++i) {
        const engine::ItemDef* def = world.game().registry().item(list->get_stack("main", i).name);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->type, engine::ItemType::Tool) << def->name;
    }
}

TEST(PlayedInventoryForms, TheBrowserListsItemsAtJoinAndItsGuideFillsTheGridAndGives) {
    PlayedWorld world(World::freeworld);
    ASSERT_TRUE(world.ok()) << world.error();
    // Before any server step the list is already there.
    std::string form = world.type("form inv");
    EXPECT_FALSE(has(form, page_label(0, 0))) << form;
    EXPECT_TRUE(has(form, page_label(1, 0).substr(0, 6))) << form;  // "  1 / "

    world.type("form set searchbox default:wood");
    form = press(world, "? (searchbutton)");
    form = press(world, "(item_button_recipe_default:wood)");
    EXPECT_TRUE(has(form, "Result: Wooden Planks (default:wood)")) << form;
    EXPECT_TRUE(has(form, "To craft grid:")) << form;
    EXPECT_TRUE(has(form, "Give me:")) << form;

    // The grid filler moves the ingredient from the main list into the crafting grid.
    engine::Player& player = world.player();
    EXPECT_EQ(world.type("give default:tree 5"), "Gave 5 default:tree.\n");
    press(world, "1 (craftguide_craft_1)");
    int in_grid = 0;
    for (const auto& stack : player.inventory().get_list("craft"))
        if (stack.name == "default:tree") in_grid += stack.count;
    EXPECT_EQ(in_grid, 1);
    EXPECT_EQ(player.inventory().get_stack("craftpreview", 1).to_string(), "default:wood 4");

    // Creative play may take the item itself.
    press(world, "Crafting Guide (craftguide)");
    press(world, "10 (craftguide_giveme_10)");
    EXPECT_TRUE(player.inventory().contains_item("main", engine::ItemStack("default:wood 10")));
}

}  // namespace
