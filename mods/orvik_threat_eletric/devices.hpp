#pragma once
// The timed electric bomb and the lightning cameras.
#include "engine/game.hpp"
#include "mods/orvik_threat_eletric/orvik_threat_eletric.hpp"

namespace orvik_threat_eletric {

// Registers both cameras, and the timed bomb when the blast library is present.
void register_devices(engine::Game& game, OrvikThreatEletric& t, bool blast);

}  // namespace orvik_threat_eletric
