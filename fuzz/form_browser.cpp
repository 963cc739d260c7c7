// The inventory browser (creative world): whatever is pressed, typed or moved, its search box
// shows the search as it is kept, and its home buttons keep the home file readable.
#include <map>
#include <string>
#include <vector>

#include "engine/form_parser.hpp"
#include "fuzz/check.hpp"
#include "fuzz/game.hpp"
#include "worlds/freeworld/mods/tindrel/tindrel.hpp"

namespace {

engine::Game* game;
tindrel::Tindrel* browser;
fuzz::FormDriver* driver;

// The forms last checked, by player (the browser's forms are large: parsed only when changed).
std::map<std::string, std::string> checked;

void check(engine::Player&, fuzz::FormDriver::Action) {
    for (const char* name : {fuzz::kOwner, fuzz::kStranger}) {
        const engine::Player& p = *game->players().get(name);
        const std::string kept_search = browser->current_searchbox[name];
        const std::string form = p.get_inventory_formspec() + '\0' + kept_search;
        if (checked[name] == form) continue;
        checked[name] = form;
        const std::vector<engine::FormElement> els = engine::parse_formspec(p.get_inventory_formspec());
        const engine::FormElement* box = engine::find_element(els, "searchbox");
        if (!box) continue;
        const std::string kept = browser->current_searchbox[name];
        FUZZ_CHECK(box->default_text == kept,
                   "the search box shows " + fuzz::shown(box->default_text) + ", the kept search is " + fuzz::shown(kept));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    game = fuzz::make_game({.world = "freeworld", .settings = {{"creative_mode", "true"}}}).release();
    browser = fuzz::table<tindrel::Tindrel>(*game, "tindrel");
    driver = new fuzz::FormDriver(*game);
    driver->open = [](engine::Player& p, FuzzedDataProvider&) { game->forms().show_inventory(p.name()); };
    driver->after_each = [](engine::Player& p, fuzz::FormDriver::Action a) {
        check(p, a);
        browser->load_homes();  // what a later opening of the world reads
        FUZZ_CHECK(browser->damaged_home_lines.empty(), "the home file the browser wrote reads back whole");
    };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::fresh_start(*game);
    fuzz::FormDriver::stock(*game->players().get(fuzz::kOwner), {"default:stone 20", "default:stick 3"});
    fuzz::FormDriver::stock(*game->players().get(fuzz::kStranger), {"default:wood 9"});
    for (const char* name : {fuzz::kOwner, fuzz::kStranger}) game->forms().show_inventory(name);
    FuzzedDataProvider in(data, size);
    driver->play(in);
    return 0;
}
