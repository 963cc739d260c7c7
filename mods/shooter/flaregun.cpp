// The flare gun: a flare that leaves a bright light with sparks where it comes to rest.
#include "engine/actor.hpp"
#include "engine/crafting.hpp"
#include "engine/effects.hpp"
#include "engine/inventory.hpp"
#include "engine/map.hpp"
#include "engine/node_actions.hpp"
#include "engine/objects.hpp"
#include "engine/scheduler.hpp"
#include "mods/shooter/files.hpp"
#include "mods/shooter/shooter.hpp"
#include "platform/packages/default_base/default_base.hpp"

namespace shooter {

using engine::ItemStack;
using engine::Vec3;

namespace {

// Firing takes a flare from the inventory and launches a FlareEntity, which flies until the node
// under it is no longer air. It then tries to leave a light node with sparks and a looping sound,
// and removes itself. The light's metadata links the entity to the periodic action set up in
// load_flaregun, which reads the start time and spawner id from it to clear the light. The figure
// 30 appears in the spawner time, the sound timer and that action, and has to change in all three
// together.
constexpr const char* kFlare = "shooter:flare";
constexpr const char* kFlareLight = "shooter:flare_light";
constexpr const char* kFlareEntity = "shooter:flare_entity";

// Returns the worn gun, or nothing after a click when there is no flare. Creative players need a
// flare as well, but neither lose it nor wear the gun.
std::optional<ItemStack> fire_flare(Shooter& sh, ItemStack stack, engine::Actor* user) {
    if (!user) return std::nullopt;
    engine::Inventory* inv = user->get_inventory();
    if (!inv || !inv->contains_item("main", ItemStack(kFlare))) {
        sh.play("shooter_click", user->object());
        return std::nullopt;
    }
    if (!sh.creative()) {
        inv->remove_item("main", ItemStack(kFlare));
        // Each shot passes 65535 / 100 = 655.35 wear.
        stack.add_wear(65535.0 / 100);
    }
    const engine::ObjectRef obj = sh.launch(*user, kFlareEntity, 16, 10);
    // By now flare and wear are spent, so a failed launch costs the same and only lacks the sound.
    if (obj.valid()) sh.play("shooter_flare_fire", obj);
    return stack;
}

}  // namespace

// Looks at the map once more than 0.2 seconds have gathered. The first landing ends the flare,
// whether or not a light could be set.
void FlareEntity::on_step(double dtime, const engine::MoveResult&) {
    timer += dtime;
    if (timer <= 0.2) return;
    timer = 0;
    const std::optional<Vec3> p = object.get_pos();
    if (!p) return;
    engine::Map& map = game->map();
    // Only the node one below counts as ground, so a flare touching a wall with air beneath keeps
    // flying.
    const std::string below = map.get_node(*p - Vec3(0, 1, 0)).name;
    if (below == "air") return;
    object.set_velocity({0, -10, 0});
    object.set_acceleration({});
    // set_node comes last because it changes the map: over water, or inside a node other than air,
    // nothing is placed and the flare just disappears.
    if (map.get_node(*p).name == "air" && below != "default:water_source" && below != "default:water_flowing" &&
        map.set_node(*p, engine::Node{kFlareLight})) {
        engine::ParticleSpawnerDef s;
        s.amount = 1000;
        s.time = 30;
        s.minpos = s.maxpos = *p - Vec3(0, 0.1, 0);
        s.minvel = {-1, 1, -1};
        s.maxvel = {1, 1, 1};
        s.minacc = {2, -2, -2};
        s.maxacc = {2, -2, 2};
        s.minexptime = 0.1;
        s.maxexptime = 0.75;
        s.minsize = 1;
        s.maxsize = 8;
        s.texture = "shooter_flare_particle.png";
        const int id = game->effects().add_particlespawner(s);
        // Written after set_node, since the metadata belongs to the light node now standing there.
        if (engine::NodeMeta* meta = map.get_meta(*p)) {
            meta->set_int("particle_id", id);
            meta->set_int("init_time", int(sh->clock()));
        }
        engine::SoundParams params;
        // The sound follows the player who fired while that object is valid; otherwise it stays at
        // the light.
        if (player.valid())
            params.object = player.id();
        else
            params.pos = *p;
        params.loop = true;
        const engine::SoundHandle h = game->effects().sound_play({"shooter_flare_burn"}, params);
        engine::Game* g = game;
        // A looping sound does not end by itself, so the handle is kept for a timed stop. The game
        // pointer is copied because this entity is removed right away.
        if (h != engine::kNoSound) game->scheduler().after(30, [g, h] { g->effects().sound_stop(h); });
    }
    object.remove();
}

void load_flaregun(engine::Game& game, Shooter& sh) {
    Shooter* self = &sh;
    engine::Registry& reg = game.registry();
    engine::ItemDef flare;
    flare.type = engine::ItemType::Craft;
    flare.name = kFlare;
    flare.description = "Flare";
    flare.inventory_image = "shooter_flare_inv.png";
    reg.register_craftitem(std::move(flare));

    engine::ItemDef gun;
    gun.type = engine::ItemType::Tool;
    gun.name = "shooter:flaregun";
    gun.description = "Flare Gun";
    gun.inventory_image = "shooter_flaregun.png";
    gun.on_use = [self](ItemStack stack, engine::Actor* user, const engine::PointedThing&) {
        return fire_flare(*self, stack, user);
    };
    reg.register_tool(std::move(gun));

    engine::NodeDef light;
    light.name = kFlareLight;
    light.drawtype = "glasslike";
    light.tiles = {"shooter_flare_light.png"};
    light.paramtype = "light";
    light.light_source = default_base::LIGHT_MAX;
    light.sunlight_propagates = true;
    light.walkable = false;
    // Together with walkable and pointable off, the light hinders nobody: players pass through it,
    // aim past it and can build in its place.
    light.buildable_to = true;
    light.pointable = false;
    light.drop = engine::Drop{};
    light.drop->text = "";
    light.groups = {{"not_in_creative_inventory", 1}};
    reg.register_node(std::move(light));

    engine::EntityKind kind;
    // Unlike the crossbow's arrow, the flare collides, with a box an eighth of a node wide, so the
    // ground can hold it until on_step sees it.
    kind.initial_properties.physical = true;
    kind.initial_properties.visual = "cube";
    kind.initial_properties.visual_size = {1.0 / 8, 1.0 / 8, 1.0 / 8};
    kind.initial_properties.textures = std::vector<std::string>(6, "shooter_flare.png");
    kind.initial_properties.collisionbox = {-1.0 / 16, -1.0 / 16, -1.0 / 16, 1.0 / 16, 1.0 / 16, 1.0 / 16};
    engine::Game* g = &game;
    kind.make = [g, self] {
        auto e = std::make_unique<FlareEntity>();
        e->game = g;
        e->sh = self;
        return e;
    };
    game.objects().register_entity(kFlareEntity, std::move(kind));

    engine::NodeActions::Abm abm;
    abm.label = "Flare light expiry";
    abm.nodenames = {kFlareLight};
    abm.interval = 5;
    abm.chance = 1;
    // Runs every 5 seconds on each light, so one goes at the first run past its time, not exactly
    // on it.
    abm.action = [g, self](Vec3 pos, const engine::Node&, int, int) {
        const engine::NodeMeta* meta = g->map().find_meta(pos);
        const int init_time = meta ? meta->get_int("init_time") : 0;
        // A light started at 100 stays at 130 and goes from 131 on. Without metadata the start
        // counts as 0, so the light goes once the clock is past 30. The wide cast keeps the sum
        // from overflowing an int.
        if (self->clock() <= int64_t(init_time) + 30) return;
        // Done before remove_node, as the spawner id is stored with the node and goes with it.
        if (meta) g->effects().delete_particlespawner(meta->get_int("particle_id"));
        g->map().remove_node(pos);
    };
    game.node_actions().register_abm(std::move(abm));

    // Without crafting the items, light and entity are still registered; only the recipes are left
    // out.
    if (!sh.config.SHOOTER_ENABLE_CRAFTING) return;
    engine::Crafting& c = game.crafting();
    c.register_craft(shaped(kFlare, {{"tnt:gunpowder", "wool:red"}}));
    c.register_craft(shaped("shooter:flaregun", {{"wool:red", "wool:red", "wool:red"}, {"", "", "default:steel_ingot"}}));
}

}  // namespace shooter
