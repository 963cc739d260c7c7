#pragma once
// The threat pack's world files. init makes the table, then loads them in this order, then
// registers the threat kinds.
namespace engine {
class Game;
}

namespace orvik_threats {

struct OrvikThreats;

void load_eyes(engine::Game& game, OrvikThreats& t);
void load_sec(engine::Game& game, OrvikThreats& t);
void load_lab(engine::Game& game, OrvikThreats& t);

}  // namespace orvik_threats
