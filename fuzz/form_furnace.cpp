// The furnace: any moves between the players and its lists neither make nor lose items, while it
// cooks whatever it was given; it stays a furnace.
#include <map>
#include <string>
#include <vector>

#include "fuzz/check.hpp"
#include "fuzz/game.hpp"

namespace {

// Sets up one furnace for each input and has both players move items between their own lists and
// its three. The totals are taken just before a move and compared just after it, with one shared
// map carrying them from hook to hook. What the furnace burns or cooks between two moves is
// therefore not counted as lost or made. A separate check after each action looks at the furnace
// node itself.
engine::Game* game;
fuzz::FormDriver* driver;
const engine::Vec3 kFurnace{2, fuzz::kGround + 1, 1};
std::map<std::string, long> before;

// Adds up the main and craft lists of both players and the furnace's src, fuel and dst. The sums
// do not depend on where an item lies: moving 10 cobble from main to src takes 10 from one list
// and adds 10 to the other, so the map stays equal.
std::map<std::string, long> items() {
    std::vector<std::pair<engine::InventoryLocation, std::string>> lists;
    for (const char* name : {fuzz::kOwner, fuzz::kStranger})
        for (const char* list : {"main", "craft"}) lists.push_back({engine::InventoryLocation::player(name), list});
    for (const char* list : {"src", "fuel", "dst"}) lists.push_back({engine::InventoryLocation::node(kFurnace), list});
    return fuzz::items_in(*game, lists);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    game = fuzz::make_game({}).release();
    driver = new fuzz::FormDriver(*game);
    driver->open = [](engine::Player& p, FuzzedDataProvider&) { fuzz::rightclick(*game, p, kFurnace); };
    driver->after_each = [](engine::Player&, fuzz::FormDriver::Action) {
        const std::string name = game->map().get_node(kFurnace).name;
        // Both names are accepted because the node changes its name while it burns.
        FUZZ_CHECK(name == "default:furnace" || name == "default:furnace_active", "the furnace became " + name);
    };
    driver->before_move = [](engine::Player&, const engine::InventoryAction&) { before = items(); };
    driver->after_move = [](engine::Player&, const engine::InventoryAction& a, bool) {
        if (a.from_list == "craftpreview") return;  // a craft makes and uses items
        FUZZ_CHECK(items() == before, "a move from " + a.from.to_string() + " " + a.from_list + " to " + a.to.to_string() +
                                         " " + a.to_list + " made or lost items");
    };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::fresh_start(*game);
    // Replaced by air first, so that the new furnace does not take the place of one left by the
    // previous input.
    game->map().set_node(kFurnace, engine::Node{"air", 0, 0});
    game->map().set_node(kFurnace, engine::Node{"default:furnace", 0, 0});
    fuzz::FormDriver::stock(*game->players().get(fuzz::kOwner),
                            {"default:cobble 50", "default:coal_lump 10", "default:iron_lump 5", "default:tree 3",
                             "default:pick_stone", "bucket:bucket_lava", "default:sand 7"});
    fuzz::FormDriver::stock(*game->players().get(fuzz::kStranger), {"default:wood 10", "default:stick 4"});
    fuzz::rightclick(*game, *game->players().get(fuzz::kOwner), kFurnace);
    FuzzedDataProvider in(data, size);
    driver->play(in);
    return 0;
}
