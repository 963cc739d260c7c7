#pragma once
// The platform's menu: the world manager, the tab views the start screen lives in, and starting
// a game in the chosen world. It runs before any world: its own Game (in memory, no world) gives
// it a log, random numbers and the settings store of the data directory.
//
// The data directory: "voxelgame.conf" (the settings store every game of it reads and writes)
// and "worlds/<dir>/", one world each, known by its "world.mt" or its saved map "map.sqlite".
// The world list is every such directory, ordered by directory name; a world's name is the one
// in its "world.mt" (the directory name when that has none or cannot be read), so two worlds may
// share a name ("freeworld" in "freeworld", "freeworld_2"). A world whose "world.mt" is missing,
// damaged or unreadable is listed, so that asking for it finds it rather than making a twin, and
// opening it is refused with the file and line at fault. Indexes are 1-based, as the menu's tabs
// address worlds, and shift after a creation or deletion: read the list again.
//
// World names are refused (with a message) when empty, longer than kMaxWorldName bytes, "." or
// holding "/", "\\", "..", or control characters; a name never becomes a path outside worlds/.
//
// A world's own packages (PackageDef::world) are the game's, not the world directory's: they load
// for every world of that name, so a world deleted and made anew keeps them. Deleting a world
// removes its saved state only.
//
// Messages for the player (a refused name, a failed creation or deletion, a start refused) are
// logged and kept until the front takes them (take_messages).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/types.hpp"
#include "engine/value.hpp"

namespace engine {

class Log;
class Random;
class Settings;
class Menu;
class TabView;

// One world of the world list.
struct WorldRecord {
    std::string name;
    std::filesystem::path path;
    std::string gameid;
};

// One game the platform can run (the list holds just this game).
struct GameRecord {
    std::string id;
    std::string name;
    std::filesystem::path path;
};

// The game-start record the menu shares with its tabs. Indexes into the world list; 0 is none.
struct GameStartData {
    int worldindex = 0;
    int selected_world = 0;
    bool singleplayer = false;
};

// A tab of a tab view: what a tab file returns to the menu.
struct Tab {
    using FormspecFn = std::function<std::string(TabView& view, const std::string& tabname, Table& tabdata)>;
    // True when it handled the submission.
    using ButtonFn =
        std::function<bool(TabView& view, const FormFields& fields, const std::string& tabname, Table& tabdata)>;

    std::string name;
    std::string caption;
    FormspecFn cbf_formspec;
    ButtonFn cbf_button_handler;
};

// Tab files register the function making their tab at static initialisation; every Menu starts
// with these tabs (a later tab of a known name replaces it).
struct MenuTabRegistration {
    explicit MenuTabRegistration(std::function<Tab()> make);
};

// The menu's translation for form texts: translated (no catalogues are installed: the text
// itself) and escaped for forms.
std::string fgettext(std::string_view text);

// Tabs shown one at a time; with more than one, a tab header switches them.
class TabView {
public:
    TabView(Menu& menu, std::string name);

    Menu& menu() { return menu_; }
    const std::string& name() const { return name_; }
    void add(Tab tab);
    // False for a tab it does not hold.
    bool set_tab(const std::string& name);
    const std::string& current_tab() const { return current_; }
    const std::vector<Tab>& tabs() const { return tabs_; }

    // The current tab's form; "" when the view has no tab.
    std::string get_formspec();
    // A submission of that form: the tab header's switch, else the current tab's handler.
    // True when handled.
    bool handle_buttons(const FormFields& fields);

private:
    const Tab* current() const;

    Menu& menu_;
    std::string name_;
    std::vector<Tab> tabs_;
    std::vector<TablePtr> data_;  // per tab
    std::string current_;
};

struct MenuOptions {
    // Empty: Menu::default_data_dir().
    std::filesystem::path data_dir{};
    // The game's root (mods/, builtin/, worlds/, textures/).
    std::filesystem::path game_dir = default_game_dir();
    // Seeds the menu's random numbers (tests); nothing: from the clock.
    std::optional<uint64_t> seed{};
};

// How open_world makes the game.
struct LaunchOptions {
    // The engine's random seed in that game (a repeatable run); nothing: the menu's random source
    // draws one, so every opening differs (and a menu seeded for tests still repeats).
    std::optional<uint64_t> seed{};
    // Runs on the new game before its packages load (tests add packages to its catalogue).
    std::function<void(Game&)> before_load{};
};

class Menu {
public:
    static constexpr const char* DIR_DELIM = "/";
    static constexpr const char* kSettingsFile = "voxelgame.conf";
    static constexpr const char* kGameId = "voxelgame";
    static constexpr size_t kMaxWorldName = 100;

    // $XDG_DATA_HOME/voxelgame when that is an absolute path, else ~/.local/share/voxelgame,
    // else "./voxelgame-data".
    static std::filesystem::path default_data_dir();
    // Why a world name is refused; nothing when it is fine.
    static std::optional<std::string> check_world_name(std::string_view name);

    // Creates the data and worlds directories when missing (a failure is a message; the menu
    // still runs) and reads the settings store.
    explicit Menu(MenuOptions options = {});
    ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    Game& core() { return *core_; }
    Settings& settings();
    Log& log();
    Random& random();
    const std::filesystem::path& data_dir() const { return data_dir_; }
    std::filesystem::path worlds_dir() const { return data_dir_ / "worlds"; }
    std::filesystem::path settings_path() const { return data_dir_ / kSettingsFile; }
    const std::filesystem::path& game_dir() const { return options_.game_dir; }

    // --- worlds and games
    std::vector<WorldRecord> get_worlds() const;
    // Index (1-based) of the first world of that name in list order; 0 when none.
    int find_world(const std::string& name) const;
    // Makes "worlds/<name>" (or "<name>_2", "_3", ... when that directory is taken) with its
    // "world.mt": the name, the game, "mg_name" from the settings, and the seed: `seed` when
    // given, else the setting "fixed_map_seed" (a whole number, or any other text hashed), else
    // random. Returns the refusal or failure message; "" when created.
    std::string create_world(const std::string& name, int gameindex, std::optional<uint64_t> seed = {});
    // Removes the world at that index with everything saved in it. Refused (message returned)
    // for an index not in the list and for a world another running game holds; "" when deleted.
    std::string delete_world(int index);
    std::vector<GameRecord> get_games() const;
    // The game's texture directory.
    std::string get_texturepath_share() const;
    // Where the menu's own images are; ends with DIR_DELIM.
    std::string default_texture_dir() const;

    // --- tabs and the running menu
    void register_tab(Tab tab);
    const Tab* registered_tab(const std::string& name) const;
    // The platform marker the init reads.
    std::string PLATFORM;
    // The menu's init: with PLATFORM "Android" the simple menu for phones, whose one tab is the
    // registered tab "main" (a message when there is none); otherwise every registered tab in
    // registration order.
    void init();
    // Null before init().
    TabView* view() { return view_.get(); }
    // The form to show now; "" before init.
    std::string get_formspec();
    // A submission of that form; true when a tab handled it.
    bool handle_fields(const FormFields& fields);
    void show_message(const std::string& text);
    std::vector<std::string> take_messages();

    // --- starting a game
    GameStartData& gamedata() { return gamedata_; }
    // Asks to start the game in gamedata().selected_world. Refused (false, message) when that is
    // not an index of the world list.
    bool start_game();
    // The world a start asked for, once; nothing when none is waiting.
    std::optional<WorldRecord> take_start_request();
    // Makes the game in that world: writes the settings store first (the game reads it), opens
    // the world, then loads every game package and the packages of a world of that name. Null
    // with *error set when the world cannot be opened (locked by another running game, damaged,
    // its "world.mt" damaged or missing, made for another game): nothing of it is changed. Packages that fail to load are logged
    // and the game still runs.
    std::unique_ptr<Game> open_world(const WorldRecord& world, std::string* error, const LaunchOptions& launch = {});
    // Reads the settings store again (after a game wrote it).
    void reload_settings();

private:
    MenuOptions options_;
    std::filesystem::path data_dir_;
    std::unique_ptr<Game> core_;
    std::vector<Tab> tabs_;
    std::unique_ptr<TabView> view_;
    GameStartData gamedata_;
    std::optional<WorldRecord> start_request_;
    std::vector<std::string> messages_;
};

}  // namespace engine
