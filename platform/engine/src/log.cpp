/*
 * Filters, formats and keeps log lines. Each message becomes a LogLine stamped with the game time;
 * it goes to the process-wide output or, when none is set, to stderr if its level passes the
 * threshold. Whichever way it went, the line then enters a bounded journal, which contains()
 * searches, and the sink is given the stored copy.
 */
#include "engine/log.hpp"

#include <cstdio>
#include <cstdlib>

#include "engine/game.hpp"

namespace engine {

namespace {

Log::Output& process_output() {
    static Log::Output output;
    return output;
}

}  // namespace

void Log::set_output(Output output) {
    process_output() = std::move(output);
}

// VOXEL_LOG_LEVEL is read second, so it overrides the silence set by VOXEL_TEST_TMP. A name
// parse_level does not know leaves the level as it was.
Log::Log(Game& game) : game_(game), stderr_level_(Level::warning) {
    if (std::getenv("VOXEL_TEST_TMP")) stderr_level_.reset();
    if (const char* env = std::getenv("VOXEL_LOG_LEVEL")) {
        std::string_view name = env;
        if (name == "none")
            stderr_level_.reset();
        else if (auto level = parse_level(name))
            stderr_level_ = level;
    }
}

const char* Log::level_name(Level level) {
    switch (level) {
        case Level::error: return "ERROR";
        case Level::warning: return "WARNING";
        case Level::action: return "ACTION";
        case Level::info: return "INFO";
        case Level::verbose: return "VERBOSE";
    }
    return "?";
}

std::optional<Log::Level> Log::parse_level(std::string_view name) {
    for (Level l : {Level::error, Level::warning, Level::action, Level::info, Level::verbose}) {
        std::string_view upper = level_name(l);
        if (name.size() != upper.size()) continue;
        bool same = true;
        // Matches lower case alone: 'i' equals 'I' + 32, so "info" parses and "INFO" does not.
        for (size_t i = 0; i < name.size() && same; ++i) same = (name[i] == upper[i] + ('a' - 'A'));
        if (same) return l;
    }
    return std::nullopt;
}

void Log::log(Level level, std::string_view pkg, std::string_view msg) {
    LogLine line;
    line.level = level;
    line.time = game_.game_time();
    line.package = std::string(pkg);
    if (pkg.empty()) {
        line.text = std::string(msg);
    } else {
        line.text.reserve(pkg.size() + msg.size() + 3);
        line.text.append("[").append(pkg).append("] ").append(msg);
    }
    if (const Output& output = process_output())
        output(line);
    else if (stderr_level_ && level <= *stderr_level_)
        std::fprintf(stderr, "%10.2f %s: %s\n", line.time, level_name(level), line.text.c_str());
    // Dropping the oldest line before adding keeps the journal within kJournalSize.
    if (journal_.size() >= kJournalSize) journal_.pop_front();
    journal_.push_back(std::move(line));
    if (sink_) sink_(journal_.back());
}

bool Log::contains(std::string_view text) const {
    for (const auto& line : journal_)
        if (line.text.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace engine
