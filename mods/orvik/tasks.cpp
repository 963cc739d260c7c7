// Tasks: building a home (gather, find a site, build, move in), staying near it, and sowing a
// square of crops around the bot. They set the table's task behaviours and the build state's
// save and load hooks.
#include <cmath>
#include <optional>
#include <string>

#include "engine/game.hpp"
#include "engine/light.hpp"
#include "engine/map.hpp"
#include "engine/registry.hpp"
#include "engine/value.hpp"
#include "engine/vec.hpp"
#include "mods/orvik/files.hpp"
#include "mods/orvik/orvik.hpp"

namespace orvik {

using engine::Table;
using engine::Value;
using engine::Vec3;

namespace {

// Gives a bot a home and, near it, a square of crops. Building is a state machine on b.task and
// b.taskstep: below 1 the bot mines what the plan needs, below 2 it looks for a site, below 3 it
// builds, and after that b.home is recorded and the working fields are cleared. The other two
// tasks do nothing until that home exists. Farming picks a crop and its cells, then puts its own
// function in b.step and keeps the old one in b.tmpfunc until the cells run out. An unfinished
// build survives a save through the taskbuild hooks.
constexpr int kBlue = 2, kGreen = 3, kYellow = 4;
constexpr double kFarmTick = 0.5;
constexpr int kSeedTimerMin = 166, kSeedTimerMax = 286;

// Reads a saved number that may come back as a number or as text: both 12.5 and "12.5" give 12.5.
// NaN is the fallback that marks text which is no number, so a real 0 is not mistaken for a
// failure.
std::optional<double> number_of(const Value& v) {
    if (std::optional<double> n = v.number()) return n;
    if (const std::string* s = v.string(); s && !s->empty()) {
        const double n = v.as_number(std::nan(""));
        if (!std::isnan(n)) return n;
    }
    return std::nullopt;
}

// Replaces the path as a whole. The index goes back to 1 and b.arrived is emptied with it, so
// nothing from the previous path is applied to the new one. The owner text tells which activity
// laid the path, "mine" or "home" here.
void set_path(Bot& b, Path path, const char* owner) {
    b.path = std::move(path);
    b.pathn = 1;
    b.path_owner = owner;
    b.arrived.clear();
}

// Builds the state that mining works from: "goto" comes with the position to walk to, "search"
// with an empty target. The ignore table is new for each record, so skipped entries do not carry
// over from an earlier one.
engine::TablePtr mine_record(const std::string& status, const Value& target) {
    engine::TablePtr rec = Table::make();
    rec->set("status", status);
    rec->set("target", target);
    rec->set("ignore", Table::make());
    rec->set("delay", 0);
    return rec;
}

// Returns false when the bot has nothing to build, which includes having a home already, and true
// whenever the build task has dealt with this call.
bool task_build(Orvik& o, Bot& b) {
    if (b.building != 1 || b.home) return false;
    // The setting gates only the start. A bot whose task is already "build" carries on below even
    // with enable_build off, and a bot busy with another task is left alone.
    if (o.enable_build && b.task.empty()) {
        o.showstatus(b, "set up for build a home", kBlue);
        b.build_step = 1;
        b.build_pos.reset();
        b.build_origin.reset();
        b.task = "build";
        b.ignoremineitem = "";
        b.ignoreminetime = 0;
        b.ignoreminetimer = 200;
        b.ignoreminechange = 0;
        b.taskstep = 0;
        if (o.rndwalk) o.rndwalk(b, false);
    }
    if (b.task != "build") return false;

    if (b.taskstep < 1) {
        if (o.buildpath &&
            o.buildpath(b, true, std::nullopt).kind == Orvik::BuildPathResult::Kind::Reset) {
            // The plan's header was bad and the plan dropped: start over with a generated one
            // rather than hold the bot in a task nothing takes up again.
            b.task.clear();
            // With the task name empty as well, the next call can pass the start condition above
            // and set everything up again.
            b.taskstep = 0;
            return true;
        }
        // The calls above can leave the bot without its object, so this is tested before anything
        // more is asked of it.
        if (!b.object.valid()) return true;
        // True means that something is still missing, so the bot is sent mining and taskstep stays
        // below 1; the check is repeated on a later call. With nothing missing, or no haveneed
        // function set, the site search is next.
        if (o.haveneed && o.haveneed(b, false)) {
            b.done.clear();
            std::optional<Path> way;
            if (b.resources) {
                const std::optional<Vec3> here = b.object.get_pos();
                if (here) {
                    Vec3 from = *here + Vec3(0, 1, 0), to = *b.resources;
                    way = o.creatpath(b, from, to, 20);
                }
            }
            if (way) {
                // Mining walks the path; arriving sends it back to searching from there.
                set_path(b, std::move(*way), "mine");
                b.mine = mine_record("goto", *b.resources);
                o.showstatus(b, "go to resources and mine", kYellow);
            } else {
                // Reached when no resource spot is known, the bot has no position, or no way to
                // the spot was found.
                b.mine = mine_record("search", "");
                o.showstatus(b, "mine", kYellow);
            }
        } else {
            b.taskstep = 1;
        }
        return true;
    }
    // Site search: raising this flag is the whole step, and taskstep must reach 2 before building
    // can begin.
    if (b.taskstep < 2) {
        b.findspace = true;
        b.done.clear();
        o.showstatus(b, "findspace", kYellow);
        return true;
    }
    if (b.taskstep < 3) {
        // An empty table switches building on with no progress in it. The path and both skip marks
        // are dropped too, since they would refer to an earlier run.
        b.build = Table::make();
        b.build_path.reset();
        b.skiptolater.reset();
        b.skiptolatercurr.reset();
        b.done.clear();
        o.showstatus(b, "build", kYellow);
        return true;
    }
    // Home is one node above the bot's position. If the position cannot be read, home stays empty
    // while the rest is still reset, so the task may start over.
    if (const std::optional<Vec3> here = b.object.get_pos()) b.home = *here + Vec3(0, 1, 0);
    o.showstatus(b, "home set, build done", kGreen);
    b.mine = Value();
    b.need.reset();
    b.findspace = Value();
    b.build = Value();
    b.build_path.reset();
    b.done.clear();
    // From here on save_build writes no record for this bot, because it looks at the task name.
    b.task.clear();
    b.build_step = 1;
    b.build_x.reset();
    b.build_y.reset();
    b.build_z.reset();
    b.build_pos.reset();
    b.build_origin.reset();
    b.house.clear();
    b.ignore_item.clear();
    b.taskstep = 0;
    return true;
}

// Keeps the bot within reach of home by distance. With b.distance at 10, up to 15 nodes away is
// left alone, above 15 and up to 30 it walks back, and above 30 it is moved there at once. A path
// already under way is followed first, whoever laid it.
bool task_stay_at_home(Orvik& o, Bot& b) {
    if (!b.home) return false;
    if (!b.path.empty()) {
        o.path(b);
        return true;
    }
    // The distance is looked at only when this roll succeeds, so a bot can stray for a while
    // before it turns back.
    if (!o.chance(10)) return false;
    const std::optional<Vec3> here = b.object.get_pos();
    if (!here) return false;
    const double d = o.distance(*here, *b.home);
    if (d > 3 * b.distance) {
        o.showstatus(b, "teleport home", kBlue);
        b.object.set_pos(*b.home);
        return true;
    }
    if (d <= 1.5 * b.distance) return false;
    Vec3 from = *here, to = engine::round(*b.home);
    if (std::optional<Path> way = o.creatpath(b, from, to)) {
        set_path(b, std::move(*way), "home");
        o.showstatus(b, "go home", kBlue);
    } else if (std::optional<Vec3> cell = o.neartarget(b, *b.home, 1, -10, -1)) {
        // No way leads to the old home, so a cell near it becomes the new home and the path is
        // that single cell. Later distances are measured from there.
        b.home = *cell;
        set_path(b, Path{*cell}, "home");
        o.showstatus(b, ", change home pos, go home", kBlue);
    }
    return true;
}

// One cell sown (or the centre watered); false once every cell is done.
bool sow(Orvik& o, Bot& b, const Crop& crop) {
    if (b.farming.empty()) return false;
    const Vec3 cell = b.farming.front();
    // Removed before it is tried, so a cell that cannot be sown is passed over and the work still
    // comes to an end.
    b.farming.erase(b.farming.begin());
    o.lookat(b, cell);
    engine::Map& map = o.game.map();
    const std::optional<Vec3> here = b.object.get_pos();
    // Compares with the cell under the bot as it stands now. At (10.2, 5.1, 9.8) the position
    // rounds to (10, 5, 10), the cell is (10, 4, 10), and the crop's source goes in at (10, 3,
    // 10).
    if (here && cell == engine::round(*here) - Vec3(0, 1, 0)) {
        map.set_node(cell - Vec3(0, 1, 0), engine::Node{crop.source});
        return true;
    }
    // Only a seed that was really placed is tended: no seed comes from nothing, and its param2 is
    // set without replacing the node, which would stop the timer that makes it grow.
    if (!o.place || !o.place(b, cell, crop.seed) || map.get_node(cell).name != crop.seed) return true;
    engine::Node seed = map.get_node(cell);
    seed.param2 = 1;
    map.swap_node(cell, seed);
    map.get_timer(cell).start(o.random(kSeedTimerMin, kSeedTimerMax));
    // The ground is exchanged last, so a cell where planting failed keeps the ground it had.
    map.set_node(cell - Vec3(0, 1, 0), engine::Node{crop.ground});
    return true;
}

// Works in two modes. With a crop name set it sows one cell per call; otherwise it looks for a
// crop and a plot, and takes over b.step if both are found.
bool task_farming(Orvik& o, Bot& b) {
    if (!o.farming || !b.home || b.type != "npc") return false;
    const std::map<std::string, Crop>& crops = *o.farming;

    // The crop is looked up by name each time and no pointer to it is kept, so a crop that has
    // left the table simply ends the work.
    if (!b.farming_name.empty()) {
        auto it = crops.find(b.farming_name);
        if (it != crops.end() && sow(o, b, it->second)) return true;
        // Done (or the crop went away): hand the step back. `controlled` is not ours to clear.
        b.farming_name.clear();
        b.farming.clear();
        // The saved step goes back before tmpfunc is emptied; in the other order the bot's old
        // behaviour would be lost.
        if (b.tmpfunc) b.step = *b.tmpfunc;
        b.tmpfunc.reset();
        if (o.exitpath) o.exitpath(b);
        else b.path.clear();
        if (o.stand) o.stand(b);
        return true;
    }

    const std::optional<Vec3> here = b.object.get_pos();
    if (!here || o.distance(*here, *b.home) > 1.5 * b.distance) return false;
    const Crop* chosen = nullptr;
    std::string name;
    for (const auto& [crop_name, crop] : crops) {
        // Cells in the square: an area of 2 gives 5 * 5 = 25, and that many seeds must be in the
        // inventory unless the bot is creative.
        const int c = (2 * crop.area + 1) * (2 * crop.area + 1);
        if (b.creative == 1 || (o.invhave && o.invhave(b, crop.seed, c, false) == 1)) {
            chosen = &crop;
            name = crop_name;
            break;
        }
        // Crops are tried in name order and the first affordable one wins. Those passed over
        // before it have their seeds put on the mining list, unless they are already among the
        // needs.
        if (o.add_mine && !(b.need && b.need->contains(crop.seed))) o.add_mine(b, crop.dig, c, crop.seed);
        if (!b.object.valid()) return true;
    }
    if (!chosen) return false;
    const Vec3 centre = engine::round(*here);
    // The crop cells lie one below the bot's rounded position, so the ground under the centre cell
    // is two below.
    if (o.group(centre - Vec3(0, 2, 0), chosen->ground_group) <= 0) return false;

    engine::Game& game = o.game;
    std::vector<Vec3> cells;
    int unusable = 0;
    const int side = 2 * chosen->area + 1;
    for (int x = -chosen->area; x <= chosen->area; ++x)
        for (int z = -chosen->area; z <= chosen->area; ++z) {
            const Vec3 cell = centre + Vec3(x, -1, z);
            const engine::NodeDef* def = o.known_node(cell);
            const std::optional<int> light = game.lighting().get_node_light(cell);
            // A cell counts only if it can be built over, is not itself a growing plant, has a
            // known light level above 14, and has soil under it.
            const bool usable = def && def->buildable_to && def->field("next_plant").is_nil() && light &&
                                *light > 14 && o.group(cell - Vec3(0, 1, 0), "soil") > 0;
            o.showpath(cell, usable ? 1 : 3);
            if (usable)
                cells.push_back(cell);
            else
                ++unusable;
        }
    // Integer division sets the limit: of 25 cells, 12 unusable ones are accepted and 13 give the
    // plot up.
    if (unusable > side * side / 2) return false;

    b.farming_name = name;
    b.farming = std::move(cells);
    // Copied before b.step is overwritten below, as this is what the end of the work puts back.
    b.tmpfunc = b.step;
    // Captures nothing: finishing puts the old step back while this one runs.
    b.step = [](Bot& bot, double) { return bot.orvik.task_farming && bot.orvik.task_farming(bot); };
    b.time = kFarmTick;
    return true;
}

// Returns null when no build is under way, so other bots carry no build record.
engine::TablePtr save_build(Bot& b) {
    if (b.task != "build") return nullptr;
    engine::TablePtr r = Table::make();
    auto opt = [](const std::optional<double>& v) { return v ? Value(*v) : Value(); };
    r->set("house", b.house);
    r->set("build_step", b.build_step);
    r->set("build_x", opt(b.build_x));
    r->set("build_y", opt(b.build_y));
    r->set("build_z", opt(b.build_z));
    r->set("build_pos", b.build_pos ? Orvik::strpos(Value(*b.build_pos), false) : Value(""));
    // The site as it was, not rounded as saved positions are: a box of odd extent laid out around a
    // rounded site would stand one node off the part already built.
    if (const std::optional<Vec3>& at = b.build_origin)
        r->set("build_origin", engine::format_number_exact(at->x) + "," + engine::format_number_exact(at->y) + "," +
                                   engine::format_number_exact(at->z));
    r->set("ignoremineitem", b.ignoremineitem ? Value(*b.ignoremineitem) : Value());
    r->set("ignoreminechange", opt(b.ignoreminechange));
    r->set("ignoreminetime", opt(b.ignoreminetime));
    r->set("ignoreminetimer", opt(b.ignoreminetimer));
    return r;
}

// The task name must be restored before this runs, or the record is ignored. House and build step
// keep their present values when the record lacks them, while the optional numbers are overwritten
// and become empty.
void load_build(Bot& b, const Table& r) {
    if (b.task != "build") return;
    if (const Value v = r.get("house"); !v.is_nil()) b.house = v.as_string();
    if (std::optional<int> n = Orvik::whole_of(r.get("build_step"))) b.build_step = *n;
    b.build_x = number_of(r.get("build_x"));
    b.build_y = number_of(r.get("build_y"));
    b.build_z = number_of(r.get("build_z"));
    const Value pos = r.get("build_pos");
    // The position may arrive as a vector or as the text save_build wrote, so both are taken.
    b.build_pos = pos.is_vec() ? pos.as_vec() : Orvik::strpos(pos, true).as_vec();
    const Value origin = r.get("build_origin");
    b.build_origin = origin.is_vec() ? origin.as_vec() : Orvik::strpos(origin, true).as_vec();
    // Saved before the site was kept exactly: the rounded site, raised back to where the bot stood.
    if (!b.build_origin && b.build_pos) b.build_origin = *b.build_pos + Vec3(0, 0.5, 0);
    if (const Value v = r.get("ignoremineitem"); !v.is_nil()) b.ignoremineitem = v.as_string();
    b.ignoreminechange = number_of(r.get("ignoreminechange"));
    b.ignoreminetime = number_of(r.get("ignoreminetime"));
    b.ignoreminetimer = number_of(r.get("ignoreminetimer"));
}

}  // namespace

// The three functions are stored in the same object they refer to. The save and load hooks must
// share one key, as that ties a record to its reader.
void load_tasks(engine::Game&, Orvik& o) {
    o.task_build = [&o](Bot& b) { return task_build(o, b); };
    o.task_stay_at_home = [&o](Bot& b) { return task_stay_at_home(o, b); };
    o.task_farming = [&o](Bot& b) { return task_farming(o, b); };
    o.savedata["taskbuild"] = [](Bot& b, Table&) { return save_build(b); };
    o.loaddata["taskbuild"] = [](Bot& b, const Table& r) { load_build(b, r); };
}

}  // namespace orvik
