#pragma once
// The villagers: 23 bot kinds registered with the framework's create_bot, all of type "npc", on
// the framework's defaults but for a few keys each, plus two step callbacks: the juggler
// (orvik_folk:folk17) and the rallying leader (orvik_folk:folk18).
//
// Reach the table with game.table<orvik_folk::OrvikFolk>("orvik_folk"); a bot's own fields of this
// package are bot.find_part<orvik_folk::FolkFields>(orvik_folk::kPackage). None of them is saved.
// A dropped item the juggler has caught carries the script field "jtokken" = 1.
#include <optional>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik_folk {

inline constexpr const char* kPackage = "orvik_folk";

// A bot's fields of this package; they live only while the bot is loaded.
struct FolkFields {
    // The juggler: throws left (none while not juggling), the strength of the act (3 to 10), the
    // item juggled (kept once set) and the sideways factor of the next throw.
    std::optional<int> juggling;
    int juggle = 0;
    std::optional<std::string> juggle_with;
    double jside = 1;
    // The rallying villager: 1 once it has called for help in the current fight.
    std::optional<int> command;
};

class OrvikFolk : public engine::PackageTable {
public:
    explicit OrvikFolk(engine::Game& game) : game(game) {}
    engine::Game& game;

    // The kind names in registration order.
    std::vector<std::string> kinds;

    // The juggler's step: starts an act now and then while it wanders, then catches and throws
    // one item a tick. True while the act goes on (the tick ends).
    bool juggling_step(orvik::Bot& bot, double dtime);
    // The rallying villager's step: one call for help per fight. Never ends the tick.
    bool rallying_step(orvik::Bot& bot, double dtime);

    // Registers the roster with the framework (the package's load does it once).
    void register_kinds(orvik::Orvik& o);
};

}  // namespace orvik_folk
