#pragma once
// The shipped worlds as a player opens them: the start screen's button makes or picks the world,
// the menu opens it, the single player joins, and the console acts for that player. Tests of the
// game as played use this, not a hand-picked package list.
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "app/voxelgame/console.hpp"
#include "builtin/mainmenu/mainmenu.hpp"
#include "engine/clock.hpp"
#include "engine/game.hpp"
#include "engine/menu.hpp"
#include "engine/objects.hpp"
#include "engine/players.hpp"
#include "engine/temp_dir.hpp"

namespace played {

// The start screen's buttons of the two shipped worlds.
enum class World { adventure, freeworld };

class PlayedWorld {
public:
    explicit PlayedWorld(World world, uint64_t seed = 42)
        : dir_("played"), menu_({.data_dir = dir_.path(), .seed = seed}), world_(world) {
        mainmenu::init_simple(menu_);
        start({.seed = seed});
    }
    ~PlayedWorld() { close(); }
    PlayedWorld(const PlayedWorld&) = delete;
    PlayedWorld& operator=(const PlayedWorld&) = delete;

    // The player quits and the world is closed; then the start screen opens it again as the next
    // session, its random numbers drawn by the menu as a player's start has them.
    void play_again() {
        close();
        start({});
    }

    // Empty when the world is open and the player in it; else why not (use in ASSERT).
    const std::string& error() const { return error_; }
    bool ok() const { return error_.empty() && game_ && console_; }

    engine::Menu& menu() { return menu_; }
    engine::Game& game() { return *game_; }
    engine::Player& player() { return *game_->players().get(name_); }
    const std::string& player_name() const { return name_; }

    // Types one line at the console; returns what the console printed for it.
    std::string type(std::string_view line) {
        out_.str("");
        console_->execute(line);
        return out_.str();
    }
    void run(double seconds) { game_->run(seconds); }
    voxelgame::Console& console() { return *console_; }

private:
    void close() {
        console_.reset();
        if (!game_) return;
        if (!name_.empty()) game_->players().leave(name_);
        game_->shutdown();
        game_.reset();
        menu_.reload_settings();  // as the program goes on after a game
    }
    void start(const engine::LaunchOptions& launch) {
        error_.clear();
        menu_.handle_fields({{world_ == World::adventure ? "btn_adventure" : "btn_creative", ""}});
        auto record = menu_.take_start_request();
        if (!record) {
            error_ = "the start screen started no world";
            return;
        }
        game_ = menu_.open_world(*record, &error_, launch);
        if (!game_) return;
        // Budgets of processor time behave alike on every machine: none is ever spent.
        game_->clock().set_source([] { return 0.0; });
        name_ = game_->players().singleplayer_name();
        if (!game_->players().join(name_).valid()) {
            error_ = "the player could not join";
            return;
        }
        // What the first server step loads around the player, as the console does before its
        // first look.
        game_->objects().update_active_area();
        console_ = std::make_unique<voxelgame::Console>(*game_, name_, out_);
    }

    testutil::TempDir dir_;
    engine::Menu menu_;
    World world_;
    std::unique_ptr<engine::Game> game_;
    std::string name_;
    std::string error_;
    std::ostringstream out_;
    std::unique_ptr<voxelgame::Console> console_;
};

}  // namespace played
