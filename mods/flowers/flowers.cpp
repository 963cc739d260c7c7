// Flower spread, mushroom spread and the waterlily's placement.
#include "mods/flowers/flowers.hpp"

#include "engine/actor.hpp"
#include "engine/chat.hpp"
#include "engine/light.hpp"
#include "engine/map.hpp"
#include "engine/pointed.hpp"
#include "engine/protection.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "mods/creative/creative.hpp"

namespace flowers {

using engine::Vec3;

namespace {

// Level needed both at the flower and at the cell where the new one would stand.
constexpr int kSpreadLight = 13;
constexpr int kCrowd = 3;       // more flora than this in the box stops the spread
// 4 to each side plus the middle gives a box of 9x9x9 nodes.
constexpr int kReach = 4;       // the box reaches this far on every axis
constexpr int kMushroomDark = 3;
constexpr double kNoon = 0.5;

// Unknown light, as in an unloaded place, counts as not lit.
bool lit(engine::Game& game, Vec3 pos, int level) {
    const std::optional<int> l = game.lighting().get_node_light(pos);
    return l && *l >= level;
}

}  // namespace

Flowers::Flowers(engine::Game& g) : game(g) {
    // The callback captures this, so the object must stay at its address for as long as the
    // callback can be called.
    flower_spread = [this](Vec3 pos, const engine::Node& node) { spread_flower(pos, node); };
}

void Flowers::spread_flower(Vec3 pos, const engine::Node& node) {
    engine::Map& map = game.map();
    engine::Registry& reg = game.registry();
    const engine::Node under = map.get_node(pos - Vec3(0, 1, 0));
    // Flowers on sand other than default:sand wither into a dry shrub, whatever the light.
    // default:sand goes on to the soil test.
    if (reg.item_group(under.name, "sand") == 1 && under.name != "default:sand") {
        map.set_node(pos, engine::Node{"default:dry_shrub"});
        return;
    }
    if (reg.item_group(under.name, "soil") == 0) return;
    if (!lit(game, pos, kSpreadLight)) return;
    const Vec3 minp = pos - Vec3(kReach, kReach, kReach), maxp = pos + Vec3(kReach, kReach, kReach);
    // The flower counts itself if it is in the group, so it then spreads with up to two others
    // around and stops at three more.
    if (map.find_nodes_in_area(minp, maxp, {"group:flora"}).positions.size() > size_t(kCrowd)) return;
    const std::vector<Vec3> soils = map.find_nodes_in_area_under_air(minp, maxp, {"group:soil"});
    if (soils.empty()) return;
    // Both bounds are inclusive: 7 soils give an index of 0..6. The empty test above keeps the
    // upper bound from becoming -1.
    const Vec3 seedling = soils[size_t(game.random().next(0, int(soils.size()) - 1))];
    // The search returned soil with air above it, so this cell is free.
    const Vec3 spot = seedling + Vec3(0, 1, 0);
    if (!lit(game, spot, kSpreadLight) || map.get_node(seedling).name == "default:desert_sand") return;
    map.set_node(spot, engine::Node{node.name});
}

void Flowers::mushroom_spread(Vec3 pos, const engine::Node& node) {
    engine::Map& map = game.map();
    // Current light, not noon light: a mushroom in full sun disappears. An empty optional is not
    // equal to the constant, so unknown light does not remove it.
    if (game.lighting().get_node_light(pos) == engine::Lighting::kSunLight) {
        map.remove_node(pos);
        return;
    }
    engine::Random& rnd = game.random();
    // One of 5 * 3 * 5 = 75 offsets. Drawing 0, 0, 0 hits the mushroom itself, which is not air,
    // so that run ends without a change.
    const int dx = rnd.next(-2, 2), dy = rnd.next(-1, 1), dz = rnd.next(-2, 2);
    const Vec3 target = pos + Vec3(dx, dy, dz);
    const std::optional<engine::Node> at = map.get_node_or_nil(target);
    if (!at || at->name != "air") return;
    const std::optional<engine::Node> below = map.get_node_or_nil(target - Vec3(0, 1, 0));
    if (!below) return;
    engine::Registry& reg = game.registry();
    if (reg.item_group(below->name, "soil") == 0 && reg.item_group(below->name, "tree") == 0) return;
    // Light is asked for noon so that night does not make an open place look dark enough. Both
    // cells must be known and at most 3.
    const std::optional<int> here = game.lighting().get_node_light(pos, kNoon);
    const std::optional<int> there = game.lighting().get_node_light(target, kNoon);
    if (here && there && *here <= kMushroomDark && *there <= kMushroomDark) map.set_node(target, engine::Node{node.name});
}

engine::ItemStack Flowers::place_waterlily(engine::ItemStack stack, engine::Actor* placer,
                                           const engine::PointedThing& pointed) {
    if (!pointed.is_node()) return stack;
    engine::Map& map = game.map();
    const engine::NodeDef* def = game.registry().node(map.get_node(pointed.under).name);
    // Only a water source will carry the pad; flowing water and other liquids hand the stack back.
    if (!def || def->liquidtype != "source" || def->group("water") == 0) return stack;
    const Vec3 pos = pointed.above;
    const std::string who = placer ? placer->get_player_name() : std::string();
    if (game.protection().is_protected(pos, who)) {
        if (!who.empty()) game.chat().send_chat_message_to_player(who, "Node is protected");
        game.protection().record_protection_violation(pos, who);
        return stack;
    }
    // Only into free space, as every placing goes: the pad would otherwise replace what stands
    // there, a chest with its contents.
    const std::optional<engine::Node> there = map.get_node_or_nil(pos);
    // An unloaded cell and an unregistered node both end up as null and refuse the placing.
    const engine::NodeDef* tdef = there ? game.registry().node(there->name) : nullptr;
    if (!tdef || !tdef->buildable_to) return stack;
    // The last field takes one of four random values, so pads placed side by side can differ.
    map.set_node(pos, engine::Node{kWaterlily, 0, uint8_t(game.random().next(0, 3))});
    const creative::Creative* c = game.table<creative::Creative>("creative");
    // Without a creative table, or with creative mode off for this name, one pad is used up.
    if (!(c && c->is_enabled_for(who))) stack.take(1);
    return stack;
}

}  // namespace flowers
