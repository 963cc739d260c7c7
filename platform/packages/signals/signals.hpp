#pragma once
// The signal-wiring package (a stand-in): a node that sends a signal (a receptor) switches the
// nodes beside it that act on one (effectors). The lever and the button are receptors a player
// switches by right-click; other packages declare their receptors and effectors on their node
// definitions, and switch their receptors with receptor_on and receptor_off.
//
// Declarations on a node definition (kept in its extra callbacks, read back by receptor() and
// effector()):
//   Receptor: the node sends a signal; `on` tells the state the node stands for as registered
//     (the lever "signals:switch_on" is on; a node switched by calls is off).
//   Effector: the node acts on a signal; action_on and action_off (either may be empty) are
//     called with its position when a signal beside it turns on or off.
// receptor_on(pos) and receptor_off(pos) send the signal of the receptor at pos to the effectors
// among its six face neighbours, in the order +x, -x, +y, -y, +z, -z; nothing happens when the
// node at pos declares no receptor (a source dug in the meantime). The signal goes no further
// than the next node: there are no wires.
// The group kGroup marks parts of the wiring (explosives that a signal sets off are rated 2); it
// changes nothing here.
//
// Nodes: the lever "signals:switch_off" ("Lever") and "signals:switch_on": a right-click swaps one
// for the other (metadata kept) and sends on or off; digging a lever that is on sends off. The
// button "signals:button_off" ("Button") and "signals:button_on": a right-click presses it, on
// for kButtonTime seconds, then off again. Recipes: a lever from a stick over cobblestone, a
// button from stone and a stick side by side.
#include <functional>

#include "engine/game.hpp"
#include "engine/registry.hpp"
#include "engine/vec.hpp"

namespace signals {

inline constexpr const char* kPackage = "signals";
inline constexpr const char* kGroup = "signals";
inline constexpr const char* kSwitchOff = "signals:switch_off";
inline constexpr const char* kSwitchOn = "signals:switch_on";
inline constexpr const char* kButtonOff = "signals:button_off";
inline constexpr const char* kButtonOn = "signals:button_on";
inline constexpr double kButtonTime = 1;

using Action = std::function<void(engine::Vec3 pos)>;

struct Receptor {
    bool on = false;
};

struct Effector {
    Action action_on{}, action_off{};
};

// Declares the node a receptor or an effector (a node may be both); a later call replaces the
// earlier one of its kind.
void declare(engine::NodeDef& def, Receptor receptor);
void declare(engine::NodeDef& def, Effector effector);
// Null when the node declares none.
const Receptor* receptor(const engine::NodeDef& def);
const Effector* effector(const engine::NodeDef& def);

class Signals : public engine::PackageTable {
public:
    explicit Signals(engine::Game& game) : game(game) {}

    void receptor_on(engine::Vec3 pos);
    void receptor_off(engine::Vec3 pos);

    engine::Game& game;

private:
    void send(engine::Vec3 pos, bool on);
};

}  // namespace signals
