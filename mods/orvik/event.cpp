// The tick every bot runs on every server step, its chain of behaviours, and the load limiter.
#include <algorithm>
#include <string>

#include "engine/log.hpp"
#include "engine/objects.hpp"
#include "engine/value.hpp"
#include "mods/orvik/files.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik {

using Rule = TickRow::Rule;
using RowFn = std::function<bool(Bot&, double)>;

// Fills the table that run_chain walks, in order of priority: a row that ends the tick keeps the
// later rows from running. Must not be called by a behaviour during the walk, since clearing the
// table would invalidate that loop.
void Orvik::build_chain() {
    // A behaviour of the table, looked up when it runs; absent while it is not built.
    auto of = [this](BotFn Orvik::*member) -> RowFn {
        // An unset behaviour gives a row without a function, which run_chain skips. One set
        // afterwards is not seen until the chain is built again, but replacing one that was
        // already set takes effect at once.
        if (!(this->*member)) return {};
        return [this, member](Bot& b, double) { return (this->*member) && (this->*member)(b); };
    };
    auto with_mode = [this](std::function<bool(Bot&, int)> Orvik::*member) -> RowFn {
        if (!(this->*member)) return {};
        return [this, member](Bot& b, double) { return (this->*member) && (this->*member)(b, 0); };
    };

    // Starts from nothing, so that a second build does not double the rows.
    chain.clear();
    chain.push_back({"dying", Rule::EndsOnTrue, {}, with_mode(&Orvik::dying)});
    chain.push_back({"dmgbynode", Rule::EndsOnFalse, {}, of(&Orvik::dmgbynode)});
    chain.push_back({"step", Rule::EndsOnTrue, {}, [](Bot& b, double dtime) {
                         // The bot's own step runs first even when the bot is controlled; being
                         // controlled then ends the tick whatever the step returned.
                         bool used = b.step && b.step(b, dtime);
                         return used || b.controlled == 1;
                     }});
    chain.push_back({"sleep", Rule::EndsOnTrue, {}, with_mode(&Orvik::sleep)});
    chain.push_back({"jumping", Rule::Ignored, {}, of(&Orvik::jumping)});
    chain.push_back({"fight", Rule::EndsOnTrue, {}, of(&Orvik::fight)});
    chain.push_back({"fly", Rule::EndsOnTrue, {}, of(&Orvik::fly)});
    chain.push_back({"come", Rule::EndsOnTrue, {}, of(&Orvik::come)});
    chain.push_back({"folowing", Rule::EndsOnTrue, {}, of(&Orvik::folowing)});
    chain.push_back({"searchobjects", Rule::Ignored, {}, of(&Orvik::searchobjects)});
    chain.push_back({"need_helper", Rule::EndsOnTrue, {}, of(&Orvik::need_helper)});
    chain.push_back({"light", Rule::EndsOnTrue, {}, of(&Orvik::light)});
    chain.push_back({"node_handler", Rule::EndsOnTrue, {}, of(&Orvik::node_handler)});
    chain.push_back({"timer", Rule::EndsOnTrue, {}, of(&Orvik::timer)});
    chain.push_back({"rndgoal", Rule::EndsOnTrue, {}, of(&Orvik::rndgoal)});
    chain.push_back({"msghandler", Rule::Ignored, {}, of(&Orvik::msghandler)});
    chain.push_back({"pickup", Rule::Ignored, {},
                     pickup ? RowFn([this](Bot& b, double) { return pickup && pickup(b, false); }) : RowFn()});
    // Walking to an item it saw ends the tick.
    chain.push_back({"pickupgoto", Rule::EndsOnTrue, {}, [](Bot& b, double) { return b.isrnd && b.pickupgoto; }});
    // From here some rows end the tick whatever their behaviour returns. A bot with mine set goes
    // no further than this row, unless the mine behaviour was absent when the chain was built.
    chain.push_back({"mine", Rule::Ends, [](const Bot& b) { return b.mine.truthy(); }, of(&Orvik::mine)});
    chain.push_back(
        {"findspace", Rule::Ends, [](const Bot& b) { return b.findspace.truthy(); }, of(&Orvik::findspace)});
    chain.push_back({"build", Rule::Ends, [](const Bot& b) { return b.build.truthy(); }, of(&Orvik::build)});
    chain.push_back(
        {"task_build", Rule::Ends, [](const Bot& b) { return b.task == "build"; }, of(&Orvik::task_build)});
    chain.push_back({"tasks", Rule::EndsOnTrue, {}, [](Bot& b, double) {
                         // The slots are tried in order and the first that returns true ends the
                         // tick, so task2 runs only when task1 is empty or returned false.
                         for (BotFn* task : {&b.task1, &b.task2, &b.task3, &b.task4, &b.task5})
                             if (*task && (*task)(b)) return true;
                         return false;
                     }});
    chain.push_back({"rndwalk", Rule::EndsOnTrue, [](const Bot& b) { return b.task.empty(); },
                     rndwalk ? RowFn([this](Bot& b, double) { return rndwalk && rndwalk(b, true); }) : RowFn()});
}

void Orvik::run_chain(Bot& bot, double dtime) {
    // The bot stays usable here even when a behaviour removes it.
    engine::Objects::CallbackScope scope(game.objects());
    for (const TickRow& row : chain) {
        if (!row.run) continue;
        if (row.when && !row.when(bot)) continue;
        const bool used = row.run(bot, dtime);
        // A bot removed by its own behaviour does no more work.
        if (!bot.object.valid()) return;
        switch (row.rule) {
            case Rule::EndsOnTrue:
                if (used) return;
                break;
            case Rule::EndsOnFalse:
                if (!used) return;
                break;
            case Rule::Ignored: break;
            case Rule::Ends: return;
        }
    }
}

bool Orvik::bot(Bot& bot, double dtime) {
    engine::Objects::CallbackScope scope(game.objects());
    // Each bot adds its own step time, so ten bots in a step of 0.1 add 1 in all.
    bots_delay += dtime;
    bot.timer += dtime;
    bot.timerfalling += dtime;
    if (bot.timerfalling > 0.2 && falling) falling(bot);
    // The falling handler may have removed the bot, so this is checked before anything else uses
    // it.
    if (!bot.object.valid()) return true;
    if (bot.turnlook && turnlook && turnlook(bot, dtime)) return true;
    // Everything above runs on every step; the thinking below waits until the timer has passed the
    // bot's own interval.
    if (!(bot.timer > bot.time)) return true;
    bot.timer = 0;
    if (bots_delay2 > max_delay) {
        // Under load nobody thinks; bots never restored go first, every bot at 1.2 times the limit.
        if (bot.old == 0 || bots_delay2 > 1.2 * max_delay) max(bot);
        return true;
    }
    run_chain(bot, dtime);
    return true;
}

// Drops dead entries from the active list, then applies the limit on new bots and, unless update
// is set, the load limit. False means that this bot has been removed.
bool Orvik::max(Bot& bot, bool update) {
    engine::Objects::CallbackScope scope(game.objects());
    std::erase_if(active, [](const engine::ObjectRef& obj) {
        if (!obj.valid() || !obj.entity()) return true;
        auto hp = obj.get_hp();
        return !hp || *hp <= 0;
    });
    const size_t c = active.size();
    // The figure is 0 for an empty list and otherwise one more than its size: three live entries
    // give 4.
    active_num = c == 0 ? 0 : int(c) + 1;
    // The flag serves one call: it is cleared even if the bot stays, so the next bot is not taken
    // for a new one.
    const bool spawned = newbot;
    newbot = false;
    // With a limit of 20, a new bot is kept while 19 others are listed and removed when 20 are.
    // This also applies when update is set.
    if (spawned && double(c + 1) > max_new_bots) {
        bot.object.remove();
        return false;
    }
    if (update) return true;
    if ((bot.old == 0 && bots_delay2 > max_delay) || (bot.old == 1 && bots_delay2 > 1.2 * max_delay)) {
        game.log().action("", "orvik: removed\tdelay: " + engine::format_number(bots_delay2) +
                                  "\tactive bots: " + std::to_string(active_num));
        // Each removal eases the load figure, so bots go one by one and not all in the same step.
        // With a limit of 100, a figure of 101 falls to 99.99 after one removal, and the next bot
        // is spared.
        bots_delay2 *= 0.99;
        bot.object.remove();
        return false;
    }
    // This runs again for bots already listed, so the search keeps each of them in the list once.
    if (std::find(active.begin(), active.end(), bot.object) == active.end()) active.push_back(bot.object);
    return true;
}

void load_event(engine::Game&, Orvik&) {}

}  // namespace orvik
