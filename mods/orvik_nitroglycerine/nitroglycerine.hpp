#pragma once
// The blast, freeze and fire library of the bot add-ons: the package `orvik_nitroglycerine`.
//
// Other packages reach it with game.table<orvik_nitroglycerine::OrvikNitroglycerine>(
// "orvik_nitroglycerine") (null when the package is absent) and call `explode`, `freeze`,
// `spawn_dust` and `crush`. It registers no explosive of its own.
//
// Hand-off fields: a caller stores a value in `newice`, `new_dust` or `new_player`, adds the
// entity and clears the field; the entity takes the value in its activation (which runs inside
// add_entity) and removes itself when the field is empty, so none of the three entities
// outlives an unload.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/object.hpp"
#include "engine/vec.hpp"

namespace orvik_nitroglycerine {

inline constexpr const char* kPackage = "orvik_nitroglycerine";
inline constexpr const char* kIce = "orvik_nitroglycerine:ice";          // ice statue
inline constexpr const char* kDust = "orvik_nitroglycerine:dust";        // debris block
inline constexpr const char* kPlayerp = "orvik_nitroglycerine:playerp";  // player carrier
inline constexpr const char* kIcebox = "orvik_nitroglycerine:icebox";
inline constexpr const char* kFire = "orvik_nitroglycerine:fire";
inline constexpr const char* kFire2 = "orvik_nitroglycerine:fire2";

// The options of one blast. Each member starts at its default; the four switches (`drops`,
// `velocity`, `hurt`, `blow_nodes`) act only on the exact value 1, so 0 switches a pass off.
// Every member has an initializer, so designated initializers may leave any of them out.
struct BlastOptions {
    double radius = 3;      // ball of nodes; objects are reached within twice this
    std::string set{};      // written into every affected node; "" writes nothing
    // One entry is drawn (each equally likely) for an affected node 1 time in place_chance.
    std::vector<std::string> place{kFire, "air", "air", "air", "air"};
    double place_chance = 5;  // 1 or less counts as 2
    std::string user_name{};  // protection is checked for this name; "" spares every protected node
    double drops = 1;         // 1: nodes that end as air may leave drops or debris
    double velocity = 1;      // 1: knock-back pass
    double hurt = 1;          // 1: hurt pass
    double blow_nodes = 1;    // 1: node pass
};

// What a debris block is given: its six face textures and the item it stands for.
struct DustHandoff {
    std::vector<std::string> t{};
    std::string drop{};
};

class OrvikNitroglycerine : public engine::PackageTable {
public:
    explicit OrvikNitroglycerine(engine::Game& game);
    engine::Game& game;

    // A blast at pos: node pass, hurt pass, knock-back pass (each by its switch), then sound and
    // smoke. Nothing at all without a position or with one that is not finite, nor with a radius
    // that is not finite (its loops would never end). A box bigger than the engine's bulk read
    // takes (Map::kMaxAreaBlocks) cannot be buffered: the node pass is left out, logged.
    //
    // Where this differs from a plain buffered blast, each for a fault it would have:
    // - the items a node's blast callback returns (a chest's contents) are dropped at the node:
    //   ignored, they would be lost;
    // - a node that still holds items in its inventory after its callback (a locked chest) is left
    //   as it is: replacing it would lose them;
    // - node changes that callbacks or nested blasts made inside the box are kept where this blast
    //   does not replace the node itself: writing the old buffer back would bring back a device
    //   that cleared itself to go off, and it would go off again;
    // - unregistered names in `set` or `place` write nothing (logged once per blast);
    // - damage is rounded to whole health points (halves up): the engine's damage groups and
    //   health are whole numbers, so the unrounded damage cannot be dealt.
    void explode(std::optional<engine::Vec3> pos, BlastOptions opts = {});
    // A player: shut into an ice box at its node (when that node is buildable-to and not
    // protected) and moved onto the box's floor 0.5 s later. An entity: an ice statue of its mesh
    // (or one "default:ice" when it has none), then it is destroyed without drops; a bot also takes
    // the bodies lying within 1 node with it.
    void freeze(engine::ObjectRef obj);
    // At most one debris block of the walkable node at pos, showing its faces and standing for its
    // first hand-dig drop.
    void spawn_dust(std::optional<engine::Vec3> pos);
    // Ice shards flying from pos (particles only).
    void crush(std::optional<engine::Vec3> pos);

    // --- hand-off fields
    bool newice = false;
    std::optional<DustHandoff> new_dust;
    engine::ObjectRef new_player;

    // Every draw of the package: a whole number from a to b. The game's random source by default;
    // tests may script it.
    std::function<int(int a, int b)> random;
    // 1 in n.
    bool chance(int n) { return random(1, n) == 1; }
};

}  // namespace orvik_nitroglycerine
