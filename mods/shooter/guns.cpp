// The four magazine guns, their ammunition, recipes and the round step.
#include "engine/crafting.hpp"
#include "engine/scheduler.hpp"
#include "mods/shooter/files.hpp"
#include "mods/shooter/shooter.hpp"

namespace shooter {

namespace {

// One table row per gun, filled by position, so a new field must be added at the same place in
// each row of guns(). load_guns copies the values into a WeaponDef.
struct GunRow {
    const char* name;
    const char* description;
    const char* image;
    int rounds, shots;
    // Range and step are in nodes: at 20 nodes per advance a pistol round covers its range of 100
    // in five advances, while a shotgun round with 15 and 50 needs a fourth, partial one.
    double range, step, full_punch_interval;
    int fleshy;
    std::vector<std::pair<std::string, int>> groups;
    const char* sound;
    const char* particle;
};

// The rows are built on the first call and shared afterwards, so the returned reference stays
// valid and callers must copy what they want to change.
const std::vector<GunRow>& guns() {
    static const std::vector<GunRow> rows = {
        {"shooter:pistol", "Pistol", "shooter_pistol.png", 200, 1, 100, 20, 0.5, 2,
         {{"snappy", 3}, {"fleshy", 3}, {"oddly_breakable_by_hand", 3}}, "shooter_pistol", "shooter_cap.png"},
        {"shooter:rifle", "Rifle", "shooter_rifle.png", 100, 1, 200, 30, 1.0, 3,
         {{"snappy", 3}, {"crumbly", 3}, {"choppy", 3}, {"fleshy", 2}, {"oddly_breakable_by_hand", 2}},
         "shooter_rifle", "shooter_bullet.png"},
        {"shooter:shotgun", "Shotgun", "shooter_shotgun.png", 50, 1, 50, 15, 1.5, 4,
         {{"cracky", 3}, {"snappy", 2}, {"crumbly", 2}, {"choppy", 2}, {"fleshy", 1}, {"oddly_breakable_by_hand", 1}},
         "shooter_shotgun", "smoke_puff.png"},
        {"shooter:machine_gun", "Sub Machine Gun", "shooter_smgun.png", 50, 4, 100, 20, 0.125, 2,
         {{"snappy", 3}, {"fleshy", 3}, {"oddly_breakable_by_hand", 3}}, "shooter_pistol", "shooter_cap.png"},
    };
    return rows;
}

// The gun results are written as name, count and wear. Wear 65535 means an empty magazine, so a
// crafted gun has to be reloaded before its first shot; without that number it would not start
// empty.
const std::vector<engine::CraftRecipe>& recipes() {
    static const std::vector<engine::CraftRecipe> rows = {
        shaped("shooter:pistol 1 65535", {{"default:steel_ingot", "default:steel_ingot"}, {"", "default:mese_crystal"}}),
        shaped("shooter:rifle 1 65535", {{"default:steel_ingot", "", ""},
                    {"", "default:bronze_ingot", ""},
                    {"", "default:mese_crystal", "default:bronze_ingot"}}),
        shaped("shooter:shotgun 1 65535", {{"default:steel_ingot", "", ""},
                    {"", "default:steel_ingot", ""},
                    {"", "default:mese_crystal", "default:bronze_ingot"}}),
        shaped("shooter:machine_gun 1 65535", {{"default:steel_ingot", "default:steel_ingot", "default:steel_ingot"},
                    {"", "default:bronze_ingot", "default:mese_crystal"},
                    {"", "default:bronze_ingot", ""}}),
        shaped(kAmmo, {{"tnt:gunpowder", "default:bronze_ingot"}}),
    };
    return rows;
}

}  // namespace

void load_guns(engine::Game& game, Shooter& sh) {
    for (const GunRow& g : guns()) {
        WeaponDef def;
        def.description = g.description;
        def.inventory_image = g.image;
        def.rounds = g.rounds;
        def.shots = g.shots;
        def.spec.range = g.range;
        def.spec.step = g.step;
        def.spec.tool_caps.full_punch_interval = g.full_punch_interval;
        def.spec.tool_caps.damage_groups = {{"fleshy", g.fleshy}};
        // The least ratings decide what a gun can break: the pistol asks for snappy 3, the shotgun
        // already accepts snappy 2. The spec's player name stays empty here, as it belongs to a
        // single use.
        def.spec.groups = g.groups;
        def.spec.sound = g.sound;
        def.spec.particle = g.particle;
        sh.register_weapon(g.name, std::move(def));
    }
    engine::ItemDef ammo;
    ammo.type = engine::ItemType::Craft;
    ammo.name = kAmmo;
    ammo.description = "Ammo pack";
    ammo.inventory_image = "shooter_ammo.png";
    // The ammunition is registered even when crafting is off, because reloading does not depend on
    // the recipes.
    game.registry().register_craftitem(std::move(ammo));
    if (sh.config.SHOOTER_ENABLE_CRAFTING)
        for (const engine::CraftRecipe& r : recipes()) game.crafting().register_craft(r);
    Shooter* self = &sh;
    // This registration is what drives the rounds and the package clock, so load_guns must run
    // once only: a second call would advance the clock twice per server step. The raw pointer
    // relies on the package table keeping the Shooter alive.
    game.scheduler().register_globalstep([self](double dtime) { self->round_step(dtime); });
}

}  // namespace shooter
