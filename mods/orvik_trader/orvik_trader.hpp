#pragma once
// Peaceful bots that deal with players through a form: the trader (orvik_trader:trader), which
// makes a random barter offer when it first spawns and sells its goods one at a time, and the
// worker, which takes standing orders. Both share the table of open forms, the save hook "trader",
// the load hook "trade" and one form handler.
//
// Reach the table with game.table<orvik_trader::OrvikTrader>("orvik_trader"); a bot's fields of
// this package are bot.find_part<orvik_trader::Fields>(orvik_trader::kPackage).
//
// A form submission acts only for the player whose entry in `user` names the bot, while that bot
// is still there; every other submission frees the bot.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/actor.hpp"
#include "engine/game.hpp"
#include "engine/object.hpp"
#include "engine/types.hpp"
#include "engine/value.hpp"
#include "engine/vec.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik_trader {

inline constexpr const char* kPackage = "orvik_trader";
inline constexpr const char* kTraderForm = "orvik_trader.form";
inline constexpr const char* kWorkerForm = "orvik_worker.form";
inline constexpr const char* kTraderKind = "trader";
inline constexpr const char* kTraderEntity = "orvik_trader:trader";
inline constexpr const char* kTraderPrefix = "Trader: ";
inline constexpr int kMaxGoods = 20;
inline constexpr int kMaxOptions = 10;
// Passes over the registered items when making an offer.
inline constexpr int kOfferPasses = 21;

// Item names with a count, in the order they were chosen: the form's buttons and the selected
// option count positions in this order, and it survives saving.
using ItemCounts = std::vector<std::pair<std::string, int>>;

// A bot's fields of this package.
struct Fields {
    // --- trader. Unset maps: no offer (never made, or making it failed).
    std::optional<ItemCounts> trader_inventory;  // the goods, each with 1; at most kMaxGoods
    std::optional<ItemCounts> trader;            // payment options and the count asked; at most kMaxOptions
    int trader_select = 1;                       // the selected option, from 1
    // --- both kinds: some player has the bot's form open (not saved).
    bool offering = false;
    // --- worker: the standing order (saved while work_name is set), and its walk (not saved).
    std::optional<std::string> work_name;  // the player who gave the order
    int work_step = 1;                     // 1 fetching, 2 delivering
    std::vector<std::string> work_dig;     // node names and "group:" entries
    std::optional<engine::Vec3> work_take;
    std::string work_take_name = "main";
    std::optional<engine::Vec3> work_place;
    std::string work_place_name;
    std::optional<engine::Vec3> work_add;
    std::string work_add_name = "main";
    std::optional<engine::Vec3> work_path;
};

// What one press of a good's button did.
enum class Sale {
    Sold,
    NoGood,     // no such good, or it is no longer a registered item
    Full,       // "Your inventory are full"
    NoOption,   // the selected option does not exist (or names an unregistered item)
    Short,      // "You dont have enough to buy"
};

class OrvikTrader : public engine::PackageTable {
public:
    OrvikTrader(engine::Game& game, orvik::Orvik& orvik) : game(game), orvik(orvik) {}
    engine::Game& game;
    orvik::Orvik& orvik;

    // Player name -> the bot whose form that player has open.
    std::map<std::string, engine::ObjectRef> user;
    // Forms scheduled but not shown yet, per player: their bot counts as watched meanwhile.
    std::map<std::string, int> pending;

    static Fields& fields(orvik::Bot& bot) { return bot.part<Fields>(kPackage); }
    static Fields* find_fields(orvik::Bot& bot) { return bot.find_part<Fields>(kPackage); }

    // --- the trader kind's callbacks
    // Renames the bot ("Trader: " before its name, again at every run) and makes a new offer.
    bool spawn(orvik::Bot& bot);
    // While its form is open the trader stands still and the tick ends.
    bool on_step(orvik::Bot& bot, double dtime);
    // Whether some player still has the bot's form open (or about to open); entries of players who
    // left it without closing are dropped, and a bot no one watches stops offering.
    bool watched(orvik::Bot& bot);
    // A player's right-click: a trader without payment options tries a new offer, then the form.
    bool click(orvik::Bot& bot, engine::ObjectRef clicker);
    // The offer alone (spawn without the renaming).
    void make_offer(orvik::Bot& bot);

    // --- forms
    // Shows the trade form 0.1 s later and records the trader as the player's entry in `user`.
    void form(orvik::Bot& bot, const std::string& player);
    // Records the bot as the player's entry in `user` and shows the form 0.1 s later, unless the
    // player moved on to another bot or this one is gone by then.
    void show(orvik::Bot& bot, const std::string& player, const std::string& formname, const std::string& text);
    // The order form; set by the worker kind.
    std::function<void(orvik::Bot& bot, const std::string& player)> form2;
    // The worker's share of the form handler: a submission of the order form whose entry names a
    // worker still there and in reach.
    std::function<void(engine::Actor& player, orvik::Bot& worker, const engine::FormFields& fields)> worker_fields;
    std::string form_text(orvik::Bot& bot);
    // The one handler of both forms; false for other forms.
    bool receive_fields(engine::Actor& player, const std::string& formname, const engine::FormFields& fields);
    // Removes the player's entry; its bot stops offering unless another player's entry names it.
    void release(const std::string& player);
    // The bot the player's entry names, while it is there.
    orvik::Bot* user_bot(const std::string& player) const;

    // Sells the n-th good (from 1) to the player for the selected option; tells the player why not.
    Sale buy(orvik::Bot& bot, engine::Actor& player, int n);

    // --- saved state: the hooks' bodies
    engine::TablePtr save(orvik::Bot& bot);
    void load(orvik::Bot& bot, const engine::Table& record);
};

// The worker kind and its order form join the package here (registered at load after the trader).
void load_worker(engine::Game& game, OrvikTrader& table);

}  // namespace orvik_trader
