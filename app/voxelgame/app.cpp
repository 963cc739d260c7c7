/*
 * Takes the program from the command line to its exit code. main parses the options, installs the
 * signal handlers and opens the log, then either runs one world headless or enters the start
 * screen. The start screen alternates between drawing the menu's form and reading a line; a
 * pressed button can leave a start request, which play_world serves with a Console until the
 * player quits or the input ends. A signal sets one shared flag that read_line and the console's
 * long runs poll, so an interrupt ends an open world through the ordinary return path.
 */
#include "app/voxelgame/app.hpp"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>

#include "app/voxelgame/console.hpp"
#include "app/voxelgame/front.hpp"
#include "app/voxelgame/log_file.hpp"
#include "app/voxelgame/run.hpp"
#include "builtin/mainmenu/mainmenu.hpp"
#include "engine/game.hpp"
#include "engine/menu.hpp"
#include "engine/objects.hpp"
#include "engine/players.hpp"

namespace voxelgame {

namespace fs = std::filesystem;

namespace {

// Set by the signal handler and not cleared again, so after one interrupt every later read_line
// fails and each loop above it ends.
std::atomic<bool> g_interrupted{false};

// Does no more than store the flag, since very little is allowed inside a signal handler; saving
// and printing are left to the normal flow.
extern "C" void on_signal(int) { g_interrupted.store(true); }

// False means end of input or an interrupt. The flag is tested before the read, so a signal that
// came during a command does not lead to another blocking read, and after it, so a line that
// arrived along with the signal is dropped. The prompt appears only when standard input is a
// terminal, which keeps it out of piped sessions.
bool read_line(std::istream& in, std::ostream& out, std::string& line) {
    if (interrupted()) return false;
    if (&in == &std::cin && ::isatty(0)) out << "> " << std::flush;
    out.flush();
    return bool(std::getline(in, line)) && !interrupted();
}

const char* kStartHelp =
    "Type the number of a choice to press it, \"set FIELD TEXT\" to type into a field, or quit.\n";

// Plays one world at the console. False when the input ended (the program ends too).
bool play_world(engine::Menu& menu, const engine::WorldRecord& world, std::istream& in, std::ostream& out,
                LogFile* log) {
    if (log) log->begin_session("world \"" + world.name + "\"");
    std::string error;
    auto game = menu.open_world(world, &error);
    // The return value tells whether input goes on, not whether the world opened, so a world that
    // fails to open brings the player back to the start screen.
    if (!game) {
        out << "! " << error << "\n";
        return true;
    }
    std::string player = game->players().singleplayer_name();
    if (!game->players().join(player).valid()) {
        out << "! The player \"" << player << "\" could not join (see the setting \"name\").\n";
        return true;
    }
    // Load what is around the player before the first look, as the first server step would.
    game->objects().update_active_area();
    out << "Playing world \"" << world.name << "\" as " << player << ". Type help for the commands.\n";
    bool more = true;
    {
        // This inner scope destroys the console before the player leaves and the game goes,
        // because its destructor still calls into the game.
        Console console(*game, player, out, interrupted);
        if (log) console.set_log_report([log] { return log->report(); });
        std::string line;
        while (true) {
            if (!read_line(in, out, line)) {
                more = false;
                break;
            }
            if (!console.execute(line)) break;
        }
    }
    game->players().leave(player);
    game->shutdown();
    out << "World \"" << world.name << "\" saved.\n";
    if (log) out << log->report() << "\n";
    // Ends the game here rather than at the closing brace, so its teardown is over before the menu
    // reads the settings again.
    game.reset();
    // The game wrote the settings store; the menu goes on from what it wrote.
    menu.reload_settings();
    return more;
}

}  // namespace

// All three signals share one handler and no longer kill the process, so whatever loops for long
// has to poll interrupted().
void install_interrupt_handlers() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: a read waiting for input returns, so the program can save and end.
    sa.sa_flags = 0;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

bool interrupted() { return g_interrupted.load(); }

int start_screen(const fs::path& data_dir, std::istream& in, std::ostream& out, LogFile* log) {
    engine::Menu menu({.data_dir = data_dir});
    mainmenu::init_simple(menu);
    out << "voxelgame: worlds and settings in \"" << menu.data_dir().string() << "\"";
    if (log && log->ok()) out << ", the log in \"" << log->path().string() << "\"";
    out << "\n";
    if (log && !log->ok()) out << "! " << log->error() << "\n";
    FormView form;
    // Asks for a redraw even when the form is unchanged; in that case the same FormView is drawn
    // again with its typed texts.
    bool show = true;
    std::string line;
    while (true) {
        for (const auto& m : menu.take_messages()) out << "! " << m << "\n";
        std::string spec = menu.get_formspec();
        if (show || spec != form.formspec()) {
            // Typed texts belong to the form they were typed into.
            if (spec != form.formspec()) form = FormView(spec);
            out << "Start screen:\n" << form.render() << kStartHelp;
            show = false;
        }
        if (!read_line(in, out, line)) break;
        auto words = split_words(line);
        if (!words.empty() && (words[0] == "help" || words[0] == "?")) {
            out << kStartHelp;
            continue;
        }
        FormAnswer answer = parse_form_answer(line);
        std::optional<engine::FormFields> fields;
        std::string error;
        // Every case except press continues the loop or returns, so the code after the switch
        // deals with a pressed choice only.
        switch (answer.kind) {
            case FormAnswer::Kind::show:
                show = true;
                continue;
            case FormAnswer::Kind::quit:
                return 0;
            case FormAnswer::Kind::invalid:
                out << "! " << answer.error << "\n";
                continue;
            case FormAnswer::Kind::set:
                if (form.set(answer.field, answer.text, &error))
                    out << answer.field << " = \"" << answer.text << "\"\n";
                else
                    out << "! " << error << "\n";
                continue;
            case FormAnswer::Kind::press:
                fields = form.press(answer.number, &error);
                break;
        }
        if (!fields) {
            out << "! " << error << "\n";
            continue;
        }
        menu.handle_fields(*fields);
        show = true;
        // A press can add messages and ask for a world at once; they are printed now, or they
        // would wait until the player is back from that world.
        if (auto world = menu.take_start_request()) {
            for (const auto& m : menu.take_messages()) out << "! " << m << "\n";
            if (!play_world(menu, *world, in, out, log)) break;
        }
    }
    if (interrupted()) out << "Interrupted.\n";
    return 0;
}

int main(int argc, char** argv) {
    CLI::App app{"voxelgame: a voxel sandbox game in the terminal. Without a command it shows the start screen."};
    app.set_help_all_flag("--help-all", "Every command's help");
    // The directory can be given before or after the run command, each into its own variable. With
    // "--data a run w --data b" the later check picks b; with only the first, a stays.
    std::string data;
    app.add_option("--data", data,
                   "Directory of the worlds, settings and the log (default: "
                   "$XDG_DATA_HOME/voxelgame, else ~/.local/share/voxelgame)");
    bool verbose = false;
    app.add_flag("--verbose", verbose, "Show the log's lines as they come (they go to the log file anyway)");

    RunOptions run;
    std::string run_data;
    uint64_t seed = 0;
    auto* cmd_run = app.add_subcommand("run", "Run a world headless as fast as it goes, then summarise it");
    cmd_run->add_option("WORLD", run.world, "The world's name (created when there is none)")->required();
    cmd_run->add_option("--seconds", run.seconds, "Game time to run")->capture_default_str();
    auto* seed_opt = cmd_run->add_option("--seed", seed, "Map seed of a new world, and the run's random seed");
    cmd_run->add_option("--data", run_data, "Directory of the worlds, settings and the log");
    cmd_run->add_flag("--verbose", verbose, "Show the log's lines as they come");

    // CLI11 also reports --help by throwing, so app.exit both prints the help with a zero code and
    // turns real mistakes into an error code.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    install_interrupt_handlers();

    if (*cmd_run && !run_data.empty()) data = run_data;
    const fs::path data_dir = data.empty() ? engine::Menu::default_data_dir() : fs::path(data);
    LogFile log(data_dir, verbose ? &std::cout : nullptr);
    if (*cmd_run) {
        // The seed is passed on only when the option was typed, so a typed 0 counts as a seed
        // while a missing one leaves the default of run.
        if (*seed_opt) run.seed = seed;
        run.data_dir = data_dir;
        log.begin_session("run of world \"" + run.world + "\"");
        int code = run_world(run, std::cout, std::cerr);
        std::cout << log.report() << "\n";
        return code;
    }
    return start_screen(data_dir, std::cin, std::cout, &log);
}

}  // namespace voxelgame
