// The shields package's entry: the framework changes, the shields and their recipes.
#include <memory>

#include "engine/crafting.hpp"
#include "engine/effects.hpp"
#include "engine/log.hpp"
#include "engine/packages.hpp"
#include "engine/registry.hpp"
#include "mods/shields/shields.hpp"
#include "platform/packages/armor/armor.hpp"

namespace shields {

// The rows are built on the first call and live until the program ends, so references to them stay
// valid. Each row is filled by position: a new field in ShieldRow must be added at the same place
// in every row.
const std::vector<ShieldRow>& shield_rows() {
    static const std::vector<ShieldRow> rows = {
        // name, material, description, heal, use, speed, gravity, fire, flammable, fleshy,
        // cracky, snappy, choppy, crumbly, level, damage sound, destroy sound
        {"wood", "wood", "Wooden Shield", 0, 2000, 0, 0, 0, 1, 5, 3, 2, 3, 2, 1, "default_wood_footstep",
         "default_wood_footstep"},
        {"enhanced_wood", "wood", "Enhanced Wood Shield", 0, 2000, 0, 0, 0, 0, 8, 3, 2, 3, 2, 2, "default_dig_metal",
         "default_dug_metal"},
        {"cactus", "cactus", "Cactus Shield", 0, 1000, 0, 0, 0, 0, 5, 3, 3, 2, 2, 1, "default_wood_footstep",
         "default_wood_footstep"},
        {"enhanced_cactus", "cactus", "Enhanced Cactus Shield", 0, 1000, 0, 0, 0, 0, 8, 3, 3, 2, 2, 2,
         "default_dig_metal", "default_dug_metal"},
        {"steel", "steel", "Steel Shield", 0, 800, -0.03, 0.03, 0, 0, 10, 2, 3, 2, 1, 2, "default_dig_metal",
         "default_dug_metal"},
        {"bronze", "bronze", "Bronze Shield", 6, 400, -0.03, 0.03, 0, 0, 10, 2, 3, 2, 1, 2, "default_dig_metal",
         "default_dug_metal"},
        {"diamond", "diamond", "Diamond Shield", 12, 200, 0, 0, 0, 0, 15, 2, 1, 1, 0, 3, "default_glass_footstep",
         "default_break_glass"},
        {"gold", "gold", "Gold Shield", 6, 300, -0.04, 0.04, 0, 0, 10, 1, 2, 2, 3, 2, "default_dig_metal",
         "default_dug_metal"},
        {"mithril", "mithril", "Mithril Shield", 12, 100, 0, 0, 0, 0, 15, 2, 1, 0, 0, 3, "default_glass_footstep",
         "default_break_glass"},
        {"crystal", "crystal", "Crystal Shield", 12, 100, 0, 0, 1, 0, 15, 2, 1, 0, 0, 3, "default_glass_footstep",
         "default_break_glass"},
    };
    return rows;
}

// The position is read once and the sound is placed there, so it does not follow a player who
// moves on. A reference that is no longer valid, or has no position, gives silence.
void play_sound_effect(engine::Game& game, engine::ObjectRef player, const std::string& sound) {
    if (!player.valid()) return;
    const std::optional<engine::Vec3> pos = player.get_pos();
    if (!pos) return;
    engine::SoundParams params;
    params.pos = *pos;
    params.gain = 0.5;
    params.max_hear_distance = 10;
    game.effects().sound_play(engine::SoundSpec{sound}, params);
}

namespace {

using engine::ObjectRef;

void shaped(engine::Game& game, const std::string& output, std::vector<std::vector<std::string>> rows) {
    engine::CraftRecipe r;
    r.output = output;
    r.recipe = std::move(rows);
    game.crafting().register_craft(std::move(r));
}

// Turns one row into the framework's definition. The wood row gives the groups armor_shield 1,
// armor_heal 0, armor_use 2000 and flammable 1, and the image shields_inv_shield_wood.png.
armor::ArmorDef material_shield(engine::Game& game, const armor::Armor& a, const ShieldRow& r) {
    engine::Game* g = &game;
    armor::ArmorDef d;
    d.description = a.translator(r.description);
    d.inventory_image = std::string("shields_inv_shield_") + r.name + ".png";
    d.groups = {{"armor_shield", 1}, {"armor_heal", r.heal}, {"armor_use", r.use}};
    d.physics_speed = r.physics_speed;
    d.physics_gravity = r.physics_gravity;
    if (r.fire) d.groups["armor_fire"] = r.fire;
    if (r.flammable) d.groups["flammable"] = r.flammable;
    d.armor_groups = {{"fleshy", r.fleshy}};
    // A rating of 0 leaves the group out instead of storing a zero: diamond has crumbly 0, so it
    // gets cracky 2, snappy 1, choppy 1 and level 3 only.
    for (auto [group, rating] : {std::pair{"cracky", r.cracky}, std::pair{"snappy", r.snappy},
                                 std::pair{"choppy", r.choppy}, std::pair{"crumbly", r.crumbly},
                                 std::pair{"level", r.level}})
        if (rating) d.damage_groups[group] = rating;
    d.reciprocate_damage = true;
    const std::string damage_sound = r.damage_sound, destroy_sound = r.destroy_sound;
    // The callbacks own copies of the sound names but only point to the game, which therefore has
    // to outlive the armour definition.
    d.on_damage = [g, damage_sound](ObjectRef player, int, const engine::ItemStack&) {
        play_sound_effect(*g, player, damage_sound);
    };
    d.on_destroy = [g, destroy_sound](ObjectRef player, int, const engine::ItemStack&) {
        play_sound_effect(*g, player, destroy_sound);
    };
    return d;
}

armor::ArmorDef admin_shield(engine::Game& game, const armor::Armor& a) {
    engine::Game* g = &game;
    armor::ArmorDef d;
    d.description = a.translator("Admin Shield");
    d.inventory_image = "shields_inv_shield_admin.png";
    d.groups = {{"armor_shield", 1000}, {"armor_heal", 100}, {"armor_use", 0}, {"not_in_creative_inventory", 1}};
    // The callback returns false on both paths. A valid hitter that is a player has the wielded
    // item replaced by an empty stack; any other valid hitter only sets off the sound, which is
    // tied to the wearer's object.
    d.on_punched = [g](ObjectRef player, ObjectRef hitter, double, const engine::ToolCapabilities&) {
        if (!hitter.valid()) return false;
        if (hitter.is_player()) hitter.set_wielded_item(engine::ItemStack());
        engine::SoundParams params;
        params.object = player.id();
        g->effects().sound_play(engine::SoundSpec{"default_dig_metal"}, params);
        return false;
    };
    return d;
}

// The package table is set before the framework is looked up, so other code finds a Shields table
// even when there is no armour; its registered list is then empty. The new element and the
// multiplier are put in place before the first shield is registered.
void load(engine::Game& game) {
    auto t = std::make_shared<Shields>(game);
    game.set_table(kPackage, t);
    armor::Armor* a = game.table<armor::Armor>(armor::kPackage);
    if (!a) {
        game.log().info(kPackage, "no armour framework: no shields");
        return;
    }
    a->elements.push_back("shield");
    // Scales whatever multiplier is already set and counts an unset one as 1: unset gives 0.9, and
    // 1.2 gives 1.08. Running this twice would lower it twice.
    a->config.level_multiplier = a->config.level_multiplier.value_or(1) * 0.9;

    if (a->register_armor(kAdminShield, admin_shield(game, *a))) t->registered.push_back(kAdminShield);
    game.registry().register_alias("adminshield", kAdminShield);

    for (const ShieldRow& r : shield_rows()) {
        // The framework decides which materials exist. A row whose material is absent gets neither
        // a shield nor an upgrade recipe.
        if (!a->materials.count(r.material)) continue;
        const std::string name = std::string("shields:shield_") + r.name;
        if (a->register_armor(name, material_shield(game, *a, r))) t->registered.push_back(name);
        // True only when the name starts with the prefix. For enhanced_wood the material is wood,
        // so the recipe is a column of steel ingot, shields:shield_wood and steel ingot.
        if (std::string(r.name).rfind("enhanced_", 0) == 0) {
            const std::string base = std::string("shields:shield_") + r.material;
            shaped(game, name, {{"default:steel_ingot"}, {base}, {"default:steel_ingot"}});
        }
    }
    // This loop runs over the framework's materials, not over the rows, and uses the material key
    // to name the output. The enhanced shields are no material keys of their own in the rows, so
    // their recipe comes from the loop above.
    for (const auto& [key, item] : a->materials) {
        // Every listed material gets its recipe; the crafting lookup skips one whose shield does
        // not exist.
        shaped(game, "shields:shield_" + key, {{item, item, item}, {item, item, item}, {"", item, ""}});
    }
}

// armor is only an optional dependency, which is why load has to handle a null framework table.
const engine::PackageRegistration registration{{
    .name = kPackage,
    .depends = {"default"},
    .optional_depends = {"armor"},
    .dir = "mods/shields",
    .load = load,
}};

}  // namespace

}  // namespace shields
