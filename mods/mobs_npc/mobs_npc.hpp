#pragma once
// The NPC package `mobs_npc`: Igor and the plain NPC, run by the creature framework
// (platform/packages/mobs). Both sell a random item of their trade list (the framework table's
// `igor_drops` / `npc_drops`, read at every trade) for a gold lump, and switch between following
// and standing when their owner clicks them.
//
// Reached with game.table<mobs_npc::MobsNpc>("mobs_npc").
#include <string>
#include <vector>

#include "engine/actor.hpp"
#include "engine/game.hpp"
#include "platform/packages/mobs/mobs.hpp"

namespace mobs_npc {

inline constexpr const char* kPackage = "mobs_npc";
inline constexpr const char* kIgor = "mobs_npc:igor";
inline constexpr const char* kNpc = "mobs_npc:npc";
inline constexpr const char* kGold = "default:gold_lump";

class MobsNpc : public engine::PackageTable {
public:
    MobsNpc(engine::Game& game, mobs::Mobs& mobs) : game(game), mobs(mobs) {}
    engine::Game& game;
    mobs::Mobs& mobs;

    // The clicker wields a gold lump: one taken unless creative, one item of the list dropped
    // half a node above the creature, the clicker told. True when it traded.
    bool gold_trade(mobs::Creature& c, engine::Actor& clicker, const std::vector<std::string>& list);
    // The owner's click toggles "follow" and "stand"; anyone else's does nothing.
    void order_switch(mobs::Creature& c, engine::Actor& clicker);
};

}  // namespace mobs_npc
