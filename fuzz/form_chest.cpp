// Chests, open and locked: any clicks, submissions and inventory moves of their owner and of a
// stranger neither make nor lose items, a stranger never takes from or puts into the locked one,
// and a chest stays a chest (open or shut).
#include <map>
#include <string>
#include <vector>

#include "fuzz/check.hpp"
#include "fuzz/game.hpp"

namespace {

// Puts a plain and a locked chest in the world and lets two players act on them. Around each
// inventory move the item totals of both players and both chests are taken and compared, while a
// check after each action looks at the chest nodes and at the locked chest's content. The totals
// and the last locked content live in globals shared by the hooks, so each input must rebuild the
// chests and record the locked content before the driver plays.
engine::Game* game;
fuzz::FormDriver* driver;
const engine::Vec3 kChest{2, fuzz::kGround + 1, 1};
const engine::Vec3 kLocked{-2, fuzz::kGround + 1, 1};

using Lists = std::vector<std::pair<engine::InventoryLocation, std::string>>;
// The closed set over which items are counted: two lists for each of the two players and one for
// each chest, six in all. A list that a move can reach but that is left out here would make a
// plain move look like a loss.
Lists all_lists() {
    Lists out;
    for (const char* name : {fuzz::kOwner, fuzz::kStranger})
        for (const char* list : {"main", "craft"}) out.push_back({engine::InventoryLocation::player(name), list});
    for (engine::Vec3 pos : {kChest, kLocked}) out.push_back({engine::InventoryLocation::node(pos), "main"});
    return out;
}

std::map<std::string, long> before_move;
std::string locked_before;

// Serialized whole, so a changed slot or count shows as well as a changed item. Without metadata
// the result is an empty string.
std::string locked_content() {
    const engine::NodeMeta* meta = game->map().find_meta(kLocked);
    return meta ? meta->inventory().serialize() : "";
}

void check(engine::Player& p, fuzz::FormDriver::Action a) {
    for (engine::Vec3 pos : {kChest, kLocked}) {
        const std::string name = game->map().get_node(pos).name;
        FUZZ_CHECK(name.starts_with("default:chest"), "a chest became " + name);
    }
    const std::string locked = locked_content();
    // Only a stranger's move is held against the earlier content, since the owner may change the
    // chest freely.
    if (p.name() == fuzz::kStranger && a == fuzz::FormDriver::Action::Move)
        FUZZ_CHECK(locked == locked_before, "a stranger changed the locked chest");
    // Renewed after every action, whoever took it, so that the owner's changes are not blamed on
    // the stranger's next move.
    locked_before = locked;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    game = fuzz::make_game({}).release();
    driver = new fuzz::FormDriver(*game);
    driver->open = [](engine::Player& p, FuzzedDataProvider& in) {
        fuzz::rightclick(*game, p, in.ConsumeBool() ? kChest : kLocked);
    };
    driver->after_each = check;
    driver->before_move = [](engine::Player&, const engine::InventoryAction&) { before_move = fuzz::items_in(*game, all_lists()); };
    driver->after_move = [](engine::Player&, const engine::InventoryAction& a, bool) {
        if (a.from_list == "craftpreview") return;  // a craft makes and uses items
        const std::map<std::string, long> now = fuzz::items_in(*game, all_lists());
        FUZZ_CHECK(now == before_move, "a move from " + a.from.to_string() + " " + a.from_list + " to " + a.to.to_string() +
                                           " " + a.to_list + " made or lost items");
    };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::fresh_start(*game);
    engine::Player& ann = *game->players().get(fuzz::kOwner);
    for (engine::Vec3 pos : {kChest, kLocked}) game->map().set_node(pos, engine::Node{"air", 0, 0});
    game->map().set_node(kChest, engine::Node{"default:chest", 0, 0});
    // Clicked on the node below, so the chest lands on top of it, at kLocked; the check that
    // follows makes sure of it. It goes through ann so that it is placed by her, unlike the plain
    // chest.
    fuzz::place(*game, ann, "default:chest_locked", kLocked - engine::Vec3(0, 1, 0));
    FUZZ_CHECK(game->map().get_node(kLocked).name == "default:chest_locked", "the locked chest is placed");
    for (engine::Vec3 pos : {kChest, kLocked})
        game->map().get_meta(pos)->inventory().set_stack("main", 3, engine::ItemStack("default:cobble 40"));
    fuzz::FormDriver::stock(ann, {"default:stone 99", "default:stick 10", "default:pick_wood", "default:wood 3"});
    fuzz::FormDriver::stock(*game->players().get(fuzz::kStranger), {"default:dirt 20", "default:apple 5"});
    // Read only after the cobble is in, or the stranger's first move would be compared with a
    // stale content.
    locked_before = locked_content();
    FuzzedDataProvider in(data, size);
    driver->play(in);
    return 0;
}
