#pragma once
// The threat kinds' shared patterns and the files that give each group of kinds its callbacks,
// items and nodes.
#include <map>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/registry.hpp"
#include "engine/vec.hpp"
#include "mods/orvik/orvik.hpp"
#include "mods/orvik_threats/orvik_threats.hpp"

namespace orvik_nitroglycerine {
class OrvikNitroglycerine;
}

namespace orvik_threats {

// Kind name -> its definition, filled by the roster, then given callbacks by the group files.
using Defs = std::map<std::string, orvik::BotDef>;

// Registers the kinds, items and nodes in the pack's order, by the packages present.
void register_threats(engine::Game& game, OrvikThreats& t, orvik::Orvik& o);
// The roster's definitions (numbers and look only) of the kinds registered in this game.
Defs roster(bool blast, bool fire);
// The kind names in registration order.
const std::vector<std::string>& roster_order();

// The group files: each adds the callbacks of its kinds present in defs, and registers its
// items and nodes.
void gas_kinds(engine::Game& game, OrvikThreats& t, Defs& defs);
void quake_kinds(engine::Game& game, OrvikThreats& t, Defs& defs);
void pull_kinds(engine::Game& game, OrvikThreats& t, Defs& defs);
void terminator_kinds(engine::Game& game, OrvikThreats& t, Defs& defs);
void mimic_kinds(engine::Game& game, OrvikThreats& t, Defs& defs);
void stubborn_kinds(engine::Game& game, OrvikThreats& t, Defs& defs);
void bug_kinds(engine::Game& game, OrvikThreats& t, Defs& defs);
void acid_kinds(engine::Game& game, OrvikThreats& t, Defs& defs);

// --- shared patterns
Fields& fields(orvik::Bot& bot);
// The hit burst at pos: 5 particles over 0.05 s falling apart.
void hit_burst(engine::Game& game, engine::Vec3 pos, const std::string& texture, double minsize = 0.1,
               double maxsize = 2);
// A small cloud of `amount` particles at pos, drifting, no fall.
void puff(engine::Game& game, engine::Vec3 pos, const std::string& texture, int amount = 5, double time = 0.2);
// Records the health for the weak-hit shield.
void record_hp2(orvik::Bot& bot);
// The weak-hit shield after a punch the bot survived: true when the hit was undone.
bool shield(orvik::Bot& bot);
// Sets the bot's health count and its object's health.
void set_hp(orvik::Bot& bot, double hp);
// The blast package's table, or null when it is absent.
orvik_nitroglycerine::OrvikNitroglycerine* blast(engine::Game& game);
// Poisons every object within r of pos that is visible from it.
void poison_around(OrvikThreats& t, engine::Vec3 pos, double r);
// The once-only death guard: true the first time, marking `ex`.
bool once(orvik::Bot& bot);
// The poison cloud of a dying toxic gassman or acidman: a harmless push, then poison within 4.
void cloud_death(OrvikThreats& t, engine::Vec3 pos);
// A punch by the bot: the framework's when it is built, else a plain hit.
void bot_punch(orvik::Bot& bot, engine::ObjectRef obj, double damage);
// The number value of the setting "item_entity_ttl" (900 when unset or not a number).
double item_ttl(engine::Game& game);
// The definition of the node at p, or null when it is not registered.
const engine::NodeDef* def_at(engine::Game& game, engine::Vec3 p);
// A standing liquid that never flows nor renews and drowns and hurts whoever is inside: the
// caller adds its look and whether it can be pointed.
engine::NodeDef still_liquid(const std::string& name, const std::string& description);

}  // namespace orvik_threats
