#pragma once
// The framework's files, loaded by the entry file in this order; the settings file last.
#include "engine/game.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik {

void load_base(engine::Game& game, Orvik& o);
void load_event(engine::Game& game, Orvik& o);
void load_other(engine::Game& game, Orvik& o);
void load_items(engine::Game& game, Orvik& o);
void load_tasks(engine::Game& game, Orvik& o);
void load_chat(engine::Game& game, Orvik& o);
void load_bot(engine::Game& game, Orvik& o);
void load_extras(engine::Game& game, Orvik& o);
void load_handlers(engine::Game& game, Orvik& o);
void load_settings(engine::Game& game, Orvik& o);
// Senses, body and surroundings (h16): set their behaviours on the table.
void load_body(engine::Game& game, Orvik& o);
void load_surroundings(engine::Game& game, Orvik& o);

}  // namespace orvik
