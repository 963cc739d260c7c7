/*
 * Registers a lever and a button that tell the six nodes around them when they go on or off. A
 * click or the button's timer first swaps the node for its other state, then has the `Signals`
 * table send the change; removing a node that is on sends off as well. Sending looks up the node
 * definitions at that moment: the source must carry a `Receptor`, and each neighbour carrying an
 * `Effector` has its matching action run. A signal reaches direct neighbours only, and nothing
 * here passes it on.
 */
#include "platform/packages/signals/signals.hpp"

#include <memory>
#include <optional>
#include <string>

#include "engine/crafting.hpp"
#include "engine/map.hpp"
#include "engine/packages.hpp"

namespace signals {

namespace {

constexpr const char* kReceptorKey = "signals_receptor";
constexpr const char* kEffectorKey = "signals_effector";
// The neighbours sharing a face, in the order they are signalled; diagonals are left out.
const engine::Vec3 kSides[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

// A small plate on the floor with a handle or a knob on it.
engine::NodeDef device(const std::string& name, const std::string& description, const std::string& tile,
                       bool on, double knob_height) {
    engine::NodeDef d;
    d.name = name;
    d.description = description;
    d.tiles = {tile};
    d.drawtype = "nodebox";
    d.node_box.type = "fixed";
    // The knob stands on the plate's top at -0.4: a height of 0.3 ends at -0.1, and the pressed
    // button's 0.05 at -0.35, lower than the 0.1 of the released one.
    d.node_box.fixed = {engine::Box{-0.25, -0.5, -0.25, 0.25, -0.4, 0.25},
                        engine::Box{-0.06, -0.4, -0.06, 0.06, -0.4 + knob_height, 0.06}};
    d.paramtype = "light";
    d.paramtype2 = "facedir";
    d.sunlight_propagates = true;
    d.walkable = false;
    d.is_ground_content = false;
    d.groups = {{"dig_immediate", 2}, {kGroup, 1}};
    // Players get the off state only; the on nodes also drop it when dug.
    if (on) d.groups["not_in_creative_inventory"] = 1;
    // Both states are receptors, since `send` refuses a source without one, even for an off
    // signal.
    declare(d, Receptor{on});
    return d;
}

engine::Drop drop(const char* item) {
    engine::Drop d;
    d.text = item;
    return d;
}

// Swaps the node for its other state when it still is `from`; true when it did.
bool flip(engine::Game& game, engine::Vec3 pos, const char* from, const char* to) {
    // Only the name changes in the node read here, so its other values, such as the facing, are
    // written back as they were.
    engine::Node n = game.map().get_node(pos);
    if (n.name != from) return false;
    n.name = to;
    return game.map().swap_node(pos, n);
}

void load(engine::Game& game) {
    auto table = std::make_shared<Signals>(game);
    game.set_table(kPackage, table);
    // The local shared pointer ends with `load`, so the callbacks' raw pointer relies on the game
    // keeping the table.
    Signals* s = table.get();
    engine::Game* g = &game;
    engine::Registry& reg = game.registry();
    using Click = std::function<std::optional<engine::ItemStack>(engine::Vec3, const engine::Node&, engine::Actor*,
                                                                 engine::ItemStack, const engine::PointedThing*)>;
    // Wraps an action needing just the position in the full click signature; the empty result
    // hands back no item stack.
    auto click = [](std::function<void(engine::Vec3)> act) -> Click {
        return [act](engine::Vec3 pos, const engine::Node&, engine::Actor*, engine::ItemStack,
                     const engine::PointedThing*) -> std::optional<engine::ItemStack> {
            act(pos);
            return std::nullopt;
        };
    };

    engine::NodeDef lever_off = device(kSwitchOff, "Lever", "signals_switch_off.png", false, 0.3);
    lever_off.on_rightclick = click([g, s](engine::Vec3 pos) {
        if (flip(*g, pos, kSwitchOff, kSwitchOn)) s->receptor_on(pos);
    });
    reg.register_node(std::move(lever_off));

    engine::NodeDef lever_on = device(kSwitchOn, "Lever", "signals_switch_on.png", true, 0.3);
    lever_on.drop = drop(kSwitchOff);
    lever_on.on_rightclick = click([g, s](engine::Vec3 pos) {
        if (flip(*g, pos, kSwitchOn, kSwitchOff)) s->receptor_off(pos);
    });
    // Still standing while it is being removed, so its signal can go off.
    lever_on.on_destruct = [s](engine::Vec3 pos) { s->receptor_off(pos); };
    reg.register_node(std::move(lever_on));

    engine::NodeDef button_off = device(kButtonOff, "Button", "signals_button_off.png", false, 0.1);
    button_off.on_rightclick = click([g, s](engine::Vec3 pos) {
        if (!flip(*g, pos, kButtonOff, kButtonOn)) return;
        // Started before the signal goes out, as a neighbour's action may change nodes.
        g->map().get_timer(pos).start(kButtonTime);
        s->receptor_on(pos);
    });
    reg.register_node(std::move(button_off));

    engine::NodeDef button_on = device(kButtonOn, "Button", "signals_button_on.png", true, 0.05);
    button_on.drop = drop(kButtonOff);
    button_on.on_timer = [g, s](engine::Vec3 pos, double) {
        if (flip(*g, pos, kButtonOn, kButtonOff)) s->receptor_off(pos);
        // False keeps the timer from running again, so each press gives one release.
        return false;
    };
    // Dug while pressed, the button sends off at once instead of waiting for its timer.
    button_on.on_destruct = [s](engine::Vec3 pos) { s->receptor_off(pos); };
    reg.register_node(std::move(button_on));

    engine::CraftRecipe lever;
    lever.output = kSwitchOff;
    // Two rows of one: the stick above the cobble. The button's recipe is one row of two.
    lever.recipe = {{"default:stick"}, {"default:cobble"}};
    game.crafting().register_craft(std::move(lever));
    engine::CraftRecipe button;
    button.output = kButtonOff;
    button.recipe = {{"default:stone", "default:stick"}};
    game.crafting().register_craft(std::move(button));
}

const engine::PackageRegistration registration{{.name = kPackage, .dir = "platform/packages/signals", .load = load}};

}  // namespace

// Receptor and effector have separate keys, so one node can be both; declaring the same role again
// replaces the earlier one.
void declare(engine::NodeDef& def, Receptor receptor) { def.extra_callbacks[kReceptorKey] = receptor; }
void declare(engine::NodeDef& def, Effector effector) { def.extra_callbacks[kEffectorKey] = std::move(effector); }

// Null when the node never declared the role.
const Receptor* receptor(const engine::NodeDef& def) { return def.extra_callback<Receptor>(kReceptorKey); }
const Effector* effector(const engine::NodeDef& def) { return def.extra_callback<Effector>(kEffectorKey); }

void Signals::receptor_on(engine::Vec3 pos) { send(pos, true); }
void Signals::receptor_off(engine::Vec3 pos) { send(pos, false); }

void Signals::send(engine::Vec3 pos, bool on) {
    pos = engine::round(pos);
    const engine::NodeDef* source = game.registry().node(game.map().get_node(pos).name);
    if (!source || !receptor(*source)) return;
    for (const engine::Vec3& side : kSides) {
        const engine::Vec3 p = pos + side;
        // Looked up afresh for each side, so a change made by an earlier action is seen here.
        const engine::NodeDef* def = game.registry().node(game.map().get_node(p).name);
        const Effector* e = def ? effector(*def) : nullptr;
        if (!e) continue;
        // A copy: the action may change the very node (an explosive going off).
        const Action act = on ? e->action_on : e->action_off;
        if (act) act(p);
    }
}

}  // namespace signals
