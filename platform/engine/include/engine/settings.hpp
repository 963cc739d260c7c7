#pragma once
// The settings store: "key = value" texts read from and written back to a conf file.
//
// Keys are non-empty and hold no blanks, "=", "#" or line breaks; values hold no line breaks
// (such a set is refused with a log line). Lines the store does not understand, comments and
// lines not set since they were read are written back exactly as they were (carriage returns
// too); a key set for the first time goes at the end. A value read from a file over several lines
// ("key = \"\"\"", the lines, "\"\"\"") is those lines as they are.
// Defaults answer reads of keys that were never set and are never written to the file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/types.hpp"

namespace engine {

class Settings {
public:
    explicit Settings(Game& game);

    std::optional<std::string> get(const std::string& key) const;
    std::string get_or(const std::string& key, const std::string& fallback) const;
    // "true"/"false", "1"/"0", "yes"/"no" (any case, blanks around); otherwise nothing and a log line.
    std::optional<bool> get_bool(const std::string& key) const;
    // Strict number text (parse_number); otherwise nothing and a log line.
    std::optional<double> get_number(const std::string& key) const;
    bool exists(const std::string& key) const { return get(key).has_value(); }

    // False (and a log line) when the key or value is not storable.
    bool set(const std::string& key, const std::string& value);
    bool set_bool(const std::string& key, bool value) { return set(key, value ? "true" : "false"); }
    bool set_number(const std::string& key, double value);
    void set_default(const std::string& key, const std::string& value);
    bool remove(const std::string& key);
    // Keys that are set (not defaults), in file order.
    std::vector<std::string> keys() const;

    // Reads the file and remembers it as the file write() writes. A missing file is an empty
    // store (false, no error: it is created on write); one that exists but cannot be read is
    // logged and not remembered, so it is never written over. Replaces what was set before.
    bool load(const std::filesystem::path& path);
    // Remembers the file without reading it.
    void set_path(const std::filesystem::path& path) { path_ = path; }
    const std::filesystem::path& path() const { return path_; }
    // Writes to the remembered file atomically. False when there is none or the write failed.
    bool write();
    // Whether anything changed since load or the last write.
    bool dirty() const { return dirty_; }
    // Grows on every change; readers cache derived values against it.
    uint64_t revision() const { return revision_; }

    // The file text as write() would write it.
    std::string to_text() const;
    // Parses a conf text into the store (as load does, without a file).
    void parse(std::string_view text);

    static bool valid_key(std::string_view key);

private:
    struct Line {
        std::string key;  // empty: a comment or a line kept verbatim
        std::string value;
        std::string raw;
    };
    const std::string* find(const std::string& key) const;

    Game& game_;
    std::filesystem::path path_;
    std::vector<Line> lines_;
    std::unordered_map<std::string, size_t> index_;  // key -> lines_ index
    std::unordered_map<std::string, std::string> defaults_;
    bool dirty_ = false;
    uint64_t revision_ = 0;
};

}  // namespace engine
