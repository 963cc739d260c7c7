// The inventory browser's load: its table, settings, privileges, trash, homes and, once every
// package has registered its content, the item list and indexes.
#include <memory>

#include "engine/inventories.hpp"
#include "engine/inventory.hpp"
#include "engine/packages.hpp"
#include "engine/scheduler.hpp"
#include "engine/settings.hpp"
#include "mods/creative/creative.hpp"
#include "platform/packages/inventory_pages/inventory_pages.hpp"
#include "worlds/freeworld/mods/tindrel/tindrel.hpp"

namespace tindrel {

namespace {

// "tq_full" is registered without a check for an earlier registration, unlike "creative" above it,
// so no other package may register that name first.
void register_privileges(engine::Game& game) {
    // The creative package registers "creative" too, with the same text; the first stands.
    if (!game.players().registered_privileges().count("creative"))
        game.players().register_privilege("creative", {.description = "Can use the creative inventory",
                                                       .give_to_singleplayer = false,
                                                       .give_to_admin = false});
    // lite_for() reads this privilege: with lite_mode on, a holder still gets the full form; with
    // lite_mode off it changes nothing.
    game.players().register_privilege(
        "tq_full", {.description = "Forces Tindrel to be displayed in Full mode if Lite mode is configured globally",
                    .give_to_singleplayer = false,
                    .give_to_admin = false});
}

void register_trash(engine::Game& game, Tindrel& t) {
    // The slot exists whatever trash_enabled says, because craft_form also shows it to creative
    // players and "give" holders when the setting is off.
    engine::DetachedCallbacks cbs;
    // Returning the whole count accepts the full stack; the destruction happens afterwards in
    // on_put.
    cbs.allow_put = [](engine::Inventory&, const std::string&, int, const engine::ItemStack& s, engine::Actor*) {
        return s.count;
    };
    cbs.on_put = [&t](engine::Inventory& inv, const std::string& list, int index, const engine::ItemStack&,
                         engine::Actor* a) {
        // Overwriting the slot with an empty stack destroys the item and leaves the single slot
        // free for the next put.
        inv.set_stack(list, index, engine::ItemStack());
        if (a) t.play_sound(a->get_player_name(), "trash");
    };
    if (engine::Inventory* inv = game.inventories().create_detached("trash", std::move(cbs))) inv->set_size("main", 1);
}

void load(engine::Game& game) {
    // The game shares ownership of the table, so the callbacks below can keep plain references to
    // it after load() returns.
    auto table = std::make_shared<Tindrel>(game);
    game.set_table("tindrel", table);
    Tindrel& t = *table;
    t.lite_mode = game.settings().get_bool("tindrel_lite").value_or(false);
    t.trash_enabled = game.settings().get_bool("tindrel_trash").value_or(true);
    t.bags_enabled = game.settings().get_bool("tindrel_bags").value_or(true);

    // The browser is the world's only inventory form.
    if (auto* c = game.table<creative::Creative>("creative")) c->show_inventory_form = [](engine::Player&) {};
    if (auto* pages = game.table<inventory_pages::InventoryPages>("inventory_pages")) pages->enabled = false;

    register_privileges(game);
    register_trash(game, t);
    t.load_homes();
    register_callbacks(game, t);
    register_content(game, t);

    // The delay lets packages that load after this one register their items first; building here
    // directly would miss them.
    game.scheduler().after(0.01, [&game, &t] {
        if (t.built) return;  // a player joined before the first step and had it built then
        t.build();
        for (engine::Player* p : game.players().players()) {
            // The form draws from filtered_items_list, so the list has to be refilled before the
            // form is made.
            t.refill_filtered(p->name());
            // The count() test keeps operator[] from storing an empty page name for a player who
            // has not opened a page yet.
            t.set_inventory_formspec(*p, t.current_page.count(p->name()) ? t.current_page[p->name()] : t.default_page);
        }
    });
}

// Both dependencies are optional, which is why load() tests their tables for null before changing
// them.
const engine::PackageRegistration registration{{.name = "tindrel",
                                                .optional_depends = {"creative", "inventory_pages"},
                                                .dir = "worlds/freeworld/mods/tindrel",
                                                .world = "freeworld",
                                                .load = load}};

}  // namespace

}  // namespace tindrel
