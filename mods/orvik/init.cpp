// The framework's entry file: makes the table, reads the engine version, schedules the team
// registry, installs the global step and loads the framework's files, the settings file last.
#include <cctype>
#include <memory>
#include <string>

#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/packages.hpp"
#include "engine/scheduler.hpp"
#include "engine/settings.hpp"
#include "engine/value.hpp"
#include "mods/orvik/files.hpp"
#include "mods/orvik/orvik.hpp"
#include "platform/packages/signals/signals.hpp"

namespace orvik {

// Builds the Orvik table that the framework's parts share and sets it running. The constructor
// fills the built-in lists of foods, furniture, woods and handlers. load then gives the table to
// the game, notes which optional packages are present and passes the table to the load_ functions,
// where such as load_idle store their hooks in it. build_chain and create_bot come after all of
// these, and from then on globalstep resets the path and delay counters about once a second.
Orvik::Orvik(engine::Game& g) : game(g) {
    staplefood = {
        {"default:apple", 2},     {"farming:bread", 5},         {"mobs:meat", 8},
        {"mobs:meat_raw", 3},     {"mobs:chicken_raw", 2},      {"mobs:chicken_cooked", 6},
        {"mobs:chicken_egg_fried", 2}, {"orvik_aliens:alien_food", 8},
    };
    furnishings = {"default:torch",          "default:chest",           "default:furnace",
                   "default:chest_locked",   "default:sign_wall_wood",  "default:sign_wall_steel",
                   "vessels:steel_bottle",   "vessels:drinking_glass",  "vessels:glass_bottle",
                   "orvik:bed",              "orvik:bed_blue",          "orvik:chair"};
    basics = {"default:desert_stone", "default:sandstonebrick", "default:sandstone", "default:snowblock",
              "default:ice",          "default:sand",           "default:desert_sand", "default:silver_sand",
              "default:stone",        "default:leaves",         "default:wood",      "default:acacia_tree",
              "default:jungletree",   "default:pine_tree",      "default:aspen_tree"};
    wood = {{"default:tree", "default:wood"},
            {"default:acacia_tree", "default:acacia_wood"},
            {"default:jungletree", "default:junglewood"},
            {"default:pine_tree", "default:pine_wood"},
            {"default:aspen_tree", "default:aspen_wood"}};
    windows = {"default:glass", "default:glass"};
    ladders = {"default:ladder_wood", "default:ladder_steel"};
    beds = {"orvik:bed", "orvik:bed_blue", "beds:bed", "beds:fancy_bed"};
    // The key is the part of an item name before the colon, and the tools are listed without it.
    tools_handler["default"] = ToolsHandlerRow{
        .try_to_craft = true,
        .tools = {"pick_wood", "pick_stone", "pick_steel", "pick_mese", "pick_diamond", "sword_steel",
                  "sword_mese", "sword_diamond"}};
    tools_handler["orvik"] = ToolsHandlerRow{.try_to_craft = true, .tools = {"cudgel", "relive"}};
    for (const char* node : {"default:apple", "orvik_ants:antbase", "tnt:tnt", "tnt:tnt_burning", "fire:basic_flame"})
        nodes_handler[node] = NodeHandler{.action = "dig"};
}

std::array<double, 3> Orvik::parse_engine_version(std::string_view text) {
    std::array<double, 3> v{0, 0, 0};
    // Each part is scaled by its place, so "5.4.1" becomes 5, 0.4 and 0.01. Parts that are missing
    // stay 0.
    const double scale[3] = {1, 0.1, 0.01};
    size_t start = 0;
    // A text ending in a dot leaves start equal to the length, where substr still gives an empty
    // piece; any further on it would throw.
    for (int i = 0; i < 3 && start <= text.size(); ++i) {
        size_t dot = text.find('.', start);
        std::string_view piece = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // A development build's suffix ("0-dev") ends the number.
        size_t digits = 0;
        while (digits < piece.size() && std::isdigit(static_cast<unsigned char>(piece[digits]))) ++digits;
        if (auto n = engine::parse_number(piece.substr(0, digits))) v[i] = *n * scale[i];
        if (dot == std::string_view::npos || digits < piece.size()) break;
        start = dot + 1;
    }
    return v;
}

void Orvik::globalstep(double dtime) {
    max_path_timer += dtime;
    // The test is strict and the surplus is dropped: with steps of 0.25 the fourth brings the
    // timer to exactly 1 and changes nothing, the fifth brings it to 1.25 and starts again from 0.
    if (max_path_timer > 1) {
        max_path_s = 0;
        max_path_timer = 0;
        max_path_delay = 0;
        // The finished sum is copied before it is cleared, so bots_delay2 holds the whole of the
        // last period while bots_delay collects the next.
        bots_delay2 = bots_delay;
        bots_delay = 0;
    }
}

namespace {

void load(engine::Game& game) {
    auto table = std::make_shared<Orvik>(game);
    // The local pointer ends with this function, while the callbacks below keep only a plain
    // pointer to the table. They rely on the game holding on to it.
    game.set_table("orvik", table);
    Orvik& o = *table;
    engine::Packages& packages = game.packages();
    o.has_shops = packages.has(kShopPackage);
    o.has_signals = packages.has(signals::kPackage);
    // Without the signals table both receptor hooks stay unset. The lambdas copy the pointer,
    // since the variable itself is gone after this block.
    if (signals::Signals* wiring = game.table<signals::Signals>(signals::kPackage)) {
        o.signals.receptor_on = [wiring](engine::Vec3 pos) { wiring->receptor_on(pos); };
        o.signals.receptor_off = [wiring](engine::Vec3 pos) { wiring->receptor_off(pos); };
    }
    if (packages.has(kBonesPackage))
        if (auto dir = packages.dir(kBonesPackage)) o.bones = dir->string();
    o.creative = game.settings().get("creative_mode");

    o.engine_version = Orvik::parse_engine_version(engine::kEngineVersion);
    Orvik* t = &o;
    // The delay lets this function finish first, so the team registry is read with the load_ calls
    // below already done.
    game.scheduler().after(5, [t] { t->team_load(); });
    o.max_path_timer = 0;
    o.max_path_delay = 0;
    game.scheduler().register_globalstep([t](double dtime) { t->globalstep(dtime); });

    load_base(game, o);
    load_event(game, o);
    load_other(game, o);
    load_items(game, o);
    load_tasks(game, o);
    load_chat(game, o);
    load_bot(game, o);
    load_extras(game, o);
    load_handlers(game, o);
    // Path planning, the path follower and the goal walks.
    load_paths(game, o);
    // Body and surroundings.
    load_body(game, o);
    load_surroundings(game, o);
    load_targets(game, o);
    load_fight(game, o);
    load_flee(game, o);
    load_idle(game, o);
    load_company(game, o);
    load_inventory(game, o);
    load_digging(game, o);
    load_proxy(game, o);
    load_markers(game, o);
    load_sleep(game, o);
    load_seeklight(game, o);
    load_requests(game, o);
    load_crafting(game, o);
    load_gifts(game, o);
    load_doors(game, o);
    load_beds(game, o);
    load_buildplan(game, o);
    load_buildtools(game, o);
    load_house(game, o);
    load_mining(game, o);
    load_building(game, o);
    // The settings file last: its values are in force for everything read at run time.
    load_settings(game, o);

    // Both calls need their place after the load_ functions, so that they work with the hooks and
    // settings already in the table.
    o.build_chain();
    // The framework's own plain kind, every key a default.
    o.create_bot();
    game.log().action("orvik", "api Loaded");
}

// Nothing in this file calls load; it is handed over here, and the engine runs it when it loads
// the package.
const engine::PackageRegistration registration{{
    .name = "orvik",
    .depends = {"default"},
    .optional_depends = {kBonesPackage, kShopPackage, signals::kPackage, kHorsePackage},
    .dir = "mods/orvik",
    .load = load,
}};

}  // namespace

}  // namespace orvik
