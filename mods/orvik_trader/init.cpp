// The package's entry: its table, the hooks on the framework's saved record, the trader kind, the
// form handler both kinds share, and then the worker kind.
#include <memory>
#include <string>

#include "engine/forms.hpp"
#include "engine/log.hpp"
#include "engine/packages.hpp"
#include "engine/players.hpp"
#include "mods/orvik/orvik.hpp"
#include "mods/orvik_trader/orvik_trader.hpp"

namespace orvik_trader {

using orvik::Bot;

namespace {

// Ties the package to the bot framework when the game loads it. The framework's table has to exist
// already: without it an error is logged and the function returns before any hook, kind or form
// handler is registered. The package's own table is created and handed to the game first, because
// the save and load hooks, the trader's callbacks and the form and leave handlers all work on it.
// load_worker comes last and adds the second kind, whose submissions arrive through the same form
// handler.
void load(engine::Game& game) {
    orvik::Orvik* o = game.table<orvik::Orvik>("orvik");
    if (!o) {
        game.log().error(kPackage, "the bot framework is not loaded; no traders registered");
        return;
    }
    auto table = std::make_shared<OrvikTrader>(game, *o);
    game.set_table(kPackage, table);
    OrvikTrader* t = table.get();

    // The hooks and callbacks hold the plain pointer t, so they count on the game keeping the
    // table it was given above.
    o->savedata["trader"] = [t](Bot& b, engine::Table&) { return t->save(b); };
    o->loaddata["trade"] = [t](Bot& b, const engine::Table& record) { t->load(b, record); };

    o->create_bot({.name = kTraderKind,
                   .texture = std::vector<std::string>{"orvik_trader.png"},
                   .hp = 40,
                   .name_color = "ffff00",
                   .building = 0,
                   .annoyed_by_staring = 0,
                   .spawn = [t](Bot& b) { return t->spawn(b); },
                   .click = [t](Bot& b, engine::ObjectRef clicker) { return t->click(b, clicker); },
                   .on_step = [t](Bot& b, double dtime) { return t->on_step(b, dtime); }});

    game.forms().register_on_player_receive_fields(
        [t](engine::Actor& player, const std::string& formname, const engine::FormFields& fields) {
            return t->receive_fields(player, formname, fields);
        });
    // A player who leaves sends no close.
    game.players().register_on_leaveplayer([t](engine::Player& player) { t->release(player.get_player_name()); });

    load_worker(game, *t);
}

const engine::PackageRegistration registration{{
    .name = kPackage,
    .depends = {"orvik", "default"},
    .dir = "mods/orvik_trader",
    .load = load,
}};

}  // namespace

}  // namespace orvik_trader
