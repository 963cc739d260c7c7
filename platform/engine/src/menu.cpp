/*
 * Drives the main menu: it lists, creates and deletes world directories, shows a tabbed form, and
 * opens a chosen world as a running game. Menu owns a core Game that is given no world and lends
 * out its settings, log and random numbers. After init() a TabView draws the current tab and
 * passes form fields to that tab's handler. A start takes two steps: start_game() stores a request
 * that take_start_request() hands out once, and open_world() builds a Game from such a record.
 * World numbers count from 1 in the sorted list of get_worlds(), read from disk at each call, so
 * they go stale when the directories change.
 */
#include "engine/menu.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/form_parser.hpp"
#include "engine/game.hpp"
#include "engine/log.hpp"
#include "engine/packages.hpp"
#include "engine/random.hpp"
#include "engine/settings.hpp"
#include "engine/storage.hpp"

namespace engine {

namespace fs = std::filesystem;

namespace {

// A static inside a function exists as soon as the first registration asks for it, whatever order
// the static objects of different source files are set up in.
std::vector<std::function<Tab()>>& tab_makers() {
    static std::vector<std::function<Tab()>> list;
    return list;
}

// Drops spaces and tabs but not line breaks. The result is a view into the caller's text and must
// not outlive it.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A text seed names a map as well as a number does; FNV-1a keeps it the same on every machine.
uint64_t hash_text(std::string_view text) {
    uint64_t h = 0xcbf29ce484222325ull;
    // Bytes are taken unsigned, so one above 0x7f is not sign-extended and gives the same hash
    // whether char is signed or not.
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

// Takes decimal digits only: no sign, no blanks, no empty text. UINT64_MAX has 20 digits, hence
// the length limit, to which leading zeros count too.
std::optional<uint64_t> whole_number(std::string_view text) {
    if (text.empty() || text.size() > 20) return std::nullopt;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        uint64_t d = uint64_t(c - '0');
        // Tests for overflow before it happens. For 18446744073709551616 the last step has v =
        // 1844674407370955161 and d = 6; (UINT64_MAX - 6) / 10 ends in 160, so it is refused,
        // while a last digit of 5 still passes.
        if (v > (UINT64_MAX - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

// Whether another open file description holds the world's lock (a running game, here or in
// another process).
bool world_locked(const fs::path& dir) {
    fs::path lock = dir / "world.lock";
    int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    // A lock file that is missing or cannot be opened counts as not locked.
    if (fd < 0) return false;
    // LOCK_NB makes the call return at once instead of waiting for the running game to end. Only
    // EWOULDBLOCK means that someone else holds the lock.
    bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    // When the lock was free, the test itself has just taken it.
    if (!locked) ::flock(fd, LOCK_UN);
    ::close(fd);
    return locked;
}

}  // namespace

// An empty function is dropped here because the Menu constructor calls each maker without a check.
// A maker registered after a Menu was built does not reach that Menu.
MenuTabRegistration::MenuTabRegistration(std::function<Tab()> make) {
    if (make) tab_makers().push_back(std::move(make));
}

// Only escapes the text for a formspec; nothing is translated.
std::string fgettext(std::string_view text) { return formspec_escape(text); }

// ---------------------------------------------------------------------------------------------
// TabView

TabView::TabView(Menu& menu, std::string name) : menu_(menu), name_(std::move(name)) {}

// tabs_ and data_ run in parallel: data_[i] belongs to tabs_[i]. A tab with a known name takes the
// old one's place and keeps its data table, so both lists stay in step.
void TabView::add(Tab tab) {
    for (size_t i = 0; i < tabs_.size(); ++i) {
        if (tabs_[i].name == tab.name) {
            tabs_[i] = std::move(tab);
            return;
        }
    }
    // Has to come before the move below, which takes the name along.
    if (current_.empty()) current_ = tab.name;
    tabs_.push_back(std::move(tab));
    data_.push_back(Table::make());
}

// An unknown name leaves the current tab as it was.
bool TabView::set_tab(const std::string& name) {
    for (const auto& t : tabs_) {
        if (t.name == name) {
            current_ = name;
            return true;
        }
    }
    return false;
}

// The pointer goes into tabs_, so it holds only until the next add(). It is null while no tab has
// been added.
const Tab* TabView::current() const {
    for (const auto& t : tabs_)
        if (t.name == current_) return &t;
    return nullptr;
}

std::string TabView::get_formspec() {
    const Tab* t = current();
    if (!t) return "";
    // current() points into the vector's own storage, so the distance from its start is the index,
    // which also finds the tab's data.
    size_t idx = size_t(t - tabs_.data());
    std::string form;
    // A single tab gets no header. The header counts from 1, so the second of three tabs is
    // written as 2.
    if (tabs_.size() > 1) {
        std::string captions;
        for (const auto& tab : tabs_) captions += (captions.empty() ? "" : ",") + tab.caption;
        form = "tabheader[0,0;" + name_ + ";" + captions + ";" + std::to_string(idx + 1) + ";true;false]";
    }
    if (t->cbf_formspec) form += t->cbf_formspec(*this, t->name, *data_[idx]);
    return form;
}

bool TabView::handle_buttons(const FormFields& fields) {
    // The header exists only under this same condition and sends its field under the view's name.
    // "2" selects tabs_[1]; a value that is no number in range falls through to the current tab's
    // handler.
    if (tabs_.size() > 1) {
        if (auto it = fields.find(name_); it != fields.end()) {
            auto n = whole_number(trim(it->second));
            if (n && *n >= 1 && *n <= tabs_.size()) {
                current_ = tabs_[*n - 1].name;
                return true;
            }
        }
    }
    const Tab* t = current();
    if (!t || !t->cbf_button_handler) return false;
    size_t idx = size_t(t - tabs_.data());
    std::string tabname = t->name;  // the handler may replace tabs
    // A pointer of its own keeps the table alive and in reach if the handler adds tabs and data_
    // moves its storage.
    TablePtr data = data_[idx];
    return t->cbf_button_handler(*this, fields, tabname, *data);
}

// ---------------------------------------------------------------------------------------------
// Menu

fs::path Menu::default_data_dir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // An empty or relative XDG_DATA_HOME is passed over, as the XDG rules ask. With no HOME
    // either, the last resort is a directory relative to the working directory.
    if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "voxelgame";
    const char* home = std::getenv("HOME");
    if (home && *home) return fs::path(home) / ".local" / "share" / "voxelgame";
    return fs::path("voxelgame-data");
}

// Returns the reason for a refusal, or nothing if the name will do. create_world() uses the name
// as a directory name, so separators and ".." are barred to keep the path inside worlds_dir();
// "a..b" is refused as well. The length is counted in bytes, not characters.
std::optional<std::string> Menu::check_world_name(std::string_view name) {
    if (name.empty()) return std::string("A world needs a name");
    if (name.size() > kMaxWorldName)
        return "The world name is longer than " + std::to_string(kMaxWorldName) + " bytes";
    if (name == ".") return std::string("\".\" is not a world name");
    if (name.find("..") != std::string_view::npos) return std::string("A world name must not hold \"..\"");
    // Unsigned, because as negative chars the bytes of UTF-8 names would compare below 0x20 and be
    // refused as control characters.
    for (unsigned char c : name) {
        if (c == '/' || c == '\\') return std::string("A world name must not hold \"/\" or \"\\\"");
        if (c < 0x20 || c == 0x7f) return std::string("A world name must not hold control characters");
    }
    return std::nullopt;
}

Menu::Menu(MenuOptions options) : options_(std::move(options)) {
    data_dir_ = options_.data_dir.empty() ? default_data_dir() : options_.data_dir;
    // The core has to exist before anything below runs: show_message() logs through it, and a tab
    // maker may be registered to use nothing earlier.
    GameOptions core;
    core.game_dir = options_.game_dir;
    core.seed = options_.seed;
    core.settings_file = settings_path();
    core_ = std::make_unique<Game>(core);
    std::error_code ec;
    fs::create_directories(worlds_dir(), ec);
    // Not fatal: the menu still opens with this message, and create_world() tries to make the
    // directory again.
    if (ec) show_message("The data directory \"" + worlds_dir().string() + "\" cannot be made: " + ec.message());
    for (const auto& make : tab_makers()) register_tab(make());
}

// Defined here, where Game is a complete type, as destroying core_ needs.
Menu::~Menu() = default;

Settings& Menu::settings() { return core_->settings(); }
Log& Menu::log() { return core_->log(); }
Random& Menu::random() { return core_->random(); }

// Errors never throw from the walk itself: an unreadable directory gives an empty list, and an
// error on the way ends the list with what was found so far.
std::vector<WorldRecord> Menu::get_worlds() const {
    std::vector<WorldRecord> out;
    std::error_code ec;
    fs::directory_iterator it(worlds_dir(), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // A code of its own for questions about one entry, so a failure there does not end the
        // loop, which runs on ec.
        std::error_code e2;
        if (!it->is_directory(e2)) continue;
        const fs::path& dir = it->path();
        // A world whose world.mt is missing, damaged or unreadable is still listed, so it can be
        // seen and deleted and is never replaced by a new one of its name; opening it is refused.
        if (!fs::exists(dir / "world.mt", e2) && !fs::exists(dir / "map.sqlite", e2)) continue;
        WorldRecord w;
        w.path = dir;
        w.name = dir.filename().string();
        // Without a readable world.mt the directory's name stands in and gameid stays empty.
        if (auto cfg = WorldConfig::read(dir)) {
            if (!cfg->name.empty()) w.name = cfg->name;
            w.gameid = cfg->game;
        }
        out.push_back(std::move(w));
    }
    // Directory order is unspecified, so sorting is what gives the numbers a meaning. It goes by
    // directory name because shown names can repeat: two worlds "Hill" live in "Hill" and
    // "Hill_2".
    std::sort(out.begin(), out.end(), [](const WorldRecord& a, const WorldRecord& b) {
        return a.path.filename().string() < b.path.filename().string();
    });
    return out;
}

// Returns a number for delete_world() or selected_world, or 0 for no such world. Of worlds with
// equal names the first by directory is found.
int Menu::find_world(const std::string& name) const {
    auto worlds = get_worlds();
    for (size_t i = 0; i < worlds.size(); ++i)
        if (worlds[i].name == name) return int(i + 1);
    return 0;
}

// Returns an empty string on success, else the reason, which has then been shown as a message too.
// The name and the game are checked before the disk is touched.
std::string Menu::create_world(const std::string& name, int gameindex, std::optional<uint64_t> seed) {
    auto refuse = [&](const std::string& why) {
        show_message(why);
        return why;
    };
    if (auto bad = check_world_name(name)) return refuse("World \"" + name + "\" not created: " + *bad);
    auto games = get_games();
    if (gameindex < 1 || size_t(gameindex) > games.size())
        return refuse("World \"" + name + "\" not created: there is no game number " + std::to_string(gameindex));

    std::error_code ec;
    fs::create_directories(worlds_dir(), ec);
    fs::path dir;
    // Tries "Hill", "Hill_2" and so on up to "Hill_1000". create_directory() returns true only if
    // it made the directory, so one that appears between the two calls is not taken over.
    for (int n = 1; n <= 1000 && dir.empty(); ++n) {
        fs::path candidate = worlds_dir() / (n == 1 ? name : name + "_" + std::to_string(n));
        if (fs::exists(candidate, ec)) continue;
        if (fs::create_directory(candidate, ec)) dir = candidate;
    }
    if (dir.empty())
        return refuse("World \"" + name + "\" not created: no directory for it can be made in \"" +
                      worlds_dir().string() + "\"");

    WorldConfig config;
    config.name = name;
    config.game = games[size_t(gameindex) - 1].id;
    config.mg_name = settings().get_or("mg_name", config.mg_name);
    // The caller's seed wins over the fixed_map_seed setting, and that over a random one. The
    // setting "42" gives seed 42; other text, also a number too large for 64 bits, is hashed.
    if (seed) {
        config.seed = *seed;
    } else if (std::string fixed(trim(settings().get_or("fixed_map_seed", ""))); !fixed.empty()) {
        auto n = whole_number(fixed);
        config.seed = n ? *n : hash_text(fixed);
    } else {
        config.seed = random().next_u64();
    }
    if (!config.write(dir)) {
        // A directory left behind without its world.mt could stay out of the list and still keep
        // the name taken.
        fs::remove_all(dir, ec);
        return refuse("World \"" + name + "\" not created: \"" + (dir / "world.mt").string() +
                      "\" cannot be written");
    }
    log().action("", "Created world \"" + name + "\" in \"" + dir.string() + "\" with seed " +
                         std::to_string(config.seed));
    return "";
}

std::string Menu::delete_world(int index) {
    auto worlds = get_worlds();
    if (index < 1 || size_t(index) > worlds.size()) {
        std::string why = "No world number " + std::to_string(index) + " to delete";
        show_message(why);
        return why;
    }
    const WorldRecord& w = worlds[size_t(index) - 1];
    if (world_locked(w.path)) {
        std::string why = "World \"" + w.name + "\" is in use by a running game; not deleted";
        show_message(why);
        return why;
    }
    std::error_code ec;
    fs::remove_all(w.path, ec);
    // What was removed before the error stays removed, so the world may be left in part.
    if (ec) {
        std::string why = "World \"" + w.name + "\" could not be deleted fully: " + ec.message();
        show_message(why);
        return why;
    }
    log().action("", "Deleted world \"" + w.name + "\" (\"" + w.path.string() + "\")");
    return "";
}

// One entry, so 1 is the only gameindex that create_world() accepts.
std::vector<GameRecord> Menu::get_games() const { return {GameRecord{kGameId, "Voxelgame", options_.game_dir}}; }

std::string Menu::get_texturepath_share() const { return (options_.game_dir / "textures").string(); }

std::string Menu::default_texture_dir() const {
    return get_texturepath_share() + DIR_DELIM + "menu" + DIR_DELIM;
}

void Menu::register_tab(Tab tab) {
    for (auto& t : tabs_) {
        if (t.name == tab.name) {
            t = std::move(tab);
            return;
        }
    }
    tabs_.push_back(std::move(tab));
}

const Tab* Menu::registered_tab(const std::string& name) const {
    for (const auto& t : tabs_)
        if (t.name == name) return &t;
    return nullptr;
}

// The view gets copies of the tabs, so a tab registered later shows only after another init(),
// which also starts with new data tables. On Android "main" is the single tab, and so no header is
// drawn.
void Menu::init() {
    view_ = std::make_unique<TabView>(*this, "maintab");
    if (PLATFORM == "Android") {
        if (const Tab* main = registered_tab("main"))
            view_->add(*main);
        else
            show_message("The menu has no tab \"main\" to show");
        return;
    }
    for (const auto& t : tabs_) view_->add(t);
    if (tabs_.empty()) show_message("The menu has no tabs to show");
}

std::string Menu::get_formspec() { return view_ ? view_->get_formspec() : ""; }

bool Menu::handle_fields(const FormFields& fields) { return view_ && view_->handle_buttons(fields); }

void Menu::show_message(const std::string& text) {
    // The front shows it to the player; the log keeps it without a second copy on stderr.
    log().action("menu", text);
    messages_.push_back(text);
}

std::vector<std::string> Menu::take_messages() { return std::exchange(messages_, {}); }

// Only leaves a request behind; no Game is built here. The list is read anew, so selected_world
// must have been picked from directories that have not changed since.
bool Menu::start_game() {
    auto worlds = get_worlds();
    int idx = gamedata_.selected_world;
    if (idx < 1 || size_t(idx) > worlds.size()) {
        show_message("No world is selected; the game was not started");
        return false;
    }
    start_request_ = worlds[size_t(idx) - 1];
    log().action("", "Starting the game in world \"" + start_request_->name + "\"" +
                         (gamedata_.singleplayer ? " (single player)" : ""));
    return true;
}

std::optional<WorldRecord> Menu::take_start_request() { return std::exchange(start_request_, std::nullopt); }

// On refusal returns null, logs the reason and, if error is not null, stores it there.
std::unique_ptr<Game> Menu::open_world(const WorldRecord& world, std::string* error, const LaunchOptions& launch) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<Game> {
        log().warning("", why);
        if (error) *error = why;
        return nullptr;
    };
    // An empty gameid is let through: whether such a world opens is decided by open_error() below.
    if (!world.gameid.empty() && world.gameid != kGameId)
        return fail("World \"" + world.name + "\" was made for the game \"" + world.gameid +
                    "\", which is not installed; it is not opened");
    // The new Game is given the same settings file, so unsaved changes go to disk before it is
    // built. A failed write does not stop the start.
    if (settings().dirty() && !settings().write())
        log().warning("", "The settings could not be written before the game started");

    GameOptions options;
    options.world_dir = world.path;
    options.game_dir = options_.game_dir;
    options.seed = launch.seed ? *launch.seed : random().next_u64();
    options.settings_file = settings_path();
    auto game = std::make_unique<Game>(options);
    if (!game->open_error().empty())
        return fail("World \"" + world.name + "\" cannot be opened: " + game->open_error());
    // The last chance to set up the Game before any package is loaded into it.
    if (launch.before_load) launch.before_load(*game);
    if (!game->packages().load_all(world.name))
        game->log().warning("", "Some packages were not loaded; see the log above");
    return game;
}

void Menu::reload_settings() { settings().load(settings_path()); }

}  // namespace engine
