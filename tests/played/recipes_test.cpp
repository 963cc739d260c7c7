// Every recipe of the played game can be made: laying its grid (or feeding the furnace) with
// items it asks for crafts its own output. A recipe that can never be made is a dead entry a
// player meets in the crafting guide: an ingredient nothing is, or another recipe that takes the
// same grid and wins.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/crafting.hpp"
#include "engine/inventory.hpp"
#include "engine/players.hpp"
#include "engine/registry.hpp"
#include "played/played_world.hpp"

namespace {

using played::PlayedWorld;
using played::World;

constexpr size_t kMostTries = 4096;

// The items that may fill a cell of this spec, by name.
std::vector<std::string> candidates(const engine::Registry& reg, const std::string& spec) {
    std::vector<std::string> out;
    if (!spec.starts_with("group:")) {
        if (reg.item(spec)) out.push_back(reg.resolve(spec));
        return out;
    }
    std::vector<std::string> groups;
    for (size_t start = 6; start <= spec.size();) {
        size_t end = std::min(spec.find(',', start), spec.size());
        groups.push_back(spec.substr(start, end - start));
        start = end + 1;
    }
    for (const engine::ItemDef* def : reg.items())
        if (std::all_of(groups.begin(), groups.end(),
                        [&](const std::string& g) { return def->group(g) > 0; }))
            out.push_back(def->name);
    std::sort(out.begin(), out.end());
    return out;
}

std::string describe(const engine::CraftRecipe& r) {
    std::string s = r.type + " -> \"" + r.output + "\" from";
    for (const auto& [index, spec] : r.slots()) s += " " + std::to_string(index) + ":" + spec;
    return s;
}

// Why the recipe cannot be made; "" when some choice of its items makes it.
std::string why_unmakeable(engine::Game& game, const engine::CraftRecipe& r) {
    const engine::Registry& reg = game.registry();
    const engine::ItemStack want(r.output);
    if (!reg.item(want.name)) return "its output is no item";

    std::vector<std::string> specs;
    for (const auto& [index, spec] : r.slots())
        if (std::find(specs.begin(), specs.end(), spec) == specs.end()) specs.push_back(spec);
    std::map<std::string, std::vector<std::string>> choices;
    for (const std::string& spec : specs) {
        choices[spec] = candidates(reg, spec);
        if (choices[spec].empty()) return "no item is \"" + spec + "\"";
    }

    engine::CraftInput input;
    input.method = r.method();
    input.width = r.method() == "normal" ? 3 : 1;
    std::vector<size_t> pick(specs.size(), 0);
    std::string got;
    for (size_t tries = 0; tries < kMostTries; ++tries) {
        std::map<std::string, std::string> item;
        for (size_t i = 0; i < specs.size(); ++i) item[specs[i]] = choices[specs[i]][pick[i]];
        input.items.assign(size_t(input.width * input.width), engine::ItemStack());
        if (r.type == "shaped") {
            for (size_t row = 0; row < r.recipe.size(); ++row)
                for (size_t col = 0; col < r.recipe[row].size(); ++col)
                    if (!r.recipe[row][col].empty())
                        input.items[row * 3 + col] = engine::ItemStack(item[r.recipe[row][col]]);
        } else {
            for (size_t i = 0; i < r.items.size(); ++i) input.items[i] = engine::ItemStack(item[r.items[i]]);
        }
        engine::ItemStack made = game.crafting().get_craft_result(input).first.item;
        if (made.name == reg.resolve(want.name) && made.count == want.count) return "";
        if (tries == 0) got = made.empty() ? "nothing" : "\"" + made.to_string() + "\"";
        size_t i = 0;
        while (i < pick.size() && ++pick[i] == choices[specs[i]].size()) pick[i++] = 0;
        if (i == pick.size()) break;
    }
    return "its items craft " + got;
}

TEST(PlayedRecipes, EveryRecipeCraftsItsOwnOutput) {
    for (World w : {World::adventure, World::freeworld}) {
        SCOPED_TRACE(w == World::adventure ? "adventure" : "freeworld");
        PlayedWorld world(w);
        ASSERT_TRUE(world.ok()) << world.error();
        std::string dead;
        size_t checked = 0;
        for (const engine::CraftRecipe* r : world.game().crafting().all_recipes()) {
            if (r->method() == "fuel" || r->type == "toolrepair") continue;
            ++checked;
            std::string why = why_unmakeable(world.game(), *r);
            if (!why.empty()) dead += "  " + describe(*r) + ": " + why + "\n";
        }
        EXPECT_GT(checked, 300u);
        EXPECT_EQ(dead, "") << "recipes no player can make:\n" << dead;
    }
}

TEST(PlayedRecipes, FrameworkBedsAndFlowerDyesCraftAtThePlayersGrid) {
    PlayedWorld world(World::adventure);
    ASSERT_TRUE(world.ok()) << world.error();
    engine::Player& player = world.player();
    engine::Inventory& inv = player.inventory();
    // What the player's grid shows for these items, laid row by row.
    auto lay = [&](std::vector<std::string> grid) {
        grid.resize(9);
        for (size_t i = 0; i < grid.size(); ++i)
            inv.set_stack("craft", int(i) + 1, engine::ItemStack(grid[i]));
        world.game().crafting().update_craftpreview(player);
        return inv.get_stack("craftpreview", 1).to_string();
    };
    const std::string w = "default:pine_wood";
    EXPECT_EQ(lay({"wool:red", "wool:red", "wool:red", w, w, w}), "orvik:bed");
    EXPECT_EQ(lay({"wool:blue", "wool:blue", "wool:blue", w, w, w}), "orvik:bed_blue");
    EXPECT_EQ(lay({"wool:white", "wool:white", "wool:white", w, w, w}), "beds:bed_bottom");
    EXPECT_EQ(lay({"flowers:rose"}), "dye:red 4");
    // No flower is grey: the guide offers no grey dye from flowers.
    for (const engine::CraftRecipe* r : world.game().crafting().get_all_craft_recipes("dye:grey"))
        ADD_FAILURE() << "a recipe for grey dye: " << describe(*r);
}

}  // namespace
