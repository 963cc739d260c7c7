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
// Senses, body and surroundings: set their behaviours on the table.
void load_body(engine::Game& game, Orvik& o);
void load_surroundings(engine::Game& game, Orvik& o);
// Target search, fighting, fleeing, idle acts and company (speech is the chat file).
void load_targets(engine::Game& game, Orvik& o);
void load_fight(engine::Game& game, Orvik& o);
void load_flee(engine::Game& game, Orvik& o);
void load_idle(engine::Game& game, Orvik& o);
void load_company(engine::Game& game, Orvik& o);
// The inventory, digging and placing, tool use through a player proxy, path markers.
void load_inventory(engine::Game& game, Orvik& o);
void load_digging(engine::Game& game, Orvik& o);
void load_proxy(engine::Game& game, Orvik& o);
void load_markers(engine::Game& game, Orvik& o);
// Sleeping and dying, light seeking, spoken requests, self-crafting, gifts, doors, beds and chair.
void load_sleep(engine::Game& game, Orvik& o);
void load_seeklight(engine::Game& game, Orvik& o);
void load_requests(engine::Game& game, Orvik& o);
void load_crafting(engine::Game& game, Orvik& o);
void load_gifts(engine::Game& game, Orvik& o);
void load_doors(engine::Game& game, Orvik& o);
void load_beds(engine::Game& game, Orvik& o);
// Building plans and build paths, the building tools, the house generator, mining and building work.
void load_buildplan(engine::Game& game, Orvik& o);
void load_buildtools(engine::Game& game, Orvik& o);
void load_house(engine::Game& game, Orvik& o);
void load_mining(engine::Game& game, Orvik& o);
void load_building(engine::Game& game, Orvik& o);

}  // namespace orvik
