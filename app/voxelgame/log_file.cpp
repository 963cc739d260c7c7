/*
 * Keeps a log file for the lifetime of one LogFile object by installing itself as the output of
 * the process's log. The constructor makes the directory, rotates a large file, opens it and only
 * then installs the callback; the destructor undoes this in reverse. If opening fails, no callback
 * is installed and report gives the reason instead of the counts.
 */
#include "app/voxelgame/log_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <ostream>

namespace voxelgame {

namespace fs = std::filesystem;

namespace {

// Local wall time, `format` as strftime takes it.
std::string wall_time(const char* format) {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[64];
    // strftime returns 0 when the result does not fit the buffer; the contents are then undefined,
    // so an empty string is returned.
    return std::strftime(buf, sizeof buf, format, &tm) ? buf : "";
}

fs::path copy_path(const fs::path& file, int n) {
    return fs::path(file.string() + "." + std::to_string(n));
}

void rotate(const fs::path& file) {
    std::error_code ec;
    auto size = fs::file_size(file, ec);
    // A missing file, as on the first start, sets ec and there is nothing to rotate.
    if (ec || size <= LogFile::kRotateSize) return;
    fs::remove(copy_path(file, LogFile::kKeptCopies), ec);
    // Runs from the oldest copy down, so that no copy is overwritten before it has moved: ".2" to
    // ".3", then ".1" to ".2". Missing copies only set ec, which is ignored.
    for (int n = LogFile::kKeptCopies - 1; n >= 1; --n)
        fs::rename(copy_path(file, n), copy_path(file, n + 1), ec);
    fs::rename(file, copy_path(file, 1), ec);
}

std::string count(int n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

}  // namespace

LogFile::LogFile(const fs::path& data_dir, std::ostream* echo) : path_(data_dir / kFileName), echo_(echo) {
    std::error_code ec;
    fs::create_directories(data_dir, ec);
    // Must come before fopen, or the open handle would follow the renamed file.
    rotate(path_);
    file_ = std::fopen(path_.c_str(), "a");
    if (!file_) {
        error_ = "The log file \"" + path_.string() + "\" cannot be written: " + std::strerror(errno);
        return;
    }
    header("==== voxelgame started " + wall_time("%Y-%m-%d %H:%M:%S") + " (process " +
           std::to_string(::getpid()) + ") ====");
    engine::Log::set_output([this](const engine::Log::LogLine& line) { write(line); });
}

LogFile::~LogFile() {
    if (!file_) return;
    // The callback holds this, so it is removed before the file it writes to is closed.
    engine::Log::set_output(nullptr);
    std::fclose(file_);
}

void LogFile::header(const std::string& text) {
    if (!file_) return;
    std::fprintf(file_, "%s\n", text.c_str());
    std::fflush(file_);
}

void LogFile::begin_session(const std::string& what) {
    warnings_ = errors_ = 0;
    header("---- " + what + " " + wall_time("%Y-%m-%d %H:%M:%S") + " ----");
}

void LogFile::write(const engine::Log::LogLine& line) {
    if (line.level == engine::Log::Level::error) ++errors_;
    if (line.level == engine::Log::Level::warning) ++warnings_;
    const char* level = engine::Log::level_name(line.level);
    std::fprintf(file_, "%s %10.2f %s: %s\n", wall_time("%H:%M:%S").c_str(), line.time, level,
                 line.text.c_str());
    std::fflush(file_);
    if (echo_) *echo_ << "[log] " << level << ": " << line.text << "\n";
}

std::string LogFile::report() const {
    if (!file_) return error_ + "; warnings and errors went to the terminal.";
    return "Log: " + count(warnings_, "warning") + " and " + count(errors_, "error") + " written to \"" +
           path_.string() + "\".";
}

}  // namespace voxelgame
