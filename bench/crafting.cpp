// Craft-result lookup among about 500 recipes (shaped of every size, shapeless, cooking, fuel,
// with groups and aliases), as a player's grid or a furnace asks it.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/crafting.hpp"
#include "engine/game.hpp"
#include "engine/registry.hpp"

namespace {

using namespace engine;

// One game with 501 recipes: 300 shaped, 100 shapeless, 50 cooking, 50 fuel and one tool repair.
// The benchmarks pick their inputs by the arithmetic used here, so changing a formula can change
// what they match.
struct Recipes {
    Game game{GameOptions{{}, engine::default_game_dir(), 1}};

    Recipes() {
        Registry& reg = game.registry();
        for (int i = 0; i < 200; ++i) {
            ItemDef d;
            d.name = "b:item" + std::to_string(i);
            // Every tenth item is in group wood and every seventh in group stone, so item 0, 70
            // and 140 are in both.
            if (i % 10 == 0) d.groups["wood"] = 1;
            if (i % 7 == 0) d.groups["stone"] = 1;
            reg.register_craftitem(d);
        }
        reg.register_alias("b:old", "b:item3");
        Crafting& c = game.crafting();
        // Wraps at 200, so any computed number names a registered item: 203 gives "b:item3".
        auto item = [](int i) { return "b:item" + std::to_string(i % 200); };
        int n = 0;
        // 300 shaped recipes of sizes 1x1 to 3x3, some with group cells.
        for (int i = 0; i < 300; ++i, ++n) {
            // Nine consecutive values of i run through all nine sizes: i = 0 is 1x1, i = 5 is 3
            // wide and 2 high, i = 8 is 3x3.
            int w = 1 + i % 3, h = 1 + (i / 3) % 3;
            CraftRecipe r;
            r.output = item(i + 1) + " 2";
            for (int y = 0; y < h; ++y) {
                std::vector<std::string> row;
                for (int x = 0; x < w; ++x) row.push_back((i + x + y) % 5 == 0 ? "group:wood" : item(i * 7 + x * 3 + y));
                r.recipe.push_back(row);
            }
            c.register_craft(r);
        }
        for (int i = 0; i < 100; ++i, ++n) {
            CraftRecipe r;
            r.type = "shapeless";
            r.output = item(i + 5);
            // One to four ingredients; in every third recipe the first one is a group.
            for (int k = 0; k < 1 + i % 4; ++k) r.items.push_back(k == 0 && i % 3 == 0 ? "group:stone" : item(i * 11 + k));
            c.register_craft(r);
        }
        for (int i = 0; i < 50; ++i, ++n) {
            CraftRecipe r;
            r.type = "cooking";
            r.output = item(i + 9);
            r.items = {item(i * 3)};
            c.register_craft(r);
        }
        for (int i = 0; i < 50; ++i, ++n) {
            CraftRecipe r;
            r.type = "fuel";
            r.items = {i % 5 == 0 ? "group:wood" : item(i * 13)};
            r.burntime = 1 + i;
            c.register_craft(r);
        }
        CraftRecipe repair;
        repair.type = "toolrepair";
        c.register_craft(repair);
    }

    // The grid of shaped recipe i placed at the grid's lower right.
    CraftInput shaped_grid(int i) {
        // Finds the recipe by its output and relies on the first one listed being shaped recipe i.
        // i must stay below 199, since outputs wrap at 200 and this name does not.
        const CraftRecipe& r = *game.crafting().get_all_craft_recipes("b:item" + std::to_string(i + 1)).front();
        CraftInput in{"normal", 3, std::vector<ItemStack>(9)};
        int h = int(r.recipe.size()), w = int(r.recipe[0].size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::string cell = r.recipe[size_t(y)][size_t(x)];
                // A grid holds real items, not groups; item 10 is in group wood because 10 is
                // divisible by 10.
                if (cell == "group:wood") cell = "b:item10";
                // Shifts the recipe to the lower right: a 1x1 recipe lands in slot 8, a 2x2 one in
                // slots 4, 5, 7 and 8.
                in.items[size_t((3 - h + y) * 3 + (3 - w + x))] = ItemStack(cell);
            }
        return in;
    }
};

Recipes& recipes() {
    // Built on first use and shared by all benchmarks, which call this before their timed loop.
    static Recipes r;
    return r;
}

void BM_CraftShaped3x3(benchmark::State& state) {
    Recipes& r = recipes();
    CraftInput in = r.shaped_grid(8);  // a 3x3 recipe
    for (auto _ : state) benchmark::DoNotOptimize(r.game.crafting().get_craft_result(in));
    // Checked once outside the loop, so a lookup that finds nothing is reported as an error
    // instead of a time.
    if (r.game.crafting().get_craft_result(in).first.item.empty()) state.SkipWithError("no match");
}
BENCHMARK(BM_CraftShaped3x3);

void BM_CraftShaped1x1(benchmark::State& state) {
    Recipes& r = recipes();
    // Recipe 0 is a single group:wood cell, so this match goes through a group.
    CraftInput in = r.shaped_grid(0);
    for (auto _ : state) benchmark::DoNotOptimize(r.game.crafting().get_craft_result(in));
    if (r.game.crafting().get_craft_result(in).first.item.empty()) state.SkipWithError("no match");
}
BENCHMARK(BM_CraftShaped1x1);

void BM_CraftNoMatch(benchmark::State& state) {
    Recipes& r = recipes();
    CraftInput in{"normal", 3, std::vector<ItemStack>(9)};
    // Neither 199 nor 198 is divisible by 10 or 7, so no group entry applies, and shaped recipes
    // have no empty cells that would fit this diagonal pair.
    in.items[0] = ItemStack("b:item199");
    in.items[4] = ItemStack("b:item198");
    for (auto _ : state) benchmark::DoNotOptimize(r.game.crafting().get_craft_result(in));
}
BENCHMARK(BM_CraftNoMatch);

void BM_CraftFuel(benchmark::State& state) {
    Recipes& r = recipes();
    CraftInput in{"fuel", 1, {ItemStack("b:item20")}};  // only the group entry matches
    for (auto _ : state) benchmark::DoNotOptimize(r.game.crafting().get_craft_result(in));
    // Fuel recipes are registered without an output, so the burn time shows the match.
    if (r.game.crafting().get_craft_result(in).first.time <= 0) state.SkipWithError("no match");
}
BENCHMARK(BM_CraftFuel);

}  // namespace

BENCHMARK_MAIN();
