// The grappling hook, thrown by hand or shot from the grappling gun; it pulls its thrower to
// where it lands.
#include "engine/actor.hpp"
#include "engine/crafting.hpp"
#include "engine/inventory.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "mods/shooter/files.hpp"
#include "mods/shooter/shooter.hpp"

namespace shooter {

using engine::ItemStack;
using engine::Vec3;

namespace {

// Loaded and empty guns are two separate items, so the item name alone tells whether a gun holds a
// hook, and the loaded gun's wear is free to carry the wear of that hook.
constexpr const char* kHook = "shooter:grapple_hook";
constexpr const char* kGun = "shooter:grapple_gun";
constexpr const char* kGunLoaded = "shooter:grapple_gun_loaded";
constexpr const char* kHookEntity = "shooter:hook";

}  // namespace

// Wear goes onto a copy, so after a failed throw the caller's stack is unchanged and can stay in
// the hand. Outside creative mode a throw costs 65535 / 100 = 655.35 wear, a hundredth of the full
// range.
bool Shooter::throw_hook(const ItemStack& hook, engine::Actor& user, double speed) {
    ItemStack carried = hook;
    if (!creative()) carried.add_wear(65535.0 / 100);
    const engine::ObjectRef obj = launch(user, kHookEntity, speed, 10);
    HookEntity* e = obj.entity_as<HookEntity>();
    if (!e) return false;
    obj.set_armor_groups({{"fleshy", 0}});
    play("shooter_throw", obj);
    // The entity carries the worn stack itself, because on_step turns it back into an item where
    // the hook lands.
    e->itemstack = carried;
    return true;
}

// The landing test runs only once more than 0.25 s has built up, and the timer then restarts from
// zero: with steps of 0.1 s it runs on every third step. While the node under the hook is air, the
// hook simply flies on.
void HookEntity::on_step(double dtime, const engine::MoveResult&) {
    if (!player.valid()) return;
    timer += dtime;
    if (timer <= 0.25) return;
    timer = 0;
    const std::optional<Vec3> p = object.get_pos();
    if (!p) return;
    engine::Map& map = game->map();
    // The test looks one node below the hook's position, not at the node the hook is in, so a hook
    // can count as landed while its own node is still air. The pull below depends on that.
    const std::string below = map.get_node(*p - Vec3(0, 1, 0)).name;
    if (below == "air") return;
    object.set_velocity({0, -10, 0});
    object.set_acceleration({});
    const engine::Registry& reg = game->registry();
    // The thrower moves only if the hook's own node is air, so the pull does not end inside a
    // solid node, and only if the node below is no liquid. Over water the hook still comes back as
    // an item, but the thrower stays put.
    if (reg.item_group(below, "liquid") == 0 && map.get_node(*p).name == "air") player.set_pos(*p);
    // Over lava no item is added, so the hook is lost together with the entity.
    if (reg.item_group(below, "lava") == 0) game->objects().add_item(*p, itemstack);
    object.remove();
}

void load_grapple(engine::Game& game, Shooter& sh) {
    Shooter* self = &sh;
    engine::Registry& reg = game.registry();

    engine::ItemDef hook;
    hook.type = engine::ItemType::Tool;
    hook.name = kHook;
    hook.description = "Grappling Hook";
    hook.inventory_image = "shooter_hook.png";
    hook.on_use = [self](ItemStack stack, engine::Actor* user,
                         const engine::PointedThing& pointed) -> std::optional<ItemStack> {
        if (!user || !pointed.is_nothing()) return std::nullopt;
        // A hook that could not be thrown stays in the hand.
        if (!self->throw_hook(stack, *user, 14)) return std::nullopt;
        // The empty stack clears the hand: from here on the hook exists only in the entity, and
        // returning the old stack would duplicate it.
        return ItemStack();
    };
    reg.register_tool(std::move(hook));

    engine::ItemDef gun;
    gun.type = engine::ItemType::Tool;
    gun.name = kGun;
    gun.description = "Grappling Gun";
    gun.inventory_image = "shooter_hook_gun.png";
    gun.on_use = [self](ItemStack, engine::Actor* user, const engine::PointedThing&) -> std::optional<ItemStack> {
        if (!user) return std::nullopt;
        engine::Inventory* inv = user->get_inventory();
        // Both items are looked for before either is taken, so a player who lacks one of them
        // loses nothing and only hears the click.
        if (inv && inv->contains_item("main", ItemStack(kHook)) && inv->contains_item("main", ItemStack("tnt:gunpowder"))) {
            inv->remove_item("main", ItemStack("tnt:gunpowder"));
            self->play("shooter_reload", user->object());
            const ItemStack taken = inv->remove_item("main", ItemStack(kHook));
            // The loaded gun takes over the wear of the hook that was removed, not that of the
            // gun: a hook with wear 1300 makes a loaded gun with wear 1300, from which the shot
            // rebuilds the hook.
            return ItemStack(kGunLoaded, 1, taken.wear);
        }
        self->play("shooter_click", user->object());
        return std::nullopt;
    };
    reg.register_tool(std::move(gun));

    engine::ItemDef loaded;
    loaded.type = engine::ItemType::Tool;
    loaded.name = kGunLoaded;
    loaded.description = "Grappling Gun";
    loaded.inventory_image = "shooter_hook_gun_loaded.png";
    loaded.groups = {{"not_in_creative_inventory", 1}};
    loaded.on_use = [self](ItemStack stack, engine::Actor* user,
                           const engine::PointedThing& pointed) -> std::optional<ItemStack> {
        if (!user || !pointed.is_nothing()) return std::nullopt;
        // Without an object to fire from, the gun keeps its hook.
        if (!user->object().valid()) return std::nullopt;
        self->play("shooter_pistol", user->object());
        if (!self->throw_hook(ItemStack(kHook, 1, stack.wear), *user, 20)) return std::nullopt;
        return ItemStack(kGun);
    };
    reg.register_tool(std::move(loaded));

    engine::EntityKind kind;
    kind.initial_properties.physical = true;
    kind.initial_properties.visual = "item";
    kind.initial_properties.wield_item = kHook;
    kind.initial_properties.textures = {kHook};
    kind.initial_properties.visual_size = {0.5, 0.5, 0.5};
    kind.initial_properties.collisionbox = {-0.25, -0.25, -0.25, 0.25, 0.25, 0.25};
    engine::Game* g = &game;
    kind.make = [g, self] {
        auto e = std::make_unique<HookEntity>();
        e->game = g;
        e->sh = self;
        return e;
    };
    game.objects().register_entity(kHookEntity, std::move(kind));

    // Only recipes may follow this return, since it is skipped past when crafting is off; items
    // and the entity have to be registered above it.
    if (!sh.config.SHOOTER_ENABLE_CRAFTING) return;
    engine::Crafting& c = game.crafting();
    c.register_craft(shaped(kHook, {{"default:steel_ingot", "default:steel_ingot", "default:diamond"},
                                 {"default:steel_ingot", "default:steel_ingot", ""},
                                 {"default:diamond", "", "default:steel_ingot"}}));
    c.register_craft(shaped(kGun, {{"", "default:steel_ingot", "default:steel_ingot"}, {"", "", "default:diamond"}}));
}

}  // namespace shooter
