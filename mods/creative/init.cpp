#include <memory>

#include "engine/interact.hpp"
#include "engine/packages.hpp"
#include "engine/players.hpp"
#include "engine/settings.hpp"
#include "mods/creative/creative.hpp"

namespace creative {

bool Creative::is_enabled_for(const std::string& name) const {
    if (game.settings().get_bool("creative_mode").value_or(false)) return true;
    return !name.empty() && game.players().has_priv(name, "creative");
}

namespace {

void load(engine::Game& game) {
    // The inventory browser brings the same privilege with this text; whichever loads first
    // registers it, and both worlds read the same.
    if (!game.players().registered_privileges().count("creative"))
        game.players().register_privilege("creative", {.description = "Can use the creative inventory",
                                                       .give_to_singleplayer = false,
                                                       .give_to_admin = false});
    auto table = std::make_shared<Creative>(game);
    game.set_table("creative", table);
    // One answer for every "does this player use up items" question the engine asks.
    Creative* c = table.get();
    game.interact().is_creative = [c](const std::string& name) { return c->is_enabled_for(name); };
    register_inventory(game, *c);
}

engine::PackageRegistration reg{{.name = "creative",
                                 .optional_depends = {"inventory_pages"},
                                 .dir = "mods/creative",
                                 .load = load}};

}  // namespace

}  // namespace creative
