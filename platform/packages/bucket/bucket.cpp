// The bucket package (a stand-in): an empty bucket that scoops up a water source and a bucket of
// water that pours it out again.
#include <string>

#include "engine/actor.hpp"
#include "engine/crafting.hpp"
#include "engine/game.hpp"
#include "engine/interact.hpp"
#include "engine/inventory.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "engine/pointed.hpp"
#include "engine/protection.hpp"
#include "engine/registry.hpp"

namespace bucket {

namespace {

constexpr const char* kEmpty = "bucket:bucket_empty";
constexpr const char* kWater = "bucket:bucket_water";
constexpr const char* kSource = "default:water_source";

// Checks and reports in one step: a refusal is also recorded as a violation, so callers ask only
// when the next step would change that very position.
bool refused(engine::Game& game, engine::Vec3 pos, engine::Actor* actor) {
    const std::string name = actor ? actor->get_player_name() : "";
    if (!game.protection().is_protected(pos, name)) return false;
    game.protection().record_protection_violation(pos, name);
    return true;
}

void load(engine::Game& game) {
    // The callbacks outlive this call and keep this pointer, so the game must live as long as they
    // can run.
    engine::Game* g = &game;

    engine::ItemDef empty;
    empty.name = kEmpty;
    empty.description = "Empty Bucket";
    empty.inventory_image = "bucket.png";
    empty.groups = {{"tool", 1}};
    empty.liquids_pointable = true;
    empty.on_use = [g](engine::ItemStack stack, engine::Actor* user,
                       const engine::PointedThing& pointed) -> std::optional<engine::ItemStack> {
        // Only a node of exactly this name is scooped; for other nodes, liquids included, nullopt
        // is returned and nothing has changed.
        if (!pointed.is_node() || g->map().get_node(pointed.under).name != kSource) return std::nullopt;
        if (refused(*g, pointed.under, user)) return std::nullopt;
        g->map().remove_node(pointed.under);
        const engine::ItemStack water(kWater);
        // The last bucket simply becomes the full one. From a larger stack one is taken and the
        // full bucket goes elsewhere: of 5 in hand, 4 are returned and 1 water bucket is added to
        // "main".
        if (stack.count <= 1) return water;
        stack.take(1);
        engine::ItemStack left = water;
        // What does not fit comes back in left, and without a user or an inventory left is still
        // the whole bucket. That remainder is dropped in the world, so water already removed from
        // the map is not lost.
        if (user && user->get_inventory()) left = user->get_inventory()->add_item("main", water);
        if (!left.empty()) g->objects().add_item(user ? user->get_pos() : pointed.under, left);
        return stack;
    };
    game.registry().register_craftitem(std::move(empty));

    engine::ItemDef water;
    water.name = kWater;
    water.description = "Water Bucket";
    water.inventory_image = "bucket_water.png";
    // Placing answers with a single empty bucket whatever the count, which is right only while a
    // stack holds one.
    water.stack_max = 1;
    water.groups = {{"tool", 1}, {"water_bucket", 1}};
    water.on_place = [g](engine::ItemStack stack, engine::Actor* placer,
                         const engine::PointedThing& pointed) -> std::optional<engine::ItemStack> {
        if (!pointed.is_node()) return std::nullopt;
        const engine::Node under = g->map().get_node(pointed.under);
        const engine::NodeDef* def = g->registry().node(under.name);
        // A node with its own right-click action gets the click first, unless the placer sneaks.
        // No water is poured then, and if the action returns nothing the held stack is handed
        // back.
        if (def && def->on_rightclick && placer && !placer->get_player_control().sneak) {
            std::optional<engine::ItemStack> r = def->on_rightclick(pointed.under, under, placer, stack, &pointed);
            return r ? *r : stack;
        }
        engine::Vec3 target;
        // Water replaces the pointed node if that can be built over, else it goes to the position
        // in front of it, which must be buildable too; an unregistered node there ends the
        // attempt.
        if (def && def->buildable_to) {
            target = pointed.under;
        } else {
            const engine::NodeDef* above = g->registry().node(g->map().get_node(pointed.above).name);
            if (!above || !above->buildable_to) return std::nullopt;
            target = pointed.above;
        }
        // Protection is tested on the chosen target, since it may lie one node away from the
        // pointed one.
        if (refused(*g, target, placer)) return std::nullopt;
        if (!g->map().set_node(target, engine::Node{kSource})) return std::nullopt;
        const std::string name = placer ? placer->get_player_name() : "";
        // The hook may be unset, so it is tested before the call. A creative placer gets the same
        // nullopt as a failed placement, though the water is already set by now.
        if (g->interact().is_creative && g->interact().is_creative(name)) return std::nullopt;
        return engine::ItemStack(kEmpty);
    };
    game.registry().register_craftitem(std::move(water));

    engine::CraftRecipe r;
    r.output = kEmpty;
    r.recipe = {{"default:steel_ingot", "", "default:steel_ingot"}, {"", "default:steel_ingot", ""}};
    game.crafting().register_craft(std::move(r));
}

const engine::PackageRegistration registration{
    {.name = "bucket", .depends = {"default"}, .dir = "platform/packages/bucket", .load = load}};

}  // namespace

}  // namespace bucket
