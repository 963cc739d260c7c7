// The inventory pages with the creative pages (adventure world): whatever is pressed, typed or
// moved, the creative filter is shown back as it is kept, and a player without creative never
// gains items.
#include <map>
#include <string>
#include <vector>

#include "engine/form_parser.hpp"
#include "fuzz/check.hpp"
#include "fuzz/game.hpp"
#include "mods/creative/creative.hpp"

namespace {

// Plays on the inventory forms of two players, of whom only the owner has the creative filter
// checked and only the stranger has items counted. The count is a global renewed before each move
// and compared after it. The filter check runs after each action on the owner's current form,
// whichever player acted.
engine::Game* game;
creative::Creative* pages;
fuzz::FormDriver* driver;

// Sums all item names into one number over main and craft, so moving items into the craft grid
// changes nothing. The starting stock of 9 wood and 2 dirt gives 11.
long items_of(const std::string& player) {
    long n = 0;
    for (const auto& [name, count] :
         fuzz::items_in(*game, {{engine::InventoryLocation::player(player), "main"}, {engine::InventoryLocation::player(player), "craft"}}))
        n += count;
    return n;
}

long stranger_before = 0;

void check(engine::Player&, fuzz::FormDriver::Action) {
    stranger_before = items_of(fuzz::kStranger);
    const engine::Player& ann = *game->players().get(fuzz::kOwner);
    const std::vector<engine::FormElement> els = engine::parse_formspec(ann.get_inventory_formspec());
    const engine::FormElement* filter = engine::find_element(els, "creative_filter");
    // Not every page has the filter field; a page without it has nothing to compare.
    if (filter) {
        const std::string kept = pages->player_inventory[fuzz::kOwner].filter;
        FUZZ_CHECK(filter->default_text == kept, "the filter field shows " + fuzz::shown(filter->default_text) +
                                                     ", the kept filter is " + fuzz::shown(kept));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    game = fuzz::make_game({}).release();
    pages = fuzz::table<creative::Creative>(*game, "creative");
    driver = new fuzz::FormDriver(*game);
    driver->open = [](engine::Player& p, FuzzedDataProvider&) { game->forms().show_inventory(p.name()); };
    driver->after_each = check;
    driver->before_move = [](engine::Player&, const engine::InventoryAction&) { stranger_before = items_of(fuzz::kStranger); };
    driver->after_move = [](engine::Player& p, const engine::InventoryAction& a, bool) {
        // Taking a craft result can raise the total, as one item used may yield several, so such
        // moves are left out, as are the owner's.
        if (p.name() != fuzz::kStranger || a.from_list == "craftpreview") return;  // crafting makes items
        // Fewer items are allowed, as a move may take them out of the counted lists: from 11, a
        // result of 11 or 2 passes and 12 fails.
        FUZZ_CHECK(items_of(fuzz::kStranger) <= stranger_before,
                   "a player without creative gained items by a move from " + a.from.to_string() + " " + a.from_list);
    };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::fresh_start(*game);
    fuzz::FormDriver::stock(*game->players().get(fuzz::kOwner), {"default:stone 20", "default:stick 3", "default:wood 4"});
    fuzz::FormDriver::stock(*game->players().get(fuzz::kStranger), {"default:wood 9", "default:dirt 2"});
    // Counted after the stocking, so that the number belongs to this input and not to the one
    // before.
    stranger_before = items_of(fuzz::kStranger);
    for (const char* name : {fuzz::kOwner, fuzz::kStranger}) game->forms().show_inventory(name);
    FuzzedDataProvider in(data, size);
    driver->play(in);
    return 0;
}
