// The framework's items: the two random spawners.
#include <string>
#include <vector>

#include "engine/actor.hpp"
#include "engine/form_parser.hpp"
#include "engine/objects.hpp"
#include "engine/pointed.hpp"
#include "engine/registry.hpp"
#include "mods/orvik/files.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik {

namespace {

// Adds a bot of a random kind of type "npc" (of the default team only, for the team spawner)
// spawn_y above the pointed face; with no such kind nothing happens and the item is kept.
engine::ItemPlaceFn random_spawner(Orvik& o, bool team_only) {
    return [&o, team_only](engine::ItemStack stack, engine::Actor*,
                           const engine::PointedThing& pointed) -> std::optional<engine::ItemStack> {
        if (!pointed.is_node()) return std::nullopt;
        std::vector<const RegisteredBot*> kinds;
        for (const auto& [name, rec] : o.registered_bots)
            if (rec.type == "npc" && (!team_only || rec.team == o.default_team)) kinds.push_back(&rec);
        if (kinds.empty()) return std::nullopt;
        const RegisteredBot& kind = *kinds[size_t(o.random(1, double(kinds.size())) - 1)];
        engine::Vec3 pos = engine::round(pointed.above);
        pos.y += kind.spawn_y;
        engine::ObjectRef obj = o.game.objects().add_entity(pos, kind.bot);
        obj.set_yaw(o.random(0, 6));
        stack.take(1);
        return stack;
    };
}

}  // namespace

void load_items(engine::Game& game, Orvik& o) {
    engine::ItemDef npc;
    npc.name = "orvik:npcspawner";
    npc.description = engine::colorize("black", engine::background_escape("pink") + "Random npc spawner");
    npc.inventory_image = "orvik_rnd.png";
    npc.on_place = random_spawner(o, false);
    game.registry().register_craftitem(npc);

    engine::ItemDef team;
    team.name = "orvik:teampawner";
    team.description =
        engine::colorize("white", engine::background_escape("purple") + "Random team " + o.default_team + " spawner");
    team.inventory_image = "orvik_rnd.png";
    team.on_place = random_spawner(o, true);
    game.registry().register_craftitem(team);
}

}  // namespace orvik
