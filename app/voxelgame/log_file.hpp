#pragma once
// The game's log in the data directory, as a server keeps one: every line of every game the
// program opens, appended after a header for each start and each world played, so that the
// console shows only what the player sees. Each line is written through at once: nothing is lost
// when the program stops. A file grown past kRotateSize at start is moved to "<name>.1" (older
// copies to ".2" and ".3", the oldest dropped).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iosfwd>
#include <string>

#include "engine/log.hpp"

namespace voxelgame {

class LogFile {
public:
    static constexpr const char* kFileName = "voxelgame.log";
    static constexpr std::uintmax_t kRotateSize = std::uintmax_t(8) << 20;
    static constexpr int kKeptCopies = 3;

    // Opens the file (making the directory) and takes the process's log from stderr. `echo`,
    // when given, also gets every line as it comes (--verbose). When the file cannot be opened
    // the log stays on stderr and error() says why.
    explicit LogFile(const std::filesystem::path& data_dir, std::ostream* echo = nullptr);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    bool ok() const { return file_ != nullptr; }
    const std::string& error() const { return error_; }
    const std::filesystem::path& path() const { return path_; }

    // A header for a new part of the run (a world played); the counts start again from 0.
    void begin_session(const std::string& what);
    int warnings() const { return warnings_; }
    int errors() const { return errors_; }
    // For the player: how many warnings and errors this part wrote, and where.
    std::string report() const;

private:
    void write(const engine::Log::LogLine& line);
    void header(const std::string& text);

    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
    std::ostream* echo_ = nullptr;
    std::string error_;
    int warnings_ = 0, errors_ = 0;
};

}  // namespace voxelgame
