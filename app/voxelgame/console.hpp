#pragma once
// The console of a running world for its one local player: console commands act as the player
// would (look, give, wield, place, dig, punch, right-click, move, turn, answer forms), step or run
// time and save; "/" lines and other chat go to the game's chat. The world stands still between
// commands: only step and run advance time. A player who died is told so once and is dead until
// it types respawn: it cannot place, dig, punch, right-click, move or turn meanwhile.
//
// A line whose first word is a command runs it; "say TEXT" and any line of more than one word
// that is not a command is chat; a single unknown word is refused (a typo, not a chat line).
// Chat lines and forms that reach the player are printed as they come; the log is not the
// player's (the program keeps it in a file), "log" says what it got.
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/voxelgame/front.hpp"
#include "engine/pointed.hpp"

namespace engine {
class Game;
class Player;
}  // namespace engine

namespace voxelgame {

class Console {
public:
    struct Args {
        std::vector<std::string> words;  // after the command name
        std::string rest;                // the text after the command name, as typed
    };
    struct Command {
        const char* name;
        const char* params;
        const char* help;
        void (Console::*run)(const Args& args);
    };
    // The whole command table, in the order help lists it.
    static const std::vector<Command>& commands();
    static const Command* find_command(std::string_view name);

    // The player must have joined. `interrupted`, when given, is asked between steps of long runs.
    Console(engine::Game& game, std::string player, std::ostream& out, std::function<bool()> interrupted = {});
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // What "log" answers: how many warnings and errors were written, and where.
    void set_log_report(std::function<std::string()> report) { log_report_ = std::move(report); }

    // Runs one input line; false once it asked to quit.
    bool execute(std::string_view line);

    // What the player points at: the object `id` when given (nothing, with a message, when no such
    // object lives), else the first node or object on the look ray within the wielded item's range.
    std::optional<engine::PointedThing> pointed(const std::optional<std::string>& id);

private:
    engine::Player* me();
    // The player when alive; else nothing, and the player is told it is dead.
    engine::Player* alive();
    // Tells the player once that it died.
    void tell_death();
    void say(const std::string& line);
    std::optional<double> number(const std::string& word, const char* what);
    std::optional<long> whole(const std::string& word, const char* what, long lo, long hi);
    std::string describe(const engine::PointedThing& p);
    void report_changes(const std::vector<std::pair<engine::Vec3, std::string>>& before);
    std::vector<std::pair<engine::Vec3, std::string>> watch(const engine::PointedThing& p);
    void step_for(double seconds);
    void refresh_form();

    void cmd_help(const Args& a);
    void cmd_look(const Args& a);
    void cmd_give(const Args& a);
    void cmd_wield(const Args& a);
    void cmd_inv(const Args& a);
    void cmd_place(const Args& a);
    void cmd_dig(const Args& a);
    void cmd_punch(const Args& a);
    void cmd_rclick(const Args& a);
    void cmd_move(const Args& a);
    void cmd_goto(const Args& a);
    void cmd_turn(const Args& a);
    void cmd_step(const Args& a);
    void cmd_run(const Args& a);
    void cmd_form(const Args& a);
    void cmd_respawn(const Args& a);
    void cmd_say(const Args& a);
    void cmd_save(const Args& a);
    void cmd_log(const Args& a);
    void cmd_quit(const Args& a);

    engine::Game& game_;
    std::string name_;
    std::ostream& out_;
    std::function<bool()> interrupted_;
    std::function<std::string()> log_report_;
    bool quit_ = false;
    bool told_dead_ = false;
    // The open form as the console shows it, with what was typed into it.
    std::string form_name_;
    FormView form_;
};

}  // namespace voxelgame
