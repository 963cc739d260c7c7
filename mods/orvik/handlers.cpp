// What bots do with some listed nodes once they have walked there: sit on the chair, ride a
// vehicle (a horse from grass, a cart on rails, a boat on water), and, with a shop package, buy
// at shops as their own step.
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/actor.hpp"
#include "engine/effects.hpp"
#include "engine/game.hpp"
#include "engine/inventory.hpp"
#include "engine/map.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "engine/pointed.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "engine/vec.hpp"
#include "mods/orvik/files.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik {

using engine::ObjectRef;
using engine::PlayerControls;
using engine::Vec3;

namespace {

constexpr const char* kCartsPackage = "carts";
constexpr const char* kBoatsPackage = "boats";
constexpr const char* kCart = "carts:cart";
constexpr const char* kBoat = "boats:boat";
constexpr const char* kRail = "carts:rail";
constexpr const char* kWater = "default:water_source";
constexpr const char* kChair = "orvik:chair";
constexpr const char* kRailGroup = "connect_to_raillike";
constexpr const char* kShopWalk = "use_shop";
constexpr const char* kList = "main";
// Bounds a ride: whatever the vehicle does, round 10 ends it.
constexpr int kRounds = 10;
const Vec3 kFall(0, -10, 0);

// A ride in progress, shared by its deferred calls.
struct Ride {
    // References instead of a Bot pointer, because the deferred calls may run after the bot or the
    // vehicle has gone; rider() checks both each time.
    ObjectRef bot, vehicle;
    std::shared_ptr<engine::ScriptActor> user;
    std::string item;
    // All rounds are scheduled at the start, so those left over after the end still fire. This
    // flag makes them do nothing, and keeps the item from being given back twice.
    bool over = false;
};

PlayerControls straight_ahead() {
    PlayerControls c;
    c.up = true;
    return c;
}

// The last argument of invhave picks the kind of answer: with false it is compared with 1 as a
// yes, with true, as in held(), it is used as a count. Without invhave both read the bot's own
// table.
bool carries(Orvik& o, Bot& bot, const std::string& item) {
    if (o.invhave) return o.invhave(bot, item, 1, false) == 1;
    auto it = bot.inv.find(item);
    return it != bot.inv.end() && it->second > 0;
}

int held(Orvik& o, Bot& bot, const std::string& item) {
    if (o.invhave) return o.invhave(bot, item, 1, true);
    auto it = bot.inv.find(item);
    return it == bot.inv.end() ? 0 : it->second;
}

// A negative count takes items away. Without invadd nothing changes either way.
void give(Orvik& o, Bot& bot, const std::string& item, int count, bool quiet = false) {
    if (o.invadd) o.invadd(bot, item, count, quiet);
}

ObjectRef vehicle_near(Orvik& o, Vec3 pos, const std::string& name) {
    for (ObjectRef obj : o.game.objects().get_objects_inside_radius(pos, 2))
        if (obj.get_entity_name() == name) return obj;
    return {};
}

// The vehicle's right-click with the bot's stand-in as the clicker.
void click(ObjectRef vehicle, const Ride& ride) {
    // The cast of a null entity gives null as well, so anything that is not one of the mod's own
    // vehicles gets the plain right-click by the bot's object.
    if (auto* v = dynamic_cast<Orvik::Vehicle*>(vehicle.entity()))
        v->on_rightclick_by(ride.user);
    else
        vehicle.right_click(ride.bot);
}

// A rounded velocity standing still: both horizontal parts at 0 (a sum of 0 would also take a
// vehicle going diagonally, (2, 0, -2), for one that stands).
bool standing(ObjectRef obj) {
    // The height is left out, so a vehicle that only falls or bobs counts as standing: (0.3, -5,
    // 0.4) rounds to 0 in both parts.
    const Vec3 v = engine::round(obj.get_velocity().value_or(Vec3{}));
    return v.x == 0 && v.z == 0;
}

// Undone by get_off. The sitting pose is set after stand, so that it is the one that remains.
void sit_in(Orvik& o, Bot& bot, ObjectRef vehicle, Vec3 seat) {
    bot.object.set_attach(vehicle, "", seat, Vec3{});
    bot.controlled = 1;
    if (o.stand) o.stand(bot);
    if (o.anim) o.anim(bot, "sit");
}

// The bot off its seat; the vehicle itself is the caller's.
void get_off(Orvik& o, Bot& bot) {
    bot.object.set_detach();
    if (o.anim) o.anim(bot, "stand");
    bot.controlled = 0;
    bot.object.set_acceleration(kFall);
}

// The bot of a ride while both it and its vehicle are there; a vehicle gone by other hands
// releases the bot, which would otherwise stay controlled and do nothing for good.
Bot* rider(Orvik& o, Ride& ride) {
    // Each deferred call must come through here first. A null result means there is nothing to do,
    // and the ride is then over for the later rounds too.
    if (ride.over) return nullptr;
    Bot* bot = Orvik::is_bot(ride.bot);
    if (!bot) {
        ride.over = true;
        return nullptr;
    }
    if (!ride.vehicle.valid()) {
        ride.over = true;
        // Unless it has got into something else meanwhile.
        const std::optional<engine::Attachment> seat = ride.bot.get_attach();
        if (!seat || !seat->parent.valid()) get_off(o, *bot);
        return nullptr;
    }
    return bot;
}

// Places the item as the bot, finds the vehicle it put and gets in; the ride or nothing.
std::shared_ptr<Ride> mount(Orvik& o, Bot& bot, const std::string& item, const engine::PointedThing& pointed,
                            Vec3 near, Vec3 seat, const std::string& status) {
    // Everything that can rule the ride out beforehand is tested before the item is taken. A bot
    // already attached to something does not mount a second vehicle.
    if (!carries(o, bot, item) || bot.object.get_attach() || !o.createuser) return nullptr;
    const engine::ItemDef* def = o.game.registry().item(item);
    if (!def || !def->on_place) return nullptr;
    give(o, bot, item, -1);
    o.showstatus(bot, status);
    auto ride = std::make_shared<Ride>();
    ride->bot = bot.object;
    ride->item = item;
    ride->user = o.createuser(bot, 1);
    // Set before the item is placed and clicked, so that the vehicle finds the forward key held
    // from the start.
    ride->user->get_player_control_fn = Orvik::re(straight_ahead());
    def->on_place(engine::ItemStack(item, 1), ride->user.get(), pointed);
    // Placing runs the item's own callback, after which the bot may be gone, so it is looked up
    // before the reference is used again.
    if (!Orvik::is_bot(ride->bot)) return nullptr;
    // The result of on_place is not used: the vehicle is found by looking around the spot for an
    // entity with the same name as the item.
    ride->vehicle = vehicle_near(o, near, item);
    if (!ride->vehicle.valid()) {
        // Nothing to ride: the item was not used up.
        give(o, bot, item, 1);
        return nullptr;
    }
    click(ride->vehicle, *ride);
    sit_in(o, bot, ride->vehicle, seat);
    return ride;
}

void schedule_vehicle_rounds(Orvik& o, const std::shared_ptr<Ride>& ride) {
    engine::Scheduler& scheduler = o.game.scheduler();
    for (int i = 1; i <= kRounds; ++i) {
        // Round i steers after 5i to 10i seconds and checks 1 to 5 seconds later: round 3 steers
        // at 15 to 30 and checks at 16 to 35. The ranges overlap, so a later round can fire before
        // an earlier one and none may rely on the order.
        const int r = o.random(5 * i, 10 * i);
        const int more = o.random(1, 5);
        scheduler.after(r, [&o, ride] {
            if (!rider(o, *ride)) return;
            PlayerControls c = straight_ahead();
            // Left and right are drawn apart from each other, so both can be held at once; forward
            // stays held in any case.
            c.left = o.chance(2);
            c.right = o.chance(2);
            ride->user->get_player_control_fn = Orvik::re(c);
        });
        scheduler.after(r + more, [&o, ride, i] {
            Bot* bot = rider(o, *ride);
            if (!bot) return;
            // A vehicle still moving is only set straight again. The first check that finds it
            // standing ends the ride, and round 10 ends it at any speed.
            if (i != kRounds && !standing(ride->vehicle)) {
                ride->user->get_player_control_fn = Orvik::re(straight_ahead());
                return;
            }
            // Marked before the click, which runs the vehicle's own code. Then the item goes back
            // and the vehicle is removed, so that the one taken in mount() is not doubled.
            ride->over = true;
            click(ride->vehicle, *ride);
            get_off(o, *bot);
            give(o, *bot, ride->item, 1);
            ride->vehicle.remove();
        });
    }
}

void schedule_cart_rounds(Orvik& o, const std::shared_ptr<Ride>& ride) {
    for (int i = 1; i <= kRounds; ++i) {
        // Round 1 falls 2 to 5 seconds after mounting, round 10 after 20 to 50.
        o.game.scheduler().after(o.random(2 * i, 5 * i), [&o, ride, i] {
            Bot* bot = rider(o, *ride);
            if (!bot) return;
            ObjectRef cart = ride->vehicle;
            // A cart that stands in rounds 1 and 2 does not end the ride, since it gets its first
            // pushes from these rounds.
            if (i > 2 && (i == kRounds || standing(cart))) {
                ride->over = true;
                get_off(o, *bot);
                give(o, *bot, ride->item, 1);
                // Done after get_off, as the bot must be off its seat to be moved by itself, and
                // before the removal, while the cart still has a position.
                if (std::optional<Vec3> at = cart.get_pos()) bot->object.set_pos(*at + Vec3(0, 2, 0));
                if (auto* v = dynamic_cast<Orvik::Vehicle*>(cart.entity())) v->stop_stepping();
                // The handle is kept on the cart, so it has to be read and the sound stopped
                // before the cart is removed.
                const engine::Value sound = cart.field("sound_handle");
                if (sound.is_number()) o.game.effects().sound_stop(engine::SoundHandle(sound.as_number()));
                cart.remove();
                return;
            }
            const Vec3 v = cart.get_velocity().value_or(Vec3{});
            const Vec3 k = engine::round(cart.get_pos().value_or(Vec3{}));
            std::optional<Vec3> go;
            // Tries +x, -x, +z and -z in this order and takes the first with a rail next to the
            // cart, leaving out a direction the cart is moving against at speed 1 or more. With v
            // = (-4, 0, 0), +x fails as -4 is not above -1, and a rail at x - 1 gives (-10, 0, 0).
            // A standing cart with rails on both sides along x goes to +x.
            if (v.x > -1 && o.group(k + Vec3(1, 0, 0), kRailGroup))
                go = Vec3(10, 0, 0);
            else if (v.x < 1 && o.group(k - Vec3(1, 0, 0), kRailGroup))
                go = Vec3(-10, 0, 0);
            else if (v.z > -1 && o.group(k + Vec3(0, 0, 1), kRailGroup))
                go = Vec3(0, 0, 10);
            else if (v.z < 1 && o.group(k - Vec3(0, 0, 1), kRailGroup))
                go = Vec3(0, 0, -10);
            // Without a rail beside it the cart keeps the velocity it has, but it is marked as
            // punched all the same.
            if (go) cart.set_field("velocity", *go);
            cart.set_field("punched", true);
        });
    }
}

// What the shared inventory holds after a trade goes to the bot: the goods it bought, or its
// payment when the trade did not take place.
void collect(Orvik& o, Bot& bot, engine::Inventory& inv) {
    for (int i = 1; i <= inv.get_size(kList); ++i) {
        // Slots count from 1. The stack is a copy, so it still holds the goods after its slot has
        // been emptied.
        const engine::ItemStack stack = inv.get_stack(kList, i);
        if (stack.empty()) continue;
        inv.set_stack(kList, i, engine::ItemStack());
        give(o, bot, stack.name, stack.count);
    }
}

}  // namespace

// Gives null, with nothing changed, when a sleeping bot is already within one node of the chair;
// otherwise the seated bot.
Bot* Orvik::sitchair(Bot& bot, Vec3 pos) {
    const Vec3 p = engine::round(pos);
    for (ObjectRef obj : game.objects().get_objects_inside_radius(p, 1))
        if (Bot* other = is_bot(obj); other && other->sleeping) return nullptr;
    const XzYaw facing = param2_to_xzyaw(p);
    // The sitting pose comes after sleep, so that it is the last one set.
    if (sleep) sleep(bot, 2);
    if (anim) anim(bot, "sit");
    bot.sleeptimer = random(20, 200);
    // Moves the bot 0.05 against the facing direction: a chair at x = 4 facing (1, 0, 0) puts it
    // at x = 3.95.
    bot.object.set_pos(Vec3(p.x - 0.05 * facing.dir.x, p.y, p.z - 0.05 * facing.dir.z));
    bot.object.set_yaw(facing.yaw);
    showstatus(bot, "sit");
    return &bot;
}

void Orvik::drive(Bot& bot, Vec3 node_pos, const std::string& item, Vec3 seat) {
    const auto pointed = engine::PointedThing::node(node_pos, node_pos);
    if (auto ride = mount(*this, bot, item, pointed, node_pos, seat, "use " + item)) schedule_vehicle_rounds(*this, ride);
}

void Orvik::boat(Bot& bot, Vec3 water) {
    const auto pointed = engine::PointedThing::node(water, water);
    if (auto ride = mount(*this, bot, kBoat, pointed, water, Vec3(0, 11, -3), "use boat"))
        schedule_vehicle_rounds(*this, ride);
}

void Orvik::cart(Bot& bot, Vec3 rail) {
    // Only the pointed position is raised by half a node; the search for the placed cart stays
    // around the rail itself.
    const Vec3 raised = rail + Vec3(0, 0.5, 0);
    const auto pointed = engine::PointedThing::node(raised, raised);
    if (auto ride = mount(*this, bot, kCart, pointed, rail, Vec3(0, 5, -2), "use cart")) schedule_cart_rounds(*this, ride);
}

// Like the errands in goals.cpp it has two halves: move the walk on and trade at its end, or else
// choose an offer and set out. True means that this step was spent on shopping.
bool Orvik::shop_step(Bot& bot) {
    const std::optional<Vec3> here = bot.object.get_pos();
    if (!here) return false;
    // The owner is checked as well, because the path may by now belong to another errand, which
    // must not be walked or ended as a trip to the shop.
    if (bot.shop_target && bot.path_owner == kShopWalk && (!bot.path.empty() || bot.arrived == kShopWalk)) {
        if (!bot.path.empty()) path(bot);
        if (!bot.object.valid()) return true;
        // Copied before exitpath and the trade, so that neither depends on what becomes of the
        // bot's own field meanwhile.
        const Bot::ShopTarget target = *bot.shop_target;
        const bool arrived = bot.done == "path" || bot.arrived == kShopWalk;
        // Besides arriving, a bot within arm's length that sees the shop may by chance trade
        // early, hence the exitpath to drop the rest of the walk.
        if (arrived || (distance(bot, target.pos) < bot.arm && visiable(bot, target.pos).value_or(false) && chance(10))) {
            if (exitpath) exitpath(bot);
            bot.done.clear();
            bot.arrived.clear();
            // Without any shared inventory, or without createuser, the trade is left out, but the
            // target is still dropped below.
            engine::Inventory* inv = inventory ? inventory : inventorycreate ? inventorycreate() : nullptr;
            if (inv && createuser) {
                // Left-overs of a tool use would pass for goods.
                if (clearinventory) clearinventory(nullptr);
                for (int i = 1; i <= inv->get_size(kList); ++i)
                    if (inv->get_stack(kList, i).empty()) {
                        inv->set_stack(kList, i, engine::ItemStack(target.pay, target.count));
                        break;
                    }
                std::shared_ptr<engine::ScriptActor> user = createuser(bot, 1);
                // The payment leaves the bot whatever the outcome, and collect() settles the rest.
                // At a price of 5, a trade that takes place leaves the goods in the shared
                // inventory, and one that does not leaves the 5, which go back to the bot.
                give(*this, bot, target.pay, -target.count, true);
                if (shops.use_offer) shops.use_offer(target.pos, *user, target.i);
                collect(*this, bot, *inv);
                // Emptied again so that the next user of the shared inventory does not find what
                // is left of this trade.
                if (clearinventory) clearinventory(&bot);
                showstatus(bot, "pay: " + target.pay + " " + std::to_string(target.count));
            }
            bot.shop_target.reset();
        }
        return true;
    }
    // A walk that ended short of the shop (blocked, given up, taken over) leaves the bot free to
    // shop again.
    bot.shop_target.reset();
    if (!chance(50)) return false;
    if (shops.node.empty() || !shops.offers) return false;
    const std::optional<Vec3> shop = game.map().find_node_near(engine::round(*here), bot.distance, {shops.node});
    if (!shop) return false;
    const std::vector<ShopOffer> offers = shops.offers(*shop);
    std::optional<size_t> pick;
    const bool needy = bot.need && !bot.need->empty();
    for (size_t i = 0; i < offers.size(); ++i) {
        const ShopOffer& offer = offers[i];
        // Nothing to pay with is no offer at all.
        if (offer.pay.empty() || offer.pay_count < 1) continue;
        // A bot with needs looks through the whole list and the last fitting offer wins: if offers
        // 0 and 2 both pass, 2 is taken. One without needs stops at the first it can pay for and
        // draws.
        if (needy) {
            bool wanted = false;
            for (const auto& [key, need] : *bot.need)
                if (need.item == offer.give || (!need.search.empty() && need.search == offer.give)) wanted = true;
            if ((wanted || chance(20)) && held(*this, bot, offer.pay) >= offer.pay_count) pick = i;
        } else if (chance(3) && held(*this, bot, offer.pay) >= offer.pay_count) {
            pick = i;
            break;
        }
    }
    if (!pick) return false;
    const ShopOffer& offer = offers[*pick];
    showstatus(bot, "going to the shop");
    std::optional<Vec3> cell = neartarget(bot, *shop, 0);
    if (!cell) return false;
    Vec3 from = *here;
    std::optional<Path> way = creatpath(bot, from, *cell);
    if (!way || !bot.object.valid()) return false;
    bot.path = std::move(*way);
    bot.pathn = 1;
    bot.path_owner = kShopWalk;
    bot.arrived.clear();
    // Set last, so that a failed route leaves no target behind. The offer's number counts from 1,
    // so pick 0 is stored as 1, and the price is kept because the trade does not read the offers
    // again.
    bot.shop_target = Bot::ShopTarget{*shop, int(*pick) + 1, offer.pay, offer.pay_count};
    return true;
}

void load_handlers(engine::Game& game, Orvik& o) {
    // The seat comes from the row's pos, or is 10 above the vehicle's origin if the row has none.
    o.drive_vehicle = [&o](Bot& bot, Vec3 pos, const NodeHandler& row) {
        o.drive(bot, pos, row.item, row.pos.value_or(Vec3(0, 10, 0)));
        return false;
    };
    if (o.has_shops) o.use_shop = [&o](Bot& bot, double) { return o.shop_step(bot); };
    // A second after load, beside the rows the settings file sets.
    game.scheduler().after(1, [&game, &o] {
        // Assigned, not inserted: a row already there for the same node is replaced.
        o.nodes_handler[kChair] = NodeHandler{.func = [&o](Bot& b, Vec3 p, const NodeHandler&) {
            return o.sitchair(b, p) != nullptr;
        }};
        // The rows for rails and water are added only with their package present, so bots are not
        // sent to nodes whose vehicle does not exist.
        if (game.packages().has(kCartsPackage)) {
            o.nodes_handler[kRail] = NodeHandler{.func = [&o](Bot& b, Vec3 p, const NodeHandler&) {
                o.cart(b, p);
                return false;
            }};
            o.tools_handler["carts"] = ToolsHandlerRow{.try_to_craft = true, .use = false, .tools = {"cart"}};
        }
        if (game.packages().has(kBoatsPackage)) {
            o.nodes_handler[kWater] = NodeHandler{.func = [&o](Bot& b, Vec3 p, const NodeHandler&) {
                o.boat(b, p);
                return false;
            }};
            o.tools_handler["boats"] = ToolsHandlerRow{.try_to_craft = true, .use = false, .tools = {"boat"}};
        }
    });
}

}  // namespace orvik
