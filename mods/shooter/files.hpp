#pragma once
// The weapon files the start file loads, each behind its switch.
#include <string>
#include <vector>

#include "engine/crafting.hpp"
#include "engine/game.hpp"
#include "mods/shooter/shooter.hpp"

namespace shooter {

// A shaped recipe, rows top to bottom ("" an empty cell).
inline engine::CraftRecipe shaped(std::string output, std::vector<std::vector<std::string>> rows) {
    engine::CraftRecipe r;
    r.output = std::move(output);
    r.recipe = std::move(rows);
    return r;
}

void load_crossbow(engine::Game& game, Shooter& sh);
void load_guns(engine::Game& game, Shooter& sh);
void load_flaregun(engine::Game& game, Shooter& sh);
void load_grapple(engine::Game& game, Shooter& sh);
void load_grenade(engine::Game& game, Shooter& sh);
void load_rocket(engine::Game& game, Shooter& sh);
void load_turret(engine::Game& game, Shooter& sh);

}  // namespace shooter
