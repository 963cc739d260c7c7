// Bed registration: the two halves, placing both at once, removing them as a pair and turning the
// whole bed with the screwdriver.
#include <string>
#include <utility>
#include <vector>

#include "engine/actor.hpp"
#include "engine/crafting.hpp"
#include "engine/facedir.hpp"
#include "engine/falling.hpp"
#include "engine/interact.hpp"
#include "engine/map.hpp"
#include "engine/players.hpp"
#include "engine/pointed.hpp"
#include "engine/protection.hpp"
#include "mods/beds/beds.hpp"
#include "mods/creative/creative.hpp"
#include "mods/screwdriver/screwdriver.hpp"
#include "platform/packages/default_base/default_base.hpp"

namespace beds {

using engine::ItemStack;
using engine::Vec3;

namespace {

// Registers a bed as two nodes with the same facedir and routes their callbacks into Beds. A
// placement writes both halves once both positions are accepted, the loss of one half takes the
// other, and a turn swings the top around a bottom that stays put. The last two share the flag
// reverse: while it is false destruct_pair returns at once, so code that removes or rewrites a
// half itself must clear the flag first and set it again afterwards.
std::string name_of(engine::Actor* who) { return who ? who->get_player_name() : std::string(); }

engine::NodeBox fixed(const std::vector<engine::Box>& boxes) {
    engine::NodeBox b;
    b.type = "fixed";
    b.fixed = boxes;
    return b;
}

// The node at pos is there to be built over: loaded, registered and buildable_to.
bool free_at(engine::Game& game, Vec3 pos) {
    const std::optional<engine::Node> n = game.map().get_node_or_nil(pos);
    const engine::NodeDef* def = n ? game.registry().node(n->name) : nullptr;
    return def && def->buildable_to;
}

// Protected against the player, unless the player may pass protection.
bool refused_by_protection(engine::Game& game, Vec3 pos, const std::string& who) {
    // A holder of protection_bypass passes without a violation being recorded; for anyone else who
    // is refused it is recorded here, so callers need not do it.
    if (!game.protection().is_protected(pos, who) || game.players().has_priv(who, "protection_bypass")) return false;
    game.protection().record_protection_violation(pos, who);
    return true;
}

}  // namespace

// Every refusal hands the stack back as it came; an item is taken only after both halves have been
// written.
ItemStack Beds::place(const std::string& name, ItemStack stack, engine::Actor* placer,
                      const engine::PointedThing& pointed) {
    if (!pointed.is_node()) return stack;
    engine::Map& map = game.map();
    const engine::Node under = map.get_node(pointed.under);
    const engine::NodeDef* udef = game.registry().node(under.name);
    const bool sneak = placer && placer->get_player_control().sneak;
    // The pointed node's own right-click goes first unless the placer sneaks. Without a placer
    // sneak is false, so the handler runs then too, and an empty result leaves the stack as it
    // was.
    if (udef && udef->on_rightclick && !sneak) {
        std::optional<ItemStack> r = udef->on_rightclick(pointed.under, under, placer, stack, &pointed);
        return r ? *r : stack;
    }

    const std::string who = name_of(placer);
    // A buildable_to node is replaced by the bed itself; on any other node, an unregistered one
    // included, the bottom goes to the position above the pointed face.
    const Vec3 bottom = udef && udef->buildable_to ? pointed.under : pointed.above;
    if (refused_by_protection(game, bottom, who) || !free_at(game, bottom)) return stack;
    // No placer, no look: the bed reaches towards +z.
    const int facing = placer ? engine::dir_to_facedir(placer->get_look_dir()) : 0;
    const Vec3 top = bottom + engine::facedir_to_dir(facing);
    // The top is checked before the first set_node, so a refusal here cannot leave half a bed
    // behind.
    if (refused_by_protection(game, top, who) || !free_at(game, top)) return stack;

    map.set_node(bottom, engine::Node{name + "_bottom", 0, uint8_t(facing)});
    map.set_node(top, engine::Node{name + "_top", 0, uint8_t(facing)});
    // Without the creative package the table is null, and the item is taken as from any other
    // player.
    const creative::Creative* c = game.table<creative::Creative>("creative");
    if (!(c && c->is_enabled_for(who))) stack.take(1);
    return stack;
}

// Runs from on_destruct of either half, with top telling which one stands at pos. The node must
// still be readable there, since its param2 is what leads to the partner.
void Beds::destruct_pair(Vec3 pos, bool top) {
    if (!reverse) return;  // the partner of a removal under way
    engine::Map& map = game.map();
    const engine::Node node = map.get_node(pos);
    const Vec3 dir = engine::facedir_to_dir(node.param2);
    // With facedir 0, which points to +z, a bottom at z 5 has its partner at z 6, and a top at z 6
    // finds it at 6 - 1 = 5.
    const Vec3 partner = top ? pos - dir : pos + dir;
    const Vec3 bottom = top ? partner : pos;
    std::vector<std::string> lying;
    // Names are collected first because get_up erases from sleepers, which would invalidate the
    // iterator of a loop still running over it.
    for (const auto& [sleeper, bed] : sleepers)
        if (bed == bottom) lying.push_back(sleeper);
    for (const std::string& sleeper : lying) get_up(sleeper);
    // Only the bed's own other half goes: a half left alone (after a blast or a bulk edit) must
    // not take whatever else stands where its partner would be.
    const std::optional<engine::Node> other = map.get_node_or_nil(partner);
    const engine::NodeDef* odef = other ? game.registry().node(other->name) : nullptr;
    if (!odef || odef->group("bed") != (top ? 1 : 2) || other->param2 != node.param2) return;
    // Removing the partner runs its own on_destruct, which would come back for the half at pos;
    // the cleared flag ends that call at its first line.
    reverse = false;
    map.remove_node(partner);
    reverse = true;
    game.falling().check_for_falling(partner);
}

// Called for the bottom half, so pos stays where it is and only the top moves. False means that
// nothing was changed, true that both halves have been rewritten here.
std::optional<bool> Beds::rotate(const std::string& name, Vec3 pos, const engine::Node& node, engine::Actor* user,
                                 int mode, int new_param2) {
    engine::Map& map = game.map();
    const std::string who = name_of(user);
    const Vec3 old_top = pos + engine::facedir_to_dir(node.param2);
    const std::optional<engine::Node> top = map.get_node_or_nil(old_top);
    const engine::NodeDef* tdef = top ? game.registry().node(top->name) : nullptr;
    // The old top must be a top half with the same facedir as the bottom; otherwise a lone half
    // would turn and overwrite a node that is not its own with air.
    if (!tdef || tdef->group("bed") != 2 || top->param2 != node.param2) return false;
    if (game.protection().is_protected(old_top, who)) {
        game.protection().record_protection_violation(old_top, who);
        return false;
    }
    if (mode != screwdriver::ROTATE_FACE) return false;
    // The new top position gets its own free and protection checks, as it can lie in another
    // player's area although the old one did not.
    const Vec3 new_top = pos + engine::facedir_to_dir(new_param2);
    if (!free_at(game, new_top)) return false;
    if (game.protection().is_protected(new_top, who)) {
        game.protection().record_protection_violation(new_top, who);
        return false;
    }
    // The halves are rewritten here, not removed: no paired removal while they are.
    reverse = false;
    map.set_node(old_top, engine::Node{"air"});
    map.set_node(pos, engine::Node{name + "_bottom", 0, uint8_t(new_param2)});
    map.set_node(new_top, engine::Node{name + "_top", 0, uint8_t(new_param2)});
    reverse = true;
    return true;
}

// The callbacks copy name, since the reference ends with this call, but they hold a bare this, so
// the Beds table must live as long as the registered nodes.
void Beds::register_bed(const std::string& name, const BedDef& def) {
    const engine::NodeSounds sounds = def.sounds ? *def.sounds : default_base::node_sound_wood_defaults();
    const std::string bottom_name = name + "_bottom", top_name = name + "_top";

    engine::NodeDef bottom;
    bottom.name = bottom_name;
    bottom.description = def.description;
    bottom.inventory_image = def.inventory_image;
    bottom.wield_image = def.wield_image;
    bottom.drawtype = "nodebox";
    bottom.tiles = def.tiles.bottom;
    bottom.paramtype = "light";
    bottom.paramtype2 = "facedir";
    bottom.is_ground_content = false;
    bottom.stack_max = 1;
    bottom.groups = {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 3}, {"bed", 1}};
    bottom.sounds = sounds;
    bottom.node_box = fixed(def.nodebox.bottom);
    bottom.selection_box = fixed(def.selectionbox);
    bottom.on_place = [this, name](ItemStack stack, engine::Actor* placer, const engine::PointedThing& pointed) {
        return std::optional<ItemStack>(place(name, std::move(stack), placer, pointed));
    };
    bottom.on_destruct = [this](Vec3 pos) { destruct_pair(pos, false); };
    bottom.on_rightclick = [this](Vec3 pos, const engine::Node&, engine::Actor* clicker, ItemStack itemstack,
                                  const engine::PointedThing*) {
        // The handler may be unset, and calling an empty std::function throws.
        if (on_rightclick) on_rightclick(pos, clicker);
        return std::optional<ItemStack>(std::move(itemstack));
    };
    bottom.on_rotate = [this, name](Vec3 pos, const engine::Node& node, engine::Actor* user, int mode,
                                    int new_param2) { return rotate(name, pos, node, user, mode, new_param2); };
    game.registry().register_node(std::move(bottom));

    engine::NodeDef top;
    top.name = top_name;
    top.drawtype = "nodebox";
    top.tiles = def.tiles.top;
    top.paramtype = "light";
    top.paramtype2 = "facedir";
    top.is_ground_content = false;
    // Clicks and the screwdriver are meant to reach the bottom half, which is why the top has no
    // handlers for them; the bottom's selection box has to cover both halves.
    top.pointable = false;
    top.groups = {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 3}, {"bed", 2}};
    top.sounds = sounds;
    engine::Drop drop;
    // The bottom node is also the bed's item, so digging either half gives the same thing.
    drop.text = bottom_name;
    top.drop = drop;
    top.node_box = fixed(def.nodebox.top);
    top.on_destruct = [this](Vec3 pos) { destruct_pair(pos, true); };
    game.registry().register_node(std::move(top));

    // No node bears the plain bed name; the alias lets the recipe's output below, and other uses
    // of that name, lead to the bottom half.
    game.registry().register_alias(name, bottom_name);
    engine::CraftRecipe r;
    r.output = name;
    r.recipe = def.recipe;
    game.crafting().register_craft(std::move(r));
}

}  // namespace beds
