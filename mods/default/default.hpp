#pragma once
// The base content package `default`: the world's catalogue of nodes, tools, craft items and
// recipes, chests, signs, books and keys, trees and their growth. Other packages reach it through
// game.table<default_::Default>("default").
#include <string>

#include "engine/game.hpp"

namespace default_ {

class Default : public engine::PackageTable {
public:
    explicit Default(engine::Game& game) : game(game) {}
    engine::Game& game;
};

// The package's registrations, in the order the package runs them at load.
void register_nodes(engine::Game& game, Default& d);
void register_chests(engine::Game& game, Default& d);
void register_furniture(engine::Game& game, Default& d);
void register_tools(engine::Game& game, Default& d);
void register_craftitems(engine::Game& game, Default& d);
void register_books_and_keys(engine::Game& game, Default& d);
void register_crafting(engine::Game& game, Default& d);
void register_trees(engine::Game& game, Default& d);
void register_mapgen(engine::Game& game, Default& d);

}  // namespace default_
