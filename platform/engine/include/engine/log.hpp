#pragma once
// The server log: "[package] message" lines stamped with game time, written to stderr at or above
// a chosen level and kept in a bounded journal that tests and the console read.
//
// stderr level: warnings and above by default; the environment variable VOXEL_LOG_LEVEL
// ("none", "error", "warning", "action", "info", "verbose") overrides it. Test runs (the
// environment variable VOXEL_TEST_TMP set) are quiet unless VOXEL_LOG_LEVEL says otherwise.
// The journal keeps every level.
//
// A front that keeps the process's log elsewhere (a log file) sets an output: every line of every
// Log then goes to it, whatever its level, and none to stderr.
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/types.hpp"

namespace engine {

class Log {
public:
    // Most severe first: a threshold of `warning` lets error and warning through.
    enum class Level { error, warning, action, info, verbose };

    struct LogLine {
        Level level = Level::info;
        double time = 0;      // game time when written
        std::string package;  // "" for the engine
        std::string text;     // "[package] message", or "message" when package is empty
    };

    static constexpr size_t kJournalSize = 2000;

    explicit Log(Game& game);

    void log(Level level, std::string_view pkg, std::string_view msg);
    void error(std::string_view pkg, std::string_view msg) { log(Level::error, pkg, msg); }
    void warning(std::string_view pkg, std::string_view msg) { log(Level::warning, pkg, msg); }
    void action(std::string_view pkg, std::string_view msg) { log(Level::action, pkg, msg); }
    void info(std::string_view pkg, std::string_view msg) { log(Level::info, pkg, msg); }
    void verbose(std::string_view pkg, std::string_view msg) { log(Level::verbose, pkg, msg); }

    // Nothing: stderr gets no lines at all.
    void set_stderr_level(std::optional<Level> level) { stderr_level_ = level; }
    std::optional<Level> stderr_level() const { return stderr_level_; }
    // Called for every line (any level), after the journal has it; e.g. the console's view.
    void set_sink(std::function<void(const LogLine&)> sink) { sink_ = std::move(sink); }
    // The process's log output instead of stderr; null gives stderr back.
    using Output = std::function<void(const LogLine&)>;
    static void set_output(Output output);

    const std::deque<LogLine>& journal() const { return journal_; }
    // Whether any journal line's text contains `text`.
    bool contains(std::string_view text) const;
    void clear_journal() { journal_.clear(); }

    static const char* level_name(Level level);  // "ERROR", "WARNING", "ACTION", "INFO", "VERBOSE"
    static std::optional<Level> parse_level(std::string_view name);  // lower-case names

private:
    Game& game_;
    std::optional<Level> stderr_level_;
    std::deque<LogLine> journal_;
    std::function<void(const LogLine&)> sink_;
};

}  // namespace engine
