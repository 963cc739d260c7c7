// The beds package: its table, simple sleeping and the two concrete beds.
#include <memory>
#include <string>
#include <vector>

#include "engine/chat.hpp"
#include "engine/game.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "engine/players.hpp"
#include "mods/beds/beds.hpp"
#include "platform/packages/default_base/default_base.hpp"

namespace beds {

using engine::Vec3;

namespace {

// Night runs from dusk to dawn; sleeping through it ends in the morning.
constexpr double kDusk = 0.805, kDawn = 0.2, kMorning = 0.23;

// Returns the connected player behind an actor, or null. The objects are compared as well as the
// name, so an actor that merely answers to a player's name cannot put that player to bed.
engine::Player* real_player(engine::Game& game, engine::Actor* actor) {
    if (!actor || !actor->is_player()) return nullptr;
    engine::Player* p = game.players().get(actor->get_player_name());
    return p && p->object() == actor->object() ? p : nullptr;
}

void register_concrete_beds(Beds& b) {
    BedDef simple;
    simple.description = "Simple Bed";
    simple.inventory_image = "beds_bed.png";
    simple.wield_image = "beds_bed.png";
    simple.tiles.bottom = {"beds_bed_top_bottom.png", "beds_bed_under.png", "beds_bed_side_bottom_r.png",
                           "beds_bed_side_bottom_r.png^[transformfx", "beds_transparent.png",
                           "beds_bed_side_bottom.png"};
    simple.tiles.top = {"beds_bed_top_top.png", "beds_bed_under.png", "beds_bed_side_top_r.png",
                        "beds_bed_side_top_r.png^[transformfx", "beds_bed_side_top.png", "beds_transparent.png"};
    simple.nodebox.bottom = {{-0.5, -0.5, -0.5, 0.5, 0.0625, 0.5}};
    simple.nodebox.top = {{-0.5, -0.5, -0.5, 0.5, 0.0625, 0.5}};
    // The box runs to z 1.5 because the top half, one node further on, fills 0.5 to 1.5 and cannot
    // be pointed at itself.
    simple.selectionbox = {{-0.5, -0.5, -0.5, 0.5, 0.0625, 1.5}};
    // White wool: the bot framework's beds take red and blue wool over wood, and any wool here
    // would take their grid from them.
    simple.recipe = {{"wool:white", "wool:white", "wool:white"}, {"group:wood", "group:wood", "group:wood"}};
    b.register_bed(kBed, simple);

    BedDef fancy;
    fancy.description = "Fancy Bed";
    fancy.inventory_image = "beds_bed_fancy.png";
    fancy.wield_image = "beds_bed_fancy.png";
    fancy.tiles.bottom = {"beds_bed_top1.png", "beds_bed_under.png", "beds_bed_side1.png",
                          "beds_bed_side1.png^[transformFX", "beds_bed_foot.png", "beds_bed_foot.png"};
    fancy.tiles.top = {"beds_bed_top2.png", "beds_bed_under.png", "beds_bed_side2.png",
                       "beds_bed_side2.png^[transformFX", "beds_bed_head.png", "beds_bed_head.png"};
    fancy.nodebox.bottom = {{-0.5, -0.5, 0.4375, -0.375, 0.1875, 0.5},
                            {0.375, -0.5, 0.4375, 0.5, 0.1875, 0.5},
                            {-0.5, -0.375, -0.5, 0.5, 0.125, 0.5}};
    fancy.nodebox.top = {{-0.5, -0.5, 0.4375, -0.375, 0.5, 0.5},
                         {0.375, -0.5, 0.4375, 0.5, 0.5, 0.5},
                         {-0.5, -0.375, -0.5, 0.5, 0.125, 0.4375}};
    fancy.selectionbox = {{-0.5, -0.5, -0.5, 0.5, 0.125, 1.5}};
    fancy.recipe = {{"", "", "group:stick"}, {"wool:red", "wool:red", "wool:white"},
                    {"group:wood", "group:wood", "group:wood"}};
    b.register_bed(kFancyBed, fancy);
}

// The table is set before the beds are registered, as their callbacks point into it.
void load(engine::Game& game) {
    auto table = std::make_shared<Beds>(game);
    game.set_table(kPackage, table);
    Beds* t = table.get();
    // The raw pointer is deliberate in effect: a shared_ptr captured in the table's own member
    // would keep the table alive for good.
    t->on_rightclick = [t](Vec3 pos, engine::Actor* clicker) { t->lay_down(pos, clicker); };
    game.players().register_on_leaveplayer([t](engine::Player& p) { t->sleepers.erase(p.name()); });
    register_concrete_beds(*t);
}

// Creative can be optional because place treats a missing table as creative being off.
const engine::PackageRegistration registration{{.name = kPackage,
                                                .depends = {"default"},
                                                .optional_depends = {"creative", "screwdriver", "wool"},
                                                .dir = "mods/beds",
                                                .load = load}};

}  // namespace

Beds::Beds(engine::Game& g) : game(g) {}

// Night wraps around midnight, so the two tests are joined by "or": 0.9 and 0.1 are night, 0.5 is
// day. Exactly 0.2 and 0.805 count as day.
bool Beds::is_night() const {
    const double t = game.time_of_day();
    return t < kDawn || t > kDusk;
}

void Beds::lay_down(Vec3 pos, engine::Actor* clicker) {
    engine::Player* p = real_player(game, clicker);
    if (!p) return;
    const std::string name = p->name();
    // Getting up is handled before the night check, so a player still lying after dawn can leave
    // the bed.
    if (sleepers.count(name)) {
        get_up(name);
        return;
    }
    if (!is_night()) {
        game.chat().send_chat_message_to_player(name, "You can only sleep at night.");
        return;
    }
    sleepers[name] = pos;
    default_base::player_attached(game)[name] = true;
    p->set_pos(pos);
    p->object().set_velocity({});
    default_base::player_set_animation(game, *p, "lay", 0);
    // One connected player who is not lying ends the call here: with three connected, the first
    // two clicks only lay their players down and the third goes on to skip the night.
    for (engine::Player* other : game.players().players())
        if (!sleepers.count(other->name())) return;
    // The morning value 0.23 lies past dawn at 0.2, so is_night is false from here on.
    game.set_time_of_day(kMorning);
    // The names are copied because get_up erases each one from the map.
    std::vector<std::string> all;
    for (const auto& [sleeper, bed] : sleepers) all.push_back(sleeper);
    for (const std::string& sleeper : all) get_up(sleeper);
}

// Does nothing for a player who is not lying, and so leaves alone a player_attached entry that
// something else, such as a boat, has set. If the player cannot be found, only the animation is
// skipped.
void Beds::get_up(const std::string& player) {
    if (!sleepers.erase(player)) return;
    default_base::player_attached(game).erase(player);
    if (engine::Player* p = game.players().get(player)) default_base::player_set_animation(game, *p, "stand", 30);
}

}  // namespace beds
