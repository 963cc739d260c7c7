// The hand grenade and the rocket gun: a blast where the player points when that is close, else
// a projectile that blows up one node above where it enters a node.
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

constexpr const char* kGrenade = "shooter:grenade";
constexpr const char* kGrenadeEntity = "shooter:grenade_entity";
constexpr const char* kRocket = "shooter:rocket";
constexpr const char* kRocketGun = "shooter:rocket_gun";
constexpr const char* kRocketGunLoaded = "shooter:rocket_gun_loaded";
constexpr const char* kRocketEntity = "shooter:rocket_entity";
// Below this distance the blast happens at once at the target; from it on, a projectile is
// launched.
constexpr double kCloseRange = 8;

// Each weapon has two rows, one for a projectile's blast and one for a close blast. The close rows
// have the smaller radius, 1 instead of 2 for the grenade and 2 instead of 4 for the rocket, with
// the same fleshy value.
struct BlastRow {
    int radius;
    double fleshy, distance;
};
constexpr BlastRow kGrenadeFlight{2, 25, 5};
constexpr BlastRow kGrenadeClose{1, 25, 5};
constexpr BlastRow kRocketFlight{4, 50, 8};
constexpr BlastRow kRocketClose{2, 50, 7};

// The pointed position when the player points at something closer than kCloseRange.
std::optional<Vec3> close_target(engine::Actor& user, const engine::PointedThing& pointed) {
    // Stays empty when the player points at nothing or when the pointed object has no position any
    // more; both cases then count as not close, and the caller launches a projectile.
    std::optional<Vec3> target;
    if (pointed.is_node())
        target = pointed.under;
    else if (pointed.is_object())
        target = pointed.ref.get_pos();
    // The comparison is strict: a target 7.9 nodes away is returned, one at exactly 8 is not.
    if (target && engine::distance(user.get_pos(), *target) < kCloseRange) return target;
    return std::nullopt;
}

void register_projectile(engine::Game& game, Shooter& sh, const char* name, const char* texture, BlastRow blast) {
    engine::EntityKind kind;
    // The projectile is not physical and its box has no size, so it can pass into a node instead
    // of stopping in front of it. ProjectileEntity::on_step needs this, because it tests the node
    // the projectile is in.
    kind.initial_properties.physical = false;
    kind.initial_properties.visual = "cube";
    kind.initial_properties.visual_size = {1.0 / 8, 1.0 / 8, 1.0 / 8};
    // A cube takes one texture per face, hence six copies of the same name.
    kind.initial_properties.textures = std::vector<std::string>(6, texture);
    kind.initial_properties.collisionbox = {0, 0, 0, 0, 0, 0};
    engine::Game* g = &game;
    Shooter* self = &sh;
    // The factory runs long after this function has returned, so it holds the blast row by value.
    // It has to set game and sh, which on_step uses without a check, and it replaces the class's
    // default blast numbers.
    kind.make = [g, self, blast] {
        auto e = std::make_unique<ProjectileEntity>();
        e->game = g;
        e->sh = self;
        e->radius = blast.radius;
        e->fleshy = blast.fleshy;
        e->distance = blast.distance;
        return e;
    };
    game.objects().register_entity(name, std::move(kind));
}

}  // namespace

void ProjectileEntity::on_step(double dtime, const engine::MoveResult&) {
    timer += dtime;
    // The node is tested only after more than 0.2 s has built up, not on each step, so the
    // projectile can be some way inside the ground when it goes off.
    if (timer <= 0.2) return;
    timer = 0;
    const std::optional<Vec3> p = object.get_pos();
    if (!p || game->map().get_node(*p).name == "air") return;
    object.remove();
    // The centre is moved up by one node: a projectile found in a node at height 4 blasts at
    // height 5. The thrower is passed on as the one who caused it.
    sh->blast(*p + Vec3(0, 1, 0), radius, fleshy, distance, player);
}

void load_grenade(engine::Game& game, Shooter& sh) {
    Shooter* self = &sh;
    engine::ItemDef grenade;
    grenade.type = engine::ItemType::Tool;
    grenade.name = kGrenade;
    grenade.description = "Grenade";
    grenade.inventory_image = "shooter_hand_grenade.png";
    grenade.on_use = [self](ItemStack stack, engine::Actor* user,
                            const engine::PointedThing& pointed) -> std::optional<ItemStack> {
        if (!user) return std::nullopt;
        // Worked out before the branches because a close blast and a throw cost the same: the
        // grenade is used up, except in creative mode, where the same stack goes back into the
        // hand.
        const ItemStack out = self->creative() ? stack : ItemStack();
        if (std::optional<Vec3> target = close_target(*user, pointed)) {
            self->blast(*target, kGrenadeClose.radius, kGrenadeClose.fleshy, kGrenadeClose.distance, user->object());
            return out;
        }
        self->launch(*user, kGrenadeEntity, 15, 10);
        return out;
    };
    game.registry().register_tool(std::move(grenade));
    register_projectile(game, sh, kGrenadeEntity, "shooter_grenade.png", kGrenadeFlight);
    if (sh.config.SHOOTER_ENABLE_CRAFTING)
        game.crafting().register_craft(shaped(kGrenade, {{"tnt:gunpowder", "default:steel_ingot"}}));
}

void load_rocket(engine::Game& game, Shooter& sh) {
    Shooter* self = &sh;
    engine::Registry& reg = game.registry();
    engine::ItemDef rocket;
    rocket.type = engine::ItemType::Craft;
    rocket.name = kRocket;
    rocket.description = "Rocket";
    rocket.inventory_image = "shooter_rocket_inv.png";
    // Rockets do not stack, so each one carried takes an inventory slot of its own.
    rocket.stack_max = 1;
    reg.register_craftitem(std::move(rocket));

    engine::ItemDef gun;
    gun.type = engine::ItemType::Tool;
    gun.name = kRocketGun;
    gun.description = "Rocket Gun";
    gun.inventory_image = "shooter_rocket_gun.png";
    gun.on_use = [self](ItemStack stack, engine::Actor* user, const engine::PointedThing&) -> std::optional<ItemStack> {
        if (!user) return std::nullopt;
        engine::Inventory* inv = user->get_inventory();
        if (inv && inv->contains_item("main", ItemStack(kRocket))) {
            self->play("shooter_reload", user->object());
            // Creative mode still requires a rocket in the inventory but does not use it up.
            if (!self->creative()) inv->remove_item("main", ItemStack(kRocket));
            // The wear belongs to the gun here, unlike with the grappling gun, so it is carried
            // across the change of item; leaving it out would repair the gun at each reload.
            return ItemStack(kRocketGunLoaded, 1, stack.wear);
        }
        self->play("shooter_click", user->object());
        return std::nullopt;
    };
    reg.register_tool(std::move(gun));

    engine::ItemDef loaded;
    loaded.type = engine::ItemType::Tool;
    loaded.name = kRocketGunLoaded;
    loaded.description = "Rocket Gun";
    loaded.inventory_image = "shooter_rocket_gun_loaded.png";
    loaded.groups = {{"not_in_creative_inventory", 1}};
    loaded.on_use = [self](ItemStack stack, engine::Actor* user,
                           const engine::PointedThing& pointed) -> std::optional<ItemStack> {
        if (!user) return std::nullopt;
        ItemStack out(kRocketGun, 1, stack.wear);
        // A shot adds 65535 / 50 = 1310.7 wear, a fiftieth of the full range. It is added before
        // the branches, so a close blast wears the gun as much as a launched rocket does.
        if (!self->creative()) out.add_wear(65535.0 / 50);
        if (std::optional<Vec3> target = close_target(*user, pointed)) {
            self->blast(*target, kRocketClose.radius, kRocketClose.fleshy, kRocketClose.distance, user->object());
            return out;
        }
        const engine::ObjectRef obj = self->launch(*user, kRocketEntity, 20, 10);
        // The sound is tied to the rocket rather than the player, so it is played only if a rocket
        // was really made.
        if (obj.valid()) self->play("shooter_rocket_fire", obj);
        return out;
    };
    reg.register_tool(std::move(loaded));
    register_projectile(game, sh, kRocketEntity, "shooter_bullet.png", kRocketFlight);

    // Anything that must exist without crafting has to be registered above this return.
    if (!sh.config.SHOOTER_ENABLE_CRAFTING) return;
    engine::Crafting& c = game.crafting();
    c.register_craft(shaped(kRocketGun, {{"default:bronze_ingot", "default:steel_ingot", "default:steel_ingot"},
                                 {"", "", "default:diamond"}}));
    c.register_craft(shaped(kRocket, {{"default:bronze_ingot", "tnt:gunpowder", "default:bronze_ingot"}}));
}

}  // namespace shooter
