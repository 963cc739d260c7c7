/*
 * Owns the subsystems of one running world, opens its saved data, advances it in steps and saves
 * it. The constructor builds the parts in dependency order and opens the world midway, after
 * settings and storage but before the map. step moves the clock first and then runs each subsystem
 * inside a TimedPart, which divides the elapsed time among the parts. shutdown saves, unloads and
 * closes once, and sets a flag that turns later calls of step, save and shutdown into no-ops.
 */
#include "engine/game.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

#include "engine/chat.hpp"
#include "engine/clock.hpp"
#include "engine/crafting.hpp"
#include "engine/effects.hpp"
#include "engine/falling.hpp"
#include "engine/forms.hpp"
#include "engine/interact.hpp"
#include "engine/inventories.hpp"
#include "engine/light.hpp"
#include "engine/liquids.hpp"
#include "engine/log.hpp"
#include "engine/map.hpp"
#include "engine/mapgen.hpp"
#include "engine/node_actions.hpp"
#include "engine/objects.hpp"
#include "engine/packages.hpp"
#include "engine/players.hpp"
#include "engine/protection.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "engine/scheduler.hpp"
#include "engine/schematic.hpp"
#include "engine/settings.hpp"
#include "engine/storage.hpp"
#include "engine/value.hpp"

namespace engine {

Game::Game(GameOptions options) : options_(std::move(options)) {
    // Construction order is dependency order: later subsystems may use earlier ones.
    log_ = std::make_unique<Log>(*this);
    settings_ = std::make_unique<Settings>(*this);
    random_ = std::make_unique<Random>(*this);
    clock_ = std::make_unique<ProcessorClock>(*this);
    registry_ = std::make_unique<Registry>();
    storage_ = std::make_unique<Storage>(*this);
    // Settings and the world come before the map and generator, which read them when made.
    if (!options_.settings_file.empty()) settings_->load(options_.settings_file);
    // A world that is refused does not stop construction: the remaining subsystems are still made,
    // and open_error_ holds the reason.
    open_world();
    map_ = std::make_unique<Map>(*this);
    node_actions_ = std::make_unique<NodeActions>(*this);
    scheduler_ = std::make_unique<Scheduler>(*this);
    packages_ = std::make_unique<Packages>(*this);
    objects_ = std::make_unique<Objects>(*this);
    players_ = std::make_unique<Players>(*this);
    forms_ = std::make_unique<Forms>(*this);
    chat_ = std::make_unique<Chat>(*this);
    inventories_ = std::make_unique<Inventories>(*this);
    effects_ = std::make_unique<Effects>(*this);
    crafting_ = std::make_unique<Crafting>(*this);
    interact_ = std::make_unique<Interact>(*this);
    protection_ = std::make_unique<Protection>(*this);
    lighting_ = std::make_unique<Lighting>(*this);
    liquids_ = std::make_unique<Liquids>(*this);
    falling_ = std::make_unique<Falling>(*this);
    schematics_ = std::make_unique<Schematics>(*this);
    mapgen_ = std::make_unique<Mapgen>(*this);
}

namespace {

uint64_t time_seed() {
    uint64_t t = uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
    uint64_t r = (uint64_t(std::random_device{}()) << 32) ^ std::random_device{}();
    // Multiplying by an odd constant loses nothing modulo 2^64, so different random draws stay
    // different before the clock is mixed in.
    return t ^ (r * 0x9E3779B97F4A7C15ull);
}

}  // namespace

// Without a world directory only a seed is chosen. Otherwise the saved config is checked, storage
// is opened, and then the clocks are restored. Each failure returns early with open_error_ set.
void Game::open_world() {
    WorldConfig& config = storage_->config();
    // Matters only for a world without a saved config, because reading one replaces this whole
    // config further down.
    config.mg_name = settings_->get_or("mg_name", config.mg_name);
    // Fresh at every opening, so that one session does not replay another's draws.
    random_->seed(options_.seed ? *options_.seed : time_seed());
    const auto& dir = options_.world_dir;
    if (dir.empty()) {
        config.seed = options_.seed ? *options_.seed : time_seed();
        return;
    }
    // The config is judged before anything of the world is opened: a world it cannot vouch for
    // is left exactly as it is, rather than given another seed or a fresh config.
    const std::filesystem::path mt = dir / "world.mt";
    std::error_code ec;
    const bool exists = std::filesystem::exists(mt, ec);
    auto read = exists ? WorldConfig::read(dir) : std::nullopt;
    // Stays empty when opening may go on. A directory with neither world.mt nor map.sqlite passes
    // as a new world, and a config without a seed passes as long as there is no map.sqlite.
    std::string refused;
    if (exists && !read)
        refused = "World config \"" + mt.string() + "\" cannot be read";
    else if (read && !read->damage.empty())
        refused = read->damage;
    else if (!exists && std::filesystem::exists(dir / "map.sqlite", ec))
        refused = "World config \"" + mt.string() + "\" is missing from a world that has saved data";
    else if (read && read->seed_missing && std::filesystem::exists(dir / "map.sqlite", ec))
        refused = "World config \"" + mt.string() + "\" has no seed line, but the world has saved data made with one";
    if (!refused.empty()) {
        open_error_ = refused + "; the world is not opened and nothing in it is changed";
        log_->error("", open_error_);
        return;
    }
    if (!storage_->open(dir)) {
        open_error_ = storage_->last_error();
        return;
    }
    bool write = false;
    if (read) {
        config = *read;
    } else {
        config.name = dir.filename().string();
        // A path that ends in a separator has an empty filename: for "worlds/a/" the parent path
        // is "worlds/a", which gives the name "a".
        if (config.name.empty()) config.name = dir.parent_path().filename().string();
        write = true;
    }
    // A seed already in the config wins over the one in the options; the option counts only where
    // none is stored.
    if (!read || read->seed_missing) {
        config.seed = options_.seed ? *options_.seed : time_seed();
        config.seed_missing = false;
        write = true;
    }
    // A config that was read complete is not written back.
    if (write) storage_->write_config();
    if (auto text = storage_->get("game", "time_of_day")) {
        if (auto t = parse_number(*text); t && std::isfinite(*t)) set_time_of_day(*t);
    }
    // Worlds saved before game time was kept had only the objects' clock.
    auto text = storage_->get("game", "game_time");
    if (!text) text = storage_->get("objects_meta", "time");
    if (text) {
        auto t = parse_number(*text);
        // Negative, non-finite or very large values are refused and the game time keeps its
        // initial value. The logged text is limited to 64 bytes.
        if (t && std::isfinite(*t) && *t >= 0 && *t < 1e15)
            game_time_ = *t;
        else
            log_->warning("", "Stored game time \"" + text->substr(0, 64) + "\" is not a number of 0 or more; 0 used");
    }
}

// Reads the setting again only when the settings' revision has changed, so a bad value is logged
// once per change and not at every step. At 72 a day lasts 86400 / 72 = 1200 seconds of game time;
// 0 stops the sun.
double Game::time_speed() {
    if (settings_->revision() != time_speed_revision_) {
        time_speed_revision_ = settings_->revision();
        time_speed_ = 72;
        if (settings_->exists("time_speed")) {
            auto v = settings_->get_number("time_speed");  // logs a text that is not a number
            if (v && std::isfinite(*v) && *v >= 0)
                time_speed_ = *v;
            else if (v)
                log_->warning("", "Setting \"time_speed\" must be a number of 0 or more; 72 used");
        }
    }
    return time_speed_;
}

Game::~Game() {
    // Saves the world if nobody has shut it down yet; otherwise it returns at once.
    shutdown();
    // Package tables may hold callbacks into subsystems; drop them before the subsystems.
    tables_.clear();
}

void Game::set_time_of_day(double t) {
    // fmod keeps the sign, so a negative time needs the added day: 1.25 becomes 0.25, and -0.25
    // becomes 0.75.
    t = std::fmod(t, 1.0);
    if (t < 0) t += 1.0;
    time_of_day_ = t;
}

const char* StepTiming::name(Part part) {
    // The order must follow the values of StepTiming::Part, which index this array.
    static constexpr std::array<const char*, kParts> names{"calls",  "entities", "node timers",
                                                           "node actions", "liquids", "map generation",
                                                           "light", "saving", "other"};
    return part < kParts ? names[part] : "";
}

// Charges the time of its scope to one part and then hands back to the part that was running. When
// scopes nest, the inner time counts only for the inner part. Outside a step game_ is null and
// nothing is measured, as when save is called between steps.
TimedPart::TimedPart(Game& game, StepTiming::Part part) : game_(game.stepping_ ? &game : nullptr), outer_(game.part_) {
    if (game_ && part != outer_) game_->switch_part(part);
}

TimedPart::~TimedPart() {
    if (game_ && game_->part_ != outer_) game_->switch_part(outer_);
}

void Game::switch_part(StepTiming::Part part) {
    // One reading of the clock both ends the old interval and starts the new one, so no time is
    // lost or counted twice.
    const Clock::time_point now = Clock::now();
    timing_.seconds[part_] += std::chrono::duration<double>(now - part_since_).count();
    part_since_ = now;
    part_ = part;
}

void Game::step(double dtime) {
    if (shut_down_) return;
    // A step called from inside a step counts as part of the outer one.
    const bool outermost = !stepping_;
    const Clock::time_point start = outermost ? Clock::now() : Clock::time_point{};
    if (outermost) {
        stepping_ = true;
        part_ = StepTiming::other;
        part_since_ = start;
    }
    // A stall is one long step, not many seconds at once.
    dtime = dtime > 0 ? std::min(dtime, kMaxStep) : 0.0;
    last_dtime_ = dtime;
    game_time_ += dtime;
    ++step_count_;
    // A day lasts 86400 / time_speed seconds of game time.
    set_time_of_day(time_of_day_ + dtime * time_speed() / 86400.0);

    {
        TimedPart t(*this, StepTiming::calls);
        // Game time has already moved on, so calls that fall due within this step run now and not
        // in the next one.
        scheduler_->run_due(game_time_);
        scheduler_->run_globalsteps(dtime);
    }
    {
        TimedPart t(*this, StepTiming::entities);
        objects_->step(dtime);
    }
    {
        TimedPart t(*this, StepTiming::node_timers);
        map_->step_timers(dtime);
    }
    {
        TimedPart t(*this, StepTiming::node_actions);
        node_actions_->step(dtime);
    }
    {
        TimedPart t(*this, StepTiming::liquids);
        liquids_->step(dtime);
    }
    // These run outside the timed scopes, so in an outermost step their time goes to "other"
    // unless they open a scope of their own.
    objects_->update_active_area(true);
    objects_->flush_removals();

    if (outermost) {
        // Closes the last interval and leaves its end in part_since_, which the total below uses,
        // so the parts add up to the time taken.
        switch_part(StepTiming::other);
        stepping_ = false;
        const double took = std::chrono::duration<double>(part_since_ - start).count();
        timing_.total += took;
        timing_.last_step = took;
        timing_.worst_step = std::max(timing_.worst_step, took);
        ++timing_.steps;
    }
}

void Game::run(double seconds, double step_length) {
    if (step_length <= 0) step_length = kDefaultStep;
    double target = game_time_ + seconds;
    // The last step is shortened to meet the target: 1 second in steps of 0.3 gives three of 0.3
    // and one of about 0.1. The tolerance prevents a tiny extra step caused by rounding. The loop
    // also ends if something shuts the game down during a step.
    while (!shut_down_ && game_time_ < target - 1e-9) {
        step(std::min(step_length, target - game_time_));
    }
}

void Game::save() {
    if (shut_down_) return;
    // Counts as saving only when called during a step.
    TimedPart timed(*this, StepTiming::saving);
    objects_->save_all();
    players_->save_all();
    map_->save_all();
    // The two clocks are stored under the keys that open_world reads.
    storage_->put("game", "time_of_day", format_number(time_of_day_));
    storage_->put("game", "game_time", format_number(game_time_));
    storage_->flush();
}

void Game::shutdown() {
    if (shut_down_) return;
    // Has to come before the flag is set, since save does nothing once it is.
    save();
    objects_->unload_all();
    map_->unload_all();
    // Unloading comes after the flush inside save, so this one covers anything it still wrote.
    storage_->flush();
    shut_down_ = true;
    // Calls left waiting would run against a world that is gone.
    scheduler_->clear();
    storage_->close();
    // Written only if a setting changed and there is a file to write to.
    if (settings_->dirty() && !settings_->path().empty()) settings_->write();
}

}  // namespace engine
