#pragma once
// The beds package `beds`: two-node beds (`register_bed`), the concrete beds "beds:bed" and
// "beds:fancy_bed", and simple sleeping behind `on_rightclick`.
//
// Reached with game.table<beds::Beds>("beds"). A bed NAME is the node NAME_bottom (also the item,
// and the alias NAME) and NAME_top one node further along the bottom's facedir; both halves hold
// the same facedir. Group "bed": 1 bottom, 2 top.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/item.hpp"
#include "engine/registry.hpp"
#include "engine/types.hpp"
#include "engine/vec.hpp"

namespace beds {

inline constexpr const char* kPackage = "beds";
inline constexpr const char* kBed = "beds:bed";
inline constexpr const char* kFancyBed = "beds:fancy_bed";

struct BedDef {
    std::string description;
    std::string inventory_image, wield_image;
    struct Tiles {
        std::vector<std::string> bottom, top;
    } tiles;
    struct Boxes {
        std::vector<engine::Box> bottom, top;
    } nodebox;
    std::vector<engine::Box> selectionbox;
    std::optional<engine::NodeSounds> sounds;  // nothing: the wood sound set
    std::vector<std::vector<std::string>> recipe;
};

class Beds : public engine::PackageTable {
public:
    explicit Beds(engine::Game& game);
    engine::Game& game;

    void register_bed(const std::string& name, const BedDef& def);

    // The sleeping logic a bottom half's right-click hands over to; looked up at each click.
    std::function<void(engine::Vec3 pos, engine::Actor* clicker)> on_rightclick;

    // Simple sleeping: at night a player lies down on a right-click and gets up on the next; once
    // every connected player lies, the night is skipped and everyone gets up.
    void lay_down(engine::Vec3 pos, engine::Actor* clicker);
    void get_up(const std::string& player);
    bool is_night() const;
    std::map<std::string, engine::Vec3> sleepers;  // player -> bed bottom

    // Set while no paired removal runs; a removal clears it for the partner's own removal.
    bool reverse = true;

    // The bed's callbacks, callable on their own.
    engine::ItemStack place(const std::string& name, engine::ItemStack stack, engine::Actor* placer,
                            const engine::PointedThing& pointed);
    void destruct_pair(engine::Vec3 pos, bool top);
    std::optional<bool> rotate(const std::string& name, engine::Vec3 pos, const engine::Node& node,
                               engine::Actor* user, int mode, int new_param2);
};

}  // namespace beds
