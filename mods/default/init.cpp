// The base package: makes its table and registers its content, in this order.
#include <memory>

#include "engine/game.hpp"
#include "engine/packages.hpp"
#include "mods/default/default.hpp"

namespace default_ {

namespace {

void load(engine::Game& game) {
    auto table = std::make_shared<Default>(game);
    game.set_table("default", table);
    Default& d = *table;
    register_nodes(game, d);
    register_chests(game, d);
    register_furniture(game, d);
    register_tools(game, d);
    register_craftitems(game, d);
    register_books_and_keys(game, d);
    register_crafting(game, d);
    register_trees(game, d);
    register_mapgen(game, d);
}

const engine::PackageRegistration registration{{.name = "default", .dir = "mods/default", .load = load}};

}  // namespace

}  // namespace default_
