// The base package: makes its table and registers its content, in this order.
#include <memory>

#include "engine/game.hpp"
#include "engine/packages.hpp"
#include "mods/default/default.hpp"

namespace default_ {

// The registrations of the furniture, books, keys and trees come from their own files; a weak
// reference lets the package load while one of them is still missing.
void register_chests(engine::Game&, Default&) __attribute__((weak));
void register_furniture(engine::Game&, Default&) __attribute__((weak));
void register_books_and_keys(engine::Game&, Default&) __attribute__((weak));
void register_trees(engine::Game&, Default&) __attribute__((weak));

namespace {

void load(engine::Game& game) {
    auto table = std::make_shared<Default>(game);
    game.set_table("default", table);
    Default& d = *table;
    register_nodes(game, d);
    if (register_chests) register_chests(game, d);
    if (register_furniture) register_furniture(game, d);
    register_tools(game, d);
    register_craftitems(game, d);
    if (register_books_and_keys) register_books_and_keys(game, d);
    register_crafting(game, d);
    if (register_trees) register_trees(game, d);
    register_mapgen(game, d);
}

const engine::PackageRegistration registration{{.name = "default", .dir = "mods/default", .load = load}};

}  // namespace

}  // namespace default_
