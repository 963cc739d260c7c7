// Mining work: a bot gathers the items it needs by finding nodes that yield them, walking there
// and digging, until every need is met or given up.
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/log.hpp"
#include "engine/registry.hpp"
#include "engine/value.hpp"
#include "engine/vec.hpp"
#include "mods/orvik/files.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik {

namespace {

using engine::Table;
using engine::Value;
using engine::Vec3;

// Owner of the paths mining plans, so that an arrival is told apart from a path that was dropped.
const std::string kMineWalk = "mine";
// The count is raised first and then compared with >, so 200 searches pass and the 201st triggers
// the decision in mineproblem.
constexpr double kGiveUpSearches = 200;

// An unset map and an empty one both mean that nothing is needed.
bool has_needs(const Bot& bot) { return bot.need && !bot.need->empty(); }

// The empty item makes the next mineproblem call pick a need to watch and record how many of it
// are held.
void fresh_watch(Bot& bot) {
    bot.ignoremineitem = "";
    bot.ignoreminetime = 0;
    bot.ignoreminechange = 0;
    bot.ignoreminetimer = kGiveUpSearches;
}

// Tests that the four fields are present, not their values: an empty item and a count of 0 are
// ordinary states of a running watch.
bool watch_set(const Bot& bot) {
    return bot.ignoremineitem && bot.ignoreminetime && bot.ignoreminechange && bot.ignoreminetimer;
}

// Needs recorded without mining's set-up (crafting records them directly) leave the watch unset.
// Such a bot keeps working: the watch starts afresh instead of the bot being removed.
void mend_watch(engine::Game& game, Bot& bot, const char* what) {
    if (watch_set(bot)) return;
    game.log().warning("orvik", bot.botname + ": Error: " + what + "; the give-up watch starts afresh");
    fresh_watch(bot);
}

// Asks the inventory behaviour when it is set (with want_number true the count argument of 0 plays
// no part), else reads the bot's own map, where a missing item counts as 0.
int held(Orvik& o, Bot& bot, const std::string& item) {
    if (o.invhave) return o.invhave(bot, item, 0, true);
    auto it = bot.inv.find(item);
    return it == bot.inv.end() ? 0 : it->second;
}

// A state machine whose state lives in the bot: status "search" leads to "goto", or straight to
// "dig" when the node is within reach, and a dig leads back to "search" while needs remain. One
// instance therefore serves all bots.
class Mining {
public:
    Mining(engine::Game& game, Orvik& o) : game_(game), o_(o) {}

    Bot& add_mine(Bot& bot, const std::vector<std::string>& nodes, int count, const Orvik::MineWant& want) {
        // A bot already mining keeps its status, target and ignore list, and the new needs join
        // the old ones. Otherwise the record, the watch and taskstep start from scratch.
        if (!bot.mine.truthy()) {
            bot.mine = new_record();
            fresh_watch(bot);
            bot.taskstep = 0;
            if (o_.rndwalk) o_.rndwalk(bot, false);
        } else if (!watch_set(bot)) {
            fresh_watch(bot);
        }
        // Picks the item for each node. With nodes {a, b} and the list {x}, a is mined for x, and
        // b, having no entry, for itself if it is a registered node. An empty single string gives
        // no item, so every node is passed over.
        for (size_t i = 0; i < nodes.size(); ++i) {
            const std::string& node = nodes[i];
            std::string item;
            if (const std::string* one = std::get_if<std::string>(&want)) {
                item = *one;
            } else if (const auto* list = std::get_if<std::vector<std::string>>(&want);
                       list && i < list->size() && !(*list)[i].empty()) {
                item = (*list)[i];
            } else if (game_.registry().node(node)) {
                item = node;
            }
            if (item.empty()) {
                game_.log().info("orvik", bot.botname + ": nothing to mine for " + node + ", passed over");
                continue;
            }
            // The node name becomes the need's search text, and the type "node" is what makes
            // search() look for it in the world.
            if (o_.newneed) o_.newneed(bot, item, count, node, "node");
        }
        return bot;
    }

    // Unlike finish, this drops the needs and the watch, clears `done` and gives no mood reward.
    Bot& exit_mine(Bot& bot) {
        // A walk to a mining target would otherwise stay behind with nobody following it.
        if (bot.path_owner == kMineWalk && !bot.path.empty() && o_.exitpath) o_.exitpath(bot);
        bot.mine = Value();
        bot.need.reset();
        bot.ignoremineitem.reset();
        bot.ignoreminetime.reset();
        bot.ignoreminechange.reset();
        bot.ignoreminetimer.reset();
        bot.taskstep = 0;
        bot.done.clear();
        if (o_.rndwalk) o_.rndwalk(bot, true);
        return bot;
    }

    // Returns true on every path, so a mining bot uses up its tick even when it is just waiting.
    bool mine(Bot& bot) {
        Table& job = record(bot);
        // The record outlives this tick's work even when a call on the way ends mining.
        const Value keep = bot.mine;
        // Nothing left to get: the work is over. Digging would take the node the bot stands in.
        if (!has_needs(bot)) {
            finish(bot, true, true);
            return true;
        }
        // Must come before the states run: need_text reads ignoreminetime without checking that it
        // is set.
        mend_watch(game_, bot, "void ignoremine timer");

        std::string status = job.get("status").as_string();
        if (status == "search") {
            // A path is still stored, so the search waits until it is gone rather than overwrite
            // it.
            if (!bot.path.empty()) return true;
            if (!search(bot, job)) return true;
            // The node is already within reach, so digging begins in this same tick.
            status = "dig";
        } else if (status == "goto") {
            if (!walk(bot, job)) return true;
            status = "dig";
        } else if (status != "dig") {
            game_.log().warning("orvik", bot.botname + ": unknown mining status \"" + status + "\", searching again");
            job.set("status", "search");
            return true;
        }
        dig(bot, job);
        return true;
    }

private:
    static engine::TablePtr new_record() {
        engine::TablePtr rec = Table::make();
        rec->set("status", "search");
        return rec;
    }

    // Gives the bot's record, replacing any value that is not a table, so the reference is valid
    // for every caller.
    Table& record(Bot& bot) {
        if (!bot.mine.is_table()) {
            game_.log().warning("orvik", bot.botname + ": the mining record was not a record; searching afresh");
            bot.mine = new_record();
        }
        return *bot.mine.table();
    }

    static std::optional<Vec3> target(const Table& job) { return job.get("target").as_vec(); }

    std::vector<Vec3> ignores(const Table& job) const {
        std::vector<Vec3> out;
        const Value list = job.get("ignore");
        // Table entries count from 1, and entries that are not positions are skipped.
        if (const Table* t = list.table())
            for (size_t i = 1; i <= t->array_length(); ++i)
                if (std::optional<Vec3> p = t->get(int(i)).as_vec()) out.push_back(*p);
        return out;
    }

    // Replaces the stored list as a whole; the caller passes the old entries along with the new
    // one.
    static void set_ignores(Table& job, const std::vector<Vec3>& list) {
        engine::TablePtr t = Table::make();
        for (const Vec3& p : list) t->push(p);
        job.set("ignore", t);
    }

    std::string need_text(Bot& bot, const Need& need) {
        return "need: " + need.item + " " + std::to_string(need.num) + " search " + need.search + " have: " +
               std::to_string(held(o_, bot, need.item)) + " time: " + engine::format_number(*bot.ignoreminetime);
    }

    // Ends mining as a success. With forgive, the items given up on are forgotten, so they may be
    // tried again later. `done` and the raised taskstep are what a waiting task can look at.
    void finish(Bot& bot, bool forgive, bool stand) {
        bot.mine = Value();
        if (forgive) bot.ignore_item.clear();
        bot.done = "mine";
        bot.taskstep += 1;
        if (stand && o_.stand) o_.stand(bot);
        o_.showstatus(bot, "mine done", 3);
        bot.mood += 5;
    }

    // True when a node to dig was chosen near enough to dig it now.
    bool search(Bot& bot, Table& job) {
        // One tick in five searches on average, so the 200 searches of the give-up watch span
        // about 1000 ticks spent in this state.
        if (!o_.chance(5)) return false;
        o_.showstatus(bot, "searching");
        if (!o_.mineproblem(bot)) return false;
        // mineproblem may just have given up on the last need, so the check made in mine() no
        // longer holds.
        if (!has_needs(bot)) {
            finish(bot, true, true);
            return false;
        }

        // The names are copied and each need is looked up again, because calls in the loop can
        // change or reset bot.need and would invalidate an iterator into it.
        std::vector<std::string> names;
        for (const auto& [name, rec] : *bot.need) names.push_back(name);
        for (const std::string& name : names) {
            if (!bot.need) break;
            auto it = bot.need->find(name);
            if (it == bot.need->end()) continue;
            const Need need = it->second;

            FoundNode found;
            if (need.type == "node" && !need.search.empty()) {
                std::vector<Vec3> ignore = ignores(job);
                found = o_.findnode(bot, need.search, ignore);
                // An unreachable node comes back in the list, and later searches leave it out.
                if (found.kind == FoundNode::Kind::Ignores) set_ignores(job, ignore);
                o_.showstatus(bot, need_text(bot, need));
            }

            // Without want_number, invhave answers 1 or 0 rather than a count, hence the
            // comparison with 0.
            const bool enough = o_.invhave ? o_.invhave(bot, need.item, need.num, false) != 0
                                           : held(o_, bot, need.item) >= need.num;
            if (enough) {
                // A met need ends this search either way: if others remain, a later search handles
                // them, else the work is finished.
                if (o_.haveneed ? o_.haveneed(bot, false) : has_needs(bot)) return false;
                finish(bot, false, true);
                return false;
            }
            o_.showstatus(bot, need_text(bot, need));
            if (o_.chance(1000) && o_.say) {
                std::string line = "i need " + need.item + " " + std::to_string(need.num);
                if (!need.search.empty()) line += "  or " + need.search;
                o_.say(bot, line);
                // Speaking may have removed the bot, so it must not be touched before this check.
                if (!bot.object.valid()) return false;
            }

            if (found.kind == FoundNode::Kind::Found) {
                job.set("target", found.pos);
                if (o_.rndwalk) o_.rndwalk(bot, false);
                // visiable can give no answer at all; comparing with true makes that count as not
                // visible.
                if (o_.distance(bot, found.pos) < bot.arm && o_.visiable(bot, found.pos) == true) {
                    bot.time = bot.otime;
                    bot.done = "path";
                    job.set("status", "dig");
                    return true;
                }
                // The follower starts at the first point, and the owner mark lets walk() recognise
                // its own arrival. An arrival left from an earlier walk is cleared so that it
                // cannot be taken for this one.
                bot.path = std::move(found.path);
                bot.pathn = 1;
                bot.path_owner = kMineWalk;
                bot.arrived.clear();
                job.set("status", "goto");
                o_.showstatus(bot, "path");
                return false;
            }
        }
        // Nothing to walk to this time: an idle act may carry the bot somewhere new.
        if (job.get("status").as_string() == "search" && o_.rndwalk) o_.rndwalk(bot, true);
        return false;
    }

    // True when the bot came near enough to its target to dig it.
    bool walk(Bot& bot, Table& job) {
        const PathStep step = o_.path(bot);
        // The step may have removed the bot; nothing of it is read until this is known.
        if (!bot.object.valid()) return false;
        const std::optional<Vec3> at = target(job);
        // False without a target, which is why the tests below call near() before they dereference
        // `at`.
        auto near = [&] { return at && o_.distance(bot, *at) < bot.arm; };

        bool reached = false;
        if (step == PathStep::Blocked || bot.path.empty()) {
            // The follower drops the path on arrival too: only a walk that ended near the target
            // counts, a blocked or dropped one is a failure.
            const bool arrived = step != PathStep::Blocked && bot.path.empty() && bot.arrived == kMineWalk;
            if (arrived) bot.arrived.clear();
            if (!arrived || !near() || o_.visiable(bot, *at) != true) {
                if (o_.exitpath) o_.exitpath(bot);
                job.set("status", "search");
                o_.showstatus(bot, "path failed");
                bot.mood -= 1;
                return false;
            }
            // Still walking but within arm's reach: a visible target is taken when `done` is
            // "path", and otherwise a 1 in 10 draw lets the bot stop here even without seeing it.
            reached = true;
        } else if (near() && ((bot.done == "path" && o_.visiable(bot, *at) == true) || o_.chance(10))) {
            reached = true;
        }
        if (!reached) return false;
        // Restores the normal tick interval and drops the rest of the path, since digging needs no
        // more walking.
        bot.time = bot.otime;
        bot.done.clear();
        job.set("status", "dig");
        bot.mood += 1;
        if (o_.exitpath) o_.exitpath(bot);
        return true;
    }

    void dig(Bot& bot, Table& job) {
        const std::optional<Vec3> at = target(job);
        if (!at) {
            job.set("status", "search");
            return;
        }
        bot.resources = *at;
        if (o_.stand) o_.stand(bot);
        o_.lookat(bot, *at);

        // Spreads a dig over three calls: the delay goes from 0 to 0.5, then to 1, and the third
        // call digs and sets it back to 0.
        const double delay = job.get("delay").as_number(0);
        if (delay < 1) {
            job.set("delay", delay + 0.5);
            return;
        }
        job.set("delay", 0);
        // The result is not looked at: whether needs remain decides what follows, so a failed dig
        // leads to a new search.
        if (o_.dig) o_.dig(bot, *at);
        if (!bot.object.valid()) return;

        if (o_.haveneed ? o_.haveneed(bot, false) : has_needs(bot)) {
            // The dig may have ended mining from elsewhere (a need met by the drop).
            if (Table* still = bot.mine.table()) still->set("status", "search");
            bot.mood += 1;
            return;
        }
        // No stand is asked for, as the bot was already made to stand above.
        finish(bot, true, false);
    }

    engine::Game& game_;
    Orvik& o_;
};

}  // namespace

// Counts one search against the watched item. If 3 were held when the watch began and still no
// more than 3 are held at the 201st search, the item is ignored and its need dropped; with 4 held,
// only the watch starts over.
Bot* Orvik::mineproblem(Bot& bot) {
    mend_watch(game, bot, "void ignoremine");
    std::string& item = *bot.ignoremineitem;
    // The watched item is no longer needed (or none was chosen), so the first need in key order
    // takes its place with a new count and baseline.
    if (item.empty() || !bot.need || !bot.need->contains(item)) {
        if (has_needs(bot)) {
            item = bot.need->begin()->first;
        } else {
            bot.need.reset();
            item.clear();
        }
        bot.ignoreminetime = 0;
        bot.ignoreminechange = held(*this, bot, item);
    }
    *bot.ignoreminetime += 1;
    if (*bot.ignoreminetime > *bot.ignoreminetimer) {
        if (!item.empty() && held(*this, bot, item) <= *bot.ignoreminechange) {
            bot.ignore_item[item] = 1;
            bot.mood -= 1;
            if (bot.need) bot.need->erase(item);
            showstatus(bot, "ignoring item: " + item);
            if (bot.need && bot.need->empty()) bot.need.reset();
        }
        bot.ignoreminetime = 0;
        // Cleared last, because item refers to the bot's own field and the lines above still use
        // the name. Being empty, it makes the next call choose again.
        item.clear();
    }
    return &bot;
}

// The three functions share one Mining object, which lives as long as any of them does. It must
// run before build_chain for `mine` to be in the tick's chain.
void load_mining(engine::Game& game, Orvik& o) {
    auto m = std::make_shared<Mining>(game, o);
    o.mine = [m](Bot& b) { return m->mine(b); };
    o.add_mine = [m](Bot& b, const std::vector<std::string>& nodes, int count, const Orvik::MineWant& want) -> Bot& {
        return m->add_mine(b, nodes, count, want);
    };
    o.exit_mine = [m](Bot& b) -> Bot& { return m->exit_mine(b); };
}

}  // namespace orvik
