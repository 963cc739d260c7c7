/*
 * Builds item and recipe definitions and passes them to the game's registry or crafting table, so
 * a creature loader can state one in a single call. The recipe helpers differ in the fields they
 * fill, and a field left alone keeps its CraftRecipe default. The click helper instead asks the
 * creature framework's handlers in turn and reports whether one used the click. No state is held
 * here.
 */
#pragma once
// What the animal files share: food items and the right-click order every animal starts with.
#include <string>

#include <utility>
#include <vector>

#include "engine/actor.hpp"
#include "engine/crafting.hpp"
#include "engine/game.hpp"
#include "engine/interact.hpp"
#include "engine/registry.hpp"
#include "platform/packages/mobs/mobs.hpp"

namespace mobs_animal {

// A craft item; eat > 0 makes its use the platform's eating for that many health points.
inline engine::ItemDef& craftitem(engine::Game& game, const std::string& name, const std::string& description,
                                  const std::string& image, int eat = 0, const std::string& replace = "") {
    engine::ItemDef def;
    def.name = name;
    def.description = description;
    def.inventory_image = image;
    // With eat at 0, as for leather, on_use stays unset and replace is ignored.
    if (eat > 0) def.on_use = game.interact().item_eat_fn(eat, replace);
    // The reference is to the registered definition, not the local one moved away, so a caller can
    // still adjust it: load_cow sets the milk bucket's stack_max this way.
    return game.registry().register_craftitem(std::move(def));
}

inline void cook(engine::Game& game, const std::string& output, const std::string& input, double time = 3,
                 std::vector<std::pair<std::string, std::string>> replacements = {}) {
    engine::CraftRecipe r;
    r.type = "cooking";
    r.output = output;
    r.items = {input};
    r.cooktime = time;
    r.replacements = std::move(replacements);
    game.crafting().register_craft(std::move(r));
}
inline void fuel(engine::Game& game, const std::string& item, double burntime) {
    engine::CraftRecipe r;
    r.type = "fuel";
    r.items = {item};
    r.burntime = burntime;
    game.crafting().register_craft(std::move(r));
}
inline void craft(engine::Game& game, const std::string& output, std::vector<std::vector<std::string>> rows) {
    engine::CraftRecipe r;
    r.output = output;
    r.recipe = std::move(rows);
    game.crafting().register_craft(std::move(r));
}
inline void shapeless(engine::Game& game, const std::string& output, std::vector<std::string> items) {
    engine::CraftRecipe r;
    r.type = "shapeless";
    r.output = output;
    r.items = std::move(items);
    game.crafting().register_craft(std::move(r));
}

// Feeding, protection, then capture; true when one of them took the click.
inline bool feed_protect_capture(mobs::Mobs& m, mobs::Creature& c, engine::Actor& clicker, int count, int hand,
                                 int net, int lasso) {
    // The || chain stops at the first handler that returns true, so one click never both feeds and
    // captures.
    return m.feed_tame(c, clicker, count, true, true) || m.protect(c, clicker) ||
           m.capture_mob(c, clicker, hand, net, lasso, false, std::nullopt);
}

}  // namespace mobs_animal
