#pragma once
// The farming package (a stand-in): wheat and cotton sown on tilled soil, growing through eight
// stages on their node timers; the steel hoe that tills; bread, flour, string and straw.
#include "engine/game.hpp"

namespace farming {

inline constexpr int kStages = 8;
// Seconds between growth stages, and the light a plant needs to grow.
inline constexpr double kGrowMin = 80, kGrowMax = 160;
inline constexpr int kMinLight = 13;

}  // namespace farming
