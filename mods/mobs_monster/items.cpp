// The lava orb, the smelting lava pickaxe with its drop hand-over wrapper, and the cobweb.
#include "engine/crafting.hpp"
#include "engine/interact.hpp"
#include "engine/registry.hpp"
#include "mods/mobs_monster/mobs_monster.hpp"
#include "platform/packages/default_base/default_base.hpp"

namespace mobs_monster {

std::vector<engine::ItemStack> MobsMonster::smelt_drops(const std::vector<engine::ItemStack>& drops,
                                                        engine::Actor* digger) const {
    // Without a digger, or with any other tool in hand, the caller gets an unchanged copy.
    if (!digger || digger->get_wielded_item().name != kPickLava) return drops;
    std::vector<engine::ItemStack> out;
    out.reserve(drops.size());
    for (const engine::ItemStack& drop : drops) {
        // Asks the crafting table what one unit of the drop would cook into, as a furnace would.
        // The lookup stack is built from the name alone.
        engine::CraftInput in;
        in.method = "cooking";
        in.width = 1;
        in.items = {engine::ItemStack(drop.name, 1)};
        const engine::ItemStack result = game.crafting().get_craft_result(in).first.item;
        // A drop with no cooking result is kept whole, and so is an empty one. Each input
        // therefore yields exactly one output, in the same order.
        if (result.empty() || drop.empty()) {
            out.push_back(drop);
            continue;
        }
        // One cooking result for the whole drop: four lumps give one brick.
        out.emplace_back(result.name, result.count);
    }
    return out;
}

void load_items(MobsMonster& t) {
    engine::Game& game = t.game;
    engine::Registry& reg = game.registry();
    const auto& S = t.mobs.translator;

    engine::ItemDef orb;
    orb.name = kLavaOrb;
    orb.description = S("Lava orb");
    orb.inventory_image = "krelt_lava_orb.png";
    reg.register_craftitem(std::move(orb));
    reg.register_alias("krelt:lava_orb", kLavaOrb);
    // Makes the orb a furnace fuel that burns for 80 seconds, besides being the pickaxe's
    // material.
    engine::CraftRecipe fuel;
    fuel.type = "fuel";
    fuel.items = {kLavaOrb};
    fuel.burntime = 80;
    game.crafting().register_craft(std::move(fuel));

    engine::ItemDef pick;
    pick.name = kPickLava;
    pick.description = S("Lava Pickaxe");
    pick.inventory_image = "mobs_pick_lava.png";
    engine::ToolCapabilities caps;
    caps.full_punch_interval = 0.4;
    caps.max_drop_level = 3;
    caps.groupcaps["cracky"] = engine::GroupCap{{{1, 1.80}, {2, 0.80}, {3, 0.40}}, 40, 3};
    caps.damage_groups["fleshy"] = 6;
    pick.tool_capabilities = caps;
    // Has to precede the override below, which finds the pickaxe by its name.
    reg.register_tool(std::move(pick));
    // The rank package's own description and after-use handler are its business; the original
    // description is what it reads back.
    if (game.packages().has(kToolRankPackage))
        reg.override_item(kPickLava, [&S](engine::ItemDef& d) { d.fields["original_description"] = S("Lava Pickaxe"); });

    // The drop handler installed below keeps this pointer, so the table must outlive the game's
    // use of that handler.
    MobsMonster* tp = &t;
    engine::Interact& in = game.interact();
    // Saved before the new handler goes in, because the wrapper calls whatever is stored here.
    // This must happen once per game: a second run would store the wrapper itself, which would
    // then call itself without end.
    t.previous_handle_node_drops = in.handle_node_drops;
    in.handle_node_drops = [tp](engine::Vec3 pos, const std::vector<engine::ItemStack>& drops, engine::Actor* digger) {
        // Smelting comes first, so the earlier handler sees only the converted drops and still
        // decides where they go. If none was installed, the interact default does that job.
        const std::vector<engine::ItemStack> out = tp->smelt_drops(drops, digger);
        if (tp->previous_handle_node_drops)
            tp->previous_handle_node_drops(pos, out, digger);
        else
            tp->game.interact().default_handle_node_drops(pos, out, digger);
    };

    // The cobweb is a liquid that stays put: it is its own source and flowing form, has range 0
    // and does not renew. Being liquid with viscosity 11 and not walkable, it lets a player in and
    // slows them.
    engine::NodeDef web;
    web.name = kCobweb;
    web.description = S("Cobweb");
    web.drawtype = "plantlike";
    web.visual_scale = 1.2;
    web.tiles = {"mobs_cobweb.png"};
    web.inventory_image = "mobs_cobweb.png";
    web.paramtype = "light";
    web.sunlight_propagates = true;
    web.walkable = false;
    web.liquidtype = "source";
    web.liquid_alternative_flowing = kCobweb;
    web.liquid_alternative_source = kCobweb;
    web.liquid_viscosity = 11;
    web.liquid_renewable = false;
    web.liquid_range = 0;
    web.groups = {{"snappy", 1}, {"disable_jump", 1}};
    // Digging gives cotton, not the web itself, so a placed cobweb is not recovered by digging.
    engine::Drop drop;
    drop.text = "farming:cotton";
    web.drop = drop;
    web.sounds = default_base::node_sound_leaves_defaults();
    reg.register_node(std::move(web));

    const std::string o = kLavaOrb, sh = "default:obsidian_shard", st = "farming:string";
    // Three orbs across the top over a handle of two obsidian shards. The cobweb below takes five
    // strings, at the corners and the centre.
    engine::CraftRecipe pr;
    pr.output = kPickLava;
    pr.recipe = {{o, o, o}, {"", sh, ""}, {"", sh, ""}};
    game.crafting().register_craft(std::move(pr));
    engine::CraftRecipe wr;
    wr.output = kCobweb;
    wr.recipe = {{st, "", st}, {"", st, ""}, {st, "", st}};
    game.crafting().register_craft(std::move(wr));

    // The spider's drops name the crystal spike whether or not the biome package is installed.
    // Without it this alias turns the drop into sandstone.
    if (!game.packages().has(kBiomePackage)) reg.register_alias(kCrystalSpike, "default:sandstone");
}

}  // namespace mobs_monster
